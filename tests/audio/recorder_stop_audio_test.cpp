// The end of a recording of sound that plays on past the stop: everything
// played up to the stop is in the file, to its last 200 ms, however late a
// loaded machine hands the audio on (here the capture worker held up for a
// second around the stop), in every format, with the waveform shown (a
// fragment at a time) or not (in long runs).
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "audio/AudioFormatTable.h"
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

// A waveform's tap that, once, holds the capture worker up for a second,
// as a loaded machine does now and then: from `stallAt` on, the audio of
// the last moments before the stop reaches the recorder a second late.
struct StallingTap : IProcessCapture {
  static constexpr Clock::rep kNever = Clock::time_point::max().time_since_epoch().count();
  std::atomic<Clock::rep> stallAt{kNever};
  std::atomic<long> packets{0}, stalls{0};
  void StallAt(Clock::time_point at) { stallAt = at.time_since_epoch().count(); }
  int OnCapture(CAudioPacket&) override {
    ++packets;
    Clock::rep at = stallAt.load();
    if (Clock::now().time_since_epoch().count() < at || !stallAt.compare_exchange_strong(at, kNever)) return 0;
    ++stalls;
    std::this_thread::sleep_for(1s);
    return 0;
  }
};

struct Take {
  std::string path;
  double keysApart = 0;  // seconds from the recording's first sample to the stop
  Clock::time_point began;
};

// Records the tone playing into "speakers" for `length`, stopped as the
// window stops it (in the background) while `tap` holds the capture
// worker up, and waits for the end's report.
Take RecordAndStop(COutputRecorder& recorder, audio_test::EventLog& events, StallingTap& tap, Clock::duration length) {
  Take take;
  recorder.Start();
  take.began = Clock::now() - std::chrono::milliseconds(recorder.GetElapsedMs());
  // The worker is held up from 300 ms before the stop to 700 ms after it.
  tap.StallAt(take.began + length - 300ms);
  std::this_thread::sleep_until(take.began + length);
  const Clock::time_point stop = Clock::now();
  recorder.StopInBackground();
  take.keysApart = std::chrono::duration<double>(stop - take.began).count();
  // However long the end waits for the sources' audio.
  EXPECT_TRUE(events.WaitFor(2, 60s)) << "the recording never ended";
  recorder.Stop();
  if (!events.Events().empty()) take.path = WideToUtf8(events.Events().back().path);
  return take;
}

TEST(RecorderStop, TheLast200msBeforeTheStopHoldTheToneInEveryFormatWindowShownOrNot) {
  audio_test::TonePlayer tone("speakers", 1000, 0.4);
  ASSERT_TRUE(tone.Started());
  // What the sink really played: a falter of the tone player on a loaded
  // machine is in the recording too, and is not the recorder's.
  audio_test::MonitorReference played("speakers.monitor", 44100);
  ASSERT_TRUE(played.Started()) << played.Error();

  audio_test::ScratchFolder folder;
  StallingTap tap;
  struct Recorded {
    std::string what;
    Take take;
    std::vector<double> serverZeros;  // the server's runs of zeros in the take (s)
  };
  std::vector<Recorded> takes;
  for (const CAudioFormat& format : GetOutputFormats()) {
    for (const bool shown : {true, false}) {
      const std::string what = WideToUtf8(format.label.c_str()) + (shown ? ", waveform shown" : ", window minimised");
      SCOPED_TRACE(what);
      audio_test::EventLog events;
      COutputRecorder recorder;
      recorder.settings.output_dir = Utf8ToWide(folder.path());
      recorder.settings.output_format = format.id;
      if (!format.options.empty()) recorder.settings.output_quality = format.options.back().value;
      // The speech codec takes 8000 Hz only.
      recorder.settings.output_samplerate = WideToUtf8(format.extension.c_str()) == "amr" ? 8000 : 44100;
      recorder.settings.output_device = 1;
      recorder.settings.output_speaker_name = L"speakers";
      recorder.settings.output_speaker_id = L"speakers";
      recorder.settings.output_call = &events;
      // What the server handed over, before the recorder (and the stall)
      // take it.
      audio_test::SystemSoundZeros serverZeros(recorder, &tap);
      // With a live waveform the source hands on a fragment at a time;
      // without (minimised), in runs of 300 ms.
      recorder.SetTapsLive(shown);
      takes.push_back({what, RecordAndStop(recorder, events, tap, 1500ms), {}});
      takes.back().serverZeros = serverZeros.Take();
      serverZeros.Untap();
      EXPECT_EQ(events.Events().back().code, 0);
    }
  }
  played.Stop();
  ASSERT_EQ(takes.size(), 20u) << "ten formats, each with the waveform shown and not";
  EXPECT_GT(tap.packets.load(), 0) << "the waveform saw nothing";
  EXPECT_EQ(tap.stalls.load(), 20) << "a take without the capture held up at its stop";

  for (const Recorded& r : takes) {
    SCOPED_TRACE(r.what);
    ASSERT_FALSE(r.take.path.empty());
    const auto d = audio_test::DecodeFile(r.take.path);
    ASSERT_TRUE(d.ok) << d.error;
    // As long as the keys were apart, give or take a first block's wait
    // and an encoder's last frame.
    EXPECT_NEAR(d.duration, r.take.keysApart, 0.15);
    // The last 200 ms before the stop. The file may run on a little past
    // it (an encoder's delay flushed as silence): the stretch is taken by
    // the time of the stop, a last 30 ms left out for an encoder's blur.
    const size_t slack = static_cast<size_t>(0.03 * d.rate), span = static_cast<size_t>(0.2 * d.rate);
    const size_t stopAt = std::min(d.mono.size(), static_cast<size_t>(r.take.keysApart * d.rate));
    ASSERT_GT(stopAt, slack + span);
    const size_t to = stopAt - slack, from = to - span;
    std::printf("[ figures ] %s: file %.3f s, keys apart %.3f s\n", r.what.c_str(), d.duration, r.take.keysApart);
    const double rms = audio_test::Rms(std::vector<short>(d.mono.begin() + from, d.mono.begin() + to));
    const audio_test::QuietBlocksFound quiet =
        audio_test::QuietBlocksBeside(played, d.mono, d.rate, from, to, r.take.began);
    EXPECT_TRUE(audio_test::QuietBlocksAreServerLoss(quiet.recorders, r.serverZeros))
        << "quiet blocks in the last 200 ms at (s): " << quiet.recorders
        << "(the played tone faltered near: " << quiet.players << "); their level " << rms;
    if (!quiet.players.empty()) std::printf("quiet where the played tone faltered (s): %s\n", quiet.players.c_str());
  }
  EXPECT_LE(played.QuietBlocks(1000, 0.5).size(), 100u)
      << "the played tone faltered for long: the checks above say little";
}

}  // namespace
