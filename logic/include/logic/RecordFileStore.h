// The list of finished recordings that the file list shows, kept in
// data-file-list.db (table RecordInfo): loaded when the controller starts,
// rewritten in one transaction at each change and when it ends. A
// history.ini of older versions is added to the list once and then
// deleted.
//
// No recording leaves the list because another program holds the
// database: a database that is busy at start is read when it frees (the
// run's own records kept before its rows), and a save that cannot get the
// database within its wait keeps the list in data-file-list-unsaved.db,
// which the next save or start puts into the database. The recordings
// being written are kept in a journal from the moment their files open
// (CRecordingJournal), so one cut short by a kill is listed at the next
// start.
//
// The program's store reads all that in the background, so that a long
// list never holds up the main window: its list stays as the run makes it
// (recordings finished meanwhile on top) until FinishLoading adds the rows
// read, and anything that writes the list waits for them first, so no
// save ever replaces rows not read yet.
#pragma once

#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/DALSQLite.h"
#include "base/FileIni.h"
#include "strings/SString.h"
#include "logic/RecordingJournal.h"

// One finished recording; the three last texts are display texts the file
// list makes and the store keeps as they are.
struct CRecordFileInfo {
  SStringW FileName;  // without the folder
  SStringW FilePath;
  SStringW Duration;
  SStringW Size;
  SStringW Date;
};

class CRecordFileStore {
 public:
  // When the database, its side file and history.ini are read: before the
  // constructor returns, or on a thread of their own.
  enum class Load { kNow, kInBackground };

  // Takes up a list an earlier run could not save, opens the database
  // (creating the table), loads it, then adds what a history.ini holds. A
  // database whose table cannot be made leaves the list in memory (and in
  // the side file). One that SQLite calls foreign or corrupt is set aside
  // and started anew; one that cannot be read otherwise (locked by another
  // program past the wait) is left alone and read when it frees, and never
  // saved over before. Each is written to the debug log.
  explicit CRecordFileStore(Load load = Load::kNow);
  // Saves the list (after the rows still being read) unless the database
  // holds it as it is.
  ~CRecordFileStore();
  CRecordFileStore(const CRecordFileStore&) = delete;
  CRecordFileStore& operator=(const CRecordFileStore&) = delete;

  // Whether rows read in the background have yet to join the list.
  bool IsLoading() const { return m_reading.valid(); }
  // Adds the rows read in the background after the recordings listed
  // meanwhile (they are newer), once the reading is done or, with wait,
  // after waiting for it; true when the list is complete.
  bool FinishLoading(bool wait);
  // Called once, on the reading thread, when rows read in the background
  // are ready for FinishLoading; not called when they were ready before it
  // was set.
  void SetLoadedHook(std::function<void()> hook);

  // Appends every row whose file still exists and that the list does not
  // hold yet; false when the table could not be read.
  bool LoadFromDb();
  // Replaces the table's rows by the list, all or nothing, after reading
  // rows still waiting to be read; false when the database was not
  // written, and then the list is in the side file and the failure in the
  // debug log.
  bool SaveToDb();
  // The same with `records` as the list, for a copy of m_records saved on
  // another thread while nothing else writes the store; only where
  // CanSaveRecords, as it reads no waiting rows. It sets whether the list
  // reached the database (HasPendingWork, ListCannotBeKept, the error
  // text), which the thread that asked reads only once the save is done.
  bool SaveRecords(const std::vector<CRecordFileInfo>& records);
  // The database is open and every row it holds has been read: a save of a
  // copy of the list writes the database, or the side file, as SaveToDb
  // would. It reads only what a save never changes, so the thread that
  // hands saves to another may ask while one of them still runs.
  bool CanSaveRecords() const { return m_db && !IsLoading() && !m_rowsPending; }
  // Whether the database still owes rows to the list or the list to the
  // database.
  bool HasPendingWork() const { return m_rowsPending || m_unsaved; }
  // One attempt, without waiting for a lock, at the pending work; true
  // when rows were added to the list.
  bool RetryPending();

  // The recordings being written.
  CRecordingJournal& Journal() { return m_journal; }
  // The folders recordings are written to (the output folders of the
  // settings and of the timer tasks): files there are taken from the
  // journal, and elsewhere only the very files the recorder opened.
  void SetOutputFolders(std::vector<std::wstring> folders) { m_outputFolders = std::move(folders); }
  const std::vector<std::wstring>& OutputFolders() const { return m_outputFolders; }
  // Journal entries that are recordings of this program (OwnRecordings.h)
  // not in the list, which the start may repair (MayStartChange,
  // FileWriters.h): recordings a crash or a kill cut short. One another
  // process still writes stays in the journal for the next start, and so
  // does one whose folder is not there (MissingRecordings.h: see
  // Waiting); one another program renamed in its folder is taken at its
  // new path, which the journal follows. Every other entry leaves the
  // journal, with a line in the debug log: a listed file in silence, one
  // gone from its folder, and what is no recording of ours (a folder, a
  // device, a user's own file, another file put at its path), which is
  // never touched. A file in the output folders that looks unfinished and
  // that no journal names is named in the log and left byte for byte,
  // neither repaired nor listed.
  std::vector<CRecordingJournal::Entry> InterruptedEntries(const std::vector<CRecordingJournal::Entry>& entries);
  // The recordings InterruptedEntries kept in the journal for their
  // folder, which was not there (by the latest look at each): each path
  // with that folder.
  struct Waiting {
    std::wstring path;
    std::wstring folder;
  };
  const std::vector<Waiting>& WaitingForFolders() const { return m_waiting; }
  // Their paths.
  std::vector<std::wstring> InterruptedRecordings() { return InterruptedRecordings(m_journal.Recorded()); }
  std::vector<std::wstring> InterruptedRecordings(const std::vector<CRecordingJournal::Entry>& entries);
  bool Lists(const std::wstring& path) const;
  // False when there is no history.ini. Otherwise its entries whose files
  // exist and are not listed yet are appended, the list is saved, and the
  // file is deleted once the save has succeeded.
  bool ImportHistoryIni();

  // Neither the database nor its side file can hold the list (a data
  // folder that cannot be written): recordings are listed for this run
  // only, and the user has to be told.
  bool ListCannotBeKept() const { return m_cannotKeep; }

  // Takes `done` out of the journal, as recordings the saved list holds;
  // kept there while the list could not be kept at all, since the journal
  // is then all that finds them at the next start. False when they stay.
  bool ForgetListed(const std::vector<std::wstring>& done);

  // What went wrong last; empty when nothing did.
  const std::wstring& GetLastErrorText() const { return m_error; }

  // In display order; the file-list adapter inserts and erases in place.
  std::vector<CRecordFileInfo> m_records;

 private:
  // What the constructor reads, in order.
  void ReadFiles();
  // Takes over the state of a store that read the files.
  void Adopt(CRecordFileStore& read);
  bool OpenDatabase();
  void LoadOrKeepAside();
  // The list an earlier run could not save; true when it replaces the
  // database's rows rather than going before them.
  bool TakeUpUnsaved();
  bool SaveRows(const std::vector<CRecordFileInfo>& records);
  bool WriteUnsaved(const std::vector<CRecordFileInfo>& records);
  void Fail(const std::wstring& text);
  // `records` are what the database holds now (read whole, or just saved).
  void KeepAsSaved(const std::vector<CRecordFileInfo>& records);
  // The database holds the list as it is: nothing to write.
  bool SavedAlready();

  CFileIni m_historyIni;
  std::shared_ptr<DALSQLite> m_db;
  std::wstring m_error;
  CRecordingJournal m_journal;
  std::vector<std::wstring> m_outputFolders;
  std::vector<Waiting> m_waiting;
  // The database could not be read yet: it is never written before it is.
  bool m_rowsPending = false;
  // The last save did not reach the database.
  bool m_unsaved = false;
  // SQLite's result of the last reading of the table.
  int m_readCode = 0;
  bool m_cannotKeep = false;
  // The store the background reading made; its state is taken over by
  // FinishLoading.
  std::future<std::unique_ptr<CRecordFileStore>> m_reading;
  std::mutex m_hookLock;
  std::function<void()> m_loadedHook;
  bool m_readDone = false;
  // A store whose state another took over saves nothing at its end.
  bool m_adopted = false;
  // The list as the database last held it, for the exit to write nothing
  // when it has not changed (a long list then costs the exit nothing). Its
  // texts are shared with the list's, not copied. Written by the thread
  // that saves.
  std::mutex m_savedLock;
  std::vector<CRecordFileInfo> m_saved;
  bool m_savedKnown = false;
};
