// Key events as keyboard messages: the key's meaning looked up as the event
// is read, its messages posted on the window's thread.
#pragma once

#include <X11/Xlib.h>

#include <string>

#include "win32/types.h"

namespace win32::display {

struct Native;

// What a key event means, read from the keyboard map as it stands when the
// event is read: a program that types by remapping a spare key (xdotool
// puts each character it has no key for on one and takes it off again right
// after the release) leaves a map that has moved on by the time the
// window's thread gets to the event.
struct KeyLookup {
  KeySym keysym = 0;
  std::string text;  // UTF-8; input-method text included
};

// Called with displayMutex() held, as the event is read.
KeyLookup lookUpKey(Native* native, XKeyEvent& e, bool press);
// Posts the key's messages to the focused window of `top`: the key down or
// up, or the characters alone for text with no virtual key.
void onKey(HWND top, XKeyEvent& e, bool press, const KeyLookup& key);

}  // namespace win32::display
