// Ruby placement on fonts with exact cells: base characters 20 pixels wide
// (size 20), ruby characters 10 (size 10).
#include <gtest/gtest.h>

#include <vector>

#include "Common/TextControl/TextField.h"
#include "Common/TextControl/TextFieldChar.h"
#include "Common/TextControl/TextTestUtil.h"

namespace {

using namespace texttest;

// With a base of 80 and ruby of 20 there are 60 pixels to spare. Center puts half of them in front
// (30), End all of them (60). Distribute gives each of the 2 characters 60 / 2 = 30 and starts
// half a share in, at 15. In the last row the spare room is 20 - 40 = -20, so the start is -10 and
// nothing is added between characters.
TEST(RubySpread, StartAndStep) {
  struct Case {
    u32 flags;
    i32 w, r;
    u32 n;
    i64 start, step;  // in pixels x 2^32
  };
  // One pixel in the fixed-point form of start and step, with 32 fraction bits.
  constexpr i64 P = i64{1} << 32;
  const Case cases[] = {
      {rubyflag::Start, 80, 20, 2, 0, 0},
      {rubyflag::Center, 80, 20, 2, 30 * P, 0},
      {rubyflag::End, 80, 20, 2, 60 * P, 0},
      {rubyflag::Distribute, 80, 20, 2, 15 * P, 30 * P},
      {rubyflag::Distribute, 20, 40, 4, -10 * P, 0},  // ruby longer than its base: centred
  };
  for (const Case& c : cases) {
    i64 start = 0, step = 0;
    ComputeRubySpread(c.flags, c.w, c.r, c.n, 32, &start, &step);
    EXPECT_EQ(start, c.start) << c.flags;
    EXPECT_EQ(step, c.step) << c.flags;
  }
}

// The member order matters: the fake fonts are installed before the field is built and the font
// table is released only after the field is gone.
struct RubyField {
  FakeFonts fonts;
  CTextField f;
  // The default width of 200 holds ten wide characters of 20 pixels, so only a test that passes a
  // smaller width wraps.
  explicit RubyField(const char16_t* text, i32 width = 200) {
    f.SetSize(width, 200);
    TextFieldText t;
    InitTextFieldStyle(&t, 0);
    t.text = text;
    t.size = 20;
    t.style.colour = 0x0000FF;
    EXPECT_EQ(f.AddText(&t), hr::Ok);
  }
  void Ruby(u16 line, u16 column, u16 count, u32 flags, const char16_t* text) {
    RubySpan s;
    s.line = line;
    s.column = column;
    s.baseCount = count;
    s.flags = flags;
    s.text = text;
    s.size = 10;
    EXPECT_EQ(f.AddRuby(&s), hr::Ok);
  }
  Point At(u32 i) const { return {f.RubyAt(i)->x, f.RubyAt(i)->y}; }
  // Finds the base by comparing pointers and turns it into a character index. The result is -1
  // when no character of the field matches.
  i32 Base(u32 i) const {
    for (u32 k = 0; k < f.CharCount(); ++k)
      if (f.CharAt(k) == f.RubyAt(i)->base) return static_cast<i32>(k);
    return -1;
  }
};

// The bases cover 0 to 80, so the 20 pixels of ruby start at 30. The first ruby character has its
// centre at 35, inside base 1 (20 to 40), and the second at 45, inside base 2 (40 to 60).
TEST(TextFieldRuby, CentreRubyAttachesUnderItsCentre) {
  RubyField r(u"あいうえ");
  r.Ruby(0, 0, 4, rubyflag::Center, u"かき");
  // The width, 2 x 10, is known before any layout has run.
  EXPECT_EQ(r.f.RubyGroups()[0].rubyWidth, 20);
  r.f.Layout();
  EXPECT_EQ(r.At(0), (Point{30, -10}));
  EXPECT_EQ(r.Base(0), 1);
  EXPECT_EQ(r.At(1), (Point{40, -10}));
  EXPECT_EQ(r.Base(1), 2);
}

// The start is (20 - 40) / 2 = -10 and the characters follow at 0, 10 and 20. Those lying outside
// the base's 0 to 20 still attach to it, as there is no other.
TEST(TextFieldRuby, DistributeOverAShorterBaseCentres) {
  RubyField r(u"あ");
  r.Ruby(0, 0, 1, rubyflag::Distribute, u"かきくけ");
  r.f.Layout();
  for (u32 i = 0; i < 4; ++i) {
    EXPECT_EQ(r.At(i).x, -10 + 10 * static_cast<i32>(i));
    EXPECT_EQ(r.Base(i), 0);
  }
}

// End placement over 60 pixels of base puts the ruby at 60 - 10 = 50, which is 10 into the third
// character. That character sits at x 0, y 20 after the wrap, so the ruby lands at 10, 20 - 10.
TEST(TextFieldRuby, FollowsItsBaseOntoTheNextLine) {
  RubyField r(u"あいう", 50);  // wraps before う
  r.Ruby(0, 0, 3, rubyflag::End, u"か");
  r.f.Layout();
  EXPECT_EQ(r.Base(0), 2);
  EXPECT_EQ(r.At(0), (Point{10, 10}));  // 10 into う, over the second line
}

TEST(TextFieldRuby, ColumnAtTheLineEndStartsOnTheNextLine) {
  RubyField r(u"AB\nCDE");
  r.Ruby(0, 2, 1, rubyflag::Start | rubyflag::BaseColour, u"か");
  r.Ruby(5, 0, 1, 0, u"き");  // no such line: no base
  r.f.Layout();
  // The line break takes an index too: A 0, B 1, break 2, C 3, D 4, E 5. Narrow characters are 10
  // wide, which puts E at x 20.
  EXPECT_EQ(r.Base(0), 5);  // column 2 of the next line
  EXPECT_EQ(r.At(0), (Point{20, 10}));
  EXPECT_EQ(r.f.RubyAt(0)->Style().colour, 0x0000FFu);  // the base's colour
  EXPECT_EQ(r.f.RubyAt(1)->base, nullptr);
  RubyOfBaseIterator it(&r.f, r.f.CharAt(5));
  EXPECT_EQ(it.Next(), r.f.RubyAt(0));
  EXPECT_EQ(it.Next(), nullptr);
}

TEST(TextFieldRuby, RefusalsAndClearing) {
  RubyField r(u"あ");
  EXPECT_EQ(r.f.AddRuby(nullptr), hr::InvalidArg);
  RubySpan s;
  // A default span has no text, which is refused before its face matters.
  EXPECT_EQ(r.f.AddRuby(&s), hr::InvalidArg);
  s.text = u"か";
  s.faceId = 8;  // not registered
  EXPECT_EQ(r.f.AddRuby(&s), hr::Fail);
  r.f.ClearRuby();
  EXPECT_EQ(r.f.RubyGroups().size(), 0u);
  EXPECT_TRUE(r.f.DirtyFlags() & textdirty::Layout);
}

TEST(ValueListIterator, WalksBothWaysAndStopsAtEitherEnd) {
  i32 values[] = {4, 5, 6};
  ValueListIterator<i32> it(values, 3);
  std::vector<i32> forward, backward;
  for (i32* v = it.First(); v; v = it.Next()) forward.push_back(*v);
  for (i32* v = it.Last(); v; v = it.Prev()) backward.push_back(*v);
  EXPECT_EQ(forward, (std::vector<i32>{4, 5, 6}));
  EXPECT_EQ(backward, (std::vector<i32>{6, 5, 4}));
  EXPECT_EQ(it.Prev(), nullptr) << "stays at the front";
  EXPECT_EQ(it.Next(), nullptr) << "the forward walk is over too";
  ValueListIterator<i32> fresh(values, 3);
  EXPECT_EQ(fresh.Next(), &values[0]);
  // Prev straight after the first Next answers the last value instead of stepping back from the
  // first.
  EXPECT_EQ(fresh.Prev(), &values[2]);
  // A null array counts as empty, whatever the count says.
  ValueListIterator<i32> none(nullptr, 5);
  EXPECT_EQ(none.First(), nullptr);
  EXPECT_EQ(none.Last(), nullptr);
}

}  // namespace
