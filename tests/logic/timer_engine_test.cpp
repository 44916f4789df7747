// The timer-task engine on a test clock: days of schedule run in moments,
// each every-day run keeps its own date, runs record their own duration,
// wall-clock jumps and the changes to and from daylight saving (in real
// zones) neither cut runs short nor start stale ones.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <string>
#include <mutex>
#include <thread>
#include <vector>

#include "support/logic/fake_timer_clock.h"
#include "logic/TimerTaskArray.h"

namespace {

constexpr int64_t kMinute = 60000;

// Records each run and each cancel with the wall time they happened at;
// a run lasts until it is cancelled.
class ProbeTask : public ITimerTask {
 public:
  struct Event {
    CTimerDate date;
    uint64_t wall;  // the local reading
    size_t count;
    int order;  // across all probes of the test program
    uint64_t instant;
    int64_t bootMs;
  };
  ProbeTask(FakeTimerClock& clock, CTimerTaskArray& engine) : m_clock(clock), m_engine(engine) {}

  void Run(const CTimerDate& run) override {
    size_t count = m_engine.Count();
    std::unique_lock<std::mutex> lock(m_lock);
    runs.push_back({run, m_clock.WallUnits(), count, ++s_order, m_clock.NowInstant(), m_clock.SinceBootMs()});
    m_inRun = true;
    m_wake.wait_for(lock, std::chrono::seconds(30), [&] { return m_cancelled; });
    m_cancelled = false;
    m_inRun = false;
  }
  void Cancel(const CTimerDate& run) override {
    std::lock_guard<std::mutex> lock(m_lock);
    cancels.push_back({run, m_clock.WallUnits(), 0, ++s_order, m_clock.NowInstant(), m_clock.SinceBootMs()});
    m_cancelled = true;
    m_wake.notify_all();
  }
  // Ready for time to move on: running and not yet told to end, so neither
  // still coming up nor winding down.
  bool Settled() {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_inRun && !m_cancelled;
  }
  bool InRun() {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_inRun;
  }
  std::vector<Event> Runs() {
    std::lock_guard<std::mutex> lock(m_lock);
    return runs;
  }
  std::vector<Event> Cancels() {
    std::lock_guard<std::mutex> lock(m_lock);
    return cancels;
  }

 private:
  static inline std::atomic<int> s_order{0};
  FakeTimerClock& m_clock;
  CTimerTaskArray& m_engine;
  std::mutex m_lock;
  std::condition_variable m_wake;
  bool m_inRun = false;
  bool m_cancelled = false;
  std::vector<Event> runs, cancels;
};

class TimerEngineTest : public ::testing::Test {
 protected:
  TimerEngineTest() : m_clock(std::make_shared<FakeTimerClock>(MakeTime(2026, 12, 10, 7, 0))) {
    m_clock->SetStep(kMinute);
  }
  // The clock stands still until the test runs it, so that the tasks are
  // all filed before time moves on however slowly this thread goes.
  void Start() {
    m_clock->SetFrozen(true);
    m_engine = std::make_unique<CTimerTaskMgr>(m_clock);
    // The engine itself, not the holder: the scheduler may still ask while
    // the holder is being reset.
    CTimerTaskMgr* engine = m_engine.get();
    m_clock->SetHold([engine] {
      std::vector<std::shared_ptr<ITimerTask>> running;
      engine->GetRunning(running);
      for (auto& task : running)
        if (!static_cast<ProbeTask*>(task.get())->Settled()) return false;
      return true;
    });
  }
  // Virtual time runs to units, or until no task is left: an engine with
  // nothing filed sleeps until a task is filed, and its clock stands still.
  bool RunTo(uint64_t units) {
    m_clock->SetFrozen(false);
    CTimerTaskMgr* engine = m_engine.get();
    return m_clock->WaitUntil(units, 60, [engine] { return engine->Count() == 0; });
  }
  std::shared_ptr<ProbeTask> NewTask() { return std::make_shared<ProbeTask>(*m_clock, *m_engine); }
  static uint64_t At(int day, int hour, int minute) { return TimerUnits(MakeTime(2026, 12, day, hour, minute)); }
  void TearDown() override {
    if (m_engine) m_clock->SetHold(nullptr);
    m_engine.reset();
  }

  std::shared_ptr<FakeTimerClock> m_clock;
  std::unique_ptr<CTimerTaskMgr> m_engine;
};

TEST_F(TimerEngineTest, AnEveryDayTaskRecordsOnConsecutiveDaysEachUnderItsOwnDate) {
  m_clock->SetStopAt(At(13, 7, 0));  // before the fourth day's run
  Start();
  auto task = NewTask();
  // Filed from three days ago: it comes to today's 08:00.
  ASSERT_TRUE(m_engine->Add(MakeDate(MakeTime(2026, 12, 7, 8, 0), 30 * kMinute, true), task));
  EXPECT_EQ(task->GetDate().start.wDay, 10);
  ASSERT_TRUE(RunTo(At(13, 7, 0)));
  std::vector<ProbeTask::Event> runs = task->Runs(), cancels = task->Cancels();
  ASSERT_EQ(runs.size(), 3u);
  ASSERT_EQ(cancels.size(), 3u);
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    uint64_t start = At(10 + i, 8, 0);
    EXPECT_EQ(runs[i].date.start.wDay, 10 + i);
    EXPECT_EQ(runs[i].date.start.wHour, 8);
    EXPECT_GE(runs[i].wall, start);
    EXPECT_LE(runs[i].wall, start + kMinute * kTimerMsUnits);
    EXPECT_EQ(runs[i].count, 2u);  // the next day's entry and this run
    EXPECT_EQ(cancels[i].date.start.wDay, 10 + i);
    EXPECT_GE(cancels[i].wall, start + 30 * kMinute * kTimerMsUnits);
    EXPECT_LE(cancels[i].wall, start + 31 * kMinute * kTimerMsUnits);
  }
  EXPECT_EQ(m_engine->Count(), 1u);
  std::vector<CTimerDate> pending = m_engine->GetPendingDates();
  ASSERT_EQ(pending.size(), 1u);
  EXPECT_EQ(pending[0].start.wDay, 13);
  EXPECT_FALSE(m_engine->GetRunningDate().IsSet());
}

TEST_F(TimerEngineTest, WithNothingFiledTheSchedulerSleepsUntilATaskIsFiled) {
  Start();
  m_clock->SetFrozen(false);
  // Each wake-up moves this clock on a minute at once: a scheduler that
  // looked every interval with nothing to look at would have moved it by
  // hours in this time.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(m_clock->Sleeps(), 0);
  auto task = NewTask();
  ASSERT_TRUE(m_engine->Add(MakeDate(MakeTime(2026, 12, 10, 7, 5), 2 * kMinute), task));
  ASSERT_TRUE(RunTo(At(10, 7, 10)));
  ASSERT_EQ(task->Runs().size(), 1u);
  EXPECT_GE(task->Runs()[0].wall, At(10, 7, 5));
  EXPECT_LE(task->Runs()[0].wall, At(10, 7, 6));
  ASSERT_EQ(task->Cancels().size(), 1u);
  EXPECT_EQ(task->Cancels()[0].bootMs - task->Runs()[0].bootMs, 2 * kMinute);
}

TEST_F(TimerEngineTest, CollidingDatesAreRefused) {
  Start();
  ASSERT_TRUE(m_engine->Add(MakeDate(MakeTime(2026, 12, 10, 10, 0), kMinute), NewTask()));
  EXPECT_FALSE(m_engine->Add(MakeDate(MakeTime(2026, 12, 10, 10, 1), kMinute), NewTask()));
  EXPECT_TRUE(m_engine->Add(MakeDate(MakeTime(2026, 12, 10, 10, 1, 1), kMinute), NewTask()));
  EXPECT_EQ(m_engine->Count(), 2u);
  EXPECT_TRUE(m_engine->Stop(MakeDate(MakeTime(2026, 12, 10, 10, 0), kMinute)));
  EXPECT_FALSE(m_engine->Stop(MakeDate(MakeTime(2026, 12, 10, 10, 0), kMinute)));
  EXPECT_EQ(m_engine->Count(), 1u);
}

TEST_F(TimerEngineTest, AStartedOnceTaskRunsForWhatIsLeftAndAStaleOneIsReportedNotRun) {
  Start();
  std::vector<CTimerDate> expired;
  std::mutex expiredLock;
  m_engine->SetExpiredHook([&](const CTimerDate& d, const std::shared_ptr<ITimerTask>&) {
    std::lock_guard<std::mutex> lock(expiredLock);
    expired.push_back(d);
  });
  auto current = NewTask(), stale = NewTask();
  ASSERT_TRUE(m_engine->Add(MakeDate(MakeTime(2026, 12, 10, 6, 50), 20 * kMinute), current));
  ASSERT_TRUE(m_engine->Add(MakeDate(MakeTime(2026, 12, 10, 5, 0), 30 * kMinute), stale));
  ASSERT_TRUE(RunTo(At(10, 7, 30)));
  ASSERT_EQ(current->Runs().size(), 1u);
  EXPECT_LE(current->Runs()[0].wall, At(10, 7, 1));
  ASSERT_EQ(current->Cancels().size(), 1u);
  EXPECT_GE(current->Cancels()[0].wall, At(10, 7, 10));
  EXPECT_LE(current->Cancels()[0].wall, At(10, 7, 11));
  EXPECT_TRUE(stale->Runs().empty());
  std::lock_guard<std::mutex> lock(expiredLock);
  ASSERT_EQ(expired.size(), 1u);
  EXPECT_EQ(expired[0].start.wHour, 5);
  EXPECT_EQ(m_engine->Count(), 0u);
}

TEST_F(TimerEngineTest, AWallClockSetBackDoesNotEndARunningTask) {
  // The clock stands still at 07:12 until the test has jumped.
  m_clock->SetStopAt(At(10, 7, 12));
  Start();
  auto task = NewTask();
  ASSERT_TRUE(m_engine->Add(MakeDate(MakeTime(2026, 12, 10, 7, 10), 10 * kMinute), task));
  ASSERT_TRUE(RunTo(At(10, 7, 12)));
  ASSERT_EQ(task->Runs().size(), 1u);
  m_clock->JumpWall(-120 * kMinute);  // now 05:12
  m_clock->SetStopAt(0);
  ASSERT_TRUE(RunTo(At(10, 5, 30)));
  ASSERT_EQ(task->Cancels().size(), 1u);
  // Ten minutes of real running, whatever the wall clock said.
  EXPECT_GE(task->Cancels()[0].wall, At(10, 5, 20));
  EXPECT_LE(task->Cancels()[0].wall, At(10, 5, 21));
  EXPECT_EQ(task->Runs().size(), 1u);
}

// A run of 07:10-07:20 meets a change at 07:12: it records its ten
// minutes, counted with suspended time, wherever the wall clock then
// stands; a step of the wall clock (not a sleep) is told with the run's
// new end.
TEST_F(TimerEngineTest, ARunRecordsItsLengthWhateverTheWallClockDoes) {
  struct Case {
    const char* name;
    bool suspend;  // else the wall clock alone is set
    int64_t minutes;
    int endHour, endMinute;  // on the wall clock
  };
  const Case cases[] = {
      {"wall clock set forward 5 min", false, 5, 7, 25}, {"wall clock set forward 60 min", false, 60, 8, 20},
      {"wall clock set back 30 min", false, -30, 6, 50}, {"suspended 5 min", true, 5, 7, 20},
      {"suspended past the end", true, 30, 7, 42},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    m_clock = std::make_shared<FakeTimerClock>(MakeTime(2026, 12, 10, 7, 0));
    m_clock->SetStep(kMinute);
    m_clock->SetStopAt(At(10, 7, 12));
    Start();
    std::vector<std::pair<int64_t, uint64_t>> steps;
    std::mutex stepsLock;
    m_engine->SetClockStepHook([&](const CTimerDate&, const std::shared_ptr<ITimerTask>&, int64_t ms, uint64_t end) {
      std::lock_guard<std::mutex> lock(stepsLock);
      steps.emplace_back(ms, end);
    });
    auto task = NewTask();
    ASSERT_TRUE(m_engine->Add(MakeDate(MakeTime(2026, 12, 10, 7, 10), 10 * kMinute), task));
    ASSERT_TRUE(RunTo(At(10, 7, 12)));
    ASSERT_EQ(task->Runs().size(), 1u);
    if (c.suspend) m_clock->Suspend(c.minutes * kMinute);
    else m_clock->JumpWall(c.minutes * kMinute);
    m_clock->SetStopAt(At(10, 9, 0));
    ASSERT_TRUE(RunTo(At(10, 9, 0)));
    ASSERT_EQ(task->Cancels().size(), 1u);
    const uint64_t end = At(10, c.endHour, c.endMinute);
    EXPECT_GE(task->Cancels()[0].wall, end);
    EXPECT_LE(task->Cancels()[0].wall, end + kMinute * kTimerMsUnits);
    // Counted with suspended time: a sleep past the end ends it at resume.
    const int64_t recorded = task->Cancels()[0].bootMs - task->Runs()[0].bootMs;
    EXPECT_GE(recorded, 10 * kMinute);
    EXPECT_LE(recorded, (c.suspend && c.minutes > 8 ? 3 + c.minutes : 11) * kMinute);
    {
      std::lock_guard<std::mutex> lock(stepsLock);
      if (c.suspend) {
        EXPECT_TRUE(steps.empty()) << "a sleep is no step of the wall clock";
      } else {
        EXPECT_EQ(steps.size(), 1u);
        if (!steps.empty()) {
          EXPECT_EQ(steps[0].first, c.minutes * kMinute);
          EXPECT_EQ(steps[0].second, TimerInstantOf(MakeTime(2026, 12, 10, c.endHour, c.endMinute)));
        }
      }
    }
    TearDown();
  }
}

// The machine sleeps from 08:10 to 10:10 during a task of 08:00-09:00.
TEST_F(TimerEngineTest, AtResumeTheSuspendedRunEndsAndTasksDueMeanwhileStartOrAreReportedMissed) {
  m_clock->SetStopAt(At(10, 8, 10));
  Start();
  std::vector<CTimerDate> expired;
  std::mutex expiredLock;
  m_engine->SetExpiredHook([&](const CTimerDate& d, const std::shared_ptr<ITimerTask>&) {
    std::lock_guard<std::mutex> lock(expiredLock);
    expired.push_back(d);
  });
  auto suspended = NewTask(), missed = NewTask(), stillOpen = NewTask(), after = NewTask();
  ASSERT_TRUE(m_engine->Add(MakeDate(MakeTime(2026, 12, 10, 8, 0), 60 * kMinute), suspended));
  ASSERT_TRUE(m_engine->Add(MakeDate(MakeTime(2026, 12, 10, 9, 5), 30 * kMinute), missed));
  ASSERT_TRUE(m_engine->Add(MakeDate(MakeTime(2026, 12, 10, 9, 40), 40 * kMinute), stillOpen));
  ASSERT_TRUE(m_engine->Add(MakeDate(MakeTime(2026, 12, 10, 10, 30), 10 * kMinute), after));
  ASSERT_TRUE(RunTo(At(10, 8, 10)));
  ASSERT_EQ(suspended->Runs().size(), 1u);
  m_clock->Suspend(120 * kMinute);
  m_clock->SetStopAt(At(10, 11, 0));
  ASSERT_TRUE(RunTo(At(10, 11, 0)));

  const uint64_t step = kMinute * kTimerMsUnits;
  // The suspended run ends at resume, not an hour later.
  ASSERT_EQ(suspended->Cancels().size(), 1u);
  EXPECT_GE(suspended->Cancels()[0].wall, At(10, 10, 10));
  EXPECT_LE(suspended->Cancels()[0].wall, At(10, 10, 10) + step);
  // Its window still open, a task that fell due in the sleep starts at
  // resume, once the suspended run has been told to end, and keeps its end.
  ASSERT_EQ(stillOpen->Runs().size(), 1u);
  EXPECT_LE(stillOpen->Runs()[0].wall, At(10, 10, 10) + step);
  EXPECT_GT(stillOpen->Runs()[0].order, suspended->Cancels()[0].order);
  ASSERT_EQ(stillOpen->Cancels().size(), 1u);
  EXPECT_GE(stillOpen->Cancels()[0].wall, At(10, 10, 20));
  EXPECT_LE(stillOpen->Cancels()[0].wall, At(10, 10, 20) + step);
  // One whose window closed in the sleep is reported, never run.
  EXPECT_TRUE(missed->Runs().empty());
  {
    std::lock_guard<std::mutex> lock(expiredLock);
    ASSERT_EQ(expired.size(), 1u);
    EXPECT_EQ(expired[0].start.wHour, 9);
    EXPECT_EQ(expired[0].start.wMinute, 5);
  }
  // The next task runs at its own time for its own length.
  ASSERT_EQ(after->Runs().size(), 1u);
  EXPECT_GE(after->Runs()[0].wall, At(10, 10, 30));
  EXPECT_LE(after->Runs()[0].wall, At(10, 10, 30) + step);
  ASSERT_EQ(after->Cancels().size(), 1u);
  EXPECT_GE(after->Cancels()[0].wall, At(10, 10, 40));
  EXPECT_LE(after->Cancels()[0].wall, At(10, 10, 40) + step);
  EXPECT_EQ(m_engine->Count(), 0u);
}

TEST_F(TimerEngineTest, AnIntervalSleptThroughIsExpiredNotStarted) {
  Start();
  int expired = 0;
  m_engine->SetExpiredHook([&](const CTimerDate&, const std::shared_ptr<ITimerTask>&) { ++expired; });
  auto once = NewTask(), daily = NewTask();
  ASSERT_TRUE(m_engine->Add(MakeDate(MakeTime(2026, 12, 10, 8, 0), 10 * kMinute), once));
  ASSERT_TRUE(m_engine->Add(MakeDate(MakeTime(2026, 12, 10, 9, 0), 10 * kMinute, true), daily));
  m_clock->SetStopAt(At(10, 7, 30));
  ASSERT_TRUE(RunTo(At(10, 7, 30)));
  m_clock->JumpWall(180 * kMinute);  // the machine wakes at 10:30
  m_clock->SetStopAt(At(10, 11, 0));
  ASSERT_TRUE(RunTo(At(10, 11, 0)));
  EXPECT_TRUE(once->Runs().empty());
  EXPECT_TRUE(daily->Runs().empty());
  EXPECT_EQ(expired, 2);
  // The daily task waits for tomorrow.
  std::vector<CTimerDate> pending = m_engine->GetPendingDates();
  ASSERT_EQ(pending.size(), 1u);
  EXPECT_EQ(pending[0].start.wDay, 11);
}

TEST_F(TimerEngineTest, StoppingARunningTaskCancelsItAndWaitsForItsThread) {
  Start();
  auto task = NewTask();
  CTimerDate date = MakeDate(MakeTime(2026, 12, 10, 7, 5), 600 * kMinute);
  ASSERT_TRUE(m_engine->Add(date, task));
  ASSERT_TRUE(RunTo(At(10, 7, 7)));
  ASSERT_EQ(task->Runs().size(), 1u);
  EXPECT_TRUE(m_engine->Stop(date));
  EXPECT_EQ(task->Cancels().size(), 1u);
  EXPECT_FALSE(task->InRun());  // its Run has returned
  EXPECT_EQ(m_engine->Count(), 0u);
  EXPECT_FALSE(m_engine->GetRunningDate().IsSet());
}

// Stop returns only once the run's thread is gone, even when it is asked at
// the very moment the scheduler takes the run and starts its thread.
TEST_F(TimerEngineTest, StopWaitsForTheThreadOfARunThatIsJustStarting) {
  Start();  // the clock stays frozen: the run is due from the start
  const CTimerDate date = MakeDate(MakeTime(2026, 12, 10, 6, 59), 600 * kMinute);
  for (int i = 0; i < 300; ++i) {
    SCOPED_TRACE(i);
    auto task = NewTask();
    ASSERT_TRUE(m_engine->Add(date, task));
    std::vector<std::shared_ptr<ITimerTask>> running;
    auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!m_engine->GetRunning(running) && std::chrono::steady_clock::now() < limit) std::this_thread::yield();
    ASSERT_EQ(running.size(), 1u);
    running.clear();
    ASSERT_TRUE(m_engine->Stop(date));
    // The thread has left the run behind: nothing of it is still filed.
    ASSERT_EQ(m_engine->Count(), 0u);
  }
}

uint64_t Utc(int year, int month, int day, int hour, int minute) {
  return TimerUnits(MakeTime(year, month, day, hour, minute));
}

// Tasks across the changes to and from daylight saving in a real zone, and
// the same local times in a zone without any, on a clock that moves on a
// minute a wake-up from an hour before each start. Each task that runs
// starts once, at its instant, and records its whole length; one whose
// every reading the clock skips is reported missed, once.
TEST_F(TimerEngineTest, InARealZoneEachTaskStartsAtItsInstantAndRecordsItsWholeLength) {
  struct Case {
    const char* name;
    const char* zone;
    SYSTEMTIME start;  // local
    int64_t minutes;
    bool everyday;
    uint64_t clockFrom;   // UTC
    uint64_t startsAt;    // UTC; 0: reported missed, never run
    int64_t stepAfter;    // minutes after the start the wall clock is set
    int64_t stepMinutes;  // by this much (0: not)
  };
  const Case cases[] = {
      {"Berlin spring: 01:30 for 60 min records 60 min, to 03:30", "Europe/Berlin", MakeTime(2025, 3, 30, 1, 30), 60,
       true, Utc(2025, 3, 29, 23, 30), Utc(2025, 3, 30, 0, 30), 0, 0},
      {"Berlin spring: 02:30, skipped, starts at 03:00 for 60 min", "Europe/Berlin", MakeTime(2025, 3, 30, 2, 30), 60,
       true, Utc(2025, 3, 29, 23, 30), Utc(2025, 3, 30, 1, 0), 0, 0},
      {"Berlin spring: 02:10 for 20 min lies in the skipped hour", "Europe/Berlin", MakeTime(2025, 3, 30, 2, 10), 20,
       false, Utc(2025, 3, 29, 23, 30), 0, 0, 0},
      {"Berlin autumn: 02:30, repeated, runs once at its first reading", "Europe/Berlin", MakeTime(2025, 10, 26, 2, 30),
       30, true, Utc(2025, 10, 25, 23, 30), Utc(2025, 10, 26, 0, 30), 0, 0},
      {"Berlin autumn: 01:30 for 120 min records 120 min, to 02:30 the second time", "Europe/Berlin",
       MakeTime(2025, 10, 26, 1, 30), 120, true, Utc(2025, 10, 25, 22, 30), Utc(2025, 10, 25, 23, 30), 0, 0},
      {"Berlin: 10:00 for 60 min, wall clock set forward 1 h at 10:20", "Europe/Berlin", MakeTime(2025, 3, 30, 10, 0),
       60, false, Utc(2025, 3, 30, 7, 0), Utc(2025, 3, 30, 8, 0), 20, 60},
      {"Berlin: 10:00 for 60 min, wall clock set back 1 h at 10:20", "Europe/Berlin", MakeTime(2025, 3, 30, 10, 0), 60,
       false, Utc(2025, 3, 30, 7, 0), Utc(2025, 3, 30, 8, 0), 20, -60},
      {"Shanghai: 01:30 for 60 min on the day Berlin springs", "Asia/Shanghai", MakeTime(2025, 3, 30, 1, 30), 60, true,
       Utc(2025, 3, 29, 16, 30), Utc(2025, 3, 29, 17, 30), 0, 0},
      {"Shanghai: 02:30 for 60 min on the day Berlin falls back", "Asia/Shanghai", MakeTime(2025, 10, 26, 2, 30), 60,
       true, Utc(2025, 10, 25, 17, 30), Utc(2025, 10, 25, 18, 30), 0, 0},
      {"Shanghai: 10:00 for 60 min, wall clock set forward 1 h at 10:20", "Asia/Shanghai", MakeTime(2025, 3, 30, 10, 0),
       60, false, Utc(2025, 3, 30, 1, 0), Utc(2025, 3, 30, 2, 0), 20, 60},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScopedZone zone(c.zone);
    m_clock = std::make_shared<FakeTimerClock>(MakeTime(2025, 1, 1, 0, 0));
    m_clock->SetInstant(c.clockFrom);
    m_clock->SetStep(kMinute);
    const uint64_t stepAt = c.startsAt + static_cast<uint64_t>(c.stepAfter * kMinute) * kTimerMsUnits;
    if (c.stepMinutes) m_clock->SetStopAtInstant(stepAt);
    Start();
    int expired = 0;
    std::mutex expiredLock;
    m_engine->SetExpiredHook([&](const CTimerDate&, const std::shared_ptr<ITimerTask>&) {
      std::lock_guard<std::mutex> lock(expiredLock);
      ++expired;
    });
    auto task = NewTask();
    ASSERT_TRUE(m_engine->Add(MakeDate(c.start, c.minutes * kMinute, c.everyday), task));
    if (c.stepMinutes) {
      m_clock->SetFrozen(false);
      ASSERT_TRUE(m_clock->WaitUntilInstant(stepAt));
      ASSERT_EQ(task->Runs().size(), 1u);
      m_clock->JumpWall(c.stepMinutes * kMinute);
      m_clock->SetStopAtInstant(0);
    }
    // Four hours on from the clock's start: past every end, and past the
    // second reading of a repeated hour.
    const uint64_t until = c.clockFrom + 240 * kMinute * kTimerMsUnits;
    m_clock->SetStopAtInstant(until);
    m_clock->SetFrozen(false);
    // An once task done leaves nothing filed: the engine sleeps, and its
    // clock with it.
    CTimerTaskMgr* engine = m_engine.get();
    ASSERT_TRUE(m_clock->WaitUntilInstant(until, 60, [engine] { return engine->Count() == 0; }));
    const std::vector<ProbeTask::Event> runs = task->Runs(), cancels = task->Cancels();
    {
      std::lock_guard<std::mutex> lock(expiredLock);
      EXPECT_EQ(expired, c.startsAt ? 0 : 1);
    }
    if (!c.startsAt) {
      EXPECT_TRUE(runs.empty());
    } else {
      ASSERT_EQ(runs.size(), 1u);
      ASSERT_EQ(cancels.size(), 1u);
      EXPECT_EQ(runs[0].instant, c.startsAt)
          << "started at the local reading " << TimerLocalOfInstant(runs[0].instant).wHour << ":"
          << TimerLocalOfInstant(runs[0].instant).wMinute;
      EXPECT_EQ(cancels[0].bootMs - runs[0].bootMs, c.minutes * kMinute) << "recorded";
    }
    if (c.everyday) {
      // The next day's run waits at the same local time.
      const std::vector<CTimerDate> pending = m_engine->GetPendingDates();
      ASSERT_EQ(pending.size(), 1u);
      EXPECT_EQ(pending[0].start.wDay, c.start.wDay + 1);
      EXPECT_EQ(pending[0].start.wHour, c.start.wHour);
      EXPECT_EQ(pending[0].start.wMinute, c.start.wMinute);
    }
    TearDown();
  }
}

}  // namespace
