// Posting keyboard and mouse messages to a window's thread, and what the
// handlers of the pointer and the keys read of a window as they do.
#pragma once

#include "win32/types.h"

namespace win32::display {

// Keyboard and mouse messages carry the key state as of their input, which
// becomes the thread's GetKeyState when the message is retrieved.
void postInput(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

// A pointer position as the low and high words of an LPARAM.
LPARAM pointParam(LONG x, LONG y);

// The window's class style (CS_DBLCLKS, CS_IME), or 0 without a class.
UINT classStyle(HWND hwnd);

}  // namespace win32::display
