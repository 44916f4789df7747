// A recording the journal names whose file the start does not find at its
// path keeps its entry until it is shown to be gone: its folder not there
// (a drive not plugged in, a network folder not mounted yet) keeps it for
// the start that finds it again; a file another program renamed in its
// folder is taken where it is now; a drive back under another device
// number still holds the recording. Only a folder that is there without it
// lets it go.
#include <gtest/gtest.h>

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "base/CodePage.h"
#include "logic/DataFiles.h"
#include "logic/InterruptedRecording.h"
#include "logic/RecordFileStore.h"
#include "support/logic/data_files.h"
#include "support/logic/debug_log.h"
#include "support/media/media_files_helper.h"

namespace {

namespace fs = std::filesystem;

// A WAV its writer never finished: sizes still the placeholders, 0.1 s of
// 16-bit mono silence after them.
std::string UnfinishedWav() {
  std::string bytes(
      "RIFF\xff\xff\xff\xffWAVEfmt \x10\0\0\0\x01\0\x01\0\x44\xac\0\0\x88\x58\x01\0\x02\0\x10\0data\xff\xff\xff\xff",
      44);
  return bytes + std::string(8820, '\0');
}

std::vector<std::wstring> Paths(const std::vector<CRecordingJournal::Entry>& entries) {
  std::vector<std::wstring> paths;
  for (const CRecordingJournal::Entry& entry : entries) paths.push_back(entry.path);
  return paths;
}

class UnfoundRecordings : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(EnsureDataFolder());
    RemoveDataFile(GetOpenRecordingsPath());
    RemoveDataFile(GetFileListDbPath());
    root = mctest::MakeTempDir("unfound");
    out = root + "/drive/recordings";
    fs::create_directories(out);
  }
  void TearDown() override {
    RemoveDataFile(GetOpenRecordingsPath());
    std::error_code ignored;
    fs::remove_all(root, ignored);
  }
  // A recording killed in `out`, journalled as the recorder does it.
  std::string Killed(const std::string& name) {
    const std::string path = out + "/" + name;
    mctest::WriteFile(path, UnfinishedWav());
    EXPECT_TRUE(CRecordingJournal(GetOpenRecordingsPath()).Add(Utf8ToWStringRet(path)));
    return path;
  }
  // What a start takes for repair, with what it logged.
  std::vector<std::wstring> Start(std::string& said, std::vector<CRecordFileStore::Waiting>* waiting = nullptr) {
    DebugLog log;
    CRecordFileStore store(CRecordFileStore::Load::kNow);
    store.SetOutputFolders({Utf8ToWStringRet(out)});
    const std::vector<std::wstring> taken = Paths(store.InterruptedEntries(store.Journal().Recorded()));
    if (waiting) *waiting = store.WaitingForFolders();
    said = WStringToUtf8Ret(log.Text());
    return taken;
  }
  std::vector<std::wstring> Journalled() { return CRecordingJournal(GetOpenRecordingsPath()).Entries(); }

  std::string root, out;
};

TEST_F(UnfoundRecordings, ARecordingWhoseFolderIsNotThereWaitsForItAndIsRepairedOnceItIsBack) {
  const std::string path = Killed("2026-12-17__09-00-00-0001.wav");
  const std::wstring wide = Utf8ToWStringRet(path);
  // The drive is away at the next start.
  fs::rename(root + "/drive", root + "/away");
  std::string said;
  std::vector<CRecordFileStore::Waiting> waiting;
  EXPECT_TRUE(Start(said, &waiting).empty());
  EXPECT_EQ(Journalled(), std::vector<std::wstring>{wide}) << "dropped while its folder was away";
  ASSERT_EQ(waiting.size(), 1u);
  EXPECT_EQ(waiting[0].path, wide);
  EXPECT_EQ(waiting[0].folder, Utf8ToWStringRet(out));
  EXPECT_NE(said.find(path + ": its folder " + out + " is not there"), std::string::npos) << said;
  EXPECT_NE(said.find("it stays in that list"), std::string::npos) << said;
  // A second start without it says so again and still keeps it.
  EXPECT_TRUE(Start(said).empty());
  EXPECT_EQ(Journalled(), std::vector<std::wstring>{wide});

  fs::rename(root + "/away", root + "/drive");
  ASSERT_EQ(Start(said, &waiting), std::vector<std::wstring>{wide}) << said;
  EXPECT_TRUE(waiting.empty());
  const CInterruptedRecording repaired =
      RecoverInterruptedRecording(CRecordingJournal(GetOpenRecordingsPath()).Recorded()[0]);
  EXPECT_FALSE(repaired.leftAlone);
  EXPECT_TRUE(repaired.unrepaired.empty()) << WStringToUtf8Ret(repaired.unrepaired);
  EXPECT_EQ(mctest::ReadFile(path).substr(4, 4), std::string("\x98\x22\x00\x00", 4));  // 36 + 8820
}

// The identity the journal holds for `path`, with its device number (the
// first field) or its birth (the last) changed.
std::string OtherDevice(const std::string& identity) {
  const size_t colon = identity.find(':');
  return std::to_string(std::stoull(identity.substr(0, colon)) + 1) + identity.substr(colon);
}
std::string OtherBirth(const std::string& identity) {
  const size_t colon = identity.rfind(':');
  return identity.substr(0, colon) + ":1.000000001";
}

TEST_F(UnfoundRecordings, ARecordingNotAtItsPathIsFoundWhereItIsOrLetGoOnlyWhenItsFolderLacksIt) {
  const std::string renamed = Killed("2026-12-17__09-00-00-0002.wav");
  const std::string removed = Killed("2026-12-17__09-00-00-0003.wav");
  const std::string remounted = Killed("2026-12-17__09-00-00-0004.wav");
  const std::string reused = Killed("2026-12-17__09-00-00-0005.wav");
  // Another program renamed one, and the user deleted another.
  const std::string renamedTo = out + "/interview.wav";
  fs::rename(renamed, renamedTo);
  fs::remove(removed);
  {
    CRecordingJournal journal(GetOpenRecordingsPath());
    const std::string identity = RecordingFileIdentity(Utf8ToWStringRet(remounted));
    // Without a birth time the inode alone tells files apart, and the case
    // of another file under the recording's inode number cannot be made.
    if (std::count(identity.begin(), identity.end(), ':') != 2)
      GTEST_SKIP() << "the file system here keeps no birth time: " << identity;
    // One came back on a drive mounted again: the same file under another
    // device number than the journal noted.
    ASSERT_TRUE(journal.Remove(Utf8ToWStringRet(remounted)));
    ASSERT_TRUE(journal.Replacing(Utf8ToWStringRet(remounted), OtherDevice(identity), true));
    // At the path of the last is another file that got the recording's
    // inode number (the recording removed, or another file system's).
    ASSERT_TRUE(journal.Remove(Utf8ToWStringRet(reused)));
    ASSERT_TRUE(
        journal.Replacing(Utf8ToWStringRet(reused), OtherBirth(RecordingFileIdentity(Utf8ToWStringRet(reused))), true));
  }
  const std::string reusedAsFound = mctest::ReadFile(reused);

  std::string said;
  const std::vector<std::wstring> taken = Start(said);
  EXPECT_EQ(taken, (std::vector<std::wstring>{Utf8ToWStringRet(renamedTo), Utf8ToWStringRet(remounted)})) << said;
  // The journal follows the renamed one, and lets the deleted one and the
  // other file go.
  EXPECT_EQ(Journalled(), (std::vector<std::wstring>{Utf8ToWStringRet(renamedTo), Utf8ToWStringRet(remounted)}));
  EXPECT_NE(said.find(renamed + ": another program renamed it " + renamedTo), std::string::npos) << said;
  EXPECT_NE(said.find(removed + ": it is not in its folder " + out), std::string::npos) << said;
  EXPECT_NE(said.find("it leaves that list"), std::string::npos) << said;
  EXPECT_NE(said.find("left " + reused +
                      " as it is (no repair): the list of recordings being written names another "
                      "file at that path"),
            std::string::npos)
      << said;
  EXPECT_EQ(mctest::ReadFile(reused), reusedAsFound);

  for (const CRecordingJournal::Entry& entry : CRecordingJournal(GetOpenRecordingsPath()).Recorded()) {
    SCOPED_TRACE(WStringToUtf8Ret(entry.path));
    const CInterruptedRecording repaired = RecoverInterruptedRecording(entry);
    EXPECT_FALSE(repaired.leftAlone);
    EXPECT_TRUE(repaired.readable);
    EXPECT_EQ(mctest::ReadFile(WStringToUtf8Ret(entry.path)).substr(4, 4), std::string("\x98\x22\x00\x00", 4));
  }
}

// A renamed recording found while the journal cannot be written (the data
// folder read-only): its entry stays as it was, so the start that can
// write follows it there; it is not let go.
TEST_F(UnfoundRecordings, ARenamedRecordingWhoseEntryCannotFollowItKeepsItsEntry) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to mount the data folder read-only";
  const std::string path = Killed("2026-12-17__09-00-00-0006.wav");
  const std::string renamedTo = out + "/lecture.wav";
  fs::rename(path, renamedTo);
  const std::string data = fs::path(WStringToUtf8Ret(GetOpenRecordingsPath())).parent_path().string();
  ASSERT_EQ(mount(data.c_str(), data.c_str(), nullptr, MS_BIND, nullptr), 0) << std::strerror(errno);
  struct Unmount {
    std::string path;
    ~Unmount() { umount2(path.c_str(), MNT_DETACH); }
  } unmount{data};
  ASSERT_EQ(mount(nullptr, data.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr), 0)
      << std::strerror(errno);

  std::string said;
  EXPECT_TRUE(Start(said).empty()) << said;
  EXPECT_EQ(Journalled(), std::vector<std::wstring>{Utf8ToWStringRet(path)}) << said;
  EXPECT_NE(said.find("could not be changed to name it there"), std::string::npos) << said;
  EXPECT_EQ(said.find("it leaves that list"), std::string::npos) << said;

  ASSERT_EQ(umount2(data.c_str(), MNT_DETACH), 0) << std::strerror(errno);
  unmount.path.clear();
  EXPECT_EQ(Start(said), std::vector<std::wstring>{Utf8ToWStringRet(renamedTo)}) << said;
  EXPECT_EQ(Journalled(), std::vector<std::wstring>{Utf8ToWStringRet(renamedTo)});
}

}  // namespace
