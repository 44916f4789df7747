// A tree of items kept in a vector, as a tree view adapter: handles are
// vector indices, 0 none; the root sits at index 0 under its own handle.
#pragma once

#include <algorithm>
#include <vector>

#include "control/STreeViewItemLocator.h"
#include "core/SWnd.h"

namespace ORIEL {

// Answers the navigation calls from each node's parent, children and place, so a test can build
// any shape with Add. Add and RemoveLeaf tell no observer: once an adapter is in use, the caller
// must report the change, through NotifyBranchChanged or directly. ExpandItem notifies by itself.
// The nodes live in one growing vector, so a Node reference may dangle after the next Add.
class FakeTree : public TObjRefImpl<ITvAdapter> {
 public:
  ~FakeTree() override {
    for (ITvDataSetObserver* o : observers_) o->Release();
  }
  struct Node {
    HSTREEITEM parent = ITEM_NULL;
    std::vector<HSTREEITEM> children;
    size_t place = 0;  // index among the parent's children
    // Open from the start, leaves too, so a new item shows as soon as its ancestors are open.
    bool expanded = true;
    int values[kValueCount] = {};
  };

  FakeTree() { nodes_.emplace_back(); }  // the root
  HSTREEITEM Add(HSTREEITEM parent) {
    Node n;
    n.parent = parent;
    n.place = At(parent).children.size();
    nodes_.push_back(n);
    const HSTREEITEM h = nodes_.size() - 1;
    // The parent is looked up again because push_back may have moved the nodes.
    At(parent).children.push_back(h);
    return h;
  }
  // Takes a leaf out of its parent (the node stays, unreachable).
  void RemoveLeaf(HSTREEITEM item) {
    Node& parent = At(At(item).parent);
    parent.children.erase(parent.children.begin() + At(item).place);
    // Later siblings move up, so places are counted anew: with children 2, 3 and 4, taking out 3
    // leaves 4 at place 1. The sibling lookups index by place and would go wrong otherwise.
    for (size_t i = 0; i < parent.children.size(); ++i) At(parent.children[i]).place = i;
    At(item).parent = ITEM_NULL;
  }
  // Index 0 answers for ITEM_ROOT and for handle 0. Other handles are not range checked and must
  // come from Add.
  Node& At(HSTREEITEM h) { return nodes_[h == ITEM_ROOT ? 0 : h]; }
  const Node& At(HSTREEITEM h) const { return nodes_[h == ITEM_ROOT ? 0 : h]; }
  // Counts the root and removed nodes as well, so handles run from 1 to Size() - 1.
  size_t Size() const { return nodes_.size(); }

  void RegisterObserver(ITvDataSetObserver* o) override {
    o->AddRef();
    observers_.push_back(o);
  }
  void UnregisterObserver(ITvDataSetObserver* o) override {
    // Gives back the reference RegisterObserver took; an observer that is not in the list is left
    // alone.
    auto it = std::find(observers_.begin(), observers_.end(), o);
    if (it == observers_.end()) return;
    observers_.erase(it);
    o->Release();
  }
  void NotifyBranchChanged(HSTREEITEM item) {
    // Walks the list itself, so an observer must not register or unregister from inside the
    // callback.
    for (ITvDataSetObserver* o : observers_) o->OnBranchChanged(item);
  }
  int GetLayoutValue(HSTREEITEM item, int index) const override { return At(item).values[index]; }
  void SetLayoutValue(HSTREEITEM item, int index, int value) override { At(item).values[index] = value; }
  HSTREEITEM GetParentItem(HSTREEITEM item) const override {
    if (item == ITEM_ROOT) return ITEM_NULL;
    const HSTREEITEM p = At(item).parent;
    return p == 0 ? ITEM_ROOT : p;
  }
  HSTREEITEM GetFirstChildItem(HSTREEITEM item) const override {
    const auto& c = At(item).children;
    return c.empty() ? ITEM_NULL : c.front();
  }
  HSTREEITEM GetLastChildItem(HSTREEITEM item) const override {
    const auto& c = At(item).children;
    return c.empty() ? ITEM_NULL : c.back();
  }
  HSTREEITEM GetPrevSiblingItem(HSTREEITEM item) const override {
    const Node& n = At(item);
    return n.place == 0 ? ITEM_NULL : At(GetParentItem(item)).children[n.place - 1];
  }
  HSTREEITEM GetNextSiblingItem(HSTREEITEM item) const override {
    const Node& n = At(item);
    const auto& c = At(GetParentItem(item)).children;
    return n.place + 1 < c.size() ? c[n.place + 1] : ITEM_NULL;
  }
  BOOL HasChildren(HSTREEITEM item) const override { return !At(item).children.empty(); }
  BOOL IsItemVisible(HSTREEITEM item) const override {
    // Only the ancestors count: a collapsed item under open ancestors is itself visible.
    for (HSTREEITEM p = GetParentItem(item); p && p != ITEM_ROOT; p = GetParentItem(p))
      if (!At(p).expanded) return FALSE;
    return TRUE;
  }
  HSTREEITEM GetFirstVisibleItem() const override { return GetFirstChildItem(ITEM_ROOT); }
  HSTREEITEM GetLastVisibleItem() const override { return ITEM_NULL; }
  // The row above: the previous sibling's last shown descendant, else the parent.
  HSTREEITEM GetPrevVisibleItem(HSTREEITEM item) const override {
    HSTREEITEM prev = GetPrevSiblingItem(item);
    if (!prev) {
      // A first child has its parent above it. For the first top-level item that would be the
      // root, which is no row, so there is none.
      const HSTREEITEM p = GetParentItem(item);
      return p == ITEM_ROOT ? ITEM_NULL : p;
    }
    while (At(prev).expanded && !At(prev).children.empty()) prev = At(prev).children.back();
    return prev;
  }
  HSTREEITEM GetNextVisibleItem(HSTREEITEM item) const override {
    if (At(item).expanded && !At(item).children.empty()) return At(item).children.front();
    // With no open children to step into, climbs until an ancestor has a next sibling: the last
    // leaf of one branch leads to the next branch. The climb ends at the root.
    for (HSTREEITEM at = item; at && at != ITEM_ROOT; at = GetParentItem(at))
      if (HSTREEITEM next = GetNextSiblingItem(at)) return next;
    return ITEM_NULL;
  }
  void ExpandItem(HSTREEITEM item, UINT code) override {
    if (item == ITEM_ROOT || At(item).children.empty()) return;
    const bool was = At(item).expanded;
    // Any code other than TVC_TOGGLE and TVC_EXPAND collapses.
    const bool now = code == TVC_TOGGLE ? !was : code == TVC_EXPAND;
    if (was == now) return;
    // Set before the observers are told, so that they already find the new state when they ask.
    At(item).expanded = now;
    for (ITvDataSetObserver* o : observers_) o->OnBranchExpandedChanged(item, was, now);
  }
  BOOL IsItemExpanded(HSTREEITEM item) const override { return item == ITEM_ROOT || At(item).expanded; }
  void SetItemExpanded(HSTREEITEM, BOOL) override {}
  // Each row shows its handle as text in a window named "text".
  void BindItemView(HSTREEITEM item, SWindow* panel, pugi::xml_node) override {
    // A panel bound before still has its text window, which is reused for the new item.
    SWindow* text = panel->FindDescendantByName(SStringW(L"text"));
    if (!text) text = panel->CreateChildrenFromString(L"<text name='text' pos='0,0,-0,-0'/>");
    SStringW s;
    s.Format(L"item %d", static_cast<int>(item));
    if (text) text->SetText(s);
    ++binds;
  }
  int GetItemViewType(HSTREEITEM) override { return 0; }
  int GetViewTypeCount() override { return 1; }
  SIZE GetItemDesiredSize(HSTREEITEM, SWindow*, const RECT* room) override {
    // With rowWidth at 0 a row is as wide as the room offered, so room is read only then.
    return SIZE{rowWidth > 0 ? rowWidth : room->right - room->left, rowHeight};
  }
  int rowHeight = 20;
  int rowWidth = 0;
  int binds = 0;
  BOOL IsWidthMatchParent() const override { return FALSE; }
  void InitFromTemplate(pugi::xml_node) override {}

 private:
  std::vector<Node> nodes_;
  std::vector<ITvDataSetObserver*> observers_;
};

}  // namespace ORIEL
