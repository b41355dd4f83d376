// The text command on a whole adventure screen: the message window with the
// demo skin, the button row, the wait icon and the game state's text
// history, the adventure's table on a scenario task, frames on the test's
// clock and the frame's input from the test. A text is revealed, waits for
// the click and is left marked as read; a read text passes in skip mode.
#include <gtest/gtest.h>

#include "Common/ScenarioControl/ScenarioHarness.h"
#include "Common/ScenarioControl/ScenarioSkip.h"
#include "Common/ScenarioControl/ScenarioTask.h"
#include "Common/TextControl/AdvTextInfoPack.h"
#include "Common/TextControl/TextTestUtil.h"
#include "Common/WindowControl/AdvWindowSkinData.h"
#include "Common/WindowControl/SystemTray.h"
#include "Common/WindowControl/TrayFixture.h"
#include "Game/AdvPart/AdvCommandTable.h"
#include "Game/AdvPart/AdventureWork.h"
#include "Game/AdvPart/ScriptHandlers/APS_Text.h"
#include "Game/SaveData/SaveTestEnv.h"
#include "Lib/app/ThreadWorker.h"
#include "Lib/user/BitSwitch.h"

namespace {

using namespace AdvPart;

ScenarioFrameInput gInput;
void FeedInput(ScenarioFrameInput* out) { *out = gInput; }

class AdvTextFlow : public traytest::TrayTest {
 protected:
  void SetUp() override {
    TrayTest::SetUp();
    ASSERT_EQ(g_ThreadWorker.Start(nullptr, 0), twr::kOk);
    u32 id = 0;
    ASSERT_EQ(AdvWindow::StartSkinDatabaseLoad(&id), hr::Ok);
    g_ThreadWorker.WaitJob(id);
    ASSERT_EQ(LoadSystemTrayImages(), hr::Ok);
    savetest::BindSaveGame(&game_, saveDir_.Path());
    g_SystemInf.SetTextSpeed(20);
    gInput = {};
    SetScenarioFrameInputSource(&FeedInput);
    CTaskInfo* t = CreateTask(&advCell_, u"adventure");
    CTaskWorkAlloc<CTWork_Adventure> alloc;
    adv_ = t ? dynamic_cast<CTWork_Adventure*>(TaskAllocWork(t, &TaskReleaseWorkProc, alloc)) : nullptr;
    ASSERT_NE(adv_, nullptr);
    adv_->task = t;
    adv_->sceneList = &bench_.List();
    t->SetMainProc(&TaskProcContinue, nullptr);
    t->SetDrawProc(&TaskProcContinue, nullptr);
    TaskAttach(nullptr, t);
    TaskShow(t);
    ASSERT_EQ(adv_->CreateSystemTray(), hr::Ok);
    locals_.Create(kLocalScenarioVariableCount, &localNames_);
    driver_.Frame();
  }
  void TearDown() override {
    SetScenarioFrameInputSource(nullptr);
    ResetAutoSkipModes();
    SetSkipFlag(false);
    controller_.ReleaseAll();
    AdvWindow::ReleaseSkinDatabase();
    g_ThreadWorker.Stop();
    savetest::UnbindSaveGame();
    GetGameLocalSaveData().Release();
    TrayTest::TearDown();
  }

  // Starts `body` on a new scenario task; at its end the script counts its
  // frames in global 1.
  void Run(const std::string& body) {
    GetGlobalScenarioVariables()->GetValues()[1] = 0;
    bench_.Add("f", body + "\n@A idle\nop 33 v:g1 i:1\nop 105\nop 14 s:\"idle\" i:0\n");
    ASSERT_EQ(CreateScenarioTask(&adv_->scenarioTask, adv_->task, 100, &bench_.List(), GetGlobalScenarioVariables(),
                                 &locals_, kScenarioVariableBoundary, GetAdvCommandTable(), GetAdvCommandCount(),
                                 ScenarioStdSkip, AdvScenarioEnd,
                                 reinterpret_cast<uintptr_t>(static_cast<ITaskWork*>(adv_))),
              hr::Ok);
    ASSERT_EQ(ScenarioStartFile(adv_->scenarioTask, &bench_.List(), u"f", u"", false), hr::Ok);
  }
  bool Idle() { return GetGlobalScenarioVariables()->GetValues()[1] > 0; }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) driver_.Frame();
  }
  // Frames until the text waits for its click (at most `limit`).
  int FramesToClickWait(int limit = 200) {
    int n = 0;
    while (!(adv_->clickWait && adv_->textPhase == 4) && n < limit && !Idle()) {
      driver_.Frame();
      ++n;
    }
    return n;
  }
  void Press(u32 bits) {
    gInput.pressed = bits;
    driver_.Frame();
    gInput.pressed = 0;
  }
  static CAdvTextInfoPack* Pack() { return GetCurrentTextInfoPack(); }

  scntest::Bench bench_;
  texttest::FakeFonts fonts_;
  lwfix::TempDir saveDir_;
  savetest::TestGame game_;
  CScenarioVariableNameList localNames_;
  CScenarioVariable locals_;
  CTaskInfo* advCell_ = nullptr;
  CTWork_Adventure* adv_ = nullptr;
};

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
