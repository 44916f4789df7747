// The program runs under a window manager, as users run it: when none
// manages the bench's display, the bench starts openbox there for the run.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <signal.h>
#include <sys/wait.h>

#include <fcntl.h>

#include "app_bench.h"
#include "window_manager.h"

namespace {

// A window manager announces itself with a window named on the root.
bool WindowManagerRuns() {
  Display* d = XOpenDisplay(nullptr);
  if (!d) return false;
  Atom type = 0;
  int format = 0;
  unsigned long items = 0, after = 0;
  unsigned char* data = nullptr;
  const bool runs = XGetWindowProperty(d, DefaultRootWindow(d), XInternAtom(d, "_NET_SUPPORTING_WM_CHECK", False),
                                       0, 1, False, XA_WINDOW, &type, &format, &items, &after, &data) == Success &&
                    data && items == 1;
  if (data) XFree(data);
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
