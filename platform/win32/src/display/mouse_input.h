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
// The latest of a burst of motion events, the others read and dropped.
void onMotionBurst(XDisplay* x, HWND top, XEvent& event);
void onButton(HWND top, const XButtonEvent& e, bool press);
void onLeave(HWND top, const XCrossingEvent& e);

}  // namespace win32::display
