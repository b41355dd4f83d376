/*
 * Turns elapsed milliseconds into the offsets, scales and rotation that callers read after each
 * Step. Init copies the parameter block and sets the state to running; StepRunning watches the
 * time and key count, StepDecay shrinks the copied amplitudes, and both finish in Evaluate, which
 * moves the phase and computes the outputs. Decay uses up the copied parameters, so a new run
 * needs Init again.
 */
#include "Common/EffectControl/ScreenEffect/VibrateWave.h"

#include "Lib/app/Trace.h"

const VibrateKey VibrateKeyTable[kVibrateKeyCount] = {
    {-0x10000, 0x8000}, {0x10000, 0xC000}, {0, 0x8000}, {0x4000, 0}, {-0x8000, -0x8000}, {0x4000, -0x4000}, {0, 0},
};

namespace {

// (a x b) >> 16 of two unsigned 16.16 values.
u32 MulFixed(u32 a, u32 b) { return static_cast<u32>((static_cast<u64>(a) * b) >> 16); }

// The high 32 bits of the product of a signed key and an unsigned amplitude:
// whole pixels.
i32 KeyTimesAmplitude(i32 key, u32 amplitude) {
  // Rounds down, also below zero: with 10 pixels (0xA0000), key 0xC000 gives 7 and key -0x4000
  // gives -3.
  return static_cast<i32>((static_cast<i64>(key) * static_cast<i64>(amplitude)) >> 32);
}

void FallBy(u32* value, u32 rate, u32 x) {
  const u32 step = MulFixed(rate, x);
  *value = *value > step ? *value - step : 0;
}

}  // namespace

void DecayToward(u32* value, u32 rate, u32* counter) {
  if (*value > rate) {
    *value -= rate;
  } else {
    *value = 0;
    // A value already at 0 is counted again on every call, so the counter counts calls that end at
    // 0, not values.
    ++*counter;
  }
}

HRESULT CVibrateWave::Init(const VibrateWaveParams* p) {
  if (!p) return TraceLogHr(hr::InvalidArg, LW_HERE, kTraceError, u"error");
  params = *p;
  // Either mark of endlessness sets the other. StepRunning then finds the time over on every step,
  // but a key count of -1 keeps it from decaying.
  if (params.duration == 0)
    params.keyCount = -1;
  else if (params.keyCount == -1)
    params.duration = 0;
  if (params.duration > kVibrateMaxDuration) params.duration = kVibrateMaxDuration;
  offsetX = offsetY = 0;
  scaleX = scaleY = kFixedOne;
  rotation = 0;
  keyIndex = elapsed = 0;
  phase = 0;
  previousKeyX = previousKeyY = 0;
  // The fractional parts of the amplitudes: 0, or 0.5 vertically for odd pixel counts.
  currentKeyX = static_cast<i32>((0u - params.amplitudeX) & 0xFFFF);
  // These stand in for the first key, so table entry 0 is first used after a full round. With 5
  // pixels (0x50000) this gives 0x8000, a move towards 2 pixels; with 4 it gives 0 and the picture
  // does not shift vertically until the first key change.
  currentKeyY = static_cast<i32>((params.amplitudeY >> 1) & 0xFFFF);
  state = kRunning;
  return hr::Ok;
}

u32 CVibrateWave::Step(u32 ms) {
  if (state == kRunning)
    StepRunning(ms);
  else if (state == kDecaying)
    StepDecay(ms);
  return state;
}

void CVibrateWave::StepRunning(u32 ms) {
  elapsed += ms;
  if (elapsed >= params.duration) {
    elapsed = params.duration;
    // Tested before Evaluate counts keys, so the step that uses up the last key change still runs
    // and the decay begins on the next one.
    if (params.keyCount == 0) state = kDecaying;
  }
  Evaluate(VibrateSeconds(ms));
}

void CVibrateWave::StepDecay(u32 ms) {
  const u32 x = VibrateSeconds(ms);
  FallBy(&params.amplitudeX, params.amplitudeXDecay, x);
  FallBy(&params.amplitudeY, params.amplitudeYDecay, x);
  FallBy(&params.scaleX, params.scaleXDecay, x);
  FallBy(&params.scaleY, params.scaleYDecay, x);
  FallBy(&params.rotation, params.rotationDecay, x);
  // All five must reach 0; one that is above 0 with a decay rate of 0 keeps the curve decaying
  // forever.
  if (params.amplitudeX == 0 && params.amplitudeY == 0 && params.scaleX == 0 && params.scaleY == 0 &&
      params.rotation == 0)
    state = kStopped;
  // Also runs on the stopping step, leaving the outputs at rest: no offset, scale 1.0, no
  // rotation.
  Evaluate(x);
}

void CVibrateWave::Evaluate(u32 x) {
  const i64 next = static_cast<i64>(phase) + ((static_cast<u64>(params.keyRate) * x) >> 16);
  // At most one key change per step, however long the frame. At 8 keys per second, 16 ms adds
  // 8384, so the key changes on the eighth step.
  if (next >= kFixedOne) {
    // A key change drops the excess: the motion turns exactly at the key.
    phase = 0;
    // 0 must stay 0, as one less would be -1, which means endless.
    if (params.keyCount != 0 && params.keyCount != -1) --params.keyCount;
    keyIndex = (keyIndex + 1) % kVibrateKeyCount;
    previousKeyX = currentKeyX;
    previousKeyY = currentKeyY;
    currentKeyX = VibrateKeyTable[keyIndex].x;
    currentKeyY = VibrateKeyTable[keyIndex].y;
  } else {
    phase = static_cast<i32>(next);
  }
  // The product needs 64 bits: keys can lie 0x20000 apart, and times a phase near 0x10000 that
  // passes 32 bits.
  const i32 kx = previousKeyX + static_cast<i32>((static_cast<i64>(currentKeyX - previousKeyX) * phase) >> 16);
  const i32 ky = previousKeyY + static_cast<i32>((static_cast<i64>(currentKeyY - previousKeyY) * phase) >> 16);
  offsetX = KeyTimesAmplitude(kx, params.amplitudeX);
  offsetY = KeyTimesAmplitude(ky, params.amplitudeY);
  // A triangle that rises over one key interval and falls over the next.
  const u32 w = (keyIndex & 1) == 0 ? static_cast<u32>(phase) : static_cast<u32>(kFixedOne - phase);
  scaleX = static_cast<i32>(MulFixed(params.scaleX, w) + static_cast<u32>(kFixedOne));
  scaleY = static_cast<i32>(MulFixed(params.scaleY, w) + static_cast<u32>(kFixedOne));
  rotation = static_cast<i32>(MulFixed(params.rotation, w));
  // The turn is negative in the first half of an interval and positive in the second: with
  // rotation 0x10000 and an even key, phase 0x4000 gives -0x4000 and 0xC000 gives 0xC000.
  if (phase < 0x8000) rotation = static_cast<i32>(0u - static_cast<u32>(rotation));
}

void CVibrateWave::GetScaleRotation(float* sx, float* sy, float* rot) const {
  constexpr float kUnit = 1.0f / 65536.0f;
  if (sx) *sx = static_cast<float>(scaleX) * kUnit;
  if (sy) *sy = static_cast<float>(scaleY) * kUnit;
  if (rot) *rot = static_cast<float>(rotation) * kUnit;
}

// Writes past Init's pairing of the two values, so duration 0 is not endless here. With a key rate
// of 0 no key change comes and the curve keeps running.
void CVibrateWave::Finish() {
  params.duration = 0;
  params.keyCount = 1;
}
