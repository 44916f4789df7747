// The recorder against the test PulseAudio daemon: mixing two sources at
// their volumes, pausing, splitting by time, its events and its failures.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <regex>
#include <thread>

#include <unistd.h>

#include "audio/OutputFile.h"
#include "audio/OutputRecorder.h"
#include "capture-host/DeliveryBatch.h"
#include "base/CodePage.h"
#include "support/audio/decoded_file_helper.h"
#include "support/audio/monitor_reference_helper.h"
#include "support/audio/pulse_tools_helper.h"
#include "recorder_events_helper.h"

namespace {

using namespace std::chrono_literals;
using audio_test::DecodeFile;
using audio_test::ToneAmplitude;

// A source that runs behind the clock (a monitor that follows another, a
// loaded machine): a 1000 Hz tone from `started` on, each 10 ms block
// handed to the recorder `lag` after the time it stands for, until stopped.
class LateToneSource {
 public:
  LateToneSource(COutputRecorder& recorder, std::chrono::steady_clock::time_point started,
                 std::chrono::milliseconds lag)
      : thread_([this, &recorder, started, lag] { Run(recorder, started, lag); }) {}
  ~LateToneSource() { Stop(); }
  void Stop() {
    done_ = true;
    if (thread_.joinable()) thread_.join();
  }

 private:
  void Run(COutputRecorder& recorder, std::chrono::steady_clock::time_point started, std::chrono::milliseconds lag) {
    constexpr int kRate = 44100, kFrames = kRate / 100;
    double phase = 0;
    for (int k = 0; !done_; ++k) {
      std::this_thread::sleep_until(started + lag + k * 10ms);
      std::vector<int16_t> samples(kFrames * 2);
      for (int i = 0; i < kFrames; ++i) {
        samples[2 * i] = samples[2 * i + 1] = static_cast<int16_t>(std::lround(std::sin(phase) * 12000));
        phase = std::fmod(phase + 2 * M_PI * 1000 / kRate, 2 * M_PI);
      }
      CAudioPacket packet(std::move(samples), 10, kFrames, 2, kRate, 1);
      recorder.OnCapture(packet);
    }
  }

  std::atomic<bool> done_{false};
  std::thread thread_;
};

class RecorderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(folder.path().empty());
    recorder.settings.output_dir = Utf8ToWide(folder.path());
    recorder.settings.output_format = 1;  // wav: exact samples to measure
    recorder.settings.output_device = 1;
    recorder.settings.output_call = &events;
  }

  // A second null sink whose monitor, remapped, is a microphone "testmic".
  void AddTestMicrophone() {
    feed = std::make_unique<audio_test::ScopedModule>(
        "module-null-sink sink_name=micfeed sink_properties=device.description=micfeed");
    mic = std::make_unique<audio_test::ScopedModule>(
        "module-remap-source master=micfeed.monitor source_name=testmic "
        "source_properties=device.description=testmic");
    ASSERT_TRUE(feed->Loaded() && mic->Loaded());
    recorder.settings.output_mic_name = L"testmic";
    recorder.settings.output_mic_id = L"testmic";
  }

  // Records the twin of the quiet sink `sinkName` (its description
  // `name`), which delivers nothing itself, into <name>.wav.
  void RecordQuietTwin(const std::string& name, const std::string& sinkName) {
    recorder.settings.output_speaker_name = Utf8ToWide(name);
    recorder.settings.output_speaker_id = Utf8ToWide(sinkName);
    recorder.settings.output_file = Utf8ToWide(folder.path() + "/" + name + ".wav");
  }

  // The recording holds the late source's tone for the 1.2 s up to the
  // stop, without a gap, however late the source handed it on.
  void ExpectToneUpToTheStop(const std::string& note = "") {
    const auto d = DecodeFile(WideToUtf8(recorder.settings.output_file));
    ASSERT_TRUE(d.ok) << d.error;
    const double toneSeconds = double(audio_test::LoudPart(d.mono, d.rate).size()) / d.rate;
    EXPECT_GT(toneSeconds, 1.1) << note;
    EXPECT_LT(toneSeconds, 1.35);
    EXPECT_EQ(audio_test::QuietBlocksInside(d.mono, d.rate), 0);
  }

  // Starts an mp3 recording into a file that is /dev/full, where every
  // write fails with "no space left"; its path in `path`.
  void StartIntoAFullDevice(std::string* path) {
    *path = folder.path() + "/full.mp3";
    ASSERT_EQ(symlink("/dev/full", path->c_str()), 0);
    recorder.settings.output_format = 0;
    recorder.settings.output_file = Utf8ToWide(*path);
    recorder.Start();
  }

  void TearDown() override {
    recorder.Stop();
    mic.reset();
    feed.reset();
  }

  audio_test::ScratchFolder folder;
  audio_test::EventLog events;
  COutputRecorder recorder;
  std::unique_ptr<audio_test::ScopedModule> feed, mic;
};

TEST_F(RecorderTest, BothSourcesAreMixedAtTheirVolumes) {
  AddTestMicrophone();
  audio_test::TonePlayer system("speakers", 1000, 0.4);
  audio_test::TonePlayer voice("micfeed", 300, 0.4);
  struct Case {
    double speakerVolume, micVolume;
  };
  for (const Case c : {Case{1.0, 0.5}, Case{1.0, 0.0}}) {
    SCOPED_TRACE(c.micVolume);
    recorder.settings.output_device = 2;
    recorder.settings.output_speaker_volume = c.speakerVolume;
    recorder.settings.output_mic_volume = c.micVolume;
    recorder.settings.output_file = Utf8ToWide(folder.path() + "/mix" + std::to_string(c.micVolume) + ".wav");
    recorder.Start();
    std::this_thread::sleep_for(3000ms);
    recorder.Stop();
    const auto d = DecodeFile(WideToUtf8(recorder.settings.output_file));
    ASSERT_TRUE(d.ok) << d.error;
    ASSERT_GT(d.duration, 2.5);
    // The last second, by when both devices deliver; each tone's level
    // where it played: a loaded machine's sound server may leave a short
    // gap in what one of the sinks played, which the recording holds too.
    const std::vector<short> middle(d.mono.end() - d.rate * 11 / 10, d.mono.end() - d.rate / 10);
    const double speakers = audio_test::MedianToneAmplitude(middle, d.rate, 1000);
    const double microphone = audio_test::MedianToneAmplitude(middle, d.rate, 300);
    EXPECT_GT(speakers, 2000);
    if (c.micVolume > 0) EXPECT_NEAR(microphone / speakers, c.micVolume / c.speakerVolume, 0.08);
    else EXPECT_LT(microphone, speakers * 0.01);
  }
}

// The moment a recording's time began: when its (last) source opened,
// inside Start. The audio a test hands on is counted from there, so a test
// that times its packets from after Start returned would put them later
// than the recorder does by as long as the rest of Start took, which on a
// loaded machine is more than a pause's slack.
std::chrono::steady_clock::time_point RecordingBegan(const COutputRecorder& recorder) {
  return std::chrono::steady_clock::now() - std::chrono::milliseconds(recorder.GetElapsedMs());
}

// A waveform's tap: when each packet came. A pause of more than 30 ms
// between two packets starts a new run of them.
struct TapRuns : IProcessCapture {
  std::mutex mutex;
  std::vector<std::chrono::steady_clock::time_point> arrivals;

  int OnCapture(CAudioPacket&) override {
    std::lock_guard<std::mutex> lock(mutex);
    arrivals.push_back(std::chrono::steady_clock::now());
    return 0;
  }
  // The sizes of the runs from `from` on (until `to`), in packets, the last
  // left out (the tap's removal, or what came next, may have cut it).
  std::vector<size_t> Runs(std::chrono::steady_clock::time_point from,
                           std::chrono::steady_clock::time_point to = std::chrono::steady_clock::time_point::max()) {
    std::lock_guard<std::mutex> lock(mutex);
    std::vector<size_t> sizes;
    for (size_t i = 0; i < arrivals.size(); ++i) {
      if (arrivals[i] < from || arrivals[i] >= to) continue;
      if (sizes.empty() || arrivals[i] - arrivals[i - 1] > 30ms) sizes.push_back(0);
      ++sizes.back();
    }
    if (!sizes.empty()) sizes.pop_back();
    return sizes;
  }
  // Packets that came from `from` until `to`.
  size_t Count(std::chrono::steady_clock::time_point from, std::chrono::steady_clock::time_point to) {
    std::lock_guard<std::mutex> lock(mutex);
    return static_cast<size_t>(
        std::count_if(arrivals.begin(), arrivals.end(), [&](auto t) { return t >= from && t < to; }));
  }
};

// A source nobody watches hands its audio to the recorder in long runs;
// once a waveform taps it, the audio comes a fragment at a time again, as
// the waveform shows it; while the waveform's window is off screen, in long
// runs again, every packet still reaching the tap.
TEST_F(RecorderTest, ATappedSourceHandsItsAudioOnAFragmentAtATime) {
  audio_test::TonePlayer system("speakers", 1000, 0.4);
  ASSERT_TRUE(system.Started());
  recorder.settings.output_file = Utf8ToWide(folder.path() + "/tapped.wav");
  recorder.Start();
  std::this_thread::sleep_for(1500ms);
  TapRuns tap;
  recorder.SetCaptureTap(1, &tap);
  const auto from = std::chrono::steady_clock::now() + 800ms;  // a long run under way ends as it began
  std::this_thread::sleep_for(3000ms);
  recorder.SetTapsLive(false);
  const auto unseenFrom = std::chrono::steady_clock::now() + 800ms;
  std::this_thread::sleep_for(3000ms);
  const auto unseenTo = std::chrono::steady_clock::now();
  recorder.SetTapsLive(true);
  recorder.SetCaptureTap(1, nullptr);
  recorder.Stop();

  auto describe = [](const std::vector<size_t>& runs) {
    std::string sizes;
    for (size_t r : runs) sizes += " " + std::to_string(r);
    return sizes;
  };
  auto median = [](std::vector<size_t> runs) {
    std::sort(runs.begin(), runs.end());
    return runs[runs.size() / 2];
  };
  const std::vector<size_t> live = tap.Runs(from, unseenFrom - 800ms), unseen = tap.Runs(unseenFrom, unseenTo);
  ASSERT_GE(live.size(), 8u) << "packets per run while tapped:" << describe(live);
  EXPECT_LE(median(live), 13u) << "packets per run while tapped:" << describe(live);
  ASSERT_GE(unseen.size(), 3u) << "packets per run while tapped, off screen:" << describe(unseen);
  EXPECT_GE(median(unseen), 25u) << "packets per run while tapped, off screen:" << describe(unseen);
  // No packet is held back for good: the time off screen is all there.
  EXPECT_GE(tap.Count(unseenFrom - 800ms, unseenTo), 240u);
}

// A waveform's tap that counts, per source, the audio handed to it and the
// deliveries it came in: a capture worker hands on what it took at one wake
// in one delivery batch.
class TapDeliveries : public IProcessCapture {
 public:
  int OnCapture(CAudioPacket& packet) override {
    if (packet.tag < 0 || packet.tag > 1 || packet.rate <= 0) return 0;
    audioUs_[packet.tag] += int64_t{packet.frames} * 1000000 / packet.rate;
    capture_host::AfterDelivery(&TapDeliveries::DeliveryEnded, &ended_[packet.tag]);
    return 0;
  }
  int64_t AudioUs(int key) const { return audioUs_[key].load(); }
  int Deliveries(int key) const { return deliveries_[key].load(); }
  // Waits until source `key` has handed on `us` microseconds of audio.
  bool WaitForAudio(int key, int64_t us, std::chrono::seconds limit = 15s) const {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (AudioUs(key) < us)
      if (std::chrono::steady_clock::now() > deadline) return false;
      else std::this_thread::sleep_for(5ms);
    return true;
  }

 private:
  struct Ended {
    std::atomic<int>* count;
  };
  static void DeliveryEnded(void* ended) { ++*static_cast<Ended*>(ended)->count; }
  std::atomic<int64_t> audioUs_[2] = {};
  std::atomic<int> deliveries_[2] = {};
  Ended ended_[2] = {{&deliveries_[0]}, {&deliveries_[1]}};
};

// Both sources watched by a waveform, which sees each fragment as it comes:
// the recorder's worker is still woken about once per 300 ms run of each
// source, as when nobody watches, not once per fragment.
TEST_F(RecorderTest, WatchedSourcesWakeTheWorkerOncePerRunNotPerFragment) {
  AddTestMicrophone();
  audio_test::TonePlayer system("speakers", 1000, 0.4);
  audio_test::TonePlayer voice("micfeed", 300, 0.4);
  ASSERT_TRUE(system.Started() && voice.Started());
  recorder.settings.output_device = 2;
  recorder.settings.output_file = Utf8ToWide(folder.path() + "/watched.wav");
  TapDeliveries tap;
  recorder.SetCaptureTap(0, &tap);
  recorder.SetCaptureTap(1, &tap);
  recorder.Start();
  // Past the start, its tap change and the streams' first fragments.
  ASSERT_TRUE(tap.WaitForAudio(0, 800000) && tap.WaitForAudio(1, 800000)) << "a source delivered nothing";
  const uint64_t wakesBefore = recorder.WorkerWakes();
  const int64_t audioBefore[2] = {tap.AudioUs(0), tap.AudioUs(1)};
  const int deliveriesBefore[2] = {tap.Deliveries(0), tap.Deliveries(1)};
  ASSERT_TRUE(tap.WaitForAudio(0, audioBefore[0] + 3000000) && tap.WaitForAudio(1, audioBefore[1] + 3000000));
  const uint64_t wakes = recorder.WorkerWakes() - wakesBefore;
  double runs[2];
  int deliveries[2];
  for (int key = 0; key < 2; ++key) {
    runs[key] = double(tap.AudioUs(key) - audioBefore[key]) / 300000;
    deliveries[key] = tap.Deliveries(key) - deliveriesBefore[key];
  }
  recorder.SetCaptureTap(0, nullptr);
  recorder.SetCaptureTap(1, nullptr);
  recorder.Stop();

  // A wake per fragment would be three per run.
  EXPECT_LE(double(wakes), 1.5 * (runs[0] + runs[1]) + 3)
      << wakes << " wakes for " << runs[0] << " + " << runs[1] << " runs of audio";
  for (int key = 0; key < 2; ++key)
    EXPECT_GE(deliveries[key], 2 * runs[key])
        << "source " << key << ": the tap got " << deliveries[key] << " deliveries in " << runs[key] << " runs";
  const auto d = DecodeFile(WideToUtf8(recorder.settings.output_file));
  ASSERT_TRUE(d.ok) << d.error;
  EXPECT_GT(d.duration, 3.5);
}

// A stop soon after the start, while a watched source has handed on a
// fragment or two since its last whole run and the worker has not been
// woken for them: the audio up to the stop is in the file all the same.
TEST_F(RecorderTest, AStopBetweenAWatchedSourcesRunsKeepsItsAudio) {
  audio_test::TonePlayer system("speakers", 1000, 0.4);
  ASSERT_TRUE(system.Started());
  recorder.settings.output_file = Utf8ToWide(folder.path() + "/soon.wav");
  TapDeliveries tap;
  recorder.SetCaptureTap(1, &tap);
  using Clock = std::chrono::steady_clock;
  const auto beforeStart = Clock::now();
  recorder.Start();
  const auto started = Clock::now();  // the device opened before this
  // A run and a fragment or two: the run woke the worker, the rest waits.
  ASSERT_TRUE(tap.WaitForAudio(1, 450000)) << "the source delivered too little";
  const auto beforeStop = Clock::now();  // the stop's moment falls after this
  recorder.Stop();
  const auto stopped = Clock::now();
  recorder.SetCaptureTap(1, nullptr);

  ASSERT_TRUE(events.WaitFor(2, 1s));
  const auto d = DecodeFile(WideToUtf8(recorder.settings.output_file));
  ASSERT_TRUE(d.ok) << d.error;
  // From the device's opening to the stop's moment: no less than from the
  // start's return to the stop's call, a block's rounding aside.
  const double least = std::chrono::duration<double>(beforeStop - started).count() - 0.015;
  EXPECT_GE(d.duration, least) << "audio captured before the stop is missing";
  EXPECT_LE(d.duration, std::chrono::duration<double>(stopped - beforeStart).count());
  EXPECT_GT(double(audio_test::LoudPart(d.mono, d.rate).size()) / d.rate, d.duration - 0.05)
      << "of " << d.duration << " s, the tone is not all there";
}

// A pause between a watched source's runs: what was queued up to it goes
// to the file while paused, not only at the resume.
TEST_F(RecorderTest, APauseBetweenAWatchedSourcesRunsWritesItsAudio) {
  audio_test::TonePlayer system("speakers", 1000, 0.4);
  ASSERT_TRUE(system.Started());
  recorder.settings.output_file = Utf8ToWide(folder.path() + "/paused.wav");
  TapDeliveries tap;
  recorder.SetCaptureTap(1, &tap);
  recorder.Start();
  ASSERT_TRUE(tap.WaitForAudio(1, 450000)) << "the source delivered too little";
  recorder.Pause();
  const int64_t pausedAt = recorder.GetElapsedMs();
  // The source's audio goes on coming while paused, all of it cut.
  const int64_t tapped = tap.AudioUs(1);
  ASSERT_TRUE(tap.WaitForAudio(1, tapped + 300000));
  const auto deadline = std::chrono::steady_clock::now() + 5s;
  while (recorder.GetWrittenMs() < pausedAt - 50 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(5ms);
  EXPECT_GE(recorder.GetWrittenMs(), pausedAt - 50) << "paused at " << pausedAt << " ms";
  recorder.Stop();
  recorder.SetCaptureTap(1, nullptr);
}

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

TEST_F(RecorderTest, SplitByTimeGivesConsecutiveFilesOfTheSplitLength) {
  audio_test::TonePlayer tone("speakers", 1000, 0.4);
  recorder.settings.output_format = 0;
  recorder.settings.output_quality = 128;
  recorder.settings.output_open_split = true;
  recorder.settings.output_split_time = 1000;
  recorder.Start();
  std::this_thread::sleep_for(3600ms);
  const int64_t elapsed = recorder.GetElapsedMs();
  recorder.Stop();
  EXPECT_GT(elapsed, 3000);  // runs on across files

  const std::vector<COutputCallInfo> all = events.Events();
  const std::vector<int> types = events.Types();
  ASSERT_GE(types.size(), 8u);
  EXPECT_EQ(types.front(), 16);
  for (size_t i = 1; i + 2 < types.size(); i += 2) {
    EXPECT_EQ(types[i], 8) << i;
    EXPECT_EQ(types[i + 1], 16) << i;
    EXPECT_EQ(all[i].path, all[i - 1].path);  // closes the file opened before
    EXPECT_NE(all[i + 1].path, all[i].path);
  }
  EXPECT_EQ(types[types.size() - 2], 8);
  EXPECT_EQ(types.back(), 2);
  EXPECT_EQ(all.back().code, 0);

  const std::vector<std::string> files = folder.Files();
  ASSERT_EQ(files.size(), (types.size() - 1) / 2);
  for (size_t i = 0; i < files.size(); ++i) {
    EXPECT_TRUE(std::regex_search(files[i], std::regex(R"(__\d\d-\d\d-\d\d-\d{4}\.mp3$)")));
    const auto d = DecodeFile(files[i]);
    ASSERT_TRUE(d.ok) << files[i];
    if (i + 1 < files.size()) {
      EXPECT_NEAR(d.duration, 1.0, 0.06) << files[i];
    }
  }
}

TEST_F(RecorderTest, AMissingMicrophoneRecordsTheSystemSoundAlone) {
  audio_test::TonePlayer tone("speakers", 1000, 0.4);
  recorder.settings.output_device = 2;
  recorder.settings.output_mic_name = L"no such microphone";
  recorder.settings.output_mic_id = L"nowhere";
  recorder.Start();
  std::this_thread::sleep_for(2500ms);
  recorder.Stop();
  ASSERT_EQ(events.Types(), (std::vector<int>{16, 8, 2}));
  const auto d = DecodeFile(WideToUtf8(events.Events().back().path));
  ASSERT_TRUE(d.ok);
  EXPECT_GT(d.duration, 0.8);
  // The pitch where the tone played without a falter.
  const std::vector<short> steady = audio_test::LongestLoudRun(d.mono, d.rate);
  ASSERT_GT(steady.size(), size_t(d.rate / 4));
  EXPECT_NEAR(audio_test::DominantFrequency(steady, d.rate, 800, 1200), 1000, 6);
}

TEST_F(RecorderTest, NoSourceAtAllEndsAtOnceWithAnError) {
  recorder.settings.output_device = 0;
  recorder.settings.output_mic_name = L"";
  recorder.Start();
  ASSERT_TRUE(events.WaitFor(2, 5s));
  const auto all = events.Events();
  ASSERT_EQ(all.size(), 1u);
  EXPECT_EQ(all[0].code, kOutputNoStream);
  EXPECT_EQ(all[0].text, kTextNoSource);
  EXPECT_TRUE(all[0].path.empty());
  EXPECT_TRUE(folder.Files().empty());
  EXPECT_EQ(recorder.GetState(), 0u);
}

TEST_F(RecorderTest, AFirstFileThatCannotBeOpenedEndsTheRecording) {
  recorder.settings.output_file = Utf8ToWide(folder.path() + "/take.xyz");
  recorder.Start();
  ASSERT_TRUE(events.WaitFor(2, 5s));
  const auto all = events.Events();
  ASSERT_EQ(events.Types(), (std::vector<int>{16, 2}));
  EXPECT_EQ(all[0].code, kOutputNoContainer);
  EXPECT_EQ(all[1].code, kOutputNoContainer);
  EXPECT_EQ(all[1].text, L"无法创建文件格式。");
  EXPECT_TRUE(all[1].path.empty());
  EXPECT_TRUE(folder.Files().empty());
}

TEST_F(RecorderTest, AFailedWriteEndsTheRecordingWithAnErrorNotSuccess) {
  audio_test::TonePlayer tone("speakers", 1000, 0.4);
  std::string full;
  ASSERT_NO_FATAL_FAILURE(StartIntoAFullDevice(&full));
  ASSERT_TRUE(events.WaitFor(2, 10s)) << "the recording did not end by itself";
  const auto all = events.Events();
  ASSERT_EQ(events.Types(), (std::vector<int>{16, 8, 2}));
  EXPECT_EQ(all[0].code, 0);
  EXPECT_EQ(all[2].code, kOutputDiskFull);  // the device answers "no space left"
  EXPECT_EQ(all[2].text, L"磁盘空间不足。");
  EXPECT_EQ(all[2].path, Utf8ToWide(full));
}

// A recording that ended by itself has closed its sources: what follows
// (the stop that joins its worker, the next start) does not wait for audio
// from devices that are gone, which took the catch-up time, over 3 s.
TEST_F(RecorderTest, AfterAFailedRecordingTheNextStopAndStartArePrompt) {
  audio_test::TonePlayer tone("speakers", 1000, 0.4);
  std::string full;
  ASSERT_NO_FATAL_FAILURE(StartIntoAFullDevice(&full));
  ASSERT_TRUE(events.WaitFor(2, 10s)) << "the recording did not end by itself";
  ASSERT_NE(events.Events().back().code, 0);

  // Joining a finished worker takes no time; a loaded machine may still
  // hold the thread back a little.
  auto began = std::chrono::steady_clock::now();
  recorder.Stop();
  EXPECT_LT(std::chrono::steady_clock::now() - began, 1500ms);

  recorder.settings.output_format = 1;
  recorder.settings.output_file = Utf8ToWide(folder.path() + "/next.wav");
  began = std::chrono::steady_clock::now();
  recorder.Start();
  // Opening the device on a loaded machine takes up to a second or so.
  EXPECT_LT(std::chrono::steady_clock::now() - began, 2500ms);
  std::this_thread::sleep_for(1000ms);
  recorder.Stop();
  const auto d = DecodeFile(WideToUtf8(recorder.settings.output_file));
  ASSERT_TRUE(d.ok) << d.error;
  EXPECT_GT(d.duration, 0.7);
}

// The output folder removed while it records: the recording ends with the
// error the user is shown, and the file it was writing, which had lost its
// name with the folder, is put back where it was, whole.
TEST_F(RecorderTest, AnOutputFolderRemovedWhileRecordingEndsItAndTheFileIsPutBack) {
  audio_test::TonePlayer tone("speakers", 1000, 0.4);
  for (const int format : {1, 5}) {  // wav, m4a
    SCOPED_TRACE(format);
    audio_test::EventLog log;
    const std::string output = folder.path() + "/removed" + std::to_string(format);
    recorder.settings.output_format = format;
    recorder.settings.output_dir = Utf8ToWide(output);
    recorder.settings.output_call = &log;
    recorder.Start();
    ASSERT_TRUE(log.WaitFor(16, 5s));
    ASSERT_TRUE(audio_test::WaitUntil([&] { return recorder.GetElapsedMs() >= 1500; }, 10s));
    std::filesystem::remove_all(output);
    ASSERT_TRUE(log.WaitFor(2, 10s)) << "the recording went on into a file without a name";
    recorder.Stop();

    const auto all = log.Events();
    ASSERT_EQ(log.Types(), (std::vector<int>{16, 8, 2}));
    EXPECT_EQ(all[1].code, 0);
    EXPECT_EQ(all[2].code, kOutputFolderRemoved);
    EXPECT_EQ(all[2].text, L"输出目录已被删除，录制已停止。");
    const auto d = DecodeFile(WideToUtf8(all[1].path));
    ASSERT_TRUE(d.ok) << d.error;
    EXPECT_GT(d.duration, 1.3);
  }
}

TEST_F(RecorderTest, EndReportGoesToTheRecordingsOwnListener) {
  HANDLE done = CreateSemaphoreW(nullptr, 0, 1, nullptr);
  recorder.settings.output_done = done;
  recorder.Start();
  std::this_thread::sleep_for(500ms);
  audio_test::EventLog next;
  recorder.settings.output_call = &next;  // the controller prepares the next one
  recorder.settings.output_done = nullptr;
  recorder.Stop();
  ASSERT_EQ(events.Types(), (std::vector<int>{16, 8, 2}));
  EXPECT_TRUE(next.Events().empty());
  EXPECT_EQ(events.Events().back().semaphore, done);
  CloseHandle(done);
}

TEST_F(RecorderTest, StartingAgainEndsTheFirstRecordingFirst) {
  recorder.Start();
  std::this_thread::sleep_for(500ms);
  recorder.Start();
  std::this_thread::sleep_for(500ms);
  recorder.Stop();
  ASSERT_EQ(events.Types(), (std::vector<int>{16, 8, 2, 16, 8, 2}));
  EXPECT_EQ(folder.Files().size(), 2u);
  recorder.Stop();  // a second stop does nothing
  EXPECT_EQ(events.Types().size(), 6u);
}

// A source that runs behind the clock (a monitor that follows another, a
// loaded machine): what it captured up to the stop reaches the file to its
// last block, however late it hands it on, as long as it keeps delivering;
// the stop waits for it off the caller's thread. (Its first audio comes
// before the stop: one that has brought nothing by then is a quiet device.)
TEST_F(RecorderTest, AStopWaitsForASourceThatHandsItsAudioOnLateAsLongAsItDelivers) {
  if (audio_test::ServerIsPipeWire()) GTEST_SKIP() << audio_test::kNotQuietFromTheStart;
  for (const std::chrono::milliseconds lag : {80ms, 700ms, 1100ms}) {
    SCOPED_TRACE("handed on " + std::to_string(lag.count()) + " ms late");
    audio_test::QuietSink quiet("behind_sink", "behind");  // its twin opens and delivers nothing itself
    ASSERT_TRUE(quiet.Loaded());
    RecordQuietTwin("behind", "behind_sink");
    recorder.Start();
    const auto started = RecordingBegan(recorder);

    LateToneSource source(recorder, started, lag);
    std::this_thread::sleep_until(started + 1200ms);
    const double stopAt = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    recorder.Stop();
    source.Stop();

    ASSERT_TRUE(events.WaitFor(2, 1s));
    ExpectToneUpToTheStop();
    const auto d = DecodeFile(WideToUtf8(recorder.settings.output_file));
    ASSERT_TRUE(d.ok) << d.error;
    EXPECT_NEAR(d.duration, stopAt, 0.1) << "the file runs to the stop";
    recorder.Stop();
    std::remove(WideToUtf8(recorder.settings.output_file).c_str());
  }
}

// A stop in the background returns at once, though a source hands its
// audio on a second late: the stop falls at the moment of the call, and
// the end, reported once that audio is in, holds it. A start meanwhile
// begins once that stop's work is done, whose events come first.
TEST_F(RecorderTest, AStopInTheBackgroundKeepsItsMomentAndWaitsForASourceFarBehind) {
  if (audio_test::ServerIsPipeWire()) GTEST_SKIP() << audio_test::kNotQuietFromTheStart;
  audio_test::QuietSink quiet("later_sink", "later");  // its twin opens and delivers nothing itself
  ASSERT_TRUE(quiet.Loaded());
  const CArgOutput usual = recorder.settings;
  RecordQuietTwin("later", "later_sink");
  recorder.Start();
  const auto started = RecordingBegan(recorder);

  // Each block handed on a second after the time it stands for.
  LateToneSource source(recorder, started, 1000ms);
  std::this_thread::sleep_until(started + 1200ms);
  const double stopAt = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  recorder.StopInBackground();
  recorder.StopInBackground();  // a second request while it runs does nothing
  EXPECT_TRUE(recorder.StopUnderWay()) << "the stop's wait for the late source ran on the caller's thread";
  ASSERT_TRUE(events.WaitFor(2, 10s));
  source.Stop();
  EXPECT_FALSE(recorder.StopUnderWay());
  EXPECT_EQ(events.Types(), (std::vector<int>{16, 8, 2}));
  ExpectToneUpToTheStop();
  {
    const auto d = DecodeFile(WideToUtf8(recorder.settings.output_file));
    ASSERT_TRUE(d.ok) << d.error;
    EXPECT_NEAR(d.duration, stopAt, 0.1) << "the file runs to the stop";
  }

  // Stopped in the background and started again at once: the first
  // recording ends whole before the second begins.
  recorder.settings = usual;
  audio_test::TonePlayer tone("speakers", 1000, 0.4);
  recorder.Start();
  std::this_thread::sleep_for(1500ms);
  recorder.StopInBackground();
  recorder.Start();
  std::this_thread::sleep_for(1000ms);
  recorder.Stop();
  EXPECT_EQ(events.Types(), (std::vector<int>{16, 8, 2, 16, 8, 2, 16, 8, 2}));
  for (const std::string& path : events.OpenedPaths()) {
    const auto file = DecodeFile(path);
    EXPECT_TRUE(file.ok) << path << ": " << file.error;
  }
}

// A listener that holds the recorder's worker in the file-closed event
// until it is let go: a stop's work that takes as long as the test wants.
class HeldAtClose : public audio_test::EventLog {
 public:
  int OnOutput(COutputCallInfo* info) override {
    const int result = audio_test::EventLog::OnOutput(info);
    if (info->type == COutputCallInfo::kFileClosed) {
      std::unique_lock<std::mutex> lock(mutex_);
      held_ = true;
      changed_.notify_all();
      changed_.wait(lock, [this] { return released_; });
    }
    return result;
  }
  bool WaitUntilHeld() {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, 10s, [this] { return held_; });
  }
  void Release() {
    std::lock_guard<std::mutex> lock(mutex_);
    released_ = true;
    changed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool held_ = false, released_ = false;
};

// A start while the last stop's work still runs returns at once (the
// window that asks goes on painting): the recording begins, with the
// settings of the start, when that work is done; a stop before then calls
// it off, and a stop after it ends it as any other.
TEST_F(RecorderTest, AStartDuringAStopsWorkReturnsAtOnceAndBeginsWhenTheWorkIsDone) {
  audio_test::TonePlayer tone("speakers", 1000, 0.4);
  HeldAtClose held;
  recorder.settings.output_call = &held;
  recorder.Start();
  std::this_thread::sleep_for(800ms);
  recorder.StopInBackground();
  ASSERT_TRUE(held.WaitUntilHeld()) << "the first file was not closed";

  // The stop's work cannot end while the listener holds it: a start that
  // waited for it would never return.
  recorder.settings.output_call = &events;
  std::atomic<bool> returned{false};
  std::thread starting([&] {
    recorder.Start();
    returned = true;
  });
  const auto limit = std::chrono::steady_clock::now() + 3s;
  while (!returned && std::chrono::steady_clock::now() < limit) std::this_thread::sleep_for(5ms);
  EXPECT_TRUE(returned.load()) << "the start waited for the stop's work";
  EXPECT_TRUE(recorder.StartPending());
  EXPECT_TRUE(recorder.GetState() & kRecorderRecording) << "the start shows as a recording";
  EXPECT_FALSE(recorder.StopUnderWay());
  EXPECT_TRUE(events.Types().empty()) << "the next recording began before the last one ended";

  held.Release();
  starting.join();
  ASSERT_TRUE(events.WaitFor(16, 5s)) << "the next recording did not begin once the stop's work was done";
  EXPECT_FALSE(recorder.StartPending());
  EXPECT_EQ(held.Types(), (std::vector<int>{16, 8, 2}));
  std::this_thread::sleep_for(800ms);
  recorder.Stop();
  ASSERT_EQ(events.Types(), (std::vector<int>{16, 8, 2}));
  const auto d = DecodeFile(events.OpenedPaths().front());
  ASSERT_TRUE(d.ok) << d.error;
  EXPECT_GT(d.duration, 0.6);

  // Called off by a stop before the last stop's work is done: nothing is
  // recorded.
  HeldAtClose again;
  recorder.settings.output_call = &again;
  recorder.Start();
  std::this_thread::sleep_for(500ms);
  recorder.StopInBackground();
  ASSERT_TRUE(again.WaitUntilHeld());
  audio_test::EventLog none;
  recorder.settings.output_call = &none;
  recorder.Start();
  EXPECT_TRUE(recorder.StartPending());
  recorder.StopInBackground();
  EXPECT_FALSE(recorder.StartPending());
  EXPECT_TRUE(recorder.StopUnderWay()) << "only the last stop's work is left";
  again.Release();
  recorder.Stop();
  EXPECT_EQ(again.Types(), (std::vector<int>{16, 8, 2}));
  EXPECT_TRUE(none.Types().empty()) << "a start called off still recorded";
}

// Three seconds handed to the recorder reach the file to their last sample
// in every format: the part of a frame left over at the stop is encoded
// too, filled up with silence where the encoder takes no short frame. The
// sink is quiet, so its twin delivers nothing itself and the three seconds
// are all the recording has.
TEST_F(RecorderTest, TheLastPartOfAFrameBeforeTheStopIsKeptInEveryFormat) {
  // On PipeWire the twin may deliver audio of its own before its links are
  // cut: the three seconds are then not all the recording has.
  if (audio_test::ServerIsPipeWire()) GTEST_SKIP() << audio_test::kNotQuietFromTheStart;
  audio_test::QuietSink quiet("still_sink", "still");
  ASSERT_TRUE(quiet.Loaded());
  recorder.settings.output_speaker_name = L"still";
  recorder.settings.output_speaker_id = L"still_sink";
  struct Case {
    int format;
    double quality;
    int rate;
    double slack;  // seconds of the tone a codec may blur at its ends
  };
  const Case cases[] = {
      {0, 128, 44100, 0.004}, {1, 0, 44100, 0.004},   {2, 6, 44100, 0.004},   {3, 8, 44100, 0.004},
      {4, 128, 44100, 0.004}, {5, 128, 44100, 0.004}, {6, 128, 44100, 0.004}, {7, 192, 44100, 0.004},
      {8, 12.2, 8000, 0.012},  // a speech codec builds a tone up over its first 10 ms
      {9, 128, 44100, 0.004},
  };
  constexpr int kRate = 44100, kFrames = kRate / 100;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    audio_test::ScratchFolder out;
    audio_test::EventLog log;
    recorder.settings.output_dir = Utf8ToWide(out.path());
    recorder.settings.output_format = c.format;
    recorder.settings.output_quality = c.quality;
    recorder.settings.output_samplerate = c.rate;
    recorder.settings.output_call = &log;
    recorder.Start();
    ASSERT_TRUE(log.WaitFor(16, 5s)) << "no file opened";
    for (int k = 0; k < 300; ++k) {
      std::vector<int16_t> samples(kFrames * 2);
      for (int i = 0; i < kFrames; ++i)
        samples[2 * i] = samples[2 * i + 1] =
            static_cast<int16_t>(std::lround(16000 * std::sin(2 * M_PI * 1000 * (k * kFrames + i) / kRate)));
      CAudioPacket packet(std::move(samples), 10, kFrames, 2, kRate, 1);
      recorder.OnCapture(packet);
    }
    std::this_thread::sleep_for(300ms);
    recorder.Stop();
    ASSERT_TRUE(log.WaitFor(2, 5s));
    const std::vector<std::string> files = out.Files();
    ASSERT_EQ(files.size(), 1u);
    const auto d = DecodeFile(files[0]);
    ASSERT_TRUE(d.ok) << d.error;
    ASSERT_EQ(d.rate, c.rate);
    long first = -1, last = -1;
    for (size_t i = 0; i < d.mono.size(); ++i) {
      if (std::abs(d.mono[i]) > 1500) {
        if (first < 0) first = static_cast<long>(i);
        last = static_cast<long>(i);
      }
    }
    EXPECT_GE(d.duration, 3.0 - c.slack);
    EXPECT_GE(last - first, (3.0 - c.slack) * c.rate) << "the tone from " << first << " to " << last;
  }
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

// A device that stays open and delivers nothing: the silence standing in
// for it is held back in case its audio comes late, and a stop, once it has
// waited for that audio, hands the held silence on, so the file still runs
// up to the stop.
TEST_F(RecorderTest, AStopHandsOnTheSilenceHeldForASilentDevice) {
  audio_test::QuietSink quiet("mute_sink", "mute");  // its twin opens and delivers nothing
  ASSERT_TRUE(quiet.Loaded());
  recorder.settings.output_speaker_name = L"mute";
  recorder.settings.output_speaker_id = L"mute_sink";
  recorder.settings.output_file = Utf8ToWide(folder.path() + "/mute.wav");
  recorder.Start();
  const auto started = RecordingBegan(recorder);
  std::this_thread::sleep_for(4000ms);
  const double untilStop = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  recorder.Stop();
  ASSERT_TRUE(events.WaitFor(2, 1s));
  EXPECT_EQ(events.Events().back().code, 0);
  const auto d = DecodeFile(WideToUtf8(recorder.settings.output_file));
  ASSERT_TRUE(d.ok) << d.error;
  // Without the held silence the file would end where the hold began,
  // 3.5 s short of the stop.
  EXPECT_NEAR(d.duration, untilStop, 0.15);
  EXPECT_LT(audio_test::Rms(d.mono), 1.0);
}

TEST_F(RecorderTest, VolumeChangesApplyWhileRecording) {
  audio_test::TonePlayer player("speakers", 1000, 0.4);
  recorder.Start();
  std::this_thread::sleep_for(1500ms);
  recorder.SetVolume(1, 0.25f);
  std::this_thread::sleep_for(1200ms);
  recorder.Stop();
  const auto d = DecodeFile(WideToUtf8(events.Events().back().path));
  ASSERT_TRUE(d.ok);
  // The loudest tenth of a second is from before the change, the last
  // half second from after it (its level where the tone played: a loaded
  // machine may leave a short gap in what the sink played).
  const std::vector<short> tone = audio_test::LoudPart(d.mono, d.rate);
  ASSERT_GT(tone.size(), size_t(d.rate));
  double before = 0;
  for (size_t at = 0; at + d.rate / 10 <= tone.size(); at += d.rate / 10)
    before = std::max(
        before, ToneAmplitude(std::vector<short>(tone.begin() + at, tone.begin() + at + d.rate / 10), d.rate, 1000));
  const std::vector<short> after(tone.end() - d.rate / 2, tone.end() - d.rate / 20);
  const double ratio = audio_test::MedianToneAmplitude(after, d.rate, 1000, 0.05) / before;
  EXPECT_NEAR(ratio, 63.0 / 255.0, 0.03);  // int(0.25 x 255) over int(1.0 x 255)
}

}  // namespace
