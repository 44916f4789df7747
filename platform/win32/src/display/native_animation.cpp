// The frames of a top-level window's stepped show or hide: the window is
// shaped to the part a frame shows, drawn from its backing surface at the
// frame's offset, and given its whole shape and picture back at the end.
#include <X11/extensions/shape.h>
#include <cairo-xlib.h>

#include <algorithm>
#include <mutex>

#include "../user/paint_store.h"
#include "native.h"
#include "x_display.h"

namespace win32::display {

void nativeAnimationFrame(HWND hwnd, const RECT& visible, POINT source) {
  XDisplay* x = activeDisplay();
  if (!x) return;
  cairo_surface_t* backing = detail::backingSurface(hwnd);
  std::lock_guard<DisplayMutex> lock(displayMutex());
  Native* native = nativeLocked(hwnd);
  if (!native || !native->xsurface || !x->hasShape) return;
  const int w = std::max<LONG>(0, visible.right - visible.left), h = std::max<LONG>(0, visible.bottom - visible.top);
  XRectangle area{static_cast<short>(visible.left), static_cast<short>(visible.top), static_cast<unsigned short>(w),
                  static_cast<unsigned short>(h)};
  XShapeCombineRectangles(x->dpy, native->xid, ShapeBounding, 0, 0, &area, (w > 0 && h > 0) ? 1 : 0, ShapeSet,
                          Unsorted);
  native->animating = true;
  native->shapeMask.clear();
  if (backing && w > 0 && h > 0) {
    cairo_t* cr = cairo_create(native->xsurface);
    cairo_rectangle(cr, visible.left, visible.top, w, h);
    cairo_clip(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_surface(cr, backing, visible.left - source.x, visible.top - source.y);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_flush(native->xsurface);
  }
  XFlush(x->dpy);
}

void nativeAnimationEnd(HWND hwnd) {
  XDisplay* x = activeDisplay();
  if (!x) return;
  {
    std::lock_guard<DisplayMutex> lock(displayMutex());
    Native* native = nativeLocked(hwnd);
    if (!native || !native->animating) return;
    native->animating = false;
    if (x->hasShape) XShapeCombineMask(x->dpy, native->xid, ShapeBounding, 0, 0, None, ShapeSet);
  }
  int width = 0, height = 0;
  {
    std::lock_guard<DisplayMutex> lock(displayMutex());
    if (Native* native = nativeLocked(hwnd)) width = native->width, height = native->height;
  }
  presentRect(hwnd, RECT{0, 0, width, height});
  XFlush(x->dpy);
}

}  // namespace win32::display
