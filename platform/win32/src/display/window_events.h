// What a window's thread does with each X event routed to it: one handler
// per kind of event (the pointer's in mouse_input.cpp, the keys' in
// key_input.cpp), each turning it into what a Windows window is told.
#pragma once

#include <X11/Xlib.h>

#include "key_input.h"
#include "win32/types.h"

namespace win32::display {

struct XDisplay;

// Handles an event on the thread that owns `hwnd`, the top-level window it
// came to; `key` is what a key event meant as it was read.
void handleWindowEvent(XDisplay* x, HWND hwnd, XEvent& event, const KeyLookup& key);

}  // namespace win32::display
