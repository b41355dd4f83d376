// A list view's user layout and editing in place: columns dragged to another
// place and to another width, with the header and the cells following the
// order shown; a cell edited by clicking its selected row and typing, taken
// or cancelled, and an edit the dialog refuses; a list longer than its box
// scrolled by its bar, the wheel and the keys.
#include "platform/ui/ListView.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/base/Keyboard.h"
#include "platform/ui/HeadlessHost.h"
#include "platform/ui/Painter.h"

namespace {

using namespace plat::ui;

constexpr int kList = 100;

// A list of three columns (40, 60, 80 pixels) at (10, 20) with two rows,
// whose procedure records the notices and answers as told.
struct ListDialog {
  std::vector<int> codes;
  std::vector<ListEditNotice> edits;
  std::vector<HeaderNotice> headers;
  intptr_t beginAnswer = 0;
  intptr_t endAnswer = 1;
  Dialog* d = nullptr;

  DialogTemplate Template() const {
    DialogTemplate t;
    t.resourceId = 700;
    t.du = {400, 300};
    t.pixelUnits = true;
    t.rows = {{kList, CtlKind::ListView, u"", {10, 20, 310, 220}, ctl::TabStop | ctl::EditLabels},
              {1, CtlKind::Button, u"OK", {320, 20, 390, 40}, ctl::Default}};
    return t;
  }
  DialogProc Proc() {
    return [this](Dialog& dlg, const Msg& m) -> intptr_t {
      if (m.kind == MsgKind::Init) {
        ListPart& l = dlg.Item(kList).List();
        l.AddColumn(u"a", 40);
        l.AddColumn(u"b", 60);
        l.AddColumn(u"c", 80);
        l.Insert(0, u"r0");
        l.SetCell(0, 1, u"cell01");
        l.Insert(1, u"r1");
      }
      if (m.kind != MsgKind::Notify) return 0;
      codes.push_back(m.code);
      if (m.code == notify::BeginLabelEdit) {
        edits.push_back(*static_cast<ListEditNotice*>(m.ptr));
        return beginAnswer;
      }
      if (m.code == notify::EndLabelEdit) {
        edits.push_back(*static_cast<ListEditNotice*>(m.ptr));
        return endAnswer;
      }
      if (m.code == notify::HeaderEndDrag || m.code == notify::HeaderEndTrack)
        headers.push_back(*static_cast<HeaderNotice*>(m.ptr));
      return 0;
    };
  }
};

class ListViewTest : public ::testing::Test {
 protected:
  void SetUp() override { d_ = host_.OpenModeless(rec_.Template(), rec_.Proc()); }
  ListPart& List() { return d_->Item(kList).List(); }
  HeadlessHost host_;
  ListDialog rec_;
  Dialog* d_ = nullptr;
};

TEST_F(ListViewTest, ColumnsDraggedAndResizedMoveTheHeaderAndTheCells) {
  EXPECT_EQ(List().ColumnOrder(), (std::vector<int>{0, 1, 2}));
  EXPECT_FALSE(List().SetColumnOrder({0, 0, 1}));
  EXPECT_FALSE(List().SetColumnOrder({0, 1}));
  EXPECT_EQ(List().ColumnOrder(), (std::vector<int>{0, 1, 2}));

  // Column 2 dragged to the front: the header and cells follow the order shown.
  ASSERT_TRUE(DragListColumn(*d_, kList, 2, 0));
  EXPECT_EQ(List().ColumnOrder(), (std::vector<int>{2, 0, 1}));
  const Control& list = d_->Item(kList);
  EXPECT_EQ(ListHeaderItemRect(list, 2), (Rect{12, 22, 92, 42}));
  EXPECT_EQ(ListHeaderItemRect(list, 0), (Rect{92, 22, 132, 42}));
  EXPECT_EQ(ListCellRect(list, 1, 1), (Rect{132, 60, 192, 78}));
  EXPECT_EQ(ListHeaderItemAt(list, {100, 30}), 0);
  EXPECT_EQ(ListHeaderItemAt(list, {100, 50}), -1);

  ASSERT_TRUE(ResizeListColumn(*d_, kList, 2, 30));
  EXPECT_EQ(ListHeaderItemRect(list, 0), (Rect{42, 22, 82, 42}));
  ASSERT_TRUE(ResizeListColumn(*d_, kList, 1, -5));
  EXPECT_EQ(List().ColumnWidth(1), 0);

  ASSERT_EQ(rec_.headers.size(), 3u);
  EXPECT_EQ(rec_.headers[0].column, 2);
  EXPECT_EQ(rec_.headers[0].position, 0);
  EXPECT_EQ(rec_.headers[1].width, 30);
  EXPECT_EQ(rec_.headers[2].position, 2);

  // Refused: no such column or place; a new column is shown last.
  EXPECT_FALSE(DragListColumn(*d_, kList, 3, 0));
  EXPECT_FALSE(DragListColumn(*d_, kList, 0, 3));
  EXPECT_FALSE(ResizeListColumn(*d_, kList, 5, 10));
  List().AddColumn(u"d", 10);
  EXPECT_EQ(List().ColumnOrder(), (std::vector<int>{2, 0, 1, 3}));
}

TEST_F(ListViewTest, ASecondClickOnTheSelectedRowEditsTheCellByTyping) {
  host_.Cell(kList, 0, 1).Cell(kList, 0, 1);
  host_.RunScript();
  Control* edit = ListEditControl(*d_);
  ASSERT_NE(edit, nullptr);
  EXPECT_EQ(edit->Text(), u"cell01");
  EXPECT_EQ(edit->Bounds(), ListCellRect(d_->Item(kList), 0, 1));
  EXPECT_EQ(d_->Focus(), edit);
  ASSERT_EQ(rec_.edits.size(), 1u);
  EXPECT_EQ(rec_.edits[0].edit, edit);

  host_.Key(plat::vk::kBack).Char(u'9').Key(plat::vk::kReturn);
  host_.RunScript();
  EXPECT_EQ(List().Cell(0, 1), u"cell09");
  EXPECT_EQ(ListEditControl(*d_), nullptr);
  EXPECT_EQ(d_->Focus(), &d_->Item(kList));
  ASSERT_EQ(rec_.edits.size(), 2u);
  EXPECT_EQ(rec_.edits[1].text, u"cell09");
  EXPECT_FALSE(rec_.edits[1].cancelled);
}

TEST_F(ListViewTest, AnEditEndsCancelledRefusedOrWithItsTextLeftOut) {
  struct Case {
    const char* name;
    intptr_t beginAnswer, endAnswer;
    bool escape;
    bool edited;
    const char16_t* cell;
  };
  const Case cases[] = {
      {"Esc", 0, 1, true, true, u"cell01"},
      {"the procedure leaves the text out", 0, 0, false, true, u"cell01"},
      {"the procedure refuses the edit", 1, 1, false, false, u"cell01"},
      {"taken", 0, 1, false, true, u"cell01!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    List().SetCell(0, 1, u"cell01");
    rec_.beginAnswer = c.beginAnswer;
    rec_.endAnswer = c.endAnswer;
    EXPECT_EQ(BeginListCellEdit(*d_, kList, 0, 1), c.edited);
    EXPECT_EQ(ListEditControl(*d_) != nullptr, c.edited);
    d_->Char(u'!');
    if (c.escape) d_->Key(plat::vk::kEscape);
    else EndListCellEdit(*d_, false);
    EXPECT_EQ(ListEditControl(*d_), nullptr);
    EXPECT_EQ(List().Cell(0, 1), c.cell);
  }
  // A click elsewhere ends an edit with its text, as the focus leaves it.
  rec_.beginAnswer = 0;
  rec_.endAnswer = 1;
  ASSERT_TRUE(BeginListCellEdit(*d_, kList, 1, 2));
  d_->Char(u'x');
  d_->Click(1);
  EXPECT_EQ(ListEditControl(*d_), nullptr);
  EXPECT_EQ(List().Cell(1, 2), u"x");
  EXPECT_FALSE(BeginListCellEdit(*d_, kList, 2, 0));
  EXPECT_FALSE(BeginListCellEdit(*d_, kList, 0, 3));
}

// Thirty rows in a box that shows nine (200 pixels: a 20-pixel header and
// rows of 18 inside a 2-pixel frame): the bar shows, the wheel, the bar's
// arrows and track and the keys scroll by whole rows and stop at both ends,
// a cell scrolled out of view has no place, and a selection the keys move
// stays in view.
TEST_F(ListViewTest, ALongListScrollsByItsBarTheWheelAndTheKeys) {
  Control& list = d_->Item(kList);
  EXPECT_FALSE(ListHasScrollBar(list));
  for (int r = 2; r < 30; ++r) List().Insert(r, u"row");
  ASSERT_EQ(ListVisibleRows(list), 9);
  ASSERT_TRUE(ListHasScrollBar(list));
  EXPECT_EQ(ListLastTop(list), 21);
  const Rect bar = ListScrollBarRect(list);
  EXPECT_EQ(bar, (Rect{292, 22, 308, 218}));

  struct Step {
    const char* name;
    int wheel;           // notches (positive: up the list), or 0
    Point press;         // a press on the bar (client), used when wheel is 0
    int top;             // the first row shown after it
  } steps[] = {
      {"the wheel towards the user", -1, {}, 3},
      {"the down arrow", 0, {300, 210}, 4},
      {"the track under the thumb", 0, {300, 200}, 12},
      {"the wheel further than the end", -9, {}, 21},
      {"the down arrow at the end", 0, {300, 210}, 21},
      {"the up arrow", 0, {300, 25}, 20},
      {"the track above the thumb", 0, {300, 45}, 12},
      {"the wheel away from the user, past the start", 9, {}, 0},
  };
  for (const Step& st : steps) {
    SCOPED_TRACE(st.name);
    if (st.wheel != 0) WheelList(*d_, kList, st.wheel * 120);
    else EXPECT_TRUE(PressListScrollBar(*d_, kList, st.press));
    EXPECT_EQ(List().Top(), st.top);
  }
  EXPECT_FALSE(PressListScrollBar(*d_, kList, {200, 100}));  // on the rows, not the bar

  // Row 10 is below the ninth row shown: no place until scrolled to.
  EXPECT_EQ(ListCellRect(list, 10, 0), Rect{});
  EXPECT_EQ(ListCellRect(list, 8, 0).top, 20 + 2 + 20 + 8 * 18);
  ASSERT_TRUE(ScrollListTo(list, 5));
  EXPECT_EQ(ListCellRect(list, 10, 0).top, 20 + 2 + 20 + 5 * 18);
  EXPECT_EQ(ListCellRect(list, 4, 0), Rect{});

  // The keys move the selection and keep it in view.
  ScrollListTo(list, 0);
  d_->SetFocus(&list);
  d_->SelectItem(kList, 8);
  d_->Key(plat::vk::kDown);
  EXPECT_EQ(List().Selection(), 9);
  EXPECT_EQ(List().Top(), 1);
  d_->Key(plat::vk::kEnd);
  EXPECT_EQ(List().Selection(), 29);
  EXPECT_EQ(List().Top(), 21);
  d_->Key(plat::vk::kPrior);
  EXPECT_EQ(List().Selection(), 21);
  EXPECT_EQ(List().Top(), 21);
  d_->Key(plat::vk::kHome);
  EXPECT_EQ(List().Top(), 0);

  // An edit of a row out of view scrolls it into view first.
  ASSERT_TRUE(BeginListCellEdit(*d_, kList, 25, 0));
  EXPECT_EQ(List().Top(), 17);
  EndListCellEdit(*d_, true);

  // Emptied, it starts again from its first row.
  ScrollListTo(list, 10);
  List().Clear();
  EXPECT_EQ(List().Top(), 0);
}

}  // namespace

// A cell's text as wide as the cell less its grid line shows whole, however
// it is aligned: no glyph ("%" inks to the end of its advance) goes under
// the line. Each cell's ink is counted against the same text in a column
// with room to spare.
TEST(ListViewPaint, ATextThatFitsBesideTheGridLineShowsWhole) {
  const std::u16string text = u"100.0%";
  for (const int align : {0, 1, 2}) {
    SCOPED_TRACE(align);
    HeadlessHost host;
    Painter painter;
    Dialog* d = host.OpenModeless(ListDialog{}.Template(), [&](Dialog& dlg, const Msg& m) -> intptr_t {
      if (m.kind != MsgKind::Init) return 0;
      const i32 w = painter.TextWidth(text, dlg.FontPoints(), dlg.FontFace());
      ListPart& l = dlg.Item(kList).List();
      l.AddColumn(u"room", w + 20);
      l.AddColumn(u"fit", w + 1, align);
      l.Insert(0, text);
      l.SetCell(0, 1, text);
      return 0;
    });
    ASSERT_NE(d, nullptr);
    const plat::gfx::Image shown = painter.PaintWindow(*d);
    // The ink of a cell: its pixels that are not the white of the cell,
    // leaving out its grid lines (the last column and the last row).
    const auto ink = [&](int sub) {
      const Rect r = ListCellRect(d->Item(kList), 0, sub);
      u32 n = 0;
      for (i32 y = r.top; y < r.bottom - 1; ++y)
        for (i32 x = r.left; x < r.right - 1; ++x)
          n += shown.At(static_cast<u32>(Painter::kBorder + x), static_cast<u32>(Painter::kBorder + Painter::kTitleHeight + y)) !=
               0xFFFFFFFFu;
      return n;
    };
    EXPECT_GT(ink(0), 0u);
    EXPECT_EQ(ink(1), ink(0));
  }
}
