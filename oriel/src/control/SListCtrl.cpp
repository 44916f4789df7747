/*
 * Shows rows of cells under a child header, which supplies the columns' widths and display order.
 * Each row record in items_ owns a heap vector of cells, indexed by a column's order value;
 * painting and geometry walk the header by display position and map each place through that value.
 * CreateChildren has to find the header before columns and rows can be added. Changes to rows,
 * columns or size end in UpdateBars, which sets the scroll offsets that painting and hit testing
 * read. One flag, kItemFlag, marks a row as both checked and highlighted, while selected_ names
 * the current row.
 */
#include "control/SListCtrl.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

#include "control/SControlPaint.h"
#include "control/SMcListParts.h"
#include "core/SLog.h"
#include "crt/qsort_s.h"
#include "res.mgr/SResProviderMgr.h"
#include "res.mgr/SSkinPool.h"

namespace ORIEL {

namespace {

// The casts to SHORT keep the sign: a low word of 0xFFFF gives -1 and not 65535, as happens when
// the pointer is left of the window.
POINT PointOfLParam(LPARAM lParam) {
  return POINT{static_cast<SHORT>(LOWORD(lParam)), static_cast<SHORT>(HIWORD(lParam))};
}

}  // namespace

SListCtrl::SListCtrl() {
  SSkinPoolMgr* skins = SSkinPoolMgr::getSingletonPtr();
  // Default check box skin, which the checkSkin attribute can replace. With a null skin no box is
  // drawn and none can be hit.
  checkSkin_ = skins ? skins->GetSkin(SStringW(L"_skin.sys.checkbox"), GetScale()) : nullptr;
  GetEventSet()->AddEvent(EventLCSelChanging::EventID, EventLCSelChanging::EventName());
  GetEventSet()->AddEvent(EventLCSelChanged::EventID, EventLCSelChanged::EventName());
  GetEventSet()->AddEvent(EventLCItemDeleted::EventID, EventLCItemDeleted::EventName());
  GetEventSet()->AddEvent(EventLCDbClick::EventID, EventLCDbClick::EventName());
}

SListCtrl::~SListCtrl() {
  // Frees the cells of rows still present without raising events; after OnDestroy the list is
  // already empty.
  for (DXLVITEM& item : items_) FreeItem(item);
}

// An accepted attribute ends in FinishAttribute with S_FALSE, or with S_OK for a skin. A row
// height that is not positive or an empty colour returns an error first and leaves the old value
// in place.
HRESULT SListCtrl::ApplyAttribute(const SStringW& name, const SStringW& value, BOOL loading) {
  HRESULT hr = S_FALSE;
  auto color = [&](COLORREF& target) {
    if (value.IsEmpty()) return false;
    target = SResProviderMgr::LookupNamedColor(value);
    return true;
  };
  auto skin = [&](ISkinObj*& target) {
    SSkinPoolMgr* skins = SSkinPoolMgr::getSingletonPtr();
    target = skins ? skins->GetSkin(value, GetScale()) : nullptr;
    hr = S_OK;
  };
  if (AttrNameIs(name, L"headerHeight")) {
    headerHeight_ = SResProviderMgr::LookupNamedDimension(value);
  } else if (AttrNameIs(name, L"itemHeight")) {
    const SLayoutSize h = SResProviderMgr::LookupNamedDimension(value);
    // Tested at 100 percent, so the answer does not depend on the current scale. ItemHeight still
    // clamps its result, because it is used as a divisor.
    if (h.ToPixels(100) <= 0) return E_INVALIDARG;  // rows must have a height
    itemHeight_ = h;
  } else if (AttrNameIs(name, L"checkBox")) {
    checkBox_ = ParseAttrInt(value);
  } else if (AttrNameIs(name, L"multiSelection")) {
    multiSelection_ = ParseAttrInt(value);
  } else if (AttrNameIs(name, L"itemSkin")) {
    skin(itemSkin_);
  } else if (AttrNameIs(name, L"iconSkin")) {
    skin(iconSkin_);
  } else if (AttrNameIs(name, L"checkSkin")) {
    skin(checkSkin_);
  } else if (AttrNameIs(name, L"colorItemBkgnd")) {
    if (!color(colorBack_)) return E_FAIL;
  } else if (AttrNameIs(name, L"colorItemBkgnd2")) {
    if (!color(colorBack2_)) return E_FAIL;
  } else if (AttrNameIs(name, L"colorItemHotBkgnd")) {
    if (!color(colorHotBack_)) return E_FAIL;
  } else if (AttrNameIs(name, L"colorItemSelBkgnd")) {
    if (!color(colorSelBack_)) return E_FAIL;
  } else if (AttrNameIs(name, L"colorText")) {
    if (!color(colorText_)) return E_FAIL;
  } else if (AttrNameIs(name, L"colorSelText")) {
    if (!color(colorSelText_)) return E_FAIL;
  } else if (AttrNameIs(name, L"icon-x")) {
    // For the icon and text offsets, -1 asks DrawItem to place the part itself. Other values are
    // pixels from the cell's left or top edge, past the check box in the first column, and are not
    // scaled.
    iconX_ = ParseAttrInt(value);
  } else if (AttrNameIs(name, L"icon-y")) {
    iconY_ = ParseAttrInt(value);
  } else if (AttrNameIs(name, L"text-x")) {
    textX_ = ParseAttrInt(value);
  } else if (AttrNameIs(name, L"text-y")) {
    textY_ = ParseAttrInt(value);
  } else if (AttrNameIs(name, L"hotTrack")) {
    hotTrack_ = ParseAttrInt(value);
  } else {
    return SPanel::ApplyAttribute(name, value, loading);
  }
  return FinishAttribute(name, value, loading, hr);
}

BOOL SListCtrl::CreateChildren(pugi::xml_node element) {
  // The base class creates the children first; the first one of the header class then becomes the
  // header of this list.
  SPanel::CreateChildren(element);
  for (SWindow* child = GetRelative(GSW_FIRSTCHILD); child; child = child->GetRelative(GSW_NEXTSIBLING)) {
    if (child->IsClass(SHeaderCtrl::GetClassName())) {
      header_ = static_cast<SHeaderCtrl*>(child);
      break;
    }
  }
  if (!header_) {
    SLOGW(SLOG_LEVEL_ERROR, "ORIEL::SListCtrl", L"a report list needs a child header");
    return FALSE;
  }
  SStringW pos;
  pos.Format(L"0,0,-0,%d", HeaderHeight());
  header_->ApplyAttribute(SStringW(L"pos"), pos, TRUE);
  header_->GetEventSet()->SubscribeEvent(EventHeaderItemChanging::EventID,
                                         Subscriber(&SListCtrl::OnHeaderChanging, this));
  header_->GetEventSet()->SubscribeEvent(EventHeaderItemSwap::EventID, Subscriber(&SListCtrl::OnHeaderSwap, this));
  return TRUE;
}

bool SListCtrl::OnHeaderChanging(EventArgs*) {
  // A changed column width changes the total width, so the bars and offsets must be worked out
  // again.
  UpdateBars();
  InvalidateRect(GetListRect());
  return true;
}

bool SListCtrl::OnHeaderSwap(EventArgs*) {
  // Swapping columns leaves the total width as it was, so a repaint is enough.
  InvalidateRect(GetListRect());
  return true;
}

// --- columns and items --------------------------------------------------

int SListCtrl::InsertColumn(int index, const SStringW& text, int widthPx, LPARAM data) {
  if (!header_) return -1;
  const int at = header_->AddColumn(index, text, widthPx, 0, data);
  const size_t columns = header_->GetItemCount();
  // Each row's vector is kept as long as the header's column count, so a column index checked
  // against that count is also valid in the row.
  for (DXLVITEM& item : items_) item.arSubItems->resize(columns);
  UpdateBars();
  return at;
}

// The cells of a deleted column go with it; when it was the last one the
// rows go too, and their owners hear of each.
bool SListCtrl::DeleteColumn(int index) {
  if (!header_) return false;
  SHeaderItem column;
  // The column is read before it is deleted, because its order value is needed afterwards to find
  // the cell. If display position 0 holds order 2, slot 2 is erased from each row.
  if (!header_->QueryColumn(index, &column) || !header_->DeleteItem(index)) return false;
  if (header_->GetItemCount() == 0) {
    DeleteAllItems();
  } else {
    for (DXLVITEM& item : items_)
      if (column.order < static_cast<int>(item.arSubItems->size()))
        item.arSubItems->erase(item.arSubItems->begin() + column.order);
  }
  UpdateBars();
  return true;
}

int SListCtrl::InsertItem(int index, const SStringW& text, int image) {
  const int columns = GetColumnCount();
  // A row needs at least one column, since the text and image go into cell 0.
  if (columns == 0) return -1;
  // An index out of range appends: with three rows, both -1 and 99 become 3.
  if (index < 0 || index > static_cast<int>(items_.size())) index = static_cast<int>(items_.size());
  DXLVITEM item;
  item.arSubItems = new std::vector<DXLVSUBITEM>(columns);
  (*item.arSubItems)[0].text = text;
  (*item.arSubItems)[0].nImage = image;
  // Copies the record and its cell pointer, not the cells; from here on the row in items_ owns
  // them.
  items_.insert(items_.begin() + index, item);
  UpdateBars();
  return index;
}

// Only grows the list; a count below the present one is refused. Added rows are blank, with one
// cell per column.
bool SListCtrl::SetItemCount(int count, int growStep) {
  if (count < static_cast<int>(items_.size())) return false;
  // Reserves room past the count: 100 with a step of 20 reserves 120 records, so later inserts
  // need not move them at once.
  if (growStep > 0) items_.reserve(count + growStep);
  const int columns = GetColumnCount();
  while (static_cast<int>(items_.size()) < count) {
    DXLVITEM item;
    item.arSubItems = new std::vector<DXLVSUBITEM>(columns);
    items_.push_back(item);
  }
  UpdateBars();
  return true;
}

void SListCtrl::DeleteItem(int index) {
  if (index < 0 || index >= static_cast<int>(items_.size())) return;
  EventLCItemDeleted e(this);
  e.nItem = index;
  e.dwData = items_[index].lParam;
  // Raised while the row is still in place, so a handler can read its cells and data.
  RaiseEvent(&e);
  FreeItem(items_[index]);
  items_.erase(items_.begin() + index);
  // Keeps selected_ on the same row: with 5 selected, deleting row 3 makes it 4, and deleting row
  // 5 makes it -1.
  if (selected_ == index) selected_ = -1;
  else if (selected_ > index) --selected_;
  // The rows below have moved up, so the hot index is dropped until the mouse sets it again.
  hot_ = -1;
  UpdateBars();
}

void SListCtrl::DeleteAllItems() {
  // Cleared before the events, so handlers see no current row.
  selected_ = -1;
  hot_ = -1;
  for (size_t i = 0; i < items_.size(); ++i) {
    EventLCItemDeleted e(this);
    e.nItem = static_cast<int>(i);
    e.dwData = items_[i].lParam;
    RaiseEvent(&e);
  }
  // Freed after the last event, so each handler can still read the rows and the reported indices
  // match them.
  for (DXLVITEM& item : items_) FreeItem(item);
  items_.clear();
  UpdateBars();
}

bool SListCtrl::SetItemData(int index, LPARAM data) {
  if (index < 0 || index >= static_cast<int>(items_.size())) return false;
  items_[index].lParam = data;
  return true;
}

LPARAM SListCtrl::GetItemData(int index) const {
  // 0 is returned for a bad index as well as for a row whose data is 0.
  return index >= 0 && index < static_cast<int>(items_.size()) ? items_[index].lParam : 0;
}

// The mask picks the fields to change, and the others keep their values. The text flag with a null
// pointer empties the text. The column is the cell's slot, not its place on screen.
bool SListCtrl::SetSubItem(int row, int column, const DXLVSUBITEMINFO* info) {
  if (!info || row < 0 || row >= GetItemCount() || column < 0 || column >= GetColumnCount()) return false;
  DXLVSUBITEM& cell = (*items_[row].arSubItems)[column];
  if (info->mask & S_LVIF_TEXT) cell.text = info->strText ? SStringW(info->strText) : SStringW();
  if (info->mask & S_LVIF_IMAGE) cell.nImage = info->nImage;
  if (info->mask & S_LVIF_PARAM) cell.lParam = info->lParam;
  RedrawItem(row);
  return true;
}

// The text never overruns the caller's buffer and always ends there.
bool SListCtrl::GetSubItem(int row, int column, DXLVSUBITEMINFO* info) const {
  if (!info || row < 0 || row >= GetItemCount() || column < 0 || column >= GetColumnCount()) return false;
  const DXLVSUBITEM& cell = (*items_[row].arSubItems)[column];
  if ((info->mask & S_LVIF_TEXT) && info->strText && info->cchTextMax > 0) {
    // cchTextMax counts the terminator: a text of 5 characters in a buffer of 4 gives 3 characters
    // and the zero.
    const int n = std::min(cell.text.GetLength(), info->cchTextMax - 1);
    std::memcpy(info->strText, cell.text.c_str(), n * sizeof(wchar_t));
    info->strText[n] = 0;
  }
  if (info->mask & S_LVIF_IMAGE) info->nImage = cell.nImage;
  if (info->mask & S_LVIF_PARAM) info->lParam = cell.lParam;
  return true;
}

bool SListCtrl::SetSubItemText(int row, int column, const SStringW& text) {
  if (row < 0 || row >= GetItemCount() || column < 0 || column >= GetColumnCount()) return false;
  (*items_[row].arSubItems)[column].text = text;
  // Marks just this cell for the next paint, where SetSubItem has the whole row redrawn at once.
  InvalidateRect(GetItemRect(row, column));
  return true;
}

SStringW SListCtrl::GetSubItemText(int row, int column) const {
  if (row < 0 || row >= GetItemCount() || column < 0 || column >= GetColumnCount()) return SStringW();
  return (*items_[row].arSubItems)[column].text;
}

// --- geometry -----------------------------------------------------------

// In pixels at the window's scale, as the text in the rows and the header
// grows with it; a row is never less than a pixel.
int SListCtrl::HeaderHeight() const { return std::max(headerHeight_.ToPixels(GetScale()), 0); }
int SListCtrl::ItemHeight() const { return std::max(itemHeight_.ToPixels(GetScale()), 1); }

RECT SListCtrl::GetListRect() const {
  RECT rc = ClientRect();
  // In a window lower than its header the list area becomes empty instead of upside down.
  rc.top = std::min(rc.top + HeaderHeight(), rc.bottom);
  return rc;
}

// Sums widths in display order until it meets the column's order value. If the header shows orders
// 1 and 0 with widths 50 and 80, column 0 spans 50 to 130 before scrolling. A bad index gives an
// empty rectangle.
RECT SListCtrl::GetItemRect(int row, int column) const {
  RECT rc{0, 0, 0, 0};
  if (row < 0 || row >= GetItemCount() || column < 0 || column >= GetColumnCount()) return rc;
  int x = 0;
  for (int i = 0; i < header_->GetItemCount(); ++i) {
    SHeaderItem item;
    header_->QueryColumn(i, &item);
    const int w = header_->GetColumnWidth(i);
    if (item.order == column) {
      const RECT list = GetListRect();
      rc = RECT{x, row * ItemHeight(), x + w, (row + 1) * ItemHeight()};
      OffsetRect(&rc, list.left - offsetX_, list.top - offsetY_);
      return rc;
    }
    x += w;
  }
  return rc;
}

int SListCtrl::HitTest(POINT pt) const {
  const RECT list = GetListRect();
  if (pt.y < list.top) return -1;  // the header strip is no row
  // With rows of 20 and an offset of 30, a point 15 below the list top gives 45 / 20, row 2. Below
  // the last row the result is -1; the x coordinate is not looked at.
  const int row = (offsetY_ + pt.y - list.top) / ItemHeight();
  return row < GetItemCount() ? row : -1;
}

// The top row may be partly scrolled out: an offset of 30 with rows of 20 gives row 1.
int SListCtrl::GetTopIndex() const { return offsetY_ / ItemHeight(); }

// An area of 110 with rows of 20 gives 5, or 6 when rounded up. It is at least 1, even when no
// full row fits.
int SListCtrl::GetCountPerPage(bool roundUp) const {
  const RECT list = GetListRect();
  const int h = list.bottom - list.top;
  int n = h / ItemHeight();
  if (roundUp && h % ItemHeight()) ++n;
  return std::max(n, 1);
}

void SListCtrl::PlaceHeader() {
  if (!header_) return;
  const RECT client = ClientRect();
  // The left edge moves out by the scroll offset while the right edge stays at the client edge, so
  // captions stay above their columns and the strip remains covered.
  const RECT rc{client.left - offsetX_, client.top, client.right, client.top + HeaderHeight()};
  header_->Move(&rc);
}

// As the multi-column list decides them, on the area without bars; with
// only the vertical bar a page is a whole number of rows.
void SListCtrl::UpdateBars() {
  const RECT whole = SWindow::ClientRect();
  const int total = header_ ? header_->GetTotalWidth() : 0;
  const int height = GetItemCount() * ItemHeight();
  const McBarLayout bars =
      LayoutMcBars(total, height, whole.right - whole.left, whole.bottom - whole.top - HeaderHeight(),
                   GetScrollBarWidth(), GetScrollPos(true), GetScrollPos(false), ItemHeight());
  ApplyMcBars(this, bars);
  // Read back after the bars are applied, since that can change the positions. A hidden bar forces
  // its offset to 0, or the content would stay scrolled with no way back.
  offsetY_ = bars.showV ? GetScrollPos(true) : 0;
  offsetX_ = bars.showH ? GetScrollPos(false) : 0;
  PlaceHeader();
  Invalidate();
}

BOOL SListCtrl::HandleScrollCode(bool vertical, int code, int position) {
  // FALSE from the base class ends the work here, with offsets and picture unchanged.
  if (!SPanel::HandleScrollCode(vertical, code, position)) return FALSE;
  if (vertical) {
    offsetY_ = GetScrollPos(true);
  } else {
    offsetX_ = GetScrollPos(false);
    // The header follows sideways scrolling only.
    PlaceHeader();
  }
  Invalidate();
  // Lets the rows follow the thumb while it is being dragged.
  if (code == SB_THUMBTRACK) ThrottledUpdate();
  return TRUE;
}

// --- selection and checks -----------------------------------------------

BOOL SListCtrl::GetCheckState(int index) const {
  return index >= 0 && index < static_cast<int>(items_.size()) && (items_[index].dwState & kItemFlag) ? TRUE : FALSE;
}

// Works only with check boxes turned on. It raises no selection events and leaves selected_ alone.
bool SListCtrl::SetCheckState(int index, BOOL checked) {
  if (!checkBox_ || index < 0 || index >= static_cast<int>(items_.size())) return false;
  if (checked) items_[index].dwState |= kItemFlag;
  else items_[index].dwState &= ~kItemFlag;
  RedrawItem(index);  // the box must show what it holds
  return true;
}

// Counts rows by the shared flag, so in a list without check boxes these are the highlighted rows.
int SListCtrl::GetCheckedItemCount() const {
  return static_cast<int>(
      std::count_if(items_.begin(), items_.end(), [](const DXLVITEM& i) { return i.dwState & kItemFlag; }));
}

int SListCtrl::GetFirstCheckedItem() const {
  for (size_t i = 0; i < items_.size(); ++i)
    if (items_[i].dwState & kItemFlag) return static_cast<int>(i);
  return -1;
}

int SListCtrl::GetLastCheckedItem() const {
  // The test comes before the decrement, so the unsigned index stops at 0 and an empty list gives
  // -1.
  for (size_t i = items_.size(); i-- > 0;)
    if (items_[i].dwState & kItemFlag) return static_cast<int>(i);
  return -1;
}

void SListCtrl::SetSelectedItem(int index) {
  // Goes the same way as a click: a handler can cancel it, and Ctrl or Shift held at that moment
  // counts. Setting the current index again raises nothing.
  if (index != selected_) ChangeSelection(selected_, index, false);
}

// The high bit tells whether the key is down; the low bit is its toggle state.
bool SListCtrl::IsKeyDown(int vk) const { return (GetKeyState(vk) & 0x8000) != 0; }

// Asks first, changes flags second, reports last. A check box hit or Ctrl toggles one row, a plain
// change leaves just the new row flagged, and Shift flags a range. Ctrl and Shift count only with
// multiple selection or check boxes.
void SListCtrl::ChangeSelection(int oldSel, int newSel, bool checkBoxHit) {
  EventLCSelChanging changing(this);
  changing.nOldSel = oldSel;
  changing.nNewSel = newSel;
  RaiseEvent(&changing);
  // Leaves before any flag or index has been touched, so a cancelled change needs no undoing.
  if (changing.bCancel) return;
  const int count = static_cast<int>(items_.size());
  const bool extended = multiSelection_ || checkBox_;
  if (checkBoxHit || (extended && IsKeyDown(VK_CONTROL))) {
    if (newSel >= 0 && newSel < count) {
      items_[newSel].dwState ^= kItemFlag;
      selected_ = newSel;
      RedrawItem(newSel);
    }
  } else if (!extended || !IsKeyDown(VK_SHIFT)) {
    // Stays -1 when newSel is no row, so a click on empty space clears the selection.
    selected_ = -1;
    for (int i = 0; i < count; ++i) {
      if (i != newSel && (items_[i].dwState & kItemFlag)) {
        items_[i].dwState &= ~kItemFlag;
        RedrawItem(i);
      }
    }
    if (newSel >= 0 && newSel < count) {
      items_[newSel].dwState |= kItemFlag;
      selected_ = newSel;
      RedrawItem(newSel);
    }
  } else if (newSel != -1) {
    // The range runs from the old current row, or from row 0 if there was none. selected_ is not
    // moved, so it stays the anchor: with row 2 current, Shift on 5 flags 2 to 5, and Shift on 1
    // then flags 1 to 2.
    if (oldSel == -1) oldSel = 0;
    const int lo = std::min(oldSel, newSel);
    const int hi = std::max(oldSel, newSel);
    for (int i = 0; i < count; ++i) {
      const bool want = i >= lo && i <= hi;
      // Flips and redraws only the rows whose flag differs from what the range wants.
      if (((items_[i].dwState & kItemFlag) != 0) != want) {
        items_[i].dwState ^= kItemFlag;
        RedrawItem(i);
      }
    }
  }
  // Sent after each change that was not cancelled, even when the flags end up as before, as with a
  // press on the row already selected.
  EventLCSelChanged changed(this);
  changed.nOldSel = oldSel;
  changed.nNewSel = newSel;
  RaiseEvent(&changed);
}

// qsort_s moves the records byte by byte; their cells stay where they are.
bool SListCtrl::SortItems(CompareFunc compare, void* context) {
  if (!compare) return false;
  static_assert(std::is_trivially_copyable_v<DXLVITEM>);
  qsort_s(items_.data(), items_.size(), sizeof(DXLVITEM), compare, context);
  // Rows have new indices now, so the old ones would name other rows. The flags are part of the
  // records, so checks move with their rows.
  selected_ = -1;
  hot_ = -1;
  InvalidateRect(GetListRect());
  return true;
}

// --- painting -----------------------------------------------------------

void SListCtrl::OnPaint(IRenderTarget* rt) {
  const SPaintState saved = ApplyPaintState(this, rt);
  const RECT list = GetListRect();
  // Keeps a partly scrolled top row from painting over the header.
  rt->PushClipRect(&list, kCombineAnd);
  const int first = offsetY_ / ItemHeight();
  // Inclusive, so one row more than a rounded-up page is drawn; this covers rows cut off at both
  // the top and the bottom.
  const int last = first + GetCountPerPage(true);
  // With an offset of 30 and rows of 20, row 1 comes first and starts 10 above the list area.
  RECT rc{list.left, list.top - offsetY_ % ItemHeight(), list.right, 0};
  rc.bottom = rc.top + ItemHeight();
  for (int i = first; i < GetItemCount() && i <= last; ++i) {
    DrawItem(rt, rc, i);
    OffsetRect(&rc, 0, ItemHeight());
  }
  rt->PopClip();
  RestorePaintState(rt, saved);
}

namespace {
// Pixels at 100 percent, scaled where used: at 150 percent the gap is 12.
constexpr int kCellGap = 8;
}  // namespace

// Paints the row's background, then its cells in display order. A flagged row takes precedence
// over a hot one; with an item skin the state goes to the skin, otherwise it picks the background
// colour.
void SListCtrl::DrawItem(IRenderTarget* rt, const RECT& row, int index) {
  if (index < 0 || index >= GetItemCount()) return;
  const DXLVITEM& item = items_[index];
  COLORREF back = colorBack_;
  if ((index & 1) && colorBack2_ != kRenderNoColor) back = colorBack2_;
  COLORREF text = colorText_;
  int skinState = 0;
  const bool flagged = (item.dwState & kItemFlag) != 0;
  if (flagged || (hotTrack_ && index == hot_)) {
    if (itemSkin_) skinState = flagged ? 2 : 1;
    else back = flagged ? colorSelBack_ : colorHotBack_;
    text = colorSelText_ != kRenderNoColor ? colorSelText_ : colorText_;
  }
  RECT rc = row;
  if (back != kRenderNoColor) rt->FillSolidRect(&rc, back);
  // Clamped to the states the skin has: with two states, a flagged row asks for 2 and gets 1.
  if (itemSkin_) itemSkin_->DrawByIndex(rt, &rc, std::min(skinState, std::max(itemSkin_->StateCount() - 1, 0)));
  // This margin and the check box inset of 3 below are repeated in FirstColumnLeft; change them
  // together, or clicks will miss the box.
  rc.left += 4;
  const COLORREF oldText = text != kRenderNoColor ? rt->SetTextColor(text) : kRenderNoColor;
  int x = rc.left - offsetX_;
  for (int i = 0; i < header_->GetItemCount(); ++i) {
    SHeaderItem column;
    header_->QueryColumn(i, &column);
    const int w = header_->GetColumnWidth(i);
    RECT cell{x, rc.top, x + w, rc.bottom};
    // Advanced before the skip below, so columns out of view still push the later ones to their
    // places.
    x += w;
    if (w <= 0 || cell.right <= row.left || cell.left >= row.right) continue;
    // The box belongs to whichever column is shown first, not to a fixed cell.
    if (i == 0 && checkBox_ && checkSkin_) {
      const SIZE box = checkSkin_->NaturalSize();
      const int top = cell.top + (ItemHeight() - box.cy) / 2;
      const RECT where{cell.left + 3, top, cell.left + 3 + box.cx, top + box.cy};
      checkSkin_->DrawByIndex(rt, &where, flagged ? 4 : 0);
      // Leaves 3 pixels on either side of the box: one 16 wide moves the icon and text 22 to the
      // right.
      cell.left += box.cx + 6;
    }
    if (column.order < 0 || column.order >= static_cast<int>(item.arSubItems->size())) continue;
    const DXLVSUBITEM& sub = (*item.arSubItems)[column.order];
    int textLeft = cell.left;
    if (sub.nImage != -1 && iconSkin_) {
      const SIZE icon = iconSkin_->NaturalSize();
      // In a row 24 high an icon of 16 by 16 gets a left margin of 4 and a top of 4, and the text
      // starts 4 to the right of it.
      const int ix = iconX_ != -1 ? iconX_ : ItemHeight() / 6;
      const int iy = iconY_ != -1 ? iconY_ : (ItemHeight() - icon.cy) / 2;
      const RECT where{cell.left + ix, cell.top + iy, cell.left + ix + icon.cx, cell.top + iy + icon.cy};
      iconSkin_->DrawByIndex(rt, &where, sub.nImage);
      textLeft = where.right + ItemHeight() / 6;
    }
    // Overrides the place after the icon; the distance is measured from the cell, not from the
    // icon.
    if (textX_ != -1) textLeft = cell.left + textX_;
    // A text too long for its column ends in an ellipsis a gap before the
    // next column, never running up to that column's text.
    RECT area{textLeft, cell.top, std::max(textLeft, static_cast<int>(cell.right) - kCellGap * GetScale() / 100),
              cell.bottom};
    UINT format = DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS;
    if (textY_ != -1) {
      area.top = cell.top + textY_;
      // A text placed by hand loses vertical centring and the ellipsis as well.
      format = DT_SINGLELINE;
    }
    rt->DrawText(sub.text.c_str(), sub.text.GetLength(), &area, format);
  }
  if (text != kRenderNoColor) rt->SetTextColor(oldText);
}

// Paints one row at once instead of waiting for the next paint; rows out of view are left alone.
void SListCtrl::RedrawItem(int index) {
  if (!IsVisible(TRUE) || index < 0 || index >= GetItemCount()) return;
  const int top = GetTopIndex();
  if (index < top || index > top + GetCountPerPage(true)) return;
  const RECT list = GetListRect();
  const RECT rc{list.left, list.top + index * ItemHeight() - offsetY_, list.right,
                list.top + (index + 1) * ItemHeight() - offsetY_};
  RECT visible;
  // Limits painting to the list area, so a row half under the header does not spill onto it.
  if (!IntersectRect(&visible, &rc, &list)) return;
  PaintAtOnce(this, visible, true, [&](IRenderTarget* rt) {
    const SPaintState saved = ApplyPaintState(this, rt);
    DrawItem(rt, rc, index);
    RestorePaintState(rt, saved);
  });
}

// --- input --------------------------------------------------------------

int SListCtrl::FirstColumnLeft() const { return GetListRect().left + 4 + 3 - offsetX_; }

// Compares x only; OnPress has already made sure through HitTest that the point is on a row.
bool SListCtrl::HitsCheckBox(POINT pt) const {
  if (!checkBox_ || !checkSkin_) return false;
  const int left = FirstColumnLeft();
  return pt.x >= left && pt.x < left + checkSkin_->NaturalSize().cx;
}

void SListCtrl::OnPress(POINT pt) {
  LRESULT ignored = 0;
  // The base class handles the press before selection events are raised; its result is not used.
  SPanel::HandleSwndMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(pt.x, pt.y), ignored);
  hot_ = HitTest(pt);
  if (hot_ != -1 && HitsCheckBox(pt)) ChangeSelection(selected_, hot_, true);
  else if (selected_ != -1 || hot_ != -1) ChangeSelection(selected_, hot_, false);
}

void SListCtrl::OnDoubleClick(POINT pt) {
  hot_ = HitTest(pt);
  // The first press of the double click has usually selected the row already, so the selection
  // events are not raised twice.
  if (hot_ != selected_) ChangeSelection(selected_, hot_, false);
  EventLCDbClick e(this);
  // -1 when the double click was on no row; the event is raised all the same.
  e.nCurSel = hot_;
  RaiseEvent(&e);
}

void SListCtrl::OnMove(POINT pt) {
  if (!hotTrack_) return;
  const int row = HitTest(pt);
  // Moving within one row costs no repaint.
  if (row == hot_) return;
  hot_ = row;
  Invalidate();
}

// --- messages -----------------------------------------------------------

void SListCtrl::OnDestroy() {
  // Rows go first, so owners hear of each one before the base class takes the window down.
  DeleteAllItems();
  SPanel::OnDestroy();
}

BOOL SListCtrl::HandleSwndMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) {
  result = 0;
  switch (msg) {
    case SWM_SIZE:
      // The base class takes the new size first, because UpdateBars measures the window.
      SPanel::HandleSwndMessage(msg, wParam, lParam, result);
      UpdateBars();
      return TRUE;
    case WM_LBUTTONDOWN: OnPress(PointOfLParam(lParam)); return TRUE;
    case WM_LBUTTONDBLCLK: OnDoubleClick(PointOfLParam(lParam)); return TRUE;
    case WM_MOUSEMOVE:
      SPanel::HandleSwndMessage(msg, wParam, lParam, result);
      OnMove(PointOfLParam(lParam));
      return TRUE;
    case WM_MOUSELEAVE:
      SPanel::HandleSwndMessage(msg, wParam, lParam, result);
      // A press sets hot_ even without hot tracking, but DrawItem then ignores it, so there is
      // nothing to repaint.
      if (hotTrack_) {
        hot_ = -1;
        Invalidate();
      }
      return TRUE;
    default: return SPanel::HandleSwndMessage(msg, wParam, lParam, result);
  }
}

}  // namespace ORIEL
