// The file-list adapter on real files and a real store: recordings made by
// ffmpeg are probed for their rows, newest first; every add, removal and
// rename is in data-file-list.db at once (a recording listed off the
// window's thread once the lister is done); actions find their recording
// by path after the rows moved.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iterator>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "base/CodePage.h"
#include "support/logic/locking_process.h"
#include "logic/DataFiles.h"
#include "logic/RecordFileStore.h"
#include "support/Process.h"
#include "windows/CAdpaterFilelist.h"

namespace {

struct DbRow {
  std::string path, name, size, duration, date;
};

std::vector<DbRow> ReadDb() {
  std::vector<DbRow> rows;
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(WStringToUtf8Ret(GetFileListDbPath()).c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK)
    sqlite3_exec(
        db, "select FilePath, FileName, Size, Duration, Date from RecordInfo order by RecordFileID",
        [](void* out, int, char** v, char**) {
          static_cast<std::vector<DbRow>*>(out)->push_back({v[0], v[1], v[2], v[3], v[4]});
          return 0;
        },
        &rows, nullptr);
  sqlite3_close(db);
  return rows;
}

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteAll(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// What a command prints, without its line end.
std::string Output(const std::vector<std::string>& args) {
  std::string out = test_support::Run(args).out;
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

class FileListAdapter : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* home = getenv("HOME");
    dir = std::string(home ? home : "/tmp") + "/adapter-" + std::to_string(getpid()) + "/";
    std::filesystem::remove_all(dir);
    ASSERT_TRUE(std::filesystem::create_directories(dir));
    for (const std::wstring& data : {GetFileListDbPath(), GetFileListUnsavedPath(), GetOpenRecordingsPath()})
      unlink(WStringToUtf8Ret(data).c_str());
    store = std::make_unique<CRecordFileStore>();
    adapter.SetStore(store.get());
  }
  void TearDown() override {
    adapter.SetStore(nullptr);
    store.reset();
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
  }
  // The program started again, its output folder `folder`: the store read
  // anew, the recordings a kill cut short found (their repair under way).
  void StartAgain(const std::string& folder) {
    adapter.SetStore(nullptr);
    store.reset();
    store = std::make_unique<CRecordFileStore>();
    store->SetOutputFolders({Utf8ToWStringRet(folder)});
    adapter.SetStore(store.get());
  }
  // A small mono mp3 of `seconds`.
  std::wstring Make(const std::string& name, double seconds) {
    const std::string path = dir + name;
    const test_support::Result made = test_support::Run(
        {"ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i", "anullsrc=r=8000:cl=mono", "-t",
         std::to_string(seconds), "-c:a", "libmp3lame", "-b:a", "8k", path});
    EXPECT_TRUE(made.Succeeded()) << path << ": " << made.Explain();
    return Utf8ToWStringRet(path);
  }
  std::wstring RowPath(int i) { return store->m_records[static_cast<size_t>(i)].FilePath.c_str(); }

  std::string dir;
  std::unique_ptr<CRecordFileStore> store;
  CAdpaterFilelist adapter;
};

TEST_F(FileListAdapter, ARowShowsNameSizeDurationAndBirthDate) {
  const std::wstring path = Make("long one.mp3", 3725);
  // An old modification time: the row's date must still be the birth time
  // where the file system keeps one.
  struct utimbuf old {
    946684800, 946684800
  };
  ASSERT_EQ(utime(WStringToUtf8Ret(path).c_str(), &old), 0);
  ASSERT_TRUE(adapter.AddRecord(path));
  ASSERT_EQ(adapter.GetCount(), 1);
  const CRecordFileInfo& r = store->m_records[0];
  EXPECT_EQ(std::wstring(r.FileName.c_str()), L"long one.mp3");
  EXPECT_EQ(std::wstring(r.FilePath.c_str()), path);
  EXPECT_EQ(std::wstring(r.Duration.c_str()), L"01:02:05");
  struct stat st {};
  ASSERT_EQ(stat(WStringToUtf8Ret(path).c_str(), &st), 0);
  char size[64];
  double v = static_cast<double>(st.st_size);
  int unit = 0;
  while (v >= 1024) v /= 1024, ++unit;
  snprintf(size, sizeof size, "%.2f%s", v, unit == 0 ? "B" : unit == 1 ? "KB" : "MB");
  EXPECT_EQ(WStringToUtf8Ret(r.Size.c_str()), size);
  const std::string birth = Output({"stat", "-c", "%W", WStringToUtf8Ret(path)});
  time_t when = std::stoll(birth) > 0 ? static_cast<time_t>(std::stoll(birth)) : old.modtime;
  struct tm local {};
  localtime_r(&when, &local);
  char date[32];
  strftime(date, sizeof date, "%Y-%m-%d-%H-%M-%S", &local);
  EXPECT_EQ(WStringToUtf8Ret(r.Date.c_str()), date);
}

TEST_F(FileListAdapter, WhatIsNotMediaIsNotAdded) {
  std::ofstream(dir + "notes.txt") << "just some text, not audio\n";
  EXPECT_FALSE(adapter.AddRecord(Utf8ToWStringRet(dir + "notes.txt")));
  EXPECT_FALSE(adapter.AddRecord(Utf8ToWStringRet(dir + "missing.mp3")));
  EXPECT_EQ(adapter.GetCount(), 0);
  EXPECT_TRUE(ReadDb().empty());
}

// A closed recording is listed only under a name that still stands for
// the very file the recorder wrote (its device and inode, as the recorder
// read them from its descriptor), itself and no link: in a shared folder
// another user may have put his link or a file of his there by then.
TEST_F(FileListAdapter, ANameIsListedOnlyWhileItHoldsTheFileTheRecorderWrote) {
  const std::wstring written = Make("written.mp3", 1);
  const std::wstring other = Make("other.mp3", 1);
  struct stat st {};
  ASSERT_EQ(stat(WStringToUtf8Ret(written).c_str(), &st), 0);
  const RecordingFileId id{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
  const std::string linkToWritten = dir + "link-to-written.mp3";
  ASSERT_EQ(symlink(WStringToUtf8Ret(written).c_str(), linkToWritten.c_str()), 0);
  const struct {
    const char* what;
    std::wstring path;
    RecordingFileId file;
    bool listed;
  } cases[] = {
      {"a link to the very file", Utf8ToWStringRet(linkToWritten), id, false},
      {"a link, no file named", Utf8ToWStringRet(linkToWritten), {}, false},
      {"another file in its place", other, id, false},
      {"the file itself", written, id, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    double seconds = 0;
    uint64_t bytes = 0;
    EXPECT_EQ(ProbeRecording(c.path, seconds, bytes, c.file), c.listed);
    EXPECT_EQ(adapter.AddRecord(c.path, c.file), c.listed);
  }
  adapter.FinishListing();
  const std::vector<DbRow> db = ReadDb();
  ASSERT_EQ(db.size(), 1u);
  EXPECT_EQ(db[0].path, WStringToUtf8Ret(written));
}

TEST_F(FileListAdapter, NewestFirstAndEveryChangeIsSavedAtOnce) {
  const std::wstring a = Make("a.mp3", 2), b = Make("b.mp3", 3), c = Make("c.mp3", 4);
  for (const std::wstring& p : {a, b, c}) ASSERT_TRUE(adapter.AddRecord(p));
  EXPECT_EQ(RowPath(0), c);
  EXPECT_EQ(RowPath(2), a);
  std::vector<DbRow> db = ReadDb();
  ASSERT_EQ(db.size(), 3u);
  EXPECT_EQ(db[0].path, WStringToUtf8Ret(c));
  EXPECT_EQ(db[0].duration, "00:00:04");
  EXPECT_EQ(db[2].duration, "00:00:02");

  // Rename: the record follows by path and the database learns it once
  // the lister's save is done.
  const std::wstring moved = Utf8ToWStringRet(dir + "周一's 会议.mp3");
  ASSERT_EQ(rename(WStringToUtf8Ret(b).c_str(), WStringToUtf8Ret(moved).c_str()), 0);
  EXPECT_TRUE(adapter.ApplyRename(b, moved));
  adapter.FinishListing();
  db = ReadDb();
  ASSERT_EQ(db.size(), 3u);
  EXPECT_EQ(db[1].path, WStringToUtf8Ret(moved));
  EXPECT_EQ(db[1].name, "周一's 会议.mp3");

  // Removal without the file keeps it on disk; with it deletes it.
  EXPECT_TRUE(adapter.RemoveRecordByPath(a, false));
  EXPECT_EQ(access(WStringToUtf8Ret(a).c_str(), F_OK), 0);
  EXPECT_TRUE(adapter.RemoveRecordByPath(c, true));
  EXPECT_NE(access(WStringToUtf8Ret(c).c_str(), F_OK), 0);
  adapter.FinishListing();
  db = ReadDb();
  ASSERT_EQ(db.size(), 1u);
  EXPECT_EQ(db[0].path, WStringToUtf8Ret(moved));
  // A new store (the next start) finds the renamed recording.
  adapter.SetStore(nullptr);
  store = std::make_unique<CRecordFileStore>();
  ASSERT_EQ(store->m_records.size(), 1u);
  EXPECT_EQ(std::wstring(store->m_records[0].FilePath.c_str()), moved);
}

TEST_F(FileListAdapter, ActionsFindTheirRecordingByPathAfterTheRowsMoved) {
  const std::wstring a = Make("a.mp3", 1), b = Make("b.mp3", 1);
  ASSERT_TRUE(adapter.AddRecord(a));
  ASSERT_TRUE(adapter.AddRecord(b));
  // The user clicks row 1 (a); while a dialog is open a recording ends.
  const std::wstring clicked = RowPath(1);
  ASSERT_EQ(clicked, a);
  ASSERT_TRUE(adapter.AddRecord(Make("new.mp3", 1)));
  EXPECT_EQ(adapter.FindRecord(clicked), 2);
  EXPECT_TRUE(adapter.RemoveRecordByPath(clicked, false));
  EXPECT_EQ(adapter.FindRecord(a), -1);
  EXPECT_EQ(adapter.FindRecord(b), 1) << "the row the index pointed at is still there";
  // Gone meanwhile: nothing is touched.
  EXPECT_FALSE(adapter.RemoveRecordByPath(a, true));
  EXPECT_FALSE(adapter.ApplyRename(a, L"/x/y.mp3"));
  EXPECT_EQ(adapter.GetCount(), 2);
  EXPECT_FALSE(adapter.RemoveRecord(5, false));
}

TEST_F(FileListAdapter, AFileThatCannotBeDeletedKeepsItsRow) {
  const std::wstring a = Make("a.mp3", 1), b = Make("b.mp3", 1);
  ASSERT_TRUE(adapter.AddRecord(a));
  ASSERT_TRUE(adapter.AddRecord(b));
  // a's path now names a folder with something in it: unlink refuses it.
  const std::string held = WStringToUtf8Ret(a);
  ASSERT_EQ(unlink(held.c_str()), 0);
  ASSERT_EQ(mkdir(held.c_str(), 0755), 0);
  ASSERT_EQ(mkdir((held + "/inside").c_str(), 0755), 0);
  EXPECT_FALSE(adapter.RemoveRecordByPath(a, true));
  EXPECT_EQ(adapter.FindRecord(a), 1);
  EXPECT_EQ(ReadDb().size(), 2u);
  // A file already gone: its row goes.
  ASSERT_EQ(unlink(WStringToUtf8Ret(b).c_str()), 0);
  EXPECT_TRUE(adapter.RemoveRecordByPath(b, true));
  EXPECT_EQ(adapter.FindRecord(b), -1);
  adapter.FinishListing();
  EXPECT_EQ(ReadDb().size(), 1u);
}

// A closed recording is probed and the list saved off the window's thread:
// a recording's row comes with what the probe found, the database holds it
// once the lister is done, and the journal lets go of what was listed and
// of what was closed well but is no media; a broken recording stays in the
// journal for the next start. A change made afterwards on the window's
// thread is saved after the lister's save, never under it.
TEST_F(FileListAdapter, RecordingsListedOffTheWindowsThreadReachTheDatabaseAndLeaveTheJournal) {
  std::ofstream(dir + "notes.txt") << "no audio\n";
  const struct {
    std::wstring path;
    bool closedWell;
    bool listed, leavesJournal;
  } cases[] = {
      {Make("whole.mp3", 3), true, true, true},
      {Make("cut.mp3", 2), false, true, true},
      {Utf8ToWStringRet(dir + "notes.txt"), true, false, true},
      {Utf8ToWStringRet(dir + "missing.mp3"), false, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(WStringToUtf8Ret(c.path));
    ASSERT_TRUE(store->Journal().Add(c.path));
    CProbedRecording found;
    found.path = c.path;
    found.closedWell = c.closedWell;
    found.media = ProbeRecording(c.path, found.seconds, found.bytes);
    EXPECT_EQ(adapter.TakeProbedRecord(found), c.listed);
    EXPECT_EQ(adapter.FindRecord(c.path) == 0, c.listed) << "a listed recording tops the list at once";
    adapter.FinishListing();
    const std::vector<DbRow> db = ReadDb();
    bool inDb = false;
    for (const DbRow& row : db) inDb = inDb || row.path == WStringToUtf8Ret(c.path);
    EXPECT_EQ(inDb, c.listed);
    const std::vector<std::wstring> journal = store->Journal().Entries();
    EXPECT_EQ(std::find(journal.begin(), journal.end(), c.path) == journal.end(), c.leavesJournal);
  }
  EXPECT_EQ(ReadDb().front().duration, "00:00:02") << "the newest first, with the probe's length";
  // A rename right after a listing: the database ends with the new name.
  const std::wstring last = Make("last.mp3", 1), moved = Utf8ToWStringRet(dir + "renamed.mp3");
  CProbedRecording found;
  found.path = last;
  found.closedWell = true;
  found.media = ProbeRecording(last, found.seconds, found.bytes);
  ASSERT_TRUE(adapter.TakeProbedRecord(found));
  ASSERT_EQ(rename(WStringToUtf8Ret(last).c_str(), WStringToUtf8Ret(moved).c_str()), 0);
  ASSERT_TRUE(adapter.ApplyRename(last, moved));
  adapter.FinishListing();
  const std::vector<DbRow> db = ReadDb();
  ASSERT_EQ(db.size(), 3u);
  EXPECT_EQ(db.front().path, WStringToUtf8Ret(moved));
}

// Another program holds the database and its side file past the store's
// wait: a recording listed meanwhile is kept nowhere but the journal of
// recordings being written, which must keep it through the exit's failed
// save too, so that the next start lists it again.
TEST_F(FileListAdapter, ARecordingStaysInTheJournalWhileTheListCannotBeKeptAndTheNextStartListsIt) {
  const std::wstring recording = Make("2026-12-12__10-00-00-0001.mp3", 2);
  CProbedRecording found;
  found.path = recording;
  found.closedWell = true;
  found.media = ProbeRecording(recording, found.seconds, found.bytes);
  ASSERT_TRUE(found.media);
  ASSERT_TRUE(store->Journal().Add(recording));
  {
    LockingProcess database(WStringToUtf8Ret(GetFileListDbPath()));
    LockingProcess sideFile(WStringToUtf8Ret(GetFileListUnsavedPath()));
    ASSERT_TRUE(database.Locked());
    ASSERT_TRUE(sideFile.Locked());
    ASSERT_TRUE(adapter.TakeProbedRecord(found));
    adapter.FinishListing();
    ASSERT_TRUE(store->ListCannotBeKept()) << WStringToUtf8Ret(store->GetLastErrorText());
    EXPECT_EQ(store->Journal().Entries(), std::vector<std::wstring>{recording});
    // The exit, both files still held.
    adapter.SetStore(nullptr);
    store.reset();
  }
  EXPECT_TRUE(ReadDb().empty());
  // The next start, the other program gone.
  store = std::make_unique<CRecordFileStore>();
  store->SetOutputFolders({Utf8ToWStringRet(dir)});
  adapter.SetStore(store.get());
  EXPECT_EQ(adapter.TakeRepairedRecordings(true), 1);
  EXPECT_EQ(adapter.FindRecord(recording), 0);
  EXPECT_EQ(std::wstring(store->m_records[0].Duration.c_str()), L"00:00:02");
  const std::vector<DbRow> db = ReadDb();
  ASSERT_EQ(db.size(), 1u);
  EXPECT_EQ(db[0].path, WStringToUtf8Ret(recording));
  EXPECT_TRUE(store->Journal().Entries().empty());
}

// The next start after a kill in the first moments of a recording: the
// file the journal names holds no audio (nothing reached it, or only its
// header) and is removed rather than listed as a row no player opens; the
// one killed later is listed with its length. Both leave the journal.
TEST_F(FileListAdapter, AKilledRecordingWithoutAudioIsRemovedAndNeverListed) {
  const std::wstring empty = Utf8ToWStringRet(dir + "2026-12-12__10-00-00-0002.m4a");
  std::ofstream(WStringToUtf8Ret(empty));  // killed before its first fragment
  const std::wstring cut = Make("2026-12-12__10-00-00-0003.mp3", 2);
  for (const std::wstring& path : {empty, cut}) ASSERT_TRUE(store->Journal().Add(path));
  StartAgain(dir);
  EXPECT_EQ(adapter.TakeRepairedRecordings(true), 1);
  EXPECT_EQ(adapter.FindRecord(empty), -1);
  EXPECT_EQ(adapter.FindRecord(cut), 0);
  EXPECT_FALSE(std::ifstream(WStringToUtf8Ret(empty)).good()) << "the empty file is removed";
  adapter.FinishListing();
  const std::vector<DbRow> db = ReadDb();
  ASSERT_EQ(db.size(), 1u);
  EXPECT_EQ(db[0].path, WStringToUtf8Ret(cut));
  EXPECT_TRUE(store->Journal().Entries().empty());
}

// A start whose output folder is read-only (a stick mounted read-only
// after an unclean removal) cannot put a killed recording's header right:
// the recording is neither listed unfinished nor let go, and the first
// start that can write it repairs and lists it.
TEST_F(FileListAdapter, ARepairThatCannotWriteKeepsTheRecordingForTheStartThatCan) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to mount a file system read-only";
  const std::string drive = dir + "stick";
  std::filesystem::create_directories(drive);
  if (mount("tmpfs", drive.c_str(), "tmpfs", 0, "size=4m,mode=0700") != 0)
    GTEST_SKIP() << "cannot mount a tmpfs: " << std::strerror(errno);
  struct Unmount {
    std::string path;
    ~Unmount() { umount2(path.c_str(), MNT_DETACH); }
  } unmount{drive};
  // A WAV and a FLAC as a kill leaves them: sizes of 0xFFFFFFFF, no total
  // of samples.
  const std::string wav = drive + "/2026-12-17__09-00-00-0001.wav", flac = drive + "/2026-12-17__09-00-00-0002.flac";
  for (const std::string& path : {wav, flac}) {
    const test_support::Result made = test_support::Run(
        {"ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i", "sine=d=2", "-ar", "44100", path});
    ASSERT_TRUE(made.Succeeded()) << made.Explain();
  }
  std::string bytes = ReadAll(wav);
  bytes.replace(4, 4, "\xff\xff\xff\xff");
  bytes.replace(bytes.find("data") + 4, 4, "\xff\xff\xff\xff");
  WriteAll(wav, bytes);
  bytes = ReadAll(flac);
  bytes[21] = static_cast<char>(bytes[21] & 0xF0);
  for (int i = 22; i < 26; ++i) bytes[i] = 0;
  WriteAll(flac, bytes);
  const std::string wavAsKilled = ReadAll(wav), flacAsKilled = ReadAll(flac);
  const std::vector<std::wstring> both{Utf8ToWStringRet(wav), Utf8ToWStringRet(flac)};
  for (const std::wstring& path : both) ASSERT_TRUE(store->Journal().Add(path));
  const auto start = [&] {
    StartAgain(drive);
    const int listed = adapter.TakeRepairedRecordings(true);
    adapter.FinishListing();
    return listed;
  };

  ASSERT_EQ(mount(nullptr, drive.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0) << std::strerror(errno);
  EXPECT_EQ(start(), 0);
  for (const std::wstring& path : both) EXPECT_EQ(adapter.FindRecord(path), -1) << "listed unrepaired";
  EXPECT_EQ(store->Journal().Entries(), both) << "let go unrepaired";
  EXPECT_TRUE(ReadAll(wav) == wavAsKilled && ReadAll(flac) == flacAsKilled);

  ASSERT_EQ(mount(nullptr, drive.c_str(), nullptr, MS_REMOUNT, nullptr), 0) << std::strerror(errno);
  EXPECT_EQ(start(), 2);
  for (const std::wstring& path : both) EXPECT_GE(adapter.FindRecord(path), 0) << WStringToUtf8Ret(path);
  EXPECT_TRUE(store->Journal().Entries().empty());
  EXPECT_EQ(Output({"metaflac", "--show-total-samples", flac}), "88200");
  bytes = ReadAll(wav);
  const auto le32 = [&](size_t at) {
    return static_cast<uint32_t>(static_cast<unsigned char>(bytes[at])) |
           static_cast<uint32_t>(static_cast<unsigned char>(bytes[at + 1])) << 8 |
           static_cast<uint32_t>(static_cast<unsigned char>(bytes[at + 2])) << 16 |
           static_cast<uint32_t>(static_cast<unsigned char>(bytes[at + 3])) << 24;
  };
  EXPECT_EQ(le32(4), bytes.size() - 8);
  EXPECT_EQ(le32(bytes.find("data") + 4), bytes.size() - bytes.find("data") - 8);
}

// A killed recording whose folder was away at the start (a drive plugged
// in later) is repaired and listed once it is back at its path, while the
// program runs.
TEST_F(FileListAdapter, ARecordingWhoseDriveComesBackWhileTheProgramRunsIsListedThen) {
  const std::string drive = dir + "drive", away = dir + "away";
  std::filesystem::create_directories(drive);
  const std::string wav = drive + "/2026-12-17__09-00-00-0003.wav";
  const test_support::Result made = test_support::Run(
      {"ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i", "sine=d=2", "-ar", "44100", wav});
  ASSERT_TRUE(made.Succeeded()) << made.Explain();
  std::string bytes = ReadAll(wav);
  bytes.replace(4, 4, "\xff\xff\xff\xff");
  WriteAll(wav, bytes);
  ASSERT_TRUE(store->Journal().Add(Utf8ToWStringRet(wav)));
  std::filesystem::rename(drive, away);
  StartAgain(drive);
  EXPECT_EQ(adapter.TakeRepairedRecordings(true), 0);
  ASSERT_EQ(store->WaitingForFolders().size(), 1u);
  // Looked at again while it is still away: nothing changes.
  adapter.RetryPendingStore();
  EXPECT_EQ(adapter.TakeRepairedRecordings(true), 0);
  EXPECT_EQ(store->Journal().Entries(), std::vector<std::wstring>{Utf8ToWStringRet(wav)});

  std::filesystem::rename(away, drive);
  adapter.RetryPendingStore();
  EXPECT_EQ(adapter.TakeRepairedRecordings(true), 1);
  EXPECT_EQ(adapter.FindRecord(Utf8ToWStringRet(wav)), 0);
  adapter.FinishListing();
  EXPECT_TRUE(store->Journal().Entries().empty());
  EXPECT_TRUE(store->WaitingForFolders().empty());
  bytes = ReadAll(wav);
  EXPECT_EQ(static_cast<unsigned char>(bytes[4]) | static_cast<unsigned char>(bytes[5]) << 8 |
                static_cast<unsigned char>(bytes[6]) << 16 |
                static_cast<uint32_t>(static_cast<unsigned char>(bytes[7])) << 24,
            bytes.size() - 8);
}

}  // namespace
