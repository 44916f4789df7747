// A sound server held up (SIGSTOP, as a loaded machine or a suspended
// session does) in the middle of a recording, for 3 to 40 seconds, while a
// tone plays from a long player queue; the stop key comes 4 s after it
// goes on, and a tone of another frequency begins at the key. The file
// holds the first tone up to the key wherever the sink's own capture,
// running all along, holds it, and nothing of the second: what the server
// hands on at once when it goes on is placed where the server says it was
// played, so the stall brings no audio from after the key into the file,
// and nothing played before the key is cut while it is still arriving.
// The stall is told as a hold, never counted as audio lost. A hold longer
// than a PulseAudio daemon keeps a stream's audio (4 MiB) loses the rest
// there: the file holds silence for it, where it was lost, and stays as
// long as its keys.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "audio/OutputRecorder.h"
#include "capture-host/CaptureHost.h"
#include "support/audio/decoded_file_helper.h"
#include "support/audio/monitor_reference_helper.h"
#include "support/audio/own_pulse_daemon_helper.h"
#include "support/audio/pulse_tools_helper.h"
#include "recorder_fixture_helper.h"
#include "server_holes_helper.h"
#include "take_checks_helper.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

class StallMidRecording : public audio_test::OnOwnDaemon<audio_test::RecorderTest>,
                          public ::testing::WithParamInterface<int> {};

TEST_P(StallMidRecording, NothingFromAfterTheKeyAndNothingTheSinksCaptureKeptIsLost) {
  const int heldSeconds = GetParam();
  recorder.settings.output_speaker_name = L"lossy_speakers";
  recorder.settings.output_speaker_id = L"lossy_speakers";
  // As the program's window does while it shows.
  recorder.KeepSystemSoundReady(L"lossy_speakers", L"lossy_speakers");
  // A queue longer than the hold, where the server takes one that long: the
  // sink catches up from it when the server goes on.
  const double queue = heldSeconds + 6.0;
  auto tone = Daemon().PlayTone("lossy_speakers", 1000, 0.4, test_support::TonePlayer::Buffer{queue});
  ASSERT_TRUE(tone->Started());
  audio_test::MonitorReference played("lossy_speakers.monitor", 44100, 20, Daemon().PlayerServer());
  ASSERT_TRUE(played.Started()) << played.Error();
  ASSERT_TRUE(audio_test::WaitUntil([&] { return played.LoudBlocksSoFar() >= 20; }, 20s)) << "the tone is not heard";
  audio_test::SystemSoundZeros serverZeros(recorder);
  const capture_host::ServerLoss serverBefore = capture_host::AudioLostByServer();
  const capture_host::ServerLoss unreadBefore = capture_host::AudioLostUnread();

  ASSERT_TRUE(audio_test::WaitUntil([&] { return recorder.SystemSoundKeptWithAudio(); }, 20s))
      << "no stream kept open that hands the sink's audio on";
  recorder.Start();
  ASSERT_TRUE(events.WaitFor(16, 20s)) << "no file opened";
  const Clock::time_point began = audio_test::RecordingBegan(recorder);
  std::this_thread::sleep_until(began + 3s);
  ASSERT_TRUE(HoldUp());
  std::this_thread::sleep_for(std::chrono::seconds(heldSeconds));
  ASSERT_TRUE(GoOn());
  std::this_thread::sleep_for(4s);
  const Clock::time_point key = Clock::now();
  recorder.StopInBackground();
  tone.reset();
  auto after = Daemon().PlayTone("lossy_speakers", 1500, 0.4);
  const double keysApart = std::chrono::duration<double>(key - began).count();
  ASSERT_TRUE(events.WaitFor(2, 120s)) << "the recording never ended";
  recorder.Stop();
  serverZeros.Untap();
  played.Stop();

  ASSERT_EQ(events.OpenedPaths().size(), 1u);
  const auto d = audio_test::DecodeFile(events.OpenedPaths()[0]);
  ASSERT_TRUE(d.ok) << d.error;
  audio_test::TakeFindings found = audio_test::CheckTake(d, began, {{1000, &played}}, keysApart - 0.05);
  audio_test::ExcuseTheServersZeros(found.zeroRuns, found.excused, serverZeros.Take());
  // Where the server handed nothing on, the recorder kept silence at its
  // place, and said so.
  audio_test::ExcuseToldSilence(found, recorder.FilledGaps(), {{1000, 1}});
  const std::string fromAfter = audio_test::WindowsWithTone(d, 1500);
  const capture_host::ServerLoss server = capture_host::AudioLostByServer(), unread = capture_host::AudioLostUnread();
  const auto lostMs = server.milliseconds - serverBefore.milliseconds + unread.milliseconds - unreadBefore.milliseconds;
  std::printf(
      "[ figures ] held %d s in the middle: file %.3f s, keys %.3f s apart; the tone begun at the key at: %s; "
      "without the first tone: %s; zeros: %s; where the player faltered: %s; counted lost: %llu ms\n",
      heldSeconds, d.duration, keysApart, fromAfter.c_str(), found.missingTone.c_str(), found.zeroRuns.c_str(),
      found.excused.c_str(), static_cast<unsigned long long>(lostMs));
  EXPECT_EQ(events.Events().back().code, 0);
  EXPECT_EQ(fromAfter, "") << "audio from after the stop key in the file";
  // Cycles a loaded graph skips (counted as the server's own losses, which
  // every client of the source misses alike) are silence at their place:
  // the file is as long as its keys, and what follows keeps its time.
  EXPECT_NEAR(d.duration, keysApart, 0.15) << "the file is not as long as the keys were apart";
  // A PulseAudio daemon keeps at most 4 MiB of a stream: 23.8 s of the
  // recorder's (44.1-kHz stereo), twice as long of the sink's mono capture
  // here. A longer hold costs the recorder the rest, and what the sink
  // plays while the recorder takes in what the daemon kept (on a loaded
  // machine, a few seconds): the file holds silence for it where it was
  // lost, and the tone wherever it is not silent.
  const double daemonKeepsSeconds = 4.0 * 1024 * 1024 / (44100 * 2 * 2);
  const double takingInSeconds = 3.0;
  if (!audio_test::ServerIsPipeWire() && heldSeconds > daemonKeepsSeconds) {
    // Every run of zeros, the player's own falters included (its queue is
    // no longer than the daemon keeps either), in seconds.
    const auto zeros = [](const std::string& runs) {
      std::istringstream listed(runs);
      std::string run;
      double sum = 0, at = 0, length = 0;
      while (listed >> run)
        if (std::sscanf(run.c_str(), "zeros@%lf+%lf", &at, &length) == 2) sum += length;
      return sum;
    };
    const double silent = zeros(found.zeroRuns) + zeros(found.excused);
    const auto windows = std::count(found.missingTone.begin(), found.missingTone.end(), '@');
    EXPECT_GT(found.longestZeroRun, 1.0) << "the time the daemon dropped is not held as silence";
    EXPECT_LE(found.longestZeroRun, heldSeconds - daemonKeepsSeconds + takingInSeconds)
        << "more silence than the daemon dropped";
    EXPECT_LE(static_cast<double>(windows) * 0.1, silent + 0.2)
        << "windows without the tone where the file is not silent (Hz@s)";
  } else {
    EXPECT_EQ(found.missingTone, "") << "windows without the tone the sink's capture kept (Hz@s)";
    EXPECT_EQ(found.zeroRuns, "") << "digital silence where the sink played (s+length)";
  }
  // A loaded graph really skips a cycle or two now and then (tens of ms,
  // which every client of the source misses alike); the hold counted as
  // a loss would be its whole length.
  EXPECT_LT(lostMs, static_cast<unsigned long long>(heldSeconds) * 100) << "the hold was counted as audio lost";
}

INSTANTIATE_TEST_SUITE_P(ServerHeldUp, StallMidRecording, ::testing::Values(3, 6, 12, 40),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return "For" + std::to_string(info.param) + "s";
                         });

}  // namespace
