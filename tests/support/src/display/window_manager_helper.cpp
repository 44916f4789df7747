/*
 * Runs openbox for the life of a scoped object and waits until it really takes windows. Readiness
 * has two steps: the manager's check property appears on the root window, then a probe window is
 * found to have a parent other than the root. A manager that exits or exceeds the time bound ends
 * the wait without `running_` being set.
 */
#include "support/display/window_manager_helper.h"

#include <algorithm>
#include <chrono>
#include <vector>

#include "support/display/display_helper.h"
#include "win32/backend.h"

test_support::Process SpawnQuietly(std::initializer_list<const char*> args) {
  test_support::Command command(std::vector<std::string>(args.begin(), args.end()));
  command.out = test_support::Stream::Null();
  command.err = test_support::Stream::Null();
  command.parentDeathSignal = 0;
  return test_support::Process(std::move(command));
}

bool WindowManagerNamedItself() {
  Display* d = userDisplay();
  const Atom check = XInternAtom(d, "_NET_SUPPORTING_WM_CHECK", False);
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  // A missing property also returns Success, with a count of 0, so the count decides.
  const bool present = XGetWindowProperty(d, DefaultRootWindow(d), check, 0, 1, False, AnyPropertyType, &type, &format,
                                          &count, &after, &data) == Success &&
                       count == 1;
  if (data) XFree(data);
  return present;
}

void StopWindowManager(test_support::Process& manager) {
  if (!manager.Started()) return;
  manager.Stop();
  manager = test_support::Process();
  if (Display* d = userDisplay()) {
    // These properties sit on the root window, which outlives the manager. Left there, they would
    // make WindowManagerNamedItself() true before the next manager has started.
    XDeleteProperty(d, DefaultRootWindow(d), XInternAtom(d, "_NET_SUPPORTING_WM_CHECK", False));
    XDeleteProperty(d, DefaultRootWindow(d), XInternAtom(d, "_NET_SUPPORTED", False));
    XSync(d, False);
  }
}

ScopedWindowManager::ScopedWindowManager() {
  manager_ = SpawnQuietly({"openbox"});
  if (!manager_.Started()) {
    ADD_FAILURE() << "openbox: " << manager_.Error();
    return;
  }
  Display* d = userDisplay();
  // A loaded machine only slows the manager's start: it is waited for as
  // long as it runs, up to a bound far beyond any start seen.
  constexpr auto kStartBound = std::chrono::seconds(90);
  const auto giveUp = std::chrono::steady_clock::now() + kStartBound;
  const auto msLeft = [&] {
    return static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(giveUp - std::chrono::steady_clock::now()).count());
  };
  // The wait also ends when the manager exits, so the property is asked for once more to tell the
  // two apart.
  if (!pumpUntil([&] { return WindowManagerNamedItself() || !manager_.Alive(); }, msLeft()) ||
      !WindowManagerNamedItself())
    return;
  // The manager names itself before it takes windows and drops those mapped
  // while it starts: probe windows are mapped until one is taken, each
  // given longer than the one before.
  WNDCLASSW wc{};
  wc.lpfnWndProc = DefWindowProcW;
  wc.lpszClassName = L"ManagerProbe";
  RegisterClassW(&wc);
  // The waits run 300, 600, 1200, 2400, 4800 and then 5000 ms. A new probe is made each time
  // because one mapped too early may never be taken.
  for (int waitMs = 300; !running_ && manager_.Alive() && msLeft() > 0; waitMs = std::min(waitMs * 2, 5000)) {
    HWND probe =
        CreateWindowExW(0, L"ManagerProbe", L"probe", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    ShowWindow(probe, SW_SHOWNA);
    const ::Window probeX = Win32XWindowOf(probe);
    running_ = pumpUntil(
        [&] {
          ::Window root = 0, parent = 0, *children = nullptr;
          unsigned count = 0;
          if (!XQueryTree(d, probeX, &root, &parent, &children, &count)) return false;
          if (children) XFree(children);
          // A manager that takes a window puts it inside a frame of its own, so its parent is no
          // longer the root.
          return parent != root;
        },
        waitMs);
    DestroyWindow(probe);
  }
}

ScopedWindowManager::~ScopedWindowManager() { StopWindowManager(manager_); }
