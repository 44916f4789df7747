#include "ParagraphLayout.h"

#include <algorithm>
#include <cwctype>

#include "TextBreaks.h"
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
void drawLayout(cairo_t* cr, PangoLayout* layout, double x, double y, int ia, int ib, const DrawColors& colors) {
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
    int y0 = 0, y1 = 0;
    pango_layout_iter_get_line_yrange(it, &y0, &y1);
    int* ranges = nullptr;
    int n = 0;
    pango_layout_line_get_x_ranges(line, ia, ib, &ranges, &n);
    for (int k = 0; k < n; ++k)
      addRange(cr, x + ranges[2 * k] / double(PANGO_SCALE), y + y0 / double(PANGO_SCALE),
               x + ranges[2 * k + 1] / double(PANGO_SCALE), y + y1 / double(PANGO_SCALE));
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

}  // namespace

ParagraphLayout::~ParagraphLayout() { releaseAll(); }

ParagraphLayout::ParagraphLayout(ParagraphLayout&& other) noexcept { *this = std::move(other); }

ParagraphLayout& ParagraphLayout::operator=(ParagraphLayout&& other) noexcept {
  if (this == &other) return *this;
  releaseAll();
  pieces_ = std::move(other.pieces_);
  other.pieces_.clear();
  lengths_ = std::move(other.lengths_);
  lefts_ = std::move(other.lefts_);
  baseline_ = other.baseline_;
  width_ = other.width_;
  height_ = other.height_;
  pieced_ = other.pieced_;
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
                                                  const std::wstring& text, long from, long to) {
  Piece piece;
  piece.layout = pango_layout_new(context);
  PangoLayout* layout = piece.layout;
  pango_layout_set_font_description(layout, format.font);
  if (format.underline || format.strikeOut) {
    PangoAttrList* list = pango_attr_list_new();
    if (format.underline) pango_attr_list_insert(list, pango_attr_underline_new(PANGO_UNDERLINE_SINGLE));
    if (format.strikeOut) pango_attr_list_insert(list, pango_attr_strikethrough_new(TRUE));
    pango_layout_set_attributes(layout, list);
    pango_attr_list_unref(list);
  }
  if (format.wrapWidth > 0) {
    pango_layout_set_width(layout, format.wrapWidth * PANGO_SCALE);
    pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
    pango_layout_set_alignment(layout, format.alignment == 3   ? PANGO_ALIGN_CENTER
                                       : format.alignment == 2 ? PANGO_ALIGN_RIGHT
                                                               : PANGO_ALIGN_LEFT);
  }
  const size_t count = static_cast<size_t>(to - from);
  const std::string utf8 = format.passwordChar
                               ? crt::WideToUtf8(std::wstring(count, format.passwordChar))
                               : crt::WideToUtf8(std::wstring_view(text).substr(static_cast<size_t>(from), count));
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
  const long length = static_cast<long>(text.size());
  pieced_ = format.wrapWidth <= 0 && length > kMaxPiece;
  std::vector<long> lengths;
  if (pieced_) {
    pieces_ = cut(context, format, text, 0, length, lengths);
  } else {
    pieces_.push_back(makePiece(context, format, text, 0, length));
    lengths.push_back(length);
  }
  std::vector<long> widths;
  for (const Piece& piece : pieces_) widths.push_back(piece.width);
  lengths_.assign(lengths);
  lefts_.assign(widths);
  measure();
}

void ParagraphLayout::edit(PangoContext* context, const LayoutFormat& format, const std::wstring& text, long offset,
                           long removed, long inserted) {
  if (!pieced_ || format.wrapWidth > 0 || static_cast<long>(text.size()) <= kMaxPiece) {
    layOut(context, format, text);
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
  if (to - from < kMinPiece) {
    if (last + 1 < pieces_.size()) to += lengths_.value(++last);
    else if (first > 0) from -= lengths_.value(--first);
  }
  std::vector<long> lengths;
  std::vector<Piece> fresh = cut(context, format, text, from, to, lengths);
  replacePieces(first, last, std::move(fresh), lengths);
  measure();
}

std::vector<ParagraphLayout::Piece> ParagraphLayout::cut(PangoContext* context, const LayoutFormat& format,
                                                         const std::wstring& text, long from, long to,
                                                         std::vector<long>& lengths) const {
  const TextBreaks breaks(text, format.passwordChar);
  std::vector<Piece> pieces;
  for (long start = from; start < to;) {
    long end = to;
    if (to - start > kMaxPiece) {
      const long at = breaks.cutNear(start + kPieceLength, start + kMinPiece, std::min(to - kMinPiece, start + kMaxPiece));
      // A cluster longer than a piece is not cut: the rest stays whole.
      if (at > start) end = at;
    }
    pieces.push_back(makePiece(context, format, text, start, end));
    lengths.push_back(end - start);
    start = end;
  }
  return pieces;
}

void ParagraphLayout::replacePieces(size_t first, size_t last, std::vector<Piece> pieces,
                                    const std::vector<long>& lengths) {
  for (size_t i = first; i <= last; ++i) release(pieces_[i]);
  if (pieces.size() == last - first + 1) {
    // The usual keystroke: as many pieces as before, so the running totals
    // change in place.
    for (size_t k = 0; k < pieces.size(); ++k) {
      pieces_[first + k] = pieces[k];
      lengths_.set(first + k, lengths[k]);
      lefts_.set(first + k, pieces[k].width);
    }
    return;
  }
  pieces_.erase(pieces_.begin() + static_cast<long>(first), pieces_.begin() + static_cast<long>(last) + 1);
  pieces_.insert(pieces_.begin() + static_cast<long>(first), pieces.begin(), pieces.end());
  std::vector<long> allLengths, widths;
  allLengths.reserve(pieces_.size());
  widths.reserve(pieces_.size());
  for (size_t i = 0; i < pieces_.size(); ++i) {
    const bool isNew = i >= first && i < first + pieces.size();
    allLengths.push_back(isNew ? lengths[i - first]
                               : lengths_.value(i < first ? i : i - pieces.size() + (last - first + 1)));
    widths.push_back(pieces_[i].width);
  }
  lengths_.assign(allLengths);
  lefts_.assign(widths);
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
  int above = 0, below = 0;
  for (const Piece& piece : pieces_) {
    above = std::max(above, piece.baseline);
    below = std::max(below, piece.height - piece.baseline);
  }
  baseline_ = above;
  width_ = static_cast<int>(toPixelsUp(lefts_.total()));
  height_ = static_cast<int>(toPixelsUp(above + below));
}

int ParagraphLayout::byteIndex(size_t i, long offset) const {
  const char* t = pango_layout_get_text(pieces_[i].layout);
  return static_cast<int>(g_utf8_offset_to_pointer(t, offset) - t);
}

long ParagraphLayout::charOffset(size_t i, int index) const {
  const char* t = pango_layout_get_text(pieces_[i].layout);
  return g_utf8_pointer_to_offset(t, t + index);
}

CaretBox ParagraphLayout::caretAt(long offset) const {
  const size_t i = pieceAt(offset);
  PangoRectangle strong;
  pango_layout_get_cursor_pos(pieces_[i].layout, byteIndex(i, offset - lengths_.prefix(i)), &strong, nullptr);
  CaretBox box;
  box.x = static_cast<int>(toPixels(lefts_.prefix(i) + strong.x));
  box.y = static_cast<int>(toPixels(drop(i) + strong.y));
  box.height = strong.height > 0 ? static_cast<int>(toPixels(strong.height)) : 0;
  return box;
}

long ParagraphLayout::hit(long x, long y) const {
  long localX = x * PANGO_SCALE;
  long localY = y * PANGO_SCALE;
  size_t i = 0;
  if (pieced_) {
    i = lefts_.find(localX);
    localX = std::clamp(localX - lefts_.prefix(i), -1L * PANGO_SCALE, long{pieces_[i].width} + PANGO_SCALE);
    localY = std::clamp(localY - drop(i), 0L, std::max(0L, long{pieces_[i].height} - 1));
  }
  int index = 0, trailing = 0;
  pango_layout_xy_to_index(pieces_[i].layout, static_cast<int>(localX), static_cast<int>(localY), &index, &trailing);
  return lengths_.prefix(i) + std::min(charOffset(i, index) + trailing, lengths_.value(i));
}

std::pair<long, long> ParagraphLayout::visualLine(const std::wstring& text, long offset) const {
  // A line that is cut into pieces is never wrapped: it is one line.
  if (pieced_) return {0, static_cast<long>(text.size())};
  PangoLayout* layout = pieces_[0].layout;
  int line = 0, x = 0;
  pango_layout_index_to_line_x(layout, byteIndex(0, offset), FALSE, &line, &x);
  PangoLayoutLine* l = pango_layout_get_line_readonly(layout, line);
  const long first = charOffset(0, l->start_index);
  long end = charOffset(0, l->start_index + l->length);
  const bool last = line == pango_layout_get_line_count(layout) - 1;
  if (!last && end > first && iswspace(text[static_cast<size_t>(end - 1)])) --end;
  return {first, end};
}

void ParagraphLayout::draw(cairo_t* cr, double x, double y, double clipLeft, double clipRight, long selStart,
                           long selEnd, const DrawColors& colors) const {
  const long fromUnits = static_cast<long>((clipLeft - x) * PANGO_SCALE);
  for (size_t i = pieced_ ? lefts_.find(std::max(0L, fromUnits)) : 0; i < pieces_.size(); ++i) {
    const double left = x + static_cast<double>(lefts_.prefix(i)) / PANGO_SCALE;
    if (pieced_ && left >= clipRight) break;
    const long start = lengths_.prefix(i);
    const long a = std::clamp(selStart - start, 0L, lengths_.value(i));
    const long b = std::clamp(selEnd - start, 0L, lengths_.value(i));
    const int ia = a < b ? byteIndex(i, a) : 0;
    const int ib = a < b ? byteIndex(i, b) : 0;
    drawLayout(cr, pieces_[i].layout, left, y + static_cast<double>(drop(i)) / PANGO_SCALE, ia, ib, colors);
  }
}

}  // namespace richedit
