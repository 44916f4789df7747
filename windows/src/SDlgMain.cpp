#include "windows/SDlgMain.h"

#include <algorithm>

#include "windows/CAdpaterFilelist.h"
#include "windows/SDlgOptionMore.h"
#include "windows/SDlgOptionTimerTask.h"

#include "audio/OutputFile.h"
#include "audio/ServerAudioDev.h"
#include "base/AppFolders.h"
#include "base/DebugStr.h"
#include "base/FolderOps.h"
#include "base/SingleInstance.h"
#include "control/SSliderBar.h"
#include "controls/CDlgFileSel.h"
#include "controls/CDlgStack.h"
#include "controls/SharedTip.h"
#include "controls/SShellNotifyIcon.h"
#include "core/SMessageLoop.h"
#include "logic/BllMain.h"
#include "logic/LogicMessages.h"
#include "logic/RecordFileStore.h"
#include "online/UsageEvents.h"
#include "shell/shellapi.h"
#include "win32/covered.h"
#include "res.mgr/SResProviderMgr.h"
#include "windows/HotKeyRegistration.h"
#include "windows/MainViewText.h"
#include "windows/PaintWaiting.h"
#include "windows/ResourceNames.h"

using namespace ORIEL;

SDlgMain::SDlgMain(LPCWSTR layout) : SViewMain(layout) {}

// The controller is deleted before the main window (it forgets the window
// then), so nothing here reaches back into it.
SDlgMain::~SDlgMain() = default;

void SDlgMain::RefreshState() {
  CBllMain& bll = CBllMain::Instance();
  SViewMain::RefreshRecordState(bll.GetRecorder(), bll.GetMoreSetting());
}

BOOL SDlgMain::OnHostEvent(EventArgs* e) {
  if (!e) return FALSE;
  const wchar_t* name = e->nameFrom.c_str();
  if (e->GetId() == EventCmd::EventID) {
    if (IsElementName(name, UiName::btn_close)) OnCloseRequest();
    else if (IsElementName(name, UiName::btn_min)) SendMessageW(GetHwnd(), WM_SYSCOMMAND, SC_MINIMIZE, 0);
    else if (IsElementName(name, UiName::btn_max)) SendMessageW(GetHwnd(), WM_SYSCOMMAND, SC_MAXIMIZE, 0);
    else if (IsElementName(name, UiName::btn_restore)) SendMessageW(GetHwnd(), WM_SYSCOMMAND, SC_RESTORE, 0);
    else if (IsElementName(name, UiName::btn_start)) OnStartPause();
    else if (IsElementName(name, UiName::btn_stop)) OnStop();
    else if (IsElementName(name, UiName::btn_renwu)) OpenTimerTasks();
    else if (IsElementName(name, UiName::btn_set)) OpenSettings();
    else if (IsElementName(name, UiName::btn_filelist)) ShowAndActivate();
    else if (IsElementName(name, UiName::btn_open)) OpenOutputFolder();
    else if (IsElementName(name, UiName::btn_select)) ChooseOutputFolder();
    else if (IsElementName(name, UiName::btn_mic)) OnMuteToggle(true);
    else if (IsElementName(name, UiName::btn_speak)) OnMuteToggle(false);
    else if (e->nameFrom == L"btn_hotkey_notice_close") ShowHotKeyNotice(SStringW());
    else return FALSE;
    e->handled++;
    return TRUE;
  }
  if (e->GetId() == EventSliderPos::EventID) {
    const int pos = static_cast<EventSliderPos*>(e)->nPos;
    if (IsElementName(name, UiName::bar_mic)) OnVolumeSlider(true, pos);
    else if (IsElementName(name, UiName::bar_speak)) OnVolumeSlider(false, pos);
    else return FALSE;
    e->handled++;
    return TRUE;
  }
  return FALSE;
}

BOOL SDlgMain::HandleWindowMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result, DWORD mapId) {
  if (mapId != 0) return SViewMain::HandleWindowMessage(hwnd, msg, wParam, lParam, result, mapId);
  switch (msg) {
    case WM_INITDIALOG: OnInitDialog(); break;  // the base's DPI handling runs too
    case WM_CLOSE:
      OnCloseRequest();
      result = 0;
      return TRUE;
    case WM_SIZE:
      SViewMain::HandleWindowMessage(hwnd, msg, wParam, lParam, result, mapId);
      OnSize(static_cast<UINT>(wParam));
      SetOnScreen(wParam != SIZE_MINIMIZED && IsWindowVisible(hwnd) && !Win32IsWindowCovered(hwnd));
      NoteShown(mainShown_, wParam != SIZE_MINIMIZED && IsWindowVisible(hwnd));
      result = 0;
      return TRUE;
    case WM_QUERYOPEN:
      // Another process asks for the window (a start that found it before
      // the close): once the close was asked, it never shows again.
      if (!exited_) break;
      if (!toldRaiseRefused_)
        base::OutputDebugText(L"the program is ending: another process's request to show its window is refused\r\n");
      toldRaiseRefused_ = true;
      result = FALSE;
      return TRUE;
    case WM_SHOWWINDOW:
      // Nothing of this process shows the window during the exit's wait
      // either: hidden again.
      if (wParam && exitWaitsForStop_) PostMessageW(hwnd, UM_EXIT_REQUEST, 0, 0);
      SetOnScreen(wParam && !IsIconic(hwnd) && !Win32IsWindowCovered(hwnd));
      NoteShown(mainShown_, wParam && !IsIconic(hwnd));
      break;
    case WM_DISPLAYCHANGE: BringOntoAMonitor(); break;
    case WM_WIN32_COVERED:
      // Under other windows the waveforms draw nothing, as when minimised;
      // the host repaints the whole window once it is uncovered.
      SetOnScreen(!wParam && IsWindowVisible(hwnd) && !IsIconic(hwnd));
      break;
    case WM_TIMER:
      ++timerTicks_;
      // The whole id: a framework window's timer carries its handle in the
      // low bits, which may end in this number.
      if (wParam == kWavePaceTimer) {
        OnWavePaceTick();
        result = 0;
        return TRUE;
      }
      if (wParam == kExitWaitTimer) {
        FinishExitOnceStopped();
        result = 0;
        return TRUE;
      }
      if (static_cast<uint8_t>(wParam) == kElapsedTimer) {
        result = 0;
        // Nobody sees the time during the exit, and nothing is asked then.
        if (exited_) return TRUE;
        // Each window's clock writes the time into both: two clocks a
        // second apart in phase would show two times side by side.
        RefreshElapsedTime(CBllMain::Instance().GetRecorder(), onScreen_);
        // A database another program held is read, or saved to, once free.
        CAdpaterFilelist::Instance().RetryPendingStore();
        TellIfListCannotBeKept();
        UpdateElapsedTimer();
        return TRUE;
      }
      break;
    case WM_HOTKEY:
      OnHotKey(static_cast<int>(wParam));
      result = 0;
      return TRUE;
    case WM_COMMAND: {
      const int id = LOWORD(wParam);
      if (HIWORD(wParam) == 0 && ((id >= kMenuShowMain && id <= kMenuHideFlow) || id == kMenuNothing)) {
        OnMenuCommand(id);
        result = 0;
        return TRUE;
      }
      break;
    }
    case WM_COPYDATA:
      // The bottom bar's advertising status, when its part did not take it
      // to the bar already; other copied data is not ours.
      if (GetBottomBar() && !GetBottomBar()->GetPart()) GetBottomBar()->OnCopyData(wParam, lParam);
      break;
    case UM_OUTPUT_EVENT:
      // A stop's events come in a run (a file closed, the recording ended,
      // then its row): the window is painted between them.
      PaintWaitingWindows();
      OnOutputEvent(reinterpret_cast<COutputCallInfo*>(lParam));
      FinishExitOnceStopped();
      result = 0;
      return TRUE;
    case UM_RECORDING_PROBED: {
      PaintWaitingWindows();
      std::unique_ptr<CProbedRecording> found(reinterpret_cast<CProbedRecording*>(lParam));
      if (found) CAdpaterFilelist::Instance().TakeProbedRecord(*found);
      UpdateElapsedTimer();  // a save that failed is retried
      result = 0;
      return TRUE;
    }
    case UM_FLOW_COMMAND:
      OnFlowCommand(wParam);
      result = kFlowCommandResult;
      return TRUE;
    case UM_EXIT_REQUEST:
      ExitApp();
      result = 0;
      return TRUE;
    case UM_TELL_TAKEN_HOTKEYS:
      TellTakenHotKeys();
      result = 0;
      return TRUE;
    case UM_DEVICES_LOOKED_UP:
      OnDevicesLookedUp(wParam, lParam);
      result = 0;
      return TRUE;
    case WM_ENDSESSION:
      // The desktop is going (its display is gone): the recording is
      // finished and everything saved as at any exit, without asking.
      if (wParam) {
        base::OutputDebugText(L"the session ends (its display is gone): the program finishes its work and exits\r\n");
        ExitApp();
      }
      result = 0;
      return TRUE;
    case UM_RECORD_LIST_READ:
      CAdpaterFilelist::Instance().TakeReadList(true);
      UpdateElapsedTimer();
      result = 0;
      return TRUE;
    case UM_DEVICES_CHANGED:
      RefreshState();
      result = 0;
      return TRUE;
    case UM_TIMERTASK_EVENT: result = OnTimerTaskEvent(wParam, lParam); return TRUE;
    case UM_TRAY_NOTIFY:
      // The window is gone for good: the icon's clicks bring nothing back
      // while the exit finishes the recording.
      if (!exited_) break;
      result = 0;
      return TRUE;
    default: break;
  }
  return SViewMain::HandleWindowMessage(hwnd, msg, wParam, lParam, result, mapId);
}

void SDlgMain::OnInitDialog() {
  CBllMain& bll = CBllMain::Instance();
  GetServerAudioDev()->AddListener(GetHwnd());
  bll.SetMainWindow(this);
  // The file list's adapter serves the list's window; the timer tasks' is ours.
  bll.AttachAdapters(&CAdpaterFilelist::Instance(), &timerList_);
  CreateFloatingWindow(bll.GetRecorder());
  if (SDlgFlow* flow = GetFlowWindow()) flow->SetShownHook([this](bool shown) { NoteShown(flowShown_, shown); });
  CreateChildWindows(bll.GetOutput());
  // A format, rate, quality, source or channel chosen is saved at once;
  // a source chosen decides whether the system sound is kept ready.
  GetOutputPart().SetChangeHandler([this] {
    CBllMain::Instance().SaveSettings();
    KeepSystemSoundAsShown();
  });
  CreateFileListWindow();
  RefreshVolumeState(bll.GetOutput());
  RefreshState();
  // The speaker a timer task records is known from the start, shown or not.
  KeepSystemSoundAsShown();
  initialised_ = true;
  UpdateElapsedTimer();
}

void SDlgMain::SetOnScreen(bool onScreen) {
  onScreen_ = onScreen;
  SetWaveformsOnScreen(onScreen);
  // Unseen, the waveforms still fill their history, from longer runs.
  CBllMain::Instance().GetRecorder().SetTapsLive(onScreen);
  // The time was not written while nobody could see it: it is current at
  // once, not at the next second.
  if (onScreen && initialised_) RefreshMainTime(CBllMain::Instance().GetRecorder(), true);
  UpdateElapsedTimer();
}

void SDlgMain::NoteShown(bool& window, bool shown) {
  const bool before = mainShown_ || flowShown_;
  window = shown;
  // The exit told the controller already: nothing shows from then on.
  if (!exited_ && (mainShown_ || flowShown_) != before) KeepSystemSoundAsShown();
}

void SDlgMain::KeepSystemSoundAsShown() {
  CBllMain::Instance().KeepSystemSoundReadyFor(!exited_ && (mainShown_ || flowShown_));
}

bool SDlgMain::ListStoreWaits() {
  CAdpaterFilelist& list = CAdpaterFilelist::Instance();
  // Busy, the lister may leave work behind; idle, the store says.
  if (!list.StoreIdle()) return true;
  CRecordFileStore* store = list.GetStore();
  return store && store->HasPendingWork();
}

void SDlgMain::UpdateElapsedTimer() {
  // Nobody sees the time while the window is minimised or covered: its
  // timer runs then only to retry a save of the list that failed.
  const bool wanted = initialised_ && !exited_ && (onScreen_ || ListStoreWaits());
  if (wanted == elapsedTimerOn_ || !GetHwnd()) return;
  if (wanted) elapsedTimerOn_ = StartHostTimer(kElapsedTimer, 1000) != 0;
  else elapsedTimerOn_ = !::KillTimer(GetHwnd(), kElapsedTimer);
}

void SDlgMain::OnSize(UINT type) {
  if (!initialised_) return;
  SWindow* restore = FindDescendantByName(L"btn_restore");
  SWindow* max = FindDescendantByName(L"btn_max");
  if (!restore || !max) return;
  if (type == SIZE_MAXIMIZED) {
    restore->SetVisible(TRUE, FALSE);
    max->SetVisible(FALSE, FALSE);
  } else if (type == SIZE_RESTORED) {
    restore->SetVisible(FALSE, FALSE);
    max->SetVisible(TRUE, FALSE);
  }
}

void SDlgMain::OnHotKey(int id) {
  CBllMain& bll = CBllMain::Instance();
  const uint32_t state = bll.GetRecorder().GetState();
  switch (id) {
    case kHotKeyOpenMain: BringWindowToFront(GetHwnd()); break;
    case kHotKeyStartEnd: bll.StartRecord(!RecordingGoesOn(bll.GetRecorder())); break;
    case kHotKeyPaused:
      // A recording being stopped is no longer paused or resumed.
      if (!bll.GetRecorder().StopUnderWay()) bll.SetRecordFlag((state & kRecorderPaused) == 0);
      break;
    case kHotKeyShowFlow: {
      SDlgFlow* flow = GetFlowWindow();
      ShowFloatingWindow(!(flow && IsWindowVisible(flow->GetHwnd())));
      break;
    }
    default: break;
  }
}

void SDlgMain::OnMenuCommand(int id) {
  if (exited_) return;
  switch (id) {
    case kMenuShowMain: BringWindowToFront(GetHwnd()); break;
    case kMenuExit: ExitApp(); break;
    case kMenuShowFlow: ShowFloatingWindow(true); break;
    case kMenuHideFlow: ShowFloatingWindow(false); break;
    default: break;
  }
}

void SDlgMain::OnFlowCommand(WPARAM command) {
  if (exited_) return;
  switch (command) {
    case 0: OnStop(); break;
    case 1: OnStartPause(); break;
    case 2: ExitApp(); break;
    case 3: ShowFloatingWindow(false); break;
    default: break;
  }
}

void SDlgMain::OnStartPause() {
  CBllMain& bll = CBllMain::Instance();
  COutputRecorder& recorder = bll.GetRecorder();
  // As the window shows it: a start waiting for the last stop's work is
  // paused and resumed as the recording it will be.
  const uint32_t state = recorder.GetState();
  // A start while the last recording's stop is still under way begins
  // the next one when that is done.
  if (!RecordingGoesOn(recorder)) {
    bll.StartRecord(true);
    return;
  }
  // Through the recorder, which cuts each source at this moment.
  if (state & kRecorderPaused) recorder.Resume();
  else recorder.Pause();
  RefreshState();
}

bool SDlgMain::RecordingGoesOn(const COutputRecorder& recorder) {
  return (recorder.GetState() & kRecorderRecording) && !recorder.StopUnderWay();
}

void SDlgMain::OnStop() {
  COutputRecorder& recorder = CBllMain::Instance().GetRecorder();
  if (!(recorder.GetState() & kRecorderRecording)) RefreshState();
  // The window goes on painting and answering while the files are
  // finished; their events follow.
  recorder.StopInBackground();
}

LRESULT SDlgMain::OnTimerTaskEvent(WPARAM kind, LPARAM lParam) {
  auto* task = reinterpret_cast<CTimertaskInfo*>(lParam);
  if (!task) return 0;
  CBllMain& bll = CBllMain::Instance();
  if (exited_ && kind != kTimerTaskCancel) {
    // The program is ending: a task due now is not started and stays
    // filed as it is, for the next run to deal with.
    if (kind == kTimerTaskStart) base::OutputDebugText(L"a timer task fell due as the program exits: not started\r\n");
    return kind == kTimerTaskStart ? -1 : 0;
  }
  switch (kind) {
    case kTimerTaskStart: return bll.StartTimerTask(true, *task);
    case kTimerTaskFinished:
      RefreshState();
      bll.OnTimerTaskStatus(1, 0, *task);
      return 0;
    case kTimerTaskCancel: bll.StartTimerTask(false, *task); return 0;
    default: return 0;
  }
}

void SDlgMain::OpenSettings() {
  SDlgOptionMore dialog;
  dialog.DoModal(GetHwnd());
  RefreshState();
}

void SDlgMain::OpenTimerTasks() {
  SDlgOptionTimerTask dialog(CBllMain::Instance().GetOutput());
  dialog.DoModal(GetHwnd());
}

void SDlgMain::OpenOutputFolder() {
  const std::wstring folder = CBllMain::Instance().GetOutput().output_dir;
  CreateFolderChain(folder);
  ShellExecuteW(CDlgStack::Instance().Top(), L"open", L"explorer.exe", folder.c_str(), nullptr, SW_SHOW);
}

void SDlgMain::TellIfListCannotBeKept() {
  CRecordFileStore* store = CAdpaterFilelist::Instance().GetStore();
  // Read once the lister has let the store go.
  if (toldListCannotBeKept_ || !store || !CAdpaterFilelist::Instance().StoreIdle() || !store->ListCannotBeKept())
    return;
  toldListCannotBeKept_ = true;  // once a run
  base::OutputDebugText(L"the list of recordings cannot be saved: " + store->GetLastErrorText() + L"\r\n");
  CSharedTip::Instance().Tell(CDlgStack::Instance().Top(), SStringW(L"录音列表："),
                              {SStringW(L"数据文件夹无法写入，录音列表无法保存。"),
                               SStringW((L"录音只在本次运行时列出：" + std::wstring(GetDataDir().c_str())).c_str())},
                              SStringW(L"确认"));
}

void SDlgMain::RegisterHotKeys(std::map<int32_t, CHotKeyItem>& hotkeys, bool reg) {
  SViewMain::RegisterHotKeys(hotkeys, reg);
  if (!reg) return;
  RefreshState();
  bool anyTaken = false;
  for (const auto& [key, item] : hotkeys) anyTaken = anyTaken || IsHotKeyTaken(item.id);
  if (!anyTaken) ShowHotKeyNotice(SStringW());
}

void SDlgMain::TellTakenHotKeys() {
  CBllMain& bll = CBllMain::Instance();
  CFileMoreSetting& more = bll.GetMoreSetting();
  std::vector<int32_t> taken;
  for (const auto& [key, item] : more.hotkeys)
    if (IsHotKeyTaken(item.id)) taken.push_back(item.id);
  if (taken.empty()) return;
  // A desktop that keeps these keys keeps them at every start (a login
  // too): told once, the user is not told again until another set is held.
  const std::wstring set = TakenHotKeySet(more.hotkeys, taken);
  if (set == more.hotkey_taken_told) return;
  SStringW text = SResProviderMgr::LookupNamedString(SStringW(L"@string/hotkey_taken_tip"));
  const std::vector<SStringW> lines = TakenHotKeyLines(more.hotkeys, taken);
  for (size_t i = 0; i < lines.size(); ++i) text += (i ? L"；" : L"") + lines[i];
  text += L"。" + SResProviderMgr::LookupNamedString(SStringW(L"@string/hotkey_taken_change"));
  ShowHotKeyNotice(text);
  more.hotkey_taken_told = set;
  if (!bll.SaveSettings()) base::OutputDebugText(L"the settings were not saved after the hot-key notice\r\n");
}

void SDlgMain::BringOntoAMonitor() {
  HWND hwnd = GetHwnd();
  if (!IsWindow(hwnd) || IsIconic(hwnd) || MonitorFromWindow(hwnd, MONITOR_DEFAULTTONULL)) return;
  RECT work{}, rc{};
  if (!SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0) || !::GetWindowRect(hwnd, &rc)) return;
  const int width = std::min<int>(rc.right - rc.left, work.right - work.left);
  const int height = std::min<int>(rc.bottom - rc.top, work.bottom - work.top);
  const int left = (work.left + work.right - width) / 2;
  const int top = (work.top + work.bottom - height) / 2;
  SetWindowPos(hwnd, nullptr, left, top, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
}

void SDlgMain::ShowHotKeyNotice(const SStringW& text) {
  SWindow* notice = FindDescendantByName(L"wnd_hotkey_notice");
  if (!notice) return;
  if (SWindow* line = notice->FindDescendantByName(L"txt_hotkey_notice")) line->SetText(text);
  notice->SetVisible(text.IsEmpty() ? FALSE : TRUE, TRUE);
}

void SDlgMain::ChooseOutputFolder() {
  CDlgFileSel picker;
  picker.options = FOS_PICKFOLDERS | FOS_NOCHANGEDIR | FOS_FILEMUSTEXIST;
  if (picker.Show(GetHwnd()) != CDlgFileSel::kChosen || picker.paths.empty()) return;
  // Not created here: recording and "btn_open" make it when needed.
  const SStringW folder = OutputFolderForChoice(picker.paths.front());
  ShowOutputFolder(folder);
  CBllMain::Instance().GetOutput().output_dir = folder.c_str();
  CBllMain::Instance().SaveSettings();
}

void SDlgMain::OnVolumeSlider(bool mic, int position) {
  CBllMain& bll = CBllMain::Instance();
  const float volume = SliderToVolume(position);
  bll.GetRecorder().SetVolume(mic ? 0 : 1, volume);
  (mic ? bll.GetOutput().output_mic_volume : bll.GetOutput().output_speaker_volume) = volume;
  RefreshVolumeState(bll.GetOutput());
}

void SDlgMain::OnMuteToggle(bool mic) {
  CBllMain& bll = CBllMain::Instance();
  double& volume = mic ? bll.GetOutput().output_mic_volume : bll.GetOutput().output_speaker_volume;
  volume = ToggleMute(volume);
  bll.GetRecorder().SetVolume(mic ? 0 : 1, static_cast<float>(volume));
  RefreshVolumeState(bll.GetOutput());
}
