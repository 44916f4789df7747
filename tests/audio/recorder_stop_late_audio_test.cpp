// A stop and the audio up to it: a source that hands its audio on late,
// a device that delivers nothing, the part of a frame left at the stop;
// each reaches the file up to the stop's moment.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "audio/OutputRecorder.h"
#include "base/CodePage.h"
#include "support/audio/decoded_file_helper.h"
#include "support/audio/pulse_tools_helper.h"
#include "recorder_fixture_helper.h"
#include "take_checks_helper.h"
#include "written_formats_helper.h"

namespace {

using namespace std::chrono_literals;
using audio_test::DecodeFile;
using audio_test::RecordingBegan;
using audio_test::RecorderTest;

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

// Records the twin of the quiet sink `sinkName` (its description
// `name`), which delivers nothing itself, into <name>.wav.
void RecordQuietTwin(COutputRecorder& recorder, const audio_test::ScratchFolder& folder, const std::string& name,
                     const std::string& sinkName) {
  recorder.settings.output_speaker_name = Utf8ToWide(name);
  recorder.settings.output_speaker_id = Utf8ToWide(sinkName);
  recorder.settings.output_file = Utf8ToWide(folder.path() + "/" + name + ".wav");
}

// The recording holds the late source's tone for the 1.2 s up to the
// stop, without a gap, however late the source handed it on.
void ExpectToneUpToTheStop(const COutputRecorder& recorder) {
  const auto d = DecodeFile(WideToUtf8(recorder.settings.output_file));
  ASSERT_TRUE(d.ok) << d.error;
  const double toneSeconds = double(audio_test::LoudPart(d.mono, d.rate).size()) / d.rate;
  EXPECT_GT(toneSeconds, 1.1);
  EXPECT_LT(toneSeconds, 1.35);
  EXPECT_EQ(audio_test::QuietBlocksInside(d.mono, d.rate), 0);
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
    RecordQuietTwin(recorder, folder, "behind", "behind_sink");
    recorder.Start();
    const auto started = RecordingBegan(recorder);

    LateToneSource source(recorder, started, lag);
    std::this_thread::sleep_until(started + 1200ms);
    const double stopAt = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    recorder.Stop();
    source.Stop();

    ASSERT_TRUE(events.WaitFor(2, 1s));
    ExpectToneUpToTheStop(recorder);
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
  RecordQuietTwin(recorder, folder, "later", "later_sink");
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
  ExpectToneUpToTheStop(recorder);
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

// A device that stays open and, after a moment of audio, delivers nothing:
// the silence standing in for it is held back in case its audio comes
// late, and a stop, once it has waited for that audio, hands the held
// silence on, so the file still runs up to the stop. (A take with none of
// its device's audio at all is removed instead.)
TEST_F(RecorderTest, AStopHandsOnTheSilenceHeldForASilentDevice) {
  audio_test::QuietSink quiet("mute_sink", "mute");  // its twin opens and delivers nothing
  ASSERT_TRUE(quiet.Loaded());
  recorder.settings.output_speaker_name = L"mute";
  recorder.settings.output_speaker_id = L"mute_sink";
  recorder.settings.output_file = Utf8ToWide(folder.path() + "/mute.wav");
  recorder.Start();
  const auto started = RecordingBegan(recorder);
  // The device's moment of audio, silent itself.
  CAudioPacket first(441, 2, 44100, 10, 1);
  recorder.OnCapture(first);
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
  const std::vector<audio_test::WrittenFormat> formats = audio_test::WrittenFormats();
  ASSERT_FALSE(formats.empty());
  constexpr int kRate = 44100, kFrames = kRate / 100;
  for (const audio_test::WrittenFormat& c : formats) {
    SCOPED_TRACE(c.codec);
    audio_test::ScratchFolder out;
    audio_test::EventLog log;
    recorder.settings.output_dir = Utf8ToWide(out.path());
    recorder.settings.output_format = c.row.id;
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
    EXPECT_GE(d.duration, 3.0 - c.blur);
    EXPECT_GE(last - first, (3.0 - c.blur) * c.rate) << "the tone from " << first << " to " << last;
  }
}

// A microphone made of a quiet sink's monitor, "<name>mic": it opens and
// delivers nothing itself, so that the blocks a test hands on are all of
// its audio.
struct QuietMicrophone {
  explicit QuietMicrophone(const std::string& name)
      : sink(name + "_sink", name),
        remap("module-remap-source master=" + name + "_sink.monitor source_name=" + name +
              "mic source_properties=device.description=" + name + "mic") {}
  bool Loaded() const { return sink.Loaded() && remap.Loaded(); }
  audio_test::QuietSink sink;
  audio_test::ScopedModule remap;
};

// 10-ms blocks of a tone handed to the recorder as audio its server
// placed: for each source of `keys`, block k stands for `first + k * 10 ms`
// and is handed on 50 ms after that, in the tone and placed at the moment
// `shape` gives; until the recording is stopped.
class PlacedBlocks {
 public:
  using Clock = std::chrono::steady_clock;
  struct Block {
    double hz;
    Clock::time_point placedAt;
  };
  using Shape = std::function<Block(int key, int k, Clock::time_point at)>;
  PlacedBlocks(COutputRecorder& recorder, std::vector<int> keys, Clock::time_point first, Shape shape)
      : recorder_(recorder), thread_([this, keys, first, shape] { Run(keys, first, shape); }) {}
  ~PlacedBlocks() { End(); }
  // The stop pressed at `key`, then the blocks ended: the keys' distance
  // in seconds, from the recording's beginning.
  double StopAt(Clock::time_point key) {
    std::this_thread::sleep_until(key);
    const double keysApart = std::chrono::duration<double>(Clock::now() - RecordingBegan(recorder_)).count();
    recorder_.Stop();
    End();
    return keysApart;
  }

 private:
  void End() {
    done_ = true;
    if (thread_.joinable()) thread_.join();
  }
  void Run(const std::vector<int>& keys, Clock::time_point first, const Shape& shape) {
    constexpr int kRate = 44100, kFrames = kRate / 100;
    for (int k = 0; !done_; ++k) {
      const auto at = first + k * 10ms;
      std::this_thread::sleep_until(at + 50ms);
      for (const int key : keys) {
        const Block block = shape(key, k, at);
        std::vector<int16_t> samples(kFrames * 2);
        for (int i = 0; i < kFrames; ++i)
          samples[2 * i] = samples[2 * i + 1] =
              static_cast<int16_t>(std::lround(12000 * std::sin(2 * M_PI * block.hz * (k * kFrames + i) / kRate)));
        CAudioPacket packet(std::move(samples), 10, kFrames, 2, kRate, key);
        packet.capturedAtNs =
            std::chrono::duration_cast<std::chrono::nanoseconds>(block.placedAt.time_since_epoch()).count();
        recorder_.OnCapture(packet);
      }
    }
  }

  COutputRecorder& recorder_;
  std::atomic<bool> done_{false};
  std::thread thread_;
};

// A microphone whose server answers step its placement back in the middle
// of a take (the estimate of the stream's start moved 0.3 s earlier): the
// stream's audio still follows on from what came before it, so the stop
// cuts it at the key and no stretch of time is in the file twice.
TEST_F(RecorderTest, AMicrophonePlacedEarlierMidTakeFollowsOnAndTheFileIsAsLongAsItsKeys) {
  if (audio_test::ServerIsPipeWire()) GTEST_SKIP() << audio_test::kNotQuietFromTheStart;
  QuietMicrophone mic("stepping");
  ASSERT_TRUE(mic.Loaded());
  recorder.settings.output_device = 0;
  recorder.settings.output_mic_name = recorder.settings.output_mic_id = L"steppingmic";
  recorder.settings.output_file = Utf8ToWide(folder.path() + "/stepping.wav");
  recorder.Start();
  const auto opened = RecordingBegan(recorder);
  // From 20 ms after the open; from the 50th block on, placed 300 ms
  // earlier than the ones before.
  PlacedBlocks blocks(recorder, {0}, opened + 20ms, [](int, int k, PlacedBlocks::Clock::time_point at) {
    return PlacedBlocks::Block{1000, k < 50 ? at : at - 300ms};
  });
  const double keysApart = blocks.StopAt(opened + 20ms + 1200ms);

  ASSERT_TRUE(events.WaitFor(2, 1s));
  const auto d = DecodeFile(WideToUtf8(recorder.settings.output_file));
  ASSERT_TRUE(d.ok) << d.error;
  EXPECT_NEAR(d.duration, keysApart, 0.1) << "the step back put audio from after the key into the file";
  EXPECT_EQ(audio_test::QuietBlocksInside(d.mono, d.rate), 0);
}

// Both sources, the microphone's placement stepping 0.3 s forward in the
// middle of the take (the server handed nothing on for that time): the
// microphone is silent there, beside the system sound, and its audio after
// the step stays at its place up to the key, so the file is as long as its
// keys and ends with both sources; the silence is told with its length.
TEST_F(RecorderTest, BothSourcesKeepAStepInOnesPlacementAsSilenceAtItsPlace) {
  if (audio_test::ServerIsPipeWire()) GTEST_SKIP() << audio_test::kNotQuietFromTheStart;
  QuietMicrophone mic("stepping");
  ASSERT_TRUE(mic.Loaded());
  audio_test::QuietSink quietSpeakers("steady_speakers", "steady");
  ASSERT_TRUE(quietSpeakers.Loaded());
  recorder.settings.output_device = 2;
  recorder.settings.output_mic_name = recorder.settings.output_mic_id = L"steppingmic";
  RecordQuietTwin(recorder, folder, "steady", "steady_speakers");
  recorder.Start();
  const auto opened = RecordingBegan(recorder);
  // From 20 ms after the open: the microphone a 1000 Hz tone, from its
  // 50th block on placed 300 ms later; the system sound a 600 Hz tone.
  PlacedBlocks blocks(recorder, {0, 1}, opened + 20ms, [](int key, int k, PlacedBlocks::Clock::time_point at) {
    return key == 0 ? PlacedBlocks::Block{1000, k >= 50 ? at + 300ms : at} : PlacedBlocks::Block{600, at};
  });
  const double keysApart = blocks.StopAt(opened + 20ms + 1200ms);

  ASSERT_TRUE(events.WaitFor(2, 1s));
  const auto d = DecodeFile(WideToUtf8(recorder.settings.output_file));
  ASSERT_TRUE(d.ok) << d.error;
  EXPECT_NEAR(d.duration, keysApart, 0.1) << "the step was closed up, or the mix ended with one source";
  // The microphone's step, kept: in its middle the system sound alone, and
  // in the last 0.2 s both again (closed up, the microphone's audio would
  // have ended 0.3 s short of the key, and the step held its tone).
  const auto part = [&](double from, double seconds) {
    const auto begin = d.mono.begin() + static_cast<std::ptrdiff_t>(from * d.rate);
    return std::vector<short>(begin, begin + static_cast<std::ptrdiff_t>(seconds * d.rate));
  };
  ASSERT_GT(d.duration, 1.0);
  const std::vector<short> inStep = part(0.02 + 0.5 + 0.1, 0.1), last = part(d.duration - 0.2, 0.2);
  EXPECT_LT(audio_test::ToneInParts(inStep, d.rate, 1000), 500) << "the microphone's tone where it stepped";
  EXPECT_GT(audio_test::ToneInParts(last, d.rate, 1000), 2000) << "the microphone's audio after the step is cut";
  EXPECT_GT(audio_test::ToneInParts(last, d.rate, 600), 2000) << "the system sound's last audio is cut";
  EXPECT_EQ(audio_test::QuietBlocksInside(d.mono, d.rate), 0);
  // Besides the microphone's lead (its first block came 20 ms after the
  // open), the step.
  std::vector<COutputRecorder::FilledGap> gaps;
  for (const COutputRecorder::FilledGap& gap : recorder.FilledGaps())
    if (!gap.lead) gaps.push_back(gap);
  ASSERT_EQ(gaps.size(), 1u) << "the step is not told";
  EXPECT_EQ(gaps[0].key, 0);
  EXPECT_NEAR(gaps[0].seconds, 0.3, 0.015);
  EXPECT_NEAR(gaps[0].atSeconds, 0.52, 0.03);
}

// A microphone whose first audio the server places before the stream
// opened (what the source captured just before): that audio is before the
// file's beginning and stays out of it; what follows goes on from it, each
// block at its own moment, and is not moved up to the beginning.
TEST_F(RecorderTest, AMicrophonesAudioPlacedBeforeItsOpenStaysOutOfTheFile) {
  if (audio_test::ServerIsPipeWire()) GTEST_SKIP() << audio_test::kNotQuietFromTheStart;
  QuietMicrophone mic("early");
  ASSERT_TRUE(mic.Loaded());
  recorder.settings.output_device = 0;
  recorder.settings.output_mic_name = recorder.settings.output_mic_id = L"earlymic";
  recorder.settings.output_file = Utf8ToWide(folder.path() + "/early.wav");
  recorder.Start();
  const auto opened = RecordingBegan(recorder);
  // From 100 ms before the open: a 1000 Hz tone before the open, 600 Hz
  // from it on, each block placed at its own moment.
  PlacedBlocks blocks(recorder, {0}, opened - 100ms, [opened](int, int, PlacedBlocks::Clock::time_point at) {
    return PlacedBlocks::Block{at < opened ? 1000.0 : 600.0, at};
  });
  const double keysApart = blocks.StopAt(opened + 1200ms);

  ASSERT_TRUE(events.WaitFor(2, 1s));
  const auto d = DecodeFile(WideToUtf8(recorder.settings.output_file));
  ASSERT_TRUE(d.ok) << d.error;
  EXPECT_NEAR(d.duration, keysApart, 0.1);
  // The file's first 0.1 s: the tone from the open on, nothing of before.
  ASSERT_GT(d.mono.size(), static_cast<size_t>(d.rate / 10));
  const std::vector<short> first(d.mono.begin(), d.mono.begin() + d.rate / 10);
  EXPECT_LT(audio_test::ToneAmplitude(first, d.rate, 1000), 1000) << "audio from before the open is in the file";
  EXPECT_NEAR(audio_test::DominantFrequency(first, d.rate, 400, 1200), 600, 6);
  EXPECT_EQ(audio_test::QuietBlocksInside(d.mono, d.rate), 0);
}

}  // namespace
