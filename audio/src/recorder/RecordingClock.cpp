/*
 * Turns moments on the steady clock into nanosecond offsets from a recording's start, and ties
 * that start to a local wall time. Closed pauses are subtracted to get the recorded time and added
 * back to date a recorded sample. One mutex guards the start, pauses and end. Reset has to come
 * before another recording's Start, which clears no earlier pauses.
 */
#include "RecordingClock.h"

#include <algorithm>

void CRecordingClock::Reset() {
  std::lock_guard<std::mutex> lock(mutex_);
  running_ = false;
  pauses_.clear();
  pausedNs_ = 0;
  pausedSinceNs_ = -1;
  endedAtNs_ = -1;
}

void CRecordingClock::Start(Clock::time_point common, bool paused) {
  if (common == Clock::time_point{}) return;  // nothing to record
  SYSTEMTIME local{};
  GetLocalTime(&local);
  const auto now = Clock::now();
  FILETIME ticks{};
  SystemTimeToFileTime(&local, &ticks);
  const uint64_t nowTicks = (static_cast<uint64_t>(ticks.dwHighDateTime) << 32) | ticks.dwLowDateTime;
  std::lock_guard<std::mutex> lock(mutex_);
  start_ = common;
  // A FILETIME tick is 100 ns: a start 50 ms before now lies 500000 ticks back.
  startLocalTicks_ = nowTicks - std::chrono::duration_cast<std::chrono::nanoseconds>(now - common).count() / 100;
  pausedSinceNs_ = paused ? 0 : -1;
  endedAtNs_ = -1;
  running_ = true;
}

void CRecordingClock::StartLater(Clock::time_point later) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Pauses and the end are offsets from the old start, so moving it would shift them.
  if (!running_ || later <= start_ || !pauses_.empty() || pausedSinceNs_ >= 0 || endedAtNs_ >= 0) return;
  startLocalTicks_ += std::chrono::duration_cast<std::chrono::nanoseconds>(later - start_).count() / 100;
  start_ = later;
}

void CRecordingClock::EndAt(Clock::time_point at) {
  if (!running_) return;
  std::lock_guard<std::mutex> lock(mutex_);
  if (endedAtNs_ < 0)
    endedAtNs_ = std::max<int64_t>(0, std::chrono::duration_cast<std::chrono::nanoseconds>(at - start_).count());
}

int64_t CRecordingClock::SinceStartNs() const {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - start_).count();
}

void CRecordingClock::FollowPause(bool paused) {
  if (!running_) return;
  std::lock_guard<std::mutex> lock(mutex_);
  // Audio that arrives for the time before the end reopens nothing.
  if (endedAtNs_ >= 0) return;
  // A repeated pause keeps the first one's beginning.
  if (paused && pausedSinceNs_ < 0) pausedSinceNs_ = SinceStartNs();
  if (!paused && pausedSinceNs_ >= 0) {
    const int64_t length = SinceStartNs() - pausedSinceNs_;
    // Stored in recorded time: after a 4 s pause, one begun 20 s from the start falls at 16 s.
    pauses_.push_back({pausedSinceNs_ - pausedNs_, length});
    pausedNs_ += length;
    pausedSinceNs_ = -1;
  }
}

int64_t CRecordingClock::ElapsedMs() const {
  if (!running_) return 0;
  std::lock_guard<std::mutex> lock(mutex_);
  // The open pause goes before the end: paused at 8 s and ended at 12 s, the recording stops
  // counting at 8 s.
  const int64_t until = pausedSinceNs_ >= 0 ? pausedSinceNs_ : endedAtNs_ >= 0 ? endedAtNs_ : SinceStartNs();
  return std::max<int64_t>(0, until - pausedNs_) / 1000000;
}

SYSTEMTIME CRecordingClock::CaptureLocalTime(int64_t recordedNs) const {
  int64_t captureNs = recordedNs;
  uint64_t startTicks = 0;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // A pause right at this position counts, as the sample there is the first after the resume: 10
    // s recorded, with a 4 s pause at 10 s, was captured at 14 s.
    for (const Pause& p : pauses_)
      if (p.recordedAtNs <= recordedNs) captureNs += p.lengthNs;
    // Audio after a pause still open comes after its resume, at the
    // earliest now; a recording that ended in a pause has none.
    if (pausedSinceNs_ >= 0 && endedAtNs_ < 0 && pausedSinceNs_ - pausedNs_ <= recordedNs)
      captureNs += SinceStartNs() - pausedSinceNs_;
    startTicks = startLocalTicks_;
  }
  const uint64_t ticks = startTicks + static_cast<uint64_t>(captureNs / 100);
  FILETIME time{static_cast<DWORD>(ticks & 0xFFFFFFFFu), static_cast<DWORD>(ticks >> 32)};
  SYSTEMTIME local{};
  if (!running_ || !FileTimeToSystemTime(&time, &local)) GetLocalTime(&local);
  return local;
}
