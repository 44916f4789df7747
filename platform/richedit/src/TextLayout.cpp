/*
 * Keeps one ParagraphLayout per paragraph of the text and answers geometry questions from them:
 * caret boxes, hits, cursor moves, drawing. A query finds the paragraph by text position or by y,
 * works in offsets local to it, and adds the paragraph's start or top back on the way out. The
 * heights in heights_ place the paragraphs, so a layout, edit or settling is followed by
 * measured(). While a composition is open, its paragraph is laid out from splice_, and toShown and
 * fromShown translate between text offsets and drawn ones. The composition is to be cleared before
 * the text changes, because splice_ holds a copy of the paragraph.
 */
#include "TextLayout.h"

#include <algorithm>
#include <iterator>

#include "TextBreaks.h"
#include "gdi/GdiCairo.h"

namespace richedit {

PangoContext* makeLayoutContext() { return GdiCreateTextContext(); }

TextLayout::TextLayout() : context_(makeLayoutContext()) {}

TextLayout::~TextLayout() {
  // Members are destroyed after this body, so without the clear the paragraphs would go only after
  // the context reference is given up.
  paragraphs_.clear();
  g_object_unref(context_);
}

void TextLayout::setFormat(const LayoutFormat& format, const TextStore& text) {
  format_ = format;
  // An empty layout has the height of one line of the font.
  PangoLayout* probe = pango_layout_new(context_);
  pango_layout_set_font_description(probe, format_.font);
  pango_layout_set_text(probe, "", 0);
  int w = 0, h = 0;
  pango_layout_get_pixel_size(probe, &w, &h);
  g_object_unref(probe);
  // At least 1, and set before relayoutAll, which uses it as the starting height and, through
  // measured(), as the least height of a paragraph.
  lineHeight_ = std::max(h, 1);
  relayoutAll(text);
}

void TextLayout::relayoutAll(const TextStore& text) {
  paragraphs_.clear();
  paragraphs_.resize(text.paragraphCount());
  std::vector<long> heights(text.paragraphCount(), lineHeight_);
  // Gives heights_ its size first, since layOut ends in measured(), which sets a single entry.
  heights_.assign(heights);
  for (size_t i = 0; i < paragraphs_.size(); ++i) layOut(text, i);
}

// `text` already holds the new characters here, while paragraphs_ and heights_ still describe the
// old ones.
void TextLayout::applyChange(const TextStore& text, const TextStore::Change& change) {
  const size_t first = change.firstParagraph;
  if (change.removedBreaks == 0 && change.insertedBreaks == 0) {
    paragraphs_[first].edit(context_, formatAt(text, first), shown(text, first), change.offset, change.removedChars,
                            change.insertedChars);
    measured(first);
    return;
  }
  // Breaks came or went: the paragraph list changes shape around `first`.
  const auto at = paragraphs_.begin() + static_cast<long>(first);
  // The paragraph the change began in goes, and one more for each removed break. With five
  // paragraphs, first = 1, two breaks removed and one inserted, paragraphs 1 to 3 are erased and
  // two fresh ones take their place, leaving four.
  paragraphs_.erase(at, at + static_cast<long>(change.removedBreaks) + 1);
  std::vector<ParagraphLayout> fresh(change.insertedBreaks + 1);
  // The erase invalidated `at`, so the place is worked out again from begin().
  paragraphs_.insert(paragraphs_.begin() + static_cast<long>(first), std::make_move_iterator(fresh.begin()),
                     std::make_move_iterator(fresh.end()));
  std::vector<long> heights;
  heights.reserve(paragraphs_.size());
  for (size_t k = 0; k < paragraphs_.size(); ++k) {
    const bool kept = k < first || k > first + change.insertedBreaks;
    size_t old = k;
    // Finds where a paragraph behind the change stood before it; heights_ still has the old order
    // until the assign below. In the example above, new index 3 was 3 - 1 + 2 = 4.
    if (k > first + change.insertedBreaks) old = k - change.insertedBreaks + change.removedBreaks;
    heights.push_back(kept ? heights_.value(old) : lineHeight_);
  }
  heights_.assign(heights);
  for (size_t k = first; k <= first + change.insertedBreaks; ++k) layOut(text, k);
}

void TextLayout::layOut(const TextStore& text, size_t i) {
  paragraphs_[i].layOut(context_, formatAt(text, i), shown(text, i));
  measured(i);
}

// The format differs between paragraphs only in the start position and, for the one holding the
// composition, its range. splice_ must therefore be up to date before this is called.
LayoutFormat TextLayout::formatAt(const TextStore& text, size_t i) const {
  LayoutFormat format = format_;
  format.textStart = text.paragraphStart(i);
  if (splice_ && splice_->paragraph == i) {
    format.compositionAt = splice_->at;
    format.compositionLength = splice_->length;
  }
  return format;
}

// Const because the settling queries call it too; heights_ is a mutable cache. An empty paragraph
// still takes one line.
void TextLayout::measured(size_t i) const { heights_.set(i, std::max(paragraphs_[i].height(), lineHeight_)); }

// `top` and `bottom` count from the paragraph's own top. Settling can change its height, hence the
// new measurement.
void TextLayout::settleDown(const TextStore& text, size_t i, long top, long bottom) const {
  if (paragraphs_[i].settled()) return;
  paragraphs_[i].settleDown(shown(text, i), top, bottom, text.paragraphStart(i));
  measured(i);
}

void TextLayout::settleRows(const TextStore& text, long top, long bottom) const {
  if (paragraphs_.empty() || bottom <= top) return;
  // paragraphTop(i) is read anew on each pass, because settling one paragraph may move those below
  // it.
  for (size_t i = paragraphAtY(top); i < paragraphs_.size() && paragraphTop(i) < bottom; ++i)
    settleDown(text, i, top - paragraphTop(i), bottom - paragraphTop(i));
}

size_t TextLayout::paragraphAtY(long y) const {
  // A y above the text finds the first paragraph and one below it the last: with a total height of
  // 100, y = 250 becomes 99.
  return heights_.find(std::clamp(y, 0L, std::max(0L, totalHeight() - 1)));
}

int TextLayout::maxWidth() const {
  int widest = 0;
  for (const auto& p : paragraphs_) widest = std::max(widest, p.width());
  return widest;
}

// The shift is computed on request and not stored, which is why setViewWidth needs no new layout.
// A paragraph 80 wide in a view of 200 leaves room for 120: centred it starts at 60, at the right
// at 120. One wider than the view starts at 0.
int TextLayout::offsetX(size_t i) const {
  if (format_.wrapWidth > 0) return 0;
  const int room = format_.viewWidth - paragraphs_[i].width();
  if (room <= 0) return 0;
  if (format_.alignment == 3) return room / 2;
  // A right-to-left paragraph begins at the right: its alignment mirrors.
  const bool toRight = format_.alignment == 2 ? !paragraphs_[i].rightToLeft() : paragraphs_[i].rightToLeft();
  return toRight ? room : 0;
}

CaretBox TextLayout::placed(size_t i, CaretBox box) const {
  box.x += offsetX(i);
  box.y += static_cast<int>(paragraphTop(i));
  if (box.height <= 0) box.height = lineHeight_;
  // The caret is a column of its own right of the position: at a line's
  // far right edge (a right-to-left line's start, the end of one aligned
  // right) it would stand one column past the view, where nothing shows.
  // It stands in the view's last column instead, which a click there also
  // gives back. An unwrapped line wider than the view scrolls one column
  // past its end, and keeps its caret there.
  const int columns =
      format_.wrapWidth > 0 ? format_.wrapWidth : std::max(format_.viewWidth, paragraphs_[i].width() + 1);
  // With a wrap width of 200, a caret at x = 200 moves to 199. Unwrapped, a paragraph 300 wide in
  // a view of 200 gives 301 columns, so x = 300 stays. Without any width there is no last column
  // to hold it to.
  if (columns > 0) box.x = std::min(box.x, columns - 1);
  return box;
}

CaretBox TextLayout::caretAt(const TextStore& text, long pos) const {
  const size_t i = text.paragraphAt(pos);
  return placed(i, paragraphs_[i].caretAt(toShown(i, pos - text.paragraphStart(i))));
}

long TextLayout::hit(const TextStore& text, int x, int y) const {
  const size_t i = paragraphAtY(y);
  // Settles the one row under the point first, as that can change which line is there. The height
  // used for the clamp below is then the current one.
  settleDown(text, i, static_cast<long>(y) - paragraphTop(i), static_cast<long>(y) - paragraphTop(i) + 1);
  const long localY = std::clamp(static_cast<long>(y) - paragraphTop(i), 0L, static_cast<long>(paragraphHeight(i)) - 1);
  return text.paragraphStart(i) + fromShown(i, paragraphs_[i].hit(x - offsetX(i), localY));
}

long TextLayout::step(const TextStore& text, long pos, int direction, bool word) const {
  const size_t i = text.paragraphAt(pos);
  const long start = text.paragraphStart(i);
  const long offset = pos - start;
  // Steps go by the text's own paragraph, without the composition, so no offset needs translating
  // here.
  const TextBreaks breaks(text.paragraph(i), format_.passwordChar);
  if (direction > 0) {
    // A break takes one position, so stepping over it is pos + 1, the start of the next paragraph.
    // At the end of the text the position stays.
    if (offset >= breaks.length()) return pos < text.length() ? pos + 1 : pos;
    return start + breaks.step(offset, 1, word);
  }
  if (offset == 0) return pos > 0 ? pos - 1 : 0;
  return start + breaks.step(offset, -1, word);
}

long TextLayout::moveVisually(const TextStore& text, long pos, int direction) const {
  const size_t i = text.paragraphAt(pos);
  const long start = text.paragraphStart(i);
  const long length = static_cast<long>(text.paragraph(i).size());
  // Into the piece after the caret's as it stands: as drawn.
  const long moved = paragraphs_[i].moveVisually(toShown(i, pos - start), direction);
  // For a paragraph of 5 characters starting at 10, leaving by the start gives 9, the end of the
  // one before, and leaving by the end gives 16, the start of the next. The first and last
  // paragraphs keep the caret where it is.
  if (moved == ParagraphLayout::kOffStart) return i == 0 ? pos : start - 1;
  if (moved == ParagraphLayout::kOffEnd) return i + 1 == paragraphs_.size() ? pos : start + length + 1;
  return start + fromShown(i, moved);
}

std::pair<long, long> TextLayout::visualLine(const TextStore& text, long pos) const {
  const size_t i = text.paragraphAt(pos);
  const long start = text.paragraphStart(i);
  const auto [first, end] = paragraphs_[i].visualLine(shown(text, i), toShown(i, pos - start));
  // A line boundary that falls inside the composition comes back as the position the composition
  // stands at.
  return {start + fromShown(i, first), start + fromShown(i, end)};
}

std::pair<long, long> TextLayout::wordAround(const TextStore& text, long pos) const {
  const size_t i = text.paragraphAt(pos);
  const long start = text.paragraphStart(i);
  const auto [first, end] = TextBreaks(text.paragraph(i), format_.passwordChar).wordAround(pos - start);
  return {start + first, start + end};
}

void TextLayout::draw(cairo_t* cr, const TextStore& text, double originX, double originY, long clipLeft, long clipTop,
                      long clipRight, long clipBottom, long selStart, long selEnd, const Colors& colors) const {
  if (paragraphs_.empty() || clipBottom <= clipTop) return;
  for (size_t i = paragraphAtY(clipTop); i < paragraphs_.size(); ++i) {
    const long top = paragraphTop(i);
    if (top >= clipBottom) break;
    // Settled before it is drawn; the next pass reads its paragraph's top afterwards and so
    // follows a changed height.
    settleDown(text, i, clipTop - top, clipBottom - top);
    const double x = originX + offsetX(i);
    const long start = text.paragraphStart(i);
    const ParagraphLayout::Clip clip{originX + static_cast<double>(clipLeft), originY + static_cast<double>(clipTop),
                                     originX + static_cast<double>(clipRight),
                                     originY + static_cast<double>(clipBottom)};
    // Relative to this paragraph, so either can be negative or past its end. The start maps behind
    // a composition at the same offset and the end before it, which keeps a composition at the
    // selection's edge unhighlighted: at offset 3 with length 2, [3, 6) becomes [5, 8) and [1, 3)
    // stays.
    const long a = selStart - start, b = selEnd - start;
    paragraphs_[i].draw(cr, x, originY + static_cast<double>(top), clip, a < 0 ? a : toShown(i, a, true),
                        b < 0 ? b : toShown(i, b), colors);
  }
}

const std::wstring& TextLayout::shown(const TextStore& text, size_t i) const {
  return splice_ && splice_->paragraph == i ? splice_->shown : text.paragraph(i);
}

// With a composition of length 2 at offset 3, 2 stays 2 and 4 becomes 6. Offset 3 itself is
// ambiguous: it stays 3, before the composition, unless afterComposition asks for 5.
long TextLayout::toShown(size_t i, long offset, bool afterComposition) const {
  if (!splice_ || splice_->paragraph != i) return offset;
  const bool after = afterComposition ? offset >= splice_->at : offset > splice_->at;
  return after ? offset + splice_->length : offset;
}

// The inverse of toShown: with length 2 at offset 3, 6 goes back to 4, while 3, 4 and 5 all give
// 3.
long TextLayout::fromShown(size_t i, long offset) const {
  if (!splice_ || splice_->paragraph != i || offset <= splice_->at) return offset;
  return offset >= splice_->at + splice_->length ? offset - splice_->length : splice_->at;
}

void TextLayout::setComposition(const TextStore& text, long at, const std::wstring& composition) {
  if (composition.empty()) {
    clearComposition(text);
    return;
  }
  const size_t i = text.paragraphAt(at);
  const long offset = at - text.paragraphStart(i);
  // A composition that changes where it stands lays out only its own
  // characters again: a key of the input method costs its line.
  long removed = 0;
  if (splice_ && splice_->paragraph == i && splice_->at == offset) removed = splice_->length;
  else clearComposition(text);
  // Built from the plain paragraph, not from the previous splice, so the old composition's
  // characters are not carried over.
  Splice splice{i, offset, static_cast<long>(composition.size()), text.paragraph(i)};
  splice.shown.insert(static_cast<size_t>(offset), composition);
  // Stored before the edit, because formatAt reads the composition's range from it.
  splice_ = std::move(splice);
  paragraphs_[i].edit(context_, formatAt(text, i), splice_->shown, offset, removed, splice_->length);
  measured(i);
}

void TextLayout::clearComposition(const TextStore& text) {
  if (!splice_) return;
  // Taken out of splice_ before the edit, so that formatAt describes the paragraph without a
  // composition; the copy still tells which characters to remove.
  const Splice splice = std::move(*splice_);
  splice_.reset();
  if (splice.paragraph >= paragraphs_.size()) return;
  paragraphs_[splice.paragraph].edit(context_, formatAt(text, splice.paragraph), text.paragraph(splice.paragraph),
                                     splice.at, splice.length, 0);
  measured(splice.paragraph);
}

CaretBox TextLayout::compositionCaret(int offset) const {
  if (!splice_) return CaretBox{};
  const size_t i = splice_->paragraph;
  // Already an offset into the paragraph as shown, so it does not go through toShown. An offset
  // outside the composition is held to its nearer end.
  const long inside = std::clamp(static_cast<long>(offset), 0L, splice_->length);
  return placed(i, paragraphs_[i].caretAt(splice_->at + inside));
}

}  // namespace richedit
