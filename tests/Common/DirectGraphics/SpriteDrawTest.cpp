/*
 * Checks sprite drawing from vertex placement to finished pixels. Geometry tests read a batch's
 * vertices directly; pixel tests draw on a software device, through a batch or the immediate
 * functions, and read the back buffer. Expected works out each blend slot's result on its own,
 * hand-computed values back it up, and a golden picture covers the slots together with scaling,
 * turning and tinting. A batch must be created, then given a texture, then filled and drawn; a
 * successful draw empties it and drops the texture, while a refused one keeps the sprites.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "Common/DirectGraphics/DrawSprite.h"
#include "SpriteTestUtil.h"
#include "platform/gfx/Image.h"
#include "platform/gfx/XMath.h"

namespace {

using namespace spritetest;

// Divides by 255 to the nearest integer: 25600 / 255 is 100.39 and gives 100. Products of two
// channels come back to 0..255 this way, and nested calls round at each step, so regrouping them
// can shift a result by one.
u32 Rd(u32 v) { return (v + 127) / 255; }
u32 Mul(u32 a, u32 b) { return Rd(a * b); }
u32 Ch(u32 c, int i) { return (c >> (8 * i)) & 0xFF; }

// What a slot writes over an opaque destination D (X8R8G8B8: alpha reads
// 255) for a texel T, COLORREF colour, sprite alpha and alpha reference.
// Written from the slot equations, independent of the drawing code.
u32 Expected(u32 slot, u32 texel, u32 colorRef, u32 alpha, u32 dest, u32 alphaRef) {
  // COLORREF keeps red in the low byte, while a texel keeps blue there. Reversing the colour here
  // lets index i mean the same channel in c, texel and dest.
  const u32 c[3] = {Ch(colorRef, 2), Ch(colorRef, 1), Ch(colorRef, 0)};  // b, g, r
  const u32 ta = texel >> 24;
  u32 out[3];
  for (int i = 0; i < 3; ++i) {
    const u32 t = Ch(texel, i), d = Ch(dest, i);
    switch (slot) {
      case 0: {
        // The alpha test sees the rounded product, so a faint texel can vanish: alpha 1 times
        // sprite alpha 1 rounds to 0 and leaves the destination alone, while 1 times 128 rounds to
        // 1 and is blended.
        const u32 sa = Mul(ta, alpha);
        if (sa < 1) return dest;
        out[i] = Rd(Mul(t, c[i]) * sa + d * (255 - sa));
        break;
      }
      case 1: {
        const u32 sa = Mul(ta, alpha);
        if (sa < 1) return dest;
        out[i] = std::min(255u, d + Rd(Mul(t, c[i]) * sa));
        break;
      }
      case 2: {
        const u32 sa = Mul(ta, alpha);
        if (sa < 1) return dest;
        const u32 s = Rd(Mul(t, c[i]) * sa);
        out[i] = d > s ? d - s : 0;
        break;
      }
      case 3: {
        if (ta < 1) return dest;
        // Alpha cannot weight a multiply directly, so it fades the colour towards white instead.
        // At 255 the colour is unchanged; at 0 cw is 255 and only the texel darkens the
        // destination. The division truncates, unlike Rd.
        const u32 cw = c[i] + (255 - c[i]) * (255 - alpha) / 255;
        out[i] = Mul(Mul(t, cw), d);
        break;
      }
      case 6:
        // No blending here: a texel at or above the reference replaces the destination outright.
        // With a reference of 0 even a texel of alpha 0 is written.
        if (ta < alphaRef) return dest;
        out[i] = Mul(t, c[i]);
        break;
      default: return 0;
    }
  }
  return 0xFF000000u | out[2] << 16 | out[1] << 8 | out[0];
}

class SpriteDraw : public ::testing::Test {
 protected:
  void SetUp() override {
    d_ = gfxtest::MakeDevice();
    // Drawing needs an open scene, so each test body runs inside one and TearDown closes it, also
    // after a failed assertion.
    ASSERT_EQ(d_->BeginScene(), hr::Ok);
  }
  void TearDown() override { d_->EndScene(); }
  Ref<Device> d_;
};

TEST_F(SpriteDraw, EachSlotFollowsItsEquation) {
  const u32 texels[] = {0xFFC8C8C8u, 0x80FF8000u, 0x01102030u, 0x00FFFFFFu, 0xFE336699u, 0xFFFFFFFFu};
  const u32 dests[] = {0xFF646464u, 0xFF000000u, 0xFFFFFFFFu, 0xFF10E080u};
  const u32 colors[] = {0xFFFFFFu, 0x336699u, 0x000000u};
  // Alpha 300 lies above the byte range and must act as 255; cut to eight bits it would be 44.
  // Alpha 0 exercises the paths where slots 0, 1 and 2 write nothing.
  const u16 alphas[] = {255, 128, 1, 0, 300};
  std::vector<u32> pix(16 * 16);
  for (size_t i = 0; i < 6; ++i) pix[i] = texels[i];
  Ref<Texture> tex = gfxtest::MakeTexture(d_.Get(), 16, fmt::A8R8G8B8, pix);
  for (u32 slot : {0u, 1u, 2u, 3u, 6u}) {
    for (size_t ti = 0; ti < 6; ++ti) {
      for (u32 dest : dests) {
        for (u32 color : colors) {
          for (u16 alpha : alphas) {
            // The 2x2 block is repainted for every combination, because the previous draw changed
            // its top left pixel. The right and lower neighbours then show whether a one-texel
            // sprite spills over its edges.
            for (u32 y : {7u, 8u})
              for (u32 x : {5u, 6u}) d_->BackBufferRaw()->WritePixels().Write(x, y, dest);
            const Rect src{static_cast<i32>(ti), 0, static_cast<i32>(ti) + 1, 1};
            ASSERT_EQ(DrawTextureSpriteEx(d_.Get(), nullptr, 5, 7, tex.Get(), &src, 16, 0, 0, 1, 1, 0, color, alpha,
                                          slot, 0.0f),
                      hr::Ok);
            const u32 a = std::min<u32>(alpha, 255);
            EXPECT_EQ(Pixel(d_.Get(), 5, 7), Expected(slot, texels[ti], color, a, dest, a))
                << "slot " << slot << " texel " << std::hex << texels[ti] << " dest " << dest << " colour " << color
                << " alpha " << std::dec << alpha;
            // One pixel only.
            EXPECT_EQ(Pixel(d_.Get(), 6, 7), dest | 0xFF000000u);
            EXPECT_EQ(Pixel(d_.Get(), 5, 8), dest | 0xFF000000u);
          }
        }
      }
    }
  }
}

TEST_F(SpriteDraw, HandCheckedValues) {
  std::vector<u32> pix(16 * 16, 0xFFC8C8C8u);
  pix[1] = 0xFFFF8000u;
  pix[2] = 0xFE101010u;
  Ref<Texture> tex = gfxtest::MakeTexture(d_.Get(), 16, fmt::A8R8G8B8, pix);
  const Rect grey{0, 0, 1, 1}, orange{1, 0, 2, 1}, almost{2, 0, 3, 1};
  struct Case {
    u32 slot;
    const Rect* src;
    u16 alpha;
    u32 dest;
    u32 expected;
  };
  // For the first row, (200 * 128 + 100 * 127 + 127) / 255 = 150, which is 0x96. In the last row
  // the orange texel's green is 128, and 128 * 100 / 255 rounds to 50, or 0x32; its blue of 0
  // turns the destination's blue to 0.
  const Case cases[] = {
      {0, &grey, 128, 0xFF646464u, 0xFF969696u},  // 150
      {1, &grey, 128, 0xFF646464u, 0xFFC8C8C8u},  // 100 + 100
      {2, &grey, 128, 0xFF646464u, 0xFF000000u},  // 100 - 100
      {3, &orange, 0, 0xFF646464u, 0xFF643200u},  // transparent multiply keeps D where the texel is white
  };
  for (const Case& c : cases) {
    FillBackBuffer(d_.Get(), c.dest);
    ASSERT_EQ(DrawTextureSpriteEx(d_.Get(), nullptr, 0, 0, tex.Get(), c.src, 16, 0, 0, 1, 1, 0, 0xFFFFFF, c.alpha,
                                  c.slot, 0.0f),
              hr::Ok);
    EXPECT_EQ(Pixel(d_.Get(), 0, 0), c.expected) << c.slot;
  }
  // AlphaKey in a batch takes the reference 255: a texel of alpha 254 is not
  // written.
  TestBatch batch;
  ASSERT_EQ(batch.Create(4), hr::Ok);
  ASSERT_EQ(batch.SetBlendMode(blendslot::AlphaKey), hr::Ok);
  FillBackBuffer(d_.Get(), 0xFF646464u);
  batch.Bind(tex.Get(), 16);
  ASSERT_EQ(batch.AddSimple(0, 0, &almost, 255), hr::Ok);
  ASSERT_EQ(batch.AddSimple(1, 0, &grey, 255), hr::Ok);
  ASSERT_EQ(batch.DrawOnDevice(d_.Get(), nullptr), hr::Ok);
  EXPECT_EQ(Pixel(d_.Get(), 0, 0), 0xFF646464u);
  EXPECT_EQ(Pixel(d_.Get(), 1, 0), 0xFFC8C8C8u);
}

TEST_F(SpriteDraw, AddPlacesCornersAndTexCoords) {
  TestBatch b;
  ASSERT_EQ(b.Create(8), hr::Ok);
  Ref<Texture> tex = gfxtest::MakeTexture(d_.Get(), 256, fmt::A8R8G8B8, std::vector<u32>(256 * 256, 0xFFFFFFFFu));
  b.Bind(tex.Get(), 256);
  const Rect r32{0, 0, 32, 32};
  // The pivot lands on the given point and half a pixel is taken off: 100 - 16 - 0.5 = 83.5, and
  // 32 further is 115.5. The half pixel lines texel centres up with pixel centres. Vertex 0 is the
  // top left corner, vertex 4 the bottom right.
  ASSERT_EQ(b.Add(100, 50, &r32, 16, 16, 1, 1, 0, 0xFFFFFF, 255), hr::Ok);
  const SpriteVertex* v = b.Vertices();
  EXPECT_EQ(v[0].x, 83.5f);
  EXPECT_EQ(v[0].y, 33.5f);
  EXPECT_EQ(v[4].x, 115.5f);
  EXPECT_EQ(v[4].y, 65.5f);
  // Rounding: integer forms floor the corner, float forms keep it.
  const Rect r1{0, 0, 64, 32};
  // Here 10 - 0.5 = 9.5 is floored to 9 before the half pixel comes off, giving 8.5. AddF below
  // skips the floor and gets 9.0. The 64x32 source ends at u = 64 / 256 and v = 32 / 256.
  ASSERT_EQ(b.Add(10, 10, &r1, 0.5f, 0.5f, 1, 1, 0, 0xFFFFFF, 255), hr::Ok);
  EXPECT_EQ(b.Vertices()[6].x, 8.5f);
  EXPECT_EQ(b.Vertices()[6 + 1].u, 0.25f);
  EXPECT_EQ(b.Vertices()[6 + 2].v, 0.125f);
  const SpriteRectF rf{0, 0, 64, 32};
  ASSERT_EQ(b.AddF(10.0f, 10.0f, &rf, 0.5f, 0.5f, 1, 1, 0, 0xFFFFFF, 255), hr::Ok);
  EXPECT_EQ(b.Vertices()[12].x, 9.0f);
  // No source: the whole texture at its own size.
  ASSERT_EQ(b.AddSimple(0, 0, nullptr, 255), hr::Ok);
  EXPECT_EQ(b.Vertices()[18 + 4].x, 255.5f);
  EXPECT_EQ(b.Vertices()[18 + 4].u, 1.0f);
  // A vanishing scale adds nothing; a negative one mirrors about the pivot.
  EXPECT_EQ(b.Add(0, 0, &r32, 0, 0, 0.00005f, 1, 0, 0, 255), hr::False);
  EXPECT_EQ(b.Add(0, 0, &r32, 0, 0, -0.00005f, 1, 0, 0, 255), hr::False);
  EXPECT_EQ(b.GetCount(), 4u);
  // With the pivot on the left edge, that edge stays at 99.5 and the right one swings over to 99.5
  // - 32 = 67.5.
  ASSERT_EQ(b.Add(100, 100, &r32, 0, 0, -1, 1, 0, 0xFFFFFF, 255), hr::Ok);
  EXPECT_EQ(b.Vertices()[24].x, 99.5f);
  EXPECT_EQ(b.Vertices()[24 + 1].x, 67.5f);
  // A quarter turn clockwise about the top-left corner.
  ASSERT_EQ(b.Add(100, 100, &r32, 0, 0, 1, 1, static_cast<float>(M_PI / 2), 0xFFFFFF, 255), hr::Ok);
  // The top right corner moves from (131.5, 99.5) to (99.5, 131.5), which is clockwise because y
  // grows downwards. Pi / 2 is inexact in float, hence the tolerance.
  EXPECT_NEAR(b.Vertices()[30 + 1].x, 99.5f, 1e-4);
  EXPECT_NEAR(b.Vertices()[30 + 1].y, 131.5f, 1e-4);
}

// Unscaled, unturned vertices skip the matrix and must land exactly where
// the product by it puts them: fractional and far coordinates, pivots far
// from them (where x - pivot rounds); an infinite coordinate, which the
// product turns into NaN, still goes through it.
TEST(ScaleRotateVertices, UnscaledUnturnedVerticesLandWhereTheMatrixPutsThem) {
  namespace xm = plat::gfx::xmath;
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    float x, y, pivotX, pivotY;
  };
  const Case cases[] = {{83.5f, 33.5f, 100, 50},         {0.1f, -0.3f, 1000.3f, -77.7f},
                        {16777215.5f, 3.25f, 0.1f, 0.7f}, {-1e30f, 1e-30f, 3e7f, -2.5f},
                        {-0.0f, 0.0f, -0.0f, 0.0f},       {inf, 4.5f, 1, 1},
                        {2.5f, -inf, 1, 1}};
  const xm::Matrix4 m = xm::Multiply(xm::Scaling(1, 1, 0), xm::RotationZ(0));
  for (const Case& c : cases) {
    SpriteVertex v[1] = {};
    v[0].x = c.x;
    v[0].y = c.y;
    ScaleRotateVertices(v, 1, c.pivotX, c.pivotY, 1, 1, 0);
    // The reference subtracts the pivot, transforms, then adds the pivot back, in that order.
    // Going out to a pivot of 1000.3 and back can cost 0.1 its last bits, so returning the input
    // untouched would not always match.
    const xm::Vec3 p = xm::TransformCoord(xm::Vec3{c.x - c.pivotX, c.y - c.pivotY, 0.0f}, m);
    const float wantX = p.x + c.pivotX, wantY = p.y + c.pivotY;
    // NaN never compares equal to itself, so two NaN results need their own test. Everything else
    // must match exactly, with no tolerance.
    EXPECT_TRUE(v[0].x == wantX || (std::isnan(v[0].x) && std::isnan(wantX))) << c.x << " about " << c.pivotX;
    EXPECT_TRUE(v[0].y == wantY || (std::isnan(v[0].y) && std::isnan(wantY))) << c.y << " about " << c.pivotY;
  }
}

TEST_F(SpriteDraw, BatchRefusalsAndCapacity) {
  TraceRecorder traces;
  TestBatch b;
  const Rect r{0, 0, 4, 4};
  EXPECT_EQ(b.AddSimple(0, 0, &r, 255), kHrSpriteNotMade);
  // A batch holds from 1 to 1000 sprites; both values just outside that range are refused, and the
  // batch stays unmade until the next call.
  EXPECT_EQ(b.Create(0), hr::InvalidArg);
  EXPECT_EQ(b.Create(1001), hr::InvalidArg);
  ASSERT_EQ(b.Create(2), hr::Ok);
  EXPECT_EQ(b.AddStretched(0, 0, 4, 4, nullptr, 0, 255), hr::InvalidArg);  // no texture, no source
  EXPECT_EQ(b.SetBlendMode(1), hr::Ok);
  // Slot 4 is known but not implemented, slot 9 does not exist, and the two get different errors.
  // Neither refusal disturbs the mode set before.
  EXPECT_EQ(b.SetBlendMode(4), hr::NotImpl);
  EXPECT_EQ(b.SetBlendMode(9), hr::InvalidArg);
  EXPECT_EQ(b.GetBlendMode(), 1u);
  Ref<Texture> tex = gfxtest::MakeTexture(d_.Get(), 16, fmt::A8R8G8B8, std::vector<u32>(256, 0xFFFFFFFFu));
  b.Bind(tex.Get(), 16);
  EXPECT_EQ(b.Add(0, 0, &r, 0, 0, 1, 1, 0, 0xFFFFFF, 255), hr::Ok);
  EXPECT_EQ(b.AddStretched(4, 0, 4, 4, &r, 0xFFFFFF, 255), hr::Ok);
  // The error for a full batch depends on the call: Add reports kHrSpriteBatchFull, while the
  // stretched, float and segment forms report plain Fail. None of them changes the count.
  EXPECT_EQ(b.Add(0, 0, &r, 0, 0, 1, 1, 0, 0xFFFFFF, 255), kHrSpriteBatchFull);
  EXPECT_EQ(b.AddStretched(0, 0, 4, 4, &r, 0xFFFFFF, 255), hr::Fail);
  const SpriteRectF rf{0, 0, 4, 4};
  EXPECT_EQ(b.AddF(0, 0, &rf, 0, 0, 1, 1, 0, 0, 255), hr::Fail);
  EXPECT_EQ(b.AddStretchedF(0, 0, 4, 4, &rf, 0, 255), hr::Fail);
  const float pa[2] = {0, 0}, pb[2] = {0, 4}, pd[2] = {2, 0};
  EXPECT_EQ(b.AddSegmentQuad(pa, pb, pd, &r, 0, 255), hr::Fail);
  EXPECT_EQ(b.GetCount(), 2u);
  // The counter runs on across draws, so only the difference counts: two sprites of two triangles
  // each make 4.
  const u64 before = d_->Testing().Stats().triangles;
  EXPECT_EQ(b.DrawOnDevice(d_.Get(), nullptr), hr::Ok);
  EXPECT_EQ(d_->Testing().Stats().triangles - before, 4u);
  // Auto clear: empty, without texture, slot kept.
  EXPECT_EQ(b.GetCount(), 0u);
  // A null source means the whole texture, and the draw has just unbound it, so there is no size
  // to take.
  EXPECT_EQ(b.AddSimple(0, 0, nullptr, 255), hr::InvalidArg);
  EXPECT_EQ(b.GetBlendMode(), 1u);
  EXPECT_EQ(b.DrawOnDevice(d_.Get(), nullptr), hr::False);
  EXPECT_EQ(b.DrawOnDevice(nullptr, nullptr), hr::InvalidArg);
}

TEST_F(SpriteDraw, EvictedOrMissingTextureKeepsTheSprites) {
  TraceRecorder traces;
  TestBatch b;
  ASSERT_EQ(b.Create(4), hr::Ok);
  Ref<Texture> tex = gfxtest::MakeTexture(d_.Get(), 16, fmt::A8R8G8B8, std::vector<u32>(256, 0xFFFF0000u));
  FillBackBuffer(d_.Get(), 0xFF000000u);
  // The third argument marks the texture as evicted. Adding still works, since it needs only the
  // size, but drawing is refused, nothing reaches the screen, and the sprite waits in the batch.
  b.Bind(tex.Get(), 16, true);
  ASSERT_EQ(b.AddSimple(0, 0, nullptr, 255), hr::Ok);
  EXPECT_EQ(b.DrawOnDevice(d_.Get(), nullptr), kHrSpriteTextureEvicted);
  EXPECT_EQ(b.GetCount(), 1u);
  EXPECT_EQ(Pixel(d_.Get(), 0, 0), 0xFF000000u);
  ASSERT_FALSE(traces.lines.empty());
  EXPECT_NE(traces.lines.back().find(u"は一時開放中です。"), std::u16string::npos);
  // A missing texture gives the same result as an evicted one, and rebinding does not clear the
  // batch. The sprite's coordinates still fit afterwards because the size is 16 throughout.
  b.BindMissing(16);
  EXPECT_EQ(b.DrawOnDevice(d_.Get(), nullptr), kHrSpriteTextureEvicted);
  // Restored: the kept sprite is drawn.
  b.Bind(tex.Get(), 16);
  EXPECT_EQ(b.DrawOnDevice(d_.Get(), nullptr), hr::Ok);
  EXPECT_EQ(Pixel(d_.Get(), 0, 0), 0xFFFF0000u);
}

TEST_F(SpriteDraw, ThousandQuadsFlushAtTextureAndSlotChanges) {
  // Two textures, red and green; batches of 1000 one-pixel sprites each.
  Ref<Texture> red = gfxtest::MakeTexture(d_.Get(), 16, fmt::A8R8G8B8, std::vector<u32>(256, 0xFFFF0000u));
  Ref<Texture> green = gfxtest::MakeTexture(d_.Get(), 16, fmt::A8R8G8B8, std::vector<u32>(256, 0xFF00FF00u));
  FillBackBuffer(d_.Get(), 0xFF000000u);
  TestBatch b;
  ASSERT_EQ(b.Create(1000), hr::Ok);
  const Rect px{0, 0, 1, 1};
  b.Bind(red.Get(), 16);
  for (i32 i = 0; i < 1000; ++i) ASSERT_EQ(b.AddSimple(i, 0, &px, 255), hr::Ok);
  EXPECT_EQ(b.AddSimple(0, 1, &px, 255), kHrSpriteBatchFull);
  EXPECT_EQ(b.GetCount(), 1000u);
  ASSERT_EQ(b.DrawOnDevice(d_.Get(), nullptr), hr::Ok);
  b.Bind(green.Get(), 16);
  ASSERT_EQ(b.SetBlendMode(blendslot::Add), hr::Ok);
  // Odd sprites go to row 1, so in row 0 green is added to red only at even x, giving yellow; odd
  // x stays red. Row 1 is green at odd x and black at even x.
  for (i32 i = 0; i < 1000; ++i) ASSERT_EQ(b.AddSimple(i, i % 2, &px, 255), hr::Ok);
  ASSERT_EQ(b.DrawOnDevice(d_.Get(), nullptr), hr::Ok);
  for (u32 x : {0u, 1u, 500u, 998u, 999u}) {
    EXPECT_EQ(Pixel(d_.Get(), x, 0), x % 2 ? 0xFFFF0000u : 0xFFFFFF00u) << x;
    EXPECT_EQ(Pixel(d_.Get(), x, 1), x % 2 ? 0xFF00FF00u : 0xFF000000u) << x;
  }
  EXPECT_EQ(Pixel(d_.Get(), 1000, 0), 0xFF000000u);
}

TEST_F(SpriteDraw, ViewportClipsAndStaysSet) {
  Ref<Texture> white = gfxtest::MakeTexture(d_.Get(), 64, fmt::A8R8G8B8, std::vector<u32>(64 * 64, 0xFFFFFFFFu));
  FillBackBuffer(d_.Get(), 0xFF000000u);
  TestBatch b;
  ASSERT_EQ(b.Create(1), hr::Ok);
  b.Bind(white.Get(), 64);
  ASSERT_EQ(b.AddSimple(0, 0, nullptr, 255), hr::Ok);
  // Right and bottom are exclusive: the visible area is 20x5, its last pixel is (29, 24), and
  // column 30 and row 25 stay black.
  const Rect vp{10, 20, 30, 25};
  ASSERT_EQ(b.DrawOnDevice(d_.Get(), &vp), hr::Ok);
  EXPECT_EQ(Pixel(d_.Get(), 10, 20), 0xFFFFFFFFu);
  EXPECT_EQ(Pixel(d_.Get(), 29, 24), 0xFFFFFFFFu);
  EXPECT_EQ(Pixel(d_.Get(), 9, 20), 0xFF000000u);
  EXPECT_EQ(Pixel(d_.Get(), 30, 20), 0xFF000000u);
  EXPECT_EQ(Pixel(d_.Get(), 10, 25), 0xFF000000u);
  // The draw leaves its viewport on the device, so whoever draws next inherits the 20x5 area
  // unless they set their own.
  Viewport now;
  d_->GetViewport(&now);
  EXPECT_EQ(now.x, 10u);
  EXPECT_EQ(now.height, 5u);
}

TEST_F(SpriteDraw, RectanglesShowTheirColourAsIfTheTextureWereWhite) {
  FillBackBuffer(d_.Get(), 0xFF646464u);
  // A texture left bound by someone else is unbound by the rectangle.
  Ref<Texture> black = gfxtest::MakeTexture(d_.Get(), 16, fmt::A8R8G8B8, std::vector<u32>(256, 0xFF000000u));
  d_->SetTexture(0, black.Get());
  const Rect r{10, 10, 20, 20};
  // 0x0000FF is a COLORREF and means red, so the red channel rises to 178 while green and blue
  // fall to 50. Were the black texture still sampled, red would fall as well.
  ASSERT_EQ(DrawRect(d_.Get(), &r, 0, 0, 1, 1, 0, 0x0000FF, 128, blendslot::Normal), hr::Ok);
  EXPECT_EQ(Pixel(d_.Get(), 10, 10), 0xFFB23232u);  // rd(255*128 + 100*127) = 178, rd(100*127) = 50
  EXPECT_EQ(Pixel(d_.Get(), 19, 19), 0xFFB23232u);
  EXPECT_EQ(Pixel(d_.Get(), 20, 20), 0xFF646464u);
  // A centre moves the rectangle so that the point lands on (left, top).
  FillBackBuffer(d_.Get(), 0xFF000000u);
  ASSERT_EQ(DrawRect(d_.Get(), &r, 5, 5, 1, 1, 0, 0xFFFFFF, 255, blendslot::Normal), hr::Ok);
  EXPECT_EQ(Pixel(d_.Get(), 5, 5), 0xFFFFFFFFu);
  EXPECT_EQ(Pixel(d_.Get(), 14, 14), 0xFFFFFFFFu);
  EXPECT_EQ(Pixel(d_.Get(), 15, 15), 0xFF000000u);
  TraceRecorder traces;
  // Rectangles do not support slot 7, although texture sprites do; slot 8 is not a slot at all and
  // gets the other error.
  EXPECT_EQ(DrawRect(d_.Get(), &r, 0, 0, 1, 1, 0, 0, 255, 7), hr::NotImpl);
  EXPECT_EQ(DrawRect(d_.Get(), &r, 0, 0, 1, 1, 0, 0, 255, 8), hr::InvalidArg);
  EXPECT_EQ(DrawRect(d_.Get(), nullptr, 0, 0, 1, 1, 0, 0, 255, 0), hr::InvalidArg);
}

TEST_F(SpriteDraw, ImmediateDispatchAndDepth) {
  TraceRecorder traces;
  Ref<Texture> tex = gfxtest::MakeTexture(d_.Get(), 16, fmt::A8R8G8B8, std::vector<u32>(256, 0xFFFFFFFFu));
  EXPECT_EQ(DrawTextureSpriteEx(d_.Get(), nullptr, 0, 0, tex.Get(), nullptr, 16, 0, 0, 1, 1, 0, 0, 255, 5, 0),
            hr::NotImpl);
  EXPECT_EQ(DrawTextureSpriteEx(d_.Get(), nullptr, 0, 0, tex.Get(), nullptr, 16, 0, 0, 1, 1, 0, 0, 255, 9, 0),
            hr::InvalidArg);
  EXPECT_EQ(DrawTextureSpriteEx(d_.Get(), nullptr, 0, 0, nullptr, nullptr, 16, 0, 0, 1, 1, 0, 0, 255, 0, 0),
            hr::InvalidArg);
  EXPECT_EQ(DrawTextureSpriteFEx(d_.Get(), nullptr, 0, 0, tex.Get(), nullptr, 16, 0, 0, 0.00001f, 1, 0, 0, 255, 0, 0),
            hr::False);
  u32 z = 9;
  // A depth other than 0 turns the depth test on, and exactly 0 turns it off again. Starting z at
  // 9 shows that the state was really read.
  ASSERT_EQ(DrawTextureSpriteEx(d_.Get(), nullptr, 0, 0, tex.Get(), nullptr, 16, 0, 0, 1, 1, 0, 0, 255, 0, 0.25f),
            hr::Ok);
  d_->GetRenderState(RS::ZEnable, &z);
  EXPECT_EQ(z, 1u);
  ASSERT_EQ(DrawTextureSpriteEx(d_.Get(), nullptr, 0, 0, tex.Get(), nullptr, 16, 0, 0, 1, 1, 0, 0, 255, 0, 0.0f),
            hr::Ok);
  d_->GetRenderState(RS::ZEnable, &z);
  EXPECT_EQ(z, 0u);
  // AlphaKey with alpha 256 takes the reference 255.
  ASSERT_EQ(DrawTextureSpriteEx(d_.Get(), nullptr, 0, 0, tex.Get(), nullptr, 16, 0, 0, 1, 1, 0, 0, 256, 6, 0.0f),
            hr::Ok);
  u32 ref = 0;
  d_->GetRenderState(RS::AlphaRef, &ref);
  EXPECT_EQ(ref, 255u);
}

TEST_F(SpriteDraw, MaskedSpriteTakesItsColourFromTheMask) {
  // The sprite's texture decides where (its alpha); the mask its colour.
  std::vector<u32> shape(16 * 16, 0x00000000u);
  for (u32 i = 0; i < 8; ++i) shape[i] = 0xFF000000u;
  Ref<Texture> tex = gfxtest::MakeTexture(d_.Get(), 16, fmt::A8R8G8B8, shape);
  Ref<Texture> mask = gfxtest::MakeTexture(d_.Get(), 16, fmt::A8R8G8B8, std::vector<u32>(256, 0xFF2080C0u));
  FillBackBuffer(d_.Get(), 0xFF000000u);
  // The mask is one flat colour, so these checks show where it appears but not which part of it
  // was sampled. The sprite's own texels are black, so any colour on screen comes from the mask.
  const float maskRect[4] = {0, 0, 8, 4.5f};
  const Rect src{0, 0, 16, 1};
  ASSERT_EQ(DrawMaskedTextureSpriteEx(d_.Get(), nullptr, 100, 100, tex.Get(), &src, 16, 0, 0, 1, 1, 0, 255,
                                      mask.Get(), maskRect, 16, true, 0),
            hr::Ok);
  EXPECT_EQ(Pixel(d_.Get(), 100, 100), 0xFF2080C0u);
  EXPECT_EQ(Pixel(d_.Get(), 107, 100), 0xFF2080C0u);
  EXPECT_EQ(Pixel(d_.Get(), 108, 100), 0xFF000000u);
  // Stage 1 is off again afterwards.
  u32 op = 0;
  d_->GetTextureStageState(1, TSS::ColorOp, &op);
  EXPECT_EQ(op, top::Disable);
}

TEST_F(SpriteDraw, GoldenFrameOfAllSlots) {
  // A picture with a colour gradient and a soft alpha ramp, drawn in every
  // slot over a striped background, unscaled, scaled and tinted.
  std::vector<u32> pic(64 * 64);
  for (u32 y = 0; y < 64; ++y)
    for (u32 x = 0; x < 64; ++x) {
      // The ramp climbs by 3 per step and is capped at 255 from x + y = 85 on, so the picture has
      // soft and fully opaque parts. Colours reach 63 * 4 = 252 and stay within their byte.
      const u32 a = std::min<u32>(255, (x + y) * 3);
      pic[y * 64 + x] = a << 24 | (x * 4) << 16 | (y * 4) << 8 | 0xA0;
    }
  Ref<Texture> tex = gfxtest::MakeTexture(d_.Get(), 64, fmt::A8R8G8B8, pic);
  FillBackBuffer(d_.Get(), 0xFF000000u);
  for (i32 band = 0; band < 8; ++band) {
    // Stripes of 45 rows in every 90 fill the 720 rows, so sprites cross both black and colour.
    // Even at band 7 the tint is 0xB0F0D0, with no carry from one channel into the next.
    const Rect stripe{0, band * 90, 1280, band * 90 + 45};
    ASSERT_EQ(DrawRect(d_.Get(), &stripe, 0, 0, 1, 1, 0, 0x408060 + 0x101010 * band, 255, 0), hr::Ok);
  }
  TestBatch b;
  ASSERT_EQ(b.Create(16), hr::Ok);
  for (u32 slot : {0u, 1u, 2u, 3u, 6u, 7u}) {
    // Each slot has its own column, 150 pixels apart; the widest sprites are 128, so columns do
    // not overlap and a difference points to one slot.
    const i32 x = 20 + static_cast<i32>(slot) * 150;
    ASSERT_EQ(DrawTextureSpriteEx(d_.Get(), nullptr, x, 20, tex.Get(), nullptr, 64, 0, 0, 1, 1, 0, 0xFFFFFF, 255,
                                  slot, 0),
              hr::Ok);
    ASSERT_EQ(DrawTextureSpriteEx(d_.Get(), nullptr, x, 100, tex.Get(), nullptr, 64, 0, 0, 1, 1, 0, 0x40C0FF, 128,
                                  slot, 0),
              hr::Ok);
    ASSERT_EQ(DrawTextureSpriteFEx(d_.Get(), nullptr, x + 0.25f, 180.5f, tex.Get(), nullptr, 64, 0, 0, 2, 1.5f, 0,
                                   0xFFFFFF, 200, slot, 0),
              hr::Ok);
    ASSERT_EQ(b.SetBlendMode(slot), hr::Ok);
    // The draw below unbinds the texture, so it must be bound again for each slot, before the Add
    // with a null source that takes its size from it.
    b.Bind(tex.Get(), 64);
    ASSERT_EQ(b.Add(x + 32, 400, nullptr, 32, 32, 1.2f, 1.2f, 0.5f, 0xFFA0A0, 230), hr::Ok);
    const Rect half{0, 0, 32, 32};
    ASSERT_EQ(b.AddStretched(x, 480, 128, 64, &half, 0xFFFFFF, 255), hr::Ok);
    ASSERT_EQ(b.DrawOnDevice(d_.Get(), nullptr), hr::Ok);
    // DrawRect answers slot 7 with NotImpl, so that column has no patch.
    if (slot != 7) {
      const Rect patch{x, 600, x + 100, 650};
      ASSERT_EQ(DrawRect(d_.Get(), &patch, 0, 0, 1, 1, 0, 0x3060C0, 160, slot), hr::Ok);
    }
  }
  std::string report;
  // The report is printed only when the comparison fails. Any change to positions, colours or draw
  // order above also changes what the stored picture must contain.
  EXPECT_TRUE(MatchesGolden(ReadBackBuffer(d_.Get()), "sprites/all_slots.png", &report)) << report;
}

}  // namespace
