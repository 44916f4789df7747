// The capture host against the test PulseAudio daemon: its device list, its
// streams and the failures a caller must see.
#include "capture-host/CaptureHost.h"
#include "capture-host/DeliveryBatch.h"
#include "support/audio/monitor_reference_helper.h"
#include "support/audio/decoded_file_helper.h"
#include "support/audio/pulse_tools_helper.h"
#include "arrival_runs_helper.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace capture_host;
using namespace audio_test;
using namespace std::chrono_literals;

namespace {

struct Collector {
  std::mutex mutex;
  std::vector<short> samples;
  std::vector<unsigned long> blockFrames;
  int channels = 0;

  static int Callback(const short* input, unsigned long frames, int64_t, void* user) {
    auto* c = static_cast<Collector*>(user);
    std::lock_guard<std::mutex> lock(c->mutex);
    c->blockFrames.push_back(frames);
    c->samples.insert(c->samples.end(), input, input + frames * c->channels);
    return Continue;
  }
  size_t Blocks() {
    std::lock_guard<std::mutex> lock(mutex);
    return blockFrames.size();
  }
};

int FindDevice(const DeviceList& list, const std::string& id, bool loopback) {
  for (size_t i = 0; i < list.devices.size(); ++i)
    if (list.devices[i].id == id && list.devices[i].loopback == loopback) return int(i);
  return -1;
}

class CaptureHostTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(Initialize(), NoError) << "no PulseAudio server for the test"; }
  void TearDown() override { Terminate(); }

  DeviceList List() {
    DeviceList list;
    EXPECT_EQ(ListDevices(list), NoError);
    return list;
  }

  // Records from `device` at its own format until `blocks` blocks have
  // come. A null sink or a virtual source may hold its first audio back for
  // up to its default latency (2 s) before it follows the 10 ms asked for,
  // hence the generous limit.
  void Capture(const DeviceInfo& device, Collector& c, size_t blocks) {
    c.channels = device.maxInputChannels;
    Stream* stream = nullptr;
    ASSERT_EQ(OpenInputStream(&stream, device, c.channels, device.defaultSampleRate, 0, &Collector::Callback, &c),
              NoError);
    ASSERT_EQ(StartStream(stream), NoError);
    auto limit = std::chrono::steady_clock::now() + 10s;
    while (c.Blocks() < blocks && std::chrono::steady_clock::now() < limit) std::this_thread::sleep_for(20ms);
    EXPECT_EQ(StopStream(stream), NoError);
    EXPECT_EQ(CloseStream(stream), NoError);
  }

  // The captured tone: every block one hundredth of a second, the
  // frequency and the level of a sine of amplitude 0.5 recognisable.
  // With `played` (what the sink really played, captured beside it, and
  // `ended`, when the capture stopped), a quiet 10 ms block in the tail is
  // the tone player's when the sink's own output faltered within a second
  // of it (a player starved on a loaded machine runs dry), and is left out
  // of the measure; any other quiet block is the capture's and fails.
  void ExpectTone(const DeviceInfo& device, Collector& c, double frequency, const MonitorReference* played = nullptr,
                  std::chrono::steady_clock::time_point ended = {}) {
    const unsigned long expected = static_cast<unsigned long>(device.defaultSampleRate) / 100;
    ASSERT_GE(c.blockFrames.size(), 150u);
    for (unsigned long f : c.blockFrames) ASSERT_EQ(f, expected);
    std::vector<short> mono = Channel(c.samples, c.channels, 0);
    // The last half second: the tone was playing well before capture began.
    std::vector<short> tail(mono.end() - static_cast<long>(device.defaultSampleRate / 2), mono.end());
    if (played) {
      const std::vector<MonitorReference::Clock::time_point> faltered = played->QuietBlocks(1000, 0);
      std::vector<short> loud;
      std::string quiet, explained;
      const size_t block = expected;
      for (size_t at = 0; at + block <= tail.size(); at += block) {
        const std::vector<short> part(tail.begin() + at, tail.begin() + at + block);
        if (Rms(part) >= 1000) {
          loud.insert(loud.end(), part.begin(), part.end());
          continue;
        }
        const auto when =
            ended - std::chrono::microseconds(1000000LL * static_cast<long long>(tail.size() - at) / expected / 100);
        const bool tones =
            std::any_of(faltered.begin(), faltered.end(), [&](auto f) { return f - when < 1s && when - f < 1s; });
        (tones ? explained : quiet) += " " + std::to_string(at / block);
      }
      EXPECT_TRUE(quiet.empty()) << "quiet blocks of the tail:" << quiet;
      if (!explained.empty()) std::printf("quiet where the played tone faltered (blocks):%s\n", explained.c_str());
      tail = loud;
      ASSERT_GT(tail.size(), expected * 25) << "the tone faltered for most of the tail";
    }
    // The pitch by the tone's own spectrum: a block the played tone
    // faltered in for part of its length still counts its crossings short.
    EXPECT_NEAR(DominantFrequency(tail, device.defaultSampleRate, frequency * 0.8, frequency * 1.2), frequency,
                frequency * 0.02);
    EXPECT_NEAR(Rms(tail), 0.5 * 32767 / std::sqrt(2.0), 0.5 * 32767 / std::sqrt(2.0) * 0.2);
  }
};

TEST_F(CaptureHostTest, ListsEachRenderEndpointFollowedByItsTwinAndThenTheMicrophones) {
  DeviceList list = List();
  int speakers = FindDevice(list, "speakers", false);
  ASSERT_GE(speakers, 0);
  ASSERT_LT(speakers + 1, int(list.devices.size()));
  const DeviceInfo& render = list.devices[speakers];
  const DeviceInfo& twin = list.devices[speakers + 1];
  EXPECT_EQ(render.name, "speakers");
  EXPECT_EQ(render.maxInputChannels, 0);
  EXPECT_GT(render.maxOutputChannels, 0);
  EXPECT_EQ(twin.name, "speakers (loopback)");
  EXPECT_EQ(twin.id, "speakers");
  EXPECT_TRUE(twin.loopback);
  EXPECT_EQ(twin.maxInputChannels, render.maxOutputChannels);
  EXPECT_EQ(twin.maxOutputChannels, 0);
  EXPECT_EQ(twin.defaultSampleRate, render.defaultSampleRate);
  EXPECT_EQ(twin.defaultLowInputLatency, render.defaultLowOutputLatency);

  int microphone = FindDevice(list, "microphone", false);
  ASSERT_GT(microphone, speakers + 1);
  EXPECT_EQ(list.devices[microphone].name, "microphone");
  EXPECT_GT(list.devices[microphone].maxInputChannels, 0);
  EXPECT_EQ(list.defaultOutputDevice, speakers);
  EXPECT_EQ(list.defaultInputDevice, microphone);

  // Render endpoints each come with their twin right after them, and no
  // monitor source passes for a microphone.
  for (size_t i = 0; i < list.devices.size(); ++i) {
    const DeviceInfo& d = list.devices[i];
    EXPECT_EQ(d.id.find(".monitor"), std::string::npos) << d.id;
    if (d.maxOutputChannels > 0) {
      ASSERT_LT(i + 1, list.devices.size());
      EXPECT_TRUE(list.devices[i + 1].loopback);
      EXPECT_EQ(list.devices[i + 1].id, d.id);
    }
  }
}

TEST_F(CaptureHostTest, ListingFollowsDevicesAddedAndRemovedAfterInitialisation) {
  auto late =
      std::make_unique<ScopedModule>("module-null-sink sink_name=late_sink sink_properties=device.description=late");
  ASSERT_TRUE(late->Loaded());
  // PipeWire's server answers the load before the sink is published, too.
  DeviceList list;
  int i = -1;
  ASSERT_TRUE(WaitUntil(
      [&] {
        list = List();
        i = FindDevice(list, "late_sink", false);
        return i >= 0;
      },
      20s, 50ms))
      << "the added sink is not listed";
  EXPECT_EQ(list.devices[i].name, "late");
  EXPECT_EQ(list.devices[i + 1].name, "late (loopback)");

  // PipeWire's server answers the unload before the sink has gone.
  late.reset();
  EXPECT_TRUE(WaitUntil(
      [&] {
        list = List();
        return FindDevice(list, "late_sink", false) == -1 && FindDevice(list, "late_sink", true) == -1;
      },
      20s, 50ms))
      << "the removed sink is still listed";
}

TEST_F(CaptureHostTest, TwinCapturesTheToneTheSinkPlays) {
  TonePlayer tone("speakers", 440, 0.5);
  ASSERT_TRUE(tone.Started());
  std::this_thread::sleep_for(300ms);
  DeviceList list = List();
  int twin = FindDevice(list, "speakers", true);
  ASSERT_GE(twin, 0);
  Collector c;
  Capture(list.devices[twin], c, 150);
  ExpectTone(list.devices[twin], c, 440);
}

TEST_F(CaptureHostTest, RemappedSourceIsCapturedAsAMicrophoneWithItsOwnTone) {
  ScopedModule feed("module-null-sink sink_name=tone_feed sink_properties=device.description=feed");
  ScopedModule mic(
      "module-remap-source master=tone_feed.monitor source_name=tone_mic "
      "source_properties=device.description=tone_mic");
  ASSERT_TRUE(feed.Loaded() && mic.Loaded());
  TonePlayer tone("tone_feed", 1000, 0.5);
  TonePlayer other("speakers", 440, 0.5);  // must not leak into the microphone
  ASSERT_TRUE(tone.Started());

  // A server may list a new source a moment after it loaded it.
  DeviceList list;
  int i = -1;
  ASSERT_TRUE(WaitUntil([&] {
    list = List();
    return (i = FindDevice(list, "tone_mic", false)) >= 0;
  })) << "the remapped source was never listed";
  EXPECT_EQ(list.devices[i].name, "tone_mic");
  EXPECT_EQ(FindDevice(list, "tone_feed.monitor", false), -1);
  // The remapped source follows the feed's monitor: what the feed played
  // is the reference for a falter of the tone player.
  MonitorReference played("tone_feed.monitor", 48000);
  ASSERT_TRUE(played.Started()) << played.Error();
  Collector c;
  Capture(list.devices[i], c, 150);
  const auto ended = std::chrono::steady_clock::now();
  played.Stop();
  ExpectTone(list.devices[i], c, 1000, &played, ended);
}

// Each block's arrival, to see how a stream's blocks are handed on, and the
// number of blocks of each delivery (the blocks a stream hands on in one
// go, up to the end of its delivery batch).
struct ArrivalCollector {
  std::mutex mutex;
  std::vector<std::chrono::steady_clock::time_point> arrivals;
  size_t delivering = 0;
  std::vector<size_t> deliveries;

  static int Callback(const short*, unsigned long, int64_t, void* user) {
    auto* c = static_cast<ArrivalCollector*>(user);
    {
      std::lock_guard<std::mutex> lock(c->mutex);
      c->arrivals.push_back(std::chrono::steady_clock::now());
      ++c->delivering;
    }
    AfterDelivery(&ArrivalCollector::DeliveryEnded, c);
    return Continue;
  }
  static void DeliveryEnded(void* user) {
    auto* c = static_cast<ArrivalCollector*>(user);
    std::lock_guard<std::mutex> lock(c->mutex);
    c->deliveries.push_back(c->delivering);
    c->delivering = 0;
  }
  // Sizes, in blocks, of the runs of blocks handed on together (a pause of
  // more than 30 ms, or `apart`, between two blocks starts a new run), from
  // `from` on (until `to`; the last run is left out, as the end may have
  // cut it).
  std::vector<size_t> Batches(std::chrono::steady_clock::time_point from,
                              std::chrono::steady_clock::time_point to = std::chrono::steady_clock::time_point::max(),
                              std::chrono::milliseconds apart = std::chrono::milliseconds(30)) {
    std::lock_guard<std::mutex> lock(mutex);
    return audio_test::ArrivalRuns(arrivals, from, to, apart);
  }
};

// What a stream handed on across two changes of its pace: the runs of the
// slow stretch and of the one after it, and every block that came.
struct PaceStretches {
  std::vector<size_t> slow, after;
  double seconds = 0;  // from the start to the stop
  size_t blocks = 0;
};

// Runs a stream of `d`: `slow` once its first audio has come (a null device
// holds that back up to 2.5 s), `back` 3.6 s later, and the stop `backFor`
// after that; the stretch after `back` is taken from `settle` on, its runs
// parted by pauses over `afterApart`. Once closed, the stream is not
// reached by `slow`.
void RunAcrossPaceChanges(const DeviceInfo& d, const std::function<int(Stream*)>& slow,
                          const std::function<int(Stream*)>& back, std::chrono::milliseconds settle,
                          std::chrono::milliseconds backFor, PaceStretches* out,
                          std::chrono::milliseconds afterApart = std::chrono::milliseconds(30)) {
  using Clock = std::chrono::steady_clock;
  ArrivalCollector c;
  Stream* stream = nullptr;
  ASSERT_EQ(OpenInputStream(&stream, d, d.maxInputChannels, d.defaultSampleRate, 0, &ArrivalCollector::Callback, &c),
            NoError);
  ASSERT_EQ(StartStream(stream), NoError);
  const Clock::time_point started = Clock::now();
  std::this_thread::sleep_for(2500ms);
  ASSERT_EQ(slow(stream), NoError);
  const Clock::time_point slowFrom = Clock::now() + 600ms;  // a run under way ends as it began
  std::this_thread::sleep_for(3600ms);
  const Clock::time_point slowTo = Clock::now();
  ASSERT_EQ(back(stream), NoError);
  const Clock::time_point afterFrom = Clock::now() + settle;
  std::this_thread::sleep_for(backFor);
  out->seconds = std::chrono::duration<double>(Clock::now() - started).count();
  EXPECT_EQ(StopStream(stream), NoError);
  EXPECT_EQ(CloseStream(stream), NoError);
  EXPECT_EQ(slow(stream), BadStreamPtr) << "a closed stream is not reached";
  out->slow = c.Batches(slowFrom, slowTo);
  out->after = c.Batches(afterFrom, Clock::time_point::max(), afterApart);
  std::lock_guard<std::mutex> lock(c.mutex);
  out->blocks = c.arrivals.size();
}

// Two streams running together hand on a fragment (ten 10 ms blocks) at a
// time, ten times a second each: not every block by itself (a wake-up of
// the threads downstream per block), nor two fragments at once five times a
// second (the waveforms would move in jerks), nor what a round of the loop
// happens to find (12 blocks, then 8, from a sink that renders in longer
// chunks): each delivery is whole fragments, the rest kept for the next.
TEST_F(CaptureHostTest, RunningStreamsHandOnAFragmentAtATime) {
  TonePlayer tone("speakers", 440, 0.5);
  ASSERT_TRUE(tone.Started());
  DeviceList list = List();
  const int twin = FindDevice(list, "speakers", true);
  const int mic = FindDevice(list, "microphone", false);
  ASSERT_GE(twin, 0);
  ASSERT_GE(mic, 0);
  ArrivalCollector collectors[2];
  Stream* streams[2] = {nullptr, nullptr};
  const int devices[2] = {twin, mic};
  for (int i = 0; i < 2; ++i) {
    const DeviceInfo& d = list.devices[devices[i]];
    ASSERT_EQ(OpenInputStream(&streams[i], d, d.maxInputChannels, d.defaultSampleRate, 0, &ArrivalCollector::Callback,
                              &collectors[i]),
              NoError);
    ASSERT_EQ(StartStream(streams[i]), NoError);
  }
  // A null sink or source may hold its first audio back for up to its
  // default latency (2 s) before it follows the latency asked for.
  const auto settled = std::chrono::steady_clock::now() + 2500ms;
  std::this_thread::sleep_for(5s);
  for (Stream* s : streams) {
    EXPECT_EQ(StopStream(s), NoError);
    EXPECT_EQ(CloseStream(s), NoError);
  }
  for (ArrivalCollector& c : collectors) {
    std::vector<size_t> batches = c.Batches(settled);
    ASSERT_GE(batches.size(), 10u) << "fewer than ten batches in 2.5 s";
    std::string sizes;
    for (size_t b : batches) sizes += " " + std::to_string(b);
    const size_t doubled = std::count_if(batches.begin(), batches.end(), [](size_t b) { return b >= 18; });
    std::sort(batches.begin(), batches.end());
    const size_t median = batches[batches.size() / 2];
    EXPECT_GE(median, 8u) << "blocks per batch:" << sizes;
    EXPECT_LE(median, 13u) << "blocks per batch:" << sizes;
    // A loaded machine may hold the loop up now and then; a batch of two
    // fragments in every other hand-on is the jerk.
    EXPECT_LT(doubled * 4, batches.size()) << "blocks per batch:" << sizes;
    std::lock_guard<std::mutex> lock(c.mutex);
    std::string delivered;
    for (size_t d : c.deliveries) delivered += " " + std::to_string(d);
    ASSERT_GE(c.deliveries.size(), 10u) << delivered;
    EXPECT_EQ(std::count_if(c.deliveries.begin(), c.deliveries.end(), [](size_t d) { return d % 10 != 0; }), 0)
        << "blocks per delivery:" << delivered;
  }
}

// A running stream set to hand on 500 ms at a time does so from then on,
// and runs of 100 ms again when set back, losing no block either way: a
// listener nobody sees takes its audio in few runs and keeps all of it.
TEST_F(CaptureHostTest, AFragmentSetOnARunningStreamChangesItsRunsAndLosesNothing) {
  TonePlayer tone("speakers", 440, 0.5);
  ASSERT_TRUE(tone.Started());
  DeviceList list = List();
  const int twin = FindDevice(list, "speakers", true);
  ASSERT_GE(twin, 0);
  PaceStretches p;
  ASSERT_NO_FATAL_FAILURE(RunAcrossPaceChanges(
      list.devices[twin], [](Stream* s) { return SetStreamFragment(s, 500); },
      [](Stream* s) { return SetStreamFragment(s, kFragmentMs); }, 600ms, 2500ms, &p));

  const std::vector<size_t>& longRuns = p.slow;
  const std::vector<size_t>& shortRuns = p.after;
  ASSERT_GE(longRuns.size(), 3u) << DescribeRuns(longRuns);
  EXPECT_GE(MedianRun(longRuns), 40u) << "blocks per run at 500 ms:" << DescribeRuns(longRuns);
  // The server may round the fragment up (PipeWire to a power of two of
  // frames: 682 ms at 48 kHz); what counts is that a whole run fits the
  // waveform engine's queue of 100 blocks.
  EXPECT_LT(MedianRun(longRuns), 100u) << "blocks per run at 500 ms:" << DescribeRuns(longRuns);
  ASSERT_GE(shortRuns.size(), 8u) << DescribeRuns(shortRuns);
  EXPECT_LE(MedianRun(shortRuns), 13u) << "blocks per run at 100 ms again:" << DescribeRuns(shortRuns);
  // Every 10 ms block of the time captured came, bar the one run the stop
  // cut short.
  EXPECT_GE(static_cast<double>(p.blocks), (p.seconds - 1.0) * 100) << "blocks of " << p.seconds << " s";
}

// A batch set on a running stream hands its blocks on half a second at a
// time while the server goes on sending a fragment at a time: once a stop
// asks for the audio at once, it comes a fragment at a time again, not in
// half-second runs, and no block of the time captured is lost. A
// microphone's fragment is 20 ms: runs at once come that far apart, and
// the blocks of one come together.
TEST_F(CaptureHostTest, ABatchHandsOnLongRunsAndLeavesTheServersFragmentForAStop) {
  DeviceList list = List();
  const int mic = FindDevice(list, "microphone", false);
  ASSERT_GE(mic, 0);
  PaceStretches p;
  ASSERT_NO_FATAL_FAILURE(RunAcrossPaceChanges(
      list.devices[mic], [](Stream* s) { return SetStreamBatch(s, 500); }, &HandOnStreamAtOnce, 300ms, 3000ms, &p,
      8ms));

  const std::vector<size_t>& longRuns = p.slow;
  const std::vector<size_t>& eagerRuns = p.after;
  ASSERT_GE(longRuns.size(), 3u) << DescribeRuns(longRuns);
  EXPECT_GE(MedianRun(longRuns), 40u) << "blocks per run of a 500 ms batch:" << DescribeRuns(longRuns);
  EXPECT_LT(MedianRun(longRuns), 100u) << "blocks per run of a 500 ms batch:" << DescribeRuns(longRuns);
  // The server's own pace, as the source posts it: a fragment, or a
  // little more where it rounds the fragment up.
  ASSERT_GE(eagerRuns.size(), 6u) << DescribeRuns(eagerRuns);
  EXPECT_LE(MedianRun(eagerRuns), 20u) << "blocks per run handed on at once:" << DescribeRuns(eagerRuns);
  EXPECT_GE(static_cast<double>(p.blocks), (p.seconds - 1.0) * 100) << "blocks of " << p.seconds << " s";
}

// A monitor's stream in the longest runs (the system sound kept for the
// next recording, which its loop then looks at once a second) hands on a
// second at a time, and runs of a fragment again as soon as a recording
// shortens them, with no block lost across either change.
TEST_F(CaptureHostTest, TheLongestRunsSlowTheLoopUntilARecordingShortensThem) {
  TonePlayer tone("speakers", 440, 0.5);
  ASSERT_TRUE(tone.Started());
  DeviceList list = List();
  const int twin = FindDevice(list, "speakers", true);
  ASSERT_GE(twin, 0);
  // A loaded machine's late rounds of the loop can bunch what arrives into
  // runs of their own; a loop that still gathered for a second would do so
  // at every try. So a try whose runs are as its pace has them ends the
  // tries, and the last is held to the bounds.
  PaceStretches p;
  std::string tries;
  for (int attempt = 0; attempt < 3; ++attempt) {
    p = {};
    ASSERT_NO_FATAL_FAILURE(RunAcrossPaceChanges(
        list.devices[twin], [](Stream* s) { return SetStreamBatch(s, kMaxFragmentMs); },
        [](Stream* s) { return SetStreamBatch(s, kFragmentMs); }, 600ms, 2500ms, &p));
    const bool paced = !p.slow.empty() && MedianRun(p.slow) >= 80 && MedianRun(p.slow) < 150 && p.after.size() >= 8 &&
                       MedianRun(p.after) <= 13;
    if (paced) break;
    tries += "\n  a try's runs: slow" + DescribeRuns(p.slow) + ", after" + DescribeRuns(p.after);
  }

  const std::vector<size_t>& longRuns = p.slow;
  const std::vector<size_t>& shortRuns = p.after;
  // The slow stretch lasts three seconds: two or three runs, the last of
  // which may be cut by its end.
  ASSERT_GE(longRuns.size(), 1u) << DescribeRuns(longRuns) << tries;
  EXPECT_GE(MedianRun(longRuns), 80u) << "blocks per run of a 1 s batch:" << DescribeRuns(longRuns) << tries;
  EXPECT_LT(MedianRun(longRuns), 150u) << "blocks per run of a 1 s batch:" << DescribeRuns(longRuns) << tries;
  // A loop still gathering for a second would hand the fragments on nine
  // at a time.
  ASSERT_GE(shortRuns.size(), 8u) << DescribeRuns(shortRuns) << tries;
  EXPECT_LE(MedianRun(shortRuns), 13u) << "blocks per run at 100 ms again:" << DescribeRuns(shortRuns) << tries;
  EXPECT_GE(static_cast<double>(p.blocks), (p.seconds - 1.0) * 100) << "blocks of " << p.seconds << " s";
}

TEST_F(CaptureHostTest, StoppedStreamDeliversNothingUntilStartedAgain) {
  DeviceList list = List();
  int mic = FindDevice(list, "microphone", false);
  ASSERT_GE(mic, 0);
  const DeviceInfo& d = list.devices[mic];
  Collector c;
  c.channels = d.maxInputChannels;
  Stream* stream = nullptr;
  ASSERT_EQ(OpenInputStream(&stream, d, c.channels, d.defaultSampleRate, 0, &Collector::Callback, &c), NoError);
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(c.Blocks(), 0u) << "a stream opened but not started delivers";
  ASSERT_EQ(StartStream(stream), NoError);
  EXPECT_EQ(StartStream(stream), StreamNotStopped);
  // However long a loaded machine takes to bring the first blocks.
  EXPECT_TRUE(WaitUntil([&] { return c.Blocks() > 5; }, 20s)) << "a started stream delivers nothing";
  EXPECT_EQ(IsStreamActive(stream), 1);
  ASSERT_EQ(StopStream(stream), NoError);
  size_t afterStop = c.Blocks();
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(c.Blocks(), afterStop);
  EXPECT_EQ(IsStreamActive(stream), 0);
  ASSERT_EQ(StartStream(stream), NoError);
  EXPECT_TRUE(WaitUntil([&] { return c.Blocks() > afterStop; }, 20s)) << "a stream started again delivers nothing";
  EXPECT_EQ(CloseStream(stream), NoError);
  EXPECT_EQ(CloseStream(stream), BadStreamPtr);
}

TEST_F(CaptureHostTest, VanishedDeviceEndsItsStreamWithoutMovingIt) {
  ScopedModule sink("module-null-sink sink_name=short_lived sink_properties=device.description=short");
  ASSERT_TRUE(sink.Loaded());
  // A server may list a new sink a moment after it loaded it.
  DeviceList list;
  int twin = -1;
  ASSERT_TRUE(WaitUntil([&] {
    list = List();
    return (twin = FindDevice(list, "short_lived", true)) >= 0;
  })) << "the new sink was never listed";
  Collector c;
  c.channels = list.devices[twin].maxInputChannels;
  Stream* stream = nullptr;
  ASSERT_EQ(OpenInputStream(&stream, list.devices[twin], c.channels, list.devices[twin].defaultSampleRate, 0,
                            &Collector::Callback, &c),
            NoError);
  ASSERT_EQ(StartStream(stream), NoError);
  std::this_thread::sleep_for(200ms);
  testing::internal::CaptureStderr();
  sink.Unload();
  std::this_thread::sleep_for(200ms);
  size_t blocks = c.Blocks();
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(c.Blocks(), blocks) << "the stream moved to another device";
  EXPECT_EQ(IsStreamActive(stream), 0);
  EXPECT_EQ(CloseStream(stream), NoError);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("short"), std::string::npos);
}

// Where the server timed the end of the audio a stream handed on.
struct EndCollector {
  std::mutex mutex;
  int64_t endNs = 0;
  int rate = 0;
  size_t blocks = 0;
  static int Callback(const short*, unsigned long frames, int64_t capturedAtNs, void* user) {
    auto* c = static_cast<EndCollector*>(user);
    std::lock_guard<std::mutex> lock(c->mutex);
    ++c->blocks;
    if (capturedAtNs != 0) c->endNs = capturedAtNs + static_cast<int64_t>(frames) * 1'000'000'000 / c->rate;
    return Continue;
  }
  int64_t EndNs() {
    std::lock_guard<std::mutex> lock(mutex);
    return endNs;
  }
  size_t Blocks() {
    std::lock_guard<std::mutex> lock(mutex);
    return blocks;
  }
};

TEST_F(CaptureHostTest, AStreamTheServerEndsHandsOnWhatItHadTaken) {
  // A recording's stream hands its audio on in long runs; when the device
  // goes (an output unplugged), the audio of the run it was gathering is
  // still what its device played.
  ScopedModule sink("module-null-sink sink_name=unplugged sink_properties=device.description=unplugged");
  ASSERT_TRUE(sink.Loaded());
  DeviceList list;
  int twin = -1;
  ASSERT_TRUE(WaitUntil([&] {
    list = List();
    return (twin = FindDevice(list, "unplugged", true)) >= 0;
  })) << "the new sink was never listed";
  const DeviceInfo& d = list.devices[twin];
  EndCollector batched, reference;
  batched.rate = reference.rate = static_cast<int>(d.defaultSampleRate);
  Stream* inRuns = nullptr;
  Stream* eachFragment = nullptr;
  ASSERT_EQ(OpenInputStream(&inRuns, d, d.maxInputChannels, d.defaultSampleRate, 0, &EndCollector::Callback, &batched),
            NoError);
  ASSERT_EQ(OpenInputStream(&eachFragment, d, d.maxInputChannels, d.defaultSampleRate, 0, &EndCollector::Callback,
                            &reference),
            NoError);
  ASSERT_EQ(SetStreamBatch(inRuns, kMaxFragmentMs), NoError);
  ASSERT_EQ(StartStream(inRuns), NoError);
  ASSERT_EQ(StartStream(eachFragment), NoError);
  // Half a run into the next one: that much waits in the stream.
  ASSERT_TRUE(WaitUntil([&] { return batched.Blocks() > 0; })) << "the stream handed nothing on";
  std::this_thread::sleep_for(500ms);
  testing::internal::CaptureStderr();
  sink.Unload();
  ASSERT_TRUE(WaitUntil([&] { return IsStreamActive(inRuns) == 0 && IsStreamActive(eachFragment) == 0; }))
      << "the streams did not end with their device";
  // A round of the loop after the end hands on what was taken: however
  // late a loaded machine runs it, it comes. Both lose what the server had
  // not sent yet; the one in long runs no more than a fragment beyond the
  // other.
  const auto handedOn = [&] {
    return reference.EndNs() != 0 && batched.EndNs() >= reference.EndNs() - kFragmentMs * 1'000'000LL;
  };
  WaitUntil(handedOn, 20s);
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(CloseStream(inRuns), NoError);
  EXPECT_EQ(CloseStream(eachFragment), NoError);
  // As both ended: nothing reaches either once closed.
  const int64_t gatheredEnd = batched.EndNs(), referenceEnd = reference.EndNs();
  ASSERT_NE(referenceEnd, 0);
  EXPECT_GE(gatheredEnd, referenceEnd - kFragmentMs * 1'000'000LL)
      << "the audio the stream had taken before its device went was dropped: "
      << (referenceEnd - gatheredEnd) / 1'000'000 << " ms";
}

TEST_F(CaptureHostTest, RefusedOpensAreReportedAndLogged) {
  DeviceList list = List();
  int mic = FindDevice(list, "microphone", false);
  ASSERT_GE(mic, 0);
  const DeviceInfo good = list.devices[mic];
  DeviceInfo noId = good;
  noId.id.clear();
  DeviceInfo gone = good;
  gone.id = "no_such_source";
  DeviceInfo goneTwin = list.devices[FindDevice(list, "speakers", true)];
  goneTwin.id = "no_such_sink";
  Collector c;
  struct Case {
    const char* what;
    const DeviceInfo* device;
    int channels;
    double rate;
    StreamCallback callback;
    int expected;
  } cases[] = {
      {"no channels", &good, 0, good.defaultSampleRate, &Collector::Callback, InvalidChannelCount},
      {"too many channels", &good, good.maxInputChannels + 1, good.defaultSampleRate, &Collector::Callback,
       InvalidChannelCount},
      {"no rate", &good, 1, 0, &Collector::Callback, InvalidSampleRate},
      {"no callback", &good, 1, good.defaultSampleRate, nullptr, NullCallback},
      {"no endpoint id", &noId, 1, good.defaultSampleRate, &Collector::Callback, InvalidDevice},
      {"source gone", &gone, 1, good.defaultSampleRate, &Collector::Callback, DeviceUnavailable},
      {"render endpoint gone", &goneTwin, 1, good.defaultSampleRate, &Collector::Callback, DeviceUnavailable},
  };
  for (const Case& k : cases) {
    Stream* stream = reinterpret_cast<Stream*>(&c);
    testing::internal::CaptureStderr();
    EXPECT_EQ(OpenInputStream(&stream, *k.device, k.channels, k.rate, 0, k.callback, &c), k.expected) << k.what;
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(stream, nullptr) << k.what;
    if (k.expected != NullCallback) {
      EXPECT_NE(log.find("cannot open"), std::string::npos) << k.what;
    }
  }
  EXPECT_EQ(StartStream(nullptr), BadStreamPtr);
  EXPECT_EQ(StopStream(reinterpret_cast<Stream*>(&c)), BadStreamPtr);
}

TEST(CaptureHostLifetime, InitialisationsAreCounted) {
  ASSERT_EQ(Initialize(), NoError);
  ASSERT_EQ(Initialize(), NoError);
  DeviceList list;
  EXPECT_EQ(Terminate(), NoError);
  EXPECT_EQ(ListDevices(list), NoError) << "one initialisation is still held";
  EXPECT_EQ(Terminate(), NoError);
  EXPECT_EQ(ListDevices(list), NotInitialized);
  EXPECT_EQ(Terminate(), NotInitialized);
}

TEST(CaptureHostLifetime, TerminateClosesStreamsLeftOpen) {
  ASSERT_EQ(Initialize(), NoError);
  DeviceList list;
  ASSERT_EQ(ListDevices(list), NoError);
  int twin = FindDevice(list, "speakers", true);
  ASSERT_GE(twin, 0);
  Collector c;
  c.channels = list.devices[twin].maxInputChannels;
  Stream* stream = nullptr;
  ASSERT_EQ(OpenInputStream(&stream, list.devices[twin], c.channels, list.devices[twin].defaultSampleRate, 0,
                            &Collector::Callback, &c),
            NoError);
  ASSERT_EQ(StartStream(stream), NoError);
  EXPECT_EQ(Terminate(), NoError);
  size_t blocks = c.Blocks();
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(c.Blocks(), blocks);
  EXPECT_EQ(StopStream(stream), BadStreamPtr);
}

TEST(CaptureHostLifetime, MissingServerIsReportedAndLogged) {
  const char* saved = std::getenv("PULSE_SERVER");
  std::string keep = saved ? saved : "";
  setenv("PULSE_SERVER", "unix:/nonexistent/quorvale-test/native", 1);
  testing::internal::CaptureStderr();
  int result = Initialize();
  std::string log = testing::internal::GetCapturedStderr();
  if (saved) setenv("PULSE_SERVER", keep.c_str(), 1);
  else unsetenv("PULSE_SERVER");
  EXPECT_EQ(result, HostUnavailable);
  EXPECT_NE(log.find("cannot connect to the PulseAudio server"), std::string::npos) << log;
  DeviceList list;
  EXPECT_EQ(ListDevices(list), NotInitialized);
  EXPECT_EQ(Terminate(), NotInitialized) << "a failed initialisation holds nothing";
}

}  // namespace
