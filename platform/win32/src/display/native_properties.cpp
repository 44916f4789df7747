// The properties of our X windows that a window manager and other clients
// read (class, title, process, type, size hints, owner, _NET_WM_STATE,
// opacity, style), written as a window is made and as its styles change.
#include "native_properties.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/shape.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <mutex>

#include "../backend_hooks.h"
#include "../window_table.h"
#include "native.h"
#include "win32/backend.h"
#include "x_display.h"

namespace win32::display {
namespace {

// The length is the byte count of the UTF-8 text, with no terminating zero. An empty text still
// leaves the property in place, with no bytes in it.
void setUtf8Property(XDisplay* x, ::Window xid, Atom property, const std::string& text) {
  XChangeProperty(x->dpy, xid, property, x->atoms.utf8String, 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
}

// The title is written twice: as UTF-8 in _NET_WM_NAME, which modern window managers prefer, and
// as WM_NAME for clients that know only the older property.
void setTitle(XDisplay* x, ::Window xid, const std::wstring& title) {
  const std::string utf8 = toUtf8(title);
  setUtf8Property(x, xid, x->atoms.netWmName, utf8);
  XTextProperty property{};
  char* list[] = {const_cast<char*>(utf8.c_str())};
  // A positive result counts characters that could not be converted, and the property is filled in
  // all the same, so only a negative one means there is nothing to set or free.
  if (Xutf8TextListToTextProperty(x->dpy, list, 1, XStdICCTextStyle, &property) >= 0) {
    XSetWMName(x->dpy, xid, &property);
    XFree(property.value);
  }
}

// WM_CLIENT_MACHINE: the host name, a STRING as ICCCM has it.
void setClientMachine(XDisplay* x, ::Window xid) {
  char host[256] = {};
  // The last byte of the zeroed buffer is kept out of the call's reach, so strlen finds an end
  // even when a long host name is cut off without a terminator.
  if (gethostname(host, sizeof host - 1) != 0 || !host[0]) return;
  XChangeProperty(x->dpy, xid, XA_WM_CLIENT_MACHINE, XA_STRING, 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(host), static_cast<int>(std::strlen(host)));
}

// Asks the window manager to change states of a mapped window, by a message to the root window as
// EWMH requires. The first value is 1 to add and 0 to remove, a second atom of 0 means just one
// state changes, and the last value marks a normal application as the source. Nothing is flushed
// here: the callers do that.
void sendNetWmState(XDisplay* x, ::Window xid, bool add, Atom first, Atom second) {
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = xid;
  event.xclient.message_type = x->atoms.netWmState;
  event.xclient.format = 32;
  event.xclient.data.l[0] = add ? 1 : 0;
  event.xclient.data.l[1] = static_cast<long>(first);
  event.xclient.data.l[2] = static_cast<long>(second);
  event.xclient.data.l[3] = 1;
  XSendEvent(x->dpy, x->root, False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
}

// nativeMap gets here through writeNetWmState while it holds displayMutex, so this relies on a
// mutex that the same thread can lock again.
bool skipsTaskbar(::Window xid) {
  std::lock_guard<DisplayMutex> lock(displayMutex());
  HWND hwnd = hwndOfXLocked(xid);
  Native* native = hwnd ? nativeLocked(hwnd) : nullptr;
  return native && native->skipTaskbar;
}

// The states the window's styles ask of a window manager.
std::vector<Atom> wantedNetWmStates(XDisplay* x, ::Window xid, LONG exStyle) {
  std::vector<Atom> states;
  const bool skip = skipsTaskbar(xid);
  if (exStyle & WS_EX_TOPMOST) states.push_back(x->atoms.netWmStateAbove);
  // WS_EX_APPWINDOW cancels the effect of WS_EX_TOOLWINDOW, but not an explicit skipTaskbar. A
  // plain tool window leaves the task bar and stays in the pager; only skipTaskbar takes a window
  // out of both.
  if (((exStyle & WS_EX_TOOLWINDOW) && !(exStyle & WS_EX_APPWINDOW)) || skip)
    states.push_back(x->atoms.netWmStateSkipTaskbar);
  if (skip) states.push_back(x->atoms.netWmStateSkipPager);
  return states;
}

}  // namespace

// The _NET_WM_STATE list a window manager reads when the window is mapped.
void writeNetWmState(XDisplay* x, ::Window xid, LONG exStyle) {
  // The whole list is replaced, so a state no longer wanted disappears without being removed by
  // name; with no states wanted the property is left empty.
  std::vector<Atom> states = wantedNetWmStates(x, xid, exStyle);
  XChangeProperty(x->dpy, xid, x->atoms.netWmState, XA_ATOM, 32, PropModeReplace,
                  reinterpret_cast<unsigned char*>(states.data()), static_cast<int>(states.size()));
}

// Needs native.xid to be a created window. The requests are only queued here, without a flush.
void writeWindowProperties(XDisplay* x, const Native& native, const TableFacts& facts) {
  // WM_CLASS names the program, as the desktop groups windows by it; the
  // window class, which FindWindowW in another process searches with the
  // title, has a property of its own.
  XClassHint hint{};
  hint.res_name = const_cast<char*>(programInstanceName().c_str());
  hint.res_class = const_cast<char*>(programClassName().c_str());
  XSetClassHint(x->dpy, native.xid, &hint);
  setUtf8Property(x, native.xid, x->atoms.win32Class, toUtf8(facts.className));
  setTitle(x, native.xid, facts.title);
  // With WM_DELETE_WINDOW announced, closing the window arrives as a message the program can
  // answer, where a window manager might otherwise cut its connection to the server.
  Atom protocols[] = {x->atoms.wmDeleteWindow};
  XSetWMProtocols(x->dpy, native.xid, protocols, 1);
  // _NET_WM_PID means something only with the machine the process runs on.
  setClientMachine(x, native.xid);
  // Xlib takes format 32 data as an array of long, even where long has 64 bits, so the pid is
  // widened before its address is passed.
  const long pid = getpid();
  XChangeProperty(x->dpy, native.xid, x->atoms.netWmPid, XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&pid), 1);
  XChangeProperty(x->dpy, native.xid, x->atoms.win32Process, XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&pid), 1);
  // No native frame: the framework draws its own caption and borders.
  long motif[5] = {2, 0, 0, 0, 0};
  // The 2 in the flags says that the decorations field, the third, is the one to read, and its 0
  // asks for none.
  XChangeProperty(x->dpy, native.xid, x->atoms.motifWmHints, x->atoms.motifWmHints, 32, PropModeReplace,
                  reinterpret_cast<unsigned char*>(motif), 5);
  Atom type = (facts.exStyle & WS_EX_TOOLWINDOW) ? x->atoms.netWmWindowTypeUtility : x->atoms.netWmWindowTypeNormal;
  // Override-redirect decides over the tool window style: such a window is a tooltip if it must
  // not be activated, and a popup menu otherwise.
  if (native.overrideRedirect)
    type = (facts.exStyle & WS_EX_NOACTIVATE) ? x->atoms.netWmWindowTypeTooltip : x->atoms.netWmWindowTypePopupMenu;
  XChangeProperty(x->dpy, native.xid, x->atoms.netWmWindowType, XA_ATOM, 32, PropModeReplace,
                  reinterpret_cast<unsigned char*>(&type), 1);
  writeNetWmState(x, native.xid, facts.exStyle);
  XWMHints wmHints{};
  wmHints.flags = InputHint;
  wmHints.input = (facts.exStyle & WS_EX_NOACTIVATE) ? False : True;
  XSetWMHints(x->dpy, native.xid, &wmHints);
  XSizeHints sizeHints{};
  // Both position flags ask the window manager to keep the window where it was put instead of
  // choosing a place itself.
  sizeHints.flags = USPosition | PPosition;
  sizeHints.x = facts.rect.left;
  sizeHints.y = facts.rect.top;
  XSetWMNormalHints(x->dpy, native.xid, &sizeHints);
  if (facts.owner) {
    // An owner without an X window gives 0, and the hint is then left unset.
    if (::Window ownerX = xidOf(facts.owner)) XSetTransientForHint(x->dpy, native.xid, ownerX);
  }
}

void nativeTitleChanged(HWND hwnd, LPCWSTR text, void* context) {
  auto* x = static_cast<XDisplay*>(context);
  ::Window xid = xidOf(hwnd);
  if (!xid) return;
  setTitle(x, xid, text ? text : L"");
  XFlush(x->dpy);
}

// Checks that the states nativeMap wrote have survived, and requests those that are missing.
// Windows for which nativeMap never set statesToConfirm return early.
void nativeConfirmStates(HWND hwnd) {
  XDisplay* x = activeDisplay();
  if (!x) return;
  const LONG exStyle = factsOf(hwnd).exStyle;
  ::Window xid = 0;
  {
    // Only the xid is taken out under the lock, which is released before the property is read. The
    // window may be gone by the end, so it is looked up again before the flag is cleared.
    std::lock_guard<DisplayMutex> lock(displayMutex());
    Native* native = nativeLocked(hwnd);
    if (!native || !native->statesToConfirm) return;
    xid = native->xid;
  }
  // A window manager still withdrawing the window from before the map
  // deletes the property the map wrote, and then takes the window without
  // it: what it lacks is asked for as of a mapped window.
  const std::vector<Atom> present = atomProperty(x, xid, x->atoms.netWmState);
  bool complete = true;
  for (Atom state : wantedNetWmStates(x, xid, exStyle)) {
    // If a topmost tool window's property holds only the "above" state, that one is passed over,
    // "skip taskbar" is requested, and the check counts as incomplete.
    if (std::find(present.begin(), present.end(), state) != present.end()) continue;
    sendNetWmState(x, xid, true, state, 0);
    complete = false;
  }
  XFlush(x->dpy);
  // Until a check finds them all, the next taking of the window (after a
  // later withdrawal of the old one) is checked too.
  if (!complete) return;
  std::lock_guard<DisplayMutex> lock(displayMutex());
  if (Native* native = nativeLocked(hwnd)) native->statesToConfirm = false;
}

void nativeSetTopmost(HWND hwnd, bool topmost) {
  XDisplay* x = activeDisplay();
  if (!x) return;
  ::Window xid = xidOf(hwnd);
  if (!xid) return;
  LONG exStyle = 0;
  {
    // The window lock is released before the X calls, since writeNetWmState takes displayMutex;
    // the two are not held together here.
    std::lock_guard<std::mutex> lock(detail::windowLock());
    if (auto window = detail::lookupWindowLocked(hwnd)) exStyle = window->exStyle;
  }
  // The argument decides the topmost bit, whatever the stored style says; the other bits still
  // count, so a tool window keeps its task bar state.
  writeNetWmState(x, xid, topmost ? (exStyle | WS_EX_TOPMOST) : (exStyle & ~WS_EX_TOPMOST));
  sendNetWmState(x, xid, topmost, x->atoms.netWmStateAbove, 0);
  if (topmost) XRaiseWindow(x->dpy, xid);
  XFlush(x->dpy);
}

void nativeMaximizedHint(HWND hwnd, bool maximized) {
  XDisplay* x = activeDisplay();
  ::Window xid = x ? xidOf(hwnd) : 0;
  if (!xid) return;
  // Both directions go in one message, so the window manager can treat them as a single change
  // rather than two resizes.
  sendNetWmState(x, xid, maximized, x->atoms.netWmStateMaximizedVert, x->atoms.netWmStateMaximizedHorz);
  XFlush(x->dpy);
}

void nativePublishStyle(HWND hwnd, LONG style) {
  XDisplay* x = activeDisplay();
  ::Window xid = x ? xidOf(hwnd) : 0;
  if (!xid) return;
  // Going through DWORD prevents sign extension: WS_POPUP, the top bit, stays 0x80000000 where
  // long has 64 bits instead of gaining 32 set bits above it.
  const long value = static_cast<long>(static_cast<unsigned long>(static_cast<DWORD>(style)));
  XChangeProperty(x->dpy, xid, x->atoms.win32Style, XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&value), 1);
  XFlush(x->dpy);
}

void nativeSetOpacity(HWND hwnd, BYTE alpha, bool set) {
  XDisplay* x = activeDisplay();
  ::Window xid = x ? xidOf(hwnd) : 0;
  if (!xid) return;
  if (set) {
    // The multiplication repeats the byte four times to fill the 32-bit range: 0x80 becomes
    // 0x80808080, and 255 becomes 0xFFFFFFFF, fully opaque.
    const unsigned long opacity = static_cast<unsigned long>(alpha) * 0x01010101UL;
    XChangeProperty(x->dpy, xid, x->atoms.netWmWindowOpacity, XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&opacity), 1);
  } else {
    XDeleteProperty(x->dpy, xid, x->atoms.netWmWindowOpacity);
  }
  XFlush(x->dpy);
}

void nativeMinimumSize(HWND hwnd, int width, int height) {
  XDisplay* x = activeDisplay();
  ::Window xid = x ? xidOf(hwnd) : 0;
  if (!xid) return;
  XSizeHints hints{};
  long supplied = 0;
  // Setting the hints replaces them all, so they are read first to keep the others, such as the
  // position flags from writeWindowProperties.
  XGetWMNormalHints(x->dpy, xid, &hints, &supplied);
  // The minimum is lifted only when neither side asks for more than 1; a request of 200 by 0
  // becomes 200 by 1.
  if (width <= 1 && height <= 1) {
    hints.flags &= ~PMinSize;
  } else {
    hints.flags |= PMinSize;
    hints.min_width = std::max(width, 1);
    hints.min_height = std::max(height, 1);
  }
  XSetWMNormalHints(x->dpy, xid, &hints);
  XFlush(x->dpy);
}

}  // namespace win32::display

BOOL Win32SetSkipTaskbar(HWND hwnd, BOOL skip) {
  using namespace win32::display;
  XDisplay* x = activeDisplay();
  if (!x) return FALSE;
  ::Window xid = 0;
  {
    std::lock_guard<DisplayMutex> lock(displayMutex());
    Native* native = nativeLocked(hwnd);
    if (!native || native->child) return FALSE;
    // Stored before writeNetWmState runs, because that reads the flag back through skipsTaskbar.
    native->skipTaskbar = skip != FALSE;
    xid = native->xid;
  }
  const LONG exStyle = GetWindowLongW(hwnd, GWL_EXSTYLE);
  // The property for a window not mapped yet, the request for one that is.
  writeNetWmState(x, xid, exStyle);
  // When skipping ends, a tool window still stays out of the task bar because of its style, so
  // only its pager state is removed; other windows get both removed.
  const bool toolWindow = (exStyle & WS_EX_TOOLWINDOW) && !(exStyle & WS_EX_APPWINDOW);
  if (skip || !toolWindow)
    sendNetWmState(x, xid, skip != FALSE, x->atoms.netWmStateSkipTaskbar, x->atoms.netWmStateSkipPager);
  else sendNetWmState(x, xid, false, x->atoms.netWmStateSkipPager, 0);
  XFlush(x->dpy);
  return TRUE;
}

// Brings the X properties in line after a style or owner change. The new values come from the
// window's facts, so they must be stored before this is called; previous serves only to find which
// extended bits changed.
void win32::detail::windowStyleChanged(HWND hwnd, int index, LONG_PTR previous) {
  using namespace win32::display;
  XDisplay* x = activeDisplay();
  ::Window xid = x ? xidOf(hwnd) : 0;
  if (!xid) return;
  const TableFacts facts = factsOf(hwnd);
  if (!facts.found) return;
  if (index == GWL_STYLE) {
    nativePublishStyle(hwnd, facts.style);
    return;
  }
  if (index == GWLP_HWNDPARENT) {
    ::Window ownerX = facts.owner ? xidOf(facts.owner) : 0;
    if (ownerX) XSetTransientForHint(x->dpy, xid, ownerX);
    else XDeleteProperty(x->dpy, xid, XA_WM_TRANSIENT_FOR);
    XFlush(x->dpy);
    return;
  }
  const LONG before = static_cast<LONG>(previous), now = facts.exStyle;
  // The exclusive or leaves just the bits that differ, so setting a style to the value it already
  // had sends no state request.
  if ((before ^ now) & WS_EX_TOPMOST) {
    nativeSetTopmost(hwnd, (now & WS_EX_TOPMOST) != 0);
  } else if ((before ^ now) & (WS_EX_TOOLWINDOW | WS_EX_APPWINDOW)) {
    writeNetWmState(x, xid, now);
    sendNetWmState(x, xid, (now & WS_EX_TOOLWINDOW) && !(now & WS_EX_APPWINDOW), x->atoms.netWmStateSkipTaskbar, 0);
  }
  if (((before ^ now) & WS_EX_TRANSPARENT) && x->hasShape) {
    if (now & WS_EX_TRANSPARENT) {
      // An input shape of no rectangles lets the pointer through to whatever lies below, while the
      // window stays visible because its bounding shape is untouched.
      XShapeCombineRectangles(x->dpy, xid, ShapeInput, 0, 0, nullptr, 0, ShapeSet, Unsorted);
    } else {
      // The whole window takes input again.
      XShapeCombineMask(x->dpy, xid, ShapeInput, 0, 0, None, ShapeSet);
    }
  }
  XFlush(x->dpy);
}
