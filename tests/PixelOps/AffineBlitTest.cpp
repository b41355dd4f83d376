#include <gtest/gtest.h>

#include <vector>

#include "PixelOps/AffineBlit.h"

namespace {

// A 32-bit source whose pixel (c, r) holds c, r, 0x5A, 0xC3 and a
// destination canvas of a known fill.
struct Canvas {
  int w, h, bpp;
  std::vector<u8> px;
  Canvas(int w_, int h_, int bpp_, u8 fill) : w(w_), h(h_), bpp(bpp_), px(static_cast<size_t>(w_) * h_ * bpp_, fill) {}
  u8* At(int x, int y) { return px.data() + (static_cast<size_t>(y) * w + x) * bpp; }
};

Canvas Source(int w, int h, int bpp) {
  Canvas s(w, h, bpp, 0);
  for (int r = 0; r < h; ++r)
    for (int c = 0; c < w; ++c) {
      const u8 v[4] = {static_cast<u8>(c), static_cast<u8>(r), 0x5A, 0xC3};
      std::copy(v, v + bpp, s.At(c, r));
    }
  return s;
}

AffineBlitParams Params(Canvas& src, Canvas& dst, i32 xs, i32 ys, i32 angle, i32 x, i32 y) {
  AffineBlitParams p;
  p.width = dst.w, p.height = dst.h, p.bytesPerPixel = dst.bpp;
  p.xScale = xs, p.yScale = ys, p.angle = angle;
  p.sourceWidth = src.w, p.sourceHeight = src.h, p.x = x, p.y = y;
  p.source = src.px.data(), p.sourcePitch = src.w * src.bpp;
  p.base = dst.px.data(), p.basePitch = dst.w * dst.bpp;
  p.destination = dst.px.data(), p.destinationPitch = dst.w * dst.bpp;
  p.opacity = 256;
  return p;
}

class Affine : public ::testing::Test {
 protected:
  void TearDown() override { SelectAffineTableSet(false); }
};

struct Shows {
  int x, y, col, row;
};

// The covered rectangle and which source pixel destination pixels show.
TEST_F(Affine, PlacesTurnsScalesAndMirrors) {
  struct Case {
    const char* name;
    i32 xs, ys, angle;
    RECT box;
    std::vector<Shows> shows;
  };
  const Case cases[] = {
      {"identity", 65536, 65536, 0, {95, 46, 105, 54}, {{95, 46, 0, 0}, {100, 50, 5, 4}, {104, 53, 9, 7}}},
      {"twice", 131072, 131072, 0, {90, 42, 110, 58}, {{90, 42, 0, 0}, {91, 43, 0, 0}, {92, 46, 1, 2}, {109, 57, 9, 7}}},
      {"quarter turn", 65536, 65536, 16384, {96, 45, 104, 55}, {{96, 45, 0, 7}, {103, 45, 0, 0}, {96, 54, 9, 7}}},
      {"half turn", 65536, 65536, 32768, {95, 46, 105, 54}, {{95, 46, 9, 7}, {104, 53, 0, 0}}},
      {"mirror", -65536, 65536, 0, {95, 46, 105, 54}, {{95, 46, 9, 0}, {104, 46, 0, 0}}},
  };
  for (const Case& c : cases) {
    Canvas src = Source(10, 8, 4), dst(1280, 720, 4, 0xEE);
    AffineBlitParams p = Params(src, dst, c.xs, c.ys, c.angle, 100 << 16, 50 << 16);
    RECT out{-1, -1, -1, -1};
    AffineBlit(&p, 5, &out, false);
    EXPECT_EQ(out, c.box) << c.name;
    for (const Shows& s : c.shows) {
      EXPECT_EQ(dst.At(s.x, s.y)[0], s.col) << c.name << " at " << s.x << "," << s.y;
      EXPECT_EQ(dst.At(s.x, s.y)[1], s.row) << c.name << " at " << s.x << "," << s.y;
    }
    // Every pixel of the box is drawn here (the turns are exact), none outside;
    // the copy leaves the fourth byte.
    int drawn = 0;
    for (int y = 0; y < 720; ++y)
      for (int x = 0; x < 1280; ++x) {
        const bool inside = x >= c.box.left && x < c.box.right && y >= c.box.top && y < c.box.bottom;
        if (dst.At(x, y)[2] == 0x5A) {
          ++drawn;
          EXPECT_TRUE(inside) << c.name;
        }
        EXPECT_EQ(dst.At(x, y)[3], 0xEE);
      }
    EXPECT_EQ(drawn, (c.box.right - c.box.left) * (c.box.bottom - c.box.top)) << c.name;
  }
}

// Odd scales against the mapping written out from its definition, with the
// source crossing each edge of the destination in turn: the box is clipped,
// the first drawn pixel maps from the clipped corner, and every pixel inside
// shows the pixel the steps lead to.
TEST_F(Affine, OddScalesClippedAtEveryEdge) {
  const i32 xs = 98304, ys = 49152 + 7;  // 1.5 and about 0.75
  struct Pos {
    const char* edge;
    i32 x, y;
  };
  const Pos positions[] = {{"left", 2 << 16, 20 << 16},   {"right", 58 << 16, 20 << 16}, {"top", 30 << 16, 1 << 16},
                           {"bottom", 30 << 16, 39 << 16}, {"inside", 30 << 16, 20 << 16}, {"corner", -(3 << 16) + 5, -(2 << 16)}};
  for (const Pos& pos : positions) {
    Canvas src = Source(13, 9, 4), dst(60, 40, 4, 0xEE);
    AffineBlitParams p = Params(src, dst, xs, ys, 0, pos.x, pos.y);
    RECT box;
    AffineBlit(&p, 5, &box, false);
    // The unclipped box: the scaled size about the centre, moved to the position.
    const i64 w = 13, h = 9, cx2 = w * 32768 + 32768, cy2 = h * 32768 + 32768;
    const i64 W = (w * xs) >> 16, H = (h * ys) >> 16;
    const i32 ox = static_cast<i32>((pos.x - (i64{13 / 2} << 16)) >> 16), oy = static_cast<i32>((pos.y - (i64{9 / 2} << 16)) >> 16);
    RECT full{static_cast<i32>((cx2 - W * 32768) >> 16) + ox, static_cast<i32>((cy2 - H * 32768) >> 16) + oy,
              static_cast<i32>((cx2 + W * 32768) >> 16) + ox, static_cast<i32>((cy2 + H * 32768) >> 16) + oy};
    const RECT want{std::max(full.left, 0), std::max(full.top, 0), std::min(full.right, 60), std::min(full.bottom, 40)};
    ASSERT_EQ(box, want) << pos.edge;
    // Start: the corner's offset from the position divided by the scale, a
    // quarter pixel in, plus the centre; then 2^32 / scale per step.
    const i64 dx = (static_cast<i64>(box.left) << 16) - pos.x, dy = (static_cast<i64>(box.top) << 16) - pos.y;
    const i64 su = (dx * 65536) / xs + (i64{16384} << 16) / xs + (i64{6} << 16);
    const i64 sv = (dy * 65536) / ys + (i64{16384} << 16) / ys + (i64{4} << 16);
    const i64 du = (i64{1} << 32) / xs, dv = (i64{1} << 32) / ys;
    for (int y = 0; y < 40; ++y)
      for (int x = 0; x < 60; ++x) {
        const u8* d = dst.At(x, y);
        const bool inBox = x >= box.left && x < box.right && y >= box.top && y < box.bottom;
        const i64 col = (su + (x - box.left) * du) >> 16, row = (sv + (y - box.top) * dv) >> 16;
        if (inBox && col >= 0 && col < 13 && row >= 0 && row < 9) {
          ASSERT_EQ(d[0], col) << pos.edge << " " << x << "," << y;
          ASSERT_EQ(d[1], row) << pos.edge << " " << x << "," << y;
          ASSERT_EQ(d[3], 0xEE);
        } else {
          ASSERT_EQ(d[0], 0xEE) << pos.edge << " " << x << "," << y << " drawn outside";
        }
      }
  }
}

TEST_F(Affine, ClipsToTheDestinationAndRefusesWhatItCannotDraw) {
  Canvas src = Source(10, 8, 4), small(100, 100, 4, 0xEE);
  AffineBlitParams p = Params(src, small, 65536, 65536, 0, 100 << 16, 50 << 16);
  RECT out{};
  AffineBlit(&p, 0, &out, false);
  EXPECT_EQ(out, (RECT{95, 46, 100, 54}));
  // Scales of magnitude 9 or less: nothing, out unwritten, even for bounds only.
  for (i32 s : {9, -9, 0}) {
    RECT untouched{1, 2, 3, 4};
    p.xScale = s;
    AffineBlit(&p, 0, &untouched, true);
    EXPECT_EQ(untouched, (RECT{1, 2, 3, 4}));
    p.xScale = 65536, p.yScale = s;
    AffineBlit(&p, 0, &untouched, false);
    EXPECT_EQ(untouched, (RECT{1, 2, 3, 4}));
    p.yScale = 65536;
  }
  // Mode 21 or opacity 0 draws nothing, but bounds are still given on request.
  for (auto [mode, opacity] : {std::pair<u32, i32>{21, 256}, {0, 0}, {0, -5}}) {
    Canvas dst(100, 100, 4, 0xEE);
    AffineBlitParams q = Params(src, dst, 65536, 65536, 0, 100 << 16, 50 << 16);
    q.opacity = opacity;
    RECT r{1, 2, 3, 4};
    AffineBlit(&q, mode, &r, false);
    EXPECT_EQ(r, (RECT{1, 2, 3, 4}));
    EXPECT_EQ(dst.px, std::vector<u8>(dst.px.size(), 0xEE));
    AffineBlit(&q, mode, &r, true);
    EXPECT_EQ(r, (RECT{95, 46, 100, 54}));
    EXPECT_EQ(dst.px, std::vector<u8>(dst.px.size(), 0xEE));
  }
  // Wholly outside: bounds only gives the empty rectangle, drawing leaves out alone.
  p.x = 500 << 16;
  RECT r{1, 2, 3, 4};
  AffineBlit(&p, 0, &r, false);
  EXPECT_EQ(r, (RECT{1, 2, 3, 4}));
  AffineBlit(&p, 0, &r, true);
  EXPECT_EQ(r, (RECT{0, 0, 0, 0}));
}

// 8-bit pixels draw only in Copy; Normal at full strength copies three bytes;
// the second set's Normal blends all four at other opacities; the modes
// that fall back to Normal stay the first set's also under the second set.
TEST_F(Affine, PixelSizesModesAndTableSets) {
  for (u32 mode = 0; mode < kBlendRows; ++mode) {
    Canvas src = Source(4, 4, 1), dst(20, 20, 1, 0xEE);
    AffineBlitParams p = Params(src, dst, 65536, 65536, 0, 10 << 16, 10 << 16);
    AffineBlit(&p, mode, nullptr, false);
    const bool changed = dst.px != std::vector<u8>(dst.px.size(), 0xEE);
    EXPECT_EQ(changed, mode == 5) << "mode " << mode;
  }
  for (bool second : {false, true}) {
    SelectAffineTableSet(second);
    for (u32 mode : {0u, 10u, 12u, 13u, 14u, 15u, 20u}) {
      Canvas src = Source(4, 4, 4), dst(20, 20, 4, 100);
      AffineBlitParams p = Params(src, dst, 65536, 65536, 0, 10 << 16, 10 << 16);
      AffineBlit(&p, mode, nullptr, false);
      EXPECT_EQ(dst.At(8, 8)[2], 0x5A);
      EXPECT_EQ(dst.At(8, 8)[3], 100) << "the copy leaves the fourth byte";
      p.opacity = 128;
      AffineBlit(&p, mode, nullptr, false);
      EXPECT_EQ(dst.At(8, 8)[2], 0x5A);  // a lerp from 0x5A toward 0x5A
      const int blended = 100 + (0xC3 - 100) * 128 / 256;
      EXPECT_EQ(dst.At(8, 8)[3], second && mode == 0 ? blended : 100) << "mode " << mode << " second " << second;
    }
  }
}

// The per-pixel blend of a mode is the blend blits': Multiply over a base
// with an alpha plane, on 2- and 4-byte pixels.
TEST_F(Affine, BlendsLikeTheBlendBlits) {
  Canvas src = Source(6, 6, 4), dst(16, 16, 4, 200), base(16, 16, 4, 200);
  std::vector<u8> alpha(36);
  for (int i = 0; i < 36; ++i) alpha[i] = static_cast<u8>(i * 7);
  AffineBlitParams p = Params(src, dst, 65536, 65536, 0, 8 << 16, 8 << 16);
  p.sourceAlpha = alpha.data(), p.sourceAlphaPitch = 6, p.opacity = 200;
  AffineBlit(&p, 2, nullptr, false);
  // (5, 5) shows (0, 0); blend as the blend blit of the same mode would.
  for (int r = 0; r < 6; ++r)
    for (int c = 0; c < 6; ++c) {
      u8 expect[4] = {200, 200, 200, 200};
      BlendBlitParams b;
      b.width = b.height = 1, b.bytesPerPixel = 4;
      b.source = src.At(c, r), b.sourceAlpha = &alpha[r * 6 + c], b.base = base.At(0, 0), b.destination = expect;
      b.opacity = 200;
      CurrentBlendTable()[2][4](&b);
      for (int k = 0; k < 4; ++k) ASSERT_EQ(dst.At(5 + c, 5 + r)[k], expect[k]) << c << "," << r;
    }
}

TEST(AffineMatrix, Operations) {
  FixedMatrix m;
  EXPECT_TRUE(RotationMatrix(&m, 16384));
  EXPECT_EQ(m, (FixedMatrix{0, 65536, -65536, 0}));
  EXPECT_FALSE(RotationMatrix(nullptr, 0));
  EXPECT_TRUE(RotationMatrixRad(&m, 0.0));
  EXPECT_EQ(m, (FixedMatrix{65536, 0, 0, 65536}));
  FixedMatrix eighth{46340, 46340, -46340, 46340}, inv;
  EXPECT_TRUE(MatrixInverse(&inv, &eighth));
  EXPECT_EQ(inv, (FixedMatrix{46342, -46343, 46342, 46342}));
  FixedMatrix zero{};
  EXPECT_TRUE(MatrixInverse(&zero, &zero));
  EXPECT_EQ(zero, FixedMatrix{});
  EXPECT_TRUE(InverseScaleMatrix(&m, 131072, -65536));
  EXPECT_EQ(m, (FixedMatrix{32768, 0, 0, -65536}));
  EXPECT_FALSE(InverseScaleMatrix(nullptr, 1, 1));
  FixedMatrix a{65536, 0, 0, 131072}, b{0, 65536, -65536, 0};
  EXPECT_TRUE(MatrixMultiply(&a, &a, &b));  // out may be an input
  EXPECT_EQ(a, (FixedMatrix{0, 65536, -131072, 0}));
  // Each product is kept to 32 bits: vectors in pixels, matrices in 16.16.
  VectorI v{3, 1}, out;
  FixedMatrix turn{0, 65536, -65536, 0};
  TransformVector(&out, &turn, &v);
  EXPECT_EQ(out, (VectorI{-1, 3}));
  RECT r{0, 0, 10, 8}, box;
  EXPECT_TRUE(RotatedScaledBounds(&box, &r, 65536, 65536, 16384));
  EXPECT_EQ(box, (RECT{1, -1, 9, 9}));
  FixedMatrix half{32768, 0, 0, 32768};
  EXPECT_TRUE(InverseTransformedBounds(&box, &r, &half));
  EXPECT_EQ(box, (RECT{-5, -4, 15, 12}));
}

}  // namespace
