/*
 * Checks plain copying on small buffers: whole rows with and without an alpha plane, the Copy row
 * of the blend tables, and block moves inside one image. The row copies read counting patterns and
 * write over a constant fill, so a byte written between a row's width and its pitch shows as a
 * mismatch. The table test changes which set CurrentBlendTable returns, shared state that it sets
 * back to the first set at its end.
 */
#include <gtest/gtest.h>

#include <numeric>
#include <vector>

#include "PixelOps/BlendBlit.h"

namespace {

TEST(BlitCopy, CopiesRowsWholeAndAlphaOnlyWithBothPlanes) {
  std::vector<u8> src(4 * 4 * 3), dst(4 * 4 * 3, 0), sa(4 * 3), da(4 * 3, 0);
  // Counting from 1 keeps the 48 source bytes nonzero, so a copied padding byte cannot pass for
  // the 0 that the destination started with.
  std::iota(src.begin(), src.end(), 1);
  std::iota(sa.begin(), sa.end(), 100);
  BlendBlitParams p;
  p.width = 3, p.height = 3, p.bytesPerPixel = 4;
  p.source = src.data(), p.sourcePitch = 16, p.destination = dst.data(), p.destinationPitch = 16;
  p.sourceAlpha = sa.data(), p.sourceAlphaPitch = 4;
  BlitCopy(&p);  // no destination alpha: pixels only
  for (int y = 0; y < 3; ++y)
    for (int i = 0; i < 16; ++i) EXPECT_EQ(dst[y * 16 + i], i < 12 ? src[y * 16 + i] : 0) << y << "," << i;
  EXPECT_EQ(da, std::vector<u8>(12, 0));
  p.destinationAlpha = da.data(), p.destinationAlphaPitch = 4;
  BlitCopy(&p);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 4; ++x) EXPECT_EQ(da[y * 4 + x], x < 3 ? sa[y * 4 + x] : 0);
  std::vector<u8> untouched(dst.size(), 0);
  p.destination = untouched.data(), p.height = 0;
  BlitCopy(&p);
  EXPECT_EQ(untouched, std::vector<u8>(dst.size(), 0));
}

// The Copy row copies for 1- to 4-byte pixels; every other row does nothing
// for 0- and 1-byte pixels. A Normal blit at full strength is a copy, also
// of the fourth byte; at 255 it blends.
TEST(BlitCopy, CopyRowAndTheNormalShortcut) {
  for (bool second : {false, true}) {
    SelectBlendTableSet(second);
    u8 src[8] = {10, 20, 30, 40, 50, 60, 70, 80}, base[8] = {}, dst[8] = {};
    BlendBlitParams p;
    p.width = 2, p.height = 1, p.bytesPerPixel = 1, p.source = src, p.base = base, p.destination = dst;
    CurrentBlendTable()[5][1](&p);
    EXPECT_EQ(dst[0], 10);
    EXPECT_EQ(dst[1], 20);
    EXPECT_EQ(dst[2], 0);
    for (u32 row = 0; row < kBlendRows; ++row) {
      if (row == 5) continue;
      u8 d[8] = {};
      p.destination = d;
      CurrentBlendTable()[row][1](&p);
      CurrentBlendTable()[row][0](&p);
      EXPECT_EQ(d[0], 0) << "row " << row;
    }
    // Opacity is still the default here, and the checks need that to be full strength: below it
    // the first set would leave byte 3 at 0.
    p.bytesPerPixel = 4, p.destination = dst;
    CurrentBlendTable()[0][4](&p);
    EXPECT_EQ(dst[3], 40);
    EXPECT_EQ(dst[7], 80);
    p.opacity = 255;
    CurrentBlendTable()[0][4](&p);
    // 2550 / 256 gives 9, while the copy above left 10, so this also shows that the second call
    // did not copy.
    EXPECT_EQ(dst[0], 10 * 255 / 256);  // blended toward the source over a base of 0
  }
  SelectBlendTableSet(false);
}

TEST(CopyRows, CopiesWholeRowsByTheirPitches) {
  std::vector<u8> src(3 * 9), dst(3 * 10, 0xEE);
  std::iota(src.begin(), src.end(), 0);
  CopyRows(dst.data(), 10, src.data(), 9, 7, 3);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 10; ++x) EXPECT_EQ(dst[y * 10 + x], x < 7 ? src[y * 9 + x] : 0xEE);
  // Either count being zero, rows or bytes per row, must leave the fill alone.
  std::vector<u8> none(30, 0xEE);
  CopyRows(none.data(), 10, src.data(), 9, 7, 0);
  CopyRows(none.data(), 10, src.data(), 9, 0, 3);
  EXPECT_EQ(none, std::vector<u8>(30, 0xEE));
}

// Block moves stay correct when source and destination overlap, in every
// direction, for every pixel size.
TEST(MoveBlock, MovesOverlappingBlocksIntact) {
  struct Move {
    u32 sx, sy, dx, dy;
  };
  // The last two moves share a single pixel with their source: a 4x4 block from (3,0) to (0,3)
  // overlaps only at (3,3).
  const Move moves[] = {{0, 0, 1, 1}, {1, 1, 0, 0}, {2, 0, 0, 0}, {0, 2, 0, 0}, {0, 0, 2, 0}, {3, 0, 0, 3}, {0, 3, 3, 0}};
  for (int bpp : {2, 3, 4})
    for (const Move& m : moves) {
      const int side = 8, pitch = side * bpp + 5;
      std::vector<u8> img(pitch * side);
      std::iota(img.begin(), img.end(), 0);
      // The expected image reads from the unmoved one, so overlap cannot disturb it. Comparing
      // whole images also covers the 5 spare bytes of each row.
      std::vector<u8> want = img;
      for (u32 y = 0; y < 4; ++y)
        for (u32 x = 0; x < 4u * bpp; ++x) want[(m.dy + y) * pitch + m.dx * bpp + x] = img[(m.sy + y) * pitch + m.sx * bpp + x];
      auto move = bpp == 2 ? &MoveBlock16 : bpp == 3 ? &MoveBlock24 : &MoveBlock32;
      move(img.data(), pitch, m.sx, m.sy, m.dx, m.dy, 4, 4);
      EXPECT_EQ(img, want) << "bpp " << bpp << " from " << m.sx << "," << m.sy << " to " << m.dx << "," << m.dy;
    }
}

}  // namespace
