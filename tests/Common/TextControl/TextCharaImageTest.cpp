/*
 * Checks the way from a character code to its pictures: RenderGlyph measures and draws the glyph,
 * CTextCharaImage::Create adds outline, ring and margins, and GetPieces lays the images side by
 * side in one strip. Most tests use FakeFonts, whose glyphs are plain boxes (22 x 20 for a wide
 * character at height 24, 10 wide for a Latin letter), so the expected numbers can be worked out
 * by hand. One test takes real glyphs from the font table and compares their outlines with a
 * simple reference sum.
 */
#include "Common/TextControl/TextCharaImage.h"

#include <gtest/gtest.h>

#include <vector>

#include "Common/TextControl/TextTestUtil.h"
#include "Common/TraceCapture.h"

namespace {

using namespace texttest;

TEST(GlyphGamma, TableEntries) {
  // The curve lifts middle levels (64 becomes 140, 128 becomes 198) and is full from 211 on, while
  // 0 stays 0 so that empty pixels remain empty.
  const u8* t = GlyphGammaTable();
  EXPECT_EQ(t[0], 0);
  EXPECT_EQ(t[1], 17);
  EXPECT_EQ(t[64], 140);
  EXPECT_EQ(t[128], 198);
  EXPECT_EQ(t[210], 254);
  for (int i = 211; i < 256; ++i) EXPECT_EQ(t[i], 255) << i;
}

// 5 x 3 levels halve to 3 x 2: the odd column and row are halved, the corner
// quartered.
TEST(GlyphDownsample, OddEdges) {
  // The result overwrites the source and keeps its pitch of 8, so the second output row starts at
  // b[8]. A full block averages four levels: (4 + 8 + 8 + 8) >> 2 is 7. At the odd edges only the
  // first level of a pair counts: 20 gives 10 and the 30 below it is ignored, 40 gives 20 and the
  // 2 beside it is ignored. The corner 64 gives 16.
  const u32 pitch = 8;
  std::vector<u8> b = {
      4, 8, 12, 16, 20, 0, 0, 0,  //
      8, 8, 12, 12, 30, 0, 0, 0,  //
      40, 2, 60, 6, 64, 0, 0, 0,
  };
  DownsampleAlpha2x(b.data(), 5, 3, pitch);
  const u8 want[2][3] = {{(4 + 8 + 8 + 8) >> 2, (12 + 16 + 12 + 12) >> 2, 20 >> 1}, {40 >> 1, 60 >> 1, 64 >> 2}};
  for (u32 y = 0; y < 2; ++y)
    for (u32 x = 0; x < 3; ++x) EXPECT_EQ(b[y * pitch + x], want[y][x]) << x << "," << y;
}

// One style and the measurements it must lead to. An outline size of 0 x 0 means that no outline
// image is made.
struct ImageCase {
  const char* what;
  u32 flags;
  i16 outlineX, outlineY, shadowX, shadowY;
  i32 marginX, marginY, width, height;  // of the image, glyph 22 x 20
  u32 outlineW, outlineH;
  bool ring;
};

TEST(TextCharaImage, MarginsAndEffectImages) {
  FakeFonts fonts;
  auto font = CreateFaceFont(0, 24, false, 0);
  ASSERT_TRUE(font);
  constexpr u32 S = charstyle::Shadow, O = charstyle::Outline;
  // In the first case the outline image is 22 + 2 by 20 + 2, and its shadow, moved by (1, 1), adds
  // one more pixel right and below: 25 x 23. In the second the shadow reaches 3 to the left and
  // above, so the margin is the larger of 1 and 3, and the outline adds 1 on the far side: 3 + 22
  // + 1 = 26 wide, 3 + 20 + 1 = 24 high. In the last, the radii are set but no flag asks for them,
  // so they change nothing.
  const ImageCase cases[] = {
      {"default: outline 1, shadow of the outline (1, 1)", S | O | charstyle::ShadowOfOutline, 1, 1, 1, 1, 1, 1, 25, 23,
       24, 22, false},
      {"shadow larger than the outline, negative", S | O, 1, 1, -3, -3, 3, 3, 26, 24, 24, 22, false},
      {"outline 2 x 1 as a ring", O | charstyle::RingOnly, 2, 1, 0, 0, 2, 1, 26, 22, 26, 22, true},
      {"negative radii measure as stored, draw by size", O, -1, -1, 0, 0, 0, 0, 22, 20, 24, 22, false},
      {"no effects", 0, 1, 1, 1, 1, 0, 0, 22, 20, 0, 0, false},
  };
  for (const ImageCase& c : cases) {
    SCOPED_TRACE(c.what);
    CharStyle s;
    s.quality = 3;
    s.flags = c.flags;
    s.outlineX = c.outlineX;
    s.outlineY = c.outlineY;
    s.shadowX = c.shadowX;
    s.shadowY = c.shadowY;
    CTextCharaImage img;
    ASSERT_TRUE(img.Create(u'あ', font.get(), nullptr, &s));
    EXPECT_EQ(img.Glyph().Width(), 22u);
    EXPECT_EQ(img.Glyph().Height(), 20u);
    EXPECT_EQ(img.MarginX(), c.marginX);
    EXPECT_EQ(img.MarginY(), c.marginY);
    Rect r;
    ASSERT_TRUE(img.GetImageRect(&r));
    EXPECT_EQ(r.Width(), c.width);
    EXPECT_EQ(r.Height(), c.height);
    EXPECT_EQ(img.OutlineImage().Width(), c.outlineW);
    EXPECT_EQ(img.OutlineImage().Height(), c.outlineH);
    EXPECT_EQ(img.Ring().Bits() != nullptr, c.ring);
    // Advance and cell come from the font alone, so they are the same for every style, whatever
    // the effects add to the image.
    EXPECT_EQ(img.Advance(), 24);
    EXPECT_EQ(img.CellWidth(), 24);
    EXPECT_EQ(img.CellHeight(), 24);
  }
}

// Outline and ring values: each glyph pixel adds a third of itself to the box
// around it; the ring takes the glyph away again.
TEST(TextCharaImage, OutlineAndRingValues) {
  FakeFonts fonts;
  auto font = CreateFaceFont(0, 24, false, 0);
  CharStyle s;
  s.quality = 3;
  // ShadowOfRing makes the ring image as well, without RingOnly. A full glyph pixel gives 255 / 3
  // = 85, which is the unit of the values below.
  s.flags = charstyle::Outline | charstyle::ShadowOfRing;
  CTextCharaImage img;
  ASSERT_TRUE(img.Create(u'漢', font.get(), nullptr, &s));
  const CAlphaSurface& o = img.OutlineImage();
  const CAlphaSurface& ring = img.Ring();
  EXPECT_EQ(o.GetAt(0, 0), 85);       // one neighbour
  EXPECT_EQ(o.GetAt(1, 0), 170);      // two
  EXPECT_EQ(o.GetAt(5, 5), 255);      // nine, clamped
  EXPECT_EQ(ring.GetAt(5, 5), 0);     // inside the glyph
  EXPECT_EQ(ring.GetAt(0, 0), 85);    // outside it
  EXPECT_EQ(img.Glyph().GetAt(0, 0), 255);
}

TEST(TextCharaImage, PiecesShareOneStrip) {
  FakeFonts fonts;
  auto font = CreateFaceFont(0, 24, false, 0);
  CharStyle s;  // default: shadow of the outline
  s.quality = 3;
  CTextCharaImage img;
  ASSERT_TRUE(img.Create(u'あ', font.get(), nullptr, &s));
  CharPieces p;
  ASSERT_TRUE(img.GetPieces(&p));
  // Glyph and outline are the only two images. The shadow is that of the outline, so it reuses the
  // outline's part of the strip, and both start at 22, right after the glyph. The strip is as high
  // as the taller image, 22.
  EXPECT_EQ(p.surfaceCount, 2u);
  EXPECT_EQ(p.stripWidth, 22u + 24u);
  EXPECT_EQ(p.stripHeight, 22u);
  // The glyph's place on screen: the image position plus the margin kept for the effects.
  const i32 e = img.ImageX() + img.MarginX(), b = img.ImageY() + img.MarginY();
  EXPECT_EQ(p.glyph.x, e);
  EXPECT_EQ(p.glyph.y, b);
  EXPECT_EQ(p.glyph.width, 22);
  // The shadow offset of 1 to the right and the outline radius of 1 to the left cancel out.
  EXPECT_EQ(p.shadow.x, e + 1 - 1);
  EXPECT_EQ(p.shadow.stripX, 22);
  EXPECT_EQ(p.shadow.width, 24);
  EXPECT_EQ(p.outline.x, e - 1);
  EXPECT_EQ(p.outline.y, b - 1);
  EXPECT_EQ(p.outline.stripX, 22);
  EXPECT_FALSE(img.GetPieces(nullptr));
}

TEST(TextCharaImage, SpaceIsAnEmptyGlyphWithAdvance) {
  FakeFonts fonts;
  auto font = CreateFaceFont(0, 24, false, 0);
  CharStyle s;
  CTextCharaImage img;
  // A character without pixels is still a success. It moves the pen by 12, and GetPieces answers
  // true with no surfaces and zero widths.
  ASSERT_TRUE(img.Create(u' ', font.get(), nullptr, &s));
  EXPECT_EQ(img.Glyph().Width(), 0u);
  EXPECT_FALSE(img.OutlineImage().Bits());
  EXPECT_EQ(img.Advance(), 12);
  CharPieces p;
  ASSERT_TRUE(img.GetPieces(&p));
  EXPECT_EQ(p.surfaceCount, 0u);
  EXPECT_EQ(p.glyph.width, 0);
  EXPECT_EQ(p.outline.width, 0);
}

TEST(TextCharaImage, ColourChangeKeepsImagesAndMargins) {
  FakeFonts fonts;
  auto font = CreateFaceFont(0, 24, false, 0);
  CharStyle s;
  CTextCharaImage img;
  ASSERT_TRUE(img.Create(u'A', font.get(), nullptr, &s));
  // The address is kept to show that a change of colour leaves the outline buffer in place and
  // does not build an equal one anew.
  const u8* outlineBits = img.OutlineImage().Bits();
  Rect before, after;
  img.GetImageRect(&before);
  CharStyle c = s;
  c.colour = 0x0000FF;
  c.quality = 0;             // glyph quality stays
  c.flags |= charstyle::Vertical;  // and so does the shape
  // Starts as true, so the false expected below must have been written by ApplyStyle.
  bool rebuilt = true;
  ASSERT_TRUE(img.ApplyStyle(&c, &rebuilt));
  EXPECT_FALSE(rebuilt);
  img.GetImageRect(&after);
  EXPECT_EQ(before, after);
  EXPECT_EQ(img.OutlineImage().Bits(), outlineBits);
  EXPECT_EQ(img.Style().colour, 0x0000FFu);
  EXPECT_EQ(img.Style().quality, 5);
  EXPECT_EQ(img.Style().flags & charstyle::Vertical, 0u);
  // A new radius changes the outline's shape, so this time the images are rebuilt and the margin
  // follows.
  c.outlineX = 2;
  ASSERT_TRUE(img.ApplyStyle(&c, &rebuilt));
  EXPECT_TRUE(rebuilt);
  EXPECT_EQ(img.MarginX(), 2);
  EXPECT_FALSE(img.ApplyStyle(nullptr, nullptr));
}

TEST(TextCharaImage, QualitiesAboveSixActAsSix) {
  FakeFonts fonts;
  auto font = CreateFaceFont(0, 24, false, 0);
  for (u32 q : {6u, 7u, 200u}) {
    GlyphMetrics gm;
    // Without a buffer the call only measures. The height it reports sizes the buffer for the
    // second call, whose pitch of 12 holds the 10 pixels of a row.
    ASSERT_TRUE(RenderGlyph(nullptr, 0, nullptr, font.get(), u'A', q, 0, &gm));
    EXPECT_EQ(gm.blackBoxX, 10u);
    EXPECT_EQ(gm.origin.x, 1);
    EXPECT_EQ(gm.cellIncX, 12);
    std::vector<u8> buf(12 * gm.blackBoxY);
    ASSERT_TRUE(RenderGlyph(buf.data(), 12, nullptr, font.get(), u'A', q, 0, nullptr));
    EXPECT_EQ(buf[0], 255);
  }
}

TEST(TextCharaImage, VerticalCellsAndFailures) {
  FakeFonts fonts;
  auto font = CreateFaceFont(0, 24, true, 0);
  CharStyle s;
  s.flags = charstyle::Vertical;
  CTextCharaImage img;
  ASSERT_TRUE(img.Create(u'あ', font.get(), nullptr, &s));
  EXPECT_EQ(img.CellWidth(), 24);  // the line height
  EXPECT_EQ(img.CellHeight(), 24);  // the advance
  EXPECT_EQ(img.CellOffsetX(), -25);
  lwtest::TraceCapture trace;
  // A code that cannot be drawn makes Create fail with a trace; GetStyle still answers on the same
  // object afterwards.
  EXPECT_FALSE(img.Create(0xFFFF, font.get(), nullptr, &s));
  EXPECT_TRUE(trace.Has(u"error"));
  // With neither a buffer nor metrics to fill, the call is refused.
  EXPECT_FALSE(RenderGlyph(nullptr, 0, nullptr, font.get(), u'A', 3, 0, nullptr));
  CharStyle out;
  EXPECT_FALSE(img.GetStyle(nullptr));
  EXPECT_TRUE(trace.Has(u"common\\textcontrol\\TextCharaImage"));
  EXPECT_TRUE(img.GetStyle(&out));
}

TEST(TextCharaAlpha, StringBoundsNeverShrink) {
  FakeFonts fonts;
  auto font = CreateFaceFont(0, 24, false, 0);
  std::vector<u8> buf(100 * 30);
  Rect r;
  // A reaches 0 + 1 + 10 = 11 and B 12 + 11 = 23. The space has no pixels, but its pen position
  // still pushes the right edge to 24.
  DrawTextToAlpha(buf.data(), 100, 100, 30, font.get(), u"AB ", 3, 3, &r, 0, 0);
  EXPECT_EQ(r, (Rect{0, 0, 24, 21}));  // B ends at 12 + 1 + 10, the space stands at 24
  EXPECT_EQ(buf[1 * 100 + 1], 255);    // A's first pixel: pen 0 + origin 1, ascent 21 - origin 20
  // The pen does not move here. The right edge falls from 24 to 11, so the rectangle is written
  // afresh by each call and not added to.
  DrawTextToAlpha(buf.data(), 100, 100, 30, font.get(), u"AAAAAAAAAA", 10, 3, &r, 0, textalpha::FixedPitch);
  EXPECT_EQ(r.right, 11);  // every glyph at pen 0
  CTextCharaAlpha a;
  ASSERT_TRUE(a.Render(u'あ', font.get(), 3, 0));
  EXPECT_EQ(a.Width(), 22u);
  EXPECT_EQ(a.Top(), 1);
  EXPECT_EQ(a.A() + a.B() + a.C(), 24);
  a.Clear();
  EXPECT_FALSE(a.Bits());
}

}  // namespace

namespace {

// The outline written out plainly: every glyph pixel adds a third of itself,
// clamped at 255, to each pixel of the box around it.
std::vector<u8> ReferenceOutline(const CAlphaSurface& g, u32 R, u32 Q) {
  // The picture grows by the radius on both sides, so glyph pixel (x, y) ends up at (x + R, y +
  // Q), the middle of its box.
  const u32 w = g.Width() + 2 * R, h = g.Height() + 2 * Q;
  std::vector<u8> out(static_cast<size_t>(w) * h, 0);
  for (u32 y = 0; y < g.Height(); ++y)
    for (u32 x = 0; x < g.Width(); ++x)
      for (u32 j = 0; j <= 2 * Q; ++j)
        for (u32 i = 0; i <= 2 * R; ++i) {
          u8& o = out[(y + j) * w + x + i];
          // The division comes before the sum: two pixels of 200 give 66 + 66 = 132, not 133.
          // Nothing is ever subtracted, so clamping at each step equals clamping the total.
          o = static_cast<u8>(std::min(255, o + g.GetAt(x, y) / 3));
        }
  return out;
}

TEST(TextCharaImage, OutlineMatchesThePlainSum) {
  ASSERT_EQ(RegisterFontTable(u""), hr::Ok);
  auto font = CreateFaceFont(2, 32, false, 0);
  ASSERT_TRUE(font);
  // The radius of -3 covers the rule that an outline is drawn by the size of its radius, without
  // regard to the sign; hence the absolute value below.
  for (const auto& [rx, ry] : {std::pair{1, 1}, std::pair{2, 1}, std::pair{-3, 2}}) {
    for (char16_t code : {u'あ', u'漢', u'g'}) {
      CharStyle s;
      s.outlineX = static_cast<i16>(rx);
      s.outlineY = static_cast<i16>(ry);
      CTextCharaImage img;
      ASSERT_TRUE(img.Create(code, font.get(), nullptr, &s));
      const u32 R = static_cast<u32>(std::abs(rx)), Q = static_cast<u32>(ry);
      const auto want = ReferenceOutline(img.Glyph(), R, Q);
      const CAlphaSurface& o = img.OutlineImage();
      ASSERT_EQ(o.Width(), img.Glyph().Width() + 2 * R);
      for (u32 y = 0; y < o.Height(); ++y)
        for (u32 x = 0; x < o.Width(); ++x)
          ASSERT_EQ(o.GetAt(x, y), want[y * o.Width() + x]) << x << "," << y << " of " << static_cast<u32>(code);
    }
  }
  // The table is shared by the process, so the real faces are taken out again for the tests that
  // follow.
  ReleaseFontTable();
}

TEST(GlyphImageBounds, CoversBothRectanglesAndMayWriteOverEither) {
  Rect out;
  // Each edge is the outermost of the two: left min(2, -1), top min(3, 5), right max(10, 4),
  // bottom max(8, 12).
  GlyphImageBounds(&out, Rect{2, 3, 10, 8}, Rect{-1, 5, 4, 12});
  EXPECT_EQ(out, (Rect{-1, 3, 10, 12}));
  Rect a{0, 0, 5, 5};
  // Result and first input are the same object, so no edge may be overwritten before it has been
  // read.
  GlyphImageBounds(&a, a, Rect{7, 7, 7, 7});  // an empty rectangle still widens
  EXPECT_EQ(a, (Rect{0, 0, 7, 7}));
  // A null result must be tolerated; there is no output to check.
  GlyphImageBounds(nullptr, a, a);
  EXPECT_TRUE(GlyphImageTestAlwaysTrue());
}

}  // namespace
