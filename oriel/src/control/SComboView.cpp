/*
 * Backs a combo box with a list view whose items come from an adapter, so counts and texts are
 * read from that adapter on demand. The list belongs to the combo and is lent to the drop-down
 * window between PrepareDropDown and ReleaseDropDown. While it is open, selection changes in the
 * list become the combo's own, and a click on an item closes it.
 */
#include <algorithm>

#include "control/ComboListParts.h"
#include "control/SComboBox.h"
#include "control/SItemPanel.h"

namespace ORIEL {

SComboView::~SComboView() {
  if (list_) list_->Release();
}

void SComboView::OnDestroy() {
  SComboBase::OnDestroy();
  if (!list_) return;
  // The list is told to shut down before its reference goes, and the cleared pointer keeps the
  // destructor from releasing it again.
  list_->SendSwndMessage(SWM_DESTROY);
  list_->Release();
  list_ = nullptr;
}

BOOL SComboView::CreateList(pugi::xml_node element) {
  if (!list_) list_ = static_cast<SListView*>(BuildComboList(this, element, L"listview"));
  return TRUE;
}

int SComboView::GetCount() const {
  ILvAdapter* adapter = list_ ? list_->GetAdapter() : nullptr;
  return adapter ? adapter->GetCount() : 0;
}

// An index the list view cannot take (past the items) changes nothing and
// raises nothing.
bool SComboView::SetCurSel(int index) {
  if (!list_ || index == list_->GetSel()) return false;
  const int before = list_->GetSel();
  list_->SetSel(index, FALSE);
  // Reading the selection back shows whether the list accepted the index.
  if (list_->GetSel() == before) return false;
  FireSelChange();
  return true;
}

SStringW SComboView::GetItemText(int index, bool raw) const {
  ILvAdapter* adapter = list_ ? list_->GetAdapter() : nullptr;
  if (!adapter || index < 0 || index >= adapter->GetCount()) return SStringW();
  const SStringW text = adapter->GetItemDescription(index);
  return raw ? text : TranslateInContext(text);
}

void SComboView::FireSelChange() { ShowSelectionAndFire(); }

int SComboView::GetListHeight() {
  const int limit = GetDropHeightPixels();
  IListViewItemLocator* locator = list_ ? list_->GetItemLocator() : nullptr;
  if (!locator || GetCount() == 0) return limit;
  const RECT margin = list_->GetStyle().GetScaledMargin();
  // The drop height is a ceiling: content of 150 with margins of 1 and 1 gives 152 under a limit
  // of 200, but 200 for longer content.
  return std::min(locator->TotalHeight() + margin.top + margin.bottom, limit);
}

// A click on an item reaches the view as its panel's command.
BOOL SComboView::RaiseEvent(EventArgs* e) {
  if (list_ && GetDropDown() && e->sender == list_) {
    if (e->GetId() == EventLVSelChanged::EventID) {
      FireSelChange();
      return TRUE;
    }
    const bool itemCommand = e->GetId() == EventOfPanel::EventID && static_cast<EventOfPanel*>(e)->pOrgEvt &&
                             static_cast<EventOfPanel*>(e)->pOrgEvt->GetId() == EventCmd::EventID;
    if (e->GetId() == EventCmd::EventID || itemCommand) {
      CloseUp();
      return TRUE;
    }
  }
  return SComboBase::RaiseEvent(e);
}

void SComboView::UpdateScale(int scale) {
  SComboBase::UpdateScale(scale);
  if (list_) list_->SendSwndMessage(SWM_UPDATESCALE, scale);
}

void SComboView::PrepareDropDown(SDropDownWnd* dropDown) {
  SComboBase::PrepareDropDown(dropDown);
  LendComboList(list_, dropDown);
  if (list_ && list_->GetSel() >= 0) list_->EnsureVisible(list_->GetSel());
}

void SComboView::ReleaseDropDown(SDropDownWnd* dropDown) {
  // Undoes PrepareDropDown in reverse: the list leaves the window before the base class lets go of
  // it.
  TakeComboListBack(list_, this, dropDown);
  SComboBase::ReleaseDropDown(dropDown);
}

}  // namespace ORIEL
