// One paragraph laid out by Pango. A paragraph of ordinary length is one
// Pango layout. A very long one is cut into pieces of a few hundred
// characters, each laid out alone, with running totals of their lengths
// and extents: a keystroke lays out the piece it falls in, and finding a
// position or a point costs a search over the pieces, not the line.
//  - Not wrapped, the pieces stand side by side on one baseline, cut after
//    a space where there is one, else between clusters, and never inside
//    a run of the other direction (a quote in a right-to-left line), whose
//    halves would stand swapped, unless it is longer than kLongestRun.
//  - Wrapped, the pieces stand one below the other and each begins where
//    a line of the whole paragraph begins, so each wraps as the whole
//    would. After an edit the pieces are laid out again from a line the
//    edit cannot move until their lines meet the old ones again, or a
//    piece past the edit. Where the new pieces end is read from windows
//    of a few hundred characters laid out past the place to decide: a
//    long window costs Pango more per character, the more so in text
//    without spaces, whose every line it breaks inside a word. Text whose
//    lines never meet the old ones again (letters without spaces, text
//    that repeats with the line's period) would otherwise be laid out to
//    its end at every key: the laying out stops at a seam, a piece whose
//    last two lines may be wrong, and the pieces after it stand as laid
//    out before, each beginning a line. A seam is settled (the pieces
//    from it laid out again until their lines meet the old ones, a piece
//    or two at a time) only when its last lines are drawn or a point on
//    them is hit: a caret move far down or a scroll past it lays nothing
//    out on its way, and the paragraph's height, the scroll bar's length,
//    counts every piece as it stands. So what is on screen never
//    re-wraps except from a seam in view down, and the lines above the
//    seam, the top of the view, stay where they are.
// A paragraph's direction is decided once, from its first strong character
// (left to right when it has none), and every piece and line follows it:
// right to left, lines stand against the right edge (the usual alignment
// mirrored) and pieces side by side run from the right.
// Coordinates are the paragraph's own: (0, 0) is its top left; offsets
// count code points.
#pragma once

#include <pango/pangocairo.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "PrefixSums.h"
#include "richedit/richedit.h"

namespace richedit {

class FormatRuns;
class TextBreaks;

struct LayoutFormat {
  PangoFontDescription* font = nullptr;  // owned by the caller
  bool underline = false;
  bool strikeOut = false;
  int alignment = 1;         // PFA_LEFT, PFA_RIGHT, PFA_CENTER
  int wrapWidth = -1;        // pixels; -1 lays each paragraph on one line
  int viewWidth = 0;         // for alignment without wrapping
  wchar_t passwordChar = 0;  // shown for every character when not 0
  // Character formats over ranges of the whole text (owned by the caller;
  // none for plain text), over the default format `base`, and where this
  // paragraph starts in that text.
  const FormatRuns* runs = nullptr;
  const CHARFORMAT2W* base = nullptr;
  long textStart = 0;
  // The input method's composition laid out in the paragraph at this
  // offset (none when negative): underlined, and no part of the text, so
  // the formats' ranges skip over it.
  long compositionAt = -1;
  long compositionLength = 0;
};

struct CaretBox {
  int x = 0;
  int y = 0;
  int height = 0;
};

struct DrawColors {
  double text[4];
  double highlight[4];
  double highlightText[4];
};

// Lines longer than `longest` characters are cut into pieces of about
// `usual` characters, none shorter than `shortest` nor longer than `longest`
// unless no place to cut is found: small enough that a piece lays out in a
// fraction of a millisecond, large enough that a line of a million
// characters makes a few thousand.
struct PieceLimits {
  long usual = 256;
  long shortest = 128;
  long longest = 512;
};

class ParagraphLayout {
 public:
  explicit ParagraphLayout(PieceLimits limits = PieceLimits{}) : limits_(limits) {}
  ~ParagraphLayout();
  ParagraphLayout(ParagraphLayout&& other) noexcept;
  ParagraphLayout& operator=(ParagraphLayout&& other) noexcept;
  ParagraphLayout(const ParagraphLayout&) = delete;
  ParagraphLayout& operator=(const ParagraphLayout&) = delete;

  // Lays the whole paragraph out.
  void layOut(PangoContext* context, const LayoutFormat& format, const std::wstring& text);
  // After `removed` characters at `offset` were replaced by `inserted`
  // ones: lays out again only the pieces around the change.
  void edit(PangoContext* context, const LayoutFormat& format, const std::wstring& text, long offset, long removed,
            long inserted);

  bool rightToLeft() const { return rtl_; }
  int width() const { return width_; }    // pixels
  int height() const { return height_; }  // pixels, of the pieces as they stand
  bool settled() const { return seams_.empty(); }
  // Settles the seams whose unsure lines meet the paragraph's rows [top,
  // bottom) (pixels; what a view shows or a point hits), or all of them, with the
  // paragraph's text. `textStart`: where the paragraph now starts in the
  // whole text.
  void settleDown(const std::wstring& text, long top, long bottom, long textStart = 0);
  void settleAll(const std::wstring& text, long textStart = 0);
  size_t pieceCount() const { return pieces_.size(); }
  // How many characters Pango has laid out for this paragraph so far,
  // pieces and the windows that find where they end: the work its edits
  // cost.
  long charactersLaidOut() const { return laidOut_; }
  long pieceStart(size_t i) const { return lengths_.prefix(i); }

  // The caret at `offset`; height 0 when Pango gives none.
  CaretBox caretAt(long offset) const;
  // The offset nearest the point (x, y).
  long hit(long x, long y) const;
  // One cursor position to the left (-1) or right (+1) on the screen, as
  // Pango moves a cursor visually; kOffStart or kOffEnd when the move
  // leaves the paragraph past its logical start or end.
  static constexpr long kOffStart = -1;
  static constexpr long kOffEnd = -2;
  long moveVisually(long offset, int direction) const;
  // The visual line around `offset`: its first offset and its end.
  std::pair<long, long> visualLine(const std::wstring& text, long offset) const;
  // Draws the pieces that meet the clip rectangle with the paragraph's top
  // left at (x, y), offsets [selStart, selEnd) highlighted.
  struct Clip {
    double left, top, right, bottom;
  };
  void draw(cairo_t* cr, double x, double y, const Clip& clip, long selStart, long selEnd,
            const DrawColors& colors) const;

 private:
  struct Piece {
    PangoLayout* layout = nullptr;
    int width = 0;     // Pango units
    int height = 0;    // Pango units
    int baseline = 0;  // Pango units
  };
  // A piece laid out in the paragraph's direction `rtl`.
  static Piece makePiece(PangoContext* context, const LayoutFormat& format, const std::wstring& text, long from,
                         long to, bool rtl);
  Piece makePiece(PangoContext* context, const LayoutFormat& format, const std::wstring& text, long from,
                  long to) const {
    laidOut_ += to - from;
    return makePiece(context, format, text, from, to, rtl_);
  }
  // Whether pieces cut at `at` lay out as the whole paragraph would: the
  // letters either side (spaces before it aside) are strong in its
  // direction, so no run of the other direction, no number and no neutral
  // whose look hangs on its neighbours spans the cut.
  bool cutKeepsDirection(const LayoutFormat& format, const std::wstring& text, long at) const;
  // Decides the direction from the text; whether it changed.
  bool decideDirection(const LayoutFormat& format, const std::wstring& text);
  static void release(Piece& piece);
  void releaseAll();
  // Cuts [from, to) of `text` into pieces side by side and lays each out;
  // cutAtLines cuts the whole paragraph, wrapped, at its line starts.
  std::vector<Piece> cut(PangoContext* context, const LayoutFormat& format, const std::wstring& text, long from,
                         long to, std::vector<long>& lengths) const;
  void cutAtLines(PangoContext* context, const LayoutFormat& format, const std::wstring& text,
                  std::vector<Piece>& pieces, std::vector<long>& lengths) const;
  // The whole paragraph's line starts in (from, to], laid out from the
  // line start `from`: those the window [from, to) settles. `known`: the
  // last place settled (every line start up to it is among them).
  std::vector<long> lineStartsFrom(PangoContext* context, const LayoutFormat& format, const std::wstring& text,
                                   long from, long to, long& known) const;
  // Of `starts`, in [low, high], where a piece from `from` ends: a caret
  // stop, where the text keeps the paragraph's direction if any does,
  // nearest the usual length; -1 for none.
  long lineCut(const TextBreaks& breaks, const LayoutFormat& format, const std::wstring& text,
               const std::vector<long>& starts, long from, long low, long high) const;
  // Where cut() ends a piece: the first of `places` that keeps the
  // paragraph's direction and shapes apart (-1 for none); else, when the
  // places fall inside a run of the other direction, a place just past
  // that run (-1 when it is longer than kLongestRun); else any place that
  // shapes apart, or the first. `plainUntil`: how far a search has found
  // none of the paragraph's own letters.
  long cutPlace(PangoContext* context, const LayoutFormat& format, const std::wstring& text,
                const std::vector<long>& places) const;
  long pastOtherRun(PangoContext* context, const LayoutFormat& format, const std::wstring& text,
                    const TextBreaks& breaks, long start, long to, long& plainUntil) const;
  long anyCut(PangoContext* context, const LayoutFormat& format, const std::wstring& text,
              const std::vector<long>& places, long to) const;
  // How many places a cut measures at most; the longest run of the other
  // direction laid out as one piece.
  static constexpr size_t kShapeTries = 16;
  static constexpr long kLongestRun = 8192;
  // Whether the text either side of `at` measures as much apart as together.
  bool shapesApart(PangoContext* context, const LayoutFormat& format, const std::wstring& text, long at) const;
  void editWrapped(PangoContext* context, const LayoutFormat& format, const std::wstring& text, long offset,
                   long removed, long inserted);
  // Lays the pieces first..last out again (their old end moved by `delta`)
  // from the start of `first`, which begins a line of the whole paragraph,
  // and goes on while the next old piece does not begin a line of the new
  // ones, through piece `reach` at most (old numbering); where it stops
  // short, its last new piece is a seam. Each window laid out to decide
  // where an old piece's end falls also gives the new pieces' ends before
  // it.
  void relay(PangoContext* context, const LayoutFormat& format, const std::wstring& text, size_t first, size_t last,
             long delta, size_t reach);
  // Where seam s's lines that may be wrong begin (Pango units).
  long unsureTop(size_t s) const;
  // Settles, first to last, the seams `needed` picks (by piece index).
  void settleWhile(const std::wstring& text, const std::function<bool(size_t)>& needed);
  // How many pieces past the edited ones an edit decides at most (the
  // seam then reaches over one more).
  static constexpr size_t kSettleAhead = 0;
  // Lines of piece i: how many, where one starts (piece offset), which
  // holds an offset.
  int lineCount(size_t i) const { return pango_layout_get_line_count(pieces_[i].layout); }
  long lineStart(size_t i, int line) const;
  int lineOf(size_t i, long offset) const;
  void replacePieces(size_t first, size_t last, std::vector<Piece> pieces, const std::vector<long>& lengths);
  void measure();
  size_t pieceAt(long offset) const { return lengths_.find(offset); }
  // Where piece i stands (Pango units): side by side, its left edge and how
  // far it drops so that every piece sits on the paragraph's baseline;
  // wrapped, at the left and as far down as the pieces above are high.
  // Right to left, the first piece stands at the right end.
  long left(size_t i) const {
    if (wrapped_) return 0;
    return rtl_ ? extents_.total() - extents_.prefix(i + 1) : extents_.prefix(i);
  }
  long top(size_t i) const { return wrapped_ ? extents_.prefix(i) : baseline_ - pieces_[i].baseline; }
  int byteIndex(size_t i, long offset) const;
  long charOffset(size_t i, int index) const;

  PieceLimits limits_;
  std::vector<Piece> pieces_;
  PrefixSums lengths_;  // characters of each piece
  PrefixSums extents_;  // width (side by side) or height (wrapped) of each piece, Pango units
  int baseline_ = 0;    // Pango units
  int lineUnits_ = 0;   // height of a line of pieces side by side, Pango units
  int width_ = 0;
  int height_ = 0;
  // Cut into pieces; otherwise one layout whose own extents stand.
  bool pieced_ = false;
  bool wrapped_ = false;
  // Right to left, decided by the text before `strongEnd_`: an edit after
  // that cannot change it.
  bool rtl_ = false;
  long strongEnd_ = 0;
  // Wrapped and pieced: the seams, ascending piece indices. A seam is
  // right but for its last line, whose end may not begin a line of the
  // whole paragraph; the pieces after it begin where lines began before
  // the edits that made it, and each wraps as laid out from its start.
  std::vector<size_t> seams_;
  // What the pieces were laid out with, for settling them later: the
  // context and font belong to the caller and outlive the layout.
  PangoContext* context_ = nullptr;
  LayoutFormat format_{};
  mutable long laidOut_ = 0;
};

}  // namespace richedit
