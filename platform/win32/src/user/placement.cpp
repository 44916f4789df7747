// ShowWindow, SetWindowPos and the rectangle and coordinate queries.
#include "placement.h"

#include <algorithm>

#include "../display/foreign.h"
#include "../display/native.h"
#include "../window_table.h"
#include "geometry.h"
#include "paint_store.h"
#include "win32/messaging.h"

using namespace win32::detail;
namespace display = win32::display;

namespace {

// Keeps each window's rectangle, style bits and restore rectangle in step with the display and
// tells the window procedure about changes. ShowWindow and SetWindowPos lead to positionWindow,
// which updates the table, moves the native window and sends WM_WINDOWPOSCHANGED;
// minimizedByDisplay and placementFromDisplay take in what the window manager did without asking
// the display to repeat it. The table is guarded by windowLock(), released before any SendMessageW
// because a handler may call back in here and a std::mutex cannot be locked twice by one thread.
// So the code works from a Snapshot and looks windows up again after messages.
struct Snapshot {
  bool found = false;
  bool child = false;
  LONG style = 0, exStyle = 0;
  RECT rect{};
  bool everShown = false;
};

// Copies the fields under the lock so callers can read them without it. The copy does not follow
// later changes: after a message has been sent, the table may already hold something else. For an
// unknown handle found stays false and the other fields keep their zero defaults, so callers test
// found first.
Snapshot snapshot(HWND hwnd) {
  Snapshot s;
  std::lock_guard<std::mutex> lock(windowLock());
  auto window = lookupWindowLocked(hwnd);
  if (!window) return s;
  s.found = true;
  s.child = (window->style & WS_CHILD) != 0;
  s.style = window->style;
  s.exStyle = window->exStyle;
  s.rect = window->rect;
  s.everShown = window->everShown;
  return s;
}

// Tells the window manager the smallest size the window accepts, so its
// own resizing stops there too.
void publishMinimumSize(HWND hwnd) {
  const MINMAXINFO info = win32::detail::trackLimits(hwnd);
  display::nativeMinimumSize(hwnd, info.ptMinTrackSize.x, info.ptMinTrackSize.y);
}

// Edits the table entry directly. A bit given in both set and clear ends up cleared, because the
// clearing comes last. An unknown handle is ignored.
void setStyleBits(HWND hwnd, LONG set, LONG clear) {
  LONG style = 0;
  // Copied out with the style so the display call can run after the lock is released.
  bool child = true;
  {
    std::lock_guard<std::mutex> lock(windowLock());
    auto window = lookupWindowLocked(hwnd);
    if (!window) return;
    window->style = (window->style | set) & ~clear;
    style = window->style;
    child = (window->style & WS_CHILD) != 0;
  }
  if (!child) display::nativePublishStyle(hwnd, style);
}

void invalidateAll(HWND hwnd) { InvalidateRect(hwnd, nullptr, TRUE); }

bool activatesOnShow(const Snapshot& s) {
  return !s.child && !(s.exStyle & WS_EX_NOACTIVATE) && !(s.style & WS_DISABLED);
}

// The order matters. WM_SHOWWINDOW goes out while the window still counts as visible, and
// WS_VISIBLE is gone before a successor is looked for. The position call changes nothing on
// screen; it is there for its window position messages.
void hide(HWND hwnd, const Snapshot& s) {
  SendMessageW(hwnd, WM_SHOWWINDOW, FALSE, 0);
  setStyleBits(hwnd, 0, WS_VISIBLE);
  display::nativeUnmap(hwnd);  // top-level and real child windows
  positionWindow(hwnd, nullptr, 0, 0, 0, 0, SWP_HIDEWINDOW | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  if (GetActiveWindow() == hwnd) {
    const HWND successor = activationSuccessor(hwnd);
    // A null successor is passed on as well, which leaves none of our windows active; the display
    // is asked for focus just when there is a real one.
    activate(successor, WA_ACTIVE, false);
    if (successor) takeDisplayActivation(successor);
  }
  // A child leaves a hole in its parent, so the parent repaints that area. The child's stored
  // rectangle is used here as parent client coordinates.
  if (s.child) {
    if (HWND parent = GetParent(hwnd)) InvalidateRect(parent, &s.rect, TRUE);
  }
}

void show(HWND hwnd, const Snapshot& s, bool activateIt) {
  // Taken from the snapshot, since everShown is set to true further down, before the flags are
  // chosen.
  const bool firstShow = !s.everShown;
  // A window created with WS_VISIBLE but not yet shown skips this message and still gets mapped
  // below.
  if (!(s.style & WS_VISIBLE)) {
    SendMessageW(hwnd, WM_SHOWWINDOW, TRUE, 0);
    setStyleBits(hwnd, WS_VISIBLE, 0);
  }
  {
    std::lock_guard<std::mutex> lock(windowLock());
    if (auto window = lookupWindowLocked(hwnd)) window->everShown = true;
  }
  // Published before mapping, so the limit is already set when the window appears.
  if (!s.child) publishMinimumSize(hwnd);
  display::nativeMap(hwnd);  // top-level and real child windows
  // The first show reports the size and position the window was created
  // with (WM_SIZE and WM_MOVE through WM_WINDOWPOSCHANGED).
  UINT flags = SWP_SHOWWINDOW | SWP_NOZORDER | SWP_NOACTIVATE;
  // Later shows keep the current place: with these flags positionWindow takes position and size
  // from the table and ignores the numbers passed in.
  if (!firstShow) flags |= SWP_NOMOVE | SWP_NOSIZE;
  if (activateIt && activatesOnShow(s)) {
    activate(hwnd, WA_ACTIVE, true);
  }
  positionWindow(hwnd, nullptr, s.rect.left, s.rect.top, s.rect.right - s.rect.left, s.rect.bottom - s.rect.top, flags);
  invalidateAll(hwnd);
}

// Leaves window->rect alone and does not go through positionWindow; the window learns of the
// change from WM_SIZE with SIZE_MINIMIZED and a zero size. WS_MAXIMIZE, if set, stays set beside
// WS_MINIMIZE.
void minimize(HWND hwnd, const Snapshot& s) {
  if (s.style & WS_MINIMIZE) return;
  if (!(s.style & WS_VISIBLE)) SendMessageW(hwnd, WM_SHOWWINDOW, TRUE, 0);
  {
    std::lock_guard<std::mutex> lock(windowLock());
    auto window = lookupWindowLocked(hwnd);
    if (!window) return;
    // A maximised rectangle must not replace the normal one that restore() goes back to.
    if (!(window->style & WS_MAXIMIZE)) window->restoreRect = window->rect;
    window->everShown = true;
  }
  // The bit is set before the display is asked to iconify, so when the display reports that
  // minimise, minimizedByDisplay sees WS_MINIMIZE and returns.
  setStyleBits(hwnd, WS_MINIMIZE | WS_VISIBLE, 0);
  if (!s.child) {
    display::nativeMap(hwnd);
    display::nativeIconify(hwnd);
  }
  if (GetActiveWindow() == hwnd) activate(nullptr, WA_INACTIVE, false);
  SendMessageW(hwnd, WM_SIZE, SIZE_MINIMIZED, 0);
}

// Sizes the window from its own WM_GETMINMAXINFO answer. WS_MAXIMIZE has to be set before
// positionWindow runs, because that bit stops the maximised rectangle from being stored as
// restoreRect.
void maximize(HWND hwnd, const Snapshot& s, bool activateIt) {
  if (!(s.style & (WS_MINIMIZE | WS_MAXIMIZE))) {
    std::lock_guard<std::mutex> lock(windowLock());
    if (auto window = lookupWindowLocked(hwnd)) window->restoreRect = window->rect;
  }
  MONITORINFO monitor{};
  monitor.cbSize = sizeof monitor;
  GetMonitorInfoW(MonitorFromRect(&s.rect, MONITOR_DEFAULTTONEAREST), &monitor);
  const RECT work = monitor.rcWork;
  // The maximised position is relative to the monitor's origin, as the
  // window's WM_GETMINMAXINFO handler sees it.
  MINMAXINFO info = trackLimits(hwnd, work, monitor.rcMonitor);
  // Turns the position back into screen coordinates. With a monitor starting at x = 1920 and a
  // work area starting at 1968, trackLimits offers 48, and 48 + 1920 gives 1968 again unless the
  // handler changed it.
  info.ptMaxPosition.x += monitor.rcMonitor.left;
  info.ptMaxPosition.y += monitor.rcMonitor.top;
  if (!(s.style & WS_VISIBLE)) SendMessageW(hwnd, WM_SHOWWINDOW, TRUE, 0);
  setStyleBits(hwnd, WS_MAXIMIZE | WS_VISIBLE, WS_MINIMIZE);
  {
    std::lock_guard<std::mutex> lock(windowLock());
    if (auto window = lookupWindowLocked(hwnd)) window->everShown = true;
  }
  if (!s.child) {
    display::nativeMap(hwnd);
    display::nativeMaximizedHint(hwnd, true);
  }
  if (activateIt && activatesOnShow(s)) activate(hwnd, WA_ACTIVE, true);
  positionWindow(hwnd, nullptr, info.ptMaxPosition.x, info.ptMaxPosition.y, info.ptMaxSize.x, info.ptMaxSize.y,
                 SWP_NOZORDER | SWP_NOACTIVATE | SWP_SHOWWINDOW);
  invalidateAll(hwnd);
}

// Reads restoreRect first, then clears both state bits, then positions. With the bits cleared,
// positionWindow treats the rectangle as the normal one and stores it as restoreRect too.
void restore(HWND hwnd, const Snapshot& s, bool activateIt) {
  RECT normal{};
  {
    std::lock_guard<std::mutex> lock(windowLock());
    auto window = lookupWindowLocked(hwnd);
    if (!window) return;
    normal = window->restoreRect;
    window->everShown = true;
  }
  if (!(s.style & WS_VISIBLE)) SendMessageW(hwnd, WM_SHOWWINDOW, TRUE, 0);
  setStyleBits(hwnd, WS_VISIBLE, WS_MINIMIZE | WS_MAXIMIZE);
  if (!s.child) {
    display::nativeMap(hwnd);
    // Tested on the snapshot, because the bit is already cleared in the table by now.
    if (s.style & WS_MAXIMIZE) display::nativeMaximizedHint(hwnd, false);
  }
  if (activateIt && activatesOnShow(s)) activate(hwnd, WA_ACTIVE, true);
  // WM_SIZE with SIZE_RESTORED follows even when the size did not change.
  positionWindow(hwnd, nullptr, normal.left, normal.top, normal.right - normal.left, normal.bottom - normal.top,
                 SWP_NOZORDER | SWP_NOACTIVATE | SWP_SHOWWINDOW);
  invalidateAll(hwnd);
}

}  // namespace

namespace win32::detail {

// Fills in defaults and lets the window procedure overwrite them through the pointer. SendMessageW
// returns after the message is handled, so a local structure is enough. The minimum is checked
// again afterwards, so a handler answering 0 or a negative size still yields 1.
MINMAXINFO trackLimits(HWND hwnd, const RECT& work, const RECT& monitor) {
  MINMAXINFO info{};
  info.ptMaxSize = POINT{work.right - work.left, work.bottom - work.top};
  info.ptMaxPosition = POINT{work.left - monitor.left, work.top - monitor.top};
  info.ptMaxTrackSize = POINT{0x7FFF, 0x7FFF};
  info.ptMinTrackSize = POINT{1, 1};
  SendMessageW(hwnd, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
  if (info.ptMinTrackSize.x < 1) info.ptMinTrackSize.x = 1;
  if (info.ptMinTrackSize.y < 1) info.ptMinTrackSize.y = 1;
  return info;
}

// Uses the monitor nearest the window. If GetWindowRect fails, the rectangle stays all zero and
// the nearest monitor to that is used.
MINMAXINFO trackLimits(HWND hwnd) {
  RECT rect{};
  GetWindowRect(hwnd, &rect);
  MONITORINFO monitor{};
  monitor.cbSize = sizeof monitor;
  GetMonitorInfoW(MonitorFromRect(&rect, MONITOR_DEFAULTTONEAREST), &monitor);
  return trackLimits(hwnd, monitor.rcWork, monitor.rcMonitor);
}

// Changes the table first, then the display, then reports. Callers handle WS_VISIBLE, mapping and
// activation themselves; SWP_SHOWWINDOW affects just the final report here.
void positionWindow(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags) {
  Snapshot s = snapshot(hwnd);
  if (!s.found) return;
  WINDOWPOS pos{};
  pos.hwnd = hwnd;
  pos.hwndInsertAfter = insertAfter;
  pos.x = (flags & SWP_NOMOVE) ? s.rect.left : x;
  pos.y = (flags & SWP_NOMOVE) ? s.rect.top : y;
  // Negative sizes become 0, so a cy of -5 gives an empty height and not an inverted rectangle.
  pos.cx = (flags & SWP_NOSIZE) ? s.rect.right - s.rect.left : std::max(0, cx);
  pos.cy = (flags & SWP_NOSIZE) ? s.rect.bottom - s.rect.top : std::max(0, cy);
  pos.flags = flags;
  // The handler may edit pos, so the rectangle and the moved and sized tests are worked out after
  // this call.
  if (!(flags & SWP_NOSENDCHANGING)) SendMessageW(hwnd, WM_WINDOWPOSCHANGING, 0, reinterpret_cast<LPARAM>(&pos));
  const RECT rect{pos.x, pos.y, pos.x + pos.cx, pos.y + pos.cy};
  const bool moved = rect.left != s.rect.left || rect.top != s.rect.top;
  const bool sized = (rect.right - rect.left) != (s.rect.right - s.rect.left) ||
                     (rect.bottom - rect.top) != (s.rect.bottom - s.rect.top);
  {
    std::lock_guard<std::mutex> lock(windowLock());
    auto window = lookupWindowLocked(hwnd);
    // The handler may have destroyed the window, hence the second lookup.
    if (!window) return;
    // Stored before the native call, so when the display reports this same rectangle back,
    // placementFromDisplay finds no difference and stops there.
    window->rect = rect;
    // While minimised or maximised, restoreRect keeps the last normal placement.
    if (!(window->style & (WS_MINIMIZE | WS_MAXIMIZE))) window->restoreRect = rect;
  }
  if (!s.child && (moved || sized)) display::nativeMoveResize(hwnd, rect);
  if (s.child && (moved || sized)) display::nativeChildrenFollow(hwnd);
  if (sized) {
    // The backing takes its new size before the repaint is requested.
    if (!s.child) resizeBacking(hwnd, pos.cx, pos.cy);
    InvalidateRect(hwnd, nullptr, TRUE);
  }
  if (!(pos.flags & SWP_NOZORDER) && !s.child) {
    // The extended style's topmost bit reaches the display through
    // SetWindowLongW's notice.
    if (insertAfter == HWND_TOPMOST) {
      SetWindowLongW(hwnd, GWL_EXSTYLE, GetWindowLongW(hwnd, GWL_EXSTYLE) | WS_EX_TOPMOST);
      display::nativeRaise(hwnd);
    } else if (insertAfter == HWND_NOTOPMOST) {
      SetWindowLongW(hwnd, GWL_EXSTYLE, GetWindowLongW(hwnd, GWL_EXSTYLE) & ~WS_EX_TOPMOST);
      display::nativeRaise(hwnd);
    } else if (insertAfter == HWND_TOP) {
      display::nativeRaise(hwnd);
    } else if (insertAfter == HWND_BOTTOM) {
      display::nativeLower(hwnd);
    } else if (insertAfter) {
      display::nativeRestackBelow(hwnd, insertAfter);
    }
  }
  WINDOWPOS done = pos;
  // The report says what really changed. Maximising to an unchanged rectangle adds both flags
  // here, and the SWP_SHOWWINDOW line below removes them again because the caller passed neither.
  // A repeated show() passes both itself, so they stay.
  if (!moved) done.flags |= SWP_NOMOVE;
  if (!sized) done.flags |= SWP_NOSIZE;
  // A show or a state change reports the placement even when it is unchanged.
  if (flags & SWP_SHOWWINDOW) done.flags &= ~(SWP_NOMOVE | SWP_NOSIZE) | (flags & (SWP_NOMOVE | SWP_NOSIZE));
  SendMessageW(hwnd, WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&done));
}

// The window is already minimised on screen, so this updates the table, activation and window
// procedure without a native call. Children, hidden windows and windows already marked minimised
// are ignored.
void minimizedByDisplay(HWND hwnd) {
  Snapshot s = snapshot(hwnd);
  if (!s.found || s.child || (s.style & WS_MINIMIZE) || !(s.style & WS_VISIBLE)) return;
  {
    std::lock_guard<std::mutex> lock(windowLock());
    auto window = lookupWindowLocked(hwnd);
    if (!window) return;
    if (!(window->style & WS_MAXIMIZE)) window->restoreRect = window->rect;
  }
  setStyleBits(hwnd, WS_MINIMIZE, 0);
  if (GetActiveWindow() == hwnd) activate(nullptr, WA_INACTIVE, false);
  SendMessageW(hwnd, WM_SIZE, SIZE_MINIMIZED, 0);
}

// Takes a rectangle in screen coordinates for a top-level window. No WM_WINDOWPOSCHANGING is sent,
// since the move has happened and cannot be altered.
void placementFromDisplay(HWND hwnd, const RECT& rect) {
  Snapshot s = snapshot(hwnd);
  if (!s.found || s.child) return;
  // Filters out reports of placements the table already holds, such as those positionWindow made.
  if (rect.left == s.rect.left && rect.top == s.rect.top && rect.right == s.rect.right && rect.bottom == s.rect.bottom)
    return;
  // Already on screen there: only the table and the window learn of it.
  WINDOWPOS pos{hwnd,
                nullptr,
                rect.left,
                rect.top,
                rect.right - rect.left,
                rect.bottom - rect.top,
                SWP_NOZORDER | SWP_NOACTIVATE};
  const bool sized = pos.cx != s.rect.right - s.rect.left || pos.cy != s.rect.bottom - s.rect.top;
  // A window going from (0,0)-(100,100) to (50,0)-(150,100) has moved with its size still 100 x
  // 100, so just SWP_NOSIZE is set.
  if (rect.left == s.rect.left && rect.top == s.rect.top) pos.flags |= SWP_NOMOVE;
  if (!sized) pos.flags |= SWP_NOSIZE;
  {
    std::lock_guard<std::mutex> lock(windowLock());
    auto window = lookupWindowLocked(hwnd);
    if (!window) return;
    window->rect = rect;
    if (!(window->style & (WS_MINIMIZE | WS_MAXIMIZE))) window->restoreRect = rect;
  }
  if (sized) {
    // The X window has its new size already; what shows the backing in it
    // must take it too, or only the old size would ever be drawn.
    display::nativeSizedByDisplay(hwnd, pos.cx, pos.cy);
    resizeBacking(hwnd, pos.cx, pos.cy);
    InvalidateRect(hwnd, nullptr, TRUE);
  }
  SendMessageW(hwnd, WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&pos));
}

}  // namespace win32::detail

// Returns whether the window was visible before the call, not whether the call worked. For a
// foreign window the style is read before the request is sent, for the same reason.
BOOL ShowWindow(HWND hWnd, int nCmdShow) {
  if (display::isForeignHandle(hWnd)) {
    LONG style = 0;
    display::foreignStyle(hWnd, &style);
    display::foreignOperation(hWnd, display::kForeignShow, nCmdShow, 0, 0);
    return (style & WS_VISIBLE) ? TRUE : FALSE;
  }
  Snapshot s = snapshot(hWnd);
  if (!s.found) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  const BOOL wasVisible = (s.style & WS_VISIBLE) ? TRUE : FALSE;
  switch (nCmdShow) {
    case SW_HIDE:
      if (wasVisible) hide(hWnd, s);
      break;
    case SW_MINIMIZE:
    case SW_SHOWMINIMIZED:
    case SW_SHOWMINNOACTIVE: minimize(hWnd, s); break;
    case SW_MAXIMIZE: maximize(hWnd, s, true); break;
    case SW_RESTORE:
    case SW_SHOWNORMAL:
      // A minimised or maximised window needs its normal rectangle back; any other takes the plain
      // show path.
      if (s.style & (WS_MINIMIZE | WS_MAXIMIZE)) restore(hWnd, s, true);
      else show(hWnd, s, true);
      break;
    case SW_SHOWNOACTIVATE:
    case SW_SHOWNA:
      // Without activation, a visible window that is not minimised is left as it is, and a hidden
      // maximised one is shown still maximised.
      if (s.style & WS_MINIMIZE) restore(hWnd, s, false);
      else if (!wasVisible) show(hWnd, s, false);
      break;
    default:  // SW_SHOW
      // The everShown test catches a window created with WS_VISIBLE: its style says visible
      // although it has not gone through a show yet.
      if (!wasVisible || !s.everShown) show(hWnd, s, true);
      // Already shown: it is activated; a minimised window stays minimised.
      else if (!(s.style & WS_MINIMIZE) && activatesOnShow(s)) activate(hWnd, WA_ACTIVE, true);
      break;
  }
  return wasVisible;
}

BOOL SetWindowPos(HWND hWnd, HWND hWndInsertAfter, int X, int Y, int cx, int cy, UINT uFlags) {
  if (display::isForeignHandle(hWnd)) {
    if (!(uFlags & SWP_NOZORDER))
      display::foreignOperation(hWnd, display::kForeignPosition,
                                static_cast<long>(reinterpret_cast<LONG_PTR>(hWndInsertAfter)),
                                static_cast<long>(uFlags), 0);
    return TRUE;
  }
  Snapshot s = snapshot(hWnd);
  if (!s.found) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  // Showing and hiding are done here because positionWindow neither touches WS_VISIBLE nor maps
  // the window.
  if ((uFlags & SWP_SHOWWINDOW) && !(s.style & WS_VISIBLE)) {
    SendMessageW(hWnd, WM_SHOWWINDOW, TRUE, 0);
    setStyleBits(hWnd, WS_VISIBLE, 0);
    {
      std::lock_guard<std::mutex> lock(windowLock());
      if (auto window = lookupWindowLocked(hWnd)) window->everShown = true;
    }
    if (!s.child) publishMinimumSize(hWnd);
    display::nativeMap(hWnd);  // top-level and real child windows
    InvalidateRect(hWnd, nullptr, TRUE);
  }
  if ((uFlags & SWP_HIDEWINDOW) && (s.style & WS_VISIBLE)) {
    SendMessageW(hWnd, WM_SHOWWINDOW, FALSE, 0);
    setStyleBits(hWnd, 0, WS_VISIBLE);
    display::nativeUnmap(hWnd);  // top-level and real child windows
    if (GetActiveWindow() == hWnd) activate(nullptr, WA_INACTIVE, false);
  }
  // Asks for visibility anew, because the snapshot predates the steps above: a window just shown
  // can be activated, one just hidden cannot.
  if (!(uFlags & SWP_NOACTIVATE) && activatesOnShow(s) && (IsWindowVisible(hWnd))) activate(hWnd, WA_ACTIVE, true);
  positionWindow(hWnd, hWndInsertAfter, X, Y, cx, cy, uFlags);
  return TRUE;
}

BOOL MoveWindow(HWND hWnd, int X, int Y, int nWidth, int nHeight, BOOL bRepaint) {
  return SetWindowPos(hWnd, nullptr, X, Y, nWidth, nHeight,
                      SWP_NOZORDER | SWP_NOACTIVATE | (bRepaint ? 0 : SWP_NOREDRAW));
}

// SWP_NOACTIVATE is left out, so a visible, enabled top-level window is also activated unless it
// has WS_EX_NOACTIVATE.
BOOL BringWindowToTop(HWND hWnd) { return SetWindowPos(hWnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE); }

// Built from the client origin and client size, so the result is the client area in screen
// coordinates, for child windows too.
BOOL GetWindowRect(HWND hWnd, LPRECT lpRect) {
  POINT origin{};
  SIZE size{};
  if (!lpRect || !clientOrigin(hWnd, &origin) || !clientSize(hWnd, &size)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  *lpRect = RECT{origin.x, origin.y, origin.x + size.cx, origin.y + size.cy};
  return TRUE;
}

BOOL GetClientRect(HWND hWnd, LPRECT lpRect) {
  SIZE size{};
  if (!lpRect || !clientSize(hWnd, &size)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  *lpRect = RECT{0, 0, size.cx, size.cy};
  return TRUE;
}

BOOL ClientToScreen(HWND hWnd, LPPOINT lpPoint) {
  POINT origin{};
  if (!lpPoint || !clientOrigin(hWnd, &origin)) return FALSE;
  lpPoint->x += origin.x;
  lpPoint->y += origin.y;
  return TRUE;
}

BOOL ScreenToClient(HWND hWnd, LPPOINT lpPoint) {
  POINT origin{};
  if (!lpPoint || !clientOrigin(hWnd, &origin)) return FALSE;
  lpPoint->x -= origin.x;
  lpPoint->y -= origin.y;
  return TRUE;
}

// A null or desktop handle stands for the screen, with origin (0,0). From a window at (100,50) to
// one at (30,20) the offset is (70,30), so (5,5) becomes (75,35), and the result holds 70 in the
// low word and 30 in the high word.
int MapWindowPoints(HWND hWndFrom, HWND hWndTo, LPPOINT lpPoints, UINT cPoints) {
  POINT from{}, to{};
  if (hWndFrom && hWndFrom != GetDesktopWindow() && !clientOrigin(hWndFrom, &from)) return 0;
  if (hWndTo && hWndTo != GetDesktopWindow() && !clientOrigin(hWndTo, &to)) return 0;
  const LONG dx = from.x - to.x, dy = from.y - to.y;
  for (UINT i = 0; i < cPoints; ++i) {
    lpPoints[i].x += dx;
    lpPoints[i].y += dy;
  }
  // An offset of zero also returns 0, so the last error is cleared on success.
  SetLastError(0);
  return MAKELONG(static_cast<WORD>(dx), static_cast<WORD>(dy));
}

BOOL IsIconic(HWND hWnd) {
  LONG style = 0;
  if (display::isForeignHandle(hWnd)) return display::foreignStyle(hWnd, &style) && (style & WS_MINIMIZE);
  return (GetWindowLongW(hWnd, GWL_STYLE) & WS_MINIMIZE) ? TRUE : FALSE;
}

BOOL IsZoomed(HWND hWnd) { return (GetWindowLongW(hWnd, GWL_STYLE) & WS_MAXIMIZE) ? TRUE : FALSE; }

BOOL IsWindowVisible(HWND hWnd) {
  if (display::isForeignHandle(hWnd)) {
    LONG style = 0;
    return display::foreignStyle(hWnd, &style) && (style & WS_VISIBLE);
  }
  // Held for the whole walk, so the parent chain cannot change halfway. If a parent is no longer
  // in the table, the loop ends and the answer is FALSE.
  std::lock_guard<std::mutex> lock(windowLock());
  auto window = lookupWindowLocked(hWnd);
  // Visible only when every parent up the chain is visible too.
  while (window) {
    if (!(window->style & WS_VISIBLE)) return FALSE;
    if (!(window->style & WS_CHILD) || !window->parent) return TRUE;
    window = lookupWindowLocked(window->parent);
  }
  return FALSE;
}

// Returns the earlier state, TRUE if the window was disabled. WM_ENABLE is sent on a real change
// and not when the state already matches.
BOOL EnableWindow(HWND hWnd, BOOL bEnable) {
  const LONG style = GetWindowLongW(hWnd, GWL_STYLE);
  if (!IsWindow(hWnd)) return FALSE;
  const BOOL wasDisabled = (style & WS_DISABLED) ? TRUE : FALSE;
  if (bEnable && wasDisabled) {
    setStyleBits(hWnd, 0, WS_DISABLED);
    SendMessageW(hWnd, WM_ENABLE, TRUE, 0);
  } else if (!bEnable && !wasDisabled) {
    // Disabled first, so handlers that run while focus and capture are dropped already see the new
    // state. Focus inside a child counts too.
    setStyleBits(hWnd, WS_DISABLED, 0);
    HWND focus = GetFocus();
    if (focus && (focus == hWnd || IsChild(hWnd, focus))) SetFocus(nullptr);
    if (GetCapture() == hWnd) ReleaseCapture();
    SendMessageW(hWnd, WM_ENABLE, FALSE, 0);
  }
  return wasDisabled;
}

// Looks at the window's own bit; unlike IsWindowVisible it does not walk up the parents.
BOOL IsWindowEnabled(HWND hWnd) {
  if (!IsWindow(hWnd)) return FALSE;
  return (GetWindowLongW(hWnd, GWL_STYLE) & WS_DISABLED) ? FALSE : TRUE;
}

bool win32::detail::windowEnabled(HWND hwnd) { return IsWindowEnabled(hwnd) != FALSE; }

HWND WindowFromPoint(POINT point) {
  HWND best = nullptr;
  {
    std::lock_guard<std::mutex> lock(windowLock());
    for (auto& [value, window] : windowsLocked()) {
      if ((window->style & WS_CHILD) || window->messageOnly || !(window->style & WS_VISIBLE) ||
          (window->style & WS_MINIMIZE) || window->destroying)
        continue;
      const RECT& r = window->rect;
      // Right and bottom edges are outside, so windows that share an edge do not both claim a
      // point.
      if (point.x >= r.left && point.x < r.right && point.y >= r.top && point.y < r.bottom) best = window->hwnd;
    }
  }
  // Called after the scan's lock has been released.
  return best ? childAt(best, point) : nullptr;
}
