// Short recordings started and stopped in quick turns on a loaded machine:
// busy loops on the two cores that the recorder, the sound server and the
// tone players share, as on a busy two-core machine, where a source may
// hand its first audio on long after the stop (here the sound server is
// also held up for 0.6 s from each start, as such a machine does now and
// then). Each file is as long as the keys were apart and holds the system
// sound's tone from its first 100 ms to its last, and the microphone's
// from its first audio on (on PipeWire, whose graph stands still while the
// server is held, up to the hold where it began before it), with no run of
// digital silence: the stop waits
// for audio the server says is on its way, however late, and makes up no
// silence in its place.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "audio/OutputRecorder.h"
#include "base/CodePage.h"
#include "support/CpuLoad.h"
#include "support/audio/decoded_file_helper.h"
#include "support/audio/own_pulse_daemon_helper.h"
#include "support/audio/pulse_tools_helper.h"
#include "support/audio/server_zeros_tap_helper.h"
#include "capture-host/CaptureHost.h"
#include "recorder_fixture_helper.h"
#include "take_checks_helper.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// The recorder's fixture on a sound server of the test's own, which it can
// hold up (SIGSTOP) without holding up any other test.
using QuickStops = audio_test::OnOwnDaemon<audio_test::RecorderTest>;

// The longest run of samples that are all exactly zero, in seconds.
double LongestZeroRun(const std::vector<short>& samples, int rate) {
  size_t longest = 0, run = 0;
  for (short s : samples) {
    run = s == 0 ? run + 1 : 0;
    longest = std::max(longest, run);
  }
  return static_cast<double>(longest) / rate;
}

// The 100 ms windows of the file, the last one ending at its end, in which
// the tone of `frequency` is missing; with `fromItsStart`, only those after
// the first window that holds it (its start, in seconds, in `began`; -1
// where none does).
std::string WindowsWithoutTone(const audio_test::DecodedFile& d, double frequency, bool fromItsStart = false,
                               double* began = nullptr) {
  const size_t window = static_cast<size_t>(d.rate / 10);
  std::string missing;
  if (began) *began = -1;
  if (d.mono.size() < window) return "the whole file (shorter than a window)";
  bool heard = false;
  for (size_t from = 0;; from += window) {
    const size_t start = std::min(from, d.mono.size() - window);
    const std::vector<short> part(d.mono.begin() + static_cast<long>(start),
                                  d.mono.begin() + static_cast<long>(start + window));
    const bool here = audio_test::ToneInParts(part, d.rate, frequency) >= 1000;
    if (here && !heard && began) *began = static_cast<double>(start) / d.rate;
    heard = heard || here;
    if (!here && (heard || !fromItsStart)) missing += std::to_string(static_cast<double>(start) / d.rate) + " ";
    if (start + window >= d.mono.size()) break;
  }
  return missing;
}

// Whether the windows WindowsWithoutTone listed (`missing`) are all the
// file's windows from the first of them to its end: the tone ended once
// and did not come back. Where it ended, in `from` (seconds).
bool MissingFromThereToTheEnd(const audio_test::DecodedFile& d, const std::string& missing, double* from) {
  std::istringstream listed(missing);
  std::vector<double> starts;
  for (double start = 0; listed >> start;) starts.push_back(start);
  if (starts.empty() || d.rate <= 0) return false;
  *from = starts.front();
  const size_t window = static_cast<size_t>(d.rate / 10);
  if (d.mono.size() < window) return false;
  size_t windowsFrom = 0;
  for (size_t at = 0;; at += window) {
    const size_t start = std::min(at, d.mono.size() - window);
    if (static_cast<double>(start) / d.rate >= *from - 1e-4) ++windowsFrom;
    if (start + window >= d.mono.size()) break;
  }
  return windowsFrom == starts.size();
}

TEST_F(QuickStops, ShortRecordingsOnALoadedMachineHoldBothTonesThroughout) {
  AddTestMicrophone();
  recorder.settings.output_speaker_name = L"lossy_speakers";
  recorder.settings.output_speaker_id = L"lossy_speakers";
  const auto system = Daemon().PlayTone("lossy_speakers", 1000, 0.4);
  const auto voice = Daemon().PlayTone("micfeed", 300, 0.4);
  ASSERT_TRUE(system->Started() && voice->Started());
  recorder.settings.output_device = 2;  // both, mixed

  // This process (the recorder, the tone players) and the sound server on
  // two cores, with six busy loops beside them.
  const cpu_set_t cores = test_support::TwoCoresOfThisProcess();
  ASSERT_TRUE(test_support::PinProcess(0, cores));
  const std::vector<int> servers = audio_test::SoundServerPids();
  ASSERT_FALSE(servers.empty()) << "the sound server's process was not found";
  for (int pid : servers) EXPECT_TRUE(test_support::PinProcess(pid, cores)) << "server process " << pid;
  std::vector<double> keysApart;  // from each recording's first sample to its stop
  std::vector<double> heldFrom;   // from each recording's first sample to the server's hold
  audio_test::ServerZerosTap speakersTap, microphoneTap;
  std::vector<std::vector<double>> serverZeros;  // each take's runs of the server's zeros
  const unsigned unreadBefore = capture_host::AudioLostUnread().holes;
  {
    test_support::BusyLoops load(6, cores);
    ASSERT_TRUE(audio_test::WaitUntil([&] { return load.Pinned() == 6; }, 10s));
    // Eight start/stop pairs, the stop 0.3 s into the recording, as a user
    // presses them, the server held up from the start to 0.6 s after it;
    // each start once the last recording has ended.
    // What each source's server handed over, before the recorder takes
    // it: the zeros a player's underrun on the loaded cores leaves in its
    // sink are the server's own (a graph cycle on PipeWire, up to its
    // quantum). Not live, so that the sources hand on as they do untapped.
    recorder.SetTapsLive(false);
    recorder.SetCaptureTap(1, &speakersTap);
    recorder.SetCaptureTap(0, &microphoneTap);
    auto count = [&](int type) {
      const std::vector<int> types = events.Types();
      return static_cast<int>(std::count(types.begin(), types.end(), type));
    };
    for (int i = 0; i < 8; ++i) {
      recorder.Start();
      ASSERT_TRUE(HoldUp());
      const Clock::time_point heldUp = Clock::now();
      // The recording's time begins once its sources are open.
      const Clock::time_point began = audio_test::RecordingBegan(recorder);
      heldFrom.push_back(std::chrono::duration<double>(heldUp - began).count());
      std::this_thread::sleep_until(began + 300ms);
      keysApart.push_back(std::chrono::duration<double>(Clock::now() - began).count());
      recorder.StopInBackground();
      std::this_thread::sleep_until(heldUp + 600ms);
      ASSERT_TRUE(GoOn());
      ASSERT_TRUE(audio_test::WaitUntil([&] { return count(2) > i; }, 60s)) << "recording " << i << " never ended";
      recorder.Stop();  // the stop's work done: the next start opens its sources at once
      std::vector<double> zeros = speakersTap.Take(), more = microphoneTap.Take();
      zeros.insert(zeros.end(), more.begin(), more.end());
      // Where the server handed nothing on, the recorder kept silence at
      // its place, and said so.
      for (const COutputRecorder::FilledGap& gap : recorder.FilledGaps()) zeros.push_back(gap.seconds);
      serverZeros.push_back(zeros);
    }
    recorder.Stop();
    recorder.SetCaptureTap(1, nullptr);
    recorder.SetCaptureTap(0, nullptr);
  }
  // The tap cannot tell the silence that stands in for audio this process
  // read too late (the server dropped it) from the server's own zeros.
  if (capture_host::AudioLostUnread().holes != unreadBefore)
    for (std::vector<double>& runs : serverZeros) runs.clear();

  std::vector<int> ends;
  for (const COutputCallInfo& e : events.Events())
    if (e.type == 2) ends.push_back(e.code);
  EXPECT_EQ(ends, std::vector<int>(8, 0)) << "each recording ends well, once";
  const std::vector<std::string> paths = events.OpenedPaths();
  ASSERT_EQ(paths.size(), 8u);
  ASSERT_EQ(keysApart.size(), 8u);
  ASSERT_EQ(heldFrom.size(), 8u);
  ASSERT_EQ(serverZeros.size(), 8u);
  for (size_t i = 0; i < paths.size(); ++i) {
    const std::string& path = paths[i];
    SCOPED_TRACE(path);
    const auto d = audio_test::DecodeFile(path);
    ASSERT_TRUE(d.ok) << d.error;
    std::printf(
        "[ figures ] %s: %.3f s (keys %.3f s apart), longest run of zeros %.3f s, tones %.0f (1000 Hz) and %.0f (300 Hz)\n",
        path.c_str(), d.duration, keysApart[i], LongestZeroRun(d.mono, d.rate),
        audio_test::ToneAmplitude(d.mono, d.rate, 1000), audio_test::ToneAmplitude(d.mono, d.rate, 300));
    // All that was played up to the stop, however late it came.
    EXPECT_NEAR(d.duration, keysApart[i], 0.1);
    audio_test::TakeFindings found = audio_test::CheckTake(d, Clock::time_point{}, {});
    audio_test::ExcuseTheServersZeros(found.zeroRuns, found.excused, serverZeros[i]);
    EXPECT_EQ(found.zeroRuns, "") << "digital silence in the recording (s+length); the server's: " << found.excused;
    EXPECT_EQ(WindowsWithoutTone(d, 1000), "") << "the system sound's tone is missing at (s)";
    // The microphone's stream, opened at the start, has captured nothing
    // until the server runs it: on a loaded PipeWire that can be after the
    // stop. Its audio is placed where the server captured it, silence
    // before that; from then on its tone runs to the end.
    // A PipeWire server held up stops its graph: a microphone that had
    // begun just before the hold captured nothing more before the key, and
    // its tone ends there, once, for good.
    double voiceBegan = -1, voiceEnded = -1;
    const std::string voiceMissing = WindowsWithoutTone(d, 300, true, &voiceBegan);
    const bool endedInTheHold = audio_test::ServerIsPipeWire() &&
                                MissingFromThereToTheEnd(d, voiceMissing, &voiceEnded) &&
                                voiceEnded <= heldFrom[i] + 0.2;
    if (!endedInTheHold) {
      EXPECT_EQ(voiceMissing, "") << "the microphone's tone is missing at (s); the server held from " << heldFrom[i]
                                  << " s";
    }
    std::printf("[ figures ] the microphone's tone from %.1f s%s\n", voiceBegan,
                endedInTheHold ? ", to where the server was held" : "");
  }
}

}  // namespace
