// A recording's own clock: it runs from the common start (the moment both
// sources' audio begins), keeps the recording's pauses, and gives the
// recorded time (pauses left out) and the local wall time at which a given
// moment of the recorded audio was captured, to name and date each file by
// when its audio was captured. Safe to use from any thread.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <vector>

#include "win32/windows.h"

class CRecordingClock {
 public:
  using Clock = std::chrono::steady_clock;

  // Stopped, without pauses, until Start.
  void Reset();
  // Runs from `common`, taking the local wall time of that moment, paused
  // from there on with `paused` (a pause asked for before the audio
  // began); a default time point (nothing to record) leaves it stopped.
  void Start(Clock::time_point common, bool paused = false);
  // The recording's end: its recorded time stops here for good, whatever
  // audio still arrives for the time before it. A pause open now stays
  // open; FollowPause changes nothing any more. Only the first call counts.
  void End() { EndAt(Clock::now()); }
  // ... at `at`, a moment passed already (a stop pressed before the
  // recording could begin); at its start at the earliest.
  void EndAt(Clock::time_point at);
  // Moves the start to `later`, where the recording's audio turned out to
  // begin (a stream's first audio captured after it opened); nothing once
  // a pause or the end was counted, or for an earlier moment.
  void StartLater(Clock::time_point later);
  // Stops it (a recording that ended); what it kept is kept until Reset.
  void Stop() { running_ = false; }

  // Opens or closes the open pause to match `paused`; nothing while
  // stopped or after the end.
  void FollowPause(bool paused);
  // The recorded time up to now (or up to the open pause, or the end); 0
  // while stopped.
  int64_t ElapsedMs() const;
  // The local time at which the audio `recordedNs` into the recording was
  // captured: the start plus the recorded audio plus the pauses before it;
  // now while stopped.
  SYSTEMTIME CaptureLocalTime(int64_t recordedNs) const;

 private:
  // Nanoseconds since the start; with the lock held.
  int64_t SinceStartNs() const;

  // Each closed pause by where it falls in the recorded audio and how long
  // it lasted.
  struct Pause {
    int64_t recordedAtNs, lengthNs;
  };

  mutable std::mutex mutex_;
  std::atomic<bool> running_{false};
  Clock::time_point start_;
  uint64_t startLocalTicks_ = 0;  // FILETIME ticks
  std::vector<Pause> pauses_;
  int64_t pausedNs_ = 0;        // the closed pauses' length
  int64_t pausedSinceNs_ = -1;  // when the open pause began; -1 when none
  int64_t endedAtNs_ = -1;      // when the recording ended; -1 while it runs
};
