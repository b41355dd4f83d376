#pragma once
// Character effects: an effect object holds the parameters and makes one unit
// per character; the unit keeps the character's own state, advances with the
// elapsed time and changes the character's drawing transform each time it is
// drawn. The vibration shakes characters between random targets (the
// program's random generator, so a seed fixes the motion); the pump lets each
// character shrink from an enlarged size from its first draw on.
#include <memory>

#include "platform/base/Types.h"

// The drawing transform of one character.
struct EffectState {
  i32 x = 0, y = 0;  // offset in pixels
  float scaleX = 1.0f, scaleY = 1.0f;
  float rotation = 0.0f;  // radians about the cell centre
};

class CTextFieldCharaEffectUnit {
 public:
  virtual ~CTextFieldCharaEffectUnit() = default;
  virtual HRESULT Apply(EffectState* state);
  virtual HRESULT Update(u32 elapsedMs);
  virtual HRESULT Finish();
  virtual HRESULT OnTextComplete();
  virtual HRESULT Start();
};

class CTextFieldCharaEffect {
 public:
  virtual ~CTextFieldCharaEffect() = default;
  virtual std::unique_ptr<CTextFieldCharaEffectUnit> CreateUnit();
};

class CTextFieldCharaEffectUnit_Vibration : public CTextFieldCharaEffectUnit {
 public:
  void Init(i32 amplitudeX, i32 amplitudeY, u32 periodMs, bool finishOnComplete);
  HRESULT Apply(EffectState* state) override;
  HRESULT Update(u32 elapsedMs) override;
  HRESULT Finish() override;
  HRESULT OnTextComplete() override;
  HRESULT Start() override { return hr::Ok; }
  void NextTarget();
  i32 CurrentX() const { return currentX_; }
  i32 CurrentY() const { return currentY_; }

 private:
  i32 amplitudeX_ = 0, amplitudeY_ = 0;
  u32 elapsed_ = 0, period_ = 0;
  bool finishOnComplete_ = true;
  i32 fromX_ = 0, fromY_ = 0, toX_ = 0, toY_ = 0;
  i32 currentX_ = 0, currentY_ = 0;
};

class CTextFieldCharaEffect_Vibration : public CTextFieldCharaEffect {
 public:
  HRESULT SetParams(i32 amplitudeX, i32 amplitudeY, u32 periodMs);
  void SetFinishOnComplete(bool on) { finishOnComplete_ = on; }
  std::unique_ptr<CTextFieldCharaEffectUnit> CreateUnit() override;

 private:
  i32 amplitudeX_ = 0, amplitudeY_ = 0;
  u32 period_ = 0;
  bool finishOnComplete_ = true;
};

class CTextFieldCharaEffectUnit_Pump : public CTextFieldCharaEffectUnit {
 public:
  void Init(float startScaleX, float startScaleY, u32 durationMs);
  HRESULT Apply(EffectState* state) override;
  HRESULT Update(u32 elapsedMs) override;
  HRESULT Finish() override;
  HRESULT OnTextComplete() override { return hr::Ok; }
  HRESULT Start() override;
  float ScaleX() const { return scaleX_; }
  float ScaleY() const { return scaleY_; }
  bool Waiting() const { return waiting_; }

 private:
  float startX_ = 0, startY_ = 0;
  u32 elapsed_ = 0, duration_ = 0;
  float scaleX_ = 1.0f, scaleY_ = 1.0f;
  bool waiting_ = true;
};

class CTextFieldCharaEffect_Pump : public CTextFieldCharaEffect {
 public:
  HRESULT SetParams(float startScaleX, float startScaleY, u32 durationMs);
  std::unique_ptr<CTextFieldCharaEffectUnit> CreateUnit() override;

 private:
  float startX_ = 0, startY_ = 0;
  u32 duration_ = 0;
};
