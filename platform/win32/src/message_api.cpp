// Posting, sending and the message-loop calls.
#include "backend_hooks.h"
#include "message_queue.h"
#include "win32/kernel32.h"
#include "window_table.h"

using namespace win32::detail;

namespace {

// Puts messages into thread queues and takes them out again. Posting adds to the owner's queue and
// returns; sending calls the window procedure directly on the owner's thread, or hands a record to
// that thread and waits for its answer. The retrieving calls first run sends from other threads,
// then look for a message, and GetMessageW and WaitMessage sleep in waitForWake between attempts.
// A window's queue is looked up under windowLock(), which is released before the queue's mutex is
// taken, because takeMessage locks the two in the opposite order.
thread_local DWORD t_lastMessageTime = 0;

HWND anyThreadMessages() { return reinterpret_cast<HWND>(static_cast<LONG_PTR>(-1)); }

bool postTo(const std::shared_ptr<Queue>& queue, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  {
    std::lock_guard<std::mutex> lock(queue->mutex);
    if (!queue->alive) {
      SetLastError(ERROR_INVALID_THREAD_ID);
      return false;
    }
    // Keeps a thread that does not retrieve from growing its queue without bound; the message is
    // dropped and the caller told so.
    if (queue->posted.size() >= kPostedLimit) {
      SetLastError(ERROR_NOT_ENOUGH_QUOTA);
      return false;
    }
    queue->posted.push_back(makeMessage(hwnd, message, wParam, lParam));
  }
  queue->wake();
  return true;
}

// Blocks until the owner thread has handled the message, handling meanwhile
// whatever other threads send to this one, so two threads that send to each
// other cannot deadlock.
LRESULT sendAcrossThreads(const std::shared_ptr<Queue>& target, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  std::shared_ptr<Queue> self = currentQueue();
  auto sent = std::make_shared<SentMessage>();
  sent->hwnd = hwnd;
  sent->message = message;
  sent->wParam = wParam;
  sent->lParam = lParam;
  // complete() stores the answer under this queue's mutex and wakes it, so the answer also reaches
  // a sender asleep in waitForWake.
  sent->sender = self;
  {
    std::lock_guard<std::mutex> lock(target->mutex);
    if (!target->alive) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return 0;
    }
    target->incoming.push_back(sent);
  }
  target->wake();
  for (;;) {
    // Drained before the two checks: a wake that comes later stays in the descriptor and ends the
    // next wait at once, so an answer stored between the check and the wait is not missed.
    self->drainWake();
    handleIncomingSends(*self);
    {
      std::lock_guard<std::mutex> lock(self->mutex);
      // Also reached when the target thread ends first; its QueueHolder completes the record with
      // 0.
      if (sent->done) return sent->result;
    }
    // No time limit, and the display connection is not watched, as this loop does not read it.
    waitForWake(*self, -1, false);
  }
}

// GetMessage and PeekMessage accept null, -1 (thread messages only) or a
// window of the calling thread.
bool validFilter(HWND filter) {
  if (filter == nullptr || filter == anyThreadMessages()) return true;
  auto window = lookupWindow(filter);
  if (window && window->threadId == GetCurrentThreadId()) return true;
  SetLastError(ERROR_INVALID_WINDOW_HANDLE);
  return false;
}

// One attempt without sleeping; false when nothing passes the filter. Sends run before
// takeMessage, so messages their handlers post can be found in the same attempt.
bool retrieve(Queue& queue, LPMSG msg, HWND filter, UINT first, UINT last, bool remove, bool connectionQuiet = false) {
  queue.drainWake();
  pumpBackend(connectionQuiet);
  handleIncomingSends(queue);
  if (!takeMessage(queue, msg, filter, first, last, remove)) return false;
  // Only a removed message sets the time that GetMessageTime reports; a peek that leaves it queued
  // does not.
  if (remove) {
    t_lastMessageTime = msg->time;
    beginMessageTurn();
  }
  return true;
}

}  // namespace

// Goes ahead of everything already posted and skips the kPostedLimit check. Two calls in a row are
// therefore retrieved in reverse order.
bool win32::detail::postNext(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  std::shared_ptr<Queue> queue;
  {
    std::lock_guard<std::mutex> lock(windowLock());
    auto window = lookupWindowLocked(hwnd);
    if (window) queue = window->queue;
  }
  if (!queue) return false;
  {
    std::lock_guard<std::mutex> lock(queue->mutex);
    if (!queue->alive) return false;
    queue->posted.push_front(makeMessage(hwnd, message, wParam, lParam));
  }
  queue->wake();
  return true;
}

BOOL PostMessageW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
  // A null window means a thread message to the caller itself, whose queue is made here if it has
  // none.
  if (hWnd == nullptr) return postTo(currentQueue(), nullptr, Msg, wParam, lParam) ? TRUE : FALSE;
  std::shared_ptr<Queue> queue;
  {
    std::lock_guard<std::mutex> lock(windowLock());
    auto window = lookupWindowLocked(hWnd);
    if (window) queue = window->queue;
  }
  if (!queue) {
    if (isForeignWindow(hWnd)) {
      const Win32DisplayBackend* backend = displayBackend();
      return backend->postForeign ? backend->postForeign(hWnd, Msg, wParam, lParam, backend->context) : FALSE;
    }
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  return postTo(queue, hWnd, Msg, wParam, lParam) ? TRUE : FALSE;
}

// The target must already have a queue, which a thread gets on its first call to currentQueue();
// until then the post fails.
BOOL PostThreadMessageW(DWORD idThread, UINT Msg, WPARAM wParam, LPARAM lParam) {
  std::shared_ptr<Queue> queue = queueOfThread(idThread);
  if (!queue) {
    SetLastError(ERROR_INVALID_THREAD_ID);
    return FALSE;
  }
  return postTo(queue, nullptr, Msg, wParam, lParam) ? TRUE : FALSE;
}

LRESULT SendMessageW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
  std::shared_ptr<Queue> owner;
  DWORD ownerThread = 0;
  {
    std::lock_guard<std::mutex> lock(windowLock());
    auto window = hWnd ? lookupWindowLocked(hWnd) : nullptr;
    if (window) {
      owner = window->queue;
      ownerThread = window->threadId;
    }
  }
  if (!owner) {
    // Another process's window: delivered there, with no answer to wait for.
    if (isForeignWindow(hWnd)) {
      const Win32DisplayBackend* backend = displayBackend();
      if (backend->postForeign) backend->postForeign(hWnd, Msg, wParam, lParam, backend->context);
      return 0;
    }
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  // On the owner's thread the procedure runs at once, ahead of whatever is still posted.
  if (ownerThread == GetCurrentThreadId()) return callWindow(hWnd, Msg, wParam, lParam);
  return sendAcrossThreads(owner, hWnd, Msg, wParam, lParam);
}

// Sets a flag instead of posting, so messages already posted that pass the filter are retrieved
// before WM_QUIT. A second call before then only replaces the exit code.
void PostQuitMessage(int nExitCode) {
  std::shared_ptr<Queue> queue = currentQueue();
  {
    std::lock_guard<std::mutex> lock(queue->mutex);
    queue->quitPending = true;
    queue->quitCode = nExitCode;
  }
  queue->wake();
}

// Bad arguments give -1, which a loop testing only for nonzero would take for a message.
BOOL GetMessageW(LPMSG lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax) {
  if (!lpMsg) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return -1;
  }
  if (!validFilter(hWnd)) return -1;
  std::shared_ptr<Queue> queue = currentQueue();
  // The display connection is read after a wait that found input there;
  // before waiting it need not be, as the wait watches it (and the input
  // reader routes what arrives while the thread is busy).
  bool connectionQuiet = true;
  for (;;) {
    if (retrieve(*queue, lpMsg, hWnd, wMsgFilterMin, wMsgFilterMax, true, connectionQuiet))
      return lpMsg->message == WM_QUIT ? FALSE : TRUE;
    // Sleeps at most until a timer that passes the filter needs serving; the result tells the next
    // attempt whether the display connection had input.
    connectionQuiet = waitForWake(*queue, nextTimerWait(*queue, hWnd, wMsgFilterMin, wMsgFilterMax));
  }
}

BOOL PeekMessageW(LPMSG lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax, UINT wRemoveMsg) {
  if (!lpMsg) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (!validFilter(hWnd)) return FALSE;
  std::shared_ptr<Queue> queue = currentQueue();
  // A loop that peeks right after its wait found the connection quiet (each
  // idle wake-up of a peeking loop) is spared reading it again.
  return retrieve(*queue, lpMsg, hWnd, wMsgFilterMin, wMsgFilterMax, (wRemoveMsg & PM_REMOVE) != 0,
                  connectionJustQuiet())
             ? TRUE
             : FALSE;
}

BOOL WaitMessage() {
  std::shared_ptr<Queue> queue = currentQueue();
  bool connectionQuiet = true;  // as in GetMessageW
  for (;;) {
    queue->drainWake();
    pumpBackend(connectionQuiet);
    // A handled send ends the wait too, though it leaves no message to retrieve, since its handler
    // may have changed what the caller is waiting for.
    if (handleIncomingSends(*queue)) return TRUE;
    MSG msg;
    // Looks without removing; the copy in msg is discarded and the caller retrieves the message
    // itself.
    if (takeMessage(*queue, &msg, nullptr, 0, 0, false)) return TRUE;
    connectionQuiet = waitForWake(*queue, nextTimerWait(*queue, nullptr, 0, 0));
  }
}

BOOL TranslateMessage(const MSG* lpMsg) {
  if (!lpMsg) return FALSE;
  const Win32DisplayBackend* backend = displayBackend();
  if (backend && backend->translate) return backend->translate(lpMsg, backend->context);
  return FALSE;
}

LRESULT DispatchMessageW(const MSG* lpMsg) {
  if (!lpMsg) return 0;
  if (lpMsg->message == WM_TIMER && lpMsg->lParam != 0) {
    // Only a procedure of a timer that still exists is called, so a killed
    // timer's last WM_TIMER and forged lParam values call nothing.
    auto proc = reinterpret_cast<TIMERPROC>(lpMsg->lParam);
    bool known = false;
    if (auto queue = existingCurrentQueue()) {
      std::lock_guard<std::mutex> lock(queue->mutex);
      for (const Timer& timer : queue->timers) {
        if (timer.hwnd == lpMsg->hwnd && timer.id == lpMsg->wParam && timer.proc == proc) known = true;
      }
    }
    // Called after the queue's mutex is released, because the procedure may post to this thread,
    // which locks that mutex again.
    if (known) proc(lpMsg->hwnd, WM_TIMER, lpMsg->wParam, GetTickCount());
    return 0;
  }
  if (!lpMsg->hwnd) return 0;
  auto window = lookupWindow(lpMsg->hwnd);
  if (!window) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  // A window's procedure runs only on the thread that owns it, so a message copied to another
  // thread is refused.
  if (window->threadId != GetCurrentThreadId()) {
    SetLastError(ERROR_ACCESS_DENIED);
    return 0;
  }
  return callWindow(lpMsg->hwnd, lpMsg->message, lpMsg->wParam, lpMsg->lParam);
}

DWORD GetMessageTime() { return t_lastMessageTime; }

BOOL InSendMessage() { return inForeignSend() ? TRUE : FALSE; }
