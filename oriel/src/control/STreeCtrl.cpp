/*
 * Keeps a tree of items and shows the open part of it as rows of equal height. Inserting, removing
 * and expanding items update running totals (visibleRows_, the counted widths in shownWidths_, the
 * rows below each item and the anchor row), and RenewViewSize turns these into the scroll size
 * without walking the tree. Position and row are converted both ways by HitTest, GetItemRect and
 * EnsureVisible. A check set on an item spreads down its subtree and is then summed up through its
 * ancestors.
 */
#include "control/STreeCtrl.h"

#include <algorithm>
#include <vector>

#include "control/SControlPaint.h"
#include "core/SApplication.h"
#include "crt/qsort_s.h"
#include "res.mgr/SResProviderMgr.h"
#include "res.mgr/SSkinPool.h"

namespace ORIEL {

namespace {

ISkinObj* SystemSkin(const wchar_t* name) {
  SSkinPoolMgr* skins = SSkinPoolMgr::getSingletonPtr();
  return skins ? skins->GetSkin(SStringW(name), 100) : nullptr;
}

// Anything but "0" and "false", in whatever case, counts as true, an empty value included.
bool ParseBool(const SStringW& v) { return !(v == L"0" || v.CompareNoCase(L"false") == 0); }

}  // namespace

STreeCtrl::STreeCtrl() {
  toggleSkin_ = SystemSkin(L"_skin.sys.tree.toggle");
  checkSkin_ = SystemSkin(L"_skin.sys.tree.checkbox");
  linesSkin_ = SystemSkin(L"_skin.sys.tree.lines");
  GetEventSet()->AddEvent(EventTCSelChanging::EventID, EventTCSelChanging::EventName());
  GetEventSet()->AddEvent(EventTCSelChanged::EventID, EventTCSelChanged::EventName());
  GetEventSet()->AddEvent(EventTCExpand::EventID, EventTCExpand::EventName());
  GetEventSet()->AddEvent(EventTCCheckState::EventID, EventTCCheckState::EventName());
  GetEventSet()->AddEvent(EventTCDbClick::EventID, EventTCDbClick::EventName());
}

STreeCtrl::~STreeCtrl() = default;

HRESULT STreeCtrl::ApplyAttribute(const SStringW& name, const SStringW& value, BOOL loading) {
  HRESULT hr = S_FALSE;
  // An empty colour leaves the target alone and makes the attribute fail with E_FAIL.
  auto color = [&](COLORREF& target) {
    if (value.IsEmpty()) return false;
    target = SResProviderMgr::LookupNamedColor(value);
    return true;
  };
  // The skin is looked up at the present scale, and hr becomes S_OK where numbers and colours keep
  // S_FALSE.
  auto skin = [&](ISkinObj*& target) {
    SSkinPoolMgr* skins = SSkinPoolMgr::getSingletonPtr();
    target = skins ? skins->GetSkin(value, GetScale()) : nullptr;
    hr = S_OK;
  };
  // An itemHeight below 1 is raised to 1, since HitTest and OnPaint divide by it.
  if (AttrNameIs(name, L"indent")) indent_ = ParseAttrInt(value);
  else if (AttrNameIs(name, L"itemHeight")) itemHeight_ = std::max(ParseAttrInt(value), 1);
  else if (AttrNameIs(name, L"itemMargin")) itemMargin_ = ParseAttrInt(value);
  else if (AttrNameIs(name, L"checkBox")) checkBox_ = ParseAttrInt(value);
  else if (AttrNameIs(name, L"rightClickSel")) rightClickSel_ = ParseAttrInt(value);
  else if (AttrNameIs(name, L"itemBkgndSkin")) skin(itemBkgndSkin_);
  else if (AttrNameIs(name, L"itemSelSkin")) skin(itemSelSkin_);
  else if (AttrNameIs(name, L"toggleSkin")) skin(toggleSkin_);
  else if (AttrNameIs(name, L"iconSkin")) skin(iconSkin_);
  else if (AttrNameIs(name, L"checkSkin")) skin(checkSkin_);
  else if (AttrNameIs(name, L"colorItemBkgnd")) {
    if (!color(colorItemBkgnd_)) return E_FAIL;
  } else if (AttrNameIs(name, L"colorItemSelBkgnd")) {
    if (!color(colorItemSelBkgnd_)) return E_FAIL;
  } else if (AttrNameIs(name, L"colorItemText")) {
    if (!color(colorItemText_)) return E_FAIL;
  } else if (AttrNameIs(name, L"colorItemSelText")) {
    if (!color(colorItemSelText_)) return E_FAIL;
  } else if (AttrNameIs(name, L"hasLines")) hasLines_ = ParseBool(value);
  else return SScrollView::ApplyAttribute(name, value, loading);
  return FinishAttribute(name, value, loading, hr);
}

BOOL STreeCtrl::CreateChildren(pugi::xml_node element) {
  if (!element) return FALSE;
  RemoveAllItems();
  // The layout has to be ready before items are loaded, because each item's width starts from
  // partsRight_.
  ItemLayout();
  LoadBranch(STVI_ROOT, XmlChild(element, L"item"));
  return TRUE;
}

// Walks one level of siblings and calls itself for the children, passing over nodes that are not
// item elements. If an insert fails, its whole branch is skipped.
void STreeCtrl::LoadBranch(HSTREEITEM parent, pugi::xml_node node) {
  for (; node; node = node.next_sibling()) {
    if (node.type() != pugi::node_element || !XmlNameIs(node.name(), L"item")) continue;
    const HSTREEITEM item = InsertItem(node, parent);
    if (!item) continue;
    if (pugi::xml_node child = XmlChild(node, L"item")) {
      LoadBranch(item, child);
      pugi::xml_attribute expand = XmlAttr(node, L"expand");
      // Done after the children are loaded because Expand refuses an item without any. A missing
      // expand attribute means open.
      Expand(item, !expand || ParseBool(XmlValue(expand)) ? TVE_EXPAND : TVE_COLLAPSE);
    }
  }
}

// Attributes that are absent leave the item's own defaults in place; data is read as an unsigned
// decimal number.
void STreeCtrl::LoadItemAttribute(pugi::xml_node element, tagTVITEM& item) {
  for (pugi::xml_attribute a = element.first_attribute(); a; a = a.next_attribute()) {
    const SStringW name = XmlText(a.name());
    if (name == L"text") item.strText = XmlValue(a);
    else if (name == L"img") item.nImage = ParseAttrInt(XmlValue(a));
    else if (name == L"selImg") item.nSelectedImage = ParseAttrInt(XmlValue(a));
    else if (name == L"data") item.lParam = static_cast<LPARAM>(wcstoul(XmlValue(a).c_str(), nullptr, 10));
  }
}

// The parts of a row left to right, each centred in the row's height.
void STreeCtrl::ItemLayout() {
  parts_ = 0;
  int x = 0;
  auto place = [&](RECT& rc, SIZE size, UINT bit) {
    // With a row height of 20, a 16 by 16 toggle gets top 2 and spans x 0 to 16, and the next part
    // starts at 16.
    const int top = (itemHeight_ - size.cy) / 2;
    rc = RECT{x, top, x + size.cx, top + size.cy};
    x = rc.right;
    parts_ |= bit;
  };
  toggleRect_ = checkRect_ = iconRect_ = RECT{0, 0, 0, 0};
  // With lines on, the toggle is part of the connector picture, so its cell is a square of indent_
  // and not the size of the toggle skin.
  if (hasLines_) place(toggleRect_, SIZE{indent_, indent_}, kHasToggle);
  else if (toggleSkin_) place(toggleRect_, toggleSkin_->NaturalSize(), kHasToggle);
  if (checkBox_ && checkSkin_) place(checkRect_, checkSkin_->NaturalSize(), kHasCheck);
  if (iconSkin_) place(iconRect_, iconSkin_->NaturalSize(), kHasIcon);
  partsRight_ = x;
}

// Measures the text on a throwaway 1 by 1 target carrying the view's paint state. Parts ending at
// 32, a margin of 2 and text 50 wide give 86; without an application or target the text counts as
// 0.
void STreeCtrl::CalcItemContentWidth(tagTVITEM& item) {
  IRenderTarget* rt = nullptr;
  SIZE size{0, 0};
  if (SApplication* app = SApplication::getSingletonPtr()) {
    app->GetRenderFactory()->CreateRenderTarget(&rt, 1, 1);
    if (rt) {
      const SPaintState saved = ApplyPaintState(this, rt);
      rt->MeasureText(item.strText.c_str(), item.strText.GetLength(), &size);
      RestorePaintState(rt, saved);
      rt->Release();
    }
  }
  item.nContentWidth = partsRight_ + 2 * itemMargin_ + size.cx;
}

// --- items --------------------------------------------------------------

HSTREEITEM STreeCtrl::InsertItem(const SStringW& text, int image, int selImage, LPARAM data, HSTREEITEM parent,
                                 HSTREEITEM after, BOOL ensureVisible) {
  tagTVITEM item;
  item.strText = text;
  item.nImage = image;
  item.nSelectedImage = selImage;
  item.lParam = data;
  // `after` must be a child of `parent`. Top-level items report parent 0 although callers pass
  // STVI_ROOT, hence the two comparisons.
  if (after != STVI_FIRST && after != STVI_LAST) {
    const HSTREEITEM owner = GetParentItem(after);
    if (!after || (parent == STVI_ROOT ? owner != 0 : owner != parent)) return 0;
  }
  if (parent != STVI_ROOT) {
    if (!parent) return 0;
    tagTVITEM& p = GetItem(parent);
    item.nLevel = p.nLevel + 1;
    // A child of a closed or hidden parent starts hidden and stays out of the row and width totals
    // until it is shown.
    if (p.bCollapsed || !p.bVisible) item.bVisible = FALSE;
    // The first child turns a leaf into a parent, which may change its width, so the parent is
    // measured again.
    if (!p.bHasChildren) {
      p.bHasChildren = TRUE;
      ReweighItem(parent);
    }
  }
  CalcItemContentWidth(item);
  const HSTREEITEM h = CSTree<tagTVITEM>::InsertItem(item, parent, after);
  if (!h) return 0;
  GetItem(h).hItem = h;
  AddShownBelow(parent, 1);
  // anchorRow_ must stay the row of anchor_, so a shown item inserted before it moves it down by
  // one.
  if (item.bVisible && anchor_ && ComesBefore(h, anchor_)) ++anchorRow_;
  OnInsertItem(h);
  // A new unchecked child makes a checked parent partly checked.
  if (checkBox_ && parent != STVI_ROOT) PropagateUp(h, 0);
  if (item.bVisible) {
    ++visibleRows_;
    CountShownWidth(GetItem(h));
    RenewViewSize();
    Invalidate();
  }
  if (ensureVisible) EnsureVisible(h);
  return h;
}

HSTREEITEM STreeCtrl::InsertItem(pugi::xml_node element, HSTREEITEM parent, HSTREEITEM after, BOOL ensureVisible) {
  tagTVITEM attrs;
  LoadItemAttribute(element, attrs);
  return InsertItem(attrs.strText, attrs.nImage, attrs.nSelectedImage, attrs.lParam, parent, after, ensureVisible);
}

// The item itself counts as inside its own subtree; a zero handle is inside none.
bool STreeCtrl::InSubtree(HSTREEITEM item, HSTREEITEM top) const {
  for (HSTREEITEM at = item; at; at = GetParentItem(at))
    if (at == top) return true;
  return false;
}

// Anchor, row and width totals are corrected while the item is still linked, because they are
// worked out from its place and its children. For a shown, open item with 3 shown descendants,
// ShowChildren takes off 3 rows and the decrement near the end takes off the item's own.
BOOL STreeCtrl::RemoveItem(HSTREEITEM item) {
  if (!item || item == STVI_ROOT) return FALSE;
  tagTVITEM& t = GetItem(item);
  const bool visible = t.bVisible;
  AnchorBeforeRemoval(item);
  AddShownBelow(GetParentItem(item), -SpanOf(t));
  if (visible && !t.bCollapsed) ShowChildren(item, false);
  UncountShownWidth(t);
  // Handles into the branch must be dropped before EraseNode destroys it. The selection is cleared
  // without raising an event.
  if (InSubtree(selected_, item)) selected_ = 0;
  if (InSubtree(hover_, item)) hover_ = 0;
  if (InSubtree(captured_, item)) captured_ = 0;
  // Read before the erase, as the item's links are gone afterwards.
  const HSTREEITEM parent = GetParentItem(item);
  EraseNode(item);
  if (parent) {
    tagTVITEM& p = GetItem(parent);
    if (!GetChildItem(parent)) {
      p.bHasChildren = FALSE;
      // A parent with no children left is marked open, so a child added later is not hidden by the
      // old collapsed state.
      p.bCollapsed = FALSE;
      ReweighItem(parent);
    } else if (checkBox_) {
      // The checks above the removed item are worked out again from the children that remain.
      PropagateUp(GetChildItem(parent), GetItem(GetChildItem(parent)).nCheckBoxValue);
    }
  }
  // A parent left without children may have changed width, shown or not.
  if (visible) --visibleRows_;
  RenewViewSize();
  if (visible) Invalidate();
  return TRUE;
}

void STreeCtrl::RemoveAllItems() {
  DeleteAllItems();
  selected_ = hover_ = captured_ = anchor_ = 0;
  anchorRow_ = 0;
  visibleRows_ = 0;
  maxWidth_ = 0;
  shownWidths_.clear();
  SetViewSize(SIZE{0, 0});
  SetViewOrigin(POINT{0, 0});
}

// Must be called only when the shown state really changes, since each visit adds or takes off a
// row. It does not go below a closed child, whose descendants stay hidden either way.
void STreeCtrl::ShowChildren(HSTREEITEM item, bool show) {
  for (HSTREEITEM c = GetChildItem(item); c; c = GetNextSiblingItem(c)) {
    tagTVITEM& t = GetItem(c);
    t.bVisible = show;
    visibleRows_ += show ? 1 : -1;
    if (show) CountShownWidth(t);
    else UncountShownWidth(t);
    if (!t.bCollapsed) ShowChildren(c, show);
  }
}

// shownWidths_ maps a width to the number of shown items having it, and nShownWidth below 0 means
// not counted. Widths 80, 80 and 120 are held as 80 twice and 120 once, so removing the 120 leaves
// 80 as the widest.
void STreeCtrl::CountShownWidth(tagTVITEM& item) {
  if (item.nShownWidth >= 0) return;
  item.nShownWidth = std::max(GetItemWidth(item), 0);
  ++shownWidths_[item.nShownWidth];
}

void STreeCtrl::UncountShownWidth(tagTVITEM& item) {
  if (item.nShownWidth < 0) return;
  // Takes out the width the item was counted with, which may differ from its present one.
  auto it = shownWidths_.find(item.nShownWidth);
  if (it != shownWidths_.end() && --it->second == 0) shownWidths_.erase(it);
  item.nShownWidth = -1;
}

// After the item's content changed: its width measured again, and counted
// again when it is shown.
void STreeCtrl::ReweighItem(HSTREEITEM item) {
  tagTVITEM& t = GetItem(item);
  UncountShownWidth(t);
  CalcItemContentWidth(t);
  if (t.bVisible) CountShownWidth(t);
}

void STreeCtrl::RenewViewSize() {
  // The map is ordered by width, so its last key is the widest shown row.
  maxWidth_ = shownWidths_.empty() ? 0 : shownWidths_.rbegin()->first;
  SetViewSize(SIZE{maxWidth_, itemHeight_ * visibleRows_});
}

// Any code other than TVE_COLLAPSE and TVE_EXPAND toggles. An item without children, or already in
// the wanted state, gives FALSE and raises no event.
BOOL STreeCtrl::Expand(HSTREEITEM item, UINT code) {
  if (!item || item == STVI_ROOT || !GetChildItem(item)) return FALSE;
  tagTVITEM& t = GetItem(item);
  const BOOL collapse = code == TVE_COLLAPSE ? TRUE : code == TVE_EXPAND ? FALSE : !t.bCollapsed;
  if (collapse == t.bCollapsed) return FALSE;
  // The anchor is adjusted before bCollapsed changes, while the rows are still in their old order.
  AnchorBeforeToggle(item, collapse);
  AddShownBelow(GetParentItem(item), collapse ? -t.nShownBelow : t.nShownBelow);
  t.bCollapsed = collapse;
  // Under a hidden item only the flag changes; its children are shown once the ancestors are
  // opened.
  if (t.bVisible) ShowChildren(item, !collapse);
  EventTCExpand e(this);
  e.hItem = item;
  e.bCollapsed = collapse;
  // A handler finds the new flags and totals here, but the view size is renewed only afterwards.
  RaiseEvent(&e);
  RenewViewSize();
  Invalidate();
  return TRUE;
}

BOOL STreeCtrl::EnsureVisible(HSTREEITEM item) {
  if (!item || item == STVI_ROOT) return FALSE;
  if (!GetItem(item).bVisible) {
    std::vector<HSTREEITEM> closed;
    for (HSTREEITEM p = GetParentItem(item); p; p = GetParentItem(p))
      if (GetItem(p).bCollapsed) closed.push_back(p);
    // The list runs from the nearest ancestor upwards, so it is taken in reverse to open the
    // outermost first; each later Expand then acts on a shown item.
    for (auto it = closed.rbegin(); it != closed.rend(); ++it) Expand(*it, TVE_EXPAND);
  }
  const int y = RowOf(item) * itemHeight_;
  const RECT client = ClientRect();
  POINT origin = GetViewOrigin();
  // Moves the origin just enough: row 12 at height 20 ends at 260, so a client height of 200 with
  // origin 0 scrolls to 60.
  if (y + itemHeight_ > origin.y + (client.bottom - client.top))
    origin.y = y + itemHeight_ - (client.bottom - client.top);
  else if (y >= origin.y) return TRUE;
  else origin.y = y;
  SetViewOrigin(origin);
  return TRUE;
}

// The changing event can cancel before anything is altered; the changed event comes once selected_
// holds the new item. Selecting the same item again still raises both, and a zero handle is
// refused, so this cannot clear the selection.
BOOL STreeCtrl::SelectItem(HSTREEITEM item, BOOL ensureVisible) {
  if (!item) return FALSE;
  EventTCSelChanging changing(this);
  changing.hOldSel = selected_;
  changing.hNewSel = item;
  RaiseEvent(&changing);
  if (changing.bCancel) return FALSE;
  if (ensureVisible) EnsureVisible(item);
  const HSTREEITEM old = selected_;
  selected_ = item;
  EventTCSelChanged changed(this);
  changed.hOldSel = old;
  changed.hNewSel = item;
  RaiseEvent(&changed);
  RedrawItem(old);
  RedrawItem(item);
  return TRUE;
}

// Steps through the whole tree, closed branches included: first child, else the next sibling of
// the item or of its nearest ancestor that has one.
HSTREEITEM STreeCtrl::GetNextItem(HSTREEITEM item) const {
  if (!item) return 0;
  if (HSTREEITEM c = GetChildItem(item)) return c;
  for (HSTREEITEM up = item; up; up = GetParentItem(up))
    if (HSTREEITEM n = GetNextSiblingItem(up)) return n;
  return 0;
}

BOOL STreeCtrl::ItemHasChildren(HSTREEITEM item) const {
  if (item == STVI_ROOT) return GetRootItem() != 0;
  return item && GetChildItem(item) != 0;
}

int STreeCtrl::GetChildrenCount(HSTREEITEM item) const {
  int n = 0;
  for (HSTREEITEM c = GetChildItem(item); c; c = GetNextSiblingItem(c)) ++n;
  return n;
}

BOOL STreeCtrl::SetItemText(HSTREEITEM item, const SStringW& text) {
  if (!item) return FALSE;
  GetItem(item).strText = text;
  ReweighItem(item);
  // The width of a hidden item is not in the totals, so the view size needs no renewal.
  if (GetItem(item).bVisible) RenewViewSize();
  RedrawItem(item);
  return TRUE;
}

BOOL STreeCtrl::GetItemImage(HSTREEITEM item, int* image, int* selImage) const {
  if (!item) return FALSE;
  if (image) *image = GetItem(item).nImage;
  if (selImage) *selImage = GetItem(item).nSelectedImage;
  return TRUE;
}

BOOL STreeCtrl::SetItemImage(HSTREEITEM item, int image, int selImage) {
  if (!item) return FALSE;
  GetItem(item).nImage = image;
  GetItem(item).nSelectedImage = selImage;
  RedrawItem(item);
  return TRUE;
}

BOOL STreeCtrl::SetItemData(HSTREEITEM item, LPARAM data) {
  if (!item) return FALSE;
  GetItem(item).lParam = data;
  return TRUE;
}

// Gives the widest of the item and its open descendants; a closed item stands for itself alone.
int STreeCtrl::GetMaxItemWidth(HSTREEITEM item) const {
  int widest = GetItemWidth(GetItem(item));
  if (GetItem(item).bCollapsed) return widest;
  for (HSTREEITEM c = GetChildItem(item); c; c = GetNextSiblingItem(c)) widest = std::max(widest, GetMaxItemWidth(c));
  return widest;
}

int STreeCtrl::GetMaxItemWidth() const {
  int widest = 0;
  for (HSTREEITEM c = GetRootItem(); c; c = GetNextSiblingItem(c)) widest = std::max(widest, GetMaxItemWidth(c));
  return widest;
}

// --- checks -------------------------------------------------------------

BOOL STreeCtrl::GetCheckState(HSTREEITEM item) const {
  // A partly checked item, value 2, also reports TRUE.
  return checkBox_ && item && GetItem(item).nCheckBoxValue != 0 ? TRUE : FALSE;
}

void STreeCtrl::SetSubtreeCheck(HSTREEITEM item, int value) {
  GetItem(item).nCheckBoxValue = value;
  for (HSTREEITEM c = GetChildItem(item); c; c = GetNextSiblingItem(c)) SetSubtreeCheck(c, value);
}

// Each ancestor of `from` takes its children's common value, or partly
// checked when they differ; `value` is what `from` holds now.
void STreeCtrl::PropagateUp(HSTREEITEM from, int value) {
  (void)value;
  for (HSTREEITEM p = GetParentItem(from); p; p = GetParentItem(p)) {
    int common = -1;
    for (HSTREEITEM c = GetChildItem(p); c; c = GetNextSiblingItem(c)) {
      const int v = GetItem(c).nCheckBoxValue;
      // Once the children differ the result stays 2: values 1, 1 give 1, while 1, 0, 1 give 2.
      common = common == -1 || common == v ? v : 2;
    }
    GetItem(p).nCheckBoxValue = common == -1 ? 0 : common;
  }
}

BOOL STreeCtrl::SetCheckState(HSTREEITEM item, BOOL checked) {
  if (!checkBox_ || !item) return FALSE;
  SetSubtreeCheck(item, checked ? 1 : 0);
  PropagateUp(item, checked ? 1 : 0);
  // Rows above and below the item may have changed too, so the whole view is redrawn. No check
  // event is raised here.
  Invalidate();
  return TRUE;
}

// --- geometry -----------------------------------------------------------

BOOL STreeCtrl::GetItemRect(HSTREEITEM item, RECT* rc) const {
  if (!item || !rc) return FALSE;
  const int row = RowOnScreen(item);
  if (row < 0) return FALSE;
  const RECT client = ClientRect();
  const POINT origin = GetViewOrigin();
  RECT r{indent_ * GetItem(item).nLevel, 0, client.right - client.left, itemHeight_};
  OffsetRect(&r, client.left - origin.x, client.top + row * itemHeight_ - origin.y);
  RECT meet;
  if (!IntersectRect(&meet, &r, &client)) return FALSE;
  *rc = r;
  return TRUE;
}

// On a hit, pt is rewritten relative to the row and the item's indent, as PartAt expects; on a
// miss it is unchanged. With origin 50 and row height 20, y 35 in a client area starting at 0
// becomes 85: row 4, pt.y 5.
HSTREEITEM STreeCtrl::HitTest(POINT& pt) const {
  const RECT client = ClientRect();
  const POINT origin = GetViewOrigin();
  const int y = pt.y - client.top + origin.y;
  if (y < 0 || pt.y < client.top) return 0;
  const int row = y / itemHeight_;
  const HSTREEITEM item = ItemAtRow(row);
  if (!item) return 0;
  pt.x -= client.left - origin.x + indent_ * GetItem(item).nLevel;
  pt.y = y - row * itemHeight_;
  return item;
}

// qsort_s orders the child handles; the tree links them again.
BOOL STreeCtrl::SortChildren(HSTREEITEM item, CompareFunc compare, void* context) {
  if (!item || !compare) return FALSE;
  hover_ = captured_ = anchor_ = 0;
  anchorRow_ = 0;  // the rows are in a new order
  SortBelow(item, compare, context);
  Invalidate();
  return TRUE;
}

void STreeCtrl::SortBelow(HSTREEITEM item, CompareFunc compare, void* context) {
  // The handles are copied into an array for sorting, so compare receives pointers to handles, not
  // the handles themselves.
  std::vector<HSTREEITEM> children;
  for (HSTREEITEM c = GetChildItem(item); c; c = GetNextSiblingItem(c)) children.push_back(c);
  if (children.size() >= 2) {
    qsort_s(children.data(), children.size(), sizeof(HSTREEITEM), compare, context);
    RelinkChildren(item, children.data(), children.size());
  }
  for (HSTREEITEM c : children)
    if (GetChildrenCount(c) >= 2) SortBelow(c, compare, context);
}

// Paging only scrolls the view; the selection stays where it is.
void STreeCtrl::PageUp() { HandleScrollCode(true, SB_PAGEUP, 0); }
void STreeCtrl::PageDown() { HandleScrollCode(true, SB_PAGEDOWN, 0); }

void STreeCtrl::OnDestroy() {
  RemoveAllItems();
  SScrollView::OnDestroy();
}

}  // namespace ORIEL
