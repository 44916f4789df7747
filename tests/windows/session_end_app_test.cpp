// The program as its own process on a desktop session of its own (an X
// server, a window manager, a tray manager holding its icon, a session bus
// and a sound server) when the whole session ends at once, as at a logout
// or a crashed session: every time, whatever order the parts go in and
// however they are stopped, the program ends by itself within seconds with
// code 0, a recording it was making finished and listed, and its instance
// lock free for the next start. And an X server that stops answering does
// not keep SIGTERM from ending the program.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "base/AppFolders.h"
#include "base/CodePage.h"
#include "support/Process.h"
#include "support/audio/decoded_file_helper.h"
#include "support/audio/own_pulse_daemon_helper.h"
#include "support/windows/program_recordings.h"
#include "windows/ExitSignals.h"
// Last: Xlib's macros (Status, None, Bool) would rename the program's names.
#include "recording_start.h"

namespace {

using namespace program_process;

// A server that names where it listens on descriptor 3, one line.
// Quiet: the session's servers talk on their standard streams.
test_support::Process StartReporting(std::vector<std::string> args, std::string* line) {
  test_support::Command command(std::move(args));
  command.out = test_support::Stream::Null();
  command.err = test_support::Stream::Null();
  return test_support::StartReporting(std::move(command), line);
}

bool WindowManagerRuns(Display* d) {
  Atom type = 0;
  int format = 0;
  unsigned long items = 0, after = 0;
  unsigned char* data = nullptr;
  const bool named = XGetWindowProperty(d, DefaultRootWindow(d), XInternAtom(d, "_NET_SUPPORTING_WM_CHECK", False), 0,
                                        1, False, XA_WINDOW, &type, &format, &items, &after, &data) == Success &&
                     data && items == 1;
  if (data) XFree(data);
  return named;
}

bool TrayOwnedOn(Display* d) {
  const std::string name = "_NET_SYSTEM_TRAY_S" + std::to_string(DefaultScreen(d));
  return XGetSelectionOwner(d, XInternAtom(d, name.c_str(), False)) != 0;
}

// The parts of a desktop session, each a process of its own.
enum Part { kTray, kWindowManager, kBus, kXServer, kSoundServer, kParts };
const char* const kPartNames[kParts] = {"tray", "window manager", "session bus", "X server", "sound server"};

class Session {
 public:
  // Starts every part; empty when all came up, else what did not.
  std::string Start() {
    std::string number;
    x_ = StartReporting({"Xvfb", "-displayfd", "3", "-screen", "0", "1280x1024x24", "-nolisten", "tcp"}, &number);
    if (number.empty()) return "Xvfb did not start";
    display_ = ":" + number;
    bus_ = StartReporting({"dbus-daemon", "--session", "--nofork", "--nopidfile", "--print-address=3"}, &busAddress_);
    if (busAddress_.empty()) return "dbus-daemon did not start";
    if (!sound_.Start()) return "the sound server did not start";
    d_ = XOpenDisplay(display_.c_str());
    if (!d_) return "no connection to " + display_;
    windowManager_ = Spawn({"openbox"});
    if (!WaitFor([&] { return WindowManagerRuns(d_); })) return "openbox did not start";
    tray_ = Spawn({"trayer", "--edge", "top", "--align", "right", "--widthtype", "request", "--height", "24",
                   "--SetDockType", "true", "--SetPartialStrut", "false", "--transparent", "false"});
    if (!WaitFor([&] { return TrayOwnedOn(d_); })) return "trayer did not take the tray";
    return {};
  }

  Program::Environment Environment() const {
    return {{"DISPLAY", display_}, {"DBUS_SESSION_BUS_ADDRESS", busAddress_}, {"PULSE_SERVER", sound_.Server()}};
  }
  // The test's own connection to the session's display, until Stop.
  Display* display() const { return d_; }

  // Stops every part in `order`, each with `signal` (the sound server is
  // killed), one right after the other, none waited for before the last.
  void Stop(const std::vector<Part>& order, int signal) {
    if (d_) XCloseDisplay(d_);  // this process must not meet the loss
    d_ = nullptr;
    for (Part part : order) {
      switch (part) {
        case kTray: tray_.Signal(signal); break;
        case kWindowManager: windowManager_.Signal(signal); break;
        case kBus: bus_.Signal(signal); break;
        case kXServer: x_.Signal(signal); break;
        case kSoundServer: sound_.Stop(); break;
        default: break;
      }
    }
    for (test_support::Process* p : {&tray_, &windowManager_, &bus_, &x_}) p->Kill();
  }

  // The X server stops answering (as a hung one does): stopped, not gone.
  void FreezeXServer() {
    XCloseDisplay(d_);  // this process must not wait on it
    d_ = nullptr;
    x_.Signal(SIGSTOP);
  }

  ~Session() {
    if (d_) XCloseDisplay(d_);
  }

 private:
  test_support::Process Spawn(std::vector<std::string> args) const {
    test_support::Command command(std::move(args));
    command.environment = Environment();
    command.out = test_support::Stream::Null();
    command.err = test_support::Stream::Null();
    return test_support::Process(command);
  }

  test_support::Process x_, bus_, windowManager_, tray_;
  audio_test::OwnPulseDaemon sound_;
  std::string display_, busAddress_;
  Display* d_ = nullptr;
};

// The order of round `round`: the parts turned by the round, backwards on
// odd rounds, so the X server goes first, last and in between.
std::vector<Part> OrderOf(int round) {
  std::vector<Part> order;
  for (int i = 0; i < kParts; ++i) order.push_back(static_cast<Part>((i + round) % kParts));
  if (round % 2) std::reverse(order.begin(), order.end());
  return order;
}

std::string Describe(const std::vector<Part>& order) {
  std::string text;
  for (Part part : order) text += std::string(text.empty() ? "" : ", ") + kPartNames[part];
  return text;
}

TEST(SessionEnd, TheProgramLeavesWithTheWholeSessionEveryTimeAndFreesItsLock) {
  const std::string program = WideToUtf8(std::wstring(GetExeDir().c_str())) + "/quorvale";
  const std::string dir = WideToUtf8(std::wstring(GetDataDir().c_str())) + "session-end";
  std::filesystem::create_directories(dir);
  recording_start::SeedOutput(1 /* wav */, recording_start::kSystemSound, dir);
  constexpr int kRounds = 10;
  for (int round = 0; round <= kRounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    Session session;
    const std::string problem = session.Start();
    ASSERT_TRUE(problem.empty()) << problem;
    const std::string log = dir + "-stderr-" + std::to_string(round) + ".log";
    Program run(program, {}, session.Environment(), log);
    ASSERT_TRUE(run.Started());
    // Up, with its icon in the tray: a start the last round's lock would
    // have turned away shows neither.
    Display* d = session.display();
    ASSERT_TRUE(WaitFor([&] { return test_support::FindTitled(d, kMainTitle).viewable; }, 30000))
        << "no main window: the instance lock is still held?\n"
        << run.Log();
    ASSERT_TRUE(WaitFor([&] { return test_support::FindTitled(d, kMainTitle, 1, 63).found; }, 15000))
        << "no tray icon\n"
        << run.Log();
    if (round == kRounds) {
      // The lock is free after the last session too; and a plain SIGTERM
      // still ends the program.
      run.Signal(SIGTERM);
      EXPECT_TRUE(run.EndsCleanly(10000)) << run.HowItEnded() << "\n" << run.Log();
      break;
    }
    std::string recording;
    if (round == 0) {
      recording = recording_start::StartRecordingInto(run, dir, d);
      ASSERT_FALSE(recording.empty()) << "no recording started\n" << run.Log();
      // Over a second of audio written (a WAV grows as it is recorded, at
      // most 48 kHz stereo here): what a loaded machine's capture still
      // held in the sound server when the session killed it was never the
      // program's to keep.
      constexpr std::uintmax_t kOverASecond = 44 + 192000 * 11 / 10;
      ASSERT_TRUE(WaitFor(
          [&] {
            std::error_code ignored;
            const std::uintmax_t size = std::filesystem::file_size(recording, ignored);
            return !ignored && size > kOverASecond;
          },
          30000))
          << "the recording did not grow past a second\n"
          << run.Log();
    }
    const std::vector<Part> order = OrderOf(round);
    const int signal = round % 2 ? SIGKILL : SIGTERM;
    // A logout's session manager also asks the program itself to end.
    if (round % 3 == 2) run.Signal(SIGTERM);
    session.Stop(order, signal);
    EXPECT_TRUE(run.EndsCleanly(10000)) << "stopped with signal " << signal << " in the order " << Describe(order)
                                        << ": " << run.HowItEnded() << "\n"
                                        << run.Log();
    if (run.Alive()) {
      run.Signal(SIGTERM);
      EXPECT_TRUE(WaitFor([&] { return !run.Alive(); }, 5000)) << "still there 5 s after SIGTERM";
      run.Kill();
    }
    if (!recording.empty()) {
      bool listed = false;
      for (const auto& row : program_recordings::ListedRecordings()) listed = listed || row.first == recording;
      EXPECT_TRUE(listed) << recording << " is not listed";
      const audio_test::DecodedFile decoded = audio_test::DecodeFile(recording);
      ASSERT_TRUE(decoded.ok) << decoded.error;
      EXPECT_GT(decoded.duration, 1.0);
    }
  }
}

// A display that stops answering holds up the main thread's orderly end at
// its first round trip; SIGTERM still ends the process in its own time,
// and the recording it was making is listed by the next start.
TEST(SessionEnd, SigtermEndsTheProgramWhoseDisplayStoppedAnswering) {
  const std::string program = WideToUtf8(std::wstring(GetExeDir().c_str())) + "/quorvale";
  const std::string dir = WideToUtf8(std::wstring(GetDataDir().c_str())) + "frozen-display";
  std::filesystem::create_directories(dir);
  recording_start::SeedOutput(1 /* wav */, recording_start::kSystemSound, dir);
  std::string recording;
  {
    Session session;
    const std::string problem = session.Start();
    ASSERT_TRUE(problem.empty()) << problem;
    Program run(program, {}, session.Environment(), dir + "-stderr.log");
    ASSERT_TRUE(run.Started());
    Display* d = session.display();
    ASSERT_TRUE(WaitFor([&] { return test_support::FindTitled(d, kMainTitle).viewable; }, 30000)) << run.Log();
    recording = recording_start::StartRecordingInto(run, dir, d);
    ASSERT_FALSE(recording.empty()) << "no recording started\n" << run.Log();
    Sleep(1500);
    session.FreezeXServer();
    run.Signal(SIGTERM);
    EXPECT_TRUE(WaitFor([&] { return !run.Alive(); }, (kExitSignalGraceSeconds + 10) * 1000))
        << "still running " << kExitSignalGraceSeconds + 10 << " s after SIGTERM\n"
        << run.Log();
    EXPECT_NE(run.Log().find("it ends now"), std::string::npos) << run.Log();
    run.Kill();
    session.Stop(OrderOf(0), SIGKILL);
  }
  // The next start on a new session is free to run, and lists the recording.
  Session session;
  const std::string problem = session.Start();
  ASSERT_TRUE(problem.empty()) << problem;
  Program next(program, {}, session.Environment());
  ASSERT_TRUE(next.Started());
  EXPECT_TRUE(WaitFor([&] { return test_support::FindTitled(session.display(), kMainTitle).viewable; }, 30000));
  EXPECT_TRUE(WaitFor(
      [&] {
        for (const auto& row : program_recordings::ListedRecordings())
          if (row.first == recording) return true;
        return false;
      },
      30000))
      << recording << " is not listed";
  next.Signal(SIGTERM);
  EXPECT_TRUE(next.EndsCleanly(10000)) << next.HowItEnded();
  session.Stop(OrderOf(0), SIGTERM);
}

}  // namespace
