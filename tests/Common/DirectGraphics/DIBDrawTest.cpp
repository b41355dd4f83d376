/*
 * Checks line, ellipse and mosaic area drawing on small DIBs. Most results are turned into text
 * pictures, so a failure shows the shape that was drawn. Colours are passed with red in the low
 * byte, 0x0000FF, and found in the DIB as 0x00FF0000.
 */
#include "Common/DirectGraphics/DIBDraw.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The DIB as rows of '#' (red) and '.' (anything else).
std::string Picture(const CDIBSurface& dib) {
  const DibDescription& d = dib.Description();
  std::string out;
  for (i32 y = 0; y < d.height; ++y) {
    // Row y starts y * widthBytes after the first byte, so the picture's top row comes first in
    // memory.
    const u32* row = reinterpret_cast<const u32*>(d.bits + static_cast<size_t>(y) * d.widthBytes);
    for (i32 x = 0; x < d.width; ++x) out += row[x] == 0x00FF0000u ? '#' : '.';
    out += '\n';
  }
  return out;
}

TEST(DibDraw, LinesLeaveOutTheirEndPointAndClipAtTheEdges) {
  CDIBSurface dib;
  ASSERT_TRUE(dib.Create(6, 4));
  EXPECT_TRUE(DrawDIBLine(&dib, 1, 0, 4, 0, 0x0000FF));    // three pixels
  EXPECT_TRUE(DrawDIBLine(&dib, 5, 3, 5, 1, 0x0000FF));    // upwards, two pixels
  // Runs from x = -3 up to but not including 3; only columns 0, 1 and 2 lie inside.
  EXPECT_TRUE(DrawDIBLine(&dib, -3, 3, 3, 3, 0x0000FF));   // starts outside
  EXPECT_TRUE(DrawDIBLine(&dib, 2, 2, 2, 2, 0x0000FF));    // empty
  EXPECT_EQ(Picture(dib),
            ".###..\n"
            "......\n"
            ".....#\n"
            "###..#\n");
  EXPECT_FALSE(DrawDIBLine(nullptr, 0, 0, 1, 1, 0));
  // A DIB that was never created has no pixels to set.
  CDIBSurface none;
  EXPECT_FALSE(SetDIBPixel(&none, 0, 0, 0));
}

TEST(DibDraw, EllipseOutlineStaysInsideItsBoundsAndIsSymmetric) {
  CDIBSurface dib;
  ASSERT_TRUE(dib.Create(9, 7));
  // Right and bottom are exclusive: the outline touches column 8 and row 6.
  EXPECT_TRUE(DrawDIBEllipse(&dib, {0, 0, 9, 7}, 0x0000FF));
  const std::string p = Picture(dib);
  EXPECT_EQ(p,
            "..#####..\n"
            ".#.....#.\n"
            "#.......#\n"
            "#.......#\n"
            "#.......#\n"
            ".#.....#.\n"
            "..#####..\n");
}

TEST(DibDraw, MosaicAreasShowAsOutlinesWithACrossAtTheCentre) {
  COxMosaicArea areas;
  ASSERT_EQ(areas.Create(2, 40, 30), mosaic::kOk);
  // For an ellipse the numbers are centre x, centre y, half height and half width: 10 - 8 = 2 on
  // the left, 10 - 6 = 4 at the top.
  MosaicArea e{mosaic::kEllipse, {10, 10, 6, 8}, 0};  // bounds {2, 4, 18, 16}
  // For a rectangle they are left, top, width and height, which puts the centre at (30, 15).
  MosaicArea r{mosaic::kRectangle, {25, 5, 10, 20}, 0};  // bounds {25, 5, 35, 25}
  ASSERT_EQ(areas.AddArea(&e), mosaic::kOk);
  ASSERT_EQ(areas.AddArea(&r), mosaic::kOk);
  CDIBSurface dib;
  ASSERT_TRUE(dib.Create(40, 30));
  ASSERT_TRUE(DrawMosaicAreas(&areas, &dib));
  const std::string p = Picture(dib);
  // A row of the picture is 40 characters and a newline, hence 41.
  auto at = [&](i32 x, i32 y) { return p[static_cast<size_t>(y) * 41 + x]; };
  // Cross arms of four pixels on each side of the centre.
  for (i32 d = -4; d <= 4; ++d) {
    EXPECT_EQ(at(10 + d, 10), '#') << d;
    EXPECT_EQ(at(10, 10 + d), '#') << d;
    EXPECT_EQ(at(30 + d, 15), '#') << d;
  }
  EXPECT_EQ(at(15, 10), '.');  // past the arm, inside the outline
  EXPECT_EQ(at(2, 10), '#');   // left and top of the ellipse outline
  EXPECT_EQ(at(10, 4), '#');
  EXPECT_EQ(at(1, 10), '.');
  EXPECT_EQ(at(25, 15), '#');  // the rectangle's bounding ellipse
  EXPECT_EQ(at(34, 15), '#');
  EXPECT_FALSE(DrawMosaicAreas(nullptr, &dib));
}

}  // namespace
