/*
 * Drives a property sheet, a tree of pages beside the page shown, inside a dialog of the headless
 * host. The owner's procedure offers each message to the sheet first; the sheet reports page
 * changes and pointer visits back as user messages, which the owner and the page procedures log
 * into one list, so their order can be checked. Either of them can refuse a change by its answer.
 * Templates have to be registered before a dialog or page is opened from them. The last test
 * compares a filled sheet with a stored picture of the dialog.
 */
#include "Lib/app/ListPropSheet.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ui/DialogGolden.h"
#include "platform/ui/HeadlessHost.h"

namespace {

using namespace plat::ui;

// The message id handed to Create; the owner and the pages tell the sheet's notices from other
// user messages by it.
constexpr int kNotify = 0x8000;

// Items 1142 and 1143 of the owner only mark the places of the tree and of the page. The page
// templates are 281 by 213 units, just the size of 1143 (393 - 112 and 220 - 7).
void RegisterTemplates() {
  DialogTemplate owner;
  owner.resourceId = 170;
  owner.caption = u"環境設定";
  owner.du = {400, 260};
  owner.rows = {
      {1142, CtlKind::Static, u"", {7, 7, 107, 220}, 0},
      {1143, CtlKind::Static, u"", {112, 7, 393, 220}, 0},
      {1, CtlKind::Button, u"OK", {280, 236, 330, 252}, ctl::Default},
      {2, CtlKind::Button, u"キャンセル", {340, 236, 393, 252}, 0},
  };
  RegisterTemplate(owner);
  DialogTemplate blank;
  blank.resourceId = 171;
  blank.du = {281, 213};
  RegisterTemplate(blank);
  DialogTemplate sound;
  sound.resourceId = 138;
  sound.du = {281, 213};
  sound.rows = {{1059, CtlKind::Check, u"音量", {4, 4, 80, 14}, 0}};
  RegisterTemplate(sound);
  DialogTemplate text;
  text.resourceId = 141;
  text.du = {281, 213};
  text.rows = {{1045, CtlKind::Check, u"文字", {4, 4, 80, 14}, 0}};
  RegisterTemplate(text);
}

struct Event {
  std::string who;  // "owner" or "page"
  int code;
  int newId, oldId;
};

class ListPropSheetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterTemplates();
    owner_ = host_.OpenModeless(*FindTemplate(170), [this](Dialog& d, const Msg& m) -> intptr_t {
      intptr_t r = 0;
      // What the sheet handles ends here; its own notices have to pass through to be logged below.
      if (sheet_.HandleMessage(d, m, &r)) return r;
      if (m.kind == MsgKind::User && m.id == kNotify) {
        auto* n = static_cast<ListPropSheetNotice*>(m.ptr);
        events_.push_back({"owner", n->code, n->third, n->fourth});
        // The notice is logged before it is refused, so a refused change still shows in events_.
        if (n->code == sheetnotice::Changing && ownerRefuses_) return 1;
      }
      return 0;
    });
    ASSERT_TRUE(sheet_.Create(owner_, 1142, 1143, 171, kNotify));
  }
  void TearDown() override { host_.OpenDialogs().front()->Destroy(); }

  DialogProc PageProc(const std::string& name) {
    return [this, name](Dialog& d, const Msg& m) -> intptr_t {
      // An entry reads name:initParam:userValue, such as "sound:111:11": the first number comes
      // with the Init message, the second is kept by the page's dialog.
      if (m.kind == MsgKind::Init) inits_.push_back(name + ":" + std::to_string(m.param) + ":" + std::to_string(d.PageData()));
      if (m.kind == MsgKind::Destroy) inits_.push_back(name + ":destroy");
      if (m.kind == MsgKind::User && m.id == kNotify) {
        auto* n = static_cast<ListPropSheetNotice*>(m.ptr);
        events_.push_back({"page", n->code, n->third, n->fourth});
        return pageRefuses_ ? 1 : 0;
      }
      return 0;
    };
  }
  // Page 2 is added before page 1 so that the order of the rows differs from the order of the ids:
  // row 0 is the text page, while the smallest id is the sound page. `p` is reused and then goes
  // out of scope, so the test relies on the sheet keeping its own copy.
  void AddTwoPages() {
    ListPropSheetPage p;
    p.id = 2;
    p.label = u"テキスト";
    p.labelLength = 4;
    p.templateId = 141;
    p.procedure = PageProc("text");
    p.userValue = 22;
    p.initParam = 222;
    ASSERT_TRUE(sheet_.AddPage(&p));
    p.id = 1;
    p.label = u"サウンド";
    p.templateId = 138;
    p.procedure = PageProc("sound");
    p.userValue = 11;
    p.initParam = 111;
    ASSERT_TRUE(sheet_.AddPage(&p));
  }

  // The procedures write to these logs and flags through `this`, also while a page is destroyed.
  // Members are destroyed in reverse order, so they have to stay declared before host_.
  std::vector<Event> events_;
  std::vector<std::string> inits_;
  bool ownerRefuses_ = false, pageRefuses_ = false;
  CListPropSheet sheet_;
  HeadlessHost host_;
  Dialog* owner_ = nullptr;
};

TEST_F(ListPropSheetTest, TheTreeReplacesThePlaceholderAndTheBlankPageShowsFirst) {
  Control* tree = sheet_.GetTree();
  ASSERT_NE(tree, nullptr);
  EXPECT_EQ(tree->Kind(), CtlKind::TreeView);
  EXPECT_EQ(tree->Id(), 1142);
  EXPECT_FALSE(owner_->HasItem(1143));
  ASSERT_NE(sheet_.GetPageWindow(), nullptr);
  EXPECT_EQ(sheet_.GetPageWindow()->ResourceId(), 171);
  EXPECT_EQ(sheet_.GetPageWindow()->Bounds(), DialogUnitsToPixels(Rect{112, 7, 393, 220}, 9));
  EXPECT_EQ(sheet_.GetCurrentPageId(), -1);
}

TEST_F(ListPropSheetTest, SelectingTheSmallestIdShowsItsPageWithItsValues) {
  AddTwoPages();
  // -1 asks for the page with the smallest id, here 1, although page 2 has the first row.
  ASSERT_TRUE(sheet_.SelectPage(-1));
  EXPECT_EQ(sheet_.GetCurrentPageId(), 1);
  EXPECT_EQ(sheet_.GetPageWindow()->ResourceId(), 138);
  EXPECT_EQ(inits_, (std::vector<std::string>{"sound:111:11"}));
  ASSERT_EQ(events_.size(), 2u);
  EXPECT_EQ(events_[0].who, "owner");  // the blank page has no procedure to ask
  EXPECT_EQ(events_[0].code, sheetnotice::Changing);
  EXPECT_EQ(events_[0].newId, 1);
  EXPECT_EQ(events_[0].oldId, -1);
  EXPECT_EQ(events_[1].code, sheetnotice::Changed);
  // Clicking the other row changes the page; the old page hears it first.
  events_.clear();
  owner_->SelectItem(1142, sheet_.GetTree()->Tree().Visible()[0].first);  // rows in the order added
  EXPECT_EQ(sheet_.GetCurrentPageId(), 2);
  ASSERT_EQ(events_.size(), 3u);
  EXPECT_EQ(events_[0].who, "page");
  EXPECT_EQ(events_[1].who, "owner");
  EXPECT_EQ(events_[2].code, sheetnotice::Changed);
  EXPECT_EQ(inits_.back(), "text:222:22");
  // The old page is destroyed before the new one gets its Init, so the two never share the page
  // area.
  EXPECT_EQ(inits_[inits_.size() - 2], "sound:destroy");
}

TEST_F(ListPropSheetTest, APageOrTheOwnerCanRefuseTheChange) {
  AddTwoPages();
  sheet_.SelectPage(1);
  TreePart& tree = sheet_.GetTree()->Tree();
  const TreeItem textItem = tree.Visible()[0].first;
  // One pass lets only the page refuse and the other only the owner, so each is shown to be enough
  // on its own.
  for (bool byPage : {true, false}) {
    pageRefuses_ = byPage;
    ownerRefuses_ = !byPage;
    owner_->SelectItem(1142, textItem);
    EXPECT_EQ(sheet_.GetCurrentPageId(), 1) << byPage;
    EXPECT_EQ(sheet_.GetPageWindow()->ResourceId(), 138);
    // The tree's selection still moves.
    EXPECT_EQ(tree.Selection(), textItem);
    // Puts the selection back on the sound row; otherwise the next pass would select a row that is
    // already selected, and no change would be asked for.
    owner_->SelectItem(1142, tree.Visible()[1].first);
  }
  pageRefuses_ = ownerRefuses_ = false;
  events_.clear();
  ASSERT_TRUE(sheet_.ReloadPage());  // codes 1 and 2 although the id stays
  ASSERT_GE(events_.size(), 2u);
  EXPECT_EQ(events_.front().code, sheetnotice::Changing);
  EXPECT_EQ(events_.back().code, sheetnotice::Changed);
  EXPECT_EQ(sheet_.GetCurrentPageId(), 1);
}

TEST_F(ListPropSheetTest, AddPageRefusesBadPagesAndCutsLabels) {
  ListPropSheetPage p;
  p.templateId = 138;
  struct Case {
    int id, parent;
    bool ok;
  } cases[] = {{0x10000, -1, false}, {5, 9, false}, {5, -1, true}, {5, -1, false}, {6, 5, true}};
  for (const Case& c : cases) {
    p.id = c.id;
    p.parentId = c.parent;
    EXPECT_EQ(sheet_.AddPage(&p), c.ok) << c.id;
  }
  EXPECT_FALSE(sheet_.AddPage(nullptr));
  TreePart& tree = sheet_.GetTree()->Tree();
  auto rows = tree.Visible();
  ASSERT_EQ(rows.size(), 2u);
  // A page added without a label gets one made from its id.
  EXPECT_EQ(tree.Node(rows[0].first)->text, u"item 5");
  EXPECT_EQ(rows[1].second, 1);  // the child under its expanded parent
  const std::u16string longLabel(100, u'あ');
  p.id = 7;
  p.parentId = -1;
  p.label = longLabel.c_str();
  p.labelLength = 100;
  ASSERT_TRUE(sheet_.AddPage(&p));
  ListPropSheetPage info;
  ASSERT_TRUE(sheet_.GetPageInfo(7, &info));
  // Of the 100 characters given, the first 64 are kept.
  EXPECT_EQ(std::u16string(info.label), longLabel.substr(0, 64));
  EXPECT_FALSE(sheet_.GetPageInfo(99, &info));
  EXPECT_FALSE(sheet_.SelectPage(99));
}

// Code 3 reports the pointer entering the tree and code 4 its leaving. The second hover over the
// tree adds nothing, and the move to the OK button ends the visit, so two visits give 3, 4, 3, 4.
TEST_F(ListPropSheetTest, PointerEnteringAndLeavingTheTreeIsReportedOncePerVisit) {
  for (int visit = 0; visit < 2; ++visit) {
    owner_->Hover(1142);
    owner_->Hover(1142);
    owner_->Hover(1);
  }
  std::vector<int> codes;
  for (const Event& e : events_) codes.push_back(e.code);
  EXPECT_EQ(codes, (std::vector<int>{3, 4, 3, 4}));
}

TEST_F(ListPropSheetTest, AFailedPageCreationKeepsTheOldSelection) {
  ListPropSheetPage p;
  p.id = 1;
  p.templateId = 138;
  p.procedure = PageProc("sound");
  ASSERT_TRUE(sheet_.AddPage(&p));
  p.id = 3;
  p.templateId = 9999;  // no such template
  // Adding succeeds all the same: the missing template only matters once the page is to be shown.
  ASSERT_TRUE(sheet_.AddPage(&p));
  sheet_.SelectPage(1);
  TreePart& tree = sheet_.GetTree()->Tree();
  const TreeItem kept = tree.Selection();
  sheet_.SelectPage(3);
  // The old page is already gone when the creation fails, so the tree keeps its row while the
  // sheet has no page window and no current id.
  EXPECT_EQ(tree.Selection(), kept);
  EXPECT_EQ(sheet_.GetCurrentPageId(), -1);
  EXPECT_EQ(sheet_.GetPageWindow(), nullptr);
  // Closing with no page open still succeeds.
  ASSERT_TRUE(sheet_.ClosePage());
}

TEST(ListPropSheetHelpers, ItemRectAndPreviousProcedure) {
  HeadlessHost host;
  RegisterTemplates();
  Dialog* d = host.OpenModeless(*FindTemplate(170), nullptr);
  Point pos;
  Size size;
  ASSERT_TRUE(GetDlgItemClientRect(d, 1, &pos, &size));
  // Button 1 spans {280, 236, 330, 252} in dialog units, and a unit is 1.5 pixels both ways here:
  // 280 and 236 become 420 and 354, the size 50 by 16 becomes 75 by 24.
  EXPECT_EQ(pos, (Point{420, 354}));
  EXPECT_EQ(size, (Size{75, 24}));
  EXPECT_FALSE(GetDlgItemClientRect(d, 77, nullptr, nullptr));
  EXPECT_EQ(CallPrevWindowProc(nullptr, *d, Msg{MsgKind::Timer}), 0);
  EXPECT_EQ(CallPrevWindowProc([](Dialog&, const Msg&) -> intptr_t { return 5; }, *d, Msg{MsgKind::Timer}), 5);
}

// The settings dialog's look: the sheet with two pages, the first shown.
TEST(ListPropSheetGolden, TwoPages) {
  RegisterTemplates();
  // A copy, so the two rows added for the help text do not reach the registered template 170. They
  // go in behind the two placeholders and ahead of the buttons.
  DialogTemplate owner = *FindTemplate(170);
  owner.rows.insert(owner.rows.begin() + 2, {1306, CtlKind::GroupBox, u"説明", {7, 222, 270, 252}, 0});
  owner.rows.insert(owner.rows.begin() + 3, {1307, CtlKind::Static, u"", {12, 232, 265, 250}, 0});
  DialogTemplate sound;
  sound.resourceId = 138;
  sound.du = {281, 190};
  sound.rows = {
      {1300, CtlKind::GroupBox, u"ＢＧＭ", {4, 4, 70, 150}, 0},
      {1059, CtlKind::Check, u"音量(&B)", {10, 16, 66, 26}, ctl::TabStop},
      {1026, CtlKind::TrackBar, u"", {22, 30, 52, 130}, ctl::Vertical | ctl::TabStop},
      {1164, CtlKind::Static, u"50", {10, 134, 62, 144}, ctl::Centre},
      {1160, CtlKind::Check, u"キャラクターの音声再生時に BGM の音量を自動的に下げる", {76, 16, 276, 26}, ctl::TabStop},
      {1068, CtlKind::Static, u"変更時間 :", {76, 34, 120, 44}, 0},
      {1031, CtlKind::TrackBar, u"", {120, 30, 230, 50}, ctl::TabStop},
      {1170, CtlKind::Static, u"5.0 秒", {232, 34, 276, 44}, 0},
      {1180, CtlKind::Combo, u"", {76, 60, 200, 72}, ctl::TabStop},
      {1266, CtlKind::ListView, u"", {76, 80, 276, 150}, ctl::TabStop},
  };
  // Takes the place of the plain 138 registered above, and has to do so before the page is opened.
  RegisterTemplate(sound);
  HeadlessHost host;
  CListPropSheet sheet;
  Dialog* d = host.OpenModeless(owner, [&sheet](Dialog& dlg, const Msg& m) -> intptr_t {
    intptr_t r = 0;
    return sheet.HandleMessage(dlg, m, &r) ? r : 0;
  });
  ASSERT_TRUE(sheet.Create(d, 1142, 1143, 171, kNotify));
  auto soundProc = [](Dialog& p, const Msg& m) -> intptr_t {
    if (m.kind != MsgKind::Init) return 0;
    p.Item(1059).SetChecked(true);
    p.Item(1026).Track().SetRange(0, 255);
    p.Item(1026).Track().SetTicks(43);
    p.Item(1026).Track().SetPos(127);
    p.Item(1031).Track().SetRange(0, 45);
    p.Item(1031).Track().SetTicks(5);
    p.Item(1031).Track().SetPos(45);
    p.Item(1031).Track().SetSelection(0, 20);
    p.Item(1180).Combo().Add(u"キーボード");
    p.Item(1180).Combo().Select(0);
    ListPart& l = p.Item(1266).List();
    l.AddColumn(u"名前", 150);
    l.AddColumn(u"声", 80, 1);
    l.Insert(-1, u"ユイ");
    l.SetCell(0, 1, u"50.2%");
    l.Insert(-1, u"カナタ");
    l.SetCell(1, 1, u"100.0%");
    return 0;
  };
  ListPropSheetPage p;
  p.id = 1;
  p.label = u"サウンド";
  p.labelLength = 4;
  p.templateId = 138;
  p.procedure = soundProc;
  ASSERT_TRUE(sheet.AddPage(&p));
  p.id = 2;
  p.label = u"テキスト";
  p.templateId = 141;
  p.procedure = nullptr;
  ASSERT_TRUE(sheet.AddPage(&p));
  p.id = 3;
  // The parent has to be in the sheet already, so page 2 is added first.
  p.parentId = 2;
  p.label = u"キーボード";
  ASSERT_TRUE(sheet.AddPage(&p));
  ASSERT_TRUE(sheet.SelectPage(-1));
  d->Item(1307).SetText(u"音量を調節します。");
  std::string report;
  EXPECT_TRUE(lwtest::MatchesDialogGolden(*d, "property_sheet", &report)) << report;
  // The dialog's procedure holds a reference to `sheet`, which is destroyed before `host`; closing
  // the dialog here keeps it from outliving the sheet.
  d->Destroy();
}

}  // namespace
