// Pango units and directions, for the files that lay a paragraph out.
#pragma once

#include <pango/pango.h>

namespace richedit {

// Pango units to whole pixels, rounded, without the int the macro casts
// to: a line of a million characters is wider than an int of Pango units.
inline long toPixels(long units) { return (units + PANGO_SCALE / 2) >> 10; }
inline long toPixelsUp(long units) { return (units + PANGO_SCALE - 1) >> 10; }

// The direction a character sets (neutral when it sets none).
PangoDirection strongDirection(wchar_t ch);

}  // namespace richedit
