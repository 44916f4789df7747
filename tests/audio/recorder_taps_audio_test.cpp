// A waveform's tap on the recorder's sources: how the audio reaches it
// (a fragment at a time or in long runs), how often the worker wakes, and
// a stop or a pause between a watched source's runs.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "capture-host/DeliveryBatch.h"
#include "audio/OutputRecorder.h"
#include "base/CodePage.h"
#include "support/audio/decoded_file_helper.h"
#include "support/audio/pulse_tools_helper.h"
#include "arrival_runs_helper.h"
#include "recorder_fixture_helper.h"

namespace {

using namespace std::chrono_literals;
using audio_test::DecodeFile;
using audio_test::DescribeRuns;
using audio_test::MedianRun;
using audio_test::RecorderTest;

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
    return audio_test::ArrivalRuns(arrivals, from, to);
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

  const std::vector<size_t> live = tap.Runs(from, unseenFrom - 800ms), unseen = tap.Runs(unseenFrom, unseenTo);
  ASSERT_GE(live.size(), 8u) << "packets per run while tapped:" << DescribeRuns(live);
  EXPECT_LE(MedianRun(live), 13u) << "packets per run while tapped:" << DescribeRuns(live);
  ASSERT_GE(unseen.size(), 3u) << "packets per run while tapped, off screen:" << DescribeRuns(unseen);
  EXPECT_GE(MedianRun(unseen), 25u) << "packets per run while tapped, off screen:" << DescribeRuns(unseen);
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
  // Each window of 3 s of both sources' audio is held to the bound. Only a
  // window whose fragments came apart (two deliveries or more a run) can
  // tell a wake per run from one per fragment: a loaded machine's late
  // rounds can bunch them, and then another window is looked at.
  bool told = false;
  std::string bunched;
  for (int window = 0; window < 5 && !told; ++window) {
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
    // A wake per fragment would be three per run.
    EXPECT_LE(double(wakes), 1.5 * (runs[0] + runs[1]) + 3)
        << wakes << " wakes for " << runs[0] << " + " << runs[1] << " runs of audio";
    told = deliveries[0] >= 2 * runs[0] && deliveries[1] >= 2 * runs[1];
    bunched += " " + std::to_string(deliveries[0]) + "+" + std::to_string(deliveries[1]) + " deliveries in " +
               std::to_string(runs[0]) + "+" + std::to_string(runs[1]) + " runs;";
  }
  recorder.SetCaptureTap(0, nullptr);
  recorder.SetCaptureTap(1, nullptr);
  recorder.Stop();

  const auto d = DecodeFile(WideToUtf8(recorder.settings.output_file));
  ASSERT_TRUE(d.ok) << d.error;
  EXPECT_GT(d.duration, 3.5);
  if (!told)
    GTEST_SKIP() << "the fragments came bunched in every window, so a wake per run could not be told "
                    "from one per fragment:"
                 << bunched;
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

}  // namespace
