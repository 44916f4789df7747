#include "ParagraphLayout.h"

#include <algorithm>
#include <cstring>
#include <cwctype>
#include <functional>
#include <tuple>

#include "FormatRuns.h"
#include "TextBreaks.h"
#include "TextUnits.h"
#include "crt/utf8.h"

namespace richedit {
namespace {

// Pango units to whole pixels, rounded, without the int the macro casts
// to: a line of a million characters is wider than an int of Pango units.
long toPixels(long units) { return (units + PANGO_SCALE / 2) >> 10; }
long toPixelsUp(long units) { return (units + PANGO_SCALE - 1) >> 10; }

void addRange(cairo_t* cr, double x0, double y0, double x1, double y1) {
  if (x1 > x0 && y1 > y0) cairo_rectangle(cr, x0, y0, x1 - x0, y1 - y0);
}

// Draws one layout at (x, y), the bytes [ia, ib) highlighted when ia < ib.
// The highlight spans each line's height, or [bandTop, bandBottom) when
// that band is not empty (a piece of a line as high as the whole line).
void drawLayout(cairo_t* cr, PangoLayout* layout, double x, double y, int ia, int ib, const DrawColors& colors,
                double bandTop = 0, double bandBottom = 0) {
  if (ia >= ib) {
    cairo_set_source_rgba(cr, colors.text[0], colors.text[1], colors.text[2], colors.text[3]);
    cairo_move_to(cr, x, y);
    pango_cairo_show_layout(cr, layout);
    cairo_new_path(cr);
    return;
  }
  PangoLayoutIter* it = pango_layout_get_iter(layout);
  do {
    PangoLayoutLine* line = pango_layout_iter_get_line_readonly(it);
    // Pango fills to the right edge of every line that ends before the
    // selection does, even one above where the selection starts: only the
    // lines the selection reaches are filled.
    if (ib <= line->start_index || ia >= line->start_index + line->length) continue;
    int y0 = 0, y1 = 0;
    pango_layout_iter_get_line_yrange(it, &y0, &y1);
    int* ranges = nullptr;
    int n = 0;
    pango_layout_line_get_x_ranges(line, ia, ib, &ranges, &n);
    const double top = bandBottom > bandTop ? bandTop : y + y0 / double(PANGO_SCALE);
    const double bottom = bandBottom > bandTop ? bandBottom : y + y1 / double(PANGO_SCALE);
    for (int k = 0; k < n; ++k)
      addRange(cr, x + ranges[2 * k] / double(PANGO_SCALE), top, x + ranges[2 * k + 1] / double(PANGO_SCALE), bottom);
    g_free(ranges);
  } while (pango_layout_iter_next_line(it));
  pango_layout_iter_free(it);
  cairo_path_t* area = cairo_copy_path(cr);
  cairo_set_source_rgba(cr, colors.highlight[0], colors.highlight[1], colors.highlight[2], colors.highlight[3]);
  cairo_fill(cr);
  cairo_set_source_rgba(cr, colors.text[0], colors.text[1], colors.text[2], colors.text[3]);
  cairo_move_to(cr, x, y);
  pango_cairo_show_layout(cr, layout);
  cairo_save(cr);
  cairo_new_path(cr);
  cairo_append_path(cr, area);
  cairo_clip(cr);
  cairo_set_source_rgba(cr, colors.highlightText[0], colors.highlightText[1], colors.highlightText[2],
                        colors.highlightText[3]);
  cairo_move_to(cr, x, y);
  pango_cairo_show_layout(cr, layout);
  cairo_restore(cr);
  cairo_path_destroy(area);
  cairo_new_path(cr);
}

// `base` with the same fonts and options, laying text out in the direction
// given rather than guessing it: kept on `base` for as long as it lives.
// Pango lays a layout out again whenever its context changes, so the
// direction is never switched on a context that layouts share.
PangoContext* directedContext(PangoContext* base, bool rtl) {
  static const char* const kKeys[] = {"richedit-ltr", "richedit-rtl"};
  const char* key = kKeys[rtl ? 1 : 0];
  if (auto* found = static_cast<PangoContext*>(g_object_get_data(G_OBJECT(base), key))) return found;
  PangoContext* twin = pango_font_map_create_context(pango_context_get_font_map(base));
  pango_cairo_context_set_font_options(twin, pango_cairo_context_get_font_options(base));
  pango_cairo_context_set_resolution(twin, pango_cairo_context_get_resolution(base));
  pango_context_set_language(twin, pango_context_get_language(base));
  pango_context_set_matrix(twin, pango_context_get_matrix(base));
  pango_context_set_round_glyph_positions(twin, pango_context_get_round_glyph_positions(base));
  pango_context_set_font_description(twin, pango_context_get_font_description(base));
  pango_context_set_base_dir(twin, rtl ? PANGO_DIRECTION_RTL : PANGO_DIRECTION_LTR);
  g_object_set_data_full(G_OBJECT(base), key, twin, g_object_unref);
  return twin;
}

// The direction of the first strong character of `text` and where the
// stretch that held it ends; left to right and the text's end when none.
std::pair<bool, long> firstStrongDirection(const std::wstring& text) {
  constexpr long kChunk = 64;
  const long length = static_cast<long>(text.size());
  for (long from = 0; from < length; from += kChunk) {
    const long to = std::min(length, from + kChunk);
    const std::string utf8 =
        crt::WideToUtf8(std::wstring_view(text).substr(static_cast<size_t>(from), static_cast<size_t>(to - from)));
    const PangoDirection dir = pango_find_base_dir(utf8.data(), static_cast<int>(utf8.size()));
    if (dir != PANGO_DIRECTION_NEUTRAL) return {dir == PANGO_DIRECTION_RTL, to};
  }
  return {false, length};
}

// The direction a character sets (neutral when it sets none).
PangoDirection strongDirection(wchar_t ch) {
  char utf8[8];
  const int bytes = g_unichar_to_utf8(static_cast<gunichar>(ch), utf8);
  return pango_find_base_dir(utf8, bytes);
}

// The runs' formats over the piece [from, to) of the paragraph, as Pango
// attributes over the piece's UTF-8 text. Runs count the text's
// characters: a composition in the paragraph moves those after it along
// and takes the format of the character before it, as typed text would.
void addRunAttributes(PangoAttrList* list, const LayoutFormat& format, const std::string& utf8, long from, long to) {
  const auto& runs = format.runs->runs();
  if (runs.size() == 1 && runs.front().format.mask == 0) return;  // plain all through
  const auto shown = [&](long textOffset) {
    const long offset = textOffset - format.textStart;
    return format.compositionAt >= 0 && offset >= format.compositionAt ? offset + format.compositionLength : offset;
  };
  const char* t = utf8.c_str();
  long at = 0;
  for (const FormatRun& run : runs) {
    const long a = std::max(shown(at), from), b = std::min(shown(at + run.length), to);
    at += run.length;
    if (b <= from) continue;
    if (a >= to) break;
    if (a >= b || run.format.mask == 0) continue;
    const guint start = static_cast<guint>(g_utf8_offset_to_pointer(t, a - from) - t);
    const guint end = static_cast<guint>(g_utf8_offset_to_pointer(t, b - from) - t);
    const CHARFORMAT2W f = effectiveFormat(run.format, *format.base);
    auto add = [&](PangoAttribute* attr) {
      attr->start_index = start;
      attr->end_index = end;
      pango_attr_list_insert(list, attr);
    };
    PangoFontDescription* desc = fontOfCharFormat(f);
    add(pango_attr_font_desc_new(desc));
    pango_font_description_free(desc);
    if (run.format.mask & CFM_UNDERLINE)
      add(pango_attr_underline_new((f.dwEffects & CFE_UNDERLINE) ? PANGO_UNDERLINE_SINGLE : PANGO_UNDERLINE_NONE));
    if (run.format.mask & CFM_STRIKEOUT) add(pango_attr_strikethrough_new((f.dwEffects & CFE_STRIKEOUT) != 0));
    if ((run.format.mask & CFM_COLOR) && !(f.dwEffects & CFE_AUTOCOLOR)) {
      const COLORREF c = f.crTextColor;
      add(pango_attr_foreground_new(static_cast<guint16>((c & 0xFF) * 257),
                                    static_cast<guint16>(((c >> 8) & 0xFF) * 257),
                                    static_cast<guint16>(((c >> 16) & 0xFF) * 257)));
    }
  }
}

// The composition's part of the piece [from, to), underlined as the input
// methods' own fields show it.
void addCompositionUnderline(PangoAttrList* list, const LayoutFormat& format, const std::string& utf8, long from,
                             long to) {
  if (format.compositionAt < 0) return;
  const long a = std::max(from, format.compositionAt);
  const long b = std::min(to, format.compositionAt + format.compositionLength);
  if (a >= b) return;
  const char* t = utf8.c_str();
  PangoAttribute* attr = pango_attr_underline_new(PANGO_UNDERLINE_SINGLE);
  attr->start_index = static_cast<guint>(g_utf8_offset_to_pointer(t, a - from) - t);
  attr->end_index = static_cast<guint>(g_utf8_offset_to_pointer(t, b - from) - t);
  pango_attr_list_insert(list, attr);
}

}  // namespace

ParagraphLayout::~ParagraphLayout() { releaseAll(); }

ParagraphLayout::ParagraphLayout(ParagraphLayout&& other) noexcept { *this = std::move(other); }

ParagraphLayout& ParagraphLayout::operator=(ParagraphLayout&& other) noexcept {
  if (this == &other) return *this;
  releaseAll();
  pieces_ = std::move(other.pieces_);
  other.pieces_.clear();
  lengths_ = std::move(other.lengths_);
  extents_ = std::move(other.extents_);
  baseline_ = other.baseline_;
  width_ = other.width_;
  height_ = other.height_;
  limits_ = other.limits_;
  lineUnits_ = other.lineUnits_;
  pieced_ = other.pieced_;
  wrapped_ = other.wrapped_;
  seams_ = std::move(other.seams_);
  other.seams_.clear();
  context_ = other.context_;
  format_ = other.format_;
  rtl_ = other.rtl_;
  strongEnd_ = other.strongEnd_;
  return *this;
}

void ParagraphLayout::release(Piece& piece) {
  if (piece.layout) g_object_unref(piece.layout);
  piece.layout = nullptr;
}

void ParagraphLayout::releaseAll() {
  for (auto& piece : pieces_) release(piece);
  pieces_.clear();
}

ParagraphLayout::Piece ParagraphLayout::makePiece(PangoContext* context, const LayoutFormat& format,
                                                  const std::wstring& text, long from, long to, bool rtl) {
  Piece piece;
  piece.layout = pango_layout_new(directedContext(context, rtl));
  PangoLayout* layout = piece.layout;
  // Every piece in the paragraph's direction, whatever it begins with.
  pango_layout_set_auto_dir(layout, FALSE);
  pango_layout_set_font_description(layout, format.font);
  PangoAttrList* list = pango_attr_list_new();
  if (format.underline) pango_attr_list_insert(list, pango_attr_underline_new(PANGO_UNDERLINE_SINGLE));
  if (format.strikeOut) pango_attr_list_insert(list, pango_attr_strikethrough_new(TRUE));
  // A word broken at the edge shows no hyphen: an edit field shows only
  // what is typed (and a piece's last line could not know to draw one).
  pango_attr_list_insert(list, pango_attr_insert_hyphens_new(FALSE));
  const size_t count = static_cast<size_t>(to - from);
  const std::string utf8 = format.passwordChar
                               ? crt::WideToUtf8(std::wstring(count, format.passwordChar))
                               : crt::WideToUtf8(std::wstring_view(text).substr(static_cast<size_t>(from), count));
  if (format.runs && format.base && !format.passwordChar) addRunAttributes(list, format, utf8, from, to);
  addCompositionUnderline(list, format, utf8, from, to);
  pango_layout_set_attributes(layout, list);
  pango_attr_list_unref(list);
  if (format.wrapWidth > 0) {
    pango_layout_set_width(layout, format.wrapWidth * PANGO_SCALE);
    pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
    // Alignment is mirrored in a right-to-left paragraph: "left" is
    // where its lines begin.
    const bool toRight = format.alignment == 2 ? !rtl : rtl;
    pango_layout_set_alignment(layout, format.alignment == 3 ? PANGO_ALIGN_CENTER
                                       : toRight             ? PANGO_ALIGN_RIGHT
                                                             : PANGO_ALIGN_LEFT);
  }
  pango_layout_set_text(layout, utf8.data(), static_cast<int>(utf8.size()));
  PangoRectangle logical;
  pango_layout_get_extents(layout, nullptr, &logical);
  piece.width = logical.width;
  piece.height = logical.height;
  piece.baseline = pango_layout_get_baseline(layout);
  return piece;
}

void ParagraphLayout::layOut(PangoContext* context, const LayoutFormat& format, const std::wstring& text) {
  releaseAll();
  context_ = context;
  format_ = format;
  seams_.clear();
  decideDirection(format, text);
  const long length = static_cast<long>(text.size());
  wrapped_ = format.wrapWidth > 0;
  pieced_ = length > limits_.longest;
  std::vector<long> lengths;
  if (!pieced_) {
    pieces_.push_back(makePiece(context, format, text, 0, length));
    lengths.push_back(length);
  } else if (wrapped_) {
    cutAtLines(context, format, text, 0, length, true, pieces_, lengths);
  } else {
    pieces_ = cut(context, format, text, 0, length, lengths);
  }
  std::vector<long> extents;
  for (const Piece& piece : pieces_) extents.push_back(wrapped_ ? piece.height : piece.width);
  lengths_.assign(lengths);
  extents_.assign(extents);
  measure();
}

void ParagraphLayout::edit(PangoContext* context, const LayoutFormat& format, const std::wstring& text, long offset,
                           long removed, long inserted) {
  if (!pieced_ || wrapped_ != (format.wrapWidth > 0) || static_cast<long>(text.size()) <= limits_.longest) {
    layOut(context, format, text);
    return;
  }
  // An edit in the text that decided the direction may turn it, and with
  // it every piece.
  if (offset < strongEnd_ && decideDirection(format, text)) {
    layOut(context, format, text);
    return;
  }
  context_ = context;
  format_ = format;
  if (wrapped_) {
    editWrapped(context, format, text, offset, removed, inserted);
    return;
  }
  // The piece before the change joins in: a mark typed at the start of a
  // piece belongs to the cluster that ends the one before. So does the
  // piece after the removed text, whose first character gets a new left
  // neighbour.
  size_t first = pieceAt(offset > 0 ? offset - 1 : 0);
  size_t last = pieceAt(offset + removed);
  long from = lengths_.prefix(first);
  long to = lengths_.prefix(last + 1) - removed + inserted;
  if (to - from < limits_.shortest) {
    if (last + 1 < pieces_.size()) to += lengths_.value(++last);
    else if (first > 0) from -= lengths_.value(--first);
  }
  std::vector<long> lengths;
  std::vector<Piece> fresh = cut(context, format, text, from, to, lengths);
  replacePieces(first, last, std::move(fresh), lengths);
  measure();
}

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

bool ParagraphLayout::decideDirection(const LayoutFormat& format, const std::wstring& text) {
  const bool before = rtl_;
  if (format.passwordChar) {
    rtl_ = false;
    strongEnd_ = static_cast<long>(text.size());
  } else {
    std::tie(rtl_, strongEnd_) = firstStrongDirection(text);
  }
  return rtl_ != before;
}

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
    ++last;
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

void ParagraphLayout::cutAtLines(PangoContext* context, const LayoutFormat& format, const std::wstring& text, long from,
                                 long to, bool toIsLineStart, std::vector<Piece>& pieces,
                                 std::vector<long>& lengths) const {
  const TextBreaks breaks(text, format.passwordChar);
  for (long start = from; start < to;) {
    long end = to;
    // A window of text from a line start wraps as the whole paragraph
    // does, except its last line, which the window's end may cut short and
    // so also move that line's start. A piece ends at a line start before.
    for (long window = 2 * limits_.longest; to - start > limits_.longest; window *= 2) {
      const long windowEnd = std::min(to, start + window);
      Piece probe = makePiece(context, format, text, start, windowEnd);
      const int lines = pango_layout_get_line_count(probe.layout);
      const int usable = windowEnd == to && toIsLineStart ? lines - 1 : lines - 2;
      const char* t = pango_layout_get_text(probe.layout);
      long best = -1;
      bool bestKeeps = false;
      for (int k = 1; k <= usable; ++k) {
        const PangoLayoutLine* line = pango_layout_get_line_readonly(probe.layout, k);
        const long at = start + g_utf8_pointer_to_offset(t, t + line->start_index);
        if (best >= 0 && at - start > limits_.longest) break;
        // A line may begin with a mark that belongs to the space before it;
        // a piece may not, or it would shape the mark alone.
        if (!breaks.isCaretStop(at)) continue;
        // A line start where the text runs in the paragraph's direction
        // either side is taken before any other.
        const bool keeps = cutKeepsDirection(format, text, at);
        if (best < 0 || (keeps && !bestKeeps) ||
            (keeps == bestKeeps && std::abs(at - start - limits_.usual) < std::abs(best - start - limits_.usual))) {
          best = at;
          bestKeeps = keeps;
        }
      }
      release(probe);
      if (best > start) {
        end = best;
        break;
      }
      if (windowEnd == to) break;  // no line start to cut at: the rest stays whole
    }
    pieces.push_back(makePiece(context, format, text, start, end));
    lengths.push_back(end - start);
    start = end;
  }
}

bool ParagraphLayout::lineStartsAt(PangoContext* context, const LayoutFormat& format, const std::wstring& text,
                                   long from, long at) const {
  const long length = static_cast<long>(text.size());
  // Whether a line starts at `at` is settled by the word there, which ends
  // on the line after it: the window reaches past that line's start.
  for (long window = 2 * limits_.longest;; window *= 2) {
    const long windowEnd = std::min(length, at + window);
    Piece probe = makePiece(context, format, text, from, windowEnd);
    const char* t = pango_layout_get_text(probe.layout);
    bool starts = false, settled = windowEnd == length;
    for (int k = 1; k < pango_layout_get_line_count(probe.layout); ++k) {
      const PangoLayoutLine* line = pango_layout_get_line_readonly(probe.layout, k);
      const long start = from + g_utf8_pointer_to_offset(t, t + line->start_index);
      if (start == at) starts = true;
      if (start > at && k < pango_layout_get_line_count(probe.layout) - 1) settled = true;
    }
    release(probe);
    if (settled) return starts;
  }
}

void ParagraphLayout::replacePieces(size_t first, size_t last, std::vector<Piece> pieces,
                                    const std::vector<long>& lengths) {
  for (size_t i = first; i <= last; ++i) release(pieces_[i]);
  auto extentOf = [this](const Piece& piece) { return long{wrapped_ ? piece.height : piece.width}; };
  if (pieces.size() == last - first + 1) {
    // The usual keystroke: as many pieces as before, so the running totals
    // change in place.
    for (size_t k = 0; k < pieces.size(); ++k) {
      pieces_[first + k] = pieces[k];
      lengths_.set(first + k, lengths[k]);
      extents_.set(first + k, extentOf(pieces[k]));
    }
    return;
  }
  std::vector<long> allLengths;
  allLengths.reserve(pieces_.size() + pieces.size());
  for (size_t i = 0; i < first; ++i) allLengths.push_back(lengths_.value(i));
  allLengths.insert(allLengths.end(), lengths.begin(), lengths.end());
  for (size_t i = last + 1; i < pieces_.size(); ++i) allLengths.push_back(lengths_.value(i));
  pieces_.erase(pieces_.begin() + static_cast<long>(first), pieces_.begin() + static_cast<long>(last) + 1);
  pieces_.insert(pieces_.begin() + static_cast<long>(first), pieces.begin(), pieces.end());
  std::vector<long> extents;
  extents.reserve(pieces_.size());
  for (const Piece& piece : pieces_) extents.push_back(extentOf(piece));
  lengths_.assign(allLengths);
  extents_.assign(extents);
}

void ParagraphLayout::measure() {
  if (!pieced_) {
    PangoRectangle logical;
    pango_layout_get_pixel_extents(pieces_[0].layout, nullptr, &logical);
    width_ = logical.width;
    height_ = logical.height;
    baseline_ = pieces_[0].baseline;
    return;
  }
  if (wrapped_) {
    int widest = 0;
    for (const Piece& piece : pieces_) widest = std::max(widest, piece.width);
    width_ = static_cast<int>(toPixelsUp(widest));
    height_ = static_cast<int>(toPixelsUp(extents_.total()));
    return;
  }
  int above = 0, below = 0;
  for (const Piece& piece : pieces_) {
    above = std::max(above, piece.baseline);
    below = std::max(below, piece.height - piece.baseline);
  }
  baseline_ = above;
  lineUnits_ = above + below;
  width_ = static_cast<int>(toPixelsUp(extents_.total()));
  height_ = static_cast<int>(toPixelsUp(lineUnits_));
}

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

void ParagraphLayout::draw(cairo_t* cr, double x, double y, const Clip& clip, long selStart, long selEnd,
                           const DrawColors& colors) const {
  size_t i = 0;
  // Side by side and right to left, the pieces go leftwards from the clip's
  // right edge.
  const bool leftwards = pieced_ && !wrapped_ && rtl_;
  if (pieced_) {
    const double from = wrapped_    ? clip.top - y
                        : leftwards ? x + static_cast<double>(extents_.total()) / PANGO_SCALE - clip.right
                                    : clip.left - x;
    i = extents_.find(std::max(0L, static_cast<long>(from * PANGO_SCALE)));
  }
  for (; i < pieces_.size(); ++i) {
    const double px = x + static_cast<double>(left(i)) / PANGO_SCALE;
    const double py = y + static_cast<double>(top(i)) / PANGO_SCALE;
    if (pieced_ && (wrapped_    ? py >= clip.bottom
                    : leftwards ? px + static_cast<double>(pieces_[i].width) / PANGO_SCALE <= clip.left
                                : px >= clip.right))
      break;
    const long start = lengths_.prefix(i);
    const long length = lengths_.value(i);
    const long a = std::clamp(selStart - start, 0L, length);
    const long b = std::clamp(selEnd - start, 0L, length);
    int ia = a < b ? byteIndex(i, a) : 0;
    int ib = a < b ? byteIndex(i, b) : 0;
    if (a < b && wrapped_) {
      // A selection that goes on past a piece's edge inside the paragraph
      // fills to the edge of the line there, as on the whole paragraph.
      if (selStart < start && i > 0) ia = -1;
      if (selEnd > start + length && i + 1 < pieces_.size()) ++ib;
    }
    if (pieced_ && !wrapped_) {
      // Every piece is highlighted as high as the line they make together.
      drawLayout(cr, pieces_[i].layout, px, py, ia, ib, colors, y, y + static_cast<double>(lineUnits_) / PANGO_SCALE);
    } else {
      drawLayout(cr, pieces_[i].layout, px, py, ia, ib, colors);
    }
  }
}

}  // namespace richedit
