/*
 * Checks how an integer becomes a row of glyph sprites, and how bars, glyph rows and segments are
 * pieced together. The layout tests call LayoutNumberDigits and turn its entries back into text
 * with Pieces or compare its width and offsets. The fixture tests read positions and texture
 * coordinates from the batch's vertices, without drawing. A sprite takes six consecutive vertices,
 * so sprite n starts at index n * 6.
 */
#include <gtest/gtest.h>

#include <string>

#include "Common/DirectGraphics/NumberSprite.h"
#include "SpriteTestUtil.h"

namespace {

using namespace spritetest;

// Glyphs 0..13 side by side in the texture, 10 pixels apart, advance 10;
// the suffix advances 8.
std::vector<SpriteGlyph> Glyphs() {
  std::vector<SpriteGlyph> g(kNumberGlyphCount);
  // srcX holds the glyph's index times 10, and Pieces divides it back out, so the spacing must
  // change in both places together.
  for (u32 i = 0; i < kNumberGlyphCount; ++i) g[i] = SpriteGlyph{0, 0, static_cast<i32>(i) * 10, 0, 10, 12, 10};
  g[kNumberGlyphSuffix].advance = 8;
  return g;
}

// The pieces from the left: digits as themselves, '+', '-', 's' (suffix), ','.
std::string Pieces(const NumberLayoutEntry* e, u32 n) {
  std::string s;
  // The layout stores the rightmost piece first, so the entries are walked backwards to get
  // reading order.
  for (u32 i = n; i-- > 0;) {
    if (e[i].code >= 0) {
      s += static_cast<char>('0' + e[i].code);
      continue;
    }
    // Signs, suffix and comma have a negative code, so only their place in the texture tells them
    // apart.
    switch (e[i].glyph.srcX / 10) {
      case kNumberGlyphPlus: s += '+'; break;
      case kNumberGlyphMinus: s += '-'; break;
      case kNumberGlyphSuffix: s += 's'; break;
      default: s += ','; break;
    }
  }
  return s;
}

TEST(NumberLayout, PiecesForValuesAndFlags) {
  struct Case {
    i64 value;
    u32 flags, minDigits;
    const char* pieces;
  };
  // Grouping counts padding zeros too: 0 with a minimum of 4 digits gives 0,000. INT64_MIN has no
  // positive counterpart in 64 bits, so its row catches a plain negation.
  const Case cases[] = {
      {0, 0, 0, "0"},
      {0, numflag::Grouping, 3, "000"},
      {0, numflag::Grouping, 4, "0,000"},
      {1000, numflag::Grouping, 0, "1,000"},
      {100, numflag::Grouping, 0, "100"},
      {-1234567, numflag::Grouping, 0, "-1,234,567"},
      {7, 0, 25, "00000000000000000007"},  // the minimum is limited to 20
      {5, numflag::Plus, 0, "+5"},
      {0, numflag::Plus | numflag::NoPlusForZero, 0, "0"},
      {0, numflag::Plus, 0, "+0"},
      {-5, numflag::Plus | numflag::NoPlusForZero, 0, "-5"},
      {42, numflag::Suffix, 0, "42s"},
      {INT64_MIN, 0, 0, "-9223372036854775808"},
  };
  TestBatch batch;
  const std::vector<SpriteGlyph> g = Glyphs();
  for (const Case& c : cases) {
    NumberLayoutEntry e[kNumberLayoutMax] = {};
    u32 n = 0, digits = 0;
    i32 ox = 0, oy = 0, w = 0;
    ASSERT_EQ(LayoutNumberDigits(&batch, g.data(), c.flags, c.value, c.minDigits, e, &n, &digits, &ox, &oy, &w),
              hr::Ok);
    EXPECT_EQ(Pieces(e, n), c.pieces) << c.value;
  }
}

TEST(NumberLayout, AlignmentAndHangingSuffix) {
  TestBatch batch;
  const std::vector<SpriteGlyph> g = Glyphs();
  struct Case {
    u32 flags;
    i32 width, offsetX;
  };
  // Three advances of 10 make 30. Right alignment gives 1 - 30 = -29, centring -30 / 2 = -15. The
  // suffix adds 8, giving 38 and -37, unless it hangs; then neither width nor offset counts it.
  const Case cases[] = {{numflag::AlignLeft, 30, 0},
                        {numflag::AlignRight, 30, -29},
                        {numflag::AlignCenter, 30, -15},
                        {3, 30, 0},
                        {numflag::Suffix | numflag::AlignRight, 38, -37},
                        {numflag::Suffix | numflag::SuffixHangs | numflag::AlignRight, 30, -29}};
  for (const Case& c : cases) {
    NumberLayoutEntry e[kNumberLayoutMax] = {};
    u32 n = 0;
    // Starting at 99 shows that an expected 0 was really written by the layout.
    i32 ox = 99, oy = 99, w = 0;
    ASSERT_EQ(LayoutNumberDigits(&batch, g.data(), c.flags, 123, 0, e, &n, nullptr, &ox, &oy, &w), hr::Ok);
    EXPECT_EQ(w, c.width) << c.flags;
    EXPECT_EQ(ox, c.offsetX) << c.flags;
    EXPECT_EQ(oy, 0);
  }
  TraceRecorder traces;
  NumberLayoutEntry e[kNumberLayoutMax];
  u32 n = 0;
  EXPECT_EQ(LayoutNumberDigits(nullptr, g.data(), 0, 1, 0, e, &n, nullptr, nullptr, nullptr, nullptr), hr::InvalidArg);
  EXPECT_EQ(LayoutNumberDigits(&batch, nullptr, 0, 1, 0, e, &n, nullptr, nullptr, nullptr, nullptr), hr::InvalidArg);
}

class NumberSprites : public ::testing::Test {
 protected:
  void SetUp() override {
    d_ = gfxtest::MakeDevice();
    tex_ = gfxtest::MakeTexture(d_.Get(), 256, fmt::A8R8G8B8, std::vector<u32>(256 * 256, 0xFFFFFFFFu));
    ASSERT_EQ(batch_.Create(64), hr::Ok);
    batch_.Bind(tex_.Get(), 256);
  }
  Ref<Device> d_;
  Ref<Texture> tex_;
  TestBatch batch_;
};

TEST_F(NumberSprites, RightAlignedNumberEndsAtTheAnchor) {
  const std::vector<SpriteGlyph> g = Glyphs();
  ASSERT_EQ(AddNumberSpritesSimple(&batch_, 200, 50, 0xFFFFFF, 255, g.data(), numflag::AlignRight, 123, 0), hr::Ok);
  ASSERT_EQ(batch_.GetCount(), 3u);
  // The last pixel column of the number is the anchor column.
  EXPECT_EQ(batch_.Vertices()[0].x, 200 - 29 - 0.5f);
  EXPECT_EQ(batch_.Vertices()[2 * 6 + 1].x, 200 + 1 - 0.5f);
  EXPECT_EQ(batch_.Vertices()[0].y, 49.5f);
  // The first piece is the digit 1.
  EXPECT_EQ(batch_.Vertices()[0].u, 10.0f / 256);
}

TEST_F(NumberSprites, FullBatchStopsTheNumber) {
  TraceRecorder traces;
  const std::vector<SpriteGlyph> g = Glyphs();
  TestBatch small;
  ASSERT_EQ(small.Create(2), hr::Ok);
  small.Bind(tex_.Get(), 256);
  // Only two of the five digits fit, and they stay in the batch after the error; nothing is rolled
  // back.
  EXPECT_EQ(AddNumberSpritesSimple(&small, 0, 0, 0xFFFFFF, 255, g.data(), 0, 12345, 0), kHrSpriteBatchFull);
  EXPECT_EQ(small.GetCount(), 2u);
}

TEST_F(NumberSprites, BarsAndRows) {
  // Caps 8 wide, a middle 4 wide; heights 6.
  const SpriteGlyph parts[3] = {{0, 0, 0, 0, 8, 6, 0}, {0, 0, 8, 0, 4, 6, 0}, {0, 0, 12, 0, 8, 6, 0}};
  // The caps keep their 8 pixels and the middle fills the rest: 100 - 8 - 8 = 84, from 17.5 to
  // 101.5.
  ASSERT_EQ(AddHBarSprites(&batch_, 10, 20, 100, 0xFFFFFF, 255, parts), hr::Ok);
  ASSERT_EQ(batch_.GetCount(), 3u);
  const SpriteVertex* v = batch_.Vertices();
  EXPECT_EQ(v[0].x, 9.5f);
  EXPECT_EQ(v[6].x, 17.5f);
  EXPECT_EQ(v[6 + 4].x, 101.5f);  // 84 wide
  EXPECT_EQ(v[12].x, 101.5f);
  EXPECT_EQ(v[12 + 4].x, 109.5f);
  batch_.Clear();
  const SpriteGlyph vparts[3] = {{0, 0, 0, 0, 4, 8, 0}, {0, 0, 0, 8, 4, 2, 0}, {0, 0, 0, 10, 4, 8, 0}};
  ASSERT_EQ(AddVBarSprites(&batch_, 10, 20, 100, 0xFFFFFF, 255, vparts), hr::Ok);
  EXPECT_EQ(batch_.Vertices()[6].y, 27.5f);
  EXPECT_EQ(batch_.Vertices()[6 + 4].y, 111.5f);
  EXPECT_EQ(batch_.Vertices()[12].y, 111.5f);
  batch_.Clear();
  const SpriteGlyph a{0, 0, 0, 0, 12, 6, 0};
  // A length of -1 leaves the glyph at its own width of 12: 24.5 + 12 = 36.5, then + 30 = 66.5.
  const StretchedGlyphItem items[3] = {{&a, 20}, {&a, -1}, {&a, 30}};
  ASSERT_EQ(AddStretchedGlyphRow(&batch_, 5, 5, 255, items, 3), hr::Ok);
  EXPECT_EQ(batch_.Vertices()[0].x, 4.5f);
  EXPECT_EQ(batch_.Vertices()[6].x, 24.5f);
  EXPECT_EQ(batch_.Vertices()[12].x, 36.5f);
  EXPECT_EQ(batch_.Vertices()[12 + 4].x, 66.5f);
}

TEST_F(NumberSprites, SegmentWithEqualEndsHasOnlyCaps) {
  const Rect parts[3] = {{0, 0, 8, 4}, {8, 0, 16, 8}, {16, 0, 24, 4}};
  const float p[2] = {100, 100};
  ASSERT_EQ(AddSegmentSprites(&batch_, p, p, 1.0f, 0xFFFFFF, 255, parts), hr::Ok);
  ASSERT_EQ(batch_.GetCount(), 2u);
  // First cap from (100, 96) to the point, last cap from the point to (100, 104).
  const SpriteVertex* v = batch_.Vertices();
  EXPECT_FLOAT_EQ(v[0].y, 96 - 0.5f);
  EXPECT_FLOAT_EQ(v[2].y, 100 - 0.5f);
  EXPECT_FLOAT_EQ(v[6].y, 100 - 0.5f);
  EXPECT_FLOAT_EQ(v[6 + 2].y, 104 - 0.5f);
  batch_.Clear();
  // Ends 50 pixels apart leave a length to fill, so the middle part joins the two caps.
  const float q[2] = {100, 150};
  ASSERT_EQ(AddSegmentSprites(&batch_, p, q, 1.0f, 0xFFFFFF, 255, parts), hr::Ok);
  EXPECT_EQ(batch_.GetCount(), 3u);
}

}  // namespace
