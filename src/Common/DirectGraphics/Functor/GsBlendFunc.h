#pragma once
// Blend functors: for one blend slot, which render and texture-stage states a
// sprite draw sets and how a colour and an alpha become the vertex colour.
// The functors are stateless and shared; the slot table lives with the
// sprite drawing (DirectGraphics/DrawSprite.h).
#include "Lib/app/SourcePos.h"
#include "platform/base/Types.h"
#include "platform/gfx/Device.h"

namespace GsBlendFunc {

using Device = plat::gfx::Device;

class IBlendFuncBase {
 public:
  virtual HRESULT SetRenderStates(Device* device, u32 alphaRef) const = 0;
  virtual HRESULT SetTextureStageStates(Device* device, u32 stage) const = 0;
  virtual HRESULT MakeVertexColor(u32* out, u32 red, u32 green, u32 blue, u16 alpha) const = 0;
  virtual HRESULT SetRenderStatesNoTexture(Device* device, u32 alphaRef) const = 0;
  virtual HRESULT SetTextureStageStatesNoTexture(Device* device, u32 stage) const = 0;
  virtual HRESULT MakeVertexColorNoTexture(u32* out, u32 red, u32 green, u32 blue, u16 alpha) const = 0;

 protected:
  ~IBlendFuncBase() = default;
};

// The one implementation: forwards to the policy's static functions.
template <class Policy>
class CBlendFunc final : public IBlendFuncBase {
 public:
  HRESULT SetRenderStates(Device* d, u32 ref) const override { return Policy::SetRenderStates(d, ref); }
  HRESULT SetTextureStageStates(Device* d, u32 stage) const override { return Policy::SetTextureStageStates(d, stage); }
  HRESULT MakeVertexColor(u32* out, u32 r, u32 g, u32 b, u16 a) const override {
    return Policy::MakeVertexColor(out, r, g, b, a);
  }
  HRESULT SetRenderStatesNoTexture(Device* d, u32 ref) const override {
    return Policy::SetRenderStatesNoTexture(d, ref);
  }
  HRESULT SetTextureStageStatesNoTexture(Device* d, u32 stage) const override {
    return Policy::SetTextureStageStatesNoTexture(d, stage);
  }
  HRESULT MakeVertexColorNoTexture(u32* out, u32 r, u32 g, u32 b, u16 a) const override {
    return Policy::MakeVertexColorNoTexture(out, r, g, b, a);
  }
};

// Shared pieces of the policies.
namespace detail {
// The seven blend render states in their fixed order; a null device is
// traced at `where` and refused.
HRESULT SetBlendRenderStates(const SourcePos* where, Device* d, bool blendOn, u32 src, u32 dest, u32 op, u32 ref);
// The six states of one texture stage in their fixed order.
HRESULT SetStage(const SourcePos* where, Device* d, u32 stage, u32 colorOp, u32 colorArg1, u32 colorArg2, u32 alphaOp,
                 u32 alphaArg1, u32 alphaArg2);
// Texture x diffuse for colour and alpha.
HRESULT SetModulateStage(const SourcePos* where, Device* d, u32 stage);
// The vertex colour alone.
HRESULT SetDiffuseStage(const SourcePos* where, Device* d, u32 stage);
// a << 24 | rgb, and 0xFF000000 | rgb.
HRESULT ColorWithAlpha(u32* out, u32 r, u32 g, u32 b, u16 a);
HRESULT OpaqueColor(u32* out, u32 r, u32 g, u32 b, u16 a);
}  // namespace detail

}  // namespace GsBlendFunc
