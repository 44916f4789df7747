#include "window_events.h"

#include <mutex>

#include "../user/placement.h"
#include "dpi.h"
#include "event_routing.h"
#include "foreign.h"
#include "keyboard.h"
#include "mouse_input.h"
#include "native.h"
#include "win32/covered.h"
#include "win32/user32.h"
#include "x_display.h"

namespace win32::display {
namespace {

LONG exStyleOf(HWND hwnd) { return GetWindowLongW(hwnd, GWL_EXSTYLE); }

RECT screenRectOf(XDisplay* x, ::Window xid, int width, int height) {
  int rootX = 0, rootY = 0;
  ::Window child = 0;
  XTranslateCoordinates(x->dpy, xid, x->root, 0, 0, &rootX, &rootY, &child);
  return RECT{rootX, rootY, rootX + width, rootY + height};
}

// The state in WM_STATE (NormalState 1, IconicState 3), or -1 without one.
long wmStateOf(XDisplay* x, ::Window xid) {
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  long state = -1;
  if (XGetWindowProperty(x->dpy, xid, x->atoms.wmState, 0, 2, False, x->atoms.wmState, &type, &format, &count, &after,
                         &data) == Success &&
      data && format == 32 && count >= 1)
    state = reinterpret_cast<const long*>(data)[0];
  if (data) XFree(data);
  return state;
}

bool focusIsOurs(XDisplay* x) {
  ::Window focus = 0;
  int revert = 0;
  XGetInputFocus(x->dpy, &focus, &revert);
  std::lock_guard<DisplayMutex> lock(displayMutex());
  return focus && hwndOfXLocked(focus) != nullptr;
}

void onExpose(HWND hwnd, const XExposeEvent& e) {
  bool layered = false;
  {
    std::lock_guard<DisplayMutex> lock(displayMutex());
    Native* native = nativeLocked(hwnd);
    layered = native && native->layered && native->layeredImage;
  }
  const RECT area{e.x, e.y, e.x + e.width, e.y + e.height};
  if (layered) representLayered(hwnd, area);
  else presentRect(hwnd, area);
}

void onConfigure(XDisplay* x, HWND hwnd, const XConfigureEvent& e) {
  bool parentIsRoot = true;
  {
    std::lock_guard<DisplayMutex> lock(displayMutex());
    if (Native* native = nativeLocked(hwnd)) parentIsRoot = native->parentIsRoot;
  }
  // Coordinates are the parent's: the root's unless a window manager
  // put a frame around the window (then ask where it is now).
  RECT rect = e.send_event || parentIsRoot ? RECT{e.x, e.y, e.x + e.width, e.y + e.height}
                                           : screenRectOf(x, e.window, e.width, e.height);
  // Our own requests come back as plain events; a window manager's
  // placements come as synthetic ones or differ from what we asked.
  // A plain one made before our latest request was handled is stale.
  if (!e.send_event && takeOwnConfigure(hwnd, rect, e.serial)) return;
  detail::placementFromDisplay(hwnd, rect);
}

void onVisibility(HWND hwnd, const XVisibilityEvent& e) {
  // Only a change matters; the server reports the state afresh each
  // time the window becomes viewable, so a state kept while it was
  // unmapped never lingers.
  const LONG exStyle = exStyleOf(hwnd);
  bool changed = false, covered = false;
  {
    std::lock_guard<DisplayMutex> lock(displayMutex());
    if (Native* native = nativeLocked(hwnd)) {
      const bool before = coveredLocked(*native, exStyle);
      native->obscured = e.state == VisibilityFullyObscured;
      native->unobscured = e.state == VisibilityUnobscured;
      covered = coveredLocked(*native, exStyle);
      changed = covered != before;
    }
  }
  if (changed) SendMessageW(hwnd, WM_WIN32_COVERED, covered ? TRUE : FALSE, 0);
}

void onReparent(XDisplay* x, HWND hwnd, const XReparentEvent& e) {
  std::lock_guard<DisplayMutex> lock(displayMutex());
  if (Native* native = nativeLocked(hwnd)) native->parentIsRoot = e.parent == x->root;
}

void onMap(HWND hwnd) {
  // A window the window manager brings back from its icon.
  if (IsIconic(hwnd)) {
    {
      std::lock_guard<DisplayMutex> lock(displayMutex());
      if (Native* native = nativeLocked(hwnd)) native->mapped = true;
    }
    ShowWindow(hwnd, SW_RESTORE);
  }
  // Focus can only go to a viewable window: the active window gets it
  // now that it is.
  if (GetActiveWindow() == hwnd) nativeFocus(hwnd);
}

void onUnmap(XDisplay* x, HWND hwnd, const XUnmapEvent& e) {
  // Not ours: the window manager iconified the window.
  if (wmStateOf(x, e.window) == IconicState) {
    {
      std::lock_guard<DisplayMutex> lock(displayMutex());
      if (Native* native = nativeLocked(hwnd)) native->mapped = false;
    }
    detail::minimizedByDisplay(hwnd);
  }
}

void onProperty(XDisplay* x, HWND hwnd, const XPropertyEvent& e) {
  if (e.atom == x->atoms.wmState && e.state == PropertyNewValue && wmStateOf(x, e.window) == NormalState)
    nativeConfirmStates(hwnd);
}

void onClientMessage(XDisplay* x, HWND hwnd, const XClientMessageEvent& e) {
  if (e.message_type == x->atoms.wmProtocols && static_cast<Atom>(e.data.l[0]) == x->atoms.wmDeleteWindow) {
    if (detail::windowEnabled(hwnd)) PostMessageW(hwnd, WM_SYSCOMMAND, SC_CLOSE, 0);
  } else if (e.message_type == x->atoms.win32Operation) {
    performForeignRequest(hwnd, e);
  } else if (e.message_type == x->atoms.dpiChanged && !e.send_event) {
    deliverDpiChange(hwnd, static_cast<UINT>(e.data.l[0]), static_cast<UINT>(e.data.l[1]));
  } else {
    handleXdndMessage(x, hwnd, e);
  }
}

void onFocusIn(XDisplay* x, HWND hwnd, const XFocusChangeEvent& e) {
  // Whatever we missed while another client had the keyboard.
  resyncKeysWithServer(x->dpy);
  if (e.mode == NotifyGrab || e.mode == NotifyUngrab) return;
  if (e.detail == NotifyPointer) return;
  // A focus the server gave before our latest activation (the owner's,
  // given back as a dialog closed, arriving after the next dialog was
  // activated) must not take the activation back; nor can a disabled
  // window become active.
  if (!focusEventIsStale(e.serial) && !(exStyleOf(hwnd) & WS_EX_NOACTIVATE) && detail::windowEnabled(hwnd) &&
      GetActiveWindow() != hwnd)
    detail::activate(hwnd, WA_ACTIVE, false);
}

void onFocusOut(XDisplay* x, HWND hwnd, const XFocusChangeEvent& e) {
  if (e.mode == NotifyGrab || e.mode == NotifyUngrab) return;
  if (e.detail == NotifyInferior || e.detail == NotifyPointer) return;
  if (!focusEventIsStale(e.serial) && GetActiveWindow() == hwnd && !focusIsOurs(x))
    detail::activate(nullptr, WA_INACTIVE, false);
}

}  // namespace

void handleWindowEvent(XDisplay* x, HWND hwnd, XEvent& event, const KeyLookup& key) {
  if (!IsWindow(hwnd)) return;
  switch (event.type) {
    case Expose: onExpose(hwnd, event.xexpose); break;
    case ConfigureNotify: onConfigure(x, hwnd, event.xconfigure); break;
    case VisibilityNotify: onVisibility(hwnd, event.xvisibility); break;
    case ReparentNotify: onReparent(x, hwnd, event.xreparent); break;
    case MapNotify: onMap(hwnd); break;
    case UnmapNotify: onUnmap(x, hwnd, event.xunmap); break;
    case PropertyNotify: onProperty(x, hwnd, event.xproperty); break;
    case ClientMessage: onClientMessage(x, hwnd, event.xclient); break;
    case FocusIn: onFocusIn(x, hwnd, event.xfocus); break;
    case FocusOut: onFocusOut(x, hwnd, event.xfocus); break;
    case MotionNotify: onMotion(hwnd, event.xmotion); break;
    case ButtonPress: onButton(hwnd, event.xbutton, true); break;
    case ButtonRelease: onButton(hwnd, event.xbutton, false); break;
    case LeaveNotify: onLeave(hwnd, event.xcrossing); break;
    case KeyPress: onKey(hwnd, event.xkey, true, key); break;
    case KeyRelease: onKey(hwnd, event.xkey, false, key); break;
    default: break;
  }
}

}  // namespace win32::display
