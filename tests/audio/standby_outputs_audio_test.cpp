// A recording of the default output keeps a capture of every other output
// running, for a switch of the default. An output asleep (suspended while
// idle) is woken by it and kept awake at its rate: a player that starts
// there later, and the default switched to it, are recorded at the
// player's own pitch. A capture that let the output sleep would be handed
// the audio of an output woken at another rate unconverted.
#include <gtest/gtest.h>

#include <chrono>
#include <sstream>
#include <string>
#include <vector>

#include "audio/OutputRecorder.h"
#include "support/TonePlayer.h"
#include "support/audio/decoded_file_helper.h"
#include "support/audio/pulse_tools_helper.h"
#include "recorder_fixture_helper.h"

namespace {

using namespace std::chrono_literals;

// The state the server lists for `sink` ("SUSPENDED", "IDLE", "RUNNING"),
// empty when it is not listed.
std::string SinkState(const std::string& sink) {
  std::istringstream lines(audio_test::Pactl({"list", "sinks", "short"}));
  for (std::string line; std::getline(lines, line);) {
    std::istringstream fields(line);
    std::vector<std::string> f;
    for (std::string field; fields >> field;) f.push_back(field);
    if (f.size() >= 5 && f[1] == sink) return f.back();
  }
  return "";
}

size_t CapturesOf(const std::string& source) {
  size_t n = 0;
  for (const auto& [index, name] : audio_test::SourceOutputs()) n += name == source;
  return n;
}

class StandbyOutputs : public audio_test::RecorderTest {};

TEST_F(StandbyOutputs, AnOutputWokenByAPlayerIsRecordedAtThePlayersPitchOnceItIsTheDefault) {
  // The daemon's own idle suspension; a PipeWire session suspends idle
  // nodes by its session manager's rules instead.
  if (audio_test::ServerIsPipeWire()) GTEST_SKIP() << "suspend-on-idle is the PulseAudio daemon's module";
  audio_test::ScopedModule resting("module-null-sink sink_name=resting_out sink_properties=device.description=resting");
  ASSERT_TRUE(resting.Loaded());
  // Digital silence keeps the recorded output awake: only the other one
  // sleeps before the recording.
  test_support::TonePlayer keepAwake("speakers", 440, 0);
  ASSERT_TRUE(keepAwake.Started());
  audio_test::ScopedModule suspend("module-suspend-on-idle timeout=1");
  ASSERT_TRUE(suspend.Loaded());
  ASSERT_TRUE(audio_test::WaitUntil([] { return SinkState("resting_out") == "SUSPENDED"; }, 20s))
      << "the idle sink was never suspended";

  recorder.Start();
  ASSERT_TRUE(events.WaitFor(16, 20s)) << "no file opened";
  ASSERT_TRUE(audio_test::WaitUntil([] { return CapturesOf("resting_out.monitor") >= 1; }, 20s))
      << "no standby on the other output";
  EXPECT_TRUE(audio_test::WaitUntil([] { return SinkState("resting_out") != "SUSPENDED"; }, 20s))
      << "the standby let the output it waits on sleep";

  // At the player's rate where that differs from the output's own.
  test_support::TonePlayer player("resting_out", 1000, 0.5);
  ASSERT_TRUE(player.Started());
  ASSERT_TRUE(audio_test::WaitUntil([] { return SinkState("resting_out") == "RUNNING"; }, 20s))
      << "the player did not wake the output";
  const int64_t switchedAtMs = recorder.GetElapsedMs();
  audio_test::Pactl({"set-default-sink", "resting_out"});
  // Three seconds of the recording after the switch: its last half second
  // is what the new default played, through the standby it took over.
  ASSERT_TRUE(audio_test::WaitUntil([&] { return recorder.GetElapsedMs() >= switchedAtMs + 3000; }, 20s));
  recorder.Stop();
  audio_test::Pactl({"set-default-sink", "speakers"});
  ASSERT_EQ(events.OpenedPaths().size(), 1u);
  const auto d = audio_test::DecodeFile(events.OpenedPaths()[0]);
  ASSERT_TRUE(d.ok) << d.error;
  ASSERT_GT(d.mono.size(), static_cast<size_t>(d.rate / 2));
  const std::vector<short> last(d.mono.end() - d.rate / 2, d.mono.end());
  EXPECT_GT(audio_test::Rms(last), 0.1 * 32767) << "the recording's last half second holds no tone";
  EXPECT_NEAR(audio_test::ZeroCrossingFrequency(last, d.rate), 1000, 30)
      << "the recording did not follow the default to the output that woke";
}

}  // namespace
