// The first recording of a process, with a capture stream opened cold:
// the file holds the played tone in real time, from start to end, neither
// shortened by a late first block nor lengthened by silence counted twice.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <thread>

#include "audio/OutputRecorder.h"
#include "base/CodePage.h"
#include "support/audio/decoded_file_helper.h"
#include "support/audio/monitor_reference_helper.h"
#include "support/audio/pulse_tools_helper.h"
#include "recorder_events_helper.h"
#include "server_holes_helper.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

TEST(ColdStartRecording, FirstRecordingHoldsTheToneForItsWholeLength) {
  audio_test::TonePlayer tone("speakers", 1000, 0.4);
  ASSERT_TRUE(tone.Started());
  // What the sink really played: on a loaded machine the tone player
  // itself falters now and then, and such a falter is in the file too.
  audio_test::MonitorReference played("speakers.monitor", 44100);
  ASSERT_TRUE(played.Started()) << played.Error();
  audio_test::ScratchFolder folder;
  audio_test::EventLog events;
  COutputRecorder recorder;
  recorder.settings.output_device = 1;
  recorder.settings.output_format = 1;  // wav: exact samples to measure
  recorder.settings.output_dir = Utf8ToWide(folder.path());
  recorder.settings.output_call = &events;
  // What the server handed over, before the recorder takes it.
  audio_test::SystemSoundZeros serverZeros(recorder);

  const Clock::time_point before = Clock::now();
  recorder.Start();
  // The recording runs from here: Start returns once its streams are open,
  // which a loaded machine's sound server may take a while to do.
  const Clock::time_point opened = Clock::now();
  std::this_thread::sleep_for(3s);
  const double untilStop = std::chrono::duration<double>(Clock::now() - opened).count();
  recorder.Stop();
  serverZeros.Untap();
  const double untilStopped = std::chrono::duration<double>(Clock::now() - before).count();
  played.Stop();

  ASSERT_EQ(events.Types(), (std::vector<int>{16, 8, 2}));
  const auto d = audio_test::DecodeFile(WideToUtf8(events.Events().back().path));
  ASSERT_TRUE(d.ok) << d.error;
  // Real time: no longer than the recording ran, and short of the time
  // from the open streams to the stop only by a first block's wait and the
  // last part-frame.
  EXPECT_LE(d.duration, untilStopped + 0.05);
  EXPECT_GE(d.duration, untilStop - 0.2);
  // The tone from the first tenth of a second to the end, without holes.
  const std::vector<short> loud = audio_test::LoudPart(d.mono, d.rate);
  EXPECT_GE(double(loud.size()) / d.rate, d.duration - 0.1)
      << "the file starts with " << d.duration - double(loud.size()) / d.rate << " s without the tone";
  // No quiet 10 ms block of the recorder's own from the first tone on:
  // one within a second of a falter of what the sink played is the tone's.
  const auto [toneStart, toneEnd] = audio_test::LoudSpan(d.mono, d.rate);
  const audio_test::QuietBlocksFound quiet =
      audio_test::QuietBlocksBeside(played, d.mono, d.rate, toneStart, toneEnd, opened);
  EXPECT_TRUE(audio_test::QuietBlocksAreServerLoss(quiet.recorders, serverZeros.Take()))
      << "quiet blocks at (s): " << quiet.recorders << "(the played tone faltered near: " << quiet.players << ")";
  if (!quiet.players.empty()) std::printf("quiet where the played tone faltered (s): %s\n", quiet.players.c_str());
  EXPECT_LE(played.QuietBlocks(1000, 0.5).size(), 50u)
      << "the played tone faltered for long: the check above says little";
  EXPECT_NEAR(audio_test::DominantFrequency(loud, d.rate, 800, 1200), 1000, 6);
}

}  // namespace
