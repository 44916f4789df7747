// A ClientMessage as another X client sends it (a window manager, a task
// bar, a drag source, a tray manager): 32-bit data, sent and flushed. Header
// only: it needs Xlib alone.
#pragma once

#include <X11/Xlib.h>

#include <initializer_list>

namespace test_support {

// Sends the message `type` about `window` to `destination` with up to five
// longs of `data` (the rest zero), selecting `eventMask` (NoEventMask: to
// the destination's owner alone), and flushes it to the server.
inline void SendClientMessage(Display* display, ::Window destination, ::Window window, const char* type,
                              std::initializer_list<long> data, long eventMask = NoEventMask) {
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(display, type, False);
  event.xclient.format = 32;
  int i = 0;
  for (long value : data)
    if (i < 5) event.xclient.data.l[i++] = value;
  XSendEvent(display, destination, False, eventMask, &event);
  XFlush(display);
}

}  // namespace test_support
