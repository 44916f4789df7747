// A tone begun some time after the start key, with nothing played before
// it, through a player at the server's default latency into a sink that is
// suspended when idle: it begins in the file no earlier than its player
// began, and no later than the sink's own capture, running all along,
// first heard it (read as it came, in fragments of 20 ms). The system
// sound's stream is kept open before the key, as the program's window
// keeps it, so the recording has its audio from the key on; a stream
// opened at the key would have none for what the sink rendered before it
// connected. With and without busy loops on the cores the recorder and
// the server share.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "audio/OutputRecorder.h"
#include "support/CpuLoad.h"
#include "support/audio/decoded_file_helper.h"
#include "support/audio/monitor_reference_helper.h"
#include "support/audio/pulse_tools_helper.h"
#include "recorder_fixture_helper.h"
#include "take_checks_helper.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

class ToneAfterTheStartKey : public audio_test::RecorderTest,
                             public ::testing::WithParamInterface<std::tuple<int, bool>> {};

TEST_P(ToneAfterTheStartKey, BeginsInTheFileWhereTheSinkPlayedIt) {
  const auto [offsetMs, loaded] = GetParam();
  audio_test::ScopedModule suspend("module-suspend-on-idle");
  if (!audio_test::ServerIsPipeWire()) {
    ASSERT_TRUE(suspend.Loaded());
  }
  recorder.settings.output_speaker_name = L"speakers";
  recorder.settings.output_speaker_id = L"speakers";
  // As the program's window does while it shows.
  recorder.KeepSystemSoundReady(L"speakers", L"speakers");
  ASSERT_TRUE(audio_test::WaitUntil([&] { return recorder.SystemSoundKept(); }, 20s)) << "nothing kept open";
  // What the sink played, asked for as `parec` asks.
  audio_test::MonitorReference played("speakers.monitor", 44100, 20);
  ASSERT_TRUE(played.Started()) << played.Error();

  std::unique_ptr<test_support::BusyLoops> load;
  if (loaded) {
    ASSERT_NO_FATAL_FAILURE(audio_test::LoadTwoCoresWithTheServer(load));
  }

  recorder.Start();
  ASSERT_TRUE(events.WaitFor(16, 20s)) << "no file opened";
  const Clock::time_point began = audio_test::RecordingBegan(recorder);
  std::this_thread::sleep_until(began + std::chrono::milliseconds(offsetMs));
  const double playerBegan = std::chrono::duration<double>(Clock::now() - began).count();
  auto tone =
      std::make_unique<test_support::TonePlayer>("speakers", 1000, 0.4, test_support::TonePlayer::Buffer{2, true});
  ASSERT_TRUE(audio_test::WaitUntil([&] { return played.LoudBlocksSoFar() > 0; }, 20s, 2ms)) << "the tone is not heard";
  const double heardBy = std::chrono::duration<double>(Clock::now() - began).count();
  ASSERT_TRUE(audio_test::WaitUntil([&] { return played.LoudBlocksSoFar() >= 50; }, 20s));
  recorder.Stop();
  ASSERT_TRUE(events.WaitFor(2, 10s));
  tone.reset();
  load.reset();
  played.Stop();

  ASSERT_EQ(events.OpenedPaths().size(), 1u);
  const auto d = audio_test::DecodeFile(events.OpenedPaths()[0]);
  ASSERT_TRUE(d.ok) << d.error;
  const auto [fileFrom, fileTo] = audio_test::LoudSpan(d.mono, d.rate);
  ASSERT_LT(fileFrom, fileTo) << "the tone is not in the file";
  const double inFile = static_cast<double>(fileFrom) / d.rate;
  std::printf(
      "[ figures ] tone begun %.3f s after the key: in the file at %.3f s, heard by the sink's capture by "
      "%.3f s\n",
      playerBegan, inFile, heardBy);
  // 10 ms: the loud part is found by blocks of that length.
  EXPECT_GE(inFile, playerBegan - 0.01) << "the tone is in the file before its player began";
  EXPECT_LE(inFile, heardBy + 0.01) << "the tone is in the file later than the sink's capture heard it";
}

INSTANTIATE_TEST_SUITE_P(MarkedInTheSound, ToneAfterTheStartKey,
                         ::testing::Combine(::testing::Values(500, 1000), ::testing::Bool()),
                         [](const ::testing::TestParamInfo<ToneAfterTheStartKey::ParamType>& info) {
                           return "After" + std::to_string(std::get<0>(info.param)) + "ms" +
                                  (std::get<1>(info.param) ? "Loaded" : "Idle");
                         });

}  // namespace
