/*
 * Draws shapes, text, bitmaps and icons into an image surface in memory. Callers use logical
 * coordinates that viewport_ shifts to surface pixels; a Cairo drawing method takes a context from
 * Begin and destroys it when done. Bitmap, icon and alpha-blended drawing meet in DrawPart, which
 * cuts, clips and scales. Resize must succeed before anything is drawn, since it makes the surface
 * and the first clip entry. GetDC lends the same surface to GDI-style code until ReleaseDC.
 */
#include "RenderTarget.h"

#include <algorithm>
#include <cmath>
#include <cwchar>

namespace {

// Covers reversed rectangles as well as those of zero width or height.
bool Empty(const RECT& rc) { return rc.right <= rc.left || rc.bottom <= rc.top; }

// The result is a separate surface that the caller must destroy.
cairo_surface_t* CopyPart(cairo_surface_t* src, const RECT& s) {
  return GdiCopySurfaceArea(src, s.left, s.top, s.right - s.left, s.bottom - s.top);
}

// The source part of a bitmap drawing (the whole bitmap when null), kept
// inside the bitmap: skin rectangles may reach past it.
RECT ClampToBitmap(const RECT* src, const Bitmap& b) {
  // On a 100x100 bitmap, {80, -10, 120, 50} is cut to {80, 0, 100, 50}. A rectangle wholly outside
  // comes out reversed, which DrawPart treats as empty.
  RECT whole{0, 0, (LONG)b.Width(), (LONG)b.Height()};
  if (!src) return whole;
  return RECT{std::max<LONG>(src->left, 0), std::max<LONG>(src->top, 0), std::min(src->right, whole.right),
              std::min(src->bottom, whole.bottom)};
}

}  // namespace

RenderTarget::RenderTarget(IRenderFactory* factory) : factory_(factory) {
  IRenderObj* obj = nullptr;
  obj = new Pen(factory, PS_SOLID, 0xFF000000, 1);
  // Reset adds a reference to the one the object was created with, and the Release after it drops
  // the creator's, leaving the slot as owner.
  defPen_.Reset(obj);
  obj->Release();
  obj = new Brush(factory, 0xFFFFFFFF);
  defBrush_.Reset(obj);
  obj->Release();
  obj = new Font(factory, GdiDefaultLogFont());
  defFont_.Reset(obj);
  obj->Release();
  // The selected slots share the default objects, so there is a pen, brush and font to use before
  // the first SelectObject.
  pen_ = defPen_;
  brush_ = defBrush_;
  font_ = defFont_;
}

// Open DCs go first, because ReleaseDC still touches the surface. The loop ends because each call
// erases its entry from dcs_.
RenderTarget::~RenderTarget() {
  while (!dcs_.empty()) ReleaseDC(dcs_.back().first);
  // DropDcFont spares the cached font, so it is deleted here, once no DC holds it.
  if (dcFont_) DeleteObject(dcFont_);
  for (Clip& c : clips_) FreeClip(c);
  if (surface_) cairo_surface_destroy(surface_);
}

HRESULT RenderTarget::Resize(SIZE size) {
  if (size.cx < 0 || size.cy < 0) return E_INVALIDARG;
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size.cx, size.cy);
  // Cairo reports failure through the status of a non-null surface, not through a null pointer.
  // The old surface and clips are still untouched at this point.
  if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(s);
    return E_OUTOFMEMORY;
  }
  if (surface_) cairo_surface_destroy(surface_);
  surface_ = s;
  // A new size starts with a fresh clip stack: the whole surface.
  for (Clip& c : clips_) FreeClip(c);
  clips_.clear();
  cairo_rectangle_int_t all{0, 0, size.cx, size.cy};
  // The bottom entry of the stack covers the surface in pixels and does not depend on the
  // viewport.
  clips_.push_back(Clip{cairo_region_create_rectangle(&all), {}});
  return S_OK;
}

SIZE RenderTarget::GetSize() const {
  return SIZE{cairo_image_surface_get_width(surface_), cairo_image_surface_get_height(surface_)};
}

HRESULT RenderTarget::SetViewportOrg(POINT pt) {
  viewport_ = pt;
  return S_OK;
}

HRESULT RenderTarget::GetViewportOrg(POINT* pt) const {
  if (!pt) return E_INVALIDARG;
  *pt = viewport_;
  return S_OK;
}

HRESULT RenderTarget::OffsetViewportOrg(int dx, int dy, POINT* old) {
  // Stored before the shift, so the caller can restore the former origin with SetViewportOrg.
  if (old) *old = viewport_;
  viewport_.x += dx;
  viewport_.y += dy;
  return S_OK;
}

HRESULT RenderTarget::Clear(COLORREF color) {
  SIZE sz = GetSize();
  // Takes the viewport back out so that the whole surface is covered: with origin (10, 20) and
  // size 100x50 the rectangle is {-10, -20, 90, 30}, which lands on {0, 0, 100, 50}.
  RECT all{-viewport_.x, -viewport_.y, sz.cx - viewport_.x, sz.cy - viewport_.y};
  return ClearRect(&all, color);
}

HRESULT RenderTarget::ClearRect(const RECT* rect, COLORREF color) {
  if (!rect) return E_INVALIDARG;
  cairo_t* cr = Begin();
  // Replaces the pixels including their alpha, so a transparent colour really clears.
  // FillSolidRect blends over what is there instead.
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  SetSourceColor(cr, color);
  cairo_rectangle(cr, rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top);
  cairo_fill(cr);
  cairo_destroy(cr);
  return S_OK;
}

HRESULT RenderTarget::FillSolidRect(const RECT* rect, COLORREF color) {
  if (!rect) return E_INVALIDARG;
  if (IsNoColor(color)) return S_FALSE;
  cairo_t* cr = Begin();
  SetSourceColor(cr, color);
  cairo_rectangle(cr, rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top);
  cairo_fill(cr);
  cairo_destroy(cr);
  return S_OK;
}

HRESULT RenderTarget::BitBlt(const RECT* dst, IRenderTarget* src, int xSrc, int ySrc, DWORD rop) {
  if (!dst) return E_INVALIDARG;
  if (rop == kRopDstInvert) {
    // Inversion works on the pixels without a Cairo context, so the viewport is added by hand and
    // the clip region passed along. The source is not looked at and may be null.
    RECT dev{dst->left + viewport_.x, dst->top + viewport_.y, dst->right + viewport_.x, dst->bottom + viewport_.y};
    GdiInvertPixels(surface_, dev, Top().region);
    return S_OK;
  }
  if (rop != kRopSrcCopy) return E_NOTIMPL;
  auto* s = dynamic_cast<RenderTarget*>(src);
  if (!s) return E_INVALIDARG;
  if (Empty(*dst)) return S_OK;
  // The source position is logical in the source target, so that target's own viewport applies,
  // not this one's.
  int sx = xSrc + s->viewport_.x, sy = ySrc + s->viewport_.y;
  cairo_surface_t* source;
  if (s->surface_ == surface_) {
    // Copying within one surface could read pixels already overwritten when the areas overlap, so
    // the part is copied out first. It then starts at 0,0, hence the reset of sx and sy.
    RECT part{sx, sy, sx + dst->right - dst->left, sy + dst->bottom - dst->top};
    source = CopyPart(surface_, part);
    if (!source) return E_OUTOFMEMORY;
    sx = sy = 0;
  } else {
    // The extra reference lets both branches end in the same destroy call.
    source = cairo_surface_reference(s->surface_);
  }
  cairo_t* cr = Begin();
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  // Places the source's origin so that its pixel sx falls on dst->left: with dst->left 50 and sx
  // 10 the origin goes to 40. Destination pixels beyond the source's edge become transparent.
  cairo_set_source_surface(cr, source, dst->left - sx, dst->top - sy);
  cairo_rectangle(cr, dst->left, dst->top, dst->right - dst->left, dst->bottom - dst->top);
  cairo_fill(cr);
  cairo_destroy(cr);
  cairo_surface_destroy(source);
  return S_OK;
}

HRESULT RenderTarget::AlphaBlend(const RECT* dst, IRenderTarget* src, const RECT* srcRect, BYTE alpha) {
  auto* s = dynamic_cast<RenderTarget*>(src);
  if (!dst || !s || !srcRect) return E_INVALIDARG;
  if (Empty(*dst) || Empty(*srcRect)) return S_OK;
  // Goes to pixels of the source surface, because the bounds test and DrawPart work in those.
  RECT dev{srcRect->left + s->viewport_.x, srcRect->top + s->viewport_.y, srcRect->right + s->viewport_.x,
           srcRect->bottom + s->viewport_.y};
  // As GDI's AlphaBlend, a source part outside the source is refused.
  const SIZE size = s->GetSize();
  if (dev.left < 0 || dev.top < 0 || dev.right > size.cx || dev.bottom > size.cy) return E_INVALIDARG;
  cairo_t* cr = Begin();
  HRESULT hr = DrawPart(cr, s->surface_, dev, *dst, EM_STRETCH, kFilterMedium, alpha);
  cairo_destroy(cr);
  return hr;
}

HRESULT RenderTarget::DrawText(LPCWSTR text, int len, RECT* rect, UINT format) {
  if (!text || !rect) return E_INVALIDARG;
  // The cast holds because SelectObject lets nothing but this plug-in's Font into the font slot.
  auto* font = static_cast<Font*>(font_.get());
  GdiTextFont tf = font->TextFont();
  // Measuring needs no context and comes before the colour test, so it works even when the text
  // colour is the no-colour value.
  if (format & DT_CALCRECT) {
    GdiDrawTextCairo(nullptr, tf, text, len, rect, format, nullptr);
    return S_OK;
  }
  if (IsNoColor(textColor_)) return S_FALSE;
  // Unpacks 0xAABBGGRR into red, green, blue, alpha: 0xFF0000FF becomes {1, 0, 0, 1}, opaque red.
  double rgba[4] = {(textColor_ & 0xFF) / 255.0, ((textColor_ >> 8) & 0xFF) / 255.0,
                    ((textColor_ >> 16) & 0xFF) / 255.0, (textColor_ >> 24) / 255.0};
  cairo_t* cr = Begin();
  GdiDrawTextCairo(cr, tf, text, len, rect, format, rgba);
  cairo_destroy(cr);
  return S_OK;
}

HRESULT RenderTarget::MeasureText(LPCWSTR text, int len, SIZE* size) {
  if (!text || !size) return E_INVALIDARG;
  *size = GdiMeasureTextRun(static_cast<Font*>(font_.get())->TextFont(), text, len);
  return S_OK;
}

COLORREF RenderTarget::SetTextColor(COLORREF color) {
  COLORREF old = textColor_;
  textColor_ = color;
  return old;
}

HRESULT RenderTarget::SelectObject(IRenderObj* obj, IRenderObj** old) {
  if (!obj) return E_INVALIDARG;
  // The object's type picks the slot, and the class test below then makes sure it is one of this
  // plug-in's. Together they justify the static casts to Font elsewhere.
  RefPtr<IRenderObj>* slot = nullptr;
  switch (obj->ObjectType()) {
    case OT_PEN: slot = &pen_; break;
    case OT_BRUSH: slot = &brush_; break;
    case OT_FONT: slot = &font_; break;
    default: return E_INVALIDARG;
  }
  // Only this plug-in's own objects can be drawn with.
  if (!dynamic_cast<Pen*>(obj) && !dynamic_cast<Brush*>(obj) && !dynamic_cast<Font*>(obj)) return E_INVALIDARG;
  // Read before Reset, after which the slot holds the new object. No reference is added for the
  // caller.
  if (old) *old = slot->get();
  slot->Reset(obj);
  return S_OK;
}

HRESULT RenderTarget::SelectDefaultObject(RenderObjType type, IRenderObj** old) {
  switch (type) {
    // Going through SelectObject gives defaults the same handling of old and of references as
    // other objects.
    case OT_PEN: return SelectObject(defPen_.get(), old);
    case OT_BRUSH: return SelectObject(defBrush_.get(), old);
    case OT_FONT: return SelectObject(defFont_.get(), old);
    default: return E_INVALIDARG;
  }
}

IRenderObj* RenderTarget::GetCurrentObject(RenderObjType type) const {
  switch (type) {
    case OT_PEN: return pen_.get();
    case OT_BRUSH: return brush_.get();
    case OT_FONT: return font_.get();
    default: return nullptr;
  }
}

HRESULT RenderTarget::CreatePen(int style, COLORREF color, int width, IPen** out) {
  if (!out) return E_INVALIDARG;
  *out = new Pen(factory_.get(), style, color, width);
  return S_OK;
}

HRESULT RenderTarget::CreateSolidColorBrush(COLORREF color, IBrush** out) {
  if (!out) return E_INVALIDARG;
  *out = new Brush(factory_.get(), color);
  return S_OK;
}

// Draws part s of src, in source pixels, into d, in the context's logical coordinates. Mode
// decides between stretching, tiling and drawing once at the original size.
HRESULT RenderTarget::DrawPart(cairo_t* cr, cairo_surface_t* src, const RECT& s, const RECT& d, UINT mode, UINT filter,
                               BYTE alpha) {
  // Nothing to draw is a success. The test also keeps zero out of the divisions below.
  if (Empty(s) || Empty(d)) return S_OK;
  const int sw = s.right - s.left, sh = s.bottom - s.top;
  const int dw = d.right - d.left, dh = d.bottom - d.top;
  // The part is cut out first so stretching and tiling never reach into the
  // neighbouring cells of a skin image.
  bool whole = s.left == 0 && s.top == 0 && sw == cairo_image_surface_get_width(src) &&
               sh == cairo_image_surface_get_height(src);
  // A whole image is shared by reference, which saves the copy; either way there is one reference
  // to destroy at the end.
  cairo_surface_t* part = whole ? cairo_surface_reference(src) : CopyPart(src, s);
  if (!part) return E_OUTOFMEMORY;
  cairo_save(cr);
  // The clip bounds the paint call below, since padded and repeated patterns have no end of their
  // own.
  cairo_rectangle(cr, d.left, d.top, dw, dh);
  cairo_clip(cr);
  // Moving before scaling puts the part's corner at d's corner. After scaling, the offset itself
  // would be multiplied.
  cairo_translate(cr, d.left, d.top);
  cairo_pattern_t* pat = cairo_pattern_create_for_surface(part);
  // A stretch between equal sizes takes the other branch and copies pixels without filtering.
  // Otherwise a 10-wide part for a 40-wide area is scaled by 4.
  if (mode == EM_STRETCH && (sw != dw || sh != dh)) {
    cairo_scale(cr, (double)dw / sw, (double)dh / sh);
    cairo_pattern_set_extend(pat, CAIRO_EXTEND_PAD);
    cairo_pattern_set_filter(pat, FilterFor(filter));
  } else {
    // Tiles start at d's top left corner, so a 10-wide part fills a width of 25 with two and a
    // half tiles. Without tiling, the area beyond the part stays as it was.
    cairo_pattern_set_extend(pat, mode == EM_TILE ? CAIRO_EXTEND_REPEAT : CAIRO_EXTEND_NONE);
    cairo_pattern_set_filter(pat, CAIRO_FILTER_NEAREST);
  }
  cairo_set_source(cr, pat);
  cairo_paint_with_alpha(cr, alpha / 255.0);
  cairo_pattern_destroy(pat);
  // Takes back the clip, shift and scale, because DrawBitmap9Patch uses one context for its nine
  // cells.
  cairo_restore(cr);
  cairo_surface_destroy(part);
  return S_OK;
}

HRESULT RenderTarget::DrawBitmap(const RECT* dst, const IBitmap* bmp, int xSrc, int ySrc, BYTE alpha) {
  if (!dst) return E_INVALIDARG;
  // The source part gets the destination's size, so this form does not stretch: dst {10, 10, 60,
  // 40} with source origin (5, 0) reads {5, 0, 55, 30}.
  RECT src{xSrc, ySrc, xSrc + dst->right - dst->left, ySrc + dst->bottom - dst->top};
  return DrawBitmapEx(dst, bmp, &src, EM_NULL, alpha);
}

HRESULT RenderTarget::DrawBitmapEx(const RECT* dst, const IBitmap* bmp, const RECT* src, UINT expandMode, BYTE alpha) {
  auto* b = dynamic_cast<const Bitmap*>(bmp);
  if (!dst || !b) return E_INVALIDARG;
  // A bitmap that was never filled is skipped with S_FALSE, apart from the error for a wrong
  // argument.
  if (!b->surface()) return S_FALSE;
  RECT s = ClampToBitmap(src, *b);
  cairo_t* cr = Begin();
  // The lower 16 bits of expandMode hold the mode, the upper 16 the filter level.
  HRESULT hr = DrawPart(cr, b->surface(), s, *dst, expandMode & 0xFFFF, expandMode >> 16, alpha);
  cairo_destroy(cr);
  return hr;
}

HRESULT RenderTarget::DrawBitmap9Patch(const RECT* dst, const IBitmap* bmp, const RECT* src, const RECT* margins,
                                       UINT expandMode, BYTE alpha) {
  auto* b = dynamic_cast<const Bitmap*>(bmp);
  if (!dst || !b || !margins) return E_INVALIDARG;
  if (!b->surface()) return S_FALSE;
  RECT s = ClampToBitmap(src, *b);
  UINT mode = expandMode & 0xFFFF;
  // The edge and middle cells have to fill their area, so a mode that draws once at the original
  // size is turned into stretching.
  if (mode == EM_NULL) mode = EM_STRETCH;
  const UINT filter = expandMode >> 16;
  // Margins keep their size unless the destination is too small for both,
  // then they shrink in proportion.
  auto fit = [](LONG a, LONG b, LONG room, LONG* fa, LONG* fb) {
    // With margins 30 and 10 in a room of 20, the first becomes 20 * 30 / 40 = 15 and the second
    // 20 - 15 = 5. Subtracting keeps rounding from leaving a gap. The test for a zero sum avoids
    // dividing by zero.
    if (a + b <= room || a + b == 0) {
      *fa = a;
      *fb = b;
    } else {
      *fa = room * a / (a + b);
      *fb = room - *fa;
    }
  };
  LONG dl, dr, dt, db;
  fit(margins->left, margins->right, dst->right - dst->left, &dl, &dr);
  fit(margins->top, margins->bottom, dst->bottom - dst->top, &dt, &db);
  // Four edges bound three columns or rows. A source from 0 to 30 with margins of 10 gives 0, 10,
  // 20, 30, and a destination from 0 to 100 gives 0, 10, 90, 100.
  const LONG sx[4] = {s.left, s.left + margins->left, s.right - margins->right, s.right};
  const LONG sy[4] = {s.top, s.top + margins->top, s.bottom - margins->bottom, s.bottom};
  const LONG dx[4] = {dst->left, dst->left + dl, dst->right - dr, dst->right};
  const LONG dy[4] = {dst->top, dst->top + dt, dst->bottom - db, dst->bottom};
  cairo_t* cr = Begin();
  for (int j = 0; j < 3; ++j)
    for (int i = 0; i < 3; ++i) {
      RECT sc{sx[i], sy[j], sx[i + 1], sy[j + 1]};
      RECT dc{dx[i], dy[j], dx[i + 1], dy[j + 1]};
      // Corners do not tile: they are copied at their own size, or shrunk when fit reduced the
      // margins. Cells emptied by a zero margin are skipped in DrawPart.
      bool corner = i != 1 && j != 1;
      DrawPart(cr, b->surface(), sc, dc, corner ? (UINT)EM_STRETCH : mode, filter, alpha);
    }
  cairo_destroy(cr);
  return S_OK;
}

HRESULT RenderTarget::DrawIconEx(int x, int y, HICON icon, int cx, int cy, UINT flags) {
  cairo_surface_t* picture = GdiSurfaceOfIcon(icon);
  if (!picture) return E_INVALIDARG;
  // Without the image flag there is nothing to draw, yet the call succeeds for a valid icon.
  if (!(flags & DI_IMAGE)) return S_OK;
  const int w = cairo_image_surface_get_width(picture), h = cairo_image_surface_get_height(picture);
  RECT src{0, 0, w, h};
  // A width or height of zero or less means the icon's own size.
  RECT dst{x, y, x + (cx > 0 ? cx : w), y + (cy > 0 ? cy : h)};
  cairo_t* cr = Begin();
  HRESULT hr = DrawPart(cr, picture, src, dst, EM_STRETCH, kFilterMedium, 255);
  cairo_destroy(cr);
  return hr;
}

HDC RenderTarget::GetDC(UINT) {
  HDC dc = GdiCreateSurfaceDC(surface_);
  if (!dc) return nullptr;
  // Gives the DC the same logical coordinates as the target's own methods.
  SetViewportOrgEx(dc, viewport_.x, viewport_.y, nullptr);
  // The DC sees the target's clip (its pixel region).
  HRGN clip = CreateRectRgn(0, 0, 0, 0);
  // Rebuilds the clip rectangle by rectangle, starting from an empty region. No viewport is added,
  // as SelectClipRgn expects device units.
  for (int i = 0, n = cairo_region_num_rectangles(Top().region); i < n; ++i) {
    cairo_rectangle_int_t r;
    cairo_region_get_rectangle(Top().region, i, &r);
    HRGN part = CreateRectRgn(r.x, r.y, r.x + r.width, r.y + r.height);
    CombineRgn(clip, clip, part, RGN_OR);
    DeleteObject(part);
  }
  SelectClipRgn(dc, clip);
  // SelectClipRgn works with a copy, so the region can be deleted at once.
  DeleteObject(clip);
  // The HFONT is reused until another font is selected. dcFontOf_ holds a reference, so a new font
  // cannot turn up at the old address and pass for the cached one.
  if (!dcFont_ || dcFontOf_.get() != font_.get()) {
    HFONT old = dcFont_;
    dcFont_ = CreateFontIndirectW(static_cast<Font*>(font_.get())->LogFont());
    dcFontOf_ = font_;
    // Has to follow the change of dcFont_, because DropDcFont leaves the current cached font
    // alone.
    if (old) DropDcFont(old);
  }
  HFONT font = dcFont_;
  ::SelectObject(dc, font);
  ::SetTextColor(dc, RGB(textColor_ & 0xFF, (textColor_ >> 8) & 0xFF, (textColor_ >> 16) & 0xFF));
  SetBkMode(dc, TRANSPARENT);
  // The font is remembered per DC, since a later GetDC may replace dcFont_ while this DC still
  // uses the old one.
  dcs_.push_back({dc, font});
  return dc;
}

void RenderTarget::ReleaseDC(HDC hdc) {
  auto it = std::find_if(dcs_.begin(), dcs_.end(), [hdc](const auto& e) { return e.first == hdc; });
  // A handle that GetDC did not give out, or one already released, is ignored.
  if (it == dcs_.end()) return;
  HFONT font = it->second;
  // The entry goes before DropDcFont runs, which would otherwise find this DC still holding the
  // font. The DC is deleted first too, because a font must not be deleted while selected.
  dcs_.erase(it);
  DeleteDC(hdc);
  DropDcFont(font);
  // The DC may have changed pixels behind Cairo's back, so Cairo must drop what it has cached
  // about the surface.
  cairo_surface_mark_dirty(surface_);
}

// Deletes a font once it is neither the cached one nor held by an open DC. If two DCs share a font
// that has since been replaced, the release of the second deletes it.
void RenderTarget::DropDcFont(HFONT font) {
  if (!font || font == dcFont_) return;
  for (const auto& [dc, held] : dcs_)
    if (held == font) return;
  DeleteObject(font);
}
