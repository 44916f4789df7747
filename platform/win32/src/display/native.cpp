// The table of the X windows behind top-level windows, and making and
// destroying them (placing them is in native_placement.cpp, presenting in
// native_present.cpp, what a window manager reads in native_properties.cpp).
#include "native.h"

#include <X11/Xutil.h>
#include <X11/extensions/shape.h>
#include <cairo-xlib.h>

#include <algorithm>
#include <map>
#include <vector>

#include "../message_queue.h"
#include "../user/paint_store.h"
#include "win32/covered.h"
#include "hooks.h"
#include "native_properties.h"
#include "preedit.h"
#include "window_facts.h"
#include "x_display.h"

namespace win32::display {
namespace {

std::map<HWND, Native>& natives() {
  static auto* map = new std::map<HWND, Native>();
  return *map;
}

// Menus, drop-downs and tooltips: pop-ups that never take part in window
// management (no focus, no taskbar entry, no frame placement).
bool wantsOverrideRedirect(LONG style, LONG exStyle) {
  return (style & WS_POPUP) && (exStyle & WS_EX_TOOLWINDOW) && (exStyle & (WS_EX_NOACTIVATE | WS_EX_TOPMOST));
}

}  // namespace

namespace {
// Threads that own X windows. Kept under a lock of its own that is never
// held while taking another: wakeEventReaders runs inside other locks.
std::mutex g_readerMutex;
std::vector<DWORD> g_readerThreads;
}  // namespace

Native* nativeLocked(HWND hwnd) {
  auto it = natives().find(hwnd);
  return it == natives().end() ? nullptr : &it->second;
}

HWND hwndOfXLocked(::Window xid) {
  for (auto& [hwnd, native] : natives()) {
    if (native.xid == xid) return hwnd;
  }
  return nullptr;
}

std::vector<HWND> nativeChildrenLocked() {
  std::vector<HWND> children;
  for (auto& [hwnd, native] : natives())
    if (native.child) children.push_back(hwnd);
  return children;
}

std::vector<std::pair<HWND, DWORD>> nativeTopLevelsLocked() {
  std::vector<std::pair<HWND, DWORD>> out;
  for (auto& [hwnd, native] : natives())
    if (!native.child && native.xid) out.emplace_back(hwnd, native.thread);
  return out;
}

void nativeAdd(HWND hwnd, const Native& native) {
  {
    std::lock_guard<DisplayMutex> lock(displayMutex());
    natives()[hwnd] = native;
  }
  std::lock_guard<std::mutex> lock(g_readerMutex);
  if (std::find(g_readerThreads.begin(), g_readerThreads.end(), native.thread) == g_readerThreads.end())
    g_readerThreads.push_back(native.thread);
}

bool coveredLocked(const Native& native, LONG exStyle) {
  return native.obscured && !native.layered && !(exStyle & WS_EX_LAYERED) && !native.animating;
}

::Window xidOf(HWND hwnd) {
  std::lock_guard<DisplayMutex> lock(displayMutex());
  Native* native = nativeLocked(hwnd);
  return native ? native->xid : 0;
}

void nativeWindowCreated(HWND hwnd, const CREATESTRUCTW*, void* context) {
  auto* x = static_cast<XDisplay*>(context);
  TableFacts facts = factsOf(hwnd);
  if (!facts.found || facts.child || facts.messageOnly) return;
  Native native;
  native.hwnd = hwnd;
  native.thread = facts.thread;
  native.layered = (facts.exStyle & WS_EX_LAYERED) != 0;
  native.overrideRedirect = wantsOverrideRedirect(facts.style, facts.exStyle);
  native.argb = native.layered && x->argbVisual && compositorRunning(x);
  native.width = std::max<LONG>(1, facts.rect.right - facts.rect.left);
  native.height = std::max<LONG>(1, facts.rect.bottom - facts.rect.top);

  XSetWindowAttributes attributes{};
  unsigned long mask = CWEventMask | CWOverrideRedirect | CWBackPixmap | CWBorderPixel;
  attributes.event_mask = ExposureMask | StructureNotifyMask | KeyPressMask | KeyReleaseMask | ButtonPressMask |
                          ButtonReleaseMask | PointerMotionMask | EnterWindowMask | LeaveWindowMask | FocusChangeMask |
                          PropertyChangeMask | VisibilityChangeMask;
  attributes.override_redirect = native.overrideRedirect ? True : False;
  attributes.background_pixmap = None;  // no server-side clearing: our surface paints everything
  attributes.border_pixel = 0;
  Visual* visual = DefaultVisual(x->dpy, x->screen);
  int depth = DefaultDepth(x->dpy, x->screen);
  if (native.argb) {
    visual = x->argbVisual;
    depth = 32;
    attributes.colormap = x->argbColormap;
    mask |= CWColormap;
  }
  native.xid = XCreateWindow(x->dpy, x->root, facts.rect.left, facts.rect.top, static_cast<unsigned>(native.width),
                             static_cast<unsigned>(native.height), 0, depth, InputOutput, visual, mask, &attributes);

  writeWindowProperties(x, native, facts);
  if (x->im) {
    // Creating a context links an event filter into the display's list,
    // which Xlib unlinks without its own lock (focus changes, destruction):
    // every context call goes under the display mutex, as the reader's
    // XFilterEvent does, or a filter freed mid-walk is followed.
    std::lock_guard<DisplayMutex> lock(displayMutex());
    native.ic = createInputContext(x, native.xid, hwnd);
    if (native.ic) {
      long imEvents = 0;
      XGetICValues(native.ic, XNFilterEvents, &imEvents, nullptr);
      XSelectInput(x->dpy, native.xid, attributes.event_mask | imEvents);
    }
  }
  // Click-through windows (the drag image) take no pointer input at all.
  if ((facts.exStyle & WS_EX_TRANSPARENT) && x->hasShape)
    XShapeCombineRectangles(x->dpy, native.xid, ShapeInput, 0, 0, nullptr, 0, ShapeSet, Unsorted);
  native.xsurface = cairo_xlib_surface_create(
      x->dpy, native.xid, native.argb ? x->argbVisual : DefaultVisual(x->dpy, x->screen), native.width, native.height);
  nativeAdd(hwnd, native);
  nativePublishStyle(hwnd, facts.style);
  XFlush(x->dpy);
}

void nativeWindowDestroyed(HWND hwnd, void* context) {
  auto* x = static_cast<XDisplay*>(context);
  Native native;
  {
    std::lock_guard<DisplayMutex> lock(displayMutex());
    auto it = natives().find(hwnd);
    if (it == natives().end()) return;
    native = it->second;
    natives().erase(it);
    if (native.xsurface) cairo_surface_destroy(native.xsurface);
    if (native.layeredImage) cairo_surface_destroy(native.layeredImage);
    if (native.backdrop) cairo_surface_destroy(native.backdrop);
    if (native.ic) XDestroyIC(native.ic);
    forgetComposition(hwnd);
    // A real child's subwindow is gone already when its root went first.
    if (native.child) withErrorTrap(x, [&] { XDestroyWindow(x->dpy, native.xid); });
    else XDestroyWindow(x->dpy, native.xid);
  }
  detail::dropBacking(hwnd);
  XFlush(x->dpy);
}

void wakeEventReaders() {
  std::vector<DWORD> threads;
  {
    std::lock_guard<std::mutex> lock(g_readerMutex);
    threads = g_readerThreads;
  }
  for (DWORD thread : threads) {
    if (auto queue = detail::queueOfThread(thread)) queue->wake();
  }
}

}  // namespace win32::display

unsigned long Win32XWindowOf(HWND hwnd) { return win32::display::xidOf(hwnd); }

BOOL Win32IsWindowCovered(HWND hwnd) {
  using namespace win32::display;
  const LONG exStyle = GetWindowLongW(hwnd, GWL_EXSTYLE);
  std::lock_guard<DisplayMutex> lock(displayMutex());
  Native* native = nativeLocked(hwnd);
  return native && coveredLocked(*native, exStyle) ? TRUE : FALSE;
}
