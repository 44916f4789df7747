// Time marked in the sound itself: a tone plays through a player at the
// server's default latency (as `paplay` plays a file) with the sinks
// suspended when idle (as a desktop's PulseAudio has them), and at the
// moment the test asks for the stop that tone's player ends and a tone of
// another frequency begins. The file holds the first tone up to the key
// and nothing of the second: each source's audio is placed by the moment
// the server says it was captured, whenever it reaches the recorder, and
// the stop cuts it there. The system sound's stream is kept open before
// the start, as the program's window keeps it. With and without busy
// loops on the cores the recorder and the server share; the speakers
// alone, the microphone alone and both.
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

enum class Sources { kSpeakers, kMicrophone, kBoth };

class ToneAtTheStopKey : public audio_test::RecorderTest,
                         public ::testing::WithParamInterface<std::tuple<Sources, bool>> {};

TEST_P(ToneAtTheStopKey, NothingOfItReachesTheFileAndTheFirstToneRunsToTheKey) {
  const auto [sources, loaded] = GetParam();
  const bool speakers = sources != Sources::kMicrophone, microphone = sources != Sources::kSpeakers;
  // Sinks suspended when nothing plays into them, as on a desktop's
  // PulseAudio; PipeWire's session suspends idle nodes by itself.
  audio_test::ScopedModule suspend("module-suspend-on-idle");
  if (!audio_test::ServerIsPipeWire()) {
    ASSERT_TRUE(suspend.Loaded());
  }
  const test_support::TonePlayer::Buffer serverDefault{2, true};
  struct Line {
    std::string sink;
    double first, second;  // the tone before the key, the tone begun at it
    std::unique_ptr<test_support::TonePlayer> player;
    std::unique_ptr<audio_test::MonitorReference> played;
  };
  std::vector<Line> lines;
  if (microphone) {
    AddTestMicrophone();
    lines.push_back({"micfeed", 300, 700, nullptr, nullptr});
  }
  if (speakers) {
    recorder.settings.output_speaker_name = L"speakers";
    recorder.settings.output_speaker_id = L"speakers";
    // As the program's window does while it shows.
    recorder.KeepSystemSoundReady(L"speakers", L"speakers");
    lines.push_back({"speakers", 1000, 1500, nullptr, nullptr});
  }
  recorder.settings.output_device = sources == Sources::kBoth ? 2 : speakers ? 1 : 0;
  std::vector<audio_test::PlayedTone> tones;
  // The microphone is a null sink's monitor, remapped: its player keeps a
  // short queue, so that the sink renders in short steps, as a microphone
  // captures (at the server's default latency it would hand on its first
  // audio seconds after the stream opened, as no microphone does).
  const test_support::TonePlayer::Buffer shortQueue{0.2, false};
  const auto bufferOf = [&](const Line& line) { return line.sink == "micfeed" ? shortQueue : serverDefault; };
  for (Line& line : lines) {
    line.player = std::make_unique<test_support::TonePlayer>(line.sink, line.first, 0.4, bufferOf(line));
    ASSERT_TRUE(line.player->Started());
    // What the sink played, asked for as `parec` asks.
    line.played = std::make_unique<audio_test::MonitorReference>(line.sink + ".monitor", 44100, 0);
    ASSERT_TRUE(line.played->Started()) << line.played->Error();
  }
  for (Line& line : lines) {
    ASSERT_TRUE(audio_test::WaitUntil([&] { return line.played->LoudBlocksSoFar() >= 20; }, 20s))
        << line.sink << ": the tone is not heard";
    tones.push_back({line.first, line.played.get()});
  }

  std::unique_ptr<test_support::BusyLoops> load;
  if (loaded) {
    ASSERT_NO_FATAL_FAILURE(audio_test::LoadTwoCoresWithTheServer(load));
  }

  if (speakers) {
    ASSERT_TRUE(audio_test::WaitUntil([&] { return recorder.SystemSoundKeptWithAudio(); }, 20s))
        << "no stream kept open that hands the sink's audio on";
  }
  recorder.Start();
  ASSERT_TRUE(events.WaitFor(16, 20s)) << "no file opened";
  std::this_thread::sleep_until(audio_test::RecordingBegan(recorder) + 2500ms);
  const Clock::time_point key = Clock::now();
  // Where the file begins, as the recording's clock says at the key: a
  // microphone's file begins with its first audio, once that has come.
  const Clock::time_point began = audio_test::RecordingBegan(recorder);
  recorder.StopInBackground();
  // The first tones' players end, and the second tones begin, after the
  // key.
  for (Line& line : lines) {
    line.player.reset();
    line.player = std::make_unique<test_support::TonePlayer>(line.sink, line.second, 0.4, bufferOf(line));
  }
  const double keysApart = std::chrono::duration<double>(key - began).count();
  ASSERT_TRUE(events.WaitFor(2, 60s)) << "the recording never ended";
  recorder.Stop();
  load.reset();
  for (Line& line : lines) line.played->Stop();

  ASSERT_EQ(events.OpenedPaths().size(), 1u);
  const auto d = audio_test::DecodeFile(events.OpenedPaths()[0]);
  ASSERT_TRUE(d.ok) << d.error;
  audio_test::TakeFindings found = audio_test::CheckTake(d, began, tones, keysApart - 0.05);
  // A microphone opened after the key, beside the kept system sound, is
  // silent in the file before its first audio.
  audio_test::ExcuseToldSilence(found, recorder.FilledGaps(), {{1000, 1}, {300, 0}});
  std::string after;
  for (const Line& line : lines) {
    // The file ends at the key: what began there may show in its last
    // 50 ms window, no earlier.
    const std::string at = audio_test::WindowsWithTone(d, line.second, d.duration - 0.05 - 0.001);
    if (!at.empty()) after += std::to_string(static_cast<int>(line.second)) + " Hz at " + at;
  }
  std::printf(
      "[ figures ] file %.3f s, keys %.3f s apart; the tone begun at the key in it: %s; without the first "
      "tone: %s; zeros: %s; where the players faltered: %s\n",
      d.duration, keysApart, after.c_str(), found.missingTone.c_str(), found.zeroRuns.c_str(), found.excused.c_str());
  EXPECT_EQ(after, "") << "audio from after the stop key in the file";
  EXPECT_NEAR(d.duration, keysApart, 0.1) << "the file is not as long as the keys were apart";
  EXPECT_EQ(found.missingTone, "") << "windows before the key without the tone the sink played (Hz@s)";
  EXPECT_EQ(found.zeroRuns, "") << "digital silence before the key where the sink played (s+length)";
}

INSTANTIATE_TEST_SUITE_P(MarkedInTheSound, ToneAtTheStopKey,
                         ::testing::Combine(::testing::Values(Sources::kSpeakers, Sources::kMicrophone, Sources::kBoth),
                                            ::testing::Bool()),
                         [](const ::testing::TestParamInfo<ToneAtTheStopKey::ParamType>& info) {
                           const Sources s = std::get<0>(info.param);
                           const std::string what = s == Sources::kSpeakers     ? "Speakers"
                                                    : s == Sources::kMicrophone ? "Microphone"
                                                                                : "Both";
                           return what + (std::get<1>(info.param) ? "Loaded" : "Idle");
                         });

}  // namespace
