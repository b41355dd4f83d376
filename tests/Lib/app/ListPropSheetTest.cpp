#include "Lib/app/ListPropSheet.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ui/HeadlessHost.h"

namespace {

using namespace plat::ui;

constexpr int kNotify = 0x8000;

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
      if (sheet_.HandleMessage(d, m, &r)) return r;
      if (m.kind == MsgKind::User && m.id == kNotify) {
        auto* n = static_cast<ListPropSheetNotice*>(m.ptr);
        events_.push_back({"owner", n->code, n->third, n->fourth});
        if (n->code == sheetnotice::Changing && ownerRefuses_) return 1;
      }
      return 0;
    });
    ASSERT_TRUE(sheet_.Create(owner_, 1142, 1143, 171, kNotify));
  }
  void TearDown() override { host_.OpenDialogs().front()->Destroy(); }

  DialogProc PageProc(const std::string& name) {
    return [this, name](Dialog& d, const Msg& m) -> intptr_t {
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
  EXPECT_EQ(inits_[inits_.size() - 2], "sound:destroy");
}

TEST_F(ListPropSheetTest, APageOrTheOwnerCanRefuseTheChange) {
  AddTwoPages();
  sheet_.SelectPage(1);
  TreePart& tree = sheet_.GetTree()->Tree();
  const TreeItem textItem = tree.Visible()[0].first;
  for (bool byPage : {true, false}) {
    pageRefuses_ = byPage;
    ownerRefuses_ = !byPage;
    owner_->SelectItem(1142, textItem);
    EXPECT_EQ(sheet_.GetCurrentPageId(), 1) << byPage;
    EXPECT_EQ(sheet_.GetPageWindow()->ResourceId(), 138);
    // The tree's selection still moves.
    EXPECT_EQ(tree.Selection(), textItem);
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
  EXPECT_EQ(std::u16string(info.label), longLabel.substr(0, 64));
  EXPECT_FALSE(sheet_.GetPageInfo(99, &info));
  EXPECT_FALSE(sheet_.SelectPage(99));
}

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
  ASSERT_TRUE(sheet_.AddPage(&p));
  sheet_.SelectPage(1);
  TreePart& tree = sheet_.GetTree()->Tree();
  const TreeItem kept = tree.Selection();
  sheet_.SelectPage(3);
  EXPECT_EQ(tree.Selection(), kept);
  EXPECT_EQ(sheet_.GetCurrentPageId(), -1);
  EXPECT_EQ(sheet_.GetPageWindow(), nullptr);
  ASSERT_TRUE(sheet_.ClosePage());
}

TEST(ListPropSheetHelpers, ItemRectAndPreviousProcedure) {
  HeadlessHost host;
  RegisterTemplates();
  Dialog* d = host.OpenModeless(*FindTemplate(170), nullptr);
  Point pos;
  Size size;
  ASSERT_TRUE(GetDlgItemClientRect(d, 1, &pos, &size));
  EXPECT_EQ(pos, (Point{420, 354}));
  EXPECT_EQ(size, (Size{75, 24}));
  EXPECT_FALSE(GetDlgItemClientRect(d, 77, nullptr, nullptr));
  EXPECT_EQ(CallPrevWindowProc(nullptr, *d, Msg{MsgKind::Timer}), 0);
  EXPECT_EQ(CallPrevWindowProc([](Dialog&, const Msg&) -> intptr_t { return 5; }, *d, Msg{MsgKind::Timer}), 5);
}

}  // namespace
