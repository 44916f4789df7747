// The icons a window shows in the task bar and the switcher: _NET_WM_ICON
// from every picture of the icon's file, or from the icon's own picture.
#include <X11/Xatom.h>
#include <cairo.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <vector>

#include "../backend_hooks.h"
#include "../user/icon_file.h"
#include "gdi/GdiCairo.h"
#include "native.h"
#include "x_display.h"

namespace win32::display {

namespace {
std::atomic<Win32IconSurfaceReader> g_iconReader{nullptr};

// _NET_WM_ICON's entry for one icon: width, height, then non-premultiplied
// ARGB pixels, each in a CARDINAL (a long on the client side).
void appendIcon(HICON icon, std::vector<long>& out) {
  Win32IconSurfaceReader reader = g_iconReader.load();
  auto* surface = icon && reader ? static_cast<cairo_surface_t*>(reader(icon)) : nullptr;
  if (!surface || cairo_surface_get_type(surface) != CAIRO_SURFACE_TYPE_IMAGE) return;
  cairo_surface_flush(surface);
  const int width = cairo_image_surface_get_width(surface);
  const int height = cairo_image_surface_get_height(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  const unsigned char* data = cairo_image_surface_get_data(surface);
  if (width <= 0 || height <= 0 || !data) return;
  out.push_back(width);
  out.push_back(height);
  for (int y = 0; y < height; ++y) {
    const auto* row = reinterpret_cast<const uint32_t*>(data + y * stride);
    for (int x = 0; x < width; ++x) {
      const uint32_t p = row[x];
      const uint32_t a = p >> 24;
      uint32_t argb = 0;
      if (a == 255) {
        argb = p;
      } else if (a > 0) {
        auto channel = [&](int shift) { return std::min<uint32_t>(255, (((p >> shift) & 0xFF) * 255 + a / 2) / a); };
        argb = (a << 24) | (channel(16) << 16) | (channel(8) << 8) | channel(0);
      }
      out.push_back(static_cast<long>(argb));
    }
  }
}

// Every picture of the icon's file up to 256 pixels, as _NET_WM_ICON
// entries; false when the icon came from no such file.
bool appendIconFile(HICON icon, std::vector<long>& out) {
  bool any = false;
  for (const detail::IconPicture& picture : detail::iconFilePictures(icon)) {
    if (picture.width > 256 || picture.height > 256) continue;
    out.push_back(picture.width);
    out.push_back(picture.height);
    out.insert(out.end(), picture.argb.begin(), picture.argb.end());
    any = true;
  }
  return any;
}

bool sameIconFile(HICON a, HICON b) {
  char first[4096], second[4096];
  return GdiIconSource(a, first, sizeof first) > 0 && GdiIconSource(b, second, sizeof second) > 0 &&
         std::strcmp(first, second) == 0;
}
}  // namespace

void* iconSurfaceOf(HICON icon) {
  Win32IconSurfaceReader reader = g_iconReader.load();
  return icon && reader ? reader(icon) : nullptr;
}

void nativeSetIcons(HWND hwnd, HICON big, HICON small) {
  XDisplay* x = activeDisplay();
  ::Window xid = x ? xidOf(hwnd) : 0;
  if (!xid) return;
  std::vector<long> data;
  // The file's pictures stand for both icons when they come from one file.
  if (!appendIconFile(big, data)) appendIcon(big, data);
  if (small != big && !sameIconFile(big, small) && !appendIconFile(small, data)) appendIcon(small, data);
  if (data.empty()) {
    XDeleteProperty(x->dpy, xid, x->atoms.netWmIcon);
  } else {
    XChangeProperty(x->dpy, xid, x->atoms.netWmIcon, XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(data.data()), static_cast<int>(data.size()));
  }
  XFlush(x->dpy);
}

}  // namespace win32::display

void Win32SetIconSurfaceReader(Win32IconSurfaceReader reader) { win32::display::g_iconReader.store(reader); }
