// Layout on fonts with exact cells (wide codes 20 pixels, narrow 10, all 20
// high): line breaking, indents, alignment and block placement.
#include <gtest/gtest.h>

#include <vector>

#include "Common/TextControl/TextField.h"
#include "Common/TextControl/TextFieldChar.h"
#include "Common/TextControl/TextTestUtil.h"

namespace {

using namespace texttest;

// One AddText call. Several pieces let a single line mix sizes and alignment flags.
struct Piece {
  const char16_t* text;
  u32 charFlags = 0;
  u16 size = 20;
};

// The settings of a field and its text, then the places and line widths expected. An indent is a
// pair of source line and column, and the wrapped parts of that line start where that column
// stood: (0, 3) gives x 30 with narrow cells.
struct LayoutCase {
  const char* what;
  i32 width, height;
  u32 fieldFlags;
  i32 letterSpacing, lineSpacing;
  std::vector<Piece> pieces;
  std::vector<std::pair<u16, u16>> indents;
  std::vector<Point> positions;  // of every character but line feeds
  std::vector<i32> lineWidths;   // of the display lines
};

// Leaves out line feeds (code 10), so the expected lists hold just the visible characters.
std::vector<Point> Positions(const CTextField& f) {
  std::vector<Point> out;
  for (u32 i = 0; i < f.CharCount(); ++i)
    if (f.CharAt(i)->Code() != 10) out.push_back({f.CharAt(i)->x, f.CharAt(i)->y});
  return out;
}

TEST(TextFieldLayout, TableOfTexts) {
  FakeFonts fonts;
  constexpr u32 C = textalign::LineCenter, E = textalign::LineEnd, D = textalign::LineDistribute;
  // Some of the numbers worked out. With letter spacing 2, the third A would end at 36 with its
  // spacing, beyond 35, so it wraps although its cell ends at 34. Distributing five A's over 100
  // leaves 50 for four gaps, a step of 22.5, which gives 0, 22, 45, 67, 90 when cut to whole
  // pixels. A character of size 10 in a row of 20 sits 5 down when centred and 10 down at the end.
  // Vertical columns step left by 20 + 5.
  const LayoutCase cases[] = {
      {"wrap before the character that overflows", 35, 100, 0, 0, 0, {{u"AAAA"}}, {},
       {{0, 0}, {10, 0}, {20, 0}, {0, 20}}, {30, 10}},
      {"a character wider than the field keeps its own line", 15, 100, 0, 0, 0, {{u"あい"}}, {},
       {{0, 0}, {0, 20}}, {20, 20}},
      {"letter spacing counts after the last character", 35, 100, 0, 2, 0, {{u"AAA"}}, {},
       {{0, 0}, {12, 0}, {0, 20}}, {24, 12}},
      {"only line feeds: one line each, no trailing line", 100, 100, 0, 0, 0, {{u"\n\n"}}, {}, {}, {0, 0}},
      {"indent (0, 3) on wrapped lines of source line 0 only", 50, 200, 0, 0, 0, {{u"AAAAAAAAA\nAA"}}, {{0, 3}},
       {{0, 0}, {10, 0}, {20, 0}, {30, 0}, {40, 0}, {30, 20}, {40, 20}, {30, 40}, {40, 40}, {0, 60}, {10, 60}},
       {50, 50, 50, 20}},
      {"centre from the first character on", 100, 100, 0, 0, 0, {{u"A", C}, {u"AA"}}, {}, {{35, 0}, {45, 0}, {55, 0}},
       {30}},
      {"an end character aligns its line and the following ones", 30, 100, 0, 0, 0, {{u"AA"}, {u"AA", E}, {u"A"}},
       {}, {{0, 0}, {10, 0}, {20, 0}, {10, 20}, {20, 20}}, {30, 20}},
      {"distribute spreads in 1/1024 pixels", 100, 100, 0, 0, 0, {{u"AAAAA", D}}, {},
       {{0, 0}, {22, 0}, {45, 0}, {67, 0}, {90, 0}}, {50}},
      {"a lone distributed character stays at the start", 100, 100, 0, 0, 0, {{u"A", D}}, {}, {{0, 0}}, {10}},
      {"centre block: three lines, spacing 10, field 100", 20, 100, 1, 0, 10, {{u"あいう"}}, {},
       {{0, 20}, {0, 50}, {0, 80}}, {20, 20, 20}},
      {"end block", 100, 100, 2, 0, 0, {{u"A\nA"}}, {}, {{0, 60}, {0, 80}}, {10, 10}},
      {"distribute block with several lines places nothing", 100, 100, 3, 0, 0, {{u"A\nA"}}, {}, {{0, 0}, {0, 0}},
       {10, 10}},
      {"small text centred across its line", 100, 100, 0, 0, 0,
       {{u"A"}, {u"A", textalign::RowCenter, 10}, {u"A", textalign::RowEnd, 10}}, {}, {{0, 0}, {10, 5}, {15, 10}},
       {20}},
      {"vertical: columns run leftward from the end block", 100, 40, 2 | textfieldflag::Vertical, 0, 5,
       {{u"あいう"}}, {}, {{60, 0}, {60, 20}, {35, 0}}, {20, 20}},
  };
  for (const LayoutCase& c : cases) {
    SCOPED_TRACE(c.what);
    // A new field for each case, so no flags, spacing or indents carry over.
    CTextField f;
    f.SetFlags(c.fieldFlags);
    ASSERT_EQ(f.SetSize(c.width, c.height), hr::Ok);
    f.SetLetterSpacing(c.letterSpacing);
    f.SetLineSpacing(c.lineSpacing);
    for (const auto& [line, col] : c.indents) f.AddIndentPosition(line, col);
    for (const Piece& p : c.pieces) {
      TextFieldText t;
      InitTextFieldStyle(&t, 0);
      t.text = p.text;
      t.size = p.size;
      t.charFlags = p.charFlags;
      ASSERT_EQ(f.AddText(&t), hr::Ok);
    }
    ASSERT_EQ(f.Layout(), hr::Ok);
    EXPECT_EQ(f.Layout(), hr::False);  // nothing dirty any more
    const auto got = Positions(f);
    ASSERT_EQ(got.size(), c.positions.size());
    for (size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i], c.positions[i]) << "character " << i;
    std::vector<i32> widths;
    for (const auto& l : f.DisplayLines()) widths.push_back(l.width);
    EXPECT_EQ(widths, c.lineWidths);
  }
}

// The set line height of 7 is a minimum: it holds for the two lines with nothing but a feed, while
// the line of A grows to its cell of 24. A therefore starts at 7 + 7 = 14. The last line feed
// opens a fourth, empty source line but no display line.
TEST(TextFieldLayout, OnlyLineFeedsTakeTheirCellHeight) {
  FakeFonts fonts;
  CTextField f;
  f.SetSize(100, 100);
  f.SetLineHeight(7);
  TextFieldText t;
  InitTextFieldStyle(&t, 0);
  t.text = u"\n\nA\n";
  ASSERT_EQ(f.AddText(&t), hr::Ok);
  f.Layout();
  ASSERT_EQ(f.DisplayLines().size(), 3u);
  EXPECT_EQ(f.DisplayLines()[0].height, 7);
  EXPECT_EQ(f.DisplayLines()[1].height, 7);
  EXPECT_EQ(f.DisplayLines()[2].height, 24);
  EXPECT_EQ(f.CharAt(2)->y, 14);
  ASSERT_EQ(f.SourceLines().size(), 4u);
  EXPECT_EQ(f.SourceLines()[3].count, 0u);
}

TEST(TextFieldLayout, AddTextContinuesTheLastLineAndFailuresAreErrors) {
  FakeFonts fonts;
  CTextField f;
  f.SetSize(100, 100);
  TextFieldText t;
  InitTextFieldStyle(&t, 0);
  t.text = u"AB\nC";
  ASSERT_EQ(f.AddText(&t), hr::Ok);
  t.text = u"DE";
  ASSERT_EQ(f.AddText(&t), hr::Ok);
  ASSERT_EQ(f.SourceLines().size(), 2u);
  EXPECT_EQ(f.SourceLines()[1].count, 3u);
  // The text is now A, B, line feed, C, D, E at indices 0 to 5. Two on from C is E at 5. One on
  // from B is C at 3, since the line feed is stepped over without being counted.
  EXPECT_EQ(f.FindCharNode(1, 0, 2), 5);
  EXPECT_EQ(f.FindCharNode(0, 1, 1), 3);  // past the line feed
  EXPECT_EQ(f.AddText(nullptr), hr::InvalidArg);
  t.faceId = 9;  // not registered
  EXPECT_EQ(f.AddText(&t), hr::Fail);
  t.faceId = 0;
  t.text = u"x\xFFFFy";  // a glyph that fails
  EXPECT_EQ(f.AddText(&t), hr::Fail);
  // Six characters before, then x and the one whose glyph failed. The y after it was not added,
  // and neither was anything from the call with the unknown face.
  EXPECT_EQ(f.CharCount(), 8u);  // the failing one stays
  EXPECT_EQ(InitTextFieldStyle(nullptr, 0), hr::InvalidArg);
  // The second argument has to be 0 here, even with a valid text to fill.
  EXPECT_EQ(InitTextFieldStyle(&t, 1), hr::InvalidArg);
  EXPECT_EQ(f.SetSize(0, 5), hr::InvalidArg);
}

}  // namespace
