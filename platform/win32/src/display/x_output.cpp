// Sending what Xlib buffered without reading the connection: XFlush also
// reads whatever has arrived, one more system call that a pump which knows
// the socket is empty can spare.
#include <X11/Xlibint.h>

#include "x_output.h"

namespace win32::display {

void sendBufferedRequests(Display* dpy) {
  LockDisplay(dpy);
  const bool buffered = dpy->bufptr != dpy->buffer;
  UnlockDisplay(dpy);
  if (buffered) XFlush(dpy);
}

void lockDisplayRecord(Display* dpy) { LockDisplay(dpy); }

namespace {

void (*g_lockDisplay)(Display*) = nullptr;

// Taken by every Xlib call and by cairo as it waits for the server to be
// done with a shared-memory image: on a dead connection everything asked
// counts as done, so such a wait ends instead of asking for good.
void lockDeadDisplay(Display* dpy) {
  g_lockDisplay(dpy);
  dpy->last_request_read = dpy->request;
}

}  // namespace

void markConnectionDead(Display* dpy) {
  LockDisplay(dpy);
  if (dpy->lock_fns && dpy->lock_fns->lock_display != lockDeadDisplay) {
    g_lockDisplay = dpy->lock_fns->lock_display;
    dpy->lock_fns->lock_display = lockDeadDisplay;
  }
  dpy->last_request_read = dpy->request;
  UnlockDisplay(dpy);
}

}  // namespace win32::display
