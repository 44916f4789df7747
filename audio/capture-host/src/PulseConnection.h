// One connection to the PulseAudio server, driven by a main loop on a thread
// of its own (PulseLoop).
// Both the capture host and the endpoint watcher own one. Calls that wait
// for the server must come from outside the loop's thread; code running on
// the loop's thread (stream and subscription callbacks) only reads what it
// is handed and queues further requests without waiting.
#pragma once

#include <pulse/pulseaudio.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "PulseLoop.h"

namespace capture_host {

class PulseConnection {
 public:
  using Clock = std::chrono::steady_clock;

  // The longest a caller waits for the server: to take the connection, or
  // to answer one request. A server that takes longer is stopped or hung
  // (a debugger, SIGSTOP, a machine that swaps): its connection is not
  // waited on again until the server has answered, so that no caller (a
  // recording's start, the device list of a window) waits on it twice.
  static constexpr std::chrono::milliseconds kAnswerWithin{5000};

  // `gatherMs`: how long the loop lets the server's messages collect when
  // it has nothing to do (0: it never waits to look).
  explicit PulseConnection(int gatherMs = 0);
  // Never waits for the server: the streams and requests still open on
  // the connection end with it, unanswered.
  ~PulseConnection();
  PulseConnection(const PulseConnection&) = delete;
  PulseConnection& operator=(const PulseConnection&) = delete;

  // Connects to the server that PULSE_SERVER (or the client configuration)
  // names, never spawning one. False, with the reason in `error`, when no
  // server answers within kAnswerWithin; such a connection goes on
  // connecting, and counts as silent until it is taken (Silent, AwaitAnswer).
  bool Connect(const char* clientName, std::string& error);

  PulseLoop* Loop() const { return loop_.get(); }
  pa_context* Context() const { return context_; }
  // Connected, and its server not silent.
  bool IsUsable() const;
  // The server has left a question unanswered for kAnswerWithin and has
  // not answered since (the connection still stands).
  bool Silent() const;
  // A question to the server is unanswered (for any time) and the
  // connection still stands: it may be silent.
  bool Suspected() const;
  // The server has not been heard from since `since` though asked: it is
  // asked once more now, without waiting (the loop locked). Until it
  // answers it counts as silent from kAnswerWithin after `since`.
  void SuspectSilence(Clock::time_point since);
  // Waits for a suspected server's answer, no longer than kAnswerWithin
  // after it was last heard from (so at once once that has passed); true
  // when the connection is usable. The loop must not be locked.
  bool AwaitAnswer();
  // How long ago the server was last heard from, for a suspected one (0
  // otherwise).
  std::chrono::milliseconds QuietFor() const;

  // Waits, with the loop locked, until `op` has finished; takes over the
  // caller's reference. False when `op` is null, was cancelled because the
  // connection broke, or the server did not answer it within kAnswerWithin
  // (at once when the server is silent already): it is cancelled then, so
  // that its answer, should it come, calls nothing back.
  bool Wait(pa_operation* op);
  // The same for a state that the server's answer brings (`done`, looked
  // at with the loop locked, after each signal of the loop): true once it
  // holds, false when the server did not bring it within kAnswerWithin.
  bool WaitFor(const std::function<bool()>& done);

  // The server's last error as text.
  std::string LastError() const;

  // Locks the loop for the scope; does nothing on the loop's own thread,
  // where callbacks already run with the lock held.
  class Lock {
   public:
    explicit Lock(const PulseConnection& c);
    ~Lock();
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;

   private:
    PulseLoop* loop_;
  };

 private:
  static void OnContextState(pa_context* c, void* self);
  static void OnConnectTimeout(pa_mainloop_api*, pa_time_event*, const struct timeval*, void* self);
  static void OnProbeAnswer(pa_context*, const pa_server_info*, void* self);
  // The server answered: it is not silent (any more). The loop locked.
  void Heard();
  bool Standing() const;

  std::unique_ptr<PulseLoop> loop_;
  pa_context* context_ = nullptr;
  bool timedOut_ = false;
  bool wasReady_ = false;
  // Since when the server has not been heard from though asked (steady
  // clock nanoseconds; 0: it answers). Read without the loop's lock.
  std::atomic<int64_t> quietSinceNs_{0};
  bool probing_ = false;        // a question of SuspectSilence is out; the loop locked
  bool silenceLogged_ = false;  // the loop locked
};

}  // namespace capture_host
