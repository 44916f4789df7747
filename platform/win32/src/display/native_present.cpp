// Copying what a top-level window painted in its backing surface to its X
// window.
#include <cairo.h>

#include <algorithm>
#include <mutex>

#include "../user/paint_store.h"
#include "native.h"
#include "put_image.h"
#include "win32/user32.h"
#include "window_facts.h"
#include "x_display.h"

namespace win32::display {

void presentRect(HWND hwnd, const RECT& clip) {
  XDisplay* x = activeDisplay();
  if (!x) return;
  cairo_surface_t* backing = detail::backingSurface(hwnd);
  if (!backing) return;
  // WS_EX_LAYERED may have been added after creation.
  bool layered = (factsOf(hwnd).exStyle & WS_EX_LAYERED) != 0;
  {
    std::lock_guard<DisplayMutex> lock(displayMutex());
    Native* native = nativeLocked(hwnd);
    if (!native || !native->xsurface) return;
    layered = layered || native->layered;
  }
  if (layered) {
    // A layered window painted through WM_PAINT shows its backing with the
    // look its attributes give; one fed by UpdateLayeredWindow keeps the
    // look of its last update.
    LayeredLook look;
    if (!detail::layeredAttributesLook(hwnd, &look)) {
      std::lock_guard<DisplayMutex> lock(displayMutex());
      if (Native* native = nativeLocked(hwnd)) look = native->look;
    }
    presentLayered(hwnd, backing, look, clip);
    return;
  }
  std::lock_guard<DisplayMutex> lock(displayMutex());
  Native* native = nativeLocked(hwnd);
  if (!native || !native->xsurface) return;
  cairo_surface_flush(native->xsurface);
  const int left = std::max<int>(clip.left, 0), top = std::max<int>(clip.top, 0);
  const int right = std::min<int>(clip.right, cairo_image_surface_get_width(backing));
  const int bottom = std::min<int>(clip.bottom, cairo_image_surface_get_height(backing));
  if (!putImagePart(x, *native, backing, left, top, left, top, right - left, bottom - top)) {
    cairo_t* cr = cairo_create(native->xsurface);
    cairo_rectangle(cr, clip.left, clip.top, clip.right - clip.left, clip.bottom - clip.top);
    cairo_clip(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_surface(cr, backing, 0, 0);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_flush(native->xsurface);
  }
  XFlush(x->dpy);
}

}  // namespace win32::display
