// What the program reads from its data folder cannot hold it up or turn it
// against the user's files: the journal of recordings being written names
// only the program's own recordings, every data file that is no file of
// ours (a named pipe, a folder, something far too large, damaged bytes) is
// set aside whole with one log line, and what a kill left half done (a
// rewrite's hidden file beside a journalled recording) is cleared.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "base/AppFolders.h"
#include "base/FolderOps.h"
#include "base/PathHelpers.h"
#include "support/logic/data_files.h"
#include "support/logic/fake_timer_clock.h"
#include "logic/DataFiles.h"
#include "logic/InterruptedRecording.h"
#include "logic/OwnRecordings.h"
#include "logic/RecordFileStore.h"
#include "logic/TimertaskManager.h"

namespace {

namespace fs = std::filesystem;

// A WAV of 0.1 s of 16-bit mono silence. A finished one has its sizes and
// a LIST chunk after its sound, as many editors write; an unfinished one
// the placeholders its writer leaves until the end.
std::string Wav(bool finished) {
  const uint32_t dataBytes = 8820;
  auto le32 = [](uint32_t v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; };
  const std::string list = "LIST" + le32(12) + "INFOISFT" + le32(0);
  std::string bytes = "RIFF" + le32(finished ? 4 + 24 + 8 + dataBytes + static_cast<uint32_t>(list.size()) : ~0u) +
                      "WAVEfmt " + le32(16) +
                      std::string("\x01\x00\x01\x00\x44\xAC\x00\x00\x88\x58\x01\x00\x02\x00\x10\x00", 16) + "data" +
                      le32(finished ? dataBytes : ~0u) + std::string(dataBytes, '\0');
  if (finished) bytes += list;
  return bytes;
}

// Runs `call` in a child process whose standard error (the debug log) is
// kept: its exit status (-1 when it had to be stopped after 10 s, as a
// read that never ends would be) and the log.
std::pair<int, std::wstring> InChild(const std::function<int()>& call) {
  const std::string log = fs::temp_directory_path() / ("guards-child-" + std::to_string(getpid()));
  const pid_t child = fork();
  if (child == 0) {
    const int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(fd, STDERR_FILENO);
    alarm(10);
    _exit(call());
  }
  int status = 0;
  waitpid(child, &status, 0);
  const std::string text = ReadFileBytes(Utf8ToWStringRet(log));
  fs::remove(log);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, Utf8ToWStringRet(text)};
}

int CountOf(const std::wstring& text, const std::wstring& part) {
  int n = 0;
  for (size_t at = text.find(part); at != std::wstring::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

class DataFileGuards : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(EnsureDataFolder());
    m_data = GetDataDir().c_str();
    m_out = m_data + L"out/";
    m_other = m_data + L"elsewhere/";
    for (const std::wstring& dir : {m_out, m_other}) {
      fs::remove_all(WStringToUtf8Ret(dir));
      CreateFolderChain(dir);
    }
    for (const std::wstring& p : DataPaths()) {
      fs::remove_all(WStringToUtf8Ret(p));
      RemoveDataFile(p);
    }
  }
  static std::vector<std::wstring> DataPaths() {
    return {GetTimerXmlPath(),   GetFileListDbPath(),     GetFileListUnsavedPath(),
            GetHistoryIniPath(), GetOpenRecordingsPath(), GetTimerLogPath()};
  }
  std::wstring m_data, m_out, m_other;
};

TEST_F(DataFileGuards, TheJournalListsOnlyTheProgramsOwnRecordingsAndChangesNothingElse) {
  const std::wstring own = m_out + L"2026-12-12__10-00-00-0001.wav";
  WriteFileBytes(own, Wav(false));
  const std::wstring usersSong = m_out + L"my song.wav";
  const std::wstring usersNamedLikeOurs = m_other + L"2026-12-12__10-00-00-0002.wav";
  const std::wstring linkToUsers = m_out + L"2026-12-12__10-00-00-0003.wav";
  const std::wstring folder = m_out + L"2026-12-12__10-00-00-0004.wav";
  const std::wstring text = m_out + L"2026-12-12__10-00-00-0005.txt";
  for (const std::wstring& user : {usersSong, usersNamedLikeOurs}) WriteFileBytes(user, Wav(true));
  ASSERT_EQ(symlink(WStringToUtf8Ret(usersNamedLikeOurs).c_str(), WStringToUtf8Ret(linkToUsers).c_str()), 0);
  CreateFolderChain(folder);
  WriteFileBytes(text, "notes");
  const std::vector<std::wstring> foreign = {usersSong,
                                             usersNamedLikeOurs,
                                             linkToUsers,
                                             folder,
                                             text,
                                             L"/dev/zero",
                                             L"relative/2026-12-12__10-00-00-0006.wav"};
  {
    // Paths the recorder never opened: a journal naming them carries no
    // note of the file each was (as Add makes for one the recorder opens).
    std::string planted;
    for (const std::wstring& path : foreign) planted += WStringToUtf8Ret(path) + '\0';
    WriteFileBytes(GetOpenRecordingsPath(), planted);
    CRecordFileStore store;
    store.Journal().Add(own);
  }
  const auto [status, log] = InChild([&] {
    CRecordFileStore store;
    store.SetOutputFolders({m_out, m_data + L"another/"});
    const std::vector<std::wstring> found = store.InterruptedRecordings();
    for (const std::wstring& path : found) RecoverInterruptedRecording(path);
    return found == std::vector<std::wstring>{own} && store.Journal().Entries() == found ? 0 : 1;
  });
  EXPECT_EQ(status, 0) << WStringToUtf8Ret(log);
  for (const std::wstring& path : foreign) {
    SCOPED_TRACE(WStringToUtf8Ret(path));
    EXPECT_EQ(CountOf(log, L"names " + path + L", which is "), 1) << WStringToUtf8Ret(log);
  }
  // The user's files are as they were; the program's own is repaired.
  EXPECT_EQ(ReadFileBytes(usersSong), Wav(true));
  EXPECT_EQ(ReadFileBytes(usersNamedLikeOurs), Wav(true));
  EXPECT_NE(ReadFileBytes(own), Wav(false));
  EXPECT_EQ(ReadFileBytes(own).substr(4, 4), std::string("\x98\x22\x00\x00", 4));  // 36 + 8820
}

// The user switched to another output folder before the next start: the
// recording cut short in the folder left is still found, by the file the
// recorder opened there; a file put in its place since is not taken for it.
TEST_F(DataFileGuards, AKilledRecordingInAFolderTheUserLeftIsFoundByTheFileItWas) {
  const std::wstring left = m_other + L"2026-12-12__10-00-00-0011.wav";
  const std::wstring replaced = m_other + L"2026-12-12__10-00-00-0012.wav";
  WriteFileBytes(left, Wav(false));
  WriteFileBytes(replaced, Wav(false));
  {
    CRecordFileStore store;
    store.Journal().Add(left);
    store.Journal().Add(replaced);
  }
  // Another file under the same name, made after the recorder's.
  const std::wstring moved = m_other + L"moved.wav";
  fs::rename(WStringToUtf8Ret(replaced), WStringToUtf8Ret(moved));
  WriteFileBytes(replaced, Wav(false));
  fs::remove(WStringToUtf8Ret(moved));
  const auto [status, log] = InChild([&] {
    CRecordFileStore store;
    store.SetOutputFolders({m_out});
    const std::vector<std::wstring> found = store.InterruptedRecordings();
    for (const std::wstring& path : found) RecoverInterruptedRecording(path);
    return found == std::vector<std::wstring>{left} ? 0 : 1;
  });
  EXPECT_EQ(status, 0) << WStringToUtf8Ret(log);
  EXPECT_EQ(ReadFileBytes(left).substr(4, 4), std::string("\x98\x22\x00\x00", 4));  // repaired: 36 + 8820
  EXPECT_EQ(ReadFileBytes(replaced), Wav(false));
  EXPECT_EQ(CountOf(log, L"names " + replaced + L", which is not in an output folder"), 1) << WStringToUtf8Ret(log);
}

// In an output folder too, the journal's path alone is not enough: a file
// put under the recording's name since (a copy from elsewhere, renamed
// into place) is no file the journal names. It is left byte for byte,
// not listed, and the entry leaves the journal.
TEST_F(DataFileGuards, AFilePutAtAJournalledPathSinceIsLeftAsItIs) {
  const std::wstring recording = m_out + L"2026-12-12__10-00-00-0013.wav";
  WriteFileBytes(recording, Wav(false));
  {
    CRecordFileStore store;
    store.Journal().Add(recording);
  }
  const std::wstring moved = m_out + L"moved.wav";
  fs::rename(WStringToUtf8Ret(recording), WStringToUtf8Ret(moved));
  WriteFileBytes(recording, Wav(false));
  const auto [status, log] = InChild([&] {
    CRecordFileStore store;
    store.SetOutputFolders({m_out});
    const std::vector<std::wstring> found = store.InterruptedRecordings();
    return found.empty() && store.Journal().Entries().empty() ? 0 : 1;
  });
  fs::remove(WStringToUtf8Ret(moved));
  EXPECT_EQ(status, 0) << WStringToUtf8Ret(log);
  EXPECT_EQ(ReadFileBytes(recording), Wav(false));
  EXPECT_EQ(CountOf(log, L"left " + recording +
                             L" as it is (no repair): the list of recordings being written names "
                             L"another file at that path"),
            1)
      << WStringToUtf8Ret(log);
}

TEST_F(DataFileGuards, AFinishedWavIsNeverRewrittenByTheRepair) {
  // Even one of the recordings' name in an output folder: only sizes its
  // writer never filled in are put right.
  const std::wstring finished = m_out + L"2026-12-12__10-00-00-0007.wav";
  WriteFileBytes(finished, Wav(true));
  const CInterruptedRecording r = RecoverInterruptedRecording(finished);
  EXPECT_TRUE(r.readable);
  EXPECT_EQ(ReadFileBytes(finished), Wav(true));
}

TEST_F(DataFileGuards, AJournalThatIsNoListOfOursIsSetAsideAtOnce) {
  const std::string journal = WStringToUtf8Ret(GetOpenRecordingsPath());
  const struct {
    const char* what;
    std::function<void()> make;
  } cases[] = {
      {"a named pipe", [&] { mkfifo(journal.c_str(), 0600); }},
      {"a folder", [&] { fs::create_directory(journal); }},
      {"64 MiB",
       [&] {
         std::ofstream(journal).put('x');
         fs::resize_file(journal, 64u << 20);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(journal);
    fs::remove_all(journal + ".damaged");
    c.make();
    const auto [status, log] = InChild([] {
      CRecordFileStore store;
      store.SetOutputFolders({GetDataDir().c_str()});
      return store.InterruptedRecordings().empty() ? 0 : 1;
    });
    EXPECT_EQ(status, 0) << WStringToUtf8Ret(log);
    EXPECT_TRUE(fs::exists(fs::symlink_status(journal + ".damaged"))) << WStringToUtf8Ret(log);
    EXPECT_EQ(CountOf(log, L"damaged data file " + GetOpenRecordingsPath() + L": "), 1) << WStringToUtf8Ret(log);
    EXPECT_EQ(CountOf(log, L"set aside as " + GetOpenRecordingsPath() + L".damaged"), 1);
  }
  fs::remove_all(journal + ".damaged");
}

// A named pipe in every data file's place: the controller's files are read
// without waiting, each pipe is set aside and named once in the log.
TEST_F(DataFileGuards, NamedPipesInTheDataFilesPlacesHoldNothingUp) {
  for (const std::wstring& path : DataPaths()) ASSERT_EQ(mkfifo(WStringToUtf8Ret(path).c_str(), 0600), 0);
  const auto [status, log] = InChild([] {
    {
      CTimertaskManager timers(std::make_shared<FakeTimerClock>(MakeTime(2026, 12, 10, 10, 0)));
      CRecordFileStore store;
      store.InterruptedRecordings();
    }
    return 0;
  });
  ASSERT_EQ(status, 0) << "a reader waited on a named pipe; log: " << WStringToUtf8Ret(log);
  for (const std::wstring& path : DataPaths()) {
    SCOPED_TRACE(WStringToUtf8Ret(path));
    if (path == GetTimerLogPath()) continue;  // written to, never read: refused, and left
    struct stat st {};
    ASSERT_EQ(lstat(WStringToUtf8Ret(path + L".damaged").c_str(), &st), 0) << WStringToUtf8Ret(log);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    EXPECT_EQ(CountOf(log, L" file " + path + L": "), 1) << WStringToUtf8Ret(log);
  }
}

// Damaged bytes in a data file are kept whole under the one naming, never
// deleted nor read as an empty list, and one line says where they went.
TEST_F(DataFileGuards, ADamagedDataFileIsKeptWholeWithOneLineSayingWhereItWent) {
  const std::string garbage = "\x13\x37 this is not a file of ours \xFF";
  const std::vector<std::wstring> damaged = {GetTimerXmlPath(), GetFileListDbPath(), GetHistoryIniPath()};
  for (const std::wstring& path : damaged) WriteFileBytes(path, garbage);
  const auto [status, log] = InChild([] {
    CTimertaskManager timers(std::make_shared<FakeTimerClock>(MakeTime(2026, 12, 10, 10, 0)));
    CRecordFileStore store;
    return 0;
  });
  ASSERT_EQ(status, 0) << WStringToUtf8Ret(log);
  for (const std::wstring& path : damaged) {
    SCOPED_TRACE(WStringToUtf8Ret(path));
    EXPECT_EQ(ReadFileBytes(path + L".damaged"), garbage);
    EXPECT_EQ(CountOf(log, L" file " + path + L": "), 1) << WStringToUtf8Ret(log);
    EXPECT_EQ(CountOf(log, L"set aside as " + path + L".damaged"), 1) << WStringToUtf8Ret(log);
  }
}

TEST_F(DataFileGuards, ARewriteLeftByAKillIsRemovedAndNothingElse) {
  const std::wstring recording = m_out + L"2026-12-12__10-00-00-0008.m4a";
  WriteFileBytes(recording, "fragmented");
  const std::wstring left = m_out + L".2026-12-12__10-00-00-0008.rewrite-q7XcA2.m4a";
  const std::wstring leftBefore = m_out + L".2026-12-12__10-00-00-0008.m4a.rewrite";
  // Still written: a second copy of the program rewriting it now.
  const std::wstring writing = m_out + L".2026-12-12__10-00-00-0008.rewrite-Wr1t3s.m4a";
  // The rewrite of a recording no journal names: another home's, copied
  // in with its folder.
  const std::wstring orphan = m_out + L".2026-12-12__09-00-00-0001(2).rewrite-0aZz9b.m4r";
  const std::wstring usersOwn[] = {m_out + L".notes.rewrite", m_out + L".notes.rewrite-q7XcA2.m4a",
                                   m_out + L".2026-12-12__10-00-00-0008.rewrite-q7XcA.m4a"};
  for (const std::wstring& path : {left, leftBefore, orphan, writing}) WriteFileBytes(path, "half");
  for (const std::wstring& path : usersOwn) WriteFileBytes(path, "half");
  const int held = open(WStringToUtf8Ret(writing).c_str(), O_WRONLY | O_CLOEXEC);
  ASSERT_GE(held, 0);
  const CRecordingJournal::Entry named{recording, RecordingFileIdentity(recording), {}};
  EXPECT_EQ(RemoveLeftRewrites({named}), 2);
  close(held);
  EXPECT_FALSE(FileExists(left));
  EXPECT_FALSE(FileExists(leftBefore));
  EXPECT_EQ(ReadFileBytes(writing), "half");
  // Nothing but what a journal names is removed.
  EXPECT_EQ(RemoveLeftRewrites({}), 0);
  EXPECT_EQ(ReadFileBytes(orphan), "half");
  for (const std::wstring& path : usersOwn) EXPECT_EQ(ReadFileBytes(path), "half") << WStringToUtf8Ret(path);
  EXPECT_EQ(ReadFileBytes(recording), "fragmented");
}

TEST_F(DataFileGuards, RecordingNamesAreThoseTheRecorderGives) {
  const struct {
    const wchar_t* name;
    bool ours;
  } rows[] = {{L"2026-12-12__10-00-00-0001.mp3", true},
              {L"2026-12-12__10-00-00-0001(12).wma", true},
              {L"2026-12-12__10-00-00-0001.flac", true},
              {L"2026-12-12__10-00-00-0001.txt", false},
              {L"2026-12-12__10-00-00-001.mp3", false},
              {L"2026-12-12_10-00-00-0001.mp3", false},
              {L"2026-12-12__10-00-00-0001().mp3", false},
              {L"2026-12-12__10-00-00-0001.mp3.wav", false},
              {L"my song.mp3", false},
              {L"2026-12-12__10-00-00-0001", false}};
  for (const auto& r : rows) EXPECT_EQ(HasRecordingName(r.name), r.ours) << WStringToUtf8Ret(r.name);
}

// A data folder where nothing can be written: the store says the list
// cannot be kept, so that the window tells the user.
TEST_F(DataFileGuards, AListThatCannotBeKeptIsKnown) {
  const std::string home = WStringToUtf8Ret(m_data) + "unwritable-home";
  fs::remove_all(home);
  fs::create_directories(home);
  WriteFileBytes(Utf8ToWStringRet(home + "/Quorvale"), "a file where the data folder should be");
  const auto [status, log] = InChild([&] {
    setenv("XDG_DATA_HOME", home.c_str(), 1);
    CRecordFileStore store;
    if (!store.ListCannotBeKept()) return 1;
    store.SaveToDb();
    return store.ListCannotBeKept() ? 0 : 2;
  });
  EXPECT_EQ(status, 0) << WStringToUtf8Ret(log);
  CRecordFileStore writable;
  EXPECT_FALSE(writable.ListCannotBeKept());
  fs::remove_all(home);
}

}  // namespace
