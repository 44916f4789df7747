// The system sound of a six-channel output recorded in stereo: a tone in
// one speaker at a time must land where FFmpeg's standard down-mix
// (`ffmpeg -ac 2` of the same six channels) puts it, whatever order the
// sink's channel map lays the speakers out in.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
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
};

// The median RMS of the tenths of a second from `from` to `to`: the level
// where the tone played, which a short falter of what the sink played (a
// loaded machine's) does not pull down, while a wrong level throughout
// moves it all the same.
double MedianLevel(const std::vector<short>& samples, size_t from, size_t to, int rate) {
  std::vector<double> levels;
  const size_t window = static_cast<size_t>(rate / 10);
  for (size_t at = from; at + window <= to; at += window)
    levels.push_back(audio_test::Rms(std::vector<short>(samples.begin() + at, samples.begin() + at + window)));
  if (levels.empty()) return 0;
  std::nth_element(levels.begin(), levels.begin() + levels.size() / 2, levels.end());
  return levels[levels.size() / 2];
}

// Six channels in FFmpeg's native order of `layout` with the tone on
// channel `native` alone, mixed to stereo by the ffmpeg command line.
Level ReferenceDownMix(const std::string& folder, const char* layout, int native) {
  const std::string raw = folder + "/six.raw", mixed = folder + "/reference.wav";
  {
    std::ofstream out(raw, std::ios::binary);
    std::vector<int16_t> frame(6);
    for (int i = 0; i < 44100; ++i) {
      frame[native] =
          static_cast<int16_t>(std::lround(kAmplitude * 32767 * std::sin(2 * M_PI * kFrequency * i / 44100)));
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
  level.left = audio_test::Rms(d.mono);
  level.right = audio_test::Rms(d.second);
  return level;
}

// What the recorder makes of the sink's loopback while the tone plays:
// the levels of the middle of a stereo WAV (its ends may hold the start of
// the capture and the last part-frame).
Level Recorded(const std::string& folder, const std::string& sink, const std::string& channelMap,
               const std::string& speaker) {
  pa_channel_map map;
  EXPECT_NE(pa_channel_map_parse(&map, channelMap.c_str()), nullptr);
  pa_channel_position_t position = pa_channel_position_from_string(speaker.c_str());
  int channel = -1;
  for (int c = 0; c < map.channels; ++c)
    if (map.map[c] == position) channel = c;
  EXPECT_GE(channel, 0) << speaker << " is no speaker of " << channelMap;
  audio_test::TonePlayer tone(sink, kFrequency, kAmplitude, channelMap, channel);
  EXPECT_TRUE(tone.Started()) << speaker;
  COutputRecorder recorder;
  audio_test::EventLog events;
  recorder.settings.output_device = 1;
  recorder.settings.output_speaker_name = Utf8ToWide(sink);
  recorder.settings.output_speaker_id = Utf8ToWide(sink);
  recorder.settings.output_format = 1;
  recorder.settings.output_samplerate = 44100;
  recorder.settings.output_channel = 2;
  recorder.settings.output_file = Utf8ToWide(folder + "/" + speaker + ".wav");
  recorder.settings.output_call = &events;
  recorder.Start();
  std::this_thread::sleep_for(1500ms);
  recorder.Stop();
  EXPECT_TRUE(events.WaitFor(2, 5s));
  const auto d = audio_test::DecodeFile(folder + "/" + speaker + ".wav");
  Level level;
  EXPECT_TRUE(d.ok) << d.error;
  EXPECT_EQ(d.channels, 2);
  if (!d.ok || d.second.size() < size_t(d.rate)) return level;
  const size_t from = d.mono.size() / 4, to = d.mono.size() - d.mono.size() / 8;
  level.left = MedianLevel(d.mono, from, to, d.rate);
  level.right = MedianLevel(d.second, from, to, d.rate);
  return level;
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
  // The first capture stream of a process can take a second to deliver.
  {
    audio_test::ScratchFolder warmUp;
    COutputRecorder recorder;
    recorder.settings.output_device = 1;
    recorder.settings.output_dir = Utf8ToWide(warmUp.path());
    recorder.Start();
    std::this_thread::sleep_for(800ms);
    recorder.Stop();
  }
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
      const Level want = ReferenceDownMix(folder.path(), sink.ffmpegLayout, c.native);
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

}  // namespace
