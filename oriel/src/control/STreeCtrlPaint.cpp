// Painting the tree: connector lines, toggles, check boxes, icons and text
// of the rows in view.
#include "control/STreeCtrl.h"

#include <algorithm>

#include "control/SControlPaint.h"

namespace ORIEL {

namespace {

// States come in groups of three (normal, hover, pushed). A skin drawn
// with two states per group (no pushed look) shows pushed as hover.
int SkinState(const ISkinObj* skin, int state) {
  const int count = skin->StateCount();
  if (state < count) return state;
  const int group = state / 3, mode = state % 3;
  if (group * 2 + 1 < count) return group * 2 + (mode ? 1 : 0);
  // If neither grouping holds the state, the last frame is used, or 0 for a skin without states.
  return std::max(count - 1, 0);
}

// The connector states, for a lines skin of four (vertical, tee, corner,
// horizontal) instead of nine.
int LinesState(const ISkinObj* skin, int state) {
  if (state < skin->StateCount()) return state;
  // A four-state skin has no toggle pictures, so an open parent with a later sibling, state 4,
  // gets the same tee as a leaf, state 7.
  switch (state) {
    case 6: return 0;
    case 1:
    case 4:
    case 7: return 1;
    case 2:
    case 5:
    case 8: return 2;
    default: return std::min(3, skin->StateCount() - 1);
  }
}

}  // namespace

void STreeCtrl::OnPaint(IRenderTarget* rt) {
  if (IsUpdateLocked()) return;
  const SPaintState saved = ApplyPaintState(this, rt);
  const RECT client = ClientRect();
  const POINT origin = GetViewOrigin();
  const int first = origin.y / itemHeight_;
  // The extra row covers one cut off at the bottom: origin 50, height 20 and a client height of
  // 115 give rows 2 to 8, and row 8 starts at 160 of the visible 50 to 165.
  const int last = first + (client.bottom - client.top) / itemHeight_ + 1;
  int row = first;
  // Only the first row is looked up by number; the others follow through NextShown.
  for (HSTREEITEM item = ItemAtRow(first); item && row <= last; ++row, item = NextShown(item)) {
    RECT rc{0, 0, GetItemWidth(GetItem(item)), itemHeight_};
    OffsetRect(&rc, client.left - origin.x, row * itemHeight_ + client.top - origin.y);
    DrawLines(rt, rc, item);
    DrawItem(rt, rc, item);
  }
  RestorePaintState(rt, saved);
}

void STreeCtrl::DrawLines(IRenderTarget* rt, const RECT& rc, HSTREEITEM item) {
  if (!hasLines_ || indent_ == 0 || !linesSkin_) return;
  std::vector<HSTREEITEM> ancestors;
  for (HSTREEITEM p = GetParentItem(item); p; p = GetParentItem(p)) ancestors.push_back(p);
  int x = rc.left;
  // Ancestors were gathered from the nearest up, so reversing them gives the columns from left to
  // right. A vertical line is drawn only below an ancestor with a later sibling, but the column is
  // stepped over in either case.
  for (auto it = ancestors.rbegin(); it != ancestors.rend(); ++it, x += indent_) {
    if (!GetNextSiblingItem(*it)) continue;
    const RECT cell{x, rc.top, x + indent_, rc.bottom};
    linesSkin_->DrawByIndex(rt, &cell, LinesState(linesSkin_, 6));
  }
  const tagTVITEM& t = GetItem(item);
  const bool hasNext = GetNextSiblingItem(item) != 0;
  int state;
  if (GetChildItem(item)) {
    const bool firstTop = !GetParentItem(item) && !GetPrevSiblingItem(item);
    // For a parent, 0 is the very first item, 1 one with a later sibling and 2 the last; being
    // open adds 3, so an open parent with a sibling after it gets 4.
    state = firstTop ? 0 : (hasNext ? 1 : 2);
    if (!t.bCollapsed) state += 3;
  } else {
    state = hasNext ? 7 : 8;
  }
  const RECT cell{x, rc.top, x + indent_, rc.bottom};
  linesSkin_->DrawByIndex(rt, &cell, LinesState(linesSkin_, state));
}

void STreeCtrl::DrawItem(IRenderTarget* rt, const RECT& rc, HSTREEITEM item) {
  const tagTVITEM& t = GetItem(item);
  const bool selected = item == selected_;
  const int x0 = rc.left + indent_ * t.nLevel;
  auto at = [&](const RECT& part) {
    RECT r = part;
    OffsetRect(&r, x0, rc.top);
    return r;
  };
  // The cell begins after the parts and stops at the row's right edge; the selection background
  // fills just this cell.
  RECT textCell{x0 + partsRight_ + itemMargin_, rc.top, std::min<int>(x0 + t.nContentWidth, rc.right), rc.bottom};
  COLORREF text = colorItemText_;
  if (selected) {
    // A selection skin takes precedence over the selection colour.
    if (itemSelSkin_) itemSelSkin_->DrawByIndex(rt, &textCell, 0);
    else if (colorItemSelBkgnd_ != kRenderNoColor) rt->FillSolidRect(&textCell, colorItemSelBkgnd_);
    text = colorItemSelText_;
  }
  // With lines on, DrawLines has already drawn the toggle as part of the connector.
  if (!hasLines_ && toggleSkin_ && (parts_ & kHasToggle) && t.bHasChildren) {
    // Pushed wins over hover when both bits are set.
    const int mode = (t.dwToggleState & 2) ? 2 : (t.dwToggleState & 1) ? 1 : 0;
    const RECT r = at(toggleRect_);
    toggleSkin_->DrawByIndex(rt, &r, SkinState(toggleSkin_, mode + (t.bCollapsed ? 0 : 3)));
  }
  if (checkBox_ && checkSkin_ && (parts_ & kHasCheck)) {
    const int mode = (t.dwCheckBoxState & 2) ? 2 : (t.dwCheckBoxState & 1) ? 1 : 0;
    // Each check value has three frames: unchecked from 0, checked from 3, partly checked from 6,
    // so a hovered checked box asks for 4.
    const int group = t.nCheckBoxValue == 1 ? 3 : t.nCheckBoxValue == 2 ? 6 : 0;
    const RECT r = at(checkRect_);
    checkSkin_->DrawByIndex(rt, &r, SkinState(checkSkin_, mode + group));
  }
  if (iconSkin_ && (parts_ & kHasIcon)) {
    int icon = t.nImage;
    // An image of -1 means none; without a selected image the normal one is kept.
    if (t.nSelectedImage != -1 && selected) icon = t.nSelectedImage;
    if (icon != -1) {
      const RECT r = at(iconRect_);
      iconSkin_->DrawByIndex(rt, &r, icon);
    }
  }
  const COLORREF old = text != kRenderNoColor ? rt->SetTextColor(text) : kRenderNoColor;
  RECT area = textCell;
  area.left += 0;
  // Keeps the text area from getting a negative width when the cell is narrower than the margin.
  area.right = std::max(area.left, area.right - itemMargin_);
  rt->DrawText(t.strText.c_str(), t.strText.GetLength(), &area, DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS);
  if (text != kRenderNoColor) rt->SetTextColor(old);
}

// Paints a single row at once instead of invalidating the view; hidden rows and rows outside the
// client area are skipped.
void STreeCtrl::RedrawItem(HSTREEITEM item) {
  if (!item || !IsVisible(TRUE)) return;
  const int row = RowOnScreen(item);
  if (row < 0) return;
  const RECT client = ClientRect();
  const POINT origin = GetViewOrigin();
  RECT rc{0, 0, GetItemWidth(GetItem(item)), itemHeight_};
  OffsetRect(&rc, client.left - origin.x, row * itemHeight_ + client.top - origin.y);
  // The repainted strip spans the full client width, while rc keeps the item's own width and
  // scroll offset, as in OnPaint, so both ways of painting match.
  RECT row_rc{client.left, rc.top, client.right, rc.bottom};
  RECT visible;
  if (!IntersectRect(&visible, &row_rc, &client)) return;
  PaintAtOnce(this, visible, true, [&](IRenderTarget* rt) {
    const SPaintState saved = ApplyPaintState(this, rt);
    DrawLines(rt, rc, item);
    DrawItem(rt, rc, item);
    RestorePaintState(rt, saved);
  });
}

}  // namespace ORIEL
