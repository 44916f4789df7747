// The program as its own process when what a recording stands on fails
// under it: a volume another program fills up, an output folder removed,
// the sound server killed. The recording stops with the error tip (or, for
// a sound server that comes back, records it again), and its file is
// listed at once, with its true length, whole for other players.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/mount.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/AppFolders.h"
#include "base/CodePage.h"
#include "base/FileIni.h"
#include "support/audio/decoded_file_helper.h"
#include "support/audio/independent_checkers_helper.h"
#include "logic/DataFiles.h"
#include "support/audio/own_pulse_daemon_helper.h"
#include "support/windows/program_recordings.h"
#include "support/audio/pulse_tools_helper.h"
// Last: Xlib's macros (Status, None, Bool) would rename the program's names.
#include "recording_start.h"
#include <X11/keysym.h>

namespace {

namespace fs = std::filesystem;
using namespace program_process;
using namespace program_recordings;
using namespace recording_start;

class RecordingFailures : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(userDisplay(), nullptr) << "these tests need an X display";
    fs::remove(WideToUtf8(GetFileListDbPath()));
  }

  // Records the tone into `dir` in `format` with the program as its own
  // process; 2.5 s in, `fail` takes away what the recording stands on. The
  // recording must stop with the error tip, and its file be listed at once
  // with its true length and decode whole; the file in `file`.
  void RecordUntilItFails(int format, const std::string& dir, const std::function<void()>& fail, std::string* file) {
    SeedOutput(format, kSystemSound, dir);
    audio_test::TonePlayer tone("speakers", 440, 0.5);
    ASSERT_TRUE(tone.Started());

    Program program;
    ASSERT_TRUE(program.Started());
    *file = StartRecordingInto(program, dir);
    ASSERT_FALSE(file->empty()) << "no recording started";
    Sleep(2500);
    fail();
    EXPECT_TRUE(WaitFor([] { return Find("提示").viewable; }, 20000)) << "no error tip";
    ASSERT_TRUE(WaitFor([&] { return ListedSeconds(*file) >= 0; }, 10000)) << *file << " is not listed";
    const audio_test::DecodedFile decoded = audio_test::DecodeFile(*file);
    ASSERT_TRUE(decoded.ok) << decoded.error;
    EXPECT_GT(decoded.duration, 2.0);
    EXPECT_NEAR(ListedSeconds(*file), decoded.duration, 1.01);
    program.Kill();
  }
};

TEST_F(RecordingFailures, AVolumeFilledUpStopsWithTheTipAndTheFileIsListedAtOnceWhole) {
  const std::string root = WideToUtf8(std::wstring(GetDataDir().c_str())) + "small-volume";
  fs::create_directories(root);
  if (mount("tmpfs", root.c_str(), "tmpfs", 0, "size=16m") != 0)
    GTEST_SKIP() << "cannot mount a small tmpfs: " << std::strerror(errno);
  struct Unmount {
    std::string path;
    ~Unmount() { umount2(path.c_str(), MNT_DETACH); }
  } unmount{root};
  const std::string dir = root + "/out";
  fs::create_directories(dir);
  std::string file;
  ASSERT_NO_FATAL_FAILURE(RecordUntilItFails(
      5, dir,
      [&] {  // m4a
        // Another program takes every byte there is.
        std::ofstream filler(root + "/filler", std::ios::binary);
        const std::vector<char> block(64 * 1024, 'x');
        while (filler.write(block.data(), static_cast<std::streamsize>(block.size()))) {
        }
      },
      &file));
  const audio_test::ToolsVerdict verdict = audio_test::CheckWithIndependentTools(file);
  EXPECT_TRUE(verdict.accepted) << verdict.report;
}

TEST_F(RecordingFailures, AnOutputFolderRemovedStopsWithTheTipAndTheFileIsPutBackAndListed) {
  const std::string dir = WideToUtf8(std::wstring(GetDataDir().c_str())) + "removed-folder";
  fs::create_directories(dir);
  std::string file;
  ASSERT_NO_FATAL_FAILURE(RecordUntilItFails(
      1, dir, [&] { fs::remove_all(dir); }, &file));  // wav
}

// RMS of each whole second of the first channel.
std::vector<int> RmsPerSecond(const audio_test::DecodedFile& d) {
  std::vector<int> out;
  for (size_t at = 0; at + static_cast<size_t>(d.rate) <= d.mono.size(); at += static_cast<size_t>(d.rate))
    out.push_back(static_cast<int>(audio_test::Rms(
        std::vector<short>(d.mono.begin() + static_cast<long>(at), d.mono.begin() + static_cast<long>(at) + d.rate))));
  return out;
}

std::string Describe(const std::vector<int>& values) {
  std::string text;
  for (int v : values) text += std::to_string(v) + " ";
  return text;
}

// The program on a sound server of the test's own, killed 2.5 s into an
// mp3 and started again on the same socket: the same source is recorded
// again, and the file holds the tone again to its end.
TEST_F(RecordingFailures, ASoundServerRestartedMidRecordingIsRecordedAgain) {
  audio_test::OwnPulseDaemon daemon;
  ASSERT_TRUE(daemon.Running()) << "could not start a PulseAudio daemon for the test";
  const std::string previous = getenv("PULSE_SERVER") ? getenv("PULSE_SERVER") : "";
  setenv("PULSE_SERVER", daemon.Server().c_str(), 1);  // for the tone
  struct Restore {
    std::string server;
    ~Restore() { setenv("PULSE_SERVER", server.c_str(), 1); }
  } restore{previous};
  const std::string dir = WideToUtf8(std::wstring(GetDataDir().c_str())) + "server-restart";
  fs::create_directories(dir);
  SeedOutput(0, kSystemSound, dir);  // mp3
  auto tone = std::make_unique<audio_test::TonePlayer>("lossy_speakers", 440, 0.5);
  ASSERT_TRUE(tone->Started());

  const std::string log = dir + "-stderr.log";
  Program program(WideToUtf8(std::wstring(GetExeDir().c_str())) + "/quorvale", {}, {{"PULSE_SERVER", daemon.Server()}},
                  log);
  ASSERT_TRUE(program.Started());
  const std::string file = StartRecordingInto(program, dir);
  ASSERT_FALSE(file.empty()) << "no recording started";
  Sleep(2500);
  tone.reset();
  daemon.Stop();
  Sleep(1500);
  ASSERT_TRUE(daemon.Start()) << "the daemon did not start again";
  tone = std::make_unique<audio_test::TonePlayer>("lossy_speakers", 440, 0.5);
  ASSERT_TRUE(tone->Started());
  Sleep(9000);
  EXPECT_TRUE(program.Alive()) << program.HowItEnded() << "\n" << program.Log();
  PressStartStop();
  ASSERT_TRUE(WaitFor([&] { return ListedSeconds(file) >= 0; }, 15000)) << file << " is not listed\n" << program.Log();
  const audio_test::DecodedFile decoded = audio_test::DecodeFile(file);
  ASSERT_TRUE(decoded.ok) << decoded.error;
  const std::vector<int> rms = RmsPerSecond(decoded);
  ASSERT_GE(rms.size(), 10u) << Describe(rms);
  EXPECT_GT(rms[1], 3000) << Describe(rms);
  EXPECT_GT(rms[rms.size() - 2], 3000) << Describe(rms);
  EXPECT_GT(rms[rms.size() - 3], 3000) << Describe(rms);
  EXPECT_NE(program.Log().find("lost the PulseAudio server"), std::string::npos) << program.Log();
  program.Kill();
}

}  // namespace
