// A recording killed while the data folder's volume is full: the journal
// of recordings being written, which lives there, could not name it. The
// next start finds it in the output folder by the header its writer never
// finished, but nothing tells it from a copy of a recording still coming
// in (or one of another home's): named in no journal, it is left byte for
// byte and not listed, and the log says where it is and why.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "audio/OutputRecorder.h"
#include "base/CodePage.h"
#include "logic/DataFiles.h"
#include "logic/RecordFileStore.h"
#include "logic/RecordingJournal.h"
#include "logic/UnfinishedRecordings.h"
#include "journaller_helper.h"
#include "recorder_events_helper.h"
#include "support/audio/decoded_file_helper.h"
#include "support/audio/pulse_tools_helper.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

using audio_test::Journaller;

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Records `format` into `folder`, the journal where the program keeps it;
// writes a byte to `ready` once 1.5 s are recorded and waits to be killed.
[[noreturn]] void RecordUntilKilled(int format, int quality, const std::string& folder, int ready) {
  CRecordingJournal journal(GetOpenRecordingsPath());
  Journaller listener(journal);
  COutputRecorder recorder;
  recorder.settings.output_dir = Utf8ToWide(folder);
  recorder.settings.output_format = format;
  recorder.settings.output_quality = quality;
  recorder.settings.output_device = 1;
  recorder.settings.output_speaker_name = L"speakers";
  recorder.settings.output_speaker_id = L"speakers";
  recorder.settings.output_call = &listener;
  // Played from here: the test process itself never touches the sound
  // server, as a child of a process that has used its library cannot.
  audio_test::TonePlayer tone("speakers", 1000, 0.4);
  recorder.Start();
  const auto until = std::chrono::steady_clock::now() + 30s;
  while (recorder.GetElapsedMs() < 1500 && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(10ms);
  if (write(ready, "r", 1) != 1) _exit(4);
  std::this_thread::sleep_for(30s);
  _exit(3);  // the kill never came
}

struct Format {
  const char* name;
  int id;
  int quality;
};
const Format kFormats[] = {{"wav", 1, 0}, {"mp3", 0, 128}, {"ogg", 2, 6}, {"flac", 3, 5}, {"m4a", 5, 128}};

class UnjournaledKill : public ::testing::TestWithParam<Format> {};

TEST_P(UnjournaledKill, TheNextStartLeavesItByteForByteAndUnlisted) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to mount a small tmpfs";
  audio_test::ScratchFolder scratch;
  const std::string data = scratch.path() + "/data", out = scratch.path() + "/out";
  ASSERT_EQ(mkdir(data.c_str(), 0700), 0);
  ASSERT_EQ(mkdir(out.c_str(), 0700), 0);
  if (mount("tmpfs", data.c_str(), "tmpfs", 0, "size=1m,mode=0700") != 0)
    GTEST_SKIP() << "cannot mount a small tmpfs: " << std::strerror(errno);
  struct Unmount {
    std::string path;
    ~Unmount() { umount2(path.c_str(), MNT_DETACH); }
  } unmount{data};
  const char* before = std::getenv("XDG_DATA_HOME");
  const std::string previous = before ? before : "";
  setenv("XDG_DATA_HOME", data.c_str(), 1);
  struct Restore {
    std::string value;
    ~Restore() {
      if (!value.empty()) setenv("XDG_DATA_HOME", value.c_str(), 1);
    }
  } restore{previous};
  ASSERT_EQ(mkdir((data + "/Quorvale").c_str(), 0700), 0);
  {
    // Another program takes every byte there is.
    std::ofstream filler(data + "/filler", std::ios::binary);
    const std::vector<char> block(4096, 'x');
    while (filler.write(block.data(), static_cast<std::streamsize>(block.size()))) {
    }
  }

  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(ready[0]);
    RecordUntilKilled(GetParam().id, GetParam().quality, out, ready[1]);
  }
  close(ready[1]);
  char byte = 0;
  const bool recorded = read(ready[0], &byte, 1) == 1;
  close(ready[0]);
  // Audio has reached the file (its writer hands it on as it goes).
  const auto until = std::chrono::steady_clock::now() + 20s;
  for (bool enough = false; !enough && std::chrono::steady_clock::now() < until;) {
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(out, error))
      if (entry.is_regular_file(error) && entry.file_size(error) >= 16 * 1024) enough = true;
    if (!enough) std::this_thread::sleep_for(10ms);
  }
  kill(child, SIGKILL);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(recorded) << "the recording did not get going";
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;

  std::vector<std::string> left;
  for (const auto& entry : fs::directory_iterator(out)) left.push_back(entry.path().string());
  ASSERT_EQ(left.size(), 1u);
  const std::vector<CRecordingJournal::Entry> journal = CRecordingJournal(GetOpenRecordingsPath()).Recorded();
  EXPECT_TRUE(journal.empty()) << "the full volume took the journal after all";

  // The next start, its data volume still full.
  const std::string asLeft = ReadAll(left[0]);
  CRecordFileStore store(CRecordFileStore::Load::kNow);
  store.SetOutputFolders({Utf8ToWide(out)});
  testing::internal::CaptureStderr();
  const std::vector<std::wstring> found = store.InterruptedRecordings(journal);
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(found.empty()) << "taken for a recording to repair: " << WideToUtf8(found[0]);
  EXPECT_TRUE(ReadAll(left[0]) == asLeft) << "changed by the start";
  EXPECT_TRUE(LooksUnfinished(left[0]));
  EXPECT_NE(
      said.find("left " + left[0] + " as it is (no repair or listing): no list of recordings being written names it"),
      std::string::npos)
      << said;
  // It plays as it was left, for the user who finds it there.
  const audio_test::DecodedFile d = audio_test::DecodeFile(left[0]);
  ASSERT_TRUE(d.ok) << d.error;
  EXPECT_GT(d.duration, 0.2);
  std::printf("[ figures ] %s: %.2f s left as it is\n", GetParam().name, d.duration);
}

INSTANTIATE_TEST_SUITE_P(Formats, UnjournaledKill, ::testing::ValuesIn(kFormats),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
