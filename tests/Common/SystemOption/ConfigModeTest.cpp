#include "Common/SystemOption/ConfigMode/ConfigMode.h"

#include <gtest/gtest.h>

#include "Common/SystemOption/SettingListPropProc/SettingListProp.h"
#include "Common/WindowControl/DialogFixture.h"
#include "platform/ui/HeadlessHost.h"

namespace {

using namespace dialogtest;
using plat::ui::HeadlessHost;

class ConfigMode : public DialogTest {
 public:
  void SetUp() override {
    DialogTest::SetUp();
    plat::ui::SetCurrentHost(&host_);
    RegisterSettingsDialogTemplates();
  }
  void TearDown() override {
    CloseSettingsDialog();
    host_.Pump();
    plat::ui::SetCurrentHost(nullptr);
    DialogTest::TearDown();
  }
  // One turn of the main loop: the dialogs, then a frame.
  void Turn() {
    host_.Pump();
    driver_.Frame();
  }

  HeadlessHost host_;
};

TEST_F(ConfigMode, ParksTheSceneUntilTheDialogClosesAndTheNextFrameCountsNothing) {
  const g::Image before = Screen();
  ASSERT_EQ(StartConfigMode(nullptr), hr::Ok);
  EXPECT_EQ(g_FrameTimer.resetRequest, 1u);
  Turn();  // the scene is pushed at the frame's end
  Turn();  // its first frame opens the dialog
  ASSERT_TRUE(IsSettingsDialogOpen());
  ASSERT_NE(GetSettingsDialog(), nullptr);
  const u32 parked = GameMoves();
  for (int i = 0; i < 5; ++i) Turn();
  EXPECT_EQ(GameMoves(), parked);
  EXPECT_TRUE(IsSettingsDialogOpen());
  // The still copy of the last game frame stands behind the dialog.
  EXPECT_TRUE(Screen() == before);
  // The game cannot ask for configuration mode again while parked, and the
  // dialog stays the one instance.
  EXPECT_FALSE(OpenSettingsDialogModeless(nullptr, nullptr, nullptr, false, true));

  host_.Click(plat::ui::answer::Cancel, kSettingsDialogTemplate);
  ASSERT_TRUE(RunUntil([this, parked] {
    host_.Pump();
    return GameMoves() > parked;
  }));
  EXPECT_FALSE(IsSettingsDialogOpen());
  EXPECT_EQ(GetSettingsDialog(), nullptr);
  EXPECT_FALSE(FatalErrorOccurred());
}

TEST_F(ConfigMode, RefusedUnderAModalTask) {
  static CTaskInfo* modal = nullptr;
  controller_.SetQuitHook([](CTaskInfo** cell, u32*) {
    CTaskInfo* t = CreateTask(cell, u"quit");
    t->SetMainProc(&TaskProcContinue, nullptr);
    t->SetDrawProc(&TaskProcContinue, nullptr);
    TaskAttach(nullptr, t);
    TaskShow(t);
    modal = t;
    return hr::Ok;
  });
  controller_.RequestQuit();
  driver_.Frame();
  ASSERT_NE(controller_.ModalTask(), nullptr);
  const u32 depth = TaskGetSceneDepth();
  EXPECT_EQ(StartConfigMode(nullptr), static_cast<HRESULT>(0x80040200u));
  driver_.Frame();
  EXPECT_EQ(TaskGetSceneDepth(), depth);
  EXPECT_FALSE(IsSettingsDialogOpen());
  TaskKill(modal);
  controller_.SetQuitHook(nullptr);
}

}  // namespace
