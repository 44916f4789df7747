// Finding other processes' windows and asking their owners to act on them.
#include "foreign.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include <cstdio>
#include <cwctype>
#include <map>
#include <vector>

#include "hooks.h"
#include "native.h"
#include "win32/messaging.h"
#include "win32/user32.h"
#include "x_display.h"

namespace win32::display {
namespace {

// Foreign handles are odd, so they never meet the table's even handles.
std::map<HWND, ::Window>& foreignHandles() {
  // Allocated once and never deleted, so code that runs while static objects are being destroyed
  // still finds a live map.
  static auto* map = new std::map<HWND, ::Window>();
  return *map;
}
// Steps by two from an odd start (0x1000001, 0x1000003, ...), which keeps each handle odd. Read
// and advanced under the display mutex.
uintptr_t g_nextForeign = 0x1000001;

// Gives the same window the same handle each time, so callers can compare results of repeated
// searches. Entries are never erased: a handle outlives its window, which is why isForeign asks
// the server instead of trusting the map.
HWND handleFor(::Window xid) {
  std::lock_guard<DisplayMutex> lock(displayMutex());
  for (auto& [hwnd, known] : foreignHandles()) {
    if (known == xid) return hwnd;
  }
  HWND hwnd = reinterpret_cast<HWND>(g_nextForeign);
  g_nextForeign += 2;
  foreignHandles()[hwnd] = xid;
  return hwnd;
}

::Window xidOfForeign(HWND hwnd) {
  // Answers 0 for a handle that was never given out; no X window has that id, so callers use it as
  // the test for "not foreign".
  std::lock_guard<DisplayMutex> lock(displayMutex());
  auto it = foreignHandles().find(hwnd);
  return it == foreignHandles().end() ? 0 : it->second;
}

bool sameIgnoringCase(const std::wstring& a, const wchar_t* b) {
  size_t i = 0;
  for (; i < a.size() && b[i]; ++i) {
    if (std::towlower(static_cast<wint_t>(a[i])) != std::towlower(static_cast<wint_t>(b[i]))) return false;
  }
  // Both strings must end together: "Edit" against "Edit2" leaves the loop at i == 4 with b[4] ==
  // '2', which is no match.
  return i == a.size() && b[i] == 0;
}

std::string utf8Property(XDisplay* x, ::Window xid, Atom property) {
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  std::string out;
  // The length is in 32-bit units, so at most 16384 bytes are read. The count is in items and
  // equals bytes only at format 8, hence that check. A missing property, another format and an
  // empty value all come back as an empty string.
  if (XGetWindowProperty(x->dpy, xid, property, 0, 4096, False, AnyPropertyType, &type, &format, &count, &after,
                         &data) == Success &&
      data && format == 8)
    out.assign(reinterpret_cast<char*>(data), count);
  if (data) XFree(data);
  return out;
}

// A null className or title matches anything, so two nulls accept the first window tried. Must run
// inside an error trap, since the window may belong to a client that is exiting.
bool matches(XDisplay* x, ::Window xid, LPCWSTR className, LPCWSTR title) {
  if (className) {
    if (IS_INTRESOURCE(className)) return false;  // atoms are per process
    // Our windows carry their window class beside WM_CLASS (which names
    // the program); another toolkit's window is matched by WM_CLASS.
    std::string utf8 = utf8Property(x, xid, x->atoms.win32Class);
    if (utf8.empty()) {
      XClassHint hint{};
      if (!XGetClassHint(x->dpy, xid, &hint)) return false;
      // Copied before the two XFree calls below, because the hint's strings are owned by this
      // function and gone after them.
      utf8 = hint.res_class ? hint.res_class : "";
      if (hint.res_name) XFree(hint.res_name);
      if (hint.res_class) XFree(hint.res_class);
    }
    if (!sameIgnoringCase(fromUtf8(utf8), className)) return false;
  }
  if (title) {
    std::string name = utf8Property(x, xid, x->atoms.netWmName);
    if (name.empty()) name = utf8Property(x, xid, XA_WM_NAME);
    if (!sameIgnoringCase(fromUtf8(name), title)) return false;
  }
  return true;
}

// Top-level client windows: children of the root, and with a reparenting
// window manager the children of its frames.
std::vector<::Window> topLevelClients(XDisplay* x) {
  // Goes two levels deep only. Each child of the root is listed just before its own children, so a
  // frame is tested before the client inside it.
  std::vector<::Window> out;
  ::Window rootReturn = 0, parent = 0, *children = nullptr;
  unsigned count = 0;
  if (!XQueryTree(x->dpy, x->root, &rootReturn, &parent, &children, &count)) return out;
  for (unsigned i = 0; i < count; ++i) {
    out.push_back(children[i]);
    ::Window* inner = nullptr;
    unsigned innerCount = 0;
    // Fails for a child destroyed since the root was listed; only that child's subtree is skipped
    // and the walk goes on.
    if (XQueryTree(x->dpy, children[i], &rootReturn, &parent, &inner, &innerCount)) {
      for (unsigned j = 0; j < innerCount; ++j) out.push_back(inner[j]);
      if (inner) XFree(inner);
    }
  }
  if (children) XFree(children);
  return out;
}

bool sendOperation(XDisplay* x, ::Window xid, long operation, long a, long b, long c) {
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = xid;
  event.xclient.message_type = x->atoms.win32Operation;
  // With format 32 the values sit in longs, but only the low 32 bits of each reach the other side.
  event.xclient.format = 32;
  event.xclient.data.l[0] = operation;
  event.xclient.data.l[1] = a;
  event.xclient.data.l[2] = b;
  event.xclient.data.l[3] = c;
  // With an empty event mask the server delivers to the client that created the window, which need
  // not have selected anything. A window that is gone shows up as the trapped error.
  int error = withErrorTrap(x, [&] { XSendEvent(x->dpy, xid, False, NoEventMask, &event); });
  return error == 0;
}

}  // namespace

HWND findForeign(LPCWSTR className, LPCWSTR title, void* context) {
  auto* x = static_cast<XDisplay*>(context);
  std::vector<::Window> candidates;
  // The error is dropped on purpose: whatever was listed is still usable, and each candidate is
  // read under its own trap below.
  int error = withErrorTrap(x, [&] { candidates = topLevelClients(x); });
  (void)error;
  for (::Window xid : candidates) {
    {
      // This scope releases the mutex before the property reads below, which wait on the server.
      std::lock_guard<DisplayMutex> lock(displayMutex());
      if (hwndOfXLocked(xid)) continue;  // ours: the table already answered
    }
    bool found = false;
    // A window may vanish between listing and reading.
    withErrorTrap(x, [&] { found = matches(x, xid, className, title); });
    if (found) return handleFor(xid);
  }
  return nullptr;
}

// A handle counts as a window only while its X window exists, so each call for a known handle
// costs a round trip to the server.
BOOL isForeign(HWND hwnd, void* context) {
  auto* x = static_cast<XDisplay*>(context);
  ::Window xid = xidOfForeign(hwnd);
  if (!xid) return FALSE;
  XWindowAttributes attributes{};
  Status status = 0;
  int error = withErrorTrap(x, [&] { status = XGetWindowAttributes(x->dpy, xid, &attributes); });
  return error == 0 && status != 0 ? TRUE : FALSE;
}

// TRUE means the request was sent, not that it was obeyed. The owner's performForeignRequest
// passes on only a few messages and replaces lParam with 0.
BOOL postToForeign(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, void* context) {
  auto* x = static_cast<XDisplay*>(context);
  ::Window xid = xidOfForeign(hwnd);
  if (!xid) return FALSE;
  return sendOperation(x, xid, kForeignMessage, static_cast<long>(message), static_cast<long>(wParam),
                       static_cast<long>(lParam))
             ? TRUE
             : FALSE;
}

bool isForeignHandle(HWND hwnd) {
  XDisplay* x = activeDisplay();
  return x && hwnd && isForeign(hwnd, x);
}

// Leaves *style untouched when it returns false, so the result must be checked before the value is
// used.
bool foreignStyle(HWND hwnd, LONG* style) {
  XDisplay* x = activeDisplay();
  ::Window xid = x ? xidOfForeign(hwnd) : 0;
  if (!xid) return false;
  bool found = false;
  withErrorTrap(x, [&] {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    // Asks for one 32-bit item. Xlib hands format 32 data back as an array of unsigned long,
    // whatever the size of a long, so it is read as that type and then narrowed.
    if (XGetWindowProperty(x->dpy, xid, x->atoms.win32Style, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after,
                           &data) == Success &&
        data && format == 32 && count == 1) {
      *style = static_cast<LONG>(static_cast<DWORD>(*reinterpret_cast<unsigned long*>(data)));
      found = true;
    }
    if (data) XFree(data);
  });
  return found;
}

bool foreignOperation(HWND hwnd, ForeignOperation operation, long a, long b, long c) {
  XDisplay* x = activeDisplay();
  ::Window xid = x ? xidOfForeign(hwnd) : 0;
  if (!xid) return false;
  // Only this send decides the return value; the window manager's message below does not change
  // it.
  const bool sent = sendOperation(x, xid, operation, a, b, c);
  if (operation == kForeignForeground) {
    // A window manager, when there is one, is the one to raise and focus.
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = xid;
    event.xclient.message_type = x->atoms.netActiveWindow;
    event.xclient.format = 32;
    // The value 1 marks the request as coming from an ordinary application, and the timestamp lets
    // the window manager judge whether it is stale.
    event.xclient.data.l[0] = 1;
    event.xclient.data.l[1] = serverTime(x);
    // Sent to the root with the substructure masks, because that is where a window manager listens
    // for such requests.
    withErrorTrap(
        x, [&] { XSendEvent(x->dpy, x->root, False, SubstructureRedirectMask | SubstructureNotifyMask, &event); });
  }
  XFlush(x->dpy);
  return sent;
}

namespace {

// Whether the window lets another process show, restore or bring it
// forward: asked with WM_QUERYOPEN (which on Windows asks a minimised window
// whether it may be restored). A window that answers FALSE (its process is
// on its way out) stays as it is.
bool mayBeShown(HWND hwnd) { return SendMessageW(hwnd, WM_QUERYOPEN, 0, 0) != FALSE; }

// Hiding and minimising need no consent from the window; the other commands, such as SW_RESTORE,
// do.
bool showsOrRaises(long command) {
  return command != SW_HIDE && command != SW_MINIMIZE && command != SW_SHOWMINIMIZED && command != SW_SHOWMINNOACTIVE;
}

}  // namespace

// The first switch handles requests that only sometimes bring the window forward and so ask
// mayBeShown case by case. What falls through to the second switch asks once for all.
void performForeignRequest(HWND hwnd, const XClientMessageEvent& e) {
  // Another process chose these values: only requests that carry no
  // pointers and name known commands are carried out.
  switch (e.data.l[0]) {
    case kForeignMessage: {
      const UINT message = static_cast<UINT>(e.data.l[1]);
      const WPARAM wParam = static_cast<WPARAM>(e.data.l[2]);
      // The low four bits of a system command are reserved for the system, so they are masked off
      // before comparing: 0xF122 is recognised as SC_RESTORE, 0xF120.
      const UINT command = static_cast<UINT>(wParam & 0xFFF0);
      const bool allowed = message == WM_NULL || message == WM_CLOSE ||
                           (message == WM_SYSCOMMAND && (command == SC_RESTORE || command == SC_MINIMIZE ||
                                                         command == SC_MAXIMIZE || command == SC_CLOSE));
      if (!allowed) {
        std::fprintf(stderr, "display: refused message 0x%x from another process\n", message);
        return;
      }
      if (message == WM_SYSCOMMAND && (command == SC_RESTORE || command == SC_MAXIMIZE) && !mayBeShown(hwnd)) return;
      // The sender's lParam is dropped, since a pointer from another process means nothing here.
      SendMessageW(hwnd, message, wParam, 0);
      return;
    }
    case kForeignShow: {
      const long command = e.data.l[1];
      // Bounds the value before it is narrowed to int for ShowWindow.
      if (command < SW_HIDE || command > SW_RESTORE) return;
      if (showsOrRaises(command) && !mayBeShown(hwnd)) return;
      ShowWindow(hwnd, static_cast<int>(command));
      return;
    }
    default: break;
  }
  if (!mayBeShown(hwnd)) return;
  switch (e.data.l[0]) {
    case kForeignPosition: {
      HWND after = reinterpret_cast<HWND>(static_cast<LONG_PTR>(e.data.l[1]));
      // Only the four special positions are accepted; a real window handle from the sender would
      // have no meaning in this process.
      if (after != HWND_TOP && after != HWND_BOTTOM && after != HWND_TOPMOST && after != HWND_NOTOPMOST) return;
      // SWP_NOACTIVATE is the one flag taken from the sender. The call below adds no-move and
      // no-size, so its zero coordinates are ignored.
      const UINT flags = static_cast<UINT>(e.data.l[2]) & SWP_NOACTIVATE;
      SetWindowPos(hwnd, after, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | flags);
      return;
    }
    case kForeignForeground: SetForegroundWindow(hwnd); return;
    case kForeignActivate: SetActiveWindow(hwnd); return;
    default: return;
  }
}

}  // namespace win32::display
