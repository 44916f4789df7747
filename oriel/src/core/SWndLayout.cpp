// A window's rectangles, and how it is measured and laid out with its
// children.
#include "core/SWnd.h"

#include <algorithm>

#include "core/SWndTextMeasure.h"
#include "layout/OrielLayout.h"

namespace ORIEL {

RECT SWindow::ClientRect() const {
  RECT rc = rect_;
  const RECT m = style_->GetScaledMargin();
  rc.left += m.left;
  rc.top += m.top;
  rc.right -= m.right;
  rc.bottom -= m.bottom;
  return rc;
}

// The margin comes off first, then the padding: 0,0,100,40 with margins of 2 and paddings of 5
// leaves 7,7,93,33.
RECT SWindow::TextRectangle() const {
  RECT rc = ClientRect();
  const RECT p = style_->GetScaledPadding();
  rc.left += p.left;
  rc.top += p.top;
  rc.right -= p.right;
  rc.bottom -= p.bottom;
  return rc;
}

void SWindow::GetLayoutArea(RECT* rc) { *rc = TextRectangle(); }

bool SWindow::SetLayoutParam(ILayoutParam* param) {
  // The parameters are read by the parent's layout, so that layout decides whether it can use
  // them.
  if (!parent_ || !param || !parent_->layout_->IsParamAcceptable(param)) return false;
  param_ = param;
  return true;
}

IWindow* SWindow::GetNextLayoutChild(const IWindow* previous) const {
  const SWindow* prev = static_cast<const SWindow*>(previous);
  SWindow* c = prev ? prev->nextSibling_ : firstChild_;
  // Floating windows take no part. A hidden one still keeps its place while its display flag is
  // set.
  for (; c; c = c->nextSibling_)
    if (!c->float_ && (c->flags_ & (kFlagVisible | kFlagDisplay))) return c;
  return nullptr;
}

void SWindow::MarkRelayout(SWND source, bool resizable) {
  const bool wraps = param_->IsWrapContent(Any) != 0;
  // Dirty 1 means that the children must be placed anew, 2 that only something further down needs
  // it. A fixed-size child that changes gets 1 and its fixed-size parent 2; if the child wraps its
  // content, the parent gets 1 too, because its places may shift. A 1 is not lowered to 2, and the
  // climb ends below a hidden parent.
  if (resizable) layoutDirty_ = 1;
  else if (layoutDirty_ != 1) layoutDirty_ = (source == handle_ || wraps) ? 1 : 2;
  if (parent_ && (parent_->flags_ & kFlagVisible)) parent_->MarkRelayout(source, wraps || !(flags_ & kFlagDisplay));
}

void SWindow::ApplyLayout() {
  if (layoutDirty_ == 0) return;
  if (firstChild_) ArrangeChildren();
  layoutDirty_ = 0;
}

void SWindow::ArrangeChildren() {
  if (layoutDirty_ == 1) {
    layout_->PlaceAll(this);
    RECT area;
    GetLayoutArea(&area);
    for (SWindow* c = firstChild_; c; c = c->nextSibling_) {
      if (!c->float_) continue;
      // Floating children come after the layout's own and are positioned within the same area.
      c->OnUpdateFloatPosition(area);
      if (c->layoutDirty_ != 0) c->ArrangeChildren();
    }
  } else if (layoutDirty_ == 2) {
    for (IWindow* c = GetNextLayoutChild(nullptr); c; c = GetNextLayoutChild(c)) {
      SWindow* w = static_cast<SWindow*>(c);
      // This window's places still hold, so only the dirty children are entered; clean siblings
      // cost nothing.
      if (w->layoutDirty_ != 0) {
        w->ArrangeChildren();
        w->layoutDirty_ = 0;
      }
    }
  }
}

BOOL SWindow::RelayoutTo(const RECT* rc) {
  const bool same = EqualRect(rc, &rect_);
  if (same && layoutDirty_ == 0) return FALSE;
  if (!same) {
    // A new rectangle moves the children as well, so a partial mark is raised to a full layout.
    layoutDirty_ = 1;
    // Invalidated before and after the change, so that both the old and the new place are
    // repainted.
    Invalidate();
    rect_ = *rc;
    // An inverted rectangle collapses to zero size at its left or top edge.
    rect_.right = std::max(rect_.right, rect_.left);
    rect_.bottom = std::max(rect_.bottom, rect_.top);
    NoteGeometryChange();
    Invalidate();
    SendSwndMessage(SWM_NCCALCSIZE);
  }
  // A hidden window keeps its mark, and so is laid out when this runs again after it is shown.
  if (flags_ & kFlagVisible) {
    if (layoutDirty_ != 0 && firstChild_) ArrangeChildren();
    layoutDirty_ = 0;
  }
  const RECT client = ClientRect();
  SendSwndMessage(SWM_SIZE, 0, MAKELPARAM(client.right - client.left, client.bottom - client.top));
  return TRUE;
}

void SWindow::Move(const RECT* rc) {
  if (rc) {
    // An explicit rectangle takes the window out of its parent's layout; a null one puts it back
    // and asks for a new layout.
    float_ = TRUE;
    RECT copy = *rc;
    RelayoutTo(&copy);
  } else if (parent_) {
    float_ = FALSE;
    MarkRelayoutSelf();
  }
}

SIZE SWindow::MeasureDesiredSize(int widthHint, int heightHint) {
  const int hints[2] = {widthHint, heightHint};
  bool switched[2] = {false, false};
  for (int axis = 0; axis < 2; ++axis) {
    const auto o = static_cast<ORIENTATION>(axis);
    // Without a hint there is no parent size to fill, so the axis is measured as wrapping and set
    // back below. With hints -1 and 30 and both axes matching the parent, the width comes from the
    // content and the height is 30.
    if (hints[axis] < 0 && param_->IsMatchParent(o)) {
      param_->SetWrapContent(o);
      switched[axis] = true;
    }
  }
  RECT limit{0, 0, widthHint, heightHint};
  const SIZE size = MeasureContent(&limit);
  for (int axis = 0; axis < 2; ++axis)
    if (switched[axis]) param_->SetMatchParent(static_cast<ORIENTATION>(axis));
  // Only a measurement without hints counts as the natural size. Once a hint has been used,
  // KeepsItsSize no longer relies on it.
  if (widthHint < 0 && heightHint < 0) naturalSize_ = size;
  else measuredWithHints_ = true;
  return size;
}

SIZE SWindow::MeasureContent(const RECT* given) {
  constexpr int kUnknown = 0x7FFFFF;
  RECT limit =
      given ? RECT{0, 0, given->right - given->left, given->bottom - given->top} : RECT{0, 0, kUnknown, kUnknown};
  const int extents[2] = {limit.right, limit.bottom};
  int size[2] = {kUnknown, kUnknown};
  for (int axis = 0; axis < 2; ++axis) {
    const auto o = static_cast<ORIENTATION>(axis);
    // Fixed and parent-filling axes are known without looking at the content. When both are, the
    // text and the children are not measured at all.
    if (param_->HasFixedSize(o)) size[axis] = param_->GetSpecifiedSize(o).ToPixels(GetScale());
    else if (param_->IsMatchParent(o)) size[axis] = extents[axis];
  }
  if (size[0] != kUnknown && size[1] != kUnknown) return SIZE{size[0], size[1]};

  const RECT m = style_->GetScaledMargin();
  const RECT p = style_->GetScaledPadding();
  const int bandX = m.left + m.right + p.left + p.right;
  const int bandY = m.top + m.bottom + p.top + p.bottom;
  const SIZE text = MeasureText(size[0], size[1], p);
  int w = limit.right, h = limit.bottom;
  // A negative limit means none and must pass through unchanged; only a real one is reduced, and
  // not below zero.
  if (w > 0) w = std::max(0, w - bandX);
  if (h > 0) h = std::max(0, h - bandY);
  SIZE content{0, 0};
  if (firstChild_) content = layout_->MeasureAll(this, w, h);
  content.cx = std::max(content.cx, text.cx);
  content.cy = std::max(content.cy, text.cy);
  SIZE result;
  // The band is added only where the content set the size, as a known size already includes it.
  // Text of 60 by 20 with margins of 1 and paddings of 4 gives 70 by 30.
  result.cx = param_->IsWrapContent(Horz) ? content.cx + bandX : size[0];
  result.cy = param_->IsWrapContent(Vert) ? content.cy + bandY : size[1];
  return result;
}

// The text's extent, measured as it would be drawn: wrapped to the width
// when the width is known or limited, on one line otherwise.
SIZE SWindow::MeasureText(int knownWidth, int knownHeight, const RECT& padding) const {
  constexpr int kUnknown = 0x7FFFFF;
  const SStringW text = text_.GetText();
  if (text.IsEmpty()) return SIZE{0, 0};
  // Clears the centre, right, vertical centre and bottom bits, which place text but do not change
  // its extent: 0x25 becomes 0x20, single line alone.
  UINT format = style_->GetDrawTextFormat() & ~0xFu;
  int width = kUnknown;
  const int maxWidth = maxWidth_.IsValid() ? maxWidth_.ToPixels(GetScale()) : -1;
  if (param_->IsWrapContent(Horz)) {
    if (maxWidth >= 0) {
      width = maxWidth - padding.left - padding.right;
      format |= DT_WORDBREAK;
    }
  } else {
    width = knownWidth - padding.left - padding.right;
    format |= DT_WORDBREAK;
  }
  // Measured in the font the window paints with, inherited where its own
  // style sets none.
  IRenderTarget* rt = CreateMeasuringTarget(const_cast<SWindow*>(this));
  if (!rt) return SIZE{0, 0};
  // Padding may leave a width of zero or less, so at least 10 is kept for the text to break in.
  RECT rc{0, 0, std::max(width, 10), knownHeight};
  // DT_CALCRECT draws nothing and writes the extent into rc.
  rt->DrawText(text.c_str(), text.GetLength(), &rc, format | DT_CALCRECT);
  rt->Release();
  return SIZE{rc.right - rc.left, rc.bottom - rc.top};
}

bool SWindow::KeepsItsSize() {
  // Only for a window its layout measured without hints alone, both ways
  // wrapping its content, and laid out since: the layout placed it, and its
  // siblings, by that size alone.
  if (!param_->IsWrapContent(Both) || measuredWithHints_ || naturalSize_.cx < 0 || layoutDirty_ != 0 || !parent_ ||
      parent_->layoutDirty_ != 0)
    return false;
  // Copied first, because the measurement below overwrites naturalSize_.
  const SIZE before = naturalSize_;
  const SIZE now = MeasureDesiredSize(-1, -1);
  return now.cx == before.cx && now.cy == before.cy;
}

void SWindow::NotifyContentChange() {
  if (IsVisible(TRUE)) Invalidate();
  if (param_->IsWrapContent(Any)) {
    // A new text of the same size (a clock's next second) leaves every
    // place as it is: repainting the window's own rectangle is all it takes.
    if (KeepsItsSize()) return;
    MarkRelayoutSelf();
    if (IsVisible(TRUE)) Invalidate();
  } else if (param_->IsMatchParent(Any) && parent_) {
    // This window's size comes from its parent, but the parent may wrap its content and so depend
    // on the text. The notice climbs until a window wraps or neither axis follows its parent.
    parent_->NotifyContentChange();
  }
}

}  // namespace ORIEL
