// The tile view: the items of an adapter as a grid of equal tiles that
// wrap at the view's width and scroll vertically. As in the list views,
// only tiles on screen have item panels; idle panels wait in one bin per
// view type. Clicks select with events; the keyboard moves the selection
// silently.
#pragma once

#include "control/SAdapterBase.h"
#include "control/SItemPanel.h"
#include "control/SIndexedItemView.h"
#include "control/SListView.h"
#include "control/STileViewItemLocator.h"
#include "control/SPanel.h"

namespace ORIEL {

// The view's observer of its adapter.
using STileViewDataSetObserver = SIndexedItemViewObserver;

class STileView : public SIndexedItemView {
  SOBJ_CLASS(STileView, SIndexedItemView, L"tileview", kObjWindow)

 public:
  static LPCWSTR BaseClassName() { return L"div"; }

  STileView();

  HRESULT ApplyAttribute(const SStringW& name, const SStringW& value, BOOL loading) override;
  using SIndexedItemView::ApplyAttribute;
  BOOL CreateChildren(pugi::xml_node element) override;
  void UpdateScale(int scale) override;
  int GetScrollLineSize(bool vertical) override {
    return vertical && tiles_ ? tiles_->GetItemLineHeight() : SPanel::GetScrollLineSize(vertical);
  }

  // False without a template (no locator); the view stays empty.
  BOOL SetAdapter(ILvAdapter* adapter);
  ILvAdapter* GetAdapter() const { return adapter_; }
  void SetItemLocator(STileViewItemLocator* locator) { AdoptLocator(tiles_, locator); }
  STileViewItemLocator* GetItemLocator() const { return tiles_; }
  virtual void SetSel(int index, BOOL notify = FALSE);
  int GetSel() const { return selected_; }
  void EnsureVisible(int index) override;
  SItemPanel* GetItemPanel(int index) const { return ItemPanel(index); }
  // The tile under a point in host coordinates; the point becomes the
  // panel's own.
  SItemPanel* HitTest(POINT& pt) const { return HitVisible(pt); }
  void UpdateItem(int index) { RebindItem(index); }
  // Where tile i is drawn: its grid place moved by the client origin and
  // up by the scroll position.
  RECT CalcItemDrawRect(int index) const;

 protected:
  virtual void UpdateVisibleItems() { LayoutItems(); }

  // The tiles: rows of equal tiles from the tile locator.
  RECT ItemRect(int index) const override { return CalcItemDrawRect(index); }
  bool CanPlaceItems() const override { return tiles_ != nullptr; }
  int FirstItemAt(int position) const override { return tiles_->PositionToItem(position); }
  int ItemTop(int index) const override { return tiles_->ItemToPosition(index); }
  int NextItemTop(int index, int top) const override {
    return tiles_->IsLastInRow(index) ? top + tiles_->GetItemLineHeight() : top;
  }
  void SizeItemPanel(int index, SItemPanel* panel) override;
  void SelectClicked(int index) override { SetSel(index, TRUE); }
  // Vertical only. The last position shows the grid's last pixel row at
  // the bottom of the page.
  void UpdateBars() override;

  SItemPanel* PanelAt(POINT pt) const override { return HitTest(pt); }
  void OnViewSize() override;
  bool OnViewKeyDown(UINT key, LPARAM lParam) override;

 private:
  void SelectQuietly(int index);

  SRefPtr<STileViewItemLocator> tiles_;
  SLayoutSize marginSize_;
};

}  // namespace ORIEL
