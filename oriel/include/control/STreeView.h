// The tree view: rows of a hierarchy from an adapter, each indented by its
// depth. The row engine, keyed by item handle, gives the rows on screen
// their panels, as in the lists; the tree locator keeps every row's place.
// The view owns selection, expand and collapse from keys and double
// clicks, and scrolling both ways.
#pragma once

#include "control/SRowEngineView.h"
#include "control/STreeViewItemLocator.h"

namespace ORIEL {

class EventTVSelChanging : public TplEventArgs<EventTVSelChanging> {
  ORIEL_EVENT(EventTVSelChanging, 14000, L"on_treeview_select_changing")
  HSTREEITEM hOldSel = ITEM_NULL;
  HSTREEITEM hNewSel = ITEM_NULL;
  BOOL bCancel = FALSE;
};
class EventTVSelChanged : public TplEventArgs<EventTVSelChanged> {
  ORIEL_EVENT(EventTVSelChanged, 14001, L"on_treeview_select_changed")
  HSTREEITEM hOldSel = ITEM_NULL;
  HSTREEITEM hNewSel = ITEM_NULL;
};

class STreeView;

class STreeViewDataSetObserver : public TObjRefImpl<ITvDataSetObserver> {
 public:
  explicit STreeViewDataSetObserver(STreeView* view) : view_(view) {}
  void OnBranchChanged(HSTREEITEM item) override;
  void OnBranchInvalidated(HSTREEITEM item) override;
  void OnBranchExpandedChanged(HSTREEITEM item, BOOL wasExpanded, BOOL isExpanded) override;

 private:
  STreeView* view_;
};

class STreeView : public SRowEngineView {
  SOBJ_CLASS(STreeView, SRowEngineView, L"treeview", kObjWindow)

 public:
  static LPCWSTR BaseClassName() { return L"div"; }

  STreeView();
  ~STreeView() override;

  HRESULT ApplyAttribute(const SStringW& name, const SStringW& value, BOOL loading) override;
  using SItemViewBase::ApplyAttribute;
  BOOL CreateChildren(pugi::xml_node element) override;
  void UpdateScale(int scale) override;
  int GetScrollLineSize(bool vertical) override {
    return vertical ? locator_->GetScrollLineSize() : SPanel::GetScrollLineSize(vertical);
  }
  BOOL HandleScrollCode(bool vertical, int code, int position) override;

  // False for a null adapter.
  BOOL SetAdapter(ITvAdapter* adapter);
  ITvAdapter* GetAdapter() const { return adapter_; }
  ITreeViewItemLocator* GetItemLocator() const { return locator_; }
  void SetSel(HSTREEITEM item, BOOL notify = FALSE);
  HSTREEITEM GetSel() const { return selected_; }
  void EnsureVisible(HSTREEITEM item);
  SItemPanel* GetItemPanel(HSTREEITEM item) const { return ShownPanel(static_cast<RowKey>(item)); }
  // The panel under a host point; the point becomes the panel's own.
  SItemPanel* HitTest(POINT& pt) const { return HitVisible(pt); }
  HSTREEITEM GetFirstVisible() const { return visible_.empty() ? ITEM_NULL : Item(visible_.front().panel); }

  void OnBranchChanged(HSTREEITEM item);
  void OnBranchExpandedChanged(HSTREEITEM item, BOOL wasExpanded, BOOL isExpanded);

 protected:
  void OnDestroy() override;

  SItemPanel* GetSelectedPanel() const override { return GetItemPanel(selected_); }
  SItemPanel* PanelAt(POINT pt) const override { return HitTest(pt); }
  void OnViewSize() override;
  bool OnViewKeyDown(UINT key, LPARAM lParam) override;
  bool HasItems() const override { return GetAdapter() != nullptr; }
  // A press beside the rows takes the focus from the selected row.
  void OnPressOnNothing() override;

  // --- the row engine, keyed by item handle ---------------------------
  RowKey KeyOf(const SItemPanel* panel) const override { return panel->GetItemData(); }
  void SetKeyOf(SItemPanel* panel, RowKey key) const override { panel->SetItemData(key); }
  bool CanPlaceItems() const override { return true; }
  bool FirstRowAt(int position, RowKey* key) const override;
  bool NextRow(RowKey key, RowKey* next) const override;
  int RowTop(RowKey key) const override { return locator_->ItemToPosition(Item(key)); }
  int NextRowTop(RowKey key, int top) const override { return top + locator_->GetItemHeight(Item(key)); }
  // The client's height below the scroll position, bar or no bar.
  int PageBottom() const override;
  int RowViewType(RowKey key, DWORD) override { return adapter_->GetItemViewType(Item(key)); }
  bool IsRowChecked(RowKey key) const override { return Item(key) == selected_; }
  RECT KeyRect(RowKey key) const override;
  void BindRowData(RowKey key, SItemPanel* panel) override;
  // Each row takes the size its content asks for, both ways.
  void MeasureRow(RowKey key, SItemPanel* panel) override;
  SIZE ContentExtent() const override { return SIZE{locator_->GetTotalWidth(), locator_->GetTotalHeight()}; }
  void UpdateBars() override;
  void OnPanelMade(SItemPanel* panel) override;
  bool OnItemClick(EventArgs* e) override;

 private:
  static HSTREEITEM Item(RowKey key) { return static_cast<HSTREEITEM>(key); }
  static HSTREEITEM Item(const SItemPanel* panel) { return Item(panel->GetItemData()); }
  bool OnItemDoubleClick(EventArgs* e);
  void SelectByKey(HSTREEITEM item);

  SRefPtr<ITvAdapter> adapter_;
  STreeViewDataSetObserver* observer_;
  SRefPtr<ITreeViewItemLocator> locator_;
  HSTREEITEM selected_ = ITEM_NULL;
};

}  // namespace ORIEL
