/*
 * Feeds rectangles to CDirtyArea and checks the list it keeps: clipped to the area's size, merged
 * without overlap and ordered by top. An area must be put in use and given a size, then reset,
 * before a test adds to it. It can also give up its list and count as whole, through a null
 * rectangle, full coverage, a new size or lack of room, so the tests look at that state as well as
 * at the rectangles. The last tests cover the scratch pool that areas share by reference count,
 * and the names of the causes.
 */
#include "Lib/app/DirtyArea.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

std::vector<Rect> RectsOf(const CDirtyArea& a) {
  // The spare entry gives data() real storage even when the count is 0. GetRects returns how many
  // it wrote, and the vector is cut to that.
  std::vector<Rect> out(a.RectCount() + 1);
  out.resize(a.GetRects(out.data()));
  return out;
}

// Comparing lists as text makes a failed check print the rectangles themselves.
std::string Show(const std::vector<Rect>& rs) {
  std::string s;
  for (const Rect& r : rs)
    s += "{" + std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
         std::to_string(r.bottom) + "}";
  return s;
}

// The list's invariants: ordered by top, no two rectangles overlap, none empty.
void ExpectInvariants(const CDirtyArea& a) {
  const std::vector<Rect> rs = RectsOf(a);
  for (size_t i = 0; i < rs.size(); ++i) {
    EXPECT_LT(rs[i].left, rs[i].right) << Show(rs);
    EXPECT_LT(rs[i].top, rs[i].bottom) << Show(rs);
    if (i > 0) {
      EXPECT_LE(rs[i - 1].top, rs[i].top) << Show(rs);
    }
    for (size_t j = i + 1; j < rs.size(); ++j) {
      // Right and bottom are exclusive, so {0,0,10,10} and {10,0,20,10} share an edge but do not
      // overlap.
      const bool overlap = rs[i].left < rs[j].right && rs[j].left < rs[i].right && rs[i].top < rs[j].bottom &&
                           rs[j].top < rs[i].bottom;
      EXPECT_FALSE(overlap) << Show(rs);
    }
  }
}

class DirtyAreaTest : public ::testing::Test {
 protected:
  void Prepare(u32 capacity, i32 w = 100, i32 h = 100) {
    ASSERT_TRUE(area.BeginUse(capacity, 16));
    // SetSize leaves the area marked whole, so the Reset after it is what gives an empty list.
    // Tests call this repeatedly on the same area.
    ASSERT_TRUE(area.SetSize(w, h));
    area.Reset();
  }
  CDirtyArea area;
};

TEST_F(DirtyAreaTest, MergeCases) {
  struct Case {
    const char* name;
    std::vector<Rect> add;
    std::vector<Rect> expect;
    // The extent grows from the origin, so it bounds the list but need not be tight: {10,10,20,20}
    // alone gives {0,0,20,20}.
    Rect extent;
  };
  // Overlaps are cut into horizontal bands. For the overlapping corners, rows 0 to 5 keep columns
  // 0 to 10, rows 5 to 10 join to 0 to 15, and rows 10 to 15 keep 5 to 15. Neighbours join when
  // together they form one rectangle, as in the stacked and side by side cases.
  const Case cases[] = {
      {"one rectangle", {{10, 10, 20, 20}}, {{10, 10, 20, 20}}, {0, 0, 20, 20}},
      {"clipped at the top left", {{-5, -5, 10, 10}}, {{0, 0, 10, 10}}, {0, 0, 10, 10}},
      {"outside on the right", {{100, 0, 120, 10}}, {}, {0, 0, 0, 0}},
      {"clipped at the bottom right", {{90, 95, 130, 130}}, {{90, 95, 100, 100}}, {0, 0, 100, 100}},
      {"stacked: joined", {{0, 0, 10, 10}, {0, 10, 10, 20}}, {{0, 0, 10, 20}}, {0, 0, 10, 20}},
      {"overlapping corners", {{0, 0, 10, 10}, {5, 5, 15, 15}},
       {{0, 0, 10, 5}, {0, 5, 15, 10}, {5, 10, 15, 15}}, {0, 0, 15, 15}},
      {"apart", {{0, 0, 10, 10}, {20, 0, 30, 10}}, {{0, 0, 10, 10}, {20, 0, 30, 10}}, {0, 0, 30, 10}},
      {"touching side by side", {{0, 0, 10, 10}, {10, 0, 20, 10}}, {{0, 0, 20, 10}}, {0, 0, 20, 10}},
      {"inside an existing one", {{0, 0, 50, 50}, {10, 10, 20, 20}}, {{0, 0, 50, 50}}, {0, 0, 50, 50}},
      {"covering an existing one", {{10, 10, 20, 20}, {0, 0, 50, 50}}, {{0, 0, 50, 50}}, {0, 0, 50, 50}},
      {"covering two at once", {{10, 10, 20, 20}, {30, 30, 40, 40}, {0, 0, 50, 50}}, {{0, 0, 50, 50}}, {0, 0, 50, 50}},
      {"same rectangle twice", {{3, 4, 7, 9}, {3, 4, 7, 9}}, {{3, 4, 7, 9}}, {0, 0, 7, 9}},
      {"cross", {{10, 0, 20, 30}, {0, 10, 30, 20}},
       {{10, 0, 20, 10}, {0, 10, 30, 20}, {10, 20, 20, 30}}, {0, 0, 30, 30}},
      {"empty rectangles change nothing", {{5, 5, 5, 10}, {5, 5, 10, 5}, {9, 9, 1, 1}}, {}, {0, 0, 0, 0}},
      {"touching corners only stay apart", {{0, 0, 10, 10}, {10, 10, 20, 20}},
       {{0, 0, 10, 10}, {10, 10, 20, 20}}, {0, 0, 20, 20}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Prepare(16);
    for (const Rect& r : c.add) EXPECT_TRUE(area.AddRect(&r));
    EXPECT_FALSE(area.IsWhole());
    EXPECT_EQ(Show(RectsOf(area)), Show(c.expect));
    EXPECT_EQ(area.Extent(), c.extent);
    ExpectInvariants(area);
  }
}

TEST_F(DirtyAreaTest, CoveringTheWholeAreaMakesItWhole) {
  Prepare(16);
  // Clipped to 100 x 100 this covers everything, which turns the area whole without counting as an
  // overflow.
  Rect r{-1, -1, 200, 200};
  EXPECT_TRUE(area.AddRect(&r));
  EXPECT_TRUE(area.IsWhole());
  EXPECT_FALSE(area.IsOverflow());
  Rect out[16];
  // A whole area hands out no rectangles, just like an empty one, so a caller has to ask IsWhole
  // to tell the two apart.
  EXPECT_EQ(area.GetRects(out), 0u);
  EXPECT_EQ(area.GetRect(0), nullptr);
  EXPECT_EQ(area.Extent(), (Rect{0, 0, 100, 100}));
}

TEST_F(DirtyAreaTest, NullRectangleMakesItWholeAndWholeStaysWhole) {
  Prepare(16);
  EXPECT_TRUE(area.AddRect(nullptr));
  EXPECT_TRUE(area.IsWhole());
  Rect r{1, 1, 2, 2};
  // Adding to a whole area succeeds but has no effect; Reset is what ends that state.
  EXPECT_TRUE(area.AddRect(&r));
  EXPECT_TRUE(area.IsWhole());
  area.Reset();
  EXPECT_FALSE(area.IsWhole());
  EXPECT_EQ(area.Extent(), (Rect{}));
}

TEST_F(DirtyAreaTest, CapacityTwoOverflowsOnTheSecondSeparateRectangle) {
  Prepare(2);
  Rect a{0, 0, 10, 10}, b{50, 50, 60, 60};
  EXPECT_TRUE(area.AddRect(&a));
  EXPECT_FALSE(area.IsWhole());
  // There is room for one rectangle at capacity 2. The second does not fit, so the area falls back
  // to whole rather than lose it, and AddRect still reports success.
  EXPECT_TRUE(area.AddRect(&b));
  EXPECT_TRUE(area.IsWhole());
  EXPECT_TRUE(area.IsOverflow());
  EXPECT_EQ(area.Extent(), (Rect{0, 0, 100, 100}));
}

TEST_F(DirtyAreaTest, NeverHandsOutMoreRectanglesThanItsCapacityAllows) {
  // A merge that briefly needs more nodes than the pool holds must still leave
  // the caller's array (capacity entries) big enough.
  Prepare(3);
  // The third rectangle overlaps both others. Cut at rows 5, 10, 20 and 25, the union would take
  // five bands, more than capacity 3 can hold.
  const Rect adds[] = {{0, 0, 10, 10}, {20, 20, 30, 30}, {5, 5, 25, 25}};
  for (const Rect& r : adds) area.AddRect(&r);
  if (!area.IsWhole()) {
    EXPECT_LT(area.RectCount(), 3u);
  }
}

TEST_F(DirtyAreaTest, SetSizeRefusesBadInputAndMarksWhole) {
  Prepare(4);
  EXPECT_FALSE(area.SetSize(nullptr));
  EXPECT_FALSE(area.SetSize(-1, 5));
  // A new size marks everything dirty, so the extent becomes the full new area.
  EXPECT_TRUE(area.SetSize(40, 30));
  EXPECT_TRUE(area.IsWhole());
  EXPECT_EQ(area.Extent(), (Rect{0, 0, 40, 30}));
  EXPECT_EQ(area.GetSize(), (Size{40, 30}));
}

TEST_F(DirtyAreaTest, AddAreaMergesAnotherAreasRectangles) {
  Prepare(16);
  CDirtyArea other;
  ASSERT_TRUE(other.BeginUse(16, 16));
  ASSERT_TRUE(other.SetSize(200, 200));
  other.Reset();
  Rect a{0, 0, 10, 10}, b{90, 90, 150, 150};
  other.AddRect(&a);
  other.AddRect(&b);
  Rect c{10, 0, 20, 10};
  area.AddRect(&c);
  // The other area is larger, so its {90,90,150,150} is clipped again to this one's 100 x 100, and
  // its {0,0,10,10} joins the rectangle already here.
  EXPECT_TRUE(area.AddArea(&other));
  EXPECT_EQ(Show(RectsOf(area)), Show({{0, 0, 20, 10}, {90, 90, 100, 100}}));
  other.EndUse();
}

// Random rectangles on a small area: the list always covers exactly the union
// of what was added and keeps its invariants.
TEST_F(DirtyAreaTest, RandomRectanglesCoverExactlyTheirUnion) {
  // The fixed seed repeats the same sequence on each run, so a failing round can be found again.
  std::mt19937 rng(12345);
  for (int round = 0; round < 60; ++round) {
    SCOPED_TRACE(round);
    Prepare(1000, 48, 40);
    // One byte for each pixel serves as a plain reference, filled beside the real list.
    std::vector<u8> want(48 * 40, 0);
    const int n = 1 + static_cast<int>(rng() % 12);
    for (int i = 0; i < n; ++i) {
      // Left runs from -6 to 53 and top from -5 to 44, with sides of 0 to 19, so rectangles cross
      // all four borders of the 48 x 40 area, miss it or are empty.
      Rect r{static_cast<i32>(rng() % 60) - 6, static_cast<i32>(rng() % 50) - 5, 0, 0};
      r.right = r.left + static_cast<i32>(rng() % 20);
      r.bottom = r.top + static_cast<i32>(rng() % 20);
      ASSERT_TRUE(area.AddRect(&r));
      for (i32 y = std::max(r.top, 0); y < std::min(r.bottom, 40); ++y)
        for (i32 x = std::max(r.left, 0); x < std::min(r.right, 48); ++x) want[y * 48 + x] = 1;
    }
    if (area.IsWhole()) {
      // Twelve rectangles stay far below capacity 1000, so whole is accepted here only if each
      // pixel really was covered.
      for (u8 v : want) ASSERT_EQ(v, 1);
      continue;
    }
    // Pixels are counted rather than set to 1, so one covered by two rectangles gives 2 and fails
    // the comparison.
    std::vector<u8> got(48 * 40, 0);
    for (const Rect& r : RectsOf(area))
      for (i32 y = r.top; y < r.bottom; ++y)
        for (i32 x = r.left; x < r.right; ++x) got[y * 48 + x]++;
    ASSERT_EQ(got, want);
    ExpectInvariants(area);
    const Rect& e = area.Extent();
    for (const Rect& r : RectsOf(area)) {
      EXPECT_LE(e.left, r.left);
      EXPECT_LE(e.top, r.top);
      EXPECT_GE(e.right, r.right);
      EXPECT_GE(e.bottom, r.bottom);
    }
  }
}

TEST(DirtyAreaPool, SharedScratchListIsCountedAndReleasedWithTheLastUser) {
  // The pool is shared by the process, so counts are compared with the value found at the start
  // rather than with 0.
  const u32 before = CDirtyArea::SharedPoolReferences();
  {
    CDirtyArea a, b;
    ASSERT_TRUE(a.BeginUse(4, 8));
    EXPECT_EQ(CDirtyArea::SharedPoolReferences(), before + 1);
    ASSERT_TRUE(b.BeginUse(4, 32));
    EXPECT_EQ(CDirtyArea::SharedPoolReferences(), before + 2);
    EXPECT_GE(CDirtyArea::SharedPoolCapacity(), 32u);
    // A second BeginUse of the same area takes no second reference.
    ASSERT_TRUE(a.BeginUse(4, 64));
    EXPECT_EQ(CDirtyArea::SharedPoolReferences(), before + 2);
    a.EndUse();
    EXPECT_EQ(CDirtyArea::SharedPoolReferences(), before + 1);
    // Ending an area that is no longer in use gives back no second reference.
    a.EndUse();
    EXPECT_EQ(CDirtyArea::SharedPoolReferences(), before + 1);
  }
  // b was still in use at the closing brace, so its destructor returned the last reference taken
  // here.
  EXPECT_EQ(CDirtyArea::SharedPoolReferences(), before);
  if (before == 0) {
    EXPECT_EQ(CDirtyArea::SharedPoolCapacity(), 0u);
  }
}

TEST(DirtyAreaNames, CauseNames) {
  EXPECT_EQ(std::u16string(GetDirtyCauseName(0)), u"Actively");
  EXPECT_EQ(std::u16string(GetDirtyCauseName(4)), u"NoPartialDrawingSupport");
  EXPECT_EQ(std::u16string(GetDirtyCauseName(12)), u"LayerLevelChange");
  EXPECT_EQ(std::u16string(GetDirtyCauseName(13)), u"unknown");
}

}  // namespace
