// The sound server killed under a recording: when it comes back on the same
// socket (a desktop update restarts it) the recording captures the same
// source again and the file holds sound again, the time it was away filled;
// when it stays away the recording ends with an error the user is shown,
// keeping what it had and nothing made up after it. Each file decodes to
// the time recorded. The test runs a daemon of its own so that it can kill
// it (PulseAudio, or PipeWire's server where the suite runs on PipeWire).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

#include "audio/OutputFile.h"
#include "audio/OutputRecorder.h"
#include "base/CodePage.h"
#include "support/audio/decoded_file_helper.h"
#include "support/audio/own_pulse_daemon_helper.h"
#include "support/audio/pulse_tools_helper.h"
#include "recorder_events_helper.h"

namespace {

using namespace std::chrono_literals;

// How far a file's decoded length may be from the time recorded: the
// server's last fragment (0.1 s) dies with it, and an encoder pads its last
// frame.
constexpr double kLengthTolerance = 0.2;
// What a killed server had captured and not yet handed over dies with it:
// its last fragment, and on a loaded machine a little more (0.22 s seen
// with PipeWire on two busy cores).
constexpr double kDiedWithTheServer = 0.5;

// RMS of each whole second of the first channel.
std::vector<double> RmsPerSecond(const audio_test::DecodedFile& d) {
  std::vector<double> out;
  for (size_t at = 0; at + static_cast<size_t>(d.rate) <= d.mono.size(); at += static_cast<size_t>(d.rate))
    out.push_back(audio_test::Rms(
        std::vector<short>(d.mono.begin() + static_cast<long>(at), d.mono.begin() + static_cast<long>(at) + d.rate)));
  return out;
}

std::string Describe(const std::vector<double>& values) {
  std::string text;
  for (double v : values) text += std::to_string(static_cast<int>(v)) + " ";
  return text;
}

class RecorderServerRestart : public audio_test::OnOwnDaemon<> {
 protected:
  void SetUp() override {
    OnOwnDaemon::SetUp();
    if (HasFatalFailure()) return;
    recorder.settings.output_device = 1;  // the system sound
    // Named: on PipeWire the server's default sink is the session's own.
    recorder.settings.output_speaker_name = L"lossy_speakers";
    recorder.settings.output_speaker_id = L"lossy_speakers";
    recorder.settings.output_format = 0;  // mp3
    recorder.settings.output_dir = Utf8ToWide(folder.path());
    recorder.settings.output_call = &events;
  }
  void TearDown() override {
    OnOwnDaemon::TearDown();
    recorder.Stop();
  }

  audio_test::ScratchFolder folder;
  audio_test::EventLog events;
  COutputRecorder recorder;
};

TEST_F(RecorderServerRestart, AServerThatComesBackIsRecordedAgain) {
  auto tone = std::make_unique<audio_test::TonePlayer>("lossy_speakers", 1000, 0.4);
  ASSERT_TRUE(tone->Started());
  recorder.Start();
  ASSERT_TRUE(events.WaitFor(16, 5s));
  std::this_thread::sleep_for(2500ms);
  tone.reset();
  Daemon().Stop();
  std::this_thread::sleep_for(1500ms);
  ASSERT_TRUE(Daemon().Start()) << "the daemon did not start again";
  tone = std::make_unique<audio_test::TonePlayer>("lossy_speakers", 1000, 0.4);
  ASSERT_TRUE(tone->Started());
  // Found lost within a few seconds of audio, then opened again.
  std::this_thread::sleep_for(9000ms);
  // The recording's own clock, which runs on while the server is away.
  const double recorded = recorder.GetElapsedMs() / 1000.0;
  recorder.Stop();

  ASSERT_EQ(events.Types(), (std::vector<int>{16, 8, 2}));
  EXPECT_EQ(events.Events().back().code, 0);
  const auto d = audio_test::DecodeFile(WideToUtf8(events.Events().back().path));
  ASSERT_TRUE(d.ok) << d.error;
  const std::vector<double> rms = RmsPerSecond(d);
  ASSERT_GE(rms.size(), 10u) << Describe(rms);
  EXPECT_GT(rms[1], 3000) << Describe(rms);
  // The tone again in the last seconds, not made-up silence.
  EXPECT_GT(rms[rms.size() - 2], 3000) << Describe(rms);
  EXPECT_GT(rms[rms.size() - 3], 3000) << Describe(rms);
  // The time the server was away is in the file, as silence.
  EXPECT_NEAR(d.duration, recorded, kLengthTolerance) << "recorded " << recorded << " s";
}

TEST_F(RecorderServerRestart, AServerThatStaysAwayEndsTheRecordingWithAnError) {
  auto tone = std::make_unique<audio_test::TonePlayer>("lossy_speakers", 1000, 0.4);
  ASSERT_TRUE(tone->Started());
  recorder.Start();
  ASSERT_TRUE(events.WaitFor(16, 5s));
  std::this_thread::sleep_for(2500ms);
  const double recorded = recorder.GetElapsedMs() / 1000.0;
  tone.reset();
  Daemon().Stop();
  ASSERT_TRUE(events.WaitFor(2, 25s)) << "the recording went on without its server";
  recorder.Stop();

  const std::vector<COutputCallInfo> all = events.Events();
  ASSERT_EQ(events.Types(), (std::vector<int>{16, 8, 2}));
  EXPECT_EQ(all[1].code, 0);
  EXPECT_EQ(all[2].code, kOutputSoundServerLost);
  EXPECT_EQ(all[2].text, L"声音服务已断开，录制已停止。");
  const auto d = audio_test::DecodeFile(WideToUtf8(all[2].path));
  ASSERT_TRUE(d.ok) << d.error;
  const std::vector<double> rms = RmsPerSecond(d);
  ASSERT_GE(rms.size(), 2u) << Describe(rms);
  EXPECT_GT(rms[1], 3000) << Describe(rms);
  // What was recorded up to the kill, not the silence that stood in for
  // the server while the recording waited for it.
  EXPECT_LE(d.duration, recorded + kLengthTolerance) << "recorded " << recorded << " s";
  EXPECT_GE(d.duration, recorded - kDiedWithTheServer) << "recorded " << recorded << " s";
}

}  // namespace
