/*
 * Routes a view's input to the panels of its items. Mouse messages go to the panel that holds the
 * capture, or else to the one under the pointer; keys and the wheel go to the selected one.
 * Positions are made relative to the receiving panel on the way. PanelAt and GetSelectedPanel
 * answer which panel is meant, while capturePanel_ and hoverPanel_ remember panels between
 * messages. A panel that leaves the view therefore has to pass through RetirePanel first.
 */
#include "control/SItemViewBase.h"

#include "control/SMcListParts.h"

namespace ORIEL {

POINT ItemViewPointOf(LPARAM lParam) {
  // The casts to SHORT keep the sign, since a captured pointer may be left of or above the view: a
  // low word of 0xFFFB is -5, not 65531.
  return POINT{static_cast<SHORT>(LOWORD(lParam)), static_cast<SHORT>(HIWORD(lParam))};
}

bool IsMouseButtonDown(UINT msg) { return msg == WM_LBUTTONDOWN || msg == WM_RBUTTONDOWN || msg == WM_MBUTTONDOWN; }
bool IsMouseButtonUp(UINT msg) { return msg == WM_LBUTTONUP || msg == WM_RBUTTONUP || msg == WM_MBUTTONUP; }

HRESULT SItemViewBase::ApplyAttribute(const SStringW& name, const SStringW& value, BOOL loading) {
  if (!AttrNameIs(name, L"wantTab")) return SPanel::ApplyAttribute(name, value, loading);
  wantTab_ = ParseAttrInt(value);
  return FinishAttribute(name, value, loading, S_FALSE);
}

// --- item container -----------------------------------------------------

void SItemViewBase::OnItemSetCapture(SItemPanel* item, bool capture) {
  if (capture) {
    // The view takes the real capture on behalf of the item. While capturePanel_ is set,
    // DispatchMouse sends it the mouse messages wherever the pointer is.
    SetCapture();
    capturePanel_ = item;
  } else {
    ReleaseCapture();
    capturePanel_ = nullptr;
  }
}

LPARAM SItemViewBase::RelativeTo(SItemPanel* panel, LPARAM lParam) const {
  const POINT pt = ItemViewPointOf(lParam);
  const RECT rc = panel->GetItemRect();
  // For an item at 0,60 the view point 30,70 becomes 30,10. Negative results survive the packing,
  // because ItemViewPointOf restores the sign.
  return MAKELPARAM(pt.x - rc.left, pt.y - rc.top);
}

void SItemViewBase::RetirePanel(SItemPanel* panel) {
  ForgetCapture(panel);
  // Noted before the pointer is cleared, because RetireRowPanel still needs to know. The panel
  // gets no leave message here.
  const bool hovered = panel == hoverPanel_;
  if (hovered) hoverPanel_ = nullptr;
  RetireRowPanel(panel, hovered);
}

void SItemViewBase::MoveCheck(SItemPanel* from, SItemPanel* to) {
  // Either side may be null, as when the first item is selected or the selection is cleared. The
  // old item also gives up the focus inside it.
  if (from) {
    from->GetFocusManager().ClearFocus();
    from->ModifyItemState(0, WndState_Check);
    from->Invalidate();
  }
  if (to) {
    to->ModifyItemState(WndState_Check, 0);
    to->Invalidate();
  }
}

// --- mouse --------------------------------------------------------------

void SItemViewBase::TrackHover(SItemPanel* hit, WPARAM wParam, LPARAM lParam) {
  if (hit == hoverPanel_) return;
  if (SItemPanel* old = hoverPanel_) {
    // The old item is told of the leave before the new one hears of the hover, so two items are
    // not hovered at once.
    old->DispatchFrameMessage(WM_MOUSELEAVE, 0, 0);
    old->Invalidate();
  }
  hoverPanel_ = hit;
  if (hit) {
    hit->DispatchFrameMessage(WM_MOUSEHOVER, wParam, RelativeTo(hit, lParam));
    hit->Invalidate();
  }
}

// A press reaches the view (for its focus) before the item, a release
// after it, so that the item's click handlers see the view focused.
LRESULT SItemViewBase::DispatchMouse(UINT msg, WPARAM wParam, LPARAM lParam) {
  SRefPtr<SItemViewBase> self(this);  // a click's subscribers may change the view
  LRESULT ignored = 0;
  if (capturePanel_) {
    // During a capture the hover stays as it is, and the view's own press and release handling is
    // left out.
    capturePanel_->DispatchFrameMessage(msg, wParam, RelativeTo(capturePanel_, lParam));
  } else {
    if (IsMouseButtonDown(msg)) SPanel::HandleSwndMessage(msg, wParam, lParam, ignored);
    // The hover is brought up to date for each message and not just for moves, so a press that no
    // move came before still reaches the right item.
    TrackHover(PanelAt(ItemViewPointOf(lParam)), wParam, lParam);
    if (hoverPanel_) hoverPanel_->DispatchFrameMessage(msg, wParam, RelativeTo(hoverPanel_, lParam));
    else if (IsMouseButtonDown(msg)) OnPressOnNothing();
    if (IsMouseButtonUp(msg)) SPanel::HandleSwndMessage(msg, wParam, lParam, ignored);
  }
  return 0;
}

void SItemViewBase::OnMouseLeaveView() {
  LRESULT ignored = 0;
  SPanel::HandleSwndMessage(WM_MOUSELEAVE, 0, 0, ignored);
  if (hoverPanel_) {
    hoverPanel_->DispatchFrameMessage(WM_MOUSELEAVE, 0, 0);
    hoverPanel_ = nullptr;
  }
}

LRESULT SItemViewBase::OnMouseWheel(WPARAM wParam, LPARAM lParam) {
  if (SItemPanel* panel = GetSelectedPanel()) {
    // The selected item gets the wheel first; a result other than 0 means it used the wheel, and
    // the view does not scroll.
    if (panel->DispatchFrameMessage(WM_MOUSEWHEEL, wParam, RelativeTo(panel, lParam)) != 0) return 1;
  }
  return SPanel::OnMouseWheel(wParam, lParam);
}

BOOL SItemViewBase::ApplyStyleCursor(POINT pt) {
  SItemPanel* panel = capturePanel_ ? capturePanel_ : hoverPanel_;
  // The panel gets the pointer's position in lParam here, not the hit-test code that Windows puts
  // into WM_SETCURSOR.
  if (panel && panel->DispatchFrameMessage(WM_SETCURSOR, 0, RelativeTo(panel, MAKELPARAM(pt.x, pt.y))) != 0)
    return TRUE;
  return SPanel::ApplyStyleCursor(pt);
}

BOOL SItemViewBase::QueryToolTipInfo(POINT pt, SwndToolTipInfo* info) {
  if (hoverPanel_) {
    const RECT rc = hoverPanel_->GetItemRect();
    // The point goes in relative to the item; the panel returns its target rectangle in view
    // coordinates, so nothing is converted back.
    return hoverPanel_->QueryToolTipInfo(POINT{pt.x - rc.left, pt.y - rc.top}, info);
  }
  return SPanel::QueryToolTipInfo(pt, info);
}

// --- keys ---------------------------------------------------------------

bool SItemViewBase::SelectedItemTakesKey(UINT key, LPARAM lParam) {
  if (!wantTab_) return false;
  SItemPanel* panel = GetSelectedPanel();
  if (!panel) return false;
  // WasHandled speaks of the panel's latest message, so it must be read straight after the
  // dispatch.
  panel->DispatchFrameMessage(WM_KEYDOWN, key, lParam);
  return panel->WasHandled() != 0;
}

bool SItemViewBase::ForwardToSelectedItem(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) {
  SItemPanel* panel = GetSelectedPanel();
  if (!panel) return false;
  // The result is written even when the answer is false, so a caller should look at it only after
  // true.
  result = panel->DispatchFrameMessage(msg, wParam, lParam);
  return panel->WasHandled() != 0;
}

// --- scale, language and colour -----------------------------------------

void SItemViewBase::BroadcastToPanels(UINT msg, WPARAM wParam) {
  ForEachPanel([msg, wParam](SItemPanel* panel) { panel->BroadcastMessage(msg, wParam); });
}

BOOL SItemViewBase::RefreshTranslation() {
  // The view goes first, then each item's panel gets the news by its own broadcast.
  const BOOL result = SPanel::RefreshTranslation();
  BroadcastToPanels(SWM_LANGUAGECHANGED);
  return result;
}

void SItemViewBase::Colorize(COLORREF color) {
  SPanel::Colorize(color);
  BroadcastToPanels(SWM_COLORIZE, color);
}

// --- messages -----------------------------------------------------------

BOOL SItemViewBase::HandleSwndMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) {
  result = 0;
  if (msg == SWM_SIZE) {
    // The base class takes in the new size first, so OnViewSize already works with it.
    SPanel::HandleSwndMessage(msg, wParam, lParam, result);
    OnViewSize();
    return TRUE;
  }
  // The selected item's panel keeps its focused child while the view is
  // away and gets it back when the view returns.
  if (msg == WM_SETFOCUS || msg == WM_KILLFOCUS) {
    SPanel::HandleSwndMessage(msg, wParam, lParam, result);
    // This runs before the selected panel is looked up and its focused child stored, so a
    // selection changed in it is respected.
    if (msg == WM_KILLFOCUS) OnFocusLeaving();
    if (SItemPanel* panel = GetSelectedPanel()) {
      if (msg == WM_SETFOCUS) panel->GetFocusManager().RestoreSavedFocus();
      else panel->GetFocusManager().StoreFocusedView();
    }
    return TRUE;
  }
  // The wheel lies inside the mouse range tested below. It is taken out here, or it would go to
  // the item under the pointer instead of the selected one.
  if (msg == WM_MOUSEWHEEL) return SPanel::HandleSwndMessage(msg, wParam, lParam, result);
  if (msg == WM_MOUSELEAVE) {
    OnMouseLeaveView();
    return TRUE;
  }
  if (HasItems()) {
    if (msg == WM_KEYDOWN) {
      // The view has first claim on a key, for example to move the selection; only what it leaves
      // goes to the selected item.
      if (OnViewKeyDown(static_cast<UINT>(wParam), lParam)) return TRUE;
      return ForwardToSelectedItem(msg, wParam, lParam, result);
    }
    if ((msg > WM_KEYDOWN && msg <= 0x109) || (msg >= WM_IME_STARTCOMPOSITION && msg <= WM_IME_COMPOSITION))
      return ForwardToSelectedItem(msg, wParam, lParam, result);
    if (msg >= WM_MOUSEFIRST && msg <= 0x20E) {
      // Claimed even when no item lies under the pointer, since DispatchMouse itself passes
      // presses and releases to the base class.
      result = DispatchMouse(msg, wParam, lParam);
      return TRUE;
    }
  }
  return SPanel::HandleSwndMessage(msg, wParam, lParam, result);
}

}  // namespace ORIEL
