// Queue records, the per-thread queue registry, and retrieving messages in
// Windows priority order.
#include "message_queue.h"
#include "timer_wake.h"
#include "wait_timeout.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "backend_hooks.h"
#include "win32/poll_hook.h"
#include "win32/kernel32.h"
#include "window_table.h"

namespace win32::detail {
namespace {

// Gives each thread a message queue on first use and decides what that thread retrieves next.
// currentQueue() keeps the queue in a thread-local holder and registers it by thread id so others
// can find it; the holder's destructor undoes this at thread exit. Other threads add records under
// the queue's mutex, then write to its eventfd, which the owner polls in waitForWake. takeMessage
// looks at posted messages, quit, timers and painting in that order, while handleIncomingSends
// runs sent messages apart from it. Code that needs both locks takes the queue's mutex first, then
// windowLock().
struct Registry {
  std::mutex mutex;
  std::unordered_map<DWORD, std::shared_ptr<Queue>> byThread;
};

// Never destroyed, as a QueueHolder of a thread still ending may use it after ordinary statics are
// gone.
Registry& registry() {
  static Registry* r = new Registry();
  return *r;
}

// Locks the sender's mutex, the one sendAcrossThreads holds while it reads done, so the caller
// must not hold it already.
void complete(SentMessage& sent, LRESULT result) {
  {
    std::lock_guard<std::mutex> lock(sent.sender->mutex);
    sent.result = result;
    sent.done = true;
  }
  sent.sender->wake();
}

// Ends the thread's queue with the thread: senders still waiting get 0, and
// the thread's windows leave the table (Windows destroys them too).
struct QueueHolder {
  std::shared_ptr<Queue> queue;
  ~QueueHolder() {
    if (!queue) return;
    std::deque<std::shared_ptr<SentMessage>> pending;
    {
      std::lock_guard<std::mutex> lock(queue->mutex);
      // Cleared under the lock that posts and sends take before adding, so nothing can join the
      // queue after the swap below, even from a thread that still holds a pointer to it.
      queue->alive = false;
      pending.swap(queue->incoming);
      queue->posted.clear();
      queue->timers.clear();
    }
    for (auto& sent : pending) complete(*sent, 0);
    {
      Registry& r = registry();
      std::lock_guard<std::mutex> lock(r.mutex);
      r.byThread.erase(queue->threadId);
    }
    std::vector<HWND> orphans;
    {
      std::lock_guard<std::mutex> lock(windowLock());
      // Only collects handles; the removal waits until the loop over the table has ended and the
      // lock is free.
      for (auto& [value, window] : windowsLocked()) {
        if (window->threadId == queue->threadId) orphans.push_back(window->hwnd);
      }
    }
    // Out of the table first, so nothing is sent to them while their native
    // windows, grabs and surfaces are released.
    for (HWND hwnd : orphans) {
      removeWindow(hwnd);
      forgetWindowState(hwnd, false);
    }
  }
};

thread_local QueueHolder t_queue;

// Two zeros mean no filter. With first 500 and last 100, messages 600 and 50 pass and 300 does
// not.
bool passesRange(UINT message, UINT first, UINT last) {
  if (first == 0 && last == 0) return true;
  if (first <= last) return message >= first && message <= last;
  return message >= first || message <= last;  // a reversed range wraps, as on Windows
}

// Call with windowLock() held.
bool passesWindowLocked(HWND hwnd, HWND filter) {
  if (filter == nullptr) return true;
  if (filter == reinterpret_cast<HWND>(static_cast<LONG_PTR>(-1))) return hwnd == nullptr;
  // A window filter also takes messages for the window's descendants, but no thread messages,
  // whose hwnd is null.
  return hwnd == filter || (hwnd && isDescendantLocked(filter, hwnd));
}

}  // namespace

MSG makeMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  MSG msg{};
  msg.hwnd = hwnd;
  msg.message = message;
  msg.wParam = wParam;
  msg.lParam = lParam;
  // Stamped when the record is made: at posting for posted messages, but at retrieval for the
  // WM_QUIT, WM_TIMER and WM_PAINT that takeMessage builds.
  msg.time = GetTickCount();
  return msg;
}

// Nonblocking, so that neither drainWake on an empty counter nor wake() on a full one can hang.
Queue::Queue(DWORD thread) : threadId(thread), wakeFd(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {
  if (wakeFd < 0) std::fprintf(stderr, "message queue: eventfd failed: %s\n", std::strerror(errno));
}

Queue::~Queue() {
  if (wakeFd >= 0) ::close(wakeFd);
}

void Queue::wake() {
  // The owner is awake, and looks at its queue before it next waits: a
  // write would only make that wait return at once for nothing.
  if (GetCurrentThreadId() == threadId) return;
  // The counter adds up, so several wakes before the owner reads it end a single wait.
  const uint64_t one = 1;
  ssize_t written = ::write(wakeFd, &one, sizeof one);
  (void)written;  // a saturated counter still wakes the reader
}

void Queue::drainWake() {
  // waitForWake sets this flag when the poll reported the descriptor, which saves a read call on
  // each pass of a busy loop. A wake not yet seen stays and ends the next wait at once.
  if (!wakeSeen) return;
  wakeSeen = false;
  uint64_t count;
  ssize_t got = ::read(wakeFd, &count, sizeof count);
  (void)got;  // EAGAIN: nothing to drain
}

std::shared_ptr<Queue> currentQueue() {
  if (!t_queue.queue) {
    auto queue = std::make_shared<Queue>(GetCurrentThreadId());
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    r.byThread[queue->threadId] = queue;
    t_queue.queue = queue;
  }
  return t_queue.queue;
}

std::shared_ptr<Queue> existingCurrentQueue() { return t_queue.queue; }

std::shared_ptr<Queue> queueOfThread(DWORD threadId) {
  Registry& r = registry();
  std::lock_guard<std::mutex> lock(r.mutex);
  auto it = r.byThread.find(threadId);
  return it == r.byThread.end() ? nullptr : it->second;
}

namespace {
thread_local int t_callDepth = 0;
thread_local uint64_t t_turn = 0;

// The outermost window procedure call starts a new turn and calls nested in it share that turn,
// unless beginMessageTurn() is called meanwhile.
struct CallDepthScope {
  CallDepthScope() {
    if (t_callDepth++ == 0) ++t_turn;
  }
  ~CallDepthScope() { --t_callDepth; }
  CallDepthScope(const CallDepthScope&) = delete;
  CallDepthScope& operator=(const CallDepthScope&) = delete;
};
}  // namespace

void beginMessageTurn() { ++t_turn; }

// 0 means that no window procedure is running through callWindow; inside one the number is at
// least 1.
uint64_t currentMessageTurn() { return t_callDepth > 0 ? t_turn : 0; }

LRESULT callWindow(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  WNDPROC proc = nullptr;
  {
    std::lock_guard<std::mutex> lock(windowLock());
    auto window = lookupWindowLocked(hwnd);
    if (!window) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return 0;
    }
    // Copied out so the procedure runs without windowLock(), which it needs to be free when it
    // posts or sends.
    proc = window->proc;
  }
  const CallDepthScope depth;
  return proc ? proc(hwnd, message, wParam, lParam) : 0;
}

namespace {
thread_local int t_handlingForeignSend = 0;
}

bool inForeignSend() { return t_handlingForeignSend > 0; }

bool handleIncomingSends(Queue& queue) {
  bool any = false;
  for (;;) {
    // One record at a time, with the mutex released before the procedure runs: it may send in turn
    // and come back into this function.
    std::shared_ptr<SentMessage> sent;
    {
      std::lock_guard<std::mutex> lock(queue.mutex);
      if (queue.incoming.empty()) break;
      sent = queue.incoming.front();
      queue.incoming.pop_front();
    }
    ++t_handlingForeignSend;
    // The send may arrive while a procedure is already on the stack, where CallDepthScope alone
    // would not start a new turn.
    beginMessageTurn();
    LRESULT result = callWindow(sent->hwnd, sent->message, sent->wParam, sent->lParam);
    --t_handlingForeignSend;
    complete(*sent, result);
    any = true;
  }
  return any;
}

bool takeMessage(Queue& queue, MSG* out, HWND filter, UINT first, UINT last, bool remove) {
  std::unique_lock<std::mutex> lock(queue.mutex);
  for (auto it = queue.posted.begin(); it != queue.posted.end();) {
    bool alive = true;
    bool passes = false;
    {
      std::lock_guard<std::mutex> windows(windowLock());
      // A thread message has no window that could have gone away, so it counts as alive.
      alive = it->hwnd == nullptr || lookupWindowLocked(it->hwnd) != nullptr;
      passes = alive && passesWindowLocked(it->hwnd, filter);
    }
    if (!alive) {  // posted just before its window went away
      it = queue.posted.erase(it);
      continue;
    }
    if (passes && passesRange(it->message, first, last)) {
      *out = *it;
      if (remove) {
        if (it->keys) queue.keys = it->keys;  // the key state moves with the input
        queue.posted.erase(it);
      }
      return true;
    }
    ++it;
  }

  // WM_QUIT ignores the filter, as on Windows.
  if (queue.quitPending) {
    *out = makeMessage(nullptr, WM_QUIT, static_cast<WPARAM>(queue.quitCode), 0);
    if (remove) queue.quitPending = false;
    return true;
  }

  // Timers: one WM_TIMER per due timer however late it is, earliest first.
  if (passesRange(WM_TIMER, first, last)) {
    const auto now = std::chrono::steady_clock::now();
    Timer* chosen = nullptr;
    {
      std::lock_guard<std::mutex> windows(windowLock());
      for (Timer& timer : queue.timers) {
        if (systemTickAtOrAfter(timer.due) > now || !passesWindowLocked(timer.hwnd, filter)) continue;
        // With equal due times the timer that comes first in the list wins.
        if (!chosen || timer.due < chosen->due) chosen = &timer;
      }
    }
    if (chosen) {
      *out = makeMessage(chosen->hwnd, WM_TIMER, chosen->id, reinterpret_cast<LPARAM>(chosen->proc));
      if (remove) {
        // Stays on the timer's schedule instead of counting from retrieval. Due at 100 with period
        // 50 and taken at 120, it is next due at 150; taken at 170, 150 has passed, so it becomes
        // 220 and the missed ticks are dropped.
        chosen->due += chosen->period;
        if (chosen->due <= now) chosen->due = now + chosen->period;
      }
      return true;
    }
  }

  // WM_PAINT last; the flag stays until the window is validated.
  if (passesRange(WM_PAINT, first, last)) {
    std::lock_guard<std::mutex> windows(windowLock());
    for (auto& [value, window] : windowsLocked()) {
      if (window->threadId != queue.threadId || !window->needsPaint || window->destroying) continue;
      if (!passesWindowLocked(window->hwnd, filter)) continue;
      *out = makeMessage(window->hwnd, WM_PAINT, 0, 0);
      return true;
    }
  }
  return false;
}

// Applies the same filters as takeMessage, so a timer the caller would not retrieve does not wake
// it. -1 means no timer limits the wait.
int nextTimerWait(Queue& queue, HWND filter, UINT first, UINT last) {
  if (!passesRange(WM_TIMER, first, last)) return -1;
  std::vector<TimerDue> due;
  {
    std::lock_guard<std::mutex> lock(queue.mutex);
    std::lock_guard<std::mutex> windows(windowLock());
    for (const Timer& timer : queue.timers) {
      if (passesWindowLocked(timer.hwnd, filter))
        due.push_back({timer.due, timerTolerance(timer.period), timer.period});
    }
  }
  if (due.empty()) return -1;
  return pollTimeoutMs(timerWakeTick(std::move(due)) - std::chrono::steady_clock::now());
}

namespace {

// The calling thread's extra descriptors; `inside` keeps a wait run from
// the hook's own dispatch from entering the hook again.
struct ThreadPollHook {
  Win32PollHook hook{};
  bool installed = false;
  bool inside = false;
};
thread_local ThreadPollHook t_pollHook;
thread_local std::chrono::steady_clock::time_point t_connectionQuietAt{};

// A negative value means no limit, so a plain minimum would be wrong: -1 and 30 give 30, and so do
// 50 and 30.
int earlierTimeout(int a, int b) {
  if (a < 0) return b;
  if (b < 0) return a;
  return a < b ? a : b;
}

}  // namespace

bool waitForWake(Queue& queue, int timeoutMs, bool watchBackend) {
  // The order matters below: slot 0 is the wake descriptor, slot 1 the display connection if
  // watched, and the hook's descriptors start at `own`.
  std::vector<pollfd> fds{{queue.wakeFd, POLLIN, 0}};
  const int backend = watchBackend ? backendFd() : -1;
  if (backend >= 0) fds.push_back({backend, POLLIN, 0});
  const size_t own = fds.size();
  ThreadPollHook& hooked = t_pollHook;
  const bool useHook = hooked.installed && !hooked.inside;
  if (useHook) {
    hooked.inside = true;
    int hookTimeout = -1;
    int wanted = 8;
    for (;;) {
      fds.resize(own + static_cast<size_t>(wanted));
      hookTimeout = -1;
      // A result above the room offered asks for a retry: offered 8 and answering 12, it is called
      // again with 12 slots. A negative result counts as none.
      const int got = hooked.hook.prepare(hooked.hook.context, fds.data() + own, wanted, &hookTimeout);
      if (got <= wanted) {
        fds.resize(own + static_cast<size_t>(got < 0 ? 0 : got));
        break;
      }
      wanted = got;
    }
    timeoutMs = earlierTimeout(timeoutMs, hookTimeout);
  }
  int rc = ::poll(fds.data(), fds.size(), timeoutMs);
  if (rc < 0 && errno != EINTR) std::fprintf(stderr, "message queue: poll failed: %s\n", std::strerror(errno));
  // After a failed poll a wake is assumed; the read in drainWake does not block, so a wrong guess
  // costs one call.
  queue.wakeSeen = rc < 0 || (fds[0].revents & POLLIN) != 0;
  // A timeout counts as quiet as well. Any event on the connection, errors included, does not.
  const bool backendQuiet = backend >= 0 && rc >= 0 && fds[1].revents == 0;
  if (backendQuiet) t_connectionQuietAt = std::chrono::steady_clock::now();
  if (useHook) {
    if (rc < 0)
      for (pollfd& fd : fds) fd.revents = 0;
    // Runs after each prepare, even when the poll failed; the events are cleared then, so the hook
    // sees nothing as ready.
    hooked.hook.dispatch(hooked.hook.context, fds.data() + own, static_cast<int>(fds.size() - own));
    hooked.inside = false;
  }
  return backendQuiet;
}

bool connectionJustQuiet() {
  constexpr std::chrono::milliseconds kStillFresh{2};
  return std::chrono::steady_clock::now() - t_connectionQuietAt < kStillFresh;
}

// Posts like PostMessageW but attaches the key states that belong to this input. They become the
// queue's current ones only when takeMessage removes the message, so a slow thread sees the keys
// as they were at that input.
bool postInput(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, std::shared_ptr<const KeyStates> keys) {
  std::shared_ptr<Queue> queue;
  {
    std::lock_guard<std::mutex> lock(windowLock());
    if (auto window = lookupWindowLocked(hwnd)) queue = window->queue;
  }
  if (!queue) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return false;
  }
  {
    std::lock_guard<std::mutex> lock(queue->mutex);
    if (!queue->alive) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return false;
    }
    if (queue->posted.size() >= kPostedLimit) {
      SetLastError(ERROR_NOT_ENOUGH_QUOTA);
      return false;
    }
    PostedMessage posted(makeMessage(hwnd, message, wParam, lParam));
    posted.keys = std::move(keys);
    queue->posted.push_back(std::move(posted));
  }
  queue->wake();
  return true;
}

std::shared_ptr<const KeyStates> retrievedKeyStates() {
  std::shared_ptr<Queue> queue = existingCurrentQueue();
  if (!queue) return nullptr;
  std::lock_guard<std::mutex> lock(queue->mutex);
  return queue->keys;
}

void forgetRetrievedKeyDown(int vk) {
  std::shared_ptr<Queue> queue = existingCurrentQueue();
  if (!queue || vk < 0 || vk >= 256) return;
  std::lock_guard<std::mutex> lock(queue->mutex);
  if (!queue->keys || !((*queue->keys)[static_cast<size_t>(vk)] & 0x80)) return;
  // Changes a copy, because queued messages and earlier callers of retrievedKeyStates() may share
  // the snapshot. Only the down bit is cleared: 0x81 becomes 0x01.
  auto copy = std::make_shared<KeyStates>(*queue->keys);
  (*copy)[static_cast<size_t>(vk)] &= static_cast<unsigned char>(~0x80);
  queue->keys = std::move(copy);
}

// Leaves sends in `incoming` alone; once the window is out of the table, callWindow answers them
// with 0 and their senders go on.
void purgeWindow(Queue& queue, HWND hwnd) {
  std::lock_guard<std::mutex> lock(queue.mutex);
  std::erase_if(queue.posted, [hwnd](const MSG& msg) { return msg.hwnd == hwnd; });
  std::erase_if(queue.timers, [hwnd](const Timer& timer) { return timer.hwnd == hwnd; });
}

}  // namespace win32::detail

// Affects the calling thread only. The struct is copied, but what its context points to must last
// until the hook is replaced or removed with null.
void Win32SetThreadPollHook(const Win32PollHook* hook) {
  auto& hooked = win32::detail::t_pollHook;
  hooked.installed = hook != nullptr;
  hooked.hook = hook ? *hook : Win32PollHook{};
}
