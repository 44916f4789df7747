// Pausing a recording: the time paused is left out of the file and the
// counter, and the pause and the resume cut each source where they fell.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "audio/OutputRecorder.h"
#include "base/CodePage.h"
#include "support/audio/decoded_file_helper.h"
#include "support/audio/pulse_tools_helper.h"
#include "support/audio/lagging_tap_helper.h"
#include "recorder_fixture_helper.h"
#include "support/audio/monitor_reference_helper.h"
#include "server_holes_helper.h"

namespace {

using namespace std::chrono_literals;
using audio_test::DecodeFile;
using audio_test::RecordingBegan;
using audio_test::ToneAmplitude;
using audio_test::RecorderTest;

TEST_F(RecorderTest, PauseLeavesTheTimeOutAndStopsTheCounter) {
  using Clock = std::chrono::steady_clock;
  audio_test::TonePlayer tone("speakers", 1000, 0.4);
  ASSERT_TRUE(tone.Started());
  // What the sink really played: a gap a loaded machine left in it is in
  // the file too, and is not the recorder's.
  audio_test::MonitorReference played("speakers.monitor", 44100);
  ASSERT_TRUE(played.Started()) << played.Error();
  recorder.Start();
  const Clock::time_point opened = Clock::now();
  std::this_thread::sleep_for(1500ms);
  const Clock::time_point pausedAt = Clock::now();
  recorder.Pause();
  EXPECT_EQ(recorder.GetState(), 5u);
  std::this_thread::sleep_for(300ms);  // packets already queued still land
  const int64_t atPause = recorder.GetElapsedMs();
  std::this_thread::sleep_for(1500ms);
  EXPECT_EQ(recorder.GetElapsedMs(), atPause);
  const Clock::time_point resumedAt = Clock::now();
  recorder.Resume();
  EXPECT_EQ(recorder.GetState(), 1u);
  std::this_thread::sleep_for(1500ms);
  EXPECT_GT(recorder.GetElapsedMs(), atPause + 1000);
  recorder.Stop();
  played.Stop();
  ASSERT_TRUE(events.WaitFor(2, 1s));
  const auto d = DecodeFile(WideToUtf8(events.Events().back().path));
  ASSERT_TRUE(d.ok) << d.error;
  // 4.8 s passed, 1.8 s of them paused: the tone runs on in the file
  // without the pause in it, neither as time nor as silence. (A capture
  // can start late, so only the time after the resume is sure to be in.)
  const double toneSeconds = double(audio_test::LoudPart(d.mono, d.rate).size()) / d.rate;
  EXPECT_GT(toneSeconds, 1.3);
  EXPECT_LT(toneSeconds, 3.4);
  // No quiet blocks of the recorder's own but the join's (at most two).
  // The file runs with the clock up to the pause and again from the
  // resume: each part is set beside what the sink played then.
  const auto [toneStart, toneEnd] = audio_test::LoudSpan(d.mono, d.rate);
  const double cutSeconds = std::chrono::duration<double>(pausedAt - opened).count();
  const size_t cut = std::clamp(static_cast<size_t>(cutSeconds * d.rate), toneStart, toneEnd);
  const auto fileStartAfter =
      resumedAt - std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(cutSeconds));
  const audio_test::QuietBlocksFound before =
      audio_test::QuietBlocksBeside(played, d.mono, d.rate, toneStart, cut, opened);
  const audio_test::QuietBlocksFound after =
      audio_test::QuietBlocksBeside(played, d.mono, d.rate, cut, toneEnd, fileStartAfter);
  const std::string own = before.recorders + after.recorders;
  EXPECT_LE(std::count(own.begin(), own.end(), ' '), 2)
      << "quiet blocks at (s): " << own << "(the played tone faltered near: " << before.players << after.players << ")";
  EXPECT_LE(played.QuietBlocks(1000, 0.5).size(), 50u)
      << "the played tone faltered for long: the check above says little";
}

// What the file holds around a pause, read from a tone whose frequency
// tells the three stretches apart: 1000 Hz before the pause, 2000 Hz while
// paused, 1500 Hz after the resume.
struct PauseJoins {
  double duration = 0;    // seconds of the file
  double join = -1;       // where 1500 Hz first follows 1000 Hz
  double last1000 = -1;   // where the last 1000 Hz window ends
  double pausedTone = 0;  // seconds of 2000 Hz in the file
};

PauseJoins FindPauseJoins(const std::vector<short>& mono, int rate) {
  PauseJoins out;
  out.duration = double(mono.size()) / rate;
  const int window = rate / 200;  // 5 ms
  for (size_t at = 0; at + window <= mono.size(); at += window) {
    const std::vector<short> part(mono.begin() + at, mono.begin() + at + window);
    const double a1000 = ToneAmplitude(part, rate, 1000);
    const double a1500 = ToneAmplitude(part, rate, 1500);
    const double a2000 = ToneAmplitude(part, rate, 2000);
    const double loudest = std::max({a1000, a1500, a2000});
    if (loudest < 1000) continue;
    const double t = double(at) / rate;
    if (loudest == a1000) out.last1000 = t + double(window) / rate;
    if (loudest == a1500 && out.join < 0) out.join = t;
    if (loudest == a2000) out.pausedTone += double(window) / rate;
  }
  return out;
}

// A source that hands its audio on late (here 300 ms, as a loaded machine
// or a device that follows another can): the pause and the resume still
// cut its audio where they fell in it, not where its packets happened to
// be when the commands came. Alone and mixed with a second, live source.
TEST_F(RecorderTest, PauseAndResumeCutEachSourceAtTheMomentOfTheCommand) {
  struct Case {
    const char* name;
    bool mixed;
    bool resumed;  // or stopped while paused
  };
  if (audio_test::ServerIsPipeWire()) GTEST_SKIP() << audio_test::kNotQuietFromTheStart;
  for (const Case c : {Case{"system sound alone", false, true}, Case{"mixed with a live source", true, true},
                       Case{"stopped while paused", false, false}}) {
    SCOPED_TRACE(c.name);
    // The late source's device opens and delivers nothing itself: the
    // test hands on its packets.
    audio_test::QuietSink late("late_sink", "late");
    ASSERT_TRUE(late.Loaded());
    std::unique_ptr<audio_test::ScopedModule> lateMic;
    int lateKey = 1;
    if (c.mixed) {
      // The microphone is late; the speakers' twin delivers on time.
      lateMic = std::make_unique<audio_test::ScopedModule>(
          "module-remap-source master=late_sink.monitor source_name=latemic "
          "source_properties=device.description=latemic");
      ASSERT_TRUE(lateMic->Loaded());
      lateKey = 0;
      recorder.settings.output_device = 2;
      recorder.settings.output_speaker_name = L"speakers";
      recorder.settings.output_speaker_id = L"speakers";
      recorder.settings.output_mic_name = L"latemic";
      recorder.settings.output_mic_id = L"latemic";
    } else {
      recorder.settings.output_device = 1;
      recorder.settings.output_speaker_name = L"late";
      recorder.settings.output_speaker_id = L"late_sink";
    }
    recorder.settings.output_file = Utf8ToWide(folder.path() + "/" + c.name + ".wav");
    recorder.Start();
    const auto started = RecordingBegan(recorder);

    // Late by less than a stop waits for: its audio up to the stop is
    // kept whole.
    constexpr auto kLate = 80ms, kPause = 1000ms, kResume = 1600ms, kStop = 2400ms;
    constexpr int kRate = 48000, kFrames = kRate / 100;
    // Each command's moment as it really fell, in seconds from the start:
    // on a loaded machine a sleep can overrun by a tenth of a second.
    // The source is later than any command by far more than a command
    // takes, so it changes its tone exactly there: 1000 Hz before the
    // pause, 2000 Hz while paused, 1500 Hz after the resume.
    constexpr double kNotYet = 1e9;
    std::atomic<double> pausedAt{kNotYet}, resumedAt{kNotYet};
    const auto secondsIn = [&] {
      return std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    };
    std::atomic<bool> done{false};
    std::thread source([&] {
      double phase = 0;
      for (int k = 0; !done; ++k) {
        const auto standsFor = k * 10ms;
        std::this_thread::sleep_until(started + kLate + standsFor);
        std::vector<int16_t> samples(kFrames * 2);
        for (int i = 0; i < kFrames; ++i) {
          const double t = k * 0.010 + double(i) / kRate;
          const double frequency = t < pausedAt ? 1000 : t < resumedAt ? 2000 : 1500;
          samples[2 * i] = samples[2 * i + 1] = static_cast<int16_t>(std::lround(std::sin(phase) * 16000));
          phase = std::fmod(phase + 2 * M_PI * frequency / kRate, 2 * M_PI);
        }
        CAudioPacket packet(std::move(samples), 10, kFrames, 2, kRate, lateKey);
        // When it was captured, as a server's timing says: a microphone is
        // placed by it, and its stream opens after the speakers' twin, where
        // the file begins.
        packet.capturedAtNs =
            std::chrono::duration_cast<std::chrono::nanoseconds>((started + standsFor).time_since_epoch()).count();
        recorder.OnCapture(packet);
      }
    });
    // A command's clock is read inside the call: its moment is taken as
    // the middle of the call, good to half its length.
    double slack = 0.010;
    const auto command = [&](std::atomic<double>& at, auto&& call) {
      const double from = secondsIn();
      call();
      const double to = secondsIn();
      at = (from + to) / 2;
      slack += (to - from) / 2;
    };
    std::this_thread::sleep_until(started + kPause);
    command(pausedAt, [&] { recorder.Pause(); });
    // Stopped while paused: before the audio up to the pause has come.
    std::this_thread::sleep_until(started + (c.resumed ? kResume : kPause + 100ms));
    double stoppedAt = 0;
    if (c.resumed) {
      command(resumedAt, [&] { recorder.Resume(); });
      std::this_thread::sleep_until(started + kStop);
      // The stop's moment is read first thing; the call then waits
      // for the late audio.
      stoppedAt = secondsIn();
    }
    recorder.Stop();
    done = true;
    source.join();

    ASSERT_TRUE(events.WaitFor(2, 1s));
    const auto d = DecodeFile(WideToUtf8(recorder.settings.output_file));
    ASSERT_TRUE(d.ok) << d.error;
    const PauseJoins j = FindPauseJoins(d.mono, d.rate);
    // 1.0 s before the pause and 0.8 s after the resume, joined where the
    // pause fell. Cut as the packets arrived, the file would lose the
    // last 0.08 s before the pause and take 0.08 s of the paused tone in.
    // Stopped while paused, it ends where the pause fell.
    const double pause = pausedAt, expected = c.resumed ? pause + stoppedAt - resumedAt : pause;
    std::printf(
        "[ figures ] %s: duration %.4f s (expected %.4f), join %.4f s and last 1000 Hz "
        "%.4f s (expected %.4f), paused tone %.4f s (expected 0), slack %.4f s\n",
        c.name, j.duration, expected, j.join, j.last1000, pause, j.pausedTone, slack);
    EXPECT_NEAR(j.duration, expected, slack);
    if (c.resumed) {
      EXPECT_NEAR(j.join, pause, slack);
    } else {
      EXPECT_LT(j.join, 0);
    }
    EXPECT_NEAR(j.last1000, pause, slack);
    EXPECT_LE(j.pausedTone, 0.010);
  }
}

// A pause pressed while a start waits for the last stop's work (the stop
// waiting for a source a second behind) is that start's: the recording it
// begins shows paused, records nothing until the resume, and keeps all
// that is played from the resume to the stop.
TEST_F(RecorderTest, APauseWhileAStartWaitsIsTheNewRecordingsAndTheResumeKeepsEverythingAfterIt) {
  using Clock = std::chrono::steady_clock;
  audio_test::TonePlayer tone("speakers", 1000, 0.4);
  ASSERT_TRUE(tone.Started());
  audio_test::MonitorReference played("speakers.monitor", 44100);
  ASSERT_TRUE(played.Started()) << played.Error();
  audio_test::LaggingTap late(recorder, 1000ms);
  recorder.SetCaptureTap(1, &late);
  recorder.Start();
  ASSERT_TRUE(audio_test::WaitUntil([&] { return recorder.GetElapsedMs() >= 1000; }, 10s));
  recorder.StopInBackground();
  audio_test::EventLog next;
  recorder.settings.output_call = &next;
  recorder.Start();
  recorder.Pause();
  // The stop's work waits for the late source's last second.
  ASSERT_TRUE(recorder.StartPending()) << "the last stop's work was done before the pause";
  // As the window reads it: its button and key resume, not pause again.
  EXPECT_EQ(recorder.GetState(), static_cast<uint32_t>(kRecorderRecording | kRecorderPaused));

  late.LetGo();
  recorder.SetCaptureTap(1, nullptr);
  ASSERT_TRUE(next.WaitFor(COutputCallInfo::kFileOpened, 10s)) << "the waiting start did not begin";
  EXPECT_EQ(events.Types(), (std::vector<int>{16, 8, 2})) << "the last recording ended first";
  // What the server hands over from here, before the recorder takes it:
  // the recording is paused until the resume below.
  audio_test::SystemSoundZeros serverZeros(recorder);
  EXPECT_EQ(recorder.GetState(), static_cast<uint32_t>(kRecorderRecording | kRecorderPaused));
  // Played while paused: none of it is recorded.
  std::this_thread::sleep_for(800ms);
  EXPECT_EQ(recorder.GetElapsedMs(), 0);
  const Clock::time_point resumedAt = Clock::now();
  recorder.Resume();
  EXPECT_EQ(recorder.GetState(), static_cast<uint32_t>(kRecorderRecording));
  std::this_thread::sleep_for(2500ms);
  const double resumedFor = std::chrono::duration<double>(Clock::now() - resumedAt).count();
  recorder.Stop();
  serverZeros.Untap();
  played.Stop();

  ASSERT_EQ(next.Types(), (std::vector<int>{16, 8, 2}));
  EXPECT_EQ(next.Events().back().code, 0);
  const auto d = DecodeFile(next.OpenedPaths().front());
  ASSERT_TRUE(d.ok) << d.error;
  // From the resume to the stop, and that whole: the tone from the first
  // 10 ms block to the last, without a gap.
  EXPECT_NEAR(d.duration, resumedFor, 0.15);
  const auto [toneStart, toneEnd] = audio_test::LoudSpan(d.mono, d.rate);
  EXPECT_LE(toneStart, static_cast<size_t>(d.rate / 10)) << "the tone begins late";
  EXPECT_GE(toneEnd + d.rate / 10, d.mono.size()) << "the tone ends early";
  // A falter of what the sink played is not the recorder's, nor a run of
  // zeros the server handed over.
  const std::string quiet =
      audio_test::QuietBlocksBeside(played, d.mono, d.rate, toneStart, toneEnd, resumedAt).recorders;
  EXPECT_TRUE(audio_test::QuietBlocksAreServerLoss(quiet, serverZeros.Take())) << "quiet blocks at (s): " << quiet;
}

}  // namespace
