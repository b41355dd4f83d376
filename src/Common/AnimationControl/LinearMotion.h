#pragma once
// Three integer values moved from their start to their end after a delay,
// in steps of 1/256 of the way.
#include "platform/base/Types.h"

class CLinearMotion {
 public:
  enum Phase : u32 { kIdle = 0, kDelay = 1, kMoving = 2, kFinished = 3 };
  struct Channel {
    i32 start;
    i32 end;
    i32 current;
  };

  CLinearMotion() = default;
  virtual ~CLinearMotion() = default;

  bool Start(u32 delay, u32 duration);
  bool Step(u32 milliseconds);
  void Interpolate(i32 fraction);
  bool SetPhase(u32 phase);
  void Finish();

  u32 GetPhase() const { return phase_; }
  bool IsChanged() const { return (changed_ & 1) != 0; }

  // The caller sets the starts and ends directly.
  Channel channel[3] = {};

 private:
  bool StepDelay(u32 milliseconds);
  bool StepMoving(u32 milliseconds);
  bool StepNothing(u32) { return true; }

  u32 delay_ = 0;
  u32 duration_ = 1;
  u32 elapsed_ = 0;
  bool (CLinearMotion::*procedure_)(u32) = &CLinearMotion::StepNothing;
  u32 changed_ = 0;
  u32 phase_ = kIdle;
};
