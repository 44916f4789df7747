// The pictures of an icon file (.ico): a window's icon offers the desktop
// every size its file holds, so that docks and task switchers scale down
// from a large picture instead of up from a small one.
#pragma once

#include <cstdint>
#include <vector>

#include "win32/types.h"

namespace win32::detail {

struct IconPicture {
  int width = 0, height = 0;
  std::vector<uint32_t> argb;  // straight (not premultiplied) ARGB, rows without padding
};

// Every picture of the .ico file that `icon` was loaded from, in the file's
// order; empty when the icon came from elsewhere or the file cannot be read.
// A file is read once per process.
std::vector<IconPicture> iconFilePictures(HICON icon);

}  // namespace win32::detail
