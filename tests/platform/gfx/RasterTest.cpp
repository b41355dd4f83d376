#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "platform/gfx/Image.h"
#include "platform/gfx/Raster.h"
#include "platform/gfx/StateSupport.h"
#include "platform/gfx/GfxTestUtil.h"

namespace {

using namespace gfxtest;

Argb Pixel(Device* d, u32 x, u32 y) { return d->BackBufferRaw()->Pixels().Read(x, y); }

// One sprite of texel T, vertex colour/alpha, over destination D, through the
// states of one of the blend slots; the hand-computed results.
TEST(GfxRaster, BlendSlotsGiveTheExactIntegerResults) {
  struct Case {
    const char* name;
    u32 src, dst, op;
    bool blendOn;
    u32 ref;
    Argb texel, vertex, dest, want;
  };
  const Case cases[] = {
      // rd(200*128 + 100*127) = 150; alpha rd(128*128 + 255*127) = 191, dropped by X8R8G8B8
      {"Normal", blend::SrcAlpha, blend::InvSrcAlpha, blendop::Add, true, 1, 0xFFC8C8C8u, 0x80FFFFFFu, 0xFF646464u, 0xFF969696u},
      {"Add", blend::SrcAlpha, blend::One, blendop::Add, true, 1, 0xFFC8C8C8u, 0x80FFFFFFu, 0xFF646464u, 0xFFC8C8C8u},
      {"Sub", blend::SrcAlpha, blend::One, blendop::RevSubtract, true, 1, 0xFFC8C8C8u, 0x80FFFFFFu, 0xFF646464u, 0xFF000000u},
      {"Multi", blend::DestColor, blend::Zero, blendop::Add, true, 1, 0xFFFF8000u, 0xFFFFFFFFu, 0xFF646464u, 0xFF643200u},
      // Alpha test: texel alpha 254 against reference 255 leaves the pixel.
      {"AlphaKey", blend::SrcAlpha, blend::InvSrcAlpha, blendop::Add, false, 255, 0xFEFF0000u, 0xFFFFFFFFu, 0xFF646464u, 0xFF646464u},
      {"AlphaKeyPass", blend::SrcAlpha, blend::InvSrcAlpha, blendop::Add, false, 255, 0xFFFF0000u, 0xFF00FF00u, 0xFF646464u, 0xFF000000u},
      // Zero alpha never passes "alpha >= 1".
      {"NormalZeroAlpha", blend::SrcAlpha, blend::InvSrcAlpha, blendop::Add, true, 1, 0x00FFFFFFu, 0xFFFFFFFFu, 0xFF646464u, 0xFF646464u},
  };
  Ref<Device> d = MakeDevice();
  for (const Case& c : cases) {
    Ref<Texture> t = MakeTexture(d.Get(), 1, fmt::A8R8G8B8, {c.texel});
    ASSERT_EQ(d->Clear(0, nullptr, clearflag::Target, c.dest, 1, 0), hr::Ok);
    ASSERT_EQ(d->BeginScene(), hr::Ok);
    SpriteStates(d.Get());
    Blend(d.Get(), c.src, c.dst, c.op, c.ref, c.blendOn);
    d->SetTexture(0, t.Get());
    DrawQuads(d.Get(), Quad(10, 10, 12, 12, c.vertex));
    d->SetTexture(0, nullptr);
    ASSERT_EQ(d->EndScene(), hr::Ok);
    EXPECT_EQ(Pixel(d.Get(), 10, 10), c.want) << c.name;
    EXPECT_EQ(Pixel(d.Get(), 12, 12), c.dest) << c.name;
  }
}

TEST(GfxRaster, NormalBlendWritesAlphaIntoAlphaTargets) {
  Ref<Device> d = MakeDevice(fmt::A8R8G8B8);
  Ref<Texture> t = MakeTexture(d.Get(), 1, fmt::A8R8G8B8, {0xFFC8C8C8u});
  d->Clear(0, nullptr, clearflag::Target, 0xFF646464u, 1, 0);
  d->BeginScene();
  SpriteStates(d.Get());
  Blend(d.Get(), blend::SrcAlpha, blend::InvSrcAlpha, blendop::Add);
  d->SetTexture(0, t.Get());
  DrawQuads(d.Get(), Quad(0, 0, 1, 1, 0x80FFFFFFu));
  d->EndScene();
  // Aout = rd(128*128 + 255*127) = 191.
  EXPECT_EQ(Pixel(d.Get(), 0, 0), 0xBF969696u);
}

TEST(GfxRaster, SpriteCornersMinusHalfCoverExactlyTheirPixels) {
  Ref<Device> d = MakeDevice();
  d->Clear(0, nullptr, clearflag::Target, 0xFF000000u, 1, 0);
  d->BeginScene();
  SpriteStates(d.Get());
  Blend(d.Get(), blend::One, blend::Zero, blendop::Add, 0, false);
  d->SetRenderState(RS::AlphaTestEnable, 0);
  // Two quads sharing an edge, untextured (white texture): no gap, no overlap.
  DrawQuads(d.Get(), Quad(3, 2, 7, 5, 0xFF0000FFu));
  d->SetRenderState(RS::AlphaBlendEnable, 1);
  d->SetRenderState(RS::SrcBlend, blend::One);
  d->SetRenderState(RS::DestBlend, blend::One);
  DrawQuads(d.Get(), Quad(7, 2, 9, 5, 0xFF0000FFu));
  d->EndScene();
  for (u32 y = 0; y < 8; ++y)
    for (u32 x = 0; x < 12; ++x) {
      const bool in = x >= 3 && x < 9 && y >= 2 && y < 5;
      EXPECT_EQ(Pixel(d.Get(), x, y), in ? 0xFF0000FFu : 0xFF000000u) << x << "," << y;
    }
}

TEST(GfxRaster, ViewportClipsPretransformedGeometry) {
  Ref<Device> d = MakeDevice();
  d->Clear(0, nullptr, clearflag::Target, 0xFF000000u, 1, 0);
  d->BeginScene();
  SpriteStates(d.Get());
  Blend(d.Get(), blend::One, blend::Zero, blendop::Add, 0, false);
  d->SetViewport(Viewport{5, 5, 4, 4, 0, 1});
  DrawQuads(d.Get(), Quad(-100000, -100000, 100000, 100000, 0xFFFFFFFFu));  // also past the guard band
  d->EndScene();
  EXPECT_EQ(Pixel(d.Get(), 4, 5), 0xFF000000u);
  EXPECT_EQ(Pixel(d.Get(), 5, 5), 0xFFFFFFFFu);
  EXPECT_EQ(Pixel(d.Get(), 8, 8), 0xFFFFFFFFu);
  EXPECT_EQ(Pixel(d.Get(), 9, 8), 0xFF000000u);
  EXPECT_EQ(d->Testing().Stats().pixels, 16u);
}

TEST(GfxRaster, PointAndLinearAgreeAtScaleOneAndLinearAveragesWhenScaled) {
  const std::vector<u32> tex = {0xFF000000u, 0xFF0000FFu, 0xFF00FF00u, 0xFFFF0000u};
  Ref<Device> d = MakeDevice();
  Ref<Texture> t = MakeTexture(d.Get(), 2, fmt::A8R8G8B8, tex);
  for (u32 f : {filter::Point, filter::Linear}) {
    d->BeginScene();
    SpriteStates(d.Get());
    Blend(d.Get(), blend::One, blend::Zero, blendop::Add, 0, false);
    d->SetTexture(0, t.Get());
    d->SetSamplerState(0, SS::MagFilter, f);
    d->SetSamplerState(0, SS::MinFilter, f);
    DrawQuads(d.Get(), Quad(0, 0, 2, 2, 0xFFFFFFFFu));
    d->EndScene();
    EXPECT_EQ(Pixel(d.Get(), 0, 0), tex[0]);
    EXPECT_EQ(Pixel(d.Get(), 1, 0), tex[1]);
    EXPECT_EQ(Pixel(d.Get(), 0, 1), tex[2]);
    EXPECT_EQ(Pixel(d.Get(), 1, 1), tex[3]);
  }
  // Drawn at half size with linear filtering and clamped addressing, the one
  // pixel samples the texture's centre: the average of the four texels.
  d->BeginScene();
  d->SetSamplerState(0, SS::AddressU, address::Clamp);
  d->SetSamplerState(0, SS::AddressV, address::Clamp);
  DrawQuads(d.Get(), Quad(20, 20, 21, 21, 0xFFFFFFFFu));
  d->EndScene();
  EXPECT_EQ(Pixel(d.Get(), 20, 20), 0xFF404040u);
}

TEST(GfxRaster, UnboundTextureReadsWhiteAndSecondStageMasks) {
  Ref<Device> d = MakeDevice(fmt::A8R8G8B8);
  Ref<Texture> mask = MakeTexture(d.Get(), 1, fmt::A8R8G8B8, {0x80000000u});
  d->Clear(0, nullptr, clearflag::Target, 0xFF000000u, 1, 0);
  d->BeginScene();
  SpriteStates(d.Get());
  Blend(d.Get(), blend::One, blend::Zero, blendop::Add, 0, false);
  // Stage 0 without texture: the vertex colour; stage 1 takes alpha from the mask.
  d->SetTextureStageState(1, TSS::ColorOp, top::SelectArg2);
  d->SetTextureStageState(1, TSS::ColorArg2, ta::Current);
  d->SetTextureStageState(1, TSS::AlphaOp, top::Modulate);
  d->SetTextureStageState(1, TSS::AlphaArg1, ta::Current);
  d->SetTextureStageState(1, TSS::AlphaArg2, ta::Texture);
  d->SetTexture(1, mask.Get());
  DrawQuads(d.Get(), Quad(0, 0, 1, 1, 0xFF123456u));
  d->EndScene();
  EXPECT_EQ(Pixel(d.Get(), 0, 0), 0x80123456u);
}

TEST(GfxRaster, TransformedTrianglesAreClippedByTheNearPlaneAndDepthTested) {
  Ref<Device> d = MakeDevice();
  d->Clear(0, nullptr, clearflag::Target | clearflag::ZBuffer, 0xFF000000u, 1, 0);
  d->BeginScene();
  d->SetRenderState(RS::CullMode, cull::None);
  d->SetRenderState(RS::Lighting, 0);
  d->SetTextureStageState(0, TSS::ColorOp, top::SelectArg1);
  d->SetTextureStageState(0, TSS::ColorArg1, ta::Diffuse);
  d->SetTextureStageState(0, TSS::AlphaOp, top::SelectArg1);
  d->SetTextureStageState(0, TSS::AlphaArg1, ta::Diffuse);
  d->SetTransform(TS::View, xmath::LookAtLH({0, 0, -10}, {0, 0, 0}, {0, 1, 0}));
  d->SetTransform(TS::Projection, xmath::PerspectiveFovLH(0.78539819f, 1280.0f / 720.0f, 1.0f, 1000.0f));
  struct V {
    float x, y, z;
    u32 c;
  };
  // A far red quad, then a nearer green one over half of it, and a triangle
  // reaching behind the eye (clipped, not wrapped around).
  const V red[] = {{-4, -4, 5, 0xFFFF0000u}, {4, -4, 5, 0xFFFF0000u}, {-4, 4, 5, 0xFFFF0000u},
                   {4, -4, 5, 0xFFFF0000u},  {4, 4, 5, 0xFFFF0000u},  {-4, 4, 5, 0xFFFF0000u}};
  const V green[] = {{0, -4, 0, 0xFF00FF00u}, {4, -4, 0, 0xFF00FF00u}, {0, 4, 0, 0xFF00FF00u}};
  const V behind[] = {{-1, -1, -20, 0xFF0000FFu}, {-1, 1, -20, 0xFF0000FFu}, {-1, 0, 0, 0xFF0000FFu}};
  d->SetFVF(fvf::Xyz | fvf::Diffuse);
  ASSERT_EQ(d->DrawPrimitiveUP(PrimitiveType::TriangleList, 1, green, sizeof(V)), hr::Ok);
  ASSERT_EQ(d->DrawPrimitiveUP(PrimitiveType::TriangleList, 2, red, sizeof(V)), hr::Ok);
  ASSERT_EQ(d->DrawPrimitiveUP(PrimitiveType::TriangleList, 1, behind, sizeof(V)), hr::Ok);
  d->EndScene();
  EXPECT_EQ(Pixel(d.Get(), 640 + 20, 360 + 60), 0xFF00FF00u);  // green in front, drawn first, kept
  // The clipped triangle ends at x = 640 - 1/10 * 1.358 * 640 = 553 on screen.
  EXPECT_EQ(Pixel(d.Get(), 545, 360), 0xFF0000FFu);
  EXPECT_EQ(Pixel(d.Get(), 560, 360), 0xFFFF0000u);
  EXPECT_EQ(Pixel(d.Get(), 860, 360), 0xFFFF0000u);
  EXPECT_EQ(Pixel(d.Get(), 880, 360), 0xFF000000u);
  // Lighting without lights leaves only alpha: black.
  d->BeginScene();
  d->SetRenderState(RS::Lighting, 1);
  d->SetRenderState(RS::ZEnable, 0);
  d->DrawPrimitiveUP(PrimitiveType::TriangleList, 2, red, sizeof(V));
  d->EndScene();
  EXPECT_EQ(Pixel(d.Get(), 860, 360), 0xFF000000u);
}

// Transformed lines are clipped like triangles: a line reaching behind the
// eye is drawn up to the near plane, one crossing the far plane up to it.
TEST(GfxRaster, TransformedLinesAreClippedNotDropped) {
  Ref<Device> d = MakeDevice();
  d->Clear(0, nullptr, clearflag::Target, 0xFF000000u, 1, 0);
  d->BeginScene();
  d->SetRenderState(RS::Lighting, 0);
  d->SetRenderState(RS::ZEnable, 0);
  d->SetTextureStageState(0, TSS::ColorOp, top::SelectArg1);
  d->SetTextureStageState(0, TSS::ColorArg1, ta::Diffuse);
  d->SetTextureStageState(0, TSS::AlphaOp, top::SelectArg1);
  d->SetTextureStageState(0, TSS::AlphaArg1, ta::Diffuse);
  d->SetTransform(TS::View, xmath::LookAtLH({0, 0, -10}, {0, 0, 0}, {0, 1, 0}));
  d->SetTransform(TS::Projection, xmath::PerspectiveFovLH(0.78539819f, 1280.0f / 720.0f, 1.0f, 100.0f));
  struct V {
    float x, y, z;
    u32 c;
  };
  // From behind the eye (view depth -10) to view depth 10, left of the centre
  // line: on screen from beyond the left edge to x = 640 - 0.1358 x 640 = 553.
  const V behind[] = {{-1, 0, -20, 0xFF0000FFu}, {-1, 0, 0, 0xFF0000FFu}};
  // From view depth 10 to view depth 200, beyond the far plane at 100; right
  // of the centre line by 1/(depth x 0.7364) of the half width.
  const V far[] = {{1, 2, 0, 0xFF00FF00u}, {1, 2, 190, 0xFF00FF00u}};
  d->SetFVF(fvf::Xyz | fvf::Diffuse);
  ASSERT_EQ(d->DrawPrimitiveUP(PrimitiveType::LineList, 1, behind, sizeof(V)), hr::Ok);
  ASSERT_EQ(d->DrawPrimitiveUP(PrimitiveType::LineList, 1, far, sizeof(V)), hr::Ok);
  d->EndScene();
  auto columnHas = [&](u32 x, u32 y0, u32 y1, Argb c) {
    for (u32 y = y0; y <= y1; ++y)
      if (Pixel(d.Get(), x, y) == c) return true;
    return false;
  };
  EXPECT_TRUE(columnHas(10, 358, 362, 0xFF0000FFu));
  EXPECT_TRUE(columnHas(300, 358, 362, 0xFF0000FFu));
  EXPECT_TRUE(columnHas(550, 358, 362, 0xFF0000FFu));
  EXPECT_FALSE(columnHas(560, 358, 362, 0xFF0000FFu));
  // The far line ends at depth 100: x = 640 + 640/(100 x 0.7364) = 648.7,
  // y = 360 - 2 x 360/(100 x 0.41421) = 342.6.
  EXPECT_TRUE(columnHas(650, 300, 345, 0xFF00FF00u) || columnHas(649, 300, 345, 0xFF00FF00u));
  EXPECT_FALSE(columnHas(648, 300, 360, 0xFF00FF00u) && columnHas(646, 300, 360, 0xFF00FF00u));
}

}  // namespace

namespace {

struct ColorVertex {
  float x, y, z, rhw;
  u32 c;
};

void ColorQuad(Device* d, float x0, float y0, float x1, float y1, float z, u32 left, u32 right) {
  const ColorVertex tl{x0 - 0.5f, y0 - 0.5f, z, 1, left}, tr{x1 - 0.5f, y0 - 0.5f, z, 1, right};
  const ColorVertex bl{x0 - 0.5f, y1 - 0.5f, z, 1, left}, br{x1 - 0.5f, y1 - 0.5f, z, 1, right};
  const ColorVertex v[6] = {tl, tr, bl, tr, br, bl};
  ASSERT_EQ(d->SetFVF(fvf::XyzRhw | fvf::Diffuse), hr::Ok);
  ASSERT_EQ(d->DrawPrimitiveUP(PrimitiveType::TriangleList, 2, v, sizeof(ColorVertex)), hr::Ok);
}

// The states the scene planes, wipes and window passes set, drawn by the
// reference rasteriser: depth written and tested less-or-equal, the
// multiply and add presets with their alpha references, and Gouraud alpha.
TEST(GfxRaster, StatesOfTheScenePlanesAreDrawnAsAsked) {
  Ref<Device> d = MakeDevice();
  d->Testing().SetReferenceOnly(true);
  d->Clear(0, nullptr, clearflag::Target | clearflag::ZBuffer, 0xFF000000u, 1, 0);
  d->BeginScene();
  d->SetRenderState(RS::Lighting, 0);
  d->SetRenderState(RS::CullMode, cull::None);
  d->SetRenderState(RS::ShadeMode, shade::Gouraud);
  d->SetRenderState(RS::FogEnable, 0);
  d->SetRenderState(RS::ZEnable, 1);
  d->SetRenderState(RS::ZWriteEnable, 1);
  d->SetRenderState(RS::ZFunc, cmp::LessEqual);
  d->SetTextureStageState(0, TSS::ColorOp, top::Modulate);
  d->SetTextureStageState(0, TSS::ColorArg1, ta::Texture);
  d->SetTextureStageState(0, TSS::ColorArg2, ta::Diffuse);
  d->SetTextureStageState(0, TSS::AlphaOp, top::Modulate);
  d->SetTextureStageState(0, TSS::AlphaArg1, ta::Texture);
  d->SetTextureStageState(0, TSS::AlphaArg2, ta::Diffuse);
  Blend(d.Get(), blend::SrcAlpha, blend::InvSrcAlpha, blendop::Add, 1);
  ColorQuad(d.Get(), 0, 0, 8, 8, 0.5f, 0xFFC84020u, 0xFFC84020u);  // writes depth 0.5
  ColorQuad(d.Get(), 0, 0, 8, 8, 0.7f, 0xFF00FF00u, 0xFF00FF00u);  // behind: rejected
  EXPECT_EQ(Pixel(d.Get(), 3, 3), 0xFFC84020u);
  // Multiply (zero, source colour) at the same depth passes less-or-equal.
  Blend(d.Get(), blend::Zero, blend::SrcColor, blendop::Add, 16);
  ColorQuad(d.Get(), 0, 0, 8, 8, 0.5f, 0xFF808080u, 0xFF808080u);
  const auto mul = [](u32 a, u32 b) { return (a * b + 127) / 255; };
  EXPECT_EQ(Pixel(d.Get(), 3, 3), 0xFF000000u | mul(0xC8, 0x80) << 16 | mul(0x40, 0x80) << 8 | mul(0x20, 0x80));
  // Add (source alpha, one) with reference 16: alpha 15 is not drawn, 16 is.
  d->SetRenderState(RS::ZEnable, 0);
  Blend(d.Get(), blend::SrcAlpha, blend::One, blendop::Add, 16);
  ColorQuad(d.Get(), 10, 0, 12, 2, 0.5f, 0x0FFFFFFFu, 0x0FFFFFFFu);
  EXPECT_EQ(Pixel(d.Get(), 10, 0), 0xFF000000u);
  ColorQuad(d.Get(), 10, 0, 12, 2, 0.5f, 0x10FFFFFFu, 0x10FFFFFFu);
  EXPECT_EQ(Pixel(d.Get(), 10, 0), 0xFF101010u);
  // Gouraud alpha across a band: transparent at the left edge, opaque at the right.
  Blend(d.Get(), blend::SrcAlpha, blend::InvSrcAlpha, blendop::Add, 0);
  ColorQuad(d.Get(), 0, 20, 256, 22, 0.5f, 0x00FFFFFFu, 0xFFFFFFFFu);
  d->EndScene();
  u32 last = 0;
  for (u32 x = 0; x < 256; x += 15) {
    const u32 v = Pixel(d.Get(), x, 20) & 0xFF;
    EXPECT_GE(v, last) << x;
    last = v;
  }
  EXPECT_LE(Pixel(d.Get(), 0, 20) & 0xFF, 1u);
  EXPECT_GE(Pixel(d.Get(), 255, 20) & 0xFF, 254u);
  EXPECT_NEAR(static_cast<double>(Pixel(d.Get(), 128, 20) & 0xFF), 128.0, 2.0);
}

std::vector<std::pair<std::string, u32>> g_notices;
void RecordNotice(const char* state, u32 value) { g_notices.emplace_back(state, value); }

TEST(GfxRaster, ValuesTheDeviceDoesNotDrawAreToldOncePerValue) {
  Ref<Device> d = MakeDevice();
  g_notices.clear();
  SetStateNoticeHandler(&RecordNotice);
  // What the later screens set: all drawn, nothing told.
  d->SetRenderState(RS::ShadeMode, shade::Gouraud);
  d->SetRenderState(RS::FogEnable, 0);
  d->SetRenderState(RS::ZWriteEnable, 1);
  d->SetRenderState(RS::ZFunc, cmp::LessEqual);
  d->SetRenderState(RS::SrcBlend, blend::Zero);
  d->SetRenderState(RS::DestBlend, blend::SrcColor);
  d->SetRenderState(RS::BlendOp, blendop::RevSubtract);
  d->SetRenderState(RS::Wrap0, 0);
  d->SetRenderState(RS::Clipping, 1);
  d->SetRenderState(RS::MultisampleAntialias, 1);
  d->SetTextureStageState(1, TSS::ColorOp, top::BlendTextureAlpha);
  d->SetTextureStageState(1, TSS::AlphaArg2, ta::Current);
  d->SetTextureStageState(1, TSS::TexCoordIndex, 1);
  d->SetSamplerState(0, SS::MinFilter, filter::Anisotropic);
  d->SetSamplerState(0, SS::MaxAnisotropy, 16);
  d->SetSamplerState(0, SS::MipMapLodBias, 0xBF000000u);
  EXPECT_TRUE(g_notices.empty());
  // Values it does not draw: told once each, also when set every frame.
  for (int frame = 0; frame < 3; ++frame) {
    d->SetRenderState(RS::FogEnable, 1);
    d->SetRenderState(RS::FogEnable, 0);
    d->SetRenderState(RS::ShadeMode, shade::Flat);
    d->SetTextureStageState(1, TSS::TextureTransformFlags, 2);
    d->SetSamplerState(2, SS::MaxMipLevel, 1);
  }
  d->SetRenderState(RS::ShadeMode, 3);  // another undrawn value of the same state
  SetStateNoticeHandler(nullptr);
  const std::vector<std::pair<std::string, u32>> want = {{"FogEnable", 1},
                                                          {"ShadeMode", shade::Flat},
                                                          {"stage 1 TextureTransformFlags", 2},
                                                          {"sampler 2 MaxMipLevel", 1},
                                                          {"ShadeMode", 3}};
  EXPECT_EQ(g_notices, want);
}

// The rasteriser steps each row's run and attribute walks from the row
// before where that is exact. Over random triangles (small, screen-sized,
// far outside the screen and past the range where rows are stepped,
// slivers, flat edges, shallow edges, attributes out of range) its rows
// equal the rows formed by division alone.
TEST(GfxRaster, SteppedRowsEqualRowsFormedByDivision) {
  namespace raster = plat::gfx::raster;
  Ref<Device> d = MakeDevice();
  Ref<Texture> wide, small;
  ASSERT_EQ(d->CreateTexture(2048, 1, 1, 0, fmt::A8R8G8B8, pool::SystemMem, wide.Out()), hr::Ok);
  ASSERT_EQ(d->CreateTexture(3, 5, 1, 0, fmt::A8R8G8B8, pool::SystemMem, small.Out()), hr::Ok);
  std::mt19937_64 rng(27);
  auto real = [&](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng); };
  auto below = [&](u32 n) { return static_cast<u32>(rng() % n); };
  constexpr double W = 1280, H = 720, kStepBound = 524288;  // the stepped range, in pixels
  size_t rowsSeen = 0;
  for (int n = 0; n < 3000; ++n) {
    raster::Pipeline pl;
    pl.clip = below(3) == 0 ? Rect{static_cast<i32>(below(300)), static_cast<i32>(below(200)), static_cast<i32>(W - below(300)),
                                    static_cast<i32>(H - below(200))}
                            : Rect{0, 0, static_cast<i32>(W), static_cast<i32>(H)};
    pl.stageCount = 1 + below(2);
    pl.stages[0].texture = wide.Get();
    pl.stages[1].texture = below(2) ? small.Get() : nullptr;
    raster::RasterVertex v[3];
    const u32 shape = below(8);
    for (int i = 0; i < 3; ++i) {
      raster::RasterVertex& p = v[i];
      switch (shape) {
        case 0: p.x = real(-5, W + 5), p.y = real(-5, H + 5); break;  // within the screen
        case 1: {  // the halves of a full-screen quad, as the transitions draw them
          static const double kCorner[2][3][2] = {{{0, 0}, {1, 0}, {0, 1}}, {{1, 0}, {1, 1}, {0, 1}}};
          const auto& c = kCorner[n & 1][i];
          p.x = c[0] * W - 0.5 + (below(2) ? real(-1, 1) : 0);
          p.y = c[1] * H - 0.5 + (below(2) ? real(-1, 1) : 0);
          break;
        }
        case 2: p.x = real(-4000, 4000), p.y = real(-4000, 4000); break;
        case 3:  // about the edge of the stepped range
          p.x = (below(2) ? 1 : -1) * kStepBound + real(-2, 2) + (below(3) == 0 ? real(0, W) : 0);
          p.y = (below(2) ? 1 : -1) * kStepBound + real(-2, 2) + (below(3) == 0 ? real(0, H) : 0);
          if (below(2)) p.x = real(0, W);
          if (below(2)) p.y = real(0, H);
          break;
        case 4: p.x = real(-2e6, 2e6), p.y = real(-2e6, 2e6); break;  // far beyond it
        case 5:  // shallow: long and flat, the runs jumping many pixels a row
          p.x = real(-2 * W, 3 * W);
          p.y = real(0, H) / 50 + H / 2;
          break;
        case 6: {  // a sliver: the third vertex within a step of the line through the others
          if (i < 2) {
            p.x = real(-50, W + 50), p.y = real(-50, H + 50);
          } else {
            const double t = real(-0.5, 1.5);
            p.x = v[0].x + t * (v[1].x - v[0].x) + real(-1, 1) / 256;
            p.y = v[0].y + t * (v[1].y - v[0].y) + real(-1, 1) / 256;
          }
          break;
        }
        default:  // flat edges: coordinates on a coarse grid share rows and columns
          p.x = below(8) * W / 6 - 0.5, p.y = below(8) * H / 6 - 0.5;
          break;
      }
      for (int c = 0; c < 4; ++c) p.color[c] = below(4) ? real(0, 255) : real(-1e15, 1e15);
      p.z = real(-0.5, 1.5);
      for (u32 t = 0; t < 2; ++t) {
        const double range = below(4) == 0 ? 1e13 : below(3) == 0 ? 1e5 : 3;
        p.u[t] = real(-range, range);
        p.v[t] = real(-range, range);
      }
    }
    pl.stages[1].texCoord = below(2);
    const std::vector<raster::RowStart> stepped = raster::TriangleRows(pl, v[0], v[1], v[2], false);
    const std::vector<raster::RowStart> direct = raster::TriangleRows(pl, v[0], v[1], v[2], true);
    ASSERT_EQ(stepped.size(), direct.size()) << "triangle " << n;
    rowsSeen += stepped.size();
    for (size_t r = 0; r < stepped.size(); ++r) {
      const raster::RowStart &a = stepped[r], &b = direct[r];
      ASSERT_EQ(a.y, b.y) << "triangle " << n;
      ASSERT_EQ(a.lo, b.lo) << "triangle " << n << " row " << a.y;
      ASSERT_EQ(a.hi, b.hi) << "triangle " << n << " row " << a.y;
      for (int i = 0; i < 3; ++i) ASSERT_EQ(a.e[i], b.e[i]) << "triangle " << n << " row " << a.y;
      for (u32 w = 0; w < raster::RowStart::kWalks; ++w) {
        const fast::CoordStep &x = a.walk[w], &y = b.walk[w];
        ASSERT_TRUE(x.q == y.q && x.r == y.r && x.dq == y.dq && x.dr == y.dr && x.d == y.d)
            << "triangle " << n << " row " << a.y << " walk " << w << ": " << x.q << " " << x.r << " / " << y.q
            << " " << y.r;
      }
    }
  }
  EXPECT_GT(rowsSeen, 50000u);
}

}  // namespace
