#include <gtest/gtest.h>

#include <cmath>

#include "platform/gfx/Image.h"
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
