#include "PulseLoop.h"

#include <poll.h>
#include <pthread.h>
#include <signal.h>

#include <algorithm>

namespace capture_host {

PulseLoop::PulseLoop(int gatherMs) : leastGatherMs_(gatherMs), gatherMs_(gatherMs), loop_(pa_mainloop_new()) {
  if (loop_) pa_mainloop_set_poll_func(loop_, &PulseLoop::Poll, this);
}

PulseLoop::~PulseLoop() {
  Stop();
  if (loop_) pa_mainloop_free(loop_);
}

pa_mainloop_api* PulseLoop::Api() const { return loop_ ? pa_mainloop_get_api(loop_) : nullptr; }

bool PulseLoop::Start() {
  if (!loop_ || thread_.joinable()) return false;
  thread_ = std::thread(&PulseLoop::Run, this);
  return true;
}

void PulseLoop::Stop() {
  if (!thread_.joinable()) return;
  {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    pa_mainloop_quit(loop_, 0);  // wakes the loop
  }
  thread_.join();
  threadId_ = std::thread::id();
}

void PulseLoop::Lock() { mutex_.lock(); }

void PulseLoop::Unlock() { mutex_.unlock(); }

bool PulseLoop::InThread() const { return threadId_.load() == std::this_thread::get_id(); }

void PulseLoop::Wait() {
  // The answer is awaited now: the loop must look at its connection at
  // once, not after a gathering time.
  ++waiters_;
  pa_mainloop_wakeup(loop_);
  signalled_.wait(mutex_);
  --waiters_;
}

bool PulseLoop::WaitUntil(std::chrono::steady_clock::time_point deadline) {
  ++waiters_;
  pa_mainloop_wakeup(loop_);
  const bool signalled = signalled_.wait_until(mutex_, deadline) == std::cv_status::no_timeout;
  --waiters_;
  return signalled || std::chrono::steady_clock::now() < deadline;
}

void PulseLoop::Signal() { signalled_.notify_all(); }

void PulseLoop::AddRoundListener(RoundCall call, void* arg) { roundListeners_.push_back({call, arg}); }

void PulseLoop::RemoveRoundListener(RoundCall call, void* arg) {
  roundListeners_.erase(std::remove_if(roundListeners_.begin(), roundListeners_.end(),
                                       [&](const RoundListener& l) { return l.call == call && l.arg == arg; }),
                        roundListeners_.end());
}

void PulseLoop::HoldEager() {
  ++eager_;
  pa_mainloop_wakeup(loop_);
}

void PulseLoop::ReleaseEager() { --eager_; }

void PulseLoop::SetGatherMs(int gatherMs) {
  const int ms = leastGatherMs_ > 0 ? std::max(gatherMs, leastGatherMs_) : leastGatherMs_;
  const int was = gatherMs_.exchange(ms);
  if (ms < was && loop_) pa_mainloop_wakeup(loop_);
}

void PulseLoop::EndRound(bool last) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  // By index: a call may remove its own listener.
  for (size_t i = 0; i < roundListeners_.size(); ++i) roundListeners_[i].call(roundListeners_[i].arg, last);
}

bool PulseLoop::BeatDue(std::chrono::steady_clock::time_point now) {
  if (now < nextBeat_) return false;
  // A beat missed by less than a beat (a round that ran long) keeps the
  // pace; after a longer stall (nothing to capture, a loaded machine) the
  // pace starts again from now.
  const auto beat = std::chrono::milliseconds(gatherMs_.load());
  nextBeat_ = now - nextBeat_ < beat ? nextBeat_ + beat : now + beat;
  return true;
}

void PulseLoop::Run() {
  // Named, so that a profile or the bench tells the threads of a recording
  // apart.
  pthread_setname_np(pthread_self(), "qv pulse loop");
  // Signals go to the process's other threads, as with libpulse's loop.
  sigset_t all;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, nullptr);
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  threadId_ = std::this_thread::get_id();
  int result = 0;
  pa_mainloop_run(loop_, &result);
}

int PulseLoop::Poll(struct pollfd* fds, unsigned long count, int timeout, void* self) {
  auto* me = static_cast<PulseLoop*>(self);
  me->mutex_.unlock();
  const int ready = me->GatherThenPoll(fds, count, timeout);
  me->mutex_.lock();
  return ready;
}

int PulseLoop::GatherThenPoll(struct pollfd* fds, unsigned long count, int timeout) {
  if (timeout == 0) return ::poll(fds, count, 0);
  // Whatever is ready now is handled now: gathering only ever delays
  // going to sleep, and a round ends only when nothing is left.
  const int ready = ::poll(fds, count, 0);
  if (ready != 0) return ready;
  if (gatherMs_.load() <= 0 || count <= 1 || waiters_.load() > 0 || eager_.load() > 0) {
    EndRound();
    return ::poll(fds, count, timeout);
  }
  // Gathering, a round ends once a beat: at the first moment with nothing
  // left to do after the beat, when what the server sent up to it is in.
  const auto now = std::chrono::steady_clock::now();
  if (BeatDue(now)) EndRound();
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(nextBeat_ - now).count();
  const int gather = static_cast<int>(std::max<decltype(left)>(1, left));
  // On a beat longer than the one the loop was made with, a timer due
  // within the gathering time (a stream's question to the server) ends it
  // without the loop looking at the connection first: the timer is nearly
  // always due before such a beat, and the server's messages would
  // otherwise wake the loop each time.
  if (timeout >= 0 && timeout <= gather && gatherMs_.load() > leastGatherMs_) {
    ::poll(fds, 1, timeout);
    return ::poll(fds, count, 0);
  }
  if (timeout < 0 || timeout > gather) {
    // The loop's own wake-up pipe comes first among its descriptors: a
    // request from another thread ends the gathering at once. (Were it
    // not first, requests would wait the gathering time at worst.)
    const int woken = ::poll(fds, 1, gather);
    if (woken != 0) return ::poll(fds, count, 0);
    if (timeout > 0) timeout -= gather;
  }
  return ::poll(fds, count, timeout);
}

}  // namespace capture_host
