// CreatePopupMenu and the calls that build and query menus.
#include <algorithm>
#include <map>
#include <mutex>

#include "menu_store.h"
#include "win32/errors.h"

using namespace win32::detail;

namespace {

// Keeps every menu in one table from HMENU to its record, and each public call here finds its menu
// there by handle. One non-recursive mutex guards the table and the records: the helpers that
// search expect it held, and a call that goes on to destroy sub-menus must let go of it first. An
// item names its sub-menu by handle rather than by pointer, so a lookup through an item may find
// nothing once that menu is destroyed.
std::mutex g_mutex;
// The map is allocated on first use and never deleted, so no static destructor can take it away
// from code still running at exit.
std::map<HMENU, std::shared_ptr<Menu>>& menus() {
  static auto* map = new std::map<HMENU, std::shared_ptr<Menu>>();
  return *map;
}
uintptr_t g_next = 0x6E000000;

// Call with g_mutex held.
Menu* lookupLocked(HMENU menu) {
  auto it = menus().find(menu);
  return it == menus().end() ? nullptr : it->second.get();
}

// Finds an item by position or by command id (searching sub-menus, as
// Windows does for MF_BYCOMMAND). Call with g_mutex held.
MenuItem* findItemLocked(HMENU menu, UINT item, bool byPosition, Menu** owner = nullptr, size_t* index = nullptr) {
  Menu* m = lookupLocked(menu);
  if (!m) return nullptr;
  // A position counts only in this menu, without looking into sub-menus. The out parameters are
  // written only on success, and the returned pointer points into the item vector, so it holds
  // only until that vector changes or the mutex is released.
  if (byPosition) {
    if (item >= m->items.size()) return nullptr;
    if (owner) *owner = m;
    if (index) *index = item;
    return &m->items[item];
  }
  // Depth first, in item order: when an id occurs twice, one inside the sub-menu of item 0 wins
  // over one at item 1.
  for (size_t i = 0; i < m->items.size(); ++i) {
    MenuItem& candidate = m->items[i];
    // A pop-up item's id starts out as its sub-menu's handle, not a command, so pop-up items never
    // match by command and can only be reached by position.
    if (!(candidate.flags & MF_POPUP) && candidate.id == item) {
      if (owner) *owner = m;
      if (index) *index = i;
      return &candidate;
    }
    if (candidate.flags & MF_POPUP) {
      if (MenuItem* inner = findItemLocked(candidate.subMenu, item, false, owner, index)) return inner;
    }
  }
  return nullptr;
}

MenuItem makeItem(UINT flags, UINT_PTR id, LPCWSTR content) {
  MenuItem item;
  // MF_BYPOSITION says how the caller named the place, not what the item is, so it isn't stored.
  item.flags = flags & ~MF_BYPOSITION;
  if (flags & MF_POPUP) {
    item.subMenu = reinterpret_cast<HMENU>(id);
    item.id = id;
  } else {
    item.id = id;
  }
  // Owner-drawn content is kept as a bare pointer value and never read here; the caller keeps what
  // it points to alive. Other text is copied, and a null leaves it empty.
  if (flags & MF_OWNERDRAW) item.data = reinterpret_cast<ULONG_PTR>(content);
  else if (!(flags & MF_SEPARATOR) && content) item.text = content;
  return item;
}

HMENU create() {
  std::lock_guard<std::mutex> lock(g_mutex);
  HMENU handle = reinterpret_cast<HMENU>(g_next);
  // The counter only moves forward, so the handle of a destroyed menu isn't given to the next one
  // and a stale handle fails its lookup.
  g_next += 2;
  menus()[handle] = std::make_shared<Menu>();
  return handle;
}

BOOL failMissing() {
  SetLastError(ERROR_INVALID_PARAMETER);
  return FALSE;
}

}  // namespace

// Copies the items too, so a level being tracked keeps its own list while the menu is changed or
// destroyed. Sub-menus stay handles in the copy, and their records are read only when they get a
// snapshot of their own.
std::shared_ptr<Menu> win32::detail::menuSnapshot(HMENU menu) {
  std::lock_guard<std::mutex> lock(g_mutex);
  Menu* m = lookupLocked(menu);
  return m ? std::make_shared<Menu>(*m) : nullptr;
}

HMENU CreatePopupMenu() { return create(); }
HMENU CreateMenu() { return create(); }

BOOL DestroyMenu(HMENU hMenu) {
  // Collected under the lock and destroyed after it, because the recursive call locks the same
  // mutex again. This menu has left the table by then, so a handle met twice simply isn't found.
  std::vector<HMENU> subMenus;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    auto it = menus().find(hMenu);
    if (it == menus().end()) {
      SetLastError(ERROR_INVALID_HANDLE);
      return FALSE;
    }
    for (const MenuItem& item : it->second->items) {
      if (item.flags & MF_POPUP) subMenus.push_back(item.subMenu);
    }
    menus().erase(it);
  }
  // Sub-menus go with their menu, as on Windows.
  for (HMENU sub : subMenus) DestroyMenu(sub);
  return TRUE;
}

BOOL IsMenu(HMENU hMenu) {
  std::lock_guard<std::mutex> lock(g_mutex);
  return lookupLocked(hMenu) ? TRUE : FALSE;
}

BOOL AppendMenuW(HMENU hMenu, UINT uFlags, UINT_PTR uIDNewItem, LPCWSTR lpNewItem) {
  return InsertMenuW(hMenu, static_cast<UINT>(-1), uFlags | MF_BYPOSITION, uIDNewItem, lpNewItem);
}

BOOL InsertMenuW(HMENU hMenu, UINT uPosition, UINT uFlags, UINT_PTR uIDNewItem, LPCWSTR lpNewItem) {
  std::lock_guard<std::mutex> lock(g_mutex);
  Menu* m = lookupLocked(hMenu);
  if (!m) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if ((uFlags & MF_POPUP) && !lookupLocked(reinterpret_cast<HMENU>(uIDNewItem))) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  MenuItem item = makeItem(uFlags, uIDNewItem, lpNewItem);
  // Tested before the flags, so this value appends in either mode.
  if (uPosition == static_cast<UINT>(-1)) {
    m->items.push_back(item);
    return TRUE;
  }
  if (uFlags & MF_BYPOSITION) {
    // A position past the end is clamped: 9 in a menu of three items becomes 3, which appends.
    const size_t at = std::min<size_t>(uPosition, m->items.size());
    m->items.insert(m->items.begin() + static_cast<long>(at), item);
    return TRUE;
  }
  Menu* owner = nullptr;
  size_t index = 0;
  // The item found may sit in a nested sub-menu; the new one then goes in before it there, not
  // into hMenu itself.
  if (!findItemLocked(hMenu, uPosition, false, &owner, &index)) return failMissing();
  owner->items.insert(owner->items.begin() + static_cast<long>(index), item);
  return TRUE;
}

namespace {

BOOL removeItem(HMENU hMenu, UINT uPosition, UINT uFlags, bool destroySub) {
  HMENU sub = nullptr;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    Menu* owner = nullptr;
    size_t index = 0;
    MenuItem* item = findItemLocked(hMenu, uPosition, (uFlags & MF_BYPOSITION) != 0, &owner, &index);
    if (!item) return failMissing();
    // Read before the erase, which leaves `item` dangling. DestroyMenu has to wait until the
    // lock's scope has closed.
    if (item->flags & MF_POPUP) sub = item->subMenu;
    owner->items.erase(owner->items.begin() + static_cast<long>(index));
  }
  if (destroySub && sub) DestroyMenu(sub);
  return TRUE;
}

}  // namespace

BOOL DeleteMenu(HMENU hMenu, UINT uPosition, UINT uFlags) { return removeItem(hMenu, uPosition, uFlags, true); }

// The sub-menu of a removed item stays in the table, so its handle can still be used or attached
// elsewhere.
BOOL RemoveMenu(HMENU hMenu, UINT uPosition, UINT uFlags) { return removeItem(hMenu, uPosition, uFlags, false); }

int GetMenuItemCount(HMENU hMenu) {
  std::lock_guard<std::mutex> lock(g_mutex);
  Menu* m = lookupLocked(hMenu);
  if (!m) {
    SetLastError(ERROR_INVALID_HANDLE);
    return -1;
  }
  return static_cast<int>(m->items.size());
}

UINT GetMenuItemID(HMENU hMenu, int nPos) {
  std::lock_guard<std::mutex> lock(g_mutex);
  // A negative position is turned away before the cast would make it a huge unsigned one.
  MenuItem* item = nPos < 0 ? nullptr : findItemLocked(hMenu, static_cast<UINT>(nPos), true);
  if (!item || (item->flags & MF_POPUP)) return static_cast<UINT>(-1);
  return static_cast<UINT>(item->id);
}

HMENU GetSubMenu(HMENU hMenu, int nPos) {
  std::lock_guard<std::mutex> lock(g_mutex);
  MenuItem* item = nPos < 0 ? nullptr : findItemLocked(hMenu, static_cast<UINT>(nPos), true);
  return item && (item->flags & MF_POPUP) ? item->subMenu : nullptr;
}

UINT GetMenuState(HMENU hMenu, UINT uId, UINT uFlags) {
  std::lock_guard<std::mutex> lock(g_mutex);
  MenuItem* item = findItemLocked(hMenu, uId, (uFlags & MF_BYPOSITION) != 0);
  if (!item) return static_cast<UINT>(-1);
  UINT state = item->flags & ~MF_POPUP;
  if (item->flags & MF_POPUP) {
    Menu* sub = lookupLocked(item->subMenu);
    // The item count takes the bits from 8 up, so only the low byte of flags is kept: a grayed
    // item (0x1) whose sub-menu has 3 items gives 0x1 | 0x10 | 0x300 = 0x311. A sub-menu no longer
    // in the table counts as 0.
    state = (item->flags & 0xFF) | MF_POPUP | (static_cast<UINT>(sub ? sub->items.size() : 0) << 8);
  }
  return state;
}

DWORD CheckMenuItem(HMENU hMenu, UINT uIDCheckItem, UINT uCheck) {
  std::lock_guard<std::mutex> lock(g_mutex);
  MenuItem* item = findItemLocked(hMenu, uIDCheckItem, (uCheck & MF_BYPOSITION) != 0);
  if (!item) return static_cast<DWORD>(-1);
  const DWORD previous = item->flags & MF_CHECKED;
  // Only the check bit is taken from uCheck, so MF_BYPOSITION can't leak into the stored flags.
  item->flags = (item->flags & ~MF_CHECKED) | (uCheck & MF_CHECKED);
  return previous;
}

BOOL EnableMenuItem(HMENU hMenu, UINT uIDEnableItem, UINT uEnable) {
  std::lock_guard<std::mutex> lock(g_mutex);
  MenuItem* item = findItemLocked(hMenu, uIDEnableItem, (uEnable & MF_BYPOSITION) != 0);
  if (!item) return -1;
  // Both bits are returned as they were, so 0 means the item was enabled, while -1 is kept for an
  // item not found.
  const BOOL previous = static_cast<BOOL>(item->flags & (MF_GRAYED | MF_DISABLED));
  item->flags = (item->flags & ~(MF_GRAYED | MF_DISABLED)) | (uEnable & (MF_GRAYED | MF_DISABLED));
  return previous;
}

#define MIIM_STRING_BIT 0x00000040
#define MFT_OWNERDRAW_BIT 0x00000100

BOOL GetMenuItemInfoW(HMENU hmenu, UINT item, BOOL fByPosition, LPMENUITEMINFOW info) {
  if (!info || info->cbSize != sizeof(MENUITEMINFOW)) return failMissing();
  std::lock_guard<std::mutex> lock(g_mutex);
  MenuItem* found = findItemLocked(hmenu, item, fByPosition != FALSE);
  if (!found) return failMissing();
  if (info->fMask & MIIM_DATA) info->dwItemData = found->data;
  if (info->fMask & MIIM_ID) info->wID = static_cast<UINT>(found->id);
  if (info->fMask & MIIM_STATE) info->fState = found->flags & (MF_GRAYED | MF_DISABLED | MF_CHECKED | MF_HILITE);
  if (info->fMask & MIIM_SUBMENU) info->hSubMenu = (found->flags & MF_POPUP) ? found->subMenu : nullptr;
  if (info->fMask & MIIM_FTYPE) info->fType = found->flags & (MF_OWNERDRAW | MF_SEPARATOR | MFT_RADIOCHECK);
  if (info->fMask & MIIM_STRING_BIT) {
    if (info->dwTypeData && info->cch > 0) {
      // cch comes in as the buffer's room with the terminator and goes out as the full text length
      // without it. "Open" with cch 3 writes "Op" and returns 4; a null buffer just gets the
      // length, so the caller can allocate cch + 1.
      const size_t n = std::min<size_t>(found->text.size(), info->cch - 1);
      found->text.copy(info->dwTypeData, n);
      info->dwTypeData[n] = L'\0';
    }
    info->cch = static_cast<UINT>(found->text.size());
  }
  return TRUE;
}

BOOL SetMenuItemInfoW(HMENU hmenu, UINT item, BOOL fByPosition, LPCMENUITEMINFOW info) {
  if (!info || info->cbSize != sizeof(MENUITEMINFOW)) return failMissing();
  std::lock_guard<std::mutex> lock(g_mutex);
  MenuItem* found = findItemLocked(hmenu, item, fByPosition != FALSE);
  if (!found) return failMissing();
  if (info->fMask & MIIM_DATA) found->data = info->dwItemData;
  if (info->fMask & MIIM_ID) found->id = info->wID;
  // Only these three bits are replaced; the type bits, MF_POPUP and MF_HILITE stay as they were.
  if (info->fMask & MIIM_STATE)
    found->flags = (found->flags & ~(MF_GRAYED | MF_DISABLED | MF_CHECKED)) |
                   (info->fState & (MF_GRAYED | MF_DISABLED | MF_CHECKED));
  if (info->fMask & MIIM_FTYPE)
    found->flags = (found->flags & ~(MF_OWNERDRAW | MF_SEPARATOR | MFT_RADIOCHECK)) |
                   (info->fType & (MF_OWNERDRAW | MF_SEPARATOR | MFT_RADIOCHECK));
  if ((info->fMask & MIIM_STRING_BIT) && info->dwTypeData) found->text = info->dwTypeData;
  // MF_POPUP follows the handle, since the other calls trust the flag to tell whether subMenu
  // counts; a null handle makes this a plain item again.
  if ((info->fMask & MIIM_SUBMENU)) {
    found->subMenu = info->hSubMenu;
    found->flags = info->hSubMenu ? (found->flags | MF_POPUP) : (found->flags & ~MF_POPUP);
  }
  return TRUE;
}

BOOL GetMenuInfo(HMENU hMenu, LPMENUINFO info) {
  if (!info || info->cbSize != sizeof(MENUINFO)) return failMissing();
  std::lock_guard<std::mutex> lock(g_mutex);
  Menu* m = lookupLocked(hMenu);
  if (!m) return failMissing();
  if (info->fMask & MIM_MENUDATA) info->dwMenuData = m->menuData;
  info->dwContextHelpID = m->helpId;
  return TRUE;
}

BOOL SetMenuInfo(HMENU hMenu, LPCMENUINFO info) {
  if (!info || info->cbSize != sizeof(MENUINFO)) return failMissing();
  std::lock_guard<std::mutex> lock(g_mutex);
  Menu* m = lookupLocked(hMenu);
  if (!m) return failMissing();
  if (info->fMask & MIM_MENUDATA) m->menuData = info->dwMenuData;
  return TRUE;
}

BOOL SetMenuContextHelpId(HMENU hMenu, DWORD id) {
  std::lock_guard<std::mutex> lock(g_mutex);
  Menu* m = lookupLocked(hMenu);
  if (!m) return failMissing();
  m->helpId = id;
  return TRUE;
}

DWORD GetMenuContextHelpId(HMENU hMenu) {
  std::lock_guard<std::mutex> lock(g_mutex);
  Menu* m = lookupLocked(hMenu);
  // 0 stands both for no such menu and for no help id set.
  return m ? m->helpId : 0;
}
