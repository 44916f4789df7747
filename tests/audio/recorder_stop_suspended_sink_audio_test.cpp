// The speakers' sink suspended some seconds before the stop (a sound
// settings panel, a power saver): a suspended sink plays nothing, so
// silence is what it played, and the file runs to the stop key however
// long before the stop the suspension began, with the tone up to it. At an
// odd rate and an even one.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <tuple>

#include "audio/OutputRecorder.h"
#include "base/CodePage.h"
#include "capture-host/CaptureHost.h"
#include "support/audio/decoded_file_helper.h"
#include "support/audio/monitor_reference_helper.h"
#include "support/audio/pulse_tools_helper.h"
#include "recorder_fixture_helper.h"
#include "server_holes_helper.h"
#include "take_checks_helper.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

class SuspendedBeforeStop : public audio_test::RecorderTest,
                            public ::testing::WithParamInterface<std::tuple<int, int>> {};

TEST_P(SuspendedBeforeStop, TheFileRunsToTheStop) {
  const auto [beforeMs, rate] = GetParam();
  const std::string sink = "resting_" + std::to_string(rate);
  audio_test::ScopedModule module("module-null-sink sink_name=" + sink + " rate=" + std::to_string(rate) +
                                  " sink_properties=device.description=" + sink);
  ASSERT_TRUE(module.Loaded());
  audio_test::TonePlayer tone(sink, 1000, 0.4);
  ASSERT_TRUE(tone.Started());
  audio_test::MonitorReference played(sink + ".monitor", 44100);
  ASSERT_TRUE(played.Started()) << played.Error();
  ASSERT_TRUE(audio_test::WaitUntil([&] { return played.LoudBlocksSoFar() >= 20; }, 20s)) << "the tone is not heard";
  recorder.settings.output_speaker_name = Utf8ToWide(sink);
  recorder.settings.output_speaker_id = Utf8ToWide(sink);

  // What the server handed over, before the recorder takes it.
  audio_test::SystemSoundZeros serverZeros(recorder);

  recorder.Start();
  ASSERT_TRUE(events.WaitFor(16, 10s)) << "no file opened";
  const Clock::time_point began = audio_test::RecordingBegan(recorder);
  std::this_thread::sleep_until(began + 1s);
  // The stop comes `beforeMs` after the server says the sink is
  // suspended (pactl returns on its answer).
  const double asked = std::chrono::duration<double>(Clock::now() - began).count();
  bool ok = false;
  audio_test::Pactl({"suspend-sink", sink, "1"}, &ok);
  ASSERT_TRUE(ok) << "the sink was not suspended";
  const Clock::time_point suspended = Clock::now();
  std::this_thread::sleep_until(suspended + std::chrono::milliseconds(beforeMs));
  const double keysApart = std::chrono::duration<double>(Clock::now() - began).count();
  recorder.StopInBackground();
  const Clock::time_point stop = Clock::now();
  ASSERT_TRUE(events.WaitFor(2, 60s)) << "the recording never ended";
  const double stopTook = std::chrono::duration<double>(Clock::now() - stop).count();
  recorder.Stop();
  serverZeros.Untap();
  // The sink's own capture reads on once it is woken.
  audio_test::Pactl({"suspend-sink", sink, "0"});
  played.Stop();

  ASSERT_EQ(events.OpenedPaths().size(), 1u);
  const auto d = audio_test::DecodeFile(events.OpenedPaths()[0]);
  ASSERT_TRUE(d.ok) << d.error;
  // The tone up to the moment the suspension was asked for, less what the
  // sink had rendered ahead then, which the suspension drops.
  audio_test::TakeFindings found = audio_test::CheckTake(d, began, {{1000, &played}}, asked - 0.25);
  // Runs of zeros the server handed over are its own (on a loaded
  // PipeWire, a graph cycle of them now and then).
  audio_test::ExcuseTheServersZeros(found.zeroRuns, found.excused, serverZeros.Take());
  // Where the server handed nothing on, the recorder kept silence at its
  // place, and said so.
  audio_test::ExcuseToldSilence(found, recorder.FilledGaps(), {{1000, 1}});
  std::printf(
      "[ figures ] suspended %d ms before the stop at %d Hz: file %.3f s (keys %.3f s apart, suspended from "
      "%.3f s), the end %.3f s after the stop; without the tone before: %s; zeros before: %s; excused: %s\n",
      beforeMs, rate, d.duration, keysApart, asked, stopTook, found.missingTone.c_str(), found.zeroRuns.c_str(),
      found.excused.c_str());
  EXPECT_EQ(events.Events().back().code, 0);
  EXPECT_NEAR(d.duration, keysApart, 0.15) << "the file is not as long as the keys were apart";
  EXPECT_EQ(found.missingTone, "") << "windows before the suspension without the tone (Hz@s)";
  EXPECT_EQ(found.zeroRuns, "") << "digital silence before the suspension (s+length)";
}

INSTANTIATE_TEST_SUITE_P(BeforeTheStop, SuspendedBeforeStop,
                         ::testing::Combine(::testing::Values(1000, 1500, 3000, 6000), ::testing::Values(48000, 11025)),
                         [](const ::testing::TestParamInfo<SuspendedBeforeStop::ParamType>& info) {
                           return "Suspended" + std::to_string(std::get<0>(info.param)) + "msAt" +
                                  std::to_string(std::get<1>(info.param));
                         });

}  // namespace
