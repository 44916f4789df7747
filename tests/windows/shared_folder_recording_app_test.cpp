// The program as its own process recording into a group's folder (2775)
// that another user shares, and in which he takes every new recording's
// name away and puts a link to one of the user's own files in its place:
// the recording runs on until the user stops it, is kept in the data
// folder's kept-recordings, a tip tells the user when it ends, and the list
// of recordings (its database on disk) holds that file, never his link.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "base/AppFolders.h"
#include "base/CodePage.h"
#include "logic/DataFiles.h"
#include "support/OtherUser.h"
#include "support/audio/decoded_file_helper.h"
#include "support/audio/pulse_tools_helper.h"
#include "support/windows/program_recordings.h"
// Last: Xlib's macros (Status, None, Bool) would rename the program's names.
#include "recording_start.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace program_process;
using namespace program_recordings;
using namespace recording_start;

constexpr char kThesis[] = "three years of work";

std::string BytesOf(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(SharedFolderRecording, ARecordingWhoseNameIsTakenIsListedWhereItWasKept) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to act as two users";
  ASSERT_NE(userDisplay(), nullptr) << "this test needs an X display";
  fs::remove(WideToUtf8(GetFileListDbPath()));
  char pattern[] = "/tmp/shared-recording-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string home = pattern;
  struct Remove {
    std::string path;
    ~Remove() { fs::remove_all(path); }
  } remove{home};
  ASSERT_EQ(chmod(home.c_str(), 0711), 0);  // the other user passes, sees nothing
  const std::string shared = home + "/shared";
  ASSERT_TRUE(test_support::MakeSharedFolder(shared, test_support::kSharedFolderKinds[0]));  // the group's
  const std::string thesis = home + "/thesis.txt";
  std::ofstream(thesis) << kThesis;
  ASSERT_EQ(chmod(thesis.c_str(), 0600), 0);
  const std::string kept = WideToUtf8(std::wstring(GetDataDir().c_str())) + "kept-recordings/";

  SStringW data;
  std::wstring why;
  ASSERT_TRUE(PrepareDataDir(data, why)) << WideToUtf8(why);  // where the settings go
  SeedOutput(0, kSystemSound, shared);                        // mp3
  test_support::NameTakingUser other(test_support::kOtherUser, shared, ".mp3", thesis);
  ASSERT_TRUE(other.Start());
  audio_test::TonePlayer tone("speakers", 440, 0.5);
  ASSERT_TRUE(tone.Started());
  Program program;
  ASSERT_TRUE(program.Started());
  const std::string file = StartRecordingInto(shared);
  ASSERT_FALSE(file.empty()) << "no recording started";
  ASSERT_EQ(other.AwaitTurnOn(fs::path(file).filename().string(), 15s), 1);
  Sleep(1500);
  EXPECT_FALSE(Find("提示").viewable) << "the recording ended by itself";
  PressStartStop();
  EXPECT_TRUE(WaitFor([] { return Find("提示").viewable; }, 20000)) << "the user is not told where it went";
  ASSERT_TRUE(WaitFor([] { return !ListedRecordings().empty(); }, 20000)) << "nothing listed";
  ASSERT_TRUE(other.Settle(15s));

  const auto rows = ListedRecordings();
  ASSERT_EQ(rows.size(), 1u);
  const std::string listed = rows[0].first;
  EXPECT_EQ(listed.rfind(kept, 0), 0u) << listed;
  struct stat st {};
  ASSERT_EQ(lstat(listed.c_str(), &st), 0) << listed;
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(st.st_uid, 0u);
  const audio_test::DecodedFile decoded = audio_test::DecodeFile(listed);
  ASSERT_TRUE(decoded.ok) << decoded.error;
  EXPECT_GT(decoded.duration, 1.0);
  EXPECT_EQ(BytesOf(thesis), kThesis);
  program.Kill();
}

}  // namespace
