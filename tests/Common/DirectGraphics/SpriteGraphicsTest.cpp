/*
 * Draws sprites on a test device and checks the result by reading back-buffer pixels or the
 * batch's own vertices. The fixture opens a scene before each test body and closes it afterwards,
 * so the draws happen inside one scene. A solid-colour texture is filled in system memory and then
 * uploaded, which makes one pixel read enough to tell sprite from background. Expected refusals
 * are checked by their result codes.
 */
#include <gtest/gtest.h>

#include "Common/DirectGraphics/DrawSprite.h"
#include "Common/DirectGraphics/Texture.h"
#include "GraphicsTestUtil.h"
#include "SpriteTestUtil.h"

namespace {

using namespace spritetest;

// A video texture of `size` filled with one colour, uploaded from its system
// texture.
struct FilledTexture {
  CSTexture sys;
  CVTexture* vid = nullptr;
  // The checks are EXPECT because gtest's ASSERT macros contain a return that a constructor cannot
  // have. A failed step therefore doesn't stop the test here.
  FilledTexture(CGraphics* g, u32 size, u32 argb) {
    EXPECT_EQ(CTexture::CreateSystemTexture(&sys, g, size, fmt::A8R8G8B8), hr::Ok);
    EXPECT_EQ(sys.Fill(argb), hr::Ok);
    EXPECT_EQ(g->CreateVideoTextureFor(&vid, &sys, 1, false, u"", true), hr::Ok);
  }
};

class SpriteOnGraphics : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure here keeps the test body from running, so a body can count on a working
    // device and an open scene.
    ASSERT_EQ(f_.result, hr::Ok);
    ASSERT_EQ(f_.graphics.BeginScene(), hr::Ok);
  }
  void TearDown() override { f_.graphics.EndScene(); }
  Device* Dev() { return f_.graphics.GetDevice(); }
  dgtest::GraphicsFixture f_;
};

TEST_F(SpriteOnGraphics, BatchDrawsAVideoTextureAndRefusesItWhileEvicted) {
  FilledTexture t(&f_.graphics, 64, 0xFF20C040u);
  ASSERT_NE(t.vid, nullptr);
  CGsSprite b;
  ASSERT_EQ(b.Create(4), hr::Ok);
  FillBackBuffer(Dev(), 0xFF000000u);
  b.SetTexture(t.vid);
  ASSERT_EQ(b.AddSimple(10, 10, nullptr, 255), hr::Ok);
  TraceRecorder traces;
  ASSERT_EQ(t.vid->Evict(), hr::Ok);
  // An evicted texture makes the draw fail without losing the queued sprite: the count stays 1 and
  // the pixel stays black, so the same batch can draw once the texture is back.
  EXPECT_EQ(b.Draw(&f_.graphics, nullptr), kHrSpriteTextureEvicted);
  EXPECT_EQ(b.GetCount(), 1u);
  EXPECT_EQ(Pixel(Dev(), 10, 10), 0xFF000000u);
  ASSERT_EQ(t.vid->Restore(), hr::Ok);
  t.vid->UpdateFromSystemTexture(true);
  EXPECT_EQ(b.Draw(&f_.graphics, nullptr), hr::Ok);
  EXPECT_EQ(Pixel(Dev(), 10, 10), 0xFF20C040u);
  // 64 pixels starting at 10 cover 10 to 73, so 74 is the first background pixel.
  EXPECT_EQ(Pixel(Dev(), 73, 73), 0xFF20C040u);
  EXPECT_EQ(Pixel(Dev(), 74, 74), 0xFF000000u);
  EXPECT_EQ(b.Draw(nullptr, nullptr), hr::InvalidArg);
  EXPECT_EQ(b.Draw(&f_.graphics, nullptr), hr::Ok);  // empty: nothing to do
}

TEST_F(SpriteOnGraphics, ImmediateFormsAndTheWholeScreenRectangle) {
  FilledTexture t(&f_.graphics, 16, 0xFFFFFFFFu);
  FillBackBuffer(Dev(), 0xFF000000u);
  // The texture is white, so the sprite shows the colour argument alone. Its low byte is red:
  // 0x0000FF reads back as 0xFFFF0000.
  ASSERT_EQ(DrawTextureSprite(&f_.graphics, nullptr, 10, 10, t.vid, nullptr, 0.5f, 0.5f, 1, 1, 0, 0x0000FF, 255, 0, 0),
            hr::Ok);
  // Centre (0.5, 0.5) at (10, 10) rounds the corner down to (9, 9).
  EXPECT_EQ(Pixel(Dev(), 9, 9), 0xFFFF0000u);
  // 16 pixels from 9 end at 24.
  EXPECT_EQ(Pixel(Dev(), 25, 25), 0xFF000000u);
  ASSERT_EQ(DrawTextureSpriteF(&f_.graphics, nullptr, 100.0f, 10.0f, t.vid, nullptr, 0, 0, 1, 1, 0, 0x00FF00, 255, 0,
                               0),
            hr::Ok);
  EXPECT_EQ(Pixel(Dev(), 100, 10), 0xFF00FF00u);
  TraceRecorder traces;
  EXPECT_EQ(DrawTextureSprite(nullptr, nullptr, 0, 0, t.vid, nullptr, 0, 0, 1, 1, 0, 0, 255, 0, 0), hr::InvalidArg);
  EXPECT_EQ(DrawTextureSprite(&f_.graphics, nullptr, 0, 0, nullptr, nullptr, 0, 0, 1, 1, 0, 0, 255, 0, 0),
            hr::InvalidArg);
  // Only the 5 differs in kind from the accepted calls, which pass 0 there.
  EXPECT_EQ(DrawTextureSprite(&f_.graphics, nullptr, 0, 0, t.vid, nullptr, 0, 0, 1, 1, 0, 0, 255, 5, 0), hr::NotImpl);
  // Without a rectangle the whole screen.
  ASSERT_EQ(DrawRectSprite(&f_.graphics, nullptr, 0, 0, 1, 1, 0, 0x808080, 255, 0), hr::Ok);
  EXPECT_EQ(Pixel(Dev(), 0, 0), 0xFF808080u);
  EXPECT_EQ(Pixel(Dev(), 1279, 719), 0xFF808080u);
  EXPECT_EQ(DrawMaskedTextureSprite(&f_.graphics, nullptr, 0, 0, t.vid, nullptr, 0, 0, 1, 1, 0, 255, nullptr, nullptr,
                                    true, 0),
            hr::InvalidArg);
}

TEST_F(SpriteOnGraphics, TextureOverRectMapsTheDestinationIntoTheCapture) {
  FilledTexture t(&f_.graphics, 1024, 0xFFFFFFFFu);
  CGsSprite b;
  ASSERT_EQ(b.Create(1), hr::Ok);
  // The sprite is drawn through the program's graphics object, which has no
  // device here; the batch keeps what was added.
  TraceRecorder traces;
  const Rect capture{0, 0, 640, 360};
  const float dest[4] = {100, 50, 500, 250};
  ASSERT_EQ(DrawTextureOverRect(&b, t.vid, &capture, dest, 100), hr::Ok);
  const SpriteVertex* v = b.Vertices();
  // Positions sit half a pixel up and left of the destination: 100 becomes 99.5.
  EXPECT_EQ(v[0].x, 99.5f);
  EXPECT_EQ(v[4].x, 499.5f);
  EXPECT_EQ(v[4].y, 249.5f);
  // The 640 x 360 capture stands for the 1280 x 720 screen, so destination coordinates are halved
  // before dividing by the texture size: 100 gives 50 / 1024, and 250 gives 125 / 1024.
  EXPECT_FLOAT_EQ(v[0].u, 50.0f / 1024);
  EXPECT_FLOAT_EQ(v[0].v, 25.0f / 1024);
  EXPECT_FLOAT_EQ(v[4].u, 250.0f / 1024);
  EXPECT_FLOAT_EQ(v[4].v, 125.0f / 1024);
  EXPECT_EQ(v[0].diffuse >> 24, 127u);  // 100 x 255 / 200
  EXPECT_EQ(b.GetBlendMode(), blendslot::Normal);
  // Without a shared screen texture there is nothing to copy into.
  SetSharedScreenTexture(nullptr);
  EXPECT_EQ(DrawHalfSizeScreenCopy(&b, dest, 200), hr::False);
}

}  // namespace
