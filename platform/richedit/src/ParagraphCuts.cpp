// Where a long paragraph is cut into pieces: side by side, never inside a
// run of the other direction; wrapped, at the whole paragraph's line starts.
#include "ParagraphLayout.h"

#include <algorithm>
#include <cstdlib>
#include <cwctype>

#include "PangoMeasures.h"
#include "TextBreaks.h"

namespace richedit {

bool ParagraphLayout::cutKeepsDirection(const LayoutFormat& format, const std::wstring& text, long at) const {
  if (format.passwordChar) return true;
  const PangoDirection want = rtl_ ? PANGO_DIRECTION_RTL : PANGO_DIRECTION_LTR;
  const auto strongIs = [&](long p) {
    return p >= 0 && p < static_cast<long>(text.size()) && strongDirection(text[static_cast<size_t>(p)]) == want;
  };
  // The spaces before a cut take their font and direction from the letters
  // either side: those must be the paragraph's own.
  long before = at - 1;
  while (before >= 0 && iswspace(text[static_cast<size_t>(before)])) --before;
  return strongIs(before) && strongIs(at);
}

std::vector<ParagraphLayout::Piece> ParagraphLayout::cut(PangoContext* context, const LayoutFormat& format,
                                                         const std::wstring& text, long from, long to,
                                                         std::vector<long>& lengths) const {
  const TextBreaks breaks(text, format.passwordChar);
  std::vector<Piece> pieces;
  // How far a search for the end of a run of the other direction has
  // found none of the paragraph's letters: searched once per cut.
  long plainUntil = from;
  for (long start = from; start < to;) {
    long end = to;
    if (to - start > limits_.longest) {
      const std::vector<long> places = breaks.cutsNear(start + limits_.usual, start + limits_.shortest,
                                                       std::min(to - limits_.shortest, start + limits_.longest));
      end = cutPlace(context, format, text, places);
      if (end < 0) end = pastOtherRun(context, format, text, breaks, start, to, plainUntil);
      if (end < 0) end = anyCut(context, format, text, places, to);
    }
    pieces.push_back(makePiece(context, format, text, start, end));
    lengths.push_back(end - start);
    start = end;
  }
  return pieces;
}

long ParagraphLayout::cutPlace(PangoContext* context, const LayoutFormat& format, const std::wstring& text,
                               const std::vector<long>& places) const {
  // Letters may kern or join across a cut: a place is taken where the two
  // sides measure as much apart as together. Only places where the text
  // runs in the paragraph's direction either side are tried (a cheap
  // test), so a cut never falls inside a run of the other direction,
  // whose halves would stand in swapped order.
  size_t measured = 0;
  for (long place : places) {
    if (!cutKeepsDirection(format, text, place)) continue;
    if (shapesApart(context, format, text, place)) return place;
    if (++measured == kShapeTries) break;
  }
  return -1;
}

long ParagraphLayout::pastOtherRun(PangoContext* context, const LayoutFormat& format, const std::wstring& text,
                                   const TextBreaks& breaks, long start, long to, long& plainUntil) const {
  if (format.passwordChar) return -1;
  const long windowEnd = std::min(to, start + limits_.longest);
  // Only a run of letters of the other direction is worth a longer piece:
  // numbers and neutrals alone are cut as before.
  bool other = false;
  for (long p = start + limits_.shortest; p < windowEnd && !other; ++p)
    other = strongDirection(text[static_cast<size_t>(p)]) == (rtl_ ? PANGO_DIRECTION_LTR : PANGO_DIRECTION_RTL);
  if (!other) return -1;
  // The run ends at the next letter of the paragraph's direction. A run
  // longer than kLongestRun is cut inside after all: a piece that long
  // would cost every key typed in it.
  const PangoDirection own = rtl_ ? PANGO_DIRECTION_RTL : PANGO_DIRECTION_LTR;
  const long farthest = std::min(to, start + kLongestRun);
  long q = std::max(windowEnd, plainUntil);
  while (q < farthest && strongDirection(text[static_cast<size_t>(q)]) != own) ++q;
  plainUntil = q;  // no letter of the paragraph's direction in [windowEnd, q)
  if (q >= farthest) return -1;
  const long place = cutPlace(context, format, text, breaks.cutsNear(q, q, std::min(to - 1, q + limits_.longest)));
  if (place < 0) return -1;
  // What would be left after it is too short to stand alone.
  return to - place < limits_.shortest ? to : place;
}

long ParagraphLayout::anyCut(PangoContext* context, const LayoutFormat& format, const std::wstring& text,
                             const std::vector<long>& places, long to) const {
  for (size_t k = 0; k < places.size() && k < kShapeTries; ++k)
    if (shapesApart(context, format, text, places[k])) return places[k];
  // A cluster longer than a piece is not cut: the rest stays whole.
  return places.empty() ? to : places.front();
}

bool ParagraphLayout::shapesApart(PangoContext* context, const LayoutFormat& format, const std::wstring& text,
                                  long at) const {
  constexpr long kReach = 3;  // the longest ligatures join three letters
  const long from = std::max(0L, at - kReach);
  const long to = std::min(static_cast<long>(text.size()), at + kReach);
  Piece both = makePiece(context, format, text, from, to);
  Piece before = makePiece(context, format, text, from, at);
  Piece after = makePiece(context, format, text, at, to);
  const bool apart = both.width == before.width + after.width;
  release(both);
  release(before);
  release(after);
  return apart;
}

void ParagraphLayout::cutAtLines(PangoContext* context, const LayoutFormat& format, const std::wstring& text,
                                 std::vector<Piece>& pieces, std::vector<long>& lengths) const {
  const TextBreaks breaks(text, format.passwordChar);
  const long length = static_cast<long>(text.size());
  const auto emit = [&](long from, long to) {
    pieces.push_back(makePiece(context, format, text, from, to));
    lengths.push_back(to - from);
  };
  long start = 0;
  for (long window = 2 * limits_.longest; start < length;) {
    if (length - start <= limits_.longest) {
      emit(start, length);
      break;
    }
    // A window of text from a line start wraps as the whole paragraph
    // does but for its last lines: the pieces end at the line starts it
    // settles, as many as it settles every place a piece could end at.
    const long windowEnd = std::min(length, start + window);
    long known = start;
    const std::vector<long> starts = lineStartsFrom(context, format, text, start, windowEnd, known);
    const size_t before = pieces.size();
    while (length - start > limits_.longest && (known - start >= limits_.longest || known == length)) {
      const long cut = lineCut(breaks, format, text, starts, start, start + 1, std::min(known, length - 1));
      if (cut < 0) break;
      emit(start, cut);
      start = cut;
    }
    if (pieces.size() > before) {
      window = 2 * limits_.longest;
      continue;
    }
    if (windowEnd == length) {  // no line start to cut at: the rest stays whole
      emit(start, length);
      break;
    }
    window *= 2;
  }
}

std::vector<long> ParagraphLayout::lineStartsFrom(PangoContext* context, const LayoutFormat& format,
                                                  const std::wstring& text, long from, long to, long& known) const {
  const long length = static_cast<long>(text.size());
  Piece probe = makePiece(context, format, text, from, to);
  const int lines = pango_layout_get_line_count(probe.layout);
  // The window's end may cut its last line short, and so move that line's
  // start: the starts before it are the whole paragraph's.
  const int usable = to == length ? lines - 1 : lines - 2;
  const char* t = pango_layout_get_text(probe.layout);
  std::vector<long> starts;
  for (int k = 1; k <= usable; ++k) {
    const PangoLayoutLine* line = pango_layout_get_line_readonly(probe.layout, k);
    starts.push_back(from + g_utf8_pointer_to_offset(t, t + line->start_index));
  }
  release(probe);
  known = to == length ? length : starts.empty() ? from : starts.back();
  return starts;
}

long ParagraphLayout::lineCut(const TextBreaks& breaks, const LayoutFormat& format, const std::wstring& text,
                              const std::vector<long>& starts, long from, long low, long high) const {
  long best = -1;
  bool bestKeeps = false;
  for (auto it = std::lower_bound(starts.begin(), starts.end(), low); it != starts.end() && *it <= high; ++it) {
    const long at = *it;
    if (best >= 0 && at - from > limits_.longest) break;
    // A line may begin with a mark that belongs to the space before it;
    // a piece may not, or it would shape the mark alone.
    if (!breaks.isCaretStop(at)) continue;
    // A line start where the text runs in the paragraph's direction either
    // side is taken before any other, then the one nearest the usual length.
    const bool keeps = cutKeepsDirection(format, text, at);
    if (best < 0 || (keeps && !bestKeeps) ||
        (keeps == bestKeeps && std::abs(at - from - limits_.usual) < std::abs(best - from - limits_.usual))) {
      best = at;
      bestKeeps = keeps;
    }
  }
  return best;
}

}  // namespace richedit
