#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "PixelOps/BlendBlit.h"

namespace {

// ---- the blend formulas, written out from their definitions ----

int Floor256(int v) { return v >= 0 ? v / 256 : -((-v + 255) / 256); }

// X of a mode for one 8-bit channel.
int ModeX(u32 mode, int s, int b) {
  switch (mode) {
    case 1: case 6: return std::min(255, s + b);
    case 2: return s * b / 256;
    case 3: return 255 - (255 - s) * (255 - b) / 256;
    case 4: return std::clamp(b + 2 * s - 254, 0, 255);
    case 7: return std::max(0, b - s);
    case 8: return b < 128 ? s * b / 128 : 255 - (255 - s) * (255 - b) / 128;
    case 9: return s < 128 ? s * b / 128 : 255 - (255 - s) * (255 - b) / 128;
    case 11:
      if (s >= 128) return b < 510 - 2 * s ? 256 * b / (510 - 2 * s) : 255;
      if (b < 255 - 2 * s || s == 0) return 0;
      return std::min(255, 128 * (b - (255 - 2 * s)) / s);
    case 16: return std::min(s, b);
    case 17: return std::max(s, b);
    case 18: return std::abs(b - s);
    case 19: {
      const int p = (128 - s) * (128 - b);
      return std::min(255, std::abs((p >= 0 ? p / 128 : -((-p + 127) / 128)) - 127));
    }
    default: return s;  // Normal and the modes that blend as Normal
  }
}

// One 8-bit channel of the first set on the opacity or alpha path, weight w.
int FirstSetChannel(u32 mode, int s, int b, int w) {
  if (mode == 6) return std::min(255, b + s * w / 256);
  return b + Floor256((ModeX(mode, s, b) - b) * w);
}

// ---- images ----

struct Images {
  int n, bpp;
  std::vector<u8> src, base, dst, srcA, baseA, dstA;
  Images(int n_, int bpp_, u32 seed) : n(n_), bpp(bpp_), src(n * bpp), base(n * bpp), dst(n * bpp), srcA(n), baseA(n), dstA(n) {
    u32 x = seed;
    auto next = [&] { return x = x * 1664525u + 1013904223u, static_cast<u8>(x >> 24); };
    for (auto* v : {&src, &base, &dst, &srcA, &baseA, &dstA})
      for (u8& b : *v) b = next();
  }
  BlendBlitParams Params(int opacity, bool srcAlpha, bool composite) {
    BlendBlitParams p;
    p.width = n, p.height = 1, p.bytesPerPixel = bpp;
    p.source = src.data(), p.sourcePitch = n * bpp;
    p.base = base.data(), p.basePitch = n * bpp;
    p.destination = dst.data(), p.destinationPitch = n * bpp;
    if (srcAlpha) p.sourceAlpha = srcA.data(), p.sourceAlphaPitch = n;
    if (composite) p.baseAlpha = baseA.data(), p.destinationAlpha = dstA.data(), p.baseAlphaPitch = p.destinationAlphaPitch = n;
    p.opacity = opacity;
    p.mask1 = 0xF800, p.mask2 = 0x07E0, p.mask3 = 0x001F;
    return p;
  }
};

class BlendTableSets : public ::testing::Test {
 protected:
  void TearDown() override { SelectBlendTableSet(false); }
};

// Every mode of the first set on 3- and 4-byte pixels, on every path, against
// the formulas: full strength gives X (Normal copies), the weighted paths
// lerp toward X (dissolve adds the scaled source), the composite path of
// every mode but Normal is the alpha path, and the fourth byte stays.
TEST_F(BlendTableSets, FirstSetModesFollowTheirFormulas) {
  struct PathCase {
    const char* name;
    int opacity;
    bool srcAlpha, composite;
  };
  const PathCase paths[] = {{"full", 256, false, false},
                            {"opacity", 77, false, false},
                            {"opacity 255", 255, false, false},
                            {"alpha", 200, true, false},
                            {"composite", 256, true, true}};
  for (int bpp : {3, 4})
    for (u32 mode = 0; mode < kBlendRows; ++mode) {
      if (mode == 5) continue;  // Copy: see the copy tests
      for (const PathCase& pc : paths) {
        Images im(300, bpp, mode * 7 + bpp);
        const std::vector<u8> before = im.dst, dstABefore = im.dstA;
        BlendBlitParams p = im.Params(pc.opacity, pc.srcAlpha, pc.composite);
        CurrentBlendTable()[mode][bpp](&p);
        for (int i = 0; i < im.n; ++i) {
          const bool normal = mode == 0 || mode == 10 || (mode >= 12 && mode <= 15) || mode == 20;
          const int w = pc.srcAlpha ? pc.opacity * im.srcA[i] / 256 : pc.opacity;
          if (normal && pc.composite) continue;  // checked below
          for (int c = 0; c < bpp; ++c) {
            const int s = im.src[i * bpp + c], b = im.base[i * bpp + c];
            int want;
            if (c == 3) want = normal && pc.opacity == 256 && !pc.srcAlpha ? s : before[i * bpp + 3];
            else if (pc.opacity == 256 && !pc.srcAlpha) want = ModeX(mode, s, b);
            else want = FirstSetChannel(mode, s, b, w);
            ASSERT_EQ(im.dst[i * bpp + c], want) << "mode " << mode << " " << pc.name
                                                 << " bpp " << bpp << " pixel " << i << " channel " << c;
          }
          if (!normal) {
            ASSERT_EQ(im.dstA[i], dstABefore[i]) << "mode " << mode << " wrote the destination alpha";
          }
        }
      }
    }
}

// The composite path of Normal: the source laid over a backdrop that has an
// alpha of its own.
TEST_F(BlendTableSets, NormalCompositeLaysTheSourceOverTheBackdropAlpha) {
  struct Case {
    int opacity, srcA, baseA, s, b;
    int wantA, want, wantSecond;  // -1: the destination keeps its old value
  };
  // First set B + (S - B) * a / f; second set through r = 65536 / f:
  // t1 = floor((S - B) * a / 256), B + floor(t1 * r / 256).
  const Case cases[] = {
      {256, 200, 0, 40, 90, 200, 40, 38},     // a clear backdrop: the source colour with alpha a
      {256, 0, 150, 40, 90, 150, 90, 90},     // a clear source: the backdrop colour and alpha
      {256, 0, 0, 40, 90, 0, -1, -1},         // both clear: pixel kept, alpha 0
      {256, 128, 128, 200, 100, 192, 166, 166},  // a = 128, f = 128 + 64
      {128, 255, 255, 0, 255, 255, 128, 127},    // a = 127, f = 127 + 128
  };
  for (bool second : {false, true}) {
    SelectBlendTableSet(second);
    for (const Case& c : cases) {
      Images im(1, 4, 1);
      im.src = {static_cast<u8>(c.s), static_cast<u8>(c.s), static_cast<u8>(c.s), static_cast<u8>(c.s)};
      im.base = {static_cast<u8>(c.b), static_cast<u8>(c.b), static_cast<u8>(c.b), static_cast<u8>(c.b)};
      im.dst = {7, 7, 7, 7};
      im.srcA = {static_cast<u8>(c.srcA)}, im.baseA = {static_cast<u8>(c.baseA)};
      BlendBlitParams p = im.Params(c.opacity, true, true);
      CurrentBlendTable()[0][4](&p);
      EXPECT_EQ(im.dstA[0], c.wantA) << c.srcA << "/" << c.baseA;
      const int want = (second ? c.wantSecond : c.want) < 0 ? 7 : (second ? c.wantSecond : c.want);
      EXPECT_EQ(im.dst[0], want) << "second set " << second << ", " << c.srcA << "/" << c.baseA;
      // The first set leaves the fourth byte; the second blends it too.
      EXPECT_EQ(im.dst[3], second ? want : 7);
    }
  }
}

// The spot values the formulas are known by.
TEST_F(BlendTableSets, KnownValuesOfOneChannel) {
  struct Case {
    u32 mode;
    int s, b, opacity, alpha;  // alpha -1: no alpha plane
    int want;
  };
  const Case cases[] = {
      {0, 200, 100, 128, -1, 150}, {0, 200, 100, 256, 255, 199},                                // w = 255 lerps
      {2, 255, 255, 256, -1, 254}, {3, 0, 0, 256, -1, 1},   {19, 0, 0, 256, -1, 1},
      {19, 0, 255, 256, -1, 254},  {4, 127, 77, 256, -1, 77}, {4, 127, 77, 100, -1, 77},       // S = 127 keeps B
      {1, 200, 100, 128, -1, 177}, {6, 200, 100, 128, -1, 200},
      {3, 0, 0, 64, -1, 0},        {3, 255, 0, 64, -1, 63},                                    // a quarter of the way
      {11, 255, 0, 256, -1, 255},  {11, 255, 200, 256, -1, 255}, {11, 0, 0, 256, -1, 0}, {11, 0, 255, 256, -1, 0},
      {0, 200, 100, 255, -1, 199},                                                             // 255 blends
  };
  for (const Case& c : cases) {
    u8 s[3] = {static_cast<u8>(c.s), 0, 0}, b[3] = {static_cast<u8>(c.b), 0, 0}, d[3] = {};
    u8 a = static_cast<u8>(c.alpha);
    BlendBlitParams p;
    p.width = p.height = 1, p.bytesPerPixel = 3;
    p.source = s, p.base = b, p.destination = d, p.opacity = c.opacity;
    if (c.alpha >= 0) p.sourceAlpha = &a;
    CurrentBlendTable()[c.mode][3](&p);
    EXPECT_EQ(d[0], c.want) << "mode " << c.mode << " S " << c.s << " B " << c.b << " opacity " << c.opacity;
  }
}

// 2-byte pixels: masked channels, the whole backdrop pixel in the lerp, the
// full strength of Multiply and Screen from a weight of 255 on.
TEST_F(BlendTableSets, MaskedPixelsOfTwoBytes) {
  struct Case {
    u32 mode;
    u16 s, b;
    int opacity, alpha;
    u32 m1, m2, m3;
    u16 want;
  };
  const u32 r5 = 0xF800, g6 = 0x07E0, b5 = 0x001F;
  const Case cases[] = {
      {2, 0xFFFF, 0xFFFF, 256, -1, r5, g6, b5, 0xF7DE},  // one step below full per channel
      {2, 0xFFFF, 0xFFFF, 255, -1, r5, g6, b5, 0xF7DE},  // full strength from 255 on
      {2, 0xFFFF, 0xFFFF, 256, 255, r5, g6, b5, 0xF7DE},
      {3, 0x0000, 0x0000, 256, -1, r5, g6, b5, 0x0821},  // m - ((m*m) >> t): one step up
      // 5-5-5: bit 15 is cleared by every blended path, kept by the copy.
      {1, 0x8000, 0x8421, 128, -1, 0x7C00, 0x03E0, 0x001F, 0x0421},
      {0, 0x8000, 0x0000, 256, -1, 0x7C00, 0x03E0, 0x001F, 0x8000},
      // Normal with alpha: the source stored whole once opacity * alpha >= 65280.
      {0, 0x8123, 0x0000, 256, 255, 0x7C00, 0x03E0, 0x001F, 0x8123},
      // lerp of red 0 -> 31 at w 128: carries of the lower bits stay out of it.
      {0, 0xF800, 0x0000, 128, -1, r5, g6, b5, 0x7800},
      // VividLight is Lighten on 2-byte pixels.
      {11, 0x1234, 0x4321, 256, -1, r5, g6, b5, static_cast<u16>(0x4000 | 0x0320 | 0x0014)},
      {17, 0x1234, 0x4321, 256, -1, r5, g6, b5, static_cast<u16>(0x4000 | 0x0320 | 0x0014)},
      // Subtract and Difference per channel.
      {7, 0x0821, 0xFFFF, 256, -1, r5, g6, b5, 0xF7DE},
      {18, 0xFFFF, 0x0821, 256, -1, r5, g6, b5, 0xF7DE},
  };
  for (const Case& c : cases) {
    u16 s = c.s, b = c.b, d = 0x5555;
    u8 a = static_cast<u8>(c.alpha);
    BlendBlitParams p;
    p.width = p.height = 1, p.bytesPerPixel = 2;
    p.source = reinterpret_cast<const u8*>(&s), p.base = reinterpret_cast<const u8*>(&b);
    p.destination = reinterpret_cast<u8*>(&d), p.opacity = c.opacity;
    p.mask1 = c.m1, p.mask2 = c.m2, p.mask3 = c.m3;
    if (c.alpha >= 0) p.sourceAlpha = &a;
    CurrentBlendTable()[c.mode][2](&p);
    EXPECT_EQ(d, c.want) << "mode " << c.mode << std::hex << " S " << c.s << " B " << c.b << std::dec << " opacity "
                         << c.opacity;
  }
}

// 2-byte pixels of every mode against the masked formulas, written out here.
TEST_F(BlendTableSets, MaskedModesFollowTheirFormulas) {
  const u32 masks[3] = {0xF800, 0x07E0, 0x001F}, ts[3] = {16, 11, 5};
  auto x = [&](u32 mode, u32 sm, u32 bm, u32 m, u32 t) -> u32 {
    const u32 h = (m >> 1) & m;
    switch (mode) {
      case 1: case 6: return std::min(m, sm + bm);
      case 2: return ((bm * sm) >> t) & m;
      case 3: return m - ((((m - bm) * (m - sm)) >> t) & m);
      case 4: {
        const long long e = static_cast<long long>(bm) + 2LL * sm - m;
        return e > m ? m : e < 0 ? 0 : static_cast<u32>(e);
      }
      case 7: return bm > sm ? bm - sm : 0;
      case 8: return bm <= (m >> 1) ? ((sm * bm) >> (t - 1)) & m : m - ((((m - sm) * (m - bm)) >> (t - 1)) & m);
      case 9: return sm <= (m >> 1) ? ((sm * bm) >> (t - 1)) & m : m - ((((m - sm) * (m - bm)) >> (t - 1)) & m);
      case 11: case 17: return std::max(sm, bm);
      case 16: return std::min(sm, bm);
      case 18: return bm > sm ? bm - sm : sm - bm;
      case 19: {
        const long long p = (static_cast<long long>(h) - bm) * (static_cast<long long>(h) - sm);
        const long long r = std::llabs((p >> (t - 1)) - h);
        return r > m ? m : static_cast<u32>(r) & m;
      }
      default: return sm;
    }
  };
  u32 seed = 99;
  auto next = [&] { return seed = seed * 1103515245u + 12345u, (seed >> 8) & 0xFFFF; };
  for (u32 mode = 0; mode < kBlendRows; ++mode) {
    if (mode == 5) continue;
    // alpha -1: no alpha plane (the full and opacity paths); else the alpha
    // path with w = (opacity * alpha) >> 8.
    const std::pair<int, int> weights[] = {{256, -1}, {100, -1}, {255, -1}, {256, 255}, {256, 254}, {200, 128}, {255, 7}};
    for (auto [opacity, alpha] : weights) {
      for (int i = 0; i < 200; ++i) {
        const u16 s = static_cast<u16>(next()), b = static_cast<u16>(next());
        u16 d = 0;
        u8 a = static_cast<u8>(alpha);
        BlendBlitParams p;
        p.width = p.height = 1, p.bytesPerPixel = 2;
        p.source = reinterpret_cast<const u8*>(&s), p.base = reinterpret_cast<const u8*>(&b);
        p.destination = reinterpret_cast<u8*>(&d), p.opacity = opacity;
        if (alpha >= 0) p.sourceAlpha = &a;
        p.mask1 = masks[0], p.mask2 = masks[1], p.mask3 = masks[2];
        CurrentBlendTable()[mode][2](&p);
        const bool normal = mode == 0 || mode == 10 || (mode >= 12 && mode <= 15) || mode == 20;
        const int product = alpha < 0 ? opacity * 256 : opacity * alpha;
        const int w = product >> 8;
        const bool fullAt255 = alpha < 0 ? opacity >= 255 : product >= 65280;
        u32 want = 0;
        if (normal && ((alpha < 0 && opacity == 256) || (alpha >= 0 && product >= 65280))) {
          want = s;  // copied, or stored whole from a weight of 255 on
        } else if ((alpha < 0 && opacity == 256) || (fullAt255 && (mode == 2 || mode == 3))) {
          for (int c = 0; c < 3; ++c) want |= x(mode, s & masks[c], b & masks[c], masks[c], ts[c]);
        } else {
          for (int c = 0; c < 3; ++c) {
            const u32 m = masks[c], sm = s & m, bm = b & m;
            if (mode == 6) {
              want |= std::min(m, bm + ((sm * w >> 8) & m));
            } else {
              const int diff = static_cast<int>(x(mode, sm, bm, m, ts[c])) - static_cast<int>(bm);
              want |= static_cast<u32>(static_cast<int>(b) + (diff * w >> 8)) & m;
            }
          }
        }
        ASSERT_EQ(d, want) << "mode " << mode << " opacity " << opacity << " alpha " << alpha << std::hex << " S " << s
                           << " B " << b;
      }
    }
  }
}

// The composite path on 2-byte pixels: the source stored whole where f = a,
// a masked division toward the source elsewhere.
TEST_F(BlendTableSets, MaskedNormalComposite) {
  struct Case {
    int srcA, baseA;
    u16 s, b;
    int wantA;
    u16 want;
  };
  const Case cases[] = {
      {255, 0, 0x8123, 0x0000, 255, 0x8123},  // f = a: stored whole
      {0, 99, 0xFFFF, 0x1234, 99, 0x1234},     // a = 0: the backdrop (its bits inside the masks)
      {0, 0, 0xFFFF, 0x1234, 0, 0x5555},       // f = 0: kept
      // a = 128, f = 128 + 64 = 192: red 0 + (0xF800 * 128 / 192) = 0xA555 & 0xF800
      {128, 128, 0xF800, 0x0000, 192, 0xA000},
  };
  for (const Case& c : cases) {
    u16 s = c.s, b = c.b, d = 0x5555;
    u8 sa = static_cast<u8>(c.srcA), ba = static_cast<u8>(c.baseA), da = 1;
    BlendBlitParams p;
    p.width = p.height = 1, p.bytesPerPixel = 2;
    p.source = reinterpret_cast<const u8*>(&s), p.base = reinterpret_cast<const u8*>(&b);
    p.destination = reinterpret_cast<u8*>(&d), p.opacity = 256;
    p.sourceAlpha = &sa, p.baseAlpha = &ba, p.destinationAlpha = &da;
    p.mask1 = 0x7C00, p.mask2 = 0x03E0, p.mask3 = 0x001F;
    if (c.s == 0xF800) p.mask1 = 0xF800, p.mask2 = 0x07E0;
    CurrentBlendTable()[0][2](&p);
    EXPECT_EQ(da, c.wantA) << c.srcA << "/" << c.baseA;
    EXPECT_EQ(d, c.want) << std::hex << d << " " << c.srcA << "/" << c.baseA;
  }
}

// The second set: Normal, Add and SignedAdd in lanes, the fourth byte of
// 4-byte pixels a channel; every other row is the first set's.
TEST_F(BlendTableSets, SecondSetBlendsTheFourthByteAndClampsSignedAddLate) {
  // SignedAdd at S = 255, B = 200, w = 128: 255 in the second set, 227 in the first.
  for (bool second : {false, true}) {
    SelectBlendTableSet(second);
    for (int bpp : {3, 4}) {
      std::vector<u8> s(bpp, 255), b(bpp, 200), d(bpp, 9);
      BlendBlitParams p;
      p.width = p.height = 1, p.bytesPerPixel = bpp;
      p.source = s.data(), p.base = b.data(), p.destination = d.data(), p.opacity = 128;
      CurrentBlendTable()[4][bpp](&p);
      EXPECT_EQ(d[0], second ? 255 : 227);
      if (bpp == 4) {
        EXPECT_EQ(d[3], second ? 255 : 9);
      }
      // Add: the same numbers; the fourth byte joins in the second set.
      std::fill(d.begin(), d.end(), 9);
      CurrentBlendTable()[1][bpp](&p);
      EXPECT_EQ(d[0], 200 + (255 - 200) * 128 / 256);
      if (bpp == 4) {
        EXPECT_EQ(d[3], second ? 227 : 9);
      }
    }
  }
  SelectBlendTableSet(true);
  // Modes outside the three, and the modes that fall back to Normal, keep
  // the fourth byte in both sets.
  for (u32 mode : {2u, 3u, 7u, 10u, 12u, 13u, 14u, 15u, 20u}) {
    u8 s[4] = {10, 20, 30, 40}, b[4] = {200, 100, 50, 60}, d[4] = {1, 2, 3, 4};
    BlendBlitParams p;
    p.width = p.height = 1, p.bytesPerPixel = 4;
    p.source = s, p.base = b, p.destination = d, p.opacity = 100;
    CurrentBlendTable()[mode][4](&p);
    EXPECT_EQ(d[3], 4) << "mode " << mode;
    if (mode >= 10) {
      EXPECT_EQ(d[0], 200 + Floor256((10 - 200) * 100)) << "mode " << mode << " blends as Normal";
    }
  }
}

// The second set's 3- and 4-byte kernels give the first set's numbers for
// Normal and Add on the weighted paths (4-byte pixels also in byte 3).
TEST_F(BlendTableSets, SecondSetNormalAndAddMatchTheFirstSetNumbers) {
  for (u32 mode : {0u, 1u})
    for (int bpp : {3, 4})
      for (bool alpha : {false, true}) {
        Images first(64, bpp, 5), second(64, bpp, 5);
        BlendBlitParams p1 = first.Params(181, alpha, false), p2 = second.Params(181, alpha, false);
        SelectBlendTableSet(false);
        CurrentBlendTable()[mode][bpp](&p1);
        SelectBlendTableSet(true);
        CurrentBlendTable()[mode][bpp](&p2);
        for (int i = 0; i < 64; ++i)
          for (int c = 0; c < 3; ++c) ASSERT_EQ(first.dst[i * bpp + c], second.dst[i * bpp + c]);
        if (bpp == 4)
          for (int i = 0; i < 64; ++i) {
            const int w = alpha ? 181 * second.srcA[i] / 256 : 181;
            const int s = second.src[i * 4 + 3], b = second.base[i * 4 + 3];
            ASSERT_EQ(second.dst[i * 4 + 3], FirstSetChannel(mode, s, b, w));
          }
      }
}

TEST(BlendModeName, NamesEveryModeAndUnknownAboveThem) {
  const char* names[] = {"Normal",      "Add",      "Multiply",   "Screen",     "SignedAdd", "Copy",     "dissolve",
                         "Subtract",    "Overlay",  "HardLight",  "SoftLight",  "VividLight", "LinearLight",
                         "PinLight",    "ColorDodge", "ColorBurn", "Darken",    "Lighten",  "Difference", "Exclusion"};
  for (u32 m = 0; m < 20; ++m) EXPECT_EQ(std::u16string(BlendModeName(m)), std::u16string(names[m], names[m] + std::strlen(names[m])));
  EXPECT_EQ(std::u16string(BlendModeName(20)), u"unknown");
  EXPECT_EQ(std::u16string(BlendModeName(1000)), u"unknown");
}

// The colour fill: the colour is the source of every pixel, the coverage its
// alpha; Normal at full strength stores the colour (three bytes of a 4-byte
// pixel), Copy blends as Normal.
TEST(BlendFill, BlendsOneColourThroughTheCoverage) {
  const u32 color = 0x00C86432;  // bytes 0x32, 0x64, 0xC8
  for (u32 mode : {0u, 5u, 2u, 6u}) {
    u8 base[8] = {100, 100, 100, 100, 10, 20, 30, 40}, dst[8] = {1, 1, 1, 1, 1, 1, 1, 1};
    u8 cov[2] = {255, 128};
    BlendFillParams f;
    f.width = 2, f.height = 1, f.bytesPerPixel = 4;
    f.destination = dst, f.base = base, f.color = color, f.opacity = 256;
    BlendFillKernels()[mode][4](&f);
    const int s[3] = {0x32, 0x64, 0xC8};
    for (int i = 0; i < 2; ++i) {
      for (int c = 0; c < 3; ++c) EXPECT_EQ(dst[i * 4 + c], mode == 0 || mode == 5 ? s[c] : ModeX(mode, s[c], base[i * 4 + c]));
      EXPECT_EQ(dst[i * 4 + 3], 1);
    }
    f.coverage = cov;
    f.opacity = 200;
    BlendFillKernels()[mode][4](&f);
    for (int i = 0; i < 2; ++i)
      for (int c = 0; c < 3; ++c)
        EXPECT_EQ(dst[i * 4 + c], FirstSetChannel(mode == 5 ? 0 : mode, s[c], base[i * 4 + c], 200 * cov[i] / 256))
            << "mode " << mode << " pixel " << i;
  }
  // 2-byte pixels: all 16 bits of the colour at full strength.
  u16 base16 = 0, dst16 = 0;
  BlendFillParams f;
  f.width = f.height = 1, f.bytesPerPixel = 2;
  f.destination = reinterpret_cast<u8*>(&dst16), f.base = reinterpret_cast<const u8*>(&base16);
  f.color = 0xABCDEF, f.opacity = 256, f.mask1 = 0x7C00, f.mask2 = 0x03E0, f.mask3 = 0x001F;
  BlendFillKernels()[0][2](&f);
  EXPECT_EQ(dst16, 0xCDEF);
  // Slots 0 and 1 do nothing.
  BlendFillKernels()[0][1](&f);
  BlendFillKernels()[0][0](&f);
  EXPECT_EQ(dst16, 0xCDEF);
}

// Rows, pitches (bottom-up too) and the destination being the base.
TEST(BlendKernels, WalkRowsByTheirPitchesAndBlendInPlace) {
  const int w = 5, h = 3, bpp = 4, pitch = 32;
  std::vector<u8> src(pitch * h), img(pitch * h);
  for (size_t i = 0; i < src.size(); ++i) src[i] = static_cast<u8>(i * 7), img[i] = static_cast<u8>(255 - i);
  const std::vector<u8> before = img;
  BlendBlitParams p;
  p.width = w, p.height = h, p.bytesPerPixel = bpp;
  // The source walks bottom-up, the base (also the destination) top-down.
  p.source = src.data() + (h - 1) * pitch, p.sourcePitch = -pitch;
  p.base = img.data(), p.basePitch = pitch, p.destination = img.data(), p.destinationPitch = pitch;
  p.opacity = 128;
  CurrentBlendTable()[18][4](&p);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < pitch / bpp; ++x)
      for (int c = 0; c < bpp; ++c) {
        const size_t at = y * pitch + x * bpp + c;
        const int s = src[(h - 1 - y) * pitch + x * bpp + c], b = before[at];
        const int want = x < w && c < 3 ? FirstSetChannel(18, s, b, 128) : b;
        ASSERT_EQ(img[at], want) << y << "," << x << "," << c;
      }
}

}  // namespace
