// The date a timer task is filed under: a local wall-clock start, a
// duration and an every-day flag. Dates are ordered by their intervals: one
// is less than another when it ends strictly before the other starts, so
// two dates whose intervals overlap or touch are the same key of a map.
//
// An interval is a span of real time: its start is the instant the local
// zone's rules give the local start (the earlier one of an hour the clock
// repeats, the end of the gap for a time the clock skips), its end that
// instant plus the duration.
#pragma once

#include <cstdint>

#include "win32/types.h"

// 100-ns units of one day and of one millisecond.
inline constexpr uint64_t kTimerDayUnits = 864000000000ULL;
inline constexpr uint64_t kTimerMsUnits = 10000ULL;

struct CTimerDate {
  uint16_t everyday = 0;  // only the low byte counts
  SYSTEMTIME start{};     // local time, used as it is
  int64_t duration = 0;   // milliseconds

  bool IsEveryDay() const { return (everyday & 0xFF) != 0; }
  // False when the duration and all eight start fields are 0.
  bool IsSet() const;
  // A start that names a real calendar date and time of day, and a
  // duration that is not negative and ends at a time that can be named.
  bool IsValid() const;

  // The class of this interval (A) against other (B):
  //   -2 A wholly before B;  4 overlapping, A ends at or after B's end;
  //   -1 overlapping, A ends before B's end;  2 A wholly after B;
  //    1 A starts where B ends and lasts;  3 A has no length, at B's end.
  int Compare(const CTimerDate& other) const;
  // 2 before the start, 4 from start to end (both included), -2 after.
  // A date whose whole span of clock readings the clock skipped (a task
  // inside the hour lost to daylight saving) is never "4": it is over once
  // its start has come.
  int Locate(const SYSTEMTIME& now) const;
  int LocateInstant(uint64_t now) const;

  // The start and end as local readings, with no zone involved.
  uint64_t StartUnits() const;
  uint64_t EndUnits() const;
  // The start and end as instants (TimerInstantOf).
  uint64_t StartInstant() const;
  uint64_t EndInstant() const;
  // The clock never shows a time from the start to the end: both lie in
  // the same skipped span of the local zone.
  bool LiesInSkippedSpan() const;
  SYSTEMTIME GetEndTime() const;
  void AddOneDay();
  // Every-day dates: today's date at the start's time of day becomes the
  // start when it is later than the start. Returns the start.
  SYSTEMTIME MoveToToday(const SYSTEMTIME& now);

  bool operator<(const CTimerDate& other) const { return Compare(other) == -2; }
};

// 100-ns units of a local time (0 when it names no valid time).
uint64_t TimerUnits(const SYSTEMTIME& time);
SYSTEMTIME TimerTimeOfUnits(uint64_t units);

// The instant (100-ns units since 1601 UTC) at which the local zone's clock
// reads `local`: the earlier of two in an hour the clock repeats, and for
// a reading the clock skips, the instant the skip ends (the clock passed
// the reading then). 0 when `local` names no valid time. `skipped`, when
// given, tells whether the clock skipped the reading.
uint64_t TimerInstantOf(const SYSTEMTIME& local, bool* skipped = nullptr);
// The local reading of an instant.
SYSTEMTIME TimerLocalOfInstant(uint64_t instant);
