/*
 * Start puts the channels at their start values and selects the delay phase; Step then calls the
 * procedure of the current phase until the motion is finished.
 */
#include "Common/AnimationControl/LinearMotion.h"

bool CLinearMotion::Start(u32 delay, u32 duration) {
  delay_ = delay;
  // A duration of 0 becomes 1 because StepMoving divides by it.
  duration_ = duration == 0 ? 1 : duration;
  SetPhase(kDelay);
  elapsed_ = 0;
  changed_ = 0;
  Interpolate(0);
  return true;
}

bool CLinearMotion::Step(u32 milliseconds) { return (this->*procedure_)(milliseconds); }

bool CLinearMotion::StepDelay(u32 milliseconds) {
  elapsed_ += milliseconds;
  if (elapsed_ < delay_) return true;
  // Time beyond the delay counts for the motion: delay 100 and a step of 130 give 30 ms of
  // movement.
  u32 excess = elapsed_ - delay_;
  elapsed_ = 0;
  SetPhase(kMoving);
  return StepMoving(excess);
}

bool CLinearMotion::StepMoving(u32 milliseconds) {
  u32 t = elapsed_ + milliseconds;
  if (t >= duration_) {
    t = duration_;
    SetPhase(kFinished);
  }
  // 30 of 200 ms gives fraction 38, which takes a channel from 0 to 100 to 14; the clamped end
  // gives 256 and so the exact end value.
  Interpolate(static_cast<i32>(static_cast<i64>(t) * 256 / static_cast<i64>(duration_)));
  elapsed_ = t;
  return true;
}

void CLinearMotion::Interpolate(i32 fraction) {
  bool changed = false;
  for (Channel& c : channel) {
    i32 v = c.start + static_cast<i32>((static_cast<i64>(c.end - c.start) * fraction) >> 8);
    if (v != c.current) changed = true;
    c.current = v;
  }
  changed_ = changed ? (changed_ | 1) : (changed_ & ~1u);
}

bool CLinearMotion::SetPhase(u32 phase) {
  if (phase >= 4) return false;
  // Step dispatches through procedure_, so it must change together with phase_.
  phase_ = phase;
  switch (phase) {
    case kDelay: procedure_ = &CLinearMotion::StepDelay; break;
    case kMoving: procedure_ = &CLinearMotion::StepMoving; break;
    default: procedure_ = &CLinearMotion::StepNothing; break;
  }
  return true;
}

void CLinearMotion::Finish() {
  SetPhase(kFinished);
  for (Channel& c : channel) c.current = c.end;
}
