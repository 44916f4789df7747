// Which item shows on which row. Each item counts the rows its shown
// descendants take, so a walk steps over a whole branch at once; lookups
// start from the last row found (the anchor), which the changes of the
// tree keep right, so a lookup near the view costs the rows between.
#include "control/STreeCtrl.h"

#include <vector>

namespace ORIEL {

namespace {

// The item's ancestors and itself, by level: whether a node lies on the
// way down to the item is then a single comparison.
class TreeItemPath {
 public:
  TreeItemPath(const CSTree<tagTVITEM>& tree, HSTREEITEM item) : tree_(tree) {
    path_.resize(tree.GetItem(item).nLevel + 1);
    for (HSTREEITEM at = item; at; at = tree.GetParentItem(at)) path_[tree.GetItem(at).nLevel] = at;
  }
  bool Holds(HSTREEITEM node) const {
    const size_t level = tree_.GetItem(node).nLevel;
    return level < path_.size() && path_[level] == node;
  }

 private:
  const CSTree<tagTVITEM>& tree_;
  std::vector<HSTREEITEM> path_;
};

}  // namespace

// Rows came (delta > 0) or went below `parent`: each ancestor counts them,
// up to the first collapsed one, whose own rows do not change.
void STreeCtrl::AddShownBelow(HSTREEITEM parent, int delta) {
  for (HSTREEITEM p = parent; p && p != STVI_ROOT; p = GetParentItem(p)) {
    tagTVITEM& t = GetItem(p);
    t.nShownBelow += delta;
    if (t.bCollapsed) return;
  }
}

HSTREEITEM STreeCtrl::NextShown(HSTREEITEM item) const {
  if (!GetItem(item).bCollapsed)
    if (HSTREEITEM child = GetChildItem(item)) return child;
  return NextAfterBranch(item);
}

// The first item after the item's whole branch.
HSTREEITEM STreeCtrl::NextAfterBranch(HSTREEITEM item) const {
  for (HSTREEITEM up = item; up; up = GetParentItem(up))
    if (HSTREEITEM next = GetNextSiblingItem(up)) return next;
  return 0;
}

void STreeCtrl::StepBack(HSTREEITEM& at, int& r) const {
  if (HSTREEITEM prev = GetPrevSiblingItem(at)) {
    at = prev;
    r -= SpanOf(GetItem(prev));
  } else {
    at = GetParentItem(at);
    r -= 1;
  }
}

void STreeCtrl::StepForward(HSTREEITEM& at, int& r, bool into) const {
  if (into) {
    at = GetChildItem(at);
    r += 1;
  } else {
    r += SpanOf(GetItem(at));
    at = NextAfterBranch(at);
  }
}

// Whether `a` and its whole branch come before `b`. Under their common
// parent the two branches are siblings: walking from each both ways,
// meeting the other or an end of the list first decides, so neighbours,
// and an item near either end of its list, are placed at once.
bool STreeCtrl::ComesBefore(HSTREEITEM a, HSTREEITEM b) const {
  int la = GetItem(a).nLevel, lb = GetItem(b).nLevel;
  for (; la > lb; --la) a = GetParentItem(a);
  for (; lb > la; --lb) b = GetParentItem(b);
  if (a == b) return false;  // one holds the other
  while (GetParentItem(a) != GetParentItem(b)) {
    a = GetParentItem(a);
    b = GetParentItem(b);
  }
  for (HSTREEITEM aNext = a, aPrev = a, bNext = b, bPrev = b;;) {
    aNext = GetNextSiblingItem(aNext);
    if (aNext == b) return true;
    if (!aNext) return false;
    aPrev = GetPrevSiblingItem(aPrev);
    if (aPrev == b) return false;
    if (!aPrev) return true;
    bNext = GetNextSiblingItem(bNext);
    if (bNext == a) return false;
    if (!bNext) return true;
    bPrev = GetPrevSiblingItem(bPrev);
    if (bPrev == a) return true;
    if (!bPrev) return false;
  }
}

HSTREEITEM STreeCtrl::ItemAtRow(int row) const {
  if (row < 0 || row >= visibleRows_) return 0;
  HSTREEITEM at = anchor_ ? anchor_ : GetRootItem();
  int r = anchor_ ? anchorRow_ : 0;
  // Back to a branch that starts at or above the row...
  while (r > row) StepBack(at, r);
  // ...then down: over the branches that end above it, into the one that
  // holds it.
  while (r < row) StepForward(at, r, row < r + SpanOf(GetItem(at)));
  anchor_ = at;
  anchorRow_ = r;
  return at;
}

int STreeCtrl::RowOf(HSTREEITEM item) const {
  if (!item || item == STVI_ROOT || !GetItem(item).bVisible) return -1;
  HSTREEITEM at = anchor_ ? anchor_ : GetRootItem();
  int r = anchor_ ? anchorRow_ : 0;
  const TreeItemPath path(*this, item);
  // Above the anchor: back to a branch on the way down to the item.
  if (at != item && (ComesBefore(item, at) || InSubtree(at, item))) {
    while (!path.Holds(at)) StepBack(at, r);
  }
  while (at != item) StepForward(at, r, path.Holds(at));
  anchor_ = at;
  anchorRow_ = r;
  return r;
}

// The item's row when it is among the rows in view, else -1: the walk
// goes no further than the view.
int STreeCtrl::RowOnScreen(HSTREEITEM item) const {
  if (!item || item == STVI_ROOT || !GetItem(item).bVisible) return -1;
  const RECT client = ClientRect();
  const int first = GetViewOrigin().y / itemHeight_;
  const int rows = (client.bottom - client.top) / itemHeight_ + 2;
  HSTREEITEM at = ItemAtRow(first);
  for (int i = 0; at && i < rows; ++i, at = NextShown(at))
    if (at == item) return first + i;
  return -1;
}

// A shown item's branch is about to open or close: the anchor's row moves
// with the rows above it, and an anchor about to be hidden gives way to the
// item.
void STreeCtrl::AnchorBeforeToggle(HSTREEITEM item, bool collapse) {
  const tagTVITEM& t = GetItem(item);
  if (!anchor_ || anchor_ == item || !t.bVisible) return;
  if (InSubtree(anchor_, item)) {
    if (collapse) RowOf(item);
  } else if (ComesBefore(item, anchor_)) {
    anchorRow_ += collapse ? -t.nShownBelow : t.nShownBelow;
  }
}

// A shown item's branch is about to go: an anchor inside it moves to the
// row before it (none before the first row).
void STreeCtrl::AnchorBeforeRemoval(HSTREEITEM item) {
  const tagTVITEM& t = GetItem(item);
  if (!anchor_ || !t.bVisible) return;
  if (!InSubtree(anchor_, item)) {
    if (ComesBefore(item, anchor_)) anchorRow_ -= SpanOf(t);
    return;
  }
  const int row = RowOf(item);
  if (HSTREEITEM prev = GetPrevSiblingItem(item)) {
    anchor_ = prev;
    anchorRow_ = row - SpanOf(GetItem(prev));
  } else if (HSTREEITEM parent = GetParentItem(item)) {
    anchor_ = parent;
    anchorRow_ = row - 1;
  } else {
    anchor_ = 0;
    anchorRow_ = 0;
  }
}

}  // namespace ORIEL
