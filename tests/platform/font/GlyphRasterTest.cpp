// Glyph buffers from synthetic outlines: no font file involved.
#include "platform/font/GlyphRaster.h"

#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <vector>

#include "platform/font/FontLibrary.h"

namespace {

using namespace plat::font;

// A closed polygon in 26.6 pixel units, y up.
class Polygon {
 public:
  // FT_Outline_New allocates the point, tag and contour arrays from the shared library handle,
  // sized for one contour. The loop then copies the corners in, so the outline does not point into
  // points_.
  explicit Polygon(std::vector<FT_Vector> points) : points_(std::move(points)) {
    FT_Outline_New(FontLibrary::Instance().Handle(), static_cast<FT_UInt>(points_.size()), 1, &outline_);
    for (size_t i = 0; i < points_.size(); ++i) {
      outline_.points[i] = points_[i];
      // With every point tagged as on the curve, FreeType joins neighbours by straight lines and
      // closes the contour itself, so the first corner is not repeated.
      outline_.tags[i] = FT_CURVE_TAG_ON;
    }
    // A contour entry is the index of its last point, not a count: a square of 4 points stores 3.
    outline_.contours[0] = static_cast<short>(points_.size() - 1);
  }
  // The arrays go back through the same library handle that allocated them.
  ~Polygon() { FT_Outline_Done(FontLibrary::Instance().Handle(), &outline_); }
  FT_Outline* Get() { return &outline_; }

  static Polygon Square(FT_Pos x0, FT_Pos y0, FT_Pos x1, FT_Pos y1) {
    // Clockwise in y-up coordinates, as TrueType outlines run.
    return Polygon({{x0, y0}, {x0, y1}, {x1, y1}, {x1, y0}});
  }

 private:
  std::vector<FT_Vector> points_;
  FT_Outline outline_{};
};

// Calls the rasteriser twice: a null buffer asks for the byte count, then a buffer of exactly that
// size is drawn into. The 0xEE fill makes any byte the second call leaves unwritten show up, which
// is what gives the zero-padding checks their force. A count of 0 gives an empty vector.
std::vector<u8> Render(FT_Outline* o, u32 format, GlyphMetrics* gm) {
  const u32 n = RasterizeOutline(o, format, gm, nullptr, 0);
  std::vector<u8> buf(n, 0xEE);
  if (n) {
    EXPECT_EQ(RasterizeOutline(o, format, gm, buf.data(), n), n);
  }
  return buf;
}

TEST(GlyphRaster, PixelAlignedSquareIsFullCoverageInEveryFormat) {
  // 3 x 2 pixels from (1, -1) to (4, 1): box origin (1, 1).
  struct Case {
    u32 format;
    u32 rowBytes;
    u8 full;
  };
  // Three one-byte pixels round up to a 4-byte row. Full coverage is the top level of each format:
  // 4, 16 or 64.
  for (const Case& c : {Case{ggo::kGray2, 4, 4}, Case{ggo::kGray4, 4, 16}, Case{ggo::kGray8, 4, 64}}) {
    Polygon sq = Polygon::Square(64, -64, 4 * 64, 64);
    GlyphMetrics gm;
    const auto buf = Render(sq.Get(), c.format, &gm);
    SCOPED_TRACE(c.format);
    EXPECT_EQ(gm.blackBoxX, 3u);
    EXPECT_EQ(gm.blackBoxY, 2u);
    EXPECT_EQ(gm.origin, (Point{1, 1}));
    // Fatal on mismatch, because the loops below index the buffer by this size.
    ASSERT_EQ(buf.size(), c.rowBytes * 2);
    for (u32 y = 0; y < 2; ++y) {
      for (u32 x = 0; x < 3; ++x) EXPECT_EQ(buf[y * c.rowBytes + x], c.full);
      EXPECT_EQ(buf[y * c.rowBytes + 3], 0) << "padding is zero";
    }
  }
  Polygon sq = Polygon::Square(64, -64, 4 * 64, 64);
  GlyphMetrics gm;
  const auto bits = Render(sq.Get(), ggo::kBitmap, &gm);
  ASSERT_EQ(bits.size(), 8u);  // two rows of 4 bytes
  // The leftmost pixel is the highest bit, so three set pixels read 1110 0000.
  EXPECT_EQ(bits[0], 0xE0);
  EXPECT_EQ(bits[4], 0xE0);
  EXPECT_EQ(bits[1] | bits[2] | bits[3] | bits[5] | bits[6] | bits[7], 0);
}

TEST(GlyphRaster, HalfPixelEdgesQuantiseToHalfLevels) {
  // From x = 0.5 to 2.5: two half-covered columns around a full one.
  Polygon sq = Polygon::Square(32, 0, 160, 64);
  GlyphMetrics gm;
  const auto g8 = Render(sq.Get(), ggo::kGray8, &gm);
  EXPECT_EQ(gm.blackBoxX, 3u);
  EXPECT_EQ(gm.blackBoxY, 1u);
  // The left edge at 0.5 rounds down to 0; the top edge is 64 / 64 = 1.
  EXPECT_EQ(gm.origin, (Point{0, 1}));
  EXPECT_EQ(g8[0], 32);
  EXPECT_EQ(g8[1], 64);
  EXPECT_EQ(g8[2], 32);
  const auto g4 = Render(sq.Get(), ggo::kGray4, &gm);
  EXPECT_EQ(g4[0], 8);
  EXPECT_EQ(g4[1], 16);
  const auto g2 = Render(sq.Get(), ggo::kGray2, &gm);
  EXPECT_EQ(g2[0], 2);
  EXPECT_EQ(g2[1], 4);
}

TEST(GlyphRaster, WideRowsArePaddedToFourBytes) {
  // 33 pixels wide: the 1-bit rows take 8 bytes, the gray rows 36.
  Polygon sq = Polygon::Square(0, 0, 33 * 64, 64);
  GlyphMetrics gm;
  const auto bits = Render(sq.Get(), ggo::kBitmap, &gm);
  ASSERT_EQ(bits.size(), 8u);
  // 33 bits fill bytes 0 to 3 and leave one pixel in the top bit of byte 4.
  EXPECT_EQ(bits[3], 0xFF);
  EXPECT_EQ(bits[4], 0x80);
  EXPECT_EQ(bits[5], 0);
  const auto gray = Render(sq.Get(), ggo::kGray8, &gm);
  ASSERT_EQ(gray.size(), 36u);
  // Byte 32 is the last pixel and byte 33 the first of three padding bytes.
  EXPECT_EQ(gray[32], 64);
  EXPECT_EQ(gray[33], 0);
}

TEST(GlyphRaster, TriangleRowsShrinkTowardsTheApex) {
  Polygon tri({{0, 0}, {4 * 64, 4 * 64}, {8 * 64, 0}});
  GlyphMetrics gm;
  const auto g = Render(tri.Get(), ggo::kGray8, &gm);
  ASSERT_EQ(gm.blackBoxX, 8u);
  ASSERT_EQ(gm.blackBoxY, 4u);
  u32 previous = 0;
  for (u32 y = 0; y < 4; ++y) {  // top row first
    u32 sum = 0;
    // Eight pixels need no padding, so the row stride is 8. By area the rows cover 1, 3, 5 and 7
    // pixels from the apex down, hence the strictly growing sums.
    for (u32 x = 0; x < 8; ++x) sum += g[y * 8 + x];
    EXPECT_GT(sum, previous);
    previous = sum;
  }
  // The left edge runs along y = x, so pixel 3 of the bottom row lies wholly inside.
  EXPECT_EQ(g[3 * 8 + 3], 64) << "bottom row is full inside";
}

TEST(GlyphRaster, EmptyOutlinesAndBadRequests) {
  GlyphMetrics gm;
  gm.cellIncX = 12;
  EXPECT_EQ(RasterizeOutline(nullptr, ggo::kGray8, &gm, nullptr, 0), 0u);
  EXPECT_EQ(gm.blackBoxX, 0u);
  EXPECT_EQ(gm.blackBoxY, 0u);
  EXPECT_EQ(gm.cellIncX, 12) << "cell increments are the caller's";
  // A line without area.
  Polygon line({{64, 0}, {64, 128}, {64, 64}});
  EXPECT_EQ(RasterizeOutline(line.Get(), ggo::kGray8, &gm, nullptr, 0), 0u);
  EXPECT_EQ(gm.blackBoxX, 0u);

  Polygon sq = Polygon::Square(0, 0, 128, 128);
  u8 small[4];
  // Two rows of 2 pixels, each padded to 4 bytes, need 8 bytes, and the buffer holds 4.
  EXPECT_EQ(RasterizeOutline(sq.Get(), ggo::kGray8, &gm, small, sizeof small), kGlyphError);
  EXPECT_EQ(RasterizeOutline(sq.Get(), 3, &gm, nullptr, 0), kGlyphError) << "no outline formats";
  // A metrics request has no bitmap to size, so it returns 0 yet still sets the box: 128 / 64 = 2.
  EXPECT_EQ(RasterizeOutline(sq.Get(), ggo::kMetrics, &gm, nullptr, 0), 0u);
  EXPECT_EQ(gm.blackBoxX, 2u);
  // The outline is given back where it was.
  EXPECT_EQ(sq.Get()->points[2].x, 128);
}

}  // namespace
