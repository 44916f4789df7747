// Window management on the X server: caption drags and frame hit codes
// move and size a frameless window, z-order and taskbar hints reach the
// window manager's properties, monitors come from the server, and a
// message box is a modal window answered by keys.
#include "support/display/display_helper.h"

#include <X11/Xatom.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <unistd.h>

#include <atomic>
#include <thread>

namespace {

// Drives the layer's windows through Win32 calls and XTest input, then checks the outcome twice:
// in the messages and rectangles the layer reports, and in what the X server holds. The small
// helpers read the server's side, a window's state atoms and its place in the root's stacking
// order. The fixture owns one window, whose hit-test answers turn plain mouse presses into caption
// or corner drags. Requests and input take time to arrive, so tests mostly poll while pumping
// messages, and a second thread plays the user where the test's own thread is busy or blocked.
std::vector<Atom> netWmState(::Window xid) {
  Display* d = userDisplay();
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  std::vector<Atom> out;
  // Xlib hands back 32-bit items as an array of longs, the size of Atom, so the data can be read
  // as atoms directly. A window without the property still gives Success but no data, and the
  // result is then an empty list.
  if (XGetWindowProperty(d, xid, XInternAtom(d, "_NET_WM_STATE", False), 0, 32, False, XA_ATOM, &type, &format, &count,
                         &after, &data) == Success &&
      data) {
    const Atom* atoms = reinterpret_cast<const Atom*>(data);
    out.assign(atoms, atoms + count);
  }
  if (data) XFree(data);
  return out;
}

bool hasState(::Window xid, const char* name) {
  const Atom wanted = XInternAtom(userDisplay(), name, False);
  for (Atom a : netWmState(xid)) {
    if (a == wanted) return true;
  }
  return false;
}

// Position of a window among the root's children: higher is above.
int stackIndex(::Window xid) {
  Display* d = userDisplay();
  ::Window root, parent, *children = nullptr;
  unsigned count = 0;
  // XQueryTree lists the children from the bottom of the stack to the top, so the array index
  // serves as the height. A window that is not a direct child of the root keeps the index -1.
  XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &count);
  int index = -1;
  for (unsigned i = 0; i < count; ++i) {
    if (children[i] == xid) index = static_cast<int>(i);
  }
  if (children) XFree(children);
  return index;
}

class WindowManagement : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(Win32HasDisplay()) << "these tests need an X display";
    // The handler sees the messages of each window of this class, but measures against hwnd_. A
    // second window in a test is therefore hit-tested by where the point lies in hwnd_, and clicks
    // meant as client clicks must stay clear of its caption band and corner.
    cls_.handler = [this](HWND, UINT message, WPARAM, LPARAM lParam) -> std::optional<LRESULT> {
      if (message == WM_NCHITTEST) {
        POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        ScreenToClient(hwnd_, &pt);
        RECT client{};
        GetClientRect(hwnd_, &client);
        // The corner is an 8-pixel square: in a 200x150 window, the point (197,147) is at or past
        // (192,142) and sizes. It is tested before the caption band, so it would win if a very low
        // window made the two overlap.
        if (pt.x >= client.right - 8 && pt.y >= client.bottom - 8) return HTBOTTOMRIGHT;
        if (pt.y < 20) return HTCAPTION;
        return HTCLIENT;
      }
      return std::nullopt;
    };
  }
  void TearDown() override {
    if (IsWindow(hwnd_)) DestroyWindow(hwnd_);
  }
  // Call it once per test: a second call would overwrite hwnd_, and TearDown would destroy only
  // the later window.
  HWND make(DWORD exStyle, int x, int y, int w, int h) {
    hwnd_ = CreateWindowExW(exStyle, cls_.name(), L"managed", WS_POPUP, x, y, w, h, nullptr, nullptr, nullptr, nullptr);
    return hwnd_;
  }
  RecordingClass cls_{L"ManagedWindow"};
  HWND hwnd_ = nullptr;
};

TEST_F(WindowManagement, CaptionDragMovesAndCornerDragSizes) {
  make(0, 100, 100, 200, 150);
  ShowWindow(hwnd_, SW_SHOW);
  ASSERT_TRUE(waitViewable(hwnd_));
  moveMouse(150, 110);  // in the caption band
  pumpFor(50);
  XTestFakeButtonEvent(userDisplay(), Button1, True, CurrentTime);
  XSync(userDisplay(), False);
  std::atomic<bool> released{false};
  // The drag comes from another thread because this one must go on handling messages while the
  // button is down. The first pause lets the press be handled before the pointer moves.
  std::thread user([&] {
    usleep(150000);
    moveMouse(190, 140);
    usleep(50000);
    moveMouse(230, 170);
    usleep(100000);
    XTestFakeButtonEvent(userDisplay(), Button1, False, CurrentTime);
    XSync(userDisplay(), False);
    released = true;
  });
  RECT rect{};
  const bool moved = pumpUntil([&] {
    GetWindowRect(hwnd_, &rect);
    // The pointer goes from (150,110) to (230,170), so the window moves by 80 and 60, from
    // (100,100) to (180,160). Waiting for the release as well means the drag is over before the
    // size and capture are checked.
    return released && rect.left == 180 && rect.top == 160;
  });
  user.join();
  EXPECT_TRUE(moved) << rect.left << "," << rect.top;
  EXPECT_EQ(rect.right - rect.left, 200);
  EXPECT_EQ(GetCapture(), nullptr);

  // The bottom-right corner sizes the window.
  cls_.clear();
  moveMouse(rect.right - 3, rect.bottom - 3);
  pumpFor(50);
  XTestFakeButtonEvent(userDisplay(), Button1, True, CurrentTime);
  XSync(userDisplay(), False);
  // A copy, because the wait below keeps rewriting rect while the other thread works out its
  // target.
  const POINT corner{rect.right - 3, rect.bottom - 3};
  released = false;
  std::thread sizer([&] {
    usleep(150000);
    moveMouse(corner.x + 40, corner.y + 30);
    usleep(100000);
    XTestFakeButtonEvent(userDisplay(), Button1, False, CurrentTime);
    XSync(userDisplay(), False);
    released = true;
  });
  const bool sized = pumpUntil([&] {
    GetWindowRect(hwnd_, &rect);
    // The pointer moves by 40 and 30, so 200x150 becomes 240x180; pressing 3 pixels inside the
    // edge does not alter the sum.
    return released && rect.right - rect.left == 240 && rect.bottom - rect.top == 180;
  });
  sizer.join();
  EXPECT_TRUE(sized) << rect.right - rect.left << "x" << rect.bottom - rect.top;
  bool sawSize = false;
  for (const Seen& s : cls_.take()) {
    if (s.message == WM_SIZE && s.lParam == MAKELPARAM(240, 180)) sawSize = true;
  }
  EXPECT_TRUE(sawSize);
  // Asks the server itself, so a size changed only in the layer's own records would not pass.
  XWindowAttributes attributes{};
  XGetWindowAttributes(userDisplay(), Win32XWindowOf(hwnd_), &attributes);
  EXPECT_EQ(attributes.width, 240);
  EXPECT_EQ(attributes.height, 180);
}

TEST_F(WindowManagement, QuickMovesEndWhereTheLastOnePutTheWindow) {
  make(0, 100, 100, 120, 90);
  ShowWindow(hwnd_, SW_SHOWNA);
  ASSERT_TRUE(waitViewable(hwnd_));
  cls_.clear();
  // No messages are pumped between the moves, so the server's reports of early positions can
  // arrive after the last move was made. Such a late report must not pull the window back: it ends
  // at 100 + 10 * 10 = 200, with width 120 + 10 = 130.
  for (int i = 1; i <= 10; ++i) MoveWindow(hwnd_, 100 + 10 * i, 100, 120 + i, 90, TRUE);
  pumpFor(300);
  RECT rect{};
  GetWindowRect(hwnd_, &rect);
  EXPECT_EQ(rect.left, 200);
  EXPECT_EQ(rect.right - rect.left, 130);
  // Each move reported once, in order; the server's echoes add nothing.
  std::vector<LPARAM> moves;
  for (const Seen& s : cls_.take()) {
    if (s.message == WM_MOVE) moves.push_back(s.lParam);
  }
  ASSERT_EQ(moves.size(), 10u);
  EXPECT_EQ(moves.back(), MAKELPARAM(200, 100));
  XWindowAttributes attributes{};
  XGetWindowAttributes(userDisplay(), Win32XWindowOf(hwnd_), &attributes);
  // The server gives x relative to the parent, so this equals the screen position only while the
  // window sits directly in the root.
  EXPECT_EQ(attributes.x, 200);
  EXPECT_EQ(attributes.width, 130);
}

TEST_F(WindowManagement, TransparentWindowLetsClicksThrough) {
  make(0, 500, 400, 100, 100);
  ShowWindow(hwnd_, SW_SHOWNA);
  HWND glass = CreateWindowExW(WS_EX_TRANSPARENT | WS_EX_TOOLWINDOW | WS_EX_TOPMOST, cls_.name(), L"drag image",
                               WS_POPUP, 520, 420, 60, 60, nullptr, nullptr, nullptr, nullptr);
  ShowWindow(glass, SW_SHOWNA);
  ASSERT_TRUE(waitViewable(hwnd_));
  ASSERT_TRUE(waitViewable(glass));
  cls_.clear();
  // The point lies inside both windows: glass covers 520 to 580 each way, and hwnd_ 500 to 600.
  moveMouse(550, 450);
  clickButton(Button1);
  std::vector<HWND> clicked;
  ASSERT_TRUE(pumpUntil([&] {
    for (const Seen& s : cls_.take()) {
      if (s.message == WM_LBUTTONDOWN) clicked.push_back(s.hwnd);
    }
    return !clicked.empty();
  }));
  // Comparing the whole list also proves that glass got no press of its own.
  EXPECT_EQ(clicked, std::vector<HWND>{hwnd_});
  DestroyWindow(glass);
}

TEST_F(WindowManagement, ZOrderAndTaskbarHints) {
  make(WS_EX_TOOLWINDOW, 50, 50, 100, 100);
  HWND other =
      CreateWindowExW(0, cls_.name(), L"other", WS_POPUP, 60, 60, 100, 100, nullptr, nullptr, nullptr, nullptr);
  ShowWindow(hwnd_, SW_SHOWNA);
  ShowWindow(other, SW_SHOWNA);
  ASSERT_TRUE(waitViewable(hwnd_));
  ASSERT_TRUE(waitViewable(other));
  const ::Window mine = Win32XWindowOf(hwnd_), theirs = Win32XWindowOf(other);
  EXPECT_TRUE(hasState(mine, "_NET_WM_STATE_SKIP_TASKBAR"));
  EXPECT_FALSE(hasState(theirs, "_NET_WM_STATE_SKIP_TASKBAR"));
  EXPECT_LT(stackIndex(mine), stackIndex(theirs));
  // Our requests travel on another connection: wait until the server shows them.
  SetWindowPos(hwnd_, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  EXPECT_TRUE(
      pumpUntil([&] { return hasState(mine, "_NET_WM_STATE_ABOVE") && stackIndex(mine) > stackIndex(theirs); }));
  SetWindowPos(hwnd_, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  EXPECT_TRUE(pumpUntil([&] { return !hasState(mine, "_NET_WM_STATE_ABOVE"); }));
  EXPECT_GT(stackIndex(mine), stackIndex(theirs));  // still above: raised, not topmost
  BringWindowToTop(other);
  EXPECT_TRUE(pumpUntil([&] { return stackIndex(theirs) > stackIndex(mine); }));
  DestroyWindow(other);
}

TEST_F(WindowManagement, StylesChangedAfterCreationReachTheServer) {
  make(0, 500, 400, 100, 100);
  ShowWindow(hwnd_, SW_SHOWNA);
  HWND glass = CreateWindowExW(WS_EX_TOPMOST, cls_.name(), L"later glass", WS_POPUP, 520, 420, 60, 60, nullptr, nullptr,
                               nullptr, nullptr);
  ShowWindow(glass, SW_SHOWNA);
  ASSERT_TRUE(waitViewable(hwnd_));
  ASSERT_TRUE(waitViewable(glass));
  const ::Window xid = Win32XWindowOf(glass);
  EXPECT_TRUE(hasState(xid, "_NET_WM_STATE_ABOVE"));
  // The new value replaces the whole extended style, so leaving out WS_EX_TOPMOST is what should
  // drop the ABOVE state, while WS_EX_TOOLWINDOW adds SKIP_TASKBAR.
  SetWindowLongW(glass, GWL_EXSTYLE, WS_EX_TOOLWINDOW | WS_EX_TRANSPARENT);
  EXPECT_TRUE(
      pumpUntil([&] { return !hasState(xid, "_NET_WM_STATE_ABOVE") && hasState(xid, "_NET_WM_STATE_SKIP_TASKBAR"); }));
  // Now click-through: the click reaches the window beneath.
  auto clickAt = [&](int x, int y) {
    cls_.clear();
    moveMouse(x, y);
    clickButton(Button1);
    // Stays null if no press arrives before the wait ends, so the caller's comparison fails.
    HWND target = nullptr;
    pumpUntil([&] {
      for (const Seen& s : cls_.take()) {
        if (s.message == WM_LBUTTONDOWN) target = s.hwnd;
      }
      return target != nullptr;
    });
    return target;
  };
  EXPECT_EQ(clickAt(550, 450), hwnd_);
  SetWindowLongW(glass, GWL_EXSTYLE, WS_EX_TOOLWINDOW);
  XSync(userDisplay(), False);
  // A second press soon after the first and one pixel away could come as a double-click message,
  // which clickAt does not look for.
  pumpFor(600);  // no double click with the last one
  EXPECT_EQ(clickAt(551, 451), glass);
  DestroyWindow(glass);
}

TEST_F(WindowManagement, MonitorsAndMetricsComeFromTheServer) {
  Display* d = userDisplay();
  EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), DisplayWidth(d, DefaultScreen(d)));
  EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), DisplayHeight(d, DefaultScreen(d)));
  make(0, 10, 10, 50, 50);
  HMONITOR monitor = MonitorFromWindow(hwnd_, MONITOR_DEFAULTTONULL);
  ASSERT_NE(monitor, nullptr);
  MONITORINFO info{};
  info.cbSize = sizeof info;
  ASSERT_TRUE(GetMonitorInfoW(monitor, &info));
  // Holds only where a single monitor spans the whole X screen.
  EXPECT_EQ(info.rcMonitor.right - info.rcMonitor.left, DisplayWidth(d, DefaultScreen(d)));
  EXPECT_TRUE(info.rcWork.left >= info.rcMonitor.left && info.rcWork.right <= info.rcMonitor.right);
  const RECT far{100000, 100000, 100010, 100010};
  EXPECT_EQ(MonitorFromRect(&far, MONITOR_DEFAULTTONULL), nullptr);
  EXPECT_EQ(MonitorFromRect(&far, MONITOR_DEFAULTTOPRIMARY), monitor);
  // No Xft.dpi resource on a bare Xvfb: 96.
  EXPECT_EQ(GetDpiForWindow(hwnd_), 96u);
}

// Any client may set the root's work area; one not made of 32-bit values
// is ignored rather than read past its end.
TEST_F(WindowManagement, AMalformedWorkAreaIsIgnored) {
  Display* d = userDisplay();
  const Atom workArea = XInternAtom(d, "_NET_WORKAREA", False);
  const unsigned char bytes[] = {1, 2, 3, 4};
  // Four items of format 8 are only 4 bytes, although the item count matches a proper work area of
  // four 32-bit values; a reader must check the format too.
  XChangeProperty(d, DefaultRootWindow(d), workArea, XA_CARDINAL, 8, PropModeReplace, bytes, 4);
  XSync(d, False);
  // Starts with values no right answer has, so a call that succeeds without filling the rectangle
  // is caught.
  RECT work{-1, -1, -1, -1};
  const BOOL answered = SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  // Removed before the first assertion, since a failing ASSERT returns at once and would leave the
  // bad property on the root for later tests.
  XDeleteProperty(d, DefaultRootWindow(d), workArea);
  XSync(d, False);
  ASSERT_TRUE(answered);
  EXPECT_EQ(work.left, 0);
  EXPECT_EQ(work.top, 0);
  EXPECT_EQ(work.right, DisplayWidth(d, DefaultScreen(d)));
  EXPECT_EQ(work.bottom, DisplayHeight(d, DefaultScreen(d)));
}

TEST_F(WindowManagement, MessageBoxIsModalAndAnsweredByKeys) {
  make(0, 10, 10, 100, 80);
  ShowWindow(hwnd_, SW_SHOW);
  ASSERT_TRUE(waitViewable(hwnd_));
  struct Case {
    UINT type;
    KeySym key;
    int answer;
  };
  const Case cases[] = {
      {MB_OKCANCEL, XK_Escape, IDCANCEL}, {MB_YESNO | MB_DEFBUTTON2, XK_Return, IDNO}, {MB_OK, XK_Return, IDOK}};
  for (const Case& c : cases) {
    std::atomic<bool> ownerDisabled{false};
    // MessageBoxW blocks this thread until it is answered, so the key must come from another one.
    std::thread user([&] {
      // Wait for the box to take the keyboard focus, then answer.
      for (int i = 0; i < 300; ++i) {
        ::Window focus = 0;
        int revert = 0;
        XGetInputFocus(userDisplay(), &focus, &revert);
        // Focus on nothing, on PointerRoot or on the owner means the box does not have it yet.
        // After 300 tries of 10 ms, about 3 seconds, the key is sent regardless.
        if (focus != 0 && focus != PointerRoot && focus != Win32XWindowOf(hwnd_)) break;
        usleep(10000);
      }
      usleep(50000);
      // Read before the key is tapped, while the box is still up, as the owner is enabled again
      // once it closes.
      ownerDisabled = !IsWindowEnabled(hwnd_);
      tapKey(c.key);
    });
    EXPECT_EQ(MessageBoxW(hwnd_, L"保存录音吗?", L"提示", c.type), c.answer);
    user.join();
    EXPECT_TRUE(ownerDisabled);
    EXPECT_TRUE(IsWindowEnabled(hwnd_));
  }
}

}  // namespace

// A thread that ends with a window still shown takes the X window with it,
// as Windows destroys a thread's windows when the thread ends.
TEST_F(WindowManagement, AThreadEndingTakesItsXWindowAlong) {
  ::Window xid = 0;
  std::thread owner([&] {
    HWND left =
        CreateWindowExW(0, cls_.name(), L"left behind", WS_POPUP, 70, 70, 80, 80, nullptr, nullptr, nullptr, nullptr);
    ShowWindow(left, SW_SHOWNA);
    // xid stays 0 if the window never shows, which the assertion after the join reports. The
    // thread then ends without destroying the window, the very case under test.
    if (waitViewable(left)) xid = Win32XWindowOf(left);
  });
  owner.join();
  ASSERT_NE(xid, 0u);
  EXPECT_TRUE(pumpUntil([&] { return stackIndex(xid) < 0; })) << "the X window is gone from the root's children";
}
