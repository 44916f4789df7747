/*
 * Shows adapter rows as panels under a column header, with scroll bars in both directions.
 * CreateChildren has to find the header before SetAdapter accepts an adapter. Header events then
 * drive the view: a click can sort the adapter and refresh the rows, while a resize or swap only
 * places the visible cells anew. The header's total width sets the row width and horizontal range,
 * the locator gives the row tops, and the scroll positions shift both header and rows, so column
 * changes go through UpdateBars.
 */
#include "control/SMCListView.h"

#include <algorithm>

#include "control/SControlPaint.h"
#include "core/SApplication.h"
#include "core/SLog.h"
#include "res.mgr/SSkinPool.h"

namespace ORIEL {

SMCListView::SMCListView() {
  observer_ = new SMCListViewDataSetObserver(this);
  SWindow::ApplyAttribute(SStringW(L"clipClient"), SStringW(L"1"), TRUE);
  rebuildOnPaint_ = true;
  measureLimit_ = 100000;
}

// Header names are tried first, then divider names, and the first match ends the search. hr stays
// S_FALSE for a header attribute; only names that neither claims reach the base class.
HRESULT SMCListView::ApplyAttribute(const SStringW& name, const SStringW& value, BOOL loading) {
  HRESULT hr = S_FALSE;
  if (!ApplyMcHeaderAttribute(name, value, headerHeight_, hotTrack_) && !ApplyDividerAttribute(name, value, hr))
    return SIndexedItemView::ApplyAttribute(name, value, loading);
  return FinishAttribute(name, value, loading, hr);
}

// The template is set aside, every other child is created; the first
// header becomes the column header and the template picks the locator.
BOOL SMCListView::CreateChildren(pugi::xml_node element) {
  pugi::xml_node tpl = XmlChild(element, L"template");
  // Without a header child, creation fails here, before any event is subscribed or the row
  // template is kept.
  header_ = CreateMcChildren(this, element, tpl, GetHeaderHeight(), "ORIEL::SMCListView");
  if (!header_) return FALSE;
  header_->GetEventSet()->SubscribeEvent(EventHeaderClick::EventID, Subscriber(&SMCListView::OnHeaderClick, this));
  header_->GetEventSet()->SubscribeEvent(EventHeaderItemChanging::EventID,
                                         Subscriber(&SMCListView::OnHeaderResizeOrSwap, this));
  header_->GetEventSet()->SubscribeEvent(EventHeaderItemSwap::EventID,
                                         Subscriber(&SMCListView::OnHeaderResizeOrSwap, this));
  if (tpl) KeepRowTemplate(tpl);
  return TRUE;
}

BOOL SMCListView::SetAdapter(IMcAdapter* adapter) { return header_ ? SetRowAdapter(adapter) : FALSE; }

int SMCListView::InsertColumn(int index, const SStringW& text, int widthPx, ULONG_PTR data) {
  if (!header_) return -1;
  const int at = header_->AddColumn(index, text, widthPx, 0, data);
  UpdateBars();
  return at;
}

void SMCListView::DeleteColumn(int index) {
  if (header_ && header_->DeleteItem(index)) UpdateBars();
}

// --- data ---------------------------------------------------------------

void SMCListView::OnDataChanged() {
  if (!adapter_ || DeferWhileHidden(-1)) return;
  if (header_) {
    // Muted so that the handlers subscribed in CreateChildren do not run for each column shown or
    // hidden; the base refresh follows once, when the columns are settled.
    header_->GetEventSet()->muted = 1;
    for (int i = 0; i < header_->GetItemCount(); ++i) {
      SHeaderItem item;
      header_->QueryColumn(i, &item);
      // The adapter is asked by item.order, the column's own number, because i is only its present
      // place in the header.
      header_->SetItemVisible(i, GetAdapter()->IsColumnVisible(item.order));
    }
    header_->GetEventSet()->muted = 0;
  }
  SIndexedItemView::OnDataChanged();
}

// --- geometry -----------------------------------------------------------

RECT SMCListView::GetListRect() const { return McListRect(ClientRect(), GetHeaderHeight()); }

RECT SMCListView::RowRect(int index) const {
  const RECT client = ClientRect();
  RECT rc;
  // With a header of 24, an item at 310 and a scroll position of 300, the row starts 34 below the
  // client top.
  rc.top = client.top + GetHeaderHeight() + locator_->PositionOf(index) - GetScrollPos(true);
  rc.bottom = rc.top + locator_->GetHeightOf(index);
  rc.left = client.left - GetScrollPos(false);
  rc.right = rc.left + (header_ ? header_->GetTotalWidth() : 0);
  return rc;
}

void SMCListView::PlaceHeader() { PlaceMcHeader(header_, ClientRect(), GetScrollPos(false), GetHeaderHeight()); }

void SMCListView::UpdateBars() {
  // Takes SWindow's client rectangle, because LayoutMcBars subtracts the bar width itself.
  const RECT whole = SWindow::ClientRect();
  const McBarLayout bars = LayoutMcBars(header_ ? header_->GetTotalWidth() : 0, locator_ ? locator_->TotalHeight() : 0,
                                        whole.right - whole.left, whole.bottom - whole.top - GetHeaderHeight(),
                                        GetScrollBarWidth(), GetScrollPos(true), GetScrollPos(false));
  ApplyMcBars(this, bars);
  // Comes after the bars, since ApplyMcBars may have changed the horizontal position that shifts
  // the header.
  PlaceHeader();
  Invalidate();
}

// --- rows ---------------------------------------------------------------

void SMCListView::PlaceCells(SItemPanel* panel, int height) {
  // With false, a column that has no matching cell takes up no width, and the cells after it move
  // left.
  PlaceMcCells(header_, GetAdapter(), panel, height, false);
}

void SMCListView::OnViewSize() {
  UpdateBars();
  LayoutItems();
}

// --- header -------------------------------------------------------------

bool SMCListView::OnHeaderClick(EventArgs* e) {
  if (SortOnHeaderClick(header_, GetAdapter(), static_cast<EventHeaderClick*>(e)->iItem)) OnDataChanged();
  return true;
}

bool SMCListView::OnHeaderResizeOrSwap(EventArgs*) {
  UpdateBars();
  const int width = header_ ? header_->GetTotalWidth() : 0;
  for (ItemInfo& info : visible_) {
    RECT rc = info.panel->GetWindowRect();
    // Each panel keeps its height and takes the new total width; the rows are not measured again.
    const RECT placed{0, 0, width, rc.bottom - rc.top};
    info.panel->Move(&placed);
    PlaceCells(info.panel, rc.bottom - rc.top);
  }
  InvalidateRect(GetListRect());
  return true;
}

// --- selection ----------------------------------------------------------

void SMCListView::SetSel(int index, BOOL notify) {
  // An index past the end is ignored, while a negative one is passed on to MoveSelection.
  if (!adapter_ || index >= adapter_->GetCount()) return;
  MoveSelection(index, notify);
}

void SMCListView::SelectWithNotify(int index) {
  EnsureVisible(index);
  SetSel(index, TRUE);
}

// --- input --------------------------------------------------------------

SItemPanel* SMCListView::PanelAt(POINT pt) const {
  const RECT area = GetListRect();
  // A row scrolled partly up under the header still reaches into that strip, so points outside the
  // list area must not get to HitTest.
  return PtInRect(&area, pt) ? HitTest(pt) : nullptr;
}

bool SMCListView::OnViewKeyDown(UINT key, LPARAM lParam) {
  return RowKeyDown(key, lParam, [this](int row) { SelectWithNotify(row); });
}

}  // namespace ORIEL
