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

// Records into the group's shared folder with the program, another user
// taking the recording's name as it is made, and stops: the one row listed
// (its file the user's own, holding the recording, in `kept`), and his
// decoy untouched.
void RecordWithTheNameTakenAndExpectItListedIn(const std::string& kept) {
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

  SeedOutput(0, kSystemSound, shared);  // mp3
  test_support::NameTakingUser other(test_support::kOtherUser, shared, ".mp3", thesis);
  ASSERT_TRUE(other.Start());
  audio_test::TonePlayer tone("speakers", 440, 0.5);
  ASSERT_TRUE(tone.Started());
  Program program;
  ASSERT_TRUE(program.Started());
  const std::string file = StartRecordingInto(program, shared);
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

std::string KeptFolder() { return WideToUtf8(std::wstring(GetDataDir().c_str())) + "kept-recordings"; }

TEST(SharedFolderRecording, ARecordingWhoseNameIsTakenIsListedWhereItWasKept) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to act as two users";
  ASSERT_NE(userDisplay(), nullptr) << "this test needs an X display";
  SStringW data;
  std::wstring why;
  ASSERT_TRUE(PrepareDataDir(data, why)) << WideToUtf8(why);  // where the settings go
  RecordWithTheNameTakenAndExpectItListedIn(KeptFolder() + "/");
}

// A folder of his stands at the kept folder's name in the data folder (he
// made it while the data folder was open to him): it is set aside whole,
// and the recording is kept and listed in the user's own folder there.
TEST(SharedFolderRecording, HisFolderAtTheKeptFoldersNameIsSetAsideAndTheRecordingListed) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to act as two users";
  ASSERT_NE(userDisplay(), nullptr) << "this test needs an X display";
  SStringW data;
  std::wstring why;
  ASSERT_TRUE(PrepareDataDir(data, why)) << WideToUtf8(why);
  const std::string kept = KeptFolder();
  fs::remove_all(kept);
  ASSERT_EQ(mkdir(kept.c_str(), 0755), 0);
  std::ofstream(kept + "/his.txt") << "his";
  ASSERT_EQ(chown((kept + "/his.txt").c_str(), test_support::kOtherUser, test_support::kOtherUser), 0);
  ASSERT_EQ(chown(kept.c_str(), test_support::kOtherUser, test_support::kOtherUser), 0);
  RecordWithTheNameTakenAndExpectItListedIn(kept + "/");
  struct stat st {};
  ASSERT_EQ(lstat(kept.c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 0u) << "the kept folder is still his";
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  int aside = 0;
  for (const auto& entry : fs::directory_iterator(fs::path(kept).parent_path()))
    if (entry.path().filename().string().rfind("kept-recordings.set-aside-", 0) == 0) {
      ++aside;
      EXPECT_EQ(BytesOf(entry.path().string() + "/his.txt"), "his");
    }
  EXPECT_EQ(aside, 1) << "his folder is not set aside";
}

}  // namespace
