// The program as its own process under a window manager: stopping a
// recording leaves its window painting while the files are finished, the
// recording probed and the list saved, also when another program holds the
// list's database; the recording is listed afterwards, whole. An exit
// during that work waits for it: nothing is lost. Quick start and stop
// pairs by the hot key each give a file as long as the time between their
// keys, the window painting throughout.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <poll.h>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/AppFolders.h"
#include "base/CodePage.h"
#include "base/FileIni.h"
#include "support/audio/decoded_file_helper.h"
#include "support/audio/monitor_reference_helper.h"
#include "support/audio/independent_checkers_helper.h"
#include "logic/DataFiles.h"
#include "logic/RecordFileStore.h"
#include "support/windows/program_recordings.h"
#include "support/audio/pulse_tools_helper.h"
#include "desktop_session.h"
// Last: Xlib's macros (Status, None, Bool) would rename the program's names.
#include "recording_start.h"
#include "support/display/repaint_probe.h"
#include <X11/keysym.h>

namespace {

namespace fs = std::filesystem;
using namespace program_process;
using namespace program_recordings;
using namespace recording_start;

// The longest the window may take to paint again while a stop's work runs:
// well above what it takes on a loaded two-core machine (under 200 ms, a
// few tens when quiet), well below the second the list's save alone waits
// for a database another program holds, were it made on the window's
// thread. What a loaded machine holds a window up besides is allowed on
// top of it (RepaintWatch).
constexpr double kRepaintBoundMs = 500;

// A window of this process's own, painted again at once on every exposure
// by a thread that does nothing else: how long it takes to paint a patch
// again is what the machine's load alone adds to any window's repaint.
class ReferenceWindow {
 public:
  ReferenceWindow(int x, int y, int size) {
    display_ = XOpenDisplay(nullptr);
    if (!display_) return;
    XSetWindowAttributes attributes{};
    attributes.override_redirect = True;
    attributes.background_pixmap = 0;  // None: nothing but this thread paints it
    attributes.event_mask = ExposureMask;
    window_ = XCreateWindow(display_, DefaultRootWindow(display_), x, y, size, size, 0, CopyFromParent, InputOutput,
                            CopyFromParent, CWOverrideRedirect | CWBackPixmap | CWEventMask, &attributes);
    XMapRaised(display_, window_);
    XSync(display_, False);
    thread_ = std::thread([this, size] {
      GC gc = XCreateGC(display_, window_, 0, nullptr);
      XSetForeground(display_, gc, WhitePixel(display_, DefaultScreen(display_)));
      while (!stop_) {
        while (XPending(display_)) {
          XEvent event;
          XNextEvent(display_, &event);
          if (event.type == Expose) XFillRectangle(display_, window_, gc, 0, 0, size, size);
        }
        XFlush(display_);
        pollfd ready{ConnectionNumber(display_), POLLIN, 0};
        poll(&ready, 1, 50);
      }
      XFreeGC(display_, gc);
    });
  }
  ~ReferenceWindow() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (display_) XCloseDisplay(display_);
  }
  bool ok() const { return display_ != nullptr && window_ != 0; }

 private:
  Display* display_ = nullptr;
  ::Window window_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// How long a thread has waited for a core so far, as the kernel counts it
// (ready to run, not running), in milliseconds; -1 when it cannot be read.
double ReadyWaitMs(pid_t pid, pid_t tid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/task/" + std::to_string(tid) + "/schedstat");
  unsigned long long running = 0, waiting = 0;
  if (!(in >> running >> waiting)) return -1;
  return static_cast<double>(waiting) / 1e6;
}

// How long the program's window took to paint a patch again, probed again
// and again over a stretch: a patch of the main window's status line,
// clear of the waveforms and the buttons. A loaded machine holds a window
// up in two ways that are not the program's: its thread waits for a core
// (the kernel counts that time, which is taken off each wait), and the X
// server and every client answer late (a window of the test's own, in the
// screen's bottom left corner clear of the program's windows, painted at
// once by a thread that does nothing else, shows that; twice its longest
// wait is allowed on top, as the program's paint goes through more hands).
// A window thread that waits on anything else, as on a database another
// program holds, is held up by the program.
class RepaintWatch {
 public:
  RepaintWatch(const Geometry& main, pid_t program)
      : program_(program),
        probe_(main.x + main.width / 2, main.y + main.height - 30),
        reference_(0, ScreenHeight() - 40, 40),
        referenceProbe_(17, ScreenHeight() - 23) {}
  ::testing::AssertionResult Ready() {
    if (!probe_.ok() || !reference_.ok() || !referenceProbe_.ok())
      return ::testing::AssertionFailure() << "no probe or reference window could be made";
    if (ReadyWaitMs(program_, program_) < 0)
      return ::testing::AssertionFailure() << "the window thread's wait for a core cannot be read";
    if (probe_.Once() < 0) return ::testing::AssertionFailure() << "the window's patch cannot be covered";
    if (referenceProbe_.Once() < 0) return ::testing::AssertionFailure() << "the reference's patch cannot be covered";
    return ::testing::AssertionSuccess();
  }
  void Start() {
    threads_.emplace_back([this] {
      while (!stop_.load()) {
        // The program's window thread is its main thread.
        const double before = ReadyWaitMs(program_, program_);
        const double wait = probe_.Once();
        const double after = ReadyWaitMs(program_, program_);
        if (wait >= 0) {
          longest = std::max(longest, wait);
          const double ready = before >= 0 && after >= before ? after - before : 0;
          if (wait - ready > heldLongest) {
            heldLongest = wait - ready;
            heldReady = ready;
          }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
    });
    threads_.emplace_back([this] { referenceLongest = referenceProbe_.Longest(stop_); });
  }
  void Finish() {
    stop_ = true;
    for (std::thread& t : threads_) t.join();
    threads_.clear();
  }
  void Expect() const {
    ::testing::Test::RecordProperty("longest_repaint_wait_ms", std::to_string(static_cast<int>(longest)));
    ::testing::Test::RecordProperty("longest_wait_less_core_wait_ms", std::to_string(static_cast<int>(heldLongest)));
    ::testing::Test::RecordProperty("longest_reference_repaint_wait_ms",
                                    std::to_string(static_cast<int>(referenceLongest)));
    std::printf(
        "repaint waits: longest %.0f ms; less the window thread's wait for a core, %.0f ms (it waited %.0f ms "
        "then); the reference window's longest %.0f ms\n",
        longest, heldLongest, heldReady, referenceLongest);
    EXPECT_GE(longest, 0) << "the probe saw the window";
    EXPECT_GE(referenceLongest, 0) << "the probe saw the reference window";
    EXPECT_LT(heldLongest, kRepaintBoundMs + 2 * std::max(referenceLongest, 0.0))
        << "the window did not paint for " << heldLongest << " ms besides " << heldReady
        << " ms its thread waited for a core; the reference window's longest wait was " << referenceLongest << " ms";
  }
  double longest = -1, heldLongest = -1, heldReady = 0, referenceLongest = -1;

 private:
  static int ScreenHeight() { return DisplayHeight(userDisplay(), DefaultScreen(userDisplay())); }
  pid_t program_;
  RepaintProbe probe_;
  ReferenceWindow reference_;
  RepaintProbe referenceProbe_;
  std::atomic<bool> stop_{false};
  std::vector<std::thread> threads_;
};

// Another program writing to the list's database: it holds the write lock
// for as long as it lives.
class DatabaseWriter {
 public:
  DatabaseWriter() {
    if (sqlite3_open(WideToUtf8(GetFileListDbPath()).c_str(), &db_) != SQLITE_OK) return;
    holding_ = sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK;
  }
  ~DatabaseWriter() { Release(); }
  bool holding() const { return holding_; }
  void Release() {
    if (holding_) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    holding_ = false;
    if (db_) sqlite3_close(db_);
    db_ = nullptr;
  }

 private:
  sqlite3* db_ = nullptr;
  bool holding_ = false;
};

class StopWithoutFreeze : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(userDisplay(), nullptr) << "these tests need an X display";
    fs::remove(WideToUtf8(GetFileListDbPath()));
    fs::remove(WideToUtf8(GetFileListUnsavedPath()));
    dir_ = WideToUtf8(std::wstring(GetDataDir().c_str())) + "stop-" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    SeedOutput(0, kBothSources, dir_);  // mp3, as a user records by default
  }

  // The recording's file is whole for other programs and as long as listed.
  void ExpectWholeAndListedAs(const std::string& file, int listedSeconds) {
    const audio_test::DecodedFile decoded = audio_test::DecodeFile(file);
    ASSERT_TRUE(decoded.ok) << decoded.error;
    EXPECT_GT(decoded.duration, 2.0);
    const std::string probed = audio_test::ProbeEntry(file, "format=duration");
    ASSERT_FALSE(probed.empty()) << "ffprobe reads no length from " << file;
    EXPECT_NEAR(std::stod(probed), decoded.duration, 0.2);
    EXPECT_NEAR(listedSeconds, decoded.duration, 1.01);
    const audio_test::ToolsVerdict verdict = audio_test::CheckWithIndependentTools(file);
    EXPECT_TRUE(verdict.accepted) << verdict.report;
  }

  std::string dir_;
};

TEST_F(StopWithoutFreeze, TheWindowPaintsWhileTheStopsWorkRunsAndTheRecordingIsListedAfterwards) {
  const VanishingWindowsAllowed vanishingWindowsAllowed;
  ScopedDesktop desktop(false);
  ASSERT_TRUE(desktop.running()) << "openbox runs";
  audio_test::TonePlayer tone("speakers", 440, 0.5);
  ASSERT_TRUE(tone.Started());
  Program program;
  ASSERT_TRUE(program.Started());
  ASSERT_TRUE(MainWindowUp(program));
  const Geometry main = Find(kMainTitle);
  ASSERT_TRUE(main.viewable);
  RepaintWatch watch(main, program.Pid());
  ASSERT_TRUE(watch.Ready());

  const std::string file = StartRecordingInto(program, dir_);
  ASSERT_FALSE(file.empty()) << "no recording started";
  Sleep(3000);
  // The list's save at the stop meets the database held for a while: it
  // waits its second, then keeps the list aside until it can be saved.
  DatabaseWriter writer;
  ASSERT_TRUE(writer.holding());
  watch.Start();
  Sleep(300);
  PressStartStop();
  // Long enough for the whole stop: the wait for audio on its way (up to
  // 3 s for a silent source), the close, the probe and the save's second.
  Sleep(5000);
  watch.Finish();
  watch.Expect();
  writer.Release();

  // Saved once the database is free again.
  ASSERT_TRUE(WaitFor([&] { return ListedSeconds(file) >= 0; }, 15000)) << file << " is not listed";
  ExpectWholeAndListedAs(file, ListedSeconds(file));
  program.Signal(SIGTERM);
  EXPECT_TRUE(program.EndsCleanly()) << program.HowItEnded();
}

// How late after its key each recording's file may begin, in the order the
// recordings started, from the log: where a kept stream holds the audio
// from its key, at the key; else once its sources are open. Whichever the
// program says of the two, the earlier: a file that began later still (a
// start that waited for the last stop's work) is not excused.
std::vector<double> FileBeginsSeconds(const std::string& log) {
  static const std::string kStarted = "audio: recording started, its sources opened in ";
  static const std::string kBegins = "the file begins ";
  std::vector<double> seconds;
  for (size_t at = log.find(kStarted); at != std::string::npos; at = log.find(kStarted, at + 1)) {
    const double opened = std::stod(log.substr(at + kStarted.size())) / 1000;
    const size_t begins = log.find(kBegins, at);
    const size_t lineEnd = log.find('\n', at);
    const bool said = begins != std::string::npos && begins < lineEnd;
    seconds.push_back(said ? std::min(opened, std::stod(log.substr(begins + kBegins.size())) / 1000) : opened);
  }
  return seconds;
}

// Ctrl+F2 to start, Ctrl+F2 0.6 s later to stop, four times over, as a
// user trying the recorder does, with a microphone that has nothing to
// capture and delivers nothing (its device suspended): each start comes
// while the last stop's work may still run. A stop that waited for the
// silent microphone's clock, joined on the window's thread by the next
// start, held the window still and ran the queued keys back to back, which
// left files of a twentieth of a second.
TEST_F(StopWithoutFreeze, QuickStartStopPairsEachGiveAFileAsLongAsTheirKeysApart) {
  const VanishingWindowsAllowed vanishingWindowsAllowed;
  ScopedDesktop desktop(false);
  ASSERT_TRUE(desktop.running()) << "openbox runs";
  audio_test::TonePlayer tone("speakers", 440, 0.5);
  ASSERT_TRUE(tone.Started());
  if (audio_test::ServerIsPipeWire()) GTEST_SKIP() << audio_test::kNotQuietFromTheStart;
  // What the sink really played, to tell a falter of the tone player from
  // audio the recorder left out.
  audio_test::MonitorReference played("speakers.monitor", 44100);
  ASSERT_TRUE(played.Started()) << played.Error();
  audio_test::QuietSink quiet("hushed_sink", "hushed");
  ASSERT_TRUE(quiet.Loaded());
  audio_test::ScopedModule microphone(
      "module-remap-source master=hushed_sink.monitor source_name=hushedmic "
      "source_properties=device.description=hushedmic");
  ASSERT_TRUE(microphone.Loaded());
  {
    CFileIni ini;
    ini.SetFile(GetOutputIniPath().c_str());
    ini.SetSection(L"OUTPUT");
    ini.WriteString(L"output_mic_name", L"hushedmic");
    ini.WriteString(L"output_mic_id", L"hushedmic");
  }
  Program program(dir_ + "-stderr.log");
  ASSERT_TRUE(program.Started());
  ASSERT_TRUE(MainWindowUp(program));
  const Geometry main = Find(kMainTitle);
  ASSERT_TRUE(main.viewable);
  RepaintWatch watch(main, program.Pid());
  ASSERT_TRUE(watch.Ready());

  // A first recording, once the hot key is registered, and its stop: the
  // devices have been opened once, as for a user who recorded before.
  const std::string first = StartRecordingInto(program, dir_);
  ASSERT_FALSE(first.empty()) << "no recording started";
  Sleep(1000);
  PressStartStop();
  ASSERT_TRUE(WaitFor([&] { return ListedSeconds(first) >= 0; }, 15000)) << first << " is not listed";

  watch.Start();
  using Clock = std::chrono::steady_clock;
  std::vector<double> apart;
  std::vector<Clock::time_point> pressed;
  const Clock::time_point begin = Clock::now();
  for (int pair = 0; pair < 4; ++pair) {
    std::this_thread::sleep_until(begin + std::chrono::milliseconds(1200 * pair));
    const Clock::time_point started = Clock::now();
    PressStartStop();
    std::this_thread::sleep_until(begin + std::chrono::milliseconds(1200 * pair + 600));
    const Clock::time_point stopped = Clock::now();
    PressStartStop();
    apart.push_back(std::chrono::duration<double>(stopped - started).count());
    pressed.push_back(started);
  }
  Sleep(1500);
  watch.Finish();
  watch.Expect();

  played.Stop();
  std::vector<std::string> files;
  ASSERT_TRUE(WaitFor(
      [&] {
        files = FilesIn(dir_);
        files.erase(std::remove(files.begin(), files.end(), first), files.end());
        return files.size() >= 4 &&
               std::all_of(files.begin(), files.end(), [](const std::string& f) { return ListedSeconds(f) >= 0; });
      },
      15000))
      << files.size() << " of 4 recordings listed\n"
      << program.Log();
  ASSERT_EQ(files.size(), 4u) << program.Log();
  // Named by when they began: in the order of the pairs.
  std::sort(files.begin(), files.end());
  // A file begins at its key where a kept stream holds the audio from
  // there, or else once the sources are open, which on a loaded machine
  // takes a good part of 0.6 s: each file is held to its keys less that
  // much.
  const std::string log = program.Log();
  const std::vector<double> opening = FileBeginsSeconds(log);
  ASSERT_EQ(opening.size(), 5u) << "one start for the first recording and one per pair\n" << log;
  for (size_t i = 0; i < files.size(); ++i) {
    const audio_test::DecodedFile decoded = audio_test::DecodeFile(files[i]);
    ASSERT_TRUE(decoded.ok) << files[i] << ": " << decoded.error;
    EXPECT_NEAR(decoded.duration, apart[i] - opening[i + 1], 0.2)
        << "pair " << i + 1 << ", its file begins " << opening[i + 1] << " s after its key, " << files[i] << "\n"
        << log;
    // And what the tone played up to the key is in it, its last 200 ms
    // too (an encoder's last 30 ms left out): not silence in its place.
    // Sources slow to open leave less than that: then all of what is there,
    // and a pair they left under 80 ms is held to its length alone.
    const size_t rate = static_cast<size_t>(decoded.rate), slack = rate * 3 / 100;
    if (decoded.mono.size() < slack + rate / 20) continue;
    const size_t span = std::min(rate / 5, decoded.mono.size() - slack);
    const size_t to = decoded.mono.size() - slack;
    const audio_test::QuietBlocksFound quiet = audio_test::QuietBlocksBeside(
        played, decoded.mono, decoded.rate, to - span, to,
        pressed[i] + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(opening[i + 1])));
    EXPECT_EQ(quiet.recorders, "") << "pair " << i + 1 << ": quiet blocks in its last 200 ms at (s), " << files[i]
                                   << "\n"
                                   << log;
    EXPECT_GE(double(audio_test::LoudPart(decoded.mono, decoded.rate).size()) / decoded.rate, decoded.duration - 0.15)
        << "pair " << i + 1 << ": the tone is missing from part of " << files[i];
  }
  program.Signal(SIGTERM);
  EXPECT_TRUE(program.EndsCleanly()) << program.HowItEnded();
}

TEST_F(StopWithoutFreeze, AnExitDuringTheStopsWorkWaitsForItAndLosesNothing) {
  audio_test::TonePlayer tone("speakers", 440, 0.5);
  ASSERT_TRUE(tone.Started());
  Program program;
  ASSERT_TRUE(program.Started());
  ASSERT_TRUE(MainWindowUp(program));
  const std::string file = StartRecordingInto(program, dir_);
  ASSERT_FALSE(file.empty()) << "no recording started";
  Sleep(3000);
  {
    // The save waits for the database: the exit comes while it does.
    DatabaseWriter writer;
    ASSERT_TRUE(writer.holding());
    PressStartStop();
    Sleep(100);
    program.Signal(SIGTERM);
    Sleep(1500);
  }
  ASSERT_TRUE(program.EndsCleanly(20000)) << program.HowItEnded();
  // The list the exit could not save is found by the next start.
  CRecordFileStore store;
  bool listed = false;
  for (const CRecordFileInfo& record : store.m_records)
    listed = listed || WideToUtf8(std::wstring(record.FilePath.c_str())) == file;
  EXPECT_TRUE(listed) << file << " is not in the list the next start reads";
  ExpectWholeAndListedAs(file, ListedSeconds(file));
}

}  // namespace
