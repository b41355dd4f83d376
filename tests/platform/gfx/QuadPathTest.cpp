/*
 * Draws the same pseudo-random sprite scene on two devices, one held to the reference rasteriser
 * and one free to take the quad path, and requires identical back buffers. The scene depends on
 * the seed alone, never on what a device returns, which is what makes the two runs comparable.
 * Device counters then show that the two runs really took different paths.
 */
#include <gtest/gtest.h>

#include "platform/gfx/Image.h"
#include "platform/gfx/GfxTestUtil.h"

namespace {

using namespace gfxtest;

// A small deterministic generator (own state, independent of the program's).
struct Gen {
  u32 s;
  u32 Next() {
    s = s * 1103515245u + 12345u;
    // The low bits of such a generator repeat after short cycles, so they are dropped; results
    // have 24 bits, and the top byte is zero.
    return s >> 8;
  }
  u32 Below(u32 n) { return Next() % n; }
  float Coord(u32 range) {
    // Whole, half and odd fractions, as sprites and scaled sprites give them.
    static const float kFrac[] = {0.0f, 0.5f, 0.25f, 0.375f, 0.75f, 0.1f};
    return static_cast<float>(Below(range)) - 0.5f + kFrac[Below(6)];
  }
};

// Each choice consumes generator values, so adding, removing or reordering one changes everything
// drawn after it for every seed. Both devices still see the same scene.
void DrawRandomScene(Device* d, bool referenceOnly, u32 seed) {
  d->Testing().SetReferenceOnly(referenceOnly);
  Gen g{seed};
  std::vector<Ref<Texture>> textures;
  const Format formats[] = {fmt::A8R8G8B8, fmt::A4R4G4B4, fmt::R5G6B5, fmt::X8R8G8B8};
  for (u32 i = 0; i < 4; ++i) {
    std::vector<u32> px(16 * 16);
    for (u32& p : px) p = g.Next() | (g.Below(4) == 0 ? 0u : 0xFF000000u & (g.Next() << 24));
    textures.push_back(MakeTexture(d, 16, formats[i], px));
  }
  d->Clear(0, nullptr, clearflag::Target, 0xFF304050u, 1, 0);
  ASSERT_EQ(d->BeginScene(), hr::Ok);
  SpriteStates(d);
  struct Slot {
    u32 src, dst, op;
    bool on;
  };
  const Slot slots[] = {{blend::SrcAlpha, blend::InvSrcAlpha, blendop::Add, true},
                        {blend::SrcAlpha, blend::One, blendop::Add, true},
                        {blend::SrcAlpha, blend::One, blendop::RevSubtract, true},
                        {blend::DestColor, blend::Zero, blendop::Add, true},
                        {blend::SrcAlpha, blend::InvSrcAlpha, blendop::Add, false}};
  for (int n = 0; n < 120; ++n) {
    const Slot& s = slots[g.Below(5)];
    Blend(d, s.src, s.dst, s.op, g.Below(3) == 0 ? 255 : 1, s.on);
    d->SetTexture(0, g.Below(6) == 0 ? nullptr : textures[g.Below(4)].Get());
    const u32 f = g.Below(2) ? filter::Linear : filter::Point;
    d->SetSamplerState(0, SS::MagFilter, f);
    d->SetSamplerState(0, SS::MinFilter, f);
    d->SetSamplerState(0, SS::AddressU, g.Below(2) ? address::Wrap : address::Clamp);
    d->SetSamplerState(0, SS::AddressV, g.Below(2) ? address::Wrap : address::Clamp);
    if (g.Below(5) == 0) {
      d->SetViewport(Viewport{g.Below(100), g.Below(100), 50 + g.Below(150), 50 + g.Below(150), 0, 1});
    } else {
      // The viewport persists between draws, so the full target must be set again after a small
      // one.
      d->SetViewport(Viewport{0, 0, 320, 240, 0, 1});
    }
    float x0 = g.Coord(300) - 20, y0 = g.Coord(220) - 20;
    // Coord can return -0.5, so the added 1 keeps width and height at 0.5 or more; the largest is
    // 1 + 89.25 = 90.25.
    float x1 = x0 + 1 + g.Coord(90), y1 = y0 + 1 + g.Coord(90);
    // Swapping only x also reverses the winding; the quad is still drawn because SpriteStates
    // turns culling off.
    if (g.Below(4) == 0) std::swap(x0, x1);  // mirrored
    const float u0 = g.Below(3) * 0.25f, v0 = g.Below(3) * 0.125f;
    // Coordinates can pass 1, up to 0.5 + 1 = 1.5 in u, so wrap and clamp addressing give
    // different texels.
    const float u1 = u0 + (g.Below(4) + 1) * 0.25f, v1 = v0 + (g.Below(4) + 1) * 0.3f;
    const u32 color = g.Next() | 0x01000000u;
    std::vector<SpriteVertex> q = Quad(x0, y0, x1, y1, color, u0, v0, u1, v1);
    DrawQuads(d, q);
  }
  ASSERT_EQ(d->EndScene(), hr::Ok);
}

// The quad path and the reference rasteriser give the same bytes.
TEST(QuadPath, EqualsTheReferenceOnRandomSprites) {
  for (u32 seed : {1u, 2u, 3u, 77u}) {
    SoftOptions o;
    Ref<System> sys = CreateSoftSystem(o);
    // Targets with and without alpha, and a 16-bit one.
    PresentParams p = ScreenParams(seed == 2 ? fmt::A8R8G8B8 : seed == 3 ? fmt::R5G6B5 : fmt::X8R8G8B8);
    p.backBufferWidth = 320;
    p.backBufferHeight = 240;
    Ref<Device> ref, fast;
    PresentParams p2 = p;
    ASSERT_EQ(sys->CreateDevice(0, DeviceType::Hal, nullptr, createflag::SoftwareVertexProcessing, &p, ref.Out()), hr::Ok);
    ASSERT_EQ(sys->CreateDevice(0, DeviceType::Hal, nullptr, createflag::SoftwareVertexProcessing, &p2, fast.Out()), hr::Ok);
    DrawRandomScene(ref.Get(), true, seed);
    DrawRandomScene(fast.Get(), false, seed);
    // Without these counts the test could pass by comparing one path with itself: the reference
    // must take no fast quads, the other device more than 100 of the 120.
    EXPECT_EQ(ref->Testing().Stats().fastQuads, 0u);
    EXPECT_GT(fast->Testing().Stats().fastQuads, 100u);
    EXPECT_GT(fast->Testing().Stats().spanQuads, 10u);
    // Equal totals catch a pixel drawn twice or skipped where the colour happens to come out the
    // same.
    EXPECT_EQ(ref->Testing().Stats().pixels, fast->Testing().Stats().pixels);
    const Image a = ReadBackBuffer(ref.Get()), b = ReadBackBuffer(fast.Get());
    ASSERT_EQ(a.pixels.size(), b.pixels.size());
    size_t diffs = 0, first = 0;
    for (size_t i = 0; i < a.pixels.size(); ++i)
      if (a.pixels[i] != b.pixels[i] && diffs++ == 0) first = i;
    // The divisor is the back buffer width set above, so index 643 is reported as (3, 2); change
    // both together.
    EXPECT_EQ(diffs, 0u) << "seed " << seed << ", first at (" << first % 320 << ", " << first / 320 << ")";
  }
}

}  // namespace
