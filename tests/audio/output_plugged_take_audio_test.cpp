// An output plugged in 2 s into a 5-s recording of "the default output"
// while a player plays on the default, and made the default: the server
// moves the player into it (on the PulseAudio daemon with a desktop's
// modules, the one that switches to a new output as it appears among them).
// A capture of every sink's monitor, pinned to its sink, runs as the
// reference, the new sink's opened as it appears; the player plays a chirp
// whose pitch tells the moment of its stream.
//
// What the new sink rendered before any capture of it ran reaches no
// client: silence stands there, and it is told at its length. Nothing
// either capture holds may be missing from the file beyond 30 ms.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "audio/OutputRecorder.h"
#include "support/audio/decoded_file_helper.h"
#include "support/audio/monitor_reference_helper.h"
#include "support/audio/pulse_tools_helper.h"
#include "default_switch_take_chirp_helper.h"
#include "recorder_fixture_helper.h"
#include "take_checks_helper.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// A run of digital zeros in the file between its first and last audio, and
// the silence the recorder told for the system sound over it.
struct ZeroRun {
  double at = 0, seconds = 0, told = 0;
};

std::vector<ZeroRun> ZeroRunsBetweenAudio(const audio_test::DecodedFile& d, const std::vector<audio_test::Heard>& file,
                                          const std::vector<COutputRecorder::FilledGap>& gaps, double longerThan) {
  std::vector<ZeroRun> runs;
  if (file.empty()) return runs;
  const auto from = static_cast<size_t>(file.front().at * d.rate);
  const auto to = std::min(d.mono.size(), static_cast<size_t>(file.back().at * d.rate));
  for (size_t i = from; i < to;) {
    const auto zero = [&](size_t k) { return d.mono[k] == 0 && (d.second.empty() || d.second[k] == 0); };
    if (!zero(i)) {
      ++i;
      continue;
    }
    size_t end = i;
    while (end < to && zero(end)) ++end;
    ZeroRun run{static_cast<double>(i) / d.rate, static_cast<double>(end - i) / d.rate, 0};
    if (run.seconds > longerThan) {
      // Key 1: the system sound; its lead is not in the middle of it.
      for (const COutputRecorder::FilledGap& gap : gaps)
        if (gap.key == 1 && !gap.lead && gap.atSeconds < run.at + run.seconds + 0.05 &&
            gap.atSeconds + gap.seconds > run.at - 0.05)
          run.told += gap.seconds;
      runs.push_back(run);
    }
    i = end;
  }
  return runs;
}

struct PluggedCase {
  const char* name;
  bool both;  // the microphone mixed in
};

class OutputPluggedTake : public audio_test::RecorderTest, public ::testing::WithParamInterface<PluggedCase> {};

TEST_P(OutputPluggedTake, WhatTheNewOutputsCaptureHoldsIsInTheFileAndItsSilenceIsTold) {
  const PluggedCase c = GetParam();
  // A desktop's PulseAudio daemon: an output that appears becomes the
  // default and takes the players with it, at once. PipeWire's session
  // manager moves them when the default changes.
  // The microphone's sink first: an output that appears after these
  // modules takes the player.
  if (c.both) AddTestMicrophone();
  std::vector<std::unique_ptr<audio_test::ScopedModule>> desktop;
  if (!audio_test::ServerIsPipeWire())
    for (const char* module : {"module-device-restore", "module-stream-restore",
                               "module-switch-on-connect ignore_virtual=no", "module-suspend-on-idle"}) {
      desktop.push_back(std::make_unique<audio_test::ScopedModule>(module));
      ASSERT_TRUE(desktop.back()->Loaded()) << module;
    }
  recorder.settings.output_device = c.both ? 2 : 1;
  recorder.settings.output_samplerate = 48000;

  audio_test::MonitorReference speakers("speakers.monitor", 48000, 20, "", true);
  ASSERT_TRUE(speakers.Started()) << speakers.Error();
  auto player = std::make_unique<audio_test::ChirpPlayer>(nullptr, 0, false);
  ASSERT_TRUE(player->Started());
  ASSERT_TRUE(audio_test::WaitUntil([&] { return speakers.LoudBlocksSoFar() >= 20; }, 20s)) << "the chirp is not heard";
  // As the program's window keeps it.
  recorder.KeepSystemSoundReady(L"__device_out_default", L"");
  ASSERT_TRUE(audio_test::WaitUntil([&] { return recorder.SystemSoundKeptWithAudio(); }, 20s))
      << "no stream kept open that hands the sink's audio on";

  recorder.Start();
  ASSERT_TRUE(events.WaitFor(16, 20s)) << "no file opened";
  const Clock::time_point began = audio_test::RecordingBegan(recorder);
  std::this_thread::sleep_until(began + 2000ms);
  audio_test::ScopedModule plugged("module-null-sink sink_name=plugged sink_properties=device.description=plugged");
  ASSERT_TRUE(plugged.Loaded());
  audio_test::MonitorReference pluggedReference("plugged.monitor", 48000, 20, "", true);
  ASSERT_TRUE(pluggedReference.Started()) << pluggedReference.Error();
  audio_test::Pactl({"set-default-sink", "plugged"});
  ASSERT_TRUE(audio_test::WaitUntil([&] { return pluggedReference.LoudBlocksSoFar() >= 20; }, 20s))
      << "the player did not follow the default";
  std::this_thread::sleep_until(began + 5s);
  const Clock::time_point key = Clock::now();
  recorder.StopInBackground();
  const double keysApart = std::chrono::duration<double>(key - began).count();
  ASSERT_TRUE(events.WaitFor(2, 60s)) << "the recording never ended";
  recorder.Stop();
  speakers.Stop();
  pluggedReference.Stop();
  player.reset();
  audio_test::Pactl({"set-default-sink", "speakers"});

  ASSERT_EQ(events.OpenedPaths().size(), 1u);
  const auto d = audio_test::DecodeFile(events.OpenedPaths()[0]);
  ASSERT_TRUE(d.ok) << d.error;
  const std::vector<audio_test::Heard> inFile = audio_test::HeardPositions(d.mono, d.rate);
  const audio_test::Missing missing = audio_test::MissingFromFile(
      inFile, {audio_test::HeardPositions(speakers.Samples(), speakers.Rate()),
               audio_test::HeardPositions(pluggedReference.Samples(), pluggedReference.Rate())});
  const std::vector<ZeroRun> zeros = ZeroRunsBetweenAudio(d, inFile, recorder.FilledGaps(), 0.03);
  std::string zerosText;
  for (const ZeroRun& z : zeros) {
    char text[80];
    std::snprintf(text, sizeof text, "%.3f+%.0f ms (told %.0f ms) ", z.at, z.seconds * 1000, z.told * 1000);
    zerosText += text;
  }
  const std::vector<audio_test::Heard> newSink = audio_test::HeardPositions(pluggedReference.Samples(), 48000);
  std::printf(
      "[ figures ] %s: file %.3f s, %.3f s between its beginning and the stop key; the new sink's capture "
      "from player %.3f s; missing (player s+ms): %s; zeros (file s+ms): %s; silence told (file s+ms): %s\n",
      c.name, d.duration, keysApart, newSink.empty() ? -1.0 : newSink.front().position, missing.runs.c_str(),
      zerosText.c_str(), audio_test::DescribeToldSilence(recorder.FilledGaps()).c_str());
  EXPECT_NEAR(d.duration, keysApart, 0.05) << "the file is not as long as its time";
  EXPECT_LE(missing.longestMs, 30) << "audio the sinks' captures hold is missing from the file (player s+ms): "
                                   << missing.runs;
  // Told at its length, give or take what the two sinks' timings put the
  // joint off by.
  for (const ZeroRun& z : zeros)
    EXPECT_NEAR(z.told, z.seconds, 0.03) << "silence in the file not told at its length (file s+ms): " << zerosText;
}

INSTANTIATE_TEST_SUITE_P(PluggedMidRecording, OutputPluggedTake,
                         ::testing::Values(PluggedCase{"SpeakersKept", false}, PluggedCase{"BothKept", true}),
                         [](const ::testing::TestParamInfo<PluggedCase>& info) { return info.param.name; });

}  // namespace
