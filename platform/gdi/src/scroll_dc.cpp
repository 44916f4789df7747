// Moving pixels in place (ScrollDC): a picture that scrolls keeps what it
// showed, moved, instead of being drawn again whole.
#include <algorithm>
#include <cstring>

#include "GdiObjects.h"
#include "gdi/GdiCairo.h"

namespace {

bool IsEmptyRect(const RECT& r) { return r.right <= r.left || r.bottom <= r.top; }

RECT Intersection(const RECT& a, const RECT& b) {
  RECT r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
  return IsEmptyRect(r) ? RECT{} : r;
}

RECT Moved(const RECT& r, int dx, int dy) { return RECT{r.left + dx, r.top + dy, r.right + dx, r.bottom + dy}; }

}  // namespace

void GdiMoveSurfacePixels(cairo_surface_t* surface, const RECT& to, int dx, int dy) {
  if (!surface || IsEmptyRect(to) || (dx == 0 && dy == 0)) return;
  cairo_surface_flush(surface);
  unsigned char* data = cairo_image_surface_get_data(surface);
  if (!data) return;
  const int stride = cairo_image_surface_get_stride(surface);
  const size_t bytes = static_cast<size_t>(to.right - to.left) * 4;
  auto row = [&](int y) {
    std::memmove(data + static_cast<ptrdiff_t>(y) * stride + static_cast<ptrdiff_t>(to.left) * 4,
                 data + static_cast<ptrdiff_t>(y - dy) * stride + static_cast<ptrdiff_t>(to.left - dx) * 4, bytes);
  };
  // Rows in the order that never reads one already written.
  if (dy > 0)
    for (int y = to.bottom - 1; y >= to.top; --y) row(y);
  else
    for (int y = to.top; y < to.bottom; ++y) row(y);
  cairo_surface_mark_dirty_rectangle(surface, to.left, to.top, to.right - to.left, to.bottom - to.top);
}

BOOL ScrollDC(HDC hdc, int dx, int dy, const RECT* lprcScroll, const RECT* lprcClip, HRGN hrgnUpdate,
              LPRECT lprcUpdate) {
  GdiDC* dc = GdiDCOf(hdc);
  cairo_surface_t* surface = dc ? GdiTargetOf(dc) : nullptr;
  if (!surface || hrgnUpdate || cairo_surface_get_type(surface) != CAIRO_SURFACE_TYPE_IMAGE) return FALSE;
  const cairo_format_t format = cairo_image_surface_get_format(surface);
  if (format != CAIRO_FORMAT_ARGB32 && format != CAIRO_FORMAT_RGB24) return FALSE;
  const POINT origin = dc->viewport;
  const RECT bounds{0, 0, cairo_image_surface_get_width(surface), cairo_image_surface_get_height(surface)};
  RECT area = lprcScroll ? Moved(*lprcScroll, origin.x, origin.y) : bounds;
  if (lprcClip) area = Intersection(area, Moved(*lprcClip, origin.x, origin.y));
  area = Intersection(area, bounds);
  // Pixels are only moved inside the DC's clip: an area it cuts is refused
  // rather than moved in part.
  cairo_region_t* clip = GdiEffectiveClip(dc);
  const cairo_rectangle_int_t whole{area.left, area.top, area.right - area.left, area.bottom - area.top};
  const bool inside =
      IsEmptyRect(area) || !clip || cairo_region_contains_rectangle(clip, &whole) == CAIRO_REGION_OVERLAP_IN;
  if (clip) cairo_region_destroy(clip);
  if (!inside) return FALSE;
  const RECT to = Intersection(Moved(area, dx, dy), area);
  GdiMoveSurfacePixels(surface, to, dx, dy);
  if (lprcUpdate) {
    // What the move left behind: a strip for a move along one axis, all of
    // the area for one along both.
    RECT behind = area;
    if (!IsEmptyRect(to) && dy == 0 && dx != 0) {
      if (dx > 0) behind.right = to.left;
      else behind.left = to.right;
    } else if (!IsEmptyRect(to) && dx == 0 && dy != 0) {
      if (dy > 0) behind.bottom = to.top;
      else behind.top = to.bottom;
    } else if (dx == 0 && dy == 0) {
      behind = RECT{};
    }
    *lprcUpdate = IsEmptyRect(behind) ? RECT{} : Moved(behind, -origin.x, -origin.y);
  }
  return TRUE;
}
