#pragma once
// Small game-side utilities: an animated two-layer window (CGcBaseWindowB
// with its progress driver CGcWindowMotion), a cursor brightness animation,
// and readers of the game's affection counters in the scenario variables.
// Nothing in this program creates them; they complete the game layer.
#include "Common/WindowControl/PolyWindow.h"
#include "platform/base/Types.h"

class CGraphics;
class CVTexture;

class CGcWindowMotion {
 public:
  virtual ~CGcWindowMotion() = default;
  // Targets, the speeds' absolute values, and a duration (non-zero starts it).
  void Setup(float targetX, float targetY, float speedX, float speedY, u32 durationMs);
  void Finish();
  void Stop() { duration = 0; }
  void Update(u32 elapsedMs);
  bool IsRunning() const { return duration != 0; }

  float x = 0, y = 0, targetX = 0, targetY = 0, speedX = 0, speedY = 0;
  u32 duration = 0;
};

class CGcBaseWindowB {
 public:
  static constexpr u32 kFirst = 0x1, kSecond = 0x2;

  virtual ~CGcBaseWindowB() = default;
  HRESULT Setup(void* owner, const PolyWindowLayout* first, const PolyWindowLayout* second);
  HRESULT SetAreaMargin(i32 left, i32 top, i32 right, i32 bottom);
  HRESULT SetSecondAreaMargin(i32 left, i32 top, i32 right, i32 bottom);
  // 0 becomes 1, above 30000 becomes 30000.
  void SetDuration(u32 ms);
  void MoveTo(i32 x, i32 y);
  void ResizeTo(i32 w, i32 h);
  HRESULT SetRect(const Rect* r);
  void SetAlpha(u32 opacity);
  HRESULT GetRect(Rect* out) const;
  void AnimateTo(i32 x, i32 y, i32 w, i32 h, u32 opacity);
  void AnimateToRect(const Rect* r, u32 opacity);
  void Update(u32 elapsedMs);
  HRESULT Draw(CGraphics* graphics, const Rect* viewport);
  HRESULT DrawFirst(CGraphics* graphics, const Rect* viewport) { return Draw(graphics, viewport); }
  HRESULT DrawSecond(CGraphics* graphics, const Rect* viewport);
  HRESULT SetSecondWindowImage(CTexture* image, const Rect* source);

  u32 Duration() const { return duration_; }
  const CGcWindowMotion& Motion() const { return motion_; }

 private:
  void Commit();
  void Apply();
  void* owner_ = nullptr;
  i32 x_ = 0, y_ = 0, dx_ = 0, dy_ = 0, w_ = 0, h_ = 0, dw_ = 0, dh_ = 0, a_ = 0, da_ = 0;
  Rect applied_;
  CPolyWindow windows_[2];
  CGcWindowMotion motion_;
  u32 duration_ = 100;
  u32 flags_ = 0;
};

class CCursorAnimation {
 public:
  enum Mode : u32 { Idle = 0, Blink = 1, Hold = 2, FadeOut = 3 };
  struct Style {
    u32 amplitude, period, hold, fourth, fadeStart, fadeDuration;
  };

  CCursorAnimation();
  virtual ~CCursorAnimation() = default;
  HRESULT SetStyle(u32 n);
  HRESULT SetStyleValues(u32 amplitude, u32 period, u32 hold, u32 fourth, u32 fadeStart, u32 fadeDuration);
  HRESULT SetMode(u32 mode);
  void Reset();
  bool IsFading() const { return mode_ == FadeOut && fading_; }
  void Update(u32 elapsedMs);
  u16 Value() const { return value_; }
  u32 CurrentMode() const { return mode_; }

 private:
  void Step(u32 elapsedMs);
  u32 mode_ = Idle;
  Style style_{};
  u32 time_ = 0;
  u16 value_ = 0;
  float progress_ = 0, phase_ = 0;
  bool fading_ = false;
};

// The four affection counters "nLove_CH002".."nLove_CH005"; each output may
// be null; a missing variable is traced and reads 0.
void GetAffectionCounters(i32* ch2, i32* ch3, i32* ch4, i32* ch5);
i32 GetScenarioVariableValue(const char16_t* name);
