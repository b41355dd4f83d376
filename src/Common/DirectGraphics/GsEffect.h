#pragma once
// The wrapper of one effect with a fixed set of parameters found by name:
// the matrix "mWVP", textures "Tex0".."Tex3" and floats "fParam1".."fParam4".
// Values are stored here and handed to the effect by Begin.
//
// The wrapper follows device loss as a video-memory resource: initialised
// through the graphics object it is on its reset list, so a loss tells the
// effect before the reset and a reset gives it back its device state.
// It holds no reference on the device.
#include "Common/DirectGraphics/VideoMemRes.h"
#include "platform/base/Types.h"
#include "platform/gfx/Device.h"
#include "platform/gfx/effect/Effect.h"

class CGsEffect : public CVideoMemRes {
 public:
  CGsEffect() = default;
  // Releases nothing but its place on the reset list: the owner calls Release first.
  ~CGsEffect() override = default;

  HRESULT Init(plat::gfx::Device* device);
  // Init on the graphics object's device, and a place on its reset list.
  HRESULT InitOnGraphics(CGraphics* graphics);
  void Release();
  HRESULT LoadFromFile(const char16_t* path);
  HRESULT LoadFromResource(const char16_t* name);
  HRESULT LoadFromResource(u32 resourceId);
  HRESULT SetTexture(u32 index, plat::gfx::Texture* texture);
  HRESULT SetFloat(u32 index, float value);
  // The number of passes, or -1 when nothing could begin.
  i32 Begin(const plat::gfx::xmath::Matrix4* matrix, const char* technique);
  HRESULT BeginPass(u32 pass);
  HRESULT EndPass();
  HRESULT End();
  HRESULT OnResetDevice();
  HRESULT OnLostDevice();

  // The video-memory resource: the effect's loss and reset (1: no effect loaded).
  HRESULT OnLost(CGraphics* graphics) override;
  HRESULT OnReset(CGraphics* graphics) override;
  HRESULT QueryState(u16* out) override;
  u32 GetMemorySize() override { return 0; }

  // For tests: the handles found by the last load.
  plat::gfx::EffectHandle MatrixHandle() const { return matrix_; }
  plat::gfx::EffectHandle TextureHandle(u32 i) const { return i < 4 ? textures_[i].handle : nullptr; }
  plat::gfx::EffectHandle FloatHandle(u32 i) const { return i < 4 ? floats_[i].handle : nullptr; }

 private:
  HRESULT Bind();
  HRESULT Loaded(HRESULT created, bool traceName);

  plat::gfx::Device* device_ = nullptr;
  plat::gfx::Effect* effect_ = nullptr;
  plat::gfx::EffectDesc desc_;
  plat::gfx::EffectHandle matrix_ = nullptr;
  struct TextureSlot {
    plat::gfx::EffectHandle handle = nullptr;
    plat::gfx::Texture* texture = nullptr;
  } textures_[4];
  struct FloatSlot {
    plat::gfx::EffectHandle handle = nullptr;
    float value = 0.0f;
  } floats_[4];
};
