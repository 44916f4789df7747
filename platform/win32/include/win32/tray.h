// The desktop's notification area as the freedesktop system tray: each
// icon is a small X window of ours that the owner of _NET_SYSTEM_TRAY_S<n>
// embeds (XEmbed). Desktops that offer only StatusNotifierItem over D-Bus
// have no such owner, and adding an icon then fails.
#pragma once

#include "win32/types.h"

extern "C" {

// Docks a new icon of (owner, id). Fails (FALSE, last error set) without a
// display or a tray manager, or when that icon is docked already. Pointer
// input on it is posted to `owner` as `callbackMessage` with wParam `id`
// and lParam the mouse message (0x200-0x205); `tip` shows as a tooltip.
BOOL Win32TrayAdd(HWND owner, UINT id, UINT callbackMessage, HICON icon, LPCWSTR tip);
// Changes what a docked icon shows; null arguments keep their value.
BOOL Win32TrayModify(HWND owner, UINT id, const UINT* callbackMessage, HICON icon, LPCWSTR tip);
// Removes the icon and its window; FALSE when there was none.
BOOL Win32TrayDelete(HWND owner, UINT id);
// The X window of a docked icon, or 0 when the icon is not docked (never
// added, removed, or taken along by a tray that went away).
unsigned long Win32TrayIconWindow(HWND owner, UINT id);

// Who shows an icon's tip: a UI toolkit puts its own tool tip there, so
// that the tip reads as the program's other tips do (its fonts, placed on
// the work area). `show` comes when the pointer enters an icon, with the
// pointer, the icon's rectangle and the tray's (the top-level window the
// icon is docked in, a panel) in screen coordinates; `hide` when it leaves
// or clicks. Both are called on whichever thread reads the display:
// they must hand the work to their own thread (post a message). Without a
// presenter the layer draws a plain tip of its own.
struct Win32TrayTipPresenter {
  void (*show)(HWND owner, UINT id, LPCWSTR text, POINT pointer, RECT icon, RECT tray);
  void (*hide)(HWND owner, UINT id);
};
// `presenter` (null to remove) must outlive its installation.
void Win32SetTrayTipPresenter(const Win32TrayTipPresenter* presenter);
}
