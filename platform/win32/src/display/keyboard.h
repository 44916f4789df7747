// Keys: X keysyms to virtual-key codes, the key-state table behind
// GetKeyState, and the text of each key press kept for TranslateMessage.
#pragma once

#include <X11/Xlib.h>

#include <memory>
#include <string>

#include "../message_queue.h"
#include "win32/types.h"

namespace win32::display {

// 0 when the keysym has no virtual-key code.
UINT virtualKeyOf(KeySym keysym);
// A key press or release whose keysym has no virtual key in the active
// layout (a Cyrillic or Greek letter) takes the key's Latin meaning: its
// keysym in the first group of the keymap that gives one with a virtual
// key, else the US key at its place. The key then carries VK_A and so on,
// as the letter keys of such layouts do on Windows, so shortcuts match on
// every layout. With Ctrl or Alt held the text becomes the Latin key's too
// (Ctrl+A types no "ф"); otherwise the layout's character stays.
void useLatinMeaning(Display* dpy, const XKeyEvent& event, KeySym& keysym, std::string& text);
void setKeyDown(UINT vk, bool down);
bool keyDown(UINT vk);
// Takes the keyboard as the server has it now: a key whose release went to
// someone else (a window manager's Alt+F4) is no longer held.
void resyncKeysWithServer(Display* dpy);
// The whole key table as it is now, for the input message it goes with.
std::shared_ptr<const detail::KeyStates> keyStatesNow();
// A window manager's move or size loop took the pointer with the left
// button down: its release never reaches us. Until the button is seen up,
// GetKeyState asks the server how the button is.
void managerTookButtonDrag();
// The modifier part of WM_*BUTTON* wParam from an X state mask and our table.
WPARAM mouseKeyState(unsigned int xState);
// The text a key press produced, for TranslateMessage of its WM_KEYDOWN
// (matched by window and scan code).
void rememberKeyText(HWND hwnd, UINT scanCode, const std::wstring& text);
std::wstring takeKeyText(HWND hwnd, UINT scanCode);

}  // namespace win32::display

namespace win32::display {
// The keysym a virtual-key code stands for (unshifted US layout); 0 if none.
KeySym keysymOfVirtualKey(UINT vk);
}  // namespace win32::display
