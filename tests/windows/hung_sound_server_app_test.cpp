// The program as its own process on a sound server of the test's own that
// stops answering (SIGSTOP) at the stop's key and stays stopped, as a hung
// daemon or a debugger holds it: once the recording's file is closed and
// listed, the main window shows the recording stopped and closes at once;
// a start after it is answered (no source can be opened) without waiting
// on the server, and the program still closes. The window paints
// throughout.
#include <gtest/gtest.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/AppFolders.h"
#include "base/CodePage.h"
#include "base/FileIni.h"
#include "logic/DataFiles.h"
#include "support/audio/decoded_file_helper.h"
#include "support/audio/own_pulse_daemon_helper.h"
#include "support/audio/pulse_tools_helper.h"
#include "support/windows/program_recordings.h"
// Last: Xlib's macros (Status, None, Bool) would rename the program's names.
#include "desktop_session.h"
#include "recording_start.h"
#include "support/display/repaint_probe.h"

namespace {

namespace fs = std::filesystem;
using namespace program_process;
using namespace program_recordings;
using namespace recording_start;
using Clock = std::chrono::steady_clock;

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// A figure for the test's report and its log.
void Figure(const char* name, double value) {
  ::testing::Test::RecordProperty(name, std::to_string(value));
  std::printf("%s: %.3f\n", name, value);
}

// The row of the record and stop buttons with the state text between
// them, at its place in the 760 x 640 main layout at 100 %: it looks as it
// did before the first start exactly when the window shows no recording.
std::vector<unsigned long> ButtonsLook() {
  const Geometry main = Find(kMainTitle);
  return screenPixels(RECT{main.x + 20, main.y + 530, main.x + 242, main.y + 580});
}

class HungSoundServer : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(userDisplay(), nullptr) << "these tests need an X display";
    ASSERT_TRUE(daemon_.Running()) << "could not start a sound server for the test";
    fs::remove(WideToUtf8(GetFileListDbPath()));
    dir_ = WideToUtf8(std::wstring(GetDataDir().c_str())) + "hung-" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    SeedOutput(0, kSystemSound, dir_);  // mp3 of the system sound, the server's only sink
    // Closing exits without a question.
    CFileIni ini;
    ini.SetFile(GetMoreIniPath().c_str());
    ini.SetSection(L"Common");
    ini.WriteInt(L"common_show_closetip", 0);
    ini.WriteInt(L"common_close_hide", 0);
    // The tone, made on this server (on PipeWire through the session's, so
    // that it plays on while this server is held).
    const char* previous = std::getenv("PULSE_SERVER");
    const std::string restore = previous ? previous : "";
    setenv("PULSE_SERVER", daemon_.Server().c_str(), 1);
    tone_ = daemon_.PlayTone("lossy_speakers", 440, 0.4);
    if (previous) setenv("PULSE_SERVER", restore.c_str(), 1);
    else unsetenv("PULSE_SERVER");
    ASSERT_TRUE(tone_->Started());
  }
  void TearDown() override {
    StopProbing();
    // The server goes on before anything that talks to it ends.
    Release();
    program_.reset();
    tone_.reset();
  }

  void Release() {
    if (held_) kill(daemon_.Pid(), SIGCONT);
    held_ = false;
  }

  // Records 2 s of the tone with the program, holds the server still and
  // presses the stop key; returns once the recording is listed, with the
  // figures of that stop (the window's repaints probed meanwhile).
  void RecordAndStopAsTheServerHangs() {
    ASSERT_NO_FATAL_FAILURE(PressStopAsTheServerHangs());
    // However long the stop waits for the held server's audio.
    ASSERT_TRUE(WaitFor([&] { return ListedSeconds(file_) >= 0; }, 45000)) << file_ << " is not listed\n"
                                                                           << program_->Log();
    listed_ = Clock::now();
    Figure("listed_after_key_s", Seconds(listed_ - stopKey_));
  }

  // The same up to the stop's key, which it returns after.
  void PressStopAsTheServerHangs() {
    program_ = std::make_unique<Program>(
        WideToUtf8(std::wstring(GetExeDir().c_str())) + "/quorvale", std::vector<std::string>{},
        Program::Environment{{"PULSE_SERVER", daemon_.Server()}}, dir_ + "-stderr.log");
    ASSERT_TRUE(program_->Started());
    ASSERT_TRUE(MainWindowUp(*program_));
    const Geometry main = Find(kMainTitle);
    ASSERT_TRUE(main.viewable);
    // A loaded machine may map the window well before it paints it: the
    // look of its buttons is taken once it has painted the probe's patch
    // again, which its first paint, of the whole window, comes before.
    probe_ = std::make_unique<RepaintProbe>(main.x + main.width / 2, main.y + main.height - 30);
    ASSERT_TRUE(probe_->ok());
    const double firstPaint = probe_->Once();
    ASSERT_GE(firstPaint, 0) << "the patch can be covered";
    ASSERT_LT(firstPaint, 10000) << "the window did not paint within 10 s of showing\n" << program_->Log();
    idle_ = ButtonsLook();
    ASSERT_FALSE(idle_.empty());

    file_ = StartRecordingInto(*program_, dir_);
    ASSERT_FALSE(file_.empty()) << "no recording started\n" << program_->Log();
    ASSERT_TRUE(WaitFor([&] { return ButtonsLook() != idle_; }, 10000))
        << "the window never showed the recording: the buttons' place is not where the test looks";
    Sleep(2000);
    held_ = kill(daemon_.Pid(), SIGSTOP) == 0;
    ASSERT_TRUE(held_);
    StartProbing();
    // The server owes the last second when the key comes: the system
    // sound's stream, kept open while the window shows, has what its sink
    // plays a little ahead of time, so a hold from the key on may owe it
    // nothing.
    Sleep(1000);
    stopKey_ = Clock::now();
    PressStartStop();
  }

  void StartProbing() {
    stopProbing_ = false;
    longest_ = -1;
    probing_ = std::thread([this] { longest_ = probe_->Longest(stopProbing_); });
  }
  double StopProbing() {
    stopProbing_ = true;
    if (probing_.joinable()) probing_.join();
    return longest_;
  }

  // Waits up to `ms` for the window to show no recording; the seconds from
  // the listing, or -1.
  double ShownStoppedAfterListing(int ms) {
    if (!WaitFor([&] { return ButtonsLook() == idle_; }, ms)) return -1;
    return Seconds(Clock::now() - listed_);
  }

  audio_test::OwnPulseDaemon daemon_;
  std::unique_ptr<test_support::TonePlayer> tone_;
  std::unique_ptr<Program> program_;
  bool held_ = false;
  std::string dir_, file_;
  std::vector<unsigned long> idle_;
  Clock::time_point stopKey_, listed_;
  std::unique_ptr<RepaintProbe> probe_;
  std::thread probing_;
  std::atomic<bool> stopProbing_{false};
  double longest_ = -1;
};

// The issue as a user meets it: the server hung for as long as it likes,
// the window showed "recording" and its close button did nothing until
// the server went on.
TEST_F(HungSoundServer, TheWindowShowsTheRecordingStoppedAndClosesWhileTheServerStaysHung) {
  const VanishingWindowsAllowed vanishingWindowsAllowed;
  ASSERT_NO_FATAL_FAILURE(RecordAndStopAsTheServerHangs());
  const double stopped = ShownStoppedAfterListing(10000);
  Figure("shown_stopped_after_listing_s", stopped);
  EXPECT_GE(stopped, 0) << "10 s after the file was listed the window still shows the recording\n" << program_->Log();

  // The caption's close button: 30 x 30, 6 pixels from the right, 44 high.
  const Geometry main = Find(kMainTitle);
  const Clock::time_point click = Clock::now();
  ClickAt(main.x + main.width - 21, main.y + 22);
  const bool ended = WaitFor([&] { return !program_->Alive(); }, 10000);
  Figure("closed_after_click_s", Seconds(Clock::now() - click));
  const double longest = StopProbing();
  Figure("longest_repaint_wait_ms", longest);
  EXPECT_TRUE(ended) << "the program did not end within 10 s of the close button while the server hung\n"
                     << program_->Log();
  if (ended) {
    EXPECT_TRUE(program_->EndedCleanly()) << program_->HowItEnded();
  }
  EXPECT_GE(longest, 0) << "the probe saw the window";
  EXPECT_LT(longest, 1000) << "the window did not paint for " << longest << " ms while the server hung";
  Release();

  const audio_test::DecodedFile decoded = audio_test::DecodeFile(file_);
  ASSERT_TRUE(decoded.ok) << decoded.error;
  EXPECT_GT(decoded.duration, 1.5);
  EXPECT_NEAR(ListedSeconds(file_), decoded.duration, 1.01);
}

// The close button while the stop still waits for the held server's audio
// (the recording's end is decided; its file is not closed yet): the window
// goes at the click and the tray's icon says the recording is being
// finished; the program stays until the file is closed and listed, which
// it is once the server goes on, and then ends by itself.
TEST_F(HungSoundServer, TheCloseButtonDuringTheHungStopTakesTheWindowAtOnceAndTheProgramEndsOnceTheFileIsListed) {
  const VanishingWindowsAllowed vanishingWindowsAllowed;
  ScopedDesktop desktop;
  ASSERT_TRUE(desktop.running()) << "no window manager or tray for the test";
  ASSERT_NO_FATAL_FAILURE(PressStopAsTheServerHangs());
  StopProbing();
  ASSERT_TRUE(WaitFor([] { return FindTrayIcon().viewable; }, 10000)) << "the icon is not docked in the tray";
  Sleep(1000);
  ASSERT_LT(ListedSeconds(file_), 0) << "the stop did not wait for the held server: the close would show nothing";

  // The caption's close button: 30 x 30, 6 pixels from the right, 44 high.
  const Geometry main = Find(kMainTitle);
  ASSERT_TRUE(main.viewable);
  moveMouse(main.x + main.width - 21, main.y + 22);
  Sleep(150);
  const Clock::time_point click = Clock::now();
  clickButton(1);
  const bool gone = WaitFor([] { return !Find(kMainTitle).viewable; }, 10000);
  const double goneAfter = Seconds(Clock::now() - click);
  Figure("window_gone_after_click_s", goneAfter);
  EXPECT_TRUE(gone) << "the main window still shows 10 s after its close button, its stop waiting on the held server\n"
                    << program_->Log();
  EXPECT_LE(goneAfter, 1.0) << "the main window went " << goneAfter << " s after its close button";
  EXPECT_TRUE(WaitFor([] { return Find("正在完成录音，完成后程序退出", 1, 63).viewable; }, 5000))
      << "the tray's icon does not say that the recording is being finished";
  // Its file cannot be closed while the server is held: the program is
  // still there, finishing it.
  EXPECT_TRUE(program_->Alive()) << "the program ended with its recording's stop still waiting: "
                                 << program_->HowItEnded();

  const Clock::time_point goOn = Clock::now();
  Release();
  const bool ended = WaitFor([&] { return !program_->Alive(); }, 45000);
  Figure("ended_after_server_went_on_s", Seconds(Clock::now() - goOn));
  ASSERT_TRUE(ended) << "the program did not end within 45 s of the server going on\n" << program_->Log();
  EXPECT_TRUE(program_->EndedCleanly()) << program_->HowItEnded();
  ASSERT_GE(ListedSeconds(file_), 0) << file_ << " is not listed after the program ended\n" << program_->Log();
  const audio_test::DecodedFile decoded = audio_test::DecodeFile(file_);
  ASSERT_TRUE(decoded.ok) << decoded.error;
  EXPECT_GT(decoded.duration, 1.5);
  EXPECT_NEAR(ListedSeconds(file_), decoded.duration, 1.01);
}

// A start pressed while the server still hangs, after its last recording
// was listed: answered (no source opens on a server that does not answer:
// the error tip) without waiting on the server past the bound of one
// answer, and the program ends at once afterwards. The window's thread
// never waits on the server: across the stop and the start no repaint
// waits as long as half the bound of one answer (a wait on the server
// lasts that bound, 5 s; a loaded machine held repaints up to 0.7 s; the
// desktop asks whether a window hangs after 5 s).
TEST_F(HungSoundServer, AStartAfterTheHungStopIsAnsweredAndTheProgramStillEnds) {
  const VanishingWindowsAllowed vanishingWindowsAllowed;
  ASSERT_NO_FATAL_FAILURE(RecordAndStopAsTheServerHangs());
  ASSERT_GE(ShownStoppedAfterListing(10000), 0) << "the window still shows the recording\n" << program_->Log();
  const double duringStop = StopProbing();
  Figure("longest_repaint_wait_during_stop_ms", duringStop);

  StartProbing();
  const Clock::time_point key = Clock::now();
  PressStartStop();
  // The bound of one answer is 5 s, counted from when the server was last
  // heard from (before the stop's key): well past it, on a loaded machine.
  const bool answered = WaitFor([] { return Find("提示").viewable; }, 15000);
  Figure("tip_after_start_s", Seconds(Clock::now() - key));
  EXPECT_TRUE(answered) << "15 s after the start on the hung server nothing told the user\n" << program_->Log();
  const double duringStart = StopProbing();
  Figure("longest_repaint_wait_during_start_ms", duringStart);
  ASSERT_GE(duringStop, 0) << "the probe never saw the window during the stop";
  ASSERT_GE(duringStart, 0) << "the probe never saw the window during the start";
  constexpr double kRepaintWithinMs = 2500;
  EXPECT_LE(duringStop, kRepaintWithinMs)
      << "the window did not paint for " << std::lround(duringStop) << " ms during the stop on the hung server";
  EXPECT_LE(duringStart, kRepaintWithinMs)
      << "the window did not paint for " << std::lround(duringStart) << " ms during the start on the hung server";

  const Clock::time_point term = Clock::now();
  program_->Signal(SIGTERM);
  const bool ended = WaitFor([&] { return !program_->Alive(); }, 10000);
  Figure("ended_after_sigterm_s", Seconds(Clock::now() - term));
  EXPECT_TRUE(ended) << "the program did not end within 10 s while the server hung\n" << program_->Log();
  if (ended) {
    EXPECT_TRUE(program_->EndedCleanly()) << program_->HowItEnded();
  }
}

}  // namespace
