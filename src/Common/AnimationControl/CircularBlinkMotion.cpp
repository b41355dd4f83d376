/*
 * Turns elapsed milliseconds into a phase within the period and recomputes the pulse value from it
 * whenever SetPhase or Advance changes it.
 */
#include "Common/AnimationControl/CircularBlinkMotion.h"

#include <cmath>

#include "Lib/user/ValueTween.h"

void CCircularBlinkMotion::Reset() {
  phase_ = 0;
  value = 0;
  cycles_ = 0;
}

void CCircularBlinkMotion::SetPeriod(u32 milliseconds) {
  // The lower limit of 1 keeps the period from becoming a zero divisor in the modulo and in
  // Compute.
  period_ = milliseconds < kMinPeriod ? kMinPeriod : (milliseconds > kMaxPeriod ? kMaxPeriod : milliseconds);
  Reset();
}

void CCircularBlinkMotion::SetPhase(float fraction) {
  value = 0;
  cycles_ = 0;
  float part = std::fmod(fraction, 1.0f);
  // A negative remainder wraps to a huge unsigned phase, folded back below.
  phase_ = static_cast<u32>(static_cast<i32>(part * static_cast<float>(period_)));
  if (phase_ > period_) {
    cycles_ = 1;
    phase_ %= period_;
  }
  Compute();
}

void CCircularBlinkMotion::Advance(u32 milliseconds) {
  phase_ += milliseconds;
  // A phase equal to the period stays: with period 1000, phase 1000 counts no cycle, while 1001
  // becomes 1 and counts one.
  if (phase_ > period_) {
    ++cycles_;
    phase_ %= period_;
  }
  Compute();
}

void CCircularBlinkMotion::Compute() {
  float wave = static_cast<float>(CosineWave(static_cast<double>(phase_) / static_cast<double>(period_)));
  value = static_cast<u16>(static_cast<int>((1.0f - wave) * 255.0f));
}
