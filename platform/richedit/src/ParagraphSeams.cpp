// A wrapped paragraph laid out again after an edit, as far as its lines
// move, and its seams settled where they are shown.
#include "ParagraphLayout.h"

#include <algorithm>
#include <functional>

#include "PangoMeasures.h"
#include "TextBreaks.h"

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
  const long length = static_cast<long>(text.size());
  const TextBreaks breaks(text, format.passwordChar);
  // Where old piece j ends in the new text.
  const auto oldEnd = [&](size_t j) { return lengths_.prefix(j + 1) + delta; };
  std::vector<Piece> fresh;
  std::vector<long> lengths;
  const auto emit = [&](long from, long to) {
    fresh.push_back(makePiece(context, format, text, from, to));
    lengths.push_back(to - from);
  };
  // Pieces over [from, to) cut at the line starts `starts` (all known), the
  // last one ending at `to`.
  const auto emitUpTo = [&](long from, long to, const std::vector<long>& starts) {
    while (to - from > limits_.longest) {
      const long cut = lineCut(breaks, format, text, starts, from, from + 1, to - 1);
      if (cut < 0) break;
      emit(from, cut);
      from = cut;
    }
    if (to > from) emit(from, to);
  };
  long start = lengths_.prefix(first);  // a line start of the new text
  size_t k = last;                      // the first old piece whose end is not yet decided
  size_t consumed = last;
  bool settled = true;
  long margin = limits_.usual;
  for (;;) {
    // The text from `start` is laid out a little past the next old end to
    // decide, or a bounded stretch of it when that end lies far off: the
    // lines of a long stretch without spaces cost Pango more per character
    // the longer the stretch.
    const long decideAt = oldEnd(k);
    const long windowEnd = std::min(length, std::min(decideAt, start + 2 * limits_.usual) + margin);
    long known = start;
    const std::vector<long> starts = lineStartsFrom(context, format, text, start, windowEnd, known);
    // The old ends up to `known` are decided: one that begins a line of
    // the new text lets the old pieces after it stand; one past the reach
    // that does not is where the laying out stops, at a seam.
    size_t j = k;
    bool met = false, seam = false;
    for (; j < pieces_.size(); ++j) {
      const long end = oldEnd(j);
      if (end > known) break;
      // What a deletion left of the edited pieces joins the next one rather
      // than stand as a piece too short.
      if (fresh.empty() && end - start < limits_.shortest && end != length) continue;
      if (end == length || std::binary_search(starts.begin(), starts.end(), end)) {
        met = true;
        break;
      }
      if (j >= reach) {
        seam = true;
        break;
      }
    }
    if (met) {
      emitUpTo(start, oldEnd(j), starts);
      consumed = j;
      break;
    }
    if (seam) {
      // The seam reaches over the next old piece too: its lines that may
      // be wrong then stand a piece below those the window decided, out of
      // a view that ends at the edited line. Reaching the paragraph's end,
      // it is no seam at all.
      consumed = j + 1 < pieces_.size() ? j + 1 : j;
      emitUpTo(start, oldEnd(consumed), starts);
      settled = oldEnd(consumed) == length;
      break;
    }
    // Undecided past `known`: the pieces the known line starts allow are
    // laid out, and the next window begins after them.
    const size_t before = fresh.size();
    for (;;) {
      const long cut = lineCut(breaks, format, text, starts, start, start + limits_.shortest, known);
      if (cut < 0) break;
      emit(start, cut);
      start = cut;
    }
    const bool progress = fresh.size() > before || j > k;
    k = j;
    margin = progress ? limits_.usual : 2 * margin;
  }
  // The seams in the numbering after the replacement: those laid out
  // again are gone, and the last new piece is one where the laying out
  // stopped short.
  const size_t replaced = consumed - first + 1;
  std::vector<size_t> seams;
  for (size_t s : seams_)
    if (s < first) seams.push_back(s);
  if (!settled && !fresh.empty()) seams.push_back(first + fresh.size() - 1);
  for (size_t s : seams_)
    if (s > consumed) seams.push_back(s - replaced + fresh.size());
  replacePieces(first, consumed, std::move(fresh), lengths);
  seams_ = std::move(seams);
  measure();
}

void ParagraphLayout::settleDown(const std::wstring& text, long top, long bottom, long textStart) {
  format_.textStart = textStart;
  // A seam's last two lines are those that may be wrong (the window's end
  // may have cut a word the line before the last would not hold whole): the
  // seam is settled when they meet the rows asked for. The lines above them
  // stand as a fresh layout's already, so a caret or a view above them
  // lays nothing out.
  settleWhile(text, [&](size_t s) { return unsureTop(s) >> 10 < bottom && toPixelsUp(this->top(s + 1)) > top; });
}

long ParagraphLayout::unsureTop(size_t s) const {
  const int lines = lineCount(s);
  PangoLayoutIter* it = pango_layout_get_iter(pieces_[s].layout);
  for (int k = 0; k < lines - 2; ++k) pango_layout_iter_next_line(it);
  int y0 = 0, y1 = 0;
  pango_layout_iter_get_line_yrange(it, &y0, &y1);
  pango_layout_iter_free(it);
  return top(s) + y0;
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
    if (next != seams_.end() && lengths_.prefix(*next) <= before) ahead = std::max<size_t>(1, 2 * ahead);
    else ahead = kSettleAhead;
  }
}

}  // namespace richedit
