// The text command on a whole adventure screen: the message window with the
// demo skin, the button row, the wait icon and the game state's text
// history, the adventure's table on a scenario task, frames on the test's
// clock and the frame's input from the test. A text is revealed, waits for
// the click and is left marked as read; a read text passes in skip mode.
#include "AdvTextRig.h"
#include "Common/SoundControl/VoicePlaybackFade.h"
#include "Common/WindowControl/AdvWindowWork.h"

namespace {

using namespace AdvPart;
using advtext::gInput;

using AdvTextFlow = advtext::AdvTextRig;

TEST_F(AdvTextFlow, ATextIsRevealedWaitsForTheClickAndIsLeftRead) {
  Run("text name number=3 \"アリス\" \"こんにちは。\"");
  const int frames = FramesToClickWait();
  ASSERT_FALSE(Idle());
  ASSERT_TRUE(adv_->clickWait) << "after " << frames << " frames";
  EXPECT_GT(frames, 2) << "the text takes its time to appear";
  EXPECT_TRUE(TextPageShowsName(Pack()));
  EXPECT_EQ(Pack()->text.LineCount(), 2u);
  EXPECT_FALSE(GetReadTextFlags().IsSet(u"f", 3)) << "read only once it is left";
  Frames(10);
  EXPECT_FALSE(Idle()) << "the text waits for the player";
  Press(skipinput::LeftClick);
  Frames(2);
  EXPECT_TRUE(Idle());
  EXPECT_TRUE(GetReadTextFlags().IsSet(u"f", 3));
  EXPECT_EQ(Pack()->text.LineCount(), 0u) << "the page starts empty again";
  EXPECT_GT(GetTextHistory()->GetLineCount(), 0u);
}

TEST_F(AdvTextFlow, AReadTextPassesInSkipModeAnUnreadOneEndsIt) {
  g_SystemInf.SetConfirmEnabled(0, false);
  ASSERT_EQ(GetReadTextFlags().Set(u"f", 4), hr::Ok);
  SetScenarioSkipMode(true);
  Run("text number=4 \"既読\"\ntext number=5 \"未読\"");
  Frames(8);
  EXPECT_FALSE(Idle()) << "the unread text waits";
  EXPECT_FALSE(GetScenarioSkipMode()) << "an unread text ends skip mode";
  EXPECT_FALSE(GetReadTextFlags().IsSet(u"f", 5));
}

// A page that fills over several texts (no page feed after each) and opens
// with a name goes on at the end of its last line: the window shows each
// line once, the second text after the first text's last line.
TEST_F(AdvTextFlow, ANamedPageThatGoesOnShowsEachLineOnce) {
  ASSERT_TRUE(Pack()->SetMode(textmode::Extended));
  ASSERT_TRUE(Pack()->SetShowName(true));
  ASSERT_TRUE(Pack()->SetAutoPageFeed(false));
  g_SystemInf.SetTextSpeed(0);
  Run("text name number=3 \"アリス\" \"一行目\" \"二行目\"\ntext number=4 \"の続き\"");
  for (int i = 0; i < 20 && !Idle(); ++i) Frames(1);
  ASSERT_TRUE(Idle());
  ASSERT_NE(adv_->windows[0], nullptr);
  CAdvText& message = static_cast<CTWork_AdvWindow*>(adv_->windows[0]->Work())->MessageText();
  ASSERT_EQ(message.LineCount(), 2u);
  EXPECT_EQ(message.LineLength(0), 3u) << "一行目";
  EXPECT_EQ(message.LineLength(1), 6u) << "二行目の続き";
  EXPECT_EQ(Pack()->text.LineCount(), 3u) << "the name and the two lines";
}

}  // namespace
