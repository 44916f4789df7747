// A recording of one source whose audio stops coming before the stop: its
// sound server held up for three seconds around the stop, its device gone.
// The file ends at the source's last audio, with no silence made up after
// it, and the stop ends soon after the server says nothing more comes (or,
// for a server held up, soon after it goes on). At an odd rate and an even
// one, built with UndefinedBehaviorSanitizer, which ends the test at any
// overflow in the lengths the stop works out. (A sink suspended before the
// stop is another matter: it plays silence, which the file keeps; see
// recorder_stop_suspended_sink_audio_test.)
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "audio/OutputRecorder.h"
#include "base/CodePage.h"
#include "support/audio/decoded_file_helper.h"
#include "support/audio/own_pulse_daemon_helper.h"
#include "support/audio/pulse_tools_helper.h"
#include "recorder_events_helper.h"
#include "recorder_fixture_helper.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

enum class Loss { kServerHeldUp, kGone };

const char* Name(Loss loss) {
  switch (loss) {
    case Loss::kServerHeldUp: return "server held up 3 s";
    case Loss::kGone: return "sink gone";
  }
  return "?";
}

// The recordings of this test talk to a server of their own, which it can
// hold up (SIGSTOP) without holding up any other test.
class SingleSourceStop : public audio_test::OnOwnDaemon<::testing::TestWithParam<std::tuple<Loss, int>>> {
 protected:
  void TearDown() override {
    OnOwnDaemon::TearDown();
    recorder.Stop();
  }

  audio_test::ScratchFolder folder;
  audio_test::EventLog events;
  COutputRecorder recorder;
};

// Seconds of the recording from its first sample to the end of its last
// 10 ms block louder than `threshold`.
double LastLoudSecond(const audio_test::DecodedFile& d, double threshold = 1000) {
  return static_cast<double>(audio_test::LoudSpan(d.mono, d.rate, threshold).second) / d.rate;
}

TEST_P(SingleSourceStop, TheFileEndsAtTheSourcesLastAudioAndTheStopEndsInItsBound) {
  const auto [loss, rate] = GetParam();
  const std::string sink = "single_" + std::to_string(rate);
  auto module = std::make_unique<audio_test::ScopedModule>("module-null-sink sink_name=" + sink +
                                                           " rate=" + std::to_string(rate) +
                                                           " sink_properties=device.description=" + sink);
  ASSERT_TRUE(module->Loaded());
  auto tone = Daemon().PlayTone(sink, 1000, 0.4);
  ASSERT_TRUE(tone->Started());

  recorder.settings.output_dir = Utf8ToWide(folder.path());
  recorder.settings.output_format = 1;  // wav: exact samples to measure
  recorder.settings.output_device = 1;
  recorder.settings.output_speaker_name = Utf8ToWide(sink);
  recorder.settings.output_speaker_id = Utf8ToWide(sink);
  recorder.settings.output_call = &events;
  recorder.Start();
  ASSERT_TRUE(events.WaitFor(16, 10s)) << "no file opened";
  const Clock::time_point began = audio_test::RecordingBegan(recorder);

  // The source's audio stops 1.5 s into the recording, 1.5 s before the
  // stop: for a sink removed, 1.5 s before the stop from the moment the
  // server says it went, which on a loaded machine may be more than a
  // second after it was asked to.
  std::this_thread::sleep_until(began + 1500ms);
  const double lostAt = std::chrono::duration<double>(Clock::now() - began).count();
  Clock::time_point lost = Clock::now();
  switch (loss) {
    case Loss::kServerHeldUp: ASSERT_TRUE(HoldUp()); break;
    case Loss::kGone:
      // The sink goes with the tone still playing into it: stopped first,
      // the sink would play silence until it went, and that is audio.
      module->Unload();
      ASSERT_TRUE(audio_test::WaitUntil([&] { return !audio_test::SinkListed(sink); }, 30s, 5ms))
          << "the server still lists the sink";
      lost = Clock::now();
      tone.reset();
      break;
  }
  const double wentAt = std::chrono::duration<double>(lost - began).count();
  std::this_thread::sleep_until(std::max(began + 3000ms, lost + 1500ms));
  const Clock::time_point stop = Clock::now();
  const double keysApart = std::chrono::duration<double>(stop - began).count();
  recorder.StopInBackground();
  Clock::time_point goesOn = stop;
  if (loss == Loss::kServerHeldUp) {
    std::this_thread::sleep_until(began + 1500ms + 3000ms);
    goesOn = Clock::now();
    ASSERT_TRUE(GoOn());
  }
  ASSERT_TRUE(events.WaitFor(2, 60s)) << "the recording never ended";
  const double stopTook = std::chrono::duration<double>(Clock::now() - goesOn).count();
  recorder.Stop();
  ASSERT_EQ(events.OpenedPaths().size(), 1u);
  const auto d = audio_test::DecodeFile(events.OpenedPaths()[0]);
  ASSERT_TRUE(d.ok) << d.error;
  const double lastLoud = LastLoudSecond(d);
  std::printf(
      "[ figures ] %s at %d Hz: file %.3f s, tone to %.3f s, lost at %.3f s (gone by the server's word at "
      "%.3f s), keys apart %.3f s, the end %.3f s after the %s\n",
      Name(loss), rate, d.duration, lastLoud, lostAt, wentAt, keysApart, stopTook,
      loss == Loss::kServerHeldUp ? "server went on" : "stop");
  // PipeWire's server loses what the sink played while it was held up (it
  // keeps no backlog for its clients), and the capture worker stands in for
  // that time with silence, which keeps the recording's time: the audio up
  // to the stop is only there to be had from PulseAudio, whose sink catches
  // up from the tone's buffer.
  const bool backlogKept = !(loss == Loss::kServerHeldUp && audio_test::ServerIsPipeWire());
  // Nothing made up past the source's last audio: at most a block and an
  // encoder's frame after it.
  if (backlogKept) {
    EXPECT_LT(d.duration - lastLoud, 0.03) << "silence after the last audio";
  }
  if (loss == Loss::kServerHeldUp) {
    // The server held up writes what it captured meanwhile: the audio up
    // to the stop, when it goes on; nothing is made up in its place, and
    // the stop waits for it rather than for a timer.
    EXPECT_NEAR(d.duration, keysApart, 0.15);
    EXPECT_LT(stopTook, 3.0) << "the stop ended long after the server went on";
  } else {
    // The server says at once that nothing more comes: the file ends at the
    // source's last audio, well short of the stop (later than the loss by
    // as much as the stream's first audio came after its open), and the
    // stop waits for nothing.
    EXPECT_LT(d.duration, keysApart - 0.3) << "made up towards the stop";
    // A stream that ends with its device takes what it held with it, up to
    // a run not handed on yet (300 ms, nobody watching the waveform).
    EXPECT_GT(d.duration, lostAt - 0.45) << "audio from before the loss is missing";
    EXPECT_LT(stopTook, 1.5) << "the stop waited for a source the server says delivers nothing";
  }
}

INSTANTIATE_TEST_SUITE_P(AtAnOddAndAnEvenRate, SingleSourceStop,
                         ::testing::Combine(::testing::Values(Loss::kServerHeldUp, Loss::kGone),
                                            ::testing::Values(11025, 48000)),
                         [](const ::testing::TestParamInfo<SingleSourceStop::ParamType>& info) {
                           const Loss loss = std::get<0>(info.param);
                           const std::string what = loss == Loss::kServerHeldUp ? "ServerHeldUp" : "Gone";
                           return what + "At" + std::to_string(std::get<1>(info.param));
                         });

}  // namespace
