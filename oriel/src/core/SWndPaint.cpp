// What a window paints, in z-order, and how its repaint requests reach
// the host.
#include <algorithm>
#include <atomic>

#include "core/SApplication.h"
#include "core/SwndContainer.h"
#include "win32/windows.h"

namespace ORIEL {

namespace {

bool Intersect(RECT& out, const RECT& a, const RECT& b) { return IntersectRect(&out, &a, &b) != 0; }

// Bumped by every move of a window and change of a tree, in any thread's
// trees: the kept boxes of all are measured again, lazily.
std::atomic<uint64_t> gGeometry{1};

}  // namespace

// Relaxed order is enough because the counter only tells whether a kept box is out of date; it
// publishes no other data.
void SWindow::NoteGeometryChange() { gGeometry.fetch_add(1, std::memory_order_relaxed); }

// Returns the box around this window and all its descendants, which may reach outside their
// parents. The result is kept until the geometry counter moves on. The counter is read before
// measuring, so a change made meanwhile leaves an old stamp and the next call measures again.
const RECT& SWindow::TreeBounds() {
  const uint64_t now = gGeometry.load(std::memory_order_relaxed);
  if (treeBoundsAt_ == now) return treeBounds_;
  RECT bounds = rect_;
  for (SWindow* c = firstChild_; c; c = c->nextSibling_) {
    const RECT& inner = c->TreeBounds();
    // Empty boxes are left out so that a window of no area adds nothing to the union.
    if (IsRectEmpty(&inner)) continue;
    if (IsRectEmpty(&bounds)) bounds = inner;
    else UnionRect(&bounds, &bounds, &inner);
  }
  treeBounds_ = bounds;
  treeBoundsAt_ = now;
  return treeBounds_;
}

// Bits in both add and remove end up set: old 2, add 1, remove 3 gives 1 | (2 & ~3) = 1. The event
// is raised even if the state comes out the same, and the state before the change is returned.
DWORD SWindow::ChangeState(DWORD add, DWORD remove, BOOL redraw) {
  const DWORD old = state_;
  state_ = add | (old & ~remove);
  EventSwndStateChanged e(this);
  e.dwOldState = old;
  e.dwNewState = state_;
  RaiseEvent(&e);
  if (redraw && NeedRedrawOnStateChange()) Invalidate();
  return old;
}

BOOL SWindow::NeedRedrawOnStateChange() const {
  if (bkgndSkin_ && !bkgndSkin_->IgnoreState()) return TRUE;
  return style_->GetStateCount() > 1;
}

// The order of the tests is the priority: disabled beats pressed or checked, which beats hover. A
// button both hovered and pushed gives 2. Skins, fonts and text colours are chosen by this index.
int SWindow::StateIndex() const {
  if (state_ & WndState_Disable) return 3;
  if (state_ & (WndState_PushDown | WndState_Check)) return 2;
  if (state_ & WndState_Hover) return 1;
  return 0;
}

// Takes host coordinates and cuts the rectangle to the window before passing it on. An opaque
// window gathers it in invalidRgn_ for PaintPendingRegion; a blended one hands it to its parent,
// and so on up to an opaque ancestor or the host.
void SWindow::InvalidateRect(const RECT& rc, bool markCache) {
  // Marked before the early returns, so a hidden or locked window still redraws its cache when it
  // is next painted.
  if (markCache) flags_ |= kFlagCacheDirty;
  if ((state_ & WndState_Invisible) || updateLock_ > 0) return;
  RECT clipped;
  if (!Intersect(clipped, rc, rect_)) return;
  ++invalidated_;
  if (!style_->IsBkgndBlend()) {
    // Opaque over its parent: the window repaints alone at the host's next
    // paint, without the windows below it.
    if (!invalidRgn_) {
      SApplication* app = SApplication::getSingletonPtr();
      IRegion* rgn = nullptr;
      if (!app || !app->GetRenderFactory()->CreateRegion(&rgn)) return;
      invalidRgn_.Attach(rgn);
    }
    invalidRgn_->CombineRect(&clipped, kCombineOr);
    // SendMessageW returns only after the host has processed the message, so the pointer to the
    // local rectangle stays valid for as long as it is needed.
    if (HWND host = container_ ? container_->GetHostHwnd() : nullptr)
      SendMessageW(host, 0x2B74, static_cast<WPARAM>(handle_), reinterpret_cast<LPARAM>(&clipped));
    return;
  }
  // Windows repaint over their parent's background, so the request goes
  // up to the host as a rectangle.
  if (parent_) parent_->InvalidateRect(clipped, false);
  else if (container_) container_->InvalidateHostRect(clipped);
}

// Partial alpha needs an image to blend from. A layered window has one for its whole subtree
// already, so its alpha alone does not call for a cache.
BOOL SWindow::IsCacheMode() const {
  return (flags_ & kFlagCache) || (!(flags_ & kFlagLayered) && style_->GetAlpha() < 255);
}

// Must run whenever the size, alpha or layering changes, since it creates, resizes or drops both
// images to match. Negative sizes are taken as 0. If no cache can be made, cache_ stays null and
// PaintClient draws nothing.
void SWindow::UpdateCacheMode() {
  const int w = rect_.right - rect_.left, h = rect_.bottom - rect_.top;
  SApplication* app = SApplication::getSingletonPtr();
  // The layered image follows the window's size, like the cache.
  if (flags_ & kFlagLayered) {
    if (GetLayeredRenderTarget()) {
      layered_->Resize(SIZE{std::max(w, 0), std::max(h, 0)});
      layered_->SetViewportOrg(POINT{-rect_.left, -rect_.top});
    }
  } else {
    layered_.reset();
  }
  if (!IsCacheMode()) {
    cache_.reset();
    return;
  }
  if (!cache_) {
    IRenderTarget* rt = nullptr;
    if (!app || !app->GetRenderFactory()->CreateRenderTarget(&rt, std::max(w, 0), std::max(h, 0))) return;
    cache_.Attach(rt);
  } else {
    cache_->Resize(SIZE{std::max(w, 0), std::max(h, 0)});
  }
  // The cache is addressed in host coordinates, like the host's target.
  cache_->SetViewportOrg(POINT{-rect_.left, -rect_.top});
  flags_ |= kFlagCacheDirty;
}

// Made on first use with no size; UpdateCacheMode gives it the window's size and origin. The
// caller gets no reference of its own.
IRenderTarget* SWindow::GetLayeredRenderTarget() {
  if (!layered_) {
    SApplication* app = SApplication::getSingletonPtr();
    IRenderTarget* rt = nullptr;
    if (!app || !app->GetRenderFactory()->CreateRenderTarget(&rt, 0, 0)) return nullptr;
    layered_.Attach(rt);
  }
  return layered_;
}

// --- default painting ---------------------------------------------------

void SWindow::OnEraseBkgnd(IRenderTarget* rt) {
  const RECT client = ClientRect();
  if (bkgndSkin_) {
    const int index = StateIndex();
    // A skin with fewer states falls back to its first: with three states, the disabled index 3 is
    // out of range and 0 is drawn.
    bkgndSkin_->DrawByIndex(rt, &client, bkgndSkin_->StateCount() > index ? index : 0);
  } else if (style_->GetBkgndColor() != kRenderNoColor) {
    rt->FillSolidRect(&client, style_->GetBkgndColor());
  }
}

void SWindow::OnPaint(IRenderTarget* rt) {
  const SStringW text = text_.GetText();
  if (text.IsEmpty()) return;
  const int index = StateIndex();
  IRenderObj* oldFont = nullptr;
  IFont* font = style_->GetFontForState(index);
  if (font) rt->SelectObject(font, &oldFont);
  const COLORREF color = style_->GetTextColorForState(index);
  // The old colour and font are put back below, because the same target goes on to paint other
  // windows.
  const COLORREF oldColor = color != kRenderNoColor ? rt->SetTextColor(color) : kRenderNoColor;
  RECT rc = TextRectangle();
  rt->DrawText(text.c_str(), text.GetLength(), &rc, style_->GetDrawTextFormat());
  if (color != kRenderNoColor) rt->SetTextColor(oldColor);
  if (font) rt->SelectObject(oldFont, nullptr);
}

void SWindow::OnNcPaint(IRenderTarget* rt) {
  const RECT client = ClientRect();
  // With the client area equal to the whole window there is no margin to draw.
  if ((state_ & WndState_Invisible) || EqualRect(&client, &rect_)) return;
  rt->PushClipRect(&client, 4 /* outside the client area */);
  if (ncSkin_) {
    ncSkin_->DrawByIndex(rt, &rect_, (state_ & WndState_Hover) && ncSkin_->StateCount() >= 2 ? 1 : 0);
  } else if (style_->GetBorderColor() != kRenderNoColor) {
    rt->FillSolidRect(&rect_, style_->GetBorderColor());
  }
  rt->PopClip();
}

// --- painting the tree --------------------------------------------------

void SWindow::PaintClient(IRenderTarget* rt) {
  if (!IsCacheMode()) {
    ++painted_;
    SendSwndMessage(SWM_ERASEBKGND, reinterpret_cast<WPARAM>(rt));
    SendSwndMessage(SWM_PAINT, reinterpret_cast<WPARAM>(rt));
    return;
  }
  if (!cache_) UpdateCacheMode();
  if (!cache_) return;
  if (flags_ & kFlagCacheDirty) {
    ++painted_;
    cache_->ClearRect(&rect_, 0);
    // The cache is a separate target, so the inherited text colour has to be carried over.
    cache_->SetTextColor(rt->GetTextColor());
    SendSwndMessage(SWM_ERASEBKGND, reinterpret_cast<WPARAM>(cache_.get()));
    SendSwndMessage(SWM_PAINT, reinterpret_cast<WPARAM>(cache_.get()));
    flags_ &= ~kFlagCacheDirty;
  }
  RECT clip, box;
  rt->GetClipBox(&clip);
  if (!Intersect(box, clip, rect_)) return;
  // PaintZRange applies a layered window's alpha to the finished image; using it here too would
  // fade the window twice.
  const BYTE alpha = (flags_ & kFlagLayered) ? 255 : style_->GetAlpha();
  RECT src = box;
  rt->AlphaBlend(&box, cache_, &src, alpha);
}

namespace {

// A new empty region (null when none can be made).
SRefPtr<IRegion> NewRegion() {
  SRefPtr<IRegion> out;
  SApplication* app = SApplication::getSingletonPtr();
  IRegion* rgn = nullptr;
  if (app && app->GetRenderFactory()->CreateRegion(&rgn)) out.Attach(rgn);
  return out;
}

// A region holding one rectangle (null when none can be made).
SRefPtr<IRegion> RegionOf(const RECT& rc) {
  SRefPtr<IRegion> out = NewRegion();
  if (out) out->CombineRect(&rc, kCombineCopy);
  return out;
}

constexpr int kNoLimit = 0x7FFFFFFF;

}  // namespace

// Paints the margin between the window's rectangle and its client area, cut to the window's shape
// if it has one.
void SWindow::PaintNonClient(IRenderTarget* rt) {
  const RECT client = ClientRect();
  if (EqualRect(&client, &rect_)) return;
  SRefPtr<IRegion> shape = PlacedWindowRgn();
  if (IsCacheMode() && cache_) {
    // The margin band goes through the cache too, so it takes the
    // window's alpha like the client area.
    SendSwndMessage(SWM_NCPAINT, reinterpret_cast<WPARAM>(cache_.get()));
    SRefPtr<IRegion> band = RegionOf(rect_);
    if (!band) return;
    // The client area is taken out because PaintClient has already blended it; a second blend
    // would make it denser than its alpha.
    band->CombineRect(&client, kCombineDiff);
    if (shape) band->CombineRegion(shape.get(), kCombineAnd);
    rt->PushClipRegion(band, kCombineAnd);
    RECT src = rect_;
    rt->AlphaBlend(&rect_, cache_, &src, (flags_ & kFlagLayered) ? 255 : style_->GetAlpha());
    rt->PopClip();
    return;
  }
  if (shape) rt->PushClipRegion(shape, kCombineAnd);
  SendSwndMessage(SWM_NCPAINT, reinterpret_cast<WPARAM>(rt));
  if (shape) rt->PopClip();
}

void SWindow::SetWindowRgn(IRegion* rgn, BOOL redraw) {
  // Both shapes need repainting, as the old one may cover places the new one leaves bare.
  if (redraw) Invalidate();  // the old shape
  windowRgn_ = rgn;
  if (redraw) Invalidate();
}

// The stored region is relative to the window's corner, so a copy is moved to host coordinates:
// for a window at (30, 20), the region's point (5, 5) becomes (35, 25). The stored region itself
// is left alone. Null means no shape, or that no copy could be made.
SRefPtr<IRegion> SWindow::PlacedWindowRgn() const {
  if (!windowRgn_) return SRefPtr<IRegion>();
  SRefPtr<IRegion> placed = NewRegion();
  if (!placed) return placed;
  placed->CombineRegion(windowRgn_.get(), kCombineCopy);
  placed->Offset(POINT{rect_.left, rect_.top});
  return placed;
}

// A null box means no limit. If the region cannot be made, nothing is painted, rather than
// everything.
void SWindow::PaintZRange(IRenderTarget* rt, const RECT* box, int low, int high) {
  if (!box) {
    PaintZRange(rt, static_cast<const IRegion*>(nullptr), low, high);
    return;
  }
  SRefPtr<IRegion> rgn = RegionOf(*box);
  if (rgn) PaintZRange(rt, rgn.get(), low, high);
}

// Paints the windows of this subtree whose z-order is at least low and below high, parents before
// children. The numbers must be current, so callers run BuildZOrder first. A null or empty region
// sets no limit. Windows outside the range still lend their clip, font and colour to descendants
// inside it.
void SWindow::PaintZRange(IRenderTarget* rt, const IRegion* rgn, int low, int high) {
  if (state_ & WndState_Invisible) return;
  const RECT client = ClientRect();
  const bool hasRgn = rgn && !rgn->IsEmpty();
  RECT box = rect_;
  if (hasRgn) rgn->GetRgnBox(&box);
  RECT scratch;
  // When the region's box lies wholly in the client area, the margin cannot be touched and
  // PaintNonClient is skipped.
  const bool insideClient = Intersect(scratch, box, client) && EqualRect(&scratch, &box);

  // A layered window paints its subtree into its own image, then blends it.
  IRenderTarget* target = rt;
  // If the caller already paints into this window's own image, as AcquireRegionTarget does, the
  // image must not be cleared and blended onto itself.
  const bool ownLayer = (flags_ & kFlagLayered) && GetLayeredRenderTarget() && rt != layered_.get();
  if (ownLayer) {
    target = layered_;
    // The layer is a separate target and would otherwise miss the font and colour inherited from
    // the ancestors.
    target->SelectObject(rt->GetCurrentObject(OT_FONT), nullptr);
    target->SetTextColor(rt->GetTextColor());
    if (hasRgn) target->PushClipRegion(rgn, kCombineCopy);
    target->ClearRect(&rect_, 0);
  }
  SRefPtr<IRegion> shape = PlacedWindowRgn();
  if (shape) target->PushClipRegion(shape, kCombineAnd);
  if (flags_ & kFlagClipClient) target->PushClipRect(&client, kCombineAnd);
  const bool inRange = zorder_ >= low && zorder_ < high;
  if (inRange && (!hasRgn || rgn->RectInRegion(&client))) PaintClient(target);

  // Children inherit the font and colour this window selects.
  IRenderObj* oldFont = nullptr;
  IFont* font = style_->GetFontForState(StateIndex());
  if (font) target->SelectObject(font, &oldFont);
  const COLORREF color = style_->GetTextColorForState(StateIndex());
  const COLORREF oldColor = color != kRenderNoColor ? target->SetTextColor(color) : kRenderNoColor;
  // A window laid out to no area shows nothing of its subtree either: its
  // children's anchors would otherwise place them around an empty box,
  // drawn over its neighbours where no click can reach them.
  const bool collapsed = IsRectEmpty(&rect_) != FALSE;
  for (SWindow* c = collapsed ? nullptr : firstChild_; c; c = c->nextSibling_) {
    // Siblings are linked in rising z-order, so no later one can be in range either.
    if (c->zorder_ >= high) break;
    if (c->zorder_ < low) {
      // A subtree wholly below `low` is skipped without a visit.
      if (c->nextSibling_ && c->nextSibling_->zorder_ <= low) continue;
      if (!c->nextSibling_) {
        // The last child has no sibling to bound it, so the last descendant, found through the
        // lastChild_ links, gives the subtree's highest number.
        const SWindow* deepest = c;
        while (deepest->lastChild_) deepest = deepest->lastChild_;
        if (deepest->zorder_ < low) break;
      }
    }
    // Nothing of a subtree that lies wholly outside the region is painted.
    if (hasRgn && !Intersect(scratch, box, c->TreeBounds())) continue;
    c->PaintZRange(target, rgn, low, high);
  }
  if (color != kRenderNoColor) target->SetTextColor(oldColor);
  if (font) target->SelectObject(oldFont, nullptr);
  if (flags_ & kFlagClipClient) target->PopClip();
  if (shape) target->PopClip();

  // Drawn after the children, so the margin covers whatever of them reaches into it.
  if (inRange && !insideClient && (!hasRgn || rgn->RectInRegion(&rect_))) PaintNonClient(target);

  if (ownLayer) {
    if (hasRgn) target->PopClip();
    RECT src = rect_;
    rt->AlphaBlend(&rect_, target, &src, style_->GetAlpha());
  }
}

// Selects fonts and colours from the outermost ancestor down to this window, so the nearest one
// that sets a value wins. Nothing is restored afterwards; the target is left as a painter of this
// window expects it.
void SWindow::PrepareInheritedPaint(IRenderTarget* rt) {
  SWindow* chain[256];
  int n = 0;
  for (SWindow* w = this; w && n < 256; w = w->parent_) chain[n++] = w;
  while (n-- > 0) {
    SWindow* w = chain[n];
    const int index = w->StateIndex();
    if (IFont* font = w->style_->GetFontForState(index)) rt->SelectObject(font, nullptr);
    const COLORREF color = w->style_->GetTextColorForState(index);
    if (color != kRenderNoColor) rt->SetTextColor(color);
  }
}

// --- painting around a window -------------------------------------------------

void SWindow::PaintUnderlay(IRenderTarget* rt, const RECT& rc) {
  RECT r;
  if (!Intersect(r, rect_, rc)) return;
  rt->PushClipRect(&r, kCombineAnd);
  rt->ClearRect(&r, 0);
  if (container_) container_->BuildZOrder();
  SWindow* root = GetRoot();
  root->PrepareInheritedPaint(rt);
  // The range stops before zorder_, so this window and its descendants are left out and only what
  // lies beneath them is drawn.
  root->PaintZRange(rt, &r, 0, zorder_);
  rt->PopClip();
}

void SWindow::PaintForeground(IRenderTarget* rt, const RECT& rc) {
  RECT r;
  if (!Intersect(r, rect_, rc)) return;
  rt->PushClipRect(&r, kCombineAnd);
  if (container_) container_->BuildZOrder();
  SWindow* root = GetRoot();
  root->PrepareInheritedPaint(rt);
  // Starting at zorder_ + 1 leaves out this window but includes its own descendants as well as
  // everything painted later.
  root->PaintZRange(rt, &r, zorder_ + 1, kNoLimit);
  rt->PopClip();
}

void SWindow::PaintOverlay(IRenderTarget* rt, const RECT& rc) {
  RECT r;
  if (!Intersect(r, rect_, rc)) return;
  rt->PushClipRect(&r, kCombineAnd);
  if (container_) container_->BuildZOrder();
  // Unlike PaintForeground, this starts at the parent, so windows outside the parent's subtree are
  // not painted.
  SWindow* from = parent_ ? parent_ : this;
  from->PrepareInheritedPaint(rt);
  from->PaintZRange(rt, &r, zorder_ + 1, kNoLimit);
  rt->PopClip();
}

// The search starts with the window itself, so a layered window is its own answer.
SWindow* SWindow::LayeredAncestor() {
  for (SWindow* w = this; w; w = w->parent_)
    if (w->flags_ & kFlagLayered) return w;
  return nullptr;
}

// Gives a target clipped to the window or its client area, cut further to rc if given. Each
// successful call must be paired with ReleaseRenderTarget.
IRenderTarget* SWindow::AcquireRenderTarget(const RECT* rc, DWORD mode, BOOL clientOnly) {
  RECT base = clientOnly ? ClientRect() : rect_;
  if (rc) Intersect(base, base, *rc);
  SRefPtr<IRegion> rgn = RegionOf(base);
  if (!rgn) return nullptr;
  return AcquireRegionTarget(rgn, mode);
}

// Narrows rgn in place to what the ancestors' client areas leave visible, and keeps it in paint_
// for the release. There is one such record per window, so a second acquire before the release
// would overwrite the first. The target comes from the nearest layer if there is one, otherwise
// from the host.
IRenderTarget* SWindow::AcquireRegionTarget(IRegion* rgn, DWORD mode) {
  SApplication* app = SApplication::getSingletonPtr();
  paint_ = PaintRecord{};
  paint_.mode = mode;
  if (updateLock_ > 0 || !container_) {
    // Drawing on a locked window goes nowhere.
    paint_.locked = true;
    IRenderTarget* rt = nullptr;
    if (app) app->GetRenderFactory()->CreateRenderTarget(&rt, 0, 0);
    return rt;
  }
  RECT box;
  rgn->GetRgnBox(&box);
  for (SWindow* p = parent_; p; p = p->parent_) {
    const RECT c = p->ClientRect();
    if (!Intersect(box, box, c)) SetRectEmpty(&box);
  }
  rgn->CombineRect(&box, kCombineAnd);
  paint_.box = box;
  paint_.rgn = rgn;
  container_->BuildZOrder();
  SWindow* layer = LayeredAncestor();
  IRenderTarget* rt = nullptr;
  if (layer) {
    rt = layer->GetLayeredRenderTarget();
    // ReleaseRenderTarget gives up one reference, so the layer's image needs an extra one here to
    // outlive it.
    if (rt) rt->AddRef();
  } else {
    rt = container_->AcquireRenderTarget(box, mode);
  }
  if (!rt) return nullptr;
  rt->PushClipRegion(rgn, kCombineCopy);
  if (mode == kAcquireUnderlay) {
    rt->ClearRect(&box, 0);
    SWindow* from = layer ? layer : GetRoot();
    // The ancestors' fonts and colours are set first for the windows beneath; the later call sets
    // them for this window, whose caller draws next.
    from->PrepareInheritedPaint(rt);
    from->PaintZRange(rt, rgn, 0, zorder_);
  }
  PrepareInheritedPaint(rt);
  return rt;
}

// Finishes what AcquireRegionTarget began: paints the windows above in underlay mode, removes the
// clip and hands the target back. Drawing made in a layer's image does not show by itself, so it
// is composed onto the host unless the mode is kAcquireLayerOnly.
void SWindow::ReleaseRenderTarget(IRenderTarget* rt) {
  if (!rt) return;
  if (paint_.locked || !container_) {
    rt->Release();
    paint_ = PaintRecord{};
    return;
  }
  SWindow* layer = LayeredAncestor();
  SWindow* from = layer ? layer : GetRoot();
  if (paint_.mode == kAcquireUnderlay) from->PaintZRange(rt, paint_.rgn.get(), zorder_ + 1, kNoLimit);
  rt->PopClip();
  if (!layer) {
    container_->ReleaseRenderTarget(rt, paint_.box, paint_.mode);
  } else {
    if (paint_.mode != kAcquireLayerOnly) {
      // Compose: the tree under the layer, the layer's image, then the
      // windows after the layer's subtree.
      int after = -1;
      // The first later sibling of the layer or of an ancestor is the first window after the
      // layer's subtree. For a layer at 5 with descendants 6 to 8 and a next sibling at 9, after
      // is 9. It stays -1 when nothing follows.
      for (SWindow* w = layer; w && after < 0; w = w->parent_)
        if (w->nextSibling_) after = w->nextSibling_->zorder_;
      SWindow* root = GetRoot();
      IRenderTarget* host = container_->AcquireRenderTarget(paint_.box, kAcquirePlain);
      if (host) {
        host->PushClipRegion(paint_.rgn, kCombineCopy);
        host->ClearRect(&paint_.box, 0);
        root->PrepareInheritedPaint(host);
        root->PaintZRange(host, paint_.rgn.get(), 0, layer->zorder_);
        RECT src = layer->rect_;
        host->AlphaBlend(&layer->rect_, rt, &src, layer->style_->GetAlpha());
        if (after >= 0) root->PaintZRange(host, paint_.rgn.get(), after, kNoLimit);
        host->PopClip();
        container_->ReleaseRenderTarget(host, paint_.box, kAcquirePlain);
      }
    }
    rt->Release();
  }
  paint_ = PaintRecord{};
}

void SWindow::RedrawNonClient() {
  const RECT client = ClientRect();
  if (EqualRect(&client, &rect_) || (state_ & WndState_Invisible)) return;
  SRefPtr<IRegion> rgn = RegionOf(rect_);
  if (!rgn) return;
  rgn->CombineRect(&client, kCombineDiff);
  if (SRefPtr<IRegion> shape = PlacedWindowRgn()) rgn->CombineRegion(shape.get(), kCombineAnd);
  IRenderTarget* rt = AcquireRegionTarget(rgn, kAcquirePlain);
  if (!rt) return;
  // The margin may be partly transparent, so what lies beneath is drawn again first and the
  // windows above are put back last.
  PaintUnderlay(rt, rect_);
  SendSwndMessage(SWM_NCPAINT, reinterpret_cast<WPARAM>(rt));
  PaintForeground(rt, rect_);
  ReleaseRenderTarget(rt);
}

void SWindow::UpdateHostNow() {
  if (container_) container_->UpdateNow();
}

void SWindow::PaintPendingRegion() {
  if (style_->IsBkgndBlend() || !invalidRgn_ || invalidRgn_->IsEmpty()) return;
  SRefPtr<IRegion> rgn = invalidRgn_;
  // Taken out before painting, so that requests made by the handlers start a new region instead of
  // being lost with this one.
  invalidRgn_.reset();
  if (state_ & WndState_Invisible) return;
  RECT box;
  rgn->GetRgnBox(&box);
  // This window's background covers its client area: the host's picture
  // beneath is painted over, whatever it held.
  if (container_) {
    const RECT client = ClientRect();
    if (SRefPtr<IRegion> over = RegionOf(client)) {
      over->CombineRegion(rgn.get(), kCombineAnd);
      container_->WillPaintOver(over.get());
    }
  }
  IRenderTarget* rt = AcquireRenderTarget(&box, kAcquirePlain, TRUE);
  if (!rt) return;
  // The box may be larger than the region: pieces at (0,0)-(10,10) and (90,90)-(100,100) have a
  // box of 100 by 100, of which only the two corners should be painted.
  rt->PushClipRegion(rgn, kCombineAnd);
  ++painted_;
  SendSwndMessage(SWM_ERASEBKGND, reinterpret_cast<WPARAM>(rt));
  SendSwndMessage(SWM_PAINT, reinterpret_cast<WPARAM>(rt));
  PaintForeground(rt, box);
  rt->PopClip();
  ReleaseRenderTarget(rt);
}

// Moves the pixels already on the host instead of painting them again. FALSE means nothing was
// moved and the caller has to repaint. It is refused unless the whole client area is visible
// through every ancestor and nothing painted later overlaps it.
BOOL SWindow::ScrollClient(int dx) {
  if (!container_ || dx == 0 || !IsVisible(TRUE) || LayeredAncestor() || IsLayeredWindow()) return FALSE;
  const RECT client = ClientRect();
  if (IsRectEmpty(&client)) return FALSE;
  for (SWindow* p = parent_; p; p = p->parent_) {
    const RECT outer = p->ClientRect();
    RECT common;
    if (!IntersectRect(&common, &client, &outer) || !EqualRect(&common, &client)) return FALSE;
  }
  // A visible window painted after this one and reaching into the client
  // area would move with it.
  container_->BuildZOrder();
  // The lambda takes itself as a parameter, since it cannot name itself in its own body to
  // recurse.
  auto paintedOver = [&](auto& self, SWindow* from) -> bool {
    for (SWindow* w = from->firstChild_; w; w = w->nextSibling_) {
      RECT common;
      // A subtree away from the client area, or painted wholly before this
      // window (its next sibling still comes before it), holds none.
      if (!IntersectRect(&common, &w->TreeBounds(), &client)) continue;
      if (w->nextSibling_ && w->nextSibling_->zorder_ <= zorder_) continue;
      if (!w->IsVisible(TRUE)) continue;
      // The window's own children have higher numbers too, so a visible child inside the client
      // area also prevents the scroll.
      if (w->zorder_ > zorder_ && IntersectRect(&common, &w->rect_, &client)) return true;
      if (self(self, w)) return true;
    }
    return false;
  };
  if (paintedOver(paintedOver, GetRoot())) return FALSE;
  return container_->ScrollHostRect(client, dx);
}

}  // namespace ORIEL
