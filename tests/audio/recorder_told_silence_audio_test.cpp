// What a recording's end tells of the silence in it is the silence the user
// hears. A stall of the sound server that leaves both sources without audio
// is told once, at the length of the silence it left in the file (not once
// for each source), and nothing is told where the file has no such
// silence. A take that holds none of its sources' audio (devices that opened
// and delivered nothing by the stop, as a microphone that resumes slowly)
// is no file of silence: it is removed, and the end says nothing was
// recorded, as for a take with no samples at all (after what it says of a
// source it went on without); one whose device delivered audio, silent as
// it may be, is kept.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cwchar>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "audio/OutputRecorder.h"
#include "base/CodePage.h"
#include "support/audio/decoded_file_helper.h"
#include "support/audio/own_pulse_daemon_helper.h"
#include "support/audio/pulse_tools_helper.h"
#include "recorder_fixture_helper.h"
#include "take_checks_helper.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// The seconds the end's note tells of silence the server left; negative
// when it tells of none.
double ToldSeconds(const std::wstring& note) {
  const std::wstring text = kTextGapsFilled;
  const std::wstring head = text.substr(0, text.find(L'%'));
  const size_t at = note.rfind(head);
  double seconds = -1;
  if (at == std::wstring::npos || std::swscanf(note.c_str() + at + head.size(), L"%lf", &seconds) != 1) return -1;
  return seconds;
}

// The seconds of the file in runs of 50 ms or more where every channel is
// exactly zero: where no source had any audio.
double SilentSeconds(const audio_test::DecodedFile& d) {
  const size_t shortest = static_cast<size_t>(d.rate) / 20;
  size_t run = 0, silent = 0;
  for (size_t i = 0; i <= d.mono.size(); ++i) {
    const bool zero = i < d.mono.size() && d.mono[i] == 0 && (d.second.empty() || d.second[i] == 0);
    if (zero) {
      ++run;
      continue;
    }
    if (run >= shortest) silent += run;
    run = 0;
  }
  return static_cast<double>(silent) / d.rate;
}

class ToldStall : public audio_test::OnOwnDaemon<audio_test::RecorderTest> {};

TEST_F(ToldStall, AStallOfBothSourcesIsToldOnceAtTheSilenceItLeft) {
  static constexpr auto kHeld = 4s;
  recorder.settings.output_speaker_name = L"lossy_speakers";
  recorder.settings.output_speaker_id = L"lossy_speakers";
  recorder.KeepSystemSoundReady(L"lossy_speakers", L"lossy_speakers");
  ASSERT_NO_FATAL_FAILURE(AddTestMicrophone());
  recorder.settings.output_device = 2;
  // Queues longer than the hold: a PulseAudio daemon's sinks catch up from
  // them when it goes on; on PipeWire the players go on through the
  // session's own server meanwhile.
  const auto system = Daemon().PlayTone("lossy_speakers", 1000, 0.4, test_support::TonePlayer::Buffer{10});
  const auto voice = Daemon().PlayTone("micfeed", 300, 0.4, test_support::TonePlayer::Buffer{10});
  ASSERT_TRUE(system->Started() && voice->Started());
  ASSERT_TRUE(audio_test::WaitUntil([&] { return recorder.SystemSoundKeptWithAudio(); }, 20s))
      << "no stream kept open that hands the sink's audio on";

  recorder.Start();
  ASSERT_TRUE(events.WaitFor(COutputCallInfo::kFileOpened, 20s)) << "no file opened";
  std::this_thread::sleep_until(audio_test::RecordingBegan(recorder) + 1500ms);
  ASSERT_TRUE(HoldUp());
  std::this_thread::sleep_for(kHeld);
  ASSERT_TRUE(GoOn());
  std::this_thread::sleep_for(2500ms);
  recorder.Stop();
  ASSERT_TRUE(events.WaitFor(COutputCallInfo::kRecordingEnded, 60s)) << "the recording never ended";

  ASSERT_EQ(events.OpenedPaths().size(), 1u);
  const auto d = audio_test::DecodeFile(events.OpenedPaths()[0]);
  ASSERT_TRUE(d.ok) << d.error;
  const COutputCallInfo end = events.Events().back();
  const double told = ToldSeconds(end.note), silent = SilentSeconds(d);
  std::printf(
      "[ figures ] server held %lld ms with both sources: file %.3f s, silent in it %.3f s, told %.1f s (note: "
      "%s); silence put in: %s\n",
      static_cast<long long>(std::chrono::milliseconds(kHeld).count()), d.duration, silent, told,
      WideToUtf8(end.note).c_str(), audio_test::DescribeToldSilence(recorder.FilledGaps()).c_str());
  EXPECT_EQ(end.code, 0);
  // A PulseAudio daemon's sinks catch up after the hold, and nothing goes
  // missing; a PipeWire session's graph plays on while its protocol server
  // is held, and what the server did not take is silence in the file. The
  // note tells that silence once, and none where there is none. (A source
  // whose audio after the hold the server's answers place back onto it
  // ends early; the silence put beside the other's last audio is told with
  // the rest, where the other was silent too.)
  if (silent >= 0.1) {
    EXPECT_GT(told, 0) << "silence in the file not told";
  } else {
    EXPECT_LT(told, 0.15) << "silence told where the file holds none";
  }
  EXPECT_LE(told, silent + 0.15) << "more silence told than the file holds";
  EXPECT_LE(told, std::chrono::duration<double>(kHeld).count() + 0.3) << "more silence told than the stall lasted";
}

// Which sources record devices that open and deliver nothing, or (as a
// microphone does) silence of their own, or are not there at all.
enum class Microphone { kQuiet, kOfSilence, kMissing };
struct QuietCase {
  const char* name;
  int device;  // 0 microphone, 1 system sound, 2 both
  Microphone microphone;
  bool quietSpeakers;  // else the test's speakers, nothing played
  bool removed;
};

const wchar_t* MicrophoneName(Microphone m) {
  switch (m) {
    case Microphone::kQuiet: return L"quietmic";
    case Microphone::kOfSilence: return L"microphone";
    case Microphone::kMissing: return L"no_such_source";
  }
  return L"";
}

class NothingRecorded : public audio_test::RecorderTest, public ::testing::WithParamInterface<QuietCase> {};

TEST_P(NothingRecorded, ATakeWithNoneOfItsSourcesAudioIsRemovedAndTold) {
  const QuietCase& c = GetParam();
  // On PipeWire a quiet device's capture gets a few blocks before it goes
  // quiet: its take holds those.
  if (audio_test::ServerIsPipeWire()) GTEST_SKIP() << audio_test::kNotQuietFromTheStart;
  audio_test::QuietSink quietSink("quiet_sink", "quiet"), quietFeed("quietfeed", "quietfeed");
  ASSERT_TRUE(quietSink.Loaded() && quietFeed.Loaded());
  audio_test::ScopedModule quietMic(
      "module-remap-source master=quietfeed.monitor source_name=quietmic source_properties=device.description=quietmic");
  ASSERT_TRUE(quietMic.Loaded());
  recorder.settings.output_device = c.device;
  recorder.settings.output_mic_name = recorder.settings.output_mic_id = MicrophoneName(c.microphone);
  recorder.settings.output_speaker_name = c.quietSpeakers ? L"quiet" : L"speakers";
  recorder.settings.output_speaker_id = c.quietSpeakers ? L"quiet_sink" : L"speakers";

  recorder.Start();
  ASSERT_TRUE(events.WaitFor(COutputCallInfo::kFileOpened, 20s)) << "no file opened";
  const Clock::time_point began = audio_test::RecordingBegan(recorder);
  std::this_thread::sleep_until(began + 1500ms);
  const double keysApart = std::chrono::duration<double>(Clock::now() - began).count();
  recorder.Stop();
  ASSERT_TRUE(events.WaitFor(COutputCallInfo::kRecordingEnded, 20s)) << "the recording never ended";

  ASSERT_EQ(events.OpenedPaths().size(), 1u);
  const std::string path = events.OpenedPaths()[0];
  const COutputCallInfo end = events.Events().back();
  const std::vector<int> types = events.Types();
  const bool closed = std::find(types.begin(), types.end(), COutputCallInfo::kFileClosed) != types.end();
  std::printf("[ figures ] %s: file %s, note: %s\n", c.name, std::filesystem::exists(path) ? "kept" : "removed",
              WideToUtf8(end.note).c_str());
  EXPECT_EQ(end.code, 0);
  if (c.removed) {
    EXPECT_FALSE(std::filesystem::exists(path)) << "a file of silence made up for its sources is left";
    EXPECT_FALSE(closed) << "the removed file was listed as closed";
    // A source it went without is said first: the user learns why that
    // one is not in it, and that nothing of the other was recorded.
    const std::wstring said = c.microphone == Microphone::kMissing
                                  ? std::wstring(kTextWithoutMicrophone) + L" " + kTextNothingRecorded
                                  : std::wstring(kTextNothingRecorded);
    EXPECT_EQ(end.note, said) << "the end does not say what became of it: " << WideToUtf8(end.note);
  } else {
    const auto d = audio_test::DecodeFile(path);
    ASSERT_TRUE(d.ok) << d.error << " (the take of its device's own silence was not kept)";
    EXPECT_TRUE(closed);
    EXPECT_NEAR(d.duration, keysApart, 0.15);
    EXPECT_EQ(end.note.find(kTextNothingRecorded), std::wstring::npos) << WideToUtf8(end.note);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Devices, NothingRecorded,
    ::testing::Values(QuietCase{"MicrophoneAlone", 0, Microphone::kQuiet, false, true},
                      QuietCase{"SystemSoundAlone", 1, Microphone::kQuiet, true, true},
                      QuietCase{"Both", 2, Microphone::kQuiet, true, true},
                      QuietCase{"QuietSpeakersWithoutTheMicrophone", 2, Microphone::kMissing, true, true},
                      // Silence the device delivered is its audio.
                      QuietCase{"MicrophoneOfSilence", 0, Microphone::kOfSilence, false, false},
                      QuietCase{"QuietSpeakersBesideAMicrophoneOfSilence", 2, Microphone::kOfSilence, true, false}),
    [](const ::testing::TestParamInfo<QuietCase>& info) { return info.param.name; });

}  // namespace
