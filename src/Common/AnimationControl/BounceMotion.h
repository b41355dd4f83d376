#pragma once
// A point that moves toward a target under a constant acceleration and swings
// through the target a given number of times before it rests there.
#include "platform/base/Types.h"

struct BouncePoint {
  i32 x;
  i32 y;
};

class CBounceMotion {
 public:
  bool Set(const BouncePoint* start, const BouncePoint* target, float speed, float acceleration, i32 passes);
  // True once the motion has come to rest (or was not running).
  bool Step(u32 milliseconds);
  void Stop();
  void GetPosition(BouncePoint* out) const;
  bool IsRunning() const { return running_ != 0; }

 private:
  BouncePoint offset_{};
  BouncePoint target_{};
  BouncePoint current_{};
  float dirX_ = 0, dirY_ = 0;
  float distance_ = 0;
  i32 passes_ = 0;
  float speed_ = 0;
  float acceleration_ = 0;
  float sign_ = -1;
  u8 running_ = 0;
  u8 firstFlight_ = 0;
};
