/*
 * Shows the items of an adapter as rows that scroll vertically, with panels only for the visible
 * ones. The row key is simply the item index; the locator turns indexes into pixel positions and
 * back, while the adapter binds content and, for rows of varying height, measures it. A locator
 * has to be set before an adapter is accepted. Changes in the data lead to OnDataChanged or
 * OnItemChanged, which update the locator, bars and layout, or wait until the window is shown.
 * Selection is held in selected_, with -1 for none.
 */
#include "control/SIndexedItemView.h"

#include <algorithm>

#include "control/SControlPaint.h"
#include "res.mgr/SResProviderMgr.h"
#include "res.mgr/SSkinPool.h"

namespace ORIEL {

SIndexedItemView::SIndexedItemView() {
  SWindow::ApplyAttribute(SStringW(L"focusable"), SStringW(L"1"), TRUE);
  SetUpdateInterval(40);
  GetEventSet()->AddEvent(EventLVSelChanging::EventID, EventLVSelChanging::EventName());
  GetEventSet()->AddEvent(EventLVSelChanged::EventID, EventLVSelChanged::EventName());
}

SIndexedItemView::~SIndexedItemView() {
  // Unregistering comes first, while both the adapter and the observer are still held.
  if (adapter_ && observer_) adapter_->UnregisterObserver(observer_);
  locator_.reset();
  if (observer_) observer_->Release();
  adapter_.reset();
}

bool SIndexedItemView::DeferWhileHidden(int item) {
  if (IsVisible(TRUE)) return false;
  pendingChange_ = true;
  // In pendingItem_, -2 means nothing is noted and -1 means everything changed. One item is
  // remembered by index, but a second change widens the note: 3 followed by 5 becomes -1.
  pendingItem_ = item != -1 && pendingItem_ == -2 ? item : -1;
  return true;
}

void SIndexedItemView::OnShowWindow(BOOL show, UINT status) {
  SItemViewBase::OnShowWindow(show, status);
  if (!IsVisible(TRUE) || !pendingChange_) return;
  const int item = pendingItem_;
  // The note is cleared before the refresh, so a change reported during it starts a new one.
  pendingChange_ = false;
  pendingItem_ = -2;
  if (item == -1) OnDataChanged();
  else OnItemChanged(item);
}

// --- the engine -----------------------------------------------------------

bool SIndexedItemView::FirstRowAt(int position, RowKey* key) const {
  // An empty adapter gives -1 and so no first row, without asking the locator.
  const int first = adapter_->GetCount() > 0 ? FirstItemAt(position) : -1;
  *key = first;
  return first >= 0;
}

bool SIndexedItemView::NextRow(RowKey key, RowKey* next) const {
  *next = key + 1;
  return *next < adapter_->GetCount();
}

int SIndexedItemView::RowViewType(RowKey key, DWORD state) {
  return adapter_->GetItemViewType(static_cast<int>(key), state);
}

void SIndexedItemView::BindRowData(RowKey key, SItemPanel* panel) {
  adapter_->BindItemView(static_cast<int>(key), panel, GetTemplate());
}

// A measured row is measured with its content bound.
void SIndexedItemView::MeasureRow(RowKey key, SItemPanel* panel) {
  // Rows of a fixed height are sized by SizeItemPanel instead, which in turn skips measured ones.
  if (!locator_ || locator_->IsFixHeight()) return;
  const int index = static_cast<int>(key);
  const RECT measure{0, 0, RowWidth(), measureLimit_};
  const SIZE size = adapter_->GetItemDesiredSize(index, panel, &measure);
  // The locator learns the height as the row is measured, so the positions of later rows and the
  // total height follow from it.
  locator_->SetHeightOf(index, size.cy);
  const RECT sized{0, 0, RowWidth(), size.cy};
  panel->Move(&sized);
}

// Only measured rows change the content as they bind.
SIZE SIndexedItemView::ContentExtent() const {
  if (!locator_ || locator_->IsFixHeight()) return SIZE{0, 0};
  return SIZE{0, locator_->TotalHeight()};
}

// EnsureVisible and the keyboard navigation start from this index; -1 means no row is shown.
void SIndexedItemView::OnRowsBound() { firstVisible_ = visible_.empty() ? -1 : visible_.front().panel->GetItemIndex(); }

void SIndexedItemView::SizeItemPanel(int index, SItemPanel* panel) {
  if (!locator_ || !locator_->IsFixHeight()) return;
  const RECT rc{0, 0, RowWidth(), locator_->GetHeightOf(index)};
  panel->Move(&rc);
}

// Needs a locator. An item at position 300 with the view scrolled by 250 and the client top at 10
// starts at 60; the result may lie outside the client area.
RECT SIndexedItemView::ItemRect(int index) const {
  const RECT client = ClientRect();
  const int top = client.top + locator_->PositionOf(index) - GetScrollPos(true);
  return RECT{client.left, top, client.right, top + locator_->GetHeightOf(index)};
}

SItemPanel* SIndexedItemView::ItemPanel(int index) const {
  if (!adapter_ || index < 0 || index >= adapter_->GetCount()) return nullptr;
  return VisiblePanel(index);
}

void SIndexedItemView::RebindItem(int index) {
  SItemPanel* panel = ItemPanel(index);
  if (!panel) return;  // not shown: it is bound when it scrolls in
  adapter_->BindItemView(index, panel, GetTemplate());
  panel->Invalidate();
}

void SIndexedItemView::OnDataChanged() {
  if (!adapter_ || DeferWhileHidden(-1)) return;
  // The locator is told first, since the bars and the layout depend on its positions.
  if (locator_) locator_->OnDataChanged();
  // A selection past the new end is dropped without an event: item 7 of a list cut to 5 becomes
  // -1.
  if (selected_ >= adapter_->GetCount()) selected_ = -1;
  UpdateBars();
  LayoutItems();
}

void SIndexedItemView::OnItemChanged(int index) {
  if (!adapter_ || DeferWhileHidden(index)) return;
  if (!ItemPanel(index)) return;
  // A measured row may change its height and shift the rows below, so all are laid out again; with
  // fixed heights it is enough to bind the one.
  if (locator_ && !locator_->IsFixHeight()) LayoutItems();
  else RebindItem(index);
}

void SIndexedItemView::SetVerticalBar(int total) {
  const RECT own = SWindow::ClientRect();
  const int page = std::max(static_cast<int>(own.bottom - own.top), 0);
  SCROLLINFO si;
  si.fMask = SIF_RANGE | SIF_PAGE;
  si.nMin = 0;
  si.nPage = page;
  int position = GetScrollPos(true);
  const bool bar = total > page;
  // The range ends at the last pixel, not at the count. A total of 1000 with a page of 300 gives a
  // maximum of 999 and positions from 0 to 700.
  if (bar) {
    si.nMax = total - 1;
    position = std::clamp(position, 0, total - page);
  } else {
    si.nMax = page - 1;
    position = 0;
  }
  SetBarInfo(si, true);
  if (HasScrollBar(true) != bar || HasScrollBar(false)) {
    // Both bars are hidden first, so a horizontal one does not remain.
    ShowScrollBar(kBarHorz | kBarVert, FALSE);
    if (bar) ShowScrollBar(kBarVert, TRUE);
  }
  SetScrollPos(true, position, FALSE);
  SendSwndMessage(SWM_NCCALCSIZE);
  Invalidate();
}

// The divider lies in the gap just below the row, not inside it.
void SIndexedItemView::PaintAfterRow(IRenderTarget* rt, const RECT& row) {
  const int divider = locator_ ? locator_->GetDividerSize() : 0;
  if (!dividerSkin_ || divider <= 0) return;
  const RECT line{row.left, row.bottom, row.right, row.bottom + divider};
  dividerSkin_->DrawByIndex(rt, &line, 0);
}

BOOL SIndexedItemView::HandleScrollCode(bool vertical, int code, int position) {
  const int before = GetScrollPos(vertical);
  SPanel::HandleScrollCode(vertical, code, position);
  // At either end the base class may leave the position as it was; then no layout is needed.
  if (GetScrollPos(vertical) == before) return FALSE;
  if (vertical) LayoutItems();
  else OnHorizontalScroll();
  if (code == SB_THUMBTRACK) ThrottledUpdate();
  return TRUE;
}

bool SIndexedItemView::OnItemClick(EventArgs* e) {
  // The sender may be something other than an item panel, in which case the click selects nothing.
  // A click on the selected item does not select it again.
  auto* panel = dynamic_cast<SItemPanel*>(e->sender);
  if (panel && panel->GetItemIndex() != selected_) SelectClicked(panel->GetItemIndex());
  return true;
}

void SIndexedItemView::EnsureVisible(int index) {
  if (!adapter_) return;
  int code = 0, position = 0;
  if (McScrollToShow(index, firstVisible_, GetVisibleCount(), adapter_->GetCount(), locator_,
                     static_cast<int>(GetBarInfo(true).nPage), &code, &position))
    HandleScrollCode(true, code, position);
}

// --- the lists' rows ------------------------------------------------------

bool SIndexedItemView::ApplyDividerAttribute(const SStringW& name, const SStringW& value, HRESULT& hr) {
  if (AttrNameIs(name, L"dividerSkin")) {
    SSkinPoolMgr* skins = SSkinPoolMgr::getSingletonPtr();
    dividerSkin_ = skins ? skins->GetSkin(value, GetScale()) : nullptr;
    hr = S_OK;
    return true;
  }
  if (AttrNameIs(name, L"dividerSize")) {
    dividerSize_ = SResProviderMgr::LookupNamedDimension(value);
    hr = S_FALSE;
    return true;
  }
  return false;
}

// The item template decides the locator: a height above 0 gives items of
// one height, otherwise each item is measured.
void SIndexedItemView::KeepRowTemplate(pugi::xml_node tpl) {
  KeepTemplate(tpl);
  // The divider size is read here, so it has to be set before the template is kept.
  IListViewItemLocator* locator = NewRowLocator(tpl, dividerSize_);
  SetItemLocator(locator);
  // Gives up the reference from creation; the view goes on using the locator through the one
  // SetItemLocator keeps.
  locator->Release();
}

// The caller owns the new locator and must release it. A missing itemHeight counts as 0 and leads
// to measured rows, whose default height is 30dp unless defHeight is given.
IListViewItemLocator* NewRowLocator(pugi::xml_node tpl, const SLayoutSize& dividerSize) {
  pugi::xml_attribute height = XmlAttr(tpl, L"itemHeight");
  const SLayoutSize itemHeight =
      height ? SResProviderMgr::LookupNamedDimension(XmlValue(height)) : SLayoutSize(0, SLayoutSize::px);
  if (itemHeight.fSize > 0) return new SListViewItemLocatorFix(itemHeight, dividerSize);
  pugi::xml_attribute def = XmlAttr(tpl, L"defHeight");
  const SLayoutSize defHeight = SResProviderMgr::LookupNamedDimension(def ? XmlValue(def) : SStringW(L"30dp"));
  return new SListViewItemLocatorFlex(defHeight, dividerSize);
}

void SIndexedItemView::ReplaceAdapter(ILvAdapter* adapter) {
  if (adapter_) adapter_->UnregisterObserver(observer_);
  // Panels bound to the old adapter are dropped before the new one takes its place.
  DropPanels();
  adapter_ = adapter;
}

void SIndexedItemView::TakeAdapter() {
  adapter_->InitFromTemplate(GetTemplate());
  adapter_->RegisterObserver(observer_);
  // The number of view types is asked for after the adapter has seen the template.
  ResetPanels(adapter_->GetViewTypeCount());
}

// Returns FALSE without a locator and changes nothing. A null adapter only detaches the old one.
BOOL SIndexedItemView::SetRowAdapter(ILvAdapter* adapter) {
  if (!locator_) return FALSE;
  ReplaceAdapter(adapter);
  locator_->SetAdapter(adapter);
  if (!adapter) return TRUE;
  TakeAdapter();
  OnDataChanged();
  return TRUE;
}

// Needs an adapter. The selected item has first call on the key, then Escape and Return go to the
// owner, if there is one, and count as handled either way. What remains may scroll or name a
// target, and pick decides what selecting it means.
bool SIndexedItemView::RowKeyDown(UINT key, LPARAM lParam, const std::function<void(int)>& pick) {
  if (SelectedItemTakesKey(key, lParam)) return true;
  if (key == VK_ESCAPE || key == VK_RETURN) {
    if (SWindow* owner = GetOwner()) owner->SendSwndMessage(WM_KEYDOWN, key, lParam);
    return true;
  }
  int target = -1;
  const bool navigation = McNavigationKey(
      key, selected_, adapter_->GetCount(), [this](int code) { HandleScrollCode(true, code, 0); },
      [this] { return std::make_pair(firstVisible_, GetVisibleCount()); }, &target);
  if (target >= 0) pick(target);
  return navigation;
}

bool SIndexedItemView::RaiseSelChanging(int oldSel, int newSel) {
  EventLVSelChanging e(this);
  e.iOldSel = oldSel;
  e.iNewSel = newSel;
  RaiseEvent(&e);
  // A handler vetoes the change by setting bCancel.
  return !e.bCancel;
}

void SIndexedItemView::RaiseSelChanged(int oldSel, int newSel) {
  EventLVSelChanged e(this);
  e.iOldSel = oldSel;
  e.iNewSel = newSel;
  RaiseEvent(&e);
}

void SIndexedItemView::MoveSelection(int index, BOOL notify) {
  if (index < 0) index = -1;
  const int old = selected_;
  // The question is put even when the index stays the same, and a veto leaves the selection
  // untouched. Without notify nobody is asked or told.
  if (notify && !RaiseSelChanging(old, index)) return;
  if (old == index) return;
  selected_ = index;
  MoveCheck(VisiblePanel(old), VisiblePanel(index));
  if (notify) RaiseSelChanged(old, index);
}

void SIndexedItemView::UpdateScale(int scale) {
  SPanel::UpdateScale(scale);
  // The locator gets the new scale before the panels are told of it.
  if (locator_) locator_->SetScale(scale);
  BroadcastToPanels(SWM_UPDATESCALE, scale);
}

void SIndexedItemView::OnDestroy() {
  // Unregistered first, so that no change is reported while the panels are being dropped.
  if (adapter_) adapter_->UnregisterObserver(observer_);
  DropPanels();
  SPanel::OnDestroy();
}

}  // namespace ORIEL
