/*
 * Keeps an icon in the notification area, with its tip, popup menu and animation. Attributes fill
 * the icon list, tip and menu name first; CreateChildren then makes a message window and fills the
 * one NOTIFYICONDATAW record that the Shell_NotifyIconW calls share. Animation runs on a timer of
 * that window and swaps the record's icon. ReleaseTray takes things down in order: the tray entry,
 * the icons, then the window.
 */
#include "controls/SShellNotifyIcon.h"

#include <cwchar>

#include "control/SMenuEx.h"
#include "control/SWin32Menu.h"
#include "core/SApplication.h"
#include "core/SLog.h"
#include "strings/SStringSplit.h"
#include "core/SwndContainer.h"
#include "logic/BllMain.h"
#include "win32/tray.h"

namespace ORIEL {

SShellNotifyIcon::SShellNotifyIcon() = default;

SShellNotifyIcon::~SShellNotifyIcon() {
  // ReleaseTray returns early if no message window was made, but attributes may have loaded icons
  // by then, so DestroyIcons is called as well. After a full release it finds nothing left.
  ReleaseTray();
  DestroyIcons();
}

void SShellNotifyIcon::OnLastRelease() {
  ReleaseTray();
  SWindow::OnLastRelease();
}

void SShellNotifyIcon::ReleaseTray() {
  if (!msgWnd_) return;
  RemoveFromTray();
  DestroyIcons();
  CShellNotifyHwnd2* wnd = msgWnd_;
  // Cleared before DestroyWindow, which sends its messages synchronously: a nested ReleaseTray
  // then returns at once.
  msgWnd_ = nullptr;
  wnd->ForgetControl();
  // Destroyed now, not closed by a posted message: what is still queued
  // for it dies with the window. Inside one of its own messages the object
  // goes when that message is done.
  if (HWND hwnd = wnd->GetHwnd()) DestroyWindow(hwnd);
}

void SShellNotifyIcon::DestroyIcons() {
  for (HICON icon : icons_) DestroyIcon(icon);
  icons_.clear();
  if (fallback_) DestroyIcon(fallback_);
  fallback_ = nullptr;
}

HRESULT SShellNotifyIcon::ApplyAttribute(const SStringW& name, const SStringW& value, BOOL loading) {
  if (AttrNameIs(name, L"ico")) {
    SetIcons(value);
  } else if (AttrNameIs(name, L"tip")) {
    SetTip(value, loading);
  } else if (AttrNameIs(name, L"menu")) {
    SetMenu(value);
  } else if (AttrNameIs(name, L"deficoidx")) {
    // Stored unchecked, because the icons may not be loaded yet. CreateChildren brings it into
    // range.
    defaultIcon_ = ParseAttrInt(value);
  } else if (AttrNameIs(name, L"startframe")) {
    startFrame_ = ParseAttrInt(value);
  } else if (AttrNameIs(name, L"duration")) {
    duration_ = ParseAttrInt(value);
  } else {
    return SWindow::ApplyAttribute(name, value, loading);
  }
  return FinishAttribute(name, value, loading, S_FALSE);
}

void SShellNotifyIcon::SetIcons(const SStringW& list) {
  DestroyIcons();
  SApplication* app = SApplication::getSingletonPtr();
  if (!app) return;
  SArray<SStringW> ids;
  SplitByChar(list, L';', ids);
  for (int i = 0; i < ids.GetCount(); ++i) {
    // Empty entries and icons that fail to load take no place, so indexes count loaded icons only:
    // with "a;;b", b is icon 1, or icon 0 if a does not load.
    if (ids[i].IsEmpty()) continue;
    if (HICON icon = app->LoadIconById(ids[i])) icons_.push_back(icon);
  }
}

void SShellNotifyIcon::SetTip(const SStringW& tip, BOOL loading) {
  // An empty tip is ignored and the old one stays. Before the message window exists the text is
  // only stored, and CreateChildren copies it into the record.
  if (tip.IsEmpty()) return;
  tip_ = tip;
  if (loading || !msgWnd_) return;
  // NIF_INFO is dropped so that changing the tip does not bring up a balloon again.
  record_.uFlags = (record_.uFlags & ~NIF_INFO) | NIF_TIP;
  // The record holds 127 characters: a longer tip is cut there.
  wcsncpy(record_.szTip, tip_.c_str(), 127);
  // wcsncpy writes no terminator when the tip has 127 characters or more.
  record_.szTip[127] = 0;
  Shell_NotifyIconW(NIM_MODIFY, &record_);
}

// Reads the document only to learn from its root element which menu class can show it; the menu
// itself is loaded again at each popup. FALSE means the document did not load, and the earlier
// menu stays. A document with another root switches the menu off and still returns TRUE.
BOOL SShellNotifyIcon::SetMenu(const SStringW& resName) {
  SApplication* app = SApplication::getSingletonPtr();
  SXmlDoc doc;
  if (!app || !app->LoadXmlById(doc, resName)) return FALSE;
  pugi::xml_node root = doc.document_element();
  if (root && XmlNameIs(root.name(), L"menu")) {
    menuKind_ = kMenuWin32;
  } else if (root && (XmlNameIs(root.name(), L"menuRoot") || XmlNameIs(root.name(), L"menuItem"))) {
    menuKind_ = kMenuEx;
  } else {
    menuKind_ = kMenuNone;
    return TRUE;
  }
  menuName_ = resName;
  return TRUE;
}

HICON SShellNotifyIcon::GetIcon(int index) const {
  if (index >= 0 && static_cast<size_t>(index) < icons_.size()) return icons_[static_cast<size_t>(index)];
  return fallback_;
}

BOOL SShellNotifyIcon::CreateChildren(pugi::xml_node) {
  if (msgWnd_) return TRUE;
  ISwndContainer* container = GetContainer();
  msgWnd_ = CShellNotifyHwnd2::Make(container ? container->GetHostHwnd() : nullptr, this);
  // An index outside the list becomes 0: with two icons, 5 turns into 0. With no icons at all it
  // is 0 too, and GetIcon then gives the fallback.
  if (static_cast<size_t>(defaultIcon_) >= icons_.size() || defaultIcon_ < 0) defaultIcon_ = 0;
  if (icons_.empty() && !fallback_) {
    if (SApplication* app = SApplication::getSingletonPtr()) fallback_ = app->LoadIconById(SStringW(L"ICON_LOGO:16"));
  }
  record_ = NOTIFYICONDATAW{};
  // AddToTray and IsInTray compare this size to tell whether the record has been filled.
  record_.cbSize = sizeof(NOTIFYICONDATAW);
  record_.hWnd = GetMessageWindow();
  record_.uID = kIconId;
  record_.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
  record_.uCallbackMessage = UM_TRAY_NOTIFY;
  record_.hIcon = GetIcon(defaultIcon_);
  wcsncpy(record_.szTip, tip_.c_str(), 127);
  record_.szTip[127] = 0;
  // A failed add is only logged. The control is still created, just without a visible icon.
  if (!AddToTray()) {
    SLOGW(SLOG_LEVEL_WARN, "ORIEL::SShellNotifyIcon::CreateChildren",
          L"the tray icon was not added (no notification area?), error %d", static_cast<int>(GetLastError()));
  }
  return TRUE;
}

BOOL SShellNotifyIcon::AddToTray() {
  if (record_.cbSize != sizeof(NOTIFYICONDATAW)) return FALSE;
  return Shell_NotifyIconW(NIM_ADD, &record_);
}

BOOL SShellNotifyIcon::RemoveFromTray() { return Shell_NotifyIconW(NIM_DELETE, &record_); }

bool SShellNotifyIcon::IsInTray() const {
  return record_.cbSize == sizeof(NOTIFYICONDATAW) && Win32TrayIconWindow(record_.hWnd, record_.uID) != 0;
}

void SShellNotifyIcon::ShowIcon(HICON icon) {
  // The icon stays in the record, so a later AddToTray shows the latest picture and not the first
  // one.
  record_.uFlags = (record_.uFlags & ~NIF_INFO) | NIF_ICON;
  record_.hIcon = icon;
  Shell_NotifyIconW(NIM_MODIFY, &record_);
}

void SShellNotifyIcon::SetDefaultIcon(int index) {
  if (index < 0 || static_cast<size_t>(index) >= icons_.size()) return;
  defaultIcon_ = index;
  // While the animation runs only the index is stored; StopAnimation then shows the new default.
  if (!animating_) ShowIcon(icons_[static_cast<size_t>(index)]);
}

void SShellNotifyIcon::StartAnimation() {
  // Needs four icons counted from startFrame_: a start at 2 uses icons 2 to 5, so the list must
  // hold at least six.
  if (!msgWnd_ || startFrame_ < 0 || static_cast<size_t>(startFrame_) + 3 >= icons_.size()) return;
  frame_ = startFrame_;
  record_.uFlags = (record_.uFlags & ~NIF_INFO) | NIF_ICON;
  ::SetTimer(msgWnd_->GetHwnd(), kAnimationTimer, static_cast<UINT>(duration_), nullptr);
  animating_ = true;
}

void SShellNotifyIcon::StopAnimation() {
  frame_ = 0;
  if (animating_) {
    animating_ = false;
    if (msgWnd_) ::KillTimer(msgWnd_->GetHwnd(), kAnimationTimer);
  }
  // Done even when no animation was running, so a call always puts the default icon back.
  ShowIcon(GetIcon(defaultIcon_));
}

void SShellNotifyIcon::ShowNextFrame() {
  if (icons_.empty()) return;
  int shown = frame_;
  // Past the end of the list the animation goes back to startFrame_, not to 0. With six icons and
  // a start at 2 it shows 2, 3, 4, 5, then 2 again.
  if (shown < 0 || static_cast<size_t>(shown) >= icons_.size()) shown = startFrame_;
  if (shown < 0 || static_cast<size_t>(shown) >= icons_.size()) return;
  frame_ = shown + 1;
  ShowIcon(icons_[static_cast<size_t>(shown)]);
}

namespace {

struct TrayMenuItem {
  UINT id;
  const wchar_t* text;
};

// The three items: what the floating window offers depends on whether it
// is on screen.
void TrayMenuItems(TrayMenuItem (&items)[3]) {
  // Asked each time a menu is built, so the first item fits the state at that moment.
  const bool floatingShown = CBllMain::Instance().IsFloatingWindowVisible();
  items[0] = floatingShown ? TrayMenuItem{SShellNotifyIcon::kCmdHideFloating, L"隐藏悬浮球"}
                           : TrayMenuItem{SShellNotifyIcon::kCmdShowFloating, L"显示悬浮球"};
  items[1] = {SShellNotifyIcon::kCmdOpenMain, L"打开主界面"};
  items[2] = {SShellNotifyIcon::kCmdExit, L"退出主程序"};
}

// The cursor's position, with the owner brought to the foreground so that
// a click anywhere else closes the menu.
POINT MenuPlace(HWND owner) {
  POINT cursor{};
  GetCursorPos(&cursor);
  SetForegroundWindow(owner);
  return cursor;
}

// Returns false only when the resource does not load, and then before MenuPlace has changed the
// foreground window.
bool ShowWin32Menu(const SStringW& resName, HWND owner, int scale) {
  SWin32Menu menu;
  if (!menu.LoadFromResName(resName)) return false;
  TrayMenuItem items[3];
  TrayMenuItems(items);
  for (int i = 0; i < 3; ++i) menu.AppendItem(MF_STRING, items[i].id, SStringW(items[i].text), i);
  const POINT at = MenuPlace(owner);
  menu.ShowPopup(0, at.x, at.y, owner, nullptr, scale);
  return true;
}

bool ShowFrameworkMenu(const SStringW& resName, HWND owner, int scale) {
  SMenuEx menu;
  if (!menu.LoadFromResource(resName)) return false;
  TrayMenuItem items[3];
  TrayMenuItems(items);
  for (const TrayMenuItem& item : items) menu.AddItem(-1, MF_STRING, static_cast<int>(item.id), SStringW(item.text));
  const POINT at = MenuPlace(owner);
  menu.ShowPopup(0, at.x, at.y, owner, scale);
  return true;
}

}  // namespace

void SShellNotifyIcon::ShowMenu() {
  if (menuKind_ == kMenuNone || !msgWnd_) return;
  // The main window may act on the chosen command, and take this control
  // down, before the menu returns: the control stays until then.
  SRefPtr<SShellNotifyIcon> self(this);
  const HWND owner = msgWnd_->GetHwnd();
  const bool shown = menuKind_ == kMenuWin32 ? ShowWin32Menu(menuName_, owner, GetScale())
                                             : ShowFrameworkMenu(menuName_, owner, GetScale());
  if (!shown) {
    SLOGW(SLOG_LEVEL_WARN, "ORIEL::SShellNotifyIcon::ShowMenu", L"the tray menu %s did not load", menuName_.c_str());
  }
}

// The control draws nothing of its own in the layout, so paint messages end here. The 1 for
// WM_ERASEBKGND reports the background as already erased.
BOOL SShellNotifyIcon::HandleSwndMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) {
  switch (msg) {
    case WM_PAINT:
    case WM_NCPAINT: result = 0; return TRUE;
    case WM_ERASEBKGND: result = 1; return TRUE;
    default: return SWindow::HandleSwndMessage(msg, wParam, lParam, result);
  }
}

}  // namespace ORIEL
