#pragma once
// Two small helpers of the draw-task module: a float moved from a start to
// an end value over a time (linear, accelerating or decelerating, also as a
// round trip there and back), and a 32-bit flag word.
#include "platform/base/Types.h"

class CTimedValue {
 public:
  // mode 0 linear, above 0 starting slowly, below 0 arriving slowly.
  void Start(float seconds, float start, float end, i16 mode);
  void StartMs(u32 ms, float start, float end, i16 mode) { Start(static_cast<float>(ms) / 1000.0f, start, end, mode); }
  // Moves on; false once the run has ended (the value is then the end).
  bool Step(float seconds);
  bool StepMs(u32 ms) { return Step(static_cast<float>(ms) / 1000.0f); }
  bool StepMs(i32 ms) { return Step(static_cast<float>(ms) / 1000.0f); }
  bool IsRunning() const;
  void Restart() { Start(duration_, start_, end_, mode_); }
  void Finish();
  void Reset();
  // Runs back from the end to the start; without restart the time already
  // run counts.
  void Reverse(bool restart);

  void StartRoundTrip(float seconds, float start, float end, i16 mode);
  void StartRoundTripMs(u32 ms, float start, float end, i16 mode) {
    StartRoundTrip(static_cast<float>(ms) / 1000.0f, start, end, mode);
  }
  bool StepRoundTrip(float seconds);
  bool StepRoundTripMs(u32 ms) { return StepRoundTrip(static_cast<float>(ms) / 1000.0f); }
  void ReverseRoundTrip();

  float GetValue() const { return value_; }
  float GetStart() const { return start_; }
  float GetEnd() const { return end_; }
  float GetDelta() const { return value_ - previous_; }
  bool IsReturning() const { return returning_ != 0; }

 private:
  static i16 Swapped(i16 mode) { return mode == 1 ? -1 : mode == -1 ? 1 : mode; }
  float Elapsed() const { return mode_ < 0 ? duration_ + elapsed_ : elapsed_; }

  float duration_ = 0, elapsed_ = 0, velocity_ = 0, acceleration_ = 0;
  float value_ = 0, previous_ = 0, start_ = 0, end_ = 0;
  i16 mode_ = 0;
  float offset_ = 0;
  u32 returning_ = 0;
  float tripStart_ = 0, tripEnd_ = 0;  // the values StartRoundTrip was given
};

class CFlg {
 public:
  virtual ~CFlg() = default;
  void Clear() { word_ = 0; }
  u32 Get() const { return word_; }
  // Each answers the bit's previous state; bits 32 and up answer false and
  // leave the word as it is.
  bool Set(bool on, u32 bit);
  bool SetBit(u32 bit) { return Set(true, bit); }
  bool ClearBit(u32 bit) { return Set(false, bit); }
  bool Toggle(u32 bit);
  bool Test(u32 bit) const { return bit < 32 && (word_ >> bit & 1) != 0; }

 private:
  u32 word_ = 0;
};
