// Puts part of a 32-bit image straight into a window with XPutImage.
// cairo would send a part of some size through a shared-memory pixmap and,
// to learn when the server has read it, an event to itself that comes back
// and wakes a thread reading the connection: for the few columns or the
// few characters a present usually carries, a plain request is cheaper.
#pragma once

#include <cairo.h>

#include "native.h"
#include "x_display.h"

namespace win32::display {

// The rectangle (srcX, srcY, width, height) of `image` (ARGB32 or RGB24)
// to (dstX, dstY) of the native window. False when the window's visual
// does not hold pixels as cairo does, or the part is large enough that a
// shared-memory copy is cheaper: the caller then draws it through cairo.
// Call with displayMutex() held, after flushing the window's surface.
bool putImagePart(XDisplay* x, const Native& native, cairo_surface_t* image, int srcX, int srcY, int dstX, int dstY,
                  int width, int height);

}  // namespace win32::display
