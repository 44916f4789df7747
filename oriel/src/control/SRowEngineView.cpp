#include "control/SRowEngineView.h"

#include <algorithm>
#include <unordered_set>

#include "control/SControlPaint.h"

namespace ORIEL {

namespace {

// Measured rows settle in a pass or two: each pass measures the rows the
// last one brought on screen. The bound keeps rows whose measure swings
// with the bars from laying out for ever.
constexpr int kMostLayoutPasses = 8;

}  // namespace

int SRowEngineView::PageBottom() const {
  const SCROLLINFO& si = GetBarInfo(true);
  return si.nPos + static_cast<int>(si.nPage);
}

void SRowEngineView::KeepTemplate(pugi::xml_node tpl) {
  template_.reset();
  template_.append_copy(tpl);
}

SItemPanel* SRowEngineView::ShownPanel(RowKey key) const {
  const auto at = shownAt_.find(key);
  return at == shownAt_.end() ? nullptr : visible_[at->second].panel;
}

SItemPanel* SRowEngineView::HitVisible(POINT& pt) const {
  for (const ItemInfo& info : visible_) {
    const RECT rc = info.panel->GetItemRect();
    if (PtInRect(&rc, pt)) {
      pt.x -= rc.left;
      pt.y -= rc.top;
      return info.panel;
    }
  }
  return nullptr;
}

void SRowEngineView::ForEachPanel(const std::function<void(SItemPanel*)>& each) const {
  for (const ItemInfo& info : visible_) each(info.panel);
  bins_.ForEach(each);
}

void SRowEngineView::DropPanels() {
  for (ItemInfo& info : visible_) info.panel->Destroy();
  visible_.clear();
  shownAt_.clear();
  bins_.DestroyPanels();
  hoverPanel_ = capturePanel_ = nullptr;
  OnRowsBound();
}

void SRowEngineView::ResetPanels(int viewTypeCount) {
  bins_.Reset(viewTypeCount);
  panelsMade_ = 0;
}

SItemPanel* SRowEngineView::TakePanel(int viewType) {
  if (SItemPanel* idle = bins_.Take(viewType)) return idle;
  SItemPanel* panel = SItemPanel::Create(this, pugi::xml_node(), this);
  panel->GetEventSet()->SubscribeEvent(EventItemPanelClick::EventID, Subscriber(&SRowEngineView::OnItemClick, this));
  OnPanelMade(panel);
  ++panelsMade_;
  return panel;
}

void SRowEngineView::RetireToBin(ItemInfo& info) {
  RetirePanel(info.panel);
  bins_.Put(info.viewType, info.panel);
  info.panel = nullptr;
}

// --- the engine -----------------------------------------------------------

void SRowEngineView::LayoutItems() {
  for (int pass = 0; pass < kMostLayoutPasses; ++pass) {
    if (!HasItems() || !CanPlaceItems()) return;
    const SIZE before = ContentExtent();
    BindRowsOnScreen();
    const SIZE after = ContentExtent();
    if (after.cx == before.cx && after.cy == before.cy) return;
    UpdateBars();  // measured rows changed the content: again with the new bars
  }
}

void SRowEngineView::BindRowsOnScreen() {
  const bool hovered = hoverPanel_ != nullptr;
  const RowKey hoverKey = hovered ? KeyOf(hoverPanel_) : 0;
  hoverPanel_ = nullptr;
  std::vector<ItemInfo> old;
  old.swap(visible_);
  std::unordered_map<RowKey, size_t> oldAt;
  oldAt.swap(shownAt_);

  const int bottom = PageBottom();
  RowKey first = 0;
  const bool any = FirstRowAt(GetScrollPos(true), &first);
  // The rows expected on screen at the heights known now; the panels of
  // the others retire first, so that the rows coming in can take them.
  std::unordered_set<RowKey> expected;
  if (any) {
    RowKey key = first;
    for (int top = RowTop(first); top < bottom;) {
      expected.insert(key);
      top = NextRowTop(key, top);
      if (!NextRow(key, &key)) break;
    }
  }
  for (ItemInfo& info : old)
    if (info.panel && !expected.count(KeyOf(info.panel))) RetireToBin(info);

  RowKey key = first;
  for (int top = any ? RowTop(first) : 0; any && top < bottom;) {
    const DWORD state =
        (hovered && key == hoverKey ? DWORD{WndState_Hover} : 0u) | (IsRowChecked(key) ? DWORD{WndState_Check} : 0u);
    const int viewType = std::max(RowViewType(key, state), 0);
    SItemPanel* panel = nullptr;
    if (const auto at = oldAt.find(key); at != oldAt.end()) {
      ItemInfo& was = old[at->second];
      if (was.panel && was.viewType == viewType) std::swap(panel, was.panel);
    }
    if (!panel) panel = TakePanel(viewType);
    shownAt_[key] = visible_.size();
    visible_.push_back(ItemInfo{panel, viewType});
    BindRow(key, panel, state);
    top = NextRowTop(key, top);
    if (!NextRow(key, &key)) break;
  }
  for (ItemInfo& info : old)  // panels of rows still shown whose view type changed
    if (info.panel) RetireToBin(info);
  OnRowsBound();
}

void SRowEngineView::BindRow(RowKey key, SItemPanel* panel, DWORD state) {
  SetKeyOf(panel, key);
  // A recycled panel may still carry the bits of the row it showed: it is
  // shown, sized and given its state quietly.
  panel->GetEventSet()->muted = 1;
  panel->SetVisible(TRUE);
  SizeRowPanel(key, panel);
  panel->ModifyItemState(state, (WndState_Hover | WndState_Check) & ~state);
  panel->GetEventSet()->muted = 0;
  if (state & WndState_Hover) hoverPanel_ = panel;
  BindRowData(key, panel);
  if (GetColorizeColor() != 0) panel->BroadcastMessage(SWM_COLORIZE, GetColorizeColor());
  MeasureRow(key, panel);
  panel->ApplyLayout();
  OnRowLaidOut(key, panel);
}

bool SRowEngineView::OnItemQueryRect(SItemPanel* item, RECT& rc) const {
  if (!CanPlaceItems() || !HasPlace(item)) return false;
  rc = KeyRect(KeyOf(item));
  return true;
}

void SRowEngineView::OnPaint(IRenderTarget* rt) {
  if (rebuildOnPaint_) {
    LayoutItems();
    rebuildOnPaint_ = false;
  }
  const SPaintState saved = ApplyPaintState(this, rt);
  const RECT area = ItemsArea();
  rt->PushClipRect(&area, kCombineAnd);
  if (!visible_.empty() && CanPlaceItems()) {
    RECT box;
    rt->GetClipBox(&box);
    for (ItemInfo& info : visible_) {
      const RECT rc = KeyRect(KeyOf(info.panel));
      RECT meet;
      if (IntersectRect(&meet, &rc, &box)) info.panel->PaintItem(rt, rc);
      PaintAfterRow(rt, rc);
    }
  }
  PaintOverItems(rt);
  rt->PopClip();
  RestorePaintState(rt, saved);
}

}  // namespace ORIEL
