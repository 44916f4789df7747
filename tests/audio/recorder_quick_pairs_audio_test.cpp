// Start and stop pressed in quick turns, 0.3 s apart, on a loaded machine,
// each start without waiting for the last recording to end: a start
// pressed while the last stop's work still runs records from its key, and
// a stop pressed before that work is done still gets its recording. Every
// pair makes a file as long as its keys were apart that holds the system
// sound's tone throughout. The system sound is kept open before the
// starts, as the program's window keeps it, and plays through a player at
// the server's default latency (as `paplay` plays a file).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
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
using QuickPairs = audio_test::RecorderTest;

TEST_F(QuickPairs, EightPairsUnderLoadMakeEightFilesAsLongAsTheirKeys) {
  audio_test::ScopedModule suspend("module-suspend-on-idle");
  if (!audio_test::ServerIsPipeWire()) {
    ASSERT_TRUE(suspend.Loaded());
  }
  recorder.settings.output_speaker_name = L"speakers";
  recorder.settings.output_speaker_id = L"speakers";
  recorder.KeepSystemSoundReady(L"speakers", L"speakers");
  test_support::TonePlayer player("speakers", 1000, 0.4, test_support::TonePlayer::Buffer{2, true});
  ASSERT_TRUE(player.Started());
  // What the sink played, asked for as `parec` asks.
  audio_test::MonitorReference played("speakers.monitor", 44100, 0);
  ASSERT_TRUE(played.Started()) << played.Error();
  ASSERT_TRUE(audio_test::WaitUntil([&] { return played.LoudBlocksSoFar() >= 20; }, 20s)) << "the tone is not heard";
  ASSERT_TRUE(audio_test::WaitUntil([&] { return recorder.SystemSoundKeptWithAudio(); }, 20s))
      << "no stream kept open that hands the sink's audio on";

  struct Keys {
    Clock::time_point start, stop;
  };
  std::vector<Keys> keys;
  int waited = 0;  // starts pressed while the last stop's work ran
  {
    std::unique_ptr<test_support::BusyLoops> load;
    ASSERT_NO_FATAL_FAILURE(audio_test::LoadTwoCoresWithTheServer(load));
    for (int i = 0; i < 8; ++i) {
      Keys k;
      k.start = Clock::now();
      recorder.Start();
      waited += recorder.StartPending();
      std::this_thread::sleep_until(k.start + 300ms);
      k.stop = Clock::now();
      recorder.StopInBackground();
      keys.push_back(k);
      std::this_thread::sleep_until(k.stop + 300ms);
    }
    recorder.Stop();  // every file made
  }
  played.Stop();
  std::printf("[ figures ] %d of 8 starts pressed while the last stop's work ran\n", waited);

  std::vector<int> ends;
  for (const COutputCallInfo& e : events.Events())
    if (e.type == COutputCallInfo::kRecordingEnded) ends.push_back(e.code);
  EXPECT_EQ(ends, std::vector<int>(8, 0)) << "each pair of keys ends a recording well, once";
  const std::vector<std::string> paths = events.OpenedPaths();
  ASSERT_EQ(paths.size(), 8u) << "a pair of keys made no file";
  for (size_t i = 0; i < paths.size(); ++i) {
    SCOPED_TRACE(paths[i]);
    const auto d = audio_test::DecodeFile(paths[i]);
    ASSERT_TRUE(d.ok) << d.error;
    const double keysApart = std::chrono::duration<double>(keys[i].stop - keys[i].start).count();
    const audio_test::TakeFindings found = audio_test::CheckTake(d, keys[i].start, {{1000, &played}});
    std::printf("[ figures ] file %.3f s, keys %.3f s apart; without the tone: %s; zeros: %s; players faltered: %s\n",
                d.duration, keysApart, found.missingTone.c_str(), found.zeroRuns.c_str(), found.excused.c_str());
    EXPECT_NEAR(d.duration, keysApart, 0.1) << "the file is not as long as its keys were apart";
    EXPECT_EQ(found.missingTone, "") << "windows without the tone the sink played (Hz@s)";
    EXPECT_EQ(found.zeroRuns, "") << "digital silence where the sink played (s+length)";
  }
}

}  // namespace
