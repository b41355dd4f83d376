// The debug windows on the headless host: creation and its refusals, the
// rows with their empty last row, limit and released values, a cell edited
// by scripted clicks and typing, the owner message, showing and closing, the
// header tooltips following a dragged column, the log window's pages, and
// the settings file: written byte for byte, read back into a new window,
// refused with "error" when broken, and not written without a name.
#include "Common/DebugControl/DebugWindow.h"

#include <gtest/gtest.h>

#include <functional>

#include "Common/SaveControl/SystemFile.h"
#include "Common/TraceCapture.h"
#include "Common/Utilitys/WinUtil.h"
#include "lwfixture/lib/DebugWindowIniWriter.h"
#include "lwfixture/lib/TempDir.h"
#include "platform/base/Keyboard.h"
#include "platform/posix/FileSystem.h"
#include "platform/ui/HeadlessHost.h"
#include "platform/ui/ListView.h"

namespace {

using namespace plat::ui;

constexpr u32 kOwnerMessage = 0x8123;

// Keeps posted and sent messages apart, since the window posts on showing and on its timer but
// sends on activation. It starts without the focus, which holds the timer's posts back until a
// test sets it.
struct RecordingOwner : IDebugWindowOwner {
  std::vector<u32> posted, sent;
  bool focus = false;
  int focusTaken = 0;
  void PostOwnerMessage(u32 m) override { posted.push_back(m); }
  void SendOwnerMessage(u32 m) override { sent.push_back(m); }
  bool HasKeyboardFocus() const override { return focus; }
  void TakeFocus() override { ++focusTaken; }
};

// A list window that records what its window side is asked.
struct RecordingListWindow : CDbgWndBase {
  std::vector<intptr_t> released;
  std::vector<std::pair<int, int>> begun;
  std::vector<std::u16string> ended;
  // The window has to go here, while this class is still whole: in the base destructor a virtual
  // call no longer reaches OnReleaseRowData below, and the released list would already be gone.
  ~RecordingListWindow() override { DestroyWindowAndClass(); }
  void OnReleaseRowData(intptr_t v) override { released.push_back(v); }
  // Notes the cell and leaves the decision to the base class, so the recording does not change
  // which cells can be edited.
  bool OnBeginEdit(int row, int column, Control* edit) override {
    begun.push_back({row, column});
    return CDbgWndBase::OnBeginEdit(row, column, edit);
  }
  bool OnEndEdit(int row, int column, const std::u16string& text) override {
    ended.push_back(text);
    return CDbgWndBase::OnEndEdit(row, column, text);
  }
};

class DebugWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetCurrentHost(&host_);
    SetSystemFileFolder(dir_.Path());
  }
  // Windows made in a test body are destroyed before this runs, so they still find their host
  // while they close.
  void TearDown() override {
    SetSystemFileFolder(u"");
    SetCurrentHost(nullptr);
  }
  DebugWindowCreateParams Params(std::u16string className = u"VarWatch") {
    DebugWindowCreateParams p;
    p.owner = &owner_;
    p.width = 400;
    p.height = 300;
    p.className = std::move(className);
    // The widths add up to 280. Only the first column has a tooltip text of its own; the second
    // shows its title instead, as the tooltip test expects.
    p.columns = {{u"名前", 100, 0, u"変数の名前"}, {u"値", 60, 1, u""}, {u"メモ", 120, 0, u""}};
    p.ownerMessage = kOwnerMessage;
    p.timerPeriod = 100;
    return p;
  }
  // Goes by the list's own count, so the result ends with the empty last row.
  static std::vector<std::u16string> Column(Control* list, int column) {
    std::vector<std::u16string> out;
    for (int r = 0; r < list->List().Count(); ++r) out.push_back(list->List().Cell(r, column));
    return out;
  }
  lwfix::TempDir dir_;
  HeadlessHost host_;
  RecordingOwner owner_;
};

TEST_F(DebugWindowTest, CreationIsRefusedWithoutAnOwnerANameOrAFreeClass) {
  RecordingListWindow w;
  DebugWindowCreateParams noOwner = Params();
  noOwner.owner = nullptr;
  EXPECT_EQ(w.Create(noOwner), hr::InvalidArg);
  EXPECT_EQ(w.Create(Params(u"")), hr::InvalidArg);
  ASSERT_EQ(w.Create(Params()), hr::Ok);
  RecordingListWindow twin;
  // Win32 error 1410 says that the class already exists: w still holds VarWatch. The refused twin
  // stays usable and is created further down, once the name is free.
  EXPECT_EQ(twin.Create(Params()), hr::FromWin32(1410));
  {
    SetCurrentHost(nullptr);
    RecordingListWindow hostless;
    EXPECT_EQ(hostless.Create(Params(u"Other")), hr::Fail);
    // Put back inside the block, so the host is there again when hostless is destroyed.
    SetCurrentHost(&host_);
  }
  EXPECT_EQ(w.Unimplemented(), hr::NotImpl);
  // The window is made hidden, titled with its class, with one empty row.
  Dialog* d = w.GetWindow();
  ASSERT_NE(d, nullptr);
  EXPECT_FALSE(w.IsVisible());
  EXPECT_EQ(d->Caption(), u"VarWatch");
  EXPECT_EQ(d->ClientSize().cx, 400);
  // The list counts the empty row and GetRowCount does not, so the two differ by one throughout.
  EXPECT_EQ(w.GetList()->List().Count(), 1);
  EXPECT_EQ(w.GetRowCount(), 0);
  // Destroyed, the class is free again; a negative width fits the columns.
  w.Destroy();
  EXPECT_EQ(w.GetWindow(), nullptr);
  DebugWindowCreateParams fit = Params();
  fit.width = -1;
  ASSERT_EQ(twin.Create(fit), hr::Ok);
  // The columns' 280 plus 16, 4 and 17 gives 317.
  EXPECT_EQ(twin.GetWindow()->ClientSize().cx, 100 + 60 + 120 + 4 * 4 + 2 * 2 + 17);
}

TEST_F(DebugWindowTest, RowsKeepTheEmptyLastRowAndTheLimitAndReleaseTheirValues) {
  RecordingListWindow w;
  ASSERT_EQ(w.Create(Params()), hr::Ok);
  for (int i = 0; i < 600; ++i) {
    // A place of -1 appends just above the empty row. The returned index has to be used for the
    // cell, because once the limit is reached each new row lands at 511 and no longer at i.
    const int row = w.InsertRow(-1, 1000 + i);
    ASSERT_TRUE(w.SetCellText(row, 0, u"row %d", i));
  }
  // Each insert into a list holding more than 512 rows first drops its first row.
  Control* list = w.GetList();
  EXPECT_EQ(w.GetRowCount(), 512);
  EXPECT_EQ(list->List().Count(), 513);
  EXPECT_EQ(list->List().Cell(0, 0), u"row 88");
  EXPECT_EQ(list->List().Cell(511, 0), u"row 599");
  EXPECT_EQ(list->List().Cell(512, 0), u"");
  // The first 512 inserts fill the list to 513 rows with the empty one. The other 88 each drop the
  // oldest row, which releases the values 1000 to 1087 in that order.
  ASSERT_EQ(w.released.size(), 88u);
  EXPECT_EQ(w.released.front(), 1000);
  EXPECT_EQ(w.released.back(), 1087);

  // A place inside the list, and one past the empty row, which stays last.
  w.ClearRows();
  // The 88 dropped earlier and the 512 cleared now; the empty row has no value to release.
  EXPECT_EQ(w.released.size(), 600u);
  EXPECT_EQ(list->List().Count(), 1);
  w.released.clear();
  // Only the empty row is there, so place 5 is pulled back to 0. The next insert at 0 pushes this
  // row down and the one at 1 pushes it again, which leaves the values 2, 3, 1.
  EXPECT_EQ(w.InsertRow(5, 1), 0);
  EXPECT_EQ(w.InsertRow(0, 2), 0);
  EXPECT_EQ(w.InsertRow(1, 3), 1);
  EXPECT_EQ(w.GetRowValue(0), 2);
  EXPECT_EQ(w.GetRowValue(1), 3);
  EXPECT_EQ(w.GetRowValue(2), 1);
  // Replaces the value 1 without releasing it: the list checked below holds only the 3 of the
  // deleted row. Whoever overwrites a value must look after the old one.
  ASSERT_TRUE(w.SetRowValue(2, 9));
  EXPECT_FALSE(w.SetRowValue(3, 9));  // the empty row keeps no value
  EXPECT_FALSE(w.DeleteRow(3));
  ASSERT_TRUE(w.DeleteRow(1));
  EXPECT_EQ(w.released, (std::vector<intptr_t>{3}));
  EXPECT_EQ(w.GetRowCount(), 2);

  // Cell texts: formatted, cut at 2047 characters, not on the empty row or past the columns.
  EXPECT_TRUE(w.SetCellText(0, 1, u"%s=%08x", u"flag", 0x2A));
  EXPECT_EQ(list->List().Cell(0, 1), u"flag=0000002a");
  // Writing the text a cell already has still counts as success.
  EXPECT_TRUE(w.SetCellText(0, 1, u"%s=%08x", u"flag", 0x2A));
  // A text that is cut also returns true, so the caller is not told of the loss.
  EXPECT_TRUE(w.SetCellText(1, 2, u"%s", std::u16string(3000, u'x').c_str()));
  EXPECT_EQ(list->List().Cell(1, 2).size(), 2047u);
  // With two rows left, row 2 is the empty one; in the next line column 3 is one past the last.
  EXPECT_FALSE(w.SetCellText(2, 0, u"x"));
  EXPECT_FALSE(w.SetCellText(0, 3, u"x"));

  // Destroying the list hands every remaining value back.
  w.released.clear();
  w.Destroy();
  // Released from the top row down: 2 from row 0, then the 9 set above.
  EXPECT_EQ(w.released, (std::vector<intptr_t>{2, 9}));
}

TEST_F(DebugWindowTest, ACellIsEditedByScriptedClicksAndTypingWhereItMayBe) {
  RecordingListWindow w;
  ASSERT_EQ(w.Create(Params()), hr::Ok);
  w.Show(dbgwnd::kShowNormal);
  const int row = w.InsertRow();
  w.SetCellText(row, 0, u"score");
  w.SetCellText(row, 1, u"%d", 10);
  // The value column: selected by the first click, edited from the second.
  host_.Cell(dbgwnd::kListId, 0, 1).Cell(dbgwnd::kListId, 0, 1).Key(plat::vk::kBack).Char(u'2').Key(plat::vk::kReturn);
  // The edit opens on "10"; backspace leaves "1", the typed 2 makes "12", and Return stores it.
  host_.RunScript();
  EXPECT_EQ(w.GetList()->List().Cell(0, 1), u"12");
  // One entry for two clicks: the first only selects and does not reach OnBeginEdit.
  EXPECT_EQ(w.begun, (std::vector<std::pair<int, int>>{{0, 1}}));
  EXPECT_EQ(w.ended, (std::vector<std::u16string>{u"12"}));
  // The first column and the empty row are not edited.
  host_.Cell(dbgwnd::kListId, 0, 0).Cell(dbgwnd::kListId, 1, 2).Cell(dbgwnd::kListId, 1, 2);
  host_.RunScript();
  EXPECT_EQ(ListEditControl(*w.GetWindow()), nullptr);
  // The count has not moved, so these cells are turned down before OnBeginEdit is asked.
  EXPECT_EQ(w.begun.size(), 1u);
  // Esc leaves the cell as it was.
  host_.Cell(dbgwnd::kListId, 0, 2).Cell(dbgwnd::kListId, 0, 2).Char(u'z').Key(plat::vk::kEscape);
  host_.RunScript();
  EXPECT_EQ(w.GetList()->List().Cell(0, 2), u"");
  // Esc drops the typed z without calling OnEndEdit, so a subclass hears only of edits that are
  // accepted.
  EXPECT_EQ(w.ended.size(), 1u);
}

TEST_F(DebugWindowTest, TheOwnerHearsOfShowingActivationAndTheTimer) {
  RecordingListWindow w;
  ASSERT_EQ(w.Create(Params()), hr::Ok);
  // Leaves out whatever creation posted, so the next check sees the message from Toggle alone.
  owner_.posted.clear();
  w.Toggle();
  EXPECT_TRUE(w.IsVisible());
  EXPECT_EQ(owner_.posted, (std::vector<u32>{kOwnerMessage}));
  w.GetWindow()->Activate(true);
  EXPECT_EQ(owner_.sent.back(), kOwnerMessage);
  // Timer 1 posts while the owner has the keys.
  owner_.posted.clear();
  // One full timerPeriod from Params passes, but the owner lacks the focus, so the tick posts
  // nothing.
  host_.Advance(100);
  EXPECT_TRUE(owner_.posted.empty());
  owner_.focus = true;
  host_.Advance(100);
  EXPECT_EQ(owner_.posted, (std::vector<u32>{kOwnerMessage}));
  // Hiding saves first; closing saves, hides and gives the owner the focus.
  lwtest::TraceCapture trace;
  EXPECT_TRUE(w.Show(dbgwnd::kHide));
  // No settings were loaded here, so there is no file name and nothing reaches the disk. The trace
  // line counts attempts to save.
  EXPECT_EQ(trace.Count(kTraceInfo, u"debug window ini save."), 1u);
  w.Toggle();
  host_.Close();
  host_.RunScript();
  EXPECT_FALSE(w.IsVisible());
  // Closing only hides: the dialog stays open in the host and can be shown again.
  EXPECT_TRUE(host_.IsOpen(w.GetWindow()));
  EXPECT_EQ(owner_.focusTaken, 1);
  // Closing both saves and hides, yet adds just one save to the count.
  EXPECT_EQ(trace.Count(u"debug window ini save."), 2u);
  // This message asks for a save without hiding or closing the window.
  w.GetWindow()->Send(Msg{MsgKind::User, dbgwnd::kSaveSettingsMessage});
  EXPECT_EQ(trace.Count(u"debug window ini save."), 3u);
  // No owner message: nothing is posted or sent, and no timer runs.
  RecordingListWindow quiet;
  // Needs a class name of its own, as w still holds VarWatch.
  DebugWindowCreateParams p = Params(u"Quiet");
  p.ownerMessage = dbgwnd::kNoOwnerMessage;
  ASSERT_EQ(quiet.Create(p), hr::Ok);
  owner_.posted.clear();
  quiet.Show(dbgwnd::kShow);
  EXPECT_TRUE(owner_.posted.empty());
  EXPECT_FALSE(quiet.GetWindow()->HasTimer(dbgwnd::kTimerId));
}

TEST_F(DebugWindowTest, HeaderTooltipsFollowADraggedOrResizedColumnAtTheNextTurn) {
  RecordingListWindow w;
  ASSERT_EQ(w.Create(Params()), hr::Ok);
  const TooltipWindow* tips = w.GetTooltips();
  ASSERT_NE(tips, nullptr);
  ASSERT_EQ(tips->tools.size(), 3u);
  EXPECT_EQ(tips->tools[0].text, u"変数の名前");
  // This column's tooltip text is empty in Params, so its title stands in.
  EXPECT_EQ(tips->tools[1].text, u"値");
  EXPECT_EQ(tips->tools[2].rect, ListHeaderItemRect(*w.GetList(), 2));
  Dialog& d = *w.GetWindow();
  ASSERT_TRUE(DragListColumn(d, dbgwnd::kListId, 2, 0));
  // The drag alone leaves the tool where it was; the rectangles are brought up to date only when
  // the host next runs its loop.
  EXPECT_NE(tips->tools[2].rect, ListHeaderItemRect(*w.GetList(), 2));
  host_.Pump();
  // Tools are kept by column index, not by place on screen, so tool 2 now lies leftmost.
  for (int c = 0; c < 3; ++c) EXPECT_EQ(tips->tools[c].rect, ListHeaderItemRect(*w.GetList(), c));
  // Column 2 is in front after the drag, so narrowing it from 120 to 10 moves column 0 left by
  // 110. That is why the check looks at tool 0.
  ASSERT_TRUE(ResizeListColumn(d, dbgwnd::kListId, 2, 10));
  host_.Advance(0);
  EXPECT_EQ(tips->tools[0].rect, ListHeaderItemRect(*w.GetList(), 0));
}

TEST_F(DebugWindowTest, TheLogWindowWritesToOnePageAndShowsAnother) {
  CDebugMultiPageLogWindow w;
  ASSERT_EQ(w.Create(Params(u"Log")), hr::Ok);
  EXPECT_EQ(w.InsertRow(), -1);  // no page yet
  ASSERT_EQ(w.AddPage(u"script"), hr::Ok);
  ASSERT_EQ(w.AddPage(u"audio"), hr::Ok);
  // Adding a name again succeeds and makes no second page; the count stays at two.
  ASSERT_EQ(w.AddPage(u"script"), hr::Ok);
  EXPECT_EQ(w.Pages().size(), 2u);
  // The first page added becomes both the shown page and the write page, and later ones change
  // neither.
  EXPECT_EQ(w.ShownPage(), u"script");
  EXPECT_EQ(w.WritePage(), u"script");
  EXPECT_EQ(w.SetWritePage(nullptr), hr::InvalidArg);
  // The HRESULT form of Win32 error 1168, element not found.
  EXPECT_EQ(w.SetWritePage(u"video"), static_cast<HRESULT>(0x80070490u));
  EXPECT_EQ(w.AddPage(nullptr), hr::InvalidArg);

  w.SetCellText(w.InsertRow(), 0, u"line %d", 1);
  // Moves only the writing: the next rows go to audio while script stays the page on view, as the
  // visibility checks below show.
  ASSERT_EQ(w.SetWritePage(u"audio"), hr::Ok);
  w.SetCellText(w.InsertRow(), 0, u"bgm on");
  w.SetCellText(w.InsertRow(), 0, u"se 3");
  EXPECT_EQ(Column(w.PageList(u"script"), 0), (std::vector<std::u16string>{u"line 1", u""}));
  EXPECT_EQ(Column(w.PageList(u"audio"), 0), (std::vector<std::u16string>{u"bgm on", u"se 3", u""}));
  EXPECT_EQ(w.PageList(u"audio")->List().Columns().size(), 3u);

  // The page list is sorted; a choice in it shows that page alone.
  Control& names = w.GetWindow()->Item(dbgwnd::kPageListId);
  EXPECT_EQ(names.Combo().ItemText(0), u"audio");
  // Sorting puts audio at 0 and script at 1, so the selection marks the shown page and not the
  // order of adding.
  EXPECT_EQ(names.Combo().Selection(), 1);
  EXPECT_TRUE(w.PageList(u"script")->Visible());
  EXPECT_FALSE(w.PageList(u"audio")->Visible());
  host_.Select(dbgwnd::kPageListId, 0);
  host_.RunScript();
  EXPECT_EQ(w.ShownPage(), u"audio");
  EXPECT_TRUE(w.PageList(u"audio")->Visible());
  EXPECT_FALSE(w.PageList(u"script")->Visible());
  EXPECT_EQ(w.ShowPage(u"video"), static_cast<HRESULT>(0x80070490u));
  EXPECT_EQ(w.ShownPage(), u"audio");
}

// ---- the settings file ------------------------------------------------------------

class DebugWindowSettings : public DebugWindowTest {
 protected:
  // A window as a developer leaves it: moved and resized, a column dragged
  // to the front, another narrowed.
  static void Rearrange(RecordingListWindow& w) {
    Dialog& d = *w.GetWindow();
    // Left, top, right and bottom: a window 500 wide and 320 high, the numbers Rearranged expects
    // in the file.
    d.SetWindowRect({30, 40, 530, 360});
    d.Send(Msg{MsgKind::Size});
    ASSERT_TRUE(DragListColumn(d, dbgwnd::kListId, 2, 0));
    ASSERT_TRUE(ResizeListColumn(d, dbgwnd::kListId, 1, 45));
  }
  // Must match Rearrange. Widths go by column index, so the 45 belongs to column 1 although it is
  // shown last; the order lists column indexes from left to right.
  static lwfix::DebugWindowIniParams Rearranged() { return {30, 40, 500, 320, {100, 45, 120}, {2, 0, 1}}; }
  static void ExpectDefaults(RecordingListWindow& w) {
    EXPECT_EQ(w.GetList()->List().ColumnOrder(), (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(w.GetList()->List().ColumnWidth(1), 60);
    EXPECT_EQ(w.GetWindow()->ClientSize().cx, 400);
  }
  std::u16string IniPath() const { return dir_.Path() + u"dbw-VarWatch.ini"; }
};

TEST_F(DebugWindowSettings, ALayoutIsWrittenByteForByteAndComesBackInANewWindow) {
  {
    RecordingListWindow w;
    ASSERT_EQ(w.Create(Params()), hr::Ok);
    lwtest::TraceCapture trace;
    // This failing call is needed: without the name it remembers, the save on hiding would write
    // nothing.
    EXPECT_TRUE(Failed(w.LoadSettings()));  // no file yet: the name is remembered, the layout stays
    EXPECT_EQ(w.IniFileName(), IniPath());
    ExpectDefaults(w);
    Rearrange(w);
    w.Show(dbgwnd::kShow);
    ASSERT_TRUE(w.Show(dbgwnd::kHide));
    EXPECT_EQ(lwfix::ReadWholeFile(IniPath()), lwfix::DebugWindowIniImage::Of(Rearranged()).Bytes());
    w.Destroy();
  }
  RecordingListWindow again;
  ASSERT_EQ(again.Create(Params()), hr::Ok);
  // Creating a window does not read the file; the layout comes back only through LoadSettings.
  ExpectDefaults(again);
  ASSERT_EQ(again.LoadSettings(), hr::Ok);
  Control* list = again.GetList();
  EXPECT_EQ(again.GetWindow()->WindowRect(), (Rect{30, 40, 530, 360}));
  EXPECT_EQ(list->Bounds(), (Rect{0, 0, 500, 320}));
  EXPECT_EQ(list->List().ColumnOrder(), (std::vector<int>{2, 0, 1}));
  EXPECT_EQ(list->List().ColumnWidth(1), 45);
  for (int c = 0; c < 3; ++c) EXPECT_EQ(again.GetTooltips()->tools[c].rect, ListHeaderItemRect(*list, c));
  // Saved again unchanged, the same bytes.
  ASSERT_EQ(again.SaveSettings(), hr::Ok);
  EXPECT_EQ(lwfix::ReadWholeFile(IniPath()), lwfix::DebugWindowIniImage::Of(Rearranged()).Bytes());
}

TEST_F(DebugWindowSettings, ABrokenFileLeavesTheDefaults) {
  using Image = lwfix::DebugWindowIniImage;
  struct Case {
    const char* name;
    std::function<void(Image*)> spoil;
  };
  // Magic and column count are followed by Seal, while the CRC case moves left from 30 to 31 and
  // leaves it out. The order becomes {2, 2, 1} and the second width 100000; both lie past the 24
  // bytes the CRC covers and need no Seal.
  const Case cases[] = {
      {"magic", [](Image* im) { im->Image().SetU8(0, 'X'), im->Seal(); }},
      {"column count", [](Image* im) { im->Image().SetU32(Image::kColumnCountOffset, 4), im->Seal(); }},
      {"CRC", [](Image* im) { im->Image().SetU32(4, 31); }},
      {"order not a permutation", [](Image* im) { im->Image().SetU32(im->OrderOffset(1), 2); }},
      {"width 100000", [](Image* im) { im->Image().SetU32(Image::kWidthsOffset + 4, 100000); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Image im = Image::Of(Rearranged());
    c.spoil(&im);
    ASSERT_TRUE(im.Save(IniPath()));
    // Made anew in each round; its destructor frees the class name for the next one.
    RecordingListWindow w;
    ASSERT_EQ(w.Create(Params()), hr::Ok);
    lwtest::TraceCapture trace;
    EXPECT_TRUE(Failed(w.LoadSettings()));
    EXPECT_TRUE(trace.Has(u"error"));
    EXPECT_TRUE(trace.Has(u"ini file load failed. : " + IniPath()));
    ExpectDefaults(w);
    EXPECT_EQ(w.GetWindow()->WindowRect().left, w.GetWindow()->Bounds().left);
    EXPECT_NE(w.GetWindow()->WindowRect().left, 30);
  }
}

TEST_F(DebugWindowSettings, ASaveWithoutALoadWritesNothing) {
  RecordingListWindow w;
  ASSERT_EQ(w.Create(Params()), hr::Ok);
  lwtest::TraceCapture trace;
  EXPECT_TRUE(Failed(w.SaveSettings()));
  EXPECT_EQ(trace.Count(kTraceInfo, u"debug window ini save."), 1u);
  EXPECT_EQ(trace.Count(kTraceInfo, u"no ini file name."), 1u);
  w.Show(dbgwnd::kShow);
  w.Show(dbgwnd::kHide);
  // Hiding tries to save again and meets the same missing name.
  EXPECT_EQ(trace.Count(u"no ini file name."), 2u);
  EXPECT_FALSE(plat::FileExists(IniPath()));
}

TEST_F(DebugWindowSettings, TheLogWindowKeepsThePageShown) {
  CDebugMultiPageLogWindow w;
  ASSERT_EQ(w.Create(Params()), hr::Ok);
  ASSERT_EQ(w.AddPage(u"b"), hr::Ok);
  ASSERT_EQ(w.AddPage(u"a"), hr::Ok);
  EXPECT_TRUE(Failed(w.LoadSettings()));
  ASSERT_EQ(w.ShowPage(u"a"), hr::Ok);
  // Each page has its own list with its own id. Only the list of page a is rearranged, so the
  // order {1, 0, 2} in the file shows that the columns saved are those of the page on view.
  ASSERT_TRUE(DragListColumn(*w.GetWindow(), w.Pages().at(u"a").listId, 1, 0));
  ASSERT_EQ(w.SaveSettings(), hr::Ok);
  // The test never places this window, so its position is read back, while 400 and 300 come from
  // Params.
  const Rect r = w.GetWindow()->WindowRect();
  EXPECT_EQ(lwfix::ReadWholeFile(IniPath()),
            lwfix::DebugWindowIniImage::Of({r.left, r.top, 400, 300, {100, 60, 120}, {1, 0, 2}}).Bytes());
}

}  // namespace
