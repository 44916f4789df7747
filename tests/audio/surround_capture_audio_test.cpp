// The system sound of a six-channel output recorded in stereo: a tone in
// one speaker at a time must land where FFmpeg's standard down-mix
// (`ffmpeg -ac 2` of the same six channels) puts it, whatever order the
// sink's channel map lays the speakers out in, and at its level in every
// format, with nothing clipped.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "audio/OutputRecorder.h"
#include <pulse/channelmap.h>
#include "base/CodePage.h"
#include "support/audio/decoded_file_helper.h"
#include "support/audio/pulse_tools_helper.h"
#include "support/Process.h"
#include "recorder_events_helper.h"

namespace {

using namespace std::chrono_literals;

constexpr double kAmplitude = 0.5;
constexpr double kFrequency = 440;

struct Level {
  double left = 0, right = 0;
  int peak = 0;        // of either side
  size_t clipped = 0;  // samples at full scale
};

// The sides' levels over the 10 ms blocks that carry the tone: a block far
// below the rest is a moment the test's own player ran dry on a loaded
// machine (the sink played nothing then), not a level the recorder set.
Level LevelOf(const std::vector<short>& left, const std::vector<short>& right) {
  Level level;
  constexpr size_t kBlock = 441;
  const size_t blocks = std::min(left.size(), right.size()) / kBlock;
  std::vector<double> energy(blocks);
  for (size_t b = 0; b < blocks; ++b)
    for (size_t i = b * kBlock; i < (b + 1) * kBlock; ++i)
      energy[b] += double(left[i]) * left[i] + double(right[i]) * right[i];
  std::vector<double> sorted = energy;
  std::sort(sorted.begin(), sorted.end());
  const double floor = sorted.empty() ? 0 : sorted[sorted.size() / 2] / 16;  // a quarter of the median's level
  double sumLeft = 0, sumRight = 0;
  size_t kept = 0;
  for (size_t b = 0; b < blocks; ++b) {
    if (energy[b] < floor) continue;
    for (size_t i = b * kBlock; i < (b + 1) * kBlock; ++i) {
      sumLeft += double(left[i]) * left[i];
      sumRight += double(right[i]) * right[i];
    }
    kept += kBlock;
  }
  level.left = kept ? std::sqrt(sumLeft / kept) : 0;
  level.right = kept ? std::sqrt(sumRight / kept) : 0;
  for (const auto* side : {&left, &right}) {
    for (short x : *side) {
      const int magnitude = std::abs(static_cast<int>(x));
      level.peak = std::max(level.peak, magnitude);
      level.clipped += magnitude >= 32767;
    }
  }
  return level;
}

// Six channels in FFmpeg's native order of `layout` with the tone on the
// channels of `native` (a bit per channel) alone, mixed to stereo by the
// ffmpeg command line.
Level ReferenceDownMix(const std::string& folder, const char* layout, unsigned native, double amplitude = kAmplitude) {
  const std::string raw = folder + "/six.raw", mixed = folder + "/reference.wav";
  {
    std::ofstream out(raw, std::ios::binary);
    std::vector<int16_t> frame(6);
    for (int i = 0; i < 44100; ++i) {
      const auto v = static_cast<int16_t>(std::lround(amplitude * 32767 * std::sin(2 * M_PI * kFrequency * i / 44100)));
      for (int c = 0; c < 6; ++c) frame[c] = (native >> c & 1u) ? v : 0;
      out.write(reinterpret_cast<const char*>(frame.data()), frame.size() * sizeof(int16_t));
    }
  }
  Level level;
  if (!test_support::Run({"ffmpeg", "-v", "error", "-y", "-f", "s16le", "-ar", "44100", "-ch_layout", layout, "-i", raw,
                          "-ac", "2", mixed})
           .Succeeded())
    return level;
  const auto d = audio_test::DecodeFile(mixed);
  if (!d.ok || d.second.empty()) return level;
  return LevelOf(d.mono, d.second);
}

// The map's channels named in `speakers` (comma-separated server names),
// a bit per channel of the map.
unsigned ChannelsOf(const std::string& channelMap, const std::string& speakers) {
  pa_channel_map map;
  EXPECT_NE(pa_channel_map_parse(&map, channelMap.c_str()), nullptr);
  unsigned mask = 0;
  size_t from = 0;
  for (;;) {
    const size_t comma = speakers.find(',', from);
    const std::string speaker = speakers.substr(from, comma - from);
    const pa_channel_position_t position = pa_channel_position_from_string(speaker.c_str());
    bool found = false;
    for (int c = 0; c < map.channels; ++c) {
      if (map.map[c] == position) {
        mask |= 1u << c;
        found = true;
      }
    }
    EXPECT_TRUE(found) << speaker << " is no speaker of " << channelMap;
    if (comma == std::string::npos) return mask;
    from = comma + 1;
  }
}

struct Take {
  int format;  // the recorder's output format
  const char* extension;
};

// What the recorder makes of the sink's loopback while the tone plays in
// the channels `speakers` names: the levels of the middle of a stereo file
// (its ends may hold the start of the capture and the last part-frame).
Level Recorded(const std::string& folder, const std::string& sink, const std::string& channelMap,
               const std::string& speakers, Take take = {1, "wav"}, double amplitude = kAmplitude) {
  audio_test::TonePlayer tone(sink, kFrequency, amplitude, channelMap, ChannelsOf(channelMap, speakers));
  EXPECT_TRUE(tone.Started()) << speakers;
  COutputRecorder recorder;
  audio_test::EventLog events;
  const std::string path = folder + "/" + speakers + "." + take.extension;
  recorder.settings.output_device = 1;
  recorder.settings.output_speaker_name = Utf8ToWide(sink);
  recorder.settings.output_speaker_id = Utf8ToWide(sink);
  recorder.settings.output_format = take.format;
  recorder.settings.output_samplerate = 44100;
  recorder.settings.output_channel = 2;
  recorder.settings.output_file = Utf8ToWide(path);
  recorder.settings.output_call = &events;
  recorder.Start();
  std::this_thread::sleep_for(1500ms);
  recorder.Stop();
  EXPECT_TRUE(events.WaitFor(2, 5s));
  const auto d = audio_test::DecodeFile(path);
  EXPECT_TRUE(d.ok) << d.error;
  EXPECT_EQ(d.channels, 2);
  if (!d.ok || d.second.size() < size_t(d.rate)) return Level();
  const size_t from = d.mono.size() / 4, to = d.mono.size() - d.mono.size() / 8;
  return LevelOf(std::vector<short>(d.mono.begin() + from, d.mono.begin() + to),
                 std::vector<short>(d.second.begin() + from, d.second.begin() + to));
}

void WarmUp() {
  // The first capture stream of a process can take a second to deliver.
  audio_test::ScratchFolder warmUp;
  COutputRecorder recorder;
  recorder.settings.output_device = 1;
  recorder.settings.output_dir = Utf8ToWide(warmUp.path());
  recorder.Start();
  std::this_thread::sleep_for(800ms);
  recorder.Stop();
}

struct SpeakerCase {
  const char* speaker;  // the server's name, as pacat's --channel-map takes it
  int native;           // its channel in FFmpeg's native order of the layout
};

struct SinkCase {
  const char* name;
  const char* channelMap;    // the sink's, in the server's names
  const char* ffmpegLayout;  // its speakers in FFmpeg's native order
  std::vector<SpeakerCase> speakers;
};

TEST(SurroundCapture, EachSpeakerOfASixChannelSinkIsRecordedWhereTheStandardDownMixPutsIt) {
  const SinkCase sinks[] = {
      // A 5.1 card's map: FFmpeg's default order of six channels differs.
      {"surround_card",
       "front-left,front-right,rear-left,rear-right,front-center,lfe",
       "FL+FR+FC+LFE+BL+BR",
       {{"front-left", 0}, {"front-right", 1}, {"front-center", 2}, {"rear-left", 4}, {"rear-right", 5}}},
      // The server's own default map of six channels (no channel_map given).
      {"surround_default",
       "front-left,front-left-of-center,front-center,front-right,front-right-of-center,rear-center",
       "FL+FR+FC+FLC+FRC+BC",
       {{"front-right", 1}, {"front-center", 2}, {"front-left-of-center", 3}, {"rear-center", 5}}},
  };
  WarmUp();
  for (const SinkCase& sink : sinks) {
    SCOPED_TRACE(sink.name);
    const bool defaultMap = std::string(sink.name) == "surround_default";
    // PipeWire names no speakers in a six-channel sink made without a
    // map (aux0 to aux5): there is no speaker order to check.
    if (defaultMap && audio_test::ServerIsPipeWire()) continue;
    audio_test::ScopedModule module(std::string("module-null-sink sink_name=") + sink.name + " channels=6" +
                                    (defaultMap ? "" : std::string(" channel_map=") + sink.channelMap) +
                                    " sink_properties=device.description=" + sink.name);
    ASSERT_TRUE(module.Loaded());
    // The map the server gave the sink is the one the case names.
    const std::string sinks = audio_test::Pactl({"list", "sinks"});
    ASSERT_NE(sinks.find(std::string("Channel Map: ") + sink.channelMap), std::string::npos) << sinks;
    audio_test::ScratchFolder folder;
    for (const SpeakerCase& c : sink.speakers) {
      SCOPED_TRACE(c.speaker);
      const Level want = ReferenceDownMix(folder.path(), sink.ffmpegLayout, 1u << c.native);
      ASSERT_GT(want.left + want.right, 2000) << "no reference down-mix";
      const Level got = Recorded(folder.path(), sink.name, sink.channelMap, c.speaker);
      const double loud = std::max(want.left, want.right);
      // Within a tenth of the louder side (the server resamples the
      // tone to the sink's rate); a side the down-mix leaves silent
      // stays near silent.
      EXPECT_NEAR(got.left, want.left, loud / 10) << "left " << got.left << ", want " << want.left;
      EXPECT_NEAR(got.right, want.right, loud / 10) << "right " << got.right << ", want " << want.right;
    }
  }
}

// Each format the encoders take float samples for (mp3, ogg, m4a) and wav,
// on a 5.1 sink and on one whose six channels name no speaker (AUX0-5,
// read as FFmpeg's default six channels): one speaker, and three loud ones
// at once, come out at the standard down-mix's levels; three channels each
// well within full scale never clip.
TEST(SurroundCapture, EveryFormatRecordsTheStandardDownMixLevelsAndNeverClips) {
  struct Case {
    const char* sink;
    const char* channelMap;
    const char* ffmpegLayout;
    const char* speakers;
    unsigned native;  // the speakers' channels in FFmpeg's native order
    Take take;
  };
  constexpr const char* kCard = "front-left,front-right,rear-left,rear-right,front-center,lfe";
  constexpr const char* kAux = "aux0,aux1,aux2,aux3,aux4,aux5";
  const Case cases[] = {
      {"surround_card", kCard, "FL+FR+FC+LFE+BL+BR", "front-left", 1u << 0, {0, "mp3"}},
      {"surround_card", kCard, "FL+FR+FC+LFE+BL+BR", "front-left,front-center,rear-left", 0b10101, {0, "mp3"}},
      {"surround_card", kCard, "FL+FR+FC+LFE+BL+BR", "front-left,front-center,rear-left", 0b10101, {2, "ogg"}},
      {"surround_card", kCard, "FL+FR+FC+LFE+BL+BR", "front-left,front-center,rear-left", 0b10101, {5, "m4a"}},
      {"surround_card", kCard, "FL+FR+FC+LFE+BL+BR", "front-left,front-center,rear-left", 0b10101, {1, "wav"}},
      {"surround_aux", kAux, "5.1", "aux0,aux2,aux4", 0b10101, {0, "mp3"}},
  };
  constexpr double kLoud = 0.45;
  WarmUp();
  std::string loaded;
  std::unique_ptr<audio_test::ScopedModule> module;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.sink) + " " + c.speakers + " " + c.take.extension);
    if (loaded != c.sink) {
      module.reset();
      module = std::make_unique<audio_test::ScopedModule>(std::string("module-null-sink sink_name=") + c.sink +
                                                          " channels=6 channel_map=" + c.channelMap +
                                                          " sink_properties=device.description=" + c.sink);
      ASSERT_TRUE(module->Loaded());
      loaded = c.sink;
      const std::string sinks = audio_test::Pactl({"list", "sinks"});
      ASSERT_NE(sinks.find(std::string("Channel Map: ") + c.channelMap), std::string::npos) << sinks;
    }
    audio_test::ScratchFolder folder;
    const Level want = ReferenceDownMix(folder.path(), c.ffmpegLayout, c.native, kLoud);
    ASSERT_GT(want.left + want.right, 2000) << "no reference down-mix";
    const Level got = Recorded(folder.path(), c.sink, c.channelMap, c.speakers, c.take, kLoud);
    const double loud = std::max(want.left, want.right);
    EXPECT_NEAR(got.left, want.left, loud / 10) << "left " << got.left << ", want " << want.left;
    EXPECT_NEAR(got.right, want.right, loud / 10) << "right " << got.right << ", want " << want.right;
    // A lossy coder moves a tone's peaks by a few per cent, no more.
    EXPECT_NEAR(got.peak, want.peak, want.peak * 0.15) << "peak " << got.peak << ", want " << want.peak;
    EXPECT_EQ(want.clipped, 0u);
    EXPECT_EQ(got.clipped, 0u) << "samples at full scale";
  }
}

}  // namespace
