/*
 * Drives one form dialog on a headless host with clicks, keys, hover, timers and a child page, and
 * checks both the messages its procedure gets and the state of its controls. The fixture opens the
 * form with a recording procedure and then fills the combo, track bar, list and tree, so Init is
 * already recorded when a test body starts. A last table test checks mnemonic parsing on a bare
 * control without a dialog.
 */
#include "platform/ui/Dialog.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/base/Keyboard.h"
#include "platform/ui/HeadlessHost.h"

namespace {

using namespace plat::ui;

// A small form: two radios in a group, a check, an edit, a combo, a track
// bar, a list, a tree, OK and Cancel.
DialogTemplate Form() {
  DialogTemplate t;
  t.resourceId = 500;
  t.caption = u"form";
  t.du = {200, 160};
  // Row order matters: tab order follows it, and a label's mnemonic goes to the row after it. A
  // group runs from one GroupStart to the next, so radio 21, without the flag, belongs to 20, and
  // the flag on 30 closes that group.
  t.rows = {
      {10, CtlKind::Static, u"名前(&M) :", {4, 4, 40, 12}, 0},
      {11, CtlKind::Edit, u"", {44, 4, 120, 16}, ctl::TabStop | ctl::GroupStart},
      {20, CtlKind::Radio, u"一(&1)", {4, 20, 60, 30}, ctl::GroupStart},
      {21, CtlKind::Radio, u"二(&2)", {64, 20, 120, 30}, 0},
      {30, CtlKind::Check, u"HardwareT&&L(&L)", {4, 34, 120, 44}, ctl::GroupStart},
      {40, CtlKind::Combo, u"", {4, 48, 120, 60}, ctl::GroupStart},
      {50, CtlKind::TrackBar, u"", {4, 64, 120, 76}, 0},
      {60, CtlKind::ListView, u"", {4, 80, 120, 110}, 0},
      {70, CtlKind::TreeView, u"", {124, 4, 196, 110}, 0},
      {1, CtlKind::Button, u"OK", {100, 140, 140, 154}, ctl::Default | ctl::GroupStart},
      {2, CtlKind::Button, u"キャンセル", {150, 140, 196, 154}, 0},
  };
  return t;
}

// Records what the procedure is sent. The procedure captures this object by pointer, so it must
// stay in place and outlive the dialog.
struct Seen {
  std::vector<Msg> msgs;
  TreeNotice lastTree;
  ListNotice lastList;
  bool refuseTree = false;
  DialogProc Proc() {
    return [this](Dialog& d, const Msg& m) -> intptr_t {
      msgs.push_back(m);
      if (m.kind == MsgKind::Notify && m.code == notify::SelChanging) {
        // The recorded message keeps only the pointer, so the notice itself is copied while it is
        // being handled. A return of 1 refuses the change, 0 lets it through.
        lastTree = *static_cast<TreeNotice*>(m.ptr);
        return refuseTree ? 1 : 0;
      }
      if (m.kind == MsgKind::Notify && (m.code == notify::ItemChanged || m.code == notify::Click))
        lastList = *static_cast<ListNotice*>(m.ptr);
      if (m.kind == MsgKind::Command && (m.id == 1 || m.id == 2)) d.End(m.id);
      return 0;
    };
  }
  std::vector<int> Commands() const {
    std::vector<int> out;
    for (const Msg& m : msgs)
      if (m.kind == MsgKind::Command) out.push_back(m.id);
    return out;
  }
};

class DialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dlg_ = host_.OpenModeless(Form(), seen_.Proc(), 77);
    dlg_->Item(40).Combo().Add(u"a", 100);
    dlg_->Item(40).Combo().Add(u"b", 200);
    dlg_->Item(50).Track().SetRange(0, 10);
    dlg_->Item(50).Track().SetPage(3);
    ListPart& l = dlg_->Item(60).List();
    l.AddColumn(u"名前", 100);
    l.Insert(-1, u"r0");
    l.Insert(-1, u"r1");
    TreePart& tr = dlg_->Item(70).Tree();
    root_ = tr.Insert(0, u"root", 1);
    child_ = tr.Insert(root_, u"child", 2);
    // Expanded so that Down can step from the root to the child, which the arrow test relies on.
    tr.Expand(root_);
  }
  Seen seen_;  // outlives the host, which destroys the dialog
  HeadlessHost host_;
  Dialog* dlg_ = nullptr;
  TreeItem root_ = 0, child_ = 0;
};

TEST_F(DialogTest, InitCarriesTheParameterAndMissingIdsGiveTheNullControl) {
  ASSERT_FALSE(seen_.msgs.empty());
  EXPECT_EQ(seen_.msgs[0].kind, MsgKind::Init);
  EXPECT_EQ(seen_.msgs[0].param, 77);
  Control& none = dlg_->Item(9999);
  EXPECT_TRUE(none.IsNull());
  none.SetText(u"x");
  none.SetChecked(true);
  EXPECT_TRUE(none.Text().empty());
  EXPECT_FALSE(none.Checked());
  EXPECT_FALSE(dlg_->Click(9999));
  // Pixels from dialog units: 9-point base units are 6 x 12.
  EXPECT_EQ(dlg_->ClientSize(), (Size{300, 240}));
  // Four horizontal or eight vertical dialog units make one base unit: 100 * 6 / 4 = 150, 140 * 12
  // / 8 = 210 and 154 * 12 / 8 = 231.
  EXPECT_EQ(dlg_->Item(1).Bounds(), (Rect{150, 210, 210, 231}));
}

TEST_F(DialogTest, ClicksToggleChecksAndKeepOneRadioPerGroup) {
  dlg_->Click(30);
  EXPECT_TRUE(dlg_->Item(30).Checked());
  dlg_->Click(30);
  EXPECT_FALSE(dlg_->Item(30).Checked());
  dlg_->Click(20);
  dlg_->Click(21);
  EXPECT_FALSE(dlg_->Item(20).Checked());
  EXPECT_TRUE(dlg_->Item(21).Checked());
  EXPECT_FALSE(dlg_->Item(30).Checked());  // another group
  // Unchecking by a click sends a command too, hence 30 twice; 20 being cleared by its neighbour
  // sends none.
  EXPECT_EQ(seen_.Commands(), (std::vector<int>{30, 30, 20, 21}));
  // Disabled and hidden controls take no clicks.
  dlg_->Item(30).Enable(false);
  EXPECT_FALSE(dlg_->Click(30));
  dlg_->Item(30).Enable(true);
  dlg_->Item(30).Show(false);
  EXPECT_FALSE(dlg_->Click(30));
}

TEST_F(DialogTest, KeyboardNavigation) {
  std::vector<Control*> order = dlg_->TabOrder();
  std::vector<int> ids;
  for (Control* c : order) ids.push_back(c->Id());
  // One stop for the radio group (its first radio while none is checked).
  EXPECT_EQ(ids, (std::vector<int>{11, 20, 30, 40, 50, 60, 70, 1, 2}));
  EXPECT_EQ(dlg_->Focus()->Id(), 11);
  dlg_->Key(plat::vk::kTab);
  EXPECT_EQ(dlg_->Focus()->Id(), 20);
  dlg_->Key(plat::vk::kDown);  // arrows move and check within the group
  EXPECT_TRUE(dlg_->Item(21).Checked());
  EXPECT_EQ(dlg_->Focus()->Id(), 21);
  // The group is one stop wherever the focus is inside it, so Shift+Tab from 21 skips 20.
  dlg_->Key(plat::vk::kTab, mod::Shift);
  EXPECT_EQ(dlg_->Focus()->Id(), 11);
  dlg_->Key(plat::vk::kTab, mod::Shift);  // wraps
  EXPECT_EQ(dlg_->Focus()->Id(), 2);
  // Space presses the focused check; Alt+mnemonic presses or focuses.
  dlg_->SetFocus(30);
  dlg_->Key(plat::vk::kSpace);
  EXPECT_TRUE(dlg_->Item(30).Checked());
  dlg_->Key('L', mod::Alt);
  EXPECT_FALSE(dlg_->Item(30).Checked());
  dlg_->Key('M', mod::Alt);  // a label's mnemonic focuses the control after it
  EXPECT_EQ(dlg_->Focus()->Id(), 11);
  // Typing goes into the focused edit within its limit.
  dlg_->Item(11).SetLimit(3);
  for (char16_t c : std::u16string(u"abcd")) dlg_->Char(c);
  EXPECT_EQ(dlg_->Item(11).Text(), u"abc");
  dlg_->Key(plat::vk::kBack);
  EXPECT_EQ(dlg_->Item(11).Text(), u"ab");
  // Enter presses the default button, Esc sends Cancel.
  dlg_->Key(plat::vk::kReturn);
  EXPECT_TRUE(dlg_->Ended());
  EXPECT_EQ(dlg_->Result(), 1);
  // An ended modeless dialog still takes keys, so Esc delivers command 2. The procedure then calls
  // End again, which is why Result is checked before this.
  dlg_->Key(plat::vk::kEscape);
  EXPECT_EQ(seen_.Commands().back(), 2);
}

TEST_F(DialogTest, ArrowsInsideListsCombosTreesAndTrackBars) {
  dlg_->SetFocus(40);
  dlg_->Key(plat::vk::kDown);
  dlg_->Key(plat::vk::kDown);
  EXPECT_EQ(dlg_->Item(40).Combo().Selection(), 1);
  dlg_->Key(plat::vk::kUp);
  EXPECT_EQ(dlg_->Item(40).Combo().Selection(), 0);
  dlg_->SetFocus(50);
  dlg_->Key(plat::vk::kNext);
  EXPECT_EQ(dlg_->Item(50).Track().Pos(), 3);
  dlg_->Key(plat::vk::kEnd);
  EXPECT_EQ(dlg_->Item(50).Track().Pos(), 10);
  // A reference into the recorder's vector, so it must be read before the next input records more
  // messages and may move them.
  const Msg& endScroll = seen_.msgs.back();
  EXPECT_EQ(endScroll.kind, MsgKind::Scroll);
  EXPECT_EQ(endScroll.code, scroll::EndScroll);
  dlg_->SetFocus(60);
  dlg_->Key(plat::vk::kDown);
  dlg_->Key(plat::vk::kDown);
  EXPECT_EQ(dlg_->Item(60).List().Selection(), 1);
  EXPECT_EQ(seen_.lastList.oldRow, 0);
  dlg_->SetFocus(70);
  dlg_->Key(plat::vk::kDown);
  EXPECT_EQ(dlg_->Item(70).Tree().Selection(), root_);
  dlg_->Key(plat::vk::kDown);
  EXPECT_EQ(dlg_->Item(70).Tree().Selection(), child_);
  EXPECT_EQ(seen_.lastTree.oldData, 1);
  EXPECT_EQ(seen_.lastTree.newData, 2);
}

TEST_F(DialogTest, ATreeSelectionChangeCanBeRefused) {
  seen_.refuseTree = true;
  // The call returns true even when the procedure refuses, so only Selection tells whether the
  // change took hold; 0 means nothing is selected.
  EXPECT_TRUE(dlg_->SelectItem(70, child_));
  EXPECT_EQ(dlg_->Item(70).Tree().Selection(), 0);
  seen_.refuseTree = false;
  dlg_->SelectItem(70, child_);
  EXPECT_EQ(dlg_->Item(70).Tree().Selection(), child_);
  // Removing a parent removes its children and the selection with them.
  dlg_->Item(70).Tree().Remove(root_);
  EXPECT_EQ(dlg_->Item(70).Tree().Count(), 0);
  EXPECT_EQ(dlg_->Item(70).Tree().Selection(), 0);
}

TEST_F(DialogTest, HooksSeeTheirControlsMessagesFirstAndHoverLeavesOnce) {
  std::vector<MsgKind> hooked;
  dlg_->Hook(11, [&](Control&, const Msg& m, intptr_t*) {
    hooked.push_back(m.kind);
    return m.kind == MsgKind::Char;  // swallows typing
  });
  dlg_->SetFocus(11);
  dlg_->Char(u'x');
  EXPECT_TRUE(dlg_->Item(11).Text().empty());
  dlg_->Hover(11);
  dlg_->Hover(11);
  // Moving to 30 sends 11 its leave; the later Hover(0) adds nothing, as 11 is no longer the
  // hovered control.
  dlg_->Hover(30);
  dlg_->Hover(0);
  EXPECT_EQ(hooked, (std::vector<MsgKind>{MsgKind::Char, MsgKind::MouseMove, MsgKind::MouseMove, MsgKind::MouseLeave}));
  // The hook writes to a local vector, while the fixture destroys the dialog after this body has
  // returned, so the hook is taken off here.
  dlg_->Hook(11, nullptr);
}

TEST_F(DialogTest, TimersRunOnTheHostClock) {
  dlg_->SetTimer(5, 100);
  auto timers = [&] {
    int n = 0;
    for (const Msg& m : seen_.msgs) n += m.kind == MsgKind::Timer && m.id == 5;
    return n;
  };
  host_.Advance(99);
  EXPECT_EQ(timers(), 0);
  host_.Advance(1);
  EXPECT_EQ(timers(), 1);
  // The timer repeats until killed, next due at 200 on a clock that the test moves by Advance.
  host_.Advance(100);
  EXPECT_EQ(timers(), 2);
  dlg_->KillTimer(5);
  host_.Advance(500);
  EXPECT_EQ(timers(), 2);
}

TEST_F(DialogTest, ChildDialogsAreDestroyedAfterTheirParentAndTakePartInTabOrder) {
  DialogTemplate page;
  page.resourceId = 600;
  page.du = {40, 20};
  page.rows = {{1, CtlKind::Check, u"page(&P)", {0, 0, 40, 10}, 0}};
  std::vector<std::string> order;
  Dialog* child = dlg_->CreateChild(page, [&](Dialog&, const Msg& m) -> intptr_t {
    if (m.kind == MsgKind::Destroy) order.push_back("child");
    return 0;
  }, 0, {10, 10, 70, 40});
  EXPECT_EQ(dlg_->TabOrder().back(), &child->Item(1));
  dlg_->Key('P', mod::Alt);
  EXPECT_TRUE(child->Item(1).Checked());
  // The point is in the parent's client pixels. The page sits at (10, 10), so it becomes (2, 2),
  // inside the check, which spans 60 x 15 pixels.
  EXPECT_EQ(dlg_->ControlAt({12, 12}), &child->Item(1));
  dlg_->Destroy();
  EXPECT_EQ(order, (std::vector<std::string>{"child"}));
  EXPECT_EQ(seen_.msgs.back().kind, MsgKind::Destroy);
}

TEST(ControlText, MnemonicsAndAmpersands) {
  struct Case {
    std::u16string text, shown;
    int underline;
    char16_t mnemonic;
  } cases[] = {
      {u"HardwareT&&L(&L)", u"HardwareT&L(L)", 12, u'L'},
      {u"環境設定(&e)", u"環境設定(e)", 5, u'E'},
      {u"a&&b", u"a&b", -1, 0},
      {u"plain", u"plain", -1, 0},
  };
  for (const Case& c : cases) {
    Control ctl(nullptr, {1, CtlKind::Button, c.text, {}, 0}, {});
    // Starts at a value no case expects, so a call that leaves it unset fails; -1 means no
    // underline.
    int u = -2;
    // The underline index counts in the shown text, after && has become one character: the L is at
    // 12 in HardwareT&L(L). The mnemonic is upper-cased, so &e gives E.
    EXPECT_EQ(ctl.DisplayText(&u), c.shown);
    EXPECT_EQ(u, c.underline);
    EXPECT_EQ(ctl.Mnemonic(), c.mnemonic);
  }
}

}  // namespace
