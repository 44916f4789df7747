// One open level of a pop-up menu: its items' places, its window's
// painting, its placement on the work area and its scrolling when it is
// taller than the screen. The run of a menu (menu_tracking.cpp) stacks them.
#pragma once

#include <algorithm>
#include <memory>
#include <vector>

#include "menu_store.h"
#include "win32/user32.h"

namespace win32::detail::menus {

// The height of a scroll arrow's band at 96 DPI.
constexpr int kScrollBandDp = 16;
// What a point in a level is when it is not an item.
constexpr int kNoItem = -1, kScrollUpBand = -3, kScrollDownBand = -4;

struct Level {
  HMENU menu;
  std::shared_ptr<Menu> items;
  HWND owner;
  std::vector<RECT> rects;    // item rectangles in the level's content, top at 0
  int width = 0, height = 0;  // the content's size
  int selected = -1;
  HWND window = nullptr;
  int openedFrom = -1;  // the parent level's item this level hangs from
  // A level taller than the work area shows part of its content between
  // two arrow bands, scrolled down by `scroll` pixels.
  int viewHeight = 0;
  int band = 0;  // 0 when everything shows
  int scroll = 0;

  int contentTop() const { return band; }
  int contentBottom() const { return viewHeight - band; }
  int maxScroll() const { return std::max(0, height - (contentBottom() - contentTop())); }
  // Where item `i` is in the window's client area.
  RECT clientRect(size_t i) const {
    RECT r = rects[i];
    OffsetRect(&r, 0, band - scroll);
    return r;
  }
};

bool selectable(const MenuItem& item);

void measure(Level& level);

const wchar_t* menuClass();

// Where a level of `size` goes when asked for at (x, y) with the alignment
// flags, and how tall it can be: on the work area of the monitor it opens
// on. A top level that does not fit beside the point opens on the point's
// other side, its corner at the point, so the pointer that opened it is
// never over an item (a second click on a tray icon must not choose the
// item under it). A sub-level that would pass the right edge opens at its
// parent's left instead. A level taller than the work area gets its height.
RECT placeLevel(SIZE size, int x, int y, UINT flags, const RECT* parent);

// One item further up (direction < 0) or down: the next item past the
// view's edge comes whole into view.
bool scrollByItem(Level& level, int direction);

// Moves the highlight: the item comes into view, and only the two items
// that change are drawn again unless the level had to scroll.
void select(Level& level, int index);

int itemAt(const Level& level, POINT client);

int step(const Level& level, int from, int direction);

int mnemonicIndex(const Level& level, wchar_t ch);

bool isPopupItem(const Level& level, int index);

}  // namespace win32::detail::menus
