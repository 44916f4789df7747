/*
 * Turns X pointer events on a top-level window into Win32 mouse messages. Each event first gets a
 * target, either the grabbing window or the child under the pointer, and a disabled root then
 * stops most input. Without a grab, the target's WM_NCHITTEST answer decides between client
 * messages in client coordinates and non-client ones in screen coordinates. Hit tests, cursor and
 * activation queries are sent synchronously because their answers steer the next step, while the
 * resulting input goes through postInput. The last press is remembered per thread, so double
 * clicks are recognised here from X timestamps and positions.
 */
#include "mouse_input.h"

#include <cstdlib>

#include "../user/geometry.h"
#include "../user/input_state.h"
#include "../user/placement.h"
#include "input_messages.h"
#include "keyboard.h"
#include "win32/user32.h"
#include "x_display.h"

namespace win32::display {
namespace {

// The press that the next one is compared with. A null hwnd matches no target, so a
// default-constructed value means no click is pending.
struct LastClick {
  HWND hwnd = nullptr;
  unsigned button = 0;
  Time time = 0;
  int x = 0, y = 0;
};
thread_local LastClick t_lastClick;
// Where this thread last had the left button pressed, on the screen.
thread_local POINT t_leftPress{};

// Message numbers per button: down, up, double click, and the key bit.
struct ButtonMessages {
  UINT down, up, dblclk, ncDown, ncUp, ncDblclk;
  WPARAM mk;
  UINT vk;
};

// False for any other button leaves `out` untouched; onButton relies on this to drop the releases
// of wheel buttons 4 to 7.
bool buttonMessages(unsigned button, ButtonMessages* out) {
  switch (button) {
    case Button1:
      *out = {WM_LBUTTONDOWN, WM_LBUTTONUP,       WM_LBUTTONDBLCLK, WM_NCLBUTTONDOWN,
              WM_NCLBUTTONUP, WM_NCLBUTTONDBLCLK, MK_LBUTTON,       VK_LBUTTON};
      return true;
    case Button2:
      *out = {WM_MBUTTONDOWN, WM_MBUTTONUP,       WM_MBUTTONDBLCLK, WM_NCMBUTTONDOWN,
              WM_NCMBUTTONUP, WM_NCMBUTTONDBLCLK, MK_MBUTTON,       VK_MBUTTON};
      return true;
    case Button3:
      *out = {WM_RBUTTONDOWN, WM_RBUTTONUP,       WM_RBUTTONDBLCLK, WM_NCRBUTTONDOWN,
              WM_NCRBUTTONUP, WM_NCRBUTTONDBLCLK, MK_RBUTTON,       VK_RBUTTON};
      return true;
    default: return false;
  }
}

// The window that takes a pointer event whatever lies under it: the
// capture, or a pop-up grab's window when the event reached it from
// outside its own rectangle (over another client or the desktop).
HWND grabbingWindow(HWND top, POINT screen) {
  if (HWND capture = GetCapture()) return capture;
  HWND grab = Win32PopupGrabWindow();
  if (!grab || grab != top) return nullptr;
  RECT rect{};
  GetWindowRect(grab, &rect);
  return PtInRect(&rect, screen) ? nullptr : grab;
}

HWND mouseTarget(HWND top, POINT screen) {
  if (HWND grab = grabbingWindow(top, screen)) return grab;
  return detail::childAt(top, screen);
}

// The pointer moving onto a descendant of the tracked window does not count as leaving it.
// Tracking is cleared before posting, so one request yields one WM_MOUSELEAVE.
void mouseLeaveCheck(HWND target) {
  HWND tracked = detail::leaveTrackedWindow();
  if (tracked && tracked != target && !IsChild(tracked, target)) {
    detail::clearLeaveTracking();
    PostMessageW(tracked, WM_MOUSELEAVE, 0, 0);
  }
}

void onWheel(HWND top, const XButtonEvent& e) {
  const POINT screen{e.x_root, e.y_root};
  HWND target = mouseTarget(top, screen);
  HWND focus = GetFocus();
  // The focus window takes the wheel from the window under the pointer only when both share a
  // root; otherwise the wheel goes to the window pointed at.
  if (focus && detail::rootOf(focus) == detail::rootOf(target)) target = focus;
  if (!target || !detail::windowEnabled(detail::rootOf(target))) return;
  const bool horizontal = e.button == 6 || e.button == 7;
  // Button4 and button 7 count as positive, their opposites as negative: Button5 gives -120, which
  // travels in the high word as 0xFF88.
  const SHORT delta = (e.button == Button4 || e.button == 7) ? WHEEL_DELTA : -WHEEL_DELTA;
  const WPARAM wParam = MAKEWPARAM(mouseKeyState(e.state), static_cast<WORD>(delta));
  postInput(target, horizontal ? WM_MOUSEHWHEEL : WM_MOUSEWHEEL, wParam, pointParam(screen.x, screen.y));
}

}  // namespace

POINT lastLeftPress() { return t_leftPress; }

void onMotion(HWND top, const XMotionEvent& e) {
  const POINT screen{e.x_root, e.y_root};
  HWND target = mouseTarget(top, screen);
  if (!target) return;
  // Done ahead of the enabled check, so a tracked window still learns that the pointer left when
  // it moved onto a disabled window.
  mouseLeaveCheck(target);
  if (!detail::windowEnabled(detail::rootOf(target))) return;
  const bool captured = grabbingWindow(top, screen) != nullptr;
  LRESULT hit = captured ? HTCLIENT : SendMessageW(target, WM_NCHITTEST, 0, pointParam(screen.x, screen.y));
  if (!captured) SendMessageW(target, WM_SETCURSOR, reinterpret_cast<WPARAM>(target), MAKELPARAM(hit, WM_MOUSEMOVE));
  if (hit == HTCLIENT) {
    POINT client = screen;
    ScreenToClient(target, &client);
    postInput(target, WM_MOUSEMOVE, mouseKeyState(e.state), pointParam(client.x, client.y));
  } else {
    postInput(target, WM_NCMOUSEMOVE, static_cast<WPARAM>(hit), pointParam(screen.x, screen.y));
  }
}

void onButton(HWND top, const XButtonEvent& e, bool press) {
  if (press && (e.button == Button4 || e.button == Button5 || e.button == 6 || e.button == 7)) {
    onWheel(top, e);
    return;
  }
  ButtonMessages m{};
  if (!buttonMessages(e.button, &m)) return;
  // Recorded before any early return below, so a release over a disabled window or no window at
  // all still clears the key.
  setKeyDown(m.vk, press);
  const POINT screen{e.x_root, e.y_root};
  if (e.button == Button1) {
    if (press) forgetManagerDrag();
    else callOffManagerDrag();
    if (press) t_leftPress = screen;
  }
  HWND target = mouseTarget(top, screen);
  if (!target) return;
  HWND root = detail::rootOf(target);
  const bool captured = grabbingWindow(top, screen) != nullptr;
  // A disabled window (the owner of a modal dialog) takes no input.
  if (!captured && !detail::windowEnabled(root)) return;
  LRESULT hit = captured ? HTCLIENT : SendMessageW(target, WM_NCHITTEST, 0, pointParam(screen.x, screen.y));
  if (press && !captured && GetActiveWindow() != root) {
    const LRESULT answer =
        SendMessageW(target, WM_MOUSEACTIVATE, reinterpret_cast<WPARAM>(root), MAKELPARAM(hit, m.down));
    if (answer == MA_ACTIVATE || answer == MA_ACTIVATEANDEAT) {
      detail::activate(root, WA_CLICKACTIVE, true);
    }
    // An eaten press ends here, after any activation, and never reaches t_lastClick, so it cannot
    // be the first half of a double click.
    if (answer == MA_ACTIVATEANDEAT || answer == MA_NOACTIVATEANDEAT) return;
  }
  if (press && !captured) SendMessageW(target, WM_SETCURSOR, reinterpret_cast<WPARAM>(target), MAKELPARAM(hit, m.down));
  WPARAM keys = mouseKeyState(e.state);
  // X reports the button state from just before the event, so a press must add its own bit and a
  // release must remove it.
  keys = press ? (keys | m.mk) : (keys & ~m.mk);
  UINT message = press ? m.down : m.up;
  if (press) {
    // Non-client presses can always pair up; client ones need CS_DBLCLKS on the class.
    const bool wantsDouble = hit != HTCLIENT || (classStyle(target) & CS_DBLCLKS);
    const LastClick& last = t_lastClick;
    // With the metrics at 4 and the time at 500, the second press may be up to 2 pixels away on
    // each axis and 500 ms later.
    const bool isDouble = wantsDouble && last.hwnd == target && last.button == e.button &&
                          e.time - last.time <= GetDoubleClickTime() &&
                          std::abs(e.x_root - last.x) <= GetSystemMetrics(SM_CXDOUBLECLK) / 2 &&
                          std::abs(e.y_root - last.y) <= GetSystemMetrics(SM_CYDOUBLECLK) / 2;
    if (isDouble) {
      message = m.dblclk;
      // Forgetting the pair makes a quick third press a plain button-down again.
      t_lastClick = LastClick{};
    } else {
      t_lastClick = LastClick{target, e.button, e.time, e.x_root, e.y_root};
    }
  }
  if (hit == HTCLIENT) {
    POINT client = screen;
    ScreenToClient(target, &client);
    postInput(target, message, keys, pointParam(client.x, client.y));
  } else {
    UINT nc = message == m.down ? m.ncDown : message == m.up ? m.ncUp : m.ncDblclk;
    postInput(target, nc, static_cast<WPARAM>(hit), pointParam(screen.x, screen.y));
  }
}

void onLeave(HWND top, const XCrossingEvent& e) {
  // NotifyInferior means the pointer went into a subwindow of this X window, and other modes come
  // from grabs starting or ending; neither is a real departure.
  if (e.mode != NotifyNormal || e.detail == NotifyInferior) return;
  if (HWND tracked = detail::leaveTrackedWindow(); tracked && detail::rootOf(tracked) == top) {
    detail::clearLeaveTracking();
    PostMessageW(tracked, WM_MOUSELEAVE, 0, 0);
  }
}

}  // namespace win32::display
