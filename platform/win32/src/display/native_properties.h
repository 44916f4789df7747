// The properties of our X windows that a window manager reads.
#pragma once

#include <X11/Xlib.h>

#include "win32/types.h"
#include "window_facts.h"

namespace win32::display {

struct Native;
struct XDisplay;

// Everything a window manager and other clients read of a new window: its
// program and class, title, process, type, input and size hints, owner and
// the _NET_WM_STATE its styles want.
void writeWindowProperties(XDisplay* x, const Native& native, const TableFacts& facts);
// The _NET_WM_STATE list a window manager reads when the window is mapped.
void writeNetWmState(XDisplay* x, ::Window xid, LONG exStyle);

}  // namespace win32::display
