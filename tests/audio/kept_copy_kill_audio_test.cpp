// A recording in a shared folder whose name another user took away is
// copied into the folder of kept recordings when it ends. A kill of the
// program during that copy or right after it must not lose the copy from
// the list: the journal names the copy's very file before a byte goes
// into it, so the next start lists it; a copy the kill cut short is
// completed from the recording's own file when another user only moved
// that aside, and is listed with what it holds when the file is gone.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "audio/OutputRecorder.h"
#include "base/CodePage.h"
#include "logic/DataFiles.h"
#include "logic/InterruptedRecording.h"
#include "logic/RecordFileStore.h"
#include "logic/RecordingJournal.h"
#include "journaller_helper.h"
#include "recorder_events_helper.h"
#include "support/OtherUser.h"
#include "support/Wait.h"
#include "support/audio/decoded_file_helper.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

using audio_test::Journaller;

enum class Other { kTakesTheName, kMovesTheFileAside };

struct Case {
  const char* name;
  const char* gate;  // where the kill comes
  Other other;
  bool whole;  // the copy listed holds the whole recording
  const char* extension = ".wav";
  int format = 1;
};

// An m4a is rewritten in its plain layout once copied: a new file renamed
// over the copy, which the journal follows. The kill comes with the
// rewrite made and noted, before the rename, and after the rename, before
// the journal learns it was made.
const Case kCases[] = {
    {"AfterTheCopy", "QUORVALE_KEPT_COPIED_GATE", Other::kTakesTheName, true},
    {"DuringTheCopyFileMovedAside", "QUORVALE_KEPT_COPY_GATE", Other::kMovesTheFileAside, true},
    {"DuringTheCopyFileGone", "QUORVALE_KEPT_COPY_GATE", Other::kTakesTheName, false},
    {"M4aAfterTheCopy", "QUORVALE_KEPT_COPIED_GATE", Other::kTakesTheName, true, ".m4a", 5},
    {"M4aAtTheRewrite", "QUORVALE_REWRITE_GATE", Other::kTakesTheName, true, ".m4a", 5},
    {"M4aAfterTheRewrite", "QUORVALE_REWRITTEN_GATE", Other::kTakesTheName, true, ".m4a", 5},
};

class KeptCopyKill : public ::testing::TestWithParam<Case> {
 protected:
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to act as two users";
    char pattern[] = "/tmp/kept-kill-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    home = pattern;
    ASSERT_EQ(chmod(home.c_str(), 0711), 0);
    shared = home + "/shared";
    ASSERT_TRUE(test_support::MakeSharedFolder(shared, test_support::kSharedFolderKinds[0]));
    data = home + "/data";
    ASSERT_EQ(mkdir(data.c_str(), 0700), 0);
    ASSERT_EQ(mkdir((data + "/Quorvale").c_str(), 0700), 0);
    const char* before = std::getenv("XDG_DATA_HOME");
    if (before) previousData = before;
    setenv("XDG_DATA_HOME", data.c_str(), 1);
    gate = home + "/gate";
    ASSERT_EQ(mkfifo(gate.c_str(), 0600), 0);
  }
  void TearDown() override {
    if (!previousData.empty()) setenv("XDG_DATA_HOME", previousData.c_str(), 1);
    if (!home.empty()) fs::remove_all(home);
  }

  // The file the recording made in the shared folder, once it is there.
  std::string AwaitRecordingFile(const std::string& extension) {
    const auto until = std::chrono::steady_clock::now() + 15s;
    while (std::chrono::steady_clock::now() < until) {
      std::error_code error;
      for (const auto& entry : fs::directory_iterator(shared, error))
        if (entry.path().extension() == extension && entry.path().filename().string()[0] == '2')
          return entry.path().string();
      std::this_thread::sleep_for(5ms);
    }
    return {};
  }

  std::string home, shared, data, gate, previousData;
};

// Records a wav (or an m4a) into the shared folder until told to stop (a byte on
// `go`), its journal where the program keeps it; the kill comes at the
// gate named. What it records is the null sink's silence: the test itself
// never touches the sound server, as a child of a process that has used
// its library cannot.
[[noreturn]] void RecordInChild(const std::string& shared, int format, const char* gateVariable,
                                const std::string& gate, int go) {
  setenv(gateVariable, gate.c_str(), 1);
  CRecordingJournal journal(GetOpenRecordingsPath());
  Journaller listener(journal);
  COutputRecorder recorder;
  recorder.settings.output_dir = Utf8ToWide(shared);
  recorder.settings.output_format = format;
  recorder.settings.output_device = 1;
  recorder.settings.output_speaker_name = L"speakers";
  recorder.settings.output_speaker_id = L"speakers";
  recorder.settings.output_call = &listener;
  recorder.Start();
  char byte;
  if (read(go, &byte, 1) != 1) _exit(4);
  while (recorder.GetElapsedMs() < 1200 && (recorder.GetState() & kRecorderRecording))
    std::this_thread::sleep_for(10ms);
  recorder.Stop();  // the copy is made here
  _exit(0);
}

TEST_P(KeptCopyKill, TheKeptCopyIsListedAtTheNextStart) {
  const Case& c = GetParam();
  const std::string decoy = home + "/decoy.txt";
  std::ofstream(decoy) << "decoy";
  std::unique_ptr<test_support::NameTakingUser> taker;
  if (c.other == Other::kTakesTheName) {
    taker = std::make_unique<test_support::NameTakingUser>(test_support::kOtherUser, shared, c.extension, decoy);
    ASSERT_TRUE(taker->Start());
  }
  int go[2];
  ASSERT_EQ(pipe(go), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(go[1]);
    RecordInChild(shared, c.format, c.gate, gate, go[0]);
  }
  close(go[0]);
  struct Reap {
    pid_t pid;
    ~Reap() {
      if (pid > 0 && waitpid(pid, nullptr, WNOHANG) == 0) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
      }
    }
  } reap{child};

  const std::string file = AwaitRecordingFile(c.extension);
  ASSERT_FALSE(file.empty()) << "no recording was made";
  std::string aside;
  if (taker) {
    ASSERT_EQ(taker->AwaitTurnOn(fs::path(file).filename().string(), 15s), 1) << "he did not take the name";
  } else {
    // Moved once it holds the recording's header: an empty file may still
    // be in the recorder's claim of the name, which lets a file whose name
    // went at once go and makes the name again.
    ASSERT_TRUE(test_support::WaitUntil(
        [&] {
          std::error_code error;
          const auto size = fs::file_size(file, error);
          return !error && size > 0;
        },
        15s))
        << "the recording's header never reached " << file;
    aside = shared + "/moved-aside.wav";
    ASSERT_EQ(test_support::RunAsUser(test_support::kOtherUser,
                                      [&] { return rename(file.c_str(), aside.c_str()) == 0 ? 0 : 1; }),
              0);
  }
  ASSERT_EQ(write(go[1], "g", 1), 1);
  close(go[1]);

  // The kill, the moment the recorder reaches the gate.
  bool killed = false;
  int status = 0;
  const auto until = std::chrono::steady_clock::now() + 60s;
  while (std::chrono::steady_clock::now() < until) {
    const int fd = open(gate.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) {
      kill(child, SIGKILL);
      close(fd);
      killed = true;
      break;
    }
    if (waitpid(child, &status, WNOHANG) == child) {
      reap.pid = -1;
      break;
    }
    std::this_thread::sleep_for(2ms);
  }
  if (reap.pid > 0) {
    ASSERT_EQ(waitpid(child, &status, 0), child);
    reap.pid = -1;
  }
  if (!killed) std::printf("[ note ] the recorder never reached %s; it ended with %d\n", c.gate, status);
  if (taker) {
    ASSERT_TRUE(taker->Settle(15s));
  }

  // The next start.
  const std::vector<CRecordingJournal::Entry> journal = CRecordingJournal(GetOpenRecordingsPath()).Recorded();
  CRecordFileStore store(CRecordFileStore::Load::kNow);
  store.SetOutputFolders({Utf8ToWide(shared)});
  testing::internal::CaptureStderr();
  const std::vector<std::wstring> found = store.InterruptedRecordings(journal);
  const std::string said = testing::internal::GetCapturedStderr();
  std::printf("%s", said.c_str());
  const std::string kept = data + "/Quorvale/kept-recordings/";
  std::vector<std::string> listed;
  for (const std::wstring& path : found) listed.push_back(WideToUtf8(path));
  ASSERT_EQ(listed.size(), 1u) << "the copy is not taken for a recording cut short";
  // The name the recorder gave its file: the one it found first may have
  // been his already, and then it took the next, "(0)".
  std::string recorded = fs::path(file).filename().string();
  for (const CRecordingJournal::Entry& entry : journal) {
    const std::string path = WideToUtf8(entry.path);
    if (path.rfind(shared + "/", 0) == 0) recorded = fs::path(path).filename().string();
  }
  // Kept under the recording's name, or (where a file of the rewrite held
  // that name in the kept folder when the kill came) the next counted one.
  const auto stem = [](const std::string& name) { return name.substr(0, name.find_first_of("(.")); };
  EXPECT_EQ(fs::path(listed[0]).parent_path().string() + "/", kept);
  EXPECT_EQ(stem(fs::path(listed[0]).filename().string()), stem(recorded)) << listed[0];
  const CInterruptedRecording repaired = RecoverInterruptedRecording(found[0]);
  EXPECT_FALSE(repaired.removed);
  const audio_test::DecodedFile d = audio_test::DecodeFile(listed[0]);
  ASSERT_TRUE(d.ok) << d.error;
  std::printf("[ figures ] %s: the copy listed holds %.2f s\n", c.name, d.duration);
  if (c.whole) {
    EXPECT_GT(d.duration, 1.0) << "the copy is not whole";
  }
  if (!aside.empty()) {
    EXPECT_EQ(fs::file_size(listed[0]), fs::file_size(aside)) << "the copy is not completed from the file moved aside";
  }
  if (!aside.empty()) {
    EXPECT_NE(said.find("the copy is completed from the recording's own file"), std::string::npos) << said;
  }
  if (!c.whole) {
    // Cut short, its rest gone with the kill: listed with what it holds,
    // and the log says so.
    EXPECT_GT(d.duration, 0.0);
    EXPECT_NE(said.find("the recording's own file is gone: the copy holds what reached it"), std::string::npos) << said;
  }
}

INSTANTIATE_TEST_SUITE_P(Kills, KeptCopyKill, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
