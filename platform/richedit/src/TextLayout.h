// The paragraphs' layouts, kept until a paragraph, the wrap width or the
// format changes, with their heights in running totals: a keystroke lays
// out its own paragraph, and of a very long line only the piece it falls
// in (ParagraphLayout). Coordinates here
// are text coordinates: (0, 0) is the top left of the first paragraph,
// before scrolling and insets.
#pragma once

#include <pango/pangocairo.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ParagraphLayout.h"
#include "PrefixSums.h"
#include "TextStore.h"

namespace richedit {

// A Pango context with the font options the GDI text engine uses, so that
// a line measured by the control and a line laid out here agree.
PangoContext* makeLayoutContext();

class TextLayout {
 public:
  TextLayout();
  ~TextLayout();
  TextLayout(const TextLayout&) = delete;
  TextLayout& operator=(const TextLayout&) = delete;

  // A new format lays every paragraph out again.
  void setFormat(const LayoutFormat& format, const TextStore& text);
  const LayoutFormat& format() const { return format_; }
  // The view's width, which places unwrapped lines: none is laid out again.
  void setViewWidth(int width) { format_.viewWidth = width; }
  void relayoutAll(const TextStore& text);
  // After TextStore::replace: only the paragraphs the change touched.
  void applyChange(const TextStore& text, const TextStore::Change& change);

  // The input method's composition, shown at text position `at` inside
  // its paragraph and pushing what follows along, but no part of the text:
  // positions keep counting the text's characters. An empty one is taken
  // away. Taken away before the text changes, set again after.
  void setComposition(const TextStore& text, long at, const std::wstring& composition);
  void clearComposition(const TextStore& text);
  bool composing() const { return splice_.has_value(); }
  // The caret `offset` characters into the composition.
  CaretBox compositionCaret(int offset) const;

  // The characters Pango has laid out for paragraph i so far.
  long charactersLaidOut(size_t i) const { return paragraphs_[i].charactersLaidOut(); }

  int lineHeight() const { return lineHeight_; }
  long totalHeight() const { return heights_.total(); }
  long paragraphTop(size_t i) const { return heights_.prefix(i); }
  int paragraphHeight(size_t i) const { return static_cast<int>(heights_.value(i)); }
  size_t paragraphAtY(long y) const;
  // The widest paragraph, for horizontal scrolling without wrap.
  int maxWidth() const;

  // Settles what rows [top, bottom) show, as drawing them would: a caret
  // placed before a view is drawn stands where the drawing puts its text.
  void settleRows(const TextStore& text, long top, long bottom) const;
  CaretBox caretAt(const TextStore& text, long pos) const;
  long hit(const TextStore& text, int x, int y) const;
  // One cursor step (Pango's cursor positions: clusters, emoji sequences)
  // or one word step, forwards (+1) or backwards (-1); crosses breaks.
  long step(const TextStore& text, long pos, int direction, bool word) const;
  // One cursor position left (-1) or right (+1) on the screen (Pango's
  // visual cursor motion); past a paragraph's end or start it crosses the
  // break as a forward or backward step would.
  long moveVisually(const TextStore& text, long pos, int direction) const;
  // The visual line around `pos`: its first position and its end.
  std::pair<long, long> visualLine(const TextStore& text, long pos) const;
  // The word around `pos` for a double click.
  std::pair<long, long> wordAround(const TextStore& text, long pos) const;

  using Colors = DrawColors;
  // Draws what meets the clip rectangle (text coordinates: [clipLeft,
  // clipRight) by [clipTop, clipBottom)) with the text origin at (originX,
  // originY) of `cr`, the selection [selStart, selEnd) highlighted when
  // selStart < selEnd.
  void draw(cairo_t* cr, const TextStore& text, double originX, double originY, long clipLeft, long clipTop,
            long clipRight, long clipBottom, long selStart, long selEnd, const Colors& colors) const;

 private:
  void layOut(const TextStore& text, size_t i);
  void measured(size_t i) const;
  // The format for paragraph i: where it starts, for the text's runs.
  LayoutFormat formatAt(const TextStore& text, size_t i) const;
  int offsetX(size_t i) const;
  // A caret box of paragraph i's own, placed in the text and kept inside
  // the view's columns.
  CaretBox placed(size_t i, CaretBox box) const;
  // A long paragraph's seams (ParagraphLayout) are settled where they are
  // drawn or hit: rows [top, bottom) of paragraph i. A caret move reads
  // the lines as they stand, so that a jump far down lays out nothing on
  // its way and what the view shows is what the caret and the hits use.
  void settleDown(const TextStore& text, size_t i, long top, long bottom) const;

  // The paragraph as laid out: with the composition in it, if it holds
  // one. Offsets into the text to offsets into that, and back (a position
  // inside the composition goes back to where it stands).
  const std::wstring& shown(const TextStore& text, size_t i) const;
  long toShown(size_t i, long offset, bool afterComposition = false) const;
  long fromShown(size_t i, long offset) const;

  struct Splice {
    size_t paragraph = 0;
    long at = 0;  // in the paragraph
    long length = 0;
    std::wstring shown;  // the paragraph with the composition in it
  };
  std::optional<Splice> splice_;
  PangoContext* context_ = nullptr;
  LayoutFormat format_;
  int lineHeight_ = 0;
  // Caches of what the text looks like: settled by the queries that read them.
  mutable std::vector<ParagraphLayout> paragraphs_;
  mutable PrefixSums heights_;
};

}  // namespace richedit
