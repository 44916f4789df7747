// The item views whose items are numbered (the lists and the tile view):
// the row engine keyed by index, with the adapter and its observer, a
// divider under each row, clicks that select, and a change of the data
// that waits while the view is hidden until it shows again. A view says
// where its items lie through one virtual item rectangle and a few
// questions about its rows; the rows of the lists come from a row locator.
#pragma once

#include <vector>

#include "control/SAdapterBase.h"
#include "control/SRowEngineView.h"

namespace ORIEL {

// The selection of a numbered item view is about to change (a subscriber
// may cancel), and has changed.
class EventLVSelChanging : public TplEventArgs<EventLVSelChanging> {
  ORIEL_EVENT(EventLVSelChanging, 15100, L"on_listview_select_changing")
  int iOldSel = -1;
  int iNewSel = -1;
  BOOL bCancel = FALSE;
};

class EventLVSelChanged : public TplEventArgs<EventLVSelChanged> {
  ORIEL_EVENT(EventLVSelChanged, 15101, L"on_listview_select_changed")
  int iOldSel = -1;
  int iNewSel = -1;
};

class SIndexedItemView : public SRowEngineView {
 public:
  SIndexedItemView();
  ~SIndexedItemView() override;

  int GetFirstVisible() const { return firstVisible_; }
  int GetScrollLineSize(bool vertical) override {
    return vertical && locator_ ? locator_->GetLineSize() : SPanel::GetScrollLineSize(vertical);
  }
  // Moves the view; a vertical move binds the items that come into view.
  BOOL HandleScrollCode(bool vertical, int code, int position) override;
  void UpdateScale(int scale) override;
  // Scrolls so that item `index` shows.
  virtual void EnsureVisible(int index);

  // The rows' locator (the lists'); the data is laid out again.
  void SetItemLocator(IListViewItemLocator* locator) { AdoptLocator(locator_, locator); }
  IListViewItemLocator* GetItemLocator() const { return locator_; }

  // The whole data changed: the locator forgets its measures, a selection
  // past the items goes, the bars and the items follow. Item `index`
  // changed: a shown item is bound again (measured rows: all are laid out
  // again). Both wait while the view is hidden.
  virtual void OnDataChanged();
  virtual void OnItemChanged(int index);
  // The items' content is no longer valid: they are bound again when the
  // view next paints.
  void OnDataInvalidated() {
    rebuildOnPaint_ = true;
    Invalidate();
  }

 protected:
  // --- what a numbered view tells the engine ---------------------------
  // Where item `index` is drawn, in host coordinates, scrolled: what its
  // panel is told it occupies, where it paints and where it is hit. The
  // lists' default spans the client width at the locator's place.
  virtual RECT ItemRect(int index) const;
  bool CanPlaceItems() const override { return locator_ != nullptr; }
  // The first item at the content position, -1 for none.
  virtual int FirstItemAt(int position) const { return locator_->ItemAt(position); }
  // Where item `index` begins in the content, and where the item after
  // it begins once `index` is laid out from `top`.
  virtual int ItemTop(int index) const { return locator_->PositionOf(index); }
  virtual int NextItemTop(int index, int top) const {
    return top + locator_->GetHeightOf(index) + locator_->GetDividerSize();
  }
  // The width of a row panel.
  virtual int RowWidth() const { return ClientRect().right - ClientRect().left; }
  // The panel of item `index` takes its size before it is bound (rows of
  // one height); measured rows take theirs after.
  virtual void SizeItemPanel(int index, SItemPanel* panel);
  // After binding and laying out the panel (the columns' cells).
  virtual void OnItemPanelLaidOut(int, SItemPanel*) {}
  virtual bool IsItemChecked(int index) const { return index == selected_; }
  // A click on item `index`, which is not the selected one.
  virtual void SelectClicked(int index) = 0;
  // The horizontal position moved.
  virtual void OnHorizontalScroll() {}

  // --- the row engine, keyed by index ----------------------------------
  RowKey KeyOf(const SItemPanel* panel) const override { return panel->GetItemIndex(); }
  void SetKeyOf(SItemPanel* panel, RowKey key) const override { panel->SetItemIndex(static_cast<int>(key)); }
  bool HasPlace(const SItemPanel* panel) const override { return panel->GetItemIndex() >= 0; }
  bool FirstRowAt(int position, RowKey* key) const override;
  bool NextRow(RowKey key, RowKey* next) const override;
  int RowTop(RowKey key) const override { return ItemTop(static_cast<int>(key)); }
  int NextRowTop(RowKey key, int top) const override { return NextItemTop(static_cast<int>(key), top); }
  int RowViewType(RowKey key, DWORD state) override;
  bool IsRowChecked(RowKey key) const override { return IsItemChecked(static_cast<int>(key)); }
  RECT KeyRect(RowKey key) const override { return ItemRect(static_cast<int>(key)); }
  void SizeRowPanel(RowKey key, SItemPanel* panel) override { SizeItemPanel(static_cast<int>(key), panel); }
  void BindRowData(RowKey key, SItemPanel* panel) override;
  void MeasureRow(RowKey key, SItemPanel* panel) override;
  void OnRowLaidOut(RowKey key, SItemPanel* panel) override { OnItemPanelLaidOut(static_cast<int>(key), panel); }
  SIZE ContentExtent() const override;
  void OnRowsBound() override;
  void PaintAfterRow(IRenderTarget* rt, const RECT& row) override;

  void OnDestroy() override;
  // Each panel's click: the item is selected unless it already is.
  bool OnItemClick(EventArgs* e) override;
  // The panel of item `index` when it is an item and shown, else null.
  SItemPanel* ItemPanel(int index) const;
  // Item `index` is bound again when it is shown.
  void RebindItem(int index);
  // A locator takes the view's adapter and scale; the data is laid out
  // again.
  template <class Locator>
  void AdoptLocator(SRefPtr<Locator>& slot, Locator* locator) {
    slot = locator;
    if (locator) {
      locator->SetAdapter(adapter_);
      locator->SetScale(GetScale());
    }
    OnDataChanged();
  }
  // Only a vertical bar, over content `total` pixels tall; its last
  // position shows the content's end at the bottom of the page.
  void SetVerticalBar(int total);
  SItemPanel* GetSelectedPanel() const override { return ItemPanel(selected_); }
  bool HasItems() const override { return adapter_ != nullptr; }

  void OnShowWindow(BOOL show, UINT status) override;

  // "dividerSkin" and "dividerSize" of the lists; true when `name` is one.
  bool ApplyDividerAttribute(const SStringW& name, const SStringW& value, HRESULT& hr);
  // The template is kept; the lists make their row locator from it.
  void KeepRowTemplate(pugi::xml_node tpl);

  // True when the view is hidden: the change (-1 for the whole data) is
  // kept for when it shows, where one item and anything more make a
  // change of the whole data.
  bool DeferWhileHidden(int item);
  // The panel showing item `index`, null when it is not on screen.
  SItemPanel* VisiblePanel(int index) const { return ShownPanel(index); }

  // The old adapter (if any) stops being heard and its panels go; the new
  // one is kept.
  void ReplaceAdapter(ILvAdapter* adapter);
  // The new adapter reads the template and is heard; the bins fit its view
  // types and the count of panels made starts over.
  void TakeAdapter();
  // A list's adapter: false without a row locator (no template); else the
  // old adapter goes, the locator counts the new one's rows and the data
  // is laid out.
  BOOL SetRowAdapter(ILvAdapter* adapter);
  // A key for a list of rows: the selected item's panel first ("wantTab"),
  // Escape and Return to the owner, and a navigation key's row to `pick`.
  // False for any other key.
  bool RowKeyDown(UINT key, LPARAM lParam, const std::function<void(int)>& pick);

  // False when a subscriber cancelled the change.
  bool RaiseSelChanging(int oldSel, int newSel);
  void RaiseSelChanged(int oldSel, int newSel);
  // The selection becomes `index` (-1 for none) and the check moves with
  // it; with `notify` around the changing and changed events, and not
  // when the changing event is cancelled.
  void MoveSelection(int index, BOOL notify);

  SRefPtr<ILvAdapter> adapter_;
  // Each view's own observer, made by the view, one reference held here.
  ILvDataSetObserver* observer_ = nullptr;
  SRefPtr<IListViewItemLocator> locator_;
  int selected_ = -1;
  ISkinObj* dividerSkin_ = nullptr;  // skins belong to their pools
  SLayoutSize dividerSize_;
  // The height a measured row may take, given to the adapter's measure.
  int measureLimit_ = 0;

  int firstVisible_ = -1;

 private:
  bool pendingChange_ = false;
  int pendingItem_ = -2;
};

// The rows' locator an item template asks for: rows of one height when
// it gives "itemHeight" above 0, else measured rows of "defHeight" (30dp)
// until measured. The caller holds the one reference.
IListViewItemLocator* NewRowLocator(pugi::xml_node tpl, const SLayoutSize& dividerSize);

// A numbered view's observer of its adapter: every change goes to the view.
class SIndexedItemViewObserver : public TObjRefImpl<ILvDataSetObserver> {
 public:
  explicit SIndexedItemViewObserver(SIndexedItemView* view) : view_(view) {}
  void OnDataChanged() override { view_->OnDataChanged(); }
  void OnDataInvalidated() override { view_->OnDataInvalidated(); }
  void OnItemDataChanged(int position) override { view_->OnItemChanged(position); }

 private:
  SIndexedItemView* view_;
};

}  // namespace ORIEL
