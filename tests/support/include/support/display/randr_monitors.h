// Monitors side by side on a test's own X server, laid out with RandR, and
// a check that a rectangle lies on one of them.
#pragma once

#include <gtest/gtest.h>
// After gtest: Xlib defines macros (None, Bool, Status) that gtest uses as names.
#include <X11/Xlib.h>

#include <string>
#include <vector>

#include "win32/windows.h"

// Lays out one monitor per name, each `width` x `height` at 96 dots an inch,
// side by side from the left edge; the first is carried by the server's one
// output, whose own monitor gives way to it, and the one at `primary` is
// primary. False where the server has no output.
bool LayMonitorsSideBySide(Display* d, const std::vector<std::string>& names, size_t primary, int width, int height);

// Takes the monitor of that name away, as when it is unplugged.
void RemoveMonitor(Display* d, const std::string& name);

// Whether `inner` lies wholly within `outer`; the failure names both.
::testing::AssertionResult RectWithin(const RECT& inner, const RECT& outer);
