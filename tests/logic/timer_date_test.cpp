// Dates of timer tasks: interval classes, ordering as map keys, locating a
// time, moving by days and to today, and which starts are valid.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "support/logic/fake_timer_clock.h"
#include "logic/TimerDate.h"

namespace {

TEST(TimerDate, CompareClassesEveryPairOfIntervals) {
  struct Case {
    SYSTEMTIME a;
    int64_t aMs;
    SYSTEMTIME b;
    int64_t bMs;
    int expected;
  };
  const Case cases[] = {
      {MakeTime(2026, 1, 1, 10, 0), 60000, MakeTime(2026, 1, 1, 10, 1, 1), 60000, -2},  // wholly before
      {MakeTime(2026, 1, 1, 10, 0), 60000, MakeTime(2026, 1, 1, 10, 1), 60000, -1},     // touching
      {MakeTime(2026, 1, 1, 10, 0), 600000, MakeTime(2026, 1, 1, 10, 1), 60000, 4},     // covers B's end
      {MakeTime(2026, 1, 1, 10, 2), 60000, MakeTime(2026, 1, 1, 10, 0), 60000, 2},      // wholly after
      {MakeTime(2026, 1, 1, 10, 1), 60000, MakeTime(2026, 1, 1, 10, 0), 60000, 1},      // starts at B's end
      {MakeTime(2026, 1, 1, 10, 1), 0, MakeTime(2026, 1, 1, 10, 0), 60000, 3},          // no length, at B's end
  };
  for (const Case& c : cases) {
    CTimerDate a = MakeDate(c.a, c.aMs), b = MakeDate(c.b, c.bMs);
    EXPECT_EQ(a.Compare(b), c.expected) << c.a.wMinute << ":" << c.a.wSecond;
  }
}

TEST(TimerDate, OverlappingOrTouchingDatesAreOneKey) {
  std::map<CTimerDate, int> map;
  map[MakeDate(MakeTime(2026, 1, 1, 10, 0), 60000)] = 1;
  EXPECT_EQ(map.count(MakeDate(MakeTime(2026, 1, 1, 10, 1), 60000)), 1u);
  EXPECT_EQ(map.count(MakeDate(MakeTime(2026, 1, 1, 9, 59), 60000)), 1u);
  EXPECT_EQ(map.count(MakeDate(MakeTime(2026, 1, 1, 10, 1, 1), 60000)), 0u);
  EXPECT_EQ(map.count(MakeDate(MakeTime(2026, 1, 2, 10, 0), 60000)), 0u);
}

TEST(TimerDate, LocateEndAndDays) {
  CTimerDate d = MakeDate(MakeTime(2026, 12, 31, 23, 30), 3600000, true);
  EXPECT_EQ(d.Locate(MakeTime(2026, 12, 31, 23, 29, 59)), 2);
  EXPECT_EQ(d.Locate(MakeTime(2026, 12, 31, 23, 30)), 4);
  EXPECT_EQ(d.Locate(MakeTime(2027, 1, 1, 0, 30)), 4);
  EXPECT_EQ(d.Locate(MakeTime(2027, 1, 1, 0, 30, 1)), -2);
  SYSTEMTIME end = d.GetEndTime();
  EXPECT_EQ(end.wYear, 2027);
  EXPECT_EQ(end.wDay, 1);
  EXPECT_EQ(end.wHour, 0);
  d.AddOneDay();
  EXPECT_EQ(d.start.wYear, 2027);
  EXPECT_EQ(d.start.wMonth, 1);
  EXPECT_EQ(d.start.wDay, 1);
  EXPECT_EQ(d.start.wHour, 23);
}

TEST(TimerDate, MoveToTodayOnlyMovesForward) {
  CTimerDate d = MakeDate(MakeTime(2026, 12, 7, 8, 0), 60000, true);
  d.MoveToToday(MakeTime(2026, 12, 10, 9, 0));
  EXPECT_EQ(d.start.wDay, 10);
  EXPECT_EQ(d.start.wHour, 8);
  CTimerDate later = MakeDate(MakeTime(2026, 12, 12, 8, 0), 60000, true);
  later.MoveToToday(MakeTime(2026, 12, 10, 9, 0));
  EXPECT_EQ(later.start.wDay, 12);
}

TEST(TimerDate, SetAndValid) {
  EXPECT_FALSE(CTimerDate().IsSet());
  CTimerDate onlyDuration;
  onlyDuration.duration = 1;
  EXPECT_TRUE(onlyDuration.IsSet());
  EXPECT_TRUE(MakeDate(MakeTime(2024, 2, 29, 23, 59, 59), 1).IsValid());
  EXPECT_FALSE(MakeDate(MakeTime(2026, 2, 29, 10, 0), 1).IsValid());
  EXPECT_FALSE(MakeDate(MakeTime(2026, 13, 1, 10, 0), 1).IsValid());
  EXPECT_FALSE(MakeDate(MakeTime(2026, 4, 31, 10, 0), 1).IsValid());
  EXPECT_FALSE(MakeDate(MakeTime(2026, 4, 1, 24, 0), 1).IsValid());
  EXPECT_FALSE(MakeDate(MakeTime(0, 0, 0, 0, 0), 1).IsValid());
  EXPECT_FALSE(MakeDate(MakeTime(2026, 4, 1, 10, 0), -1).IsValid());
  // An end past the last time there is would wrap around and order the
  // date before every other.
  EXPECT_TRUE(MakeDate(MakeTime(2026, 4, 1, 10, 0), 100LL * 365 * 86400000).IsValid());
  EXPECT_FALSE(MakeDate(MakeTime(2026, 4, 1, 10, 0), 1000000000000000000LL).IsValid());
  EXPECT_FALSE(MakeDate(MakeTime(2026, 4, 1, 10, 0), INT64_MAX).IsValid());
}

// Local readings as instants in a zone with daylight saving: the hour the
// clock skips counts from the skip's end, the hour it repeats from its
// first reading; in a zone without, every reading is one instant.
TEST(TimerDate, ReadingsAreInstantsInTheZonesRules) {
  struct Case {
    const char* zone;
    SYSTEMTIME local;
    uint64_t instant;  // UTC reading
    bool skipped;
  };
  const Case cases[] = {
      {"Europe/Berlin", MakeTime(2025, 3, 30, 1, 59, 59), TimerUnits(MakeTime(2025, 3, 30, 0, 59, 59)), false},
      {"Europe/Berlin", MakeTime(2025, 3, 30, 2, 0), TimerUnits(MakeTime(2025, 3, 30, 1, 0)), true},
      {"Europe/Berlin", MakeTime(2025, 3, 30, 2, 30), TimerUnits(MakeTime(2025, 3, 30, 1, 0)), true},
      {"Europe/Berlin", MakeTime(2025, 3, 30, 3, 0), TimerUnits(MakeTime(2025, 3, 30, 1, 0)), false},
      {"Europe/Berlin", MakeTime(2025, 10, 26, 2, 30), TimerUnits(MakeTime(2025, 10, 26, 0, 30)), false},
      {"Europe/Berlin", MakeTime(2025, 10, 26, 3, 0), TimerUnits(MakeTime(2025, 10, 26, 2, 0)), false},
      {"Asia/Shanghai", MakeTime(2025, 3, 30, 2, 30), TimerUnits(MakeTime(2025, 3, 29, 18, 30)), false},
  };
  for (const Case& c : cases) {
    ScopedZone zone(c.zone);
    SCOPED_TRACE(std::string(c.zone) + " " + std::to_string(c.local.wMonth) + "-" + std::to_string(c.local.wDay) + " " +
                 std::to_string(c.local.wHour) + ":" + std::to_string(c.local.wMinute));
    bool skipped = !c.skipped;
    EXPECT_EQ(TimerInstantOf(c.local, &skipped), c.instant);
    EXPECT_EQ(skipped, c.skipped);
    if (!c.skipped) {
      const SYSTEMTIME back = TimerLocalOfInstant(c.instant);
      EXPECT_EQ(TimerUnits(back), TimerUnits(c.local));
    }
  }
  ScopedZone berlin("Europe/Berlin");
  // Every reading from 02:10 to 02:30 skipped: over once its start came.
  const CTimerDate inGap = MakeDate(MakeTime(2025, 3, 30, 2, 10), 20 * 60000);
  EXPECT_TRUE(inGap.LiesInSkippedSpan());
  EXPECT_EQ(inGap.LocateInstant(TimerUnits(MakeTime(2025, 3, 30, 0, 59))), 2);
  EXPECT_EQ(inGap.LocateInstant(TimerUnits(MakeTime(2025, 3, 30, 1, 0))), -2);
  // Reaching 03:00, it is shown: it runs from the skip's end for its hour.
  const CTimerDate pastGap = MakeDate(MakeTime(2025, 3, 30, 2, 30), 60 * 60000);
  EXPECT_FALSE(pastGap.LiesInSkippedSpan());
  EXPECT_EQ(pastGap.LocateInstant(TimerUnits(MakeTime(2025, 3, 30, 1, 59))), 4);
  EXPECT_EQ(pastGap.EndInstant(), TimerUnits(MakeTime(2025, 3, 30, 2, 0)));
  // 01:30 for an hour and 03:00 for half of one overlap in real time.
  EXPECT_NE(MakeDate(MakeTime(2025, 3, 30, 1, 30), 60 * 60000).Compare(MakeDate(MakeTime(2025, 3, 30, 3, 0), 1800000)),
            -2);
}

}  // namespace
