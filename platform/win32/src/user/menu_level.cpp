/*
 * Measures, places, paints and scrolls one level of a popup menu, and finds items by point, key or
 * step. measure comes first: it fills level.rects with item boxes in content coordinates, counted
 * from the top of the whole list. Scroll and band then shift these into the window, and painting,
 * hit-testing and scrolling must agree on that shift. The owner takes part through synchronous
 * messages for the size and drawing of its own items, for selection changes and for mnemonic keys.
 */
#include "menu_level.h"

#include <cairo.h>

#include <algorithm>
#include <cwctype>

#include "../display/native.h"
#include "../display/x_display.h"
#include "../window_class.h"
#include "win32/backend.h"
#include "win32/messaging.h"

using namespace win32::detail;

namespace win32::detail::menus {

constexpr int kPlainItemHeight = 22;
constexpr int kPlainSeparatorHeight = 8;

// Keyboard steps skip whatever fails this test, and a submenu item that fails it does not count as
// one.
bool selectable(const MenuItem& item) { return !(item.flags & (MF_SEPARATOR | MF_GRAYED | MF_DISABLED)); }

// Stacks the items from y = 0: plain, separator, plain get the tops 0, 22 and 30 and a height of
// 52. Boxes are appended, so level.rects must be empty on entry.
void measure(Level& level) {
  int y = 0, width = 0;
  for (const MenuItem& item : level.items->items) {
    int w = 0, h = 0;
    if (item.flags & MF_OWNERDRAW) {
      MEASUREITEMSTRUCT mis{ODT_MENU, 0, static_cast<UINT>(item.id), 0, 0, item.data};
      // A separator has no id of its own for the owner; paintLevel also sends 0.
      if (item.flags & MF_SEPARATOR) mis.itemID = 0;
      SendMessageW(level.owner, WM_MEASUREITEM, 0, reinterpret_cast<LPARAM>(&mis));
      w = static_cast<int>(mis.itemWidth);
      h = static_cast<int>(mis.itemHeight);
    } else if (item.flags & MF_SEPARATOR) {
      h = kPlainSeparatorHeight;
    } else {
      // A guess from the text length, ampersand included: "&Open" gets 40 + 8 * 5 = 80.
      w = 40 + 8 * static_cast<int>(item.text.size());
      h = kPlainItemHeight;
    }
    level.rects.push_back(RECT{0, y, 0, y + h});
    y += h;
    width = std::max(width, w);
  }
  // Even an empty menu gets a size above zero. The common width is known only now, so the boxes
  // get their right edge in a second pass.
  width = std::max(width, 20);
  for (RECT& r : level.rects) r.right = width;
  level.width = width;
  level.height = std::max(y, 1);
}

namespace {

void drawPlainItem(cairo_t* cr, const MenuItem& item, const RECT& r, bool selected) {
  cairo_rectangle(cr, r.left, r.top, r.right - r.left, r.bottom - r.top);
  if (selected) cairo_set_source_rgb(cr, 0.2, 0.45, 0.85);
  else cairo_set_source_rgb(cr, 0.97, 0.97, 0.97);
  cairo_fill(cr);
  if (item.flags & MF_SEPARATOR) {
    cairo_set_source_rgb(cr, 0.75, 0.75, 0.75);
    cairo_rectangle(cr, r.left + 4, (r.top + r.bottom) / 2, r.right - r.left - 8, 1);
    cairo_fill(cr);
    return;
  }
  std::wstring text;
  // The ampersand only marks the key that mnemonicIndex looks for.
  for (wchar_t ch : item.text) {
    if (ch != L'&') text.push_back(ch);
  }
  const bool grey = (item.flags & (MF_GRAYED | MF_DISABLED)) != 0;
  // Grey wins over the selection's white, so a disabled item looks disabled even when selected.
  if (grey) cairo_set_source_rgb(cr, 0.55, 0.55, 0.55);
  else if (selected) cairo_set_source_rgb(cr, 1, 1, 1);
  else cairo_set_source_rgb(cr, 0, 0, 0);
  cairo_select_font_face(cr, "Noto Sans CJK SC", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(cr, 13);
  // The 24 pixels on the left leave room for the check mark.
  cairo_move_to(cr, r.left + 24, r.bottom - 6);
  cairo_show_text(cr, win32::display::toUtf8(text).c_str());
  if (item.flags & MF_CHECKED) {
    cairo_move_to(cr, r.left + 6, r.bottom - 6);
    cairo_show_text(cr, "\xE2\x9C\x93");
  }
}

// A scroll band: the menu's background and an arrow, grey when the level
// cannot move further that way.
void drawScrollBand(cairo_t* cr, const Level& level, bool up) {
  const int top = up ? 0 : level.contentBottom();
  cairo_rectangle(cr, 0, top, level.width, level.band);
  cairo_set_source_rgb(cr, 0.97, 0.97, 0.97);
  cairo_fill(cr);
  const bool more = up ? level.scroll > 0 : level.scroll < level.maxScroll();
  if (more) cairo_set_source_rgb(cr, 0.2, 0.2, 0.2);
  else cairo_set_source_rgb(cr, 0.7, 0.7, 0.7);
  // The arrow is 4h wide and 2h high: a band of 16 gives h = 4, so 16 by 8, centred in the band.
  const double cx = level.width / 2.0, cy = top + level.band / 2.0, h = level.band * 0.25;
  cairo_move_to(cr, cx - 2 * h, up ? cy + h : cy - h);
  cairo_line_to(cr, cx + 2 * h, up ? cy + h : cy - h);
  cairo_line_to(cr, cx, up ? cy - h : cy + h);
  cairo_close_path(cr);
  cairo_fill(cr);
}

// Strict comparisons: boxes that only share an edge do not overlap.
bool overlaps(const RECT& a, const RECT& b) {
  return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

// Paints the items in the invalid area that show in the level's view, and
// the scroll bands over them: a 500-item menu draws what is on screen.
void paintLevel(Level& level) {
  PAINTSTRUCT ps;
  HDC hdc = BeginPaint(level.window, &ps);
  auto* surface = static_cast<cairo_surface_t*>(Win32SurfaceOfDC(hdc));
  RECT area = ps.rcPaint;
  // An empty paint area is taken as the whole view.
  if (IsRectEmpty(&area)) area = RECT{0, 0, level.width, level.viewHeight};
  const RECT view{0, level.contentTop(), level.width, level.contentBottom()};
  for (size_t i = 0; i < level.items->items.size(); ++i) {
    const RECT at = level.clientRect(i);
    if (!overlaps(at, view) || !overlaps(at, area)) continue;
    const MenuItem& item = level.items->items[i];
    const bool selected = static_cast<int>(i) == level.selected;
    if (item.flags & MF_OWNERDRAW) {
      DRAWITEMSTRUCT dis{};
      dis.CtlType = ODT_MENU;
      dis.itemID = (item.flags & MF_SEPARATOR) ? 0 : static_cast<UINT>(item.id);
      dis.itemAction = ODA_DRAWENTIRE;
      if (selected) dis.itemState |= ODS_SELECTED;
      if (item.flags & MF_GRAYED) dis.itemState |= ODS_GRAYED;
      if (item.flags & MF_DISABLED) dis.itemState |= ODS_DISABLED;
      if (item.flags & MF_CHECKED) dis.itemState |= ODS_CHECKED;
      // For menus this field carries the menu handle, not a window.
      dis.hwndItem = reinterpret_cast<HWND>(level.menu);
      dis.hDC = hdc;
      dis.rcItem = at;
      dis.itemData = item.data;
      SendMessageW(level.owner, WM_DRAWITEM, 0, reinterpret_cast<LPARAM>(&dis));
    } else if (surface) {
      cairo_t* cr = cairo_create(surface);
      drawPlainItem(cr, item, at, selected);
      cairo_destroy(cr);
    }
  }
  // Drawn after the items, to cover the parts of half-visible ones that reach into the bands.
  if (level.band > 0 && surface) {
    cairo_t* cr = cairo_create(surface);
    if (area.top < level.contentTop()) drawScrollBand(cr, level, true);
    if (area.bottom > level.contentBottom()) drawScrollBand(cr, level, false);
    cairo_destroy(cr);
  }
  // Whatever the owner left unpainted below the items stays opaque.
  EndPaint(level.window, &ps);
}

LRESULT CALLBACK menuProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  // Null until WM_NCCREATE has stored the pointer, hence the test in WM_PAINT.
  auto* level = reinterpret_cast<Level*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  switch (message) {
    case WM_NCCREATE:
      // The creator passes the Level as its create parameter. The window keeps just the pointer,
      // so the Level must stay at its address while the window can still paint.
      SetWindowLongPtrW(hwnd, GWLP_USERDATA,
                        reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams));
      break;
    case WM_PAINT:
      if (level) {
        paintLevel(*level);
        return 0;
      }
      break;
    // A click in the menu must not take activation from the window that is active.
    case WM_MOUSEACTIVATE: return MA_NOACTIVATE;
    default: break;
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

}  // namespace

const wchar_t* menuClass() {
  static const wchar_t* name = registerLayerClass(L"QuorvalePopupMenu", menuProc);
  return name;
}

// Gives the screen rectangle for a level opened at (x, y), inside the work area of the nearest
// monitor. The flags align it first, then it flips to the other side of the point if it does not
// fit: with a right edge of 1920, x = 1900 and width 200, left becomes 1700.
RECT placeLevel(SIZE size, int x, int y, UINT flags, const RECT* parent) {
  MONITORINFO info{};
  info.cbSize = sizeof info;
  GetMonitorInfoW(MonitorFromPoint(POINT{x, y}, MONITOR_DEFAULTTONEAREST), &info);
  const RECT& work = info.rcWork;
  // Cutting the size to the work area also keeps the upper bounds of the final clamps from falling
  // below the lower ones, which std::clamp requires.
  const int cx = std::min<int>(size.cx, work.right - work.left);
  const int cy = std::min<int>(size.cy, work.bottom - work.top);
  int left = x, top = y;
  if (flags & TPM_CENTERALIGN) left -= cx / 2;
  else if (flags & TPM_RIGHTALIGN) left -= cx;
  if (flags & TPM_VCENTERALIGN) top -= cy / 2;
  else if (flags & TPM_BOTTOMALIGN) top -= cy;
  if (parent) {
    // A submenu flips to the far side of its parent rather than around the point, so as not to
    // cover it.
    if (left + cx > work.right) left = parent->left - cx;
  } else {
    if (!(flags & TPM_CENTERALIGN)) {
      if (left + cx > work.right) left = x - cx;
      else if (left < work.left) left = x;
    }
    if (!(flags & TPM_VCENTERALIGN)) {
      if (top + cy > work.bottom) top = y - cy;
      else if (top < work.top) top = y;
    }
  }
  left = std::clamp<int>(left, work.left, work.right - cx);
  top = std::clamp<int>(top, work.top, work.bottom - cy);
  return RECT{left, top, left + cx, top + cy};
}

namespace {

// Repaints one item now (nothing when it is out of view).
void repaintItem(Level& level, int index) {
  if (index < 0 || index >= static_cast<int>(level.rects.size())) return;
  RECT r = level.clientRect(static_cast<size_t>(index));
  if (r.bottom <= level.contentTop() || r.top >= level.contentBottom()) return;
  InvalidateRect(level.window, &r, FALSE);
  // Paints at once instead of waiting for the message loop.
  UpdateWindow(level.window);
}

// Scrolls the level to `scroll` (kept in range); whether it moved.
bool scrollTo(Level& level, int scroll) {
  scroll = std::clamp(scroll, 0, level.maxScroll());
  if (scroll == level.scroll) return false;
  level.scroll = scroll;
  InvalidateRect(level.window, nullptr, FALSE);
  UpdateWindow(level.window);
  return true;
}

// Scrolls just far enough that item `index` shows whole.
bool scrollIntoView(Level& level, int index) {
  // Without bands there is nothing to scroll, and -1 means no selection.
  if (level.band == 0 || index < 0) return false;
  const RECT& r = level.rects[static_cast<size_t>(index)];
  const int view = level.contentBottom() - level.contentTop();
  if (r.top < level.scroll) return scrollTo(level, r.top);
  // Lines the item's bottom up with the view's: a bottom at 110 in a view of 100 scrolls to 10.
  if (r.bottom > level.scroll + view) return scrollTo(level, r.bottom - view);
  return false;
}

}  // namespace

// Moves to the next item that is cut off or hidden on that side. With rows of 22 and a view of
// 100, going down from 0 stops at 10 (110 - 100), then at 32. Going up from 32 finds the last top
// above it, 22. False means the level did not move.
bool scrollByItem(Level& level, int direction) {
  const int view = level.contentBottom() - level.contentTop();
  if (direction < 0) {
    for (size_t i = level.rects.size(); i-- > 0;) {
      if (level.rects[i].top < level.scroll) return scrollTo(level, level.rects[i].top);
    }
  } else {
    for (const RECT& r : level.rects) {
      if (r.bottom > level.scroll + view) return scrollTo(level, r.bottom - view);
    }
  }
  return false;
}

// The new selection is stored before the owner is told, so a repaint during WM_MENUSELECT already
// shows it. Index -1 clears the selection without a message.
void select(Level& level, int index) {
  if (level.selected == index) return;
  const int previous = level.selected;
  level.selected = index;
  if (index >= 0) {
    const MenuItem& item = level.items->items[static_cast<size_t>(index)];
    // The flags travel in the high word of wParam, so only 16 bits fit.
    const UINT flags = (item.flags & 0xFFFF) | MF_HILITE;
    // An item with a submenu is named by position, others by id.
    const UINT idOrPos = (item.flags & MF_POPUP) ? static_cast<UINT>(index) : static_cast<UINT>(item.id);
    SendMessageW(level.owner, WM_MENUSELECT, MAKEWPARAM(idOrPos, flags), reinterpret_cast<LPARAM>(level.menu));
  }
  // A scroll has already repainted the whole level, both items included.
  if (scrollIntoView(level, index)) return;
  repaintItem(level, previous);
  repaintItem(level, index);
}

// The bands are tested first, because items may lie hidden beneath them.
int itemAt(const Level& level, POINT client) {
  if (level.band > 0) {
    if (client.y < level.contentTop()) return kScrollUpBand;
    if (client.y >= level.contentBottom()) return kScrollDownBand;
  }
  // Undoes the shift used for painting: with band 16 and scroll 44, y = 20 is content y 48, the
  // third row of 22.
  const POINT content{client.x, client.y - level.band + level.scroll};
  for (size_t i = 0; i < level.rects.size(); ++i) {
    if (PtInRect(&level.rects[i], content)) return static_cast<int>(i);
  }
  return kNoItem;
}

// Finds the next selectable item, wrapping around and trying `from` itself last. From -1, down
// begins at the first item and up at the last. Adding count * 2 keeps the sum positive before the
// remainder: with 5 items, up from 0 gives (0 - 1 + 10) % 5 = 4. An empty menu skips the loop, so
// nothing is divided by zero.
int step(const Level& level, int from, int direction) {
  const int count = static_cast<int>(level.items->items.size());
  for (int n = 1; n <= count; ++n) {
    const int index = ((from < 0 ? (direction > 0 ? -1 : 0) : from) + direction * n + count * 2) % count;
    if (selectable(level.items->items[static_cast<size_t>(index)])) return index;
  }
  return -1;
}

// The owner is asked first and may name a position to run or select, or close the menu (-2). With
// no such answer the first item whose marked letter matches wins, regardless of case; -1 means
// none.
int mnemonicIndex(const Level& level, wchar_t ch) {
  const LRESULT answer =
      SendMessageW(level.owner, WM_MENUCHAR, MAKEWPARAM(ch, MF_POPUP), reinterpret_cast<LPARAM>(level.menu));
  if (HIWORD(answer) == MNC_EXECUTE || HIWORD(answer) == MNC_SELECT) return LOWORD(answer);
  if (HIWORD(answer) == MNC_CLOSE) return -2;
  const wchar_t lower = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(ch)));
  for (size_t i = 0; i < level.items->items.size(); ++i) {
    const std::wstring& text = level.items->items[i].text;
    const size_t amp = text.find(L'&');
    if (amp != std::wstring::npos && amp + 1 < text.size() &&
        static_cast<wchar_t>(std::towlower(static_cast<wint_t>(text[amp + 1]))) == lower)
      return static_cast<int>(i);
  }
  return -1;
}

bool isPopupItem(const Level& level, int index) {
  // Out-of-range values are refused here, so a -1 from step can be passed in directly.
  if (index < 0 || index >= static_cast<int>(level.items->items.size())) return false;
  const MenuItem& item = level.items->items[static_cast<size_t>(index)];
  return (item.flags & MF_POPUP) && selectable(item) && item.subMenu;
}

}  // namespace win32::detail::menus
