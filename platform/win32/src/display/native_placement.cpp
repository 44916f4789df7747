// Placing, showing, hiding, stacking and focusing the X windows of
// top-level windows, and telling our own placements' echoes from the
// window manager's.
#include <X11/Xutil.h>
#include <cairo-xlib.h>

#include <algorithm>
#include <atomic>
#include <mutex>

#include "native.h"
#include "native_properties.h"
#include "window_facts.h"
#include "x_display.h"

namespace win32::display {

void nativeMoveResize(HWND hwnd, const RECT& rect) {
  XDisplay* x = activeDisplay();
  if (!x) return;
  std::lock_guard<DisplayMutex> lock(displayMutex());
  Native* native = nativeLocked(hwnd);
  if (!native) return;
  native->width = std::max<LONG>(1, rect.right - rect.left);
  native->height = std::max<LONG>(1, rect.bottom - rect.top);
  const unsigned long serial = NextRequest(x->dpy);
  XMoveResizeWindow(x->dpy, native->xid, rect.left, rect.top, static_cast<unsigned>(native->width),
                    static_cast<unsigned>(native->height));
  native->ownConfigures.push_back(
      {RECT{rect.left, rect.top, rect.left + native->width, rect.top + native->height}, serial});
  if (native->ownConfigures.size() > 64) native->ownConfigures.pop_front();
  if (native->xsurface) cairo_xlib_surface_set_size(native->xsurface, native->width, native->height);
  XFlush(x->dpy);
}

void nativeSizedByDisplay(HWND hwnd, int width, int height) {
  if (!activeDisplay()) return;
  std::lock_guard<DisplayMutex> lock(displayMutex());
  Native* native = nativeLocked(hwnd);
  if (!native) return;
  native->width = std::max(1, width);
  native->height = std::max(1, height);
  if (native->xsurface) cairo_xlib_surface_set_size(native->xsurface, native->width, native->height);
}

bool takeOwnConfigure(HWND hwnd, const RECT& rect, unsigned long serial) {
  std::lock_guard<DisplayMutex> lock(displayMutex());
  Native* native = nativeLocked(hwnd);
  if (!native) return false;
  auto& pending = native->ownConfigures;
  if (pending.empty()) return false;
  // The server handles requests in order: a configure made before our
  // latest placement was handled (a raise on mapping, an older echo) shows
  // a state that placement replaces.
  const Native::OwnConfigure latest = pending.back();
  while (!pending.empty() && pending.front().serial <= serial) pending.pop_front();
  if (serial < latest.serial) return true;
  const RECT& r = latest.rect;
  return r.left == rect.left && r.top == rect.top && r.right == rect.right && r.bottom == rect.bottom;
}

void nativeMap(HWND hwnd) {
  XDisplay* x = activeDisplay();
  if (!x) return;
  const LONG exStyle = factsOf(hwnd).exStyle;
  std::lock_guard<DisplayMutex> lock(displayMutex());
  Native* native = nativeLocked(hwnd);
  if (!native || native->mapped) return;
  native->mapped = true;
  // A window manager owns _NET_WM_STATE while the window is mapped and may
  // delete it when the window is withdrawn: each map states it again, in
  // the form a withdrawn window gives it (the property, read on mapping).
  if (!native->child && !native->overrideRedirect) {
    writeNetWmState(x, native->xid, exStyle);
    native->statesToConfirm = true;
  }
  XMapRaised(x->dpy, native->xid);
  XFlush(x->dpy);
}

void nativeUnmap(HWND hwnd) {
  XDisplay* x = activeDisplay();
  if (!x) return;
  std::lock_guard<DisplayMutex> lock(displayMutex());
  Native* native = nativeLocked(hwnd);
  if (!native || !native->mapped) return;
  native->mapped = false;
  if (!native->child) ++native->ownUnmaps;  // a subwindow's unmap is not echoed to us
  XUnmapWindow(x->dpy, native->xid);
  XFlush(x->dpy);
}

void nativeIconify(HWND hwnd) {
  XDisplay* x = activeDisplay();
  if (!x) return;
  // Without a window manager nobody answers WM_CHANGE_STATE: a minimised
  // window is then simply unmapped, and restoring maps it again.
  if (!windowManagerRunning(x)) {
    nativeUnmap(hwnd);
    return;
  }
  std::lock_guard<DisplayMutex> lock(displayMutex());
  Native* native = nativeLocked(hwnd);
  if (!native) return;
  ++native->ownUnmaps;
  native->mapped = false;
  XIconifyWindow(x->dpy, native->xid, x->screen);
  XFlush(x->dpy);
}

void nativeRaise(HWND hwnd) {
  XDisplay* x = activeDisplay();
  if (::Window xid = x ? xidOf(hwnd) : 0) {
    XRaiseWindow(x->dpy, xid);
    XFlush(x->dpy);
  }
}

void nativeLower(HWND hwnd) {
  XDisplay* x = activeDisplay();
  if (::Window xid = x ? xidOf(hwnd) : 0) {
    XLowerWindow(x->dpy, xid);
    XFlush(x->dpy);
  }
}

void nativeRestackBelow(HWND hwnd, HWND above) {
  XDisplay* x = activeDisplay();
  if (!x) return;
  ::Window xid = xidOf(hwnd), aboveXid = xidOf(above);
  if (!xid || !aboveXid) return;
  ::Window order[] = {aboveXid, xid};
  XRestackWindows(x->dpy, order, 2);
  XFlush(x->dpy);
}

namespace {
// The serial from which on the server has seen our latest activation: focus
// events made before it show a focus that activation replaced.
std::atomic<unsigned long> g_activationSerial{0};
}  // namespace

bool focusEventIsStale(unsigned long serial) { return serial < g_activationSerial.load(); }

void nativeFocus(HWND hwnd) {
  XDisplay* x = activeDisplay();
  if (!x) return;
  std::lock_guard<DisplayMutex> lock(displayMutex());
  Native* native = nativeLocked(hwnd);
  if (!native) return;
  // Recorded even when the window cannot take the focus yet (not mapped):
  // the activation is ours and newer than any focus the server reports
  // from before it.
  g_activationSerial = NextRequest(x->dpy);
  if (!native->mapped || native->overrideRedirect) return;
  // The window may not be viewable yet (just mapped): the error is harmless.
  withErrorTrap(x, [&] { XSetInputFocus(x->dpy, native->xid, RevertToParent, CurrentTime); });
  if (native->ic) XSetICFocus(native->ic);
}

void nativeActivateRequest(HWND hwnd) {
  XDisplay* x = activeDisplay();
  ::Window xid = x ? xidOf(hwnd) : 0;
  if (!xid) return;
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = xid;
  event.xclient.message_type = x->atoms.netActiveWindow;
  event.xclient.format = 32;
  event.xclient.data.l[0] = 1;  // from an application
  event.xclient.data.l[1] = serverTime(x);
  XSendEvent(x->dpy, x->root, False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
  XFlush(x->dpy);
}

}  // namespace win32::display
