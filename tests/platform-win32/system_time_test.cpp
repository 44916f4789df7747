// SYSTEMTIME and FILETIME conversions: civil-date arithmetic from 1601.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "win32/windows.h"

namespace {

// Checks the Win32 time conversions by sending calendar dates through SystemTimeToFileTime and
// back, against tick counts written out by hand. This helper joins the two halves of a FILETIME
// into one 64-bit count of 100 ns ticks, and date() builds the SYSTEMTIME inputs from a zeroed
// struct. The later tests cover refused dates, the shift to local time and agreement with the C
// library's clock.
ULONGLONG ticks(const FILETIME& ft) { return (static_cast<ULONGLONG>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime; }

SYSTEMTIME date(WORD y, WORD mo, WORD d, WORD h = 0, WORD mi = 0, WORD s = 0, WORD ms = 0) {
  SYSTEMTIME st{};
  st.wYear = y;
  st.wMonth = mo;
  st.wDay = d;
  st.wHour = h;
  st.wMinute = mi;
  st.wSecond = s;
  st.wMilliseconds = ms;
  return st;
}

}  // namespace

TEST(SystemTime, KnownDatesAndRoundTrips) {
  struct Case {
    SYSTEMTIME st;
    ULONGLONG ticks;
    // Held apart from st because date() leaves wDayOfWeek at 0: the forward conversion has to
    // ignore that field and the way back has to work it out, with Sunday as 0.
    WORD dayOfWeek;
  };
  // The 1970 row is 134774 days after 1601-01-01, times 864000000000 ticks a day, which gives
  // 116444736000000000.
  const Case cases[] = {
      {date(1601, 1, 1), 0, 1},
      {date(1970, 1, 1), 116444736000000000ULL, 4},
      {date(2024, 2, 29, 23, 59, 59, 999), 133537247999990000ULL, 4},
      {date(2026, 12, 10, 14, 30, 5, 250), 134413866052500000ULL, 4},
  };
  for (const Case& c : cases) {
    FILETIME ft;
    ASSERT_TRUE(SystemTimeToFileTime(&c.st, &ft));
    EXPECT_EQ(ticks(ft), c.ticks) << c.st.wYear;
    SYSTEMTIME back;
    ASSERT_TRUE(FileTimeToSystemTime(&ft, &back));
    EXPECT_EQ(back.wYear, c.st.wYear);
    EXPECT_EQ(back.wMonth, c.st.wMonth);
    EXPECT_EQ(back.wDay, c.st.wDay);
    EXPECT_EQ(back.wHour, c.st.wHour);
    EXPECT_EQ(back.wMinute, c.st.wMinute);
    EXPECT_EQ(back.wSecond, c.st.wSecond);
    EXPECT_EQ(back.wMilliseconds, c.st.wMilliseconds);
    EXPECT_EQ(back.wDayOfWeek, c.dayOfWeek) << c.st.wYear;
  }
}

TEST(SystemTime, ImpossibleDatesAreRefused) {
  // One broken rule each: no leap day in 2023, month 13, April 31, a year before 1601, hour 24 and
  // day 0.
  for (const SYSTEMTIME& st : {date(2023, 2, 29), date(2024, 13, 1), date(2024, 4, 31), date(1600, 12, 31),
                               date(2024, 1, 1, 24), date(2024, 1, 0)}) {
    FILETIME ft{};
    EXPECT_FALSE(SystemTimeToFileTime(&st, &ft)) << st.wYear << "-" << st.wMonth << "-" << st.wDay;
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  }
}

TEST(SystemTime, LocalFileTimeAddsTheZoneOffset) {
  setenv("TZ", "Asia/Shanghai", 1);
  tzset();
  // Shanghai is eight hours ahead of UTC, so 20:00 on the 1st becomes 04:00 on the 2nd and the day
  // has to carry too.
  SYSTEMTIME utc = date(2026, 6, 1, 20, 0, 0);
  FILETIME ft, local;
  ASSERT_TRUE(SystemTimeToFileTime(&utc, &ft));
  ASSERT_TRUE(FileTimeToLocalFileTime(&ft, &local));
  SYSTEMTIME st;
  ASSERT_TRUE(FileTimeToSystemTime(&local, &st));
  EXPECT_EQ(st.wDay, 2);
  EXPECT_EQ(st.wHour, 4);
  unsetenv("TZ");
  tzset();
}

TEST(SystemTime, LocalAndSystemTimeAgreeWithTheCLibrary) {
  SYSTEMTIME local, utc;
  GetLocalTime(&local);
  GetSystemTime(&utc);
  time_t now = time(nullptr);
  struct tm tm;
  gmtime_r(&now, &tm);
  EXPECT_EQ(utc.wYear, tm.tm_year + 1900);
  EXPECT_EQ(utc.wDayOfWeek, tm.tm_wday);
  EXPECT_LT(utc.wMilliseconds, 1000);
  EXPECT_GE(local.wMonth, 1);
  EXPECT_LE(local.wMonth, 12);
}
