#include "windows/RecordingLister.h"

#include <sys/stat.h>

#include <memory>
#include <utility>

#include "base/CodePage.h"
#include "base/DebugStr.h"
#include "z_tolvane/FFmpegFile.h"

namespace {

// Whether `path` is a regular file, itself and no link, and `file` when
// that is given.
bool NameStandsFor(const std::string& path, RecordingFileId file) {
  struct stat info {};
  if (lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
  return file.inode == 0 ||
         (static_cast<uint64_t>(info.st_dev) == file.device && static_cast<uint64_t>(info.st_ino) == file.inode);
}

}  // namespace

bool ProbeRecording(const std::wstring& path, double& seconds, uint64_t& bytes, RecordingFileId file) {
  // Looked at before and after the probe, which reads by name (a name
  // without its extension would not tell FFmpeg the format): a link or a
  // file put there meanwhile is neither listed nor, but for that moment,
  // read.
  const std::string native = WStringToUtf8Ret(path);
  if (!NameStandsFor(native, file)) return false;
  FFmpegFile probe;
  std::unique_ptr<MCMedia> media(probe.Open(native.c_str(), true, false));
  if (!media || !NameStandsFor(native, file)) return false;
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

void CRecordingLister::Probe(HWND window, UINT message, const std::wstring& path, bool closedWell,
                             RecordingFileId file) {
  Queue([window, message, path, closedWell, file] {
    auto found = std::make_unique<CProbedRecording>();
    found->path = path;
    found->closedWell = closedWell;
    found->media = ProbeRecording(path, found->seconds, found->bytes, file);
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
