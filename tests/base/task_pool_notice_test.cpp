// The pool's notices (1955 worker done, 1956 none busy, 1957 no worker),
// received by a real window on its own thread running a message loop.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "base/TaskThreadPool.h"
#include "win32/windows.h"
#include "support/Wait.h"

namespace {

using namespace std::chrono_literals;
using test_support::WaitUntil;

// One message as the window procedure saw it, together with the thread that handled it, so that a
// test can check the parameters and the place of handling afterwards.
struct Notice {
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  std::thread::id thread;
};

// What the window received; it can hold the handling of 1955 to keep a
// worker inside its notice.
struct Inbox {
  // Guards the list and both flags: the window's thread fills them in while the test thread reads.
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<Notice> notices;
  // The test's request to hold; SinkProc answers by raising holding for as long as it sits in the
  // wait.
  bool holdWorkerDone = false;
  bool holding = false;

  std::vector<UINT> Messages() {
    std::lock_guard<std::mutex> guard(mutex);
    std::vector<UINT> messages;
    for (const Notice& n : notices) messages.push_back(n.message);
    return messages;
  }
  size_t Count() {
    std::lock_guard<std::mutex> guard(mutex);
    return notices.size();
  }
  // Clears the request under the mutex and then wakes the window's thread. With nothing held it
  // changes nothing, so TearDown can call it after every test.
  void Release() {
    {
      std::lock_guard<std::mutex> guard(mutex);
      holdWorkerDone = false;
    }
    changed.notify_all();
  }
};

// A window procedure is a plain function without access to the fixture, so it reaches the inbox
// through this pointer. It is set before the loop thread starts and cleared only after that thread
// is joined.
Inbox* g_inbox = nullptr;

LRESULT CALLBACK SinkProc(HWND wnd, UINT message, WPARAM wParam, LPARAM lParam) {
  // The three messages are matched as a range, so their numbers must stay consecutive.
  if (message >= UM_TASKPOOL_WORKER_DONE && message <= UM_TASKPOOL_NO_WORKER) {
    std::unique_lock<std::mutex> lock(g_inbox->mutex);
    g_inbox->notices.push_back({message, wParam, lParam, std::this_thread::get_id()});
    if (message == UM_TASKPOOL_WORKER_DONE && g_inbox->holdWorkerDone) {
      g_inbox->holding = true;
      g_inbox->changed.notify_all();
      // The wait gives up the mutex, so the test can still read the inbox, but the window's thread
      // handles no further message until Release.
      g_inbox->changed.wait(lock, [] { return !g_inbox->holdWorkerDone; });
      g_inbox->holding = false;
    }
    return 0;
  }
  if (message == WM_CLOSE) {
    DestroyWindow(wnd);
    return 0;
  }
  if (message == WM_DESTROY) {
    // Makes GetMessageW return 0, which ends the loop and lets TearDown join the thread.
    PostQuitMessage(0);
    return 0;
  }
  return DefWindowProcW(wnd, message, wParam, lParam);
}

// A message-only window owned by a thread that runs a message loop.
class NoticeWindowTest : public ::testing::Test {
 protected:
  // Windows delivers a window's messages to the thread that created it, so the window is made on
  // the loop thread itself. The promise carries the handle back; loopThread is written before
  // that, so the test may read it once the future is ready.
  void SetUp() override {
    g_inbox = &inbox;
    std::promise<HWND> created;
    auto future = created.get_future();
    loop = std::thread([this, &created] {
      loopThread = std::this_thread::get_id();
      WNDCLASSW wc{};
      wc.lpfnWndProc = SinkProc;
      wc.lpszClassName = L"TaskPoolNoticeSink";
      // The class stays registered for the life of the process. In a later test of the same run
      // this call fails and the window is made from the earlier registration.
      RegisterClassW(&wc);
      HWND wnd = CreateWindowExW(0, L"TaskPoolNoticeSink", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
      created.set_value(wnd);
      // The null handle has already been passed on, so SetUp fails its assertion instead of
      // waiting forever, and TearDown only has to join.
      if (!wnd) return;
      MSG msg;
      while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
    });
    window = future.get();
    ASSERT_NE(window, nullptr);
  }

  // The order matters: a thread still held in SinkProc could not get to WM_CLOSE, so it is
  // released first. The close is posted because DestroyWindow must run on the window's own thread.
  void TearDown() override {
    inbox.Release();
    if (window) PostMessageW(window, WM_CLOSE, 0, 0);
    loop.join();
    g_inbox = nullptr;
  }

  // Tests call this before they add tasks or start workers, so that even the first notice has a
  // destination.
  void Watch(CTaskThreadPool& pool) {
    pool.SetNotifyWindow(window);
    pool.SetNotify(owner);
  }

  // Checks the notices from position first on: wParam must carry the owner's address and lParam
  // the pool's.
  void ExpectFrom(const CTaskThreadPool& pool, size_t first) {
    std::lock_guard<std::mutex> guard(inbox.mutex);
    for (size_t i = first; i < inbox.notices.size(); ++i) {
      const Notice& n = inbox.notices[i];
      EXPECT_EQ(n.wParam, reinterpret_cast<WPARAM>(owner.get()));
      EXPECT_EQ(n.lParam, reinterpret_cast<LPARAM>(&pool));
      EXPECT_EQ(n.thread, loopThread) << "handled off the window's thread";
    }
  }

  Inbox inbox;
  std::thread loop;
  std::thread::id loopThread;
  HWND window = nullptr;
  // The number is not read anywhere; only the address and the reference count matter.
  std::shared_ptr<int> owner = std::make_shared<int>(7);
};

// Runs until its gate opens; a pause holds it at the gate's far side.
class GateTask : public ITask {
 public:
  bool Run() override {
    started = true;
    std::unique_lock<std::mutex> lock(m_mutex);
    m_changed.wait(lock, [this] { return m_open; });
    // Released before the pause point, so that Open and Stop do not block while the task is held
    // there.
    lock.unlock();
    WaitWhilePaused();
    return true;
  }
  bool Stop() override {
    Open();
    return true;
  }
  void Open() {
    {
      std::lock_guard<std::mutex> guard(m_mutex);
      m_open = true;
    }
    m_changed.notify_all();
  }
  std::atomic<bool> started{false};

 private:
  std::mutex m_mutex;
  std::condition_variable m_changed;
  bool m_open = false;
};

}  // namespace

// The first task holds the only worker while the second is queued. That worker then runs both and
// ends once, which gives three notices and not six.
TEST_F(NoticeWindowTest, SerialWorkerSendsEachNoticeOnceWhenItRunsDry) {
  CTaskThreadPool pool;
  Watch(pool);
  auto first = std::make_shared<GateTask>();
  auto second = std::make_shared<GateTask>();
  second->Open();
  pool.AddTask(L"first", first);
  ASSERT_TRUE(WaitUntil([&] { return first->started.load(); }, 10s, 1ms));
  pool.AddTask(L"second", second);
  first->Open();

  ASSERT_TRUE(WaitUntil([&] { return inbox.Count() >= 3; }, 10s, 1ms));
  std::this_thread::sleep_for(30ms);  // nothing more may follow
  EXPECT_EQ(inbox.Messages(),
            (std::vector<UINT>{UM_TASKPOOL_WORKER_DONE, UM_TASKPOOL_NONE_BUSY, UM_TASKPOOL_NO_WORKER}));
  ExpectFrom(pool, 0);
  EXPECT_TRUE(second->started);
}

// The inbox is not emptied between the phases, so the waits use running totals: 1, then 1 + 2 = 3,
// then 3 + 3 = 6.
TEST_F(NoticeWindowTest, WorkerEndingBesideAnotherSaysOnlyWhatIsTrue) {
  CTaskThreadPool pool(2);
  Watch(pool);
  auto first = std::make_shared<GateTask>();
  auto second = std::make_shared<GateTask>();
  pool.AddTask(L"first", first);
  pool.AddTask(L"second", second);
  ASSERT_TRUE(WaitUntil([&] { return first->started && second->started; }, 10s, 1ms));

  // The other worker is still busy: only "worker done".
  first->Open();
  ASSERT_TRUE(WaitUntil([&] { return inbox.Count() >= 1; }, 10s, 1ms));
  std::this_thread::sleep_for(30ms);
  EXPECT_EQ(inbox.Messages(), (std::vector<UINT>{UM_TASKPOOL_WORKER_DONE}));

  // The other worker is alive but paused: "none busy" too, not "no worker".
  auto third = std::make_shared<GateTask>();
  third->Open();
  // Paused while its gate is still shut, so that opening the gate leads it into the hold and not
  // to its end.
  ASSERT_TRUE(pool.PauseTask(L"second"));
  second->Open();
  pool.AddTask(L"third", third);
  ASSERT_TRUE(WaitUntil([&] { return inbox.Count() >= 3; }, 10s, 1ms));
  std::this_thread::sleep_for(30ms);
  EXPECT_EQ(inbox.Messages(),
            (std::vector<UINT>{UM_TASKPOOL_WORKER_DONE, UM_TASKPOOL_WORKER_DONE, UM_TASKPOOL_NONE_BUSY}));

  // The last one ends: all three.
  ASSERT_TRUE(pool.ResumeTask(L"second"));
  ASSERT_TRUE(WaitUntil([&] { return inbox.Count() >= 6; }, 10s, 1ms));
  std::this_thread::sleep_for(30ms);
  auto messages = inbox.Messages();
  EXPECT_EQ(std::vector<UINT>(messages.begin() + 3, messages.end()),
            (std::vector<UINT>{UM_TASKPOOL_WORKER_DONE, UM_TASKPOOL_NONE_BUSY, UM_TASKPOOL_NO_WORKER}));
  ExpectFrom(pool, 0);
}

TEST_F(NoticeWindowTest, DestroyingThePoolWaitsForAWorkerInsideItsNotice) {
  // Set without the mutex, since no pool exists yet that could send anything.
  inbox.holdWorkerDone = true;
  auto pool = std::make_unique<CTaskThreadPool>();
  Watch(*pool);
  auto task = std::make_shared<GateTask>();
  task->Open();
  pool->AddTask(L"t", task);
  {
    std::unique_lock<std::mutex> lock(inbox.mutex);
    ASSERT_TRUE(inbox.changed.wait_for(lock, 10s, [&] { return inbox.holding; }));
  }

  std::atomic<bool> destroyed{false};
  // Destruction is expected to block while the notice is held, so it needs a thread of its own;
  // this one must stay free to call Release.
  std::thread destroyer([&] {
    pool.reset();
    destroyed = true;
  });
  std::this_thread::sleep_for(50ms);
  EXPECT_FALSE(destroyed) << "the pool went away under a worker still sending its notices";
  inbox.Release();
  destroyer.join();
  EXPECT_EQ(inbox.Messages(),
            (std::vector<UINT>{UM_TASKPOOL_WORKER_DONE, UM_TASKPOOL_NONE_BUSY, UM_TASKPOOL_NO_WORKER}));
  EXPECT_EQ(owner.use_count(), 1) << "the pool keeps its notify owner after destruction";
}

// With no task to run, the three workers find nothing and end. Their notices may interleave, so
// the test compares counts rather than a sequence.
TEST_F(NoticeWindowTest, FillingWorkersStartsExactlyTheMaximum) {
  CTaskThreadPool pool(3);
  Watch(pool);
  pool.FillWorkers();
  ASSERT_TRUE(WaitUntil(
      [&] {
        auto messages = inbox.Messages();
        return std::count(messages.begin(), messages.end(), UM_TASKPOOL_NO_WORKER) == 1;
      },
      10s, 1ms));
  std::this_thread::sleep_for(30ms);
  auto messages = inbox.Messages();
  EXPECT_EQ(std::count(messages.begin(), messages.end(), UM_TASKPOOL_WORKER_DONE), 3);
  EXPECT_EQ(std::count(messages.begin(), messages.end(), UM_TASKPOOL_NO_WORKER), 1);
  ExpectFrom(pool, 0);
}

TEST(NoticeOwner, ReplacedOwnerIsReleased) {
  CTaskThreadPool pool;
  auto a = std::make_shared<int>(1);
  auto b = std::make_shared<int>(2);
  pool.SetNotify(a);
  // One reference is the test's own, the other the pool's.
  EXPECT_EQ(a.use_count(), 2);
  pool.SetNotify(b);
  EXPECT_EQ(a.use_count(), 1);
  EXPECT_EQ(b.use_count(), 2);
}
