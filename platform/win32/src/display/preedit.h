// Input contexts of top-level windows and the composition an input method
// hands to a window that draws it itself (on-the-spot): its steps reach the
// focused window as WM_IME_STARTCOMPOSITION, WM_IME_COMPOSITION and
// WM_IME_ENDCOMPOSITION, and ImmGetCompositionStringW reads the text.
#pragma once

#include <X11/Xlib.h>

#include <string>

#include "win32/types.h"

namespace win32::display {

struct XDisplay;

// Whether the input method draws nothing itself when asked: it offers the
// preedit callbacks. Read once, as the input method opens.
bool inputMethodOffersOnTheSpot(XIM im);

// The context of a new top-level window: on-the-spot where the input method
// offers it, else the input method shows the composition in a window of its
// own. Call with displayMutex() held.
XIC createInputContext(XDisplay* x, ::Window xid, HWND hwnd);

// The window is gone: its composition with it.
void forgetComposition(HWND top);

// The composition of `top`'s context as it stands: text and caret (in
// characters). False when none is under way.
bool compositionOf(HWND top, std::wstring* text, int* caret);

}  // namespace win32::display
