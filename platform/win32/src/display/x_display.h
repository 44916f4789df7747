// The process's one X connection and what the display backend keeps about
// it. Opened on first use (the first top-level window, or any call that
// needs the screen) with XInitThreads; absent when DISPLAY is unset or the
// server cannot be reached, and then every caller falls back to headless
// behaviour.
#pragma once

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "win32/types.h"

namespace win32::display {

struct Atoms {
  Atom wmProtocols, wmDeleteWindow, wmState, wmChangeState, wmClass;
  Atom netWmName, utf8String, netWmState, netWmStateAbove, netWmStateSkipTaskbar, netWmStateSkipPager, netWmStateHidden,
      netWmStateMaximizedVert, netWmStateMaximizedHorz, netActiveWindow, netWmMoveResize, netWorkarea, netSupported,
      netSupportingWmCheck, netWmWindowType, netWmWindowTypeNormal, netWmWindowTypeUtility, netWmWindowTypePopupMenu,
      netWmWindowTypeTooltip, netWmWindowOpacity, netWmPid, netWmIcon, motifWmHints;
  Atom clipboard, targets, incr, text, clipboardProperty;
  Atom win32Message, win32Style, win32Process, win32Class, win32Operation, serverTime, dpiChanged;
};

struct XDisplay {
  Display* dpy = nullptr;
  int screen = 0;
  ::Window root = 0;
  int fd = -1;
  Atoms atoms{};
  XIM im = nullptr;
  bool imOnTheSpot = false;  // windows draw the composition themselves
  bool hasShape = false;
  bool hasRandr = false;
  int randrEventBase = 0;  // RRScreenChangeNotify arrives as this + 0
  // A compositing manager is known to run when it owns _NET_WM_CM_S<screen>:
  // asked once, then followed through the selection's XFixes notifications,
  // so a present need not ask the server each time.
  bool hasFixes = false;
  int fixesEventBase = 0;
  Atom compositorSelection = 0;
  std::atomic<bool> compositor{false};
  // The type of MIT-SHM's completion event (-1 without the extension): cairo
  // follows its shared images by sequence number and leaves these unread.
  int shmCompletionType = -1;
  int xiOpcode = -1;
  bool hasRawMotion = false;  // the server reports every pointer movement
  // A hidden window that owns the CLIPBOARD selection and receives replies.
  ::Window helper = 0;
  // 32-bit ARGB visual for layered windows under a compositor.
  Visual* argbVisual = nullptr;
  Colormap argbColormap = 0;
};

// Opens the display when it was not tried yet; null without one.
XDisplay* xdisplay();
// The display only when it is open and this backend is the installed one
// (a test may have installed another); never opens it.
XDisplay* activeDisplay();

// Guards the backend's own records (native windows, routed events,
// clipboard, hot keys) and the requests made with them. Recursive: window
// procedures called while it is held may come back in. Whoever lets it go
// last looks at Xlib's queue: a request may have read events into it that
// arrived meanwhile, where no wait on the socket sees them, and then the
// input reader is woken to route them.
class DisplayMutex {
 public:
  void lock();
  void unlock();

 private:
  std::recursive_mutex m_mutex;
  int m_depth = 0;  // held by the owner only
};
DisplayMutex& displayMutex();

// Runs `call` with X errors caught; returns the first error code, or 0.
template <class F>
int withErrorTrap(XDisplay* x, F call);
int trapBegin(XDisplay* x);
int trapEnd(XDisplay* x);
template <class F>
int withErrorTrap(XDisplay* x, F call) {
  trapBegin(x);
  call();
  return trapEnd(x);
}

// The atoms in a window's property of type ATOM (_NET_WM_STATE, a root's
// _NET_SUPPORTED, a drag's type list); empty when there is none or the
// window is gone.
std::vector<Atom> atomProperty(XDisplay* x, ::Window window, Atom property);

// Wakes every thread that owns X windows, so one of them reads the events
// Xlib has queued.
void wakeEventReaders();

// True when a window manager announces itself (_NET_SUPPORTING_WM_CHECK)
// and when a compositing manager owns _NET_WM_CM_S<screen>.
bool windowManagerRunning(XDisplay* x);
bool compositorRunning(XDisplay* x);
// Takes the notification of a new owner of the compositor's selection;
// false for any other event. Call with displayMutex() held, as it is read.
bool noteCompositorChange(XDisplay* x, const XEvent& event);

// The X server's time now, read back from a property change on the helper
// window; the timestamp a window manager expects with an activation request
// (CurrentTime makes some refuse to hand over the focus).
Time serverTime(XDisplay* x);

// The program's WM_CLASS: its instance name (RESOURCE_NAME when set, else
// the executable's file name, "quorvale") and its class (the name with its
// first letter in capitals, "Quorvale"), the names docks and task bars
// group windows and find the launcher's icon by.
const std::string& programInstanceName();
const std::string& programClassName();

// UTF-8 from wide text and back.
std::string toUtf8(const std::wstring& text);
std::wstring fromUtf8(const std::string& text);

}  // namespace win32::display
