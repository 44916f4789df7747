// A recording process killed outright (SIGKILL: no stop, no trailer, no
// index written at the end) leaves a file that plays up to about the kill,
// in every format the recorder writes; the repair the next start makes
// then gives a file every independent checker accepts, whose headers tell
// its true length, and which keeps to within a second what the recording
// had encoded for its file at the kill (an m4a's last fragment, half a
// second, is still in memory then). What a loaded machine's encoder had
// not reached yet of the audio captured is lost with the process whatever
// the repair does: it is reported beside, not judged here.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <sstream>
#include <string>
#include <thread>
#include <filesystem>
#include <memory>
#include <vector>

#include "base/CodePage.h"
#include "support/audio/decoded_file_helper.h"
#include "support/audio/monitor_reference_helper.h"
#include "support/audio/file_checkers_helper.h"
#include "logic/InterruptedRecording.h"
#include "support/audio/pulse_tools_helper.h"
#include "recorder_events_helper.h"
#include "support/Process.h"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// How long a recording process may take to reach a moment it is bound to
// reach: only a process that hangs takes this long, and ten of them start
// at once beside a loaded machine's other work.
constexpr std::chrono::seconds kHangLimit{60};

// One recording process and the first line it printed.
class RecordingProcess {
 public:
  RecordingProcess(int format, const std::string& folder, const std::string& phase = "") {
    test_support::Command command;
    command.args = {RECORDING_PROCESS, std::to_string(format), folder};
    if (!phase.empty()) command.args.push_back(phase);
    command.in = test_support::Stream::Pipe();
    command.out = test_support::Stream::Pipe();
    process_ = test_support::Process(command);
  }
  ~RecordingProcess() { Kill(); }
  // The line "<path> <open result> <open time>" once the file is open; empty after
  // `limit` or when the process ended.
  std::string OpenedLine(std::chrono::milliseconds limit) {
    std::string line;
    return process_.ReadLine(line, limit) ? line : std::string();
  }
  // The next line it prints; empty after `limit` or when it ended.
  std::string Line(std::chrono::milliseconds limit) {
    std::string line;
    return process_.ReadLine(line, limit) ? line : std::string();
  }
  void Kill() { process_.Kill(); }
  // The recording's length at its kill by its clock, and what it had
  // encoded for its files then (ms; -1 when it did not say).
  struct AtTheKill {
    long long elapsed = -1;
    long long written = -1;
  };
  // Has it kill itself with SIGKILL, and returns what it said of that
  // moment.
  AtTheKill KillItself() {
    AtTheKill at;
    if (process_.Write("kill\n")) {
      for (std::string line = Line(kHangLimit); !line.empty(); line = Line(kHangLimit)) {
        if (line.rfind("killed ", 0) != 0) continue;
        std::istringstream(line.substr(7)) >> at.elapsed >> at.written;
        break;
      }
    }
    process_.Wait(kHangLimit);
    return at;
  }

 private:
  test_support::Process process_;
};

// How long the recording runs before its kill; the name of each case is
// its CTest entry (tests/audio/CMakeLists.txt), as for the phases below.
struct Run {
  const char* name;
  std::chrono::milliseconds length;
};

class RecordingKill : public ::testing::TestWithParam<Run> {};

TEST_P(RecordingKill, AKilledRecordingIsWholeForEveryCheckerAfterTheRepairOfTheNextStart) {
  struct Case {
    int format;
    const char* codec;
  };
  const Case cases[] = {{0, "mp3"}, {1, "pcm_s16le"}, {2, "vorbis"}, {3, "flac"},   {4, "mp2"},
                        {5, "aac"}, {6, "aac"},       {7, "ac3"},    {8, "amr_nb"}, {9, "wmav2"}};
  audio_test::TonePlayer tone("speakers", 1000, 0.5);
  ASSERT_TRUE(tone.Started());
  audio_test::ScratchFolder folder;

  // Every format at once: each process records the same tone.
  std::vector<std::unique_ptr<RecordingProcess>> processes;
  for (const Case& c : cases) processes.push_back(std::make_unique<RecordingProcess>(c.format, folder.path()));
  std::vector<std::string> paths;
  for (size_t i = 0; i < processes.size(); ++i) {
    std::istringstream line(processes[i]->OpenedLine(kHangLimit));
    std::string path;
    int result = -1;
    line >> path >> result;
    ASSERT_EQ(result, 0) << cases[i].codec << ": the file did not open";
    paths.push_back(path);
  }
  std::this_thread::sleep_for(GetParam().length);
  // Each recording is measured by what it counted itself at its kill, not
  // by when the test saw its file open.
  std::vector<double> recorded, written;
  for (size_t i = 0; i < processes.size(); ++i) {
    const RecordingProcess::AtTheKill at = processes[i]->KillItself();
    ASSERT_GT(at.elapsed, 0) << cases[i].codec << ": no length at the kill";
    ASSERT_GT(at.written, 0) << cases[i].codec << ": nothing written at the kill";
    recorded.push_back(at.elapsed / 1000.0);
    written.push_back(at.written / 1000.0);
  }

  for (size_t i = 0; i < paths.size(); ++i) {
    SCOPED_TRACE(cases[i].codec);
    // As the file was left: it plays up to about the kill.
    const audio_test::DecodedFile raw = audio_test::DecodeFile(paths[i]);
    ASSERT_TRUE(raw.ok) << raw.error;
    EXPECT_EQ(raw.codec, cases[i].codec);

    // What the next start does with it, then every checker at hand.
    const CInterruptedRecording repaired = RecoverInterruptedRecording(Utf8ToWide(paths[i]));
    EXPECT_TRUE(repaired.readable);
    const audio_test::DecodedFile d = audio_test::DecodeFile(paths[i]);
    ASSERT_TRUE(d.ok) << d.error;
    const double header = audio_test::MediaInfoSeconds(paths[i]);
    std::printf("[ figures ] %-10s %.2f s kept (headers: %.2f s, listed %.2f s) of %.2f s written, %.2f s recorded\n",
                cases[i].codec, d.duration, header, repaired.seconds, written[i], recorded[i]);
    EXPECT_NEAR(d.duration, written[i], 1.0);
    EXPECT_NEAR(repaired.seconds, d.duration, 0.3);
    EXPECT_NEAR(header, d.duration, 0.5) << "what the headers say";
    const audio_test::CheckerVerdict ffmpeg = audio_test::FfmpegDecodesCleanly(paths[i]);
    EXPECT_TRUE(ffmpeg.ok) << ffmpeg.said;
    const audio_test::CheckerVerdict own = audio_test::FormatCheckerAccepts(paths[i]);
    EXPECT_TRUE(own.ok) << own.said;
    // The tone, not silence or noise, in what was kept: half a second of
    // it, or most of a file that a loaded machine's encoder had taken less
    // far by the kill (an m4a of one fragment, 0.5 s).
    const double loudWanted = std::min(0.5, 0.8 * d.duration);
    ASSERT_GT(static_cast<double>(audio_test::LoudPart(d.mono, d.rate).size()), loudWanted * d.rate);
    // The pitch where the tone played without a falter.
    const std::vector<short> steady = audio_test::LongestLoudRun(d.mono, d.rate);
    ASSERT_GT(steady.size(), size_t(d.rate / 4));
    EXPECT_NEAR(audio_test::DominantFrequency(steady, d.rate, 800, 1200), 1000, 6);
  }
}

INSTANTIATE_TEST_SUITE_P(Runs, RecordingKill, ::testing::Values(Run{"FourSecondsIn", 4000ms}),
                         [](const ::testing::TestParamInfo<Run>& info) { return info.param.name; });

// A phase of a recording's life, and how the recording process tells it.
struct Phase {
  const char* name;
  const char* arg;       // for the recording process
  const char* event;     // the line that starts it: its first word, or "opened" for a file's
  int opened;            // files opened before the kill
  bool audioInLastFile;  // the last file opened holds audio at the kill
};

class RecordingKillAtPhase : public ::testing::TestWithParam<Phase> {};

// A kill at each phase of a recording's life, in every format: once the
// next start has done its work, each file it leaves is either whole for
// every checker, with the audio it holds, or gone, where no audio had
// reached it (killed as its file opened). No file is left that a player
// refuses.
TEST_P(RecordingKillAtPhase, LeavesOnlyFilesEveryCheckerAccepts) {
  struct Format {
    int id;
    const char* ext;
  };
  const Format formats[] = {{0, "mp3"}, {1, "wav"}, {2, "ogg"}, {3, "flac"}, {4, "mp2"},
                            {5, "m4a"}, {6, "m4r"}, {7, "ac3"}, {8, "amr"},  {9, "wma"}};
  const Phase& phase = GetParam();
  audio_test::TonePlayer tone("speakers", 1000, 0.5);
  ASSERT_TRUE(tone.Started());
  audio_test::ScratchFolder folder;
  std::vector<std::unique_ptr<RecordingProcess>> processes;
  for (const Format& f : formats)
    processes.push_back(std::make_unique<RecordingProcess>(f.id, folder.path(), phase.arg));
  // Each process is killed the moment its recording reaches the phase.
  std::vector<std::vector<std::string>> files(processes.size());
  for (size_t i = 0; i < processes.size(); ++i) {
    SCOPED_TRACE(formats[i].ext);
    bool reached = false;
    while (!reached) {
      const std::string line = processes[i]->Line(kHangLimit);
      ASSERT_FALSE(line.empty()) << "no " << phase.event << " event";
      const std::string word = line.substr(0, line.find(' '));
      if (word == "closed" || word == "ended") {
        continue;
      } else if (word == "written" || word == "paused" || word == "stopping") {
        reached = word == phase.event;
      } else {
        files[i].push_back(word);
        reached = std::string(phase.event) == "opened" && static_cast<int>(files[i].size()) == phase.opened;
      }
    }
    processes[i]->Kill();
    ASSERT_EQ(static_cast<int>(files[i].size()), phase.opened);
  }

  for (size_t i = 0; i < processes.size(); ++i) {
    for (size_t n = 0; n < files[i].size(); ++n) {
      const std::string& path = files[i][n];
      const bool last = n + 1 == files[i].size();
      SCOPED_TRACE(path);
      // What the next start does with the file the journal names.
      const CInterruptedRecording repaired = RecoverInterruptedRecording(Utf8ToWide(path));
      if (repaired.removed) {
        EXPECT_FALSE(fs::exists(path));
        EXPECT_TRUE(last && !phase.audioInLastFile) << "a file with audio was removed";
        continue;
      }
      ASSERT_TRUE(repaired.readable) << "left, and listed, but no media";
      const audio_test::DecodedFile d = audio_test::DecodeFile(path);
      ASSERT_TRUE(d.ok) << d.error;
      std::printf("[ figures ] %-22s %-5s part %zu: %.2f s kept, listed %.2f s\n", phase.name, formats[i].ext, n + 1,
                  d.duration, repaired.seconds);
      EXPECT_GT(d.duration, 0.0);
      // A whole part, or the 1.5 s a phase waited for (less what an
      // m4a's last fragment, half a second, still held in memory).
      if (!last || phase.audioInLastFile) {
        EXPECT_GT(d.duration, 0.8);
      }
      EXPECT_NEAR(repaired.seconds, d.duration, 0.3);
      const double header = audio_test::MediaInfoSeconds(path);
      EXPECT_NEAR(header, d.duration, 0.5) << "what the headers say";
      const audio_test::CheckerVerdict ffmpeg = audio_test::FfmpegDecodesCleanly(path);
      EXPECT_TRUE(ffmpeg.ok) << ffmpeg.said;
      const audio_test::CheckerVerdict own = audio_test::FormatCheckerAccepts(path);
      EXPECT_TRUE(own.ok) << own.said;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Phases, RecordingKillAtPhase,
                         ::testing::Values(Phase{"JustAfterTheStart", "", "opened", 1, false},
                                           Phase{"AFifthOfASecondIn", "first", "written", 1, false},
                                           Phase{"MidRecording", "mid", "written", 1, true},
                                           Phase{"JustAfterASplit", "split", "opened", 2, false},
                                           Phase{"DuringAPause", "pause", "paused", 1, true},
                                           Phase{"DuringTheStop", "stop", "stopping", 1, true}),
                         [](const ::testing::TestParamInfo<Phase>& info) { return info.param.name; });

}  // namespace
