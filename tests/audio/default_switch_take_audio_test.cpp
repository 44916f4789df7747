// The default output switched 2 s into a 5-s recording of "the default
// output" (alone, and mixed with a quiet microphone; its stream opened by
// the recording, or kept open beforehand as the program's window keeps it),
// or switched 1.5 s in and set back or its sink unloaded 3.2 s in, while a
// chirp plays. Each sink's own capture runs all along as the
// reference. The chirp's pitch tells where in the player's stream every
// 10 ms of audio comes from, so the file is checked against the references
// by the player's own time.
//
// A player that reopens its output on the new sink a moment after the
// recording's device followed the default, and one the server moves with
// the default (into the new sink before any client hears of the switch):
// nothing the references hold may be missing from the file beyond 30 ms,
// no digital silence may stand in the player's stream where no sink
// paused, and the file is as long as the recording's time; silence the
// recorder told may stand only where the sink that played rendered nothing
// for as long (its server stalled).
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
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
#include "default_switch_take_chirp_helper.h"
#include "recorder_fixture_helper.h"
#include "take_checks_helper.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using audio_test::ChirpPlayer;
using audio_test::Heard;
using audio_test::HeardPositions;
using audio_test::Missing;
using audio_test::MissingFromFile;
using audio_test::PlayedAt;

// Where in the chirp the player reopened on the new sink begins.
constexpr double kReopenedFrom = 14;

// What the test knows of the take beside the file: the references' captures
// of the two sinks (the first one the player played into, then the one it
// reopened on), when the file began, where in it the reopened player's
// audio begins, and the silence the recorder told.
struct Beside {
  const audio_test::MonitorReference& speakers;
  const audio_test::MonitorReference& switched;
  Clock::time_point began;
  double reopenedAt;  // file seconds
  std::vector<COutputRecorder::FilledGap> gaps;
  // When the player was moved back to the first sink (file seconds; -1:
  // never).
  double backAt = -1;
};

// The recorder learns of a stall of its server from the server's answers,
// 0.6-1.4 s apart, and stands silence in once most of the last five show
// it: up to three answers, this long, after the stall.
constexpr double kStallShownWithin = 4.5;

// How long the sink that played the player's stream at file time
// `toSeconds` rendered nothing from file time `fromSeconds` on
// (SinkLostSeconds), and the silence the recorder told for it since then.
struct Stalled {
  double lost = 0, told = 0;
};
Stalled SinkStalled(const Beside& beside, double fromSeconds, double toSeconds) {
  const bool reopened = toSeconds > beside.reopenedAt;
  const audio_test::MonitorReference& sink = reopened ? beside.switched : beside.speakers;
  const auto at = [&](double s) {
    return beside.began + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(s));
  };
  Stalled stalled;
  stalled.lost = sink.SinkLostSeconds(at(fromSeconds), at(toSeconds));
  // Key 1: the system sound; its lead is not a stall.
  for (const COutputRecorder::FilledGap& gap : beside.gaps)
    if (gap.key == 1 && !gap.lead && gap.atSeconds >= fromSeconds && gap.atSeconds < toSeconds &&
        (gap.atSeconds > beside.reopenedAt) == reopened)
      stalled.told += gap.seconds;
  return stalled;
}

// Whether the recorder told silence of the system sound at those zeros,
// as long as they are (within 20 ms).
bool ToldAtItsLength(const Beside& beside, double fromSeconds, double seconds) {
  for (const COutputRecorder::FilledGap& gap : beside.gaps)
    if (gap.key == 1 && !gap.lead && gap.atSeconds < fromSeconds + seconds + 0.02 &&
        gap.atSeconds + gap.seconds > fromSeconds - 0.02 && std::abs(gap.seconds - seconds) <= 0.02)
      return true;
  return false;
}

// Whether the zeros of the file from `fromSeconds`, `seconds` long, are
// silence the recorder told where the sink that played there rendered
// nothing for as long: its server stalled, so the sink's samples follow
// on (the player's time shows no pause) but came that much later, and the
// file keeps the keys' time. All the silence told for that sink in the
// span looked at must be as long as it stalled then, so that one stall
// never excuses two silences.
bool ToldWhereTheSinkStalled(const Beside& beside, double fromSeconds, double seconds) {
  bool told = false;
  for (const COutputRecorder::FilledGap& gap : beside.gaps)
    told = told || (gap.key == 1 && !gap.lead && gap.atSeconds < fromSeconds + seconds &&
                    gap.atSeconds + gap.seconds > fromSeconds && gap.seconds >= seconds - 0.02);
  const Stalled stalled = SinkStalled(beside, fromSeconds - kStallShownWithin, fromSeconds + seconds);
  return told && stalled.lost >= stalled.told - 0.02;
}

// Stretches of the file where it holds digital silence in the middle of
// the player's stream, where no sink paused: the audio after them is as
// much later than before them in the file as in the player's stream, less
// the silence, and a reference holds both sides without that pause
// between. Told by the player's own time, not by clocks: a capture's clock
// is an estimate that a loaded server puts off by tens of milliseconds.
// Silence the recorder told where the sink stalled is left out, and so is
// a run no longer than `allowedMs`, or `jointAllowedMs` where one sink
// played the audio before it and the other the audio after (the joint);
// with `toldIsEnough`, any run the recorder told at its length.
// "<file s>+<ms> ".
std::string ZerosInThePlayersStream(const audio_test::DecodedFile& d, const std::vector<Heard>& file,
                                    const std::vector<std::vector<Heard>>& references, const Beside& beside,
                                    long allowedMs, long jointAllowedMs, bool toldIsEnough) {
  std::string found;
  for (size_t k = 1; k < file.size(); ++k) {
    const Heard &before = file[k - 1], &after = file[k];
    const double inFile = after.at - before.at, inStream = after.position - before.position;
    // Silence in the file beside audio that follows on: the sinks played
    // it without a pause, unless a reference shows one there too.
    if (inStream < 0 || inStream > 0.5 || inFile - inStream <= 0.02) continue;
    bool sinkPaused = false;
    for (const auto& r : references) {
      const double from = PlayedAt(r, before.position), to = PlayedAt(r, after.position);
      sinkPaused = sinkPaused || (from >= 0 && to >= 0 && (to - from) - inStream > inFile - inStream - 0.02);
    }
    if (sinkPaused) continue;
    size_t longest = 0, run = 0, longestEnd = 0;
    for (auto i = static_cast<size_t>(before.at * d.rate); i < static_cast<size_t>(after.at * d.rate); ++i) {
      const bool zero = i < d.mono.size() && d.mono[i] == 0 && (d.second.empty() || d.second[i] == 0);
      run = zero ? run + 1 : 0;
      if (run > longest) longest = run, longestEnd = i + 1;
    }
    const double zerosFrom = static_cast<double>(longestEnd - longest) / d.rate;
    const double zerosTo = zerosFrom + static_cast<double>(longest) / d.rate;
    // A joint: one sink played the audio before the zeros and the other the
    // audio after; or the move back to the first sink, which may hold both
    // sides (the server plays the moved player's last moments there again).
    bool joint = true;
    for (const auto& r : references)
      joint = joint && ((PlayedAt(r, before.position) >= 0) != (PlayedAt(r, after.position) >= 0));
    joint = joint || (beside.backAt >= 0 && zerosTo > beside.backAt && zerosFrom < beside.backAt + 1.0);
    if (longest * 1000 <= static_cast<size_t>(d.rate) * static_cast<size_t>(joint ? jointAllowedMs : allowedMs))
      continue;
    if (ToldWhereTheSinkStalled(beside, zerosFrom, zerosTo - zerosFrom)) continue;
    if (toldIsEnough && ToldAtItsLength(beside, zerosFrom, zerosTo - zerosFrom)) continue;
    // With the player's moment there, how long each sink took over that
    // stretch of its stream (-1: it did not play both ends), and how long
    // the one that played it rendered nothing before, and the silence told
    // for it.
    const Stalled stalled = SinkStalled(beside, zerosFrom - kStallShownWithin, zerosTo);
    char text[200];
    std::snprintf(text, sizeof text, "%.3f+%ld(player %.3f s, sinks %.0f/%.0f ms, stalled %.0f ms, told %.0f ms) ",
                  before.at, static_cast<long>(longest * 1000 / d.rate), before.position,
                  1000 * (PlayedAt(references[0], after.position) - PlayedAt(references[0], before.position)),
                  1000 * (PlayedAt(references[1], after.position) - PlayedAt(references[1], before.position)),
                  1000 * stalled.lost, 1000 * stalled.told);
    found += text;
  }
  return found;
}

struct SwitchCase {
  const char* name;
  // The server moves the player with the default (at once, before any
  // client can open the new sink's capture); otherwise the player, pinned
  // to its sink, goes on there and reopens on the new default 0.3 s after
  // the recording's device followed it.
  bool serverMoves;
  bool both;    // the microphone mixed in
  bool kept;    // the system sound's stream kept open before the start
  bool loaded;  // four busy loops on the two cores of the test and server
  // After the switch, the default set back to the first sink, or the new
  // sink unloaded (an output unplugged): the server moves the player back.
  enum Back { kStays, kSetBack, kUnloaded } back = kStays;
};

// Capture streams of the server on `source`.
size_t CapturesOf(const std::string& source) {
  size_t n = 0;
  for (const auto& [index, name] : audio_test::SourceOutputs()) n += name == source;
  return n;
}

class DefaultSwitchTake : public audio_test::RecorderTest, public ::testing::WithParamInterface<SwitchCase> {};

TEST_P(DefaultSwitchTake, NothingEitherSinkPlayedIsLostAndTheFileKeepsItsTime) {
  const SwitchCase c = GetParam();
  // A PipeWire session drops what it had not yet sent of a capture it ends:
  // the recording's stream is sent 20 ms at a time while it follows the
  // default, and idle an output unplugged loses nothing beyond the joint's
  // timing, but on a loaded machine it lost 19-35 ms there.
  if (c.back == SwitchCase::kUnloaded && audio_test::ServerIsPipeWire())
    GTEST_SKIP() << "a loaded PipeWire session drops up to 35 ms of a capture it ends: the recording of an output "
                    "unplugged loses that much there, a fault still open";
  audio_test::ScopedModule other("module-null-sink sink_name=switched sink_properties=device.description=switched");
  ASSERT_TRUE(other.Loaded());
  if (c.both) AddTestMicrophone();
  recorder.settings.output_device = c.both ? 2 : 1;
  recorder.settings.output_samplerate = 48000;
  std::unique_ptr<test_support::BusyLoops> load;
  if (c.loaded) audio_test::LoadTwoCoresWithTheServer(load);
  if (HasFatalFailure()) return;

  // Digital silence into the new sink keeps it from being suspended while
  // nothing plays there: a suspended sink's capture stops, and the
  // reference's samples would no longer tell the time they were played.
  audio_test::TonePlayer keepAwake("switched", 440, 0);
  ASSERT_TRUE(keepAwake.Started());
  // Pinned: a PipeWire session moves a plain capture of the old default's
  // monitor to the new default's with the switch, and what the old sink
  // played on after it would then be in neither reference.
  audio_test::MonitorReference speakers("speakers.monitor", 48000, 20, "", true),
      switched("switched.monitor", 48000, 20, "", true);
  ASSERT_TRUE(speakers.Started()) << speakers.Error();
  ASSERT_TRUE(switched.Started()) << switched.Error();
  auto player = std::make_unique<ChirpPlayer>(c.serverMoves ? nullptr : "speakers", 0, !c.serverMoves);
  ASSERT_TRUE(player->Started());
  ASSERT_TRUE(audio_test::WaitUntil([&] { return speakers.LoudBlocksSoFar() >= 20; }, 20s)) << "the chirp is not heard";
  if (c.kept) {
    recorder.KeepSystemSoundReady(L"__device_out_default", L"");
    ASSERT_TRUE(audio_test::WaitUntil([&] { return recorder.SystemSoundKeptWithAudio(); }, 20s))
        << "no stream kept open that hands the sink's audio on";
  }

  recorder.Start();
  ASSERT_TRUE(events.WaitFor(16, 20s)) << "no file opened";
  const Clock::time_point began = audio_test::RecordingBegan(recorder);
  std::this_thread::sleep_until(began + (c.back == SwitchCase::kStays ? 2000ms : 1500ms));
  audio_test::Pactl({"set-default-sink", "switched"});
  if (!c.serverMoves) {
    // The reference's capture and the recording's.
    ASSERT_TRUE(audio_test::WaitUntil([&] { return CapturesOf("switched.monitor") >= 2; }, 20s))
        << "the recording did not follow the default";
    std::this_thread::sleep_for(300ms);
    // Far later in the chirp than the first player reaches, however slow
    // the machine: what each sink played is told apart.
    player.reset();
    player = std::make_unique<ChirpPlayer>("switched", kReopenedFrom, true);
    ASSERT_TRUE(player->Started());
  }
  ASSERT_TRUE(audio_test::WaitUntil([&] { return switched.LoudBlocksSoFar() >= 20; }, 20s))
      << "the player did not follow the default";
  double backAt = -1;
  if (c.back != SwitchCase::kStays) {
    std::this_thread::sleep_until(began + 3200ms);
    const size_t heardBefore = speakers.LoudBlocksSoFar();
    backAt = std::chrono::duration<double>(Clock::now() - began).count();
    if (c.back == SwitchCase::kSetBack) audio_test::Pactl({"set-default-sink", "speakers"});
    else other.Unload();
    ASSERT_TRUE(audio_test::WaitUntil([&] { return speakers.LoudBlocksSoFar() >= heardBefore + 20; }, 20s))
        << "the player did not come back to the first sink";
  }
  std::this_thread::sleep_until(began + 5s);
  const Clock::time_point key = Clock::now();
  recorder.StopInBackground();
  const double keysApart = std::chrono::duration<double>(key - began).count();
  ASSERT_TRUE(events.WaitFor(2, 60s)) << "the recording never ended";
  recorder.Stop();
  speakers.Stop();
  switched.Stop();
  player.reset();
  load.reset();
  audio_test::Pactl({"set-default-sink", "speakers"});

  ASSERT_EQ(events.OpenedPaths().size(), 1u);
  const auto d = audio_test::DecodeFile(events.OpenedPaths()[0]);
  ASSERT_TRUE(d.ok) << d.error;
  const std::vector<Heard> inFile = HeardPositions(d.mono, d.rate);
  const std::vector<std::vector<Heard>> references = {HeardPositions(speakers.Samples(), speakers.Rate()),
                                                      HeardPositions(switched.Samples(), switched.Rate())};
  const Missing missing = MissingFromFile(inFile, references);
  double reopenedAt = d.duration;
  for (const Heard& h : inFile)
    if (h.position >= kReopenedFrom) reopenedAt = std::min(reopenedAt, h.at);
  // A PipeWire session places each monitor's audio by answers of its own,
  // a graph cycle (43 ms) apart at most when idle and further on a loaded
  // machine (50 ms seen with 16 tests at a time on eight cores): a player
  // it moves can come out of the new sink up to that much after it left
  // the old one, by the two timings, and the join takes each stream where
  // its own timing puts it (seen at the joint back to an output's standby,
  // where that one is sent 100 ms at a time). Those zeros at the joint are
  // in the figures, and held to a cycle and a half: a fault still open. On
  // a loaded machine the session now and then hands a capture nothing for
  // tens of milliseconds where its sink played on: the recorder tells that
  // silence at its length, which the figures show.
  const long allowedMs = 20;
  const long jointAllowedMs = audio_test::ServerIsPipeWire() && c.serverMoves ? 65 : allowedMs;
  const std::string zeros = ZerosInThePlayersStream(
      d, inFile, references, Beside{speakers, switched, began, reopenedAt, recorder.FilledGaps(), backAt}, allowedMs,
      jointAllowedMs, audio_test::ServerIsPipeWire());
  const std::string told = audio_test::DescribeToldSilence(recorder.FilledGaps());
  const audio_test::Repeated repeated = audio_test::RepeatedIn(inFile);
  std::printf(
      "[ figures ] %s: file %.3f s, %.3f s between its beginning and the stop key; missing (player s+ms): %s; zeros "
      "in the player's stream (file s+ms): %s; repeated (file s+ms): %s (the sinks: %s/ %s); silence told (file "
      "s+ms): %s\n",
      c.name, d.duration, keysApart, missing.runs.c_str(), zeros.c_str(), repeated.runs.c_str(),
      audio_test::RepeatedIn(references[0]).runs.c_str(), audio_test::RepeatedIn(references[1]).runs.c_str(),
      told.c_str());
  EXPECT_NEAR(d.duration, keysApart, 0.05) << "the file is not as long as its time";
  // What a moved player played into the new sink from the move on is in a
  // capture of that sink that ran all along, and what it played into a
  // sink unloaded is in the capture the server ended: nothing may be
  // missing beyond what the two captures' timings, each the server's own,
  // put the joint off by (up to 15 ms). A player that reopens on the new
  // sink itself may find a joint up to 30 ms off. On PipeWire, the same
  // timings of a loaded session put a moved player's joint up to 21 ms
  // off, and the session drops what it had not yet sent of a capture it
  // ends, up to a fragment (the recording's stream is sent 20 ms at a time
  // while it follows the default): 30 ms there.
  const long missingMs = c.serverMoves && !audio_test::ServerIsPipeWire() ? 15 : 30;
  EXPECT_LE(missing.longestMs, missingMs)
      << "audio the sinks played is missing from the file (player s+ms): " << missing.runs;
  EXPECT_EQ(zeros, "") << "digital silence in the player's stream where no sink paused (file s+ms)";
}

INSTANTIATE_TEST_SUITE_P(
    SwitchedMidRecording, DefaultSwitchTake,
    ::testing::Values(SwitchCase{"LaterSpeakersIdle", false, false, false, false},
                      SwitchCase{"LaterSpeakersKeptIdle", false, false, true, false},
                      SwitchCase{"LaterBothKeptIdle", false, true, true, false},
                      SwitchCase{"MovedSpeakersKeptIdle", true, false, true, false},
                      SwitchCase{"MovedBothKeptIdle", true, true, true, false},
                      SwitchCase{"MovedSpeakersKeptLoaded", true, false, true, true},
                      SwitchCase{"MovedBothKeptLoaded", true, true, true, true},
                      SwitchCase{"MovedAndSetBackSpeakersKeptIdle", true, false, true, false, SwitchCase::kSetBack},
                      SwitchCase{"MovedAndSetBackBothKeptLoaded", true, true, true, true, SwitchCase::kSetBack},
                      SwitchCase{"MovedAndUnloadedBothKeptIdle", true, true, true, false, SwitchCase::kUnloaded}),
    [](const ::testing::TestParamInfo<SwitchCase>& info) { return info.param.name; });

}  // namespace
