// A sound server held up (SIGSTOP, as a loaded machine, a debugger or a
// suspended session does) at the stop key, for 2 to 40 seconds after it,
// while a tone plays on: the file holds the tone to the key, every 100 ms
// of it, with no digital silence, however long the server stayed silent;
// nothing is made up for a server that does not answer, and the stop waits
// for what it owes. On PulseAudio the hold begins half a second before the
// key, so that the server owes the last half second when the key comes
// (the sink plays it, late, once the server goes on, from the player's
// queue, eight seconds deep); PipeWire's server drops what its clients
// could not take while it was held up, so there it is held from the key.
// No loss the capture logs is longer than the recording. A hold longer
// than the stop's ceiling ends the wait there: the file then ends at the
// last audio that came before the hold, with nothing made up after it.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "audio/OutputRecorder.h"
#include "capture-host/CaptureHost.h"
#include "support/StderrLines.h"
#include "support/audio/decoded_file_helper.h"
#include "support/audio/monitor_reference_helper.h"
#include "support/audio/own_pulse_daemon_helper.h"
#include "support/audio/pulse_tools_helper.h"
#include "recorder_fixture_helper.h"
#include "server_holes_helper.h"
#include "take_checks_helper.h"
#include "StopCatchUp.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

class FrozenServerAtStop : public audio_test::OnOwnDaemon<audio_test::RecorderTest>,
                           public ::testing::WithParamInterface<int> {};

// The losses logged ("the server lost 45610.7 ms of ...", "... ms of ...
// were lost here"), in milliseconds.
std::vector<double> LoggedLosses(const std::vector<std::string>& lines) {
  std::vector<double> losses;
  for (const std::string& line : lines) {
    if (line.find("capture host:") == std::string::npos) continue;
    const size_t lost = line.find("lost ");
    const size_t were = line.find(" ms of \"");
    if (lost != std::string::npos && line.find(" ms of ", lost) != std::string::npos)
      losses.push_back(std::atof(line.c_str() + lost + 5));
    else if (were != std::string::npos && line.find("were lost here") != std::string::npos)
      losses.push_back(std::atof(line.c_str() + line.find(": ") + 2));
  }
  return losses;
}

// What a stop that gave up waiting found still owed by a source ("N ms
// short of the end") and the longest gap between the deliveries its stream
// made before ("at most M ms before"), in milliseconds; -1 where not said.
std::pair<double, double> OwedAtTheCeiling(const std::vector<std::string>& lines) {
  for (const std::string& line : lines) {
    if (line.find("the longest it waits") == std::string::npos) continue;
    const size_t owed = line.find(" ms short of the end");
    const size_t gap = line.find("at most ");
    if (owed == std::string::npos || gap == std::string::npos) continue;
    const size_t from = line.rfind('(', owed);
    if (from == std::string::npos) continue;
    return {std::atof(line.c_str() + from + 1), std::atof(line.c_str() + gap + 8)};
  }
  return {-1, -1};
}

TEST_P(FrozenServerAtStop, TheFileHoldsTheToneToTheKey) {
  const int heldSeconds = GetParam();
  test_support::StderrLines log;
  ASSERT_TRUE(log.Capturing());
  recorder.settings.output_speaker_name = L"lossy_speakers";
  recorder.settings.output_speaker_id = L"lossy_speakers";
  const auto tone = Daemon().PlayTone("lossy_speakers", 1000, 0.4, test_support::TonePlayer::Buffer{8});
  ASSERT_TRUE(tone->Started());
  // What the sink played, through the server the player plays through
  // (on PipeWire the session's own, which goes on while this one is held).
  audio_test::MonitorReference played("lossy_speakers.monitor", 44100, 20, Daemon().PlayerServer());
  ASSERT_TRUE(played.Started()) << played.Error();
  ASSERT_TRUE(audio_test::WaitUntil([&] { return played.LoudBlocksSoFar() >= 20; }, 20s)) << "the tone is not heard";

  // What the server handed over, before the recorder takes it.
  audio_test::SystemSoundZeros serverZeros(recorder);

  recorder.Start();
  ASSERT_TRUE(events.WaitFor(16, 10s)) << "no file opened";
  const Clock::time_point began = audio_test::RecordingBegan(recorder);
  const auto owed = audio_test::ServerIsPipeWire() ? 0ms : 500ms;
  std::this_thread::sleep_until(began + 3s - owed);
  ASSERT_TRUE(HoldUp());
  std::this_thread::sleep_until(began + 3s);
  const double keysApart = std::chrono::duration<double>(Clock::now() - began).count();
  recorder.StopInBackground();
  const Clock::time_point key = Clock::now();
  std::this_thread::sleep_until(key + std::chrono::seconds(heldSeconds));
  ASSERT_TRUE(GoOn());
  const Clock::time_point wentOn = Clock::now();
  ASSERT_TRUE(events.WaitFor(2, 90s)) << "the recording never ended";
  const double endAfterGoingOn = std::chrono::duration<double>(Clock::now() - wentOn).count();
  recorder.Stop();
  serverZeros.Untap();
  played.Stop();

  ASSERT_EQ(events.OpenedPaths().size(), 1u);
  const auto d = audio_test::DecodeFile(events.OpenedPaths()[0]);
  ASSERT_TRUE(d.ok) << d.error;
  const bool pastCeiling = std::chrono::seconds(heldSeconds) >= stop_catch_up::kLongestWait;
  // Up to the key (past the ceiling, to the file's end), the last 30 ms
  // left out for an encoder's blur.
  const double judgedTo = (pastCeiling ? std::min(keysApart, d.duration) : keysApart) - 0.03;
  audio_test::TakeFindings found = audio_test::CheckTake(d, began, {{1000, &played}}, judgedTo);
  const std::vector<double> losses = LoggedLosses(log.Lines());
  const capture_host::ServerLoss server = capture_host::AudioLostByServer(), unread = capture_host::AudioLostUnread();
  // Runs of zeros the server handed over are its own (on a loaded
  // PipeWire, a graph cycle of them now and then).
  audio_test::ExcuseTheServersZeros(found.zeroRuns, found.excused, serverZeros.Take());
  // Where the server handed nothing on, the recorder kept silence at its
  // place, and said so.
  audio_test::ExcuseToldSilence(found, recorder.FilledGaps(), {{1000, 1}});
  double largest = 0;
  std::string logged;
  for (double ms : losses) {
    largest = std::max(largest, ms);
    logged += std::to_string(ms) + " ";
  }
  std::printf(
      "[ figures ] held up %d s after the key: file %.3f s (keys %.3f s apart), the end %.3f s after the server went on; "
      "longest run of zeros %.3f s; without the tone: %s; zeros: %s; where the player faltered: %s; "
      "losses logged (ms): %s; counted: %llu ms by the server, %llu ms unread\n",
      heldSeconds, d.duration, keysApart, endAfterGoingOn, found.longestZeroRun, found.missingTone.c_str(),
      found.zeroRuns.c_str(), found.excused.c_str(), logged.c_str(),
      static_cast<unsigned long long>(server.milliseconds), static_cast<unsigned long long>(unread.milliseconds));
  EXPECT_EQ(events.Events().back().code, 0);
  if (pastCeiling) {
    // Everything the server handed on before its hold is kept, and no
    // silence stands in for what it never handed on: the file ends where
    // the stream had got to, which is the time before the key the server
    // was held (`owed`) and at most one of the stream's own gaps between
    // deliveries (a loaded machine's are longer) behind the key.
    const auto [owedMs, gapMs] = OwedAtTheCeiling(log.Lines());
    ASSERT_GE(owedMs, 0) << "the stop did not say what it was owed at the ceiling";
    const double heldBeforeTheKeyMs = std::chrono::duration<double, std::milli>(owed).count();
    EXPECT_LE(owedMs, heldBeforeTheKeyMs + gapMs + 50)
        << "the stream was further behind at the hold than its own deliveries were apart";
    EXPECT_LE(d.duration, keysApart + 0.15) << "the file runs past the key";
    EXPECT_GE(d.duration, keysApart - owedMs / 1000 - 0.15) << "audio from before the server's hold is missing";
  } else {
    EXPECT_NEAR(d.duration, keysApart, 0.15) << "the file is not as long as the keys were apart";
  }
  EXPECT_EQ(found.missingTone, "") << "windows before the key without the tone the sink played (Hz@s)";
  EXPECT_EQ(found.zeroRuns, "") << "digital silence before the key where the sink played (s+length)";
  // A loss is never longer than the time it could have happened in.
  EXPECT_LE(largest, keysApart * 1000) << "a loss logged longer than the recording: " << logged;
  EXPECT_LE(static_cast<double>(server.milliseconds + unread.milliseconds), keysApart * 1000)
      << "more lost than was recorded";
}

INSTANTIATE_TEST_SUITE_P(RightAfterTheKey, FrozenServerAtStop, ::testing::Values(2, 3, 4, 5, 40),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return "HeldUp" + std::to_string(info.param) + "s";
                         });

}  // namespace
