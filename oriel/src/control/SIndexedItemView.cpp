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
  if (adapter_ && observer_) adapter_->UnregisterObserver(observer_);
  locator_.reset();
  if (observer_) observer_->Release();
  adapter_.reset();
}

bool SIndexedItemView::DeferWhileHidden(int item) {
  if (IsVisible(TRUE)) return false;
  pendingChange_ = true;
  pendingItem_ = item != -1 && pendingItem_ == -2 ? item : -1;
  return true;
}

void SIndexedItemView::OnShowWindow(BOOL show, UINT status) {
  SItemViewBase::OnShowWindow(show, status);
  if (!IsVisible(TRUE) || !pendingChange_) return;
  const int item = pendingItem_;
  pendingChange_ = false;
  pendingItem_ = -2;
  if (item == -1) OnDataChanged();
  else OnItemChanged(item);
}

SItemPanel* SIndexedItemView::VisiblePanel(int index) const {
  if (firstVisible_ < 0 || index < firstVisible_ || index >= firstVisible_ + GetVisibleCount()) return nullptr;
  return visible_[index - firstVisible_].panel;
}

SItemPanel* SIndexedItemView::HitVisible(POINT& pt) const {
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

void SIndexedItemView::ForEachPanel(const std::function<void(SItemPanel*)>& each) const {
  for (const ItemInfo& info : visible_) each(info.panel);
  bins_.ForEach(each);
}

void SIndexedItemView::DropPanels() {
  for (ItemInfo& info : visible_) info.panel->Destroy();
  visible_.clear();
  bins_.DestroyPanels();
  hoverPanel_ = capturePanel_ = nullptr;
  firstVisible_ = -1;
}

SItemPanel* SIndexedItemView::TakePanel(int viewType) {
  if (SItemPanel* idle = bins_.Take(viewType)) return idle;
  SItemPanel* panel = SItemPanel::Create(this, pugi::xml_node(), this);
  panel->GetEventSet()->SubscribeEvent(EventItemPanelClick::EventID, Subscriber(&SIndexedItemView::OnItemClick, this));
  ++panelsMade_;
  return panel;
}

SItemPanel* SIndexedItemView::TakeOverPanel(std::vector<ItemInfo>& old, int oldFirst, int index, int viewType) {
  const int at = index - oldFirst;
  if (oldFirst < 0 || at < 0 || at >= static_cast<int>(old.size())) return nullptr;
  ItemInfo& info = old[at];
  if (!info.panel || info.viewType != viewType) return nullptr;
  SItemPanel* panel = info.panel;
  info.panel = nullptr;
  return panel;
}

void SIndexedItemView::RetireToBin(ItemInfo& info) {
  RetirePanel(info.panel);
  bins_.Put(info.viewType, info.panel);
  info.panel = nullptr;
}

void SIndexedItemView::RetireOutside(std::vector<ItemInfo>& old, int oldFirst, int first, int end) {
  for (size_t k = 0; k < old.size(); ++k) {
    const int index = oldFirst + static_cast<int>(k);
    if (old[k].panel && (index < first || index >= end)) RetireToBin(old[k]);
  }
}

void SIndexedItemView::RetireRest(std::vector<ItemInfo>& old) {
  for (ItemInfo& info : old)
    if (info.panel) RetireToBin(info);
}

// --- the engine -----------------------------------------------------------

void SIndexedItemView::LayoutItems() {
  if (!adapter_ || !CanPlaceItems()) return;
  const int oldFirst = firstVisible_;
  const int oldTotal = locator_ ? locator_->TotalHeight() : 0;
  const int hoverIndex = hoverPanel_ ? hoverPanel_->GetItemIndex() : -1;
  hoverPanel_ = nullptr;
  std::vector<ItemInfo> old;
  old.swap(visible_);

  const SCROLLINFO& si = GetBarInfo(true);
  const int bottom = si.nPos + static_cast<int>(si.nPage);
  const int count = adapter_->GetCount();
  const int first = count > 0 ? FirstItemAt(si.nPos) : -1;
  if (first < 0) {
    RetireRest(old);
  } else {
    // The items expected on screen at the heights known now.
    int end = first;
    for (int top = ItemTop(first); end < count && top < bottom; ++end) top = NextItemTop(end, top);
    RetireOutside(old, oldFirst, first, end);
  }

  int top = first >= 0 ? ItemTop(first) : 0;
  for (int i = first; first >= 0 && i < count && top < bottom; ++i) {
    const DWORD state = (i == hoverIndex ? DWORD{WndState_Hover} : 0u) | (IsItemChecked(i) ? DWORD{WndState_Check} : 0u);
    const int viewType = std::max(adapter_->GetItemViewType(i, state), 0);
    SItemPanel* panel = TakeOverPanel(old, oldFirst, i, viewType);
    if (!panel) panel = TakePanel(viewType);
    BindItem(i, panel, state);
    visible_.push_back(ItemInfo{panel, viewType});
    top = NextItemTop(i, top);
  }
  RetireRest(old);  // panels of the old range whose view type changed
  firstVisible_ = visible_.empty() ? -1 : first;

  if (locator_ && !locator_->IsFixHeight() && locator_->TotalHeight() != oldTotal) {
    UpdateBars();
    LayoutItems();
  }
}

void SIndexedItemView::BindItem(int index, SItemPanel* panel, DWORD state) {
  panel->SetItemIndex(index);
  // A recycled panel may still carry the bits of the item it showed: it
  // is shown, sized and given its state quietly.
  panel->GetEventSet()->muted = 1;
  panel->SetVisible(TRUE);
  SizeItemPanel(index, panel);
  panel->ModifyItemState(state, (WndState_Hover | WndState_Check) & ~state);
  panel->GetEventSet()->muted = 0;
  if (state & WndState_Hover) hoverPanel_ = panel;
  adapter_->BindItemView(index, panel, GetTemplate());
  if (GetColorizeColor() != 0) panel->BroadcastMessage(SWM_COLORIZE, GetColorizeColor());
  // A measured row is measured with its content bound.
  if (locator_ && !locator_->IsFixHeight()) {
    const RECT measure{0, 0, RowWidth(), measureLimit_};
    const SIZE size = adapter_->GetItemDesiredSize(index, panel, &measure);
    locator_->SetHeightOf(index, size.cy);
    const RECT sized{0, 0, RowWidth(), size.cy};
    panel->Move(&sized);
  }
  panel->ApplyLayout();
  OnItemPanelLaidOut(index, panel);
}

void SIndexedItemView::SizeItemPanel(int index, SItemPanel* panel) {
  if (!locator_ || !locator_->IsFixHeight()) return;
  const RECT rc{0, 0, RowWidth(), locator_->GetHeightOf(index)};
  panel->Move(&rc);
}

RECT SIndexedItemView::ItemRect(int index) const {
  const RECT client = ClientRect();
  const int top = client.top + locator_->PositionOf(index) - GetScrollPos(true);
  return RECT{client.left, top, client.right, top + locator_->GetHeightOf(index)};
}

bool SIndexedItemView::OnItemQueryRect(SItemPanel* item, RECT& rc) const {
  const int index = item->GetItemIndex();
  if (!CanPlaceItems() || index < 0) return false;
  rc = ItemRect(index);
  return true;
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
  if (locator_) locator_->OnDataChanged();
  if (selected_ >= adapter_->GetCount()) selected_ = -1;
  UpdateBars();
  LayoutItems();
}

void SIndexedItemView::OnItemChanged(int index) {
  if (!adapter_ || DeferWhileHidden(index)) return;
  if (!ItemPanel(index)) return;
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
  if (bar) {
    si.nMax = total - 1;
    position = std::clamp(position, 0, total - page);
  } else {
    si.nMax = page - 1;
    position = 0;
  }
  SetBarInfo(si, true);
  if (HasScrollBar(true) != bar || HasScrollBar(false)) {
    ShowScrollBar(kBarHorz | kBarVert, FALSE);
    if (bar) ShowScrollBar(kBarVert, TRUE);
  }
  SetScrollPos(true, position, FALSE);
  SendSwndMessage(SWM_NCCALCSIZE);
  Invalidate();
}

void SIndexedItemView::OnPaint(IRenderTarget* rt) {
  if (rebuildOnPaint_) {
    LayoutItems();
    rebuildOnPaint_ = false;
  }
  const SPaintState saved = ApplyPaintState(this, rt);
  const RECT area = ItemsArea();
  rt->PushClipRect(&area, kCombineAnd);
  if (firstVisible_ != -1 && CanPlaceItems()) {
    RECT box;
    rt->GetClipBox(&box);
    const int divider = locator_ ? locator_->GetDividerSize() : 0;
    for (ItemInfo& info : visible_) {
      const RECT rc = ItemRect(info.panel->GetItemIndex());
      RECT meet;
      if (IntersectRect(&meet, &rc, &box)) info.panel->PaintItem(rt, rc);
      const RECT line{rc.left, rc.bottom, rc.right, rc.bottom + divider};
      if (dividerSkin_ && divider > 0) dividerSkin_->DrawByIndex(rt, &line, 0);
    }
  }
  PaintOverItems(rt);
  rt->PopClip();
  RestorePaintState(rt, saved);
}

BOOL SIndexedItemView::HandleScrollCode(bool vertical, int code, int position) {
  const int before = GetScrollPos(vertical);
  SPanel::HandleScrollCode(vertical, code, position);
  if (GetScrollPos(vertical) == before) return FALSE;
  if (vertical) LayoutItems();
  else OnHorizontalScroll();
  if (code == SB_THUMBTRACK) ThrottledUpdate();
  return TRUE;
}

bool SIndexedItemView::OnItemClick(EventArgs* e) {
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

void SIndexedItemView::KeepTemplate(pugi::xml_node tpl) {
  template_.reset();
  template_.append_copy(tpl);
}

// The item template decides the locator: a height above 0 gives items of
// one height, otherwise each item is measured.
void SIndexedItemView::KeepRowTemplate(pugi::xml_node tpl) {
  KeepTemplate(tpl);
  IListViewItemLocator* locator = NewRowLocator(tpl, dividerSize_);
  SetItemLocator(locator);
  locator->Release();
}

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
  DropPanels();
  adapter_ = adapter;
}

void SIndexedItemView::TakeAdapter() {
  adapter_->InitFromTemplate(GetTemplate());
  adapter_->RegisterObserver(observer_);
  bins_.Reset(adapter_->GetViewTypeCount());
  panelsMade_ = 0;
}

BOOL SIndexedItemView::SetRowAdapter(ILvAdapter* adapter) {
  if (!locator_) return FALSE;
  ReplaceAdapter(adapter);
  locator_->SetAdapter(adapter);
  if (!adapter) return TRUE;
  TakeAdapter();
  OnDataChanged();
  return TRUE;
}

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
  if (notify && !RaiseSelChanging(old, index)) return;
  if (old == index) return;
  selected_ = index;
  MoveCheck(VisiblePanel(old), VisiblePanel(index));
  if (notify) RaiseSelChanged(old, index);
}

void SIndexedItemView::UpdateScale(int scale) {
  SPanel::UpdateScale(scale);
  if (locator_) locator_->SetScale(scale);
  BroadcastToPanels(SWM_UPDATESCALE, scale);
}

void SIndexedItemView::OnDestroy() {
  if (adapter_) adapter_->UnregisterObserver(observer_);
  DropPanels();
  SPanel::OnDestroy();
}

}  // namespace ORIEL
