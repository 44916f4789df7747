// The program as its own process on the test servers, and what a test
// needs to play it from outside: its top-level windows found by title (under
// a window manager's frames too), real clicks and keys, its end. And a test
// program's own checks run again in children, each on an X server of its
// own at a higher scale.
#pragma once

#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "base/AppFolders.h"
#include "base/CodePage.h"
#include "support/Process.h"
#include "support/ProcessStats.h"
#include "support/Wait.h"
// Last: Xlib's macros (Status, None, Bool) would rename the program's names.
#include "support/display/display_helper.h"
#include "support/XClient.h"
#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include "support/WindowTitles.h"

namespace program_process {

inline void Sleep(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// The program's windows and files, asked every 50 ms for up to `ms`.
inline bool WaitFor(const std::function<bool()>& done, int ms = 15000) {
  return test_support::WaitUntil(done, std::chrono::milliseconds(ms), std::chrono::milliseconds(50));
}

inline void ClickAt(int x, int y, unsigned button = 1) {
  moveMouse(x, y);
  Sleep(150);
  clickButton(button);
  Sleep(250);
}

using Geometry = test_support::TitledWindow;

// The window titled `title` within a few levels of frames and panels, of
// a width in the range given (a tray icon carries the program's tip, the
// main window's title, as its name).
inline Geometry Find(const std::string& title, int minWidth = 64, int maxWidth = 1 << 20) {
  return test_support::FindTitled(userDisplay(), title, minWidth, maxWidth);
}

// The program's docked tray icon.
inline Geometry FindTrayIcon() { return Find("Velmora电脑录音软件", 1, 63); }

// The ICCCM state of a top-level: 1 normal, 3 iconic, 0 withdrawn or none.
inline long WmState(::Window xid) {
  Display* d = userDisplay();
  const Atom wmState = XInternAtom(d, "WM_STATE", False);
  Atom type = 0;
  int format = 0;
  unsigned long items = 0, after = 0;
  unsigned char* data = nullptr;
  long state = 0;
  if (XGetWindowProperty(d, xid, wmState, 0, 2, False, wmState, &type, &format, &items, &after, &data) == Success &&
      data && items >= 1)
    state = reinterpret_cast<long*>(data)[0];
  if (data) XFree(data);
  return state;
}

// Asks the window manager to close a top-level, as its close button does.
inline void AskToClose(::Window xid) {
  Display* d = userDisplay();
  test_support::SendClientMessage(d, DefaultRootWindow(d), xid, "_NET_CLOSE_WINDOW",
                                  {CurrentTime, 2 /* from a pager or task bar */},
                                  SubstructureRedirectMask | SubstructureNotifyMask);
  XSync(d, False);
}

inline const char* const kMainTitle = "Velmora电脑录音软件";
inline const char* const kPromptTitle = "退出提醒";
inline const char* const kFlowTitle = "悬浮窗";
inline const char* const kSettingsTitle = "设置";
inline const char* const kTimerTasksTitle = "定时任务";
inline const char* const kAboutTitle = "关于我们";

// Opens the settings dialog with a real click on "更多设置", at its place in
// the 760 x 640 main layout at 100 %; whether the dialog came up.
inline bool OpenSettings() {
  const Geometry main = Find(kMainTitle);
  ClickAt(main.x + 604, main.y + 555);
  const bool up = WaitFor([] { return Find(kSettingsTitle).viewable; }, 8000);
  Sleep(500);
  return up;
}

// The process's wake-ups a second over the next `ms` (of the threads whose
// name starts with `namePrefix`, when given): a thread that starts
// meanwhile counts from 0, one that ends meanwhile is not subtracted.
inline double WakeUpsPerSecond(pid_t pid, int ms, const std::string& namePrefix = {}) {
  const std::map<std::string, long> before = test_support::ThreadWaits(pid, namePrefix);
  Sleep(ms);
  return test_support::WaitsBetween(before, test_support::ThreadWaits(pid, namePrefix)) * 1000.0 / ms;
}

// One run of the program (or of another command), killed at the end when it
// is still there. With `stderrLog` its standard error (the debug channel,
// its log) goes to that file, emptied first.
class Program {
 public:
  using Environment = test_support::Environment;

  explicit Program(const std::string& stderrLog = {})
      : Program(WideToUtf8(std::wstring(GetExeDir().c_str())) + "/quorvale", {}, {}, stderrLog) {}
  // `path` with `args` after its name, `environment` added to this process's.
  Program(const std::string& path, const std::vector<std::string>& args, const Environment& environment,
          const std::string& stderrLog = {})
      : stderrLog_(stderrLog), process_(CommandFor(path, args, environment, stderrLog)) {}
  ~Program() { Kill(); }
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;
  bool Started() const { return process_.Started(); }
  pid_t Pid() const { return process_.Pid(); }
  bool Alive() { return process_.Alive(); }
  void Signal(int signal) { process_.Signal(signal); }
  // Ends it at once, as a crash or a power cut would, when it still runs.
  void Kill() { process_.Kill(); }
  // Waits for the end of the process; true when it ended by itself with 0.
  bool EndsCleanly(int ms = 15000) {
    WaitFor([&] { return !Alive(); }, ms);
    return EndedCleanly();
  }
  // Waits for the end however long it takes (the test's own time limit
  // bounds it); true when it ended by itself with 0.
  bool RunsToACleanEnd() {
    if (Started()) process_.Wait();
    return EndedCleanly();
  }
  bool EndedCleanly() const { return process_.HowItEnded().Succeeded(); }
  // How it ended, for a failure message.
  std::string HowItEnded() const { return process_.HowItEnded().Describe(); }
  // What it has written to its standard error so far (with `stderrLog`).
  std::string Log() const {
    std::ifstream in(stderrLog_, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

 private:
  static test_support::Command CommandFor(const std::string& path, const std::vector<std::string>& args,
                                          const Environment& environment, const std::string& stderrLog) {
    test_support::Command command;
    command.args = {path};
    command.args.insert(command.args.end(), args.begin(), args.end());
    command.environment = environment;
    if (!stderrLog.empty()) command.err = test_support::Stream::File(stderrLog);
    return command;
  }

  std::string stderrLog_;
  test_support::Process process_;
};

// Waits for `done`, a step of the program's own progress (its window up,
// a file made), for as long as the program is alive and moving: the
// processor time it used, or its threads' waits (each one a wake-up), went
// on within the last `stillMs`. A loaded machine slows the program down
// without stopping it, so no fixed time is the bound; a program that ended
// or stood still is a failure that names what was waited for and why the
// wait ended. `mostMs` keeps the failure this test's own, ahead of its
// time limit.
inline ::testing::AssertionResult WaitOnProgress(Program& program, const std::function<bool()>& done,
                                                 const std::string& what, int stillMs = 30000, int mostMs = 200000) {
  using Clock = std::chrono::steady_clock;
  const pid_t pid = program.Pid();
  const Clock::time_point start = Clock::now();
  Clock::time_point moved = start;
  double cpu = test_support::CpuSeconds(pid);
  std::map<std::string, long> waits = test_support::ThreadWaits(pid);
  const auto seconds = [](Clock::duration d) { return std::to_string(std::chrono::duration<double>(d).count()); };
  for (;;) {
    if (done()) return ::testing::AssertionSuccess();
    if (!program.Alive()) {
      // It may have got there on its way out.
      if (done()) return ::testing::AssertionSuccess();
      return ::testing::AssertionFailure()
             << "waited for " << what << ": the program ended first, " << program.HowItEnded() << ", after "
             << seconds(Clock::now() - start) << " s";
    }
    const Clock::time_point now = Clock::now();
    const double cpuNow = test_support::CpuSeconds(pid);
    const std::map<std::string, long> waitsNow = test_support::ThreadWaits(pid);
    if (cpuNow != cpu || test_support::WaitsBetween(waits, waitsNow) != 0) moved = now;
    cpu = cpuNow;
    waits = waitsNow;
    if (now - moved > std::chrono::milliseconds(stillMs))
      return ::testing::AssertionFailure() << "waited for " << what << ": the program stood still (no processor time, "
                                           << "no wake-up) for " << seconds(now - moved) << " s, "
                                           << seconds(now - start) << " s after the wait began";
    if (now - start > std::chrono::milliseconds(mostMs))
      return ::testing::AssertionFailure()
             << "waited for " << what << ": " << seconds(now - start) << " s, the program running all along";
    Sleep(50);
  }
}

// Waits for the main window of the new run `program` and its first paint,
// however long a loaded machine makes its start while it starts (see
// WaitOnProgress); the pointer stays clear of the floating window so that
// it docks away.
inline ::testing::AssertionResult MainWindowUp(Program& program) {
  moveMouse(300, 300);
  ::testing::AssertionResult up = WaitOnProgress(
      program, [] { return Find(kMainTitle).viewable; }, "the main window to show");
  if (!up) return up;
  Sleep(800);
  return ::testing::AssertionSuccess();
}

// The Xft.dpi a child run of a test program checks; null in the test
// program itself, which checks 100 %.
inline const char* ChildDpi() { return std::getenv("QUORVALE_TEST_XFT_DPI"); }
// The scale this run checks, in per cent.
inline int Scale() { return ChildDpi() ? std::atoi(ChildDpi()) * 100 / 96 : 100; }

// In a child run: an X server of its own whose resources carry the child's
// DPI from the start, as the program takes its scale when it starts; for
// the whole run. Registered by each test program that runs children.
class ScaledServer : public ::testing::Environment {
 public:
  void SetUp() override {
    if (!ChildDpi()) return;
    server_ = std::make_unique<PrivateXServer>(std::atoi(ChildDpi()), 2000, 1600);
    ASSERT_FALSE(server_->name().empty()) << "Xvfb did not start";
    setenv("DISPLAY", server_->name().c_str(), 1);
  }
  // The server outlives the test process's threads: ended before them, it
  // would meet a reader of its connection (the web engine's toolkit ends
  // the process on a lost display). It ends with the process instead.
  void TearDown() override { (void)server_.release(); }

 private:
  std::unique_ptr<PrivateXServer> server_;
};

// Runs this test program's tests matching `filter` again at another scale
// (Xft.dpi 144 is 150 %, 192 is 200 %) in a child of its own, which must
// end cleanly. One test per scale, so that each runs as a test of its own.
inline void RunAtScale(const std::string& filter, const char* dpi) {
  Program child("/proc/self/exe", {"--gtest_filter=" + filter}, {{"QUORVALE_TEST_XFT_DPI", dpi}});
  ASSERT_TRUE(child.Started());
  EXPECT_TRUE(child.RunsToACleanEnd()) << "at Xft.dpi " << dpi << ": " << child.HowItEnded();
}

}  // namespace program_process
