// The clip stack: rectangles, regions and paths pushed and popped, and the
// drawing context each drawing starts from, clipped to the top of the stack.
#include "RenderTarget.h"

#include <algorithm>
#include <cmath>

namespace {

// An inverted rectangle gets size 0 instead of a negative width or height: left 50, right 20 gives
// width 0.
cairo_rectangle_int_t ToCairo(const RECT& rc) {
  return cairo_rectangle_int_t{rc.left, rc.top, std::max<LONG>(rc.right - rc.left, 0),
                               std::max<LONG>(rc.bottom - rc.top, 0)};
}

}  // namespace

// Clips to the top level in device coordinates and only then translates by the viewport, because
// stored regions and paths already include the offset that applied when they were pushed.
cairo_t* RenderTarget::Begin() const {
  cairo_t* cr = cairo_create(surface_);
  const Clip& c = Top();
  for (int i = 0, n = cairo_region_num_rectangles(c.region); i < n; ++i) {
    cairo_rectangle_int_t r;
    cairo_region_get_rectangle(c.region, i, &r);
    cairo_rectangle(cr, r.x, r.y, r.width, r.height);
  }
  // With an empty region the path holds no rectangles, and clipping to an empty path shuts out all
  // drawing.
  cairo_clip(cr);
  for (cairo_path_t* p : c.paths) {
    cairo_append_path(cr, p);
    // cairo_clip intersects with the clip so far and clears the path, so each path narrows the
    // result of those before it.
    cairo_clip(cr);
  }
  cairo_translate(cr, viewport_.x, viewport_.y);
  return cr;
}

// Makes a deep copy, so that each stack level owns its region and paths and can be freed on its
// own. A path is copied by replaying it into a scratch context, whose identity matrix leaves the
// device coordinates unchanged.
RenderTarget::Clip RenderTarget::CopyClip(const Clip& c) const {
  Clip out;
  out.region = cairo_region_copy(c.region);
  for (cairo_path_t* p : c.paths) {
    cairo_t* cr = cairo_create(surface_);
    cairo_append_path(cr, p);
    out.paths.push_back(cairo_copy_path(cr));
    cairo_destroy(cr);
  }
  return out;
}

void RenderTarget::FreeClip(Clip& c) {
  if (c.region) cairo_region_destroy(c.region);
  for (cairo_path_t* p : c.paths) cairo_path_destroy(p);
  c.region = nullptr;
  c.paths.clear();
}

// Pushes a new level made from a copy of the top one; deviceRgn must already include the viewport
// offset and stays the caller's. The mode is checked before anything is allocated.
HRESULT RenderTarget::PushCombined(const cairo_region_t* deviceRgn, int mode) {
  if (mode < kCombineAnd || mode > kCombineCopy) return E_INVALIDARG;
  Clip next = CopyClip(Top());
  // Copy mode replaces the clip outright, so inherited paths go too; the other modes keep them.
  if (mode == kCombineCopy) {
    for (cairo_path_t* p : next.paths) cairo_path_destroy(p);
    next.paths.clear();
  }
  GdiCombineRegion(next.region, deviceRgn, mode);
  // The clip never reaches beyond the surface.
  cairo_rectangle_int_t all{0, 0, cairo_image_surface_get_width(surface_), cairo_image_surface_get_height(surface_)};
  cairo_region_intersect_rectangle(next.region, &all);
  // Clip has no destructor, so this plain copy hands the region and paths to the stack, and
  // FreeClip must release them later.
  clips_.push_back(next);
  return S_OK;
}

HRESULT RenderTarget::PushClipRect(const RECT* rect, int mode) {
  if (!rect) return E_INVALIDARG;
  cairo_rectangle_int_t c = ToCairo(*rect);
  // The offset is fixed at push time, so later viewport changes do not move the clip. With
  // viewport (5, 5), a rectangle starting at (10, 10) is stored at (15, 15).
  c.x += viewport_.x;
  c.y += viewport_.y;
  cairo_region_t* r = cairo_region_create_rectangle(&c);
  HRESULT hr = PushCombined(r, mode);
  cairo_region_destroy(r);
  return hr;
}

HRESULT RenderTarget::PushClipRegion(const IRegion* rgn, int mode) {
  // The cast yields null both for a null argument and for another IRegion implementation.
  auto* region = dynamic_cast<const Region*>(rgn);
  if (!region) return E_INVALIDARG;
  cairo_region_t* r = cairo_region_copy(region->region());
  cairo_region_translate(r, viewport_.x, viewport_.y);
  HRESULT hr = PushCombined(r, mode);
  cairo_region_destroy(r);
  return hr;
}

cairo_region_t* RenderTarget::RegionOfPath(const IPath* path) const {
  // Pixels whose centre lies inside the path.
  auto* p = static_cast<const Path*>(path);
  cairo_t* cr = cairo_create(surface_);
  cairo_translate(cr, viewport_.x, viewport_.y);
  p->AppendTo(cr);
  // The path is already held in device space; resetting the matrix makes the extents and hit tests
  // below use device pixels as well.
  cairo_identity_matrix(cr);
  double x0, y0, x1, y1;
  cairo_fill_extents(cr, &x0, &y0, &x1, &y1);
  // Only the target's pixels are tested: the clip is cut to the surface
  // anyway, and a path reaching far beyond it must not cost its whole area.
  const int left = (int)std::max(std::floor(x0), 0.0), top = (int)std::max(std::floor(y0), 0.0);
  const int right = (int)std::min(std::ceil(x1), (double)cairo_image_surface_get_width(surface_));
  const int bottom = (int)std::min(std::ceil(y1), (double)cairo_image_surface_get_height(surface_));
  cairo_region_t* out = cairo_region_create();
  for (int y = top; y < bottom; ++y)
    for (int x = left; x < right; ++x)
      if (cairo_in_fill(cr, x + 0.5, y + 0.5)) {
        cairo_rectangle_int_t px{x, y, 1, 1};
        cairo_region_union_rectangle(out, &px);
      }
  cairo_destroy(cr);
  return out;
}

HRESULT RenderTarget::PushClipPath(const IPath* path, int mode) {
  auto* p = dynamic_cast<const Path*>(path);
  if (!p) return E_INVALIDARG;
  if (mode != kCombineAnd) {
    cairo_region_t* r = RegionOfPath(p);
    HRESULT hr = PushCombined(r, mode);
    cairo_region_destroy(r);
    return hr;
  }
  // Intersections keep the path itself, so the clip edge is anti-aliased.
  Clip next = CopyClip(Top());
  cairo_t* cr = cairo_create(surface_);
  cairo_translate(cr, viewport_.x, viewport_.y);
  p->AppendTo(cr);
  cairo_identity_matrix(cr);
  // cairo_copy_path returns points in current user space, so the identity matrix set just before
  // makes the stored path a device-space one.
  next.paths.push_back(cairo_copy_path(cr));
  cairo_destroy(cr);
  clips_.push_back(next);
  return S_OK;
}

HRESULT RenderTarget::PopClip() {
  // The bottom level is never popped, since Top() needs a non-empty stack.
  if (clips_.size() <= 1) return E_FAIL;
  FreeClip(clips_.back());
  clips_.pop_back();
  return S_OK;
}

HRESULT RenderTarget::SaveClip(int* cookie) {
  if (!cookie) return E_INVALIDARG;
  *cookie = (int)clips_.size();
  return S_OK;
}

// The cookie is a stack depth: saved at depth 3 and restored at depth 5, it pops two levels. A
// cookie of at least 1 means PopClip cannot refuse inside the loop, which therefore ends.
HRESULT RenderTarget::RestoreClip(int cookie) {
  if (cookie < 1 || cookie > (int)clips_.size()) return E_INVALIDARG;
  while ((int)clips_.size() > cookie) PopClip();
  return S_OK;
}

HRESULT RenderTarget::GetClipBox(RECT* box) const {
  if (!box) return E_INVALIDARG;
  // Begin() applies paths as well as the region, and its translation makes the extents come out in
  // viewport coordinates. They are then rounded outwards to whole pixels.
  cairo_t* cr = Begin();
  double x0, y0, x1, y1;
  cairo_clip_extents(cr, &x0, &y0, &x1, &y1);
  cairo_destroy(cr);
  *box = RECT{(LONG)std::floor(x0), (LONG)std::floor(y0), (LONG)std::ceil(x1), (LONG)std::ceil(y1)};
  if (box->right < box->left || box->bottom < box->top) *box = RECT{0, 0, 0, 0};
  return S_OK;
}

// Returns the pixel region alone, moved back into viewport coordinates; path clips are not part of
// it.
HRESULT RenderTarget::GetClipRegion(IRegion** out) const {
  if (!out) return E_INVALIDARG;
  auto* r = new Region(factory_.get());
  cairo_region_t* copy = cairo_region_copy(Top().region);
  cairo_region_translate(copy, -viewport_.x, -viewport_.y);
  r->Combine(copy, kCombineCopy);
  cairo_region_destroy(copy);
  *out = r;
  return S_OK;
}
