// The virtual list: a vertical list of any number of items whose content
// comes from an adapter. Only the items that meet the visible area have
// windows (item panels built from the view's template); panels of items
// that scroll out wait in one first-in-first-out bin per view type and
// are reused for items that scroll in. An item locator maps indices to
// pixel positions and back.
#pragma once

#include "control/SAdapterBase.h"
#include "control/SItemPanel.h"
#include "control/SIndexedItemView.h"
#include "control/SListViewItemLocator.h"
#include "control/SPanel.h"

namespace ORIEL {

// The view's observer of its adapter.
using SListViewDataSetObserver = SIndexedItemViewObserver;

class SListView : public SIndexedItemView {
  SOBJ_CLASS(SListView, SIndexedItemView, L"listview", kObjWindow)

 public:
  static LPCWSTR BaseClassName() { return L"div"; }

  SListView();

  HRESULT ApplyAttribute(const SStringW& name, const SStringW& value, BOOL loading) override;
  using SIndexedItemView::ApplyAttribute;
  BOOL CreateChildren(pugi::xml_node element) override;
  int GetScrollLineSize(bool) override { return locator_ ? locator_->GetLineSize() : 0; }

  // False without a template (no locator); the view stays empty.
  BOOL SetAdapter(ILvAdapter* adapter);
  ILvAdapter* GetAdapter() const { return adapter_; }
  // The index set, or the count when the index is past the items.
  int SetSel(int index, BOOL notify = FALSE);
  int GetSel() const { return selected_; }
  SItemPanel* GetItemPanelByIndex(int index) const { return ItemPanel(index); }

 protected:
  SItemPanel* PanelAt(POINT pt) const override;
  void OnViewSize() override;
  bool OnViewKeyDown(UINT key, LPARAM lParam) override;
  void SelectClicked(int index) override { SetSel(index, TRUE); }
  void UpdateBars() override;

 private:
  void SelectQuietly(int index);
};

}  // namespace ORIEL
