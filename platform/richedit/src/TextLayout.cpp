#include "TextLayout.h"

#include <algorithm>
#include <iterator>

#include "TextBreaks.h"
#include "gdi/GdiCairo.h"

namespace richedit {

PangoContext* makeLayoutContext() { return GdiCreateTextContext(); }

TextLayout::TextLayout() : context_(makeLayoutContext()) {}

TextLayout::~TextLayout() {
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
  lineHeight_ = std::max(h, 1);
  relayoutAll(text);
}

void TextLayout::relayoutAll(const TextStore& text) {
  paragraphs_.clear();
  paragraphs_.resize(text.paragraphCount());
  std::vector<long> heights(text.paragraphCount(), lineHeight_);
  heights_.assign(heights);
  for (size_t i = 0; i < paragraphs_.size(); ++i) layOut(text, i);
}

void TextLayout::applyChange(const TextStore& text, const TextStore::Change& change) {
  const size_t first = change.firstParagraph;
  if (change.removedBreaks == 0 && change.insertedBreaks == 0) {
    paragraphs_[first].edit(context_, formatAt(text, first), text.paragraph(first), change.offset, change.removedChars,
                            change.insertedChars);
    measured(first);
    return;
  }
  // Breaks came or went: the paragraph list changes shape around `first`.
  const auto at = paragraphs_.begin() + static_cast<long>(first);
  paragraphs_.erase(at, at + static_cast<long>(change.removedBreaks) + 1);
  std::vector<ParagraphLayout> fresh(change.insertedBreaks + 1);
  paragraphs_.insert(paragraphs_.begin() + static_cast<long>(first), std::make_move_iterator(fresh.begin()),
                     std::make_move_iterator(fresh.end()));
  std::vector<long> heights;
  heights.reserve(paragraphs_.size());
  for (size_t k = 0; k < paragraphs_.size(); ++k) {
    const bool kept = k < first || k > first + change.insertedBreaks;
    size_t old = k;
    if (k > first + change.insertedBreaks) old = k - change.insertedBreaks + change.removedBreaks;
    heights.push_back(kept ? heights_.value(old) : lineHeight_);
  }
  heights_.assign(heights);
  for (size_t k = first; k <= first + change.insertedBreaks; ++k) layOut(text, k);
}

void TextLayout::layOut(const TextStore& text, size_t i) {
  paragraphs_[i].layOut(context_, formatAt(text, i), text.paragraph(i));
  measured(i);
}

LayoutFormat TextLayout::formatAt(const TextStore& text, size_t i) const {
  LayoutFormat format = format_;
  format.textStart = text.paragraphStart(i);
  return format;
}

void TextLayout::measured(size_t i) const { heights_.set(i, std::max(paragraphs_[i].height(), lineHeight_)); }

void TextLayout::settleDown(const TextStore& text, size_t i, long top, long bottom) const {
  if (paragraphs_[i].settled()) return;
  paragraphs_[i].settleDown(text.paragraph(i), top, bottom, text.paragraphStart(i));
  measured(i);
}

void TextLayout::settleRows(const TextStore& text, long top, long bottom) const {
  if (paragraphs_.empty() || bottom <= top) return;
  for (size_t i = paragraphAtY(top); i < paragraphs_.size() && paragraphTop(i) < bottom; ++i)
    settleDown(text, i, top - paragraphTop(i), bottom - paragraphTop(i));
}

size_t TextLayout::paragraphAtY(long y) const {
  return heights_.find(std::clamp(y, 0L, std::max(0L, totalHeight() - 1)));
}

int TextLayout::maxWidth() const {
  int widest = 0;
  for (const auto& p : paragraphs_) widest = std::max(widest, p.width());
  return widest;
}

int TextLayout::offsetX(size_t i) const {
  if (format_.wrapWidth > 0) return 0;
  const int room = format_.viewWidth - paragraphs_[i].width();
  if (room <= 0) return 0;
  if (format_.alignment == 3) return room / 2;
  // A right-to-left paragraph begins at the right: its alignment mirrors.
  const bool toRight = format_.alignment == 2 ? !paragraphs_[i].rightToLeft() : paragraphs_[i].rightToLeft();
  return toRight ? room : 0;
}

CaretBox TextLayout::caretAt(const TextStore& text, long pos) const {
  const size_t i = text.paragraphAt(pos);
  CaretBox box = paragraphs_[i].caretAt(pos - text.paragraphStart(i));
  box.x += offsetX(i);
  box.y += static_cast<int>(paragraphTop(i));
  if (box.height <= 0) box.height = lineHeight_;
  return box;
}

long TextLayout::hit(const TextStore& text, int x, int y) const {
  const size_t i = paragraphAtY(y);
  settleDown(text, i, static_cast<long>(y) - paragraphTop(i), static_cast<long>(y) - paragraphTop(i));
  const long localY = std::clamp(static_cast<long>(y) - paragraphTop(i), 0L, static_cast<long>(paragraphHeight(i)) - 1);
  return text.paragraphStart(i) + paragraphs_[i].hit(x - offsetX(i), localY);
}

long TextLayout::step(const TextStore& text, long pos, int direction, bool word) const {
  const size_t i = text.paragraphAt(pos);
  const long start = text.paragraphStart(i);
  const long offset = pos - start;
  const TextBreaks breaks(text.paragraph(i), format_.passwordChar);
  if (direction > 0) {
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
  const long moved = paragraphs_[i].moveVisually(pos - start, direction);
  if (moved == ParagraphLayout::kOffStart) return i == 0 ? pos : start - 1;
  if (moved == ParagraphLayout::kOffEnd) return i + 1 == paragraphs_.size() ? pos : start + length + 1;
  return start + moved;
}

std::pair<long, long> TextLayout::visualLine(const TextStore& text, long pos) const {
  const size_t i = text.paragraphAt(pos);
  const long start = text.paragraphStart(i);
  const auto [first, end] = paragraphs_[i].visualLine(text.paragraph(i), pos - start);
  return {start + first, start + end};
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
    settleDown(text, i, clipTop - top, clipBottom - top);
    const double x = originX + offsetX(i);
    const long start = text.paragraphStart(i);
    const ParagraphLayout::Clip clip{originX + static_cast<double>(clipLeft), originY + static_cast<double>(clipTop),
                                     originX + static_cast<double>(clipRight),
                                     originY + static_cast<double>(clipBottom)};
    paragraphs_[i].draw(cr, x, originY + static_cast<double>(top), clip, selStart - start, selEnd - start, colors);
  }
}

}  // namespace richedit
