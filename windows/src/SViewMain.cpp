#include "windows/SViewMain.h"

#include <thread>

#include "audio/AudioFormatTable.h"
#include "audio/ServerAudioDev.h"
#include "capture-host/CaptureHost.h"
#include "core/SAccelerator.h"
#include "core/SLog.h"
#include "win32/covered.h"
#include "windows/HotKeyRegistration.h"
#include "windows/MainViewText.h"

using namespace ORIEL;

namespace {

void SetAttr(SWindow* w, const wchar_t* name, const SStringW& value) {
  if (w) w->ApplyAttribute(SStringW(name), value, FALSE);
}

// A part initialises its handler when it takes it; without the part the
// handler initialises alone.
void InstallPartHandler(SCtrlPart* part, ISCtrlPartHandler& handler) {
  if (part) part->SetHandler(&handler);
  else handler.OnInit();
}

}  // namespace

SViewMain::SViewMain(LPCWSTR layout) : SDlgBaseWnd(layout) {}

SViewMain::~SViewMain() = default;

template <class T>
T* SViewMain::FindElement(const wchar_t* name, bool required) {
  SWindow* found = FindDescendantByName(name);
  if (found && found->IsClass(T::GetClassName())) return static_cast<T*>(found);
  if (required) {
    missing_.emplace_back(name);
    SLOGW(SLOG_LEVEL_WARN, "SViewMain::CreateChildWindows",
          found ? L"element [%s] is not of class [%s]" : L"element [%s] (class [%s]) is missing", name,
          T::GetClassName());
  }
  return nullptr;
}

void SViewMain::CreateChildWindows(CArgOutput& settings) {
  outputPart_.SetOwner(this);
  outputPart_.SetRoot(this);
  outputPart_.SetRecord(&settings);
  outputPart_.OnInit();

  missing_.clear();
  partCaption_ = FindDescendantByName(L"part_caption");
  partBottom_ = FindDescendantByName(L"part_bottom");
  waveSpeaker_ = FindElement<SCtrlAudio>(L"wave_speaker");
  waveMic_ = FindElement<SCtrlAudio>(L"wave_mic");
  rowSpeaker_ = FindElement<SWindow>(L"wnd_speaker");
  rowMic_ = FindElement<SWindow>(L"wnd_mic");
  rowLine_ = FindElement<SWindow>(L"wnd_devLine");
  errorSpeaker_ = FindElement<SWindow>(L"wnd_error_spkear");
  errorMic_ = FindElement<SWindow>(L"wnd_error_mic");
  describe_ = FindElement<SWindow>(L"wnd_devDescribe");
  editPath_ = FindElement<SEdit>(L"edit_path");
  txtState_ = FindElement<SWindow>(L"txt_state");
  txtEnd_ = FindElement<SWindow>(L"txt_end");
  txtTime_ = FindElement<SStatic>(L"txt_time");
  btnStart_ = FindElement<SButton>(L"btn_start");
  btnStop_ = FindElement<SButton>(L"btn_stop");
  barMic_ = FindElement<SSliderBar>(L"bar_mic");
  barSpeak_ = FindElement<SSliderBar>(L"bar_speak");
  btnMic_ = FindElement<SButton>(L"btn_mic");
  btnSpeak_ = FindElement<SButton>(L"btn_speak");
  tabDevInfo_ = FindElement<STabCtrl>(L"tab_devInfo");

  // The parts hear the window's commands, timers and private messages.
  if (partCaption_) AddListener(partCaption_);
  if (partBottom_) AddListener(partBottom_);
  auto* captionPart = dynamic_cast<SCtrlPart*>(partCaption_);
  caption_ = std::make_unique<SPartCaption>(this, captionPart);
  InstallPartHandler(captionPart, *caption_);
  auto* bottomPart = dynamic_cast<SCtrlPart*>(partBottom_);
  bottom_ = std::make_unique<SPartBottom>(this, bottomPart);
  InstallPartHandler(bottomPart, *bottom_);

  if (waveMic_)
    for (int slot = 0; slot < 8; ++slot) waveMic_->SetChannelBrush(slot, kMicBrush);
  // One tick of the view paints both waveforms (UpdateWavePace).
  for (SCtrlAudio* wave : {waveSpeaker_, waveMic_})
    if (wave) wave->SetPacedByOwner(true);

  outputPart_.ReloadLists();
}

void SViewMain::RefreshRecordState(COutputRecorder& recorder, CFileMoreSetting& more) {
  // A key another program holds does nothing here: it is not offered.
  const SStringW startHint = IsHotKeyTaken(kHotKeyStartEnd) ? SStringW() : HotKeyHint(more.hotkeys, kHotKeyStartEnd);
  const SStringW pauseHint = IsHotKeyTaken(kHotKeyPaused) ? SStringW() : HotKeyHint(more.hotkeys, kHotKeyPaused);
  const SStringW stopText = StopText(startHint);
  if (txtEnd_) txtEnd_->SetText(stopText);
  SetAttr(btnStop_, L"tip", stopText);

  const uint32_t state = recorder.GetState();
  const bool recording = (state & kRecorderRecording) != 0;
  const bool paused = (state & kRecorderPaused) != 0;
  const SStringW recordText = RecordText(recording, paused, startHint, pauseHint);
  if (btnStart_) btnStart_->SetEnabled(TRUE, TRUE);
  SetAttr(btnStart_, L"skin", recording && !paused ? L"md_btn_recordPause" : L"md_btn_recordStart");
  SetAttr(btnStart_, L"tip", recordText);
  if (txtState_) txtState_->SetText(recordText);
  if (btnStop_) btnStop_->SetEnabled(recording ? TRUE : FALSE, TRUE);

  const CArgOutput settings = recorder.settings;
  if (describe_)
    describe_->SetText(FormatDescription(settings.output_channel, settings.output_format,
                                         GetFormatById(settings.output_format).label, settings.output_samplerate,
                                         settings.output_quality));
  RefreshElapsedTime(recorder);
  ApplyOutputArg(recorder);
  if (SDlgFlow* flow = GetFlowWindow()) flow->UpdateState(recorder.GetState());
}

namespace {

// Whether anything of a top-level window can be seen: shown, not
// minimised, not wholly under other windows.
bool CanBeSeen(HWND hwnd) { return hwnd && IsWindowVisible(hwnd) && !IsIconic(hwnd) && !Win32IsWindowCovered(hwnd); }

}  // namespace

void SViewMain::RefreshElapsedTime(COutputRecorder& recorder) { RefreshElapsedTime(recorder, CanBeSeen(GetHwnd())); }

void SViewMain::RefreshElapsedTime(COutputRecorder& recorder, bool mainSeen) {
  RefreshMainTime(recorder, mainSeen);
  SDlgFlow* flow = GetFlowWindow();
  RefreshFlowTime(recorder, flow && CanBeSeen(flow->GetHwnd()));
}

void SViewMain::RefreshMainTime(COutputRecorder& recorder, bool mainSeen) {
  SStringW text;
  // Idle, the time stands still: the same text is not laid out and painted
  // again every second. A window nobody can see is not laid out and
  // painted either; it is brought up to date when it shows again
  // (SDlgMain's visibility messages).
  if (!txtTime_ || !mainSeen || !FormatElapsedTime(recorder.GetElapsedMs(), text)) return;
  if (txtTime_->GetText(true) != text) txtTime_->SetText(text);
}

void SViewMain::RefreshFlowTime(COutputRecorder& recorder, bool flowSeen) {
  SStringW text;
  SDlgFlow* flow = GetFlowWindow();
  if (flow && flowSeen && FormatElapsedTime(recorder.GetElapsedMs(), text)) flow->SetTimeText(text);
}

void SViewMain::SetWaveformsOnScreen(bool onScreen) {
  if (waveSpeaker_) waveSpeaker_->SetOnScreen(onScreen);
  if (waveMic_) waveMic_->SetOnScreen(onScreen);
  UpdateWavePace();
}

void SViewMain::StopWaveforms() {
  if (waveSpeaker_) waveSpeaker_->StopMonitor();
  if (waveMic_) waveMic_->StopMonitor();
  UpdateWavePace();
}

void SViewMain::UpdateWavePace() {
  // A held (paused) waveform publishes nothing new.
  auto live = [](SCtrlAudio* wave) { return wave && wave->IsRepainting() && !wave->IsHeld(); };
  const bool wanted = live(waveSpeaker_) || live(waveMic_);
  if (wanted == wavePaceRunning_ || !GetHwnd()) return;
  if (wanted) wavePaceRunning_ = ::SetTimer(GetHwnd(), kWavePaceTimer, capture_host::kFragmentMs, nullptr) != 0;
  else wavePaceRunning_ = !::KillTimer(GetHwnd(), kWavePaceTimer);
}

void SViewMain::OnWavePaceTick() {
  // Both pictures invalidated in the same message: the host paints them in
  // one pass and puts one rectangle on the screen.
  bool changed = false;
  if (waveSpeaker_) changed = waveSpeaker_->RepaintIfNew();
  if (waveMic_) changed = waveMic_->RepaintIfNew() || changed;
  // Painted within this tick: the move of the screen's pixels and the new
  // columns go to the server in one write, and the loop does not come
  // round once more for the paint.
  if (changed) UpdateNow();
}

void SViewMain::MonitorDevice(SCtrlAudio* wave, COutputRecorder& recorder, int key, bool loopback,
                              const std::wstring& name, const std::wstring& id) {
  if (!wave) return;
  CAudioRecoder& monitor = wave->Monitor();
  const bool fed = wave->IsMonitoring() && wave->IsFed();
  monitor.SetLoopback(loopback ? 1 : 0);
  monitor.SetName(name);
  monitor.SetId(id);
  // The recorder captures the device already: its packets feed the
  // waveform (what is shown is what is recorded), and no second stream of
  // the device is opened beside its own.
  if (!fed) wave->StartFed([&recorder, key](IProcessCapture* tap) { recorder.SetCaptureTap(key, tap); });
}

void SViewMain::ApplyOutputArg(COutputRecorder& recorder) {
  const CArgOutput settings = recorder.settings;
  const uint32_t state = recorder.GetState();
  const bool recording = (state & kRecorderRecording) != 0;
  const int mode = settings.output_device;
  WaveRowLayout rows{};
  if (recording && WaveRowsForMode(mode, rows)) {
    // The order of the changes keeps the visible row's size from jumping.
    if (mode == 1) {
      SetAttr(rowMic_, L"size", rows.micSize);
      SetAttr(rowMic_, L"weight", rows.micWeight);
      SetAttr(rowSpeaker_, L"size", rows.speakerSize);
      SetAttr(rowSpeaker_, L"weight", rows.speakerWeight);
    } else {
      SetAttr(rowSpeaker_, L"size", rows.speakerSize);
      SetAttr(rowSpeaker_, L"weight", rows.speakerWeight);
      SetAttr(rowMic_, L"size", rows.micSize);
      SetAttr(rowMic_, L"weight", rows.micWeight);
    }
    SetAttr(rowLine_, L"size", rows.lineSize);
    // A row sized away is hidden too: its slider and button, out of the
    // mouse's reach, are no Tab stops either.
    if (rowSpeaker_) rowSpeaker_->SetVisible(mode != 0, TRUE);
    if (rowMic_) rowMic_->SetVisible(mode != 1, TRUE);
  }
  if (tabDevInfo_) tabDevInfo_->SetCurSel(recording ? 1 : 0);
  // A recording whose end is under way keeps its waveforms fed to the last
  // packet, and its devices are not looked up again: each look is a round
  // of the sound server's device list on this thread, for marks the end
  // takes away.
  const bool ending = (state & kRecorderStopRequested) != 0;
  devicesMarked_ = recording && !ending;
  if (recording && !ending) {
    if (mode == 1 || mode == 2)
      MonitorDevice(waveSpeaker_, recorder, kSpeakerKey, true, settings.output_speaker_name,
                    settings.output_speaker_id);
    if (mode == 0 || mode == 2)
      MonitorDevice(waveMic_, recorder, kMicKey, false, settings.output_mic_name, settings.output_mic_id);
    LookUpDevicesSoon();
  } else if (!recording) {
    if (waveSpeaker_) waveSpeaker_->StopMonitor();
    if (waveMic_) waveMic_->StopMonitor();
  }
  const bool paused = (state & kRecorderPaused) != 0;
  if (waveSpeaker_) waveSpeaker_->SetHold(paused);
  if (waveMic_) waveMic_->SetHold(paused);
  UpdateWavePace();
}

void SViewMain::LookUpDevicesSoon() {
  if (!GetHwnd() || !((errorSpeaker_ && waveSpeaker_) || (errorMic_ && waveMic_))) return;
  // A look is a round of the sound server's device list, which a server
  // that does not answer holds for seconds: it is made off this thread,
  // and the marks follow once it is done.
  struct Wanted {
    bool look = false;
    std::wstring name, id;
  };
  Wanted speaker, mic;
  if (errorSpeaker_ && waveSpeaker_)
    speaker = {true, waveSpeaker_->Monitor().GetName(), waveSpeaker_->Monitor().GetId()};
  if (errorMic_ && waveMic_) mic = {true, waveMic_->Monitor().GetName(), waveMic_->Monitor().GetId()};
  const HWND hwnd = GetHwnd();
  const unsigned look = ++devicesLook_;
  std::thread([hwnd, look, speaker, mic] {
    CServerAudioDev* server = GetServerAudioDev();
    WPARAM missing = 0;
    if (speaker.look && !server->IsDeviceAvailable(speaker.name, speaker.id)) missing |= 1;
    if (mic.look && !server->IsDeviceAvailable(mic.name, mic.id)) missing |= 2;
    // Only marks it looked at count: bit 2 and 3 say which.
    missing |= (speaker.look ? 4 : 0) | (mic.look ? 8 : 0);
    PostMessageW(hwnd, UM_DEVICES_LOOKED_UP, missing, look);
  }).detach();
}

void SViewMain::OnDevicesLookedUp(WPARAM missing, LPARAM look) {
  // A later look's answer counts; a recording since ended shows no marks.
  if (static_cast<unsigned>(look) != devicesLook_ || !devicesMarked_) return;
  if ((missing & 4) && errorSpeaker_) errorSpeaker_->SetVisible((missing & 1) != 0, TRUE);
  if ((missing & 8) && errorMic_) errorMic_->SetVisible((missing & 2) != 0, TRUE);
}

void SViewMain::ShowOutputFolder(const SStringW& folder) {
  if (editPath_) editPath_->SetText(folder);
}

void SViewMain::RefreshVolumeState(CArgOutput& settings) {
  outputPart_.SelectCurrent();
  if (editPath_) editPath_->SetText(settings.output_dir.c_str());
  const int mic = VolumeToSlider(settings.output_mic_volume);
  const int speak = VolumeToSlider(settings.output_speaker_volume);
  if (barMic_) barMic_->SetValue(mic);
  if (barSpeak_) barSpeak_->SetValue(speak);
  SetAttr(btnMic_, L"skin", MicSkinFor(mic));
  SetAttr(btnSpeak_, L"skin", SpeakerSkinFor(speak));
}

void SViewMain::RegisterHotKeys(std::map<int32_t, CHotKeyItem>& hotkeys, bool reg) {
  RegisterHotKeyMap(GetHwnd(), hotkeys, reg);
}

void SViewMain::ShowAndActivate() {
  if (fileList_) fileList_->ShowAndActivate();
}

void SViewMain::ShowRecordingsSoon() {
  if (fileList_) fileList_->ShowAndActivateSoon();
}

void SViewMain::CreateFloatingWindow(COutputRecorder& recorder) {
  auto flow = std::make_unique<SDlgFlow>();
  if (!flow->CreateDefault(nullptr)) return;
  // Its clock ticks only while it is shown; a tick of the showing itself
  // comes before the window is visible. A tick writes the main window's
  // time as well, so that the two never differ.
  SDlgFlow* shown = flow.get();
  flow->SetClockTick([this, shown, &recorder] {
    if (GetFlowWindow() != shown) return;
    RefreshMainTime(recorder, CanBeSeen(GetHwnd()));
    RefreshFlowTime(recorder, true);
  });
  SendMessageW(flow->GetHwnd(), WM_INITDIALOG, 0, 0);
  flow->SetMainView(GetHwnd());
  flow_ = std::move(flow);
}

void SViewMain::CreateFileListWindow() {
  auto list = std::make_unique<SDlgFilelist>();
  HWND hwnd = list->Create(nullptr, WS_POPUP | WS_CLIPCHILDREN, 0, 0, 0, 0, 0);
  if (!hwnd) return;
  SendMessageW(hwnd, WM_INITDIALOG, reinterpret_cast<WPARAM>(hwnd), 0);
  ShowWindow(hwnd, SW_HIDE);
  fileList_ = std::move(list);
}

void SViewMain::ShowFloatingWindow(bool show) {
  SDlgFlow* flow = GetFlowWindow();
  // Shown without activation: the floating window never takes the keys
  // from the window the user works in.
  if (flow && IsWindow(flow->GetHwnd())) ShowWindow(flow->GetHwnd(), show ? SW_SHOWNA : SW_HIDE);
}

void SViewMain::DestroyChildWindows() {
  if (fileList_ && IsWindow(fileList_->GetHwnd())) fileList_->DestroyHostWindow();
  SDlgFlow* flow = GetFlowWindow();
  if (flow && IsWindow(flow->GetHwnd())) flow->DestroyHostWindow();
  // A refresh after this (a timer still due) must not reach a window that
  // is gone.
  flowDestroyed_ = true;
}
