#pragma once
// The list of finished recordings as the file-list window's rows: it works
// on the store's records in place (newest first), fills each row, carries
// out the row buttons, and saves the store after each change it makes, so a
// crash loses no row and a renamed file is found under its new name at the
// next start. The saves of a listing, a removal and a rename run on the
// lister's thread: rewriting a long list takes seconds that the window does
// not wait for.
//
// A row button acts on the recording whose path it showed when it was
// clicked: the path, not the row index, is looked up again after a modal
// dialog, since a recording that ends meanwhile moves every row down.

#include <cstdint>
#include <future>
#include <string>
#include <utility>
#include <vector>

#include "control/SAdapterBase.h"
#include "event/SWndEvents.h"
#include "logic/MainWindowLinks.h"
#include "logic/InterruptedRecording.h"
#include "logic/RecordFileStore.h"
#include "windows/RecordingLister.h"

class SDlgFilelist;

class CAdpaterFilelist : public ORIEL::SAdapterBase, public IFileListAdapter {
 public:
  // The program's one adapter; it lives as long as the process, like the
  // controller it is attached to.
  static CAdpaterFilelist& Instance();

  CAdpaterFilelist() = default;

  // IFileListAdapter: the store whose records the rows show; null detaches.
  // Recordings a kill cut short in an earlier run are listed first, once
  // the store's rows are read.
  void SetStore(CRecordFileStore* store) override;
  // The store's rows read in the background join the list (with wait,
  // after waiting for them), then the recordings a kill cut short; false
  // when there was nothing to take or, without wait, it is not ready.
  bool TakeReadList(bool wait);
  // The store's rows are still being read.
  bool IsReadingList() const { return awaitingRows_; }
  CRecordFileStore* GetStore() const { return store_; }

  // The window whose page and list view follow the count; null detaches.
  void SetOwner(SDlgFilelist* owner) { owner_ = owner; }
  SDlgFilelist* GetOwner() const { return owner_; }

  int GetCount() override;
  void BindItemView(int position, ORIEL::SWindow* item, pugi::xml_node xmlTemplate) override;

  // Probes the finished recording and puts it at the top: false (nothing
  // added) when it cannot be opened as media, or the name no longer stands
  // for `file` (see ProbeRecording).
  bool AddRecord(const std::wstring& path, RecordingFileId file = {});
  // The same without holding the window's thread: the recording is probed
  // on the lister's thread, and `window` is posted `message` with what was
  // found (a CProbedRecording), which it hands to TakeProbedRecord.
  void AddRecordLater(HWND window, UINT message, const std::wstring& path, bool closedWell, RecordingFileId file = {});
  // Lists what a probe found at the top, and saves the list off the
  // window's thread; the recording leaves the journal once it is saved,
  // as does one closed well that is no media. False when nothing was
  // listed.
  bool TakeProbedRecord(const CProbedRecording& found);
  // Waits for the probes and saves asked for (at the exit).
  void FinishListing() { lister_.Flush(); }
  // No probe or save is running: the store's state can be read.
  bool StoreIdle() const { return lister_.Idle(); }
  // Each recording of the program the store's journal holds that the list
  // does not gets its header repaired where the format allows and is
  // listed with the length it really has (an unreadable one with none).
  // The repair runs on a thread of its own; its recordings are listed by
  // TakeRepairedRecordings. The number being repaired.
  int ListInterruptedRecordings() { return store_ ? ListInterruptedRecordings(store_->Journal().Recorded()) : 0; }
  // The same for journal entries read earlier.
  int ListInterruptedRecordings(const std::vector<CRecordingJournal::Entry>& journal);
  // Lists what the repair has made of the recordings, once it is done
  // (with wait, after waiting for it); the number listed.
  int TakeRepairedRecordings(bool wait);
  // Lists repaired recordings, then one attempt at the store's pending
  // load or save; the rows follow when either brought any. Recordings
  // that waited for their folder at the start and are back at their path
  // (a drive plugged in since) are repaired, to be listed at a later call.
  void RetryPendingStore();
  // That last step alone.
  void RepairRecordingsBackInTheirFolders();
  // The page by the count, then the observers rebuild their rows; nothing
  // while no window is attached.
  void NotifyChanged();
  // Takes row `index` out (first deleting its file when asked) and saves
  // the list off the window's thread; false for a row that does not exist.
  bool RemoveRecord(int index, bool deleteFile);

  // The row of the recording at `path` now; -1 when it is gone.
  int FindRecord(const std::wstring& path) const;
  // RemoveRecord of the recording at `path`; false when it is gone.
  bool RemoveRecordByPath(const std::wstring& path, bool deleteFile);
  // The recording moved from `oldPath` to `newPath` on disk: its path and
  // name follow and the list is saved off the window's thread; false when
  // it is gone.
  bool ApplyRename(const std::wstring& oldPath, const std::wstring& newPath);

  // Row buttons. Each finds its row by the button's user data.
  bool OnPlay(ORIEL::EventCmd* e);
  bool OnRemove(ORIEL::EventCmd* e);
  bool OnRename(ORIEL::EventCmd* e);
  bool OnOpenFolder(ORIEL::EventCmd* e);
  bool OnEditId3(ORIEL::EventCmd* e);
  bool OnOpenEditor(ORIEL::EventCmd* e);
  // The desktop's launcher ended a play with `status` (non-zero): the user
  // hears that no program opens the recording, or that it was not opened.
  void OnPlayFailed(int status);

 protected:
  // The list holds the one reference the process keeps: never deleted on
  // its last release.
  void OnLastRelease() override {}

 private:
  // The path of the row whose button raised `e`; empty when the row is gone.
  std::wstring PathOfSender(ORIEL::EventCmd* e) const;
  HWND OwnerHwnd() const;
  // The launcher itself could not be started (the shell's answer `code`,
  // 32 or below): the user hears why.
  void OnPlayNotStarted(int code);
  // A play that failed: a log line saying `why`, and a tip of two lines.
  void TellPlayFailed(const wchar_t* line1, const wchar_t* line2, const std::wstring& why);
  void Save();
  // Saves a copy of the list on the lister's thread where the store allows
  // it (else here), then takes `done` out of the journal unless the list
  // could be kept nowhere.
  void SaveInBackground(std::vector<std::wstring> done);
  void InsertRecord(const std::wstring& path, const std::wstring& duration, uint64_t bytes);

  CRecordFileStore* store_ = nullptr;
  // The store's rows have yet to join the list; the journal as the last
  // run left it waits for them, since what is listed decides what was cut
  // short.
  bool awaitingRows_ = false;
  std::vector<CRecordingJournal::Entry> journalAtStart_;
  SDlgFilelist* owner_ = nullptr;
  std::future<std::vector<std::pair<std::wstring, CInterruptedRecording>>> repair_;
  // Last: its thread, which uses the store, ends first.
  CRecordingLister lister_;
};
