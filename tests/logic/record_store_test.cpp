// The store of recordings over a real SQLite file in the data folder: load,
// save in one transaction, the history.ini import, and files that cannot
// be read.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/AppFolders.h"
#include "base/DebugStr.h"
#include "base/FolderOps.h"
#include "base/PathHelpers.h"
#include "support/logic/data_files.h"
#include "support/logic/debug_log.h"
#include "support/logic/locking_process.h"
#include "logic/DataFiles.h"
#include "logic/RecordFileStore.h"

namespace {

struct Row {
  std::string id, path, name;
};

std::vector<Row> DbRows(const std::wstring& db) {
  std::vector<Row> rows;
  sqlite3* conn = nullptr;
  if (sqlite3_open_v2(WStringToUtf8Ret(db).c_str(), &conn, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    sqlite3_close(conn);
    return rows;
  }
  sqlite3_exec(
      conn, "select RecordFileID, FilePath, FileName from RecordInfo order by RecordFileID",
      [](void* ctx, int, char** v, char**) {
        static_cast<std::vector<Row>*>(ctx)->push_back({v[0], v[1] ? v[1] : "", v[2] ? v[2] : ""});
        return 0;
      },
      &rows, nullptr);
  sqlite3_close(conn);
  return rows;
}

void ExecSql(const std::wstring& db, const char* sql) {
  sqlite3* conn = nullptr;
  ASSERT_EQ(sqlite3_open(WStringToUtf8Ret(db).c_str(), &conn), SQLITE_OK);
  char* error = nullptr;
  EXPECT_EQ(sqlite3_exec(conn, sql, nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
  sqlite3_free(error);
  sqlite3_close(conn);
}

// Another program's connection that holds the database file locked
// against every reader until it lets go.
class LockingConnection {
 public:
  explicit LockingConnection(const std::wstring& db) {
    EXPECT_EQ(sqlite3_open(WStringToUtf8Ret(db).c_str(), &m_conn), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(m_conn, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
  }
  ~LockingConnection() { Release(); }
  void Release() {
    if (!m_conn) return;
    sqlite3_exec(m_conn, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(m_conn);
    m_conn = nullptr;
  }

 private:
  sqlite3* m_conn = nullptr;
};

CRecordFileInfo Record(const std::wstring& path, const wchar_t* duration = L"00:00:05") {
  CRecordFileInfo info;
  info.FilePath = path.c_str();
  info.FileName = GetFileNameOfPath(path).c_str();
  info.Duration = duration;
  info.Size = L"1.00KB";
  info.Date = L"2026-12-10 10：00：00";
  return info;
}

class RecordStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(EnsureDataFolder());
    m_dir = std::wstring(GetDataDir().c_str()) + L"recs/";
    CreateFolderChain(m_dir);
    for (const std::wstring& p :
         {GetFileListDbPath(), GetHistoryIniPath(), GetFileListUnsavedPath(), GetOpenRecordingsPath()})
      RemoveDataFile(p);
  }
  std::wstring MakeRecording(const std::wstring& name) {
    std::wstring path = m_dir + name;
    WriteFileBytes(path, "audio");
    return path;
  }
  std::wstring m_dir;
};

TEST_F(RecordStoreTest, AFreshStoreMakesAnEmptyTableAndKeepsItEmpty) {
  {
    CRecordFileStore store;
    EXPECT_TRUE(store.m_records.empty());
    EXPECT_TRUE(FileExists(GetFileListDbPath()));
  }
  EXPECT_TRUE(DbRows(GetFileListDbPath()).empty());
  EXPECT_FALSE(FileExists(GetFileListDbPath() + L".damaged"));
}

TEST_F(RecordStoreTest, RecordsRoundTripInOrderAndMissingFilesDropOut) {
  std::wstring a = MakeRecording(L"it's one.mp3"), b = MakeRecording(L"录音 two.wav"), c = MakeRecording(L"three.flac");
  {
    CRecordFileStore store;
    store.m_records = {Record(a, L"00:01:00"), Record(b), Record(c)};
  }
  std::vector<Row> rows = DbRows(GetFileListDbPath());
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].path, WStringToUtf8Ret(a));  // the apostrophe is stored as it is
  EXPECT_EQ(rows[1].name, "录音 two.wav");

  std::remove(WStringToUtf8Ret(b).c_str());
  {
    CRecordFileStore store;
    ASSERT_EQ(store.m_records.size(), 2u);
    EXPECT_EQ(std::wstring(store.m_records[0].FilePath.c_str()), a);
    EXPECT_EQ(std::wstring(store.m_records[0].FileName.c_str()), L"it's one.mp3");
    EXPECT_EQ(std::wstring(store.m_records[0].Duration.c_str()), L"00:01:00");
    EXPECT_EQ(std::wstring(store.m_records[0].Date.c_str()), L"2026-12-10 10：00：00");
    EXPECT_EQ(std::wstring(store.m_records[1].FilePath.c_str()), c);
    // The file list puts a new recording first.
    store.m_records.insert(store.m_records.begin(), Record(b));
    WriteFileBytes(b, "again");
  }
  rows = DbRows(GetFileListDbPath());
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].path, WStringToUtf8Ret(b));
  EXPECT_EQ(rows[2].path, WStringToUtf8Ret(c));
  // The table is emptied and refilled: new ids, in list order.
  EXPECT_GT(std::stoi(rows[0].id), 3);
  EXPECT_LT(std::stoi(rows[0].id), std::stoi(rows[1].id));
}

// The end of a store whose list is what it read (or last saved) writes
// nothing, so that a long list costs the exit nothing; any change, and a row
// dropped for its missing file, is written as before.
TEST_F(RecordStoreTest, AnUnchangedListIsNotWrittenAgainAtTheEnd) {
  const std::wstring a = MakeRecording(L"a.mp3"), b = MakeRecording(L"b.mp3"), c = MakeRecording(L"c.mp3");
  {
    CRecordFileStore store;
    store.m_records = {Record(a), Record(b), Record(c)};
  }
  const std::vector<Row> written = DbRows(GetFileListDbPath());
  ASSERT_EQ(written.size(), 3u);
  const auto ids = [] {
    std::vector<std::string> out;
    for (const Row& row : DbRows(GetFileListDbPath())) out.push_back(row.id + " " + row.path);
    return out;
  };
  const std::vector<std::string> before = ids();
  { CRecordFileStore store; }
  EXPECT_EQ(ids(), before) << "an unchanged list was written again";
  {
    CRecordFileStore store;
    ASSERT_TRUE(store.SaveToDb());
  }
  const std::vector<std::string> saved = ids();
  EXPECT_NE(saved, before) << "an explicit save writes";
  { CRecordFileStore store; }
  EXPECT_EQ(ids(), saved) << "a list just saved is what the database holds";
  {
    CRecordFileStore store;
    store.m_records[1].FileName = L"renamed.mp3";
  }
  std::vector<Row> rows = DbRows(GetFileListDbPath());
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[1].name, "renamed.mp3");
  std::remove(WStringToUtf8Ret(b).c_str());
  { CRecordFileStore store; }
  rows = DbRows(GetFileListDbPath());
  ASSERT_EQ(rows.size(), 2u) << "the row of a missing file stays until a save";
  EXPECT_EQ(rows[1].path, WStringToUtf8Ret(c));
}

// A table of an older layout, without the size column: its rows are read
// (the size empty), and the next save writes them back whole.
TEST_F(RecordStoreTest, ATableWithoutAColumnIsReadWithThatTextEmpty) {
  const std::wstring a = MakeRecording(L"old's.mp3");
  const std::string sql =
      "CREATE TABLE RecordInfo(RecordFileID INTEGER PRIMARY KEY AUTOINCREMENT, FilePath "
      "VARCHAR(500) NOT NULL, FileName VARCHAR(500) NOT NULL, Duration VARCHAR NOT NULL, Date "
      "VARCHAR NOT NULL);INSERT INTO RecordInfo(FilePath,FileName,Duration,Date) VALUES('" +
      WStringToUtf8Ret(m_dir) + "old''s.mp3','old''s.mp3','00:00:07','2026-12-01');";
  ExecSql(GetFileListDbPath(), sql.c_str());
  CRecordFileStore store;
  ASSERT_EQ(store.m_records.size(), 1u) << WStringToUtf8Ret(store.GetLastErrorText());
  EXPECT_EQ(std::wstring(store.m_records[0].FilePath.c_str()), a);
  EXPECT_EQ(std::wstring(store.m_records[0].FileName.c_str()), L"old's.mp3");
  EXPECT_EQ(std::wstring(store.m_records[0].Duration.c_str()), L"00:00:07");
  EXPECT_EQ(std::wstring(store.m_records[0].Date.c_str()), L"2026-12-01");
  EXPECT_TRUE(store.m_records[0].Size.IsEmpty());
}

// data-file-list.db as a link whose target is not there yet (a list kept
// on another disk, a link made ahead): the list is written through the
// link, which stays a link. One whose target cannot be made says so, and
// the list is kept in the side file meanwhile.
TEST_F(RecordStoreTest, ADatabaseLinkThatLeadsNowhereYetIsWrittenThrough) {
  const std::string link = WStringToUtf8Ret(GetFileListDbPath());
  const std::wstring target = m_dir + L"kept-elsewhere.db";
  std::remove(WStringToUtf8Ret(target).c_str());
  ASSERT_EQ(symlink(WStringToUtf8Ret(target).c_str(), link.c_str()), 0);
  const std::wstring a = MakeRecording(L"a.mp3");
  {
    CRecordFileStore store;
    EXPECT_FALSE(store.ListCannotBeKept()) << WStringToUtf8Ret(store.GetLastErrorText());
    store.m_records = {Record(a)};
    EXPECT_TRUE(store.SaveToDb()) << WStringToUtf8Ret(store.GetLastErrorText());
    EXPECT_FALSE(store.ListCannotBeKept());
  }
  struct stat st {};
  ASSERT_EQ(lstat(link.c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  ASSERT_EQ(DbRows(target).size(), 1u);
  EXPECT_EQ(DbRows(target)[0].path, WStringToUtf8Ret(a));
  EXPECT_FALSE(FileExists(GetFileListUnsavedPath()));

  // A target in a folder that is not there: the log names the link and
  // where it leads, not the data folder.
  std::remove(link.c_str());
  const std::wstring nowhere = m_dir + L"no-such-folder/list.db";
  ASSERT_EQ(symlink(WStringToUtf8Ret(nowhere).c_str(), link.c_str()), 0);
  DebugLog log;
  {
    CRecordFileStore store;
    // The data folder can keep the list: nothing to tell the user of it.
    EXPECT_FALSE(store.ListCannotBeKept());
    store.m_records = {Record(a)};
    EXPECT_FALSE(store.SaveToDb());
    EXPECT_FALSE(store.ListCannotBeKept()) << "the side file holds the list";
    EXPECT_NE(store.GetLastErrorText().find(L"a link to " + nowhere), std::wstring::npos)
        << WStringToUtf8Ret(store.GetLastErrorText());
  }
  EXPECT_NE(log.Text().find(L"a link to " + nowhere + L", which cannot be made"), std::wstring::npos)
      << WStringToUtf8Ret(log.Text());
  EXPECT_TRUE(FileExists(GetFileListUnsavedPath()));
  // Once the folder is there, the list goes there, the link kept.
  CreateFolderChain(m_dir + L"no-such-folder/");
  { CRecordFileStore store; }
  ASSERT_EQ(DbRows(nowhere).size(), 1u);
  EXPECT_EQ(DbRows(nowhere)[0].path, WStringToUtf8Ret(a));
  EXPECT_FALSE(FileExists(GetFileListUnsavedPath()));
  ASSERT_EQ(lstat(link.c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  std::remove(link.c_str());
}

TEST_F(RecordStoreTest, HistoryIniIsAddedToTheDatabaseRowsOnceAndThenDeleted) {
  std::wstring kept = MakeRecording(L"kept.mp3");
  {
    CRecordFileStore store;
    store.m_records = {Record(kept)};
  }
  std::wstring first = MakeRecording(L"old1.mp3"), third = MakeRecording(L"old3.mp3");
  WriteUtf16File(GetHistoryIniPath(),
                 L"[size]\r\nsize=4\r\n"
                 L"[0]\r\nname=" +
                     first +
                     L"\r\ntime=00:00:10\r\nsize=2KB\r\ndata=2019\r\n"
                     L"[1]\r\nname=" +
                     m_dir +
                     L"gone.mp3\r\ntime=1\r\nsize=1\r\ndata=1\r\n"
                     L"[2]\r\nname=" +
                     third +
                     L"\r\ntime=00:00:30\r\nsize=3KB\r\ndata=2020\r\n"
                     L"[3]\r\nname=" +
                     kept + L"\r\ntime=x\r\nsize=x\r\ndata=x\r\n");
  {
    CRecordFileStore store;
    ASSERT_EQ(store.m_records.size(), 3u);
    EXPECT_EQ(std::wstring(store.m_records[0].FilePath.c_str()), kept);
    EXPECT_EQ(std::wstring(store.m_records[1].FilePath.c_str()), first);
    EXPECT_EQ(std::wstring(store.m_records[1].FileName.c_str()), L"old1.mp3");
    EXPECT_EQ(std::wstring(store.m_records[1].Duration.c_str()), L"00:00:10");
    EXPECT_EQ(std::wstring(store.m_records[1].Size.c_str()), L"2KB");
    EXPECT_EQ(std::wstring(store.m_records[1].Date.c_str()), L"2019");
    EXPECT_EQ(std::wstring(store.m_records[2].FilePath.c_str()), third);
    EXPECT_FALSE(FileExists(GetHistoryIniPath()));
    // Already in the database, before the store's own save at exit.
    EXPECT_EQ(DbRows(GetFileListDbPath()).size(), 3u);
  }
  CRecordFileStore store;
  EXPECT_EQ(store.m_records.size(), 3u);
}

TEST_F(RecordStoreTest, AHistoryCountFarBeyondItsEntriesImportsWhatIsThereWithoutReadingOnAndOn) {
  std::wstring first = MakeRecording(L"first.mp3"), later = MakeRecording(L"later.mp3");
  // A damaged count: reading two thousand million missing sections would
  // keep the program from starting. The entries there are come in index
  // order, wherever they stand in the file.
  WriteUtf16File(GetHistoryIniPath(), L"[size]\r\nsize=2147483647\r\n[70000]\r\nname=" + later + L"\r\n[007]\r\nname=" +
                                          later + L"\r\n[0]\r\nname=" + first + L"\r\n");
  auto begun = std::chrono::steady_clock::now();
  CRecordFileStore store;
  // Loose: a few entries' worth of reads, nowhere near the count's.
  EXPECT_LT(std::chrono::steady_clock::now() - begun, std::chrono::seconds(20));
  ASSERT_EQ(store.m_records.size(), 2u);
  EXPECT_EQ(std::wstring(store.m_records[0].FilePath.c_str()), first);
  EXPECT_EQ(std::wstring(store.m_records[1].FilePath.c_str()), later);
  EXPECT_FALSE(FileExists(GetHistoryIniPath()));
}

TEST_F(RecordStoreTest, UnreadableDatabasesAreNeverReplacedByAnEmptyList) {
  // Not a database at all: its bytes are kept aside, the list starts anew.
  WriteFileBytes(GetFileListDbPath(), std::string(4096, 'x'));
  std::wstring rec = MakeRecording(L"first.mp3");
  {
    CRecordFileStore store;
    EXPECT_TRUE(store.m_records.empty());
    store.m_records.push_back(Record(rec));
  }
  EXPECT_EQ(ReadFileBytes(GetFileListDbPath() + L".damaged"), std::string(4096, 'x'));
  ASSERT_EQ(DbRows(GetFileListDbPath()).size(), 1u);
}

TEST_F(RecordStoreTest, ADatabaseWhoseTableCannotBeReadKeepsItsBytes) {
  // A healthy database whose RecordInfo cannot be selected from.
  ExecSql(GetFileListDbPath(), "create table Other(x); create view RecordInfo as select * from Missing;");
  std::string before = ReadFileBytes(GetFileListDbPath());
  std::wstring rec = MakeRecording(L"new.mp3");
  {
    CRecordFileStore store;
    EXPECT_TRUE(store.m_records.empty());
    EXPECT_FALSE(store.GetLastErrorText().empty());
    store.m_records.push_back(Record(rec));
  }
  // The old bytes survive somewhere: unchanged in place, or set aside.
  bool keptInPlace = ReadFileBytes(GetFileListDbPath()) == before;
  bool setAside = ReadFileBytes(GetFileListDbPath() + L".damaged") == before;
  EXPECT_TRUE(keptInPlace || setAside);
  if (setAside) {
    std::vector<Row> rows = DbRows(GetFileListDbPath());
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].path, WStringToUtf8Ret(rec));
  }
}

TEST_F(RecordStoreTest, ADatabaseLockedForAMomentIsWaitedFor) {
  std::wstring rec = MakeRecording(L"kept.mp3");
  {
    CRecordFileStore store;
    store.m_records.push_back(Record(rec));
  }
  LockingConnection other(GetFileListDbPath());
  std::thread release([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    other.Release();
  });
  CRecordFileStore store;
  release.join();
  ASSERT_EQ(store.m_records.size(), 1u) << WStringToUtf8Ret(store.GetLastErrorText());
  EXPECT_EQ(std::wstring(store.m_records[0].FilePath.c_str()), rec);
}

std::vector<std::string> Paths(const std::vector<CRecordFileInfo>& records) {
  std::vector<std::string> paths;
  for (const CRecordFileInfo& info : records) paths.push_back(WStringToUtf8Ret(info.FilePath.c_str()));
  return paths;
}

std::vector<std::string> Paths(const std::vector<Row>& rows) {
  std::vector<std::string> paths;
  for (const Row& row : rows) paths.push_back(row.path);
  return paths;
}

TEST_F(RecordStoreTest, ADatabaseBusyAtStartIsReadWhenItFreesAndTheRunsRecordingsGoFirst) {
  std::wstring kept = MakeRecording(L"kept.mp3"), added = MakeRecording(L"added.mp3");
  {
    CRecordFileStore store;
    store.m_records.push_back(Record(kept));
  }
  const std::string before = ReadFileBytes(GetFileListDbPath());
  DebugLog log;
  LockingProcess other(WStringToUtf8Ret(GetFileListDbPath()), LockingProcess::kWriter);
  ASSERT_TRUE(other.Locked());
  CRecordFileStore store;
  EXPECT_TRUE(store.m_records.empty());
  EXPECT_NE(store.GetLastErrorText().find(L"locked"), std::wstring::npos) << WStringToUtf8Ret(store.GetLastErrorText());
  EXPECT_TRUE(store.HasPendingWork());
  // A recording made meanwhile: its save cannot reach the database, which
  // is neither written over nor set aside; the list goes to the side file.
  store.m_records.insert(store.m_records.begin(), Record(added));
  EXPECT_FALSE(store.SaveToDb());
  EXPECT_FALSE(store.RetryPending());
  EXPECT_EQ(ReadFileBytes(GetFileListDbPath()), before);
  EXPECT_FALSE(FileExists(GetFileListDbPath() + L".damaged"));
  EXPECT_TRUE(FileExists(GetFileListUnsavedPath()));
  EXPECT_NE(log.Text().find(GetFileListUnsavedPath()), std::wstring::npos) << WStringToUtf8Ret(log.Text());

  other.Release();
  EXPECT_TRUE(store.RetryPending());  // the rows came in
  EXPECT_FALSE(store.HasPendingWork());
  const std::vector<std::string> both{WStringToUtf8Ret(added), WStringToUtf8Ret(kept)};
  EXPECT_EQ(Paths(store.m_records), both);
  EXPECT_EQ(Paths(DbRows(GetFileListDbPath())), both);
  EXPECT_FALSE(FileExists(GetFileListUnsavedPath()));
}

// The reading in the background held at its gate (a named pipe the test
// opens and closes to let it go on).
class HeldReading {
 public:
  HeldReading() : m_gate(WStringToUtf8Ret(GetDataDir().c_str()) + "read-gate") {
    std::remove(m_gate.c_str());
    EXPECT_EQ(mkfifo(m_gate.c_str(), 0600), 0);
    setenv("QUORVALE_LIST_READ_GATE", m_gate.c_str(), 1);
  }
  ~HeldReading() {
    unsetenv("QUORVALE_LIST_READ_GATE");
    std::remove(m_gate.c_str());
  }
  // False when no reading waits at the gate (within a few seconds).
  bool Release() {
    for (int i = 0; i < 500; ++i) {
      const int fd = open(m_gate.c_str(), O_WRONLY | O_NONBLOCK);
      if (fd >= 0) return close(fd) == 0;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }

 private:
  std::string m_gate;
};

TEST_F(RecordStoreTest, RowsReadInTheBackgroundJoinAfterTheRunsRecordingsAndNoSaveGoesBeforeThem) {
  const std::wstring a = MakeRecording(L"a.mp3"), b = MakeRecording(L"b.mp3"), c = MakeRecording(L"c.mp3");
  const std::wstring made = MakeRecording(L"made meanwhile.mp3");
  {
    CRecordFileStore store;
    store.m_records = {Record(a), Record(b), Record(c)};
  }
  HeldReading gate;
  CRecordFileStore store(CRecordFileStore::Load::kInBackground);
  std::atomic<int> told{0};
  store.SetLoadedHook([&] { ++told; });
  EXPECT_TRUE(store.IsLoading());
  EXPECT_FALSE(store.FinishLoading(false));
  EXPECT_TRUE(store.m_records.empty());
  // The run lists two recordings, one of them a row of the database too,
  // and saves while the rows are still held: the save waits for them.
  store.m_records.insert(store.m_records.begin(), {Record(made), Record(b)});
  std::thread releaser([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_TRUE(gate.Release()) << "the rows were not being read";
  });
  EXPECT_TRUE(store.SaveToDb());
  releaser.join();
  EXPECT_FALSE(store.IsLoading());
  EXPECT_EQ(told.load(), 1);
  const std::vector<std::string> whole{WStringToUtf8Ret(made), WStringToUtf8Ret(b), WStringToUtf8Ret(a),
                                       WStringToUtf8Ret(c)};
  EXPECT_EQ(Paths(store.m_records), whole);
  EXPECT_EQ(Paths(DbRows(GetFileListDbPath())), whole);
}

TEST_F(RecordStoreTest, ASaveThatCannotGetTheDatabaseIsBoundedLoggedAndKeptForTheNextStart) {
  const struct {
    const char* name;
    LockingProcess::Kind lock;
    bool lockedAtStart;
  } cases[] = {
      {"writer at exit", LockingProcess::kWriter, false},
      {"reader's transaction at exit", LockingProcess::kReader, false},
      {"writer at start and at exit", LockingProcess::kWriter, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (const std::wstring& p : {GetFileListDbPath(), GetFileListUnsavedPath()}) RemoveDataFile(p);
    std::wstring kept = MakeRecording(L"kept.mp3"), removed = MakeRecording(L"removed.mp3"),
                 added = MakeRecording(L"added.mp3");
    {
      CRecordFileStore store;
      store.m_records = {Record(kept), Record(removed)};
    }
    DebugLog log;
    {
      std::unique_ptr<LockingProcess> other;
      if (c.lockedAtStart) other = std::make_unique<LockingProcess>(WStringToUtf8Ret(GetFileListDbPath()), c.lock);
      auto store = std::make_unique<CRecordFileStore>();
      if (!other) {
        ASSERT_EQ(store->m_records.size(), 2u);
        store->m_records.pop_back();  // the user takes "removed" off the list
        other = std::make_unique<LockingProcess>(WStringToUtf8Ret(GetFileListDbPath()), c.lock);
      }
      ASSERT_TRUE(other->Locked());
      store->m_records.insert(store->m_records.begin(), Record(added));
      const auto begun = std::chrono::steady_clock::now();
      store.reset();  // the exit's save
      // Bounded: the database's own five-second wait was the fault; the
      // margin is a loaded machine's.
      EXPECT_LT(std::chrono::steady_clock::now() - begun, std::chrono::milliseconds(4000));
      // The log says why, and where the list went.
      EXPECT_NE(log.Text().find(L"the list is kept in " + GetFileListUnsavedPath()), std::wstring::npos)
          << WStringToUtf8Ret(log.Text());
      EXPECT_NE(log.Text().find(L"locked"), std::wstring::npos) << WStringToUtf8Ret(log.Text());
    }
    // The database keeps what it had.
    EXPECT_EQ(DbRows(GetFileListDbPath()).size(), 2u);
    // The next start, the lock gone: the run's recording is there, and a
    // removal the run made stays made when the run had read the list.
    CRecordFileStore store;
    const std::vector<std::string> expected =
        c.lockedAtStart
            ? std::vector<std::string>{WStringToUtf8Ret(added), WStringToUtf8Ret(kept), WStringToUtf8Ret(removed)}
            : std::vector<std::string>{WStringToUtf8Ret(added), WStringToUtf8Ret(kept)};
    EXPECT_EQ(Paths(store.m_records), expected);
    EXPECT_EQ(Paths(DbRows(GetFileListDbPath())), expected);
    EXPECT_FALSE(FileExists(GetFileListUnsavedPath()));
  }
}

TEST_F(RecordStoreTest, RecordingsBeingWrittenAreJournalledUntilListed) {
  std::wstring listed = MakeRecording(L"2026-12-10__10-00-00-0001.wav"),
               cut = MakeRecording(L"2026-12-10__10-00-01-0002(1).wav");
  const std::wstring gone = m_dir + L"2026-12-10__10-00-02-0003.wav";
  {
    CRecordFileStore store;
    store.m_records.push_back(Record(listed));
    // From the recorder's worker and the window's thread at once.
    std::thread worker([&] {
      for (int i = 0; i < 50; ++i) store.Journal().Add(m_dir + L"busy" + std::to_wstring(i));
    });
    for (const std::wstring& p : {listed, cut, gone}) store.Journal().Add(p);
    worker.join();
    for (int i = 0; i < 50; ++i) store.Journal().Remove(m_dir + L"busy" + std::to_wstring(i));
    EXPECT_EQ(store.Journal().Entries(), (std::vector<std::wstring>{listed, cut, gone}));
  }
  // A write torn by a kill: its last entry has no end and is not taken.
  std::string bytes = ReadFileBytes(GetOpenRecordingsPath());
  WriteFileBytes(GetOpenRecordingsPath(), bytes + WStringToUtf8Ret(m_dir) + "half");
  CRecordFileStore store;
  store.SetOutputFolders({m_dir});
  // The listed one and the vanished one leave the journal; the one a kill
  // cut short is what the start must list.
  EXPECT_EQ(store.InterruptedRecordings(), std::vector<std::wstring>{cut});
  EXPECT_EQ(store.Journal().Entries(), std::vector<std::wstring>{cut});
  store.Journal().Remove(cut);
  EXPECT_FALSE(FileExists(GetOpenRecordingsPath()));
}

TEST_F(RecordStoreTest, AProcessKilledWhileSavingLeavesOneWholeList) {
  std::wstring kept = MakeRecording(L"kept.mp3");
  {
    CRecordFileStore store;
    store.m_records.push_back(Record(kept));
  }
  std::vector<std::wstring> many;
  for (int i = 0; i < 300; ++i) many.push_back(MakeRecording(L"many" + std::to_wstring(i) + L".mp3"));
  for (int delayMs : {5, 20, 60}) {
    SCOPED_TRACE(delayMs);
    pid_t child = fork();
    if (child == 0) {
      // Saves of two different lists, one after the other, until killed.
      CRecordFileStore store;
      for (size_t round = 0;; ++round) {
        store.m_records.clear();
        for (size_t i = 0; i < (round % 2 ? many.size() / 2 : many.size()); ++i)
          store.m_records.push_back(Record(many[i]));
        store.SaveToDb();
      }
    }
    ASSERT_GT(child, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    CRecordFileStore store;
    const size_t n = store.m_records.size();
    EXPECT_TRUE(n == 1u || n == many.size() / 2 || n == many.size()) << n;
    // Put the single list back for the next round.
    store.m_records = {Record(kept)};
  }
}

}  // namespace
