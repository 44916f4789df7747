/*
 * Keeps tasks in insertion order with fast lookup by key, by task pointer and by pending state.
 * Each entry has a sequence number that ties the indexes together: m_order holds the entry, while
 * m_byKey and m_byTask lead to its number. Two candidate sets hold the numbers of entries that may
 * be queued or asked to resume, and FirstWith checks the real state when it picks. The class takes
 * no lock itself, so its callers must serialize access.
 */
#include "base/TaskList.h"

#include <stdexcept>

#include "base/JNVector.h"

void CTaskList::Set(const std::wstring& key, TaskPtr task) {
  auto found = m_byKey.find(key);
  if (found != m_byKey.end()) {
    const uint64_t sequence = found->second;
    Entry& entry = m_order.find(sequence)->second;
    // The old pair must go while entry.task still holds the old pointer. The entry keeps its
    // sequence, so a replaced task keeps its place in the order.
    m_byTask.erase({entry.task.get(), sequence});
    entry.task = std::move(task);
    m_byTask.insert({entry.task.get(), sequence});
    AddCandidates(sequence, entry.task.get());
    return;
  }
  const uint64_t sequence = m_nextSequence++;
  // Taken before the move below, which leaves task empty.
  const ITask* raw = task.get();
  m_order.insert({sequence, Entry{key, std::move(task)}});
  m_byKey.emplace(key, sequence);
  m_byTask.insert({raw, sequence});
  AddCandidates(sequence, raw);
}

const CTaskList::TaskPtr& CTaskList::Get(const std::wstring& key) const {
  auto found = m_byKey.find(key);
  // A missing key throws, while a key stored with a null task returns that null.
  if (found == m_byKey.end()) throw std::out_of_range(kJNVectorMissingKey);
  return m_order.find(found->second)->second.task;
}

CTaskList::TaskPtr CTaskList::At(int position) const {
  // Null means either a position out of range or an entry without a task.
  if (position < 0 || position >= Size()) return nullptr;
  return m_order.find_by_order(static_cast<size_t>(position))->second.task;
}

void CTaskList::Remove(const std::wstring& key) {
  auto found = m_byKey.find(key);
  if (found != m_byKey.end()) EraseEntry(found->second);
}

void CTaskList::Erase(const ITask* task) {
  // Pairs sort by pointer, then sequence, so this finds the oldest entry of the task. If the task
  // stands under several keys, only that one is erased.
  auto first = m_byTask.lower_bound({task, 0});
  if (first != m_byTask.end() && first->first == task) EraseEntry(first->second);
}

bool CTaskList::HoldsTask(const ITask* task) const {
  auto first = m_byTask.lower_bound({task, 0});
  return first != m_byTask.end() && first->first == task;
}

std::vector<std::wstring> CTaskList::GetKeys() const {
  std::vector<std::wstring> keys;
  keys.reserve(m_byKey.size());
  for (const auto& entry : m_byKey) keys.push_back(entry.first);
  return keys;
}

std::vector<CTaskList::TaskPtr> CTaskList::Snapshot() const {
  std::vector<TaskPtr> tasks;
  tasks.reserve(m_order.size());
  for (const auto& entry : m_order) {
    // The copied pointers let a caller go through the tasks after the list has changed; null
    // entries are left out.
    if (entry.second.task) tasks.push_back(entry.second.task);
  }
  return tasks;
}

CTaskList::TaskPtr CTaskList::FindFirst(uint32_t bits) const {
  for (const auto& entry : m_order) {
    if (entry.second.task && entry.second.task->HasState(bits)) return entry.second.task;
  }
  return nullptr;
}

CTaskList::TaskPtr CTaskList::FirstResumeAsked() { return FirstWith(m_maybeResumeAsked, ITask::StateResumeAsked); }

CTaskList::TaskPtr CTaskList::FirstQueued() { return FirstWith(m_maybeQueued, ITask::StateQueued); }

// Must follow when a listed task gets its queued or resume bit set again, since FirstWith may have
// dropped it from the candidates. It covers every key the task stands under, and a needless
// candidate is harmless because the bit is tested later.
void CTaskList::NoteRequeued(const ITask* task) {
  for (auto it = m_byTask.lower_bound({task, 0}); it != m_byTask.end() && it->first == task; ++it) {
    m_maybeQueued.insert(it->second);
    m_maybeResumeAsked.insert(it->second);
  }
}

// The sequence must be in m_order. That entry is erased last, because its key and task pointer are
// needed to clear the other indexes.
void CTaskList::EraseEntry(uint64_t sequence) {
  auto entry = m_order.find(sequence);
  m_byKey.erase(entry->second.key);
  m_byTask.erase({entry->second.task.get(), sequence});
  m_maybeQueued.erase(sequence);
  m_maybeResumeAsked.erase(sequence);
  m_order.erase(entry);
}

// Each entry leaves the candidates at most once per time its bit was set,
// so the walk costs O(log n) per pick over the list's life.
CTaskList::TaskPtr CTaskList::FirstWith(std::set<uint64_t>& candidates, uint32_t bit) {
  while (!candidates.empty()) {
    auto first = candidates.begin();
    auto entry = m_order.find(*first);
    // A match stays a candidate, so the same task is returned until its bit is cleared; the lowest
    // sequence, the oldest entry, comes first.
    if (entry != m_order.end() && entry->second.task && entry->second.task->HasState(bit)) return entry->second.task;
    candidates.erase(first);
  }
  return nullptr;
}

void CTaskList::AddCandidates(uint64_t sequence, const ITask* task) {
  if (!task) return;
  m_maybeQueued.insert(sequence);
  if (task->HasState(ITask::StateResumeAsked)) m_maybeResumeAsked.insert(sequence);
}
