/*
 * Fills the settings dialog from the settings CBllMain holds and writes the user's changes
 * straight back into those same objects. Since nothing is kept aside, there is no cancel: closing
 * the dialog saves just as OK does. Events arrive in OnHostEvent, which sorts them by control name
 * and hands them to the handler for that kind of control. While the dialog is open it also listens
 * for device changes, and each such message rebuilds the microphone list. The listener has to be
 * removed before the window handle is gone.
 */
#include "windows/SDlgOptionMore.h"

#include "audio/ServerAudioDev.h"
#include "event/SWndEvents.h"
#include "logic/BllMain.h"
#include "online/UsageEvents.h"
#include "richedit/richedit.h"
#include "res.mgr/SResProviderMgr.h"
#include "windows/HotKeyRegistration.h"
#include "windows/MicrophoneList.h"
#include "windows/SplitMinutes.h"

using namespace ORIEL;

namespace {
// The position of a name is the page number given to the tab control, so the order here must
// follow the order of the pages.
const wchar_t* const kPageNames[3] = {L"btn_common", L"btn_hotkey", L"btn_id3"};
// The position of a name is the key of its entry in the saved hotkeys map and the number
// IsHotKeyTaken is asked about. Reordering the names would give saved combinations to other
// actions.
const wchar_t* const kHotKeyNames[4] = {L"hk_startMain", L"hk_startRecord", L"hk_pauseRecord", L"hk_showFlow"};

// Gives -1 for a name outside the list, which OnHostEvent uses as its test of whether a control
// belongs to a group.
int IndexOf(const wchar_t* const* names, int count, const SStringW& name) {
  for (int i = 0; i < count; ++i)
    if (name == names[i]) return i;
  return -1;
}

// The ID3 field an edit stands for, or null.
std::wstring* Id3Field(CArgOutput& out, const SStringW& name) {
  // The pointer leads into the settings object itself, so writing through it changes the setting
  // at once.
  if (name == L"edit_title") return &out.output_id3_title;
  if (name == L"edit_artist") return &out.output_id3_artist;
  if (name == L"edit_genre") return &out.output_id3_genre;
  if (name == L"edit_album") return &out.output_id3_album;
  if (name == L"edit_year") return &out.output_id3_date;
  return nullptr;
}
}  // namespace

// Covers a dialog destroyed without passing through Leave or OnOK. Both of those clear listening_,
// so the listener is not removed a second time here.
SDlgOptionMore::~SDlgOptionMore() {
  if (listening_) GetServerAudioDev()->RemoveListener(GetHwnd());
}

// Until initialised_ is set at the end, OnHostEvent drops the change notifications of the edits.
// Otherwise text put in by this method would be handled as if the user had typed it.
void SDlgOptionMore::OnInit() {
  initialised_ = false;
  tab_ = FindChildByName2<STabCtrl>(L"tab_main");
  for (int i = 0; i < 3; ++i) pageButtons_[i] = FindDescendantByName(kPageNames[i]);
  duration_ = FindChildByName2<SEdit>(L"edit_duration");
  mic_ = FindChildByName2<SComboBox>(L"cbx_mic");
  split_ = FindChildByName2<SCheckBox>(L"check_split");
  flowDesktop_ = FindChildByName2<SCheckBox>(L"check_showFlowDesktop");
  flowRecording_ = FindChildByName2<SCheckBox>(L"check_showFlowRecording");
  autoOpen_ = FindChildByName2<SCheckBox>(L"check_autoOpen");
  for (int i = 0; i < 4; ++i) hotkeys_[i] = FindChildByName2<SHotKeyCtrl>(kHotKeyNames[i]);

  OnPage(kPageNames[0]);
  CBllMain& bll = CBllMain::Instance();
  CArgOutput& out = bll.GetOutput();
  CFileMoreSetting& more = bll.GetMoreSetting();
  // The setting is kept in milliseconds while the edit shows minutes; OnEditChanged converts the
  // other way.
  if (duration_) duration_->SetText(FormatSplitMinutes(out.output_split_time).c_str());
  if (split_) split_->SetChecked(out.output_open_split);
  if (autoOpen_) autoOpen_->SetChecked(more.common_auto_open != 0);
  if (flowDesktop_) flowDesktop_->SetChecked(more.common_showflow_desktop != 0);
  if (flowRecording_) flowRecording_->SetChecked(more.common_showflow_recording != 0);
  FillMicrophones();
  for (int i = 0; i < 4; ++i) {
    // Looked up with find, not with [], so that an action without a saved combination gets no
    // empty entry just because the dialog was opened.
    auto key = more.hotkeys.find(i);
    if (hotkeys_[i] && key != more.hotkeys.end()) hotkeys_[i]->SetHotKey(key->second.vk, key->second.mod);
  }
  ShowTakenHotKeys();
  // Id3Field knows all five of these names, which is why its result is dereferenced unchecked. A
  // name added here needs a branch there first.
  for (const wchar_t* name : {L"edit_title", L"edit_artist", L"edit_album", L"edit_genre", L"edit_year"})
    if (auto* edit = FindChildByName2<SEdit>(name)) edit->SetText(Id3Field(out, name)->c_str());
  initialised_ = true;
}

// Runs at the start and again on UM_DEVICES_CHANGED. The selection is worked out anew from the
// saved name and id, not from the row that was selected, so it survives devices coming and going.
void SDlgOptionMore::FillMicrophones() {
  CServerAudioDev* server = GetServerAudioDev();
  server->AddListener(GetHwnd());
  listening_ = true;
  // An item's data is used later as an index into devices_, so the rows and this vector must be
  // replaced together.
  devices_ = server->GetDevices();
  if (!mic_) return;
  std::vector<MicDeviceFacts> facts;
  for (const auto& device : devices_) facts.push_back({device->GetName(), device->GetId(), device->GetLoopback() != 0});
  const CArgOutput& out = CBllMain::Instance().GetOutput();
  const MicList list = BuildMicrophoneList(facts, out.output_mic_name, out.output_mic_id);
  SEventSet* events = mic_->GetEventSet();
  // Muted while the rows are rebuilt: a selection event from here would reach OnMicrophoneChosen
  // and could overwrite the saved microphone. It is a counter, so each increment needs its
  // decrement.
  ++events->muted;
  mic_->CloseUp();
  mic_->SetCurSel(-1);
  mic_->ResetContent();
  for (const MicItem& item : list.items) mic_->InsertItem(-1, item.text.c_str(), -1, item.data);
  mic_->SetCurSel(list.selected);
  mic_->SetTipText(mic_->GetText());
  --events->muted;
}

// Turns the chosen row into a saved name and id. The default row clears the id and stores the
// fixed default name; a device row's data is an index, so with three devices 0 to 2 are accepted.
// With no row selected, the saved microphone stays as it was.
void SDlgOptionMore::OnMicrophoneChosen() {
  if (!mic_) return;
  const int sel = mic_->GetCurSel();
  const LPARAM data = sel >= 0 ? mic_->GetItemData(sel) : kMicItemAbsent;
  CArgOutput& out = CBllMain::Instance().GetOutput();
  if (data == kMicItemDefault) {
    out.output_mic_id.clear();
    out.output_mic_name = kDefaultMicName;
  } else if (data >= 0 && static_cast<size_t>(data) < devices_.size()) {
    out.output_mic_id = devices_[static_cast<size_t>(data)]->GetId();
    out.output_mic_name = devices_[static_cast<size_t>(data)]->GetName();
  }
  SEventSet* events = mic_->GetEventSet();
  ++events->muted;
  // Goes from the last row to the first because deleting a row moves the later ones down: after
  // row 1 is deleted the old row 2 is row 1, and a loop counting up would step over it.
  for (int i = mic_->GetCount() - 1; i >= 0; --i)
    if (mic_->GetItemData(i) == kMicItemAbsent) mic_->DeleteString(i);
  mic_->SetTipText(mic_->GetText());
  --events->muted;
}

// A name that is no page button changes nothing. The buttons are cleared before one is checked, so
// exactly the current page's button is left marked.
void SDlgOptionMore::OnPage(const SStringW& name) {
  const int page = IndexOf(kPageNames, 3, name);
  if (page < 0) return;
  for (SWindow* button : pageButtons_)
    if (button) button->SetChecked(FALSE);
  if (pageButtons_[page]) pageButtons_[page]->SetChecked(TRUE);
  if (tab_) tab_->SetCurSel(page);
}

// Takes the state from the box instead of flipping the setting, so the two cannot drift apart.
// Auto start and the desktop floating window take effect at once, the other two are just stored;
// saving waits until the dialog is left.
void SDlgOptionMore::OnCheck(const SStringW& name) {
  CBllMain& bll = CBllMain::Instance();
  CFileMoreSetting& more = bll.GetMoreSetting();
  if (name == L"check_split" && split_) {
    bll.GetOutput().output_open_split = split_->IsChecked() != FALSE;
  } else if (name == L"check_autoOpen" && autoOpen_) {
    more.common_auto_open = autoOpen_->IsChecked() ? 1 : 0;
    SetAutoStart(more.common_auto_open != 0);
  } else if (name == L"check_showFlowDesktop" && flowDesktop_) {
    more.common_showflow_desktop = flowDesktop_->IsChecked() ? 1 : 0;
    bll.ShowFloatingWindow(more.common_showflow_desktop != 0);
  } else if (name == L"check_showFlowRecording" && flowRecording_) {
    more.common_showflow_recording = flowRecording_->IsChecked() ? 1 : 0;
  }
}

// Stores the combination first, then registers, then marks. Registration reads the stored
// settings, and the marks have to describe the new combination rather than the one before it.
void SDlgOptionMore::OnHotKey(const SStringW& name) {
  const int index = IndexOf(kHotKeyNames, 4, name);
  if (index < 0 || !hotkeys_[index]) return;
  CBllMain& bll = CBllMain::Instance();
  WORD key = 0, modifiers = 0;
  hotkeys_[index]->GetHotKey(key, modifiers);
  // Here [] is wanted: it creates the entry when this action had no combination yet.
  CHotKeyItem& item = bll.GetMoreSetting().hotkeys[index];
  item.id = index;
  item.vk = key;
  item.mod = modifiers;
  bll.ReRegisterHotKeys();
  ShowTakenHotKeys();
}

// Goes over all four controls even after a change to one, because a new combination can also alter
// the state of another. A key that is free again gets its normal class back and its tip emptied.
void SDlgOptionMore::ShowTakenHotKeys() {
  bool anyTaken = false;
  for (int i = 0; i < 4; ++i) {
    if (!hotkeys_[i]) continue;
    const bool taken = IsHotKeyTaken(i);
    anyTaken = anyTaken || taken;
    hotkeys_[i]->ApplyAttribute(SStringW(L"class"), SStringW(taken ? L"om.label.taken" : L"om.label"), FALSE);
    hotkeys_[i]->SetTipText(taken ? SResProviderMgr::LookupNamedString(SStringW(L"@string/hotkey_taken")) : SStringW());
    hotkeys_[i]->Invalidate();
  }
  if (SWindow* note = FindDescendantByName(SStringW(L"txt_hotkeyTaken"))) note->SetVisible(anyTaken, TRUE);
}

// For the duration, the parser may give a length, a corrected text, both or neither. Without a
// length the last stored one stays in force, so a half-typed entry does not wipe the setting.
void SDlgOptionMore::OnEditChanged(const SStringW& name) {
  CArgOutput& out = CBllMain::Instance().GetOutput();
  if (name == L"edit_duration") {
    if (!duration_) return;
    const SplitMinutesInput input = ParseSplitMinutes(duration_->GetText().c_str());
    if (input.milliseconds) out.output_split_time = *input.milliseconds;
    if (input.replacement) duration_->SetText(input.replacement->c_str());
    return;
  }
  if (std::wstring* field = Id3Field(out, name)) {
    if (auto* edit = FindChildByName2<SEdit>(name)) *field = edit->GetText().c_str();
  }
}

// Shared by btn_close and WM_CLOSE. The listener goes first, while GetHwnd still names the window
// it was added with.
void SDlgOptionMore::Leave() {
  if (listening_) GetServerAudioDev()->RemoveListener(GetHwnd());
  listening_ = false;
  CBllMain& bll = CBllMain::Instance();
  bll.SaveSettings();
  ReportMoreOptionEvent(bll.GetMoreSetting(), bll.GetOutput());
}

// Does what Leave does except for the usage report, and ends the dialog with 1 where btn_close
// ends it with 8.
void SDlgOptionMore::OnOK() {
  if (listening_) GetServerAudioDev()->RemoveListener(GetHwnd());
  listening_ = false;
  CBllMain::Instance().SaveSettings();
  EndDialog(1);
}

// An event handled here is counted in e->handled and answered with TRUE; one that is not goes to
// the base class untouched.
BOOL SDlgOptionMore::OnHostEvent(EventArgs* e) {
  if (!e) return FALSE;
  const SStringW& name = e->nameFrom;
  const int id = e->GetId();
  if (id == EventCmd::EventID) {
    if (name == L"btn_close") {
      Leave();
      EndDialog(8);
    } else if (IndexOf(kPageNames, 3, name) >= 0) {
      OnPage(name);
    } else if (name == L"check_split" || name == L"check_autoOpen" || name == L"check_showFlowDesktop" ||
               name == L"check_showFlowRecording") {
      OnCheck(name);
    } else {
      return SDlgBase::OnHostEvent(e);
    }
  } else if (id == EventCBSelChange::EventID && name == L"cbx_mic") {
    OnMicrophoneChosen();
  } else if (id == EventSetHotKey::EventID && IndexOf(kHotKeyNames, 4, name) >= 0) {
    OnHotKey(name);
  } else if (id == EventRENotify::EventID &&
             (name == L"edit_duration" || Id3Field(CBllMain::Instance().GetOutput(), name))) {
    // Changes raised while OnInit fills the edits still count as handled, but are not acted on.
    if (initialised_ && static_cast<EventRENotify*>(e)->iNotify == EN_CHANGE) OnEditChanged(name);
  } else {
    return SDlgBase::OnHostEvent(e);
  }
  e->handled++;
  return TRUE;
}

// WM_INITDIALOG and WM_CLOSE go on to the base class after the work here. UM_DEVICES_CHANGED is
// private to the application and ends here.
BOOL SDlgOptionMore::HandleWindowMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result,
                                         DWORD mapId) {
  if (mapId == 0) {
    if (msg == WM_INITDIALOG) {
      OnInit();
    } else if (msg == UM_DEVICES_CHANGED) {
      FillMicrophones();
      result = 0;
      return TRUE;
    } else if (msg == WM_CLOSE) {
      Leave();
    }
  }
  return SDlgBase::HandleWindowMessage(hwnd, msg, wParam, lParam, result, mapId);
}
