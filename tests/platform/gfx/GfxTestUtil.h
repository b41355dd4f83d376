#pragma once
// Small helpers shared by the device tests: a headless 1280x720 device and
// vertex builders for pre-transformed quads.
#include <gtest/gtest.h>

#include <vector>

#include "platform/gfx/Device.h"

namespace gfxtest {

using namespace plat::gfx;

inline PresentParams ScreenParams(Format f = fmt::X8R8G8B8) {
  PresentParams p;
  p.backBufferWidth = 1280;
  p.backBufferHeight = 720;
  p.backBufferFormat = f;
  p.backBufferCount = 1;
  p.windowed = true;
  p.enableAutoDepthStencil = true;
  p.autoDepthStencilFormat = fmt::D16;
  p.flags = present::FlagLockableBackBuffer;
  p.presentationInterval = present::IntervalImmediate;
  return p;
}

inline Ref<Device> MakeDevice(Format backBuffer = fmt::X8R8G8B8, SoftOptions options = {}) {
  Ref<System> sys = CreateSoftSystem(options);
  PresentParams p = ScreenParams(backBuffer);
  Ref<Device> d;
  EXPECT_EQ(sys->CreateDevice(0, DeviceType::Hal, nullptr, createflag::SoftwareVertexProcessing | createflag::Multithreaded,
                              &p, d.Out()),
            hr::Ok);
  return d;
}

// x, y, z, rhw, colour, u, v: the sprite vertex layout.
struct SpriteVertex {
  float x, y, z, rhw;
  u32 color;
  float u, v;
};
constexpr u32 kSpriteFvf = fvf::XyzRhw | fvf::Diffuse | fvf::Tex1;

// Six vertices of a quad covering pixels [x0, x1) x [y0, y1), sampling the
// texture rectangle [u0, u1) x [v0, v1).
inline std::vector<SpriteVertex> Quad(float x0, float y0, float x1, float y1, u32 color, float u0 = 0, float v0 = 0,
                                      float u1 = 1, float v1 = 1) {
  const SpriteVertex tl{x0 - 0.5f, y0 - 0.5f, 0, 1, color, u0, v0}, tr{x1 - 0.5f, y0 - 0.5f, 0, 1, color, u1, v0};
  const SpriteVertex bl{x0 - 0.5f, y1 - 0.5f, 0, 1, color, u0, v1}, br{x1 - 0.5f, y1 - 0.5f, 0, 1, color, u1, v1};
  return {tl, tr, bl, tr, br, bl};
}

inline void DrawQuads(Device* d, const std::vector<SpriteVertex>& v) {
  ASSERT_EQ(d->SetFVF(kSpriteFvf), hr::Ok);
  ASSERT_EQ(d->DrawPrimitiveUP(PrimitiveType::TriangleList, static_cast<u32>(v.size() / 3), v.data(), sizeof(SpriteVertex)),
            hr::Ok);
}

// States of a textured sprite: stage 0 modulates texture and vertex colour.
inline void SpriteStates(Device* d) {
  d->SetRenderState(RS::CullMode, cull::None);
  d->SetRenderState(RS::Lighting, 0);
  d->SetRenderState(RS::ZEnable, 0);
  d->SetTextureStageState(0, TSS::ColorOp, top::Modulate);
  d->SetTextureStageState(0, TSS::ColorArg1, ta::Texture);
  d->SetTextureStageState(0, TSS::ColorArg2, ta::Diffuse);
  d->SetTextureStageState(0, TSS::AlphaOp, top::Modulate);
  d->SetTextureStageState(0, TSS::AlphaArg1, ta::Texture);
  d->SetTextureStageState(0, TSS::AlphaArg2, ta::Diffuse);
}

inline void Blend(Device* d, u32 src, u32 dst, u32 op, u32 alphaRef = 1, bool blendOn = true) {
  d->SetRenderState(RS::AlphaBlendEnable, blendOn ? 1 : 0);
  d->SetRenderState(RS::SrcBlend, src);
  d->SetRenderState(RS::DestBlend, dst);
  d->SetRenderState(RS::BlendOp, op);
  d->SetRenderState(RS::AlphaTestEnable, 1);
  d->SetRenderState(RS::AlphaFunc, cmp::GreaterEqual);
  d->SetRenderState(RS::AlphaRef, alphaRef);
}

// A default-pool texture holding `pixels` (size x size, 0xAARRGGBB) in format f.
inline Ref<Texture> MakeTexture(Device* d, u32 size, Format f, const std::vector<u32>& pixels) {
  Ref<Texture> sys, vid;
  EXPECT_EQ(d->CreateTexture(size, size, 1, 0, f, pool::SystemMem, sys.Out()), hr::Ok);
  EXPECT_EQ(d->CreateTexture(size, size, 1, 0, f, pool::Default, vid.Out()), hr::Ok);
  for (u32 y = 0; y < size; ++y)
    for (u32 x = 0; x < size; ++x) sys->Level(0)->WritePixels().Write(x, y, pixels[y * size + x]);
  sys->AddDirtyRect(nullptr);
  EXPECT_EQ(d->UpdateTexture(sys.Get(), vid.Get()), hr::Ok);
  return vid;
}

}  // namespace gfxtest
