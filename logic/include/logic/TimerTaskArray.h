// The timer-task engine: tasks filed under dates, a scheduler thread that
// wakes every 250 ms, starts one thread for each task whose start has come
// and cancels each run whose time is up. With no task filed and none
// running it has nothing to look at: it sleeps until a task is filed (or it
// is stopped) instead of waking four times a second for nothing.
//
// Each run is tracked on its own: an every-day task runs under the date of
// that day, is cancelled once its duration has passed counted from that
// day's start, and leaves the next day's run filed. Starts are instants in
// the local zone's rules, so a task at a time the clock skips at the change
// to daylight saving starts when the skip ends, and one in the hour the
// clock repeats runs once, at its first reading. A run then records its
// whole length on a clock that counts suspended time, whatever the wall
// clock does meanwhile: the change to or from daylight saving, or the wall
// clock set forward or back, moves its end on the wall clock (the clock-step
// hook hears of a step), while a machine that slept through its end ends it
// at resume. Each wake-up ends such runs before it starts new ones, so a
// task that fell due while the machine slept starts at resume (when its
// window is still open, for what is left of it) without meeting the run that
// should have ended. A task whose whole interval is over before it could
// start, or whose every reading the clock skipped, is handed to the expired
// hook instead of being started for a moment.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "logic/TimerClock.h"
#include "logic/TimerDate.h"
#include "win32/types.h"

class ITimerTask {
 public:
  virtual ~ITimerTask() = default;
  // On the task's own thread; run is the date of this run. Returns when
  // the task's work has ended.
  virtual void Run(const CTimerDate& run) = 0;
  // From the scheduler or a stopping thread, while Run may be blocked.
  virtual void Cancel(const CTimerDate& run) = 0;
  // The date the task was filed under.
  const CTimerDate& GetDate() const { return m_date; }
  // Records the system sound: its stream is best open before the start
  // (a sink's monitor has nothing for what its sink played before it
  // connected), which the engine's ahead hook says.
  virtual bool WantsSystemSoundAhead() const { return false; }

 private:
  friend class CTimerTaskArray;
  CTimerDate m_date;
};

class CTimerTaskArray {
 public:
  using FinishedHook = std::function<void(CTimerDate, void*)>;
  using ExpiredHook = std::function<void(const CTimerDate& run, const std::shared_ptr<ITimerTask>& task)>;
  // The wall clock was stepped by stepMs while the run was recording; it
  // keeps its length and now ends at the instant endInstant.
  using ClockStepHook = std::function<void(const CTimerDate& run, const std::shared_ptr<ITimerTask>& task,
                                           int64_t stepMs, uint64_t endInstant)>;

  explicit CTimerTaskArray(std::shared_ptr<ITimerClock> clock = nullptr);
  virtual ~CTimerTaskArray();
  CTimerTaskArray(const CTimerTaskArray&) = delete;
  CTimerTaskArray& operator=(const CTimerTaskArray&) = delete;

  // Not used by this system: always empty.
  virtual std::shared_ptr<ITimerTask> Find(const CTimerDate& date);
  // Files the task (an every-day date first moved to today when today's
  // run is still to come); false when the date collides with a filed or a
  // running task.
  virtual bool Add(CTimerDate date, std::shared_ptr<ITimerTask> task);
  // Takes the date out of the pending tasks and cancels a run under it,
  // waiting for its thread; the run's task leaves the pending tasks too (an
  // every-day task's next day). Sent messages reach this thread while it
  // waits.
  virtual bool Stop(const CTimerDate& date);
  virtual bool StopAll();
  // Pending plus running entries.
  virtual size_t Count();
  // Takes the date out of both maps without touching the task.
  virtual bool Erase(const CTimerDate& date);

  bool GetRunning(std::vector<std::shared_ptr<ITimerTask>>& tasks);
  // The date of the first run in date order; all zero when none runs.
  CTimerDate GetRunningDate();
  // The pending dates, in order (for tests and views).
  std::vector<CTimerDate> GetPendingDates();

  void SetFinishedHook(FinishedHook hook);
  void SetExpiredHook(ExpiredHook hook);
  void SetClockStepHook(ClockStepHook hook);
  // True once a run that wants the system sound ahead falls due within
  // kAheadMs (or runs), false once none does: on the scheduler's thread,
  // as that changes. Null: none (returns once no call is under way).
  using AheadHook = std::function<void(bool ahead)>;
  void SetAheadHook(AheadHook hook);
  // Longer than a sink's latency at a player's default (2 s), which a
  // stream opened later would miss.
  static constexpr int64_t kAheadMs = 5000;

  bool StartScheduler();
  void StopScheduler();
  bool IsSchedulerRunning();
  int64_t GetInterval();
  ITimerClock& Clock() { return *m_clock; }

 protected:
  // Stops the scheduler and waits for it (and so for every run).
  void JoinScheduler();

 private:
  struct Run;
  using RunPtr = std::shared_ptr<Run>;
  struct LiveRuns;

  using ExpiredList = std::vector<std::pair<CTimerDate, std::shared_ptr<ITimerTask>>>;

  static DWORD WINAPI SchedulerEntry(LPVOID self);
  static DWORD WINAPI RunEntry(LPVOID context);
  void SchedulerLoop();
  // Waits while no task is filed or running; false when there was no wait.
  bool WaitWhileIdle();
  // The moment one wake-up works with: both clocks read once, so that a
  // resume between ending runs and starting new ones is seen by neither.
  struct Moment {
    uint64_t instant;
    int64_t sinceBootMs;
  };
  // Files each due run as running together with its thread, under the maps
  // lock; collects the tasks whose interval is over.
  void TakeDue(const Moment& now, ExpiredList& expired);
  // The run's thread, created under the maps lock; false when none could be.
  bool StartRunThread(const RunPtr& run);
  void StartDue(const Moment& now);
  void StopExpired(const Moment& now);
  // Tells the clock-step hook of each recording run when the wall clock
  // moved apart from the clock since boot between two wake-ups.
  void NoteClockStep(const Moment& before, const Moment& now);
  // Tells the ahead hook when a run that wants the system sound comes
  // within kAheadMs of `instant`, or none does any more.
  void NoteAhead(uint64_t instant);
  // The pending entry of run moves on by days until it collides with no
  // other; the maps lock is held by the caller.
  bool Reschedule(const CTimerDate& run);
  void RunThread(const RunPtr& run);
  void CancelAndWait(const RunPtr& run);

  std::shared_ptr<ITimerClock> m_clock;
  std::mutex m_mapsLock;
  std::map<CTimerDate, std::shared_ptr<ITimerTask>> m_pending;
  std::map<CTimerDate, RunPtr> m_running;
  std::mutex m_stateLock;
  bool m_polling = true;
  int64_t m_interval = 250;
  HANDLE m_scheduler = nullptr;
  // Counts the tasks filed, under the state lock: an idle scheduler wakes
  // when it moves.
  uint64_t m_filed = 0;
  std::condition_variable m_wake;
  std::mutex m_hookLock;
  FinishedHook m_finishedHook;
  ExpiredHook m_expiredHook;
  ClockStepHook m_clockStepHook;
  AheadHook m_aheadHook;
  bool m_ahead = false;  // what the hook was last told (scheduler's thread)
  // The count of run threads still inside the engine's code, shared with
  // them: the last one leaving may still notify after the engine is gone.
  std::shared_ptr<LiveRuns> m_live;
};

// The engine with its scheduler started at construction and stopped (every
// run cancelled and waited for) at destruction.
class CTimerTaskMgr : public CTimerTaskArray {
 public:
  explicit CTimerTaskMgr(std::shared_ptr<ITimerClock> clock = nullptr);
  ~CTimerTaskMgr() override;
};
