// The keyed task pool: order, keys, stop, cooperative pause and resume, the
// notices to the owner window, and the keyed vector under it.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "base/JNVector.h"
#include "base/TaskThreadPool.h"
#include "support/Wait.h"

namespace {

using namespace std::chrono_literals;
using test_support::WaitUntil;

constexpr auto kPatience = 10s;

// What the tasks of one test did, in the order they started.
struct Journal {
  // Tasks append from worker threads while the test reads, so Started hands out a copy made under
  // the lock.
  std::mutex mutex;
  std::vector<int> started;
  void Add(int id) {
    std::lock_guard<std::mutex> guard(mutex);
    started.push_back(id);
  }
  std::vector<int> Started() {
    std::lock_guard<std::mutex> guard(mutex);
    return started;
  }
};

// Waits in Run for its gate (or a stop), then passes a safe point where a
// pause holds it, then ends.
class GateTask : public ITask {
 public:
  // The journal may be null, in which case the task records nothing.
  GateTask(int id, Journal* journal) : m_id(id), m_journal(journal) {}

  bool Run() override {
    m_thread = std::this_thread::get_id();
    // Raising this atomic publishes the plain m_thread written just before: a test that has seen
    // the count at 1 may read the thread id without a lock.
    ++m_runs;
    if (m_journal) m_journal->Add(m_id);
    {
      std::unique_lock<std::mutex> lock(m_mutex);
      // Returns at once if the gate was opened before the pool got to this task. A stop ends the
      // wait only while m_stopOpensGate is set.
      m_gateChanged.wait(lock, [this] { return m_open || (m_stopOpensGate && m_stops > 0); });
    }
    // Tells only that the task has come this far, not that a pause holds it; for that, tests ask
    // Held.
    m_atSafePoint = true;
    WaitWhilePaused();
    m_finished = true;
    return true;
  }

  // The count is part of the wait condition in Run, so it changes under the same mutex. Otherwise
  // the notification could fall between Run's check and its sleep and be lost.
  bool Stop() override {
    {
      std::lock_guard<std::mutex> guard(m_mutex);
      ++m_stops;
    }
    m_gateChanged.notify_all();
    return true;
  }

  // The gate stays open for good, so a task opened before it is added runs straight through.
  void Open() {
    {
      std::lock_guard<std::mutex> guard(m_mutex);
      m_open = true;
    }
    m_gateChanged.notify_all();
  }

  int Stops() {
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_stops;
  }

  bool Held() const { return IsPauseHeld(); }

  const int m_id;
  Journal* const m_journal;
  // Cleared by tests that need a stopped task to stay inside Run until Open. It is a plain field
  // that Run reads, so it must be set before the task is added to a pool.
  bool m_stopOpensGate = true;
  std::atomic<int> m_runs{0};
  std::atomic<bool> m_atSafePoint{false};
  std::atomic<bool> m_finished{false};
  std::thread::id m_thread;  // written by Run before m_runs is raised

 private:
  std::mutex m_mutex;
  std::condition_variable m_gateChanged;
  bool m_open = false;
  int m_stops = 0;
};

std::shared_ptr<GateTask> MakeTask(int id, Journal* journal = nullptr) {
  return std::make_shared<GateTask>(id, journal);
}

// All the given bits must be set: flags 0x5 against bits 0x6 leave 0x4, which is false. The value
// -1, the pool's answer for an empty entry, is ruled out first, because as an unsigned number it
// has every bit set and would pass any check.
bool Has(int flags, uint32_t bits) { return flags != -1 && (static_cast<uint32_t>(flags) & bits) == bits; }

// Says nothing about the list: a task paused while waiting stays listed in an idle pool. Tests
// that need both conditions also check GetTaskCount.
bool Idle(CTaskThreadPool& pool) { return !pool.IsBusy(true); }

}  // namespace

TEST(TaskPoolOrder, TasksAddedWhileOneRunsFollowOnTheSameWorkerInOrder) {
  Journal journal;
  CTaskThreadPool pool;
  auto first = MakeTask(1, &journal);
  pool.AddTask(L"a", first);
  // Once the first task is inside Run with its gate shut, the only worker is taken and whatever is
  // added next has to queue.
  ASSERT_TRUE(WaitUntil([&] { return first->m_runs == 1; }, kPatience, 1ms));

  std::vector<std::shared_ptr<GateTask>> later;
  for (int id = 2; id <= 4; ++id) {
    later.push_back(MakeTask(id, &journal));
    later.back()->Open();
    pool.AddTask(L"k" + std::to_wstring(id), later.back());
  }
  // The running task stays in the list until it ends, so it counts beside the three waiting ones.
  EXPECT_EQ(pool.GetTaskCount(), 4);
  EXPECT_EQ(journal.Started(), (std::vector<int>{1}));

  first->Open();
  ASSERT_TRUE(WaitUntil([&] { return pool.GetTaskCount() == 0 && Idle(pool); }, kPatience, 1ms));
  EXPECT_EQ(journal.Started(), (std::vector<int>{1, 2, 3, 4}));
  for (auto& task : later) {
    EXPECT_EQ(task->m_runs, 1);
    EXPECT_EQ(task->m_thread, first->m_thread);
    // The running bit is expected to outlast the run, so by itself it does not show that a task is
    // still active.
    EXPECT_TRUE(Has(task->GetState(), ITask::StateRunning));
  }
}

TEST(TaskPoolOrder, MaximumBoundsHowManyTasksRunAtOnce) {
  struct Case {
    int max;
    int concurrent;
  };
  // A maximum below 1 counts as 1.
  for (Case c : {Case{0, 1}, Case{1, 1}, Case{3, 3}}) {
    SCOPED_TRACE(c.max);
    CTaskThreadPool pool(c.max);
    std::vector<std::shared_ptr<GateTask>> tasks;
    for (int id = 0; id < 5; ++id) {
      tasks.push_back(MakeTask(id));
      pool.AddTask(std::to_wstring(id), tasks.back());
    }
    // Sums the tasks started so far. While all gates are shut none can end, so the sum is also the
    // number running at once; after the gates open it must reach 5.
    auto running = [&] {
      int n = 0;
      for (auto& task : tasks) n += task->m_runs;
      return n;
    };
    ASSERT_TRUE(WaitUntil([&] { return running() == c.concurrent; }, kPatience, 1ms));
    std::this_thread::sleep_for(30ms);  // give an extra worker a chance to show up
    EXPECT_EQ(running(), c.concurrent);
    for (auto& task : tasks) task->Open();
    ASSERT_TRUE(WaitUntil([&] { return pool.GetTaskCount() == 0 && Idle(pool); }, kPatience, 1ms));
    EXPECT_EQ(running(), 5);
  }
}

TEST(TaskPoolKeys, SecondTaskUnderAPresentKeyIsDropped) {
  CTaskThreadPool pool;
  auto blocker = MakeTask(0);
  // Holds the only worker, so that both tasks under the same key arrive while the first of them is
  // still waiting.
  pool.AddTask(L"blocker", blocker);
  auto first = MakeTask(1);
  auto second = MakeTask(2);
  pool.AddTask(L"same", first);
  pool.AddTask(L"same", second);

  EXPECT_EQ(pool.GetTask(L"same"), first);
  EXPECT_EQ(second.use_count(), 1) << "the pool must not keep the dropped task";
  EXPECT_EQ(pool.GetTaskCount(), 2);

  first->Open();
  // Opened although it should not run: if the pool had kept it, it would finish and show up in
  // m_runs below instead of blocking the worker.
  second->Open();
  blocker->Open();
  ASSERT_TRUE(WaitUntil([&] { return pool.GetTaskCount() == 0 && Idle(pool); }, kPatience, 1ms));
  EXPECT_EQ(first->m_runs, 1);
  EXPECT_EQ(second->m_runs, 0);
}

// Two kinds of answer are pinned down here. Calls that must return something about a key throw
// when it is missing, while the requests to stop, pause or resume return false. A position outside
// the list gives an empty pointer.
TEST(TaskPoolKeys, MissingKeyIsACatchableErrorOrFalse) {
  CTaskThreadPool pool;
  try {
    pool.GetTask(L"nope");
    FAIL() << "GetTask of a missing key must throw";
  } catch (const std::out_of_range& e) {
    // The whole text is compared, line break included, so a change to the message in the vector
    // has to be made here too.
    EXPECT_STREQ(e.what(), "call JNVector<KEY, VALUE>::Get(KEY key):\n在数组中找不到对应的key");
  }
  EXPECT_THROW(pool.GetTaskFlags(L"nope"), std::out_of_range);
  EXPECT_FALSE(pool.HasTask(L"nope"));
  EXPECT_FALSE(pool.StopTask(L"nope"));
  EXPECT_FALSE(pool.PauseTask(L"nope"));
  EXPECT_FALSE(pool.ResumeTask(L"nope"));
  EXPECT_EQ(pool.GetTaskAt(0), nullptr);
  EXPECT_EQ(pool.GetTaskAt(-1), nullptr);
  EXPECT_EQ(pool.FindTask(ITask::StateQueued), nullptr);
}

TEST(TaskPoolKeys, QueriesSeeTheListAsItStands) {
  CTaskThreadPool pool;
  auto running = MakeTask(0);
  auto waiting = MakeTask(1);
  pool.AddTask(L"zeta", running);
  ASSERT_TRUE(WaitUntil([&] { return running->m_runs == 1; }, kPatience, 1ms));
  pool.AddTask(L"alpha", waiting);
  // An empty pointer is accepted and listed under its key, though there is nothing to run or stop.
  pool.AddTask(L"empty", nullptr);

  // Keys come back sorted, while positions follow the order of adding: "zeta" is last here but at
  // position 0 below.
  EXPECT_EQ(pool.GetKeys(), (std::vector<std::wstring>{L"alpha", L"empty", L"zeta"}));
  EXPECT_EQ(pool.GetTaskAt(0), running);
  EXPECT_EQ(pool.GetTaskAt(1), waiting);
  EXPECT_EQ(pool.FindTask(ITask::StateQueued), waiting);
  EXPECT_EQ(pool.FindTask(ITask::StateRunning), running);
  EXPECT_EQ(pool.GetTaskFlags(L"empty"), -1);
  // An exact comparison, not a bit test: a waiting task carries the queued bit and no other.
  EXPECT_EQ(pool.GetTaskFlags(L"alpha"), static_cast<int>(ITask::StateQueued));
  EXPECT_FALSE(pool.StopTask(L"empty"));
  EXPECT_TRUE(pool.IsBusy(false));
  // Here the figure equals the three listed entries, the running task and the empty one among
  // them.
  EXPECT_EQ(pool.GetPendingCount(), 3);

  // The wait below needs an empty list, so the two entries that are not meant to run are taken out
  // by key first.
  pool.RemoveTask(L"empty");
  pool.RemoveTask(L"alpha");
  EXPECT_FALSE(pool.HasTask(L"alpha"));
  running->Open();
  ASSERT_TRUE(WaitUntil([&] { return pool.GetTaskCount() == 0 && Idle(pool); }, kPatience, 1ms));
  EXPECT_EQ(waiting->m_runs, 0);
}

TEST(TaskPoolStop, StoppingAWaitingTaskRemovesItAndItNeverRuns) {
  CTaskThreadPool pool;
  auto running = MakeTask(0);
  auto waiting = MakeTask(1);
  pool.AddTask(L"run", running);
  pool.AddTask(L"wait", waiting);

  // The other task was added first and its gate is shut, so with a single worker this one is still
  // waiting when the stop arrives.
  EXPECT_TRUE(pool.StopTask(L"wait"));
  EXPECT_FALSE(pool.HasTask(L"wait"));
  EXPECT_EQ(waiting->Stops(), 1);
  EXPECT_TRUE(Has(waiting->GetState(), ITask::StateStopped));
  EXPECT_FALSE(Has(waiting->GetState(), ITask::StateQueued));
  // The request bit must be gone once the stop has been carried out; only the stopped bit remains.
  EXPECT_FALSE(Has(waiting->GetState(), ITask::StateStopAsked));

  running->Open();
  ASSERT_TRUE(WaitUntil([&] { return pool.GetTaskCount() == 0 && Idle(pool); }, kPatience, 1ms));
  EXPECT_EQ(waiting->m_runs, 0);
}

TEST(TaskPoolStop, StoppingARunningTaskKeepsItListedUntilRunReturns) {
  CTaskThreadPool pool;
  auto task = MakeTask(0);
  // With the default, the stop would let Run return, and the task could leave the list before its
  // flags are read; GetTaskFlags would then throw for a missing key.
  task->m_stopOpensGate = false;
  pool.AddTask(L"t", task);
  ASSERT_TRUE(WaitUntil([&] { return task->m_runs == 1; }, kPatience, 1ms));

  EXPECT_TRUE(pool.StopTask(L"t"));
  EXPECT_EQ(task->Stops(), 1);
  int flags = pool.GetTaskFlags(L"t");
  EXPECT_TRUE(Has(flags, ITask::StateRunning | ITask::StateStopped));
  EXPECT_FALSE(Has(flags, ITask::StateStopAsked));
  EXPECT_TRUE(pool.HasTask(L"t"));

  task->Open();
  ASSERT_TRUE(WaitUntil([&] { return !pool.HasTask(L"t"); }, kPatience, 1ms));
  EXPECT_TRUE(task->m_finished);
}

TEST(TaskPoolStop, StopAllWithNothingToDoReturnsAtOnce) {
  CTaskThreadPool pool;
  EXPECT_TRUE(pool.StopAll());
  EXPECT_FALSE(pool.IsBusy(true));
}

TEST(TaskPoolStop, StopAllStopsEveryTaskAndWaitsForTheWorkers) {
  CTaskThreadPool pool(2);
  std::vector<std::shared_ptr<GateTask>> tasks;
  for (int id = 0; id < 5; ++id) {
    tasks.push_back(MakeTask(id));
    tasks.back()->m_stopOpensGate = false;
    pool.AddTask(std::to_wstring(id), tasks.back());
  }
  // Two workers take the first two tasks and stay at their gates, so tasks 2 to 4 are still
  // waiting when StopAll is called.
  ASSERT_TRUE(WaitUntil([&] { return tasks[0]->m_runs == 1 && tasks[1]->m_runs == 1; }, kPatience, 1ms));

  // The running tasks end only once every task has been asked to stop, so
  // StopAll must be waiting for their workers by then.
  std::thread releaser([&] {
    // The last task in the list serves as the signal that the stop requests have gone round.
    if (WaitUntil([&] { return tasks[4]->Stops() == 1; }, kPatience, 1ms)) {
      std::this_thread::sleep_for(20ms);
      tasks[0]->Open();
      tasks[1]->Open();
    }
  });
  EXPECT_TRUE(pool.StopAll());
  releaser.join();
  EXPECT_EQ(pool.GetTaskCount(), 0);
  EXPECT_FALSE(pool.IsBusy(true));
  for (auto& task : tasks) {
    EXPECT_EQ(task->Stops(), 1);
    EXPECT_TRUE(Has(task->GetState(), ITask::StateStopped));
  }
  // Neither gate opened before the releaser acted, so a finished Run shows that StopAll waited for
  // the workers and did not just mark the tasks.
  EXPECT_TRUE(tasks[0]->m_finished);
  EXPECT_TRUE(tasks[1]->m_finished);
  for (int i = 2; i < 5; ++i) EXPECT_EQ(tasks[i]->m_runs, 0);
}

// A task may stop its own pool; the worker running it cannot wait for itself.
TEST(TaskPoolStop, StopAllFromInsideATaskStopsTheOthersAndReturns) {
  struct Stopper : ITask {
    CTaskThreadPool* pool = nullptr;
    std::atomic<bool> returned{false};
    bool Run() override {
      // Stores the result, so the flag becomes true only if StopAll both came back and reported
      // success.
      returned = pool->StopAll();
      return true;
    }
    bool Stop() override { return true; }
  };
  CTaskThreadPool pool;
  auto blocker = MakeTask(0);
  auto stopper = std::make_shared<Stopper>();
  // Set before the task is added, because a worker may call Run at any time after that.
  stopper->pool = &pool;
  auto waiting = MakeTask(2);
  pool.AddTask(L"blocker", blocker);
  pool.AddTask(L"stopper", stopper);
  pool.AddTask(L"waiting", waiting);
  // Opened only when all three tasks are listed, so that the last one is already waiting when the
  // stopper calls StopAll.
  blocker->Open();

  ASSERT_TRUE(WaitUntil([&] { return stopper->returned.load(); }, kPatience, 1ms));
  ASSERT_TRUE(WaitUntil([&] { return pool.GetTaskCount() == 0 && Idle(pool); }, kPatience, 1ms));
  EXPECT_EQ(waiting->Stops(), 1);
  EXPECT_EQ(waiting->m_runs, 0);
  EXPECT_TRUE(Has(stopper->GetState(), ITask::StateStopped));
}

// The test does not open the gate itself. Only the stop made by the pool's destructor can let Run
// return, so the block ends only if the destructor asks for the stop and then waits for the
// worker. Afterwards the pool must have let go of its reference too.
TEST(TaskPoolStop, DestroyingThePoolWaitsForARunningTask) {
  auto task = MakeTask(0);
  {
    CTaskThreadPool pool;
    pool.AddTask(L"t", task);
    ASSERT_TRUE(WaitUntil([&] { return task->m_runs == 1; }, kPatience, 1ms));
  }
  EXPECT_EQ(task->Stops(), 1);
  EXPECT_TRUE(task->m_finished) << "the pool ended before its worker";
  EXPECT_EQ(task.use_count(), 1);
}

// Pausing holds the task at its next safe point; the pool counts its worker
// as not busy, so queued work gets another worker.
class TaskPoolPause : public ::testing::Test {
 protected:
  // Leaves the first task paused at its safe point and the second running on another worker with
  // its gate shut. The pause comes before the first gate opens, so the first task cannot slip past
  // its safe point. The default maximum of 1 is then used up by the second task alone.
  void StartPaused() {
    pool.AddTask(L"first", first);
    ASSERT_TRUE(WaitUntil([&] { return first->m_runs == 1; }, kPatience, 1ms));
    pool.AddTask(L"second", second);
    ASSERT_TRUE(pool.PauseTask(L"first"));
    EXPECT_TRUE(Has(pool.GetTaskFlags(L"first"), ITask::StatePaused));
    first->Open();
    ASSERT_TRUE(WaitUntil([&] { return first->m_atSafePoint.load(); }, kPatience, 1ms));
    ASSERT_TRUE(WaitUntil([&] { return second->m_runs == 1; }, kPatience, 1ms))
        << "a queued task must get a new worker while the first is paused";
  }

  // Expects the test to have freed the first task, by a resume or a stop; while it is held, the
  // list does not become empty.
  void Finish() {
    second->Open();
    ASSERT_TRUE(WaitUntil([&] { return pool.GetTaskCount() == 0 && Idle(pool); }, kPatience, 1ms));
    EXPECT_TRUE(first->m_finished);
    EXPECT_TRUE(second->m_finished);
  }

  CTaskThreadPool pool;
  std::shared_ptr<GateTask> first = MakeTask(1);
  std::shared_ptr<GateTask> second = MakeTask(2);
};

TEST_F(TaskPoolPause, PausedTaskIsHeldAndItsResumeWaitsForTheNextWorker) {
  StartPaused();
  // The first worker is still inside the paused task's Run, so the second task needs a different
  // thread.
  EXPECT_NE(second->m_thread, first->m_thread);
  std::this_thread::sleep_for(30ms);
  EXPECT_FALSE(first->m_finished) << "a paused task went past its safe point";
  EXPECT_TRUE(first->Held());

  // The pool is at its maximum (the second worker is busy): the resume waits.
  ASSERT_TRUE(pool.ResumeTask(L"first"));
  int flags = pool.GetTaskFlags(L"first");
  // Both bits together mean that the resume is recorded but not yet applied, so the task is still
  // held.
  EXPECT_TRUE(Has(flags, ITask::StatePaused | ITask::StateResumeAsked));
  EXPECT_TRUE(first->Held());

  // The second worker applies it when it looks for work, then leaves.
  second->Open();
  ASSERT_TRUE(WaitUntil([&] { return first->m_finished.load(); }, kPatience, 1ms));
  EXPECT_TRUE(Has(first->GetState(), ITask::StateResumed));
  EXPECT_FALSE(Has(first->GetState(), ITask::StatePaused));
  ASSERT_TRUE(WaitUntil([&] { return pool.GetTaskCount() == 0 && Idle(pool); }, kPatience, 1ms));
}

TEST_F(TaskPoolPause, PauseBeforeTheResumeIsAppliedCancelsIt) {
  StartPaused();
  ASSERT_TRUE(pool.ResumeTask(L"first"));
  // The task is already paused, so this call's only effect is to withdraw the pending resume.
  ASSERT_TRUE(pool.PauseTask(L"first"));
  int flags = pool.GetTaskFlags(L"first");
  EXPECT_TRUE(Has(flags, ITask::StatePaused));
  EXPECT_FALSE(Has(flags, ITask::StateResumeAsked));

  second->Open();
  ASSERT_TRUE(WaitUntil([&] { return !pool.HasTask(L"second"); }, kPatience, 1ms));
  // The second worker must have looked for work and left without applying the withdrawn resume.
  // Only then does the first task's being held prove anything.
  ASSERT_TRUE(WaitUntil([&] { return !pool.IsBusy(false); }, kPatience, 1ms));
  EXPECT_TRUE(first->Held());
  EXPECT_FALSE(first->m_finished);

  // Below the maximum now, so the resume applies at once.
  ASSERT_TRUE(pool.ResumeTask(L"first"));
  Finish();
}

TEST_F(TaskPoolPause, StoppingAPausedTaskLetsItGoFirst) {
  StartPaused();
  // Unlike ResumeTask, a stop does not wait for a free place: the second task is still busy here,
  // yet the first must be let go at once. That is why it ends with both the stopped and the
  // resumed bit.
  ASSERT_TRUE(pool.StopTask(L"first"));
  ASSERT_TRUE(WaitUntil([&] { return first->m_finished.load(); }, kPatience, 1ms));
  EXPECT_EQ(first->Stops(), 1);
  EXPECT_TRUE(Has(first->GetState(), ITask::StateStopped | ITask::StateResumed));
  EXPECT_FALSE(Has(first->GetState(), ITask::StatePaused));
  Finish();
}

TEST(TaskPoolPauseWaiting, PausedWaitingTaskStaysListedAndRunsOnceResumed) {
  CTaskThreadPool pool;
  auto running = MakeTask(0);
  auto waiting = MakeTask(1);
  waiting->Open();
  pool.AddTask(L"run", running);
  pool.AddTask(L"wait", waiting);

  ASSERT_TRUE(pool.PauseTask(L"wait"));
  // A paused waiting task loses its queued bit, so a worker looking for queued work passes it by
  // while it keeps its place in the list.
  EXPECT_FALSE(Has(pool.GetTaskFlags(L"wait"), ITask::StateQueued));
  running->Open();
  // The usual wait for an empty list would not do here, since the paused task has to stay in it.
  ASSERT_TRUE(WaitUntil([&] { return !pool.HasTask(L"run") && Idle(pool); }, kPatience, 1ms));
  EXPECT_TRUE(pool.HasTask(L"wait"));
  EXPECT_EQ(waiting->m_runs, 0);

  // No worker is left: resuming must still get it run.
  ASSERT_TRUE(pool.ResumeTask(L"wait"));
  ASSERT_TRUE(WaitUntil([&] { return waiting->m_finished.load(); }, kPatience, 1ms));
  ASSERT_TRUE(WaitUntil([&] { return pool.GetTaskCount() == 0 && Idle(pool); }, kPatience, 1ms));
}

// A task that ignores pauses: a pause applied before it ends must not leave
// it listed or the worker count short.
TEST(TaskPoolPauseWaiting, TaskEndingWhilePausedLeavesTheListAndTheCountWhole) {
  struct Heedless : ITask {
    std::mutex mutex;
    std::condition_variable changed;
    bool paused = false;
    bool Run() override {
      std::unique_lock<std::mutex> lock(mutex);
      changed.wait(lock, [this] { return paused; });
      return true;
    }
    bool Stop() override { return true; }
    // The base class applies the pause first, and only then is Run allowed to return. In the other
    // order the task could end before it was paused, and the case under test would not arise.
    void Suspend() override {
      ITask::Suspend();
      {
        std::lock_guard<std::mutex> guard(mutex);
        paused = true;
      }
      changed.notify_all();
    }
  };
  CTaskThreadPool pool;
  auto heedless = std::make_shared<Heedless>();
  pool.AddTask(L"h", heedless);
  ASSERT_TRUE(WaitUntil([&] { return Has(heedless->GetState(), ITask::StateRunning); }, kPatience, 1ms));
  ASSERT_TRUE(pool.PauseTask(L"h"));
  ASSERT_TRUE(WaitUntil([&] { return !pool.HasTask(L"h") && Idle(pool); }, kPatience, 1ms));
  // The worker's end has to clear the pause, even though nobody resumed the task.
  EXPECT_FALSE(Has(heedless->GetState(), ITask::StatePaused));

  // With the count whole, the default maximum still means one at a time.
  std::vector<std::shared_ptr<GateTask>> tasks;
  for (int id = 0; id < 3; ++id) {
    tasks.push_back(MakeTask(id));
    pool.AddTask(std::to_wstring(id), tasks.back());
  }
  ASSERT_TRUE(WaitUntil([&] { return tasks[0]->m_runs == 1; }, kPatience, 1ms));
  std::this_thread::sleep_for(30ms);
  // If the ended task were still counted as paused, the pool would see a free place and start a
  // second worker, and this sum would rise above 0.
  EXPECT_EQ(tasks[1]->m_runs + tasks[2]->m_runs, 0);
  for (auto& task : tasks) task->Open();
  ASSERT_TRUE(WaitUntil([&] { return pool.GetTaskCount() == 0 && Idle(pool); }, kPatience, 1ms));
}

TEST(TaskPoolPauseWaiting, PauseAllAndResumeAllOnlyMakeRequests) {
  CTaskThreadPool pool;
  auto running = MakeTask(0);
  auto waiting = MakeTask(1);
  waiting->Open();
  pool.AddTask(L"run", running);
  ASSERT_TRUE(WaitUntil([&] { return running->m_runs == 1; }, kPatience, 1ms));
  pool.AddTask(L"wait", waiting);

  EXPECT_TRUE(pool.PauseAll());
  // The running task has not reached a safe point, and PauseAll leaves it with the request only.
  // PauseTask on a single running task sets the paused bit itself, as the fixture above checks.
  EXPECT_TRUE(Has(running->GetState(), ITask::StatePauseAsked));
  EXPECT_FALSE(Has(running->GetState(), ITask::StatePaused));
  EXPECT_FALSE(Has(waiting->GetState(), ITask::StateQueued));

  EXPECT_TRUE(pool.ResumeAll());
  // The pause was not applied yet, so resuming just takes the request back, and the waiting task
  // becomes queued again.
  EXPECT_FALSE(Has(running->GetState(), ITask::StatePauseAsked));
  EXPECT_TRUE(Has(waiting->GetState(), ITask::StateQueued));

  running->Open();
  ASSERT_TRUE(WaitUntil([&] { return pool.GetTaskCount() == 0 && Idle(pool); }, kPatience, 1ms));
  EXPECT_TRUE(running->m_finished);
  EXPECT_TRUE(waiting->m_finished);
}

// Workers are counted when they are started, so filling up to the maximum
// ends even before any of them has begun.
TEST(TaskPoolOrder, FillingWorkersStopsAtTheMaximum) {
  CTaskThreadPool pool(3);
  pool.FillWorkers();
  // Three workers started for an empty list must not make any work look outstanding.
  EXPECT_LE(pool.GetPendingCount(), 0);
  ASSERT_TRUE(WaitUntil([&] { return Idle(pool); }, kPatience, 1ms));
  auto task = MakeTask(0);
  task->Open();
  pool.AddTask(L"t", task);
  // AddTask has already seen to a worker; the extra call must do no harm, even if the task is
  // taken or finished by then.
  pool.StartWorkers();
  ASSERT_TRUE(WaitUntil([&] { return task->m_finished.load() && Idle(pool); }, kPatience, 1ms));
}

TEST(TaskStateUtil, FlagWordOperations) {
  CStateUtil state;
  EXPECT_EQ(state.Get(), 0u);
  state.Add(0x05);
  EXPECT_TRUE(state.Test(0x04));
  EXPECT_TRUE(state.Test(0x05));
  // Test wants all the given bits: 0x05 contains 0x04 but not 0x02, so 0x06 fails.
  EXPECT_FALSE(state.Test(0x06));
  state.Remove(0x01);
  EXPECT_EQ(state.Get(), 0x04u);
  // The copy is a snapshot. Set then replaces the whole word of the original, dropping 0x04, and
  // the copy keeps its old value.
  CStateUtil copy(state);
  state.Set(0x30);
  EXPECT_EQ(copy.Get(), 0x04u);
  EXPECT_EQ(state.Get(), 0x30u);
}

// Traced with the default maximum of 1. Two Enter calls make 2 threads, both busy, which is over
// the maximum. DecBusy takes the busy count to 1 and reports nothing, then to 0 and reports none
// busy; 2 threads less 0 busy leaves 2 suspended. After two AddBusy calls each Leave lowers both
// counts, so the second one reports both bits.
TEST(TaskThreadCounter, BitsTellNoneBusyAndNoThread) {
  CThreadCounter counter;
  counter.Enter();
  counter.Enter();
  EXPECT_TRUE(counter.IsMax());
  EXPECT_TRUE(counter.IsOver());
  CStateUtil bits = counter.DecBusy();
  EXPECT_EQ(bits.Get(), 0u);
  bits = counter.DecBusy();
  EXPECT_EQ(bits.Get(), CThreadCounter::NoneBusy);
  EXPECT_EQ(counter.GetSuspended(), 2);
  EXPECT_FALSE(counter.IsBusy());
  counter.AddBusy();
  counter.AddBusy();
  counter.Leave();
  bits = counter.Leave();
  EXPECT_EQ(bits.Get(), CThreadCounter::NoneBusy | CThreadCounter::NoThread);
  counter.SetMax(3);
  // These calls move only the busy count, to 2 and then back to 1; the number of threads stays 0.
  counter.IncBusy();
  counter.IncBusy();
  EXPECT_FALSE(counter.IsMax());
  counter.SubBusy();
  EXPECT_EQ(counter.GetBusy(), 1);
  EXPECT_EQ(counter.GetThreads(), 0);
}

TEST(TaskKeyedVector, EraseMovesLaterPositionsDown) {
  JNVector<std::wstring, int> v;
  v.Set(L"c", 3);
  v.Set(L"a", 1);
  v.Set(L"b", 2);
  // A known key keeps its place: the positions remain c, a, b, and the 10 appears at position 1.
  v.Set(L"a", 10);  // replaced in place
  ASSERT_EQ(v.Size(), 3);
  EXPECT_EQ(v.At(1), 10);
  EXPECT_EQ(v.GetKeys(), (std::vector<std::wstring>{L"a", L"b", L"c"}));

  // Positions outside the vector are ignored and do not throw.
  v.EraseAt(7);
  v.EraseAt(-1);
  EXPECT_EQ(v.Size(), 3);

  // Removing position 0 moves a from 1 to 0 and b from 2 to 1. The lookups by key below must
  // follow that shift, or they would return a neighbour's value.
  v.Remove(L"c");
  ASSERT_EQ(v.Size(), 2);
  EXPECT_EQ(v.Get(L"a"), 10);
  EXPECT_EQ(v.Get(L"b"), 2);
  EXPECT_EQ(v.At(0), 10);
  // A new key goes to the end, at position 2, after the gap has been closed.
  v.Set(L"d", 4);
  EXPECT_EQ(v.At(2), 4);
  EXPECT_EQ(v.Get(L"d"), 4);
  v.Remove(L"zz");
  EXPECT_EQ(v.Size(), 3);
  EXPECT_THROW(v.Get(L"c"), std::out_of_range);
  EXPECT_FALSE(v.Contains(L"c"));
}
