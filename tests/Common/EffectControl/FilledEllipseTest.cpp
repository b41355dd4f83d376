#include "Common/EffectControl/Geometric/FilledEllipse.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Common/TraceCapture.h"

namespace {

// The map as rows of '#' (the value) and '.' (0), top row first.
std::vector<std::string> Picture(const CAlphaSurface& s, u8 value = 255) {
  std::vector<std::string> rows;
  for (u32 y = 0; y < s.Height(); ++y) {
    std::string row;
    for (u32 x = 0; x < s.Width(); ++x) {
      const i32 a = s.GetAt(x, y);
      row += a == value ? '#' : a == 0 ? '.' : '?';
    }
    rows.push_back(row);
  }
  return rows;
}

CAlphaSurface* Blank(CAlphaSurface& s, u32 w, u32 h, bool bottomUp = false) {
  EXPECT_TRUE(s.Create(w, h, 4, bottomUp));
  EXPECT_TRUE(s.Clear());
  return &s;
}

TEST(FilledEllipse, SpanTableFollowsTheMidpointRule) {
  i32 t[6] = {-1, -1, -1, -1, -1, -1};
  BuildCircleSpanTable(t, 5);
  EXPECT_EQ(std::vector<i32>(t, t + 6), (std::vector<i32>{5, 5, 5, 4, 3, 2}));
  i32 one[2] = {9, 9};
  BuildCircleSpanTable(one, -1);
  EXPECT_EQ(one[1], 0);
}

// Radius 5 at (10, 10): rows 5..14; rows 9 and 10 span columns 5..15, rows 5
// and 14 columns 8..12. Both row orders of the map give the same picture.
TEST(FilledEllipse, RadiusFiveInBothRowOrders) {
  const std::vector<std::string> expected = {
      "....................",  //  0
      "....................",  //
      "....................",  //
      "....................",  //
      "....................",  //
      "........#####.......",  //  5
      ".......#######......",  //
      "......#########.....",  //
      ".....###########....",  //
      ".....###########....",  //  9
      ".....###########....",  // 10
      ".....###########....",  //
      "......#########.....",  //
      ".......#######......",  //
      "........#####.......",  // 14
      "....................",  //
  };
  for (bool bottomUp : {false, true}) {
    CAlphaSurface s;
    Blank(s, 20, 16, bottomUp);
    Rect clipped{};
    i32 spans[6];
    ASSERT_TRUE(DrawFilledEllipse(&s, &clipped, &s, nullptr, 10, 10, 5, 0x1FF, spans));
    EXPECT_EQ(Picture(s), expected) << "bottom-up " << bottomUp;
    EXPECT_EQ(clipped, (Rect{0, 0, 20, 16}));
  }
}

TEST(FilledEllipse, SmallRadiiWriteNothing) {
  for (i32 radius : {0, 1, -1}) {
    CAlphaSurface s;
    Blank(s, 8, 8);
    EXPECT_TRUE(DrawFilledEllipse(nullptr, nullptr, &s, nullptr, 4, 4, radius, 255, nullptr));
    EXPECT_EQ(Picture(s), std::vector<std::string>(8, "........")) << radius;
  }
  // Radius 2 (table 2, 2, 1) fills four rows; the sign is ignored.
  CAlphaSurface s;
  Blank(s, 6, 6);
  EXPECT_TRUE(DrawFilledEllipse(nullptr, nullptr, &s, nullptr, 2, 2, -2, 255, nullptr));
  EXPECT_EQ(Picture(s), (std::vector<std::string>{".###..", "#####.", "#####.", ".###..", "......", "......"}));
}

// The circle is cut at the map's edges, the rectangle limits it further and
// its centre stays relative to the rectangle's corner when that is clipped.
TEST(FilledEllipse, ClipsToMapAndRectangle) {
  struct Case {
    const char* what;
    bool hasRect;
    Rect rect;
    i32 cx, cy, r;
    Rect clipped;
    std::vector<std::string> picture;
  } cases[] = {
      {"cut at the top-left corner", false, {}, 0, 0, 3, {0, 0, 8, 6},
       {"####....", "###.....", "##......", "........", "........", "........"}},
      {"wholly outside", false, {}, 40, 40, 3, {0, 0, 8, 6}, std::vector<std::string>(6, "........")},
      {"inside a rectangle", true, {2, 1, 7, 5}, 2, 2, 3, {2, 1, 7, 5},
       {"........", "..#####.", "..#####.", "..#####.", "..#####.", "........"}},
      {"rectangle beyond the map", true, {-2, -2, 4, 4}, 4, 4, 2, {0, 0, 4, 4},
       {".###....", "####....", "####....", ".###....", "........", "........"}},
  };
  for (const Case& c : cases) {
    CAlphaSurface s;
    Blank(s, 8, 6);
    Rect clipped{};
    EXPECT_TRUE(DrawFilledEllipse(&s, &clipped, &s, c.hasRect ? &c.rect : nullptr, c.cx, c.cy, c.r, 255, nullptr))
        << c.what;
    EXPECT_EQ(clipped, c.clipped) << c.what;
    EXPECT_EQ(Picture(s), c.picture) << c.what;
  }
}

TEST(FilledEllipse, RefusesWhatCannotBeFilled) {
  lwtest::TraceCapture traces;
  CAlphaSurface s, small;
  Blank(s, 8, 8);
  Blank(small, 4, 4);
  EXPECT_FALSE(DrawFilledEllipse(nullptr, nullptr, nullptr, nullptr, 1, 1, 3, 255, nullptr));
  // An empty rectangle is no error and writes nothing.
  const Rect outside{20, 20, 30, 30};
  EXPECT_TRUE(DrawFilledEllipse(nullptr, nullptr, &s, &outside, 1, 1, 3, 255, nullptr));
  EXPECT_EQ(Picture(s), std::vector<std::string>(8, "........"));
  // A radius no map could show is refused instead of allocated.
  EXPECT_FALSE(DrawFilledEllipse(nullptr, nullptr, &s, nullptr, 4, 4, 0x7FFFFFFF, 255, nullptr));
  EXPECT_FALSE(DrawFilledEllipse(nullptr, nullptr, &s, nullptr, 4, 4, static_cast<i32>(0x80000000u), 255, nullptr));
  EXPECT_EQ(traces.Count(u"error"), 3u);
  // A smaller source map limits the rectangle to its size, and the circle is
  // written into it from its corner.
  Rect clipped{};
  EXPECT_TRUE(DrawFilledEllipse(&small, &clipped, &s, nullptr, 2, 2, 2, 255, nullptr));
  EXPECT_EQ(clipped, (Rect{0, 0, 4, 4}));
  EXPECT_EQ(Picture(small), (std::vector<std::string>{".###", "####", "####", ".###"}));
  EXPECT_EQ(Picture(s), std::vector<std::string>(8, "........"));
}

TEST(FilledEllipse, ColumnAndSpanHelpers) {
  i32 l = -3, r = 12;
  ClampSpan(&l, &r, 0, 9);
  EXPECT_EQ(l, 0);
  EXPECT_EQ(r, 9);
  u8 col[5] = {};
  FillByteColumn(col, 1, -1, 3, 5, 7);  // rows -1..2, the first outside
  EXPECT_EQ(std::vector<u8>(col, col + 5), (std::vector<u8>{7, 7, 7, 0, 0}));
}

}  // namespace
