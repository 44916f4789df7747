// The program runs under a window manager, as users run it: when none
// manages the bench's display, the bench starts openbox there for the run.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <signal.h>
#include <sys/wait.h>

#include <fcntl.h>

#include <string>

#include "app_bench.h"
#include "window_manager.h"

namespace {

// A running window manager owns the WM_Sn selection of its screen. (The
// window named by _NET_SUPPORTING_WM_CHECK on the root outlives a window
// manager that was stopped: the property alone is no sign of one.)
bool WindowManagerRuns() {
  Display* d = XOpenDisplay(nullptr);
  if (!d) return false;
  const std::string selection = "WM_S" + std::to_string(DefaultScreen(d));
  const bool runs = XGetSelectionOwner(d, XInternAtom(d, selection.c_str(), False)) != 0;
  XCloseDisplay(d);
  return runs;
}

}  // namespace

BenchWindowManager::BenchWindowManager() {
  if (WindowManagerRuns()) {
    ready_ = true;
    return;
  }
  test_support::Command command;
  command.args = {"openbox"};
  command.out = test_support::Stream::Null();
  command.err = test_support::Stream::Null();
  openbox_ = test_support::Process(command);
  for (int i = 0; openbox_.Started() && i < 100 && !ready_; ++i) {
    BenchSleep(0.1);
    ready_ = WindowManagerRuns();
  }
  // It names itself a moment before it manages windows.
  if (ready_) BenchSleep(0.5);
}

BenchWindowManager::~BenchWindowManager() { openbox_.Stop(); }
