/*
 * Lets a test act on windows from the outside, through the X server, while it keeps their Win32
 * messages flowing. Input goes in through XTest, and pixels, focus, map state and properties are
 * read back over the one connection userDisplay holds, with XSync where the server must have
 * caught up. Since X and the message queue run apart, a test sends input and then pumps until the
 * effect shows. RecordingClass logs what a window procedure receives, and the guard classes put
 * back the display state they change.
 */
#include "support/display/display_helper.h"

#include <X11/Xatom.h>
#include <cairo.h>

#include <X11/extensions/XTest.h>
#include <X11/Xutil.h>

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <map>

// Opened on the first call and shared from then on, so a later change of DISPLAY has no effect
// here. A failed opening is kept as null too.
Display* userDisplay() {
  static Display* display = XOpenDisplay(nullptr);
  return display;
}

bool pumpUntil(const std::function<bool()>& done, int timeoutMs) {
  return pumpUntilVia(
      [](MSG* msg) {
        TranslateMessage(msg);
        DispatchMessageW(msg);
      },
      done, timeoutMs);
}

// done is checked after each message and again when the queue is empty, so it is asked at least
// once even with a timeout of 0. The deadline is only looked at with the queue empty: a steady
// stream of messages can put it off.
bool pumpUntilVia(const std::function<void(MSG*)>& dispatch, const std::function<bool()>& done, int timeoutMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      dispatch(&msg);
      if (done()) return true;
    }
    if (done()) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    // Wakes for a new message or after 20 ms, so a condition that changes without one, such as
    // state on the X server, is still noticed.
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
  }
}

void pumpFor(int ms) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  // The extra second keeps the timeout from mattering: the condition itself ends the wait once ms
  // have passed.
  pumpUntil([&] { return std::chrono::steady_clock::now() >= deadline; }, ms + 1000);
}

// Coordinates are those of the whole screen, and -1 means the screen the pointer is on. XSync
// returns once the server has handled the motion; the messages it causes still have to be pumped.
void moveMouse(int x, int y) {
  XTestFakeMotionEvent(userDisplay(), -1, x, y, CurrentTime);
  XSync(userDisplay(), False);
}

void clickButton(unsigned button) {
  XTestFakeButtonEvent(userDisplay(), button, True, CurrentTime);
  XTestFakeButtonEvent(userDisplay(), button, False, CurrentTime);
  XSync(userDisplay(), False);
}

// The key stays down until releaseKey. Only the key is pressed, without modifiers: XK_A and XK_a
// give the same one, so Shift must be pressed separately.
void pressKey(KeySym keysym) {
  XTestFakeKeyEvent(userDisplay(), XKeysymToKeycode(userDisplay(), keysym), True, CurrentTime);
  XSync(userDisplay(), False);
}

void releaseKey(KeySym keysym) {
  XTestFakeKeyEvent(userDisplay(), XKeysymToKeycode(userDisplay(), keysym), False, CurrentTime);
  XSync(userDisplay(), False);
}

void tapKey(KeySym keysym) {
  pressKey(keysym);
  releaseKey(keysym);
}

bool hasInputFocus(HWND hwnd) {
  ::Window focus = 0;
  int revert = 0;
  XGetInputFocus(userDisplay(), &focus, &revert);
  // Without the check for 0, a display with no focus would match a window that has no X window, as
  // both would be 0.
  return focus != 0 && focus == Win32XWindowOf(hwnd);
}

// The colour is masked to 24 bits, so the failure value 0xFFFFFFFF cannot be mistaken for a pixel.
// The point has to lie on the screen.
unsigned long screenPixel(int x, int y) {
  Display* d = userDisplay();
  XImage* image = XGetImage(d, DefaultRootWindow(d), x, y, 1, 1, AllPlanes, ZPixmap);
  if (!image) return 0xFFFFFFFF;
  const unsigned long pixel = XGetPixel(image, 0, 0) & 0xFFFFFF;
  XDestroyImage(image);
  return pixel;
}

// Row by row, so the pixel at column x and row y of the area is element y * w + x. For an area
// from (10, 20) to (13, 22), w is 3 and screen pixel (11, 21) is element 4. The result is empty
// for an empty area, one reaching past the screen, or a failed read.
std::vector<unsigned long> screenPixels(const RECT& area) {
  std::vector<unsigned long> out;
  if (area.right <= area.left || area.bottom <= area.top) return out;
  Display* d = userDisplay();
  if (area.left < 0 || area.top < 0 || area.right > DisplayWidth(d, DefaultScreen(d)) ||
      area.bottom > DisplayHeight(d, DefaultScreen(d)))
    return out;  // the server refuses a picture reaching past the screen
  const int w = area.right - area.left, h = area.bottom - area.top;
  XImage* image = XGetImage(d, DefaultRootWindow(d), area.left, area.top, static_cast<unsigned>(w),
                            static_cast<unsigned>(h), AllPlanes, ZPixmap);
  if (!image) return out;
  out.reserve(static_cast<size_t>(w) * static_cast<size_t>(h));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) out.push_back(XGetPixel(image, x, y) & 0xFFFFFF);
  XDestroyImage(image);
  return out;
}

// IsViewable also requires every ancestor to be mapped, which a map request alone does not ensure.
// Messages are pumped meanwhile, so the window can do its part in being shown.
bool waitViewable(HWND hwnd, int timeoutMs) {
  const ::Window xid = Win32XWindowOf(hwnd);
  if (!xid) return false;
  return pumpUntil(
      [&] {
        XWindowAttributes attributes{};
        XSync(userDisplay(), False);
        return XGetWindowAttributes(userDisplay(), xid, &attributes) && attributes.map_state == IsViewable;
      },
      timeoutMs);
}

CoveringWindow::CoveringWindow() {
  Display* d = userDisplay();
  XSetWindowAttributes attributes{};
  // Keeps the window manager from moving, framing or focusing the window, so it covers exactly the
  // area given to Place.
  attributes.override_redirect = True;
  attributes.background_pixel = 0x404040;
  // Created unmapped, and 1 by 1 because X refuses a size of zero. Place gives it its real size.
  xid_ = XCreateWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, CopyFromParent, InputOutput, CopyFromParent,
                       CWOverrideRedirect | CWBackPixel, &attributes);
  XSync(d, False);
}

CoveringWindow::~CoveringWindow() {
  XDestroyWindow(userDisplay(), xid_);
  XSync(userDisplay(), False);
}

// The rectangle must not be empty. The window is moved before it is mapped, so it does not show at
// its old place first.
void CoveringWindow::Place(const RECT& screen) {
  Display* d = userDisplay();
  XMoveResizeWindow(d, xid_, screen.left, screen.top, static_cast<unsigned>(screen.right - screen.left),
                    static_cast<unsigned>(screen.bottom - screen.top));
  XMapRaised(d, xid_);
  XSync(d, False);
}

// Only unmapped, so Place can show it again.
void CoveringWindow::Remove() {
  XUnmapWindow(userDisplay(), xid_);
  XSync(userDisplay(), False);
}

namespace {
// The window procedure is a static function that is given just a window, so it finds its recorder
// through the class name. Two living recorders therefore cannot share a name.
std::map<std::wstring, RecordingClass*>& classes() {
  static std::map<std::wstring, RecordingClass*> map;
  return map;
}
}  // namespace

// An empty result sends other messages on to DefWindowProcW. BeginPaint and EndPaint are needed
// even for a plain fill: they mark the area as painted, and without them WM_PAINT would keep
// coming.
Handler SolidPaint(double r, double g, double b) {
  return [r, g, b](HWND hwnd, UINT message, WPARAM, LPARAM) -> std::optional<LRESULT> {
    if (message != WM_PAINT) return std::nullopt;
    PAINTSTRUCT ps;
    HDC hdc = BeginPaint(hwnd, &ps);
    cairo_t* cr = cairo_create(static_cast<cairo_surface_t*>(Win32SurfaceOfDC(hdc)));
    cairo_set_source_rgb(cr, r, g, b);
    cairo_paint(cr);
    cairo_destroy(cr);
    EndPaint(hwnd, &ps);
    return 0;
  };
}

RecordingClass::RecordingClass(const wchar_t* name, UINT style) : name_(name) {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.style = style;
  wc.lpfnWndProc = proc;
  wc.lpszClassName = name;
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  EXPECT_NE(RegisterClassExW(&wc), 0);
  // Entered before the test can create a window of this class, so the messages sent during
  // creation are recorded too.
  classes()[name_] = this;
}

RecordingClass::~RecordingClass() {
  // After this, a window that outlives the recorder gets default handling, and proc does not reach
  // a destroyed object.
  classes().erase(name_);
  UnregisterClassW(name_.c_str(), nullptr);
}

// Empties the log, so each call returns what arrived since the one before.
std::vector<Seen> RecordingClass::take() {
  std::vector<Seen> out;
  out.swap(seen_);
  return out;
}

// Uses take, so messages that were not asked for are dropped as well: a second call cannot look
// for them in the same stretch.
std::vector<UINT> RecordingClass::messagesOf(std::initializer_list<UINT> wanted) {
  std::vector<UINT> out;
  for (const Seen& s : take()) {
    for (UINT w : wanted) {
      if (s.message == w) out.push_back(s.message);
    }
  }
  return out;
}

LRESULT CALLBACK RecordingClass::proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  wchar_t name[256] = {};
  GetClassNameW(hwnd, name, 256);
  auto it = classes().find(name);
  if (it != classes().end()) {
    RecordingClass* self = it->second;
    // Recorded before the handler runs, so messages the handler itself causes come later in the
    // log.
    self->seen_.push_back(Seen{hwnd, message, wParam, lParam});
    if (self->handler) {
      if (auto result = self->handler(hwnd, message, wParam, lParam)) return *result;
    }
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

namespace {

// present tells a missing property from an empty one, for which Xlib still returns a buffer. The
// length limit is in units of 4 bytes, so up to 4 MiB are read.
std::string readRootResources(bool* present) {
  Display* d = userDisplay();
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  std::string text;
  XGetWindowProperty(d, DefaultRootWindow(d), XA_RESOURCE_MANAGER, 0, 1 << 20, False, XA_STRING, &type, &format, &count,
                     &after, &data);
  *present = data != nullptr && format == 8;
  if (data && format == 8) text.assign(reinterpret_cast<const char*>(data), count);
  if (data) XFree(data);
  return text;
}

}  // namespace

// had_ is filled in while saved_ is initialized, so an initializer of its own must not run after
// that.
RootResources::RootResources() : saved_(readRootResources(&had_)) {}

// A property that was not there before is deleted and not left empty, since clients can tell the
// two apart.
RootResources::~RootResources() {
  Display* d = userDisplay();
  if (had_) write(saved_);
  else XDeleteProperty(d, DefaultRootWindow(d), XA_RESOURCE_MANAGER);
  XSync(d, False);
}

// Replaces the whole property. To change the resolution and keep the other settings, pass what
// withDpi returns.
void RootResources::write(const std::string& text) {
  Display* d = userDisplay();
  XChangeProperty(d, DefaultRootWindow(d), XA_RESOURCE_MANAGER, XA_STRING, 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
  XSync(d, False);
}

// Only builds the text, from the saved one, so repeated calls do not pile up. Saved
// "Xcursor.size:\t24\nXft.dpi:\t96\n" with dpi 144 keeps the first line and ends in
// "Xft.dpi:\t144\n"; with 0 there is no Xft.dpi line at all.
std::string RootResources::withDpi(int dpi) const {
  std::string out;
  size_t pos = 0;
  while (pos < saved_.size()) {
    size_t end = saved_.find('\n', pos);
    if (end == std::string::npos) end = saved_.size();
    const std::string line = saved_.substr(pos, end - pos);
    if (line.rfind("Xft.dpi", 0) != 0 && !line.empty()) out += line + "\n";
    pos = end + 1;
  }
  if (dpi) out += "Xft.dpi:\t" + std::to_string(dpi) + "\n";
  return out;
}

PrivateXServer::PrivateXServer(int dpi, int width, int height) {
  // The server takes a free display number itself and says which once it
  // listens: a number picked here could be taken by another test's server
  // between the look and the start, and this test would set its resources
  // on that one.
  test_support::Command command({"Xvfb", "-displayfd", "3", "-screen", "0",
                                 std::to_string(width) + "x" + std::to_string(height) + "x24", "-nolisten", "tcp",
                                 "-noreset"});
  command.parentDeathSignal = SIGTERM;  // a server kept to the end ends with us
  std::string number;
  server_ = test_support::StartReporting(std::move(command), &number);
  if (!server_.Started()) {
    ADD_FAILURE() << "Xvfb: " << server_.Error();
    return;
  }
  if (number.empty()) {
    ADD_FAILURE() << "Xvfb ended before it listened";
    return;
  }
  Display* d = XOpenDisplay((":" + number).c_str());
  if (!d) {
    ADD_FAILURE() << "no connection to the X server it said it listens on, :" << number;
    return;
  }
  const std::string resources = "Xft.dpi:\t" + std::to_string(dpi) + "\n";
  XChangeProperty(d, DefaultRootWindow(d), XA_RESOURCE_MANAGER, XA_STRING, 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(resources.data()), static_cast<int>(resources.size()));
  XSync(d, False);
  // This may be the server's last client. Without -noreset the server would reset at that point
  // and lose the property just written.
  XCloseDisplay(d);
  // Set last, so name_ is filled in only when the server is listening and has its resources.
  name_ = ":" + number;
}

PrivateXServer::~PrivateXServer() {
  // Given its time on a loaded machine: a server that is killed leaves its
  // lock file behind.
  server_.Stop(std::chrono::seconds(30));
}

// Returns the names of the window's _NET_WM_STATE atoms, at most 64, and an empty list if the
// property is missing. The XSync first makes the server handle requests already sent on this
// connection.
std::vector<std::string> netWmStates(HWND hwnd) {
  Display* d = userDisplay();
  XSync(d, False);
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  std::vector<std::string> names;
  if (XGetWindowProperty(d, Win32XWindowOf(hwnd), XInternAtom(d, "_NET_WM_STATE", False), 0, 64, False, XA_ATOM, &type,
                         &format, &count, &after, &data) == Success &&
      data) {
    for (unsigned long i = 0; i < count; ++i) {
      // Xlib hands out 32-bit properties as an array of longs, even where a long has 64 bits, so
      // reading them as Atom is right and reading them as 32-bit integers would not be.
      char* name = XGetAtomName(d, reinterpret_cast<const Atom*>(data)[i]);
      names.emplace_back(name);
      XFree(name);
    }
  }
  if (data) XFree(data);
  return names;
}

namespace {

// A window gone between the question that named it and the next one asked
// of it is "not there", not a failure; any other X error fails the test.
int IgnoreVanishedWindows(Display*, XErrorEvent* e) {
  if (e->error_code != BadWindow && e->error_code != BadDrawable && e->error_code != BadMatch)
    ADD_FAILURE() << "X error " << static_cast<int>(e->error_code);
  return 0;
}

}  // namespace

// The error handler is one for the whole process, not one per display, so nested guards must end
// in the reverse order of their making.
VanishingWindowsAllowed::VanishingWindowsAllowed(Display* display)
    : display_(display), previous_(XSetErrorHandler(&IgnoreVanishedWindows)) {}

VanishingWindowsAllowed::~VanishingWindowsAllowed() {
  // The errors of requests still on their way belong to this guard too.
  if (display_) XSync(display_, False);
  // Has to follow the XSync: X errors arrive later than the requests that cause them, and would
  // otherwise reach the previous handler.
  XSetErrorHandler(previous_);
}

// Looks at the direct children of the root only, so a window that a window manager has put inside
// a frame is not found by its own title. The title must match in full.
std::vector<::Window> viewableWindowsTitled(const std::string& title) {
  Display* d = userDisplay();
  // Another process's windows may vanish between the tree query and the
  // questions asked of each.
  const VanishingWindowsAllowed allowed(d);
  const Atom netName = XInternAtom(d, "_NET_WM_NAME", False);
  const Atom utf8 = XInternAtom(d, "UTF8_STRING", False);
  ::Window root = 0, parent = 0, *children = nullptr;
  unsigned count = 0;
  std::vector<::Window> found;
  if (!XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &count)) return found;
  for (unsigned i = 0; i < count; ++i) {
    XWindowAttributes attributes;
    // A window that has vanished makes the call return 0, and attributes is then not filled in, so
    // the order of the two tests matters.
    if (!XGetWindowAttributes(d, children[i], &attributes) || attributes.map_state != IsViewable) continue;
    Atom type = 0;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    // 256 units of 4 bytes: a title longer than 1024 bytes is read in part and does not match.
    if (XGetWindowProperty(d, children[i], netName, 0, 256, False, utf8, &type, &format, &items, &after, &data) ==
            Success &&
        data) {
      if (std::string(reinterpret_cast<char*>(data), items) == title) found.push_back(children[i]);
      XFree(data);
    }
  }
  if (children) XFree(children);
  return found;
}
