// A file's time is its keys' time. A recording of both sources whose
// microphone opens late (the server held up over the start key, as a
// PipeWire session's microphone or a busy server opens it) begins at the
// key with the system sound kept open before it, the microphone silent
// until its first audio: the system sound from the key on is not cut to
// the microphone's open. A stall of the server under a second in the
// middle of a recording (on PipeWire the server's capture stream misses the
// graph's cycles meanwhile) is silence at its place: the file stays as long
// as its keys, and a marker begun after it stands where the sink played it.
// The sink's own capture, running all along, is the reference.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "audio/OutputRecorder.h"
#include "base/CodePage.h"
#include "support/audio/decoded_file_helper.h"
#include "support/audio/monitor_reference_helper.h"
#include "support/audio/own_pulse_daemon_helper.h"
#include "support/audio/pulse_tools_helper.h"
#include "support/audio/server_zeros_tap_helper.h"
#include "recorder_fixture_helper.h"
#include "take_checks_helper.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

class KeysTime : public audio_test::OnOwnDaemon<audio_test::RecorderTest> {
 protected:
  // Keeps the system sound as the program's window does, with a tone
  // playing into it, and its sink's own capture beside it.
  void KeepTheSystemSoundPlaying() {
    recorder.settings.output_speaker_name = L"lossy_speakers";
    recorder.settings.output_speaker_id = L"lossy_speakers";
    recorder.KeepSystemSoundReady(L"lossy_speakers", L"lossy_speakers");
    tone = Daemon().PlayTone("lossy_speakers", 1000, 0.4, test_support::TonePlayer::Buffer{8.0});
    ASSERT_TRUE(tone->Started());
    played =
        std::make_unique<audio_test::MonitorReference>("lossy_speakers.monitor", 44100, 20, Daemon().PlayerServer());
    ASSERT_TRUE(played->Started()) << played->Error();
    ASSERT_TRUE(audio_test::WaitUntil([&] { return played->LoudBlocksSoFar() >= 20; }, 20s)) << "the tone is not heard";
    ASSERT_TRUE(audio_test::WaitUntil([&] { return recorder.SystemSoundKeptWithAudio(); }, 20s))
        << "no stream kept open that hands the sink's audio on";
  }

  // The gaps the recorder filled, for the figures and to excuse the
  // silence it holds there: the server handed nothing on for them.
  std::vector<double> FilledGapSeconds(std::string& listed) const {
    std::vector<double> lengths;
    for (const COutputRecorder::FilledGap& gap : recorder.FilledGaps()) {
      lengths.push_back(gap.seconds);
      char text[64];
      std::snprintf(text, sizeof text, "%d@%.3f+%.3f ", gap.key, gap.atSeconds, gap.seconds);
      listed += text;
    }
    return lengths;
  }

  std::unique_ptr<test_support::TonePlayer> tone;
  std::unique_ptr<audio_test::MonitorReference> played;
};

TEST_F(KeysTime, BothSourcesBeginAtTheKeyWhenTheMicrophoneOpensLate) {
  ASSERT_NO_FATAL_FAILURE(KeepTheSystemSoundPlaying());
  recorder.settings.output_mic_name = L"lossy_mic";
  recorder.settings.output_mic_id = L"lossy_mic";
  recorder.settings.output_device = 2;

  // The server holds the microphone's open: the kept system sound is taken
  // over at once, the microphone's stream opens once the server goes on.
  static constexpr auto kHeld = 600ms;
  ASSERT_TRUE(HoldUp());
  const Clock::time_point key = Clock::now();
  std::thread goOn([] {
    std::this_thread::sleep_for(kHeld);
    GoOn();
  });
  recorder.Start();
  goOn.join();
  ASSERT_TRUE(events.WaitFor(16, 20s)) << "no file opened";
  std::this_thread::sleep_until(key + 3s);
  const Clock::time_point stopKey = Clock::now();
  recorder.Stop();
  ASSERT_TRUE(events.WaitFor(2, 20s)) << "the recording never ended";
  played->Stop();
  const double keysApart = std::chrono::duration<double>(stopKey - key).count();

  ASSERT_EQ(events.OpenedPaths().size(), 1u);
  const auto d = audio_test::DecodeFile(events.OpenedPaths()[0]);
  ASSERT_TRUE(d.ok) << d.error;
  std::string gaps;
  FilledGapSeconds(gaps);
  audio_test::TakeFindings found = audio_test::CheckTake(d, key, {{1000, played.get()}}, keysApart - 0.05);
  audio_test::ExcuseToldSilence(found, recorder.FilledGaps(), {{1000, 1}});
  std::printf(
      "[ figures ] microphone's open held %lld ms: file %.3f s for keys %.3f s apart; without the tone: %s; "
      "zeros: %s; excused: %s; gaps filled: %s\n",
      static_cast<long long>(std::chrono::milliseconds(kHeld).count()), d.duration, keysApart,
      found.missingTone.c_str(), found.zeroRuns.c_str(), found.excused.c_str(), gaps.c_str());
  EXPECT_EQ(events.Events().back().code, 0);
  // Cut to the microphone's open, the file would be the hold shorter.
  EXPECT_NEAR(d.duration, keysApart, 0.05) << "the file does not begin at the start key";
  EXPECT_EQ(found.zeroRuns, "") << "digital silence where the sink played (s+length)";
  // Where the server handed nothing on (a PipeWire session's capture misses
  // the graph's cycles while its server is held), the file is silent at
  // that place, told as such; elsewhere, the tone the sink played from the
  // key on.
  EXPECT_EQ(found.missingTone, "") << "windows without the tone the sink played (Hz@s)";
}

// The server held up over the start key for longer than an open waits for
// it: the kept system sound is taken over at once, the microphone's open
// finds no server. The microphone is there all along, so it is opened once
// the server answers, silent until then beside the system sound's audio,
// and the end says how long the server kept it out, not that the
// microphone cannot record.
TEST_F(KeysTime, AMicrophoneWhoseServerDidNotAnswerOpensOnceItAnswers) {
  ASSERT_NO_FATAL_FAILURE(KeepTheSystemSoundPlaying());
  // The microphone: a source fed by a sink with a tone of its own playing
  // into it, and that sink's capture beside it as its reference.
  ASSERT_NO_FATAL_FAILURE(AddTestMicrophone());
  auto voice = Daemon().PlayTone("micfeed", 700, 0.4, test_support::TonePlayer::Buffer{8.0});
  ASSERT_TRUE(voice->Started());
  audio_test::MonitorReference spoken("micfeed.monitor", 44100, 20, Daemon().PlayerServer());
  ASSERT_TRUE(spoken.Started()) << spoken.Error();
  ASSERT_TRUE(audio_test::WaitUntil([&] { return spoken.LoudBlocksSoFar() >= 20; }, 20s)) << "the voice is not heard";
  recorder.settings.output_device = 2;

  ASSERT_TRUE(HoldUp());
  const Clock::time_point key = Clock::now();
  recorder.Start(/*openInBackground=*/true);
  // The file opens once the microphone's open has given up on the server.
  ASSERT_TRUE(events.WaitFor(COutputCallInfo::kFileOpened, 30s)) << "no file opened";
  const Clock::time_point answered = Clock::now();
  ASSERT_TRUE(GoOn());
  // An open waits 5 s for a server that does not answer. A PipeWire
  // session's second protocol server, held, still had the microphone's
  // stream opened at once: nothing here was kept out.
  if (answered - key < 4s) {
    recorder.Stop();
    GTEST_SKIP() << "the held server answered the microphone's open: nothing to open later on this server";
  }
  // Recorded on until the microphone has been open a while.
  ASSERT_TRUE(audio_test::WaitUntil(
      [&] {
        for (const COutputRecorder::FilledGap& gap : recorder.FilledGaps())
          if (gap.key == 0 && gap.lead) return true;
        return false;
      },
      30s))
      << "the microphone's audio never came";
  std::this_thread::sleep_for(1s);
  const Clock::time_point stopKey = Clock::now();
  recorder.Stop();
  ASSERT_TRUE(events.WaitFor(COutputCallInfo::kRecordingEnded, 30s)) << "the recording never ended";
  played->Stop();
  spoken.Stop();
  const double keysApart = std::chrono::duration<double>(stopKey - key).count();
  const double heldFor = std::chrono::duration<double>(answered - key).count();

  ASSERT_EQ(events.OpenedPaths().size(), 1u);
  const auto d = audio_test::DecodeFile(events.OpenedPaths()[0]);
  ASSERT_TRUE(d.ok) << d.error;
  std::string gaps;
  double microphoneOut = 0;
  for (const COutputRecorder::FilledGap& gap : recorder.FilledGaps())
    if (gap.key == 0 && gap.lead) microphoneOut += gap.seconds;
  FilledGapSeconds(gaps);
  // Both tones where their sinks played them, the voice's left out only for
  // the silence told as the microphone's lead.
  audio_test::TakeFindings found =
      audio_test::CheckTake(d, key, {{1000, played.get()}, {700, &spoken}}, keysApart - 0.05);
  audio_test::ExcuseToldSilence(found, recorder.FilledGaps(), {{1000, 1}, {700, 0}});
  const COutputCallInfo end = events.Events().back();
  std::printf(
      "[ figures ] server held %.3f s over the start key: file %.3f s for keys %.3f s apart; the microphone "
      "silent for its first %.3f s; note: %s; without the tone: %s; zeros: %s; gaps filled: %s\n",
      heldFor, d.duration, keysApart, microphoneOut, WideToUtf8(end.note).c_str(), found.missingTone.c_str(),
      found.zeroRuns.c_str(), gaps.c_str());
  EXPECT_EQ(end.code, 0);
  EXPECT_NEAR(d.duration, keysApart, 0.1) << "the file is not as long as its keys";
  // Silent from the key until the server answered and its stream opened
  // (a try every quarter of a second), and no longer: its audio from then on
  // is in the file.
  EXPECT_GT(microphoneOut, heldFor - 0.1);
  EXPECT_LT(microphoneOut, heldFor + 3.0);
  // The note tells how long the server kept the microphone out: until it
  // answered (a try every quarter of a second; a loaded daemon takes a
  // while to answer once it goes on), not the time its stream then took
  // to open and bring its first audio, nor up to a second more for a try.
  const std::wstring form = kTextMicrophoneAfterServer;
  const std::wstring head = form.substr(0, form.find(L'%'));
  double toldOut = -1;
  ASSERT_EQ(end.note.compare(0, head.size(), head), 0) << WideToUtf8(end.note);
  ASSERT_EQ(std::swscanf(end.note.c_str() + head.size(), L"%lf", &toldOut), 1) << WideToUtf8(end.note);
  EXPECT_GT(toldOut, heldFor - 0.15) << "less told than the server was silent";
  EXPECT_LT(toldOut, heldFor + 0.9) << "more told than the server was silent";
  wchar_t said[128];
  std::swprintf(said, sizeof said / sizeof said[0], kTextMicrophoneAfterServer, toldOut);
  // A gap the server left later in the take (a loaded machine's) is told
  // after it, in its own words.
  EXPECT_EQ(audio_test::WithoutToldGaps(end.note), said)
      << "the end does not say just that the server kept the microphone out: " << WideToUtf8(end.note);
  EXPECT_EQ(found.missingTone, "") << "windows without the tone the sink played (Hz@s)";
}

// Where the tone of `frequency` sets in within `samples` at `rate`, in
// seconds from their start: the start of the first 50 ms window, slid in
// 2 ms steps, that holds it; negative when none does. Read the same way in
// the file and in the sink's capture, the two onsets lag the tone alike,
// so their difference is the marker's displacement to within a step.
double ToneOnset(const std::vector<short>& samples, int rate, double frequency) {
  const size_t window = static_cast<size_t>(rate) / 20;
  const size_t step = std::max<size_t>(1, static_cast<size_t>(rate) / 500);
  for (size_t from = 0; window > 0 && from + window <= samples.size(); from += step) {
    const std::vector<short> part(samples.begin() + static_cast<long>(from),
                                  samples.begin() + static_cast<long>(from + window));
    if (audio_test::ToneAmplitude(part, rate, frequency) > 2000) return static_cast<double>(from) / rate;
  }
  return -1;
}

class StallUnderASecond : public KeysTime, public ::testing::WithParamInterface<int> {};

TEST_P(StallUnderASecond, KeepsTheFileAsLongAsItsKeysAndAMarkerAfterItAtItsPlace) {
  const auto held = std::chrono::milliseconds(GetParam());
  ASSERT_NO_FATAL_FAILURE(KeepTheSystemSoundPlaying());
  recorder.Start();
  ASSERT_TRUE(events.WaitFor(16, 20s)) << "no file opened";
  const Clock::time_point began = audio_test::RecordingBegan(recorder);
  std::this_thread::sleep_until(began + 1500ms);
  ASSERT_TRUE(HoldUp());
  std::this_thread::sleep_for(held);
  ASSERT_TRUE(GoOn());
  std::this_thread::sleep_for(700ms);
  // A marker played beside the tone after the stall.
  auto marker = Daemon().PlayTone("lossy_speakers", 1500, 0.4, test_support::TonePlayer::Buffer{2.0});
  ASSERT_TRUE(marker->Started());
  std::this_thread::sleep_for(1500ms);
  const Clock::time_point stopKey = Clock::now();
  recorder.Stop();
  ASSERT_TRUE(events.WaitFor(2, 20s)) << "the recording never ended";
  marker.reset();
  played->Stop();
  const double keysApart = std::chrono::duration<double>(stopKey - began).count();

  ASSERT_EQ(events.OpenedPaths().size(), 1u);
  const auto d = audio_test::DecodeFile(events.OpenedPaths()[0]);
  ASSERT_TRUE(d.ok) << d.error;
  std::string gaps;
  FilledGapSeconds(gaps);
  const double inFile = ToneOnset(d.mono, d.rate, 1500);
  const double inReference = ToneOnset(played->Samples(), played->Rate(), 1500);
  ASSERT_GE(inReference, 0) << "the sink never played the marker";
  ASSERT_GE(inFile, 0) << "the marker is not in the file";
  const double playedAt = inReference + std::chrono::duration<double>(played->FirstSample() - began).count();
  std::printf(
      "[ figures ] held %lld ms in the middle: file %.3f s for keys %.3f s apart; the marker at %.3f s in the "
      "file, played %.3f s after the start key; gaps filled: %s\n",
      static_cast<long long>(held.count()), d.duration, keysApart, inFile, playedAt, gaps.c_str());
  EXPECT_EQ(events.Events().back().code, 0);
  EXPECT_NEAR(d.duration, keysApart, 0.05) << "the stall was closed up: the file is shorter than its keys";
  // Only where the sink's capture runs through a server that was not held
  // (on PipeWire, the session's own): a capture through the held one has
  // no samples for the hold, and its count of samples no longer tells the
  // time after it.
  if (!Daemon().PlayerServer().empty()) {
    EXPECT_NEAR(inFile, playedAt, 0.06) << "the marker after the stall is not where the sink played it";
  }
}

INSTANTIATE_TEST_SUITE_P(ServerHeld, StallUnderASecond, ::testing::Values(300, 600, 1000),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return "For" + std::to_string(info.param) + "ms";
                         });

}  // namespace
