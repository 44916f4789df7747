// A paragraph's pieces drawn with the selection highlighted.
#include "ParagraphLayout.h"

#include <algorithm>

namespace richedit {
namespace {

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

}  // namespace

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
