// 24-bit DIB sections: pixels of three bytes (blue, green, red) in rows
// padded to four bytes, as their creator addresses them, drawn through an
// RGB24 Cairo surface. As with a DIB section's pixels, the creator reads
// them after GdiFlush (or GetObjectW) and GDI draws from what it wrote.
#include <cstdint>
#include <cstring>
#include <mutex>
#include <set>

#include "GdiObjects.h"

namespace {

std::mutex& sectionsLock() {
  static std::mutex lock;
  return lock;
}

std::set<GdiBitmap*>& sections() {
  static std::set<GdiBitmap*> all;
  return all;
}

}  // namespace

void GdiForgetPackedSection(GdiBitmap* bitmap) {
  std::lock_guard<std::mutex> lock(sectionsLock());
  sections().erase(bitmap);
}

HBITMAP GdiNewPackedSection(int width, int height, void** bits) {
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
  if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(s);
    return nullptr;
  }
  auto* b = new GdiBitmap;
  b->surface = s;
  b->packedStride = (width * 3 + 3) & ~3;
  b->packed = new unsigned char[static_cast<size_t>(b->packedStride) * static_cast<size_t>(height)]();
  GdiRegister(b);
  {
    std::lock_guard<std::mutex> lock(sectionsLock());
    sections().insert(b);
  }
  if (bits) *bits = b->packed;
  return reinterpret_cast<HBITMAP>(b);
}

void GdiFlushPackedSections() {
  std::lock_guard<std::mutex> lock(sectionsLock());
  for (GdiBitmap* b : sections()) b->flushPacked();
}

cairo_surface_t* GdiBitmap::target() {
  if (!packed || surfaceAhead) return surface;
  // Drawing starts from what the creator wrote.
  cairo_surface_flush(surface);
  const int w = cairo_image_surface_get_width(surface), h = cairo_image_surface_get_height(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  unsigned char* data = cairo_image_surface_get_data(surface);
  for (int y = 0; y < h; ++y) {
    const unsigned char* from = packed + static_cast<size_t>(y) * packedStride;
    auto* to = reinterpret_cast<uint32_t*>(data + static_cast<size_t>(y) * stride);
    for (int x = 0; x < w; ++x, from += 3)
      to[x] = 0xFF000000u | (uint32_t{from[2]} << 16) | (uint32_t{from[1]} << 8) | from[0];
  }
  cairo_surface_mark_dirty(surface);
  surfaceAhead = true;
  return surface;
}

void GdiBitmap::flushPacked() {
  if (!packed || !surfaceAhead) return;
  cairo_surface_flush(surface);
  const int w = cairo_image_surface_get_width(surface), h = cairo_image_surface_get_height(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  const unsigned char* data = cairo_image_surface_get_data(surface);
  for (int y = 0; y < h; ++y) {
    const auto* from = reinterpret_cast<const uint32_t*>(data + static_cast<size_t>(y) * stride);
    unsigned char* to = packed + static_cast<size_t>(y) * packedStride;
    for (int x = 0; x < w; ++x, to += 3) {
      to[0] = static_cast<unsigned char>(from[x]);
      to[1] = static_cast<unsigned char>(from[x] >> 8);
      to[2] = static_cast<unsigned char>(from[x] >> 16);
    }
  }
  surfaceAhead = false;
}
