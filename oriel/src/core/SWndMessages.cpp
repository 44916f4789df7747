// The messages every framework window handles, and the visible and
// enabled states they pass down the tree.
#include "core/SWnd.h"

#include "core/SwndContainer.h"

namespace ORIEL {

// --- state --------------------------------------------------------------

void SWindow::SetVisible(BOOL visible, BOOL redraw) {
  // InvalidateRect drops requests from an invisible window, so hiding needs the request made
  // before the state changes and showing needs the one made after it.
  if (redraw) Invalidate();
  // An lParam of 0 marks the window's own request. OnShowWindow passes 1 to its children, whose
  // own visible flag then stays as it was.
  SendSwndMessage(SWM_SHOWWINDOW, visible, 0);
  if (redraw) Invalidate();
}

void SWindow::SetEnabled(BOOL enabled, BOOL redraw) {
  SendSwndMessage(SWM_ENABLE, enabled, 0);
  if (redraw) Invalidate();
}

// --- messages -----------------------------------------------------------

LRESULT SWindow::SendSwndMessage(UINT msg, WPARAM wParam, LPARAM lParam, BOOL* handled) {
  SRefPtr<SWindow> self(this);  // a handler may delete the window; it lives until the message is done
  LRESULT result = 0;
  const BOOL done = HandleSwndMessage(msg, wParam, lParam, result);
  if (handled) *handled = done;
  return result;
}

// Returns whether the message was handled and leaves the answer in result. The three painting
// messages carry the IRenderTarget pointer in wParam, so their sender must keep the target alive
// until the call returns.
BOOL SWindow::HandleSwndMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) {
  switch (msg) {
    case SWM_CREATE: result = OnCreate(); return TRUE;
    case SWM_DESTROY:
      OnDestroy();
      result = 0;
      return TRUE;
    case SWM_SHOWWINDOW:
      OnShowWindow(static_cast<BOOL>(wParam), static_cast<UINT>(lParam));
      result = 0;
      return TRUE;
    case SWM_ERASEBKGND:
      OnEraseBkgnd(reinterpret_cast<IRenderTarget*>(wParam));
      result = 1;
      return TRUE;
    case SWM_PAINT:
      OnPaint(reinterpret_cast<IRenderTarget*>(wParam));
      // After the paint, so that controls painting their own way keep it.
      if (IsFocused()) PaintFocusIndicator(reinterpret_cast<IRenderTarget*>(wParam));
      result = 0;
      return TRUE;
    case SWM_NCPAINT:
      OnNcPaint(reinterpret_cast<IRenderTarget*>(wParam));
      result = 0;
      return TRUE;
    case SWM_SIZE: {
      // The cache and the layered image take the new size before listeners hear of it.
      UpdateCacheMode();
      EventSwndSize e(this);
      e.szWnd = SIZE{static_cast<SHORT>(LOWORD(lParam)), static_cast<SHORT>(HIWORD(lParam))};
      RaiseEvent(&e);
      result = 0;
      return TRUE;
    }
    case SWM_UPDATESCALE:
      UpdateScale(static_cast<int>(wParam));
      result = 0;
      return TRUE;
    case SWM_LANGUAGECHANGED:
      if (RefreshTranslation()) Invalidate();
      else MarkRelayout(handle_, true);
      result = 0;
      return TRUE;
    case SWM_COLORIZE:
      Colorize(static_cast<COLORREF>(wParam));
      result = 0;
      return TRUE;
    case SWM_ENABLE:
      OnEnable(static_cast<BOOL>(wParam), static_cast<UINT>(lParam));
      result = 0;
      return TRUE;
    case WM_SETFOCUS: {
      EventSetFocus e(this);
      RaiseEvent(&e);
      // SWM_PAINT draws the focus indicator from IsFocused, so both gaining and losing the focus
      // need a repaint.
      Invalidate();
      result = 0;
      return TRUE;
    }
    case WM_KILLFOCUS: {
      EventKillFocus e(this);
      RaiseEvent(&e);
      Invalidate();
      result = 0;
      return TRUE;
    }
    // Answered here with 0, so these two do not reach HandleDefaultMessage.
    case WM_MOUSEMOVE:
    case WM_RBUTTONUP: result = 0; return TRUE;
    case WM_LBUTTONDOWN:
      OnLButtonDown(static_cast<UINT>(wParam), PointOf(lParam));
      result = 0;
      return TRUE;
    case WM_LBUTTONUP:
      OnLButtonUp(static_cast<UINT>(wParam), PointOf(lParam));
      result = 0;
      return TRUE;
    case WM_MOUSEHOVER:
      OnMouseHover();
      result = 0;
      return TRUE;
    case WM_MOUSELEAVE:
      OnMouseLeave();
      result = 0;
      return TRUE;
    case WM_MOUSEWHEEL:
    case WM_MOUSEHWHEEL:
      // Unhandled wheels climb to the parent; the root drops them.
      result = parent_ ? parent_->SendSwndMessage(msg, wParam, lParam) : 0;
      return TRUE;
    default: return HandleDefaultMessage(msg, wParam, lParam, result);
  }
}

// The casts to SHORT keep the sign of coordinates left of or above the origin: 0x0005FFFE gives x
// = -2 and y = 5, where a plain LOWORD would give x = 65534.
POINT SWindow::PointOf(LPARAM lParam) {
  return POINT{static_cast<SHORT>(LOWORD(lParam)), static_cast<SHORT>(HIWORD(lParam))};
}

int SWindow::OnCreate() {
  if (container_) {
    if (style_->IsTrackMouse()) container_->AddTrackedWindow(handle_);
    else container_->RemoveTrackedWindow(handle_);
  }
  style_->SetScale(GetScale());
  EventSwndCreate e(this);
  RaiseEvent(&e);
  return 0;
}

// Listeners are told first, while the children are still linked. Each child is then destroyed
// depth first, and the reference the tree holds on it is released.
void SWindow::OnDestroy() {
  EventSwndDestroy e(this);
  RaiseEvent(&e);
  SWindow* child = firstChild_;
  while (child) {
    SWindow* next = child->nextSibling_;
    child->SendSwndMessage(SWM_DESTROY);
    // Cleared before the release, so a child that someone else still references keeps no pointers
    // into the dying tree.
    child->parent_ = child->prevSibling_ = child->nextSibling_ = nullptr;
    child->Release();
    child = next;
  }
  firstChild_ = lastChild_ = nullptr;
  childCount_ = 0;
  NoteGeometryChange();
}

// Keeps two facts apart: kFlagVisible is what was asked of this window, WndState_Invisible is what
// results once its ancestors count. Status 1 means the change comes from the parent. A child
// hidden by its own flag stays hidden when its parent is shown, and a window shown under a hidden
// parent only records the wish until the parent appears.
void SWindow::OnShowWindow(BOOL show, UINT status) {
  if (status != 1) flags_ = show ? (flags_ | kFlagVisible) : (flags_ & ~kFlagVisible);
  bool shown = show != 0;
  if (status == 1 && show && !(flags_ & kFlagVisible)) shown = false;
  if (show && parent_ && (parent_->state_ & WndState_Invisible)) shown = false;
  if (shown) {
    ApplyLayout();
    state_ &= ~WndState_Invisible;
  } else {
    state_ |= WndState_Invisible;
  }
  for (SWindow* c = firstChild_; c;) {
    // Read first, since a handler may unlink or destroy the child.
    SWindow* next = c->nextSibling_;
    c->SendSwndMessage(SWM_SHOWWINDOW, shown, 1);
    c = next;
  }
  // A hidden window must not go on receiving the keyboard or a captured mouse.
  if (!shown && container_) {
    if (container_->GetFocusWindow() == handle_) container_->SetFocusWindow(0);
    if (container_->GetCapture() == handle_) container_->ReleaseMouseCapture();
  }
  if (!(flags_ & kFlagDisplay)) MarkRelayoutSelf();
  EventSwndVisibleChanged e(this);
  RaiseEvent(&e);
}

// Works like OnShowWindow: kFlagDisabled is the window's own setting and WndState_Disable the
// effective one. If a disabled child's parent is disabled and enabled again, status 1 reaches the
// child, its flag is still set, and it stays disabled.
void SWindow::OnEnable(BOOL enable, UINT status) {
  bool enabled = enable != 0;
  if (status == 1) {
    if (flags_ & kFlagDisabled) enabled = false;
  } else {
    flags_ = enable ? (flags_ & ~kFlagDisabled) : (flags_ | kFlagDisabled);
  }
  if (enabled && parent_ && (parent_->state_ & WndState_Disable)) enabled = false;
  if (enabled) state_ &= ~WndState_Disable;
  else state_ = (state_ | WndState_Disable) & ~WndState_Hover;
  for (SWindow* c = firstChild_; c; c = c->nextSibling_) c->SendSwndMessage(SWM_ENABLE, enabled, 1);
  if (!enabled && container_ && container_->GetFocusWindow() == handle_) container_->SetFocusWindow(0);
}

}  // namespace ORIEL
