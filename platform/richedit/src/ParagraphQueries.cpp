// A paragraph's carets, hits, visual moves and lines, read over its pieces.
#include "ParagraphLayout.h"

#include <algorithm>
#include <cstring>
#include <cwctype>

#include "PangoMeasures.h"

namespace richedit {

int ParagraphLayout::byteIndex(size_t i, long offset) const {
  const char* t = pango_layout_get_text(pieces_[i].layout);
  return static_cast<int>(g_utf8_offset_to_pointer(t, offset) - t);
}

long ParagraphLayout::charOffset(size_t i, int index) const {
  const char* t = pango_layout_get_text(pieces_[i].layout);
  return g_utf8_pointer_to_offset(t, t + index);
}

long ParagraphLayout::lineStart(size_t i, int line) const {
  return charOffset(i, pango_layout_get_line_readonly(pieces_[i].layout, line)->start_index);
}

int ParagraphLayout::lineOf(size_t i, long offset) const {
  int line = 0, x = 0;
  pango_layout_index_to_line_x(pieces_[i].layout, byteIndex(i, offset), FALSE, &line, &x);
  return line;
}

CaretBox ParagraphLayout::caretAt(long offset) const {
  const size_t i = pieceAt(offset);
  PangoRectangle strong;
  pango_layout_get_cursor_pos(pieces_[i].layout, byteIndex(i, offset - lengths_.prefix(i)), &strong, nullptr);
  CaretBox box;
  box.x = static_cast<int>(toPixels(left(i) + strong.x));
  box.y = static_cast<int>(toPixels(top(i) + strong.y));
  box.height = strong.height > 0 ? static_cast<int>(toPixels(strong.height)) : 0;
  return box;
}

long ParagraphLayout::hit(long x, long y) const {
  long localX = x * PANGO_SCALE;
  long localY = y * PANGO_SCALE;
  size_t i = 0;
  if (pieced_ && wrapped_) {
    i = extents_.find(localY);
    localY = std::clamp(localY - top(i), 0L, std::max(0L, long{pieces_[i].height} - 1));
  } else if (pieced_) {
    // Right to left, the pieces are counted from the right end.
    i = extents_.find(rtl_ ? extents_.total() - 1 - localX : localX);
    localX = std::clamp(localX - left(i), -1L * PANGO_SCALE, long{pieces_[i].width} + PANGO_SCALE);
    localY = std::clamp(localY - top(i), 0L, std::max(0L, long{pieces_[i].height} - 1));
  }
  int index = 0, trailing = 0;
  pango_layout_xy_to_index(pieces_[i].layout, static_cast<int>(localX), static_cast<int>(localY), &index, &trailing);
  const long length = lengths_.value(i);
  long offset = std::min(charOffset(i, index) + trailing, length);
  // The end of a wrapped piece is the start of the next line: a point at
  // the end of the line above stays before its last character, as Pango
  // keeps it on a line that wraps.
  if (wrapped_ && offset == length && i + 1 < pieces_.size()) offset = charOffset(i, index);
  return lengths_.prefix(i) + offset;
}

long ParagraphLayout::moveVisually(long offset, int direction) const {
  size_t i = pieceAt(offset);
  int index = byteIndex(i, offset - lengths_.prefix(i));
  int trailing = 0;
  // A move that lands where it started goes on: the end of a wrapped line
  // is the start of the next, and the end of a piece that of the next one.
  for (int tries = 0; tries < 8; ++tries) {
    int next = 0, nextTrailing = 0;
    pango_layout_move_cursor_visually(pieces_[i].layout, TRUE, index, trailing, direction, &next, &nextTrailing);
    long at = 0;
    if (next < 0) {
      if (i == 0) return kOffStart;
      --i;  // into the piece before, at its end
      index = static_cast<int>(std::strlen(pango_layout_get_text(pieces_[i].layout)));
      trailing = 0;
      at = lengths_.prefix(i + 1);
    } else if (next == G_MAXINT) {
      if (i + 1 == pieces_.size()) return kOffEnd;
      ++i;  // into the piece after, at its start
      index = 0;
      trailing = 0;
      at = lengths_.prefix(i);
    } else {
      index = next;
      trailing = nextTrailing;
      at = lengths_.prefix(i) + charOffset(i, next) + nextTrailing;  // trailing counts characters
      // The far edge of the line before is where the caret already is:
      // the next place along is the near edge of that last character
      // (asked again, Pango would take the edge for the next line's start).
      if (at == offset && nextTrailing > 0) return lengths_.prefix(i) + charOffset(i, next);
    }
    if (at != offset) return at;
  }
  return offset;
}

std::pair<long, long> ParagraphLayout::visualLine(const std::wstring& text, long offset) const {
  // A line cut into pieces side by side is never wrapped: it is one line.
  if (pieced_ && !wrapped_) return {0, static_cast<long>(text.size())};
  const size_t i = pieceAt(offset);
  const long start = lengths_.prefix(i);
  PangoLayout* layout = pieces_[i].layout;
  const int line = lineOf(i, offset - start);
  const PangoLayoutLine* l = pango_layout_get_line_readonly(layout, line);
  const long first = start + charOffset(i, l->start_index);
  long end = start + charOffset(i, l->start_index + l->length);
  const bool last = line == pango_layout_get_line_count(layout) - 1 && i + 1 == pieces_.size();
  if (!last && end > first && iswspace(text[static_cast<size_t>(end - 1)])) --end;
  return {first, end};
}

}  // namespace richedit
