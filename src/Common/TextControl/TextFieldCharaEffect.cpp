/*
 * Moves and scales single characters over time. An effect object copies its parameters into a new
 * unit for a character; from then on Update advances the unit's clock and Apply merges its current
 * state into the character's transform. Vibration runs from Init on, while the pump waits for its
 * first Apply.
 */
#include "Common/TextControl/TextFieldCharaEffect.h"

#include <algorithm>

#include "Lib/app/Trace.h"
#include "platform/posix/Random.h"

// The defaults succeed without doing anything, so a plain unit leaves its character unchanged and
// subclasses override what they need.
HRESULT CTextFieldCharaEffectUnit::Apply(EffectState*) { return hr::Ok; }
HRESULT CTextFieldCharaEffectUnit::Update(u32) { return hr::Ok; }
HRESULT CTextFieldCharaEffectUnit::Finish() { return hr::Ok; }
HRESULT CTextFieldCharaEffectUnit::OnTextComplete() { return hr::Ok; }
HRESULT CTextFieldCharaEffectUnit::Start() { return hr::Ok; }

std::unique_ptr<CTextFieldCharaEffectUnit> CTextFieldCharaEffect::CreateUnit() {
  return std::make_unique<CTextFieldCharaEffectUnit>();
}

// ---- vibration ----

HRESULT CTextFieldCharaEffect_Vibration::SetParams(i32 amplitudeX, i32 amplitudeY, u32 periodMs) {
  amplitudeX_ = amplitudeX;
  amplitudeY_ = amplitudeY;
  period_ = periodMs;
  return hr::Ok;
}

std::unique_ptr<CTextFieldCharaEffectUnit> CTextFieldCharaEffect_Vibration::CreateUnit() {
  auto u = std::make_unique<CTextFieldCharaEffectUnit_Vibration>();
  // The unit gets copies, so a later SetParams affects only units made after it.
  u->Init(amplitudeX_, amplitudeY_, period_, finishOnComplete_);
  return u;
}

void CTextFieldCharaEffectUnit_Vibration::Init(i32 amplitudeX, i32 amplitudeY, u32 periodMs, bool finishOnComplete) {
  amplitudeX_ = amplitudeX;
  amplitudeY_ = amplitudeY;
  period_ = periodMs;
  finishOnComplete_ = finishOnComplete;
  elapsed_ = 0;
  // Must come before NextTarget, which starts from the old target: the first move then begins at
  // the resting place.
  fromX_ = fromY_ = toX_ = toY_ = currentX_ = currentY_ = 0;
  NextTarget();
}

void CTextFieldCharaEffectUnit_Vibration::NextTarget() {
  // For a positive amplitude and random number this gives -a to a: with a = 3, 12 % 7 - 3 = 2. A
  // zero amplitude draws no random number.
  auto pick = [](i32 a) { return a ? plat::Random() % (2 * a + 1) - a : 0; };
  fromX_ = toX_;
  fromY_ = toY_;
  toX_ = pick(amplitudeX_);
  toY_ = pick(amplitudeY_);
}

HRESULT CTextFieldCharaEffectUnit_Vibration::Update(u32 elapsedMs) {
  elapsed_ += elapsedMs;
  if (elapsed_ >= period_) {
    // Time beyond the period is dropped. The fraction becomes 0, so the character stands exactly
    // on the target just reached.
    elapsed_ = 0;
    NextTarget();
  }
  const float f = period_ ? static_cast<float>(elapsed_) / static_cast<float>(period_) : 0.0f;
  // Moving from 0 to 4 over 100 ms, the offset after 50 ms is 2. Fractions are cut towards the
  // start.
  currentX_ = static_cast<i32>(static_cast<float>(toX_ - fromX_) * f) + fromX_;
  currentY_ = static_cast<i32>(static_cast<float>(toY_ - fromY_) * f) + fromY_;
  return hr::Ok;
}

HRESULT CTextFieldCharaEffectUnit_Vibration::Apply(EffectState* s) {
  if (!s) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return hr::InvalidArg;
  }
  s->x += currentX_;
  s->y += currentY_;
  return hr::Ok;
}

HRESULT CTextFieldCharaEffectUnit_Vibration::Finish() {
  // The character does not jump back: it completes the present move, then glides to 0 during the
  // next period.
  amplitudeX_ = amplitudeY_ = 0;
  return hr::Ok;
}

HRESULT CTextFieldCharaEffectUnit_Vibration::OnTextComplete() {
  if (!finishOnComplete_) return hr::Ok;
  const HRESULT h = Finish();
  if (Failed(h)) LogHResultError(LW_HERE, h);
  return h;
}

// ---- pump ----

HRESULT CTextFieldCharaEffect_Pump::SetParams(float startScaleX, float startScaleY, u32 durationMs) {
  startX_ = startScaleX;
  startY_ = startScaleY;
  duration_ = durationMs;
  return hr::Ok;
}

std::unique_ptr<CTextFieldCharaEffectUnit> CTextFieldCharaEffect_Pump::CreateUnit() {
  auto u = std::make_unique<CTextFieldCharaEffectUnit_Pump>();
  u->Init(startX_, startY_, duration_);
  return u;
}

void CTextFieldCharaEffectUnit_Pump::Init(float startScaleX, float startScaleY, u32 durationMs) {
  startX_ = startScaleX;
  startY_ = startScaleY;
  duration_ = durationMs;
  waiting_ = true;
  elapsed_ = 0;
  // The first draw comes before the clock runs, so the starting scale has to be in place already.
  scaleX_ = startScaleX;
  scaleY_ = startScaleY;
}

HRESULT CTextFieldCharaEffectUnit_Pump::Apply(EffectState* s) {
  if (!s) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return hr::InvalidArg;
  }
  s->scaleX *= scaleX_;
  s->scaleY *= scaleY_;
  return Start();  // the clock starts at the character's first draw
}

HRESULT CTextFieldCharaEffectUnit_Pump::Update(u32 elapsedMs) {
  if (waiting_) return hr::Ok;
  elapsed_ = std::min(elapsed_ + elapsedMs, duration_);
  const float f = duration_ ? static_cast<float>(elapsed_) / static_cast<float>(duration_) : 0.0f;
  // The excess over 1 shrinks linearly: from 2.0 over 200 ms, after 50 ms the scale is 1.0 * 0.75
  // + 1 = 1.75.
  scaleX_ = (startX_ - 1.0f) * (1.0f - f) + 1.0f;
  scaleY_ = (startY_ - 1.0f) * (1.0f - f) + 1.0f;
  return hr::Ok;
}

HRESULT CTextFieldCharaEffectUnit_Pump::Finish() {
  elapsed_ = duration_;
  waiting_ = false;
  scaleX_ = scaleY_ = 1.0f;
  return hr::Ok;
}

// Leaves the elapsed time alone, so the call from each Apply does not restart the motion.
HRESULT CTextFieldCharaEffectUnit_Pump::Start() {
  waiting_ = false;
  return hr::Ok;
}
