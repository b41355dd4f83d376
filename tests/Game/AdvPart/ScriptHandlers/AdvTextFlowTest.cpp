// The text command on a whole adventure screen: the message window with the
// demo skin, the button row, the wait icon and the game state's text
// history, the adventure's table on a scenario task, frames on the test's
// clock and the frame's input from the test. A text is revealed, waits for
// the click and is left marked as read; a read text passes in skip mode.
#include "AdvTextRig.h"
#include "Common/SoundControl/VoicePlaybackFade.h"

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

}  // namespace
