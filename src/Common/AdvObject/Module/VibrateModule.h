#pragma once
// Jitters its object's module position offset, scale and rotation by
// interpolated random noise whose strength moves from a begin range to an
// end range over the motion's time. Made only by reading a saved state.
#include "Common/AdvObject/Module.h"

namespace AdvObject {

constexpr u32 kVibrateScaleXFromY = 0x1;
constexpr u32 kVibrateNoiseSize = 0x40000;

// The random source of the noise (the table and the key draws); the
// standard generator unless a test installs its own. Installing one
// refills the table from it at its next use.
using VibrateRandomSource = int (*)();
void SetVibrateRandomSource(VibrateRandomSource source);
// Fills the table now, at program start, while the source still runs from
// its first seed: every run then shakes the same way.
void FillVibrateNoiseTable();

// The x and y ranges run in 16.16 fixed point: they must fit 16 bits.
constexpr i32 kVibrateRangeMin = -32768, kVibrateRangeMax = 32767;

struct VibrateRange {
  i32 x = 0, y = 0;    // pixels, kVibrateRangeMin..kVibrateRangeMax
  i32 sx = 0, sy = 0;  // percent
  i32 angle = 0;       // tenths of a degree
};

struct VibrateParams {
  u32 flags = 0;
  u32 time = 0;      // total ms, not 0
  u32 interval = 0;  // ms between advances of the noise, not 0
  u32 speed = 0;     // noise speed, not 0
  VibrateRange begin, end;
};
static_assert(sizeof(VibrateParams) == 56);

// The running noise (not saved).
class VibrateNoise {
 public:
  // Refused (trace, nothing changed) when time, interval or speed is 0, or
  // an x or y range is outside kVibrateRangeMin..kVibrateRangeMax.
  bool Start(const VibrateParams& p);
  // Advances by e ms and moves the offset, the scale pair and the angle.
  void Step(u32 e, i32* x, i32* y, float* sx, float* sy, float* angle);
  bool IsRunning() const { return elapsed_ < time_; }
  bool IsStarted() const { return time_ != 0; }
  u32 KeyIndex() const { return index_; }
  u32 Progress() const { return progress_; }
  i32 RangeX() const { return rangeX_; }

 private:
  void MakeKeys(bool refill);

  u32 time_ = 0, interval_ = 0, speed_ = 0;
  i32 beginX_ = 0, beginY_ = 0, endX_ = 0, endY_ = 0;
  float beginSx_ = 0, beginSy_ = 0, beginAngle_ = 0, endSx_ = 0, endSy_ = 0, endAngle_ = 0;
  u32 elapsed_ = 0, timer_ = 0, progress_ = 0, index_ = 0;
  i32 rangeX_ = 0, rangeY_ = 0;  // 16.16
  float rangeSx_ = 0, rangeSy_ = 0, rangeAngle_ = 0;
  i32 posX_[9] = {}, posY_[9] = {};  // 16.16
  float scaleX_[9] = {}, scaleY_[9] = {};
  float angle_[9] = {};
};

class CModule_TempMotion_Vibrate : public CModule {
 public:
  u32 GetParamSize() override { return sizeof(VibrateParams); }
  HRESULT ReadParams(const u8** cursor, u32* remaining, u16* crc) override;
  HRESULT WriteParams(u8** cursor, u32* remaining, u16* crc) override;
  HRESULT Start() override;
  bool Describe(char16_t* text) override;
  u8 GetType() override { return kModuleVibrate; }
  const char16_t* GetName() override { return u"TempMotion-Vibrate"; }
  u32 GetAttributes() override { return 0; }
  int GetDirtyRect(Rect*) override { return kDirtyRectNone; }
  bool SetParams(const void* block, u32 size) override;
  bool GetParams(void* block, u32 size) override;
  bool Update(u32 elapsed) override;
  bool IsRunning() override { return noise_.IsRunning(); }

  const VibrateParams& Params() const { return params_; }
  const VibrateNoise& Noise() const { return noise_; }

 private:
  VibrateParams params_;
  VibrateNoise noise_;
};

// Stand-alone forms of the step's pieces.
i32 VibrateLerpFixed(i32 a, i32 b, u32 progress);
float VibrateLerpFloat(float a, float b, float p);
// The scale rule: v above 0 grows the value by v percent of it, below 0
// shrinks it to 100 / (100 - v) of it.
float VibrateAdjustPercent(float value, float v);

// A point the module should never reach: traced as an error.
void VibrateModuleFault();

}  // namespace AdvObject
