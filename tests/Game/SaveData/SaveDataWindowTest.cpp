// The save window opened as the game opens it, driven by scripted mouse,
// keys, wheel and pad on a running task controller: what the slots show,
// how pages and modes change, and every way out with its result.
#include "SaveWindowFixture.h"

namespace savewintest {
namespace {

using namespace savewin;

TEST_F(SaveWindowTest, LoadModeShowsTheSavesOfThePage) {
  ThreeSaves();
  Open(ModeLoad);
  W* w = Window();
  EXPECT_EQ(w->Mode(), ModeLoad);
  EXPECT_EQ(w->Page(), 0u);
  EXPECT_EQ(w->Panel(0).NameText(), u"no.01\n港の灯\nはじめての夜");
  EXPECT_EQ(w->Panel(0).PlayTimeText(), u"   1時間  2分  3秒");
  EXPECT_EQ(w->Panel(0).SaveTimeText(), u"2026年 12月  1日  10時  5分 30秒");
  EXPECT_EQ(w->Panel(1).NameText(), u"no.02\n霧の朝\n");
  EXPECT_EQ(w->Panel(1).PlayTimeText(), u"  23時間 59分 59秒");
  EXPECT_EQ(w->Panel(2).NameText(), u"no.03 - はじめから");
  EXPECT_EQ(w->Panel(2).PlayTimeText(), u"");
  EXPECT_EQ(w->Panel(2).SaveTimeText(), u"");
  EXPECT_EQ(w->Panel(3).PlayTimeText(), u" 100時間  0分  0秒");
  EXPECT_EQ(w->Panel(0).Colour(), 0xFFFFFFu);
  // Opened by key: the first slot has the focus and its help line shows.
  EXPECT_EQ(FocusedItem(), kFirstSlotItem);
  EXPECT_EQ(w->HelpLine(), u"データ no.01 からプレイを再開します。");
  EXPECT_EQ(w->ModeButtonTarget(), ModeSave);
  EXPECT_TRUE(w->HasModeButton());
}

TEST_F(SaveWindowTest, TwoCallsInOneFrameMakeOneWindow) {
  SaveDataWindowRequest a, b;
  a.mode = b.mode = ModeLoad;
  ASSERT_EQ(StartSaveDataWindowInter(&a), hr::Ok);
  CTaskInfo* first = controller_.PendingRoot();
  EXPECT_EQ(StartSaveDataWindowInter(&b), hr::Busy);
  EXPECT_EQ(controller_.PendingRoot(), first);
  EXPECT_EQ(StartSaveDataWindowInter(nullptr), hr::InvalidArg);
}

TEST_F(SaveWindowTest, EscapeClosesWithoutAChoice) {
  Open(ModeLoad);
  request_.result = 0;
  driver_.Key(vk::kEscape);
  EXPECT_TRUE(Closed());
  EXPECT_EQ(request_.result, -1);
  EXPECT_EQ(request_.mode, ModeLoad);
}

}  // namespace
}  // namespace savewintest
