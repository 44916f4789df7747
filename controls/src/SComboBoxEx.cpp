/*
 * Extends the base combo box with a drop-down list whose entries can carry icons, and paints the
 * chosen entry itself when there is no edit part. Events from the open list pass through
 * RaiseEvent, which turns a new selection into the combo's own events and a click into closing the
 * list. Painting takes its geometry from IconRect and TextRect, which both ask the list for its
 * icon skin, so icon and text stay in step with that skin's natural size.
 */
#include "controls/SComboBoxEx.h"

#include <algorithm>

#include "control/ComboListParts.h"
#include "control/SControlPaint.h"
#include "res.mgr/SResProviderMgr.h"

namespace ORIEL {

SComboBoxEx::SComboBoxEx() { GetEventSet()->AddEvent(EventCBSelChanging::EventID, EventCBSelChanging::EventName()); }

HRESULT SComboBoxEx::ApplyAttribute(const SStringW& name, const SStringW& value, BOOL loading) {
  if (AttrNameIs(name, L"x-offset")) xOffset_ = ParseAttrInt(value);
  else if (AttrNameIs(name, L"y-offset")) yOffset_ = ParseAttrInt(value);
  else if (AttrNameIs(name, L"spacing")) spacing_ = ParseAttrInt(value);
  else return SComboBase::ApplyAttribute(name, value, loading);
  return FinishAttribute(name, value, loading, S_OK);
}

// The entries' texts may name strings of the resources.
BOOL SComboBoxEx::CreateList(pugi::xml_node element) { return BuildListBox(element, SListBoxEx::GetClassName(), true); }

int SComboBoxEx::GetItemIcon(int index) const {
  if (!listBox_ || index < 0 || index >= listBox_->GetCount()) return 0;
  return listBox_->GetEntryIcon(index);
}

// A choice in the open list is the combo's selection, then its own
// "changing" event follows with the list's old and new entry; a click in
// the list closes it.
BOOL SComboBoxEx::RaiseEvent(EventArgs* e) {
  // The id check singles out the combo's own list; events from other senders, or with the list not
  // dropped down, go to the base unchanged.
  if (listBox_ && GetDropDown() && e->sender && e->sender->GetId() == kComboListId) {
    if (e->GetId() == EventLBSelChanged::EventID) {
      const auto* changed = static_cast<EventLBSelChanged*>(e);
      FireSelChange();
      EventCBSelChanging changing(this);
      changing.nOldSel = changed->nOldSel;
      changing.nNewSel = changed->nNewSel;
      // Raised through the base class directly, so this call does not enter this override again.
      SComboBase::RaiseEvent(&changing);
      return TRUE;
    }
    if (e->GetId() == EventCmd::EventID) {
      CloseUp();
      return TRUE;
    }
  }
  return SComboBase::RaiseEvent(e);
}

// --- painting ---------------------------------------------------------------

RECT SComboBoxEx::IconRect() const {
  const RECT client = ClientRect();
  ISkinObj* skin = GetListBox() ? GetListBox()->GetIconSkin() : nullptr;
  const SIZE size = skin ? skin->NaturalSize() : SIZE{0, 0};
  // Centres the icon vertically: a client height of 30 and an icon of 16 give an offset of 7. An
  // icon taller than the client starts above its top.
  const int top = client.top + (client.bottom - client.top - size.cy) / 2;
  return RECT{client.left, top, client.left + size.cx, top + size.cy};
}

// The text keeps its place whether or not the entry has an icon.
RECT SComboBoxEx::TextRect() const {
  RECT rc = GetEditTextRect();
  ISkinObj* skin = GetListBox() ? GetListBox()->GetIconSkin() : nullptr;
  // With a 16 pixel icon and an x-offset of 4 the text starts 20 pixels into the edit's text area.
  // The y-offset moves only the top edge, so the bottom stays put.
  rc.left += xOffset_ + (skin ? skin->NaturalSize().cx : 0);
  rc.top += yOffset_;
  rc.right -= spacing_;
  return rc;
}

void SComboBoxEx::OnPaint(IRenderTarget* rt) {
  if (GetCurSel() != -1 && !GetEditPart()) {
    const int icon = GetCurItemIcon();
    ISkinObj* skin = GetListBox() ? GetListBox()->GetIconSkin() : nullptr;
    if (icon != -1 && skin) {
      const RECT rc = IconRect();
      skin->DrawByIndex(rt, &rc, icon);
    }
    const SPaintState saved = ApplyPaintState(this, rt);
    const SStringW text = GetText();
    RECT rc = TextRect();
    rt->DrawText(text.c_str(), text.GetLength(), &rc, GetStyle().GetDrawTextFormat());
    RestorePaintState(rt, saved);
  }
  if (ISkinObj* button = GetButtonSkin()) {
    const RECT rc = GetDropButtonRect();
    const int state = GetButtonState() == 2 || (GetState() & WndState_Check) ? 2 : GetButtonState() == 1 ? 1 : 0;
    // Limits the state to what the skin offers: state 2 with a two-state skin draws index 1, and a
    // skin reporting no states draws index 0.
    button->DrawByIndex(rt, &rc, std::min(state, std::max(button->StateCount() - 1, 0)));
  }
}

}  // namespace ORIEL
