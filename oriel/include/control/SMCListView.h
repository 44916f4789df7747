// The multi-column list: a header of column titles across the top and,
// below it, one item panel per visible row, its cells placed under the
// columns. Rows come from an adapter; only the rows on screen have panels,
// idle panels wait in one bin per view type. The header's clicks ask the
// adapter to sort; moving or resizing a column re-places the cells.
#pragma once

#include "control/SAdapterBase.h"
#include "control/SHeaderCtrl.h"
#include "control/SItemPanel.h"
#include "control/SIndexedItemView.h"
#include "control/SListView.h"
#include "control/SListViewItemLocator.h"
#include "control/SMcListParts.h"
#include "control/SPanel.h"

namespace ORIEL {

// The view's observer of its adapter.
using SMCListViewDataSetObserver = SIndexedItemViewObserver;

class SMCListView : public SIndexedItemView {
  SOBJ_CLASS(SMCListView, SIndexedItemView, L"mclistview", kObjWindow)

 public:
  static LPCWSTR BaseClassName() { return L"div"; }

  SMCListView();

  HRESULT ApplyAttribute(const SStringW& name, const SStringW& value, BOOL loading) override;
  using SIndexedItemView::ApplyAttribute;
  // Without a child header the view stays inert: it takes no adapter.
  BOOL CreateChildren(pugi::xml_node element) override;

  BOOL SetAdapter(IMcAdapter* adapter);
  IMcAdapter* GetAdapter() const { return static_cast<IMcAdapter*>(adapter_.get()); }
  SHeaderCtrl* GetHeaderCtrl() const { return header_; }

  int InsertColumn(int index, const SStringW& text, int widthPx, ULONG_PTR data = 0);
  void DeleteColumn(int index);
  void SetSel(int index, BOOL notify = FALSE);
  int GetSel() const { return selected_; }
  SItemPanel* GetItemPanel(int index) const { return ItemPanel(index); }
  // The panel under a point in host coordinates; the point becomes the
  // panel's own.
  SItemPanel* HitTest(POINT& pt) const { return HitVisible(pt); }
  void UpdateItem(int index) { RebindItem(index); }
  // The rows' area: the client rectangle below the header strip.
  RECT GetListRect() const;
  int GetHeaderHeight() const { return headerHeight_.ToPixels(GetScale()); }

  // The header shows the columns the adapter shows.
  void OnDataChanged() override;

 protected:
  // A row spans the header's columns below the header, scrolled both ways.
  RECT ItemRect(int index) const override { return RowRect(index); }
  RECT ItemsArea() const override { return GetListRect(); }
  int RowWidth() const override { return header_ ? header_->GetTotalWidth() : 0; }
  void OnItemPanelLaidOut(int index, SItemPanel* panel) override { PlaceCells(panel, locator_->GetHeightOf(index)); }
  void SelectClicked(int index) override { SetSel(index, TRUE); }
  void UpdateBars() override;
  void OnHorizontalScroll() override { PlaceHeader(); }

  // Only rows in the rows' area, never under the header.
  SItemPanel* PanelAt(POINT pt) const override;
  void OnViewSize() override;
  bool OnViewKeyDown(UINT key, LPARAM lParam) override;
  // A press beside the rows clears the selection, with events.
  void OnPressOnNothing() override { SetSel(-1, TRUE); }

 private:
  RECT RowRect(int index) const;
  void PlaceHeader();
  void PlaceCells(SItemPanel* panel, int height);
  bool OnHeaderClick(EventArgs* e);
  bool OnHeaderResizeOrSwap(EventArgs* e);
  void SelectWithNotify(int index);

  SHeaderCtrl* header_ = nullptr;
  SLayoutSize headerHeight_{25.f, SLayoutSize::dp};
  int hotTrack_ = 0;
};

}  // namespace ORIEL
