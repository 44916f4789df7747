// Icons and cursors: an ARGB picture and a hot spot.

#include <algorithm>
#include <cstring>

#include "GdiObjects.h"
#include "gdi/GdiCairo.h"

// The icon owns one reference to its surface. Pointers handed out by GdiSurfaceOfIcon are
// borrowed, so after this they are good only if the borrower took a Cairo reference of its own.
GdiIcon::~GdiIcon() {
  if (surface) cairo_surface_destroy(surface);
}

namespace {

GdiIcon* IconOf(HICON icon) { return GdiAs<GdiIcon>(icon, kGdiIconType); }

}  // namespace

// Keeps the hot spot exactly as given, even for an icon, where CreateIconIndirect would centre it.
// The handle is the object's address and is released with DestroyIcon, because DeleteObject
// refuses icons.
HICON GdiCreateIconFromPixels(int width, int height, const void* pixels, int xHotspot, int yHotspot, bool isIcon) {
  if (width <= 0 || height <= 0 || !pixels) return nullptr;
  cairo_surface_t* s = GdiSurfaceFromPixels(width, height, pixels);
  if (!s) return nullptr;
  auto* icon = new GdiIcon;
  icon->surface = s;
  icon->xHotspot = xHotspot;
  icon->yHotspot = yHotspot;
  icon->isIcon = isIcon;
  GdiRegister(icon);
  return reinterpret_cast<HICON>(icon);
}

cairo_surface_t* GdiSurfaceOfIcon(HICON icon) {
  GdiIcon* i = IconOf(icon);
  return i ? i->surface : nullptr;
}

// A null path clears the source, after which GdiIconSource returns 0. A handle that is no icon is
// ignored silently.
void GdiSetIconSource(HICON icon, const char* path) {
  if (GdiIcon* i = IconOf(icon)) i->source = path ? path : "";
}

// Copies at most size - 1 bytes, ends them with a zero and returns the count without that zero. A
// 10-byte source with size 8 gives 7 bytes and a return of 7, so a cut is not reported. When it
// returns 0 for want of an icon, source or buffer, out is left untouched.
int GdiIconSource(HICON icon, char* out, int size) {
  GdiIcon* i = IconOf(icon);
  if (!i || i->source.empty() || !out || size <= 0) return 0;
  // Relies on size being at least 1: with 0, size - 1 would turn into a huge unsigned number and
  // lift the limit.
  const int n = static_cast<int>(std::min<size_t>(i->source.size(), static_cast<size_t>(size - 1)));
  std::memcpy(out, i->source.data(), static_cast<size_t>(n));
  out[n] = 0;
  return n;
}

// Only the colour bitmap shapes the picture; hbmMask is never read, since transparency comes from
// the alpha channel.
HICON CreateIconIndirect(const ICONINFO* info) {
  if (!info) return nullptr;
  cairo_surface_t* color = GdiSurfaceOfBitmap(info->hbmColor);
  if (!color) return nullptr;  // every bitmap here has colour and alpha
  const int w = cairo_image_surface_get_width(color), h = cairo_image_surface_get_height(color);
  cairo_surface_t* picture = GdiCopySurfaceArea(color, 0, 0, w, h);
  if (!picture) return nullptr;
  auto* icon = new GdiIcon;
  icon->surface = picture;
  // Icons are made with their hot spot in the centre.
  icon->isIcon = info->fIcon != FALSE;
  // A 33-pixel-wide icon gets 16, as the division drops the remainder; a cursor keeps the caller's
  // hot spot.
  icon->xHotspot = icon->isIcon ? w / 2 : (int)info->xHotspot;
  icon->yHotspot = icon->isIcon ? h / 2 : (int)info->yHotspot;
  GdiRegister(icon);
  return reinterpret_cast<HICON>(icon);
}

// Hands the caller two new bitmaps, which the caller must free with DeleteObject. The structure is
// filled in last, so a failure leaves it unchanged.
BOOL GetIconInfo(HICON hicon, PICONINFO info) {
  GdiIcon* icon = IconOf(hicon);
  if (!icon || !info) return FALSE;
  const int w = cairo_image_surface_get_width(icon->surface), h = cairo_image_surface_get_height(icon->surface);
  HBITMAP color = CreateCompatibleBitmap(nullptr, w, h);
  HBITMAP mask = CreateCompatibleBitmap(nullptr, w, h);
  if (!color || !mask) {
    if (color) DeleteObject(color);
    if (mask) DeleteObject(mask);
    return FALSE;
  }
  cairo_t* cr = cairo_create(GdiSurfaceOfBitmap(color));
  // SOURCE replaces the bitmap's pixels, alpha included, instead of blending over what it held.
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_set_source_surface(cr, icon->surface, 0, 0);
  cairo_paint(cr);
  cairo_destroy(cr);
  // The AND mask: black where the icon shows, white where it is clear.
  cairo_surface_t* m = GdiSurfaceOfBitmap(mask);
  // Cairo wants a flush before its pixels are touched directly, and the mark_dirty below once they
  // have been written.
  cairo_surface_flush(icon->surface);
  cairo_surface_flush(m);
  for (int y = 0; y < h; ++y) {
    auto* src = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(icon->surface) +
                                                  (size_t)y * cairo_image_surface_get_stride(icon->surface));
    auto* dst =
        reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(m) + (size_t)y * cairo_image_surface_get_stride(m));
    // Any alpha above zero counts as shown: 0x01000000 gives black, 0x00FFFFFF gives white.
    for (int x = 0; x < w; ++x) dst[x] = (src[x] >> 24) ? 0xFF000000u : 0xFFFFFFFFu;
  }
  cairo_surface_mark_dirty(m);
  info->fIcon = icon->isIcon;
  info->xHotspot = icon->xHotspot;
  info->yHotspot = icon->yHotspot;
  info->hbmColor = color;
  info->hbmMask = mask;
  return TRUE;
}

BOOL DestroyIcon(HICON hicon) {
  GdiIcon* icon = IconOf(hicon);
  if (!icon) return FALSE;
  // Unregistering comes first, so that no lookup can return the address once it is freed.
  GdiUnregister(icon);
  delete icon;
  return TRUE;
}

BOOL DrawIconEx(HDC hdc, int x, int y, HICON hicon, int cx, int cy, UINT, HBRUSH, UINT flags) {
  GdiDC* dc = GdiDCOf(hdc);
  GdiIcon* icon = IconOf(hicon);
  if (!dc || !icon) return FALSE;
  if (!(flags & DI_IMAGE)) return TRUE;  // a mask alone draws nothing over ARGB
  const int w = cairo_image_surface_get_width(icon->surface), h = cairo_image_surface_get_height(icon->surface);
  // A size of zero or less means the picture's own size, whatever the flags say.
  if (cx <= 0) cx = w;
  if (cy <= 0) cy = h;
  cairo_t* cr = GdiBeginDraw(dc);
  if (!cr) return FALSE;
  // The clip is set before scaling, so it is in destination units. It is needed because the padded
  // source below has no edge, and the paint would otherwise cover the whole target.
  cairo_rectangle(cr, x, y, cx, cy);
  cairo_clip(cr);
  cairo_translate(cr, x, y);
  // The cast keeps fractions: 24 over 32 is 0.75, where integer division would give 0, a scale
  // Cairo rejects.
  cairo_scale(cr, (double)cx / w, (double)cy / h);
  cairo_set_source_surface(cr, icon->surface, 0, 0);
  cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
  // Repeats the border pixels outwards, so filtering at the edges does not mix in transparency and
  // fade them.
  cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
  cairo_paint(cr);
  cairo_destroy(cr);
  return TRUE;
}
