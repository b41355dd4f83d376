// Calendar times and FILETIME counts, both ways: the save files store local
// times as counts and the save window shows them as calendar fields.
#include <gtest/gtest.h>

#include "platform/posix/Clock.h"

namespace {

TEST(FileTime, CalendarFieldsRoundTrip) {
  struct Case {
    SystemTime t;  // year, month, day of the week, day, time
    u64 count;     // 0 when only the round trip is checked
  } cases[] = {
      {{1601, 1, 1, 1, 0, 0, 0, 0}, 0},                      // the epoch, a Monday
      {{1970, 1, 4, 1, 0, 0, 0, 0}, 116444736000000000ull},  // the Unix epoch, a Thursday
      {{2000, 2, 2, 29, 23, 59, 59, 999}, 0},                // a leap day of a century's year
      {{2026, 12, 2, 15, 10, 30, 5, 250}, 0},                // a Tuesday
      {{2100, 3, 1, 1, 12, 0, 0, 0}, 0},                     // after a century without a leap day
  };
  for (const Case& c : cases) {
    const u64 count = plat::SystemTimeToFileTime(c.t);
    if (c.count) {
      EXPECT_EQ(count, c.count);
    }
    SystemTime back{};
    ASSERT_TRUE(plat::FileTimeToSystemTime(count, &back)) << c.t.year;
    EXPECT_EQ(back, c.t) << c.t.year << "-" << c.t.month << "-" << c.t.day;
  }
  // Below the millisecond the count is cut, not rounded.
  SystemTime t{};
  ASSERT_TRUE(plat::FileTimeToSystemTime(9999, &t));
  EXPECT_EQ(t.milliseconds, 0u);
  EXPECT_EQ(t.year, 1601u);
}

TEST(FileTime, RefusesCountsWithTheTopBitSet) {
  SystemTime t{1, 2, 3, 4, 5, 6, 7, 8};
  const SystemTime before = t;
  EXPECT_FALSE(plat::FileTimeToSystemTime(0x8000000000000000ull, &t));
  EXPECT_EQ(t, before);
  EXPECT_FALSE(plat::FileTimeToSystemTime(0, nullptr));
}

}  // namespace
