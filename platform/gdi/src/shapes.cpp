/*
 * Fills and outlines rectangles and regions on a DC through Cairo. Each drawing call resolves its
 * handles, gets a context from GdiBeginDraw, draws and destroys the context again; a missing
 * context is reported as failure. FillRect and FillRgn use the brush passed in, while Rectangle
 * uses the brush and pen selected into the DC. A hollow brush counts as success with nothing
 * filled.
 */
#include "GdiObjects.h"
#include "gdi/GdiCairo.h"

// Sets width and dashes for the next stroke. Styles without a pattern, PS_NULL among them, come
// out as a solid line, so callers must skip the null pen themselves, as Rectangle does.
void GdiApplyPenStyle(cairo_t* cr, int style, double width) {
  cairo_set_line_width(cr, width);
  // Cosmetic GDI dash lengths, scaled with wide pens.
  static const double dash[] = {18, 6};
  // Each table alternates drawn and blank lengths.
  static const double dot[] = {3, 3};
  static const double dashDot[] = {9, 6, 3, 6};
  static const double dashDotDot[] = {9, 3, 3, 3, 3, 3};
  const double* pattern = nullptr;
  int n = 0;
  switch (style) {
    case PS_DASH:
      pattern = dash;
      n = 2;
      break;
    case PS_DOT:
      pattern = dot;
      n = 2;
      break;
    case PS_DASHDOT:
      pattern = dashDot;
      n = 4;
      break;
    case PS_DASHDOTDOT:
      pattern = dashDotDot;
      n = 6;
      break;
    default: break;
  }
  if (!pattern) {
    // Clears any dash pattern set earlier on the same context.
    cairo_set_dash(cr, nullptr, 0, 0);
    return;
  }
  double scaled[6];
  // A dashed pen of width 3 gets 54 drawn and 18 blank; widths below 1 keep the basic lengths.
  double k = width > 1 ? width : 1;
  for (int i = 0; i < n; ++i) scaled[i] = pattern[i] * k;
  cairo_set_dash(cr, scaled, n, 0);
}

int FillRect(HDC hdc, const RECT* rect, HBRUSH hbrush) {
  GdiDC* dc = GdiDCOf(hdc);
  // A handle of 6 is no live brush, so it is read as index 5, COLOR_WINDOW.
  GdiBrush* brush = GdiAs<GdiBrush>(hbrush, OBJ_BRUSH);
  // GDI also accepts a system colour index + 1 in place of a brush.
  if (!brush && hbrush && (UINT_PTR)hbrush <= 32)
    brush = GdiAs<GdiBrush>(GetSysColorBrush((int)(UINT_PTR)hbrush - 1), OBJ_BRUSH);
  if (!dc || !rect || !brush) return 0;
  if (brush->hollow) return 1;
  cairo_t* cr = GdiBeginDraw(dc);
  if (!cr) return 0;
  GdiSetSourceColorRef(cr, brush->color);
  // Overwrites what was there, alpha included, instead of blending.
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_rectangle(cr, rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top);
  cairo_fill(cr);
  cairo_destroy(cr);
  return 1;
}

BOOL Rectangle(HDC hdc, int left, int top, int right, int bottom) {
  GdiDC* dc = GdiDCOf(hdc);
  if (!dc) return FALSE;
  cairo_t* cr = GdiBeginDraw(dc);
  if (!cr) return FALSE;
  // Corners may come in either order; the sizes below need them sorted.
  if (right < left) std::swap(left, right);
  if (bottom < top) std::swap(top, bottom);
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
  if (dc->brush && !dc->brush->hollow) {
    GdiSetSourceColorRef(cr, dc->brush->color);
    cairo_rectangle(cr, left, top, right - left, bottom - top);
    cairo_fill(cr);
  }
  if (dc->pen && dc->pen->style != PS_NULL && right - left > 0 && bottom - top > 0) {
    // The outline lies inside the rectangle, its outer edge on the bounds.
    double w = dc->pen->width, half = w / 2.0;
    GdiSetSourceColorRef(cr, dc->pen->color);
    GdiApplyPenStyle(cr, dc->pen->style, w);
    // Cairo centres a stroke on its path, hence the inset by half the width. For bounds 0 to 10
    // and width 1 the path runs from 0.5 to 9.5, and the line covers 0 to 1 and 9 to 10.
    cairo_rectangle(cr, left + half, top + half, right - left - w, bottom - top - w);
    cairo_stroke(cr);
  }
  cairo_destroy(cr);
  return TRUE;
}

BOOL FillRgn(HDC hdc, HRGN rgn, HBRUSH hbrush) {
  GdiDC* dc = GdiDCOf(hdc);
  GdiBrush* brush = GdiAs<GdiBrush>(hbrush, OBJ_BRUSH);
  const cairo_region_t* r = GdiRegionOf(rgn);
  if (!dc || !brush || !r) return FALSE;
  if (brush->hollow) return TRUE;
  cairo_t* cr = GdiBeginDraw(dc);
  if (!cr) return FALSE;
  GdiSetSourceColorRef(cr, brush->color);
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  // All rectangles go into one path, which is then filled once.
  for (int i = 0, n = cairo_region_num_rectangles(r); i < n; ++i) {
    cairo_rectangle_int_t c;
    cairo_region_get_rectangle(r, i, &c);
    cairo_rectangle(cr, c.x, c.y, c.width, c.height);
  }
  cairo_fill(cr);
  cairo_destroy(cr);
  return TRUE;
}
