// What another X client does (a window manager, a task bar, a drag source,
// a tray manager): send a ClientMessage, serve its events on a thread of
// its own. Header only: it needs Xlib alone.
#pragma once

#include <X11/Xlib.h>
#include <poll.h>

#include <atomic>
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

// Hands each event of `display` to `handle` until `stop` is set, looking at
// least every 20 ms: the loop of a client served on a thread of its own.
template <class Handle>
void ServeEvents(Display* display, const std::atomic<bool>& stop, Handle handle) {
  while (!stop) {
    pollfd fd{ConnectionNumber(display), POLLIN, 0};
    poll(&fd, 1, 20);
    while (XPending(display) > 0) {
      XEvent event;
      XNextEvent(display, &event);
      handle(event);
    }
  }
}

}  // namespace test_support
