#include "platform/posix/Clock.h"

#include <time.h>

namespace plat {
namespace {

class RealClock : public Clock {
 public:
  u32 TickMs() override {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<u32>(static_cast<u64>(ts.tv_sec) * 1000u + static_cast<u64>(ts.tv_nsec) / 1000000u);
  }
  SystemTime LocalTime() override {
    timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    tm t;
    localtime_r(&ts.tv_sec, &t);
    SystemTime s;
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
    while (nanosleep(&ts, &ts) != 0) {
    }
  }
};

RealClock g_realClock;
std::atomic<Clock*> g_clock{nullptr};

}  // namespace

Clock& GetClock() {
  Clock* c = g_clock.load();
  return c ? *c : g_realClock;
}

void SetClock(Clock* clock) { g_clock.store(clock); }

}  // namespace plat
