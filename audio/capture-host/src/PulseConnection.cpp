#include "PulseConnection.h"

#include <pulse/rtclock.h>

#include <algorithm>

#include "HostLog.h"
#include "StreamAnswers.h"

namespace capture_host {

namespace {
// A server that accepts the socket but never answers must not hang the
// caller (the device server's task thread waits on us without a limit).
constexpr pa_usec_t kConnectTimeout =
    static_cast<pa_usec_t>(std::chrono::microseconds(PulseConnection::kAnswerWithin).count());

void SignalLoop(pa_operation*, void* loop) { static_cast<PulseLoop*>(loop)->Signal(); }

int64_t Ns(PulseConnection::Clock::time_point t) {
  // Never 0, which stands for "not quiet".
  return std::max<int64_t>(1, std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count());
}

PulseConnection::Clock::time_point At(int64_t ns) {
  return PulseConnection::Clock::time_point(
      std::chrono::duration_cast<PulseConnection::Clock::duration>(std::chrono::nanoseconds(ns)));
}

long long Ms(PulseConnection::Clock::duration d) {
  return static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(d).count());
}
}  // namespace

PulseConnection::PulseConnection(int gatherMs) : loop_(std::make_unique<PulseLoop>(gatherMs)) {}

PulseConnection::Lock::Lock(const PulseConnection& c) : loop_(c.loop_.get()) {
  if (loop_ && loop_->InThread()) loop_ = nullptr;
  if (loop_) loop_->Lock();
}

PulseConnection::Lock::~Lock() {
  if (loop_) loop_->Unlock();
}

void PulseConnection::OnContextState(pa_context* c, void* self) {
  auto* me = static_cast<PulseConnection*>(self);
  pa_context_state_t st = pa_context_get_state(c);
  if (st == PA_CONTEXT_READY) {
    me->wasReady_ = true;
    me->Heard();
  }
  if (st == PA_CONTEXT_FAILED && me->wasReady_) {
    HostLog("lost the PulseAudio server: %s", pa_strerror(pa_context_errno(c)));
    // The streams are still readable here, and fail only after this call:
    // what they hold was captured and is handed on.
    me->loop_->EndLastRound();
  }
  me->loop_->Signal();
}

void PulseConnection::OnConnectTimeout(pa_mainloop_api* api, pa_time_event* e, const struct timeval*, void* self) {
  auto* me = static_cast<PulseConnection*>(self);
  me->timedOut_ = true;
  api->time_free(e);
  me->loop_->Signal();
}

bool PulseConnection::Connect(const char* clientName, std::string& error) {
  if (!loop_->IsValid()) {
    error = "cannot create the PulseAudio main loop";
    return false;
  }
  context_ = pa_context_new(loop_->Api(), clientName);
  if (!context_) {
    error = "cannot create a PulseAudio context";
    return false;
  }
  pa_context_set_state_callback(context_, OnContextState, this);
  if (pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
    error = LastError();
    return false;
  }
  if (!loop_->Start()) {
    error = "cannot start the PulseAudio main loop thread";
    return false;
  }
  Lock lock(*this);
  const Clock::time_point asked = Clock::now();
  pa_time_event* timer = pa_context_rttime_new(context_, pa_rtclock_now() + kConnectTimeout, OnConnectTimeout, this);
  for (;;) {
    pa_context_state_t st = pa_context_get_state(context_);
    if (st == PA_CONTEXT_READY) break;
    if (!PA_CONTEXT_IS_GOOD(st)) {
      error = LastError();
      break;
    }
    if (timedOut_) {
      error = "the PulseAudio server did not answer";
      // It goes on connecting: taken once it answers (AwaitAnswer), it is
      // silent until then.
      quietSinceNs_ = Ns(asked);
      silenceLogged_ = true;
      break;
    }
    loop_->Wait();
  }
  // A timer that fired has freed itself.
  if (timer && !timedOut_) loop_->Api()->time_free(timer);
  return pa_context_get_state(context_) == PA_CONTEXT_READY;
}

bool PulseConnection::Standing() const { return context_ && PA_CONTEXT_IS_GOOD(pa_context_get_state(context_)); }

bool PulseConnection::IsUsable() const {
  return context_ && pa_context_get_state(context_) == PA_CONTEXT_READY && !Silent();
}

bool PulseConnection::Suspected() const { return quietSinceNs_.load() != 0 && Standing(); }

bool PulseConnection::Silent() const {
  const int64_t since = quietSinceNs_.load();
  return since != 0 && Clock::now() - At(since) >= kAnswerWithin && Standing();
}

std::chrono::milliseconds PulseConnection::QuietFor() const {
  const int64_t since = quietSinceNs_.load();
  if (since == 0) return std::chrono::milliseconds(0);
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - At(since));
}

void PulseConnection::Heard() {
  const int64_t since = quietSinceNs_.exchange(0);
  probing_ = false;
  if (since != 0 && silenceLogged_)
    HostLog("the PulseAudio server answers again, %lld ms after it was last heard from", Ms(Clock::now() - At(since)));
  silenceLogged_ = false;
  loop_->Signal();
}

void PulseConnection::OnProbeAnswer(pa_context*, const pa_server_info*, void* self) {
  static_cast<PulseConnection*>(self)->Heard();
}

void PulseConnection::SuspectSilence(Clock::time_point since) {
  const int64_t ns = Ns(since);
  int64_t was = quietSinceNs_.load();
  while ((was == 0 || ns < was) && !quietSinceNs_.compare_exchange_weak(was, ns)) {
  }
  if (probing_ || !context_ || pa_context_get_state(context_) != PA_CONTEXT_READY) return;
  // Any answer will do; this one asks the server for nothing it must look
  // up. Disconnecting cancels it: nothing is called back after that.
  if (pa_operation* op = pa_context_get_server_info(context_, OnProbeAnswer, this)) {
    probing_ = true;
    pa_operation_unref(op);
  }
}

bool PulseConnection::AwaitAnswer() {
  Lock lock(*this);
  const int64_t since = quietSinceNs_.load();
  if (since != 0) {
    const Clock::time_point deadline = At(since) + kAnswerWithin;
    while (quietSinceNs_.load() != 0 && Standing() && loop_->WaitUntil(deadline)) {
    }
  }
  return IsUsable();
}

bool PulseConnection::WaitFor(const std::function<bool()>& done) {
  const Clock::time_point asked = Clock::now();
  // From when it was last heard from, for a server that may be silent: a
  // silent one is not waited for at all.
  Clock::time_point deadline = asked + kAnswerWithin;
  if (const int64_t since = quietSinceNs_.load()) deadline = std::min(deadline, At(since) + kAnswerWithin);
  while (!done() && loop_->WaitUntil(deadline)) {
  }
  if (done()) return true;
  SuspectSilence(asked);
  if (!silenceLogged_) {
    silenceLogged_ = true;
    HostLog(
        "the PulseAudio server has not answered for %lld ms: nothing more is waited for on its connection until "
        "it answers",
        Ms(Clock::now() - At(quietSinceNs_.load())));
  }
  return false;
}

bool PulseConnection::Wait(pa_operation* op) {
  if (!op) return false;
  pa_operation_set_state_callback(op, SignalLoop, loop_.get());
  const bool answered = WaitFor([op] { return pa_operation_get_state(op) != PA_OPERATION_RUNNING; });
  // Unanswered in time: whoever its answer was for (a caller's local
  // variables) has gone by the time it comes, and a cancelled operation
  // calls nothing back. The request itself stays with the server, which
  // carries it out when it goes on.
  if (!answered) pa_operation_cancel(op);
  const bool done = pa_operation_get_state(op) == PA_OPERATION_DONE;
  if (done) Heard();
  pa_operation_set_state_callback(op, nullptr, nullptr);
  pa_operation_unref(op);
  return done;
}

std::string PulseConnection::LastError() const {
  if (!context_) return "no PulseAudio context";
  return pa_strerror(pa_context_errno(context_));
}

PulseConnection::~PulseConnection() {
  {
    Lock lock(*this);
    if (context_) {
      pa_context_set_state_callback(context_, nullptr, nullptr);
      pa_context_disconnect(context_);
      // Disconnected, it answers nothing more: what waits for its answers
      // goes with it.
      ForgetQuestionsOn(context_);
      pa_context_unref(context_);
      context_ = nullptr;
    }
  }
  loop_->Stop();
}

}  // namespace capture_host
