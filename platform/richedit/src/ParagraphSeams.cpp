// A wrapped paragraph laid out again after an edit, as far as its lines
// move, and its seams settled where they are shown.
#include "ParagraphLayout.h"

#include <algorithm>
#include <functional>

#include "PangoMeasures.h"

namespace richedit {

void ParagraphLayout::editWrapped(PangoContext* context, const LayoutFormat& format, const std::wstring& text,
                                  long offset, long removed, long inserted) {
  // An edit moves the line it falls in and may pull its first word up onto
  // the line before; the line before that stays where it is. The pieces
  // are laid out again from the piece that holds that line. Past a seam,
  // the lines are those drawn: each piece there begins one.
  size_t first = 0;
  if (offset > 0) {
    const size_t j = pieceAt(offset - 1);
    const int line = lineOf(j, offset - 1 - lengths_.prefix(j));
    first = line >= 1 || j == 0 ? j : j - 1;
  }
  size_t last = pieceAt(offset + removed);
  relay(context, format, text, first, last, inserted - removed, last + kSettleAhead);
}

void ParagraphLayout::relay(PangoContext* context, const LayoutFormat& format, const std::wstring& text, size_t first,
                            size_t last, long delta, size_t reach) {
  const long from0 = lengths_.prefix(first);
  long from = from0;
  if (lengths_.prefix(last + 1) + delta - from < limits_.shortest && last + 1 < pieces_.size()) ++last;
  std::vector<Piece> fresh;
  std::vector<long> lengths;
  bool settled = true;
  for (;;) {
    const long to = lengths_.prefix(last + 1) + delta;
    if (to == from) {  // the pieces so far were deleted whole
      if (last + 1 == pieces_.size()) break;
      ++last;
      continue;
    }
    cutAtLines(context, format, text, from, to, to == static_cast<long>(text.size()), fresh, lengths);
    if (last + 1 == pieces_.size()) break;
    // The old pieces from `to` on stand as they are once a line of the new
    // layout starts there. The last new line may have been cut short at
    // `to`, and with it its start: the check begins a line earlier.
    PangoLayout* tail = fresh.back().layout;
    const int lines = pango_layout_get_line_count(tail);
    const PangoLayoutLine* line = pango_layout_get_line_readonly(tail, std::max(0, lines - 2));
    const char* t = pango_layout_get_text(tail);
    const long checkFrom = to - lengths.back() + g_utf8_pointer_to_offset(t, t + line->start_index);
    if (lineStartsAt(context, format, text, checkFrom, to)) break;
    if (last >= reach) {
      settled = false;
      break;
    }
    from = to - lengths.back();
    release(fresh.back());
    fresh.pop_back();
    lengths.pop_back();
    // Lines that do not meet the old ones after the edited piece seldom
    // meet them a piece later (text without spaces never does): the rest
    // of the reach is laid out in one go and checked once, at its end.
    last = std::max(last + 1, std::min(reach, pieces_.size() - 1));
  }
  // The seams in the numbering after the replacement: those laid out
  // again are gone, and the last new piece is one where the laying out
  // stopped short.
  const size_t replaced = last - first + 1;
  std::vector<size_t> seams;
  for (size_t s : seams_)
    if (s < first) seams.push_back(s);
  if (!settled && !fresh.empty()) seams.push_back(first + fresh.size() - 1);
  for (size_t s : seams_)
    if (s > last) seams.push_back(s - replaced + fresh.size());
  replacePieces(first, last, std::move(fresh), lengths);
  seams_ = std::move(seams);
  measure();
}

void ParagraphLayout::settleDown(const std::wstring& text, long top, long bottom, long textStart) {
  format_.textStart = textStart;
  // A seam's last line is the one that may be wrong: the seam is settled
  // when its piece meets the rows asked for.
  settleWhile(text, [&](size_t s) { return toPixels(this->top(s)) <= bottom && toPixels(this->top(s + 1)) >= top; });
}

void ParagraphLayout::settleAll(const std::wstring& text, long textStart) {
  format_.textStart = textStart;
  settleWhile(text, [](size_t) { return true; });
}

void ParagraphLayout::settleWhile(const std::wstring& text, const std::function<bool(size_t)>& needed) {
  size_t ahead = kSettleAhead;
  for (;;) {
    const auto seam = std::find_if(seams_.begin(), seams_.end(), needed);
    if (seam == seams_.end()) return;
    const size_t s = *seam;
    const long before = lengths_.prefix(s);
    relay(context_, format_, text, s, s, 0, s + ahead);
    // Short pieces laid out again may come back as one: reach further.
    const auto next = std::lower_bound(seams_.begin(), seams_.end(), s);
    if (next != seams_.end() && lengths_.prefix(*next) <= before) ahead *= 2;
    else ahead = kSettleAhead;
  }
}

}  // namespace richedit
