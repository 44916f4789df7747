// A PulseAudio main loop on a thread of its own, used like libpulse's
// threaded main loop: one recursive lock, held by the loop's thread except
// while it polls, and Wait/Signal for callers waiting on the server.
//
// One thing more: with a gathering time, a loop that finds nothing to do
// lets the server's messages collect until its next beat (one every
// gathering time, on a steady pace) before it looks at its connection
// again. A capture stream's server sends a message for every few
// milliseconds of audio, and each costs the loop a wake-up and several
// system calls; gathered, a tenth of a second of them costs one or two. The
// loop still wakes at once for a request of another thread, and does not
// gather while a caller waits for an answer. At the first moment after each
// beat when it has nothing left to do (without gathering: at every such
// moment), it calls its round listeners: the streams hand on what they
// gathered there.
#pragma once

#include <pulse/mainloop.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace capture_host {

class PulseLoop {
 public:
  explicit PulseLoop(int gatherMs);
  ~PulseLoop();  // stops the thread first
  PulseLoop(const PulseLoop&) = delete;
  PulseLoop& operator=(const PulseLoop&) = delete;

  bool IsValid() const { return loop_ != nullptr; }
  pa_mainloop_api* Api() const;
  bool Start();
  // Ends the loop's thread; called without the lock held.
  void Stop();

  void Lock();
  void Unlock();
  bool InThread() const;
  // With the lock held once: releases it until Signal (or spuriously).
  void Wait();
  // The same, at most until `deadline`; false once it has passed.
  bool WaitUntil(std::chrono::steady_clock::time_point deadline);
  // Wakes every Wait.
  void Signal();

  // `call(arg, false)` runs on the loop's thread, with the lock held, when
  // a round ends (see above); `call(arg, true)` when the connection is
  // lost, before its streams fail: the last chance to hand on what they
  // hold. Both are called with the lock held; a call removed is not made
  // again.
  using RoundCall = void (*)(void* arg, bool last);
  void AddRoundListener(RoundCall call, void* arg);
  void RemoveRoundListener(RoundCall call, void* arg);
  // Ends the last round: the connection is lost. On the loop's thread.
  void EndLastRound() { EndRound(true); }

  // While held (counted), the loop gathers nothing and ends a round as soon
  // as it has handled what came; taking it wakes the loop.
  void HoldEager();
  void ReleaseEager();
  // The gathering time from now on (at least the one it was made with):
  // while every stream on the connection hands its audio on in long runs,
  // the loop need not look more often. A shorter one wakes the loop, so
  // that it takes the new beat at once.
  void SetGatherMs(int gatherMs);

 private:
  static int Poll(struct pollfd* fds, unsigned long count, int timeout, void* self);
  int GatherThenPoll(struct pollfd* fds, unsigned long count, int timeout);
  void EndRound(bool last = false);
  // True once `now` has reached the next beat, which then moves on.
  bool BeatDue(std::chrono::steady_clock::time_point now);
  void Run();

  struct RoundListener {
    RoundCall call;
    void* arg;
  };

  const int leastGatherMs_;
  std::atomic<int> gatherMs_;
  pa_mainloop* loop_ = nullptr;
  std::recursive_mutex mutex_;
  std::condition_variable_any signalled_;
  std::thread thread_;
  std::atomic<std::thread::id> threadId_{};
  std::atomic<int> waiters_{0};
  std::atomic<int> eager_{0};
  std::vector<RoundListener> roundListeners_;         // with the lock held
  std::chrono::steady_clock::time_point nextBeat_{};  // the loop's thread's own
};

}  // namespace capture_host
