// The icons a window shows in the task bar and the switcher: _NET_WM_ICON
// from every picture of the icon's file, or from the icon's own picture.
#include <X11/Xatom.h>
#include <cairo.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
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

// _NET_WM_ICON's entries for every picture of the icon's file up to 256
// pixels; null when the icon came from no such file. Made once per file
// and kept for the process's life: every window of the program shows the
// same file, some hundred thousand values, and making them afresh for
// each one was most of the time a dialog took to come up (its owner
// painting nothing meanwhile).
const std::vector<long>* iconFileEntries(HICON icon) {
  char path[4096];
  if (GdiIconSource(icon, path, sizeof path) <= 0) return nullptr;
  static std::mutex mutex;
  static auto* files = new std::map<std::string, std::vector<long>>();
  std::lock_guard<std::mutex> lock(mutex);
  auto found = files->find(path);
  if (found == files->end()) {
    std::vector<long> entries;
    for (const detail::IconPicture& picture : detail::iconFilePictures(icon)) {
      if (picture.width > 256 || picture.height > 256) continue;
      entries.push_back(picture.width);
      entries.push_back(picture.height);
      entries.insert(entries.end(), picture.argb.begin(), picture.argb.end());
    }
    found = files->emplace(path, std::move(entries)).first;
  }
  return found->second.empty() ? nullptr : &found->second;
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
  // Each icon's entries: its file's pictures, or its own picture. The
  // file's pictures stand for both icons when they come from one file.
  std::vector<long> bigOwn, smallOwn;
  const std::vector<long>* bigEntries = iconFileEntries(big);
  if (!bigEntries) {
    appendIcon(big, bigOwn);
    bigEntries = &bigOwn;
  }
  const std::vector<long>* smallEntries = &smallOwn;
  if (small != big && !sameIconFile(big, small)) {
    smallEntries = iconFileEntries(small);
    if (!smallEntries) {
      appendIcon(small, smallOwn);
      smallEntries = &smallOwn;
    }
  }
  std::vector<long> both;
  const std::vector<long>* data = bigEntries;
  if (bigEntries->empty()) {
    data = smallEntries;
  } else if (!smallEntries->empty()) {
    both = *bigEntries;
    both.insert(both.end(), smallEntries->begin(), smallEntries->end());
    data = &both;
  }
  // A file's kept entries the window shows already are not sent again:
  // a window is given its small icon and then its big one, from one file.
  const bool kept = data != &bigOwn && data != &smallOwn && data != &both;
  {
    std::lock_guard<DisplayMutex> lock(displayMutex());
    Native* native = nativeLocked(hwnd);
    if (!native) return;
    if (kept && native->iconEntries == data) return;
    native->iconEntries = kept ? data : nullptr;
  }
  if (data->empty()) {
    XDeleteProperty(x->dpy, xid, x->atoms.netWmIcon);
  } else {
    XChangeProperty(x->dpy, xid, x->atoms.netWmIcon, XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(data->data()), static_cast<int>(data->size()));
  }
  XFlush(x->dpy);
}

}  // namespace win32::display

void Win32SetIconSurfaceReader(Win32IconSurfaceReader reader) { win32::display::g_iconReader.store(reader); }
