// GDI+ drawing: graphics on a bitmap, solid and texture brushes, paths.
#include <cmath>

#include "GpObjects.h"
#include "gdi/GdiCairo.h"

using namespace Gdiplus;

namespace {

// Takes a straight, not premultiplied, color; cairo premultiplies it itself. 0x80FF0000 becomes
// red 1.0 with alpha 128/255, about 0.5.
void SetArgb(cairo_t* cr, ARGB c) {
  cairo_set_source_rgba(cr, ((c >> 16) & 0xFF) / 255.0, ((c >> 8) & 0xFF) / 255.0, (c & 0xFF) / 255.0,
                        (c >> 24) / 255.0);
}

// GDI+ smooths edges only when asked; the others draw aliased.
void ApplySmoothing(GpGraphics* g) {
  bool smooth = g->smoothing == SmoothingModeAntiAlias || g->smoothing == SmoothingModeHighQuality;
  cairo_set_antialias(g->cr, smooth ? CAIRO_ANTIALIAS_GRAY : CAIRO_ANTIALIAS_NONE);
}

// Makes the brush the context's source. Returns false for a null brush or a texture whose
// transform cannot be inverted, leaving the old source in place.
bool SetBrush(cairo_t* cr, GpBrush* b) {
  if (!b) return false;
  if (!b->texture) {
    SetArgb(cr, b->color);
    return true;
  }
  cairo_pattern_t* pat = cairo_pattern_create_for_surface(b->image);
  // A cairo pattern matrix maps drawing space to texture space, the reverse of the brush's
  // transform. With a scale of 2 the inverse is 0.5, so drawing x = 10 samples texture x = 5.
  cairo_matrix_t inv = b->transform;
  if (cairo_matrix_invert(&inv) != CAIRO_STATUS_SUCCESS) {
    cairo_pattern_destroy(pat);
    return false;
  }
  cairo_pattern_set_matrix(pat, &inv);
  switch (b->wrap) {
    case WrapModeClamp: cairo_pattern_set_extend(pat, CAIRO_EXTEND_NONE); break;
    case WrapModeTile: cairo_pattern_set_extend(pat, CAIRO_EXTEND_REPEAT); break;
    default: cairo_pattern_set_extend(pat, CAIRO_EXTEND_REFLECT); break;
  }
  cairo_pattern_set_filter(pat, CAIRO_FILTER_GOOD);
  cairo_set_source(cr, pat);
  // The context holds its own reference to the pattern, so this drops only the local one.
  cairo_pattern_destroy(pat);
  return true;
}

// Fills the path the caller has just built on the context and leaves that path empty, whether it
// succeeds or fails.
GpStatus Fill(GpGraphics* g, GpBrush* brush, cairo_fill_rule_t rule) {
  ApplySmoothing(g);
  cairo_set_fill_rule(g->cr, rule);
  if (!SetBrush(g->cr, brush)) {
    // Without this the unfilled path would stay in the context and be filled along with the next
    // shape.
    cairo_new_path(g->cr);
    return InvalidParameter;
  }
  cairo_set_operator(g->cr, CAIRO_OPERATOR_OVER);
  cairo_fill(g->cr);
  // Other functions read the surface's pixels directly, so pending drawing has to reach memory
  // first.
  cairo_surface_flush(cairo_get_target(g->cr));
  return Ok;
}

}  // namespace

GpBrush::~GpBrush() {
  if (image) cairo_surface_destroy(image);
}

// The context is bound to the frame active now; selecting another frame later does not redirect
// it. The image itself is not owned by the graphics.
GpStatus GdipGetImageGraphicsContext(GpImage* image, GpGraphics** out) {
  if (!out) return InvalidParameter;
  *out = nullptr;
  if (!image) return InvalidParameter;
  // Unlocking can write the locked rectangle back over whatever was drawn meanwhile.
  if (image->locked) return WrongState;
  auto* g = new GpGraphics;
  g->image = image;
  g->cr = cairo_create(image->surface());
  *out = g;
  return Ok;
}

GpStatus GdipDeleteGraphics(GpGraphics* g) {
  if (!g) return InvalidParameter;
  cairo_destroy(g->cr);
  delete g;
  return Ok;
}

// Only stores the mode; Fill applies it to the context at the next shape.
GpStatus GdipSetSmoothingMode(GpGraphics* g, SmoothingMode mode) {
  if (!g || mode < SmoothingModeDefault || mode > SmoothingModeAntiAlias) return InvalidParameter;
  g->smoothing = mode;
  return Ok;
}

GpStatus GdipGraphicsClear(GpGraphics* g, ARGB color) {
  if (!g) return InvalidParameter;
  // Clear replaces the pixels, alpha included.
  cairo_save(g->cr);
  // With this operator clearing to 0x00000000 makes the pixels transparent, where OVER would leave
  // them unchanged. The surrounding save and restore keep it from affecting later drawing.
  cairo_set_operator(g->cr, CAIRO_OPERATOR_SOURCE);
  SetArgb(g->cr, color);
  cairo_paint(g->cr);
  cairo_restore(g->cr);
  cairo_surface_flush(cairo_get_target(g->cr));
  return Ok;
}

// The transform needs no value here, since SetBrush reads it only for texture brushes.
GpStatus GdipCreateSolidFill(ARGB color, GpSolidFill** out) {
  if (!out) return InvalidParameter;
  auto* b = new GpBrush;
  b->color = color;
  *out = b;
  return Ok;
}

// The brush takes over the copied surface and frees it in its destructor. The wrap check relies on
// Tile and Clamp being the ends of the enum's range.
GpStatus GdipCreateTexture2I(GpImage* image, WrapMode wrap, INT x, INT y, INT width, INT height, GpTexture** out) {
  if (!out) return InvalidParameter;
  *out = nullptr;
  if (!image || wrap < WrapModeTile || wrap > WrapModeClamp ||
      !GdipRectInside(x, y, width, height, image->width(), image->height()))
    return InvalidParameter;
  cairo_surface_t* s = GdiCopySurfaceArea(image->surface(), x, y, width, height);
  if (!s) return OutOfMemory;
  auto* b = new GpBrush;
  b->texture = true;
  b->image = s;
  b->wrap = wrap;
  cairo_matrix_init_identity(&b->transform);
  *out = b;
  return Ok;
}

// cairo_matrix_multiply applies its second argument first, then its third. With an existing shift
// of 10 and a scale of 2, prepending maps x = 1 to 2 + 10 = 12, while appending maps it to (1 +
// 10) * 2 = 22. A zero scale is accepted here but makes later fills return InvalidParameter.
GpStatus GdipScaleTextureTransform(GpTexture* brush, REAL sx, REAL sy, MatrixOrder order) {
  if (!brush || !brush->texture) return InvalidParameter;
  cairo_matrix_t scale, result;
  cairo_matrix_init_scale(&scale, sx, sy);
  // Prepend applies the scale before the existing transform.
  if (order == MatrixOrderPrepend) cairo_matrix_multiply(&result, &scale, &brush->transform);
  else cairo_matrix_multiply(&result, &brush->transform, &scale);
  brush->transform = result;
  return Ok;
}

GpStatus GdipDeleteBrush(GpBrush* brush) {
  if (!brush) return InvalidParameter;
  delete brush;
  return Ok;
}

GpStatus GdipFillEllipse(GpGraphics* g, GpBrush* brush, REAL x, REAL y, REAL width, REAL height) {
  if (!g || !brush || width <= 0 || height <= 0) return InvalidParameter;
  GdiEllipsePath(g->cr, x, y, width, height);
  return Fill(g, brush, CAIRO_FILL_RULE_WINDING);
}

GpStatus GdipFillEllipseI(GpGraphics* g, GpBrush* brush, INT x, INT y, INT width, INT height) {
  return GdipFillEllipse(g, brush, (REAL)x, (REAL)y, (REAL)width, (REAL)height);
}

// A zero width or height is accepted and draws nothing, whereas GdipFillEllipse refuses it.
GpStatus GdipFillRectangleI(GpGraphics* g, GpBrush* brush, INT x, INT y, INT width, INT height) {
  if (!g || !brush || width < 0 || height < 0) return InvalidParameter;
  cairo_rectangle(g->cr, x, y, width, height);
  return Fill(g, brush, CAIRO_FILL_RULE_WINDING);
}

// The outline is closed back to the first point. For a five-pointed star drawn in one crossing
// line, the alternate mode leaves the middle hollow and the winding mode fills it.
GpStatus GdipFillPolygon(GpGraphics* g, GpBrush* brush, const PointF* pts, INT count, FillMode mode) {
  if (!g || !brush || !pts || count < 3) return InvalidParameter;
  cairo_move_to(g->cr, pts[0].X, pts[0].Y);
  for (INT i = 1; i < count; ++i) cairo_line_to(g->cr, pts[i].X, pts[i].Y);
  cairo_close_path(g->cr);
  return Fill(g, brush, mode == FillModeWinding ? CAIRO_FILL_RULE_WINDING : CAIRO_FILL_RULE_EVEN_ODD);
}

GpStatus GdipCreatePath(FillMode mode, GpPath** out) {
  if (!out) return InvalidParameter;
  *out = new GpPath;
  (*out)->mode = mode;
  return Ok;
}

// Only records the bounding box; GdipFillPath turns it into a cairo path at each fill.
GpStatus GdipAddPathEllipseI(GpPath* path, INT x, INT y, INT width, INT height) {
  if (!path) return InvalidParameter;
  path->figures.push_back({true, (double)x, (double)y, (double)width, (double)height, {}});
  return Ok;
}

// The points are copied, so the caller's array may go away afterwards. The minimum of three also
// guarantees that GdipFillPath finds a first point in each polygon.
GpStatus GdipAddPathPolygon(GpPath* path, const PointF* pts, INT count) {
  if (!path || !pts || count < 3) return InvalidParameter;
  path->figures.push_back({false, 0, 0, 0, 0, std::vector<PointF>(pts, pts + count)});
  return Ok;
}

GpStatus GdipDeletePath(GpPath* path) {
  if (!path) return InvalidParameter;
  delete path;
  return Ok;
}

// All figures go into one cairo path and are filled together, so the fill mode decides how they
// overlap: a polygon inside another cuts a hole in alternate mode. Filling each one separately
// would lose that.
GpStatus GdipFillPath(GpGraphics* g, GpBrush* brush, GpPath* path) {
  if (!g || !brush || !path) return InvalidParameter;
  for (const GpPath::Figure& f : path->figures) {
    if (f.ellipse) {
      GdiEllipsePath(g->cr, f.x, f.y, f.w, f.h);
      continue;
    }
    cairo_move_to(g->cr, f.points[0].X, f.points[0].Y);
    for (size_t i = 1; i < f.points.size(); ++i) cairo_line_to(g->cr, f.points[i].X, f.points[i].Y);
    cairo_close_path(g->cr);
  }
  return Fill(g, brush, path->mode == FillModeWinding ? CAIRO_FILL_RULE_WINDING : CAIRO_FILL_RULE_EVEN_ODD);
}

GpStatus GdipDrawImageRectI(GpGraphics* g, GpImage* image, INT x, INT y, INT width, INT height) {
  if (!g || !image || width <= 0 || height <= 0) return InvalidParameter;
  if (image->locked) return WrongState;
  cairo_surface_flush(image->surface());
  cairo_save(g->cr);
  // The clip is set before the translate and scale, so it stays in destination coordinates. It is
  // needed because the paint below is otherwise unbounded and the padded source has no edge.
  cairo_rectangle(g->cr, x, y, width, height);
  cairo_clip(g->cr);
  cairo_translate(g->cr, x, y);
  // The image is stretched to the rectangle: 50 pixels drawn 100 wide give a horizontal scale of
  // 2.
  cairo_scale(g->cr, (double)width / image->width(), (double)height / image->height());
  cairo_set_source_surface(g->cr, image->surface(), 0, 0);
  cairo_pattern_set_filter(cairo_get_source(g->cr), CAIRO_FILTER_GOOD);
  // Repeating the edge pixels keeps the filter from blending the border with transparency. Both
  // settings belong to the source pattern, so they must follow cairo_set_source_surface.
  cairo_pattern_set_extend(cairo_get_source(g->cr), CAIRO_EXTEND_PAD);
  cairo_paint(g->cr);
  cairo_restore(g->cr);
  cairo_surface_flush(cairo_get_target(g->cr));
  return Ok;
}
