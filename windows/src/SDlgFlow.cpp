/*
 * Runs a floating window that slides into the screen's edge and sends recording commands to the
 * main window. The base class places it and moves it on a timer by what FlowEdgeStep returns; the
 * timer stops when the window is at rest and starts again on pointer, show and display messages.
 * The derived class adds the buttons, the clock and the menu. Messages reach the derived handler
 * first and go on to the base unless consumed, so both can act on the same one, such as
 * WM_SHOWWINDOW.
 */
#include "windows/SDlgFlow.h"

#include "control/SWin32Menu.h"
#include "event/SWndEvents.h"
#include "shell/shobjidl.h"
#include "win32/windows.h"

using namespace ORIEL;

namespace {

BOOL CALLBACK CollectMonitor(HMONITOR monitor, HDC, LPRECT, LPARAM data) {
  MONITORINFO info{};
  info.cbSize = sizeof(info);
  if (GetMonitorInfoW(monitor, &info)) reinterpret_cast<std::vector<RECT>*>(data)->push_back(info.rcMonitor);
  // TRUE keeps the enumeration going, also past a monitor whose data could not be read.
  return TRUE;
}

// Takes the window off the task bar; without the shell's object it keeps
// its button.
bool RemoveTaskbarButton(HWND hwnd) {
  ITaskbarList* list = nullptr;
  if (FAILED(CoCreateInstance(CLSID_TaskbarList, nullptr, CLSCTX_INPROC_SERVER, IID_ITaskbarList,
                              reinterpret_cast<void**>(&list))) ||
      !list)
    return false;
  const bool removed = SUCCEEDED(list->HrInit()) && SUCCEEDED(list->DeleteTab(hwnd));
  list->Release();
  return removed;
}

}  // namespace

std::vector<RECT> SDlgFlowBase::Monitors() {
  std::vector<RECT> monitors;
  EnumDisplayMonitors(nullptr, nullptr, CollectMonitor, reinterpret_cast<LPARAM>(&monitors));
  return monitors;
}

void SDlgFlowBase::MoveToStart() {
  // Starts as the whole screen, so there is an area to place the window in even if the next call
  // fails.
  RECT work{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  RECT self{};
  ::GetWindowRect(GetHwnd(), &self);
  const POINT start = FlowStartPosition(work, bounds_, self.right - self.left);
  SetWindowPos(GetHwnd(), nullptr, start.x, start.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  StartEdgeTimer();
}

void SDlgFlowBase::StartEdgeTimer() {
  if (edgeTimerOn_ || !IsWindow(GetHwnd())) return;
  // The flag is set only when the timer really started, so a failure is tried again at the next
  // call. While it is set, calls return at once, which lets every mouse message call this.
  edgeTimerOn_ = ::SetTimer(GetHwnd(), kEdgeTimer, kEdgePeriodMs, nullptr) != 0;
}

void SDlgFlowBase::StopEdgeTimer() {
  if (!edgeTimerOn_) return;
  ::KillTimer(GetHwnd(), kEdgeTimer);
  edgeTimerOn_ = false;
  // The last request is forgotten, as the window may be moved by other means before the timer runs
  // again.
  askedLeft_ = askedFrom_ = kNoStep;
}

void SDlgFlowBase::OnInitPlacement() {
  const std::vector<RECT> monitors = Monitors();
  // Must come before MoveToStart, which reads bounds_.
  bounds_ = FlowBoundsOfMonitors(monitors, GetSystemMetrics(SM_CXSCREEN));
  MoveToStart();
  taskbarRemoved_ = RemoveTaskbarButton(GetHwnd());
  SetWindowPos(GetHwnd(), HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOOWNERZORDER | SWP_NOACTIVATE);
}

void SDlgFlowBase::OnDisplayChange() {
  const std::vector<RECT> monitors = Monitors();
  bounds_ = FlowBoundsOfMonitors(monitors, GetSystemMetrics(SM_CXSCREEN));
  RECT rc{};
  ::GetWindowRect(GetHwnd(), &rc);
  // A window that still overlaps a monitor stays where the user has it.
  if (FlowOutsideEveryMonitor(rc, monitors)) MoveToStart();
}

void SDlgFlowBase::OnEdgeTimer(UINT_PTR id) {
  if (id != kEdgeTimer) return;
  RECT rc{};
  ::GetWindowRect(GetHwnd(), &rc);
  POINT cursor{};
  GetCursorPos(&cursor);
  const bool buttonDown = GetKeyState(VK_LBUTTON) < 0;
  const int left = FlowEdgeStep(rc, bounds_, cursor, buttonDown);
  // The last step was asked for from this very position and the window has not moved, so the
  // request was not carried out. With 7 asked for from 10 and the window still at 10, this tick
  // asks for nothing and treats the window as at rest.
  const bool heldByManager = rc.left == askedFrom_ && rc.left != askedLeft_;
  if (left != rc.left && !heldByManager) {
    askedFrom_ = rc.left;
    askedLeft_ = left;
    SetWindowPos(GetHwnd(), nullptr, left, rc.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    return;
  }
  askedLeft_ = askedFrom_ = kNoStep;
  // At rest. With the pointer over it or a drag under way a slide may
  // start at any tick; otherwise nothing moves it until the pointer comes
  // over it, it is shown again or the screens change, and a timer ticking
  // 64 times a second for nothing would be most of the program's idle cost.
  const bool over = cursor.x >= rc.left && cursor.x < rc.right && cursor.y >= rc.top && cursor.y < rc.bottom;
  if (!buttonDown && !over) StopEdgeTimer();
}

BOOL SDlgFlowBase::HandleWindowMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result,
                                       DWORD mapId) {
  if (mapId == 0) {
    switch (msg) {
      case WM_CLOSE:
        // Never closed by the user: only hidden.
        ShowWindow(GetHwnd(), SW_HIDE);
        result = 0;
        return TRUE;
      case WM_INITDIALOG:
        // The screen's scale first: the placement keeps the size it finds.
        HandleDpiMessage(msg, wParam, lParam, result);
        OnInitPlacement();
        result = 0;
        return TRUE;
      case WM_TIMER:
        OnEdgeTimer(static_cast<UINT_PTR>(wParam));
        result = 0;
        return TRUE;
      case WM_DISPLAYCHANGE:
        OnDisplayChange();
        StartEdgeTimer();
        result = 0;
        return TRUE;
      case WM_SHOWWINDOW:
        if (wParam) StartEdgeTimer();
        else StopEdgeTimer();
        // Not consumed: the base class still gets the message.
        break;
      case WM_MOUSEMOVE:
      case WM_NCMOUSEMOVE:
      case WM_SETCURSOR:
      case WM_LBUTTONDOWN:
      case WM_LBUTTONUP:
        // The pointer came over the window or a drag ended: it may slide.
        StartEdgeTimer();
        break;
      default: break;
    }
  }
  return SDlgBaseWnd::HandleWindowMessage(hwnd, msg, wParam, lParam, result, mapId);
}

void SDlgFlow::UpdateState(uint32_t state) {
  // Bit 1 means recording and bit 4 paused. State 1 shows the pause skin; state 5 shows the start
  // skin, with the stop button still enabled.
  const bool recording = (state & 1) != 0;
  const bool paused = (state & 4) != 0;
  if (start_) start_->ApplyAttribute(L"skin", recording && !paused ? L"fd_btn_pause" : L"fd_btn_start", FALSE);
  if (stop_) stop_->ApplyAttribute(L"enable", recording ? L"1" : L"0", FALSE);
}

void SDlgFlow::SetTimeText(const SStringW& text) {
  // A text that has not changed is not set again, which spares the window needless work on each
  // tick.
  if (time_ && time_->GetText(true) != text) time_->SetText(text);
}

void SDlgFlow::Show(bool show) {
  // Never activated by showing: the keys stay with the window in use.
  if (IsWindow(GetHwnd())) ShowWindow(GetHwnd(), show ? SW_SHOWNA : SW_HIDE);
}

void SDlgFlow::StartClock() {
  if (clockOn_ || !IsWindow(GetHwnd())) return;
  clockOn_ = ::SetTimer(GetHwnd(), kClockTimer, kClockPeriodMs, nullptr) != 0;
}

void SDlgFlow::StopClock() {
  if (!clockOn_) return;
  ::KillTimer(GetHwnd(), kClockTimer);
  clockOn_ = false;
}

bool SDlgFlow::IsVisible() { return IsWindow(GetHwnd()) && IsWindowVisible(GetHwnd()); }

void SDlgFlow::SendCommand(WPARAM command) {
  // Sent, not posted: the call returns only after the main window has handled the command.
  if (mainView_) SendMessageW(mainView_, UM_FLOW_COMMAND, command, 0);
}

BOOL SDlgFlow::OnHostEvent(EventArgs* e) {
  if (!e || e->GetId() != EventCmd::EventID) return FALSE;
  if (e->nameFrom == L"flow_start") SendCommand(kFlowStartPause);
  else if (e->nameFrom == L"flow_stop") SendCommand(kFlowStop);
  else return FALSE;
  e->handled++;
  return TRUE;
}

void SDlgFlow::ShowMenu() {
  SWin32Menu menu;
  if (!menu.LoadFromResName(L"SMENU:menu_tray")) return;
  menu.AppendItem(0, kCmdHide, L"隐藏悬浮球", 0);
  menu.AppendItem(0, kCmdShowMain, L"打开主界面", 1);
  menu.AppendItem(0, kCmdExit, L"退出主程序", 2);
  POINT pt{};
  GetCursorPos(&pt);
  // This window is the menu's owner, and the ids added above are handled under WM_COMMAND in
  // HandleWindowMessage.
  menu.ShowPopup(0, pt.x, pt.y, GetHwnd(), nullptr, GetScale());
  menu.Destroy();
}

BOOL SDlgFlow::HandleWindowMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result, DWORD mapId) {
  if (mapId == 0) {
    switch (msg) {
      case WM_COMMAND:
        switch (LOWORD(wParam)) {
          case kCmdShowMain:
            if (mainView_) {
              ShowWindow(mainView_, SW_SHOWNORMAL);
              SetForegroundWindow(mainView_);
            }
            break;
          case kCmdExit: SendCommand(kFlowExit); break;
          case kCmdHide: SendCommand(kFlowHide); break;
          default: break;
        }
        result = 0;
        return TRUE;
      case WM_LBUTTONDBLCLK:
        if (mainView_) ShowWindow(mainView_, IsWindowVisible(mainView_) ? SW_HIDE : SW_SHOWNORMAL);
        result = 0;
        return TRUE;
      case WM_RBUTTONUP:
        ShowMenu();
        result = 0;
        return TRUE;
      case WM_TIMER:
        // Other timers go on to the base class, which needs its edge timer's ticks.
        if (wParam != kClockTimer) break;
        if (clockTick_) clockTick_();
        result = 0;
        return TRUE;
      case WM_SHOWWINDOW:
        // The time is written at once on showing, then every second.
        if (wParam) {
          StartClock();
          if (clockTick_) clockTick_();
        } else {
          StopClock();
        }
        if (shownHook_) shownHook_(wParam != 0);
        break;
      case WM_INITDIALOG:
        // Found once, when the window is set up. UpdateState and SetTimeText check the pointers,
        // so a layout may lack any of the three. The message then goes on to the base class, which
        // does the placement.
        time_ = FindChildByName2<SStatic>(L"flow_time");
        start_ = FindChildByName2<SButton>(L"flow_start");
        stop_ = FindChildByName2<SButton>(L"flow_stop");
        break;
      default: break;
    }
  }
  return SDlgFlowBase::HandleWindowMessage(hwnd, msg, wParam, lParam, result, mapId);
}
