// The recorder's clock against the test PulseAudio daemon: the elapsed time
// it shows and the times its files are named by follow the capture of the
// audio, not its later arrival at the encoder.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <memory>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "audio/OutputRecorder.h"
#include "base/CodePage.h"
#include "support/audio/decoded_file_helper.h"
#include "support/audio/monitor_reference_helper.h"
#include "support/audio/pulse_tools_helper.h"
#include "support/audio/lagging_tap_helper.h"
#include "recorder_events_helper.h"
#include "recording_names_helper.h"
#include "recorder_fixture_helper.h"
#include "server_holes_helper.h"

namespace {

using namespace std::chrono_literals;
using SystemClock = std::chrono::system_clock;
using SteadyClock = std::chrono::steady_clock;

double Seconds(SteadyClock::duration d) { return std::chrono::duration<double>(d).count(); }

using audio_test::TimeFromName;

// A file's modification time.
SystemClock::time_point ModifiedAt(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return {};
  return SystemClock::from_time_t(st.st_mtim.tv_sec) + std::chrono::nanoseconds(st.st_mtim.tv_nsec);
}

double SecondsBetween(SystemClock::time_point from, SystemClock::time_point to) {
  return std::chrono::duration<double>(to - from).count();
}

// Sound playing, or none: a silent source hands on nothing until it stands
// in silence for it, seconds later, and the encoder waits for it.
class RecordingClockTest : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    ASSERT_FALSE(folder.path().empty());
    if (GetParam()) {
      tone = std::make_unique<audio_test::TonePlayer>("speakers", 1000, 0.4);
      ASSERT_TRUE(tone->Started());
    }
    recorder.settings.output_dir = Utf8ToWide(folder.path());
    recorder.settings.output_format = 1;  // wav: exact sample counts
    recorder.settings.output_device = 1;
    recorder.settings.output_call = &events;
  }
  void TearDown() override {
    recorder.Stop();
    tone.reset();
  }

  std::unique_ptr<audio_test::TonePlayer> tone;
  audio_test::ScratchFolder folder;
  audio_test::EventLog events;
  COutputRecorder recorder;
};

// The time shown runs with the audio captured, not behind it by what is
// still between the server and the file; and it is what the file holds at
// the stop.
TEST_P(RecordingClockTest, ElapsedTimeKeepsUpWithTheCaptureAndMatchesTheFile) {
  const SteadyClock::time_point called = SteadyClock::now();
  recorder.Start();
  const SteadyClock::time_point started = SteadyClock::now();
  for (int i = 0; i < 5; ++i) {
    std::this_thread::sleep_for(500ms);
    const SteadyClock::time_point before = SteadyClock::now();
    const double elapsed = recorder.GetElapsedMs() / 1000.0;
    const SteadyClock::time_point after = SteadyClock::now();
    // Audio is captured from no earlier than the call to Start, and from
    // no later than its return.
    EXPECT_LE(elapsed, Seconds(after - called) + 0.01) << i;
    // A once-a-second display may lag by no more than its refresh.
    EXPECT_GT(elapsed, Seconds(before - started) - 1.0) << i;
  }
  const double shown = recorder.GetElapsedMs() / 1000.0;
  const SteadyClock::time_point stopCalled = SteadyClock::now();
  recorder.Stop();
  const double readToStop = Seconds(SteadyClock::now() - stopCalled);
  ASSERT_TRUE(events.WaitFor(2, 1s));
  const auto d = audio_test::DecodeFile(WideToUtf8(events.Events().back().path));
  ASSERT_TRUE(d.ok) << d.error;
  EXPECT_GT(d.duration, shown - 0.05);
  EXPECT_LT(d.duration, shown + readToStop + 0.1);
}

// Each file of a split recording is named by the moment its first sample
// was captured: the start of the recording plus the audio of the files
// before it.
TEST_P(RecordingClockTest, SplitFilesAreNamedByTheCaptureOfTheirFirstSample) {
  recorder.settings.output_open_split = true;
  recorder.settings.output_split_time = 1000;
  const SystemClock::time_point called = SystemClock::now();
  recorder.Start();
  const SystemClock::time_point started = SystemClock::now();
  // The last part holds about half a second: more than the writer fills a
  // shorter last part up to, so that its length is all captured audio.
  std::this_thread::sleep_for(3500ms);
  recorder.Stop();
  ASSERT_TRUE(events.WaitFor(2, 1s));

  const std::vector<std::string> paths = events.OpenedPaths();
  ASSERT_GE(paths.size(), 3u);

  SystemClock::time_point first;
  ASSERT_TRUE(TimeFromName(paths[0], first)) << paths[0];
  // Names keep milliseconds; the start falls between the call and return.
  EXPECT_GE(SecondsBetween(called, first), -0.002);
  EXPECT_LE(SecondsBetween(started, first), 0.002);

  double before = 0;  // seconds of audio in the files so far
  for (size_t i = 1; i < paths.size(); ++i) {
    const auto previous = audio_test::DecodeFile(paths[i - 1]);
    ASSERT_TRUE(previous.ok) << previous.error;
    before += previous.duration;
    SystemClock::time_point named;
    ASSERT_TRUE(TimeFromName(paths[i], named)) << paths[i];
    EXPECT_NEAR(SecondsBetween(first, named), before, 0.1) << paths[i];
    // A part is dated by the capture of its last sample: where the next
    // one's name begins, not when the audio reached the disk.
    EXPECT_NEAR(SecondsBetween(ModifiedAt(paths[i - 1]), named), 0.0, 0.05) << paths[i - 1];
  }
  // The last part too: by its audio's end, by the capture clock.
  const auto last = audio_test::DecodeFile(paths.back());
  ASSERT_TRUE(last.ok) << last.error;
  EXPECT_NEAR(SecondsBetween(first, ModifiedAt(paths.back())), before + last.duration, 0.05);
}

// A pause moves the capture of what follows it on by its length: a file
// begun after it is named that much later than its place in the audio.
TEST_P(RecordingClockTest, SplitFileAfterAPauseIsNamedPastThePause) {
  recorder.settings.output_open_split = true;
  recorder.settings.output_split_time = 1000;
  recorder.Start();
  std::this_thread::sleep_for(600ms);
  const SteadyClock::time_point paused = SteadyClock::now();
  recorder.Pause();
  std::this_thread::sleep_for(800ms);
  recorder.Resume();
  const double pauseLength = Seconds(SteadyClock::now() - paused);
  std::this_thread::sleep_for(1700ms);
  recorder.Stop();
  ASSERT_TRUE(events.WaitFor(2, 1s));

  const std::vector<std::string> paths = events.OpenedPaths();
  ASSERT_GE(paths.size(), 2u);
  SystemClock::time_point first, second;
  ASSERT_TRUE(TimeFromName(paths[0], first)) << paths[0];
  ASSERT_TRUE(TimeFromName(paths[1], second)) << paths[1];
  const auto firstFile = audio_test::DecodeFile(paths[0]);
  ASSERT_TRUE(firstFile.ok) << firstFile.error;
  // The first file holds 0.6 s from before the pause and the rest after.
  EXPECT_NEAR(SecondsBetween(first, second), firstFile.duration + pauseLength, 0.1) << paths[1];
}

// The recorded time stops at the stop's key: while the stop waits for the
// audio of a source running a second behind, which keeps arriving for the
// time before the key, the time shown stays where the key left it, and the
// file holds that much.
TEST(RecordingClockAtTheStop, TheTimeStandsAtTheKeyWhileTheStopWaitsForALateSource) {
  audio_test::TonePlayer tone("speakers", 1000, 0.4);
  ASSERT_TRUE(tone.Started());
  // What the sink really played: a falter of the player is not the recorder's.
  audio_test::MonitorReference played("speakers.monitor", 44100);
  ASSERT_TRUE(played.Started()) << played.Error();
  audio_test::ScratchFolder folder;
  audio_test::EventLog events;
  COutputRecorder recorder;
  recorder.settings.output_dir = Utf8ToWide(folder.path());
  recorder.settings.output_format = 1;
  recorder.settings.output_device = 1;
  recorder.settings.output_call = &events;
  audio_test::LaggingTap late(recorder, 1000ms);
  // What the server handed over, before the lag.
  audio_test::SystemSoundZeros serverZeros(recorder, &late);
  recorder.Start();
  const SteadyClock::time_point began = audio_test::RecordingBegan(recorder);
  ASSERT_TRUE(audio_test::WaitUntil([&] { return recorder.GetElapsedMs() >= 1500; }, 10s));

  // The wall clock first: whatever holds this thread up between the two
  // readings counts in the time the key took, so the clock may only have
  // moved by that much.
  const SteadyClock::time_point keyCalled = SteadyClock::now();
  const int64_t beforeKey = recorder.GetElapsedMs();
  recorder.StopInBackground();
  const int64_t atKey = recorder.GetElapsedMs();
  const int64_t keyTookMs =
      std::chrono::duration_cast<std::chrono::milliseconds>(SteadyClock::now() - keyCalled).count();
  EXPECT_LE(atKey, beforeKey + keyTookMs + 1);
  // Read as the main window reads it, until the end is reported (the clock
  // reads 0 from then on).
  int reads = 0, pastTheKey = 0;
  int64_t most = atKey;
  while (!events.WaitFor(COutputCallInfo::kRecordingEnded, 20ms)) {
    const int64_t shown = recorder.GetElapsedMs();
    ++reads;
    if (shown > atKey) ++pastTheKey;
    most = std::max(most, shown);
  }
  serverZeros.Untap();
  played.Stop();
  // The source's audio up to the key came over most of a second: the stop
  // waited for it.
  EXPECT_GE(reads, 10) << "the stop did not wait for the late source";
  EXPECT_EQ(pastTheKey, 0) << "of " << reads << " readings past the key's " << atKey << " ms, up to " << most << " ms";

  const auto d = audio_test::DecodeFile(WideToUtf8(events.Events().back().path));
  ASSERT_TRUE(d.ok) << d.error;
  EXPECT_NEAR(d.duration, atKey / 1000.0, 0.1) << "the file runs to the key";
  // The tone without a gap of the recorder's own, from where the capture
  // began to deliver (a falter of what the sink played is not its own, nor
  // a run of zeros the server handed over).
  const auto [toneStart, toneEnd] = audio_test::LoudSpan(d.mono, d.rate);
  const std::string quiet = audio_test::QuietBlocksBeside(played, d.mono, d.rate, toneStart, toneEnd, began).recorders;
  EXPECT_TRUE(audio_test::QuietBlocksAreServerLoss(quiet, serverZeros.Take())) << "quiet blocks at (s): " << quiet;
}

INSTANTIATE_TEST_SUITE_P(Sound, RecordingClockTest, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Playing" : "Silent"; });

}  // namespace
