/*
 * Keeps the list of timer tasks by date, hands them to the engine that runs them, and mirrors the
 * list in an XML file. A new task goes through AddTask and FileTask into the engine first and then
 * into m_tasks, after which SaveChanges rewrites the file. The engine reports expired runs and
 * clock steps through hooks, which end in the log and, for an expired run, in RemoveTask. The list
 * is guarded by m_mutex; a save takes m_saveMutex before it, so no change may call SaveChanges
 * while holding m_mutex. The constructor loads the file and the destructor saves it a last time.
 */
#include "logic/TimertaskManager.h"

#include <cstdio>
#include <sstream>

#include "base/CodePage.h"
#include "base/Formatting.h"
#include "base/PathHelpers.h"
#include "base/DataFileRead.h"
#include "base/DebugStr.h"
#include "base/SetAsideDamaged.h"
#include "logic/DataFiles.h"
#include "logic/LogicMessages.h"
#include "win32/windows.h"

namespace {

// A list of a few hundred tasks is some kilobytes; a file this large is
// no list of ours.
constexpr size_t kLargestTaskFile = 16 * 1024 * 1024;

std::wstring ReasonOf(int code) {
  switch (code) {
    case kTaskExpired: return L"“客户端未启动，导致任务过期。”";
    case kTaskBusy: return L"“当前有任务正在执行，导致该任务启动失败。”";
    case kTaskInvalidDate: return L"“任务时间无效，该任务已忽略。”";
    default: return L"";
  }
}

// Puts a start on one fixed day but keeps its time of day and duration, so that comparing two such
// dates tells whether their daily hours overlap.
CTimerDate OnCommonDay(CTimerDate date) {
  date.start.wYear = 2020;
  date.start.wMonth = 1;
  date.start.wDay = 1;
  date.start.wDayOfWeek = 0;
  return date;
}

}  // namespace

CTimertaskManager::CTimertaskManager(std::shared_ptr<ITimerClock> clock)
    : m_clock(clock ? std::move(clock) : SystemTimerClock()) {
  EnsureDataFolder();
  std::wstring log = GetTimerLogPath();
  if (!log.empty()) m_logger.SetFile(false, log);
  m_engine = std::make_unique<CTimerTaskMgr>(m_clock);
  m_engine->SetFinishedHook([](CTimerDate, void*) {});
  // The hooks are in place before LoadTasks adds the first task. The copied info takes the date of
  // the run, since RefuseTask removes by task.date.
  m_engine->SetExpiredHook([this](const CTimerDate& run, const std::shared_ptr<ITimerTask>& task) {
    auto* action = dynamic_cast<CTimerTaskAction*>(task.get());
    if (!action) return;
    CTimertaskInfo info = action->Info();
    info.date = run;
    RefuseTask(kTaskExpired, info);
  });
  m_engine->SetClockStepHook(
      [this](const CTimerDate& run, const std::shared_ptr<ITimerTask>& task, int64_t stepMs, uint64_t end) {
        auto* action = dynamic_cast<CTimerTaskAction*>(task.get());
        if (!action) return;
        CTimertaskInfo info = action->Info();
        info.date = run;
        LogClockStep(info, stepMs, end);
      });
  std::wstring xml = GetTimerXmlPath();
  // Without this flag each AddTask during the load would rewrite the file with just the tasks read
  // so far. A daily task moved to a later day while loading therefore reaches the file with the
  // next save.
  m_loading = true;
  if (!xml.empty()) LoadTasks(xml);
  m_loading = false;
}

CTimertaskManager::~CTimertaskManager() {
  std::wstring xml = GetTimerXmlPath();
  if (!xml.empty()) SaveTasks(xml);
  // The hooks and actions hold this manager, so the engine goes while the list, the logger and the
  // locks still exist.
  m_engine.reset();
}

// Returns false for a date already listed, an expired one-off task or a refusal by the engine. The
// date is also an output: a daily task is moved on by whole days until LocateInstant gives 2, and
// the caller sees the moved date even if filing then fails.
bool CTimertaskManager::AddTask(CTimerDate& date, CTimertaskInfo& task) {
  std::unique_lock<std::recursive_mutex> lock(m_mutex);
  if (m_tasks.count(date)) return false;
  // Read once, so the check and the loop below judge by the same instant.
  const uint64_t now = m_clock->NowInstant();
  if (date.LocateInstant(now) != 2) {
    if (!date.IsEveryDay()) {
      lock.unlock();
      LogException(kTaskExpired, date, task);
      return false;
    }
    while (date.LocateInstant(now) != 2) date.AddOneDay();
    task.date = date;
    // The moved date may meet a task the first check could not see.
    if (m_tasks.count(date)) return false;
  }
  if (!FileTask(date, task)) return false;
  lock.unlock();  // a save takes its own lock first, then this one
  SaveChanges();
  return true;
}

// Call it without m_mutex: a thread holding that lock and waiting for m_saveMutex would deadlock
// with a save waiting for the list. A failed save is not passed on to the caller; it leaves its
// text in m_error and the list in memory as changed.
void CTimertaskManager::SaveChanges() {
  // The tasks filed while the file itself is read are in it already.
  if (m_loading) return;
  const std::wstring xml = GetTimerXmlPath();
  if (!xml.empty()) SaveTasks(xml);
}

// The caller holds m_mutex. The engine is asked first, so a listed task is one it has accepted.
bool CTimertaskManager::FileTask(const CTimerDate& date, CTimertaskInfo& task) {
  task.date = date;
  // Starts at 0 with a maximum of 1, so a wait blocks until a release. It must exist before the
  // action, which is built from the task.
  task.semaphore = CreateSemaphoreW(nullptr, 0, 1, nullptr);
  if (!task.semaphore) {
    m_error = L"no semaphore for the task";
    return false;
  }
  auto action = std::make_shared<CTimerTaskAction>(task, this);
  if (!m_engine->Add(date, action)) {
    // The engine holds a running task at that time: refused, and nothing
    // is listed that would never run.
    task.semaphore = nullptr;  // closed with the action
    return false;
  }
  m_tasks[date] = task;
  return true;
}

// Takes the entry off the list and returns it, or an empty one if there is none. A daily task is
// listed again as waiting on the next free day: removed on the 5th with the 6th already taken, it
// moves to the 7th. The engine is not called here.
CTimertaskInfo CTimertaskManager::RemoveTask(const CTimerDate& date) {
  CTimertaskInfo removed;
  {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    auto it = m_tasks.find(date);
    if (it == m_tasks.end()) return CTimertaskInfo();
    removed = it->second;
    // Copied because the erase destroys the entry's key.
    CTimerDate key = it->first;
    m_tasks.erase(it);
    if (key.IsEveryDay() || date.IsEveryDay()) {
      CTimerDate next = key;
      do next.AddOneDay();
      while (m_tasks.count(next));
      CTimertaskInfo again = removed;
      again.date = next;
      again.status = kTaskStatusWaiting;
      m_tasks[next] = again;
    }
  }
  // Outside the lock: a save takes its own lock first, then this one.
  SaveChanges();
  return removed;
}

CTimertaskInfo CTimertaskManager::GetTask(const CTimerDate& date) {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  auto it = m_tasks.find(date);
  return it == m_tasks.end() ? CTimertaskInfo() : it->second;
}

// The index counts in the map's date order, so it can point to another task after any change to
// the list.
CTimertaskInfo CTimertaskManager::GetTaskAt(size_t index) {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  if (index >= m_tasks.size()) return CTimertaskInfo();
  auto it = m_tasks.begin();
  std::advance(it, index);
  return it->second;
}

CTimertaskInfo CTimertaskManager::GetRunningTask() {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  CTimerDate running = m_engine->GetRunningDate();
  // The empty result also covers a run whose entry is gone already, as when StopTask has erased it
  // but the engine has not stopped yet.
  if (!running.IsSet()) return CTimertaskInfo();
  auto it = m_tasks.find(running);
  return it == m_tasks.end() ? CTimertaskInfo() : it->second;
}

size_t CTimertaskManager::GetCount() {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  return m_tasks.size();
}

// Both vectors are appended to and the result looks at their whole contents, so pass them in
// empty. Compare results of -2 and 2 mean the two ranges lie clear of each other; anything else is
// an overlap.
bool CTimertaskManager::FindConflicts(const CTimerDate& date, const CTimertaskInfo& task,
                                      std::vector<CTimerDate>& sameName, std::vector<CTimerDate>& conflicts) {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  for (const auto& [key, filed] : m_tasks) {
    if (filed.name == task.name) sameName.push_back(key);
    int c = date.Compare(key);
    bool conflict;
    if (!date.IsEveryDay() && !key.IsEveryDay()) {
      conflict = c != -2 && c != 2;
    } else if ((c == -2 && key.IsEveryDay() && !date.IsEveryDay()) ||
               (c == 2 && date.IsEveryDay() && !key.IsEveryDay())) {
      // A one-off task that is over before the first run of a daily one cannot meet any later run,
      // whichever of the two is being added.
      conflict = false;
    } else {
      // Here the days no longer matter, only the hours. With a daily task from 08:00 to 09:00
      // since 10 June, a one-off at 08:30 on 12 June is clear of the first run, yet on the common
      // day the two overlap and conflict.
      int daily = OnCommonDay(date).Compare(OnCommonDay(key));
      conflict = daily != -2 && daily != 2;
    }
    if (conflict) conflicts.push_back(key);
  }
  return !sameName.empty() || !conflicts.empty();
}

bool CTimertaskManager::SetTaskStatus(const CTimerDate& date, const SStringW& status) {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  auto it = m_tasks.find(date);
  if (it == m_tasks.end()) return false;
  // No save follows, as the status is not part of the file.
  it->second.status = status;
  return true;
}

bool CTimertaskManager::ClearAll() {
  {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_tasks.clear();
  }
  SaveChanges();
  // Outside the lock: a stopping run's messages reach the window, whose
  // handlers take the lock again.
  m_engine->StopAll();
  return true;
}

bool CTimertaskManager::StopTask(const CTimerDate& date) {
  CTimerDate key;
  {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    auto it = m_tasks.find(date);
    if (it == m_tasks.end()) return false;
    // The entry is erased directly, since RemoveTask would list a daily task again for the next
    // day. The key is kept for the engine, which is stopped after the lock is released, for the
    // same reason as in ClearAll.
    key = it->first;
    m_tasks.erase(it);
  }
  SaveChanges();
  m_engine->Stop(key);
  return true;
}

// Takes the date separately because AddTask may log an expired task before task.date has been set
// from it.
bool CTimertaskManager::LogException(int code, const CTimerDate& date, const CTimertaskInfo& task) {
  SYSTEMTIME now = m_clock->LocalNow();
  SStringW nowText, startText;
  FormatSystemTime(nowText, &now);
  FormatSystemTime(startText, &date.start);
  std::wstring text = std::wstring(nowText.c_str()) + L"\n任务名称：“" + task.name.c_str() + L"”\n开始时间：“" +
                      startText.c_str() + L"”\n失败原因：" + ReasonOf(code);
  m_logger.WriteLine(text);
  return true;
}

bool CTimertaskManager::LogClockStep(const CTimertaskInfo& task, int64_t stepMs, uint64_t endInstant) {
  SYSTEMTIME now = m_clock->LocalNow(), end = TimerLocalOfInstant(endInstant);
  SStringW nowText, startText, endText;
  FormatSystemTime(nowText, &now);
  FormatSystemTime(startText, &task.date.start);
  FormatSystemTime(endText, &end);
  // The sign goes into the wording and fractions of a second are dropped: -90500 ms becomes 90
  // seconds, logged as set back by 1 minute 30 seconds.
  const int64_t seconds = (stepMs < 0 ? -stepMs : stepMs) / 1000;
  std::wstring step = (stepMs < 0 ? L"调慢了 " : L"调快了 ") + std::to_wstring(seconds / 60) + L" 分 " +
                      std::to_wstring(seconds % 60) + L" 秒";
  std::wstring text = std::wstring(nowText.c_str()) + L"\n任务名称：“" + task.name.c_str() + L"”\n开始时间：“" +
                      startText.c_str() + L"”\n系统时间" + step + L"，任务按原定时长继续录制，结束时间改为“" +
                      endText.c_str() + L"”。";
  m_logger.WriteLine(text);
  return true;
}

// For a daily task this costs the one run, because RemoveTask lists it again for a later day.
void CTimertaskManager::RefuseTask(int code, const CTimertaskInfo& task) {
  LogException(code, task.date, task);
  RemoveTask(task.date);
}

bool CTimertaskManager::LoadTasks(const std::wstring& path) {
  const base::datafile::ReadResult read = base::datafile::ReadDataFile(path, kLargestTaskFile);
  // No file simply means no tasks yet, so later saves may create it.
  if (read.status == base::datafile::ReadStatus::kMissing) return true;
  if (read.status == base::datafile::ReadStatus::kUnreadable) {
    // Tasks that could not be read are not saved over either.
    m_keptUnreadable = path;
    m_error = read.problem + L"; the timer tasks are not read and the file is left as it is";
    base::OutputDebugText(m_error + L"\r\n");
    return false;
  }
  pugi::xml_document doc;
  pugi::xml_parse_result parsed;
  // Any text in here, from the read or from the checks below, sends the whole file to be set aside
  // and loads no task from it.
  std::wstring damage = read.problem;
  if (read.status == base::datafile::ReadStatus::kOk) {
    parsed = doc.load_buffer(read.bytes.data(), read.bytes.size());
    if (!parsed)
      damage = L"it is no XML (" + Utf8ToWStringRet(parsed.description()) + L" at byte " +
               std::to_wstring(parsed.offset) + L")";
    else if (!doc.child("content")) damage = L"it has no \"content\" element";
  }
  pugi::xml_node root = doc.child("content");
  if (!damage.empty()) {
    const base::damaged::SetAsideOutcome aside = base::damaged::SetAsideDamagedDataFile(path, damage);
    // A file that could not be moved keeps its place: no save may replace
    // tasks that were never loaded.
    if (!aside.moved) m_keptUnreadable = path;
    m_error = aside.line;
    base::OutputDebugText(aside.line + L"\r\n");
    return false;
  }
  // The element names are not checked. A record without a date is skipped silently and one with an
  // invalid date is logged; neither enters the list, so the next save drops both from the file.
  for (pugi::xml_node rec : root.children()) {
    if (rec.type() != pugi::node_element) continue;
    CTimertaskInfo task;
    bool valid = task.Load(rec);
    if (!task.date.IsSet()) continue;
    if (!valid) {
      LogException(kTaskInvalidDate, task.date, task);
      continue;
    }
    // A separate copy, because AddTask changes its date argument and assigns it to task.date.
    CTimerDate date = task.date;
    AddTask(date, task);
  }
  return true;
}

bool CTimertaskManager::SaveTasks(const std::wstring& path) {
  // Refuses the destructor's save as well, so the file outlives this run untouched.
  if (!m_keptUnreadable.empty() && path == m_keptUnreadable) {
    m_error = L"timer-task file left as it is: it could not be read nor set aside";
    return false;
  }
  // One save at a time, each from the list as it is when it starts: the
  // last to rename holds the latest list.
  std::lock_guard<std::mutex> saving(m_saveMutex);
  pugi::xml_document doc;
  pugi::xml_node root = doc.append_child("content");
  {
    // The list is locked only while the document is built, so a slow disk does not hold up other
    // users of the list.
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    for (const auto& [key, task] : m_tasks) task.Save(root);
  }
  // Written beside the old file, synced and moved over it (through a
  // link), so a failed write or a power cut never leaves half a list.
  std::ostringstream text;
  doc.save(text, "\t");
  std::wstring problem;
  if (!base::datafile::ReplaceDataFile(path, text.str(), problem)) {
    m_error = L"timer-task file could not be written: " + problem;
    base::OutputDebugText(m_error + L"\r\n");
    return false;
  }
  return true;
}

// Stored without m_mutex, so the window can be changed while another thread holds the list.
bool CTimertaskManager::SetTargetWindow(HWND window) {
  m_target.store(window);
  return true;
}
