#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "PixelOps/RuleBlit.h"
#include "PixelOps/ToneTables.h"

namespace {

struct Rule24Case {
  u32 mode;
  int s, b, k;
  int want;
};

// One pixel of 3 bytes through a rule table whose every entry is `entry`.
int RuleOnce(u32 mode, int s, int b, int entry, int opacity, int bpp = 3) {
  std::array<u8, 256> table;
  table.fill(static_cast<u8>(entry));
  std::vector<u8> src(bpp, static_cast<u8>(s)), base(bpp, static_cast<u8>(b)), dst(bpp, 0x5A);
  u8 mask = 0;
  BlendBlitParams p;
  p.width = p.height = 1, p.bytesPerPixel = bpp;
  p.source = src.data(), p.base = base.data(), p.destination = dst.data(), p.sourceAlpha = &mask;
  p.opacity = opacity;
  RuleBlitTable()[mode][bpp](&p, table.data());
  if (bpp == 4) {
    EXPECT_EQ(dst[3], 0x5A) << "the fourth byte stays";
  }
  return dst[0];
}

TEST(RuleBlit, KnownValuesOfThe24BitKernels) {
  // k = (entry * opacity) >> 8; entry 255 at opacity 256 gives k = 255.
  struct Case {
    u32 mode;
    int s, b, entry, opacity, want;
  };
  const Case cases[] = {
      {0, 200, 100, 255, 256, 200},  // k 255 copies the source
      {0, 200, 100, 0, 256, 100},    // k 0 copies the base
      {0, 200, 100, 255, 0, 100},
      {0, 200, 100, 128, 256, 150},  // k 128
      {0, 200, 100, 128, 128, 125},  // k 64
      {0, 1, 0, 1, 256, 0},          // the negative term rounds down
      {1, 100, 200, 128, 256, 250},  // the scaled source added
      {1, 100, 200, 255, 256, 255},  // 299 capped
      {2, 255, 255, 255, 256, 254},
      {3, 0, 0, 255, 256, 0},        // q = 1, then weighted back toward 0
  };
  for (const Case& c : cases)
    for (int bpp : {3, 4})
      EXPECT_EQ(RuleOnce(c.mode, c.s, c.b, c.entry, c.opacity, bpp), c.want)
          << "mode " << c.mode << " S " << c.s << " B " << c.b << " entry " << c.entry << " opacity " << c.opacity;
}

TEST(RuleBlit, SixteenBitKernels) {
  std::array<u8, 256> table;
  table.fill(255);
  auto run = [&](u32 mode, u16 s, u16 b, u32 m1, u32 m2, u32 m3) {
    u16 d = 0x1111;
    u8 mask = 9;
    BlendBlitParams p;
    p.width = p.height = 1, p.bytesPerPixel = 2;
    p.source = reinterpret_cast<const u8*>(&s), p.base = reinterpret_cast<const u8*>(&b);
    p.destination = reinterpret_cast<u8*>(&d), p.sourceAlpha = &mask;
    p.opacity = 256, p.mask1 = m1, p.mask2 = m2, p.mask3 = m3;
    RuleBlitTable()[mode][2](&p, table.data());
    return d;
  };
  // White by white: red and blue 30, green 62 (divided by 2^width).
  EXPECT_EQ(run(2, 0xFFFF, 0xFFFF, 0xF800, 0x07E0, 0x001F), (30 << 11) | (62 << 5) | 30);
  // k = 255 copies the whole source word, bits outside the masks included.
  EXPECT_EQ(run(0, 0x8123, 0x0000, 0x7C00, 0x03E0, 0x001F), 0x8123);
  table.fill(0);
  EXPECT_EQ(run(0, 0x8123, 0x8456, 0x7C00, 0x03E0, 0x001F), 0x8456);
  table.fill(128);
  // Add: half the source's red (16 -> 8 steps) onto a base of red 4.
  EXPECT_EQ(run(1, 16 << 11, 4 << 11, 0xF800, 0x07E0, 0x001F), 12 << 11);
  // Normal at k 128: half way, carries of lower channels excluded by the masks.
  EXPECT_EQ(run(0, 0xF800, 0x0000, 0xF800, 0x07E0, 0x001F), 0x7800 | 0x0000);
  // Screen of black and black at k 255: q is one step up, then weighted back.
  table.fill(255);
  EXPECT_EQ(run(3, 0x0000, 0x0000, 0xF800, 0x07E0, 0x001F), 0x0000);
  // Empty slots: 0- and 1-byte pixels have no rule blit.
  for (u32 row = 0; row < 4; ++row) {
    EXPECT_EQ(RuleBlitTable()[row][0], nullptr);
    EXPECT_EQ(RuleBlitTable()[row][1], nullptr);
  }
}

// A threshold table shows the source exactly where the mask reaches the
// threshold, for every threshold, and the base elsewhere.
TEST(RuleBlit, ThresholdSweep) {
  const int w = 256, h = 2;
  std::vector<u8> src(w * h * 4), base(w * h * 4), mask(w * h), dst(w * h * 4);
  for (int i = 0; i < w * h; ++i) {
    mask[i] = static_cast<u8>(i * 37 + i / w);
    for (int c = 0; c < 4; ++c) src[i * 4 + c] = static_cast<u8>(i + c * 50), base[i * 4 + c] = static_cast<u8>(255 - i - c);
  }
  for (int threshold = 0; threshold <= 256; threshold += 16) {
    std::array<u8, 256> table;
    MakeLevelsTable(table.data(), threshold - 1, threshold - 1, IdentityTable());  // a hard step
    for (int bpp : {3, 4}) {
      std::vector<u8> s(w * h * bpp), b(w * h * bpp), d(w * h * bpp, 0x77);
      for (int i = 0; i < w * h; ++i)
        for (int c = 0; c < bpp; ++c) s[i * bpp + c] = src[i * 4 + c], b[i * bpp + c] = base[i * 4 + c];
      BlendBlitParams p;
      p.width = w, p.height = h, p.bytesPerPixel = bpp;
      p.source = s.data(), p.sourcePitch = w * bpp, p.base = b.data(), p.basePitch = w * bpp;
      p.destination = d.data(), p.destinationPitch = w * bpp, p.sourceAlpha = mask.data(), p.sourceAlphaPitch = w;
      p.opacity = 256;
      RuleBlitTable()[0][bpp](&p, table.data());
      for (int i = 0; i < w * h; ++i) {
        const bool shown = mask[i] >= threshold;
        for (int c = 0; c < 3; ++c)
          ASSERT_EQ(d[i * bpp + c], shown ? s[i * bpp + c] : b[i * bpp + c])
              << "threshold " << threshold << " pixel " << i << " mask " << int(mask[i]);
        if (bpp == 4) {
          ASSERT_EQ(d[i * 4 + 3], 0x77);
        }
      }
    }
  }
}

// The 24-bit kernels against their formulas over every k, also in place.
TEST(RuleBlit, EveryWeightMatchesTheFormulas) {
  auto fl = [](int v) { return v >= 0 ? v / 256 : -((-v + 255) / 256); };
  for (u32 mode = 0; mode < 4; ++mode) {
    std::array<u8, 256> table;
    for (int i = 0; i < 256; ++i) table[i] = static_cast<u8>(i);
    const int n = 256;
    std::vector<u8> src(n * 4), img(n * 4), mask(n);
    for (int i = 0; i < n; ++i) {
      mask[i] = static_cast<u8>(i);
      for (int c = 0; c < 4; ++c) src[i * 4 + c] = static_cast<u8>(i * 13 + c * 71), img[i * 4 + c] = static_cast<u8>(i * 29 + c * 5);
    }
    const std::vector<u8> before = img;
    BlendBlitParams p;
    p.width = n, p.height = 1, p.bytesPerPixel = 4, p.source = src.data(), p.base = img.data(), p.destination = img.data();
    p.sourceAlpha = mask.data(), p.opacity = 256;
    RuleBlitTable()[mode][4](&p, table.data());
    for (int i = 0; i < n; ++i) {
      const int k = i, t = 256 - k;
      for (int c = 0; c < 3; ++c) {
        const int s = src[i * 4 + c], b = before[i * 4 + c];
        int want;
        switch (mode) {
          case 0: want = t <= 1 ? s : t == 256 ? b : s + fl((b - s) * t); break;
          case 1: want = std::min(255, b + s * k / 256); break;
          case 2: want = (s * b / 256 + fl((b - s * b / 256) * t)) & 0xFF; break;
          default: {
            const int q = 255 - (255 - s) * (255 - b) / 256;
            want = (q + fl((b - q) * t)) & 0xFF;
          }
        }
        ASSERT_EQ(img[i * 4 + c], want) << "mode " << mode << " k " << k;
      }
      ASSERT_EQ(img[i * 4 + 3], before[i * 4 + 3]);
    }
  }
}

}  // namespace
