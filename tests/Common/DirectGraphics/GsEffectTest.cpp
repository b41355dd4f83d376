#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Common/DirectGraphics/GsEffect.h"
#include "Common/DirectGraphics/Texture.h"
#include "GraphicsTestUtil.h"
#include "SpriteTestUtil.h"

namespace {

using namespace spritetest;

TEST(GsEffect, BindsTheMaskFadeParameters) {
  Ref<Device> d = gfxtest::MakeDevice();
  CGsEffect e;
  EXPECT_EQ(e.Init(nullptr), hr::InvalidArg);
  EXPECT_EQ(e.BeginPass(0), hr::Fail);  // nothing loaded
  EXPECT_EQ(e.EndPass(), hr::Ok);
  EXPECT_EQ(e.End(), hr::Ok);
  EXPECT_EQ(e.LoadFromResource(kEffectMaskFade), hr::Fail);  // no device yet
  ASSERT_EQ(e.Init(d.Get()), hr::Ok);
  EXPECT_EQ(e.LoadFromResource(99u), gerr::NotAvailable);
  EXPECT_EQ(e.LoadFromFile(nullptr), hr::InvalidArg);
  EXPECT_EQ(e.LoadFromFile(u"mask.fx"), gerr::NotAvailable);
  ASSERT_EQ(e.LoadFromResource(kEffectMaskFade), hr::Ok);
  EXPECT_NE(e.MatrixHandle(), nullptr);
  EXPECT_NE(e.TextureHandle(0), nullptr);
  EXPECT_NE(e.TextureHandle(1), nullptr);
  EXPECT_EQ(e.TextureHandle(2), nullptr);
  EXPECT_EQ(e.TextureHandle(3), nullptr);
  EXPECT_NE(e.FloatHandle(0), nullptr);
  for (u32 i = 1; i < 4; ++i) EXPECT_EQ(e.FloatHandle(i), nullptr);
  EXPECT_EQ(e.SetFloat(4, 1.0f), hr::InvalidArg);
  EXPECT_EQ(e.SetTexture(4, nullptr), hr::InvalidArg);
  EXPECT_EQ(e.Begin(nullptr, "TShader02"), -1);
  EXPECT_EQ(e.Begin(nullptr, nullptr), -1);
  ASSERT_EQ(e.Begin(nullptr, "TShader01"), 1);
  EXPECT_EQ(e.End(), hr::Ok);
  e.Release();
  EXPECT_EQ(e.Begin(nullptr, "TShader01"), -1);
}

struct PlaneVertex {
  float x, y, z;
  u32 color;
  float u0, v0, u1, v1;
};

// The picture appears where the rule picture is brightest first: with the
// fade at 0 its alpha is the rule's brightness; at +1 it is opaque, at -1
// nothing is drawn.
TEST(GsEffect, MaskFadeAlphaFollowsTheRuleBrightness) {
  Ref<Device> d = gfxtest::MakeDevice();
  Ref<Texture> picture = gfxtest::MakeTexture(d.Get(), 16, fmt::A8R8G8B8, std::vector<u32>(256, 0xFFC86432u));
  std::vector<u32> rule(256);
  for (u32 y = 0; y < 16; ++y)
    for (u32 x = 0; x < 16; ++x) rule[y * 16 + x] = 0xFF000000u | (x < 8 ? 0x404040u : 0xC0C0C0u);
  Ref<Texture> mask = gfxtest::MakeTexture(d.Get(), 16, fmt::A8R8G8B8, rule);
  CGsEffect e;
  ASSERT_EQ(e.Init(d.Get()), hr::Ok);
  ASSERT_EQ(e.LoadFromResource(kEffectMaskFade), hr::Ok);
  e.SetTexture(0, picture.Get());
  e.SetTexture(1, mask.Get());
  // A plane over a 32x8 viewport in clip space; the rule maps 1:1 in x
  // onto its first 16 columns (wrapping after).
  const float u1 = 2.0f;
  d->SetViewport(Viewport{0, 296, 32, 8, 0, 1});
  const PlaneVertex tl{-1, 1, 0.5f, 0xFFFFFFFFu, 0, 0, 0, 0}, tr{1, 1, 0.5f, 0xFFFFFFFFu, 1, 0, u1, 0};
  const PlaneVertex bl{-1, -1, 0.5f, 0xFFFFFFFFu, 0, 1, 0, 1}, br{1, -1, 0.5f, 0xFFFFFFFFu, 1, 1, u1, 1};
  const PlaneVertex tris[6] = {tl, tr, bl, tr, br, bl};
  struct Case {
    float fade;
    u32 dark, bright;  // pixels over the dark and the bright half of the rule
  };
  // Over black: rgb = rd(colour x alpha).
  auto over = [](u32 a) {
    auto ch = [a](u32 c) { return (c * a + 127) / 255; };
    return 0xFF000000u | ch(0xC8) << 16 | ch(0x64) << 8 | ch(0x32);
  };
  const Case cases[] = {{0.0f, over(0x40), over(0xC0)}, {1.0f, over(255), over(255)}, {-1.0f, 0xFF000000u, 0xFF000000u},
                        {-0.5f, 0xFF000000u, over(65)}};  // (192 x 256 - 32640 + 128) >> 8
  for (const Case& c : cases) {
    FillBackBuffer(d.Get(), 0xFF000000u);
    ASSERT_EQ(d->BeginScene(), hr::Ok);
    gfxtest::Blend(d.Get(), blend::SrcAlpha, blend::InvSrcAlpha, blendop::Add);
    d->SetRenderState(RS::ZEnable, 0);
    d->SetRenderState(RS::CullMode, cull::None);
    e.SetFloat(0, c.fade);
    ASSERT_EQ(e.Begin(nullptr, "TShader01"), 1);
    ASSERT_EQ(e.BeginPass(0), hr::Ok);
    d->SetFVF(fvf::Xyz | fvf::Diffuse | fvf::Tex2);
    ASSERT_EQ(d->DrawPrimitiveUP(PrimitiveType::TriangleList, 2, tris, sizeof(PlaneVertex)), hr::Ok);
    ASSERT_EQ(e.EndPass(), hr::Ok);
    ASSERT_EQ(e.End(), hr::Ok);
    d->EndScene();
    EXPECT_EQ(Pixel(d.Get(), 2, 300), c.dark) << c.fade;
    EXPECT_EQ(Pixel(d.Get(), 13, 300), c.bright) << c.fade;
  }
  // End put the states back: no pixel program, stage 1 as before.
  EXPECT_EQ(d->GetPixelProgram(), nullptr);
  u32 op = 0;
  d->GetTextureStageState(1, TSS::ColorOp, &op);
  EXPECT_EQ(op, top::Disable);
  e.Release();
}

}  // namespace

namespace {

TEST(GsEffect, EffectHoldsNoDeviceReferenceAndBlocksAResetOnlyUntilToldOfTheLoss) {
  Ref<Device> d = gfxtest::MakeDevice();
  const u32 refs = d->RefCount();
  CGsEffect e;
  ASSERT_EQ(e.Init(d.Get()), hr::Ok);
  ASSERT_EQ(e.LoadFromResource(kEffectMaskFade), hr::Ok);
  EXPECT_EQ(d->RefCount(), refs);
  PresentParams p = gfxtest::ScreenParams();
  EXPECT_EQ(d->Reset(&p), gerr::InvalidCall);  // the effect still keeps device state
  EXPECT_EQ(d->Testing().LiveDefaultPoolObjects(), std::vector<std::string>{"effect"});
  ASSERT_EQ(e.OnLostDevice(), hr::Ok);
  EXPECT_EQ(e.Begin(nullptr, "TShader01"), -1);  // not before the reset is told
  p = gfxtest::ScreenParams();
  EXPECT_EQ(d->Reset(&p), hr::Ok);
  ASSERT_EQ(e.OnResetDevice(), hr::Ok);
  EXPECT_EQ(e.Begin(nullptr, "TShader01"), 1);
  EXPECT_EQ(e.End(), hr::Ok);
  e.Release();
}

// A device lost in the middle of a mask fade: the wrapper is on the reset
// list, lets go of the effect's device state and textures, and the fade goes
// on after the recovery.
TEST(GsEffect, DeviceLostDuringAMaskFadeRecovers) {
  dgtest::GraphicsFixture f;
  ASSERT_EQ(f.result, hr::Ok);
  CGraphics& gr = f.graphics;
  CVTexture* picture = nullptr;
  ASSERT_EQ(gr.CreateVideoTexture(&picture, 16, 1, fmt::A8R8G8B8, true, u"fade picture"), hr::Ok);
  CGsEffect e;
  ASSERT_EQ(e.InitOnGraphics(&gr), hr::Ok);
  EXPECT_TRUE(gr.IsRegisteredVideoMemRes(&e));
  ASSERT_EQ(e.LoadFromResource(kEffectMaskFade), hr::Ok);
  e.SetTexture(0, picture->DeviceTexture());
  e.SetTexture(1, picture->DeviceTexture());
  ASSERT_EQ(gr.BeginScene(), hr::Ok);
  ASSERT_EQ(e.Begin(nullptr, "TShader01"), 1);
  ASSERT_EQ(e.BeginPass(0), hr::Ok);
  // Lost right here, with the pass open.
  gr.GetDevice()->Testing().LoseDevice();
  gr.GetDevice()->Testing().AllowReset();
  gr.TestCooperativeLevel();
  ASSERT_EQ(gr.CheckDevice(true), hr::Ok);
  EXPECT_EQ(gr.GetStateFlags() & CGraphics::kDeviceLost, 0u);
  ASSERT_NE(picture->DeviceTexture(), nullptr);
  // The next frame of the fade.
  e.SetTexture(0, picture->DeviceTexture());
  e.SetTexture(1, picture->DeviceTexture());
  ASSERT_EQ(gr.BeginScene(), hr::Ok);
  EXPECT_EQ(e.Begin(nullptr, "TShader01"), 1);
  EXPECT_EQ(e.End(), hr::Ok);
  gr.EndScene();
  e.SetTexture(0, nullptr);
  e.SetTexture(1, nullptr);
  e.Release();
  gr.ReleaseVideoTexture(picture);
}

}  // namespace
