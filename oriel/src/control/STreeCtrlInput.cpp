// The tree under the pointer: hover, toggles and check boxes, selection,
// double clicks and the context click.
#include "control/STreeCtrl.h"

namespace ORIEL {

namespace {

POINT PointOfLParam(LPARAM lParam) {
  // The cast to SHORT keeps the sign, so a pointer left of or above the window gives negative
  // coordinates: 0xFFFB becomes -5.
  return POINT{static_cast<SHORT>(LOWORD(lParam)), static_cast<SHORT>(HIWORD(lParam))};
}

}  // namespace

// rowPt must be relative to the row, as HitTest leaves it. The toggle cell of an item without
// children does not count as a toggle.
int STreeCtrl::PartAt(HSTREEITEM item, POINT rowPt) const {
  if ((parts_ & kHasToggle) && GetChildItem(item) && PtInRect(&toggleRect_, rowPt)) return kPartToggle;
  if ((parts_ & kHasCheck) && PtInRect(&checkRect_, rowPt)) return kPartCheck;
  return kPartNone;
}

// Bit 1 of the part states means hover and bit 2 pushed. hoverPart_ belongs to the whole tree, so
// OnMove calls this on the old item before hover_ changes.
void STreeCtrl::ItemMouseLeave(HSTREEITEM item) {
  if (!item) return;
  tagTVITEM& t = GetItem(item);
  if (hoverPart_ == kPartToggle) t.dwToggleState &= ~1u;
  if (hoverPart_ == kPartCheck) t.dwCheckBoxState &= ~1u;
  hoverPart_ = kPartNone;
  RedrawItem(item);
}

void STreeCtrl::ItemMouseMove(HSTREEITEM item, POINT rowPt) {
  tagTVITEM& t = GetItem(item);
  const int part = PartAt(item, rowPt);
  // Moves within the same part end here, so the row is repainted only when the hovered part
  // changes.
  if (part == hoverPart_) return;
  if (hoverPart_ == kPartToggle) t.dwToggleState &= ~1u;
  if (hoverPart_ == kPartCheck) t.dwCheckBoxState &= ~1u;
  if (part == kPartToggle) t.dwToggleState |= 1;
  if (part == kPartCheck) t.dwCheckBoxState |= 1;
  hoverPart_ = part;
  RedrawItem(item);
}

void STreeCtrl::ItemButtonDown(HSTREEITEM item, POINT rowPt) {
  tagTVITEM& t = GetItem(item);
  const int part = PartAt(item, rowPt);
  if (part != pushedPart_) {
    if (pushedPart_ == kPartToggle) t.dwToggleState &= ~2u;
    if (pushedPart_ == kPartCheck) t.dwCheckBoxState &= ~2u;
  }
  // The pushed bit keeps a part from acting again until it is cleared, by the release or by
  // OnDoubleClick.
  if (part == kPartToggle && !(t.dwToggleState & 2)) {
    t.dwToggleState |= 2;
    pushedPart_ = part;
    Expand(item, TVE_TOGGLE);
  } else if (part == kPartCheck && !(t.dwCheckBoxState & 2)) {
    t.dwCheckBoxState |= 2;
    pushedPart_ = part;
    // An unchecked or partly checked box becomes checked; only a fully checked one is cleared.
    SetCheckState(item, t.nCheckBoxValue != 1);
  }
}

// The box changes on the press, but its event is raised on the release.
void STreeCtrl::ItemButtonUp(HSTREEITEM item) {
  tagTVITEM& t = GetItem(item);
  if (pushedPart_ == kPartToggle) {
    t.dwToggleState &= ~2u;
  } else if (pushedPart_ == kPartCheck) {
    t.dwCheckBoxState &= ~2u;
    EventTCCheckState e(this);
    e.hItem = item;
    e.uCheckState = t.dwCheckBoxState;
    RaiseEvent(&e);
  }
  pushedPart_ = kPartNone;
  RedrawItem(item);
}

void STreeCtrl::OnMove(POINT pt) {
  POINT rowPt = pt;
  const HSTREEITEM item = HitTest(rowPt);
  if (item != hover_) {
    ItemMouseLeave(hover_);
    hover_ = item;
  }
  if (hover_) ItemMouseMove(hover_, rowPt);
}

void STreeCtrl::OnPress(POINT pt) {
  LRESULT ignored = 0;
  SScrollView::HandleSwndMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(pt.x, pt.y), ignored);
  POINT rowPt = pt;
  hover_ = HitTest(rowPt);
  if (!hover_) return;
  // A cancelled selection does not stop the press: the toggle or check box under the pointer still
  // acts.
  if (hover_ != selected_) SelectItem(hover_, FALSE);
  captured_ = hover_;
  ItemButtonDown(captured_, rowPt);
}

void STreeCtrl::OnRelease(POINT pt) {
  LRESULT ignored = 0;
  SScrollView::HandleSwndMessage(WM_LBUTTONUP, 0, MAKELPARAM(pt.x, pt.y), ignored);
  POINT rowPt = pt;
  // The release goes to the item that was pressed, even if the pointer has since moved to another
  // row.
  const HSTREEITEM item = captured_ ? captured_ : HitTest(rowPt);
  captured_ = 0;
  if (item) ItemButtonUp(item);
}

void STreeCtrl::OnDoubleClick(POINT pt) {
  POINT rowPt = pt;
  hover_ = HitTest(rowPt);
  if (!hover_) return;
  const HSTREEITEM item = hover_;
  if (PartAt(item, rowPt) == kPartCheck) {
    // The second press of a double click arrives as its own message, not as a button down. The
    // pushed state is cleared so that ItemButtonDown changes the box again.
    pushedPart_ = kPartNone;
    GetItem(item).dwCheckBoxState &= ~2u;
    ItemButtonDown(item, rowPt);
  }
  EventTCDbClick e(this);
  e.hItem = item;
  RaiseEvent(&e);
  // A handler can keep the branch as it is by setting bCancel. The toggle needs no handling of its
  // own above because this line flips the item.
  if (!e.bCancel) Expand(item, TVE_TOGGLE);
}

void STreeCtrl::OnRightPress(POINT pt) {
  if (rightClickSel_) {
    POINT rowPt = pt;
    const HSTREEITEM item = HitTest(rowPt);
    // The item is selected before the base class sees the press, so whatever that sets off finds
    // the new selection.
    if (item && item != selected_) SelectItem(item, FALSE);
  }
  LRESULT ignored = 0;
  SScrollView::HandleSwndMessage(WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(pt.x, pt.y), ignored);
}

BOOL STreeCtrl::HandleSwndMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) {
  result = 0;
  switch (msg) {
    case WM_LBUTTONDOWN: OnPress(PointOfLParam(lParam)); return TRUE;
    case WM_LBUTTONUP: OnRelease(PointOfLParam(lParam)); return TRUE;
    case WM_LBUTTONDBLCLK: OnDoubleClick(PointOfLParam(lParam)); return TRUE;
    case WM_RBUTTONDOWN: OnRightPress(PointOfLParam(lParam)); return TRUE;
    case WM_MOUSEMOVE:
      SScrollView::HandleSwndMessage(msg, wParam, lParam, result);
      OnMove(PointOfLParam(lParam));
      return TRUE;
    case WM_MOUSELEAVE:
      SScrollView::HandleSwndMessage(msg, wParam, lParam, result);
      // The hover look is taken off while hover_ still names the item.
      ItemMouseLeave(hover_);
      hover_ = 0;
      return TRUE;
    default: return SScrollView::HandleSwndMessage(msg, wParam, lParam, result);
  }
}

}  // namespace ORIEL
