/*
 * Checks the integer geometry and pixel-format helpers of RectOps against hand-worked values. The
 * rectangle tests cover union, clipping and subtraction, with empty and inverted input among the
 * cases. The mask tests tie a channel mask to the shifts that pack an 8-bit value into it, and the
 * vector tests scale and turn a point in fixed and in floating point. Several tests pass one
 * object as both input and output, so the helpers must read their inputs before overwriting them.
 */
#include <gtest/gtest.h>

#include "PixelOps/RectOps.h"

namespace {

TEST(RectUnion, BoundsBothAndLetsEmptyRectanglesWiden) {
  RECT a{0, 0, 10, 10}, b{20, 5, 30, 8}, out;
  RectUnion(&out, &a, &b);
  EXPECT_EQ(out, (RECT{0, 0, 30, 10}));
  // No area, yet its corner still counts: right and bottom grow from 10 to 50.
  RECT empty{50, 50, 50, 50};
  RectUnion(&a, &a, &empty);  // out aliases an input
  EXPECT_EQ(a, (RECT{0, 0, 50, 50}));
}

// Each inset is the clipped edge minus the original one: right 20 cut to 16 gives -4. The
// rectangle and insets are written even when the result is false, so a miss can leave left 20
// beyond right 16.
TEST(ClipBlitRect, ClipsAndReportsInsets) {
  struct Case {
    RECT r, bounds, clipped, insets;
    bool result;
  };
  const Case cases[] = {
      {{-5, -3, 20, 10}, {0, 0, 16, 8}, {0, 0, 16, 8}, {5, 3, -4, -2}, true},
      {{20, 0, 30, 8}, {0, 0, 16, 8}, {20, 0, 16, 8}, {0, 0, -14, 0}, false},   // wholly right
      {{-10, 0, 0, 8}, {0, 0, 16, 8}, {0, 0, 0, 8}, {10, 0, 0, 0}, false},      // touches an edge
      {{2, 2, 6, 6}, {0, 0, 16, 8}, {2, 2, 6, 6}, {0, 0, 0, 0}, true},          // inside
      {{4, 4, 2, 6}, {0, 0, 16, 8}, {4, 4, 2, 6}, {0, 0, 0, 0}, false},         // inverted input
  };
  for (const Case& c : cases) {
    // The 99s would expose an inset left unwritten.
    RECT r = c.r, insets{99, 99, 99, 99};
    EXPECT_EQ(ClipBlitRect(&insets, &c.bounds, &r), c.result);
    EXPECT_EQ(r, c.clipped);
    EXPECT_EQ(insets, c.insets);
    RECT again = c.r;
    EXPECT_EQ(ClipBlitRect(nullptr, &c.bounds, &again), c.result);
  }
}

TEST(RectSubtract, GivesBandsThenSidesInOrder) {
  RECT out[4];
  // The top and bottom bands take the full width and the sides only rows 3 to 6, so no pixel is
  // covered twice: 30 + 40 + 9 + 12 = 91, which is 100 less the hole's 9.
  RECT a{0, 0, 10, 10}, b{3, 3, 6, 6};
  ASSERT_EQ(RectSubtract(out, &a, &b), 4);
  EXPECT_EQ(out[0], (RECT{0, 0, 10, 3}));
  EXPECT_EQ(out[1], (RECT{0, 6, 10, 10}));
  EXPECT_EQ(out[2], (RECT{0, 3, 3, 6}));
  EXPECT_EQ(out[3], (RECT{6, 3, 10, 6}));

  RECT cover{-1, -1, 11, 11};
  EXPECT_EQ(RectSubtract(out, &a, &cover), 0);
  RECT apart{20, 20, 30, 30};
  ASSERT_EQ(RectSubtract(out, &a, &apart), 1);
  EXPECT_EQ(out[0], a);
  RECT emptyA{5, 5, 5, 9};
  ASSERT_EQ(RectSubtract(out, &emptyA, &b), 1);
  EXPECT_EQ(out[0], emptyA);

  RECT leftHalf{-5, 0, 4, 10};  // only a right part remains
  ASSERT_EQ(RectSubtract(out, &a, &leftHalf), 1);
  EXPECT_EQ(out[0], (RECT{4, 0, 10, 10}));
}

TEST(GetMaskShiftWidth, KnownMasks) {
  struct Case {
    u32 mask;
    i32 bytes;
    u8 shift, low, width;
  };
  // Up to eight bits, shift is 8 minus width: 0xF800 has five bits, hence 3, and starts at bit 11.
  // With no mask bit inside the pixel, width wraps to 2 minus the pixel's bits, so it is no usable
  // count.
  const Case cases[] = {
      {0xF800, 2, 3, 11, 5},      {0x07E0, 2, 2, 5, 6},       {0x001F, 2, 3, 0, 5},
      {0x00FF0000, 4, 0, 16, 8},  {0xFF000000, 4, 0, 24, 8},  {0x000000FF, 4, 0, 0, 8},
      {0x0F00, 2, 4, 8, 4},       {0xF000, 2, 4, 12, 4},      {0x8000, 2, 7, 15, 1},
      {0x3FF00000, 4, 0, 0, 10},  {0, 4, 0, 0, static_cast<u8>(-30)},
      {0x00FF0000, 2, 0, 0, static_cast<u8>(-14)},  // bits above the pixel are not looked at
      {0x0000FF, 3, 0, 0, 8},
  };
  for (const Case& c : cases) {
    u8 shift = 99, low = 99, width = 99;
    GetMaskShiftWidth(c.mask, c.bytes, &shift, &low, &width);
    EXPECT_EQ(shift, c.shift) << std::hex << c.mask;
    EXPECT_EQ(low, c.low) << std::hex << c.mask;
    EXPECT_EQ(width, c.width) << std::hex << c.mask;
  }
  GetMaskShiftWidth(0xF800, 2, nullptr, nullptr, nullptr);  // all outputs optional
}

TEST(GetMaskShiftWidth, PacksAndReadsBackTheTopBits) {
  u8 shift, low;
  GetMaskShiftWidth(0x07E0, 2, &shift, &low, nullptr);
  // 0xB7 >> 2 is 0x2D, packed as 0x5A0; reading back gives 0xB4, the two low bits lost.
  const u32 v = 0xB7;
  const u32 packed = (v >> shift) << low;
  EXPECT_EQ(packed & ~0x07E0u, 0u);
  EXPECT_EQ(((packed & 0x07E0u) >> low) << shift, v & 0xFCu);
}

TEST(RotateVectorFixed, TurnsClockwiseOnScreen) {
  struct Case {
    VectorI v;
    ScaleFixed s;
    i32 angle;
    VectorI want;
  };
  // Scale 65536 is 1.0 and angle 16384 a quarter turn; y grows downward.
  const Case cases[] = {
      {{100, 0}, {65536, 65536}, 16384, {0, 100}},
      {{100, 0}, {65536, 65536}, 8192, {70, 70}},
      {{100, 50}, {65536, 65536}, 0, {100, 50}},
      {{100, 50}, {131072, 32768}, 0, {200, 25}},
      {{-3, 0}, {32768, 65536}, 0, {-2, 0}},  // scaling rounds toward minus infinity
      {{0, 100}, {65536, 65536}, 16384, {-100, 0}},
  };
  for (const Case& c : cases) {
    VectorI out;
    EXPECT_TRUE(RotateVectorFixed(&out, &c.v, &c.s, c.angle));
    EXPECT_EQ(out, c.want) << c.v.x << "," << c.v.y << " angle " << c.angle;
  }
  VectorI inPlace{100, 0};
  const ScaleFixed one;
  RotateVectorFixed(&inPlace, &inPlace, &one, 16384);
  EXPECT_EQ(inPlace, (VectorI{0, 100}));
}

TEST(RotateVectorF, TruncatesTowardZero) {
  struct Case {
    VectorI v;
    ScaleF s;
    float f;
    VectorI want;
  };
  // Here 1.0 is a full turn. -7 halved is -3.5 and becomes -3, where rounding down would give -4.
  const Case cases[] = {
      {{10, 0}, {1.0f, 1.0f}, 0.25f, {0, 10}},
      {{10, 0}, {1.0f, 1.0f}, 0.125f, {7, 7}},
      {{10, 0}, {1.0f, 1.0f}, -0.125f, {7, -7}},
      {{10, 4}, {1.5f, 0.5f}, 0.0f, {15, 2}},
      {{-7, 0}, {0.5f, 1.0f}, 0.0f, {-3, 0}},
  };
  for (const Case& c : cases) {
    VectorI out;
    EXPECT_TRUE(RotateVectorF(&out, &c.v, &c.s, c.f));
    EXPECT_EQ(out, c.want) << c.f;
  }
  // Storing the new x of 0 before computing y would lose the 10.
  VectorI inPlace{10, 0};
  const ScaleF one;
  RotateVectorF(&inPlace, &inPlace, &one, 0.25f);
  EXPECT_EQ(inPlace, (VectorI{0, 10}));
}

}  // namespace
