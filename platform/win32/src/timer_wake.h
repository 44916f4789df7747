// When a thread with timers wakes. Each wake-up of a thread costs far more
// than the messages it handles, so timers due close together share one: a
// timer may be held up to half its period, and never more than
// kTimerToleranceLimit, past its due time for a timer due after it, and then
// fires on the system tick as every timer does. It keeps its own schedule
// (its next due time is a period after the last one, not after the late
// firing), so it neither drifts nor fires early: two timers of one period
// whose phases lie within that tolerance share their wake-ups for good, save
// on a period where the later's tick would come at or past the earlier's next
// due time.
#pragma once

#include <algorithm>
#include <chrono>
#include <vector>

namespace win32::detail {

constexpr std::chrono::milliseconds kTimerToleranceLimit{10};

// Timers expire on the system clock's tick, 64 times a second, as with
// Windows' default timer resolution: a 10 ms timer fires every 15.6 ms, and
// timers of every thread and process due within one tick wake together.
constexpr std::chrono::microseconds kSystemTick{15625};

// The first tick at or after `t` (ticks count from the clock's epoch).
inline std::chrono::steady_clock::time_point systemTickAtOrAfter(std::chrono::steady_clock::time_point t) {
  using std::chrono::steady_clock;
  const auto tick = std::chrono::duration_cast<steady_clock::duration>(kSystemTick);
  const auto since = t.time_since_epoch();
  auto ticks = since / tick;
  if (since % tick != steady_clock::duration::zero()) ++ticks;
  return steady_clock::time_point(ticks * tick);
}

struct TimerDue {
  std::chrono::steady_clock::time_point due;
  std::chrono::steady_clock::duration tolerance;
  std::chrono::steady_clock::duration period{};  // only timerWakeTick reads it
};

inline std::chrono::steady_clock::duration timerTolerance(std::chrono::steady_clock::duration period) {
  return std::min<std::chrono::steady_clock::duration>(period / 2, kTimerToleranceLimit);
}

// The latest due time that keeps every timer due before it within its
// tolerance; `timers` is not empty.
inline std::chrono::steady_clock::time_point timerWakeTime(std::vector<TimerDue> timers) {
  std::sort(timers.begin(), timers.end(), [](const TimerDue& a, const TimerDue& b) { return a.due < b.due; });
  auto wake = timers.front().due;
  auto limit = wake + timers.front().tolerance;
  for (size_t i = 1; i < timers.size() && timers[i].due <= limit; ++i) {
    wake = timers[i].due;
    limit = std::min(limit, timers[i].due + timers[i].tolerance);
  }
  return wake;
}

// The system tick a thread with these timers wakes on. Timers share a
// wake-up by their own due times (timerWakeTime's rule), and the wake-up then
// comes on the tick, as every timer expires: rounding each due time to its
// tick first would part two timers a few milliseconds apart whenever they
// straddle a tick, since ticks lie further apart than any tolerance. A timer
// is never held to a tick at or past its next due time, where it would lose a
// message (a late timer gives one, not a backlog); the wait counts whole
// milliseconds, so a wake-up can come up to one after its tick, and a tick
// within kWakeSlack of that next due time is past it for this rule.
constexpr std::chrono::milliseconds kWakeSlack{2};

inline std::chrono::steady_clock::time_point timerWakeTick(std::vector<TimerDue> timers) {
  // The tolerance rule holds every timer due by this time for the last of them.
  const auto latest = timerWakeTime(timers);
  std::sort(timers.begin(), timers.end(), [](const TimerDue& a, const TimerDue& b) { return a.due < b.due; });
  auto wake = systemTickAtOrAfter(timers.front().due);
  auto nextDue = timers.front().due + timers.front().period;
  for (size_t i = 1; i < timers.size() && timers[i].due <= latest; ++i) {
    const auto tick = systemTickAtOrAfter(timers[i].due);
    if (tick + kWakeSlack >= nextDue) break;
    wake = tick;
    nextDue = std::min(nextDue, timers[i].due + timers[i].period);
  }
  return wake;
}

}  // namespace win32::detail
