// The shell's task-bar list and the screen's changes as windows see them:
// DeleteTab puts SKIP_TASKBAR and SKIP_PAGER into the window's
// _NET_WM_STATE (kept across topmost changes; AddTab takes them out), a
// change of the screen's configuration reaches every top-level window as
// WM_DISPLAYCHANGE, and the left button reads down during a caption drag
// that a window manager carries out and up once it let go.
#include "support/display/display_helper.h"

#include <X11/Xatom.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xrandr.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include "shell/shobjidl.h"
#include "support/Wait.h"
#include "support/display/window_manager_helper.h"

namespace {

// What the window manager does is waited for this long at most: a loaded
// machine may keep it from running for seconds at a time.
constexpr int kManagerWaitMs = 30000;

// Where the X server has the window's top-left corner on the screen,
// whatever frame a window manager put it in.
POINT ScreenCorner(::Window xid) {
  Display* d = userDisplay();
  int x = 0, y = 0;
  ::Window child = 0;
  XTranslateCoordinates(d, xid, DefaultRootWindow(d), 0, 0, &x, &y, &child);
  return POINT{x, y};
}

bool Has(const std::vector<std::string>& states, const char* name) {
  return std::find(states.begin(), states.end(), name) != states.end();
}

class TaskbarDisplay : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(Win32HasDisplay()) << "these tests need an X display"; }
  HWND Make(const wchar_t* title, DWORD exStyle = 0) {
    HWND hwnd =
        CreateWindowExW(exStyle, cls_.name(), title, WS_POPUP, 100, 100, 240, 92, nullptr, nullptr, nullptr, nullptr);
    windows_.push_back(hwnd);
    return hwnd;
  }
  // The shell's task-bar list, made and ready, in list_.
  void OpenList() {
    ASSERT_EQ(CoCreateInstance(CLSID_TaskbarList, nullptr, CLSCTX_INPROC_SERVER, IID_ITaskbarList,
                               reinterpret_cast<void**>(&list_)),
              S_OK);
    ASSERT_EQ(list_->HrInit(), S_OK);
  }
  void TearDown() override {
    if (list_) list_->Release();
    for (HWND hwnd : windows_) DestroyWindow(hwnd);
  }
  RecordingClass cls_{L"TaskbarProbe"};
  std::vector<HWND> windows_;
  ITaskbarList* list_ = nullptr;
};

TEST(TaskbarList, OnlyTheTaskBarListIsMadeAndOnlyAsItself) {
  void* object = reinterpret_cast<void*>(1);
  const CLSID other = {0x12345678, 0x1, 0x2, {1, 2, 3, 4, 5, 6, 7, 8}};
  EXPECT_EQ(CoCreateInstance(other, nullptr, CLSCTX_INPROC_SERVER, IID_ITaskbarList, &object), REGDB_E_CLASSNOTREG);
  EXPECT_EQ(object, nullptr);
  EXPECT_EQ(CoCreateInstance(CLSID_TaskbarList, nullptr, CLSCTX_INPROC_SERVER, IID_IDropTarget, &object),
            E_NOINTERFACE);
  EXPECT_EQ(object, nullptr);
  ITaskbarList* list = nullptr;
  ASSERT_EQ(CoCreateInstance(CLSID_TaskbarList, nullptr, CLSCTX_INPROC_SERVER, IID_ITaskbarList,
                             reinterpret_cast<void**>(&list)),
            S_OK);
  // Before HrInit it does nothing.
  EXPECT_EQ(list->DeleteTab(nullptr), E_UNEXPECTED);
  EXPECT_EQ(list->Release(), 0u);
}

TEST_F(TaskbarDisplay, DeleteTabTakesTheWindowOffTheTaskBarAndPagerUntilAddTab) {
  HWND hwnd = Make(L"flow-like");
  HWND plain = Make(L"plain");
  ASSERT_NO_FATAL_FAILURE(OpenList());
  EXPECT_EQ(list_->DeleteTab(hwnd), S_OK);
  EXPECT_EQ(list_->DeleteTab(reinterpret_cast<HWND>(0x7fff1234)), E_INVALIDARG);
  SetWindowPos(hwnd, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  ShowWindow(hwnd, SW_SHOWNA);
  ShowWindow(plain, SW_SHOWNA);
  ASSERT_TRUE(waitViewable(hwnd));
  std::vector<std::string> states = netWmStates(hwnd);
  EXPECT_TRUE(Has(states, "_NET_WM_STATE_SKIP_TASKBAR"));
  EXPECT_TRUE(Has(states, "_NET_WM_STATE_SKIP_PAGER"));
  EXPECT_TRUE(Has(states, "_NET_WM_STATE_ABOVE"));
  EXPECT_FALSE(Has(netWmStates(plain), "_NET_WM_STATE_SKIP_TASKBAR"));
  // Hidden and shown again, and no longer topmost: still off the task bar.
  // The property is read through another connection, which sees the
  // window's own requests only once the server has read them: each change
  // is waited for, and what must stay is checked after it.
  ShowWindow(hwnd, SW_HIDE);
  SetWindowPos(hwnd, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  ShowWindow(hwnd, SW_SHOWNA);
  EXPECT_TRUE(test_support::WaitUntil([&] { return !Has(netWmStates(hwnd), "_NET_WM_STATE_ABOVE"); }))
      << "still above after HWND_NOTOPMOST";
  states = netWmStates(hwnd);
  EXPECT_TRUE(Has(states, "_NET_WM_STATE_SKIP_TASKBAR"));
  EXPECT_TRUE(Has(states, "_NET_WM_STATE_SKIP_PAGER"));
  EXPECT_EQ(list_->AddTab(hwnd), S_OK);
  EXPECT_TRUE(test_support::WaitUntil([&] {
    states = netWmStates(hwnd);
    return !Has(states, "_NET_WM_STATE_SKIP_TASKBAR") && !Has(states, "_NET_WM_STATE_SKIP_PAGER");
  })) << "still off the task bar or pager after AddTab";
}

// Holds a process still (SIGSTOP) for as long as it lives, and starts it
// again after. A window manager grabs the server for moments: held within
// one, it would stop every other client, so it is let go and held again
// until the server answers while it is held.
class HeldProcess {
 public:
  static constexpr int kGrabSilenceMs = 5000;
  explicit HeldProcess(pid_t pid) : pid_(pid) {
    Display* probe = XOpenDisplay(nullptr);
    for (int attempt = 0; probe && attempt < 20 && !held_; ++attempt) {
      kill(pid_, SIGSTOP);
      std::atomic<bool> answered{false};
      std::thread sync([&] {
        XSync(probe, False);
        answered = true;
      });
      // A loaded machine may keep the server from answering for a while:
      // only a long silence means a grab.
      for (int ms = 0; ms < kGrabSilenceMs && !answered; ms += 10) usleep(10000);
      held_ = answered;
      if (!held_) kill(pid_, SIGCONT);
      sync.join();
    }
    if (probe) XCloseDisplay(probe);
  }
  ~HeldProcess() { kill(pid_, SIGCONT); }
  bool held() const { return held_; }

 private:
  pid_t pid_;
  bool held_ = false;
};

// Hidden and at once shown again, a window can meet a window manager that
// has not yet taken in the hide: it withdraws the window after the show
// wrote the window's states, deletes them, and then takes the window
// without them. The manager is held still over the hide and the show, so
// that it meets them in that order.
TEST_F(TaskbarDisplay, AWindowShownBeforeTheManagerWithdrewItGetsItsStatesBack) {
  ScopedWindowManager manager;
  ASSERT_TRUE(manager.running()) << "openbox did not start";
  HWND hwnd = Make(L"flow-like");
  ASSERT_NO_FATAL_FAILURE(OpenList());
  EXPECT_EQ(list_->DeleteTab(hwnd), S_OK);
  SetWindowPos(hwnd, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  std::vector<std::string> states;
  auto allStates = [&] {
    states = netWmStates(hwnd);
    return Has(states, "_NET_WM_STATE_SKIP_TASKBAR") && Has(states, "_NET_WM_STATE_SKIP_PAGER") &&
           Has(states, "_NET_WM_STATE_ABOVE");
  };
  auto unmapped = [&] {
    XWindowAttributes attributes{};
    return XGetWindowAttributes(userDisplay(), Win32XWindowOf(hwnd), &attributes) && attributes.map_state == IsUnmapped;
  };
  ShowWindow(hwnd, SW_SHOWNA);
  ASSERT_TRUE(waitViewable(hwnd));
  ASSERT_TRUE(pumpUntil(allStates, kManagerWaitMs)) << "first shown: " << ::testing::PrintToString(states);
  for (int round = 0; round < 3; ++round) {
    {
      HeldProcess held(manager.pid());
      ASSERT_TRUE(held.held()) << "openbox could not be held outside a grab of the server";
      ShowWindow(hwnd, SW_HIDE);
      ASSERT_TRUE(pumpUntil(unmapped, kManagerWaitMs)) << "the hide reached the server";
      ShowWindow(hwnd, SW_SHOWNA);
      pumpFor(100);
    }
    EXPECT_TRUE(pumpUntil(allStates, kManagerWaitMs))
        << "round " << round << ", the states after the manager went on: " << ::testing::PrintToString(states);
    ASSERT_TRUE(waitViewable(hwnd));
  }
}

// Turns the screen's one CRTC off and on again, as unplugging and
// plugging a monitor does; restores it whatever happens.
class CrtcToggle {
 public:
  CrtcToggle() {
    d_ = userDisplay();
    root_ = DefaultRootWindow(d_);
    res_ = XRRGetScreenResources(d_, root_);
    if (res_ && res_->ncrtc > 0) info_ = XRRGetCrtcInfo(d_, res_, res_->crtcs[0]);
  }
  bool usable() const { return info_ && info_->mode != 0; }
  void Off() {
    XRRSetCrtcConfig(d_, res_, res_->crtcs[0], CurrentTime, 0, 0, 0, RR_Rotate_0, nullptr, 0);
    XSync(d_, False);
  }
  void On() {
    XRRSetCrtcConfig(d_, res_, res_->crtcs[0], CurrentTime, info_->x, info_->y, info_->mode, info_->rotation,
                     info_->outputs, info_->noutput);
    XSync(d_, False);
  }
  ~CrtcToggle() {
    if (usable()) On();
    if (info_) XRRFreeCrtcInfo(info_);
    if (res_) XRRFreeScreenResources(res_);
  }

 private:
  Display* d_ = nullptr;
  ::Window root_ = 0;
  XRRScreenResources* res_ = nullptr;
  XRRCrtcInfo* info_ = nullptr;
};

TEST_F(TaskbarDisplay, AScreenChangeReachesEveryTopLevelWindow) {
  HWND first = Make(L"first");
  HWND second = Make(L"second", WS_EX_TOOLWINDOW);
  ShowWindow(first, SW_SHOWNA);
  ASSERT_TRUE(waitViewable(first));
  pumpFor(100);
  cls_.clear();
  CrtcToggle toggle;
  ASSERT_TRUE(toggle.usable());
  toggle.Off();
  toggle.On();
  std::vector<Seen> seen;
  ASSERT_TRUE(pumpUntil([&] {
    for (const Seen& s : cls_.take())
      if (s.message == WM_DISPLAYCHANGE) seen.push_back(s);
    return std::count_if(seen.begin(), seen.end(), [&](const Seen& s) { return s.hwnd == first; }) > 0 &&
           std::count_if(seen.begin(), seen.end(), [&](const Seen& s) { return s.hwnd == second; }) > 0;
  })) << seen.size();
  const Seen& last = seen.back();
  EXPECT_EQ(LOWORD(last.lParam), GetSystemMetrics(SM_CXSCREEN));
  EXPECT_EQ(HIWORD(last.lParam), GetSystemMetrics(SM_CYSCREEN));
  EXPECT_EQ(last.wParam, 24u);
}

TEST_F(TaskbarDisplay, TheLeftButtonReadsDownDuringAManagersCaptionDragAndUpAfterIt) {
  ScopedWindowManager manager;
  ASSERT_TRUE(manager.running()) << "openbox did not start";
  HWND hwnd = Make(L"drag");
  std::vector<bool> downInTimer;
  std::atomic<int> ticks{0};
  constexpr UINT_PTR kTimer = 96;
  cls_.handler = [&](HWND, UINT msg, WPARAM wParam, LPARAM) -> std::optional<LRESULT> {
    if (msg == WM_NCHITTEST) return HTCAPTION;
    if (msg == WM_TIMER && wParam == kTimer) {
      downInTimer.push_back(GetKeyState(VK_LBUTTON) < 0);
      ++ticks;
    }
    return std::nullopt;
  };
  ShowWindow(hwnd, SW_SHOW);
  ASSERT_TRUE(waitViewable(hwnd));
  // The press goes where the window is once the manager placed it and the
  // window knows it.
  RECT before{};
  ASSERT_TRUE(pumpUntil(
      [&] {
        GetWindowRect(hwnd, &before);
        const POINT corner = ScreenCorner(Win32XWindowOf(hwnd));
        return corner.x == before.left && corner.y == before.top;
      },
      kManagerWaitMs));
  SetTimer(hwnd, kTimer, 10, nullptr);
  moveMouse(before.left + 40, before.top + 20);
  pumpFor(100);
  Display* d = userDisplay();
  XTestFakeButtonEvent(d, Button1, True, CurrentTime);
  XSync(d, False);
  // The window has taken the press and asked the manager to move it: from
  // here on the button is down for it.
  ASSERT_TRUE(pumpUntil([] { return GetKeyState(VK_LBUTTON) < 0; }, kManagerWaitMs)) << "the press never came";
  downInTimer.clear();
  const int ticksAtPress = ticks;
  std::atomic<bool> released{false};
  bool followed = false, sampled = false;
  const ::Window xid = Win32XWindowOf(hwnd);
  std::thread user([&] {
    // The manager takes the drag over once it has read the window's request:
    // the pointer steps on until the window follows it, then goes further,
    // and lets go once the window followed that too and the window's timer
    // has looked at the button a good many times meanwhile.
    const int left = ScreenCorner(xid).x;
    int x = before.left + 100;
    bool moving = false;
    for (int step = 0; step < kManagerWaitMs / 100 && !moving; ++step) {
      x = before.left + 100 + step % 2;
      moveMouse(x, before.top + 60);
      moving = test_support::WaitUntil([&] { return ScreenCorner(xid).x != left; }, std::chrono::milliseconds(100));
    }
    const int movedTo = ScreenCorner(xid).x;
    moveMouse(x + 60, before.top + 100);
    followed = moving && test_support::WaitUntil([&] { return ScreenCorner(xid).x - movedTo >= 60; },
                                                 std::chrono::milliseconds(kManagerWaitMs));
    sampled =
        test_support::WaitUntil([&] { return ticks - ticksAtPress >= 30; }, std::chrono::milliseconds(kManagerWaitMs));
    XTestFakeButtonEvent(userDisplay(), Button1, False, CurrentTime);
    XSync(userDisplay(), False);
    released = true;
  });
  // While the manager moves the window, the timer sees the button down.
  ASSERT_TRUE(pumpUntil([&] { return released.load(); }, 4 * kManagerWaitMs));
  user.join();
  EXPECT_TRUE(followed) << "the window did not follow the pointer while the button was down";
  EXPECT_TRUE(sampled) << "the window's timer did not run while the manager moved it";
  const size_t duringDrag = downInTimer.size();
  const size_t downWhileHeld = static_cast<size_t>(std::count(downInTimer.begin(), downInTimer.end(), true));
  // The release went to the manager, yet the window learns of it.
  EXPECT_TRUE(pumpUntil([&] { return downInTimer.size() > duringDrag + 5 && !downInTimer.back(); }, kManagerWaitMs))
      << "the button still reads down after the release";
  KillTimer(hwnd, kTimer);
  ASSERT_GT(duringDrag, 10u);
  EXPECT_GT(downWhileHeld, duringDrag / 2) << "the button did not read down during the drag";
  EXPECT_GE(GetKeyState(VK_LBUTTON), 0);
  EXPECT_EQ(GetAsyncKeyState(VK_LBUTTON) & 0x8000, 0);
  RECT after{};
  EXPECT_TRUE(pumpUntil(
      [&] {
        GetWindowRect(hwnd, &after);
        return after.left != before.left;
      },
      kManagerWaitMs))
      << "the window did not learn where the manager moved it";
}

}  // namespace
