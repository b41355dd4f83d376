/*
 * Moves a float along start + v t + a t² / 2 and keeps a 32-bit flag word. Start chooses the
 * constants and sets the clock, and Step advances the clock and evaluates the curve. A round trip
 * is two such runs of half the time each, the second one begun by StepRoundTrip when the first
 * ends.
 */
#include "Game/drawsystem/TimedValue.h"

#include <cmath>

namespace {
constexpr float kEpsilon = 1e-6f;
}

void CTimedValue::Start(float seconds, float start, float end, i16 mode) {
  elapsed_ = 0;
  offset_ = 0;
  value_ = previous_ = start;
  duration_ = seconds;
  start_ = start;
  end_ = end;
  mode_ = mode;
  if (duration_ > kEpsilon) {
    if (mode == 0) {
      acceleration_ = 0;
      velocity_ = (end - start) / duration_;
    } else {
      velocity_ = 0;
      acceleration_ = 2 * (end - start) / (duration_ * duration_);
      if (mode < 0) {
        // Time runs from -duration_ up to 0 here, so the speed falls to 0 on arrival. From 0 to 8
        // in 2 s the acceleration is -4 and the offset 8: the value is 0 at -2, 6 at -1 and 8 at
        // 0.
        acceleration_ = -acceleration_;
        elapsed_ = -duration_;
        offset_ = end - start;
      }
    }
  } else {
    velocity_ = 0;
    value_ = previous_ = end;
  }
  // With no distance to cover, the whole time counts as spent, so nobody waits for a value that
  // stands still.
  if (std::fabs(end - start) < kEpsilon) {
    value_ = end;
    if (IsRunning()) elapsed_ = duration_;
  }
}

bool CTimedValue::IsRunning() const { return duration_ > Elapsed(); }

bool CTimedValue::Step(float seconds) {
  previous_ = value_;
  elapsed_ += seconds;
  if (IsRunning()) {
    value_ = (0.5f * acceleration_ * elapsed_ + velocity_) * elapsed_ + start_ + offset_;
    return true;
  }
  value_ = end_;
  return false;
}

void CTimedValue::Finish() {
  const bool left = IsRunning();
  value_ = end_;
  if (left) elapsed_ = duration_;
}

void CTimedValue::Reset() {
  duration_ = elapsed_ = 0;
  end_ = start_;
  offset_ = 0;
  mode_ = 0;
  velocity_ = 0;
  value_ = previous_ = start_;
}

void CTimedValue::Reverse(bool restart) {
  const float ran = std::fabs(elapsed_);
  const float oldStart = start_, oldEnd = end_;
  Start(duration_, oldEnd, oldStart, Swapped(mode_));
  if (!restart) {
    elapsed_ += ran;
    if (IsRunning()) value_ = (0.5f * acceleration_ * elapsed_ + velocity_) * elapsed_ + start_ + offset_;
  }
}

void CTimedValue::StartRoundTrip(float seconds, float start, float end, i16 mode) {
  returning_ = 0;
  tripStart_ = start;
  tripEnd_ = end;
  Start(seconds / 2, start, end, mode);
}

bool CTimedValue::StepRoundTrip(float seconds) {
  if (Step(seconds)) return true;
  if (returning_) return false;
  // The time beyond the first half's end, in whole milliseconds, runs on
  // into the way back.
  const float over = Elapsed() - duration_;
  // With a half of 1 s, a step of 0.25 from 0.875 leaves 0.125, so 125 ms go into the way back.
  // This is worked out before Start resets the clock.
  const u32 ms = over > 0 ? static_cast<u32>(over * 1000.0f) : 0;
  Start(duration_, end_, start_, Swapped(mode_));
  returning_ = 1;
  return StepMs(ms);
}

void CTimedValue::ReverseRoundTrip() {
  if (returning_) {
    returning_ = 0;
    Start(duration_, tripStart_, tripEnd_, Swapped(mode_));
  } else {
    Start(duration_, end_, start_, Swapped(mode_));
  }
}

bool CFlg::Set(bool on, u32 bit) {
  // Shifting a 32-bit value by 32 or more is undefined in C++, hence the test before the shift.
  if (bit >= 32) return false;
  const bool was = Test(bit);
  word_ = on ? word_ | (1u << bit) : word_ & ~(1u << bit);
  return was;
}

bool CFlg::Toggle(u32 bit) {
  if (bit >= 32) return false;
  const bool was = Test(bit);
  word_ ^= 1u << bit;
  return was;
}
