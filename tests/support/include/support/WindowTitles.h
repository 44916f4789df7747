// Top-level windows of another process found by their title, within the
// frames a window manager puts around them. Plain Xlib on a connection the
// caller owns.
#pragma once

#include <X11/Xlib.h>

#include <string>

namespace test_support {

// The window's UTF-8 title (_NET_WM_NAME); empty when it has none.
inline std::string WindowTitle(Display* d, ::Window w) {
  Atom type = 0;
  int format = 0;
  unsigned long items = 0, after = 0;
  unsigned char* data = nullptr;
  std::string name;
  if (XGetWindowProperty(d, w, XInternAtom(d, "_NET_WM_NAME", False), 0, 1024, False,
                         XInternAtom(d, "UTF8_STRING", False), &type, &format, &items, &after, &data) == Success &&
      data)
    name = reinterpret_cast<char*>(data);
  if (data) XFree(data);
  return name;
}

struct TitledWindow {
  bool found = false;
  bool viewable = false;
  ::Window xid = 0;
  // On the root window.
  int x = 0, y = 0, width = 0, height = 0;
};

// Depth first below `parent`, topmost last; a viewable match wins.
inline void FindTitledBelow(Display* d, ::Window parent, const std::string& title, int depth, TitledWindow& found,
                            int minWidth, int maxWidth) {
  ::Window root = 0, up = 0, *children = nullptr;
  unsigned count = 0;
  if (!XQueryTree(d, parent, &root, &up, &children, &count)) return;
  for (unsigned i = 0; i < count; ++i) {
    if (WindowTitle(d, children[i]) == title) {
      XWindowAttributes a{};
      if (XGetWindowAttributes(d, children[i], &a) && a.width >= minWidth && a.width <= maxWidth &&
          !(found.found && found.viewable && a.map_state != IsViewable)) {
        ::Window child = 0;
        XTranslateCoordinates(d, children[i], DefaultRootWindow(d), 0, 0, &found.x, &found.y, &child);
        found.found = true;
        found.viewable = a.map_state == IsViewable;
        found.xid = children[i];
        found.width = a.width;
        found.height = a.height;
      }
    }
    if (depth > 0) FindTitledBelow(d, children[i], title, depth - 1, found, minWidth, maxWidth);
  }
  if (children) XFree(children);
}

// Another process's window can go between the tree query that named it and
// the questions asked of it: that window is "not there", not a reason for
// Xlib's default handler to end the test. Any other error goes to the
// handler that was in place.
inline XErrorHandler& HandlerBeforeTitleSearch() {
  static XErrorHandler previous = nullptr;
  return previous;
}

inline int IgnoreWindowsGoneDuringTitleSearch(Display* d, XErrorEvent* e) {
  if (e->error_code == BadWindow || e->error_code == BadDrawable || e->error_code == BadMatch) return 0;
  XErrorHandler previous = HandlerBeforeTitleSearch();
  return previous ? previous(d, e) : 0;
}

// The window titled `title` within a few levels of frames and panels, of a
// width in the range given (a tray icon may carry its program's title too).
inline TitledWindow FindTitled(Display* d, const std::string& title, int minWidth = 64, int maxWidth = 1 << 20) {
  TitledWindow found;
  XSync(d, False);
  HandlerBeforeTitleSearch() = XSetErrorHandler(&IgnoreWindowsGoneDuringTitleSearch);
  FindTitledBelow(d, DefaultRootWindow(d), title, 4, found, minWidth, maxWidth);
  // The errors of requests still on their way belong to the search too.
  XSync(d, False);
  XSetErrorHandler(HandlerBeforeTitleSearch());
  return found;
}

}  // namespace test_support
