/*
 * Shows an adapter's items as equal tiles in a grid that scrolls vertically. CreateChildren builds
 * the locator tiles_ from the template; the locator does the grid arithmetic, while the view
 * supplies the client width and shifts content positions by the scroll position. SetAdapter and
 * OnViewSize renew that width before items are placed, because the number of columns depends on
 * it. Arrow and paging keys go through SelectQuietly, which scrolls the tile into view and then
 * selects it.
 */
#include "control/STileView.h"

#include <algorithm>

#include "control/SControlPaint.h"
#include "core/SApplication.h"

namespace ORIEL {

// --- construction -------------------------------------------------------

STileView::STileView() { observer_ = new STileViewDataSetObserver(this); }

HRESULT STileView::ApplyAttribute(const SStringW& name, const SStringW& value, BOOL loading) {
  if (AttrNameIs(name, L"marginSize")) {
    // Only stored here: the margin reaches the grid when CreateChildren passes it to a new
    // locator.
    marginSize_ = SResProviderMgr::LookupNamedDimension(value);
  } else {
    return SIndexedItemView::ApplyAttribute(name, value, loading);
  }
  return FinishAttribute(name, value, loading, S_FALSE);
}

// The template's tile size, 10dp each way unless given, with the view's
// margin makes the locator.
BOOL STileView::CreateChildren(pugi::xml_node element) {
  pugi::xml_node tpl = XmlChild(element, L"template");
  // An element without a template still succeeds, but it gets no locator, and SetAdapter refuses
  // adapters while tiles_ is null.
  if (!tpl) return TRUE;
  KeepTemplate(tpl);
  pugi::xml_attribute height = XmlAttr(tpl, L"itemHeight");
  pugi::xml_attribute width = XmlAttr(tpl, L"itemWidth");
  auto* locator = new STileViewItemLocator(height ? XmlValue(height) : SStringW(L"10dp"),
                                           width ? XmlValue(width) : SStringW(L"10dp"), marginSize_);
  SetItemLocator(locator);
  // Gives up the reference held since new; after the handover this function no longer owns the
  // locator.
  locator->Release();
  return TRUE;
}

// Fails before anything is changed when there is no locator. A null adapter replaces the old one
// in both view and locator, then returns without TakeAdapter or OnDataChanged.
BOOL STileView::SetAdapter(ILvAdapter* adapter) {
  if (!tiles_) return FALSE;
  ReplaceAdapter(adapter);
  const RECT client = ClientRect();
  tiles_->SetTileViewWidth(static_cast<int>(client.right - client.left));
  tiles_->SetAdapter(adapter);
  if (!adapter) return TRUE;
  TakeAdapter();
  OnDataChanged();
  return TRUE;
}

// --- layout -------------------------------------------------------------

void STileView::SizeItemPanel(int, SItemPanel* panel) {
  const RECT tile{0, 0, tiles_->GetTileWidth(), tiles_->GetTileHeight()};
  panel->Move(&tile);
}

// The locator counts from the top of the content, so the client corner is added and the scroll
// position taken off: a tile at 250, scrolled by 100 in a client area starting at 20, is drawn at
// 170.
RECT STileView::CalcItemDrawRect(int index) const {
  RECT rc = tiles_ ? tiles_->GetItemRect(index) : RECT{0, 0, 0, 0};
  const RECT client = ClientRect();
  OffsetRect(&rc, client.left, client.top - GetScrollPos(true));
  return rc;
}

void STileView::UpdateBars() { SetVerticalBar(tiles_ ? tiles_->GetTotalHeight() : 0); }

// Without a locator (no template) there is no tile width to divide by:
// only the bar follows the size.
void STileView::OnViewSize() {
  if (tiles_) {
    const RECT client = ClientRect();
    tiles_->SetTileViewWidth(static_cast<int>(client.right - client.left));
  }
  UpdateBars();
  UpdateVisibleItems();
}

// --- selection ----------------------------------------------------------

void STileView::SetSel(int index, BOOL notify) {
  // Only the upper bound is tested, so a negative index is passed on to MoveSelection.
  if (!adapter_ || index >= adapter_->GetCount()) return;
  MoveSelection(index, notify);
}

void STileView::EnsureVisible(int index) {
  if (!adapter_ || !tiles_ || index < 0 || index >= adapter_->GetCount()) return;
  const RECT rc = tiles_->GetItemRect(index);
  // Scrolls no further than needed: with a page of 300 at position 0, a tile from 350 to 450 moves
  // the position to 150. The position is read again for the second test because the first may have
  // changed it.
  if (rc.top < GetScrollPos(true)) HandleScrollCode(true, SB_THUMBPOSITION, rc.top);
  const int page = static_cast<int>(GetBarInfo(true).nPage);
  if (rc.bottom > GetScrollPos(true) + page) HandleScrollCode(true, SB_THUMBPOSITION, rc.bottom - page);
}

void STileView::SelectQuietly(int index) {
  EnsureVisible(index);
  SetSel(index, FALSE);
}

// --- input --------------------------------------------------------------

// Keyboard moves of the selection are silent: only clicks raise the
// selection events.
bool STileView::OnViewKeyDown(UINT key, LPARAM lParam) {
  if (!adapter_ || !tiles_) return false;
  // The selected item has first claim on a key, then the owner gets Escape and Return; only what
  // is left moves the selection.
  if (SelectedItemTakesKey(key, lParam)) return true;
  if (SWindow* owner = GetOwner(); owner && (key == VK_ESCAPE || key == VK_RETURN)) {
    owner->SendSwndMessage(WM_KEYDOWN, key, lParam);
    return true;
  }
  const int count = adapter_->GetCount();
  switch (key) {
    case VK_RIGHT:
      if (selected_ < count - 1) SelectQuietly(selected_ + 1);
      return true;
    case VK_LEFT:
      if (selected_ > 0) SelectQuietly(selected_ - 1);
      return true;
    case VK_UP:
      // In the top row GetUpItem gives back the same index, so the selection stays put.
      if (selected_ > 0) SelectQuietly(tiles_->GetUpItem(selected_));
      return true;
    case VK_DOWN:
      if (selected_ < count - 1) SelectQuietly(tiles_->GetDownItem(selected_));
      return true;
    case VK_PRIOR:
    case VK_NEXT:
    case VK_END:
    case VK_HOME: {
      const int code = key == VK_PRIOR ? SB_PAGEUP : key == VK_NEXT ? SB_PAGEDOWN : key == VK_END ? SB_BOTTOM : SB_TOP;
      // Scrolling comes first because the target is read from the visible range it leaves behind:
      // with firstVisible_ 12 and 9 items visible, Page Down selects item 20.
      HandleScrollCode(true, code, 0);
      if (!visible_.empty()) {
        const bool toFirst = key == VK_PRIOR || key == VK_HOME;
        SelectQuietly(toFirst ? firstVisible_ : firstVisible_ + GetVisibleCount() - 1);
      }
      return true;
    }
    default: return false;
  }
}

// --- changes of scale, language and colour ------------------------------

// The tiles take the new scale before the view lays itself out at it.
void STileView::UpdateScale(int scale) {
  if (tiles_) tiles_->SetScale(scale);
  SIndexedItemView::UpdateScale(scale);
}

}  // namespace ORIEL
