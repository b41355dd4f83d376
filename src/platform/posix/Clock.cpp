/*
 * Reads the POSIX clocks for the real clock and converts calendar times to and from FILETIME
 * counts by integer arithmetic alone. GetClock picks the installed clock, or the one real clock
 * while the pointer is null, so SetClock takes effect with the next call. Both conversions count
 * days from 1 March of year 0 and share the offsets 719468 and 134774, which must stay equal in
 * the two.
 */
#include "platform/posix/Clock.h"

#include <time.h>

namespace plat {
namespace {

class RealClock : public Clock {
 public:
  u32 TickMs() override {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    // Summed in 64 bits and then cut to 32, so the tick wraps to 0 after 4294967296 ms, about 49.7
    // days.
    return static_cast<u32>(static_cast<u64>(ts.tv_sec) * 1000u + static_cast<u64>(ts.tv_nsec) / 1000000u);
  }
  SystemTime LocalTime() override { return Now(false); }
  SystemTime UtcTime() override { return Now(true); }
  static SystemTime Now(bool utc) {
    timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    tm t;
    if (utc)
      gmtime_r(&ts.tv_sec, &t);
    else
      localtime_r(&ts.tv_sec, &t);
    SystemTime s;
    // tm counts years from 1900 and months from 0: December 2026 arrives as 126 and 11.
    s.year = static_cast<u16>(t.tm_year + 1900);
    s.month = static_cast<u16>(t.tm_mon + 1);
    s.dayOfWeek = static_cast<u16>(t.tm_wday);
    s.day = static_cast<u16>(t.tm_mday);
    s.hour = static_cast<u16>(t.tm_hour);
    s.minute = static_cast<u16>(t.tm_min);
    s.second = static_cast<u16>(t.tm_sec);
    s.milliseconds = static_cast<u16>(ts.tv_nsec / 1000000);
    return s;
  }
  u64 PerfCounter() override {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<u64>(ts.tv_sec) * 1000000000ull + static_cast<u64>(ts.tv_nsec);
  }
  u64 PerfFrequency() override { return 1000000000ull; }
  void SleepMs(u32 ms) override {
    timespec ts{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
    // A signal ends nanosleep early and leaves the remaining time in ts, so the loop sleeps only
    // the rest.
    while (nanosleep(&ts, &ts) != 0) {
    }
  }
};

// Never destroyed: threads that exit() stops late still read the time.
RealClock& TheRealClock() {
  static RealClock& clock = *new RealClock;
  return clock;
}
std::atomic<Clock*> g_clock{nullptr};

}  // namespace

u64 SystemTimeToFileTime(const SystemTime& t) {
  // Days since 1601-01-01 by the proleptic Gregorian calendar.
  const i64 y = static_cast<i64>(t.year) - (t.month <= 2 ? 1 : 0);
  // Years begin in March here, which puts the leap day last. An era is 400 years or 146097 days; y
  // - 399 makes the division round down for negative years.
  const i64 era = (y >= 0 ? y : y - 399) / 400;
  const i64 yoe = y - era * 400;
  const i64 m = t.month;
  // Days since 1 March: for 1 December (9 * 153 + 2) / 5 = 275, the length of March to November.
  const i64 doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + t.day - 1;
  const i64 doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  const i64 daysSince1970 = era * 146097 + doe - 719468;
  const i64 days = daysSince1970 + 134774;  // 1601-01-01 to 1970-01-01
  const i64 ms = ((days * 24 + t.hour) * 60 + t.minute) * 60000 + t.second * 1000 + t.milliseconds;
  return static_cast<u64>(ms) * 10000;
}

bool FileTimeToSystemTime(u64 fileTime, SystemTime* out) {
  // Windows refuses counts with the top bit set (beyond 30827-12-31).
  if (!out || fileTime > 0x7FFFFFFFFFFFFFFFull) return false;
  const u64 ms = fileTime / 10000;
  const i64 days = static_cast<i64>(ms / 86400000);
  const u64 inDay = ms % 86400000;
  // Civil date from days since 1970-01-01 (proleptic Gregorian).
  const i64 z = days - 134774 + 719468;
  const i64 era = (z >= 0 ? z : z - 146096) / 146097;
  const i64 doe = z - era * 146097;
  // Leap days come out before the division, or the last day of a leap year would fall into the
  // next one. For 2026-12-01 doe is 9771, and (9771 - 6) / 365 gives 26.
  const i64 yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const i64 doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const i64 mp = (5 * doy + 2) / 153;
  const i64 d = doy - (153 * mp + 2) / 5 + 1;
  const i64 m = mp < 10 ? mp + 3 : mp - 9;
  const i64 y = yoe + era * 400 + (m <= 2 ? 1 : 0);
  SystemTime t;
  t.year = static_cast<u16>(y);
  t.month = static_cast<u16>(m);
  t.day = static_cast<u16>(d);
  // 1601-01-01 was a Monday.
  t.dayOfWeek = static_cast<u16>((days + 1) % 7);
  t.hour = static_cast<u16>(inDay / 3600000);
  t.minute = static_cast<u16>(inDay / 60000 % 60);
  t.second = static_cast<u16>(inDay / 1000 % 60);
  t.milliseconds = static_cast<u16>(inDay % 1000);
  *out = t;
  return true;
}

Clock& GetClock() {
  // Loaded once, so a SetClock(nullptr) between the test and the use cannot yield a null
  // reference.
  Clock* c = g_clock.load();
  return c ? *c : TheRealClock();
}

void SetClock(Clock* clock) { g_clock.store(clock); }

}  // namespace plat
