// The program launched again while it is ending: its exit waits for a
// recording's stop on a sound server of the test's own that stopped
// answering (SIGSTOP), its windows already gone. The new launches never
// bring back the ending program's window, whether or not they can use the
// lock that marks the end; they wait, saying so in a box of their own at
// once, and once the first has ended one of them is the program, with its
// window, and any other ends by itself. A first program that does not end
// (itself stopped) is waited for no longer than its end could take, and the
// launch says why it does not open.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "base/AppFolders.h"
#include "base/CodePage.h"
#include "base/FileIni.h"
#include "base/SingleInstance.h"
#include "logic/DataFiles.h"
#include "windows/SDlgEndingWait.h"
#include "support/audio/own_pulse_daemon_helper.h"
#include "support/audio/pulse_tools_helper.h"
#include "support/windows/program_recordings.h"
// Last: Xlib's macros (Status, None, Bool) would rename the program's names.
#include "desktop_session.h"
#include "recording_start.h"

namespace {

namespace fs = std::filesystem;
using namespace program_process;
using namespace program_recordings;
using namespace recording_start;

// What a waiting launch says in its log.
const char kWaitsLine[] = "another instance of the program is ending: this start waits until it has ended";
// What a launch that gave up says (it raised the other's window).
const char kGaveUpLine[] = "another instance of the program is running";
// What a launch that waited for longer than the end can take says.
const char kOutlastedLine[] = "the ending instance has not ended within";
// What the ending program says when another process asks for its window.
const char kRaiseRefusedLine[] = "another process's request to show its window is refused";
// The title of the program's boxes: the wait's word and the start's error.
const char kTipTitle[] = "提示";

using Clock = std::chrono::steady_clock;

double MsSince(Clock::time_point from) {
  return std::chrono::duration<double, std::milli>(Clock::now() - from).count();
}

// The process that owns a top-level window (_NET_WM_PID), 0 when unsaid.
long WindowPid(::Window xid) {
  Display* d = userDisplay();
  const Atom pid = XInternAtom(d, "_NET_WM_PID", False);
  Atom type = 0;
  int format = 0;
  unsigned long items = 0, after = 0;
  unsigned char* data = nullptr;
  long owner = 0;
  if (XGetWindowProperty(d, xid, pid, 0, 1, False, XA_CARDINAL, &type, &format, &items, &after, &data) == Success &&
      data && items == 1)
    owner = reinterpret_cast<long*>(data)[0];
  if (data) XFree(data);
  return owner;
}

// The box titled 提示 that `program` shows (in a window manager's frame
// too); 0 when none shows.
::Window TipOf(Program& program) {
  const Geometry tip = Find(kTipTitle);
  return tip.viewable && WindowPid(tip.xid) == program.Pid() ? tip.xid : 0;
}

// Counts the maps of one top-level window from now on, on a connection of
// its own (a map, however brief, is an event here, not a look).
class MapWatch {
 public:
  explicit MapWatch(::Window xid) : display_(XOpenDisplay(DisplayString(userDisplay()))), xid_(xid) {
    if (!display_) return;
    XSelectInput(display_, xid_, StructureNotifyMask);
    XSync(display_, False);
  }
  ~MapWatch() {
    if (display_) XCloseDisplay(display_);
  }
  bool ok() const { return display_ != nullptr; }
  // The maps seen so far.
  int Maps() {
    if (!display_) return -1;
    XSync(display_, False);
    while (XPending(display_) > 0) {
      XEvent event;
      XNextEvent(display_, &event);
      if (event.type == MapNotify && event.xmap.window == xid_) ++maps_;
      if (event.type == DestroyNotify && event.xdestroywindow.window == xid_) gone_ = true;
    }
    return maps_;
  }
  bool Gone() {
    Maps();
    return gone_;
  }

 private:
  Display* display_;
  ::Window xid_;
  int maps_ = 0;
  bool gone_ = false;
};

class LaunchWhileEnding : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(userDisplay(), nullptr) << "these tests need an X display";
    ASSERT_TRUE(daemon_.Running()) << "could not start a sound server for the test";
    fs::remove(WideToUtf8(GetFileListDbPath()));
    dir_ = WideToUtf8(std::wstring(GetDataDir().c_str())) + "ending-" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    SeedOutput(0, kSystemSound, dir_);
    // Closing exits without a question.
    CFileIni ini;
    ini.SetFile(GetMoreIniPath().c_str());
    ini.SetSection(L"Common");
    ini.WriteInt(L"common_show_closetip", 0);
    ini.WriteInt(L"common_close_hide", 0);
    const char* previous = std::getenv("PULSE_SERVER");
    const std::string restore = previous ? previous : "";
    setenv("PULSE_SERVER", daemon_.Server().c_str(), 1);
    tone_ = daemon_.PlayTone("lossy_speakers", 440, 0.4);
    if (previous) setenv("PULSE_SERVER", restore.c_str(), 1);
    else unsetenv("PULSE_SERVER");
    ASSERT_TRUE(tone_->Started());
  }
  void TearDown() override {
    Release();
    launches_.clear();
    first_.reset();
    tone_.reset();
  }

  void Release() {
    if (held_) kill(daemon_.Pid(), SIGCONT);
    held_ = false;
  }

  std::unique_ptr<Program> Launch(const std::string& name) {
    return std::make_unique<Program>(
        WideToUtf8(std::wstring(GetExeDir().c_str())) + "/quorvale", std::vector<std::string>{},
        Program::Environment{{"PULSE_SERVER", daemon_.Server()}}, dir_ + "-" + name + "-stderr.log");
  }

  // Records 2 s of the tone, holds the server still, presses the stop key
  // and then the close button: returns once the window has gone, its
  // process waiting for the stop.
  void CloseWhileTheStopWaits() {
    first_ = Launch("first");
    ASSERT_TRUE(first_->Started());
    ASSERT_TRUE(MainWindowUp(*first_));
    file_ = StartRecordingInto(*first_, dir_);
    ASSERT_FALSE(file_.empty()) << "no recording started\n" << first_->Log();
    Sleep(2000);
    held_ = kill(daemon_.Pid(), SIGSTOP) == 0;
    ASSERT_TRUE(held_);
    Sleep(1000);
    PressStartStop();
    Sleep(1000);
    ASSERT_LT(ListedSeconds(file_), 0) << "the stop did not wait for the held server";

    const Geometry main = Find(kMainTitle);
    ASSERT_TRUE(main.viewable);
    mainXid_ = main.xid;
    // The caption's close button: 30 x 30, 6 pixels from the right, 44 high.
    moveMouse(main.x + main.width - 21, main.y + 22);
    Sleep(150);
    clickButton(1);
    ASSERT_TRUE(WaitFor([] { return !Find(kMainTitle).viewable; }, 10000))
        << "the main window still shows after its close button\n"
        << first_->Log();
    ASSERT_TRUE(first_->Alive()) << "the program ended with its stop still waiting: " << first_->HowItEnded();
  }

  audio_test::OwnPulseDaemon daemon_;
  std::unique_ptr<test_support::TonePlayer> tone_;
  std::unique_ptr<Program> first_;
  std::vector<std::unique_ptr<Program>> launches_;
  bool held_ = false;
  std::string dir_, file_;
  ::Window mainXid_ = 0;
};

// Two launches during the wait (the second while the first waits): the
// ending program's window is never mapped again, both wait, and once the
// server goes on and the first program has ended, one of them shows its
// own main window and the other ends cleanly; the recording is listed.
TEST_F(LaunchWhileEnding, ALaunchWaitsForTheEndingProgramAndThenStartsWithItsOwnWindow) {
  const VanishingWindowsAllowed vanishingWindowsAllowed;
  ScopedDesktop desktop;
  ASSERT_TRUE(desktop.running()) << "no window manager or tray for the test";
  ASSERT_NO_FATAL_FAILURE(CloseWhileTheStopWaits());
  MapWatch endingWindow(mainXid_);
  ASSERT_TRUE(endingWindow.ok());

  for (const char* name : {"second", "third"}) {
    launches_.push_back(Launch(name));
    Program& launch = *launches_.back();
    ASSERT_TRUE(launch.Started());
    // It decides with the first program still ending: it waits, it gives
    // up, or (as a raise would) the ending window maps.
    const ::testing::AssertionResult decided = WaitOnProgress(
        launch,
        [&] {
          const std::string log = launch.Log();
          return log.find(kWaitsLine) != std::string::npos || log.find(kGaveUpLine) != std::string::npos ||
                 endingWindow.Maps() > 0;
        },
        std::string("the ") + name + " launch to decide");
    EXPECT_EQ(endingWindow.Maps(), 0) << "the " << name << " launch brought back the ending program's main window\n"
                                      << launch.Log();
    ASSERT_TRUE(decided) << launch.Log();
    EXPECT_TRUE(launch.Alive()) << "the " << name
                                << " launch ended while the first program was still ending, leaving the user "
                                   "with no program: "
                                << launch.HowItEnded() << "\n"
                                << launch.Log();
    EXPECT_NE(launch.Log().find(kWaitsLine), std::string::npos) << launch.Log();
    EXPECT_FALSE(Find(kMainTitle).viewable) << "a main window shows while the first program is ending";
  }
  ASSERT_FALSE(HasFailure());
  EXPECT_TRUE(first_->Alive()) << "the first program ended with its stop still waiting";

  // The server goes on: the first program finishes its recording and ends.
  Release();
  ASSERT_TRUE(WaitFor([&] { return !first_->Alive(); }, 45000))
      << "the first program did not end within 45 s of the server going on\n"
      << first_->Log();
  EXPECT_TRUE(first_->EndedCleanly()) << first_->HowItEnded();
  EXPECT_EQ(endingWindow.Maps(), 0) << "the ending program's main window was mapped again";
  ASSERT_GE(ListedSeconds(file_), 0) << file_ << " is not listed after the first program ended\n" << first_->Log();

  // One launch is the program now, with a main window of its own; the other
  // ended by itself.
  Program& second = *launches_[0];
  Program& third = *launches_[1];
  // Either may be the one that starts (and is slow to on a loaded
  // machine): the bound is far beyond a start.
  const bool up = WaitFor(
      [&] {
        const Geometry main = Find(kMainTitle);
        return main.viewable && main.xid != mainXid_ && (!second.Alive() || !third.Alive());
      },
      120000);
  ASSERT_TRUE(up) << "no new main window with one launch ended: second " << (second.Alive() ? "alive" : "ended")
                  << ", third " << (third.Alive() ? "alive" : "ended") << "\n"
                  << second.Log() << "\n---\n"
                  << third.Log();
  Program& ended = second.Alive() ? third : second;
  Program& running = second.Alive() ? second : third;
  EXPECT_TRUE(ended.EndedCleanly()) << ended.HowItEnded();
  EXPECT_TRUE(running.Alive()) << "both launches ended";

  running.Signal(SIGTERM);
  EXPECT_TRUE(running.EndsCleanly(20000)) << running.HowItEnded() << "\n" << running.Log();
}

// One launch during the close's wait: a box of its own says at once that
// it waits (the ending program shows nothing), long before the first
// program can end; once the server goes on and the first has ended, the
// box goes and the launch is the program, with its main window.
TEST_F(LaunchWhileEnding, ALaunchSaysAtOnceThatItWaitsAndOpensOnceTheFirstHasEnded) {
  const VanishingWindowsAllowed vanishingWindowsAllowed;
  ScopedDesktop desktop;
  ASSERT_TRUE(desktop.running()) << "no window manager or tray for the test";
  ASSERT_NO_FATAL_FAILURE(CloseWhileTheStopWaits());
  MapWatch endingWindow(mainXid_);
  ASSERT_TRUE(endingWindow.ok());

  const Clock::time_point launched = Clock::now();
  launches_.push_back(Launch("second"));
  Program& launch = *launches_.back();
  ASSERT_TRUE(launch.Started());
  ASSERT_TRUE(WaitOnProgress(
      launch, [&] { return TipOf(launch) != 0 || endingWindow.Maps() > 0; }, "the launch to say it waits"))
      << launch.Log();
  const double saidAfterMs = MsSince(launched);
  std::printf("[ figures ] the launch said it waits %.0f ms after it was started\n", saidAfterMs);
  EXPECT_EQ(endingWindow.Maps(), 0) << "the launch brought back the ending program's main window";
  EXPECT_NE(launch.Log().find(kWaitsLine), std::string::npos) << launch.Log();
  // Said while the first program still waits for the server it cannot end
  // without: a word at once, not with the end.
  EXPECT_TRUE(first_->Alive()) << "the box came only once the first program had ended";
  EXPECT_FALSE(Find(kMainTitle).viewable) << "a main window shows while the first program is ending";

  Release();
  ASSERT_TRUE(WaitFor([&] { return !first_->Alive(); }, 45000))
      << "the first program did not end within 45 s of the server going on\n"
      << first_->Log();
  EXPECT_TRUE(first_->EndedCleanly()) << first_->HowItEnded();
  ASSERT_TRUE(WaitOnProgress(
      launch,
      [&] {
        const Geometry main = Find(kMainTitle);
        return main.viewable && main.xid != mainXid_;
      },
      "the launch's own main window"))
      << launch.Log();
  EXPECT_EQ(TipOf(launch), 0u) << "the box still shows beside the main window";
  EXPECT_EQ(endingWindow.Maps(), 0) << "the ending program's main window was mapped again";
  launch.Signal(SIGTERM);
  EXPECT_TRUE(launch.EndsCleanly(20000)) << launch.HowItEnded() << "\n" << launch.Log();
}

// The ending program itself stopped (SIGSTOP) during its close's wait: it
// will not end. A launch says at once that it waits, gives the wait up no
// later than the ending program's own end could take, and says why it does
// not open; it ends once that is acknowledged.
TEST_F(LaunchWhileEnding, ALaunchWhileTheEndingProgramIsStoppedSaysSoAndWaitsABoundedTime) {
  const VanishingWindowsAllowed vanishingWindowsAllowed;
  ScopedDesktop desktop;
  ASSERT_TRUE(desktop.running()) << "no window manager or tray for the test";
  ASSERT_NO_FATAL_FAILURE(CloseWhileTheStopWaits());
  first_->Signal(SIGSTOP);
  struct GoesOn {
    Program& program;
    ~GoesOn() { program.Signal(SIGCONT); }
  } goesOn{*first_};

  const Clock::time_point launched = Clock::now();
  launches_.push_back(Launch("second"));
  Program& launch = *launches_.back();
  ASSERT_TRUE(launch.Started());
  ASSERT_TRUE(WaitOnProgress(
      launch, [&] { return TipOf(launch) != 0; }, "the launch to say it waits"))
      << launch.Log();
  std::printf("[ figures ] the launch said it waits %.0f ms after it was started\n", MsSince(launched));
  EXPECT_NE(launch.Log().find(kWaitsLine), std::string::npos) << launch.Log();

  ASSERT_TRUE(WaitOnProgress(
      launch, [&] { return launch.Log().find(kOutlastedLine) != std::string::npos; }, "the launch to give up"))
      << launch.Log();
  const double gaveUpAfterMs = MsSince(launched);
  std::printf("[ figures ] the launch gave up %.0f ms after it was started (its bound %lu ms)\n", gaveUpAfterMs,
              static_cast<unsigned long>(kLongestEndingWaitMs));
  // Its own bound, measured from within its start, and a loaded machine's
  // start beside it; a wait without a bound never gets here.
  EXPECT_GE(gaveUpAfterMs, kLongestEndingWaitMs);
  EXPECT_LT(gaveUpAfterMs, kLongestEndingWaitMs + 30000.0);
  // What is wrong, said in its box (and its log) until acknowledged.
  ASSERT_TRUE(WaitOnProgress(
      launch, [&] { return launch.Log().find("the start ends: 程序在") != std::string::npos && TipOf(launch) != 0; },
      "the launch to say why it does not open"))
      << launch.Log();
  AskToClose(TipOf(launch));
  ASSERT_TRUE(WaitFor([&] { return !launch.Alive(); }, 20000)) << "the launch did not end\n" << launch.Log();
  EXPECT_EQ(launch.HowItEnded(), "exit code 1");
  EXPECT_FALSE(Find(kMainTitle).viewable) << "a main window shows while the first program is stopped";
}

// The lock that marks the end cannot be used where the data folder holds
// it (as on a read-only mount: here a folder stands at its name): the
// launch during the close's wait still leaves the ending window alone and
// waits, and once the first has ended it is the program, with its window.
TEST_F(LaunchWhileEnding, ALockThatCannotBeOpenedNeitherBringsBackTheEndingWindowNorLeavesNoProgram) {
  const VanishingWindowsAllowed vanishingWindowsAllowed;
  ScopedDesktop desktop;
  ASSERT_TRUE(desktop.running()) << "no window manager or tray for the test";
  const fs::path lock = WideToUtf8(std::wstring(GetDataDir().c_str())) + "instance.ending";
  fs::remove(lock);
  ASSERT_TRUE(fs::create_directory(lock));
  struct Removed {
    fs::path path;
    ~Removed() { fs::remove_all(path); }
  } removed{lock};
  ASSERT_NO_FATAL_FAILURE(CloseWhileTheStopWaits());
  MapWatch endingWindow(mainXid_);
  ASSERT_TRUE(endingWindow.ok());

  launches_.push_back(Launch("second"));
  Program& launch = *launches_.back();
  ASSERT_TRUE(launch.Started());
  const ::testing::AssertionResult decided = WaitOnProgress(
      launch,
      [&] {
        const std::string log = launch.Log();
        return log.find(kWaitsLine) != std::string::npos || log.find(kGaveUpLine) != std::string::npos ||
               endingWindow.Maps() > 0;
      },
      "the launch to decide");
  ASSERT_TRUE(decided) << launch.Log();
  EXPECT_NE(launch.Log().find("instance.ending cannot be used"), std::string::npos) << "the lock was usable after all\n"
                                                                                    << launch.Log();
  EXPECT_NE(launch.Log().find(kWaitsLine), std::string::npos) << launch.Log();
  EXPECT_TRUE(launch.Alive()) << "the launch ended while the first program was ending: " << launch.HowItEnded();

  Release();
  ASSERT_TRUE(WaitFor([&] { return !first_->Alive(); }, 45000))
      << "the first program did not end within 45 s of the server going on\n"
      << first_->Log();
  EXPECT_TRUE(first_->EndedCleanly()) << first_->HowItEnded();
  EXPECT_EQ(endingWindow.Maps(), 0) << "the ending program's main window was mapped again";
  ASSERT_TRUE(WaitOnProgress(
      launch,
      [&] {
        const Geometry main = Find(kMainTitle);
        return main.viewable && main.xid != mainXid_;
      },
      "the launch's own main window"))
      << launch.Log();
  launch.Signal(SIGTERM);
  EXPECT_TRUE(launch.EndsCleanly(20000)) << launch.HowItEnded() << "\n" << launch.Log();
}

// Another process raises the ending program's main window during the
// close's wait, as a start that had found it before the close would: the
// ending program does not show it (a map, however brief, counts), and it
// still ends cleanly once the server goes on.
TEST_F(LaunchWhileEnding, TheEndingProgramDoesNotShowItsWindowRaisedFromOutside) {
  const VanishingWindowsAllowed vanishingWindowsAllowed;
  ScopedDesktop desktop;
  ASSERT_TRUE(desktop.running()) << "no window manager or tray for the test";
  ASSERT_NO_FATAL_FAILURE(CloseWhileTheStopWaits());
  MapWatch endingWindow(mainXid_);
  ASSERT_TRUE(endingWindow.ok());
  const HWND window = FindWindowByNames(L"MainClsPXReord", L"Velmora电脑录音软件");
  ASSERT_NE(window, nullptr) << "the test cannot see the program's main window";
  EXPECT_EQ(BringWindowToFront(window), 1);
  ASSERT_TRUE(WaitOnProgress(
      *first_, [&] { return first_->Log().find(kRaiseRefusedLine) != std::string::npos || endingWindow.Maps() > 0; },
      "the ending program to answer the raise"));
  EXPECT_EQ(endingWindow.Maps(), 0) << "the ending program mapped its main window again\n" << first_->Log();
  EXPECT_FALSE(Find(kMainTitle).viewable) << "the ending program's main window shows";

  Release();
  ASSERT_TRUE(WaitFor([&] { return !first_->Alive(); }, 45000))
      << "the first program did not end within 45 s of the server going on\n"
      << first_->Log();
  EXPECT_TRUE(first_->EndedCleanly()) << first_->HowItEnded();
  EXPECT_EQ(endingWindow.Maps(), 0) << "the ending program's main window was mapped again";
  EXPECT_GE(ListedSeconds(file_), 0) << file_ << " is not listed after the first program ended";
}

}  // namespace
