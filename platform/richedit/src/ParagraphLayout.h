// One paragraph laid out by Pango. A paragraph of ordinary length is one
// Pango layout. A very long one that is not wrapped is cut into pieces of a
// few hundred characters, each laid out alone and placed side by side on
// its baseline, with running totals of their lengths and widths: a
// keystroke lays out the piece it falls in, and finding a position or a
// point costs a search over the pieces, not the line. Coordinates are the
// paragraph's own: (0, 0) is its top left; offsets count code points.
#pragma once

#include <pango/pangocairo.h>

#include <string>
#include <utility>
#include <vector>

#include "PrefixSums.h"

namespace richedit {

struct LayoutFormat {
  PangoFontDescription* font = nullptr;  // owned by the caller
  bool underline = false;
  bool strikeOut = false;
  int alignment = 1;          // PFA_LEFT, PFA_RIGHT, PFA_CENTER
  int wrapWidth = -1;         // pixels; -1 lays each paragraph on one line
  int viewWidth = 0;          // for alignment without wrapping
  wchar_t passwordChar = 0;   // shown for every character when not 0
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

class ParagraphLayout {
 public:
  // Lines longer than this are cut into pieces of kPieceLength characters
  // or so, none shorter than kMinPiece nor longer than kMaxPiece unless no
  // place to cut is found.
  static constexpr long kPieceLength = 256;
  static constexpr long kMinPiece = 128;
  static constexpr long kMaxPiece = 512;

  ParagraphLayout() = default;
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

  int width() const { return width_; }    // pixels
  int height() const { return height_; }  // pixels
  size_t pieceCount() const { return pieces_.size(); }

  // The caret at `offset`; height 0 when Pango gives none.
  CaretBox caretAt(long offset) const;
  // The offset nearest the point (x, y).
  long hit(long x, long y) const;
  // The visual line around `offset`: its first offset and its end.
  std::pair<long, long> visualLine(const std::wstring& text, long offset) const;
  // Draws the pieces that meet [clipLeft, clipRight) with the paragraph's
  // top left at (x, y), offsets [selStart, selEnd) highlighted.
  void draw(cairo_t* cr, double x, double y, double clipLeft, double clipRight, long selStart, long selEnd,
            const DrawColors& colors) const;

 private:
  struct Piece {
    PangoLayout* layout = nullptr;
    int width = 0;     // Pango units
    int height = 0;    // Pango units
    int baseline = 0;  // Pango units
  };
  static Piece makePiece(PangoContext* context, const LayoutFormat& format, const std::wstring& text, long from,
                         long to);
  static void release(Piece& piece);
  void releaseAll();
  // Cuts [from, to) of `text` into pieces and lays each out.
  std::vector<Piece> cut(PangoContext* context, const LayoutFormat& format, const std::wstring& text, long from,
                         long to, std::vector<long>& lengths) const;
  void replacePieces(size_t first, size_t last, std::vector<Piece> pieces, const std::vector<long>& lengths);
  void measure();
  size_t pieceAt(long offset) const { return lengths_.find(offset); }
  // How far piece i stands below the paragraph's top, so that every piece
  // sits on the paragraph's baseline (Pango units).
  int drop(size_t i) const { return baseline_ - pieces_[i].baseline; }
  int byteIndex(size_t i, long offset) const;
  long charOffset(size_t i, int index) const;

  std::vector<Piece> pieces_;
  PrefixSums lengths_;  // characters of each piece
  PrefixSums lefts_;    // width of each piece, Pango units
  int baseline_ = 0;    // Pango units
  int width_ = 0;
  int height_ = 0;
  // Cut into pieces; otherwise one layout whose own extents stand.
  bool pieced_ = false;
};

}  // namespace richedit
