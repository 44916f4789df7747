/*
 * A multi-column list whose rows are item panels below a header, with selection and dragging of
 * rows by mouse. RowRect joins the locator's row positions, the scroll offsets and the header's
 * total width, and hit tests and painting build on it. DispatchMouse offers each message to
 * SelectionGesture, which runs the rubber band and the row drag, and passes what that does not
 * consume to the rows. The adapter holds the set of selected rows, while selected_ is the one
 * current row. A change of rows or columns must refresh the scroll bars before the header is
 * placed.
 */
#include "controls/SMCListViewEx.h"

#include <algorithm>

#include "control/SControlPaint.h"
#include "core/SLog.h"
#include "core/STimer2.h"
#include "res.mgr/SResProviderMgr.h"
#include "res.mgr/SSkinPool.h"

namespace ORIEL {

namespace {

RECT Grown(RECT rc, int by) {
  InflateRect(&rc, by, by);
  return rc;
}

}  // namespace

COLORREF RubberBandFill(COLORREF color, int alphaScale) {
  // The low byte of alphaScale scales the colour's alpha in 256ths: alpha 128 with a scale of 128
  // gives 64. 255 is let through unchanged, because 255 * 255 / 256 would turn full alpha into
  // 254.
  if ((alphaScale & 0xFF) == 255) return color;
  const DWORD alpha = (color >> 24) * static_cast<DWORD>(alphaScale & 0xFF) / 256;
  return (color & 0x00FFFFFF) | (alpha << 24);
}

SMCListViewEx::SMCListViewEx() {
  observer_ = new SMCListViewDataSetObserverEx(this);
  rebuildOnPaint_ = true;
  measureLimit_ = 100000;
  SWindow::ApplyAttribute(SStringW(L"clipClient"), SStringW(L"1"), TRUE);
}

HRESULT SMCListViewEx::ApplyAttribute(const SStringW& name, const SStringW& value, BOOL loading) {
  HRESULT hr = S_FALSE;
  auto color = [&](COLORREF& target) {
    // An empty value leaves the colour as it was and makes the attribute fail.
    if (value.IsEmpty()) return false;
    target = SResProviderMgr::LookupNamedColor(value);
    return true;
  };
  // The empty branch is deliberate in effect: a helper that returns true has dealt with the
  // attribute, and control goes on to FinishAttribute.
  if (ApplyMcHeaderAttribute(name, value, headerHeight_, hotTrack_) || ApplyDividerAttribute(name, value, hr)) {
  } else if (AttrNameIs(name, L"canSwapItem")) {
    canSwapItem_ = ParseAttrInt(value);
  } else if (AttrNameIs(name, L"colorSwapLine")) {
    if (!color(colorSwapLine_)) return E_FAIL;
  } else if (AttrNameIs(name, L"colorDropBk")) {
    if (!color(colorDropBk_)) return E_FAIL;
  } else if (AttrNameIs(name, L"dropBkAlpha")) {
    dropBkAlpha_ = ParseAttrInt(value);
  } else {
    return SIndexedItemView::ApplyAttribute(name, value, loading);
  }
  return FinishAttribute(name, value, loading, hr);
}

// The template is set aside, every other child is created; the first
// child that is a header becomes the column header.
BOOL SMCListViewEx::CreateChildren(pugi::xml_node element) {
  pugi::xml_node tpl = XmlChild(element, L"template");
  header_ = CreateMcChildren(this, element, tpl, GetHeaderHeight(), "ORIEL::SMCListViewEx");
  if (tpl) KeepRowTemplate(tpl);
  if (!header_) return FALSE;
  SEventSet* events = header_->GetEventSet();
  // A resize and a swap share one handler, since both call for the cells of the visible rows to be
  // placed again.
  events->SubscribeEvent(EventHeaderItemChanging::EventID, Subscriber(&SMCListViewEx::OnHeaderResizeOrSwap, this));
  events->SubscribeEvent(EventHeaderItemSwap::EventID, Subscriber(&SMCListViewEx::OnHeaderResizeOrSwap, this));
  events->SubscribeEvent(EventHeaderClick::EventID, Subscriber(&SMCListViewEx::OnHeaderClick, this));
  return TRUE;
}

// --- adapter ------------------------------------------------------------

BOOL SMCListViewEx::SetAdapter(IMcAdapterEx* adapter) {
  if (!locator_) return FALSE;
  ReplaceAdapter(adapter);
  locator_->SetAdapter(adapter);
  if (adapter) TakeAdapter();
  // The locator must take in the new data before UpdateBars asks it for the total height.
  locator_->OnDataChanged();
  // Indexes run to count - 1: with five rows left, a current row of 5 is dropped and one of 4
  // stays.
  if (!adapter || selected_ >= adapter->GetCount()) selected_ = -1;
  UpdateBars();
  LayoutItems();
  // Comes after UpdateBars, as the header is placed by the horizontal scroll position that the
  // bars leave.
  PlaceHeader();
  return TRUE;
}

void SMCListViewEx::OnAdapterChanged() {
  if (!adapter_ || !locator_) return;
  locator_->OnDataChanged();
  if (selected_ >= GetAdapter()->GetCount()) selected_ = -1;
  UpdateBars();
  LayoutItems();
  PlaceHeader();
}

int SMCListViewEx::InsertColumn(int index, const SStringW& text, int widthPx, int sortFlag, ULONG_PTR data) {
  if (!header_) return -1;
  const int at = header_->AddColumn(index, text, widthPx, sortFlag, data);
  UpdateBars();
  return at;
}

bool SMCListViewEx::DeleteColumn(int index) {
  if (!header_ || !header_->DeleteItem(index)) return false;
  UpdateBars();
  return true;
}

int SMCListViewEx::SetColumnWidth(int index, int widthPx) {
  if (!header_ || index < 0 || index >= header_->GetItemCount()) return -1;
  header_->SetColumnWidthQuietly(index, std::max(widthPx, 0));
  header_->Invalidate();
  // The handler ignores its argument, so it can be called directly with null to refresh bars,
  // header and cells.
  OnHeaderResizeOrSwap(nullptr);
  return header_->GetColumnWidth(index);
}

// --- geometry -----------------------------------------------------------

RECT SMCListViewEx::GetListRect() const { return McListRect(ClientRect(), GetHeaderHeight()); }

RECT SMCListViewEx::RowRect(int index) const {
  const RECT client = ClientRect();
  RECT rc;
  rc.left = client.left - GetScrollPos(false);
  rc.right = rc.left + (header_ ? header_->GetTotalWidth() : 0);
  // With the client at 0, a header of 30, a row position of 60 and a scroll of 25, the row's top
  // is 65. The result is not clipped, so it may lie under the header or outside the list.
  rc.top = client.top + GetHeaderHeight() + (locator_ ? locator_->PositionOf(index) : 0) - GetScrollPos(true);
  rc.bottom = rc.top + (locator_ ? locator_->GetHeightOf(index) : 0);
  return rc;
}

void SMCListViewEx::PlaceHeader() { PlaceMcHeader(header_, ClientRect(), GetScrollPos(false), GetHeaderHeight()); }

void SMCListViewEx::UpdateBars() {
  const RECT whole = SWindow::ClientRect();
  // The header's height comes off the room for rows, because the header does not scroll
  // vertically.
  ApplyMcBars(this, LayoutMcBars(header_ ? header_->GetTotalWidth() : 0, locator_ ? locator_->TotalHeight() : 0,
                                 whole.right - whole.left, whole.bottom - whole.top - GetHeaderHeight(),
                                 GetScrollBarWidth(), GetScrollPos(true), GetScrollPos(false)));
  Invalidate();
}

SItemPanel* SMCListViewEx::HitRow(POINT pt) const {
  const RECT area = GetListRect();
  // Checked first because a row scrolled partly under the header must not be hit through it.
  if (!PtInRect(&area, pt)) return nullptr;
  for (const ItemInfo& info : visible_) {
    const RECT rc = RowRect(info.panel->GetItemIndex());
    if (PtInRect(&rc, pt)) return info.panel;
  }
  return nullptr;
}

int SMCListViewEx::RowAtY(int x, int y) const {
  SItemPanel* panel = HitRow(POINT{x, y});
  return panel ? panel->GetItemIndex() : -1;
}

// --- rows ---------------------------------------------------------------

void SMCListViewEx::OnViewSize() {
  // Placed twice: a header that shares its width among columns, as SHeaderCtrlEx can, may change
  // its total width when sized, and UpdateBars reads that width. The second call uses the scroll
  // position the bars leave.
  PlaceHeader();
  UpdateBars();
  PlaceHeader();
  const int width = header_ ? header_->GetTotalWidth() : 0;
  for (ItemInfo& info : visible_) {
    const RECT rc{0, 0, width, locator_ ? locator_->GetHeightOf(info.panel->GetItemIndex()) : 0};
    info.panel->Move(&rc);
  }
  LayoutItems();
}

BOOL SMCListViewEx::HandleScrollCode(bool vertical, int code, int position) {
  const int before = GetScrollPos(vertical);
  SPanel::HandleScrollCode(vertical, code, position);
  const int after = GetScrollPos(vertical);
  if (after == before) {
    // At the end of the scroll range nothing moves, yet the band must still follow the cursor.
    if (bandActive_) ExtendWhileScrolling(false);
    return FALSE;
  }
  if (vertical) {
    LayoutItems();
    if (bandActive_) {
      ExtendWhileScrolling(true);
      // start_ is a point in the view, so it has to move with the rows: scrolling from 100 to 120
      // takes 20 off it, and the band stays fixed to the row where it began.
      start_.y += before - after;
    }
  } else {
    PlaceHeader();
  }
  if (code == SB_THUMBTRACK) ThrottledUpdate();
  return TRUE;
}

// --- header -------------------------------------------------------------

bool SMCListViewEx::OnHeaderClick(EventArgs* e) {
  // The cast relies on this handler being subscribed to EventHeaderClick alone. Sorting puts other
  // data behind the same indexes, so it is treated like a change of the adapter's data.
  if (SortOnHeaderClick(header_, GetAdapter(), static_cast<EventHeaderClick*>(e)->iItem)) OnAdapterChanged();
  return true;
}

bool SMCListViewEx::OnHeaderResizeOrSwap(EventArgs*) {
  UpdateBars();
  PlaceHeader();
  const int width = header_ ? header_->GetTotalWidth() : 0;
  for (ItemInfo& info : visible_) {
    const RECT rc = info.panel->GetWindowRect();
    // Just the width is new; the height is the panel's own. Panels sit at the origin, and their
    // place in the list comes from RowRect.
    const RECT placed{0, 0, width, rc.bottom - rc.top};
    info.panel->Move(&placed);
    PlaceMcCells(header_, GetAdapter(), info.panel, rc.bottom - rc.top, true);
  }
  InvalidateRect(GetListRect());
  return true;
}

// --- the current row ------------------------------------------------------

void SMCListViewEx::SetSel(int index) {
  if (!adapter_ || index >= GetAdapter()->GetCount()) return;
  if (index < 0) index = -1;
  const int old = selected_;
  selected_ = index;
  // The new selection is in force while subscribers are asked. If they refuse, both selected_ and
  // the adapter go back to the old row, which is then the only one selected.
  GetAdapter()->SelectOnly(index);
  if (!RaiseSelChanging(old, index)) {
    selected_ = old;
    GetAdapter()->SelectOnly(old);
    return;
  }
  // Choosing the current row again still reduces a multiple selection to that row, but no change
  // is reported.
  if (index == old) return;
  MoveCheck(GetItemPanel(old), GetItemPanel(index));
  RaiseSelChanged(old, index);
}

void SMCListViewEx::MakeCurrentAndVisible(int index) {
  EnsureVisible(index);
  SetSel(index);
}

void SMCListViewEx::OnItemPanelLaidOut(int index, SItemPanel* panel) {
  PlaceMcCells(header_, GetAdapter(), panel, locator_->GetHeightOf(index), true);
}

void SMCListViewEx::OnItemRequestRelayout(SItemPanel* item) { item->ApplyLayout(); }

// --- gestures -------------------------------------------------------------

RECT SMCListViewEx::BandRect() const {
  // The pointer may go any way from the start, so the corners are sorted; IntersectRect and the
  // edge lines need left below right and top below bottom.
  return RECT{std::min(start_.x, current_point_.x), std::min(start_.y, current_point_.y),
              std::max(start_.x, current_point_.x), std::max(start_.y, current_point_.y)};
}

void SMCListViewEx::InvalidateBand() { InvalidateRect(Grown(BandRect(), 1)); }

void SMCListViewEx::InvalidateDropLine() {
  // Repaints the whole row, which covers the line at either edge. With dropRow_ at -1, or a row
  // without a panel, there is nothing to repaint.
  if (SItemPanel* panel = GetItemPanel(dropRow_)) InvalidateRect(Grown(RowRect(panel->GetItemIndex()), 1));
}

bool SMCListViewEx::SelectionGesture(UINT msg, WPARAM wParam, POINT pt, SItemPanel* hit) {
  // The return value tells DispatchMouse whether the message is used up. Only presses with Shift
  // or Ctrl are; plain presses and moves return false and travel on to the rows. wParam is
  // compared as a whole, so a press with a further button or key held matches none of the cases.
  const int row = hit ? hit->GetItemIndex() : -1;
  if (msg == WM_MOUSEMOVE && wParam == MK_LBUTTON) {
    if (bandActive_) {
      scrollLeft_ = scrollRight_ = scrollUp_ = scrollDown_ = false;
      // Called before and after the point moves: first for the old band's area, then for the new
      // one.
      InvalidateBand();
      current_point_ = pt;
      InvalidateBand();
      if (row >= 0) {
        GetAdapter()->SelectRangeFromAnchor(row);
      } else {
        // Looks at the column where the band began, so that rows are still found when the pointer
        // is left or right of them.
        const int at = RowAtY(start_.x, pt.y);
        if (at >= 0) GetAdapter()->SelectRangeFromAnchor(at);
        const RECT area = GetListRect();
        if (pt.x < area.left) scrollLeft_ = true;
        else if (pt.x > area.right) scrollRight_ = true;
        if (pt.y < area.top) scrollUp_ = true;
        else if (pt.y > area.bottom) scrollDown_ = true;
      }
      // Started once per band. Ticks do nothing until the pointer leaves the list at the top or
      // bottom.
      if (!timerRunning_) timerRunning_ = SetTimer2(kAutoScrollTimer, 10);
    } else if (dragging_) {
      moved_ = true;
      InvalidateDropLine();
      dropRow_ = row;
      current_point_ = pt;
      if (hit) {
        const RECT rc = RowRect(row);
        // The upper half of a row means a drop above it: for a row from 100 to 120, 109 is above
        // and 110 below.
        insertAbove_ = pt.y < rc.top + (rc.bottom - rc.top) / 2;
        InvalidateDropLine();
        const RECT client = ClientRect();
        // Reaching a row at the edge of the view scrolls by one line, so a drag can go on to rows
        // out of sight.
        if (rc.bottom >= client.bottom) HandleScrollCode(true, SB_LINEDOWN, 0);
        else if (rc.top <= client.top + GetHeaderHeight()) HandleScrollCode(true, SB_LINEUP, 0);
      }
    }
    return false;
  }
  if (msg != WM_LBUTTONDOWN) return false;
  if (wParam == MK_LBUTTON) {
    if (!hit) {
      start_ = current_point_ = pt;
      bandActive_ = true;
      // A band begun on empty space has no row to extend from, hence the anchor of -1.
      GetAdapter()->SetAnchorAndSelect(-1);
    } else if (canSwapItem_ && GetAdapter()->IsSelected(row)) {
      // The drop side comes from this press, never from an earlier drag.
      dragging_ = true;
      moved_ = false;
      dropRow_ = row;
      current_point_ = pt;
      const RECT rc = RowRect(row);
      insertAbove_ = pt.y < rc.top + (rc.bottom - rc.top) / 2;
    } else {
      SetSel(-1);
      start_ = current_point_ = pt;
      bandActive_ = true;
      GetAdapter()->SetAnchorAndSelect(row);
    }
    return false;
  }
  if (wParam == (MK_SHIFT) || wParam == (MK_SHIFT | MK_LBUTTON)) {
    if (hit) GetAdapter()->SelectRangeFromLast(row);
    return true;
  }
  if (wParam == MK_CONTROL || wParam == (MK_CONTROL | MK_LBUTTON)) {
    if (hit) {
      GetAdapter()->ToggleSelection(row);
      // Read back after the toggle, so the panel shows what the adapter now holds.
      if (GetAdapter()->IsSelected(row)) hit->ModifyItemState(WndState_Check, 0);
      else hit->ModifyItemState(0, WndState_Check);
      hit->Invalidate();
    }
    return true;
  }
  return false;
}

void SMCListViewEx::RouteToRows(UINT msg, WPARAM wParam, LPARAM lParam, POINT pt, SItemPanel* hit) {
  TrackHover(hit, wParam, lParam);
  // A press beside the rows clears the current row.
  if (!hit && IsMouseButtonDown(msg)) SetSel(-1);
  // Rows get nothing during a drag. The press held back here is sent later by EndGesturesOnRelease
  // if the pointer never moved.
  if (hoverPanel_ && !dragging_) hoverPanel_->DispatchFrameMessage(msg, wParam, RelativeTo(hoverPanel_, lParam));
  (void)pt;
}

void SMCListViewEx::EndRubberBand() {
  bandActive_ = false;
  scrollLeft_ = scrollRight_ = scrollUp_ = scrollDown_ = false;
  KillTimer2(kAutoScrollTimer);
  timerRunning_ = false;
  // Works after the band has ended because the two points keep their values; with bandActive_
  // already false the repaint leaves the band out.
  InvalidateBand();
  GetAdapter()->SelectionHook();
}

// A press and release on a selected row without moving is a click on the
// row; only a moved drag asks for a drop.
void SMCListViewEx::EndGesturesOnRelease(POINT pt) {
  if (dragging_) {
    SItemPanel* hit = HitRow(pt);
    dragging_ = false;
    InvalidateDropLine();
    // Reset only after InvalidateDropLine, which needs dropRow_ to find the row to repaint.
    dropRow_ = -1;
    if (!moved_) {
      if (hit) {
        const LPARAM at = RelativeTo(hit, MAKELPARAM(pt.x, pt.y));
        hit->DispatchFrameMessage(WM_LBUTTONDOWN, MK_LBUTTON, at);
        hit->DispatchFrameMessage(WM_LBUTTONUP, 0, at);
      }
    } else {
      // The drop position is the gap between rows: the upper half of row 4 gives 4, its lower half
      // 5, and a release outside the rows gives -1.
      const int drop = hit ? (insertAbove_ ? hit->GetItemIndex() : hit->GetItemIndex() + 1) : -1;
      GetAdapter()->RequestSelect(drop);
    }
  }
  if (bandActive_) EndRubberBand();
  if (capturePanel_) capturePanel_ = nullptr;
}

void SMCListViewEx::EndGesturesOnFocusLoss() {
  // Losing the focus cancels a drag: the line goes, but the adapter is asked for no drop.
  if (dragging_) {
    dragging_ = false;
    InvalidateDropLine();
    dropRow_ = -1;
  }
  if (bandActive_ && adapter_) EndRubberBand();
  // Repeated here because EndRubberBand, which also stops the timer, is skipped without an active
  // band or an adapter.
  KillTimer2(kAutoScrollTimer);
  timerRunning_ = false;
}

void SMCListViewEx::ExtendWhileScrolling(bool positionChanged) {
  if (!adapter_ || visible_.empty()) return;
  POINT cursor{};
  // Scrolling happens without a mouse move, so current_point_ may be stale; the real cursor is
  // read and converted to the host's coordinates.
  GetCursorPos(&cursor);
  if (ISwndContainer* container = GetContainer())
    if (HWND host = container->GetHostHwnd()) ScreenToClient(host, &cursor);
  const int at = RowAtY(start_.x, cursor.y);
  if (at >= 0) {
    GetAdapter()->SelectRangeFromAnchor(at);
    return;
  }
  if (cursor.y < GetListRect().top) {
    GetAdapter()->SelectRangeFromAnchor(firstVisible_);
    return;
  }
  // Here the cursor is on no row and not above the list. If nothing scrolled and the selection is
  // empty or begins with -1, the band has touched no row, and the last one must not be picked up.
  if (!positionChanged) {
    SList<int>& selection = GetAdapter()->GetSelection();
    if (selection.IsEmpty() || selection.GetHead() == -1) return;
  }
  // The last visible row: with the first at 10 and five visible, that is 14.
  GetAdapter()->SelectRangeFromAnchor(firstVisible_ + GetVisibleCount() - 1);
}

void SMCListViewEx::OnAutoScrollTick() {
  if (scrollDown_) HandleScrollCode(true, SB_LINEDOWN, 0);
  if (scrollUp_) HandleScrollCode(true, SB_LINEUP, 0);
}

LRESULT SMCListViewEx::DispatchMouse(UINT msg, WPARAM wParam, LPARAM lParam) {
  SRefPtr<SMCListViewEx> self(this);  // a click's subscribers may change the list
  const POINT pt = ItemViewPointOf(lParam);
  SItemPanel* hit = HitRow(pt);
  if (!SelectionGesture(msg, wParam, pt, hit)) {
    RouteToRows(msg, wParam, lParam, pt, hit);
    LRESULT ignored = 0;
    // Ending the gestures after RouteToRows matters: dragging_ is still set there, so a clicked
    // row gets just the press and release sent by EndGesturesOnRelease, not the real release as
    // well.
    if (msg == WM_LBUTTONUP) {
      EndGesturesOnRelease(pt);
      ReleaseCapture();
    }
    SPanel::HandleSwndMessage(msg, wParam, lParam, ignored);
  }
  return 0;
}

// --- painting -------------------------------------------------------------

void SMCListViewEx::PaintBandOrDropLine(IRenderTarget* rt) {
  if (bandActive_) {
    const RECT area = GetListRect();
    RECT band = BandRect();
    // Noted before the band is cut to the list, so that an edge lying outside is left out, not
    // drawn along the list's border.
    const bool left = band.left >= area.left, right = band.right <= area.right;
    const bool top = band.top >= area.top, bottom = band.bottom <= area.bottom;
    if (!IntersectRect(&band, &band, &area)) return;
    rt->FillSolidRect(&band, RubberBandFill(colorDropBk_, dropBkAlpha_));
    auto line = [&](RECT rc) {
      if (!IsRectEmpty(&rc)) rt->FillSolidRect(&rc, colorDropBk_);
    };
    if (top) line(RECT{band.left, band.top, band.right, band.top + 1});
    if (bottom) line(RECT{band.left + 1, band.bottom - 1, band.right - 1, band.bottom});
    if (left) line(RECT{band.left, band.top, band.left + 1, band.bottom});
    if (right) line(RECT{band.right - 1, band.top + 1, band.right, band.bottom - 1});
    return;
  }
  // The line needs a drop row that still has a panel; over empty space dropRow_ is -1 and nothing
  // is drawn.
  if (!dragging_ || !GetItemPanel(dropRow_)) return;
  const RECT rc = RowRect(dropRow_);
  RECT strip =
      insertAbove_ ? RECT{rc.left, rc.top, rc.right, rc.top + 1} : RECT{rc.left, rc.bottom - 1, rc.right, rc.bottom};
  const RECT client = ClientRect();
  if (IntersectRect(&strip, &strip, &client)) rt->FillSolidRect(&strip, colorSwapLine_);
}

// --- keys -----------------------------------------------------------------

bool SMCListViewEx::OnViewKeyDown(UINT key, LPARAM lParam) {
  return RowKeyDown(key, lParam, [this](int row) { MakeCurrentAndVisible(row); });
}

// --- messages -------------------------------------------------------------

// Idle panels take the new scale too, so that a reused row is never drawn
// at the old one.
void SMCListViewEx::UpdateScale(int scale) {
  SIndexedItemView::UpdateScale(scale);
  if (header_) SetMcHeaderHeight(header_, GetHeaderHeight());
  // Refreshes the locator, bars, rows and header as for new data, since the header's height has
  // been set anew.
  if (adapter_) OnAdapterChanged();
}

void SMCListViewEx::OnDestroy() {
  KillTimer2(kAutoScrollTimer);
  timerRunning_ = false;
  SIndexedItemView::OnDestroy();
}

void SMCListViewEx::OnFocusLeaving() {
  EndGesturesOnFocusLoss();
  ReleaseCapture();
  capturePanel_ = nullptr;
}

// The horizontal wheel scrolls the list instead of reaching a row.
BOOL SMCListViewEx::HandleSwndMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) {
  // Only this timer is handled here; other timer messages go on to the base class.
  if (msg == UM_STIMER && wParam == kAutoScrollTimer) {
    result = 0;
    OnAutoScrollTick();
    return TRUE;
  }
  if (msg == 0x20E) return SPanel::HandleSwndMessage(msg, wParam, lParam, result);
  return SItemViewBase::HandleSwndMessage(msg, wParam, lParam, result);
}

}  // namespace ORIEL
