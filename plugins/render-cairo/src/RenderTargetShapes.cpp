// Filled and stroked shapes and gradients.
#include "RenderTarget.h"

#include <algorithm>
#include <cmath>

namespace {

bool Empty(const RECT& rc) { return rc.right <= rc.left || rc.bottom <= rc.top; }

// Colour word with its alpha weighted by a drawing alpha, as straight RGBA.
void AddStop(cairo_pattern_t* p, double offset, COLORREF c, BYTE alpha) {
  // The colour word holds red in its low byte, then green, blue and alpha. For 0x80FF0000 with
  // alpha 128, blue is 1 and the opacity is 128/255 * 128/255, about 0.25.
  cairo_pattern_add_color_stop_rgba(p, offset, (c & 0xFF) / 255.0, ((c >> 8) & 0xFF) / 255.0,
                                    ((c >> 16) & 0xFF) / 255.0, (c >> 24) / 255.0 * (alpha / 255.0));
}

// Colour at t in [0, 1] along start -> centre -> end (premultiplied mix).
void MixColor(COLORREF a, COLORREF b, double t, double out[4]) {
  // Goes from the low byte up, so out holds red, green, blue, alpha; t = 0 gives a and t = 1 gives
  // b.
  for (int i = 0; i < 4; ++i) {
    double x = ((a >> (8 * i)) & 0xFF) / 255.0, y = ((b >> (8 * i)) & 0xFF) / 255.0;
    out[i] = x + (y - x) * t;
  }
}

}  // namespace

// Expects the shape's path to be on cr already; cairo_fill uses it up.
void RenderTarget::FillPath(cairo_t* cr, COLORREF color) {
  SetSourceColor(cr, color);
  cairo_fill(cr);
}

HRESULT RenderTarget::FillRectangle(const RECT* rect) {
  if (!rect) return E_INVALIDARG;
  // The cast is unchecked, so brush_ must hold a Brush whenever a brush-filled shape is drawn.
  return FillSolidRect(rect, static_cast<Brush*>(brush_.get())->GetColor());
}

HRESULT RenderTarget::FillRoundRect(const RECT* rect, POINT radius) {
  return FillSolidRoundRect(rect, radius, static_cast<Brush*>(brush_.get())->GetColor());
}

HRESULT RenderTarget::FillSolidRoundRect(const RECT* rect, POINT radius, COLORREF color) {
  if (!rect) return E_INVALIDARG;
  // S_FALSE tells the caller that nothing was drawn because there is no colour, as opposed to a
  // failure.
  if (IsNoColor(color)) return S_FALSE;
  cairo_t* cr = Begin();
  GdiRoundRectPath(cr, rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top, radius.x, radius.y);
  FillPath(cr, color);
  cairo_destroy(cr);
  return S_OK;
}

HRESULT RenderTarget::FillEllipse(const RECT* rect) {
  if (!rect) return E_INVALIDARG;
  COLORREF color = static_cast<Brush*>(brush_.get())->GetColor();
  if (IsNoColor(color)) return S_FALSE;
  cairo_t* cr = Begin();
  GdiEllipsePath(cr, rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top);
  FillPath(cr, color);
  cairo_destroy(cr);
  return S_OK;
}

// Returns false for a null pen or a pen without colour and leaves *inset unset, so callers read it
// only after true. They still destroy the context and report S_OK. Half the pen width is the inset
// because Cairo centres a stroke on its path: with width 3, a side at 0 moves to 1.5 and the ink
// covers 0 to 3.
bool RenderTarget::StrokeSetup(cairo_t* cr, double* inset) {
  auto* pen = static_cast<Pen*>(pen_.get());
  if (pen->GetStyle() == PS_NULL || IsNoColor(pen->GetColor())) return false;
  SetSourceColor(cr, pen->GetColor());
  GdiApplyPenStyle(cr, pen->GetStyle(), pen->GetWidth());
  *inset = pen->GetWidth() / 2.0;
  return true;
}

HRESULT RenderTarget::DrawRectangle(const RECT* rect) {
  if (!rect) return E_INVALIDARG;
  cairo_t* cr = Begin();
  double in;
  if (StrokeSetup(cr, &in)) {
    // The outline lies inside the rectangle, as GDI draws it.
    cairo_rectangle(cr, rect->left + in, rect->top + in, rect->right - rect->left - 2 * in,
                    rect->bottom - rect->top - 2 * in);
    cairo_stroke(cr);
  }
  cairo_destroy(cr);
  return S_OK;
}

HRESULT RenderTarget::DrawRoundRect(const RECT* rect, POINT radius) {
  if (!rect) return E_INVALIDARG;
  cairo_t* cr = Begin();
  double in;
  if (StrokeSetup(cr, &in)) {
    // The radius is passed unchanged, so it applies to the inset path, which is the centre line of
    // the stroke.
    GdiRoundRectPath(cr, rect->left + in, rect->top + in, rect->right - rect->left - 2 * in,
                     rect->bottom - rect->top - 2 * in, radius.x, radius.y);
    cairo_stroke(cr);
  }
  cairo_destroy(cr);
  return S_OK;
}

HRESULT RenderTarget::DrawEllipse(const RECT* rect) {
  if (!rect) return E_INVALIDARG;
  cairo_t* cr = Begin();
  double in;
  if (StrokeSetup(cr, &in)) {
    GdiEllipsePath(cr, rect->left + in, rect->top + in, rect->right - rect->left - 2 * in,
                   rect->bottom - rect->top - 2 * in);
    cairo_stroke(cr);
  }
  cairo_destroy(cr);
  return S_OK;
}

// Angles are in degrees, with 0 at the right and positive sweeps clockwise because y grows
// downwards. In a 100 by 50 rectangle at the origin, start 0 and sweep 90 run from (100, 25) to
// (50, 50).
HRESULT RenderTarget::DrawArc(const RECT* rect, float startAngle, float sweepAngle, BOOL useCenter) {
  if (!rect) return E_INVALIDARG;
  double w = rect->right - rect->left, h = rect->bottom - rect->top;
  // A zero width or height would give a scale that cannot be inverted, which puts the Cairo
  // context into an error state.
  if (w <= 0 || h <= 0) return S_OK;
  cairo_t* cr = Begin();
  double in;
  if (StrokeSetup(cr, &in)) {
    double cx = rect->left + w / 2, cy = rect->top + h / 2;
    double a0 = startAngle * M_PI / 180, a1 = (startAngle + sweepAngle) * M_PI / 180;
    // The scale turns a unit circle into the ellipse. It is undone before the stroke, while the
    // path survives, so the pen keeps an even width all round.
    cairo_save(cr);
    cairo_translate(cr, cx, cy);
    cairo_scale(cr, w / 2, h / 2);
    // cairo_arc only runs towards larger angles: given a sweep of -90 it would draw the other 270
    // degrees, so negative sweeps need the other call.
    if (sweepAngle >= 0) cairo_arc(cr, 0, 0, 1, a0, a1);
    else cairo_arc_negative(cr, 0, 0, 1, a0, a1);
    // Joining the arc's end to the centre and closing makes a pie outline; without this the arc
    // stays open.
    if (useCenter) {
      cairo_line_to(cr, 0, 0);
      cairo_close_path(cr);
    }
    cairo_restore(cr);
    cairo_stroke(cr);
  }
  cairo_destroy(cr);
  return S_OK;
}

HRESULT RenderTarget::DrawLines(const POINT* pts, size_t count) {
  if (!pts || count < 2) return E_INVALIDARG;
  cairo_t* cr = Begin();
  double in;
  if (StrokeSetup(cr, &in)) {
    // Odd widths sit on pixel centres so one-pixel lines stay crisp.
    double off = (static_cast<Pen*>(pen_.get())->GetWidth() % 2) ? 0.5 : 0;
    cairo_move_to(cr, pts[0].x + off, pts[0].y + off);
    // All segments form one path and are stroked once, so corners get joins and a translucent pen
    // does not darken where segments meet.
    for (size_t i = 1; i < count; ++i) cairo_line_to(cr, pts[i].x + off, pts[i].y + off);
    cairo_stroke(cr);
  }
  cairo_destroy(cr);
  return S_OK;
}

HRESULT RenderTarget::GradientFill(const RECT* rect, BOOL vertical, COLORREF from, COLORREF to, BYTE alpha) {
  if (!rect) return E_INVALIDARG;
  if (Empty(*rect)) return S_OK;
  // The colour varies along one axis only, so the other coordinate can be 0 at both ends.
  cairo_pattern_t* p = vertical ? cairo_pattern_create_linear(0, rect->top, 0, rect->bottom)
                                : cairo_pattern_create_linear(rect->left, 0, rect->right, 0);
  AddStop(p, 0, from, alpha);
  AddStop(p, 1, to, alpha);
  cairo_t* cr = Begin();
  // Cairo fixes a pattern to the matrix in force when it is set, so this must follow Begin(),
  // whose translation places the rectangle's coordinates.
  cairo_set_source(cr, p);
  cairo_rectangle(cr, rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top);
  cairo_fill(cr);
  cairo_destroy(cr);
  cairo_pattern_destroy(p);
  return S_OK;
}

// Linear and radial types use colour stops, the sweep type a mesh, and all share the fill at the
// end. The empty check comes first, so an empty rectangle gives S_OK even for an unknown type.
HRESULT RenderTarget::DrawGradient(const RECT* rect, int type, COLORREF start, COLORREF center, COLORREF end,
                                   float angle, float centerX, float centerY, int radius, BYTE alpha) {
  if (!rect) return E_INVALIDARG;
  if (Empty(*rect)) return S_OK;
  // An unset colour (the "no colour" word) takes its neighbour's place.
  bool hasCenter = !IsNoColor(center);
  // Start is settled before end, so end can fall back on it. With only the centre set, all three
  // become the centre colour; with only end set, start takes it.
  if (IsNoColor(start)) start = hasCenter ? center : end;
  if (IsNoColor(end)) end = hasCenter ? center : start;
  const double w = rect->right - rect->left, h = rect->bottom - rect->top;
  // centerX and centerY are fractions of the rectangle, 0.5 being the middle. The linear type does
  // not use them.
  const double cx = rect->left + centerX * w, cy = rect->top + centerY * h;
  // Distance from the centre to the farthest corner: 50 for a centred 80 by 60 rectangle, from
  // hypot(40, 30).
  const double reach =
      std::hypot(std::max(cx - rect->left, rect->right - cx), std::max(cy - rect->top, rect->bottom - cy));
  cairo_pattern_t* p = nullptr;
  if (type == kGradientLinear || type == kGradientRadial) {
    if (type == kGradientLinear) {
      double a = angle * M_PI / 180, dx = std::cos(a), dy = std::sin(a);
      // Half the rectangle's extent along the gradient direction, so the extreme corners land
      // exactly on the first and last stops. For 100 by 50 it is 50 at angle 0, 25 at 90 and about
      // 53 at 45.
      double half = (std::fabs(w * dx) + std::fabs(h * dy)) / 2;
      double mx = rect->left + w / 2, my = rect->top + h / 2;
      p = cairo_pattern_create_linear(mx - dx * half, my - dy * half, mx + dx * half, my + dy * half);
    } else {
      // A radius of 0 or less stretches the gradient to the farthest corner.
      p = cairo_pattern_create_radial(cx, cy, 0, cx, cy, radius > 0 ? radius : reach);
    }
    AddStop(p, 0, start, alpha);
    if (hasCenter) AddStop(p, 0.5, center, alpha);
    AddStop(p, 1, end, alpha);
  } else if (type == kGradientSweep) {
    // Cairo has no conic gradient: a fan of mesh patches around the centre,
    // each coloured by its angle.
    p = cairo_pattern_create_mesh();
    // Each slice spans 4 degrees.
    const int slices = 90;
    // The outer edge of a slice is a straight chord lying slightly inside the circle, about 0.6 at
    // R = 1000; the extra 2 keeps the corners covered.
    const double R = reach + 2;
    // t is the fraction of the turn. With a centre colour each half is stretched to 0 to 1, so t =
    // 0.25 is midway between start and centre. The drawing alpha scales only the opacity.
    auto colorAt = [&](double t, double out[4]) {
      if (!hasCenter) {
        MixColor(start, end, t, out);
      } else if (t < 0.5) {
        MixColor(start, center, t * 2, out);
      } else {
        MixColor(center, end, (t - 0.5) * 2, out);
      }
      out[3] *= alpha / 255.0;
    };
    for (int i = 0; i < slices; ++i) {
      double t0 = (double)i / slices, t1 = (double)(i + 1) / slices;
      // The angle turns the whole fan: it is where start lies, and where end meets it again after
      // a full turn.
      double a0 = angle * M_PI / 180 + t0 * 2 * M_PI, a1 = angle * M_PI / 180 + t1 * 2 * M_PI;
      double c0[4], c1[4];
      colorAt(t0, c0);
      colorAt(t1, c1);
      // The patch is a triangle with the centre used as both first and last corner. Corners 0 and
      // 1 share the colour of one edge and 2 and 3 that of the next, so the colour changes with
      // the angle and not along a spoke.
      cairo_mesh_pattern_begin_patch(p);
      cairo_mesh_pattern_move_to(p, cx, cy);
      cairo_mesh_pattern_line_to(p, cx + R * std::cos(a0), cy + R * std::sin(a0));
      cairo_mesh_pattern_line_to(p, cx + R * std::cos(a1), cy + R * std::sin(a1));
      cairo_mesh_pattern_line_to(p, cx, cy);
      cairo_mesh_pattern_set_corner_color_rgba(p, 0, c0[0], c0[1], c0[2], c0[3]);
      cairo_mesh_pattern_set_corner_color_rgba(p, 1, c0[0], c0[1], c0[2], c0[3]);
      cairo_mesh_pattern_set_corner_color_rgba(p, 2, c1[0], c1[1], c1[2], c1[3]);
      cairo_mesh_pattern_set_corner_color_rgba(p, 3, c1[0], c1[1], c1[2], c1[3]);
      cairo_mesh_pattern_end_patch(p);
    }
  } else {
    return E_INVALIDARG;
  }
  cairo_t* cr = Begin();
  cairo_set_source(cr, p);
  cairo_rectangle(cr, rect->left, rect->top, w, h);
  cairo_fill(cr);
  cairo_destroy(cr);
  cairo_pattern_destroy(p);
  return S_OK;
}
