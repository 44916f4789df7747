// The row engine of the item views that give only the items on screen a
// panel: the numbered views (lists, tiles) and the tree. Each item is a
// row known by a key (an index, a tree's item handle); the engine binds the
// rows on screen to panels, first to last, again whenever the view
// scrolls, resizes or its data changes; keeps the idle panels in one bin
// per view type; paints the shown panels inside the items' clip; finds the
// panel under a point; and lays the rows out again while measured rows
// change the content's size. A view says how its rows follow one another,
// where each lies and how its adapter binds and measures one.
#pragma once

#include <unordered_map>
#include <vector>

#include "control/SItemViewBase.h"
#include "control/SMcListParts.h"

namespace ORIEL {

class SRowEngineView : public SItemViewBase {
 public:
  // A row's key: an index, or a tree's item handle.
  using RowKey = LPARAM;

  int GetVisibleCount() const { return static_cast<int>(visible_.size()); }
  // Item panels made since the adapter was set (shown and idle).
  int GetPanelCount() const { return panelsMade_; }
  pugi::xml_node GetTemplate() const { return template_.first_child(); }

 protected:
  struct ItemInfo {
    SItemPanel* panel = nullptr;
    int viewType = 0;
  };

  // --- what a view tells the engine ------------------------------------
  // The key a panel shows, and gives it one.
  virtual RowKey KeyOf(const SItemPanel* panel) const = 0;
  virtual void SetKeyOf(SItemPanel* panel, RowKey key) const = 0;
  // False while rows cannot be placed (no locator yet).
  virtual bool CanPlaceItems() const = 0;
  // Whether a panel may ask where its row lies: by default while its row
  // is shown.
  virtual bool HasPlace(const SItemPanel* panel) const { return shownAt_.count(KeyOf(panel)) != 0; }
  // The first row at content position `position`; false for none.
  virtual bool FirstRowAt(int position, RowKey* key) const = 0;
  // The row after `key`; false after the last.
  virtual bool NextRow(RowKey key, RowKey* next) const = 0;
  // Where row `key` begins in the content, and where the row after it
  // begins once `key` is laid out from `top`.
  virtual int RowTop(RowKey key) const = 0;
  virtual int NextRowTop(RowKey key, int top) const = 0;
  // Where the content on screen ends (the scroll position and the page).
  virtual int PageBottom() const;
  virtual int RowViewType(RowKey key, DWORD state) = 0;
  virtual bool IsRowChecked(RowKey key) const = 0;
  // Where row `key` is drawn, in host coordinates, scrolled: what its
  // panel is told it occupies, where it paints and where it is hit.
  virtual RECT KeyRect(RowKey key) const = 0;
  // The area the rows paint in (and are clipped to).
  virtual RECT ItemsArea() const { return ClientRect(); }
  // Binding one row, in turn: the panel takes its size (rows of one
  // height), the adapter binds its data, the row is measured (measured
  // rows), and the panel, laid out, may place its parts.
  virtual void SizeRowPanel(RowKey, SItemPanel*) {}
  virtual void BindRowData(RowKey key, SItemPanel* panel) = 0;
  virtual void MeasureRow(RowKey, SItemPanel*) {}
  virtual void OnRowLaidOut(RowKey, SItemPanel*) {}
  // The content's size; while binding changes it, the bars follow and the
  // rows are laid out again.
  virtual SIZE ContentExtent() const = 0;
  virtual void UpdateBars() = 0;
  // After the rows are bound, and after the panels are dropped.
  virtual void OnRowsBound() {}
  // A panel was made (the engine has its click subscribed already).
  virtual void OnPanelMade(SItemPanel*) {}
  // Each panel's click.
  virtual bool OnItemClick(EventArgs* e) = 0;
  // Under each row painted, and over all rows, inside the rows' clip.
  virtual void PaintAfterRow(IRenderTarget*, const RECT&) {}
  virtual void PaintOverItems(IRenderTarget*) {}

  // --- the engine ------------------------------------------------------
  // Binds the rows on screen to panels: a row keeps the panel that showed
  // it when its view type is the same, else takes an idle one or a new
  // one; the old panels of rows no longer on screen retire first, so that
  // a jump of a whole page makes no new panels.
  void LayoutItems();
  bool OnItemQueryRect(SItemPanel* item, RECT& rc) const final;
  void OnPaint(IRenderTarget* rt) override;
  // The panel showing row `key`, null when it is not on screen.
  SItemPanel* ShownPanel(RowKey key) const;
  // The shown panel under a host point; the point becomes the panel's own.
  SItemPanel* HitVisible(POINT& pt) const;
  void ForEachPanel(const std::function<void(SItemPanel*)>& each) const override;
  // Destroys every panel, shown and idle.
  void DropPanels();
  // The bins fit the adapter's view types and the count of panels made
  // starts over.
  void ResetPanels(int viewTypeCount);
  // The template the adapter reads and binds rows from.
  void KeepTemplate(pugi::xml_node tpl);

  // The shown rows, first to last.
  std::vector<ItemInfo> visible_;
  SItemPanelBins bins_;
  SXmlDoc template_;
  int panelsMade_ = 0;
  // The rows' content is no longer valid: bound again at the next paint.
  bool rebuildOnPaint_ = false;

 private:
  // One pass of LayoutItems.
  void BindRowsOnScreen();
  // An idle panel of the view type, oldest first, else a new one.
  SItemPanel* TakePanel(int viewType);
  void BindRow(RowKey key, SItemPanel* panel, DWORD state);
  void RetireToBin(ItemInfo& info);

  // Which row each shown panel showed, for the next layout.
  std::unordered_map<RowKey, size_t> shownAt_;
};

}  // namespace ORIEL
