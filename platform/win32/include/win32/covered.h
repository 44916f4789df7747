// Whether a top-level window can be seen at all, beyond IsWindowVisible and
// IsIconic: the display reports when other windows cover it whole. A window
// nothing of which shows need not paint.
#pragma once

#include "win32/types.h"

// Whether the display reports a top-level window fully covered by other
// windows. A window partly covered is not; a hidden or minimised one says
// what it said last (IsWindowVisible and IsIconic tell those states). Under
// a compositing manager no window ever is, since every window is drawn off
// screen. False without a display.
BOOL Win32IsWindowCovered(HWND hwnd);

// Sent to a top-level window whenever that state changes: wParam TRUE when
// it became fully covered, FALSE when some of it can be seen again: a
// window that skipped painting meanwhile repaints all of itself then, as
// the screen shows only what the window last drew. lParam is 0.
#define WM_WIN32_COVERED 0x03F0
