// The default microphone goes away in the middle of a recording of both
// sources: the recording goes on, its clock keeps counting, the system
// sound is in the file without a gap to the end, and the windows that
// listen for device changes are told.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "audio/OutputRecorder.h"
#include "audio/ServerAudioDev.h"
#include "base/CodePage.h"
#include "support/audio/decoded_file_helper.h"
#include "listener_window_helper.h"
#include "support/audio/monitor_reference_helper.h"
#include "support/audio/pulse_tools_helper.h"
#include "recorder_events_helper.h"
#include "server_holes_helper.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Takes the daemon's own microphones away for the test's scope and brings
// them back as they were, so that the test's one is the only one.
class OtherMicrophonesAway {
 public:
  OtherMicrophonesAway() : previousDefault_(audio_test::Pactl({"get-default-source"})) {
    std::istringstream lines(audio_test::Pactl({"list", "short", "modules"}));
    for (std::string line; std::getline(lines, line);) {
      std::istringstream fields(line);
      std::string index, name;
      if (!(fields >> index >> name)) continue;
      std::string args;
      std::getline(fields, args);
      args.erase(0, args.find_first_not_of(" \t"));
      args.erase(args.find_last_not_of(" \t") + 1);
      if (!audio_test::IsVirtualSourceModule(name, args)) continue;
      bool ok = false;
      audio_test::Pactl({"unload-module", index}, &ok);
      if (ok) removed_.push_back(name + " " + args);
    }
  }
  ~OtherMicrophonesAway() {
    for (const std::string& module : removed_) audio_test::LoadModule(module);
    if (!previousDefault_.empty()) audio_test::Pactl({"set-default-source", previousDefault_});
  }

 private:
  std::string previousDefault_;
  std::vector<std::string> removed_;
};

TEST(MicrophoneUnplug, TheRecordingRunsOnWithTheSystemSoundAlone) {
  OtherMicrophonesAway away;
  audio_test::ScopedModule plugged("module-null-source source_name=plugmic description=plugmic");
  ASSERT_TRUE(plugged.Loaded());
  audio_test::Pactl({"set-default-source", "plugmic"});
  audio_test::TonePlayer tone("speakers", 1000, 0.4);
  ASSERT_TRUE(tone.Started());
  // What the sink really played: on a loaded machine the tone player
  // itself falters now and then, and such a falter is in the file too.
  audio_test::MonitorReference played("speakers.monitor", 44100);
  ASSERT_TRUE(played.Started()) << played.Error();

  audio_test::ListenerThread listener;
  ASSERT_NE(listener.hwnd(), nullptr);
  GetServerAudioDev()->AddListener(listener.hwnd());

  audio_test::ScratchFolder folder;
  audio_test::EventLog events;
  COutputRecorder recorder;
  recorder.settings.output_device = 2;  // both, on the default devices
  recorder.settings.output_mic_name = L"__device_in_default";
  recorder.settings.output_format = 1;  // wav: exact samples to measure
  recorder.settings.output_dir = Utf8ToWide(folder.path());
  recorder.settings.output_call = &events;

  // What the server handed over, before the recorder takes it.
  audio_test::SystemSoundZeros serverZeros(recorder);

  const Clock::time_point started = Clock::now();
  recorder.Start();
  std::this_thread::sleep_until(started + 3s);
  const int64_t elapsedAtUnplug = recorder.GetElapsedMs();
  const Clock::time_point unplugging = Clock::now();
  plugged.Unload();
  EXPECT_TRUE(audio_test::WaitUntil([&] { return listener.Notices() > 0; }, 5s)) << "no 0x2F0E reached the window";
  std::this_thread::sleep_until(started + 7500ms);
  // The counter ran on after the microphone left, with the time.
  const Clock::time_point reading = Clock::now();
  EXPECT_GE(recorder.GetElapsedMs() - elapsedAtUnplug,
            std::chrono::duration_cast<std::chrono::milliseconds>(reading - unplugging).count() - 1);
  std::this_thread::sleep_until(started + 8s);
  // The recording's own clock at the stop: what the file is to hold, from
  // when its sources were open (however long a loaded machine took to
  // open them) to the stop.
  const double elapsedAtStop = recorder.GetElapsedMs() / 1000.0;
  recorder.Stop();
  serverZeros.Untap();
  const double untilStopped = std::chrono::duration<double>(Clock::now() - started).count();
  played.Stop();
  GetServerAudioDev()->RemoveListener(listener.hwnd());

  ASSERT_EQ(events.Types(), (std::vector<int>{16, 8, 2}));
  EXPECT_EQ(events.Events().back().code, 0);
  const auto d = audio_test::DecodeFile(WideToUtf8(events.Events().back().path));
  ASSERT_TRUE(d.ok) << d.error;
  // As long as the recording ran: no longer than the wall time, and all
  // its clock counted, less what the server says it lost on the way (a
  // loss its write index shows is not made up with silence).
  EXPECT_LE(d.duration, untilStopped + 0.05);
  const capture_host::ServerLoss lost = capture_host::AudioLostByServer();
  EXPECT_GE(d.duration, elapsedAtStop - 0.1 - lost.milliseconds / 1000.0)
      << "the recording's clock stood at " << elapsedAtStop << " s at the stop; the server lost " << lost.milliseconds
      << " ms";
  // The tone from start to end: the system sound went on without a gap
  // across the microphone's departure.
  const std::vector<short> loud = audio_test::LoudPart(d.mono, d.rate);
  EXPECT_GE(double(loud.size()) / d.rate, d.duration - 0.3)
      << "the tone ends " << d.duration - double(loud.size()) / d.rate << " s before the file";
  // From the second second on (the streams' start is the cold-start
  // test's business) to the end of the tone: no quiet 10 ms block of the
  // recorder's own, above all none where the microphone left at 3 s. A
  // quiet block within a second of a falter of what the sink played is
  // the tone's, not the recorder's.
  const auto [toneStart, toneEnd] = audio_test::LoudSpan(d.mono, d.rate);
  // The file's first sample is about when the start call returned.
  const audio_test::QuietBlocksFound quiet =
      audio_test::QuietBlocksBeside(played, d.mono, d.rate, std::max<size_t>(d.rate, toneStart), toneEnd, started);
  EXPECT_TRUE(audio_test::QuietBlocksAreServerLoss(quiet.recorders, serverZeros.Take()))
      << "quiet blocks at (s): " << quiet.recorders << "(the played tone faltered near: " << quiet.players << ")";
  if (!quiet.players.empty()) std::printf("quiet where the played tone faltered (s): %s\n", quiet.players.c_str());
  EXPECT_LE(played.QuietBlocks(1000, 0.5).size(), 50u)
      << "the played tone faltered for long: the check above says little";
  EXPECT_NEAR(audio_test::DominantFrequency(loud, d.rate, 800, 1200), 1000, 6);
  EXPECT_EQ(listener.BadNotices(), 0);
}

}  // namespace
