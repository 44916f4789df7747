/*
 * Draws a row of column titles and lets the mouse sort, resize and reorder them. The vector items_
 * is held in display order, so painting, hit testing and column rectangles walk it from the left
 * and add up widths, a hidden column counting as 0. A press stores what it struck in hit_; moves
 * then resize the divider's left column or drag the title, and the release settles the outcome and
 * raises the matching event. Adding, deleting, resizing and swapping columns also raise
 * EventHeaderRelayout, so that listeners can follow the new widths and order.
 */
#include "control/SHeaderCtrl.h"

#include <algorithm>

#include "control/SControlPaint.h"
#include "core/SApplication.h"
#include "res.mgr/SSkinPool.h"

namespace ORIEL {

namespace {

// Coordinates are signed: while the mouse is captured, a point left of or above the window is
// negative. The cast through SHORT keeps the sign, so a low word of 0xFFFB becomes -5 and not
// 65531.
POINT PointOfLParam(LPARAM lParam) {
  return POINT{static_cast<SHORT>(LOWORD(lParam)), static_cast<SHORT>(HIWORD(lParam))};
}

// Returns null when there is no skin pool, which is why the drawing code tests a skin before using
// it.
ISkinObj* SkinNamed(const SStringW& name, int scale) {
  SSkinPoolMgr* skins = SSkinPoolMgr::getSingletonPtr();
  return skins ? skins->GetSkin(name, scale) : nullptr;
}

}  // namespace

SHeaderCtrl::SHeaderCtrl() {
  SWindow::ApplyAttribute(SStringW(L"clipClient"), SStringW(L"1"), TRUE);
  // The default skin is taken at scale 100; an itemSkin attribute replaces it with one looked up
  // at the window's own scale.
  itemSkin_ = SkinNamed(SStringW(L"_skin.sys.header"), 100);
  SEventSet* events = GetEventSet();
  events->AddEvent(EventHeaderClick::EventID, EventHeaderClick::EventName());
  events->AddEvent(EventHeaderItemChanged::EventID, EventHeaderItemChanged::EventName());
  events->AddEvent(EventHeaderItemChanging::EventID, EventHeaderItemChanging::EventName());
  events->AddEvent(EventHeaderItemSwap::EventID, EventHeaderItemSwap::EventName());
  events->AddEvent(EventHeaderRelayout::EventID, EventHeaderRelayout::EventName());
}

HRESULT SHeaderCtrl::ApplyAttribute(const SStringW& name, const SStringW& value, BOOL loading) {
  if (AttrNameIs(name, L"itemSkin")) itemSkin_ = SkinNamed(value, GetScale());
  else if (AttrNameIs(name, L"sortSkin")) sortSkin_ = SkinNamed(value, GetScale());
  else if (AttrNameIs(name, L"fixWidth")) fixWidth_ = ParseAttrInt(value);
  else if (AttrNameIs(name, L"itemSwapEnable")) swapEnable_ = ParseAttrInt(value);
  else if (AttrNameIs(name, L"sortHeader")) sortHeader_ = ParseAttrInt(value);
  else return SWindow::ApplyAttribute(name, value, loading);
  return FinishAttribute(name, value, loading, S_FALSE);
}

BOOL SHeaderCtrl::CreateChildren(pugi::xml_node element) {
  pugi::xml_node items = XmlChild(element, L"items");
  if (items) XmlSetMark(items, 1);
  SWindow::CreateChildren(element);
  if (!items) return TRUE;
  // The loop steps through all siblings, not just items, so text, comments and other elements are
  // filtered out by type and name.
  for (pugi::xml_node n = XmlChild(items, L"item"); n; n = n.next_sibling()) {
    if (n.type() != pugi::node_element || !XmlNameIs(n.name(), L"item")) continue;
    SHeaderItem item;
    SStringW text = XmlText(n.text().get());
    text.Trim();
    item.text = SResProviderMgr::LookupNamedString(text);
    item.textShown = TranslateInContext(item.text);
    pugi::xml_attribute width = XmlAttr(n, L"width");
    // A missing width falls back to the text 50, which is resolved in the same way as a given one.
    item.width = SResProviderMgr::LookupNamedDimension(width ? XmlValue(width) : SStringW(L"50"));
    item.userData = wcstoul(XmlValue(XmlAttr(n, L"userData")).c_str(), nullptr, 10);
    item.sortFlag = static_cast<int>(wcstoul(XmlValue(XmlAttr(n, L"sortFlag")).c_str(), nullptr, 10));
    pugi::xml_attribute visible = XmlAttr(n, L"visible");
    // A column is shown unless the attribute is there and says otherwise.
    item.visible = !visible || ParseAttrBool(XmlValue(visible));
    // Taken before the push, so the first item gets order 0, the next 1, and so on.
    item.order = GetItemCount();
    items_.push_back(item);
  }
  return TRUE;
}

// --- columns ------------------------------------------------------------

void SHeaderCtrl::RaiseRelayout() {
  EventHeaderRelayout e(this);
  RaiseEvent(&e);
}

// Inserts a column and returns the index it really got: an index below 0 or above the count
// appends instead.
int SHeaderCtrl::AddColumn(int index, const SStringW& text, int widthPx, int sortFlag, ULONG_PTR data) {
  if (index < 0 || index > GetItemCount()) index = GetItemCount();
  // Orders from the new one upwards make room, which keeps them distinct. With orders 0, 1, 2 and
  // index 1 they become 0, 2, 3, and the new column takes 1.
  for (SHeaderItem& other : items_)
    if (other.order >= index) ++other.order;
  SHeaderItem item;
  item.width = SLayoutSize(static_cast<float>(widthPx), SLayoutSize::px);
  item.text = text;
  item.textShown = TranslateInContext(text);
  item.sortFlag = sortFlag;
  item.userData = data;
  item.order = index;
  items_.insert(items_.begin() + index, item);
  RaiseRelayout();
  Invalidate();
  return index;
}

bool SHeaderCtrl::DeleteItem(int index) {
  if (index < 0 || index >= GetItemCount()) return false;
  // Read before the erase, as the closing of the gap below needs it: deleting order 1 from 0, 1, 2
  // leaves 0, 1.
  const int order = items_[index].order;
  items_.erase(items_.begin() + index);
  for (SHeaderItem& other : items_)
    if (other.order > order) --other.order;
  RaiseRelayout();
  Invalidate();
  return true;
}

void SHeaderCtrl::RemoveAllColumns() {
  items_.clear();
  RaiseRelayout();
  Invalidate();
}

// The caller fills item->mask first to choose what is copied; fields that were not asked for keep
// the caller's values. A bad index or a null item returns false and writes nothing.
bool SHeaderCtrl::QueryColumn(int index, SHeaderItem* item) const {
  if (index < 0 || index >= GetItemCount() || !item) return false;
  const SHeaderItem& from = items_[index];
  if (item->mask & SHDI_TEXT) {
    item->text = from.text;
    item->textShown = from.textShown;
  }
  if (item->mask & SHDI_WIDTH) item->width = from.width;
  if (item->mask & SHDI_LPARAM) item->userData = from.userData;
  if (item->mask & SHDI_SORTFLAG) item->sortFlag = from.sortFlag;
  if (item->mask & SHDI_ORDER) item->order = from.order;
  return true;
}

// The one place where a hidden column becomes 0 pixels wide; sums and positions elsewhere rely on
// it.
int SHeaderCtrl::ColumnWidth(const SHeaderItem& item) const {
  return item.visible ? item.width.ToPixels(GetScale()) : 0;
}

// Stores the width in pixels and neither repaints nor raises an event, so the caller has to do
// what else is needed.
void SHeaderCtrl::SetColumnWidthQuietly(int index, int widthPx) {
  if (index < 0 || index >= GetItemCount()) return;
  items_[index].width = SLayoutSize(static_cast<float>(widthPx), SLayoutSize::px);
}

// -1 means there is no such column, while 0 can be a hidden one.
int SHeaderCtrl::GetColumnWidth(int index) const {
  if (index < 0 || index >= GetItemCount()) return -1;
  return ColumnWidth(items_[index]);
}

int SHeaderCtrl::GetTotalWidth() const {
  int total = 0;
  for (const SHeaderItem& item : items_) total += ColumnWidth(item);
  return total;
}

RECT SHeaderCtrl::GetColumnRect(int index) const {
  if (index < 0 || index >= GetItemCount() || !items_[index].visible) return RECT{0, 0, 0, 0};
  const RECT client = ClientRect();
  int x = client.left;
  // Hidden columns add 0. With widths 50, hidden and 80 and the client at 0, index 2 spans 50 to
  // 130.
  for (int i = 0; i < index; ++i) x += ColumnWidth(items_[i]);
  return RECT{x, client.top, x + ColumnWidth(items_[index]), client.bottom};
}

// Order and index part ways once a title is dragged, because the item carries its order along.
// Dragging the first of three columns to the end leaves orders 1, 2, 0, so order 0 is then found
// at index 2.
int SHeaderCtrl::GetIndexByOrder(int order) const {
  for (int i = 0; i < GetItemCount(); ++i)
    if (items_[i].order == order) return i;
  return -1;
}

void SHeaderCtrl::SetItemSort(int index, int flag) {
  if (index < 0 || index >= GetItemCount() || items_[index].sortFlag == flag) return;
  items_[index].sortFlag = flag;
  InvalidateRect(GetColumnRect(index));
}

bool SHeaderCtrl::IsItemVisible(int index) const {
  return index >= 0 && index < GetItemCount() && items_[index].visible;
}

void SHeaderCtrl::SetItemVisible(int index, bool visible) {
  if (index < 0 || index >= GetItemCount()) return;
  items_[index].visible = visible;
  Invalidate();
  // Raised after the change, so the width reported is 0 for a column just hidden.
  EventHeaderItemChanged e(this);
  e.iItem = index;
  e.nWidth = GetColumnWidth(index);
  RaiseEvent(&e);
}

// A divider's left column is the previous column that shows, so that a
// hidden or empty column in between is never resized.
DWORD SHeaderCtrl::HitTestColumn(POINT pt) const {
  const RECT client = ClientRect();
  if (!PtInRect(&client, pt)) return kHitNone;
  // The grip reaches this many pixels to either side of a border. With two columns of 50 from x =
  // 0 and a zone of 4, 4 to 45 is the first title, while 46 to 49 and 50 to 53 both give the
  // divider between columns 0 and 1.
  const int zone = sortHeader_ ? 4 : 2;
  int x = client.left;
  int previous = -1;
  for (int i = 0; i < GetItemCount(); ++i) {
    const int w = ColumnWidth(items_[i]);
    if (w == 0) continue;
    // The first shown column has no divider on its left, so its left edge counts as title.
    if (pt.x < x + zone) return previous < 0 ? MakeHit(i, i) : MakeHit(previous, i);
    if (pt.x < x + w - zone) return MakeHit(i, i);
    // The last column's right edge can be dragged too; 0xFFFF stands for the missing right
    // neighbour.
    if (pt.x < x + w) return MakeHit(i, i + 1 < GetItemCount() ? i + 1 : 0xFFFF);
    x += w;
    previous = i;
  }
  return kHitNone;
}

// --- painting -----------------------------------------------------------

void SHeaderCtrl::DrawItem(IRenderTarget* rt, const RECT& rc, const SHeaderItem& item) {
  if (!item.visible) return;
  // The state is limited to the frames the skin has: state 2 with a two-frame skin draws frame 1.
  if (itemSkin_) itemSkin_->DrawByIndex(rt, &rc, std::min(item.state, std::max(itemSkin_->StateCount() - 1, 0)));
  RECT text = rc;
  const UINT format = GetStyle().GetDrawTextFormat();
  rt->DrawText(item.textShown.c_str(), item.textShown.GetLength(), &text, format);
  if (item.sortFlag == 0 || !sortSkin_) return;
  const SIZE mark = sortSkin_->NaturalSize();
  // The sort mark sits at the end away from the text: on the left for right-aligned titles,
  // otherwise on the right, 2 pixels in from the edge.
  const int x = (format & DT_RIGHT) ? rc.left + 2 : rc.right - 2 - mark.cx;
  const int y = rc.top + (rc.bottom - rc.top - mark.cy) / 2;
  const RECT where{x, y, x + mark.cx, y + mark.cy};
  // Flag 1 draws frame 0; other nonzero flags draw frame 1.
  sortSkin_->DrawByIndex(rt, &where, item.sortFlag == 1 ? 0 : 1);
}

void SHeaderCtrl::OnPaint(IRenderTarget* rt) {
  const SPaintState saved = ApplyPaintState(this, rt);
  const RECT client = ClientRect();
  int x = client.left;
  for (const SHeaderItem& item : items_) {
    if (!item.visible) continue;
    const RECT rc{x, client.top, x + ColumnWidth(item), client.bottom};
    DrawItem(rt, rc, item);
    x = rc.right;
    if (x >= client.right) break;
  }
  // The strip right of the last column is filled with frame 3, or with the skin's last frame if it
  // has fewer than four.
  if (x < client.right && itemSkin_) {
    const RECT rest{x, client.top, client.right, client.bottom};
    itemSkin_->DrawByIndex(rt, &rest, std::min(3, std::max(itemSkin_->StateCount() - 1, 0)));
  }
  RestorePaintState(rt, saved);
}

// Repaints a single title through PaintAtOnce, so that a hover or press state shows without a
// repaint of the whole header.
void SHeaderCtrl::RedrawTitle(int index) {
  if (index < 0 || index >= GetItemCount()) return;
  PaintAtOnce(this, GetColumnRect(index), true, [&](IRenderTarget* rt) {
    const SPaintState saved = ApplyPaintState(this, rt);
    DrawItem(rt, GetColumnRect(index), items_[index]);
    RestorePaintState(rt, saved);
  });
}

// The titles in the order the drop would give, the dragged one's place
// left empty.
void SHeaderCtrl::PaintDragging() {
  const RECT client = ClientRect();
  PaintAtOnce(this, client, false, [&](IRenderTarget* rt) {
    const SPaintState saved = ApplyPaintState(this, rt);
    if (itemSkin_) itemSkin_->DrawByIndex(rt, &client, 0);
    const int dragged = LOWORD(hit_);
    std::vector<int> order;
    for (int i = 0; i < GetItemCount(); ++i)
      if (i != dragged) order.push_back(i);
    // The target index counts the columns without the dragged one, just as OnRelease does.
    // Dragging A onto C in A B C D leaves B C D, and inserting at 2 gives B C A D. The limit keeps
    // the position within the shortened list.
    order.insert(order.begin() + std::min<int>(LOWORD(dropTarget_), static_cast<int>(order.size())), dragged);
    int x = client.left;
    for (int i : order) {
      const RECT rc{x, client.top, x + ColumnWidth(items_[i]), client.bottom};
      if (i != dragged) DrawItem(rt, rc, items_[i]);
      x = rc.right;
    }
    RestorePaintState(rt, saved);
  });
}

// Renders the title into an image of its own, drawn from 0, 0. An earlier image is released first,
// and a column or client area without size gets none.
void SHeaderCtrl::MakeDragImage(int index) {
  EndDragImage();
  SApplication* app = SApplication::getSingletonPtr();
  const RECT client = ClientRect();
  const int w = ColumnWidth(items_[index]), h = client.bottom - client.top;
  if (!app || w <= 0 || h <= 0 || !app->GetRenderFactory()->CreateRenderTarget(&dragImage_, w, h)) return;
  const SPaintState saved = ApplyPaintState(this, dragImage_);
  DrawItem(dragImage_, RECT{0, 0, w, h}, items_[index]);
  RestorePaintState(dragImage_, saved);
}

void SHeaderCtrl::EndDragImage() {
  if (dragImage_) dragImage_->Release();
  dragImage_ = nullptr;
}

// --- mouse --------------------------------------------------------------

void SHeaderCtrl::OnPress(POINT pt) {
  // Capture keeps moves and the release coming here when the pointer leaves the header; OnRelease
  // and CancelDrag give it back.
  SetCapture();
  pressed_ = true;
  pressPoint_ = pt;
  hit_ = HitTestColumn(pt);
  if (IsTitle(hit_) && sortHeader_) {
    items_[LOWORD(hit_)].state = 2;
    RedrawTitle(LOWORD(hit_));
  } else if (IsDivider(hit_)) {
    // Resizing is worked out from this width and the press point, so rounding does not build up
    // from move to move.
    widthAtPress_ = GetColumnWidth(LOWORD(hit_));
  }
}

void SHeaderCtrl::OnMove(POINT pt) {
  if (!pressed_) {
    const DWORD hit = HitTestColumn(pt);
    if (hit != hit_ && sortHeader_) {
      // Columns may have been removed since hit_ was stored, so its index is checked before use.
      if (IsTitle(hit_) && LOWORD(hit_) < GetItemCount()) {
        items_[LOWORD(hit_)].state = 0;
        RedrawTitle(LOWORD(hit_));
      }
      if (IsTitle(hit)) {
        items_[LOWORD(hit)].state = 1;
        RedrawTitle(LOWORD(hit));
      }
    }
    hit_ = hit;
    return;
  }
  if (IsTitle(hit_) && swapEnable_) {
    // The first move after the press starts the drag. From then on hit_ names the dragged column
    // and dropTarget_ the title under the pointer.
    if (!dragging_) {
      dropTarget_ = hit_;
      PaintDragging();
      MakeDragImage(LOWORD(hit_));
      dragging_ = true;
      return;
    }
    const DWORD over = HitTestColumn(pt);
    if (IsTitle(over) && over != dropTarget_) {
      dropTarget_ = over;
      PaintDragging();
    }
    return;
  }
  if (hit_ != kHitNone && IsDivider(hit_) && !fixWidth_) {
    const int column = LOWORD(hit_);
    // A press at x = 100 on a column 80 wide gives 110 at x = 130; far to the left the width stops
    // at 0.
    const int width = std::max(pt.x - pressPoint_.x + widthAtPress_, 0);
    SLayoutSize& size = items_[column].width;
    // The width is written back in the unit the column already has, so a dp column still follows
    // the scale: 75 pixels at scale 150 are stored as 50 dp.
    if (size.unit == SLayoutSize::px) size.fSize = static_cast<float>(width);
    else if (size.unit == SLayoutSize::dp) size.fSize = static_cast<float>(width) * 100.0f / GetScale();
    Invalidate();
    if (ISwndContainer* c = GetContainer()) c->UpdateNow();
    EventHeaderItemChanging e(this);
    e.iItem = column;
    e.nWidth = width;
    RaiseEvent(&e);
    RaiseRelayout();
  }
}

void SHeaderCtrl::OnRelease(POINT pt) {
  if (!pressed_) return;
  pressed_ = false;
  if (IsTitle(hit_)) {
    const int pressedColumn = LOWORD(hit_);
    if (dragging_) {
      EndDragImage();
      items_[pressedColumn].state = 0;
      if (IsTitle(dropTarget_) && dropTarget_ != hit_) {
        // Removed, then inserted at the drop target's index counted
        // without it: the order the drag showed.
        const int landing = std::min<int>(LOWORD(dropTarget_), GetItemCount() - 1);
        const SHeaderItem moved = items_[pressedColumn];
        items_.erase(items_.begin() + pressedColumn);
        items_.insert(items_.begin() + landing, moved);
        EventHeaderItemSwap swap(this);
        swap.iOldIndex = pressedColumn;
        swap.iNewIndex = landing;
        // Raised once items_ has its new order, so a handler finds the moved column at iNewIndex.
        RaiseEvent(&swap);
        RaiseRelayout();
      }
      // The columns have moved under the pointer, so the stored hit is worked out afresh.
      hit_ = HitTestColumn(pt);
      dropTarget_ = kHitNone;
      Invalidate();
    } else if (sortHeader_) {
      items_[pressedColumn].state = 1;
      RedrawTitle(pressedColumn);
      Invalidate();
      EventHeaderClick click(this);
      click.iItem = pressedColumn;
      RaiseEvent(&click);
    }
  } else if (IsDivider(hit_)) {
    EventHeaderItemChanged changed(this);
    changed.iItem = LOWORD(hit_);
    changed.nWidth = GetColumnWidth(LOWORD(hit_));
    RaiseEvent(&changed);
    RaiseRelayout();
  }
  dragging_ = false;
  ReleaseCapture();
}

void SHeaderCtrl::OnMouseLeaveHeader() {
  // A drag goes on outside the window and still needs hit_ to name the dragged column.
  if (dragging_) return;
  if (IsTitle(hit_) && sortHeader_ && LOWORD(hit_) < GetItemCount()) {
    items_[LOWORD(hit_)].state = 0;
    RedrawTitle(LOWORD(hit_));
  }
  hit_ = kHitNone;
}

// Ends a drag without moving anything; items_ was not touched while dragging, so there is no order
// to restore.
void SHeaderCtrl::CancelDrag() {
  if (!dragging_) return;
  if (sortHeader_ && IsTitle(hit_)) items_[LOWORD(hit_)].state = 0;
  hit_ = kHitNone;
  dropTarget_ = kHitNone;
  dragging_ = false;
  pressed_ = false;
  EndDragImage();
  ReleaseCapture();
  Invalidate();
}

// Shows the sizing cursor only where a press could resize, hence not with fixed widths.
BOOL SHeaderCtrl::ApplyStyleCursor(POINT pt) {
  if (fixWidth_ || !IsDivider(HitTestColumn(pt))) return SWindow::ApplyStyleCursor(pt);
  SApplication* app = SApplication::getSingletonPtr();
  HCURSOR cursor = app ? app->LoadCursorByName(IDC_SIZEWE, FALSE) : LoadCursorW(nullptr, IDC_SIZEWE);
  ::SetCursor(cursor);
  return TRUE;
}

// --- the rest -----------------------------------------------------------

BOOL SHeaderCtrl::RelayoutTo(const RECT* rc) {
  const RECT before = GetWindowRect();
  const BOOL done = SWindow::RelayoutTo(rc);
  const RECT after = GetWindowRect();
  // Listeners hear only of a rectangle that really changed, whether moved or resized.
  if (!EqualRect(&before, &after)) RaiseRelayout();
  return done;
}

BOOL SHeaderCtrl::RefreshTranslation() {
  const BOOL result = SWindow::RefreshTranslation();
  // The shown text is made anew from the untranslated text, which is kept for this purpose.
  for (SHeaderItem& item : items_) item.textShown = TranslateInContext(item.text);
  return result;
}

void SHeaderCtrl::Colorize(COLORREF color) {
  SWindow::Colorize(color);
  if (itemSkin_) itemSkin_->ApplyColorize(color);
  if (sortSkin_) sortSkin_->ApplyColorize(color);
}

void SHeaderCtrl::OnDestroy() {
  GetEventSet()->muted = 1;
  items_.clear();
  GetEventSet()->muted = 0;
  EndDragImage();
  SWindow::OnDestroy();
}

BOOL SHeaderCtrl::HandleSwndMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) {
  result = 0;
  switch (msg) {
    case WM_LBUTTONDOWN: OnPress(PointOfLParam(lParam)); return TRUE;
    case WM_LBUTTONUP: OnRelease(PointOfLParam(lParam)); return TRUE;
    case WM_MOUSEMOVE: OnMove(PointOfLParam(lParam)); return TRUE;
    case WM_MOUSELEAVE: OnMouseLeaveHeader(); return TRUE;
    // This message comes both when the application gains and when it loses activation; either one
    // ends a drag.
    case WM_ACTIVATEAPP: CancelDrag(); return TRUE;
    default: return SWindow::HandleSwndMessage(msg, wParam, lParam, result);
  }
}

}  // namespace ORIEL
