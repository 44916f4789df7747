// A microphone recorded for some seconds while a tone plays into it, idle
// and beside busy loops on the cores the recorder and the server share:
// the file holds the tone from its key to its stop, as long as the keys
// were apart, and the recorder tells of no silence where the server handed
// the audio on. A PipeWire server times a source's stream by what it has
// sent of it, a fragment at a time: taken as they stood, its answers
// placed the audio up to a fragment late, and a step between two of them
// put silence in the file where the microphone had sound.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "audio/OutputRecorder.h"
#include "support/CpuLoad.h"
#include "support/audio/decoded_file_helper.h"
#include "support/audio/monitor_reference_helper.h"
#include "support/audio/server_zeros_tap_helper.h"
#include "recorder_fixture_helper.h"
#include "take_checks_helper.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

class MicrophoneTake : public audio_test::RecorderTest, public ::testing::WithParamInterface<bool> {};

TEST_P(MicrophoneTake, HoldsItsToneFromKeyToKeyWithNoSilenceMadeUp) {
  const bool loaded = GetParam();
  AddTestMicrophone();
  recorder.settings.output_device = 0;
  // A short queue, as a microphone captures: the sink renders in short
  // steps.
  test_support::TonePlayer voice("micfeed", 300, 0.4, test_support::TonePlayer::Buffer{0.2, false});
  ASSERT_TRUE(voice.Started());
  audio_test::MonitorReference played("micfeed.monitor", 44100, 0);
  ASSERT_TRUE(played.Started()) << played.Error();
  ASSERT_TRUE(audio_test::WaitUntil([&] { return played.LoudBlocksSoFar() >= 20; }, 20s)) << "the tone is not heard";
  std::unique_ptr<test_support::BusyLoops> load;
  if (loaded) {
    ASSERT_NO_FATAL_FAILURE(audio_test::LoadTwoCoresWithTheServer(load));
  }
  // Zeros the server itself handed over (a loaded PipeWire graph skips a
  // cycle now and then) are its own, not the recorder's.
  audio_test::ServerZerosTap tap;
  recorder.SetTapsLive(false);
  recorder.SetCaptureTap(0, &tap);

  recorder.Start();
  ASSERT_TRUE(events.WaitFor(16, 20s)) << "no file opened";
  std::this_thread::sleep_until(audio_test::RecordingBegan(recorder) + 6s);
  const Clock::time_point key = Clock::now(), began = audio_test::RecordingBegan(recorder);
  recorder.StopInBackground();
  ASSERT_TRUE(events.WaitFor(2, 60s)) << "the recording never ended";
  recorder.Stop();
  recorder.SetCaptureTap(0, nullptr);
  load.reset();
  played.Stop();
  const std::vector<double> serverZeros = tap.Take();
  const double keysApart = std::chrono::duration<double>(key - began).count();

  ASSERT_EQ(events.OpenedPaths().size(), 1u);
  const auto d = audio_test::DecodeFile(events.OpenedPaths()[0]);
  ASSERT_TRUE(d.ok) << d.error;
  audio_test::TakeFindings found = audio_test::CheckTake(d, began, {{300, &played}});
  audio_test::ExcuseTheServersZeros(found.zeroRuns, found.excused, serverZeros);
  const std::string told = audio_test::DescribeToldSilence(recorder.FilledGaps());
  std::printf(
      "[ figures ] %s: file %.3f s for keys %.3f s apart; without the tone: %s; zeros: %s; silence told: %s; "
      "where the player faltered: %s\n",
      loaded ? "loaded" : "idle", d.duration, keysApart, found.missingTone.c_str(), found.zeroRuns.c_str(),
      told.c_str(), found.excused.c_str());
  EXPECT_NEAR(d.duration, keysApart, 0.05) << "the file is not as long as its keys";
  EXPECT_EQ(found.missingTone, "") << "windows without the tone the microphone's sink played (Hz@s)";
  EXPECT_EQ(found.zeroRuns, "") << "digital silence where the microphone had sound (s+length)";
}

INSTANTIATE_TEST_SUITE_P(Microphone, MicrophoneTake, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return std::string(info.param ? "Loaded" : "Idle");
                         });

}  // namespace
