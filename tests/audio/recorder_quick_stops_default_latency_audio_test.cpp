// Short recordings started and stopped in quick turns while the system
// sound plays through a player at the server's default latency, as a music
// player or a browser plays: on PulseAudio such a sink renders in bursts
// up to its whole latency (about two seconds) apart, so that a capture
// opened on its monitor at the start would get its first audio long after
// the stop key. Each file holds the tones from its first 100 ms to its
// last, with no run of digital silence but those the server itself handed
// over, and is as long as the keys were apart. With and without busy loops
// on the cores the recorder and the server share; the speakers alone, the
// microphone alone and both.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "audio/OutputRecorder.h"
#include "capture-host/CaptureHost.h"
#include "support/CpuLoad.h"
#include "support/audio/decoded_file_helper.h"
#include "support/audio/monitor_reference_helper.h"
#include "support/audio/pulse_tools_helper.h"
#include "support/audio/server_zeros_tap_helper.h"
#include "recorder_fixture_helper.h"
#include "take_checks_helper.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

enum class Sources { kSpeakers, kMicrophone, kBoth };

class QuickStopsAtDefaultLatency : public audio_test::RecorderTest,
                                   public ::testing::WithParamInterface<std::tuple<Sources, bool, int>> {};

TEST_P(QuickStopsAtDefaultLatency, EachShortRecordingHoldsTheTonesToItsStop) {
  const auto [sources, loaded, half] = GetParam();
  const bool speakers = sources != Sources::kMicrophone, microphone = sources != Sources::kSpeakers;
  const test_support::TonePlayer::Buffer serverDefault{2, true};
  // The players, and beside each the sink's own capture: what it really
  // played. That capture asks for the server's default fragments too, as
  // `parec` does: short ones would make the sink render every few
  // milliseconds.
  std::unique_ptr<test_support::TonePlayer> system, voice;
  std::unique_ptr<audio_test::MonitorReference> systemPlayed, voicePlayed;
  std::vector<audio_test::PlayedTone> tones;
  if (microphone) {
    AddTestMicrophone();
    // The microphone is a null sink's monitor, remapped: its player keeps
    // a short queue, so that the sink renders in short steps, as a
    // microphone captures (at the server's default latency its first
    // audio would come seconds after the stream opened, as no
    // microphone's does).
    const test_support::TonePlayer::Buffer shortQueue{0.2, false};
    voice = std::make_unique<test_support::TonePlayer>("micfeed", 300, 0.4, shortQueue);
    ASSERT_TRUE(voice->Started());
    voicePlayed = std::make_unique<audio_test::MonitorReference>("micfeed.monitor", 44100, 0);
    ASSERT_TRUE(voicePlayed->Started()) << voicePlayed->Error();
  }
  if (speakers) {
    recorder.settings.output_speaker_name = L"speakers";
    recorder.settings.output_speaker_id = L"speakers";
    // As the program's window does while it shows.
    recorder.KeepSystemSoundReady(L"speakers", L"speakers");
    system = std::make_unique<test_support::TonePlayer>("speakers", 1000, 0.4, serverDefault);
    ASSERT_TRUE(system->Started());
    systemPlayed = std::make_unique<audio_test::MonitorReference>("speakers.monitor", 44100, 0);
    ASSERT_TRUE(systemPlayed->Started()) << systemPlayed->Error();
  }
  recorder.settings.output_device = sources == Sources::kBoth ? 2 : speakers ? 1 : 0;
  // The tones heard on their sinks before the first start.
  for (auto* played : {systemPlayed.get(), voicePlayed.get()}) {
    if (!played) continue;
    ASSERT_TRUE(audio_test::WaitUntil([&] { return played->LoudBlocksSoFar() >= 20; }, 20s)) << "a tone is not heard";
  }
  if (speakers) tones.push_back({1000, systemPlayed.get()});
  if (microphone) tones.push_back({300, voicePlayed.get()});

  std::unique_ptr<test_support::BusyLoops> load;
  if (loaded) {
    ASSERT_NO_FATAL_FAILURE(audio_test::LoadTwoCoresWithTheServer(load));
  }

  // Eight start/stop pairs 0.3 to 0.6 s apart, as a user presses them,
  // four in each half of the cases (a case of eight would run near a
  // minute), each start once the last recording has ended. The speakers'
  // monitor is kept open by the recorder (as the program's window keeps
  // it), which asks its sink for short steps throughout.
  // What each source's server handed over, before the recorder takes it;
  // not live, so that the sources hand on as they do with nothing tapped.
  audio_test::ServerZerosTap speakersTap, microphoneTap;
  recorder.SetTapsLive(false);
  recorder.SetCaptureTap(1, &speakersTap);
  recorder.SetCaptureTap(0, &microphoneTap);
  std::vector<std::vector<double>> serverZeros;
  std::vector<std::vector<COutputRecorder::FilledGap>> told;
  // The tap cannot tell the silence that stands in for audio this process
  // read too late (the server dropped it) from the server's own zeros:
  // none of that loss may come, so that every run the tap excuses is the
  // server's.
  const unsigned unreadBefore = capture_host::AudioLostUnread().holes;
  struct Take {
    Clock::time_point began;
    double keysApart = 0;
  };
  std::vector<Take> takes;
  auto ends = [&] {
    const std::vector<int> types = events.Types();
    return static_cast<int>(std::count(types.begin(), types.end(), 2));
  };
  for (int i = 0; i < 4; ++i) {
    const auto length = std::chrono::milliseconds(300 + (4 * half + i) * 300 / 7);
    if (speakers) {
      ASSERT_TRUE(audio_test::WaitUntil([&] { return recorder.SystemSoundKeptWithAudio(); }, 20s))
          << "no stream kept open that hands the sink's audio on";
    }
    recorder.Start();
    std::this_thread::sleep_until(audio_test::RecordingBegan(recorder) + length);
    // Where the file begins, as the recording's clock says at the key: a
    // microphone's file begins with its first audio, once that has come.
    const Clock::time_point key = Clock::now(), began = audio_test::RecordingBegan(recorder);
    takes.push_back({began, std::chrono::duration<double>(key - began).count()});
    recorder.StopInBackground();
    ASSERT_TRUE(audio_test::WaitUntil([&] { return ends() > i; }, 60s)) << "recording " << i << " never ended";
    recorder.Stop();
    std::vector<double> zeros = speakersTap.Take(), more = microphoneTap.Take();
    zeros.insert(zeros.end(), more.begin(), more.end());
    told.push_back(recorder.FilledGaps());
    serverZeros.push_back(zeros);
  }
  recorder.SetCaptureTap(1, nullptr);
  recorder.SetCaptureTap(0, nullptr);
  EXPECT_EQ(capture_host::AudioLostUnread().holes, unreadBefore)
      << "this process read a stream too late and the server dropped audio";
  load.reset();
  if (systemPlayed) systemPlayed->Stop();
  if (voicePlayed) voicePlayed->Stop();

  std::vector<int> codes;
  for (const COutputCallInfo& e : events.Events())
    if (e.type == 2) codes.push_back(e.code);
  EXPECT_EQ(codes, std::vector<int>(4, 0)) << "each recording ends well, once";
  const std::vector<std::string> paths = events.OpenedPaths();
  ASSERT_EQ(paths.size(), takes.size());
  for (size_t i = 0; i < paths.size(); ++i) {
    SCOPED_TRACE(paths[i]);
    const auto d = audio_test::DecodeFile(paths[i]);
    ASSERT_TRUE(d.ok) << d.error;
    audio_test::TakeFindings found = audio_test::CheckTake(d, takes[i].began, tones);
    // Runs of zeros the server handed over are its own (on a loaded
    // PipeWire, a graph cycle of them now and then).
    audio_test::ExcuseTheServersZeros(found.zeroRuns, found.excused, serverZeros[i]);
    audio_test::ExcuseToldSilence(found, told[i], {{1000, 1}, {300, 0}});
    std::printf(
        "[ figures ] take %zu: %.3f s (keys %.3f s apart), longest run of zeros %.3f s; without a tone: %s; "
        "zeros: %s; where the players faltered: %s\n",
        i, d.duration, takes[i].keysApart, found.longestZeroRun, found.missingTone.c_str(), found.zeroRuns.c_str(),
        found.excused.c_str());
    EXPECT_NEAR(d.duration, takes[i].keysApart, 0.1) << "the file is not as long as the keys were apart";
    EXPECT_EQ(found.missingTone, "") << "windows without the tone the sink played (Hz@s)";
    EXPECT_EQ(found.zeroRuns, "") << "digital silence where the sinks played (s+length)";
  }
}

INSTANTIATE_TEST_SUITE_P(PlayersAtDefaultLatency, QuickStopsAtDefaultLatency,
                         ::testing::Combine(::testing::Values(Sources::kSpeakers, Sources::kMicrophone, Sources::kBoth),
                                            ::testing::Bool(), ::testing::Values(0, 1)),
                         [](const ::testing::TestParamInfo<QuickStopsAtDefaultLatency::ParamType>& info) {
                           const Sources s = std::get<0>(info.param);
                           const std::string what = s == Sources::kSpeakers     ? "Speakers"
                                                    : s == Sources::kMicrophone ? "Microphone"
                                                                                : "Both";
                           return what + (std::get<1>(info.param) ? "Loaded" : "Idle") +
                                  (std::get<2>(info.param) == 0 ? "FirstFour" : "LastFour");
                         });

}  // namespace
