// Where the caret may stop, where words begin and end, and where a long
// line may be cut into pieces, read from Pango's break rules over a small
// window of the text around the place asked about. A window carries some
// text on either side as context, so the answers agree with rules applied
// to the whole paragraph while costing the window, not the paragraph.
#pragma once

#include <pango/pango.h>

#include <string>
#include <utility>
#include <vector>

namespace richedit {

class TextBreaks {
 public:
  // `shown` is what is drawn for each character: the paragraph itself, or
  // a password character repeated.
  TextBreaks(const std::wstring& paragraph, wchar_t passwordChar) : text_(paragraph), passwordChar_(passwordChar) {}

  long length() const { return static_cast<long>(text_.size()); }
  // The next (+1) or previous (-1) caret stop or word start from `offset`,
  // staying inside [0, length]; `offset` itself is never answered.
  long step(long offset, int direction, bool word) const;
  // The word around `offset` for a double click, as offsets.
  std::pair<long, long> wordAround(long offset) const;
  // Whether the caret may stand at `offset` (a cluster boundary).
  bool isCaretStop(long offset) const;
  // Places within [low, high] where a long line may be cut, best first:
  // after a space, else between clusters at a line-break opportunity, else
  // between any two clusters; nearer `target` first among equals.
  std::vector<long> cutsNear(long target, long low, long high) const;

 private:
  // Attributes for the positions [from, to] (to <= length), computed with
  // context on both sides.
  std::vector<PangoLogAttr> attrs(long from, long to) const;
  // Where a window reaching back to about `at` may begin: a place whose
  // breaks do not hang on text before it.
  long certainStart(long at) const;

  const std::wstring& text_;
  wchar_t passwordChar_;
};

}  // namespace richedit
