#include "logic/RecordFileStore.h"

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <exception>
#include <string_view>
#include <unordered_set>
#include <vector>

#include <fcntl.h>
#include <malloc.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/CodePage.h"
#include "base/DataFileRead.h"
#include "base/DebugStr.h"
#include "base/IniEngine.h"
#include "base/PathHelpers.h"
#include "base/RecordInfoTable.h"
#include "base/SetAsideDamaged.h"
#include "logic/DataFiles.h"
#include "logic/FileWriters.h"
#include "logic/KeptCopies.h"
#include "logic/MissingRecordings.h"
#include "logic/OwnRecordings.h"
#include "logic/UnfinishedRecordings.h"
#include "RecordRows.h"
#include "settings/SettingsFileLog.h"
#include "base/TestGate.h"

namespace {

// How long a save or the start waits for another program's lock on the
// database: long enough for a reader's moment, short enough not to hold up
// the window or the exit.
constexpr int kStoreBusyWaitMs = 1000;
// The side file's user_version: its list replaces the database's rows (the
// run had read them), or goes before them (it never could).
constexpr int kUnsavedWhole = 1;
constexpr int kUnsavedAdditions = 2;

std::wstring Column(const SqlRow& row, const wchar_t* name) {
  auto it = row.find(name);
  return it == row.end() ? L"" : it->second;
}

// The sections of history.ini named by an index below count ("0", "1",
// ...), in ascending order.
std::vector<int> HistoryIndices(const std::wstring& path, int count) {
  std::vector<wchar_t> names(4096);
  DWORD length = 0;
  for (;;) {
    length =
        GetPrivateProfileStringW(nullptr, nullptr, L"", names.data(), static_cast<DWORD>(names.size()), path.c_str());
    if (length + 2 < names.size() || names.size() >= (1u << 24)) break;
    names.resize(names.size() * 2);  // the list was cut short
  }
  std::vector<int> indices;
  for (const wchar_t* name = names.data(); *name && name < names.data() + length; name += wcslen(name) + 1) {
    wchar_t* end = nullptr;
    long index = std::wcstol(name, &end, 10);
    if (*end || index < 0 || index >= count || std::to_wstring(index) != name) continue;
    indices.push_back(static_cast<int>(index));
  }
  std::sort(indices.begin(), indices.end());
  indices.erase(std::unique(indices.begin(), indices.end()), indices.end());
  return indices;
}

std::wstring LastComponent(const std::wstring& path) {
  size_t slash = path.find_last_of(L"/\\");
  return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

// Only these say the file itself is unusable; a lock held past the wait, a
// read error or a missing table say nothing of the rows in it.
bool IsDamagedCode(int code) {
  int primary = code & 0xFF;
  return primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT;
}

// Replaces the rows of the table at `db` by `records` in one transaction;
// false with the reason in `error` when nothing changed.
bool WriteRows(DALSQLite& db, const std::wstring& path, const std::vector<CRecordFileInfo>& records, int userVersion,
               std::wstring& error) {
  sqlite3* connection = db.Open();
  if (!connection) {
    error = db.GetLastErrorText();
    return false;
  }
  const bool written = WriteRecordRows(connection, records, userVersion, error);
  sqlite3_close_v2(connection);
  if (!written) error += L" (" + path + L")";
  return written;
}

// The paths a list holds, so that rows join it without a second copy of a
// recording: looked up, not compared with every row listed (which made a
// list of 10,000 cost seconds). It views the records' own texts, which
// stay where they are while the records move, rather than copying them.
class ListedPaths {
 public:
  explicit ListedPaths(const std::vector<CRecordFileInfo>& records) {
    for (const CRecordFileInfo& info : records) Add(info);
  }
  // Whether `info`'s path was not listed yet; it is from now on (the
  // record joins the list with its text as it is).
  bool Add(const CRecordFileInfo& info) {
    return m_paths.emplace(info.FilePath.c_str(), static_cast<size_t>(info.FilePath.GetLength())).second;
  }
  // Appends `info` when its path is not listed yet.
  void AppendNew(std::vector<CRecordFileInfo>& records, CRecordFileInfo&& info) {
    if (Add(info)) records.push_back(std::move(info));
  }

 private:
  std::unordered_set<std::wstring_view> m_paths;
};

CRecordFileInfo RecordOfRow(const SqlRow& row) {
  CRecordFileInfo info;
  info.FileName = Column(row, L"FileName").c_str();
  info.FilePath = Column(row, L"FilePath").c_str();
  info.Duration = Column(row, L"Duration").c_str();
  info.Date = Column(row, L"Date").c_str();
  info.Size = Column(row, L"Size").c_str();
  return info;
}

// Why the database cannot be had where path is a symbolic link whose target
// is missing and cannot be made (its folder is not there, or not
// writable); empty otherwise. The data folder itself may be writable.
std::wstring WhyLinkLeadsNowhere(const std::wstring& path) {
  struct stat st {};
  const std::string native = WStringToUtf8Ret(path);
  if (::lstat(native.c_str(), &st) != 0 || !S_ISLNK(st.st_mode) || ::stat(native.c_str(), &st) == 0) return {};
  const std::wstring target = base::datafile::FollowLinks(path);
  const size_t slash = target.find_last_of(L'/');
  const std::wstring folder = slash == std::wstring::npos || slash == 0 ? L"/" : target.substr(0, slash);
  int error = 0;
  if (::stat(WStringToUtf8Ret(folder).c_str(), &st) != 0) error = errno;
  else if (::access(WStringToUtf8Ret(folder).c_str(), W_OK) != 0) error = errno;
  else error = ELOOP;  // a link that leads to itself, or through too many
  return path + L" is a link to " + target + L", which cannot be made: " + Utf8ToWStringRet(std::strerror(error)) +
         (error == ENOENT ? L" (the folder " + folder + L" is not there)" : L"");
}

// Sets a database's wait for the length of a scope.
class ScopedBusyWait {
 public:
  ScopedBusyWait(DALSQLite* db, int milliseconds) : m_db(db) {
    if (m_db) m_db->SetBusyTimeout(milliseconds);
  }
  ~ScopedBusyWait() {
    if (m_db) m_db->SetBusyTimeout(kStoreBusyWaitMs);
  }

 private:
  DALSQLite* m_db;
};

}  // namespace

CRecordFileStore::CRecordFileStore(Load load) : m_journal(GetOpenRecordingsPath()) {
  if (load == Load::kNow) {
    ReadFiles();
    return;
  }
  m_reading = std::async(std::launch::async, [this] {
    std::unique_ptr<CRecordFileStore> read;
    // A test holds the reading here, to see the window come up without
    // the rows.
    WaitAtTestGate("QUORVALE_LIST_READ_GATE");
    try {
      read = std::make_unique<CRecordFileStore>(Load::kNow);
    } catch (const std::exception& e) {
      // Nothing read: the list is never saved over the rows it holds.
      base::OutputDebugText(L"reading the list of recordings failed: " + Utf8ToWStringRet(AnsiToUtf8(e.what())) +
                            L"\r\n");
    }
    std::lock_guard<std::mutex> lock(m_hookLock);
    m_readDone = true;
    if (m_loadedHook) m_loadedHook();
    return read;
  });
}

void CRecordFileStore::ReadFiles() {
  EnsureDataFolder();
  const bool unsavedIsWhole = TakeUpUnsaved();
  // A whole list left by the last run is newer than every row of the file.
  if (OpenDatabase() && !unsavedIsWhole) LoadOrKeepAside();
  ImportHistoryIni();
  if (m_unsaved) SaveToDb();
  // No database could be opened or made: the first save tells whether the
  // side file can hold the list instead.
  if (!m_db && !m_rowsPending) m_cannotKeep = true;
}

CRecordFileStore::~CRecordFileStore() {
  FinishLoading(true);
  if (!m_adopted && !SavedAlready()) SaveToDb();
}

void CRecordFileStore::KeepAsSaved(const std::vector<CRecordFileInfo>& records) {
  std::lock_guard<std::mutex> lock(m_savedLock);
  m_saved = records;
  m_savedKnown = true;
}

bool CRecordFileStore::SavedAlready() {
  if (m_unsaved || m_rowsPending || !m_db) return false;
  std::lock_guard<std::mutex> lock(m_savedLock);
  if (!m_savedKnown || m_saved.size() != m_records.size()) return false;
  for (size_t i = 0; i < m_saved.size(); ++i) {
    const CRecordFileInfo &a = m_saved[i], &b = m_records[i];
    if (a.FilePath != b.FilePath || a.FileName != b.FileName || a.Duration != b.Duration || a.Size != b.Size ||
        a.Date != b.Date)
      return false;
  }
  return true;
}

void CRecordFileStore::SetLoadedHook(std::function<void()> hook) {
  std::lock_guard<std::mutex> lock(m_hookLock);
  m_loadedHook = m_readDone ? nullptr : std::move(hook);
}

bool CRecordFileStore::FinishLoading(bool wait) {
  if (!m_reading.valid()) return true;
  if (!wait && m_reading.wait_for(std::chrono::seconds(0)) != std::future_status::ready) return false;
  std::unique_ptr<CRecordFileStore> read = m_reading.get();
  if (read) {
    Adopt(*read);
    read.reset();
    // What the reading freed stays resident in its thread's heap, between
    // the rows it kept: handed back to the system once, now.
    malloc_trim(0);
  } else {
    m_rowsPending = true;
    m_error = L"the list of recordings could not be read";
  }
  return true;
}

void CRecordFileStore::Adopt(CRecordFileStore& read) {
  // Recordings listed while the rows were read are newer than all of them.
  if (m_records.empty()) {
    m_records.swap(read.m_records);
  } else {
    m_records.reserve(m_records.size() + read.m_records.size());
    ListedPaths listed(m_records);
    for (CRecordFileInfo& info : read.m_records) listed.AppendNew(m_records, std::move(info));
  }
  // Without the room the reading left for more.
  m_records.shrink_to_fit();
  m_db = std::move(read.m_db);
  m_error = std::move(read.m_error);
  m_rowsPending = read.m_rowsPending;
  m_unsaved = read.m_unsaved;
  m_cannotKeep = read.m_cannotKeep;
  {
    std::lock_guard<std::mutex> lock(read.m_savedLock);
    if (read.m_savedKnown) KeepAsSaved(read.m_saved);
  }
  read.m_records.clear();
  read.m_adopted = true;
}

void CRecordFileStore::Fail(const std::wstring& text) {
  m_error = text;
  base::OutputDebugText(m_error + L"\r\n");
}

bool CRecordFileStore::Lists(const std::wstring& path) const {
  for (const CRecordFileInfo& info : m_records)
    if (path == info.FilePath.c_str()) return true;
  return false;
}

void CRecordFileStore::LoadOrKeepAside() {
  // A file the database layer could not even examine is not read either:
  // it has already been waited for.
  int code = m_db->GetLastErrorCode();
  if (code == SQLITE_OK) {
    if (LoadFromDb()) return;
    code = m_readCode;
  } else {
    m_error = L"reading the list of recordings failed: " + m_db->GetLastErrorText();
  }
  std::wstring problem = m_error;
  if (!IsDamagedCode(code)) {
    // Rows that could not be read must not be replaced: they are read
    // when the file frees, and this run's records go before them.
    m_rowsPending = true;
    Fail(problem + L"; the file is left as it is and read again when it frees");
    return;
  }
  // A damaged file: keep its bytes under another name and start anew.
  const base::damaged::SetAsideOutcome aside = base::damaged::SetAsideDamagedDataFile(GetFileListDbPath(), problem);
  m_db.reset();
  if (aside.moved) OpenDatabase();
  Fail(aside.line);
}

bool CRecordFileStore::OpenDatabase() {
  std::wstring path = GetFileListDbPath();
  if (path.empty()) {
    m_error = L"no data folder for the list of recordings";
    return false;
  }
  try {
    m_db = std::make_shared<DALSQLite>(path, g_recordInfoCreateSql, kStoreBusyWaitMs);
    return true;
  } catch (const std::exception& e) {
    // The list then lives in memory (and in the side file) for now.
    m_error = L"database of recordings unusable: " + Utf8ToWStringRet(AnsiToUtf8(e.what()));
    m_db.reset();
    const std::wstring link = WhyLinkLeadsNowhere(path);
    if (!link.empty()) {
      // The list may well be there once the link's target is (a disk not
      // mounted yet): its rows are read when it opens, and the run's
      // records go before them, never over them.
      if (!m_rowsPending) Fail(link + L"; the list is saved there once it can be made");
      m_error = link;
      m_rowsPending = true;
    }
    return false;
  }
}

bool CRecordFileStore::LoadFromDb() {
  if (!m_db) return false;
  sqlite3* connection = m_db->Open();
  if (!connection) {
    m_readCode = m_db->GetLastErrorCode();
    m_error = L"reading the list of recordings failed: " + m_db->GetLastErrorText();
    return false;
  }
  const bool wasEmpty = m_records.empty();
  size_t rows = 0;
  ListedPaths listed(m_records);
  std::wstring reason;
  m_readCode = ReadRecordRows(
      connection, m_records,
      [&](const CRecordFileInfo& info) {
        ++rows;
        return FileExists(info.FilePath.c_str()) && listed.Add(info);
      },
      reason);
  sqlite3_close_v2(connection);
  const bool ok = m_readCode == SQLITE_OK;
  if (!ok) m_error = L"reading the list of recordings failed: " + reason + L" (" + GetFileListDbPath() + L")";
  // Every row was taken as it is: the list is what the database holds.
  if (ok && wasEmpty && m_records.size() == rows) KeepAsSaved(m_records);
  return ok;
}

bool CRecordFileStore::SaveToDb() {
  // Never over rows still being read.
  FinishLoading(true);
  if (!m_db) OpenDatabase();
  if (m_rowsPending && m_db && LoadFromDb()) m_rowsPending = false;
  return SaveRows(m_records);
}

bool CRecordFileStore::SaveRecords(const std::vector<CRecordFileInfo>& records) { return SaveRows(records); }

bool CRecordFileStore::SaveRows(const std::vector<CRecordFileInfo>& records) {
  if (!m_rowsPending && m_db) {
    // One connection, one transaction: a failure anywhere leaves the old
    // rows as they were (the open transaction is rolled back on close).
    std::wstring reason;
    if (WriteRows(*m_db, GetFileListDbPath(), records, -1, reason)) {
      if (m_unsaved) std::remove(WStringToUtf8Ret(GetFileListUnsavedPath()).c_str());
      m_unsaved = false;
      m_cannotKeep = false;
      KeepAsSaved(records);
      return true;
    }
    m_error = L"saving the list of recordings failed: " + reason;
  } else if (m_db) {
    m_error = L"the list of recordings was not saved: " + GetFileListDbPath() + L" could not be read yet (" +
              m_db->GetLastErrorText() + L")";
  }
  const bool kept = WriteUnsaved(records);
  m_unsaved = true;
  m_cannotKeep = !kept;
  Fail(m_error + (kept ? L"; the list is kept in " + GetFileListUnsavedPath() + L" until it can be saved"
                       : L"; the list could not be kept in " + GetFileListUnsavedPath() + L" either"));
  return false;
}

bool CRecordFileStore::ForgetListed(const std::vector<std::wstring>& done) {
  if (done.empty()) return true;
  if (m_cannotKeep) {
    const std::vector<std::wstring> journalled = m_journal.Entries();
    for (const std::wstring& path : done) {
      const bool kept = std::find(journalled.begin(), journalled.end(), path) != journalled.end();
      base::OutputDebugText(L"the list of recordings could not be kept: " + path +
                            (kept ? L" stays in the list of recordings being written, for the next start\r\n"
                                  : L" is in no list that outlasts this run: the list of recordings being written "
                                    L"could not be saved either\r\n"));
    }
    return false;
  }
  m_journal.RemoveAll(done);
  return true;
}

bool CRecordFileStore::RetryPending() {
  if (!HasPendingWork()) return false;
  if (!m_db && !OpenDatabase()) return false;
  ScopedBusyWait noWait(m_db.get(), 0);
  const size_t before = m_records.size();
  const bool wasPending = m_rowsPending;
  if (m_rowsPending && LoadFromDb()) m_rowsPending = false;
  const bool added = m_records.size() != before;
  std::wstring reason;
  if (!m_rowsPending && WriteRows(*m_db, GetFileListDbPath(), m_records, -1, reason)) {
    KeepAsSaved(m_records);
    std::remove(WStringToUtf8Ret(GetFileListUnsavedPath()).c_str());
    m_unsaved = false;
    m_error.clear();
    base::OutputDebugText(L"the list of recordings is saved in " + GetFileListDbPath() + L" again\r\n");
  } else if (added || wasPending != m_rowsPending) {
    // The side file follows what the list now is; an unchanged list is
    // not written again at every attempt.
    WriteUnsaved(m_records);
    m_unsaved = true;
  }
  return added;
}

bool CRecordFileStore::WriteUnsaved(const std::vector<CRecordFileInfo>& records) {
  const std::wstring path = GetFileListUnsavedPath();
  if (path.empty()) return false;
  try {
    DALSQLite side(path, g_recordInfoCreateSql, kStoreBusyWaitMs);
    std::wstring reason;
    return WriteRows(side, path, records, m_rowsPending ? kUnsavedAdditions : kUnsavedWhole, reason);
  } catch (const std::exception&) {
    return false;
  }
}

bool CRecordFileStore::TakeUpUnsaved() {
  const std::wstring path = GetFileListUnsavedPath();
  if (path.empty() || !FileExists(path)) return false;
  DALSQLite::RowSet rows, version;
  try {
    DALSQLite side(path, g_recordInfoCreateSql, kStoreBusyWaitMs);
    if (!side.Exec(&DALSQLite::OnRow, &rows, L"select * from RecordInfo") ||
        !side.Exec(&DALSQLite::OnRow, &version, L"PRAGMA user_version")) {
      Fail(L"the list an earlier run could not save is unreadable: " + side.GetLastErrorText());
      return false;
    }
  } catch (const std::exception& e) {
    Fail(L"the list an earlier run could not save is unreadable: " + Utf8ToWStringRet(AnsiToUtf8(e.what())));
    return false;
  }
  ListedPaths listed(m_records);
  for (const SqlRow& row : rows) {
    CRecordFileInfo info = RecordOfRow(row);
    if (FileExists(info.FilePath.c_str())) listed.AppendNew(m_records, std::move(info));
  }
  // Saved into the database by the start, and then removed.
  m_unsaved = true;
  return !version.empty() && Column(version.front(), L"user_version") == std::to_wstring(kUnsavedWhole);
}

std::vector<std::wstring> CRecordFileStore::InterruptedRecordings(
    const std::vector<CRecordingJournal::Entry>& entries) {
  std::vector<std::wstring> paths;
  for (const CRecordingJournal::Entry& entry : InterruptedEntries(entries)) paths.push_back(entry.path);
  return paths;
}

std::vector<CRecordingJournal::Entry> CRecordFileStore::InterruptedEntries(
    const std::vector<CRecordingJournal::Entry>& entries) {
  FinishLoading(true);  // what is listed decides
  // A kept copy the end of the program cut short, made whole first.
  FinishKeptCopies(entries, m_outputFolders);
  std::vector<CStartFile> named;
  std::vector<std::wstring> dropped;
  // Those looked at now wait, or not, by what is found of them now.
  m_waiting.erase(std::remove_if(m_waiting.begin(), m_waiting.end(),
                                 [&](const Waiting& waiting) {
                                   return std::any_of(entries.begin(), entries.end(),
                                                      [&](const auto& entry) { return entry.path == waiting.path; });
                                 }),
                  m_waiting.end());
  const std::vector<bool> copied = RecordingsWithKeptCopies(entries, m_outputFolders);
  for (size_t i = 0; i < entries.size(); ++i) {
    CRecordingJournal::Entry entry = entries[i];
    // The file opened there, or the one the recorder renamed over it.
    std::wstring why =
        WhyNotOwnRecording(entry.path, m_outputFolders, entry.Current(RecordingFileIdentity(entry.path)));
    if (why == kGone && !Lists(entry.path)) {
      const CMissingRecording missing = LookForMissingRecording(entry);
      const std::wstring said = L"the list of recordings being written names " + entry.path + L": " + missing.why;
      if (missing.fate == CMissingRecording::Fate::kWaits) {
        // Kept for the start that finds its folder again.
        base::OutputDebugText(said +
                              L"; it stays in that list, and is repaired and listed at a start that finds "
                              L"it\r\n");
        m_waiting.push_back({entry.path, missing.folder});
        continue;
      }
      // A recording whose name another user took away and that was moved
      // aside: its kept copy is the one listed.
      if (missing.fate == CMissingRecording::Fate::kMoved && !copied[i] && !Lists(missing.foundAt)) {
        if (!m_journal.Move(entry.path, missing.foundAt)) {
          // Its entry is what leads a start to it: kept as it stands.
          base::OutputDebugText(said +
                                L"; the list of recordings being written could not be changed to name it there, "
                                L"so it stays in that list as it was, for a start that can write it\r\n");
          continue;
        }
        base::OutputDebugText(said + L"; it is repaired and listed there\r\n");
        entry.path = missing.foundAt;
        why = WhyNotOwnRecording(entry.path, m_outputFolders, entry.Current(RecordingFileIdentity(entry.path)));
      } else {
        base::OutputDebugText(said + L"; it leaves that list\r\n");
      }
    }
    if (why.empty() && !Lists(entry.path)) {
      named.push_back({entry.path, entry});
      continue;
    }
    if (!why.empty() && why != kGone)
      base::OutputDebugText(L"the list of recordings being written names " + entry.path + L", which is " + why +
                            L": it is neither listed nor changed\r\n");
    dropped.push_back(entry.path);  // gone, listed after all, or not ours
  }
  // What looks unfinished in the output folders and no journal names (a
  // copy still coming in, another program's file, a recording of another
  // home, or one a run could not journal) is said in the log and left as
  // it is: neither changed nor listed.
  std::vector<std::wstring> known;
  for (const CStartFile& file : named) known.push_back(file.path);
  for (const CRecordFileInfo& info : m_records) known.push_back(info.FilePath.c_str());
  std::vector<CStartFile> unnamed;
  for (const std::wstring& path : UnfinishedCandidatesIn(m_outputFolders, known)) unnamed.push_back({path, {}});
  MayStartChange(unnamed, L"repair or listing");
  // A test holds the scan here, between its reading of the files and its
  // asking who writes them, to let a writer end in that moment.
  WaitAtTestGate("QUORVALE_UNFINISHED_FOUND_GATE");
  // Of the journalled ones, those that another process still writes (a
  // second copy of this program, which shares the journal) stay in the
  // journal for the next start; those that are no longer the file the
  // journal names leave it, untouched.
  const std::vector<CStartVerdict> verdicts = MayStartChange(named, L"repair");
  std::vector<CRecordingJournal::Entry> taken;
  for (size_t i = 0; i < named.size(); ++i) {
    if (verdicts[i].mayChange) taken.push_back(named[i].named);
    else if (!verdicts[i].stillWritten) dropped.push_back(named[i].path);
  }
  m_journal.RemoveAll(dropped);
  return taken;
}

bool CRecordFileStore::ImportHistoryIni() {
  std::wstring path = GetHistoryIniPath();
  if (path.empty() || !FileExists(path)) return false;
  // A damaged file is set aside whole (and named in the log), never read
  // as an empty list and deleted; one that cannot be read now is left for
  // a later start.
  const base::IniFileCheck check = logic::SetAsideDamagedSettings(path);
  if (!check.problem.empty()) return false;
  m_historyIni.SetFile(path.c_str());
  m_historyIni.SetSection(L"size");
  int count = m_historyIni.ReadInt(L"size", 0);
  // Only the sections the file holds are read: a damaged count of two
  // thousand million would otherwise hold up the start for hours.
  for (int i : HistoryIndices(path, count)) {
    m_historyIni.SetSection(std::to_wstring(i).c_str());
    std::wstring name = m_historyIni.ReadString(L"name", L"");
    if (name.empty() || !FileExists(name)) continue;
    if (Lists(name)) continue;  // already taken over by an earlier start
    CRecordFileInfo info;
    info.FileName = LastComponent(name).c_str();
    info.FilePath = name.c_str();
    info.Duration = m_historyIni.ReadString(L"time", L"").c_str();
    info.Size = m_historyIni.ReadString(L"size", L"").c_str();
    info.Date = m_historyIni.ReadString(L"data", L"").c_str();
    m_records.push_back(info);
  }
  // Deleted only once its entries are safely in the database.
  if (SaveToDb()) std::remove(WStringToUtf8Ret(path).c_str());
  return true;
}
