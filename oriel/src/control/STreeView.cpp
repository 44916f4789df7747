/*
 * Shows the tree of an ITvAdapter as rows of item panels, scrolls it and keeps the selected item.
 * Changes in the adapter arrive through the observer and go first to the locator, which keeps
 * heights, offsets and widths; the scroll bars and the rows are renewed from it afterwards. The
 * row functions turn content positions into items and feed measured panel sizes back to the
 * locator, so its defaults give way to real sizes. Clicks and keys end in SetSel or in a call that
 * opens or closes a branch on the adapter, whose notice then comes back the same way.
 */
#include "control/STreeView.h"

#include <vector>

#include "control/SControlPaint.h"

namespace ORIEL {

void STreeViewDataSetObserver::OnBranchChanged(HSTREEITEM item) { view_->OnBranchChanged(item); }
// Takes the same path as a change: the sizes stored for the branch fall back to the defaults until
// MeasureRow stores new ones.
void STreeViewDataSetObserver::OnBranchInvalidated(HSTREEITEM item) { view_->OnBranchChanged(item); }
void STreeViewDataSetObserver::OnBranchExpandedChanged(HSTREEITEM item, BOOL wasExpanded, BOOL isExpanded) {
  view_->OnBranchExpandedChanged(item, wasExpanded, isExpanded);
}

STreeView::STreeView() : observer_(new STreeViewDataSetObserver(this)) {
  SWindow::ApplyAttribute(SStringW(L"focusable"), SStringW(L"1"), TRUE);
  GetEventSet()->AddEvent(EventTVSelChanging::EventID, EventTVSelChanging::EventName());
  GetEventSet()->AddEvent(EventTVSelChanged::EventID, EventTVSelChanged::EventName());
  // The member takes its own reference, so the one that came with new is given back here.
  ITreeViewItemLocator* locator = new STreeViewItemLocator(10, 50, 10, 50);
  locator_ = locator;
  locator->Release();
}

STreeView::~STreeView() {
  // The adapter may outlive the view, so it must forget the observer before the view lets go of
  // it.
  if (adapter_) adapter_->UnregisterObserver(observer_);
  locator_.reset();
  observer_->Release();
  adapter_.reset();
}

// A new locator has no adapter yet. While loading that does no harm, because SetAdapter hands it
// one later.
HRESULT STreeView::ApplyAttribute(const SStringW& name, const SStringW& value, BOOL loading) {
  if (AttrNameIs(name, L"indent")) {
    if (!loading) return E_FAIL;  // the locator's geometry is fixed once rows exist
    ITreeViewItemLocator* locator = new STreeViewItemLocator(ParseAttrInt(value), 50, 10, 50);
    locator_ = locator;
    locator->Release();
  } else {
    return SItemViewBase::ApplyAttribute(name, value, loading);
  }
  return FinishAttribute(name, value, loading, S_FALSE);
}

// Only the template is kept; no child windows are made from the element. SetAdapter later passes
// the template to the adapter.
BOOL STreeView::CreateChildren(pugi::xml_node element) {
  if (pugi::xml_node tpl = XmlChild(element, L"template")) KeepTemplate(tpl);
  return TRUE;
}

// Null is refused, so a view that has an adapter keeps it. The old adapter is cut off and its
// panels dropped before the new one takes over; the locator must know the new adapter before the
// final call, which reads positions and totals through it.
BOOL STreeView::SetAdapter(ITvAdapter* adapter) {
  if (!adapter) return FALSE;
  if (adapter_) adapter_->UnregisterObserver(observer_);
  DropPanels();
  adapter_ = adapter;
  adapter->RegisterObserver(observer_);
  adapter->InitFromTemplate(GetTemplate());
  locator_->SetAdapter(adapter);
  ResetPanels(adapter->GetViewTypeCount());
  OnBranchChanged(ITEM_ROOT);
  return TRUE;
}

// The locator goes first: the bars read its totals and the rows its positions, and both would be
// stale otherwise.
void STreeView::OnBranchChanged(HSTREEITEM item) {
  if (!adapter_) return;
  locator_->OnBranchChanged(item);
  UpdateBars();
  LayoutItems();
}

// Unlike a changed branch, the measured sizes inside it are kept; only the sums, offsets and
// widths around it move.
void STreeView::OnBranchExpandedChanged(HSTREEITEM item, BOOL wasExpanded, BOOL isExpanded) {
  if (!adapter_) return;
  locator_->OnBranchExpandedChanged(item, wasExpanded, isExpanded);
  UpdateBars();
  LayoutItems();
}

// --- geometry -----------------------------------------------------------

RECT STreeView::KeyRect(RowKey key) const {
  // Content coordinates less the scroll position: with the client at 0, a row at 120 and a scroll
  // of 100, the top is 20. The locator answers -1 for an item that is not shown, so the result has
  // meaning for shown rows only.
  const HSTREEITEM item = Item(key);
  const RECT client = ClientRect();
  const int indent = locator_->GetItemIndent(item);
  const int top = client.top + locator_->ItemToPosition(item) - GetScrollPos(true);
  const int left = client.left + indent - GetScrollPos(false);
  return RECT{left, top, left + locator_->GetItemWidth(item), top + locator_->GetItemHeight(item)};
}

int STreeView::PageBottom() const {
  const RECT client = ClientRect();
  return GetScrollPos(true) + static_cast<int>(client.bottom - client.top);
}

// As the multi-column list decides them, with the whole client as the
// list; rows as wide as the view never scroll sideways.
void STreeView::UpdateBars() {
  const RECT whole = SWindow::ClientRect();
  const bool matchParent = adapter_ && adapter_->IsWidthMatchParent();
  ApplyMcBars(this, LayoutMcBars(matchParent ? 0 : locator_->GetTotalWidth(), locator_->GetTotalHeight(),
                                 whole.right - whole.left, whole.bottom - whole.top, GetScrollBarWidth(),
                                 GetScrollPos(true), GetScrollPos(false)));
  Invalidate();
}

// --- rows ---------------------------------------------------------------

bool STreeView::FirstRowAt(int position, RowKey* key) const {
  *key = static_cast<RowKey>(locator_->PositionToItem(position));
  // The locator finds no item for a negative position or one at or past the total height, which
  // ends the rows.
  return *key != 0;
}

bool STreeView::NextRow(RowKey key, RowKey* next) const {
  *next = static_cast<RowKey>(adapter_->GetNextVisibleItem(Item(key)));
  return *next != 0;
}

void STreeView::BindRowData(RowKey key, SItemPanel* panel) { adapter_->BindItemView(Item(key), panel, GetTemplate()); }

void STreeView::MeasureRow(RowKey key, SItemPanel* panel) {
  const HSTREEITEM item = Item(key);
  const RECT client = ClientRect();
  // The width left for the panel shrinks with its depth; the height is practically open, so the
  // content decides it.
  const RECT room{locator_->GetItemIndent(item), 0, client.right - client.left, 10000};
  const SIZE size = adapter_->GetItemDesiredSize(item, panel, &room);
  const RECT placed{0, 0, size.cx, size.cy};
  panel->Move(&placed);
  // Storing the size moves what follows: a row held as 50 high and measured at 30 pulls the rows
  // after it up by 20.
  locator_->SetItemWidth(item, size.cx);
  locator_->SetItemHeight(item, size.cy);
}

void STreeView::OnPanelMade(SItemPanel* panel) {
  panel->GetEventSet()->SubscribeEvent(EventItemPanelDbclick::EventID, Subscriber(&STreeView::OnItemDoubleClick, this));
}

// Reports whether the view really moved, so a scroll against either end costs no layout. Vertical
// moves bring other rows in and need one; sideways the same rows stay and a repaint is enough.
BOOL STreeView::HandleScrollCode(bool vertical, int code, int position) {
  const int before = GetScrollPos(vertical);
  SPanel::HandleScrollCode(vertical, code, position);
  if (GetScrollPos(vertical) == before) return FALSE;
  if (vertical) {
    LayoutItems();
    if (code == SB_THUMBTRACK) ThrottledUpdate();
  }
  Invalidate();
  return TRUE;
}

// --- selection ----------------------------------------------------------

void STreeView::SetSel(HSTREEITEM item, BOOL notify) {
  if (!adapter_) return;
  const HSTREEITEM old = selected_;
  // Sent before anything is altered, so a handler that sets bCancel leaves the selection as it
  // was.
  if (notify) {
    EventTVSelChanging e(this);
    e.hOldSel = old;
    e.hNewSel = item;
    RaiseEvent(&e);
    if (e.bCancel) return;
  }
  if (item == old) return;
  selected_ = item;
  // Either item may have no panel at this moment; selected_ holds the selection whether or not
  // there is one.
  MoveCheck(GetItemPanel(old), GetItemPanel(item));
  if (notify) {
    EventTVSelChanged e(this);
    e.hOldSel = old;
    e.hNewSel = item;
    RaiseEvent(&e);
  }
}

void STreeView::EnsureVisible(HSTREEITEM item) {
  if (!adapter_ || !item || item == ITEM_ROOT) return;
  // Gathered from the nearest ancestor outwards and opened in reverse: for an item in B in A, both
  // closed, A opens first, then B, so each is already shown when it opens.
  std::vector<HSTREEITEM> closed;
  for (HSTREEITEM p = adapter_->GetParentItem(item); p && p != ITEM_ROOT; p = adapter_->GetParentItem(p))
    if (!adapter_->IsItemExpanded(p)) closed.push_back(p);
  for (auto it = closed.rbegin(); it != closed.rend(); ++it) adapter_->ExpandItem(*it, TVC_EXPAND);
  // Read only after the branches have opened, since a hidden item has no position and opening
  // moves rows.
  const int top = locator_->ItemToPosition(item);
  if (top < 0) return;
  const int bottom = top + locator_->GetItemHeight(item);
  const SCROLLINFO& v = GetBarInfo(true);
  // A row cut off above goes to the top edge, one cut off below to the bottom edge. With position
  // 100, page 200 and a row from 290 to 320, the view scrolls to 120.
  if (bottom <= v.nPos || top < v.nPos) HandleScrollCode(true, SB_THUMBPOSITION, top);
  else if (bottom > v.nPos + static_cast<int>(v.nPage)) HandleScrollCode(true, SB_THUMBPOSITION, bottom - v.nPage);
  const int left = locator_->GetItemIndent(item);
  const int right = left + locator_->GetItemWidth(item);
  const SCROLLINFO& h = GetBarInfo(false);
  // Sideways only the left edge counts: a row that starts in view stays put even when its right
  // end is cut off.
  if (right <= h.nPos || left < h.nPos) HandleScrollCode(false, SB_THUMBPOSITION, left);
  else if (left >= h.nPos + static_cast<int>(h.nPage)) HandleScrollCode(false, SB_THUMBPOSITION, right - h.nPage);
}

// The adapter gives 0 past the first or last row, so the arrow keys stop there and keep the
// selection. Scrolling comes first, so SetSel looks for the panel after the rows have been laid
// out.
void STreeView::SelectByKey(HSTREEITEM item) {
  if (!item) return;
  EnsureVisible(item);
  SetSel(item, TRUE);
}

bool STreeView::OnItemClick(EventArgs* e) {
  auto* panel = dynamic_cast<SItemPanel*>(e->sender);
  // A click on the selected item raises no events, as SetSel would send the changing event even
  // for the same item.
  if (panel && Item(panel) != selected_) SetSel(Item(panel), TRUE);
  return true;
}

bool STreeView::OnItemDoubleClick(EventArgs* e) {
  auto* panel = dynamic_cast<SItemPanel*>(e->sender);
  if (panel && adapter_ && adapter_->HasChildren(Item(panel))) adapter_->ExpandItem(Item(panel), TVC_TOGGLE);
  return true;
}

// --- input --------------------------------------------------------------

void STreeView::OnPressOnNothing() {
  // The selection stays; only the focus inside its panel ends.
  if (SItemPanel* panel = GetItemPanel(selected_)) panel->DispatchFrameMessage(WM_KILLFOCUS, 0, 0);
}

bool STreeView::OnViewKeyDown(UINT key, LPARAM lParam) {
  // The selected item's panel has the first claim on a key; the view acts only on what it leaves.
  if (SelectedItemTakesKey(key, lParam)) return true;
  switch (key) {
    case VK_ESCAPE:
    case VK_RETURN:
      if (SWindow* owner = GetOwner()) owner->SendSwndMessage(WM_KEYDOWN, key, lParam);
      return true;
    case VK_PRIOR: HandleScrollCode(true, SB_PAGEUP, 0); return true;
    case VK_NEXT: HandleScrollCode(true, SB_PAGEDOWN, 0); return true;
    case VK_END: HandleScrollCode(true, SB_BOTTOM, 0); return true;
    case VK_HOME: HandleScrollCode(true, SB_TOP, 0); return true;
    // Closes an open branch; on a closed or childless item it goes one row up, which need not be
    // the parent.
    case VK_LEFT:
      if (selected_ && adapter_->HasChildren(selected_) && adapter_->IsItemExpanded(selected_))
        adapter_->ExpandItem(selected_, TVC_COLLAPSE);
      else if (selected_) SelectByKey(adapter_->GetPrevVisibleItem(selected_));
      return true;
    case VK_RIGHT:
      if (selected_ && adapter_->HasChildren(selected_) && !adapter_->IsItemExpanded(selected_))
        adapter_->ExpandItem(selected_, TVC_EXPAND);
      else if (selected_) SelectByKey(adapter_->GetNextVisibleItem(selected_));
      return true;
    case VK_UP:
    case VK_DOWN:
      if (!selected_) SelectByKey(adapter_->GetFirstVisibleItem());
      else
        SelectByKey(key == VK_UP ? adapter_->GetPrevVisibleItem(selected_) : adapter_->GetNextVisibleItem(selected_));
      return true;
    default: return false;
  }
}

// --- scale, language and colour -----------------------------------------

void STreeView::UpdateScale(int scale) {
  SPanel::UpdateScale(scale);
  BroadcastToPanels(SWM_UPDATESCALE, scale);
}

// --- lifecycle and messages ---------------------------------------------

void STreeView::OnDestroy() {
  // Unregistered before the panels go, so a late change in the adapter cannot lay out rows again.
  if (adapter_) adapter_->UnregisterObserver(observer_);
  DropPanels();
  SPanel::OnDestroy();
}

// A new size alters no stored height or offset, so the locator has nothing to renew.
void STreeView::OnViewSize() {
  if (!adapter_) return;
  UpdateBars();
  LayoutItems();
}

}  // namespace ORIEL
