/*
 * Connects the controls for source, channel, format, quality and sample rate with one CArgOutput
 * record. A user's choice is written into the record, SelectCurrent corrects the record to a
 * combination that can be had and shows it, and Changed then announces the result. The lists
 * depend on the format, so they are refilled along the way with their events muted. The root must
 * be set before OnInit, and without a record nothing is selected or stored.
 */
#include "windows/SPartOutputArg.h"

#include "audio/AudioFormatTable.h"
#include "control/SComboBase.h"
#include "windows/OutputArgChoice.h"

using namespace ORIEL;

namespace {

// Refills and selections made by the code raise no selection event: only
// the user's own choices reach the handlers.
class MutedEvents {
 public:
  // Muting is counted, so these guards can be nested on one control. A null control is accepted.
  explicit MutedEvents(SWindow* w) : w_(w) {
    if (w_) ++w_->GetEventSet()->muted;
  }
  ~MutedEvents() {
    if (w_) --w_->GetEventSet()->muted;
  }

 private:
  SWindow* w_;
};

// If the chosen radio is missing, the group is left as it is rather than with nothing checked.
void CheckOne(SRadioBox* chosen, std::initializer_list<SRadioBox*> group) {
  if (!chosen) return;
  for (SRadioBox* r : group)
    if (r && r != chosen) r->SetChecked(FALSE);
  chosen->SetChecked(TRUE);
}

// In the order of GetOutputFormats, as are the rows of the format box, so a position in this list
// is also a row there.
std::vector<int> ListedFormatIds() {
  std::vector<int> ids;
  for (const CAudioFormat& f : GetOutputFormats()) ids.push_back(f.id);
  return ids;
}

}  // namespace

void SPartOutputArg::OnInit() {
  if (!root_) return;
  mix_ = root_->FindChildByName2<SRadioBox>(L"rb_mix");
  mic_ = root_->FindChildByName2<SRadioBox>(L"rb_mic");
  speaker_ = root_->FindChildByName2<SRadioBox>(L"rb_speaker");
  channel1_ = root_->FindChildByName2<SRadioBox>(L"rb_channel1");
  channel2_ = root_->FindChildByName2<SRadioBox>(L"rb_channel2");
  quality_ = root_->FindChildByName2<SComboBox>(L"quality_cb");
  hz_ = root_->FindChildByName2<SComboBox>(L"hz_cb");
  type_ = root_->FindChildByName2<SComboBox>(L"type_cb");
  for (SRadioBox* r : {channel1_, channel2_})
    if (r) r->SubscribeEvent(EventCmd::EventID, [this](EventArgs* e) { return OnChannelCommand(e); });
  for (SRadioBox* r : {mic_, mix_, speaker_})
    if (r) r->SubscribeEvent(EventCmd::EventID, [this](EventArgs* e) { return OnSourceCommand(e); });
  if (quality_)
    quality_->SubscribeEvent(EventCBSelChange::EventID, [this](EventArgs* e) { return OnQualityChanged(e); });
  if (hz_) hz_->SubscribeEvent(EventCBSelChange::EventID, [this](EventArgs* e) { return OnRateChanged(e); });
  if (type_) type_->SubscribeEvent(EventCBSelChange::EventID, [this](EventArgs* e) { return OnFormatChanged(e); });
  ReloadLists();
  SelectCurrent();
}

// The item data is the rate itself. Muting the box is left to the caller.
void SPartOutputArg::FillRates(int formatId) {
  if (!hz_) return;
  hz_->SetCurSel(-1);
  hz_->ResetContent();
  for (int rate : SampleRatesOfFormat(formatId)) {
    SStringW text;
    text.Format(L"%d", rate);
    hz_->InsertItem(-1, text, -1, rate);
  }
}

// The item data is an index into the format's options, and OnQualityChanged uses it on
// QualityValuesOfFormat, so the two must keep the same order.
void SPartOutputArg::FillQualities(int formatId) {
  if (!quality_) return;
  quality_->SetCurSel(-1);
  quality_->ResetContent();
  const CAudioFormat format = GetFormatById(formatId);
  for (size_t i = 0; i < format.options.size(); ++i)
    quality_->InsertItem(-1, format.options[i].label, -1, static_cast<LPARAM>(i));
}

// Fills the lists for the first format as a starting point; SelectCurrent refills them for the
// format the record holds.
void SPartOutputArg::ReloadLists() {
  int firstId = -1;
  if (type_) {
    MutedEvents quiet(type_);
    type_->SetCurSel(-1);
    type_->ResetContent();
    for (const CAudioFormat& f : GetOutputFormats()) type_->InsertItem(-1, f.extension, -1, f.id);
    type_->SetCurSel(0);
    if (type_->GetCount() > 0) firstId = static_cast<int>(type_->GetItemData(0));
  } else if (!GetOutputFormats().empty()) {
    firstId = GetOutputFormats().front().id;
  }
  if (hz_) {
    MutedEvents quiet(hz_);
    FillRates(firstId);
    hz_->SetCurSel(0);
  }
  if (quality_) {
    MutedEvents quiet(quality_);
    FillQualities(firstId);
    quality_->SetCurSel(0);
  }
  // The user data is the very value a click stores in the record: channels 1 or 2, and source 0
  // microphone, 1 speaker, 2 both. SelectCurrent's switches must use the same numbers.
  if (channel1_) channel1_->SetUserData(1);
  if (channel2_) channel2_->SetUserData(2);
  if (mic_) mic_->SetUserData(0);
  if (mix_) mix_->SetUserData(2);
  if (speaker_) speaker_->SetUserData(1);
}

void SPartOutputArg::SelectCurrent() {
  if (!record_) return;
  CArgOutput& arg = *record_;
  // Kept before the fitting below can change the rate, so that a later change of format or quality
  // can start from the rate that was asked for.
  wantedRate_ = arg.output_samplerate;
  OutputArgSelection sel = CorrectOutputArg(arg, ListedFormatIds(), QualityValuesOfFormat(arg.output_format),
                                            SampleRatesOfFormat(arg.output_format));
  // Shown is what the file will get: the rate and bit rate the encoder
  // takes for this choice, which are among the lists again.
  FitToRecordedChoice(arg, QualityValuesOfFormat(arg.output_format));
  // Fitting may have changed the rate or quality, so the rows found before it may no longer match
  // and are looked up again.
  sel = CorrectOutputArg(arg, ListedFormatIds(), QualityValuesOfFormat(arg.output_format),
                         SampleRatesOfFormat(arg.output_format));
  // The format may have been corrected: the lists follow the one it holds now.
  if (type_) {
    MutedEvents quiet(type_);
    // A negative position means the value is not in the list, and no row is selected for it.
    if (sel.format >= 0) type_->SetCurSel(sel.format);
  }
  if (quality_) {
    MutedEvents quiet(quality_);
    FillQualities(arg.output_format);
    if (sel.quality >= 0) quality_->SetCurSel(sel.quality);
  }
  if (hz_) {
    MutedEvents quiet(hz_);
    FillRates(arg.output_format);
    if (sel.rate >= 0) hz_->SetCurSel(sel.rate);
  }
  switch (arg.output_device) {
    case 0: CheckOne(mic_, {mic_, speaker_, mix_}); break;
    case 1: CheckOne(speaker_, {mic_, speaker_, mix_}); break;
    case 2: CheckOne(mix_, {mic_, speaker_, mix_}); break;
    default: break;
  }
  switch (arg.output_channel) {
    case 1: CheckOne(channel1_, {channel1_, channel2_}); break;
    case 2: CheckOne(channel2_, {channel1_, channel2_}); break;
    default: break;
  }
}

bool SPartOutputArg::OnFormatChanged(EventArgs*) {
  if (!record_ || !type_ || type_->GetCurSel() < 0) return false;
  record_->output_format = static_cast<int>(type_->GetItemData(type_->GetCurSel()));
  // If 48000 was asked for and the old format brought it down to 44100, the new format is tried
  // with 48000 again.
  if (wantedRate_ > 0) record_->output_samplerate = wantedRate_;
  SelectCurrent();
  // Comes after SelectCurrent, so whoever is told sees the corrected record and not the raw
  // choice.
  Changed();
  return false;
}

bool SPartOutputArg::OnRateChanged(EventArgs*) {
  if (!record_ || !hz_ || hz_->GetCurSel() < 0) return false;
  // SelectCurrent takes this over as the wanted rate, so the user's own choice replaces the
  // earlier one.
  record_->output_samplerate = static_cast<int>(hz_->GetItemData(hz_->GetCurSel()));
  SelectCurrent();
  Changed();
  return false;
}

bool SPartOutputArg::OnQualityChanged(EventArgs*) {
  if (!record_ || !quality_ || quality_->GetCurSel() < 0) return false;
  const std::vector<double> values = QualityValuesOfFormat(record_->output_format);
  const auto index = static_cast<size_t>(quality_->GetItemData(quality_->GetCurSel()));
  // An index beyond the values leaves the quality unchanged.
  if (index < values.size()) record_->output_quality = values[index];
  // The rate that can be had may depend on the quality, so the wanted one is tried again here as
  // well.
  if (wantedRate_ > 0) record_->output_samplerate = wantedRate_;
  SelectCurrent();
  Changed();
  return false;
}

// One handler serves all three source radios; the sender's user data says which was clicked.
// SelectCurrent then unchecks the others.
bool SPartOutputArg::OnSourceCommand(EventArgs* e) {
  auto* radio = dynamic_cast<SWindow*>(e->sender);
  if (!record_ || !radio) return false;
  record_->output_device = static_cast<int>(radio->GetUserData());
  SelectCurrent();
  Changed();
  return false;
}

bool SPartOutputArg::OnChannelCommand(EventArgs* e) {
  auto* radio = dynamic_cast<SWindow*>(e->sender);
  if (!record_ || !radio) return false;
  // The user data, 1 or 2, is stored as it stands.
  record_->output_channel = static_cast<int>(radio->GetUserData());
  SelectCurrent();
  Changed();
  return false;
}
