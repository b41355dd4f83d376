#pragma once
// Swings its object's module position offset back and forth along a
// direction, in triangle or sine lobes, without touching the saved
// properties. Made only by reading a saved state.
#include "Common/AdvObject/Module.h"

namespace AdvObject {

// End options of the temporary motions (shake and vibrate).
constexpr u32 kTempMotionEndTask = 0x10000000;
constexpr u32 kTempMotionDeleteSelf = 0x20000000;
constexpr u32 kShakeEndless = 0xFFFFFFFF;

struct ShakeParams {
  u32 flags = 0;
  u32 mode = 0;      // 0 triangle, 1 sine
  u32 interval = 0;  // carried, not used by the motion
  i32 rangeX = 0, rangeY = 0;
  u32 time = 0;      // ms for one positive and one negative lobe
  u32 cycles = 0;    // lobes; kShakeEndless never ends
  u8 half = 0;       // carried, not used by the motion
  u8 pad[3] = {};
};
static_assert(sizeof(ShakeParams) == 32);

// The running swing (not saved).
class ShakeWave {
 public:
  // False (and stopped) for a lobe length of 0; mode 2 and above swing nothing.
  HRESULT Start(const ShakeParams& p);
  // Advances by e ms; answers whether the swing still runs.
  bool Step(u32 e);
  bool IsRunning() const { return lobeLength_ != 0 && lobes_ < limit_; }
  i32 OffsetX() const { return x_; }
  i32 OffsetY() const { return y_; }
  u32 Lobes() const { return lobes_; }

 private:
  i32 x_ = 0, y_ = 0;
  u32 lobes_ = 0;
  u32 t_ = 0;
  u32 mode_ = 0;
  u32 limit_ = 0;
  u32 lobeLength_ = 0;  // 0: stopped
  i32 rangeX_ = 0, rangeY_ = 0;
  u32 halfSteps_ = 0;
};

class CModule_TempMotion_Shake : public CModule {
 public:
  u32 GetParamSize() override { return 29; }
  HRESULT ReadParams(const u8** cursor, u32* remaining, u16* crc) override;
  HRESULT WriteParams(u8** cursor, u32* remaining, u16* crc) override;
  HRESULT Start() override;
  bool Describe(char16_t* text) override;
  u8 GetType() override { return kModuleShake; }
  const char16_t* GetName() override { return u"TempMotion-Shake"; }
  u32 GetAttributes() override { return 0; }
  int GetDirtyRect(Rect*) override { return kDirtyRectNone; }
  bool SetParams(const void* block, u32 size) override;
  bool GetParams(void* block, u32 size) override;
  bool Update(u32 elapsed) override;
  bool IsRunning() override { return wave_.IsRunning(); }

  const ShakeParams& Params() const { return params_; }
  const ShakeWave& Wave() const { return wave_; }

 private:
  ShakeParams params_;
  ShakeWave wave_;
};

// The end options of a temporary motion that is over.
void ApplyTempMotionEnd(CModule* module, u32 flags);

// A point the module should never reach: traced as an error.
void ShakeModuleFault();

}  // namespace AdvObject
