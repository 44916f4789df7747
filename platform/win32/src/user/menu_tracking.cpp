// TrackPopupMenu: one pop-up window of ours per open menu level, and one
// modal loop for all of them. The top level holds the keyboard and a
// pop-up pointer grab for the whole run, so the levels (and our other
// windows) see the pointer as usual while a press anywhere else reaches
// the top level from outside and dismisses the menu. Owner-drawn items
// are measured and drawn by the owner window (WM_MEASUREITEM,
// WM_DRAWITEM); plain items are drawn by the level (menu_level.cpp).
#include <algorithm>
#include <atomic>
#include <memory>

#include "../display/native.h"
#include "../display/x_display.h"
#include "menu_level.h"
#include "win32/backend.h"
#include "win32/messaging.h"
#include "win32/user32.h"

using namespace win32::detail;

namespace {

using namespace win32::detail::menus;

std::atomic<bool> g_endMenu{false};

// How long the pointer rests on an item before its sub-menu opens, or
// before another item closes the open one (the menu show delay).
constexpr UINT kMenuShowDelayMs = 400;
constexpr UINT_PTR kRestTimer = 0x4D52;
// While the pointer rests on a scroll arrow the level moves one item per tick.
constexpr UINT kScrollTickMs = 60;
constexpr UINT_PTR kScrollTimer = 0x4D53;

bool isMouseMessage(UINT message) {
  return (message >= WM_MOUSEFIRST && message <= WM_MOUSELAST) ||
         (message >= WM_NCMOUSEMOVE && message <= WM_NCMBUTTONDBLCLK);
}

bool isPress(UINT message) {
  switch (message) {
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDBLCLK:
    case WM_MBUTTONDBLCLK:
    case WM_NCLBUTTONDOWN:
    case WM_NCRBUTTONDOWN:
    case WM_NCMBUTTONDOWN:
    case WM_NCLBUTTONDBLCLK:
    case WM_NCRBUTTONDBLCLK:
    case WM_NCMBUTTONDBLCLK: return true;
    default: return false;
  }
}

enum class Outcome { kRunning, kChosen, kDismissed, kQuit };

// One run of a menu: the stack of open levels, innermost last.
class Tracker {
 public:
  Tracker(HWND owner, UINT flags) : owner_(owner), flags_(flags) {}
  ~Tracker() { closeFrom(0); }

  Outcome run(HMENU menu, int x, int y, UINT& chosen);

 private:
  bool open(HMENU menu, int x, int y, UINT alignFlags, const RECT* parentItem, int openedFrom);
  void openSub(size_t parent, int index, bool selectFirst);
  void closeFrom(size_t depth);
  // The innermost level holding the screen point, and its item there.
  bool hit(POINT screen, size_t* depth, int* index) const;
  size_t levelOfWindow(HWND hwnd) const;
  void restOn(size_t depth, int index);
  void restEnded();
  // While the pointer rests on a scroll band the level under it scrolls.
  void scrollWhileOnBand(size_t depth, int band);
  void onScrollTick(HWND window);
  void onMove(POINT screen);
  void onPress(POINT screen);
  void onRelease(POINT screen);
  void onKey(WPARAM key);
  void onChar(wchar_t ch);
  void activate(size_t depth, int index, bool selectFirst);

  HWND owner_;
  UINT flags_;
  std::vector<std::unique_ptr<Level>> levels_;
  // The level scrolling while the pointer rests on its band, and the band.
  HWND scrolling_ = nullptr;
  int scrollBand_ = kNoItem;
  // The item the pointer rests on while the rest timer runs.
  size_t restDepth_ = 0;
  int restIndex_ = -1;
  // A release only chooses after the pointer moved onto an item or pressed
  // in the menu, so the release of the click that opened it does nothing.
  bool armed_ = false;
  Outcome outcome_ = Outcome::kRunning;
  UINT chosen_ = 0;
};

bool Tracker::open(HMENU menu, int x, int y, UINT alignFlags, const RECT* parentItem, int openedFrom) {
  auto level = std::make_unique<Level>(Level{menu, menuSnapshot(menu), owner_, {}});
  if (!level->items || level->items->items.empty()) return false;
  level->openedFrom = openedFrom;
  measure(*level);
  const RECT at = placeLevel(SIZE{level->width, level->height}, x, y, alignFlags, parentItem);
  level->viewHeight = at.bottom - at.top;
  if (level->viewHeight < level->height) {
    const UINT dpi = GetDpiForWindow(owner_);
    level->band = std::min(kScrollBandDp * (dpi ? static_cast<int>(dpi) : 96) / 96, level->viewHeight / 4);
  }
  level->window =
      CreateWindowExW(WS_EX_TOOLWINDOW | WS_EX_TOPMOST | WS_EX_NOACTIVATE, menuClass(), L"", WS_POPUP, at.left, at.top,
                      at.right - at.left, level->viewHeight, nullptr, nullptr, nullptr, level.get());
  if (!level->window) return false;
  ShowWindow(level->window, SW_SHOWNA);
  UpdateWindow(level->window);
  levels_.push_back(std::move(level));
  return true;
}

void Tracker::openSub(size_t parent, int index, bool selectFirst) {
  closeFrom(parent + 1);
  Level& level = *levels_[parent];
  if (!isPopupItem(level, index)) return;
  const MenuItem& item = level.items->items[static_cast<size_t>(index)];
  RECT itemRect = level.clientRect(static_cast<size_t>(index));
  MapWindowPoints(level.window, nullptr, reinterpret_cast<POINT*>(&itemRect), 2);
  RECT parentRect{};
  GetWindowRect(level.window, &parentRect);
  if (!(flags_ & TPM_NONOTIFY))
    SendMessageW(owner_, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(item.subMenu), MAKELPARAM(index, FALSE));
  if (!open(item.subMenu, itemRect.right, itemRect.top, 0, &parentRect, index)) return;
  if (selectFirst) select(*levels_.back(), step(*levels_.back(), -1, 1));
}

void Tracker::closeFrom(size_t depth) {
  while (levels_.size() > depth) {
    DestroyWindow(levels_.back()->window);
    levels_.pop_back();
  }
  if (scrolling_ && levelOfWindow(scrolling_) >= levels_.size()) scrolling_ = nullptr;
  if (restDepth_ >= depth) restEnded();
}

bool Tracker::hit(POINT screen, size_t* depth, int* index) const {
  for (size_t d = levels_.size(); d-- > 0;) {
    RECT r{};
    GetWindowRect(levels_[d]->window, &r);
    if (!PtInRect(&r, screen)) continue;
    *depth = d;
    *index = itemAt(*levels_[d], POINT{screen.x - r.left, screen.y - r.top});
    return true;
  }
  return false;
}

size_t Tracker::levelOfWindow(HWND hwnd) const {
  for (size_t d = 0; d < levels_.size(); ++d) {
    if (levels_[d]->window == hwnd) return d;
  }
  return levels_.size();
}

void Tracker::restOn(size_t depth, int index) {
  restDepth_ = depth;
  restIndex_ = index;
  SetTimer(levels_[0]->window, kRestTimer, kMenuShowDelayMs, nullptr);
}

void Tracker::restEnded() {
  if (restIndex_ < 0) return;
  restIndex_ = -1;
  if (!levels_.empty()) KillTimer(levels_[0]->window, kRestTimer);
}

void Tracker::scrollWhileOnBand(size_t depth, int band) {
  HWND window = depth < levels_.size() ? levels_[depth]->window : nullptr;
  const bool onBand = band == kScrollUpBand || band == kScrollDownBand;
  if (onBand && window == scrolling_ && band == scrollBand_) return;  // already scrolling that way
  if (scrolling_ && IsWindow(scrolling_)) KillTimer(scrolling_, kScrollTimer);
  scrolling_ = nullptr;
  if (!onBand) return;
  if (!scrollByItem(*levels_[depth], band == kScrollUpBand ? -1 : 1)) return;
  scrolling_ = window;
  scrollBand_ = band;
  SetTimer(window, kScrollTimer, kScrollTickMs, nullptr);
}

void Tracker::onScrollTick(HWND window) {
  const size_t depth = levelOfWindow(window);
  if (window != scrolling_ || depth >= levels_.size()) {
    KillTimer(window, kScrollTimer);
    return;
  }
  POINT at{};
  GetCursorPos(&at);
  size_t over = 0;
  int index = kNoItem;
  const bool stillThere = hit(at, &over, &index) && over == depth && index == scrollBand_;
  if (!stillThere || !scrollByItem(*levels_[depth], scrollBand_ == kScrollUpBand ? -1 : 1)) {
    KillTimer(window, kScrollTimer);
    scrolling_ = nullptr;
  }
}

void Tracker::onMove(POINT screen) {
  size_t depth = 0;
  int index = -1;
  const bool inside = hit(screen, &depth, &index);
  scrollWhileOnBand(depth, inside ? index : kNoItem);
  if (inside && (index == kScrollUpBand || index == kScrollDownBand)) return;
  if (!inside) {
    // Off the menu: the innermost level forgets an item that opens nothing.
    Level& inner = *levels_.back();
    restEnded();
    if (inner.selected >= 0) select(inner, -1);
    return;
  }
  // Back in a sub-level: its parents point at the items it hangs from.
  for (size_t d = depth; d > 0; --d) select(*levels_[d - 1], levels_[d]->openedFrom);
  Level& level = *levels_[depth];
  if (index < 0 || index == level.selected) return;
  const MenuItem& item = level.items->items[static_cast<size_t>(index)];
  if (item.flags & MF_SEPARATOR) return;
  armed_ = true;
  select(level, index);
  const bool itsSubIsOpen = depth + 1 < levels_.size() && levels_[depth + 1]->openedFrom == index;
  if (itsSubIsOpen) {
    restEnded();
    return;
  }
  // Resting here opens this item's sub-menu, or closes the one open beside it.
  const bool anotherIsOpen = depth + 1 < levels_.size();
  if (isPopupItem(level, index) || anotherIsOpen) restOn(depth, index);
  else restEnded();
}

void Tracker::activate(size_t depth, int index, bool selectFirst) {
  Level& level = *levels_[depth];
  if (index < 0) return;
  const MenuItem& item = level.items->items[static_cast<size_t>(index)];
  if (!selectable(item)) return;
  if (item.flags & MF_POPUP) {
    const bool itsSubIsOpen = depth + 1 < levels_.size() && levels_[depth + 1]->openedFrom == index;
    if (!itsSubIsOpen) openSub(depth, index, selectFirst);
    else if (selectFirst) select(*levels_[depth + 1], step(*levels_[depth + 1], -1, 1));
    return;
  }
  outcome_ = Outcome::kChosen;
  chosen_ = static_cast<UINT>(item.id);
}

void Tracker::onPress(POINT screen) {
  size_t depth = 0;
  int index = -1;
  if (!hit(screen, &depth, &index)) {
    outcome_ = Outcome::kDismissed;
    return;
  }
  // A press on a parent level acts there: the sub-menu of another item
  // closes, and a sub-menu item opens its own at once.
  armed_ = true;
  Level& level = *levels_[depth];
  if (index < 0 || (level.items->items[static_cast<size_t>(index)].flags & MF_SEPARATOR)) return;
  const bool itsSubIsOpen = depth + 1 < levels_.size() && levels_[depth + 1]->openedFrom == index;
  if (!itsSubIsOpen) closeFrom(depth + 1);
  select(level, index);
  if (isPopupItem(level, index) && !itsSubIsOpen) {
    restEnded();
    openSub(depth, index, false);
  }
}

void Tracker::onRelease(POINT screen) {
  size_t depth = 0;
  int index = -1;
  if (!armed_ || !hit(screen, &depth, &index) || index < 0) return;
  activate(depth, index, false);
}

void Tracker::onKey(WPARAM key) {
  const size_t inner = levels_.size() - 1;
  Level& level = *levels_[inner];
  switch (key) {
    case VK_DOWN: select(level, step(level, level.selected, 1)); break;
    case VK_UP: select(level, step(level, level.selected, -1)); break;
    case VK_HOME: select(level, step(level, -1, 1)); break;
    case VK_END: select(level, step(level, -1, -1)); break;
    case VK_RIGHT:
      if (isPopupItem(level, level.selected)) openSub(inner, level.selected, true);
      break;
    case VK_LEFT:
      if (inner > 0) closeFrom(inner);
      break;
    case VK_ESCAPE:
      if (inner > 0) closeFrom(inner);
      else outcome_ = Outcome::kDismissed;
      break;
    case VK_RETURN:
    case VK_SPACE: activate(inner, level.selected, true); break;
    default: break;
  }
}

void Tracker::onChar(wchar_t ch) {
  const size_t inner = levels_.size() - 1;
  Level& level = *levels_[inner];
  const int index = mnemonicIndex(level, ch);
  if (index == -2) {
    outcome_ = Outcome::kDismissed;
    return;
  }
  if (index < 0 || index >= static_cast<int>(level.items->items.size())) return;
  select(level, index);
  activate(inner, index, true);
}

Outcome Tracker::run(HMENU menu, int x, int y, UINT& chosen) {
  if (!open(menu, x, y, flags_, nullptr, -1)) return Outcome::kDismissed;
  HWND top = levels_[0]->window;
  // The menu takes the pointer from whoever had it.
  if (GetCapture()) ReleaseCapture();
  Win32BeginPopupGrab(top);
  win32::display::nativeGrabKeyboard(top);

  MSG msg{};
  while (outcome_ == Outcome::kRunning) {
    if (g_endMenu.load()) {
      outcome_ = Outcome::kDismissed;
      break;
    }
    if (GetMessageW(&msg, nullptr, 0, 0) <= 0) {
      outcome_ = Outcome::kQuit;
      break;
    }
    const bool ours = levelOfWindow(msg.hwnd) < levels_.size();
    if (isMouseMessage(msg.message)) {
      if (!ours) {
        // Our other windows still follow the pointer (a menu bar switches
        // menus that way); a press on one of them ends the menu, unseen.
        if (isPress(msg.message)) outcome_ = Outcome::kDismissed;
        else if (msg.message == WM_MOUSEMOVE || msg.message == WM_NCMOUSEMOVE) DispatchMessageW(&msg);
        continue;
      }
      POINT screen{GET_X_LPARAM(msg.lParam), GET_Y_LPARAM(msg.lParam)};
      if (msg.message < WM_NCMOUSEMOVE || msg.message > WM_NCMBUTTONDBLCLK) ClientToScreen(msg.hwnd, &screen);
      switch (msg.message) {
        case WM_MOUSEMOVE: onMove(screen); break;
        case WM_LBUTTONDOWN:
        case WM_RBUTTONDOWN:
        case WM_LBUTTONDBLCLK:
        case WM_RBUTTONDBLCLK: onPress(screen); break;
        case WM_LBUTTONUP:
        case WM_RBUTTONUP: onRelease(screen); break;
        default: break;
      }
      continue;
    }
    if (msg.message >= WM_KEYFIRST && msg.message <= WM_KEYLAST) {
      // The menu owns the thread's keyboard while it is open, whichever of
      // our windows the key reached: one typed before the keyboard grab
      // took hold went to the window that had the focus.
      if (msg.message == WM_KEYDOWN || msg.message == WM_SYSKEYDOWN) {
        const WPARAM key = msg.wParam;
        if (key == VK_DOWN || key == VK_UP || key == VK_HOME || key == VK_END || key == VK_RIGHT || key == VK_LEFT ||
            key == VK_ESCAPE || key == VK_RETURN || key == VK_SPACE)
          onKey(key);
        else TranslateMessage(&msg);
      } else if (msg.message == WM_CHAR || msg.message == WM_SYSCHAR) {
        onChar(static_cast<wchar_t>(msg.wParam));
      }
      continue;
    }
    if (msg.message == WM_TIMER && msg.wParam == kScrollTimer && levelOfWindow(msg.hwnd) < levels_.size()) {
      onScrollTick(msg.hwnd);
      continue;
    }
    if (msg.message == WM_TIMER && msg.hwnd == top && msg.wParam == kRestTimer) {
      const size_t depth = restDepth_;
      const int index = restIndex_;
      restEnded();
      if (index >= 0 && depth < levels_.size() && levels_[depth]->selected == index) {
        if (isPopupItem(*levels_[depth], index)) activate(depth, index, false);
        else closeFrom(depth + 1);
      }
      continue;
    }
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  restEnded();
  win32::display::nativeUngrabKeyboard();
  Win32EndPopupGrab(top);
  closeFrom(0);
  if (outcome_ == Outcome::kQuit) PostQuitMessage(static_cast<int>(msg.wParam));
  chosen = chosen_;
  return outcome_;
}

}  // namespace

BOOL TrackPopupMenu(HMENU hMenu, UINT uFlags, int x, int y, int, HWND hWnd, const RECT*) {
  if (!IsMenu(hMenu)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (!IsWindow(hWnd)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  const bool notify = !(uFlags & TPM_NONOTIFY);
  if (notify) {
    SendMessageW(hWnd, WM_ENTERMENULOOP, TRUE, 0);
    SendMessageW(hWnd, WM_INITMENU, reinterpret_cast<WPARAM>(hMenu), 0);
    SendMessageW(hWnd, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(hMenu), 0);
  }
  Outcome outcome = Outcome::kDismissed;
  UINT chosen = 0;
  g_endMenu = false;
  // Without a display there is nothing to choose from.
  if (Win32HasDisplay()) {
    Tracker tracker(hWnd, uFlags);
    outcome = tracker.run(hMenu, x, y, chosen);
  }
  if (notify) {
    SendMessageW(hWnd, WM_MENUSELECT, MAKEWPARAM(0, 0xFFFF), 0);
    SendMessageW(hWnd, WM_EXITMENULOOP, TRUE, 0);
  }
  const UINT id = outcome == Outcome::kChosen ? chosen : 0;
  if (uFlags & TPM_RETURNCMD) return static_cast<BOOL>(id);
  if (id) PostMessageW(hWnd, WM_COMMAND, MAKEWPARAM(id, 0), 0);
  return id ? TRUE : FALSE;
}

BOOL EndMenu() {
  g_endMenu = true;
  PostMessageW(nullptr, WM_NULL, 0, 0);
  return TRUE;
}
