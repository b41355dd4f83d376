// The message dialog through its front ends, driven by scripted input: how
// it opens and closes, what closes it and what the caller learns, the
// do-not-ask-again box, a switched-off confirmation, and the interrupting
// form that freezes the game; goldens of its states.
#include "Common/WindowControl/DialogFixture.h"

namespace dialogtest {

namespace {

// The dialog under a front end's task (its first child), or null.
CTWork_MessageDialog* DialogOf(CTaskInfo* frontEnd) {
  if (!frontEnd) return nullptr;
  for (CTaskInfo* t = frontEnd->FirstChild(); t; t = frontEnd->NextChild(t)) {
    if (auto* w = dynamic_cast<CTWork_MessageDialog*>(t->Work())) return w;
  }
  return nullptr;
}

}  // namespace

class MessageDialog : public DialogTest {
 protected:
  HRESULT Open(u32 confirm, const char16_t* text = u"セーブしました。") {
    return ShowMessageDialogOx(&cell_, nullptr, 20, 100, &clicked_, text, confirm, 0, 0);
  }
  CTWork_MessageDialog* Dialog() { return DialogOf(cell_); }
  bool Waiting() {
    return RunUntil([this] { return Dialog() && Dialog()->State() == 4; });
  }
  bool Gone() {
    return RunUntil([this] { return !IsTaskActive(cell_); });
  }
  u8 clicked_ = 0xEE;
};

TEST_F(MessageDialog, EachWayOfClosingAnswersTheCaller) {
  const struct {
    const char* name;
    std::function<void(uitest::UiDriver&)> act;
    u8 clicked;
  } cases[] = {
      {"decide key", [](uitest::UiDriver& d) { d.Key(vk::kReturn); }, 0},
      {"cancel key", [](uitest::UiDriver& d) { d.Key(vk::kEscape); }, 0},
      {"arrow key", [](uitest::UiDriver& d) { d.Key(vk::kDown); }, 0},
      {"pad decide", [](uitest::UiDriver& d) { d.Pad(PadInput::Decide); }, 0},
      {"pad cancel", [](uitest::UiDriver& d) { d.Pad(PadInput::Cancel); }, 0},
      {"click", [](uitest::UiDriver& d) { d.Click(100, 300); }, 1},
      {"right click", [](uitest::UiDriver& d) { d.Click(900, 100, vk::kRButton); }, 1},
  };
  // Quick frames: no animation, no picture under the dialog.
  g_SystemInf.SetWindowMotion(false);
  TaskHide(game_);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    clicked_ = 0xEE;
    ASSERT_EQ(Open(kConfirmAlwaysAsked), hr::Ok);
    ASSERT_TRUE(Waiting());
    EXPECT_FALSE(Dialog()->HasCheckBox());
    c.act(driver_);
    ASSERT_TRUE(Gone());
    EXPECT_EQ(clicked_, c.clicked);
    EXPECT_EQ(GsUIF::g_UIFControl.GetLockCount(false), 0);  // the input lock is given back
  }
}

TEST_F(MessageDialog, OpensAndClosesWithAnAnimationAndPressingAloneDoesNotClose) {
  ASSERT_EQ(Open(kConfirmAlwaysAsked), hr::Ok);
  ASSERT_TRUE(RunUntil([this] { return Dialog() && Dialog()->State() == 2; }));
  driver_.Frame();
  EXPECT_GT(Dialog()->Alpha(), 0);
  EXPECT_LT(Dialog()->Alpha(), 255);
  ASSERT_TRUE(Waiting());
  EXPECT_EQ(Dialog()->Width(), 1280);
  EXPECT_EQ(Dialog()->Height(), Dialog()->MessageHeight() + 80);
  std::string report;
  EXPECT_TRUE(g::MatchesGolden(Screen(), "dialog/message_shown.png", &report)) << report;
  driver_.MoveTo(200, 200);
  driver_.Press(vk::kLButton);
  driver_.Frames(3);
  EXPECT_EQ(Dialog()->State(), 4);  // held: not yet
  driver_.Release(vk::kLButton);
  driver_.Frame();
  ASSERT_NE(Dialog(), nullptr);
  EXPECT_GE(Dialog()->State(), 5);
  ASSERT_TRUE(Gone());
  EXPECT_EQ(clicked_, 1);

  // Without window motion the dialog is fully there the frame after it starts.
  g_SystemInf.SetWindowMotion(false);
  ASSERT_EQ(Open(kConfirmAlwaysAsked), hr::Ok);
  ASSERT_TRUE(RunUntil([this] { return Dialog() && Dialog()->State() == 2; }));
  driver_.Frame();
  EXPECT_EQ(Dialog()->State(), 3);
  EXPECT_EQ(Dialog()->Alpha(), 255);
}

TEST_F(MessageDialog, TheCheckBoxSwitchesTheConfirmationOffOnceClosed) {
  g_SystemInf.SetConfirmEnabled(5, true);
  ASSERT_EQ(Open(5), hr::Ok);
  ASSERT_TRUE(Waiting());
  CTWork_MessageDialog* d = Dialog();
  ASSERT_TRUE(d->HasCheckBox());
  EXPECT_EQ(d->Height(), d->MessageHeight() + 70 + 17);
  const Rect box = d->CheckItem()->ScreenRect();
  // Arrows do not close a dialog with a check box; pressing on the box does not either.
  driver_.Key(vk::kDown);
  driver_.MoveTo(box.left + 5, box.top + 5);
  driver_.Frame();
  driver_.Press(vk::kLButton);
  EXPECT_EQ(d->State(), 4);
  driver_.Release(vk::kLButton);
  EXPECT_EQ(d->State(), 4);
  std::string report;
  EXPECT_TRUE(g::MatchesGolden(Screen(), "dialog/message_checked.png", &report)) << report;
  EXPECT_TRUE(g_SystemInf.IsConfirmEnabled(5));  // not before the dialog has gone
  driver_.Key(vk::kEscape);
  ASSERT_TRUE(Gone());
  EXPECT_FALSE(g_SystemInf.IsConfirmEnabled(5));
  EXPECT_EQ(clicked_, 0);

  // Switched off now: nothing is shown, nothing is written.
  clicked_ = 0x5A;
  EXPECT_EQ(Open(5), hr::False);
  EXPECT_EQ(cell_, nullptr);
  driver_.Frame();
  EXPECT_EQ(clicked_, 0x5A);
}

TEST_F(MessageDialog, TheInterruptingFormFreezesTheGameBehindAStillPicture) {
  u8 clicked = 0xEE;
  CTaskInfo* cell = nullptr;
  CTaskInfo* second = nullptr;
  ASSERT_EQ(ShowMessageDialogInter(&cell, &clicked, u"ゲームを中断しました。", kConfirmAlwaysAsked, 0), hr::Ok);
  EXPECT_EQ(ShowMessageDialogInter(&second, nullptr, u"二つ目", kConfirmAlwaysAsked, 0), hr::Busy);
  EXPECT_EQ(second, nullptr);
  const u32 before = GameMoves();
  ASSERT_TRUE(RunUntil([&] { return DialogOf(cell) && DialogOf(cell)->State() == 4; }));
  EXPECT_LE(GameMoves(), before + 1);  // parked since the push
  const u32 parked = GameMoves();
  driver_.Frames(3);
  EXPECT_EQ(GameMoves(), parked);
  std::string report;
  EXPECT_TRUE(g::MatchesGolden(Screen(), "dialog/message_inter.png", &report)) << report;
  driver_.Click(640, 600);
  ASSERT_TRUE(RunUntil([&] { return cell == nullptr || !IsTaskActive(cell); }));
  driver_.Frames(2);
  EXPECT_EQ(clicked, 1);
  EXPECT_GT(GameMoves(), parked);  // the game runs again
  EXPECT_EQ(ShowMessageDialogInter(&second, &clicked, u"x", 22, 0), hr::False);
  EXPECT_EQ(ShowMessageDialogInter(&second, &clicked, u"x", kConfirmAlwaysAsked, 5), hr::InvalidArg);
}

}  // namespace dialogtest
