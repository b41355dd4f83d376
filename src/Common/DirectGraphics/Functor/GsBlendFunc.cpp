// The blend policies: render states, texture-stage states and vertex colours
// of each blend slot.
#include "Common/DirectGraphics/Functor/GsBlendFunc.h"

#include "Common/DirectGraphics/Functor/GsBlendFunc_Add.h"
#include "Common/DirectGraphics/Functor/GsBlendFunc_Multi.h"
#include "Common/DirectGraphics/Functor/GsBlendFunc_Normal.h"
#include "Common/DirectGraphics/Functor/GsBlendFunc_Sub.h"
#include "Lib/app/Trace.h"

namespace GsBlendFunc {

using namespace plat::gfx;

namespace detail {

// Common end of every policy's render states. Blend factors are written even with blending off, so
// the device holds known values whatever was drawn before.
HRESULT SetBlendRenderStates(const SourcePos* where, Device* d, bool blendOn, u32 src, u32 dest, u32 op, u32 ref) {
  if (!d) {
    TraceLog(where, kTraceError, u"error");
    return hr::InvalidArg;
  }
  // The results of the single state calls are not checked: a state the device
  // refuses stays as it was.
  d->SetRenderState(RS::AlphaBlendEnable, blendOn ? 1 : 0);
  d->SetRenderState(RS::SrcBlend, src);
  d->SetRenderState(RS::DestBlend, dest);
  d->SetRenderState(RS::BlendOp, op);
  // The alpha test stays on for all policies. With the usual reference of 1, pixels of alpha 0 are
  // discarded and all others pass.
  d->SetRenderState(RS::AlphaTestEnable, 1);
  // The reference is an 8-bit value; an unclamped 256 would become 0 and let every pixel through.
  d->SetRenderState(RS::AlphaRef, ref & 0xFF);
  d->SetRenderState(RS::AlphaFunc, cmp::GreaterEqual);
  return hr::Ok;
}

// Writes all six states even where the operation reads one argument, so no setting from an earlier
// draw is left in the stage.
HRESULT SetStage(const SourcePos* where, Device* d, u32 stage, u32 cop, u32 c1, u32 c2, u32 aop, u32 a1, u32 a2) {
  if (!d) {
    TraceLog(where, kTraceError, u"error");
    return hr::InvalidArg;
  }
  d->SetTextureStageState(stage, TSS::ColorOp, cop);
  d->SetTextureStageState(stage, TSS::ColorArg1, c1);
  d->SetTextureStageState(stage, TSS::ColorArg2, c2);
  d->SetTextureStageState(stage, TSS::AlphaOp, aop);
  d->SetTextureStageState(stage, TSS::AlphaArg1, a1);
  d->SetTextureStageState(stage, TSS::AlphaArg2, a2);
  return hr::Ok;
}

// A white, opaque vertex colour leaves the texel unchanged; a vertex alpha of 128 roughly halves
// the texture's alpha.
HRESULT SetModulateStage(const SourcePos* where, Device* d, u32 stage) {
  return SetStage(where, d, stage, top::Modulate, ta::Texture, ta::Diffuse, top::Modulate, ta::Texture, ta::Diffuse);
}

// SelectArg1 reads the first argument, so the second has no effect on the result.
HRESULT SetDiffuseStage(const SourcePos* where, Device* d, u32 stage) {
  return SetStage(where, d, stage, top::SelectArg1, ta::Diffuse, ta::Current, top::SelectArg1, ta::Diffuse,
                  ta::Current);
}

// Out-of-range parts are cut and not clamped: alpha 256 becomes 0, which is why the sprite draws
// clamp first. Red 255, green 128, blue 0 and alpha 128 give 0x80FF8000.
HRESULT ColorWithAlpha(u32* out, u32 r, u32 g, u32 b, u16 a) {
  *out = static_cast<u32>(a & 0xFF) << 24 | (r & 0xFF) << 16 | (g & 0xFF) << 8 | (b & 0xFF);
  return hr::Ok;
}

// Drops the alpha argument, for policies in which the vertex must not fade the picture.
HRESULT OpaqueColor(u32* out, u32 r, u32 g, u32 b, u16) {
  *out = 0xFF000000u | (r & 0xFF) << 16 | (g & 0xFF) << 8 | (b & 0xFF);
  return hr::Ok;
}

}  // namespace detail

using detail::ColorWithAlpha;
using detail::OpaqueColor;
using detail::SetBlendRenderStates;
using detail::SetDiffuseStage;
using detail::SetModulateStage;

// ---- Normal ----
HRESULT Normal::SetRenderStates(Device* d, u32) {
  // Result = source x alpha + screen x (1 - alpha). The caller's reference is ignored in favour of
  // 1.
  return SetBlendRenderStates(LW_HERE, d, true, blend::SrcAlpha, blend::InvSrcAlpha, blendop::Add, 1);
}
HRESULT Normal::SetRenderStatesNoTexture(Device* d, u32) {
  return SetBlendRenderStates(LW_HERE, d, true, blend::SrcAlpha, blend::InvSrcAlpha, blendop::Add, 1);
}
HRESULT Normal::SetTextureStageStates(Device* d, u32 stage) { return SetModulateStage(LW_HERE, d, stage); }
HRESULT Normal::SetTextureStageStatesNoTexture(Device* d, u32 stage) { return SetDiffuseStage(LW_HERE, d, stage); }
HRESULT Normal::MakeVertexColor(u32* out, u32 r, u32 g, u32 b, u16 a) { return ColorWithAlpha(out, r, g, b, a); }
HRESULT Normal::MakeVertexColorNoTexture(u32* out, u32 r, u32 g, u32 b, u16 a) {
  return ColorWithAlpha(out, r, g, b, a);
}

// ---- Add ----
HRESULT Add::SetRenderStates(Device* d, u32) {
  // Result = source x alpha + screen, so black adds nothing and a lower alpha weakens the glow.
  // Sums above full brightness saturate.
  return SetBlendRenderStates(LW_HERE, d, true, blend::SrcAlpha, blend::One, blendop::Add, 1);
}
HRESULT Add::SetRenderStatesNoTexture(Device* d, u32) {
  return SetBlendRenderStates(LW_HERE, d, true, blend::SrcAlpha, blend::One, blendop::Add, 1);
}
HRESULT Add::SetTextureStageStates(Device* d, u32 stage) { return SetModulateStage(LW_HERE, d, stage); }
HRESULT Add::SetTextureStageStatesNoTexture(Device* d, u32 stage) { return SetDiffuseStage(LW_HERE, d, stage); }
HRESULT Add::MakeVertexColor(u32* out, u32 r, u32 g, u32 b, u16 a) { return ColorWithAlpha(out, r, g, b, a); }
HRESULT Add::MakeVertexColorNoTexture(u32* out, u32 r, u32 g, u32 b, u16 a) { return ColorWithAlpha(out, r, g, b, a); }

// ---- Sub ----
HRESULT Sub::SetRenderStates(Device* d, u32) {
  // RevSubtract takes the source from the screen: screen - source x alpha, stopping at black.
  // Plain Subtract would swap the two sides.
  return SetBlendRenderStates(LW_HERE, d, true, blend::SrcAlpha, blend::One, blendop::RevSubtract, 1);
}
HRESULT Sub::SetRenderStatesNoTexture(Device* d, u32) {
  return SetBlendRenderStates(LW_HERE, d, true, blend::SrcAlpha, blend::One, blendop::RevSubtract, 1);
}
HRESULT Sub::SetTextureStageStates(Device* d, u32 stage) { return SetModulateStage(LW_HERE, d, stage); }
HRESULT Sub::SetTextureStageStatesNoTexture(Device* d, u32 stage) { return SetDiffuseStage(LW_HERE, d, stage); }
HRESULT Sub::MakeVertexColor(u32* out, u32 r, u32 g, u32 b, u16 a) { return ColorWithAlpha(out, r, g, b, a); }
HRESULT Sub::MakeVertexColorNoTexture(u32* out, u32 r, u32 g, u32 b, u16 a) { return ColorWithAlpha(out, r, g, b, a); }

// ---- Multi ----
HRESULT Multi::SetRenderStates(Device* d, u32) {
  // Result = source x screen. Alpha has no part in these factors, so fading has to be done in the
  // vertex colour, as MakeVertexColor does.
  return SetBlendRenderStates(LW_HERE, d, true, blend::DestColor, blend::Zero, blendop::Add, 1);
}
HRESULT Multi::SetRenderStatesNoTexture(Device* d, u32) {
  return SetBlendRenderStates(LW_HERE, d, true, blend::DestColor, blend::Zero, blendop::Add, 1);
}
HRESULT Multi::SetTextureStageStates(Device* d, u32 stage) { return SetModulateStage(LW_HERE, d, stage); }
HRESULT Multi::SetTextureStageStatesNoTexture(Device* d, u32 stage) { return SetDiffuseStage(LW_HERE, d, stage); }
// A multiplied sprite fades by moving its colour towards white, which leaves
// the screen unchanged under multiplication.
HRESULT Multi::MakeVertexColor(u32* out, u32 r, u32 g, u32 b, u16 a) {
  // Alpha 255 gives 0 and keeps the colour; alpha 0 gives 255 and makes it white.
  const u32 inv = 255 - (a & 0xFF);
  // Moves a channel the share inv/255 of its way to 255. Channel 100 with alpha 155 has inv 100
  // and gives 100 + 155 * 100 / 255 = 160. The result cannot exceed 255, so the shifts below do
  // not spill into the next channel.
  auto towardsWhite = [inv](u32 c) { return (c & 0xFF) + (255 - (c & 0xFF)) * inv / 255; };
  *out = 0xFF000000u | towardsWhite(r) << 16 | towardsWhite(g) << 8 | towardsWhite(b);
  return hr::Ok;
}
HRESULT Multi::MakeVertexColorNoTexture(u32* out, u32 r, u32 g, u32 b, u16 a) { return MakeVertexColor(out, r, g, b, a); }

// ---- AlphaKey ----
HRESULT AlphaKey::SetRenderStates(Device* d, u32 ref) {
  // With blending off a pixel is either written in full or dropped, and the caller's reference
  // decides which. The sprite draws pass their alpha: 128 drops pixels below 128, and 0 keeps them
  // all.
  return SetBlendRenderStates(LW_HERE, d, false, blend::SrcAlpha, blend::InvSrcAlpha, blendop::Add, ref);
}
HRESULT AlphaKey::SetRenderStatesNoTexture(Device* d, u32 ref) {
  return SetBlendRenderStates(LW_HERE, d, false, blend::SrcAlpha, blend::InvSrcAlpha, blendop::Add, ref);
}
HRESULT AlphaKey::SetTextureStageStates(Device* d, u32 stage) { return SetModulateStage(LW_HERE, d, stage); }
HRESULT AlphaKey::SetTextureStageStatesNoTexture(Device* d, u32 stage) { return SetDiffuseStage(LW_HERE, d, stage); }
// The vertex stays opaque so that the test sees the texture's own alpha. Scaling it by the same
// alpha that serves as the threshold would drop more pixels than asked.
HRESULT AlphaKey::MakeVertexColor(u32* out, u32 r, u32 g, u32 b, u16 a) { return OpaqueColor(out, r, g, b, a); }
HRESULT AlphaKey::MakeVertexColorNoTexture(u32* out, u32 r, u32 g, u32 b, u16 a) { return OpaqueColor(out, r, g, b, a); }

// ---- MultiAlphaMask ----
HRESULT MultiAlphaMask::SetRenderStates(Device* d, u32) {
  // The same blending as Normal; the masking itself happens in the texture stages, before the
  // blend.
  return SetBlendRenderStates(LW_HERE, d, true, blend::SrcAlpha, blend::InvSrcAlpha, blendop::Add, 1);
}
// Passes the caller's reference on, where the textured form above uses a fixed 1.
HRESULT MultiAlphaMask::SetRenderStatesNoTexture(Device* d, u32 ref) {
  return SetBlendRenderStates(LW_HERE, d, true, blend::SrcAlpha, blend::InvSrcAlpha, blendop::Add, ref);
}
// Stage 1 holds the mask: its alpha multiplies the sprite's alpha.
HRESULT MultiAlphaMask::SetTextureStageStates(Device* d, u32 stage) {
  // Stage 0 is an ordinary textured stage; the mask rule applies to stage 1 alone, so the caller
  // has to set up both stages.
  if (stage != 1) return SetModulateStage(LW_HERE, d, stage);
  // Current is the result of stage 0. A sprite alpha of 200 under a mask alpha of 128 comes out
  // near 100, and a mask alpha of 0 removes the pixel through the alpha test.
  return detail::SetStage(LW_HERE, d, stage, top::Modulate, ta::Current, ta::Diffuse, top::Modulate, ta::Current,
                          ta::Texture);
}
HRESULT MultiAlphaMask::SetTextureStageStatesNoTexture(Device* d, u32 stage) {
  if (stage != 1) return SetDiffuseStage(LW_HERE, d, stage);
  // Colour is mixed by the alpha of this stage's texture: full alpha shows the texture and zero
  // keeps the colour so far. Alpha passes through from the stage before.
  return detail::SetStage(LW_HERE, d, stage, top::BlendTextureAlpha, ta::Texture, ta::Current, top::SelectArg2,
                          ta::Texture, ta::Current);
}
// Neither this nor SetRenderStates uses the draw's alpha, so in the textured form the opacity
// comes from the sprite and mask textures.
HRESULT MultiAlphaMask::MakeVertexColor(u32* out, u32 r, u32 g, u32 b, u16 a) { return OpaqueColor(out, r, g, b, a); }
HRESULT MultiAlphaMask::MakeVertexColorNoTexture(u32* out, u32 r, u32 g, u32 b, u16 a) {
  return OpaqueColor(out, r, g, b, a);
}

}  // namespace GsBlendFunc
