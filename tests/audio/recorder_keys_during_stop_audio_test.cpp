// Keys pressed while the last stop's work still runs: the start takes over
// the sources the stop left open (the microphone as well as the system
// sound) with what they captured from its key on, so each such recording
// holds its sources' audio from key to key; and on a server held up
// through the stop, every recording the keys made is kept with its length,
// silent only where the recorder says the server gave nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "audio/OutputRecorder.h"
#include "support/CpuLoad.h"
#include "support/audio/decoded_file_helper.h"
#include "support/audio/monitor_reference_helper.h"
#include "support/audio/own_pulse_daemon_helper.h"
#include "support/audio/pulse_tools_helper.h"
#include "recorder_fixture_helper.h"
#include "take_checks_helper.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using Gaps = std::vector<COutputRecorder::FilledGap>;

// The events, with the silence the recorder told of for each recording,
// read as its end is reported: the next one may begin right after.
class TakesLog : public audio_test::EventLog {
 public:
  explicit TakesLog(COutputRecorder& recorder) : recorder_(recorder) {}
  int OnOutput(COutputCallInfo* info) override {
    if (info && info->type == COutputCallInfo::kRecordingEnded) {
      std::lock_guard<std::mutex> lock(mutex_);
      told_.push_back(recorder_.FilledGaps());
    }
    return EventLog::OnOutput(info);
  }
  std::vector<Gaps> Told() {
    std::lock_guard<std::mutex> lock(mutex_);
    return told_;
  }
  int Ended() {
    const std::vector<int> types = Types();
    return static_cast<int>(std::count(types.begin(), types.end(), COutputCallInfo::kRecordingEnded));
  }

 private:
  COutputRecorder& recorder_;
  std::mutex mutex_;
  std::vector<Gaps> told_;
};

std::vector<int> EndCodes(TakesLog& takes) {
  std::vector<int> codes;
  for (const COutputCallInfo& e : takes.Events())
    if (e.type == COutputCallInfo::kRecordingEnded) codes.push_back(e.code);
  return codes;
}

Gaps WithoutLeads(const Gaps& told) {
  Gaps gaps;
  for (const COutputRecorder::FilledGap& gap : told)
    if (!gap.lead) gaps.push_back(gap);
  return gaps;
}

// Whether the pairs record the microphone alone, or both sources mixed
// (the system sound kept open beforehand, as the window keeps it).
class KeysDuringStop : public audio_test::RecorderTest, public ::testing::WithParamInterface<bool> {};

TEST_P(KeysDuringStop, PairsUnderLoadHoldTheirTonesFromKeyToKey) {
  const bool both = GetParam();
  AddTestMicrophone();
  TakesLog takes(recorder);
  recorder.settings.output_call = &takes;
  recorder.settings.output_device = both ? 2 : 0;
  test_support::TonePlayer voice("micfeed", 300, 0.4);
  ASSERT_TRUE(voice.Started());
  audio_test::MonitorReference played("micfeed.monitor", 44100, 0);
  ASSERT_TRUE(played.Started()) << played.Error();
  ASSERT_TRUE(audio_test::WaitUntil([&] { return played.LoudBlocksSoFar() >= 20; }, 20s)) << "the tone is not heard";
  std::unique_ptr<test_support::TonePlayer> system;
  std::unique_ptr<audio_test::MonitorReference> systemPlayed;
  std::vector<audio_test::PlayedTone> tones = {{300, &played}};
  std::vector<audio_test::SourceTone> toneSources = {{300, 0}};
  if (both) {
    recorder.settings.output_speaker_name = L"speakers";
    recorder.settings.output_speaker_id = L"speakers";
    recorder.KeepSystemSoundReady(L"speakers", L"speakers");
    // At the server's default latency, as `paplay` plays a file: the sink
    // renders seconds ahead, which the kept stream's history must cover.
    system =
        std::make_unique<test_support::TonePlayer>("speakers", 1000, 0.4, test_support::TonePlayer::Buffer{2, true});
    ASSERT_TRUE(system->Started());
    systemPlayed = std::make_unique<audio_test::MonitorReference>("speakers.monitor", 44100, 0);
    ASSERT_TRUE(systemPlayed->Started()) << systemPlayed->Error();
    ASSERT_TRUE(audio_test::WaitUntil([&] { return systemPlayed->LoudBlocksSoFar() >= 20; }, 20s))
        << "the system sound's tone is not heard";
    ASSERT_TRUE(audio_test::WaitUntil([&] { return recorder.SystemSoundKeptWithAudio(); }, 20s))
        << "no stream kept open that hands the sink's audio on";
    tones.push_back({1000, systemPlayed.get()});
    toneSources.push_back({1000, 1});
  }

  struct Keys {
    Clock::time_point start, stop;
    Clock::time_point began;  // where its file begins, by the recorder's clock
    bool waited = false;      // pressed while the last stop's work ran
  };
  std::vector<Keys> keys;
  {
    std::unique_ptr<test_support::BusyLoops> load;
    ASSERT_NO_FATAL_FAILURE(audio_test::LoadTwoCoresWithTheServer(load));
    // A recording, then eight start/stop pairs 0.3 s apart, each start
    // pressed right after the last stop, as a user who starts again at
    // once: while the last stop's work runs.
    for (int i = 0; i < 9; ++i) {
      Keys k;
      k.start = Clock::now();
      recorder.Start();
      k.waited = recorder.StartPending();
      std::this_thread::sleep_until(k.start + (i == 0 ? 1000ms : 300ms));
      k.stop = Clock::now();
      // One begun at once with the microphone alone opened it at the key:
      // its file begins with the microphone's first audio (the recorder's
      // clock counts from there; with both, from the key).
      k.began = k.waited ? k.start : k.stop - std::chrono::milliseconds(recorder.GetElapsedMs());
      recorder.StopInBackground();
      keys.push_back(k);
    }
    recorder.Stop();  // every file made
  }
  played.Stop();
  if (systemPlayed) systemPlayed->Stop();
  const int waited = static_cast<int>(std::count_if(keys.begin(), keys.end(), [](const Keys& k) { return k.waited; }));
  std::printf("[ figures ] %d of 9 starts pressed while the last stop's work ran\n", waited);
  EXPECT_GE(waited, 4) << "too few starts met the stop's work to tell anything";

  EXPECT_EQ(EndCodes(takes), std::vector<int>(9, 0)) << "each pair of keys ends a recording well, once";
  const std::vector<std::string> paths = takes.OpenedPaths();
  const std::vector<Gaps> told = takes.Told();
  ASSERT_EQ(paths.size(), 9u) << "a pair of keys made no file";
  ASSERT_EQ(told.size(), 9u);
  for (size_t i = 0; i < paths.size(); ++i) {
    SCOPED_TRACE(paths[i]);
    const auto d = audio_test::DecodeFile(paths[i]);
    ASSERT_TRUE(d.ok) << d.error << " (the recording's file is gone or holds no audio)";
    const double keysApart = std::chrono::duration<double>(keys[i].stop - keys[i].start).count();
    audio_test::TakeFindings found = audio_test::CheckTake(d, keys[i].began, tones);
    // A start that waited has its sources' audio from its key: no silence
    // before it is excused.
    audio_test::ExcuseToldSilence(found, keys[i].waited ? WithoutLeads(told[i]) : told[i], toneSources);
    std::printf("[ figures ] %s: file %.3f s, keys %.3f s apart; without the tone: %s; zeros: %s; excused: %s\n",
                keys[i].waited ? "waited" : "at once", d.duration, keysApart, found.missingTone.c_str(),
                found.zeroRuns.c_str(), found.excused.c_str());
    if (keys[i].waited) {
      EXPECT_NEAR(d.duration, keysApart, 0.1) << "the file is not as long as its keys were apart";
    } else {
      EXPECT_LE(d.duration, keysApart + 0.1) << "the file is longer than its keys were apart";
    }
    EXPECT_EQ(found.missingTone, "") << "windows without a tone its sink played (Hz@s)";
    EXPECT_EQ(found.zeroRuns, "") << "digital silence where the sinks played (s+length)";
  }
}

INSTANTIATE_TEST_SUITE_P(Sources, KeysDuringStop, ::testing::Bool(), [](const ::testing::TestParamInfo<bool>& info) {
  return info.param ? "Both" : "MicrophoneAlone";
});

// The windows of 100 ms of `d` without the tone of `frequency` that no
// silence the recorder told of for source `key` explains ("<s> ").
std::string UntoldWithoutTone(const audio_test::DecodedFile& d, double frequency, int key, const Gaps& told) {
  const size_t window = static_cast<size_t>(d.rate / 10);
  if (d.mono.size() < window) return "all(shorter than a window)";
  std::string missing;
  for (size_t from = 0;; from += window) {
    const size_t start = std::min(from, d.mono.size() - window);
    const std::vector<short> part(d.mono.begin() + static_cast<long>(start),
                                  d.mono.begin() + static_cast<long>(start + window));
    const double at = static_cast<double>(start) / d.rate;
    bool toldSilent = false;
    for (const COutputRecorder::FilledGap& gap : told)
      toldSilent = toldSilent || (gap.key == key && gap.atSeconds < at + 0.1 && at < gap.atSeconds + gap.seconds);
    if (!toldSilent && audio_test::ToneInParts(part, d.rate, frequency) < 1000)
      missing += std::to_string(at).substr(0, 5) + " ";
    if (start + window >= d.mono.size()) break;
  }
  return missing;
}

// Whether the keys after the stop are pressed in pairs (each start
// stopped before the server goes on), or a start is followed by the
// program's close; and whether the system sound's player asks for a long
// queue, or for the server's defaults as `paplay` does (its sink renders
// seconds ahead, in bursts).
struct StalledStopKeys {
  const char* name;
  bool closeAfterStart;
  bool serverDefaultPlayer;
};

class KeysDuringStalledStop : public audio_test::OnOwnDaemon<audio_test::RecorderTest>,
                              public ::testing::WithParamInterface<StalledStopKeys> {};

TEST_P(KeysDuringStalledStop, EveryRecordingTheKeysMadeIsKeptAsLongAsItsKeys) {
  const bool closeAfterStart = GetParam().closeAfterStart;
  // PipeWire's protocol server, held up, lets the graph run on: the
  // microphone's stream is found to be written nothing and the stop's work
  // need not wait for it, so later keys may find it done. Each recording is
  // still to be kept as long as its keys.
  const bool onPipeWire = audio_test::ServerIsPipeWire();
  // A PulseAudio daemon held up holds the player at the default queue as
  // well: the queue runs dry, and its sink plays silence for a time no
  // recording could hold the tone of.
  if (GetParam().serverDefaultPlayer && !onPipeWire)
    GTEST_SKIP() << "a held daemon starves a player at its default queue: its sink plays silence";
  AddTestMicrophone();
  TakesLog takes(recorder);
  recorder.settings.output_call = &takes;
  recorder.settings.output_device = 2;  // both, mixed
  recorder.settings.output_speaker_name = L"lossy_speakers";
  recorder.settings.output_speaker_id = L"lossy_speakers";
  recorder.KeepSystemSoundReady(L"lossy_speakers", L"lossy_speakers");
  // Queues longer than the hold: the sinks catch up from them.
  const auto system = Daemon().PlayTone("lossy_speakers", 1000, 0.4,
                                        test_support::TonePlayer::Buffer{12, GetParam().serverDefaultPlayer});
  const auto voice = Daemon().PlayTone("micfeed", 300, 0.4, test_support::TonePlayer::Buffer{12});
  ASSERT_TRUE(system->Started() && voice->Started());
  ASSERT_TRUE(audio_test::WaitUntil([&] { return recorder.SystemSoundKeptWithAudio(); }, 20s))
      << "no stream kept open that hands the sink's audio on";

  recorder.Start();
  ASSERT_TRUE(takes.WaitFor(COutputCallInfo::kFileOpened, 20s)) << "no file opened";
  std::this_thread::sleep_for(2s);
  // The server held up, the stop pressed a second later: its work waits
  // for the audio up to the key, which the server holds.
  ASSERT_TRUE(HoldUp());
  std::this_thread::sleep_for(1s);
  recorder.StopInBackground();
  struct Keys {
    Clock::time_point start, stop;
  };
  std::vector<Keys> keys;
  if (!closeAfterStart) {
    for (int i = 0; i < 2; ++i) {
      std::this_thread::sleep_for(300ms);
      Keys k;
      k.start = Clock::now();
      recorder.Start();
      EXPECT_TRUE(recorder.StartPending() || onPipeWire) << "the start did not wait for the stop's work";
      std::this_thread::sleep_for(500ms);
      k.stop = Clock::now();
      recorder.StopInBackground();
      keys.push_back(k);
    }
    std::this_thread::sleep_for(3s);
    ASSERT_TRUE(GoOn());
    ASSERT_TRUE(audio_test::WaitUntil([&] { return takes.Ended() == 3; }, 120s)) << "a recording never ended";
    recorder.Stop();
  } else {
    std::this_thread::sleep_for(300ms);
    Keys k;
    k.start = Clock::now();
    recorder.Start();
    EXPECT_TRUE(recorder.StartPending() || onPipeWire) << "the start did not wait for the stop's work";
    std::this_thread::sleep_for(500ms);
    // The close ends the recording and waits for its files; the server
    // goes on meanwhile.
    std::thread goOn([] {
      std::this_thread::sleep_for(3s);
      GoOn();
    });
    k.stop = Clock::now();
    recorder.Stop();
    goOn.join();
    keys.push_back(k);
  }

  const size_t recordings = keys.size() + 1;
  EXPECT_EQ(EndCodes(takes), std::vector<int>(recordings, 0)) << "each recording ends well, once";
  const std::vector<std::string> paths = takes.OpenedPaths();
  const std::vector<Gaps> told = takes.Told();
  ASSERT_EQ(paths.size(), recordings) << "a recording the window showed made no file";
  ASSERT_EQ(told.size(), recordings);
  for (const Gaps& gaps : told)
    for (const COutputRecorder::FilledGap& gap : gaps)
      EXPECT_GT(gap.seconds, 0) << "silence of no length (a lead before the file's beginning) told for source "
                                << gap.key;
  for (size_t i = 1; i < recordings; ++i) {
    SCOPED_TRACE(paths[i]);
    EXPECT_TRUE(std::filesystem::exists(paths[i])) << "the recording's file was removed";
    const auto d = audio_test::DecodeFile(paths[i]);
    ASSERT_TRUE(d.ok) << d.error << " (no audio in the recording's file)";
    const double keysApart = std::chrono::duration<double>(keys[i - 1].stop - keys[i - 1].start).count();
    const std::string withoutSystem = UntoldWithoutTone(d, 1000, 1, told[i]);
    const std::string withoutVoice = UntoldWithoutTone(d, 300, 0, told[i]);
    std::printf("[ figures ] file %.3f s, keys %.3f s apart; untold windows without 1000 Hz: %s, without 300 Hz: %s\n",
                d.duration, keysApart, withoutSystem.c_str(), withoutVoice.c_str());
    EXPECT_NEAR(d.duration, keysApart, 0.05) << "the file is not as long as its keys were apart";
    EXPECT_EQ(withoutSystem, "") << "the system sound is missing where nothing says the server gave none (s)";
    // PipeWire's protocol server, held up, drops what its clients' streams
    // could not take meanwhile once the hold outlasts their buffers (on a
    // loaded machine; the capture host logs it as the server's loss), and
    // the microphone's stream is such a client: what of the hold reaches
    // it depends on the load there. The PulseAudio daemon, held, keeps it.
    if (!onPipeWire) {
      EXPECT_EQ(withoutVoice, "") << "the microphone is missing where nothing says the server gave none (s)";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(ServerHeldUp, KeysDuringStalledStop,
                         ::testing::Values(StalledStopKeys{"TwoPairs", false, false},
                                           StalledStopKeys{"StartThenClose", true, false},
                                           StalledStopKeys{"TwoPairsBesideADefaultPlayer", false, true}),
                         [](const ::testing::TestParamInfo<StalledStopKeys>& info) { return info.param.name; });

}  // namespace
