/*
 * Builds owner-drawn popup menus from XML or item by item, shows them and frees what hangs on
 * them. Each item except separators carries an SMenuItemData record as its item data, and a menu
 * and its submenus share one counted SMenuAttr, kept as menu data. Windows frees neither, so the
 * records must go before the menu handles do, which Destroy and DeleteItem see to. An object
 * either owns its menu or, after Attach, only borrows it.
 */
#include "control/SWin32Menu.h"

#include <cwctype>

#include "control/SMenuODWnd.h"
#include "core/SApplication.h"
#include "core/SLog.h"
#include "res.mgr/SResProviderMgr.h"

namespace ORIEL {
namespace {

// Text and comments are nodes too; only a nested element makes an item a submenu.
bool HasElementChild(pugi::xml_node node) {
  for (pugi::xml_node c = node.first_child(); c; c = c.next_sibling()) {
    if (c.type() == pugi::node_element) return true;
  }
  return false;
}

bool AttrBool(pugi::xml_node node, const wchar_t* name) {
  pugi::xml_attribute a = XmlAttr(node, name);
  return a && ParseAttrBool(XmlValue(a));
}

int AttrInt(pugi::xml_node node, const wchar_t* name, int fallback) {
  pugi::xml_attribute a = XmlAttr(node, name);
  return a ? ParseAttrInt(XmlValue(a)) : fallback;
}

SStringW Translate(const SStringW& text, const SStringW& context) {
  SApplication* app = SApplication::getSingletonPtr();
  return app ? app->Translate(text, context) : text;
}

// Changes the pointer only, not the reference count: callers add a reference before storing it and
// release it after clearing it.
void SetMenuAttr(HMENU menu, SMenuAttr* attr) {
  MENUINFO info{};
  info.cbSize = sizeof info;
  info.fMask = MIM_MENUDATA;
  info.dwMenuData = reinterpret_cast<ULONG_PTR>(attr);
  SetMenuInfo(menu, &info);
}

}  // namespace

SWin32Menu::SWin32Menu(HMENU menu) { Attach(menu); }

// The copy borrows the handle: its destructor leaves the menu alone, and the handle is good only
// as long as the owner keeps the menu.
SWin32Menu::SWin32Menu(const SWin32Menu& other) { Attach(other.m_hMenu); }

SWin32Menu::~SWin32Menu() { Destroy(); }

// Menu data can be any value set by other code, so it counts as attributes only if IsLive knows
// the pointer.
SMenuAttr* SWin32Menu::AttrOf(HMENU menu) {
  MENUINFO info{};
  info.cbSize = sizeof info;
  info.fMask = MIM_MENUDATA;
  if (!menu || !GetMenuInfo(menu, &info)) return nullptr;
  void* data = reinterpret_cast<void*>(info.dwMenuData);
  return SMenuAttr::IsLive(data) ? static_cast<SMenuAttr*>(data) : nullptr;
}

// Accepts only a menu that carries live attributes; a refused one leaves the object as it was.
BOOL SWin32Menu::Attach(HMENU menu) {
  if (!AttrOf(menu)) return FALSE;
  m_hMenu = menu;
  m_bAttached = TRUE;
  return TRUE;
}

// The records and attributes stay with the menu, and the caller takes over the duty to free them.
HMENU SWin32Menu::Detach() {
  HMENU menu = m_hMenu;
  m_hMenu = nullptr;
  m_bAttached = FALSE;
  return menu;
}

// Expects exactly one colon, type before name: "xml:main" loads "main" of type "xml"; none or two
// are refused.
BOOL SWin32Menu::LoadFromResName(const SStringW& resId) {
  const int colon = resId.Find(L':');
  if (colon < 0 || resId.Find(L':', colon + 1) >= 0) return FALSE;
  return LoadFromXml(resId.Mid(colon + 1), resId.Left(colon));
}

BOOL SWin32Menu::LoadFromXml(const SStringW& name, const SStringW& type) {
  SApplication* app = SApplication::getSingletonPtr();
  SXmlDoc doc;
  if (!app || !app->LoadXmlDocByType(doc, name, type)) return FALSE;
  pugi::xml_node root = doc.document_element();
  if (!root || !XmlNameIs(root.name(), L"menu")) return FALSE;
  return LoadFromNode(root);
}

BOOL SWin32Menu::LoadFromNode(pugi::xml_node element) {
  if (!element) return FALSE;
  // Made before the old menu is given up, so a failure here leaves that one in place.
  HMENU menu = CreatePopupMenu();
  if (!menu) return FALSE;
  // A menu loaded again replaces the one held before.
  Destroy();
  auto* attr = new SMenuAttr();  // its one reference is the menu's
  LoadXmlAttributes(attr, element);
  SetMenuContextHelpId(menu, attr->GetContextHelpId());
  SetMenuAttr(menu, attr);
  m_hMenu = menu;
  m_bAttached = FALSE;
  BuildMenu(menu, element, attr);
  return TRUE;
}

SMenuItemData* SWin32Menu::NewItemData(const SStringW& text, int icon, SMenuAttr* attr) {
  auto* data = new SMenuItemData();
  data->iIcon = icon;
  data->strText = attr ? Translate(text, attr->GetTrCtx()) : text;
  // The letter after the ampersand becomes the key, in lower case: "&Open" gives o. An ampersand
  // at the very end gives none.
  const int amp = data->strText.Find(L'&');
  if (amp >= 0 && amp + 1 < data->strText.GetLength())
    data->vHotKey = static_cast<WCHAR>(std::towlower(static_cast<wint_t>(data->strText[amp + 1])));
  return data;
}

void SWin32Menu::BuildMenu(HMENU menu, pugi::xml_node element, SMenuAttr* attr) {
  for (pugi::xml_node c = element.first_child(); c; c = c.next_sibling()) {
    if (c.type() != pugi::node_element) continue;
    if (XmlNameIs(c.name(), L"sep")) {
      // Separators carry no record, which is why the readers of item data check for them first.
      AppendMenuW(menu, MF_SEPARATOR | MF_OWNERDRAW, 0, nullptr);
      continue;
    }
    if (!XmlNameIs(c.name(), L"item")) continue;
    SStringW text = XmlText(c.text().get());
    text.Trim();
    // The element's own text wins over the text attribute.
    if (text.IsEmpty()) text = XmlValue(XmlAttr(c, L"text"));
    text = Translate(SResProviderMgr::LookupNamedString(text), SStringW());
    SMenuItemData* data = NewItemData(text, AttrInt(c, L"icon", -1), attr);
    // Through unsigned, so a negative number is not sign-extended on 64-bit: -1 becomes
    // 0xFFFFFFFF.
    data->dwUserData = static_cast<ULONG_PTR>(static_cast<unsigned>(AttrInt(c, L"userData", 0)));
    const bool disabled = AttrBool(c, L"disable");
    BOOL added;
    // The popup attribute makes a submenu even when the element has no children.
    if (HasElementChild(c) || AttrBool(c, L"popup")) {
      HMENU sub = CreatePopupMenu();
      // Each submenu holds its own reference, which FreeRecords gives back when it reaches that
      // submenu.
      attr->AddRef();
      SetMenuAttr(sub, attr);
      SetMenuContextHelpId(sub, static_cast<DWORD>(AttrInt(c, L"contextHelpId", 0)));
      BuildMenu(sub, c, attr);
      added = AppendMenuW(menu, MF_POPUP | MF_OWNERDRAW | (disabled ? MF_GRAYED : 0), reinterpret_cast<UINT_PTR>(sub),
                          reinterpret_cast<LPCWSTR>(data));
      // A submenu that was not appended belongs to no parent, so nothing else would free it or its
      // records.
      if (!added) {
        FreeRecords(sub);
        DestroyMenu(sub);
      }
    } else {
      UINT flags = MF_OWNERDRAW;
      if (AttrBool(c, L"check")) flags |= MF_CHECKED;
      if (AttrBool(c, L"radio")) flags |= MFT_RADIOCHECK | MF_CHECKED;
      if (disabled) flags |= MF_GRAYED;
      added = AppendMenuW(menu, flags, static_cast<UINT_PTR>(AttrInt(c, L"id", 0)), reinterpret_cast<LPCWSTR>(data));
    }
    if (!added) delete data;
  }
}

// The flags say whether position is an index or a command id, as for InsertMenuW. On failure the
// record is freed here, while a submenu passed in stays with the caller.
BOOL SWin32Menu::InsertItem(UINT position, UINT flags, UINT_PTR idOrPopup, const SStringW& text, int icon) {
  if (!IsMenu(m_hMenu)) return FALSE;
  if (flags & MF_SEPARATOR) return InsertMenuW(m_hMenu, position, flags | MF_OWNERDRAW, 0, nullptr);
  SMenuAttr* attr = AttrOf(m_hMenu);
  SMenuItemData* data = NewItemData(text, icon, attr);
  if (!InsertMenuW(m_hMenu, position, flags | MF_OWNERDRAW, idOrPopup, reinterpret_cast<LPCWSTR>(data))) {
    delete data;
    return FALSE;
  }
  if (flags & MF_POPUP) {
    HMENU sub = reinterpret_cast<HMENU>(idOrPopup);
    // A submenu without attributes shares this menu's under a reference of its own; one that has
    // them keeps them.
    if (attr && !AttrOf(sub)) {
      attr->AddRef();
      SetMenuAttr(sub, attr);
    }
  }
  return TRUE;
}

// The record still belongs to the menu, so callers may change it but not free it. Null stands for
// a missing item or a separator.
SMenuItemData* SWin32Menu::ItemDataOf(HMENU menu, UINT item, BOOL byPosition) {
  MENUITEMINFOW info{};
  info.cbSize = sizeof info;
  info.fMask = MIIM_DATA | MIIM_FTYPE;
  if (!GetMenuItemInfoW(menu, item, byPosition, &info) || (info.fType & MF_SEPARATOR)) return nullptr;
  return reinterpret_cast<SMenuItemData*>(info.dwItemData);
}

BOOL SWin32Menu::ModifyItemText(UINT item, UINT flags, const SStringW& text) {
  SMenuItemData* data = ItemDataOf(m_hMenu, item, (flags & MF_BYPOSITION) != 0);
  if (!data) return FALSE;
  // The item is owner-drawn and its text lives in the record, so the menu itself needs no change.
  data->strText = text;
  return TRUE;
}

BOOL SWin32Menu::DeleteItem(UINT item, UINT flags) {
  const BOOL byPosition = (flags & MF_BYPOSITION) != 0;
  SMenuItemData* data = ItemDataOf(m_hMenu, item, byPosition);
  MENUITEMINFOW info{};
  info.cbSize = sizeof info;
  info.fMask = MIIM_SUBMENU;
  HMENU sub = GetMenuItemInfoW(m_hMenu, item, byPosition, &info) ? info.hSubMenu : nullptr;
  // DeleteMenu destroys the submenu along with the item, so its records must be freed while it can
  // still be walked. The item's own record goes only once the item is gone.
  if (sub) FreeRecords(sub);
  if (!DeleteMenu(m_hMenu, item, flags)) return FALSE;
  delete data;
  return TRUE;
}

ULONG_PTR SWin32Menu::GetItemUserData(UINT item, BOOL byPosition) const {
  const SMenuItemData* data = ItemDataOf(m_hMenu, item, byPosition);
  return data ? data->dwUserData : 0;
}

BOOL SWin32Menu::SetItemUserData(UINT item, BOOL byPosition, ULONG_PTR value) {
  SMenuItemData* data = ItemDataOf(m_hMenu, item, byPosition);
  if (!data) return FALSE;
  data->dwUserData = value;
  return TRUE;
}

UINT SWin32Menu::ShowPopup(UINT flags, int x, int y, HWND owner, const RECT* exclude, int scale) {
  SMenuAttr* attr = AttrOf(m_hMenu);
  if (!attr) return 0;
  attr->SetScale(scale);
  SMenuODWnd helper(owner, attr);
  if (!helper.Create(nullptr, WS_POPUP, WS_EX_NOACTIVATE, 0, 0, 0, 0, nullptr, nullptr)) return 0;
  // Windows closes a popup on a click elsewhere only when its owner is in the foreground.
  if (IsWindow(owner) && IsWindowEnabled(owner)) SetForegroundWindow(owner);
  // The command always comes back as the return value, because the menu belongs to the helper
  // window and not to the caller's. If the caller did not ask for it that way, the owner gets the
  // WM_COMMAND it would expect, after the helper is gone. An id of 0 reads as no choice.
  const UINT id = static_cast<UINT>(TrackPopupMenu(m_hMenu, flags | TPM_RETURNCMD, x, y, 0, helper.GetHwnd(), exclude));
  DestroyWindow(helper.GetHwnd());
  if (id && !(flags & TPM_RETURNCMD) && IsWindow(owner)) SendMessageW(owner, WM_COMMAND, id, 0);
  return id;
}

// Works down through the submenus and leaves the handles alone; it must run before DestroyMenu,
// after which the items can no longer be read.
void SWin32Menu::FreeRecords(HMENU menu) {
  const int count = GetMenuItemCount(menu);
  for (int i = 0; i < count; ++i) {
    MENUITEMINFOW info{};
    info.cbSize = sizeof info;
    info.fMask = MIIM_DATA | MIIM_FTYPE | MIIM_SUBMENU;
    if (!GetMenuItemInfoW(menu, static_cast<UINT>(i), TRUE, &info)) continue;
    if (info.hSubMenu) FreeRecords(info.hSubMenu);
    if (!(info.fType & MF_SEPARATOR)) delete reinterpret_cast<SMenuItemData*>(info.dwItemData);
  }
  if (SMenuAttr* attr = AttrOf(menu)) {
    // Cleared before the release, so the menu never points at attributes that are gone, and a
    // second pass finds nothing to release.
    SetMenuAttr(menu, nullptr);
    attr->Release();
  }
}

BOOL SWin32Menu::Destroy() {
  if (m_bAttached) return FALSE;
  if (!m_hMenu) return FALSE;
  // The handle may have been destroyed elsewhere, for instance along with a parent menu; then it
  // is only forgotten.
  if (!IsMenu(m_hMenu)) {
    m_hMenu = nullptr;
    return FALSE;
  }
  FreeRecords(m_hMenu);
  DestroyMenu(m_hMenu);
  m_hMenu = nullptr;
  return TRUE;
}

}  // namespace ORIEL
