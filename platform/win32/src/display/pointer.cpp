// Pointer grabs behind SetCapture and pop-up runs, the cursor position,
// and the move and size loops of WM_SYSCOMMAND (the window manager's when it offers
// _NET_WM_MOVERESIZE, else our own, following the pointer under capture).
#include <X11/Xatom.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <mutex>

#include "../user/geometry.h"
#include "../user/input_state.h"
#include "../user/placement.h"
#include "keyboard.h"
#include "mouse_input.h"
#include "native.h"
#include "pointer_position.h"
#include "win32/messaging.h"
#include "win32/user32.h"
#include "x_display.h"

namespace win32::display {
namespace {

bool windowManagerMovesWindows(XDisplay* x) {
  if (!windowManagerRunning(x)) return false;
  const std::vector<Atom> supported = atomProperty(x, x->root, x->atoms.netSupported);
  return std::find(supported.begin(), supported.end(), x->atoms.netWmMoveResize) != supported.end();
}

// _NET_WM_MOVERESIZE directions for the WMSZ_* edges (index = WMSZ_*).
constexpr long kDirections[] = {8, 7, 3, 1, 0, 2, 5, 6, 4};
constexpr long kCancelDirection = 11;

// The window a manager was last asked to move or size with the left
// button, until that button is pressed again or released where we see it.
std::atomic<::Window> g_askedDrag{0};

void sendMoveResize(XDisplay* x, ::Window xid, POINT at, long direction) {
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = xid;
  event.xclient.message_type = x->atoms.netWmMoveResize;
  event.xclient.format = 32;
  event.xclient.data.l[0] = at.x;
  event.xclient.data.l[1] = at.y;
  event.xclient.data.l[2] = direction;
  event.xclient.data.l[3] = Button1;
  event.xclient.data.l[4] = 1;
  XSendEvent(x->dpy, x->root, False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
  XFlush(x->dpy);
}

// Whether the server has the left button down now, whatever of its
// presses and releases we have yet to read.
bool leftButtonHeld(XDisplay* x) {
  ::Window root = 0, child = 0;
  int rootX = 0, rootY = 0, winX = 0, winY = 0;
  unsigned int mask = 0;
  return XQueryPointer(x->dpy, x->root, &root, &child, &rootX, &rootY, &winX, &winY, &mask) && (mask & Button1Mask);
}

// Owner events off sends everything to the grabbing window (a capture);
// on, our own windows keep their input and only the rest comes to it.
bool grabPointer(HWND hwnd, bool ownerEvents) {
  XDisplay* x = activeDisplay();
  if (!x) return false;
  ::Window xid = xidOf(detail::rootOf(hwnd));
  if (!xid) return false;
  // A freshly mapped window may not be viewable yet: try for a moment.
  for (int attempt = 0; attempt < 50; ++attempt) {
    const int result =
        XGrabPointer(x->dpy, xid, ownerEvents ? True : False, ButtonPressMask | ButtonReleaseMask | PointerMotionMask,
                     GrabModeAsync, GrabModeAsync, None, None, CurrentTime);
    if (result == GrabSuccess) return true;
    if (result != GrabNotViewable) break;
    XSync(x->dpy, False);
    usleep(2000);
  }
  return false;
}

std::mutex g_popupGrabMutex;
HWND g_popupGrab = nullptr;

}  // namespace

bool nativeGrabPointer(HWND hwnd) { return grabPointer(hwnd, false); }

void nativeUngrabPointer() {
  XDisplay* x = activeDisplay();
  if (!x) return;
  XUngrabPointer(x->dpy, CurrentTime);
  XFlush(x->dpy);
}

}  // namespace win32::display

using namespace win32::display;

BOOL Win32BeginPopupGrab(HWND hWnd) {
  if (!IsWindow(hWnd) || !activeDisplay()) return FALSE;
  if (!grabPointer(hWnd, true)) return FALSE;
  // Keys go to the pop-up run as well, whichever window has the focus.
  nativeGrabKeyboard(hWnd);
  std::lock_guard<std::mutex> lock(g_popupGrabMutex);
  g_popupGrab = hWnd;
  return TRUE;
}

void Win32EndPopupGrab(HWND hWnd) {
  {
    std::lock_guard<std::mutex> lock(g_popupGrabMutex);
    if (!hWnd || g_popupGrab != hWnd) return;
    g_popupGrab = nullptr;
  }
  nativeUngrabKeyboard();
  // A capture taken meanwhile holds the server's grab now: leave it be.
  if (!GetCapture()) nativeUngrabPointer();
}

HWND Win32PopupGrabWindow() {
  std::lock_guard<std::mutex> lock(g_popupGrabMutex);
  if (g_popupGrab && !IsWindow(g_popupGrab)) g_popupGrab = nullptr;
  return g_popupGrab;
}

BOOL GetCursorPos(LPPOINT lpPoint) {
  if (!lpPoint) return FALSE;
  *lpPoint = POINT{0, 0};
  XDisplay* x = activeDisplay();
  if (!x) return TRUE;
  pointerPosition(x, lpPoint);
  return TRUE;
}

BOOL SetCursorPos(int X, int Y) {
  XDisplay* x = activeDisplay();
  if (!x) return FALSE;
  XWarpPointer(x->dpy, None, x->root, 0, 0, 0, 0, X, Y);
  XFlush(x->dpy);
  notePointerMoved();  // a warp makes no raw motion event
  return TRUE;
}

// The button was released between the check above and the manager taking
// the pointer: the release came to us, and the manager, still to read the
// request, would start a drag that the next click ends.
void win32::display::callOffManagerDrag() {
  const ::Window xid = g_askedDrag.exchange(0);
  XDisplay* x = activeDisplay();
  if (!xid || !x) return;
  sendMoveResize(x, xid, POINT{0, 0}, kCancelDirection);
}

void win32::display::forgetManagerDrag() { g_askedDrag.store(0); }

void win32::detail::moveSizeLoop(HWND hwnd, UINT command, POINT) {
  XDisplay* x = activeDisplay();
  if (!x || !(GetWindowLongW(hwnd, GWL_STYLE) & WS_VISIBLE)) return;
  const bool sizing = (command & 0xFFF0) == SC_SIZE;
  const UINT edge = sizing ? (command & 0x0F) : 0;
  if (sizing && (edge < WMSZ_LEFT || edge > WMSZ_BOTTOMRIGHT)) return;
  // Where the window goes for the pointer moved from `start` to `now`,
  // never below its minimum tracking size.
  RECT original{};
  GetWindowRect(hwnd, &original);
  const MINMAXINFO limits = detail::trackLimits(hwnd);
  auto follow = [&](POINT start, POINT now) {
    const LONG dx = now.x - start.x, dy = now.y - start.y;
    RECT r = original;
    if (!sizing) {
      OffsetRect(&r, dx, dy);
    } else {
      if (edge == WMSZ_LEFT || edge == WMSZ_TOPLEFT || edge == WMSZ_BOTTOMLEFT) r.left += dx;
      if (edge == WMSZ_RIGHT || edge == WMSZ_TOPRIGHT || edge == WMSZ_BOTTOMRIGHT) r.right += dx;
      if (edge == WMSZ_TOP || edge == WMSZ_TOPLEFT || edge == WMSZ_TOPRIGHT) r.top += dy;
      if (edge == WMSZ_BOTTOM || edge == WMSZ_BOTTOMLEFT || edge == WMSZ_BOTTOMRIGHT) r.bottom += dy;
      // The edge that moves stops where the size reaches a limit.
      const LONG minW = limits.ptMinTrackSize.x, minH = limits.ptMinTrackSize.y;
      const LONG maxW = limits.ptMaxTrackSize.x, maxH = limits.ptMaxTrackSize.y;
      const bool left = edge == WMSZ_LEFT || edge == WMSZ_TOPLEFT || edge == WMSZ_BOTTOMLEFT;
      const bool top = edge == WMSZ_TOP || edge == WMSZ_TOPLEFT || edge == WMSZ_TOPRIGHT;
      const LONG w = std::clamp<LONG>(r.right - r.left, minW, std::max(minW, maxW));
      const LONG h = std::clamp<LONG>(r.bottom - r.top, minH, std::max(minH, maxH));
      if (left) r.left = r.right - w;
      else r.right = r.left + w;
      if (top) r.top = r.bottom - h;
      else r.bottom = r.top + h;
    }
    SetWindowPos(hwnd, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top, SWP_NOZORDER | SWP_NOACTIVATE);
  };
  // A drag needs the button still down. A press handled late (a loaded
  // machine) finds it up already, the drag's moves and its release queued
  // behind it: the drag is carried out at once, from where the press was
  // to where the release was, and the queue handled as ever (a window
  // manager asked now would wait for another press). A tap handled late
  // moves nothing; with no release waiting, the press and its release
  // were handled together, and a drag begun now would take the next click.
  if (!leftButtonHeld(x)) {
    MSG release{};
    if (!PeekMessageW(&release, nullptr, WM_LBUTTONUP, WM_LBUTTONUP, PM_NOREMOVE)) return;
    POINT at{GET_X_LPARAM(release.lParam), GET_Y_LPARAM(release.lParam)};
    ClientToScreen(release.hwnd, &at);
    follow(display::lastLeftPress(), at);
    return;
  }
  POINT start{};
  GetCursorPos(&start);
  if (windowManagerMovesWindows(x)) {
    ::Window xid = xidOf(hwnd);
    if (!xid) return;
    XUngrabPointer(x->dpy, CurrentTime);
    // Before the request: a release read from here on calls it off.
    g_askedDrag.store(xid);
    sendMoveResize(x, xid, start, kDirections[edge]);
    managerTookButtonDrag();
    return;
  }
  // No window manager: the window follows the pointer until the button is up.
  SetCapture(hwnd);
  MSG msg{};
  while (GetCapture() == hwnd && GetMessageW(&msg, nullptr, 0, 0) > 0) {
    if (msg.hwnd == hwnd && msg.message == WM_MOUSEMOVE) {
      POINT now{};
      GetCursorPos(&now);
      follow(start, now);
      continue;
    }
    if (msg.hwnd == hwnd && msg.message == WM_LBUTTONUP) break;
    if (msg.message == WM_KEYDOWN && msg.wParam == VK_ESCAPE) {
      SetWindowPos(hwnd, nullptr, original.left, original.top, original.right - original.left,
                   original.bottom - original.top, SWP_NOZORDER | SWP_NOACTIVATE);
      break;
    }
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  if (msg.message == WM_QUIT) PostQuitMessage(static_cast<int>(msg.wParam));
  if (GetCapture() == hwnd) ReleaseCapture();
}
