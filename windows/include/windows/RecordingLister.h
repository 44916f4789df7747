// Lists finished recordings without holding the window's thread. Probing a
// file (opening it as media) and saving the list (one SQLite transaction,
// synced to disk, of every row) take from tens of milliseconds to seconds
// with a long list or a busy disk: both run here, on one thread of its own,
// in the order they were asked for.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "logic/RecordFileStore.h"
#include "win32/windows.h"

// What a probe found, posted to the window as the lParam of
// UM_RECORDING_PROBED; the window frees it.
struct CProbedRecording {
  std::wstring path;
  bool closedWell = false;  // the recorder closed it without an error
  bool media = false;       // it opens as media: seconds and bytes are its own
  double seconds = 0;
  uint64_t bytes = 0;
};

// Which file a name must stand for to be listed as a recording: the
// device and inode the recorder read from the descriptor it wrote through.
// Zeros take any regular file at the name.
struct RecordingFileId {
  uint64_t device = 0;
  uint64_t inode = 0;
};

// A recording of `path` as the list shows it: false when it does not open
// as media, or when the name is a link or no longer stands for `file` (in
// a shared folder another user may have put something in its place).
bool ProbeRecording(const std::wstring& path, double& seconds, uint64_t& bytes, RecordingFileId file = {});

class CRecordingLister {
 public:
  CRecordingLister() = default;
  // Waits for the work asked for.
  ~CRecordingLister();
  CRecordingLister(const CRecordingLister&) = delete;
  CRecordingLister& operator=(const CRecordingLister&) = delete;

  // Probes the recording and posts the result to `window` with `message`
  // (freed here when the window is gone).
  void Probe(HWND window, UINT message, const std::wstring& path, bool closedWell, RecordingFileId file = {});
  // Saves `records` as the store's list (CRecordFileStore::SaveRecords),
  // then takes `done` out of the store's journal: a recording leaves the
  // journal only once the list that holds it is on disk (in the database
  // or its side file). A save asked for while an earlier one still waits
  // to start replaces that one's list (and adds its `done`). Each save's
  // end is written to the debug log.
  void Save(CRecordFileStore* store, std::vector<CRecordFileInfo> records, std::vector<std::wstring> done);
  // Takes `done` out of the store's journal after the work asked before.
  void ForgetInJournal(CRecordFileStore* store, std::vector<std::wstring> done);
  // Waits until everything asked for is done.
  void Flush();
  // Nothing asked for is waiting or running: the store is the caller's.
  bool Idle() const;

 private:
  struct PendingSave {
    CRecordFileStore* store;
    std::vector<CRecordFileInfo> records;
    std::vector<std::wstring> done;
  };
  void Queue(std::function<void()> work);
  void QueueLocked(std::function<void()> work);
  void Run();

  mutable std::mutex lock_;
  std::condition_variable changed_;
  std::deque<std::function<void()>> work_;
  // The last save asked for, while it has not started.
  std::shared_ptr<PendingSave> waitingSave_;
  bool busy_ = false;
  bool ending_ = false;
  std::thread thread_;
};
