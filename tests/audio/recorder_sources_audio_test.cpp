// The recorder's sources against the test sound server: two mixed at
// their volumes, a volume changed while recording, a missing microphone.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "audio/OutputRecorder.h"
#include "base/CodePage.h"
#include "support/audio/decoded_file_helper.h"
#include "support/audio/pulse_tools_helper.h"
#include "support/audio/monitor_reference_helper.h"
#include "recorder_fixture_helper.h"

namespace {

using namespace std::chrono_literals;
using audio_test::DecodeFile;
using audio_test::ToneAmplitude;
using audio_test::RecorderTest;

TEST_F(RecorderTest, BothSourcesAreMixedAtTheirVolumes) {
  AddTestMicrophone();
  audio_test::TonePlayer system("speakers", 1000, 0.4);
  audio_test::TonePlayer voice("micfeed", 300, 0.4);
  struct Case {
    double speakerVolume, micVolume;
  };
  for (const Case c : {Case{1.0, 0.5}, Case{1.0, 0.0}}) {
    SCOPED_TRACE(c.micVolume);
    recorder.settings.output_device = 2;
    recorder.settings.output_speaker_volume = c.speakerVolume;
    recorder.settings.output_mic_volume = c.micVolume;
    recorder.settings.output_file = Utf8ToWide(folder.path() + "/mix" + std::to_string(c.micVolume) + ".wav");
    recorder.Start();
    std::this_thread::sleep_for(3000ms);
    recorder.Stop();
    const auto d = DecodeFile(WideToUtf8(recorder.settings.output_file));
    ASSERT_TRUE(d.ok) << d.error;
    ASSERT_GT(d.duration, 2.5);
    // The last second, by when both devices deliver; each tone's level
    // where it played: a loaded machine's sound server may leave a short
    // gap in what one of the sinks played, which the recording holds too.
    const std::vector<short> middle(d.mono.end() - d.rate * 11 / 10, d.mono.end() - d.rate / 10);
    const double speakers = audio_test::MedianToneAmplitude(middle, d.rate, 1000);
    const double microphone = audio_test::MedianToneAmplitude(middle, d.rate, 300);
    EXPECT_GT(speakers, 2000);
    if (c.micVolume > 0) EXPECT_NEAR(microphone / speakers, c.micVolume / c.speakerVolume, 0.08);
    else EXPECT_LT(microphone, speakers * 0.01);
  }
}

TEST_F(RecorderTest, AMissingMicrophoneRecordsTheSystemSoundAlone) {
  audio_test::TonePlayer tone("speakers", 1000, 0.4);
  recorder.settings.output_device = 2;
  recorder.settings.output_mic_name = L"no such microphone";
  recorder.settings.output_mic_id = L"nowhere";
  recorder.Start();
  std::this_thread::sleep_for(2500ms);
  recorder.Stop();
  ASSERT_EQ(events.Types(), (std::vector<int>{16, 8, 2}));
  const auto d = DecodeFile(WideToUtf8(events.Events().back().path));
  ASSERT_TRUE(d.ok);
  EXPECT_GT(d.duration, 0.8);
  // The pitch where the tone played without a falter.
  const std::vector<short> steady = audio_test::LongestLoudRun(d.mono, d.rate);
  ASSERT_GT(steady.size(), size_t(d.rate / 4));
  EXPECT_NEAR(audio_test::DominantFrequency(steady, d.rate, 800, 1200), 1000, 6);
}

TEST_F(RecorderTest, VolumeChangesApplyWhileRecording) {
  audio_test::TonePlayer player("speakers", 1000, 0.4);
  recorder.Start();
  std::this_thread::sleep_for(1500ms);
  recorder.SetVolume(1, 0.25f);
  std::this_thread::sleep_for(1200ms);
  recorder.Stop();
  const auto d = DecodeFile(WideToUtf8(events.Events().back().path));
  ASSERT_TRUE(d.ok);
  // The loudest tenth of a second is from before the change, the last
  // half second from after it (its level where the tone played: a loaded
  // machine may leave a short gap in what the sink played).
  const std::vector<short> tone = audio_test::LoudPart(d.mono, d.rate);
  ASSERT_GT(tone.size(), size_t(d.rate));
  double before = 0;
  for (size_t at = 0; at + d.rate / 10 <= tone.size(); at += d.rate / 10)
    before = std::max(
        before, ToneAmplitude(std::vector<short>(tone.begin() + at, tone.begin() + at + d.rate / 10), d.rate, 1000));
  const std::vector<short> after(tone.end() - d.rate / 2, tone.end() - d.rate / 20);
  const double ratio = audio_test::MedianToneAmplitude(after, d.rate, 1000, 0.05) / before;
  EXPECT_NEAR(ratio, 63.0 / 255.0, 0.03);  // int(0.25 x 255) over int(1.0 x 255)
}

// The system sound kept open as the window keeps it, muted and unmuted
// while recording: the file is silent from each mute's click to the next
// unmute's, wherever the source's audio was on its way when it came. A
// source hands its audio on in runs of up to 300 ms; a volume taken for
// the whole run it came behind moved each edge up to a run earlier.
TEST_F(RecorderTest, AVolumeChangeTakesEffectWhereItWasClicked) {
  audio_test::TonePlayer tone("speakers", 1000, 0.4, audio_test::TonePlayer::Buffer{2, true});
  ASSERT_TRUE(tone.Started());
  recorder.settings.output_speaker_name = L"speakers";
  recorder.settings.output_speaker_id = L"speakers";
  recorder.KeepSystemSoundReady(L"speakers", L"speakers");
  ASSERT_TRUE(audio_test::WaitUntil([&] { return recorder.SystemSoundKeptWithAudio(); }, 20s)) << "nothing kept";
  recorder.Start();
  ASSERT_TRUE(events.WaitFor(16, 20s)) << "no file opened";
  const auto began = audio_test::RecordingBegan(recorder);
  // Muted from 0.8 s to 1.6 s, 2.4 s to 3.2 s and 4.0 s to 4.8 s.
  std::vector<double> clicks;
  for (int i = 0; i < 6; ++i) {
    std::this_thread::sleep_until(began + std::chrono::milliseconds(800 + 800 * i));
    recorder.SetVolume(1, i % 2 == 0 ? 0.0f : 1.0f);
    clicks.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count());
  }
  std::this_thread::sleep_until(began + 5600ms);
  recorder.Stop();
  const auto d = DecodeFile(WideToUtf8(events.Events().back().path));
  ASSERT_TRUE(d.ok) << d.error;
  // Each click's edge: where the file's 10 ms blocks turn from loud to
  // quiet (a mute) or back, looked for from 0.4 s before the click.
  const size_t block = static_cast<size_t>(d.rate) / 100;
  // Silence the recorder told of (a loaded PipeWire graph skips a cycle of
  // the stream now and then) is no mute's edge: a block in it counts as
  // loud while the edge of a mute is looked for.
  const std::vector<COutputRecorder::FilledGap> told = recorder.FilledGaps();
  const auto inToldGap = [&](size_t k) {
    const double from = static_cast<double>(k) / 100, to = static_cast<double>(k + 1) / 100;
    for (const COutputRecorder::FilledGap& gap : told)
      if (!gap.lead && from < gap.atSeconds + gap.seconds && to > gap.atSeconds) return true;
    return false;
  };
  const auto loud = [&](size_t k) {
    const std::vector<short> part(d.mono.begin() + static_cast<long>(k * block),
                                  d.mono.begin() + static_cast<long>((k + 1) * block));
    return ToneAmplitude(part, d.rate, 1000) > 2000;
  };
  for (size_t i = 0; i < clicks.size(); ++i) {
    SCOPED_TRACE("click " + std::to_string(i) + " at " + std::to_string(clicks[i]) + " s");
    const bool mute = i % 2 == 0;
    size_t k = static_cast<size_t>(std::max(0.0, clicks[i] - 0.4) * 100);
    while ((k + 1) * block <= d.mono.size() && (loud(k) == mute || (mute && inToldGap(k)))) ++k;
    ASSERT_LE((k + 1) * block, d.mono.size()) << "no edge in the file";
    EXPECT_NEAR(static_cast<double>(k) / 100, clicks[i], 0.05) << "the volume changed elsewhere than its click";
  }
}

}  // namespace
