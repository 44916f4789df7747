// The direction a run of text sets for its paragraph: that of its first
// letter with a strong direction, neutral when it has none.
#pragma once

#include <pango/pango.h>

namespace richedit {

// Pango deprecates its rule, pointing to FriBidi's, which it is built on;
// keeping Pango's keeps the paragraph's direction the one its layout uses.
inline PangoDirection baseDirectionOf(const char* utf8, int bytes) {
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  return pango_find_base_dir(utf8, bytes);
  G_GNUC_END_IGNORE_DEPRECATIONS
}

}  // namespace richedit
