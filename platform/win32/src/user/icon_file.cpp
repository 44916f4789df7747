/*
 * Decodes every usable picture of an icon's source file to straight ARGB and keeps the result per
 * path. iconFilePictures gets the path from the GDI layer, readIconFile checks the header and
 * walks the directory, and decodeEntry hands gdk-pixbuf one picture at a time. Reading happens
 * under the cache's mutex, so two threads asking for one file do not decode it twice.
 */
#include "icon_file.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <string>

#include "gdi/GdiCairo.h"

namespace win32::detail {
namespace {

// Lowest byte first: bytes 10 27 (hex) give 0x2710. The caller makes sure that `at + width` lies
// inside `bytes`.
uint32_t readLe(const std::string& bytes, size_t at, int width) {
  uint32_t value = 0;
  for (int i = width - 1; i >= 0; --i) value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
  return value;
}

// One entry as a file of its own: the image loader reads the first
// picture of a file only.
bool decodeEntry(const std::string& file, size_t entry, IconPicture& out) {
  const uint32_t size = readLe(file, entry + 8, 4), offset = readLe(file, entry + 12, 4);
  // The offset is checked first, so the subtraction cannot wrap below zero.
  if (size == 0 || offset > file.size() || size > file.size() - offset) return false;
  std::string single(22, '\0');
  single[2] = 1;  // type: icon
  single[4] = 1;  // one entry
  // The entry's first 12 bytes (dimensions, depth, data size) stay valid; only the offset changes,
  // to 6 + 16 = 22.
  single.replace(6, 12, file, entry, 12);
  single[18] = 22;  // its picture follows the directory
  single.append(file, offset, size);
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
  bool ok = gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(single.data()), single.size(), nullptr);
  // Closed even after a failed write, as a loader must be closed before its last reference goes.
  ok = gdk_pixbuf_loader_close(loader, nullptr) && ok;
  GdkPixbuf* pb = ok ? gdk_pixbuf_loader_get_pixbuf(loader) : nullptr;
  if (pb) {
    out.width = gdk_pixbuf_get_width(pb);
    out.height = gdk_pixbuf_get_height(pb);
    const int channels = gdk_pixbuf_get_n_channels(pb), stride = gdk_pixbuf_get_rowstride(pb);
    const bool alpha = gdk_pixbuf_get_has_alpha(pb);
    const guchar* px = gdk_pixbuf_read_pixels(pb);
    out.argb.resize(static_cast<size_t>(out.width) * out.height);
    for (int y = 0; y < out.height; ++y)
      for (int x = 0; x < out.width; ++x) {
        const guchar* p = px + static_cast<size_t>(y) * stride + x * channels;
        const uint32_t a = alpha ? p[3] : 255;
        out.argb[static_cast<size_t>(y) * out.width + x] = (a << 24) | (p[0] << 16) | (p[1] << 8) | p[2];
      }
  }
  // The loader owns the pixbuf, so the pixels had to be copied out before this.
  g_object_unref(loader);
  return pb != nullptr;
}

std::vector<IconPicture> readIconFile(const std::string& path) {
  std::vector<IconPicture> pictures;
  std::ifstream in(path, std::ios::binary);
  const std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (file.size() < 6 || readLe(file, 0, 2) != 0 || readLe(file, 2, 2) != 1) return pictures;
  const uint32_t count = readLe(file, 4, 2);
  // The whole directory must be there before an entry is read: two entries need 38 bytes.
  if (file.size() < 6 + 16 * static_cast<size_t>(count)) return pictures;
  for (uint32_t i = 0; i < count; ++i) {
    IconPicture picture;
    // An entry that fails to decode is left out; the others keep their order.
    if (decodeEntry(file, 6 + 16 * static_cast<size_t>(i), picture)) pictures.push_back(std::move(picture));
  }
  return pictures;
}

}  // namespace

std::vector<IconPicture> iconFilePictures(HICON icon) {
  char path[4096];
  if (GdiIconSource(icon, path, sizeof path) <= 0) return {};
  static std::mutex mutex;
  static auto* files = new std::map<std::string, std::vector<IconPicture>>();
  std::lock_guard<std::mutex> lock(mutex);
  auto found = files->find(path);
  // An empty result is kept too, so an unreadable file is not tried again.
  if (found == files->end()) found = files->emplace(path, readIconFile(path)).first;
  return found->second;
}

}  // namespace win32::detail
