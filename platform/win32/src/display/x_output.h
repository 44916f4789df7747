// What the backend does with Xlib's own record of the connection.
#pragma once

#include <X11/Xlib.h>

namespace win32::display {

// Requests Xlib still holds, sent on: a system call only when there are any.
void sendBufferedRequests(Display* dpy);
// Takes the lock Xlib holds around its own work on the connection (its
// LockDisplay), for a caller inside Xlib that expects to hold it.
void lockDisplayRecord(Display* dpy);
// The server is gone: from now on every request counts as processed (none
// will ever be answered), so that nothing waits for the server's progress.
// Call without the display's lock.
void markConnectionDead(Display* dpy);

}  // namespace win32::display
