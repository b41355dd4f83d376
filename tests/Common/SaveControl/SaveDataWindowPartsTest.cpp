// The save window's arithmetic and animations without a screen: pages and
// file indices, slot names, help texts, the remembered page, the focus
// animation's states and the framed windows' rectangle motion.
#include <gtest/gtest.h>

#include "Common/SaveControl/SaveDataWindow.h"
#include "Common/SaveControl/SaveDataWindowParts.h"

namespace {

using namespace savewin;

// Slots are counted from 0 and file numbers from 1: page 3, slot 7 is 3 * 10 + 7 + 1 = 38. The
// auto and quick pages start their own numbering at 1. RecordIndex stays zero-based and runs on
// across the pages, so the auto page begins at 100, right after the 100 numbered records.
TEST(SaveWindowPages, SlotsNamesAndFiles) {
  EXPECT_EQ(NumberedFileIndex(3, 7), 38u);
  EXPECT_EQ(SlotName(3, 7), u"no.38");
  EXPECT_EQ(SlotName(0, 4), u"no.05");
  EXPECT_EQ(SlotName(kAutoPage, 0), u"auto.01");
  EXPECT_EQ(SlotName(kQuickPage, 9), u"quick.10");
  EXPECT_EQ(RecordIndex(9, 9), 99u);
  EXPECT_EQ(RecordIndex(kAutoPage, 0), 100u);
  EXPECT_EQ(RecordIndex(kQuickPage, 9), 119u);
  // Saving offers the ten numbered pages; loading adds the auto and quick pages.
  EXPECT_EQ(PageCount(ModeSave), 10u);
  EXPECT_EQ(PageCount(ModeLoad), 12u);
}

TEST(SaveWindowPages, TheRememberedPage) {
  // Page 11 can be reopened for loading but not for saving, and a remembered page outside the
  // mode's range, negative ones included, falls back to page 0.
  const struct {
    i32 remembered;
    u32 mode, page;
  } cases[] = {
      {5, ModeSave, 5}, {11, ModeLoad, 11}, {11, ModeSave, 0}, {10, ModeSave, 0},
      {12, ModeLoad, 0}, {-1, ModeLoad, 0}, {9, ModeSave, 9},
  };
  for (const auto& c : cases) EXPECT_EQ(OpeningPage(c.remembered, c.mode), c.page) << c.remembered << " " << c.mode;
}

TEST(SaveWindowHelp, TextsPerItem) {
  // Items 1 to 10 are the slots of the shown page, so item 7 on page 3 is no.37. Item 11 is the
  // tab of the first page. The previous and next buttons wrap around within the mode's pages:
  // going back from page 0 leads to the quick page when loading, but to no.91 when saving.
  const struct {
    u16 item;
    u32 mode, page, toMode;
    bool hasSave;
    const char16_t* text;
  } cases[] = {
      {kModeItem, ModeLoad, 0, ModeSave, false, u"セーブモードに切り替えます。"},
      {kModeItem, ModeSave, 0, ModeLoad, false, u"ロードモードに切り替えます。"},
      {4, ModeSave, 0, ModeLoad, false, u"データ no.04 に今迄のプレイ内容を保存します。"},
      {7, ModeSave, 3, ModeLoad, true, u"データ no.37 に今迄のプレイ内容を上書き保存します。"},
      {1, ModeLoad, kAutoPage, ModeSave, true, u"データ auto.01 からプレイを再開します。"},
      {11, ModeSave, 0, ModeLoad, false, u"データ no.01 ～ no.10 のあるページを表示します。"},
      {kQuickTabItem, ModeLoad, 0, ModeSave, false, u"データ quick.01 ～ quick.10 のあるページを表示します。"},
      {kQuitItem, ModeLoad, 0, ModeSave, false, u"ゲームを終了します。"},
      {kTitleItem, ModeLoad, 0, ModeSave, false, u"タイトルへ戻ります。"},
      {kCloseItem, ModeLoad, 0, ModeSave, false, u"セーブデータ画面を閉じます。"},
      {kPrevItem, ModeLoad, 0, ModeSave, false, u"前のページ（ quick.01 ～ quick.10 ）に切り替えます。"},
      {kPrevItem, ModeSave, 0, ModeLoad, false, u"前のページ（ no.91 ～ no.100 ）に切り替えます。"},
      {kNextItem, ModeSave, 9, ModeLoad, false, u"次のページ（ no.01 ～ no.10 ）に切り替えます。"},
      {kNextItem, ModeLoad, 9, ModeSave, false, u"次のページ（ auto.01 ～ auto.10 ）に切り替えます。"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(HelpText(c.item, c.mode, c.page, c.toMode, c.hasSave), c.text) << c.item;
  }
}

TEST(SaveWindowItems, Places) {
  // Slots fill the left column from top to bottom in steps of 122, then the right column from item
  // 6. The numbered tabs are 40 wide, so item 20 starts at 682 + 9 * 40 = 1042.
  const struct {
    u16 item;
    Rect r;
  } cases[] = {
      {kModeItem, {614, 20, 766, 60}},   {1, {58, 100, 634, 220}},     {5, {58, 588, 634, 708}},
      {6, {650, 100, 1226, 220}},        {11, {682, 59, 722, 99}},     {20, {1042, 59, 1082, 99}},
      {kAutoTabItem, {1082, 59, 1154, 99}}, {kQuickTabItem, {1154, 59, 1226, 99}},
      {kQuitItem, {1073, 20, 1225, 60}}, {kTitleItem, {920, 20, 1072, 60}}, {kCloseItem, {767, 20, 919, 60}},
      {kPrevItem, {6, 341, 46, 381}},    {kNextItem, {1242, 341, 1282, 381}},
  };
  for (const auto& c : cases) EXPECT_EQ(ItemRect(c.item), c.r) << c.item;
}

TEST(FocusAnimation, ZoomPulseHoldAndFade) {
  CFocusAnimation a;
  a.SetKind(1);  // from none: zoom in
  EXPECT_EQ(a.State(), 1u);
  // Half of the 100 ms zoom: the opacity is 255 * 50 / 100 = 127 in whole numbers.
  a.Advance(50);
  EXPECT_EQ(a.State(), 2u);
  EXPECT_EQ(a.Alpha(), 127);
  EXPECT_FLOAT_EQ(a.ScaleX(), 1.1f);
  a.Advance(60);  // reaches 100 ms: the pulse
  EXPECT_EQ(a.State(), 3u);
  // A step of no time still carries state 3 into state 4, so entering the pulse does not use up
  // any of its time.
  a.Advance(0);
  EXPECT_EQ(a.State(), 4u);
  EXPECT_EQ(a.Alpha(), 255);
  a.Advance(650);  // half the 1300 ms pulse: dark
  EXPECT_EQ(a.Alpha(), 0);
  a.SetKind(2);  // pressed while focused: the hold
  EXPECT_EQ(a.State(), 5u);
  a.Advance(16);
  EXPECT_EQ(a.State(), 6u);
  EXPECT_EQ(a.Alpha(), 255);
  a.SetKind(0);  // fade out over 100 ms, then idle
  a.Advance(40);
  EXPECT_EQ(a.State(), 8u);
  // 40 * 255 / 100 is 102, which leaves an opacity of 153.
  EXPECT_EQ(a.Alpha(), 255 - 40 * 255 / 100);
  a.Advance(100);
  EXPECT_EQ(a.State(), 0u);
  EXPECT_EQ(a.Alpha(), 0);
  // A press with no focus before it still zooms in first, and the 100 ms step ends that zoom
  // exactly on the hold, skipping the pulse.
  a.SetKind(2);  // pressed from none: zoom in, then the hold
  a.Advance(100);
  EXPECT_EQ(a.State(), 5u);
  // State 8 is the highest one accepted; anything above it is refused.
  EXPECT_EQ(a.SetState(9), hr::InvalidArg);
  EXPECT_EQ(a.SetState(8), hr::Ok);
}

TEST(SaveWindowMotion, OpensFromNothingAndClosesToTheCorner) {
  CSaveDataWindowMotion m;
  m.SetFull({0, 512, 800, 88});
  m.StartOpen();
  m.Advance(100, false);
  // Halfway through the opening, position and size are both at half their full values, so the
  // window also travels down from the top.
  EXPECT_EQ(m.Current(), (SaveWindowRect{0, 256, 400, 44}));
  // This step goes past the end of the motion; the rectangle stops at its full size and the motion
  // turns idle.
  m.Advance(150, false);
  EXPECT_EQ(m.Current(), (SaveWindowRect{0, 512, 800, 88}));
  EXPECT_EQ(m.MotionKind(), CSaveDataWindowMotion::Idle);
  m.StartClose();
  m.Advance(50, false);
  // Closing keeps the position and shrinks only the size, here to three quarters: 800 to 600 and
  // 88 to 66.
  EXPECT_EQ(m.Current(), (SaveWindowRect{0, 512, 600, 66}));
  m.Advance(1, true);  // motions off or skipping: at the end at once
  EXPECT_EQ(m.Current(), (SaveWindowRect{0, 512, 0, 0}));
  EXPECT_EQ(m.MotionKind(), CSaveDataWindowMotion::Idle);
}

}  // namespace
