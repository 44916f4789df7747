// Moving a window's pixels (ScrollWindowEx): in the backing surface, then
// on the screen, by the server's own copy where it can make one.
#include <X11/Xlib.h>
#include <cairo.h>

#include <algorithm>
#include <mutex>

#include "../user/geometry.h"
#include "../user/paint_store.h"
#include "gdi/GdiCairo.h"
#include "gdi/gdi.h"
#include "native.h"
#include "win32/kernel32.h"
#include "win32/user32.h"
#include "x_display.h"

namespace {

bool isEmpty(const RECT& r) { return r.right <= r.left || r.bottom <= r.top; }

RECT intersect(const RECT& a, const RECT& b) {
  RECT r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
  return isEmpty(r) ? RECT{} : r;
}

RECT moved(const RECT& r, int dx, int dy) { return RECT{r.left + dx, r.top + dy, r.right + dx, r.bottom + dy}; }

// What of `area` the move leaves behind when `to` received pixels: a strip
// for a move along one axis, the whole area for one along both.
RECT leftBehind(const RECT& area, const RECT& to, int dx, int dy) {
  if (isEmpty(to)) return area;
  if (dy == 0)
    return dx > 0 ? RECT{area.left, area.top, to.left, area.bottom} : RECT{to.right, area.top, area.right, area.bottom};
  if (dx == 0)
    return dy > 0 ? RECT{area.left, area.top, area.right, to.top} : RECT{area.left, to.bottom, area.right, area.bottom};
  return area;
}

}  // namespace

namespace win32::display {

void nativeScroll(HWND hwnd, const RECT& to, int dx, int dy) {
  XDisplay* x = activeDisplay();
  if (!x || isEmpty(to)) return;
  const bool layeredStyle = (GetWindowLongW(hwnd, GWL_EXSTYLE) & WS_EX_LAYERED) != 0;
  {
    std::lock_guard<DisplayMutex> lock(displayMutex());
    Native* native = nativeLocked(hwnd);
    if (!native || !native->xsurface) return;
    // Only where the whole window shows does the server hold every pixel
    // to copy; a layered window is shown through its own look.
    if (native->unobscured && !native->layered && !layeredStyle && !native->animating) {
      cairo_surface_flush(native->xsurface);
      XGCValues values{};
      values.graphics_exposures = False;
      GC gc = XCreateGC(x->dpy, native->xid, GCGraphicsExposures, &values);
      XCopyArea(x->dpy, native->xid, native->xid, gc, to.left - dx, to.top - dy,
                static_cast<unsigned>(to.right - to.left), static_cast<unsigned>(to.bottom - to.top), to.left, to.top);
      XFreeGC(x->dpy, gc);
      // Not flushed: the thread's next pass of its message pump sends what
      // is buffered, with the present of what the move left behind when
      // that is painted first (one write instead of two).
      return;
    }
  }
  presentRect(hwnd, to);
}

}  // namespace win32::display

int ScrollWindowEx(HWND hWnd, int dx, int dy, const RECT* prcScroll, const RECT* prcClip, HRGN hrgnUpdate,
                   LPRECT prcUpdate, UINT flags) {
  if (!IsWindow(hWnd)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return ERROR;
  }
  if (hrgnUpdate) {
    SetLastError(ERROR_CALL_NOT_IMPLEMENTED);
    return ERROR;
  }
  SIZE size{};
  win32::detail::clientSize(hWnd, &size);
  const RECT client{0, 0, size.cx, size.cy};
  RECT area = prcScroll ? intersect(*prcScroll, client) : client;
  if (prcClip) area = intersect(area, *prcClip);
  RECT to = intersect(moved(area, dx, dy), area);
  if (!isEmpty(to) && (dx || dy)) {
    // A real child draws into a surface of its own; any other window into
    // its root's, where it lies at its offset.
    const bool own = win32::display::isNativeChild(hWnd);
    HWND root = own ? hWnd : win32::detail::rootOf(hWnd);
    const POINT offset = own ? POINT{0, 0} : win32::detail::offsetInRoot(hWnd);
    cairo_surface_t* backing = root ? win32::detail::backingSurface(root) : nullptr;
    if (backing && cairo_image_surface_get_data(backing)) {
      // What lies outside the surface (a size not caught up yet) is left
      // behind rather than read.
      const RECT bounds{0, 0, cairo_image_surface_get_width(backing), cairo_image_surface_get_height(backing)};
      const RECT areaInRoot = intersect(moved(area, offset.x, offset.y), bounds);
      const RECT inRoot = intersect(moved(areaInRoot, dx, dy), areaInRoot);
      GdiMoveSurfacePixels(backing, inRoot, dx, dy);
      win32::display::nativeScroll(root, inRoot, dx, dy);
      to = isEmpty(inRoot) ? RECT{} : moved(inRoot, -offset.x, -offset.y);
    } else {
      to = RECT{};
    }
  }
  const RECT behind = (dx || dy) ? leftBehind(area, to, dx, dy) : RECT{};
  if (prcUpdate) *prcUpdate = behind;
  if ((flags & SW_INVALIDATE) && !isEmpty(behind)) InvalidateRect(hWnd, &behind, (flags & SW_ERASE) ? TRUE : FALSE);
  return isEmpty(behind) ? NULLREGION : SIMPLEREGION;
}
