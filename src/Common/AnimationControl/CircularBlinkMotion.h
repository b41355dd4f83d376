#pragma once
// A smooth 0..255 pulse driven by elapsed milliseconds: 0 at phase 0, 255 at
// half the period, 0 again at the full period. Cursors blink with it.
#include "platform/base/Types.h"

class CCircularBlinkMotion {
 public:
  static constexpr u32 kMinPeriod = 1;
  static constexpr u32 kMaxPeriod = 30000;

  CCircularBlinkMotion() = default;
  virtual ~CCircularBlinkMotion() = default;

  void Reset();
  void SetPeriod(u32 milliseconds);
  void SetPhase(float fraction);
  void Advance(u32 milliseconds);

  u32 GetPhase() const { return phase_; }
  u32 GetPeriod() const { return period_; }
  u32 GetCycleCount() const { return cycles_; }
  u16 GetValue() const { return value; }

  // Read directly by the cursors that blink with it.
  u16 value = 0;

 private:
  void Compute();

  u32 phase_ = 0;
  u32 period_ = 1000;
  u32 cycles_ = 0;
};
