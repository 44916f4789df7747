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
#include <atomic>
#include <chrono>
#include <filesystem>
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
// thread.
constexpr double kRepaintBoundMs = 500;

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
  ASSERT_TRUE(MainWindowUp());
  const Geometry main = Find(kMainTitle);
  ASSERT_TRUE(main.viewable);
  // A patch of the status line, clear of the waveforms and the buttons.
  RepaintProbe probe(main.x + main.width / 2, main.y + main.height - 30);
  ASSERT_TRUE(probe.ok());
  ASSERT_GE(probe.Once(), 0) << "the patch can be covered";

  const std::string file = StartRecordingInto(dir_);
  ASSERT_FALSE(file.empty()) << "no recording started";
  Sleep(3000);
  // The list's save at the stop meets the database held for a while: it
  // waits its second, then keeps the list aside until it can be saved.
  DatabaseWriter writer;
  ASSERT_TRUE(writer.holding());
  std::atomic<bool> stop{false};
  double longest = -1;
  std::thread probing([&] { longest = probe.Longest(stop); });
  Sleep(300);
  PressStartStop();
  // Long enough for the whole stop: the wait for audio on its way (up to
  // 3 s for a silent source), the close, the probe and the save's second.
  Sleep(5000);
  stop = true;
  probing.join();
  RecordProperty("longest_repaint_wait_ms", std::to_string(static_cast<int>(longest)));
  EXPECT_GE(longest, 0) << "the probe saw the window";
  EXPECT_LT(longest, kRepaintBoundMs) << "the window did not paint for " << longest << " ms at the stop";
  writer.Release();

  // Saved once the database is free again.
  ASSERT_TRUE(WaitFor([&] { return ListedSeconds(file) >= 0; }, 15000)) << file << " is not listed";
  ExpectWholeAndListedAs(file, ListedSeconds(file));
  program.Signal(SIGTERM);
  EXPECT_TRUE(program.EndsCleanly()) << program.HowItEnded();
}

// How long each recording's sources took to open, in the order the
// recordings started, as the program logs it.
std::vector<double> SourcesOpeningSeconds(const std::string& log) {
  static const std::string kStarted = "audio: recording started, its sources opened in ";
  std::vector<double> seconds;
  for (size_t at = log.find(kStarted); at != std::string::npos; at = log.find(kStarted, at + 1))
    seconds.push_back(std::stod(log.substr(at + kStarted.size())) / 1000);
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
  ASSERT_TRUE(MainWindowUp());
  const Geometry main = Find(kMainTitle);
  ASSERT_TRUE(main.viewable);
  RepaintProbe probe(main.x + main.width / 2, main.y + main.height - 30);
  ASSERT_TRUE(probe.ok());
  ASSERT_GE(probe.Once(), 0) << "the patch can be covered";

  // A first recording, once the hot key is registered, and its stop: the
  // devices have been opened once, as for a user who recorded before.
  const std::string first = StartRecordingInto(dir_);
  ASSERT_FALSE(first.empty()) << "no recording started";
  Sleep(1000);
  PressStartStop();
  ASSERT_TRUE(WaitFor([&] { return ListedSeconds(first) >= 0; }, 15000)) << first << " is not listed";

  std::atomic<bool> stop{false};
  double longest = -1;
  std::thread probing([&] { longest = probe.Longest(stop); });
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
  stop = true;
  probing.join();
  RecordProperty("longest_repaint_wait_ms", std::to_string(static_cast<int>(longest)));
  EXPECT_GE(longest, 0) << "the probe saw the window";
  EXPECT_LT(longest, kRepaintBoundMs) << "the window did not paint for " << longest << " ms";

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
  // The audio begins once the sources are open, which on a loaded machine
  // takes a good part of 0.6 s: that much of each pair is not there to be
  // recorded. A start that waited for the last stop's work is not excused.
  const std::string log = program.Log();
  const std::vector<double> opening = SourcesOpeningSeconds(log);
  ASSERT_EQ(opening.size(), 5u) << "one start for the first recording and one per pair\n" << log;
  for (size_t i = 0; i < files.size(); ++i) {
    const audio_test::DecodedFile decoded = audio_test::DecodeFile(files[i]);
    ASSERT_TRUE(decoded.ok) << files[i] << ": " << decoded.error;
    EXPECT_NEAR(decoded.duration, apart[i] - opening[i + 1], 0.2)
        << "pair " << i + 1 << ", its sources opened in " << opening[i + 1] << " s, " << files[i] << "\n"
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
  ASSERT_TRUE(MainWindowUp());
  const std::string file = StartRecordingInto(dir_);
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
