/*
 * Turns local calendar readings into UTC instants and back, and places timed spans against each
 * other or a moment. Two scales run side by side, both in 100 ns steps since 1601: units taken
 * straight from the reading, with no time zone, and instants, which go through the zone's offset.
 * Calendar arithmetic uses the first, ordering and elapsed time the second. A conversion to either
 * that fails gives 0.
 */
#include "logic/TimerDate.h"

#include <time.h>

#include <cerrno>
#include <cstdint>
#include <initializer_list>

#include "base/LocalClock.h"
#include "win32/kernel32.h"

namespace {

constexpr int64_t kUnitsPerSecond = 10000000;
// Seconds from 1601-01-01 to 1970-01-01.
constexpr int64_t kUnixEpochSeconds = 11644473600LL;

uint64_t UnitsOfUnix(time_t t, int milliseconds) {
  return static_cast<uint64_t>((static_cast<int64_t>(t) + kUnixEpochSeconds) * kUnitsPerSecond +
                               static_cast<int64_t>(milliseconds) * static_cast<int64_t>(kTimerMsUnits));
}

struct tm TmOf(const SYSTEMTIME& local, int isdst) {
  struct tm tm {};
  tm.tm_year = local.wYear - 1900;
  tm.tm_mon = local.wMonth - 1;
  tm.tm_mday = local.wDay;
  tm.tm_hour = local.wHour;
  tm.tm_min = local.wMinute;
  tm.tm_sec = local.wSecond;
  tm.tm_isdst = isdst;
  return tm;
}

bool SameReading(const struct tm& tm, const SYSTEMTIME& local) {
  return tm.tm_year == local.wYear - 1900 && tm.tm_mon == local.wMonth - 1 && tm.tm_mday == local.wDay &&
         tm.tm_hour == local.wHour && tm.tm_min == local.wMinute && tm.tm_sec == local.wSecond;
}

// mktime, false when it fails; `tm` then holds the reading of the result.
bool MakeInstant(struct tm& tm, time_t* out) {
  // -1 is also the valid second before 1970, so only errno, cleared first, tells it from a
  // failure.
  errno = 0;
  const time_t t = mktime(&tm);
  if (t == static_cast<time_t>(-1) && errno != 0) return false;
  *out = t;
  return true;
}

long OffsetAt(time_t t) {
  struct tm tm {};
  localtime_r(&t, &tm);
  return tm.tm_gmtoff;
}

}  // namespace

uint64_t TimerInstantOf(const SYSTEMTIME& local, bool* skipped) {
  if (skipped) *skipped = false;
  const uint64_t reading = TimerUnits(local);
  if (reading == 0) return 0;
  // Both readings of an hour the clock repeats are real; the first counts.
  bool found = false;
  time_t best = 0;
  // mktime rewrites tm when the isdst guess does not fit the date, usually by an hour, and
  // SameReading then rejects that guess. In a repeated hour both guesses survive.
  for (int isdst : {0, 1}) {
    struct tm tm = TmOf(local, isdst);
    time_t t;
    if (MakeInstant(tm, &t) && SameReading(tm, local) && (!found || t < best)) {
      best = t;
      found = true;
    }
  }
  if (found) return UnitsOfUnix(best, local.wMilliseconds);
  // A skipped reading: taken with the offset before the skip, it lands as
  // far past the skip's end as the reading lies past its start. The end is
  // where the offset changes, within that distance before.
  struct tm tm = TmOf(local, -1);
  time_t after;
  if (!MakeInstant(tm, &after)) return 0;
  SYSTEMTIME shown{};
  shown.wYear = static_cast<WORD>(tm.tm_year + 1900);
  shown.wMonth = static_cast<WORD>(tm.tm_mon + 1);
  shown.wDay = static_cast<WORD>(tm.tm_mday);
  shown.wHour = static_cast<WORD>(tm.tm_hour);
  shown.wMinute = static_cast<WORD>(tm.tm_min);
  shown.wSecond = static_cast<WORD>(tm.tm_sec);
  const uint64_t shownUnits = TimerUnits(shown);
  const uint64_t wholeReading = reading - local.wMilliseconds * kTimerMsUnits;
  if (shownUnits <= wholeReading) return 0;
  // With clocks going from 02:00 to 03:00 and 02:30 resolved as 03:30, the distance is one hour
  // and the search runs between 01:30 and 03:30. It ends at 03:00, the same instant that 02:10
  // gives.
  time_t before = after - static_cast<time_t>((shownUnits - wholeReading) / kUnitsPerSecond);
  const long offsetAfter = OffsetAt(after);
  if (OffsetAt(before) == offsetAfter) return 0;
  // Throughout, after has the new offset and before does not, so the loop ends with after on the
  // first second of the new offset.
  while (after - before > 1) {
    const time_t middle = before + (after - before) / 2;
    (OffsetAt(middle) == offsetAfter ? after : before) = middle;
  }
  if (skipped) *skipped = true;
  return UnitsOfUnix(after, 0);
}

SYSTEMTIME TimerLocalOfInstant(uint64_t instant) {
  const time_t t = static_cast<time_t>(static_cast<int64_t>(instant / kUnitsPerSecond) - kUnixEpochSeconds);
  struct tm tm {};
  localtime_r(&t, &tm);
  return SystemTimeFromTm(tm, static_cast<unsigned int>(instant % kUnitsPerSecond / kTimerMsUnits));
}

uint64_t TimerUnits(const SYSTEMTIME& time) {
  FILETIME ft{};
  if (!SystemTimeToFileTime(&time, &ft)) return 0;
  return (static_cast<uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
}

SYSTEMTIME TimerTimeOfUnits(uint64_t units) {
  FILETIME ft{static_cast<DWORD>(units & 0xFFFFFFFFu), static_cast<DWORD>(units >> 32)};
  SYSTEMTIME time{};
  FileTimeToSystemTime(&ft, &time);
  return time;
}

bool CTimerDate::IsSet() const {
  const SYSTEMTIME& s = start;
  return duration != 0 || s.wYear || s.wMonth || s.wDayOfWeek || s.wDay || s.wHour || s.wMinute || s.wSecond ||
         s.wMilliseconds;
}

bool CTimerDate::IsValid() const {
  if (duration < 0 || start.wHour > 23 || start.wMinute > 59 || start.wSecond > 59 || start.wMilliseconds > 999)
    return false;
  if (start.wYear < 1601 || start.wMonth < 1 || start.wMonth > 12 || start.wDay < 1) return false;
  static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  int y = start.wYear;
  bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  int days = kDays[start.wMonth - 1] + (start.wMonth == 2 && leap ? 1 : 0);
  if (start.wDay > days) return false;
  // The end must be a time too: one past it would wrap around and put the
  // date before every other in the maps.
  uint64_t startUnits = StartUnits();
  constexpr uint64_t kLastUnits = static_cast<uint64_t>(INT64_MAX);
  // Dividing the room left, instead of multiplying the duration, keeps the check itself from
  // overflowing.
  return startUnits != 0 && static_cast<uint64_t>(duration) <= (kLastUnits - startUnits) / kTimerMsUnits;
}

uint64_t CTimerDate::StartUnits() const { return TimerUnits(start); }

uint64_t CTimerDate::EndUnits() const { return StartUnits() + static_cast<uint64_t>(duration) * kTimerMsUnits; }

uint64_t CTimerDate::StartInstant() const { return TimerInstantOf(start); }

// The length is real elapsed time here, unlike in EndUnits: one hour from 01:30 across a skip from
// 02:00 to 03:00 ends at 03:30, while EndUnits reads 02:30.
uint64_t CTimerDate::EndInstant() const { return StartInstant() + static_cast<uint64_t>(duration) * kTimerMsUnits; }

// Readings skipped by the same change all map to its end, so equal instants mean that start and
// end fall in one gap, as 02:10 to 02:40 would.
bool CTimerDate::LiesInSkippedSpan() const {
  bool startSkipped = false, endSkipped = false;
  const uint64_t from = TimerInstantOf(start, &startSkipped);
  if (!startSkipped) return false;
  const uint64_t to = TimerInstantOf(TimerTimeOfUnits(EndUnits()), &endSkipped);
  return endSkipped && from == to;
}

// Against 11:00-12:00, a span of 09:00-10:00 gives -2, 10:00-11:00 gives -1 since touching ends
// count as meeting, 12:00-13:00 gives 1 and 13:00-14:00 gives 2. An equal span gives 4, and a
// zero-length one at 12:00 gives 3.
int CTimerDate::Compare(const CTimerDate& other) const {
  uint64_t as = StartInstant(), ae = EndInstant(), bs = other.StartInstant(), be = other.EndInstant();
  if (as < be) {
    if (ae < bs) return -2;
    return ae >= be ? 4 : -1;
  }
  if (as < bs || as > be) return 2;
  return ae > be ? 1 : 3;
}

int CTimerDate::Locate(const SYSTEMTIME& now) const { return LocateInstant(TimerInstantOf(now)); }

// 2 means still ahead, 4 inside with both ends included, -2 past. A span wholly within a gap goes
// from 2 straight to -2, so it never counts as current.
int CTimerDate::LocateInstant(uint64_t now) const {
  if (now < StartInstant()) return 2;
  if (!LiesInSkippedSpan() && now <= EndInstant()) return 4;
  return -2;
}

SYSTEMTIME CTimerDate::GetEndTime() const { return TimerTimeOfUnits(EndUnits()); }

// Added to the reading, not the instant, so 07:00 stays 07:00 across a change of offset.
void CTimerDate::AddOneDay() { start = TimerTimeOfUnits(StartUnits() + kTimerDayUnits); }

SYSTEMTIME CTimerDate::MoveToToday(const SYSTEMTIME& now) {
  SYSTEMTIME today = now;
  today.wHour = start.wHour;
  today.wMinute = start.wMinute;
  today.wSecond = start.wSecond;
  today.wMilliseconds = start.wMilliseconds;
  uint64_t units = TimerUnits(today);
  // Moves forward only: a start dated later than today stays as it is. The result may already have
  // passed, as when a 07:00 start is moved at 09:00.
  if (units > StartUnits()) start = TimerTimeOfUnits(units);
  return start;
}
