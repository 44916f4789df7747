#include "control/SListView.h"

#include <algorithm>

#include "control/SControlPaint.h"
#include "core/SApplication.h"
#include "res.mgr/SSkinPool.h"

namespace ORIEL {

// --- construction -------------------------------------------------------

SListView::SListView() {
  observer_ = new SListViewDataSetObserver(this);
  GetEventSet()->AddEvent(EventOfPanel::EventID, EventOfPanel::EventName());
}

HRESULT SListView::ApplyAttribute(const SStringW& name, const SStringW& value, BOOL loading) {
  HRESULT hr = S_FALSE;
  if (!ApplyDividerAttribute(name, value, hr)) return SIndexedItemView::ApplyAttribute(name, value, loading);
  return FinishAttribute(name, value, loading, hr);
}

BOOL SListView::CreateChildren(pugi::xml_node element) {
  if (pugi::xml_node tpl = XmlChild(element, L"template")) KeepRowTemplate(tpl);
  return TRUE;
}

BOOL SListView::SetAdapter(ILvAdapter* adapter) { return SetRowAdapter(adapter); }

// --- layout -------------------------------------------------------------

// The bar covers the whole list.
void SListView::UpdateBars() { SetVerticalBar(locator_ ? locator_->TotalHeight() : 0); }

void SListView::OnViewSize() {
  UpdateBars();
  const RECT client = ClientRect();
  for (ItemInfo& info : visible_) {
    RECT rc{0, 0, client.right - client.left, locator_ ? locator_->GetHeightOf(info.panel->GetItemIndex()) : 0};
    info.panel->Move(&rc);
  }
  LayoutItems();
}

// --- selection ----------------------------------------------------------

int SListView::SetSel(int index, BOOL notify) {
  if (!adapter_) return 0;
  const int count = adapter_->GetCount();
  if (index >= count) return count;
  if (index < 0) index = -1;
  const int old = selected_;
  selected_ = index;
  // Unlike the other views the list is already at the new index while
  // the changing event is raised.
  if (notify && !RaiseSelChanging(old, index)) {
    selected_ = old;
    return old;
  }
  if (old == index) return index;
  MoveCheck(ItemPanel(old), ItemPanel(index));
  if (notify) RaiseSelChanged(old, index);
  return index;
}

void SListView::SelectQuietly(int index) {
  EnsureVisible(index);
  SetSel(index, FALSE);
}

// --- input --------------------------------------------------------------

SItemPanel* SListView::PanelAt(POINT pt) const { return HitVisible(pt); }

// Keyboard moves of the selection are silent: only clicks raise the
// selection events.
bool SListView::OnViewKeyDown(UINT key, LPARAM lParam) {
  if (!adapter_) return false;
  if (SelectedItemTakesKey(key, lParam)) return true;
  if (SWindow* owner = GetOwner(); owner && (key == VK_ESCAPE || key == VK_RETURN)) {
    owner->SendSwndMessage(WM_KEYDOWN, key, lParam);
    return true;
  }
  int target = -1;
  const bool moved = McNavigationKey(
      key, selected_, adapter_->GetCount(), [this](int code) { HandleScrollCode(true, code, 0); },
      [this] { return std::make_pair(firstVisible_, GetVisibleCount()); }, &target);
  if (target >= 0) SelectQuietly(target);
  // Any other key is the chosen row's: the keys of its buttons act on it.
  if (!moved)
    if (SItemPanel* panel = GetSelectedPanel()) panel->DispatchFrameMessage(WM_KEYDOWN, key, lParam);
  return true;  // the list keeps every key it is given
}

}  // namespace ORIEL
