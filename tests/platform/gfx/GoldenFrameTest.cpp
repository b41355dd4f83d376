/*
 * Draws one fixed frame of sprites, patch by patch in six texture formats, and holds the read-back
 * pixels against stored expectations: a golden picture for the default back buffer, a hash for the
 * 16-bit one. Both tests share the drawing routine, so a change to its patches, textures or states
 * can upset both expectations. The last test covers the PNG round trip and the report for an
 * absent golden picture.
 */
#include <gtest/gtest.h>

#include <stdlib.h>

#include <cmath>
#include <filesystem>
#include <string>

#include "platform/gfx/Image.h"
#include "platform/gfx/GfxTestUtil.h"

namespace {

using namespace gfxtest;

// A 32x32 picture with a colour gradient, a soft alpha ramp and a hole.
std::vector<u32> Picture() {
  std::vector<u32> p(32 * 32);
  for (u32 y = 0; y < 32; ++y)
    for (u32 x = 0; x < 32; ++x) {
      // Alpha is 0 up to x + y = 7, starts at 112 for 8 and climbs by 6 a step. At 32 the sum is
      // 256, which without the clamp would shift out of the word and leave alpha 0.
      const u32 a = (x + y) < 8 ? 0 : std::min<u32>(255, 64 + 6 * (x + y));
      p[y * 32 + x] = a << 24 | (x * 8) << 16 | (y * 8) << 8 | 0x80;
    }
  return p;
}

// The half pixel comes off after the rotation, so it stays a plain screen shift, as in Quad,
// whatever the angle.
std::vector<SpriteVertex> Rotated(float cx, float cy, float half, float angle, u32 color) {
  const float c = std::cos(angle), s = std::sin(angle);
  auto at = [&](float dx, float dy, float u, float v) {
    return SpriteVertex{cx + dx * c - dy * s - 0.5f, cy + dx * s + dy * c - 0.5f, 0, 1, color, u, v};
  };
  const SpriteVertex tl = at(-half, -half, 0, 0), tr = at(half, -half, 1, 0), bl = at(-half, half, 0, 1),
                     br = at(half, half, 1, 1);
  return {tl, tr, bl, tr, br, bl};
}

void DrawFrame(Device* d) {
  d->Clear(0, nullptr, clearflag::Target | clearflag::ZBuffer, 0xFF203040u, 1, 0);
  ASSERT_EQ(d->BeginScene(), hr::Ok);
  SpriteStates(d);
  const Format formats[] = {fmt::A8R8G8B8, fmt::X8R8G8B8, fmt::A4R4G4B4, fmt::R5G6B5, fmt::X1R5G5B5, fmt::X4R4G4B4};
  const std::vector<u32> pic = Picture();
  float x = 40;
  std::vector<Ref<Texture>> keep;
  for (Format f : formats) {
    Ref<Texture> t = MakeTexture(d, 32, f, pic);
    keep.push_back(t);
    d->SetTexture(0, t.Get());
    // Unscaled Normal, scaled x4 with linear filtering, Add and Sub patches.
    Blend(d, blend::SrcAlpha, blend::InvSrcAlpha, blendop::Add);
    d->SetSamplerState(0, SS::MagFilter, filter::Point);
    DrawQuads(d, Quad(x, 40, x + 32, 72, 0xFFFFFFFFu));
    d->SetSamplerState(0, SS::MagFilter, filter::Linear);
    d->SetSamplerState(0, SS::MinFilter, filter::Linear);
    DrawQuads(d, Quad(x, 100, x + 128, 228, 0xC0FFC080u));
    Blend(d, blend::SrcAlpha, blend::One, blendop::Add);
    DrawQuads(d, Quad(x, 260, x + 64, 324, 0xFFFFFFFFu));
    Blend(d, blend::SrcAlpha, blend::One, blendop::RevSubtract);
    DrawQuads(d, Quad(x + 64, 260, x + 128, 324, 0xFFFFFFFFu));
    Blend(d, blend::DestColor, blend::Zero, blendop::Add);
    DrawQuads(d, Quad(x, 340, x + 64, 404, 0xFFFFFFFFu));
    // Blending is off here, so the alpha test alone shapes the patch: texels of the A8R8G8B8
    // picture with x + y = 10 have alpha 124 and fail against 128, those with 11 have 130 and
    // pass.
    Blend(d, blend::SrcAlpha, blend::InvSrcAlpha, blendop::Add, 128, false);
    DrawQuads(d, Quad(x + 64, 340, x + 128, 404, 0xFFFFFFFFu));
    Blend(d, blend::SrcAlpha, blend::InvSrcAlpha, blendop::Add);
    DrawQuads(d, Rotated(x + 64, 500, 48, 0.4f, 0xFFFFFFFFu));
    x += 200;
  }
  // An untextured fade rectangle over everything, clipped by a viewport.
  d->SetTexture(0, nullptr);
  // The quad spans rows 560 to 719, but only rows 600 to 699 may change.
  d->SetViewport(Viewport{0, 600, 1280, 100, 0, 1});
  Blend(d, blend::SrcAlpha, blend::InvSrcAlpha, blendop::Add);
  DrawQuads(d, Quad(0, 560, 1280, 720, 0x80FF0000u));
  ASSERT_EQ(d->EndScene(), hr::Ok);
  ASSERT_EQ(d->Present(nullptr, nullptr, nullptr, nullptr), hr::Ok);
}

TEST(GfxGolden, TexturedQuadsInEveryFormatMatchTheGoldenFrame) {
  Ref<Device> d = MakeDevice();
  DrawFrame(d.Get());
  std::string report;
  EXPECT_TRUE(MatchesGolden(ReadBackBuffer(d.Get()), "gfx/formats_frame.png", &report)) << report;
}

TEST(GfxGolden, SixteenBitBackBufferQuantisesEveryWrite) {
  Ref<Device> d = MakeDevice(fmt::R5G6B5);
  DrawFrame(d.Get());
  const Image img = ReadBackBuffer(d.Get());
  // Every channel value is representable in 5/6/5 bits.
  for (Argb c : img.pixels) {
    const u32 r = (c >> 16) & 0xFF, g = (c >> 8) & 0xFF, b = c & 0xFF;
    // Dropping the low bits and expanding again must give the same value: 131 gives 16, and 16 *
    // 255 / 31 is 131 again, while 132 would also come back as 131 and fail.
    ASSERT_EQ((r >> 3) * 255 / 31, r);
    ASSERT_EQ((g >> 2) * 255 / 63, g);
    ASSERT_EQ((b >> 3) * 255 / 31, b);
  }
  // The whole frame, bit for bit, as a hash (one stored picture is enough).
  u64 h = 14695981039346656037ull;
  // Multiplying after each xor makes the hash depend on pixel order too; alpha bytes count as
  // well.
  for (Argb c : img.pixels) h = (h ^ c) * 1099511628211ull;
  EXPECT_EQ(h, 11030978270302192594ull) << "frame hash changed: " << h;
}

TEST(GfxGolden, PngRoundTripAndMismatchReport) {
  Image img{3, 2, {0xFF000000u, 0x80FF0000u, 0xFF00FF00u, 0x000000FFu, 0xFFFFFFFFu, 0x12345678u}};
  // The file goes into a folder of the test's own, never the working folder.
  std::string dir = (std::filesystem::temp_directory_path() / "lwgoldenXXXXXX").string();
  // mkdtemp overwrites the six X characters in place, so dir holds the real folder name from here
  // on.
  ASSERT_NE(mkdtemp(dir.data()), nullptr);
  const std::string path = dir + "/roundtrip.png";
  ASSERT_TRUE(WritePng(img, path));
  Image back;
  ASSERT_TRUE(ReadPng(path, &back));
  std::filesystem::remove_all(dir);
  EXPECT_EQ(back, img);
  std::string report;
  EXPECT_FALSE(MatchesGolden(img, "gfx/does-not-exist.png", &report));
  EXPECT_NE(report.find("missing"), std::string::npos);
}

}  // namespace
