// Grabbing the keyboard for a top-level window, so that a menu or a pop-up
// run sees every key while it is open, and letting it go.
#include <unistd.h>

#include "native.h"
#include "x_display.h"

namespace win32::display {

bool nativeGrabKeyboard(HWND hwnd) {
  XDisplay* x = activeDisplay();
  ::Window xid = x ? xidOf(hwnd) : 0;
  if (!xid) return false;
  // A freshly mapped window may not be viewable yet: try for a moment.
  for (int attempt = 0; attempt < 50; ++attempt) {
    if (XGrabKeyboard(x->dpy, xid, False, GrabModeAsync, GrabModeAsync, CurrentTime) == GrabSuccess) return true;
    XSync(x->dpy, False);
    usleep(2000);
  }
  return false;
}

void nativeUngrabKeyboard() {
  XDisplay* x = activeDisplay();
  if (!x) return;
  XUngrabKeyboard(x->dpy, CurrentTime);
  XFlush(x->dpy);
}

}  // namespace win32::display
