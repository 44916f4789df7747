// Reads X events and turns them into Windows messages. Any thread may read
// the connection; each event is queued for the thread that owns its window
// and handled there (the next time that thread looks for messages), so
// window procedures always run on their own thread and messages that
// Windows sends (WM_NCHITTEST, WM_SETCURSOR, WM_MOUSEACTIVATE, activation)
// are plain calls.
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xrandr.h>

#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>

#include <chrono>
#include <deque>
#include <map>
#include <thread>

#include "../message_queue.h"
#include "../user/geometry.h"
#include "dpi.h"
#include "event_routing.h"
#include "hooks.h"
#include "input_messages.h"
#include "key_input.h"
#include "native.h"
#include "pointer_position.h"
#include "preedit.h"
#include "window_events.h"
#include "x_output.h"
#include "win32/kernel32.h"
#include "win32/messaging.h"
#include "win32/user32.h"
#include "x_display.h"

namespace win32::display {
namespace {

struct Routed {
  HWND hwnd;
  XEvent event;
  KeyLookup key;
  // A composition message instead of an event (0: an event).
  UINT imeMessage = 0;
  WPARAM imeWParam = 0;
  LPARAM imeLParam = 0;
};

std::map<DWORD, std::deque<Routed>>& pending() {
  static auto* map = new std::map<DWORD, std::deque<Routed>>();
  return *map;
}

void wakeThread(DWORD thread) {
  if (auto queue = detail::queueOfThread(thread)) queue->wake();
}

// The screen changed (a monitor added, removed, resized or moved): Xlib
// learns the new size, and every top-level window gets WM_DISPLAYCHANGE
// with the depth and the screen's new size, as a window that keeps itself
// on a monitor needs to look again. Call with displayMutex() held.
void announceDisplayChange(XDisplay* x, XEvent& event) {
  XRRUpdateConfiguration(&event);
  const auto& change = reinterpret_cast<const XRRScreenChangeNotifyEvent&>(event);
  const WPARAM depth = static_cast<WPARAM>(DefaultDepth(x->dpy, x->screen));
  const LPARAM size = MAKELPARAM(static_cast<WORD>(change.width), static_cast<WORD>(change.height));
  for (const auto& [hwnd, thread] : nativeTopLevelsLocked()) PostMessageW(hwnd, WM_DISPLAYCHANGE, depth, size);
}

}  // namespace

namespace {

// A new Xft.dpi: every top-level window hears of it on its own thread
// (made up as a client message no other client can send: send_event clear).
void routeDpiChange(XDisplay* x, DWORD self, bool wakeSelf) {
  UINT before = 0, now = 0;
  if (!takeResourceDpiChange(x, &before, &now)) return;
  for (const auto& [hwnd, thread] : nativeTopLevelsLocked()) {
    XEvent made{};
    made.xclient.type = ClientMessage;
    made.xclient.window = nativeLocked(hwnd)->xid;
    made.xclient.message_type = x->atoms.dpiChanged;
    made.xclient.format = 32;
    made.xclient.data.l[0] = static_cast<long>(before);
    made.xclient.data.l[1] = static_cast<long>(now);
    pending()[thread].push_back(Routed{hwnd, made, {}});
    if (thread != self || wakeSelf) wakeThread(thread);
  }
}

// How much of the connection a pass reads.
enum class Reading {
  connection,  // send what is buffered, then read the connection until empty
  ifArrived,   // as `connection` when input waits there (one poll), else `held`
  held,        // send what is buffered; route only what Xlib holds already
};

bool inputWaiting(int fd) {
  pollfd p{fd, POLLIN, 0};
  return poll(&p, 1, 0) > 0;  // hang-up and errors too: the read reports them
}

// `wakeSelf`: events queued for this thread also wake its queue, for a
// caller that will not handle them itself before it next waits.
void readAndRoute(XDisplay* x, bool wakeSelf, Reading reading = Reading::connection) {
  const DWORD self = GetCurrentThreadId();
  std::lock_guard<DisplayMutex> lock(displayMutex());
  const bool read = reading == Reading::connection || (reading == Reading::ifArrived && inputWaiting(x->fd));
  if (!read) sendBufferedRequests(x->dpy);
  while ((read ? XPending(x->dpy) : XEventsQueued(x->dpy, QueuedAlready)) > 0) {
    XEvent event;
    XNextEvent(x->dpy, &event);
    if (event.type == KeyPress && event.xkey.window == x->root) {
      dispatchHotKey(x, event.xkey);
      continue;
    }
    if (event.type == MappingNotify) {
      // A program (xdotool, an input tool, a layout switch) remapped keys:
      // without the fresh map, the new keys would type nothing.
      if (event.xmapping.request != MappingPointer) XRefreshKeyboardMapping(&event.xmapping);
      continue;
    }
    if (handleClipboardEvent(x, event)) continue;
    if (handleXdndSelection(x, event)) continue;
    if (handleTrayEvent(x, event)) continue;
    if (isPointerMotion(x, event)) {
      notePointerMoved();
      continue;
    }
    if (noteCompositorChange(x, event)) continue;
    // A shared image presented (and the one cairo sends itself to learn how
    // far the server got): no window has anything to do with it, and
    // routing it would wake the window's thread once more each present.
    if (event.type == x->shmCompletionType) continue;
    if (x->hasRandr && event.type == x->randrEventBase + RRScreenChangeNotify) {
      notePointerMoved();  // a smaller screen may have moved it
      announceDisplayChange(x, event);
      continue;
    }
    if (event.type == PropertyNotify && event.xproperty.window == x->root) {
      if (event.xproperty.atom == XA_RESOURCE_MANAGER) routeDpiChange(x, self, wakeSelf);
      continue;
    }
    // A warp (which makes no raw motion) seen on one of our windows.
    if (event.type == MotionNotify || event.type == EnterNotify || event.type == LeaveNotify) notePointerMoved();
    if (XFilterEvent(&event, None)) continue;
    HWND hwnd = hwndOfXLocked(event.xany.window);
    if (!hwnd) continue;
    Native* native = nativeLocked(hwnd);
    if (event.type == UnmapNotify && native->ownUnmaps > 0) {
      // The echo of our own unmap: nothing to tell the window.
      --native->ownUnmaps;
      continue;
    }
    KeyLookup key;
    if (event.type == KeyPress || event.type == KeyRelease) key = lookUpKey(native, event.xkey, event.type == KeyPress);
    // Text that reaches us while a composition is under way is the input
    // method's commit (it filters the keys it composes with): the
    // composition ends with it. An input method may commit without
    // clearing its composition first, on a loaded machine seen every few
    // runs; the field would show the composition beside its own result.
    const bool commitEndsComposition =
        event.type == KeyPress && !key.text.empty() && compositionOf(hwnd, nullptr, nullptr);
    pending()[native->thread].push_back(Routed{hwnd, event, std::move(key)});
    if (commitEndsComposition) {
      forgetComposition(hwnd);
      routeComposition(hwnd, WM_IME_ENDCOMPOSITION, 0, 0);
    }
    if (native->thread != self || wakeSelf) wakeThread(native->thread);
  }
}

}  // namespace

void routeEvents(XDisplay* x) { readAndRoute(x, true); }

namespace {
// Written when a request left events in Xlib's queue (DisplayMutex).
int g_readerWake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
}  // namespace

void wakeInputReader() {
  if (g_readerWake >= 0) eventfd_write(g_readerWake, 1);
}

void startInputReader(XDisplay* x) {
  // Events are read (and keys looked up) as they arrive, whether or not the
  // windows' threads are pumping just then: each owner is woken for its own.
  std::thread([x] {
    pthread_setname_np(pthread_self(), "x input");
    for (;;) {
      if (!xdisplay()) return;  // the connection is gone
      if (activeDisplay() != x) {
        // Another backend stands in for now (a test of the hooks).
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        continue;
      }
      // Events reach the reader on the socket, or read into Xlib's queue by
      // another thread's request made under the display lock (a reply
      // awaited, or a large request that filled the socket), which wakes it
      // as it lets the lock go. Also now and then when nothing came: calls
      // made outside the lock (and those of the library under Xlib, whose
      // own queue Xlib only empties as it reads) leave events where neither
      // shows them.
      pollfd fds[2] = {{x->fd, POLLIN | POLLRDHUP, 0}, {g_readerWake, POLLIN, 0}};
      const int ready = poll(fds, g_readerWake >= 0 ? 2 : 1, 250);
      if (ready < 0) continue;
      // A server that went away is found by the threads that pump, as
      // before: an I/O error raised here would meet whatever handler the
      // process has installed last (a toolkit's may end the process).
      if (ready > 0 && (fds[0].revents & (POLLHUP | POLLRDHUP | POLLERR | POLLNVAL))) return;
      if (fds[1].revents & POLLIN) {
        eventfd_t count = 0;
        eventfd_read(g_readerWake, &count);
      }
      readAndRoute(x, true);
    }
  }).detach();
}

void routeArrivedEvents(XDisplay* x) { readAndRoute(x, true, Reading::ifArrived); }

void routeComposition(HWND top, UINT message, WPARAM wParam, LPARAM lParam) {
  std::lock_guard<DisplayMutex> lock(displayMutex());
  Native* native = nativeLocked(top);
  if (!native) return;
  Routed routed{top, XEvent{}, {}};
  routed.imeMessage = message;
  routed.imeWParam = wParam;
  routed.imeLParam = lParam;
  pending()[native->thread].push_back(std::move(routed));
  wakeThread(native->thread);
}

namespace {

// To the focused window of the top-level window, as typed keys go.
void deliverComposition(const Routed& routed) {
  if (!IsWindow(routed.hwnd)) return;
  HWND focus = GetFocus();
  HWND target = focus && detail::rootOf(focus) == routed.hwnd ? focus : routed.hwnd;
  postInput(target, routed.imeMessage, routed.imeWParam, routed.imeLParam);
}

bool isMove(const Routed& routed) { return !routed.imeMessage && routed.event.type == MotionNotify; }

void pump(XDisplay* x, Reading reading) {
  const DWORD self = GetCurrentThreadId();
  readAndRoute(x, false, reading);
  for (;;) {
    Routed routed;
    {
      std::lock_guard<DisplayMutex> lock(displayMutex());
      auto it = pending().find(self);
      if (it == pending().end() || it->second.empty()) return;
      routed = it->second.front();
      it->second.pop_front();
      // A run of moves over one window is handled as its last, so a slow
      // window catches up with the pointer. Only moves that follow one
      // another: a move taken from past a press or a release would put the
      // pointer where it went after that click before the click is handled.
      while (isMove(routed) && !it->second.empty() && isMove(it->second.front()) &&
             it->second.front().event.xmotion.window == routed.event.xmotion.window) {
        routed = it->second.front();
        it->second.pop_front();
      }
    }
    if (routed.imeMessage) deliverComposition(routed);
    else handleWindowEvent(x, routed.hwnd, routed.event, routed.key);
  }
}

}  // namespace

// Reads the connection only when input waits there: whatever arrives later
// wakes a waiting thread, or the input reader routes it.
void pumpEvents(void* context) { pump(static_cast<XDisplay*>(context), Reading::ifArrived); }

void pumpQueuedEvents(void* context) { pump(static_cast<XDisplay*>(context), Reading::held); }

}  // namespace win32::display
