#pragma once
// Time: a millisecond tick, the local time, a high-resolution counter and
// sleeping, behind one replaceable object so tests run on a clock they drive.
#include <atomic>

#include "platform/base/Types.h"

namespace plat {

class Clock {
 public:
  virtual ~Clock() = default;
  virtual u32 TickMs() = 0;                  // milliseconds since an arbitrary start, wraps
  virtual SystemTime LocalTime() = 0;
  virtual SystemTime UtcTime() = 0;
  virtual u64 PerfCounter() = 0;             // high-resolution ticks
  virtual u64 PerfFrequency() = 0;           // ticks per second
  virtual void SleepMs(u32 ms) = 0;
};

// The clock in use (the real one unless a test installed another).
Clock& GetClock();
// Installs a clock; nullptr restores the real one. The caller keeps ownership.
void SetClock(Clock* clock);

inline u32 TickMs() { return GetClock().TickMs(); }
inline void SleepMs(u32 ms) { GetClock().SleepMs(ms); }

// A clock that stands still until told to move; sleeping advances it.
class FakeClock : public Clock {
 public:
  u32 TickMs() override { return static_cast<u32>(ms_.load()); }
  SystemTime LocalTime() override { return time_; }
  // Universal time: the local time unless a test sets it apart.
  SystemTime UtcTime() override { return utcSet_ ? utc_ : time_; }
  u64 PerfCounter() override { return ms_.load() * 1000; }
  u64 PerfFrequency() override { return 1000000; }
  void SleepMs(u32 ms) override { ms_ += ms; }
  void Advance(u32 ms) { ms_ += ms; }
  void SetTick(u64 ms) { ms_ = ms; }
  void SetLocalTime(const SystemTime& t) { time_ = t; }
  void SetUtcTime(const SystemTime& t) {
    utc_ = t;
    utcSet_ = true;
  }

 private:
  std::atomic<u64> ms_{0};
  SystemTime time_{2026, 12, 1, 14, 9, 30, 0, 0};
  SystemTime utc_{};
  bool utcSet_ = false;
};

// A calendar time as a FILETIME count (100 ns units since 1601-01-01), as
// the time stamps of the save files store it; the day of the week is not read.
u64 SystemTimeToFileTime(const SystemTime& t);
// The calendar fields of a FILETIME count, day of the week included; false
// (and *out untouched) for a count past the year 30827, as Windows refuses it.
bool FileTimeToSystemTime(u64 fileTime, SystemTime* out);

// Installs a clock for the life of a scope.
class ScopedClock {
 public:
  explicit ScopedClock(Clock* c) { SetClock(c); }
  ~ScopedClock() { SetClock(nullptr); }
  ScopedClock(const ScopedClock&) = delete;
  ScopedClock& operator=(const ScopedClock&) = delete;
};

}  // namespace plat
