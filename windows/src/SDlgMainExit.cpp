// The main window's close and the program's exit: the close button's
// prompt or setting, hiding to the tray, and the exit that ends the open
// dialogs, finishes the recording and lists its files before the loop ends.
#include "windows/SDlgMain.h"

#include "windows/CAdpaterFilelist.h"
#include "windows/SDlgTipClose.h"

#include "audio/ServerAudioDev.h"
#include "base/DebugStr.h"
#include "base/SingleInstance.h"
#include "controls/CDlgStack.h"
#include "controls/SShellNotifyIcon.h"
#include "logic/BllMain.h"
#include "windows/MainViewText.h"

using namespace ORIEL;

SDlgMain::ClosePromptAnswer SDlgMain::RunClosePrompt(bool exitPreset) {
  SDlgTipClose prompt;
  prompt.exitChosen = exitPreset;
  ClosePromptAnswer answer;
  answer.result = static_cast<int>(prompt.DoModal(GetHwnd()));
  answer.exitChosen = prompt.exitChosen;
  answer.remember = prompt.remember;
  return answer;
}

void SDlgMain::OnCloseRequest() {
  if (exited_) return;
  CFileMoreSetting& more = CBllMain::Instance().GetMoreSetting();
  CloseAction action = CloseBySetting(more.common_close_hide);
  if (more.common_show_closetip) {
    const ClosePromptAnswer answer = RunClosePrompt(!more.common_close_hide);
    // A prompt ended by an exit from elsewhere was not answered.
    const int result = answer.result == CDlgStack::kRecalled ? kClosePromptCancelled : answer.result;
    action = DecideClose(result, answer.exitChosen, answer.remember, more.common_show_closetip, more.common_close_hide);
  }
  if (action == CloseAction::kHide) HideMainWindow();
  else if (action == CloseAction::kExit) ExitApp();
}

void SDlgMain::HideMainWindow() {
  auto* tray = FindChildByID2<SShellNotifyIcon>(kTrayIconElementId);
  // Hidden with no tray icon to bring it back, the window would be out of
  // reach: it goes to the taskbar instead.
  ShowWindow(GetHwnd(), tray && tray->IsInTray() ? SW_HIDE : SW_MINIMIZE);
}

void SDlgMain::DrainOutputEvents() {
  CAdpaterFilelist& list = CAdpaterFilelist::Instance();
  // The probes asked for first: they are of the older files.
  list.FinishListing();
  MSG msg{};
  while (PeekMessageW(&msg, GetHwnd(), UM_RECORDING_PROBED, UM_RECORDING_PROBED, PM_REMOVE)) {
    std::unique_ptr<CProbedRecording> found(reinterpret_cast<CProbedRecording*>(msg.lParam));
    if (found) list.TakeProbedRecord(*found);
  }
  while (PeekMessageW(&msg, GetHwnd(), UM_OUTPUT_EVENT, UM_OUTPUT_EVENT, PM_REMOVE)) {
    std::unique_ptr<COutputCallInfo> info(reinterpret_cast<COutputCallInfo*>(msg.lParam));
    if (info && info->type == COutputCallInfo::kFileClosed) AddClosedRecording(*info, true);
  }
  list.FinishListing();
}

bool SDlgMain::EndOpenDialogsFirst() {
  CDlgStack& stack = CDlgStack::Instance();
  if (stack.IsEmpty()) return false;
  // A dialog that will not end must not keep the program from ending; what
  // it left behind is named, since its loop is still running under ours.
  if (++exitDeferrals_ > kMaxExitDeferrals) {
    base::OutputDebugText(L"the program exits with " + std::to_wstring(stack.Count()) +
                          L" dialog loop(s) still running after " + std::to_wstring(kMaxExitDeferrals) +
                          L" requests to end them\r\n");
    return false;
  }
  // Each recalled loop returns once the message it is handling is done,
  // innermost first; the exit runs when this message reaches the main loop.
  stack.RecallAll();
  PostMessageW(GetHwnd(), UM_EXIT_REQUEST, 0, 0);
  return true;
}

void SDlgMain::ExitApp() {
  if (exited_) {
    // Shown again meanwhile by this process (another's raise is refused,
    // WM_QUERYOPEN): hidden again.
    if (exitWaitsForStop_) HideWindowsForExit();
    return;
  }
  // Windows the open dialogs' loops still use are destroyed below: those
  // loops end before anything is taken down.
  if (EndOpenDialogsFirst()) return;
  exited_ = true;
  // A start from now on waits for this process to end rather than bring
  // back its window.
  DeclareInstanceEnding();
  // The windows go: the system sound is kept ready no more.
  KeepSystemSoundAsShown();
  CBllMain& bll = CBllMain::Instance();
  SViewMain::RegisterHotKeys(bll.GetMoreSetting().hotkeys, false);
  COutputRecorder& recorder = bll.GetRecorder();
  if (!(recorder.GetState() & kRecorderRecording)) RefreshState();
  // The recording ends at this moment (a start waiting for the last stop
  // ends here too); its audio still on its way, its last encode and its
  // close follow on the recorder's own thread.
  recorder.StopInBackground();
  if (!recorder.StopUnderWay()) {
    FinishExit();
    return;
  }
  // That work may wait long on a sound server that does not answer: the
  // user asked for the windows to go, and they go now. The program ends
  // once the recording's files are closed and listed.
  exitWaitsForStop_ = true;
  base::OutputDebugText(L"the program exits once the recording being stopped is finished\r\n");
  HideWindowsForExit();
  StartHostTimer(kExitWaitTimer, kExitWaitCheckMs);
}

void SDlgMain::HideWindowsForExit() {
  if (SDlgFilelist* list = GetFileListWindow(); list && IsWindow(list->GetHwnd())) ShowWindow(list->GetHwnd(), SW_HIDE);
  if (SDlgFlow* flow = GetFlowWindow(); flow && IsWindow(flow->GetHwnd())) ShowWindow(flow->GetHwnd(), SW_HIDE);
  ShowWindow(GetHwnd(), SW_HIDE);
  // The icon stays until the end: it says why the program still runs.
  auto* tray = FindChildByID2<SShellNotifyIcon>(kTrayIconElementId);
  if (tray && tray->IsInTray()) tray->SetTip(SStringW(L"正在完成录音，完成后程序退出"));
}

void SDlgMain::FinishExitOnceStopped() {
  if (!exitWaitsForStop_ || CBllMain::Instance().GetRecorder().StopUnderWay()) return;
  exitWaitsForStop_ = false;
  ::KillTimer(GetHwnd(), kExitWaitTimer);
  FinishExit();
}

void SDlgMain::FinishExit() {
  CBllMain& bll = CBllMain::Instance();
  // Also a stop already under way is waited for: nothing of it is lost.
  bll.GetRecorder().Stop();
  DrainOutputEvents();
  GetServerAudioDev()->RemoveListener(GetHwnd());
  DestroyChildWindows();
  // The controller, and with it the store, goes after the loop.
  bll.AttachAdapters(nullptr, nullptr);
  CAdpaterFilelist::Instance().SetStore(nullptr);
  // WM_QUIT rather than the loop's quit flag: the loop's result is then
  // 0, not the wParam of whatever message brought the exit (the tray
  // icon's callback carries its id), and a menu or message box still
  // running ends with it.
  PostQuitMessage(0);
}
