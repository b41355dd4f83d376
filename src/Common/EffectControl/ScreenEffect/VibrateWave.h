#pragma once
// The vibration curve: a jerky, irregular motion in straight lines between
// seven fixed key positions, turning abruptly at each, with a pulse in scale
// and a swing in rotation. It runs for a duration and a number of key
// changes, then every amplitude dies away at its own rate and the curve
// stops. All values are 16.16 fixed point (0x10000 = 1.0). The screen
// vibration and the face window both drive it.
#include "platform/base/Types.h"

// The curve's parameter block as the callers keep and save it.
struct VibrateWaveParams {
  u32 amplitudeX;     // pixels x 0x10000
  u32 amplitudeYDecay;  // per second
  u32 amplitudeY;
  u32 amplitudeXDecay;
  u32 scaleX;         // 0x10000: the picture doubles at the peak
  u32 scaleXDecay;
  u32 scaleY;
  u32 scaleYDecay;
  u32 rotation;       // radians
  u32 rotationDecay;
  u32 keyRate;        // key changes per second
  u32 duration;       // ms, 0 = endless, at most kVibrateMaxDuration
  i32 keyCount;       // key changes still required before the decay; -1 = endless
};
static_assert(sizeof(VibrateWaveParams) == 52);

constexpr u32 kVibrateMaxDuration = 0xFFFFF;
constexpr u32 kVibrateKeyCount = 7;
constexpr i32 kFixedOne = 0x10000;

struct VibrateKey {
  i32 x, y;
};
extern const VibrateKey VibrateKeyTable[kVibrateKeyCount];

class CVibrateWave {
 public:
  enum State : u32 { kStopped = 0, kRunning = 1, kDecaying = 2 };

  // Copies the block and starts the curve; E_INVALIDARG for null.
  HRESULT Init(const VibrateWaveParams* params);
  // One step of ms milliseconds in the current state; answers the state after it.
  u32 Step(u32 ms);
  void StepRunning(u32 ms);
  // Each output may be null.
  void GetScaleRotation(float* scaleX, float* scaleY, float* rotation) const;
  void Stop() { state = kStopped; }
  // Ends after the next key change, then decays.
  void Finish();

  VibrateWaveParams params{};
  i32 offsetX = 0, offsetY = 0;  // whole pixels
  u32 keyIndex = 0;
  u32 elapsed = 0;
  i32 phase = 0;  // 0..0xFFFF between key changes
  i32 previousKeyX = 0, currentKeyX = 0, previousKeyY = 0, currentKeyY = 0;
  i32 scaleX = kFixedOne, scaleY = kFixedOne;
  i32 rotation = 0;
  u32 state = kStopped;

 private:
  void StepDecay(u32 ms);
  void Evaluate(u32 x);
};

// Milliseconds as seconds in 16.16 (the low 16 bits of ms are used).
constexpr u32 VibrateSeconds(u32 ms) { return ((ms & 0xFFFF) * 0x10000u) / 1000u; }

// value > rate: value -= rate; else value = 0 and the counter counts one more.
void DecayToward(u32* value, u32 rate, u32* counter);
