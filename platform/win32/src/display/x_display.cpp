// Opening the X connection, the atoms, error trapping and the backend record.
#include "x_display.h"
#include "pointer_position.h"
#include "x_output.h"

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/Xfixes.h>
#include <X11/extensions/Xrandr.h>
#include <X11/extensions/shape.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "../backend_hooks.h"
#include "../window_table.h"
#include "win32/messaging.h"
#include "event_routing.h"
#include "hooks.h"
#include "preedit.h"
#include "crt/locale.h"
#include "crt/utf8.h"
#include "win32/codepage.h"

namespace win32::display {
namespace {

std::once_flag g_openOnce;
XDisplay* g_display = nullptr;

// X reports errors through one process-wide handler; trapping is
// serialised so each trap sees only its own requests' errors.
std::recursive_mutex g_trapMutex;
std::atomic<int> g_trappedError{0};
int g_trapDepth = 0;
XErrorHandler g_previousHandler = nullptr;

int trapHandler(Display*, XErrorEvent* event) {
  int expected = 0;
  g_trappedError.compare_exchange_strong(expected, event->error_code);
  return 0;
}

// Errors outside a trap (a window destroyed by another client under us) are
// reported, never fatal.
int reportingHandler(Display* dpy, XErrorEvent* event) {
  char text[256] = {};
  XGetErrorText(dpy, event->error_code, text, sizeof text);
  std::fprintf(stderr, "display: X error %s (request %d)\n", text, event->request_code);
  return 0;
}

// The X server went away (it was stopped, or the connection broke). Xlib
// would end the process here; instead the backend is taken out and the
// program is told as a desktop tells it that the session ends, so that a
// recording in progress is finished and nothing the user made is lost.
std::atomic<bool> g_lost{false};
// The connection whose queue the input reader routes, once it reads it.
std::atomic<Display*> g_routedDisplay{nullptr};

// Posted, not sent: the loss is met on whatever thread read the connection,
// inside Xlib, and each window's own thread ends its work.
void postEndSession() {
  std::vector<HWND> windows;
  {
    std::lock_guard<std::mutex> lock(win32::detail::windowLock());
    for (const auto& [handle, window] : win32::detail::windowsLocked())
      if (!window->parent && !window->messageOnly && !window->destroying) windows.push_back(window->hwnd);
  }
  for (HWND hwnd : windows) PostMessageW(hwnd, WM_ENDSESSION, TRUE, static_cast<LPARAM>(ENDSESSION_LOGOFF));
}

void displayLost(const char* whose) {
  if (g_lost.exchange(true)) return;
  std::fprintf(stderr, "display: lost the X connection (%s): the X server is gone; the session ends\n", whose);
  Win32SetDisplayBackend(nullptr);
  postEndSession();
}

// Xlib (1.8, as Debian 12 has it) meets a lost connection in _XIOError,
// which takes the display's user lock for the thread that met the loss,
// releases the display's own lock and calls this handler, expecting it to
// end the process. Returning, that leaves two faults: the user lock stays
// with this thread (a reader thread that ends takes it along), so every
// other thread's next Xlib call waits for good; and the caller, which held
// the display's lock, releases it once more, so two threads at it corrupt
// the lock and one ends up waiting on a lock nobody holds. Each time, both
// are put right: the user lock given back, the display's lock taken again
// for the caller to release. Every later call on the dead connection then
// returns at once (Xlib marks it broken), and a thread that meets the loss
// again comes back through here. A wait for the server to be done with what
// it was sent (cairo's, for an image it shares with the server) would wait
// for good: the dead connection counts everything as done.
void connectionLost(Display* dpy, void*) {
  XUnlockDisplay(dpy);
  markConnectionDead(dpy);
  displayLost("the windows' connection");
  lockDisplayRecord(dpy);
}

int reportLostConnection(Display*) { return 0; }

Atom intern(Display* dpy, const char* name) { return XInternAtom(dpy, name, False); }

void internAtoms(XDisplay* x) {
  Display* d = x->dpy;
  Atoms& a = x->atoms;
  a.wmProtocols = intern(d, "WM_PROTOCOLS");
  a.wmDeleteWindow = intern(d, "WM_DELETE_WINDOW");
  a.wmState = intern(d, "WM_STATE");
  a.wmChangeState = intern(d, "WM_CHANGE_STATE");
  a.wmClass = XA_WM_CLASS;
  a.netWmName = intern(d, "_NET_WM_NAME");
  a.utf8String = intern(d, "UTF8_STRING");
  a.netWmState = intern(d, "_NET_WM_STATE");
  a.netWmStateAbove = intern(d, "_NET_WM_STATE_ABOVE");
  a.netWmStateSkipTaskbar = intern(d, "_NET_WM_STATE_SKIP_TASKBAR");
  a.netWmStateSkipPager = intern(d, "_NET_WM_STATE_SKIP_PAGER");
  a.netWmStateHidden = intern(d, "_NET_WM_STATE_HIDDEN");
  a.netWmStateMaximizedVert = intern(d, "_NET_WM_STATE_MAXIMIZED_VERT");
  a.netWmStateMaximizedHorz = intern(d, "_NET_WM_STATE_MAXIMIZED_HORZ");
  a.netActiveWindow = intern(d, "_NET_ACTIVE_WINDOW");
  a.netWmMoveResize = intern(d, "_NET_WM_MOVERESIZE");
  a.netWorkarea = intern(d, "_NET_WORKAREA");
  a.netSupported = intern(d, "_NET_SUPPORTED");
  a.netSupportingWmCheck = intern(d, "_NET_SUPPORTING_WM_CHECK");
  a.netWmWindowType = intern(d, "_NET_WM_WINDOW_TYPE");
  a.netWmWindowTypeNormal = intern(d, "_NET_WM_WINDOW_TYPE_NORMAL");
  a.netWmWindowTypeUtility = intern(d, "_NET_WM_WINDOW_TYPE_UTILITY");
  a.netWmWindowTypePopupMenu = intern(d, "_NET_WM_WINDOW_TYPE_POPUP_MENU");
  a.netWmWindowTypeTooltip = intern(d, "_NET_WM_WINDOW_TYPE_TOOLTIP");
  a.netWmWindowOpacity = intern(d, "_NET_WM_WINDOW_OPACITY");
  a.netWmPid = intern(d, "_NET_WM_PID");
  a.netWmIcon = intern(d, "_NET_WM_ICON");
  a.motifWmHints = intern(d, "_MOTIF_WM_HINTS");
  a.clipboard = intern(d, "CLIPBOARD");
  a.targets = intern(d, "TARGETS");
  a.incr = intern(d, "INCR");
  a.text = intern(d, "TEXT");
  a.clipboardProperty = intern(d, "_QUORVALE_CLIPBOARD");
  a.win32Message = intern(d, "_QUORVALE_WIN32_MESSAGE");
  a.win32Style = intern(d, "_QUORVALE_WIN32_STYLE");
  a.win32Process = intern(d, "_QUORVALE_WIN32_PROCESS");
  a.win32Class = intern(d, "_QUORVALE_WIN32_CLASS");
  a.win32Operation = intern(d, "_QUORVALE_WIN32_OPERATION");
  a.serverTime = intern(d, "_QUORVALE_SERVER_TIME");
  a.dpiChanged = intern(d, "_QUORVALE_DPI_CHANGED");
}

void findArgbVisual(XDisplay* x) {
  XVisualInfo wanted{};
  wanted.screen = x->screen;
  wanted.depth = 32;
  wanted.c_class = TrueColor;
  int count = 0;
  XVisualInfo* infos = XGetVisualInfo(x->dpy, VisualScreenMask | VisualDepthMask | VisualClassMask, &wanted, &count);
  for (int i = 0; i < count; ++i) {
    if (infos[i].red_mask == 0xff0000 && infos[i].green_mask == 0xff00 && infos[i].blue_mask == 0xff) {
      x->argbVisual = infos[i].visual;
      x->argbColormap = XCreateColormap(x->dpy, x->root, x->argbVisual, AllocNone);
      break;
    }
  }
  if (infos) XFree(infos);
}

// Whether a compositing manager runs, known from here on without a round
// trip: the selection's changes of owner are asked for before its owner is
// read, so no change falls between the two. Without XFixes the owner is
// asked each time.
void followCompositor(XDisplay* x) {
  char name[32];
  std::snprintf(name, sizeof name, "_NET_WM_CM_S%d", x->screen);
  x->compositorSelection = intern(x->dpy, name);
  int event = 0, error = 0;
  x->hasFixes = XFixesQueryExtension(x->dpy, &event, &error);
  x->fixesEventBase = event;
  if (x->hasFixes) {
    XFixesSelectSelectionInput(x->dpy, x->helper, x->compositorSelection,
                               XFixesSetSelectionOwnerNotifyMask | XFixesSelectionWindowDestroyNotifyMask |
                                   XFixesSelectionClientCloseNotifyMask);
  }
  x->compositor = XGetSelectionOwner(x->dpy, x->compositorSelection) != None;
}

void open() {
  const char* name = std::getenv("DISPLAY");
  if (!name || !*name) return;
  XInitThreads();
  // No server to reach: the callers learn it from Win32HasDisplay and say so in
  // their own words, once.
  Display* dpy = XOpenDisplay(nullptr);
  if (!dpy) return;
  auto* x = new XDisplay();
  x->dpy = dpy;
  x->screen = DefaultScreen(dpy);
  x->root = RootWindow(dpy, x->screen);
  x->fd = ConnectionNumber(dpy);
  g_previousHandler = XSetErrorHandler(reportingHandler);
  XSetIOErrorHandler(reportLostConnection);
  XSetIOErrorExitHandler(dpy, connectionLost, nullptr);
  internAtoms(x);
  int event = 0, error = 0;
  x->hasShape = XShapeQueryExtension(dpy, &event, &error);
  x->hasRandr = XRRQueryExtension(dpy, &event, &error);
  x->randrEventBase = event;
  if (XShmQueryExtension(dpy)) x->shmCompletionType = XShmGetEventBase(dpy) + ShmCompletion;
  findArgbVisual(x);
  // Input methods follow the locale's character set: opened in the "C"
  // locale an input method delivers nothing, not even Latin letters. A
  // program sets LC_CTYPE at its start; any other user of this layer gets
  // it here, before the first input-method call. UTF-8 text is asked for
  // explicitly, so any locale the environment names serves.
  crt::UseEnvironmentCharacterLocale();
  if (!XSupportsLocale()) std::fprintf(stderr, "display: locale not supported by Xlib\n");
  XSetLocaleModifiers("");
  // A held key repeats as presses only, as Windows repeats WM_KEYDOWN.
  Bool detectable = False;
  XkbSetDetectableAutoRepeat(dpy, True, &detectable);
  x->im = XOpenIM(dpy, nullptr, nullptr, nullptr);
  x->imOnTheSpot = inputMethodOffersOnTheSpot(x->im);
  XSetWindowAttributes attributes{};
  attributes.event_mask = PropertyChangeMask;
  x->helper = XCreateWindow(dpy, x->root, -10, -10, 1, 1, 0, CopyFromParent, InputOnly, CopyFromParent, CWEventMask,
                            &attributes);
  followCompositor(x);
  // Hot keys arrive as key events on the root window.
  XSelectInput(dpy, x->root, KeyPressMask | PropertyChangeMask);
  // Monitors added, removed or resized: every top-level window hears of it.
  if (x->hasRandr) XRRSelectInput(dpy, x->root, RRScreenChangeNotifyMask);
  x->hasRawMotion = watchPointerMotion(x);
  XFlush(dpy);
  g_display = x;

  Win32DisplayBackend backend{};
  backend.fd = x->fd;
  backend.pump = pumpEvents;
  backend.pumpQueued = pumpQueuedEvents;
  backend.windowCreated = nativeWindowCreated;
  backend.windowDestroyed = nativeWindowDestroyed;
  backend.windowTextChanged = nativeTitleChanged;
  backend.findForeignWindow = findForeign;
  backend.translate = translateKey;
  backend.isForeignWindow = isForeign;
  backend.postForeign = postToForeign;
  backend.context = x;
  Win32SetDisplayBackend(&backend);
  startInputReader(x);
  g_routedDisplay.store(dpy, std::memory_order_release);
}

}  // namespace

XDisplay* xdisplay() {
  // Another backend installed first (tests of the hooks) keeps its place.
  std::call_once(g_openOnce, [] {
    if (!win32::detail::displayBackend()) open();
  });
  return g_lost.load() ? nullptr : g_display;
}

XDisplay* activeDisplay() {
  const Win32DisplayBackend* backend = win32::detail::displayBackend();
  if (!g_display || g_lost.load() || !backend || backend->context != g_display) return nullptr;
  return g_display;
}

DisplayMutex& displayMutex() {
  static DisplayMutex* mutex = new DisplayMutex();
  return *mutex;
}

void DisplayMutex::lock() {
  m_mutex.lock();
  ++m_depth;
}

void DisplayMutex::unlock() {
  if (--m_depth == 0) {
    Display* dpy = g_routedDisplay.load(std::memory_order_acquire);
    if (dpy && !g_lost.load() && XEventsQueued(dpy, QueuedAlready) > 0) wakeInputReader();
  }
  m_mutex.unlock();
}

int trapBegin(XDisplay* x) {
  g_trapMutex.lock();
  if (g_trapDepth++ == 0) {
    XSync(x->dpy, False);
    g_trappedError = 0;
    XSetErrorHandler(trapHandler);
  }
  return 0;
}

int trapEnd(XDisplay* x) {
  XSync(x->dpy, False);
  const int error = g_trappedError.load();
  if (--g_trapDepth == 0) XSetErrorHandler(reportingHandler);
  g_trapMutex.unlock();
  // The round trip may have moved events from the socket into Xlib's
  // queue, where a thread waiting on the socket would not see them.
  if (XEventsQueued(x->dpy, QueuedAlready) > 0) wakeEventReaders();
  return error;
}

std::vector<Atom> atomProperty(XDisplay* x, ::Window window, Atom property) {
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  std::vector<Atom> atoms;
  const int error = withErrorTrap(x, [&] {
    XGetWindowProperty(x->dpy, window, property, 0, 0x10000, False, XA_ATOM, &type, &format, &count, &after, &data);
  });
  if (!error && data && format == 32) {
    const auto* list = reinterpret_cast<const Atom*>(data);
    atoms.assign(list, list + count);
  }
  if (data) XFree(data);
  return atoms;
}

bool windowManagerRunning(XDisplay* x) {
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  bool running = false;
  if (XGetWindowProperty(x->dpy, x->root, x->atoms.netSupportingWmCheck, 0, 1, False, XA_WINDOW, &type, &format, &count,
                         &after, &data) == Success &&
      data && format == 32 && count == 1) {
    running = true;
  }
  if (data) XFree(data);
  return running;
}

bool compositorRunning(XDisplay* x) {
  if (x->hasFixes) return x->compositor.load();
  return XGetSelectionOwner(x->dpy, x->compositorSelection) != None;
}

bool noteCompositorChange(XDisplay* x, const XEvent& event) {
  if (!x->hasFixes || event.type != x->fixesEventBase + XFixesSelectionNotify) return false;
  const auto& e = reinterpret_cast<const XFixesSelectionNotifyEvent&>(event);
  if (e.selection != x->compositorSelection) return false;
  // A window destroyed or a client gone leaves the selection without owner.
  x->compositor = e.subtype == XFixesSetSelectionOwnerNotify && e.owner != None;
  return true;
}

Time serverTime(XDisplay* x) {
  // The display lock keeps the event readers of other threads away until
  // our own notification has been taken from the queue.
  std::lock_guard<DisplayMutex> lock(displayMutex());
  unsigned char nothing = 0;
  XChangeProperty(x->dpy, x->helper, x->atoms.serverTime, XA_CARDINAL, 32, PropModeAppend, &nothing, 0);
  // The server sends the notification before it answers the sync.
  XSync(x->dpy, False);
  XEvent event;
  auto isOurs = [](Display*, XEvent* e, XPointer arg) -> Bool {
    auto* own = reinterpret_cast<XDisplay*>(arg);
    return e->type == PropertyNotify && e->xproperty.window == own->helper &&
           e->xproperty.atom == own->atoms.serverTime;
  };
  if (XCheckIfEvent(x->dpy, &event, isOurs, reinterpret_cast<XPointer>(x))) return event.xproperty.time;
  return CurrentTime;
}

const std::string& programInstanceName() {
  static const std::string name = [] {
    const char* resource = std::getenv("RESOURCE_NAME");
    if (resource && *resource) return std::string(resource);
    const char* invoked = program_invocation_short_name;
    return std::string(invoked && *invoked ? invoked : "program");
  }();
  return name;
}

const std::string& programClassName() {
  static const std::string name = [] {
    std::string out = programInstanceName();
    if (!out.empty() && out[0] >= 'a' && out[0] <= 'z') out[0] = static_cast<char>(out[0] - 'a' + 'A');
    return out;
  }();
  return name;
}

std::string toUtf8(const std::wstring& text) { return crt::WideToUtf8(text); }

std::wstring fromUtf8(const std::string& text) { return crt::Utf8ToWide(text); }

}  // namespace win32::display

BOOL Win32HasDisplay() { return win32::display::xdisplay() ? TRUE : FALSE; }

void Win32ReportDisplayLost(const char* whose) { win32::display::displayLost(whose ? whose : "another connection"); }
