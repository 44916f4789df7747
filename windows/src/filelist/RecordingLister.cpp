#include "windows/RecordingLister.h"

#include <memory>
#include <utility>

#include "base/CodePage.h"
#include "base/DebugStr.h"
#include "z_tolvane/FFmpegFile.h"

bool ProbeRecording(const std::wstring& path, double& seconds, uint64_t& bytes) {
  FFmpegFile probe;
  std::unique_ptr<MCMedia> media(probe.Open(WStringToUtf8Ret(path).c_str(), true, false));
  if (!media) return false;
  seconds = media->duration;
  bytes = media->size;
  return true;
}

CRecordingLister::~CRecordingLister() {
  {
    std::lock_guard<std::mutex> hold(lock_);
    ending_ = true;
  }
  changed_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void CRecordingLister::Probe(HWND window, UINT message, const std::wstring& path, bool closedWell) {
  Queue([window, message, path, closedWell] {
    auto found = std::make_unique<CProbedRecording>();
    found->path = path;
    found->closedWell = closedWell;
    found->media = ProbeRecording(path, found->seconds, found->bytes);
    if (PostMessageW(window, message, 0, reinterpret_cast<LPARAM>(found.get()))) (void)found.release();
  });
}

void CRecordingLister::Save(CRecordFileStore* store, std::vector<CRecordFileInfo> records,
                            std::vector<std::wstring> done) {
  std::lock_guard<std::mutex> hold(lock_);
  // A save that has not started yet takes the newer list instead: one
  // rewrite for a burst of changes, and the newest list is the one kept.
  if (waitingSave_ && waitingSave_->store == store) {
    waitingSave_->records = std::move(records);
    waitingSave_->done.insert(waitingSave_->done.end(), done.begin(), done.end());
    return;
  }
  auto save = std::make_shared<PendingSave>(PendingSave{store, std::move(records), std::move(done)});
  waitingSave_ = save;
  QueueLocked([this, save] {
    {
      std::lock_guard<std::mutex> started(lock_);
      if (waitingSave_ == save) waitingSave_.reset();
    }
    if (save->store->SaveRecords(save->records))
      base::OutputDebugText(L"the list of recordings was saved: " + std::to_wstring(save->records.size()) +
                            L" rows\r\n");
    else base::OutputDebugText(L"the list of recordings was not saved: " + save->store->GetLastErrorText() + L"\r\n");
    save->store->ForgetListed(save->done);
  });
}

void CRecordingLister::ForgetInJournal(CRecordFileStore* store, std::vector<std::wstring> done) {
  Queue([store, done = std::move(done)] { store->Journal().RemoveAll(done); });
}

void CRecordingLister::Queue(std::function<void()> work) {
  std::lock_guard<std::mutex> hold(lock_);
  QueueLocked(std::move(work));
}

void CRecordingLister::QueueLocked(std::function<void()> work) {
  work_.push_back(std::move(work));
  // Started at the first work: most runs list no recording.
  if (!thread_.joinable()) thread_ = std::thread(&CRecordingLister::Run, this);
  changed_.notify_all();
}

void CRecordingLister::Run() {
  std::unique_lock<std::mutex> hold(lock_);
  for (;;) {
    changed_.wait(hold, [this] { return ending_ || !work_.empty(); });
    if (work_.empty()) return;  // ending, with nothing left to do
    std::function<void()> next = std::move(work_.front());
    work_.pop_front();
    busy_ = true;
    hold.unlock();
    next();
    hold.lock();
    busy_ = false;
    changed_.notify_all();
  }
}

void CRecordingLister::Flush() {
  std::unique_lock<std::mutex> hold(lock_);
  changed_.wait(hold, [this] { return work_.empty() && !busy_; });
}

bool CRecordingLister::Idle() const {
  std::lock_guard<std::mutex> hold(lock_);
  return work_.empty() && !busy_;
}
