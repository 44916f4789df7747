/*
 * Runs queued downloads in the background, one worker thread per download. The add methods append
 * to pending_; the dispatcher thread polls it, starts a worker for each entry and records the
 * entry in active_. The worker performs the transfer and reports through the listener. stop_ is
 * checked by the dispatch loop, by a worker before it begins and by the progress callback. The two
 * entry lists, the worker list and the listener have separate locks, and no method here takes two
 * of them together.
 */
#include "online/CurlHttpFileMgr.h"

#include <chrono>
#include <new>
#include <stdexcept>
#include <thread>

#include "base/CodePage.h"
#include "base/DebugStr.h"

CCurlHttpFileMgr::CCurlHttpFileMgr() = default;

CCurlHttpFileMgr::~CCurlHttpFileMgr() { stop(); }

int CCurlHttpFileMgr::onProgress(CCurlHttpFile* file, int64_t downloaded, int64_t remoteSize) {
  // A download that began just as stop was called may have cleared its
  // abort flag at its start; the stop flag still ends it.
  if (stop_.load()) return 1;
  std::lock_guard<std::mutex> lock(listenerLock_);
  if (!listener_) return 0;
  return listener_->onProgress(this, file, downloaded, remoteSize);
}

// Callbacks run with this lock held, so the call waits for a running one, and the old listener is
// not called once it has returned. A listener must not call this from inside a callback, since the
// mutex is not recursive.
void CCurlHttpFileMgr::setListener(CCurlHttpFileMgrInterface* listener) {
  std::lock_guard<std::mutex> lock(listenerLock_);
  listener_ = listener;
}

// Reuses the object of a finished download when there is one, so a pointer returned by an earlier
// add can come back for a new URL.
std::shared_ptr<CCurlHttpFile> CCurlHttpFileMgr::takeFileObject(const std::string& url) {
  std::shared_ptr<CCurlHttpFile> file;
  {
    std::lock_guard<std::mutex> lock(activeLock_);
    for (auto it = active_.begin(); it != active_.end(); ++it) {
      // done is set after onFinished has returned, so an object the listener is still reading is
      // not picked.
      if (it->done && it->done->load() && !it->file->isBusy() && !it->file->isPerforming()) {
        file = it->owner;
        active_.erase(it);
        break;
      }
    }
  }
  if (!file) {
    try {
      file = std::make_shared<CCurlHttpFile>();
    } catch (const std::bad_alloc&) {
      CDebugStr::traceLine(L"%s", L"can't new CCurlHttpFile");
      return nullptr;
    }
  }
  file->setUrl(url);
  file->setListener(this);
  return file;
}

void CCurlHttpFileMgr::queue(std::shared_ptr<CCurlHttpFile> file, uint32_t userData) {
  file->setUserData(userData);
  Entry entry;
  entry.file = file.get();
  entry.owner = std::move(file);
  // The entry is complete before it is pushed, because the dispatcher may take it as soon as the
  // lock is released.
  std::lock_guard<std::mutex> lock(pendingLock_);
  pending_.push_back(std::move(entry));
}

// The caller does not own the returned pointer; the manager's entries keep the object alive.
// Returns null when no object or local path could be made, and nothing is queued then.
CCurlHttpFile* CCurlHttpFileMgr::addDownload(const std::string& url, const std::wstring& directory, uint32_t userData) {
  std::shared_ptr<CCurlHttpFile> file = takeFileObject(url);
  if (!file) return nullptr;
  if (!file->setLocalPathFromUrl(url, directory)) return nullptr;
  CCurlHttpFile* raw = file.get();
  queue(std::move(file), userData);
  return raw;
}

CCurlHttpFile* CCurlHttpFileMgr::addDownloadTo(const std::string& url, const std::wstring& localPath,
                                               uint32_t userData) {
  std::shared_ptr<CCurlHttpFile> file = takeFileObject(url);
  if (!file) return nullptr;
  file->setLocalPath(localPath);
  CCurlHttpFile* raw = file.get();
  queue(std::move(file), userData);
  return raw;
}

bool CCurlHttpFileMgr::takeNextPending(Entry& entry) {
  std::lock_guard<std::mutex> lock(pendingLock_);
  if (pending_.empty()) return false;
  entry = std::move(pending_.front());
  pending_.pop_front();
  entry.file->setBusy(true);
  return true;
}

bool CCurlHttpFileMgr::start() {
  if (dispatcher_.isRunning()) return true;
  dispatcher_.setTask([this] { return dispatch(); });
  dispatcher_.setStopFlag(&stop_);
  try {
    dispatcher_.start();
  } catch (const std::exception& error) {
    CDebugStr::traceLine(L"%s", AnsiToWStringRet(error.what()).c_str());
  }
  return true;
}

bool CCurlHttpFileMgr::dispatch() {
  while (!stop_.load()) {
    Entry entry;
    if (!takeNextPending(entry)) {
      std::this_thread::sleep_for(std::chrono::milliseconds(kIdlePollMs));
      continue;
    }
    startWorker(std::move(entry));
  }
  return true;
}

void CCurlHttpFileMgr::startWorker(Entry entry) {
  // The copy in active_ and the one inside the task share this flag, which is how takeFileObject
  // sees the worker's store.
  entry.done = std::make_shared<std::atomic<bool>>(false);
  auto worker = std::make_unique<threadtask<bool>>();
  worker->setTask([this, entry] { return runWorker(entry); });
  try {
    worker->start();
  } catch (const std::exception& error) {
    // No thread will ever clear the busy flag the file got when it left
    // the queue; its destructor would wait for it for ever.
    entry.file->setBusy(false);
    entry.file->SetLastErrorText(AnsiToWStringRet(error.what()));
    notifyFinished(entry.file, false);
    entry.done->store(true);
  }
  {
    std::lock_guard<std::mutex> lock(activeLock_);
    active_.push_back(entry);
  }
  std::lock_guard<std::mutex> lock(workersLock_);
  // Ended tasks are removed at each new start, so the list does not grow with every download ever
  // made.
  workers_.remove_if([](const std::unique_ptr<threadtask<bool>>& task) { return !task->isRunning(); });
  workers_.push_back(std::move(worker));
}

bool CCurlHttpFileMgr::runWorker(const Entry& entry) {
  bool result = false;
  if (stop_.load()) {
    // performSafe, which otherwise clears the busy flag, is not run on this path.
    entry.file->setBusy(false);
    entry.file->setLastError(L"download stopped,%s", L"CCurlHttpFileMgr::runWorker");
  } else {
    result = entry.file->performSafe();
  }
  notifyFinished(entry.file, result);
  entry.done->store(true);
  return result;
}

void CCurlHttpFileMgr::notifyFinished(CCurlHttpFile* file, bool result) {
  std::lock_guard<std::mutex> lock(listenerLock_);
  if (listener_) listener_->onFinished(this, file, result);
}

// The dispatcher goes first so that no worker is added while the running ones are aborted and
// stopped. Entries still queued are dropped without an onFinished call.
bool CCurlHttpFileMgr::stop() {
  dispatcher_.stop();
  {
    std::lock_guard<std::mutex> lock(activeLock_);
    for (Entry& entry : active_) entry.file->abort();
  }
  std::list<std::unique_ptr<threadtask<bool>>> workers;
  {
    std::lock_guard<std::mutex> lock(workersLock_);
    workers.swap(workers_);
  }
  for (auto& worker : workers) worker->stop();
  workers.clear();
  {
    std::lock_guard<std::mutex> lock(activeLock_);
    active_.clear();
  }
  std::lock_guard<std::mutex> lock(pendingLock_);
  pending_.clear();
  return true;
}
