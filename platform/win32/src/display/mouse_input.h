// The pointer's events on a top-level window as mouse messages: the window
// under the pointer (or the one that captured it) gets the move, the
// button (with double clicks and activation by a click), the wheel and the
// leaving of a window that tracks it.
#pragma once

#include <X11/Xlib.h>

#include "win32/types.h"

namespace win32::display {

struct XDisplay;

void onMotion(HWND top, const XMotionEvent& e);
void onButton(HWND top, const XButtonEvent& e, bool press);
// The screen position of the last left-button press handed to this
// thread's windows.
POINT lastLeftPress();
void onLeave(HWND top, const XCrossingEvent& e);
// A release of the left button that reached us: a window manager asked to
// move or size a window at the press had not taken the pointer yet, and
// would carry the drag out at the next click; it is called off.
void callOffManagerDrag();
// A press of the left button: a drag asked for before is over.
void forgetManagerDrag();

}  // namespace win32::display
