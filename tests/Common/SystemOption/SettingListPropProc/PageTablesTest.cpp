// The data behind the pages: the character list's rows and cells, the
// confirmation rows, the information text and the text preview's steps.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "Common/SaveControl/GlobalRecordGuard.h"
#include "Common/SystemOption/SettingListPropProc/CharacterPage.h"
#include "Common/SystemOption/SettingListPropProc/ConfirmPage.h"
#include "Common/SystemOption/SettingListPropProc/InfoPage.h"
#include "Common/SystemOption/SettingListPropProc/TextPreview.h"

namespace {

TEST(CharacterRows, OrderNamesAndHiddenNames) {
  lwtest::GlobalRecordGuard guard;
  ClearAllGlobalOtherFlags();
  std::vector<CharacterListRow> rows = BuildCharacterRows();
  // The game's table lists characters 3, 4 and 2; 3 and 4 stay unnamed until heard.
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].character, 3u);
  EXPECT_EQ(rows[0].name, u"？？？");
  EXPECT_EQ(rows[1].character, 4u);
  EXPECT_EQ(rows[1].name, u"？？？");
  EXPECT_EQ(rows[2].character, 2u);
  EXPECT_EQ(rows[2].name, u"その他");
  SetGlobalOtherFlag(4);
  rows = BuildCharacterRows();
  EXPECT_EQ(rows[0].name, u"？？？");
  EXPECT_EQ(rows[1].name, u"ミナト");
}

TEST(CharacterRows, Cells) {
  EXPECT_EQ(CharacterColourCell(true), u"");
  EXPECT_EQ(CharacterColourCell(false), u"×");
  EXPECT_EQ(CharacterVoiceCell(3, true, 128), u"50.2%");
  EXPECT_EQ(CharacterVoiceCell(3, true, 255), u"100.0%");
  EXPECT_EQ(CharacterVoiceCell(3, false, 128), u"×");
  // Character 5 has no voice in the table.
  EXPECT_EQ(CharacterVoiceCell(5, true, 128), u"×");
}

TEST(ConfirmRows, EveryControlAndQuestionOnce) {
  std::set<int> controls;
  std::set<u32> questions;
  for (const ConfirmPageRow& r : kConfirmPageRows) {
    controls.insert(r.control);
    questions.insert(r.confirmation);
    EXPECT_LT(r.confirmation, 21u);
    EXPECT_NE(r.confirmation, kConfirmGateBit);
  }
  EXPECT_EQ(controls.size(), kConfirmPageRowCount);
  EXPECT_EQ(questions.size(), kConfirmPageRowCount);
  EXPECT_EQ(kConfirmPageRows[9].control, 1056);
  EXPECT_EQ(kConfirmPageRows[9].confirmation, 10u);
}

TEST(InfoText, WithAndWithoutTheMultiUserLine) {
  InfoPageValues v;
  v.title = u"ランタンウェイク";
  v.version[0] = 1;
  v.version[3] = 7;
  v.installFolder = u"/opt/lw/";
  v.cdDataFolder = u"/opt/lw/data/";
  v.hdDataFolder = u"/opt/lw/hd/";
  v.saveFolder = u"/home/p/save/";
  EXPECT_EQ(BuildInfoText(v),
            u"ランタンウェイク\r\nversion 1.0.0.7\r\n\r\nインストール先 : /opt/lw/\r\nCD データフォルダ : /opt/lw/data/\r\n"
            u"HD データフォルダ: /opt/lw/hd/\r\nセーブデータフォルダ: /home/p/save/\r\n");
  v.multiUser = true;
  EXPECT_EQ(BuildInfoText(v),
            u"ランタンウェイク\r\nversion 1.0.0.7\r\n\r\nマルチユーザー環境 : 有効\r\n\r\nインストール先 : /opt/lw/\r\n"
            u"CD データフォルダ : /opt/lw/data/\r\nHD データフォルダ: /opt/lw/hd/\r\nセーブデータフォルダ: /home/p/save/\r\n");
}

// The preview's states on a fixed clock: pause 30 ms, type at the speed,
// wait base + per character x 37, pause 30 ms, start again.
TEST(TextPreview, RunsThroughItsStates) {
  CTextPreview p;
  p.Reset();
  EXPECT_FALSE(p.Step(40, 100, 0));  // 16 ms of the pause
  EXPECT_EQ(p.state, 0u);
  EXPECT_FALSE(p.Step(40, 100, 0));  // 32 ms: typing begins
  EXPECT_EQ(p.state, 1u);
  EXPECT_EQ(p.elapsed, 0u);
  EXPECT_FALSE(p.Step(40, 100, 0));  // 16 ms
  EXPECT_FALSE(p.Step(40, 100, 0));  // 32 ms
  EXPECT_TRUE(p.Step(40, 100, 0));   // 48 ms: the first character
  EXPECT_EQ(p.shown, 1u);
  int steps = 3;
  while (p.state == 1 && steps < 1000) {
    p.Step(40, 100, 0);
    ++steps;
  }
  EXPECT_EQ(p.shown, kTextPreviewLength);
  EXPECT_EQ(p.Text(), std::u16string(kTextPreviewLength, u'■'));
  // 37 x 40 ms of typing in 16 ms steps.
  EXPECT_EQ(steps, (37 * 40 + 15) / 16);
  int wait = 0;
  while (p.state == 2 && wait < 1000) {
    p.Step(40, 100, 0);
    ++wait;
  }
  EXPECT_EQ(wait, (100 + 15) / 16);
  EXPECT_EQ(p.state, 3u);
  EXPECT_FALSE(p.Step(40, 100, 0));
  EXPECT_TRUE(p.Step(40, 100, 0));  // the row is cleared
  EXPECT_EQ(p.state, 0u);
  EXPECT_EQ(p.Text(), u"");
}

TEST(TextPreview, SpeedZeroShowsTheWholeRowAtOnce) {
  CTextPreview p;
  p.Reset();
  p.Step(0, 0, 0);
  p.Step(0, 0, 0);
  ASSERT_EQ(p.state, 1u);
  EXPECT_TRUE(p.Step(0, 0, 0));
  EXPECT_EQ(p.shown, kTextPreviewLength);
  EXPECT_EQ(p.state, 2u);
}

TEST(TextPreview, RestartKeepsTheState) {
  CTextPreview p;
  p.Reset();
  p.state = 1;
  p.shown = 10;
  p.elapsed = 7;
  p.Restart();
  EXPECT_EQ(p.state, 1u);
  EXPECT_EQ(p.shown, 0u);
  EXPECT_EQ(p.elapsed, 0u);
}

}  // namespace
