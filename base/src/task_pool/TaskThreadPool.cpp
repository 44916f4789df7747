// Construction, the task list and the notices of CTaskThreadPool.
#include "base/TaskThreadPool.h"

CTaskThreadPool::CTaskThreadPool() = default;

// A maximum below 1 is raised to 1, so 0 or -5 both give a pool of one worker.
CTaskThreadPool::CTaskThreadPool(int max) { m_counter.SetMax(max < 1 ? 1 : max); }

CTaskThreadPool::~CTaskThreadPool() {
  // Workers use this object until their last step, so they are joined before the members go away.
  StopAll();
  std::shared_ptr<void> owner;
  {
    std::lock_guard<std::mutex> guard(m_notifyMutex);
    // Swapped out so that the owner is released after the lock, as its destructor could call back
    // into the pool.
    owner.swap(m_notifyOwner);
  }
}

void CTaskThreadPool::AddTask(const std::wstring& key, TaskPtr task) {
  // Done before taking the list lock, so that no join happens while other threads wait for it.
  JoinEndedWorkers();
  // The check, the insertion and the worker decision happen under the one
  // lock a worker holds when it decides to end: either that worker sees the
  // new task, or we see it gone and start another.
  std::lock_guard<std::mutex> guard(m_tasksMutex);
  // A key already present keeps its task, and the new one is dropped without notice.
  if (m_tasks.Contains(key)) return;
  m_tasks.Set(key, std::move(task));
  // This takes the workers' lock inside the list's lock; the order is task, list, workers, and
  // reversing it could deadlock.
  SpawnWorkerUnlessMaxLocked();
}

bool CTaskThreadPool::HasTask(const std::wstring& key) {
  std::lock_guard<std::mutex> guard(m_tasksMutex);
  return m_tasks.Contains(key);
}

int CTaskThreadPool::GetTaskFlags(const std::wstring& key) {
  std::lock_guard<std::mutex> guard(m_tasksMutex);
  // A missing key throws here; -1 means that the key is present with a null task.
  const TaskPtr& task = m_tasks.Get(key);
  return task ? static_cast<int>(task->GetState()) : -1;
}

CTaskThreadPool::TaskPtr CTaskThreadPool::GetTask(const std::wstring& key) {
  std::lock_guard<std::mutex> guard(m_tasksMutex);
  // The pointer is copied under the lock, so the task outlives its removal from the list.
  return m_tasks.Get(key);
}

CTaskThreadPool::TaskPtr CTaskThreadPool::GetTaskAt(int position) {
  std::lock_guard<std::mutex> guard(m_tasksMutex);
  return m_tasks.At(position);
}

CTaskThreadPool::TaskPtr CTaskThreadPool::FindTask(uint32_t bits) {
  std::lock_guard<std::mutex> guard(m_tasksMutex);
  return m_tasks.FindFirst(bits);
}

void CTaskThreadPool::RemoveTask(const std::wstring& key) {
  std::lock_guard<std::mutex> guard(m_tasksMutex);
  // Only the entry goes: a task already running is not stopped, as its worker holds its own
  // pointer.
  m_tasks.Remove(key);
}

std::vector<std::wstring> CTaskThreadPool::GetKeys() {
  std::lock_guard<std::mutex> guard(m_tasksMutex);
  return m_tasks.GetKeys();
}

int CTaskThreadPool::GetTaskCount() {
  std::lock_guard<std::mutex> guard(m_tasksMutex);
  return m_tasks.Size();
}

int CTaskThreadPool::GetPendingCount() {
  std::lock_guard<std::mutex> guard(m_tasksMutex);
  // Running tasks count too, since they stay listed until Run returns: 5 listed with 2 suspended
  // give 3.
  return m_tasks.Size() - m_counter.GetSuspended();
}

bool CTaskThreadPool::IsBusy(bool countPaused) {
  // The counter is read without the list lock, so the answer may be out of date by the time the
  // caller uses it.
  if (m_counter.GetBusy() >= 1) return true;
  return countPaused && m_counter.GetSuspended() >= 1;
}

// The caller must hold m_tasksMutex, which is not recursive and so is not taken again here.
void CTaskThreadPool::EraseTaskLocked(const ITask* task) { m_tasks.Erase(task); }

std::vector<CTaskThreadPool::TaskPtr> CTaskThreadPool::SnapshotTasks() {
  std::lock_guard<std::mutex> guard(m_tasksMutex);
  return m_tasks.Snapshot();
}

void CTaskThreadPool::SetNotifyWindow(HWND wnd) {
  std::lock_guard<std::mutex> guard(m_notifyMutex);
  m_notifyWnd = wnd;
}

void CTaskThreadPool::SetNotify(std::shared_ptr<void> owner) {
  {
    std::lock_guard<std::mutex> guard(m_notifyMutex);
    m_notifyOwner.swap(owner);
  }
  // `owner` now holds the previous one, released here outside the lock.
}

void CTaskThreadPool::Notify(UINT message, LPARAM lParam) {
  HWND wnd;
  std::shared_ptr<void> owner;
  {
    std::lock_guard<std::mutex> guard(m_notifyMutex);
    wnd = m_notifyWnd;
    // This copy keeps the owner alive during the send, even if SetNotify replaces it meanwhile.
    owner = m_notifyOwner;
  }
  // SendMessageW returns only after the window has handled the message, so it runs outside the
  // lock; a handler calling SetNotify would otherwise deadlock.
  if (wnd) SendMessageW(wnd, message, reinterpret_cast<WPARAM>(owner.get()), lParam);
}
