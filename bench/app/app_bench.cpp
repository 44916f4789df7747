/*
 * Provides what the bench rows share: measuring a process, running reference programs, and acting
 * on the main window through X. A Cost comes from two readings taken around a sleep, or from the
 * printed output of this bench started again as a child. Each X helper opens its own display
 * connection and closes it before returning; ScreenCover keeps its connection for as long as the
 * object lives.
 */
#include "app_bench.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include "support/Process.h"
#include "support/ProcessStats.h"
#include "support/WindowTitles.h"

namespace {

const char* const kMainTitle = "Velmora电脑录音软件";

}  // namespace

void BenchSleep(double seconds) { std::this_thread::sleep_for(std::chrono::duration<double>(seconds)); }

Cost MeasureProcess(pid_t pid, double seconds) {
  const double cpu = test_support::CpuSeconds(pid);
  const std::map<std::string, long> before = test_support::ThreadWaits(pid);
  const auto start = std::chrono::steady_clock::now();
  BenchSleep(seconds);
  // The time really slept is used, since a sleep can overrun. With 30 s of wall time, 0.3 s of CPU
  // time is 1 % and 300 waits are 10 a second.
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // Per thread: one that started meanwhile counts from 0; one that ended
  // meanwhile is not seen (its few waits are lost, its count not
  // subtracted).
  const long waits = test_support::WaitsBetween(before, test_support::ThreadWaits(pid));
  return {(test_support::CpuSeconds(pid) - cpu) / wall * 100.0, static_cast<double>(waits) / wall};
}

// The child runs for up to an hour at most. Its result is stored under the name alone, so a later
// call with other arguments gets the first one's cost.
Cost Reference(AppSession& session, const std::string& name, const std::vector<std::string>& arguments) {
  auto known = session.references.find(name);
  if (known != session.references.end()) return known->second;
  test_support::Command command;
  command.args = {session.self};
  command.args.insert(command.args.end(), arguments.begin(), arguments.end());
  const test_support::Result run = test_support::Run(command, {}, std::chrono::hours(1));
  Cost cost;
  // The first number may have been read before the second failed, so the whole Cost goes back to
  // -1. That too is stored, and the reference is not tried again.
  if (std::sscanf(run.out.c_str(), "%lf %lf", &cost.share, &cost.wakes) != 2) cost = Cost{};
  session.references[name] = cost;
  return cost;
}

void PressCtrlF2() {
  Display* d = XOpenDisplay(nullptr);
  if (!d) return;
  // Control goes down before F2 and up after it, so F2 arrives as part of the combination.
  XTestFakeKeyEvent(d, XKeysymToKeycode(d, XK_Control_L), True, 0);
  XTestFakeKeyEvent(d, XKeysymToKeycode(d, XK_F2), True, 0);
  XTestFakeKeyEvent(d, XKeysymToKeycode(d, XK_F2), False, 0);
  XTestFakeKeyEvent(d, XKeysymToKeycode(d, XK_Control_L), False, 0);
  XFlush(d);
  XCloseDisplay(d);
}

bool MinimiseMainWindow(bool minimise) {
  Display* d = XOpenDisplay(nullptr);
  if (!d) return false;
  const Window main = test_support::FindTitled(d, kMainTitle).xid;
  if (main) {
    // Iconifying asks the window manager; mapping an iconic window asks it
    // to bring the window back.
    if (minimise) XIconifyWindow(d, main, DefaultScreen(d));
    else XMapWindow(d, main);
    // Waits until the server has handled the request before the connection is closed.
    XSync(d, False);
  }
  XCloseDisplay(d);
  // True says that the window was found, not that its state has already changed.
  return main != 0;
}

ScreenCover::ScreenCover() : display_(XOpenDisplay(nullptr)) {
  if (!display_) return;
  const int screen = DefaultScreen(display_);
  XSetWindowAttributes a{};
  // Keeps the window manager from placing or framing the window, so it can cover the whole screen.
  a.override_redirect = True;
  a.background_pixel = BlackPixel(display_, screen);
  window_ = XCreateWindow(display_, RootWindow(display_, screen), 0, 0, DisplayWidth(display_, screen),
                          DisplayHeight(display_, screen), 0, CopyFromParent, InputOutput, CopyFromParent,
                          CWOverrideRedirect | CWBackPixel, &a);
  if (!window_) return;
  XMapRaised(display_, window_);
  XSync(display_, False);
}

// Undoes only what the constructor achieved: without a display there is nothing to free, and the
// window may be missing.
ScreenCover::~ScreenCover() {
  if (!display_) return;
  if (window_) XDestroyWindow(display_, window_);
  XCloseDisplay(display_);
}

bool WaitForMainWindow(double seconds) {
  Display* d = XOpenDisplay(nullptr);
  if (!d) return false;
  bool up = false;
  // Counts only the pauses, so the real wait is somewhat longer than asked. With 0 seconds the
  // window is not looked for and the result is false.
  for (double waited = 0; !up && waited < seconds; waited += 0.1) {
    const Window main = test_support::FindTitled(d, kMainTitle).xid;
    XWindowAttributes a{};
    // A window that exists but is not yet mapped does not count as shown.
    up = main && XGetWindowAttributes(d, main, &a) && a.map_state == IsViewable;
    if (!up) BenchSleep(0.1);
  }
  XCloseDisplay(d);
  return up;
}

std::string Describe(const Cost& cost) {
  // A negative share is the starting value of a Cost that was never filled.
  if (cost.share < 0) return "not measured";
  char text[64];
  std::snprintf(text, sizeof text, "%.2f %%, %.0f wake-ups/s", cost.share, cost.wakes);
  return text;
}
