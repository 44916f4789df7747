// Focus, mouse capture, hit tests and the clicks and hovers a window
// answers by default.
#include "core/SWnd.h"

#include "core/SApplication.h"
#include "core/SwndContainer.h"

namespace ORIEL {

void SWindow::SetFocus() {
  // A disabled window never takes the focus, focusable or not.
  if (!container_ || (state_ & (WndState_Invisible | WndState_Disable))) return;
  container_->SetFocusWindow(handle_);
}

void SWindow::ReleaseFocus() {
  // IsFocused is true only with a container, so no further test is needed. Another window's focus
  // is left alone.
  if (IsFocused()) container_->SetFocusWindow(0);
}

BOOL SWindow::IsFocused() const { return container_ && container_->GetFocusWindow() == handle_; }

SWND SWindow::SetCapture() { return container_ ? container_->SetSwndCapture(handle_) : 0; }

BOOL SWindow::ReleaseCapture() { return container_ ? container_->ReleaseMouseCapture() : FALSE; }

BOOL SWindow::ContainsPoint(POINT pt, BOOL clientOnly) const {
  // The region is relative to the window's corner: with the corner at 100,50 the point 110,60 is
  // tested as 10,10. A region replaces both rectangles, so clientOnly then makes no difference.
  if (windowRgn_) return windowRgn_->PtInRegion(POINT{pt.x - rect_.left, pt.y - rect_.top});
  const RECT rc = clientOnly ? ClientRect() : rect_;
  return PtInRect(&rc, pt);
}

BOOL SWindow::ApplyStyleCursor(POINT) {
  SApplication* app = SApplication::getSingletonPtr();
  const SStringW& name = style_->GetCursor();
  // A style without a cursor gets the arrow. FALSE means that no cursor was set.
  HCURSOR cursor = app ? app->LoadCursorByName(name.IsEmpty() ? L"arrow" : name.c_str(), FALSE) : nullptr;
  if (!cursor) return FALSE;
  ::SetCursor(cursor);
  return TRUE;
}

BOOL SWindow::IsNonClientPoint(POINT pt) const {
  const RECT rc = ClientRect();
  return !PtInRect(&rc, pt);
}

SWND SWindow::HitTestChild(POINT pt, BOOL flag) {
  if (!ContainsPoint(pt, FALSE)) return 0;
  // A point in the margin belongs to this window, even if a child's rectangle reaches there.
  if (!ContainsPoint(pt, TRUE)) return handle_;
  // Goes from the last child to the first, so the later of two overlapping siblings gets the hit.
  // A hidden or transparent child is skipped with its whole subtree.
  for (SWindow* c = lastChild_; c; c = c->prevSibling_) {
    if ((c->state_ & WndState_Invisible) || (c->flags_ & kFlagMsgTransparent)) continue;
    if (SWND hit = c->HitTestChild(pt, flag)) return hit;
  }
  return handle_;
}

void SWindow::OnLButtonDown(UINT, POINT pt) {
  if (flags_ & kFlagFocusable) SetFocus();
  // Capture brings the button's release here even when the pointer has left the window.
  SetCapture();
  ChangeState(WndState_PushDown, 0, TRUE);
  EventLButtonDown e(this);
  e.pt = pt;
  RaiseEvent(&e);
}

void SWindow::OnLButtonUp(UINT, POINT pt) {
  ReleaseCapture();
  // Without the pressed state, as after leaving the window with the button down, the release is no
  // click.
  if (!(state_ & WndState_PushDown)) return;
  ChangeState(0, WndState_PushDown, TRUE);
  // Released outside: the pressed state is already cleared, but neither event is raised.
  if (!PtInRect(&rect_, pt)) return;
  EventLButtonUp up(this);
  up.pt = pt;
  RaiseEvent(&up);
  EventCmd cmd(this);
  RaiseEvent(&cmd);
}

void SWindow::OnMouseHover() {
  // Coming back during a captured press shows the window pressed again, so releasing it now counts
  // as a click.
  if (container_ && container_->GetCapture() == handle_) ChangeState(WndState_PushDown, 0, FALSE);
  ChangeState(WndState_Hover, 0, TRUE);
  EventSwndMouseHover e(this);
  RaiseEvent(&e);
}

void SWindow::OnMouseLeave() {
  // Dropping the pressed state is what makes OnLButtonUp ignore a release outside.
  if (container_ && container_->GetCapture() == handle_) ChangeState(0, WndState_PushDown, FALSE);
  ChangeState(0, WndState_Hover, TRUE);
  EventSwndMouseLeave e(this);
  RaiseEvent(&e);
}

}  // namespace ORIEL
