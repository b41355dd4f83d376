#include "Game/Main/GameWindowHelpers.h"

#include <cmath>

#include "Common/ScenarioControl/ScenarioSystem.h"
#include "Lib/app/Trace.h"
#include "Lib/user/ValueTween.h"

// ---- motion ----

void CGcWindowMotion::Setup(float tx, float ty, float sx, float sy, u32 durationMs) {
  targetX = tx;
  targetY = ty;
  speedX = std::fabs(sx);
  speedY = std::fabs(sy);
  duration = durationMs;
}

void CGcWindowMotion::Finish() {
  x = targetX;
  y = targetY;
  duration = 0;
}

namespace {
float StepToward(float current, float target, float step) {
  if (current > target) {
    current -= step;
    return current <= target ? target : current;
  }
  current += step;
  return current >= target ? target : current;
}
}  // namespace

void CGcWindowMotion::Update(u32 elapsedMs) {
  if (duration == 0) return;
  const float factor = static_cast<float>(elapsedMs) / static_cast<float>(duration);
  x = StepToward(x, targetX, speedX * factor);
  y = StepToward(y, targetY, speedY * factor);
  if (x == targetX && y == targetY) duration = 0;
}

// ---- the two-layer window ----

HRESULT CGcBaseWindowB::Setup(void* owner, const PolyWindowLayout* first, const PolyWindowLayout* second) {
  if (!owner || !first) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return hr::InvalidArg;
  }
  owner_ = owner;
  HRESULT h = windows_[0].Setup(first);
  if (Failed(h)) return TraceLogHr(h, LW_HERE, kTraceError, u"error");
  flags_ |= kFirst;
  if (second) {
    if (Failed(h = windows_[1].Setup(second))) return TraceLogHr(h, LW_HERE, kTraceError, u"error");
    flags_ |= kSecond;
  }
  duration_ = 100;
  x_ = y_ = dx_ = dy_ = w_ = h_ = dw_ = dh_ = a_ = da_ = 0;
  motion_ = CGcWindowMotion{};
  Apply();
  return hr::Ok;
}

HRESULT CGcBaseWindowB::SetAreaMargin(i32 l, i32 t, i32 r, i32 b) {
  const HRESULT h = windows_[0].SetAreaMargin(l, t, r, b);
  if (Failed(h)) LogHResultError(LW_HERE, h);
  return h;
}

HRESULT CGcBaseWindowB::SetSecondAreaMargin(i32 l, i32 t, i32 r, i32 b) {
  const HRESULT h = windows_[1].SetAreaMargin(l, t, r, b);
  if (Failed(h)) LogHResultError(LW_HERE, h);
  return h;
}

void CGcBaseWindowB::SetDuration(u32 ms) { duration_ = ms == 0 ? 1 : ms > 30000 ? 30000 : ms; }

void CGcBaseWindowB::MoveTo(i32 x, i32 y) {
  x_ = x, y_ = y, dx_ = dy_ = 0;
  motion_.Finish();
  Apply();
}

void CGcBaseWindowB::ResizeTo(i32 w, i32 h) {
  w_ = w, h_ = h, dw_ = dh_ = 0;
  motion_.Finish();
  Apply();
}

HRESULT CGcBaseWindowB::SetRect(const Rect* r) {
  if (!r) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return hr::InvalidArg;
  }
  x_ = r->left, y_ = r->top, w_ = r->Width(), h_ = r->Height();
  dx_ = dy_ = dw_ = dh_ = 0;
  motion_.Finish();
  Apply();
  return hr::Ok;
}

void CGcBaseWindowB::SetAlpha(u32 opacity) {
  opacity &= 0xFFFF;
  a_ = static_cast<i32>(opacity > 255 ? 255 : opacity);
  da_ = 0;
  motion_.Finish();
  Apply();
}

HRESULT CGcBaseWindowB::GetRect(Rect* out) const {
  if (!out) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return hr::InvalidArg;
  }
  *out = applied_;
  return hr::Ok;
}

void CGcBaseWindowB::Commit() {
  x_ += dx_, y_ += dy_, w_ += dw_, h_ += dh_, a_ += da_;
  dx_ = dy_ = dw_ = dh_ = da_ = 0;
}

void CGcBaseWindowB::AnimateTo(i32 x, i32 y, i32 w, i32 h, u32 opacity) {
  Commit();
  dx_ = x - x_, dy_ = y - y_, dw_ = w - w_, dh_ = h - h_;
  da_ = static_cast<i32>(opacity > 255 ? 255 : opacity) - a_;
  motion_.x = motion_.y = 0;
  if (dx_ || dy_ || dw_ || dh_ || da_) motion_.Setup(1.0f, 1.0f, 1.0f, 1.0f, duration_);
  Apply();
}

void CGcBaseWindowB::AnimateToRect(const Rect* r, u32 opacity) {
  if (!r) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return;
  }
  AnimateTo(r->left, r->top, r->Width(), r->Height(), opacity);
}

void CGcBaseWindowB::Apply() {
  const float p = motion_.x;
  const i32 x = x_ + static_cast<i32>(static_cast<float>(dx_) * p);
  const i32 y = y_ + static_cast<i32>(static_cast<float>(dy_) * p);
  const i32 w = w_ + static_cast<i32>(static_cast<float>(dw_) * p);
  const i32 h = h_ + static_cast<i32>(static_cast<float>(dh_) * p);
  const i32 a = a_ + static_cast<i32>(static_cast<float>(da_) * p);
  applied_ = {x, y, x + w, y + h};
  for (u32 i = 0; i < 2; ++i) {
    if (!(flags_ & (1u << i))) continue;
    windows_[i].SetPosition(x, y);
    windows_[i].SetSize(w, h);
    windows_[i].SetAlpha(static_cast<u8>(a < 0 ? 0 : a > 255 ? 255 : a));
  }
}

void CGcBaseWindowB::Update(u32 elapsedMs) {
  if (!motion_.IsRunning()) return;
  motion_.Update(elapsedMs);
  Apply();
}

HRESULT CGcBaseWindowB::Draw(CGraphics* graphics, const Rect* viewport) {
  if (!(flags_ & kFirst) || applied_.Width() <= 0 || applied_.Height() <= 0) return hr::Ok;
  return windows_[0].Draw(graphics, viewport);
}

HRESULT CGcBaseWindowB::DrawSecond(CGraphics* graphics, const Rect* viewport) {
  if (!(flags_ & kSecond) || applied_.Width() <= 0 || applied_.Height() <= 0) return hr::Ok;
  return windows_[1].Draw(graphics, viewport);
}

HRESULT CGcBaseWindowB::SetSecondWindowImage(CTexture* image, const Rect* source) {
  const HRESULT h = windows_[1].SetMaskTexture(image, source, 255);
  if (Failed(h)) LogHResultError(LW_HERE, h);
  return h;
}

// ---- cursor brightness ----

namespace {
constexpr CCursorAnimation::Style kStyles[2] = {{255, 600, 255, 400, 200, 500}, {100, 800, 100, 400, 200, 500}};
}  // namespace

CCursorAnimation::CCursorAnimation() : style_(kStyles[0]) {}

HRESULT CCursorAnimation::SetStyle(u32 n) {
  style_ = kStyles[n % 2];
  return hr::Ok;
}

HRESULT CCursorAnimation::SetStyleValues(u32 amplitude, u32 period, u32 hold, u32 fourth, u32 fadeStart,
                                         u32 fadeDuration) {
  if (period == 0 || fourth == 0 || fadeDuration == 0) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return hr::InvalidArg;
  }
  style_ = {amplitude, period, hold, fourth, fadeStart, fadeDuration};
  return hr::Ok;
}

HRESULT CCursorAnimation::SetMode(u32 mode) {
  if (mode > FadeOut) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return hr::InvalidArg;
  }
  if (mode == mode_) return hr::Ok;
  mode_ = mode;
  time_ = 0;
  progress_ = phase_ = 0;
  value_ = mode == Hold ? static_cast<u16>(style_.hold) : 0;
  fading_ = mode == FadeOut;
  Step(0);
  return hr::Ok;
}

void CCursorAnimation::Reset() {
  if (mode_ == Idle) return;
  mode_ = Idle;
  value_ = 0;
  fading_ = false;
}

void CCursorAnimation::Update(u32 elapsedMs) { Step(elapsedMs); }

void CCursorAnimation::Step(u32 elapsedMs) {
  switch (mode_) {
    case Blink: {
      time_ += elapsedMs;
      while (time_ >= style_.period) time_ -= style_.period;
      progress_ = static_cast<float>(time_) / static_cast<float>(style_.period);
      phase_ = std::fmod(progress_ + 0.25f, 1.0f);
      value_ = static_cast<u16>((1.0 - CosineWave(phase_)) * style_.amplitude);
      break;
    }
    case Hold:
      value_ = static_cast<u16>(style_.hold);
      break;
    case FadeOut: {
      time_ += elapsedMs;
      if (time_ >= style_.fadeDuration) {
        // The end step: back to idle.
        mode_ = Idle;
        value_ = 0;
        fading_ = false;
        break;
      }
      progress_ = static_cast<float>(time_) / static_cast<float>(style_.fadeDuration);
      value_ = static_cast<u16>((1.0f - progress_) * static_cast<float>(style_.fadeStart));
      break;
    }
    default:
      break;
  }
}

// ---- affection counters ----

i32 GetScenarioVariableValue(const char16_t* name) {
  if (const i32* v = FindScenarioVariable(name)) return *v;
  TraceLog(LW_HERE, kTraceError, u"error");
  return 0;
}

void GetAffectionCounters(i32* ch2, i32* ch3, i32* ch4, i32* ch5) {
  const struct {
    i32* out;
    const char16_t* name;
  } rows[] = {{ch2, u"nLove_CH002"}, {ch3, u"nLove_CH003"}, {ch4, u"nLove_CH004"}, {ch5, u"nLove_CH005"}};
  for (const auto& r : rows)
    if (r.out) *r.out = GetScenarioVariableValue(r.name);
}
