/*
 * Shared helpers for multi-column list views: scroll bar layout, header and cell placement,
 * sorting, row panel reuse and keyboard movement. LayoutMcBars only computes, and ApplyMcBars then
 * puts its result on the panel. Columns are numbered in two ways: by their place in the header,
 * and by item.order, which is what the adapter is addressed with. RetireRowPanel quiets and hides
 * a row panel, and SItemPanelBins keeps panels by view type until Take hands one out again.
 */
#include "control/SMcListParts.h"

#include <algorithm>

#include "core/SLog.h"
#include "res.mgr/SResProviderMgr.h"

namespace ORIEL {

McBarLayout LayoutMcBars(int contentW, int contentH, int areaW, int areaH, int barWidth, int vPos, int hPos,
                         int pageStep) {
  McBarLayout out;
  SCROLLINFO& v = out.v;
  SCROLLINFO& h = out.h;
  v.cbSize = h.cbSize = sizeof(SCROLLINFO);
  v.fMask = h.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
  v.nMin = h.nMin = 0;
  v.nPos = vPos;
  h.nPos = hPos;
  const int cx = std::max(areaW, 0);
  const int cy = std::max(areaH, 0);
  const int s = barWidth;
  // In the second case the height would suffice, but the horizontal bar takes part of it. Area 200
  // by 100, content 300 by 90 and bars of 16: 100 < 106 and 200 < 300, so both bars appear, with
  // pages of 184 and 84.
  if (cy < contentH || (cy < contentH + s && cx < contentW)) {
    out.showV = true;
    v.nMax = contentH - 1;
    v.nPage = pageStep > 1 ? cy / pageStep * pageStep : cy;
    // The vertical bar can itself force the horizontal one: content 190 wide fits in 200 but not
    // in the 184 left beside a bar of 16.
    if (cx - s < contentW) {
      out.showH = true;
      h.nMax = contentW - 1;
      h.nPage = std::max(cx - s, 0);
      v.nPage = std::max(cy - s, 0);
    } else {
      h.nMax = cx - 1;
      h.nPage = cx;
      h.nPos = 0;
    }
  } else {
    v.nMax = cy - 1;
    v.nPage = cy;
    v.nPos = 0;
    h.nPage = cx;
    if (contentW <= cx) {
      h.nMax = cx - 1;
      h.nPos = 0;
    } else {
      out.showH = true;
      h.nMax = contentW - 1;
    }
  }
  // Pulls back a position that the content no longer reaches: content 500, page 100 and position
  // 450 give 400.
  if (out.showV && v.nPos + static_cast<int>(v.nPage) > contentH)
    v.nPos = std::max(contentH - static_cast<int>(v.nPage), 0);
  if (out.showH && h.nPos + static_cast<int>(h.nPage) > contentW)
    h.nPos = std::max(contentW - static_cast<int>(h.nPage), 0);
  return out;
}

void ApplyMcBars(SPanel* panel, const McBarLayout& bars) {
  panel->SetBarInfo(bars.v, true);
  panel->SetBarInfo(bars.h, false);
  const int shown = (bars.showV ? SPanel::kBarVert : 0) | (bars.showH ? SPanel::kBarHorz : 0);
  // The bars are hidden and shown again only when the set of them changes; the frame is
  // recalculated either way.
  if (panel->GetShownBars() != shown) {
    panel->ShowScrollBar(SPanel::kBarHorz | SPanel::kBarVert, FALSE);
    if (shown) panel->ShowScrollBar(shown, TRUE);
  }
  panel->SendSwndMessage(SWM_NCCALCSIZE);
}

SHeaderCtrl* FindMcHeader(SWindow* view) {
  for (SWindow* child = view->GetRelative(GSW_FIRSTCHILD); child; child = child->GetRelative(GSW_NEXTSIBLING))
    if (child->IsClass(SHeaderCtrl::GetClassName())) return static_cast<SHeaderCtrl*>(child);
  return nullptr;
}

bool ApplyMcHeaderAttribute(const SStringW& name, const SStringW& value, SLayoutSize& height, int& hotTrack) {
  if (AttrNameIs(name, L"headerHeight")) {
    height = SResProviderMgr::LookupNamedDimension(value);
    return true;
  }
  if (AttrNameIs(name, L"hotTrack")) {
    hotTrack = ParseAttrInt(value);
    return true;
  }
  return false;
}

SHeaderCtrl* CreateMcChildren(SPanel* view, pugi::xml_node element, pugi::xml_node tpl, int height, const char* who) {
  if (tpl) XmlSetMark(tpl, 1);
  // The mark keeps the template out of the children made here and is removed right after. The call
  // names SPanel so that it does not come back to the view's own CreateChildren, which calls this
  // function.
  view->SPanel::CreateChildren(element);
  if (tpl) XmlSetMark(tpl, 0);
  SHeaderCtrl* header = FindMcHeader(view);
  if (!header) {
    SLOGW(SLOG_LEVEL_ERROR, who, L"a multi-column list needs a child header");
    return nullptr;
  }
  SetMcHeaderHeight(header, height);
  return header;
}

void SetMcHeaderHeight(SHeaderCtrl* header, int height) {
  SStringW pos;
  pos.Format(L"0,0,-0,%d", height);
  header->ApplyAttribute(SStringW(L"pos"), pos, TRUE);
}

RECT McListRect(RECT client, int headerHeight) {
  // Capped at the bottom, so a client shorter than the header gives an empty rectangle, not an
  // inverted one.
  client.top = std::min<LONG>(client.top + headerHeight, client.bottom);
  return client;
}

void PlaceMcHeader(SHeaderCtrl* header, RECT client, int hScroll, int height) {
  if (!header) return;
  // Only the left edge follows the scroll, so the header grows wider by hScroll and still reaches
  // the right edge.
  const RECT rc{client.left - hScroll, client.top, client.right, client.top + height};
  header->Move(&rc);
}

void PlaceMcCells(SHeaderCtrl* header, IMcAdapter* adapter, SWindow* panel, int height, bool keepEmptyColumns) {
  if (!header || !adapter || !panel) return;
  int x = 0;
  for (int i = 0; i < header->GetItemCount(); ++i) {
    SHeaderItem item;
    header->QueryColumn(i, &item);
    const bool visible = header->IsItemVisible(i);
    const int w = visible ? header->GetColumnWidth(i) : 0;
    SWindow* cell = panel->FindDescendantByName(adapter->GetColumnName(item.order));
    if (!cell) {
      // When set, the column leaves a gap of its own width; otherwise the next cell takes its
      // place.
      if (keepEmptyColumns) x += w;
      continue;
    }
    if (visible) {
      cell->SetVisible(TRUE);
      const RECT rc{x, 0, x + w, height};
      cell->Move(&rc);
      x += w;
    } else {
      cell->SetVisible(FALSE);
    }
  }
}

bool SortOnHeaderClick(SHeaderCtrl* header, IMcAdapter* adapter, int clickedItem) {
  if (!header || !adapter) return false;
  const int n = header->GetItemCount();
  std::vector<int> flags(n, 0);
  std::vector<int> placeOf(n, -1);
  int clicked = -1;
  for (int i = 0; i < n; ++i) {
    SHeaderItem item;
    header->QueryColumn(i, &item);
    if (item.order < 0 || item.order >= n) continue;
    // Flags are indexed by item.order, not by place. With columns shown as 2, 0, 1, a click on
    // place 0 reports column 2, and placeOf leads its changed flag back to place 0.
    flags[item.order] = item.sortFlag;
    placeOf[item.order] = i;
    if (i == clickedItem) clicked = item.order;
  }
  if (!adapter->SortByColumn(clicked, flags.data(), n)) return false;
  for (int id = 0; id < n; ++id)
    if (placeOf[id] >= 0) header->SetItemSort(placeOf[id], flags[id]);
  return true;
}

void RetireRowPanel(SItemPanel* panel, bool hovered) {
  // Sent before the events are muted, so listeners still hear the pointer leave; losing the check
  // and being hidden stay silent.
  if (hovered || (panel->GetState() & WndState_Hover)) panel->DispatchFrameMessage(WM_MOUSELEAVE, 0, 0);
  panel->GetEventSet()->muted = 1;
  if (panel->GetState() & WndState_Check) {
    panel->ModifyItemState(0, WndState_Check);
    panel->GetFocusManager().ClearFocus();
  }
  panel->SetVisible(FALSE);
  panel->GetEventSet()->muted = 0;
}

SItemPanel* SItemPanelBins::Take(int viewType) {
  if (viewType < 0 || static_cast<size_t>(viewType) >= bins_.size() || bins_[viewType].empty()) return nullptr;
  SItemPanel* panel = bins_[viewType].front();
  bins_[viewType].pop_front();
  return panel;
}

void SItemPanelBins::Put(int viewType, SItemPanel* panel) {
  // A negative type is filed in bin 0, so Take(0) hands it out.
  if (viewType < 0) viewType = 0;
  if (static_cast<size_t>(viewType) >= bins_.size()) bins_.resize(viewType + 1);
  bins_[viewType].push_back(panel);
}

void SItemPanelBins::DestroyPanels() {
  for (auto& bin : bins_)
    for (SItemPanel* panel : bin) panel->Destroy();
  bins_.clear();
}

void SItemPanelBins::ForEach(const std::function<void(SItemPanel*)>& each) const {
  for (const auto& bin : bins_)
    for (SItemPanel* panel : bin) each(panel);
}

bool McScrollToShow(int index, int firstVisible, int visibleCount, int count, IListViewItemLocator* locator, int page,
                    int* code, int* position) {
  if (!locator || index < 0 || index >= count) return false;
  const int last = firstVisible + visibleCount - 1;
  *position = 0;
  // The first and last visible rows may be cut off, so only rows strictly between them need no
  // scroll. A lower row is brought up until the next row's top meets the end of the page: 341 with
  // a page of 200 gives 141.
  if (firstVisible < 0 || index <= firstVisible) {
    *code = SB_THUMBPOSITION;
    *position = locator->PositionOf(index);
  } else if (index < last) {
    return false;
  } else if (index == count - 1) {
    *code = SB_BOTTOM;
  } else {
    *code = SB_THUMBPOSITION;
    *position = locator->PositionOf(index + 1) - page;
  }
  return true;
}

bool McNavigationKey(UINT key, int current, int count, const std::function<void(int code)>& scroll,
                     const std::function<std::pair<int, int>()>& visible, int* target) {
  *target = -1;
  switch (key) {
    case VK_DOWN:
      // With nothing selected current is -1, so Down picks row 0. The key counts as handled even
      // when there is no row to move to.
      if (current < count - 1) *target = current + 1;
      return true;
    case VK_UP:
      if (current > 0) *target = current - 1;
      return true;
    case VK_PRIOR:
    case VK_NEXT:
    case VK_END:
    case VK_HOME: {
      scroll(key == VK_PRIOR ? SB_PAGEUP : key == VK_NEXT ? SB_PAGEDOWN : key == VK_END ? SB_BOTTOM : SB_TOP);
      // Read after the scroll, so the target lies in the new range: first 20 with 8 rows visible
      // gives 27 for page down and 20 for page up.
      const auto [first, n] = visible();
      if (n > 0) *target = key == VK_PRIOR || key == VK_HOME ? first : first + n - 1;
      return true;
    }
    default: return false;
  }
}

}  // namespace ORIEL
