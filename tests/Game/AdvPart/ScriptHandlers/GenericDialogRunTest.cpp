// The script's dialogs on the real query and message dialogs, answered by
// key, pad and mouse, and the save window the script opens: the cleared-data
// question answered both ways and the plain save window.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "Common/ScenarioControl/ScenarioHarness.h"
#include "Common/ScenarioControl/ScenarioSkip.h"
#include "Common/ScenarioControl/ScenarioSystem.h"
#include "Common/ScenarioControl/ScenarioTask.h"
#include "Common/WindowControl/MessageDialog.h"
#include "Common/WindowControl/QueryDialog.h"
#include "Game/AdvPart/AdvCommandTable.h"
#include "Game/AdvPart/AdventureWork.h"
#include "Game/AdvPart/ScriptHandlers/AdvScriptHost.h"
#include "Game/AdvPart/ScriptHandlers/GenericCommands.h"
#include "Game/SaveData/SaveWindowFixture.h"
#include "platform/posix/FileSystem.h"

namespace {

using namespace savewintest;
using AdvPart::CTWork_Adventure;

class AdvDialogRun : public SaveWindowTest {
 public:
  void SetUp() override {
    SaveWindowTest::SetUp();
    ResetAutoSkipModes();
    ASSERT_NO_FATAL_FAILURE(host_.Create());
    adv_ = host_.adv;
  }
  void TearDown() override {
    controller_.ReleaseAll();
    ResetAutoSkipModes();
    SetSkipFlag(false);
    SaveWindowTest::TearDown();
  }

  // The script on a scenario task under the adventure, over the real table;
  // g2 is set to 5 by the command after the one under test.
  void Run(const std::string& body) {
    bench_.Global(2) = 0;
    host_.Start("d", body + "\nop Assign v:g2 i:5\n@A idle\nop 105\nop 14 s:\"idle\" i:0\n");
  }
  bool Went() { return bench_.Global(2) == 5; }
  // "rv" as the commands find it (the game state's locals come first).
  i32& Rv() { return *FindScenarioVariable(u"rv"); }

  // The dialog the command opened, once it takes input.
  template <class Dialog>
  Dialog* Open() {
    Dialog* found = nullptr;
    RunUntil([&] {
      CQelWorkProbe();
      found = nullptr;
      if (!dialogWork_ || !IsTaskActive(dialogWork_->dialogTask)) return false;
      CTaskInfo* front = dialogWork_->dialogTask;
      for (CTaskInfo* t = front->FirstChild(); t && !found; t = front->NextChild(t))
        found = dynamic_cast<Dialog*>(t->Work());
      if (!found) found = dynamic_cast<Dialog*>(front->Work());
      return found && found->State() == 4;
    });
    return found;
  }
  // The wait object of the script's thread while a dialog command waits.
  void CQelWorkProbe() {
    dialogWork_ = nullptr;
    if (!IsTaskActive(adv_->scenarioTask)) return;
    if (CScenarioThread* root = GetScenarioRootThread(adv_->scenarioTask))
      dialogWork_ = dynamic_cast<AdvPart::CQelWork_Dialog*>(root->GetWork());
  }
  void ClickAt(const Rect& r) {
    const i32 x = (r.left + r.right) / 2, y = (r.top + r.bottom) / 2;
    driver_.Move(x, y);
    driver_.Click(x, y);
  }

  advscript::AdvScriptHost host_;
  scntest::Bench& bench_ = host_.bench;
  CTWork_Adventure* adv_ = nullptr;
  AdvPart::CQelWork_Dialog* dialogWork_ = nullptr;
};

TEST_F(AdvDialogRun, TheQueryIsAnsweredByKeyPadAndMouseIntoRv) {
  g_SystemInf.SetWindowMotion(false);
  struct Case {
    const char* name;
    std::function<void(AdvDialogRun*, CTWork_QueryDialog*)> answer;
    i32 rv;
    u8 byMouse;
  };
  const Case cases[] = {
      {"decide key", [](AdvDialogRun* t, CTWork_QueryDialog*) { t->driver_.Key(vk::kReturn); }, 1, 0},
      {"right key and decide",
       [](AdvDialogRun* t, CTWork_QueryDialog*) {
         t->driver_.Key(vk::kRight);
         t->driver_.Key(vk::kReturn);
       },
       0, 0},
      {"pad decide", [](AdvDialogRun* t, CTWork_QueryDialog*) { t->driver_.Pad(PadInput::Decide); }, 1, 0},
      {"pad right and decide",
       [](AdvDialogRun* t, CTWork_QueryDialog*) {
         t->driver_.Pad(PadInput::Right);
         t->driver_.Pad(PadInput::Decide);
       },
       0, 0},
      {"click the first", [](AdvDialogRun* t, CTWork_QueryDialog* q) { t->ClickAt(q->Button(0).item->ScreenRect()); },
       1, 1},
      {"click the second", [](AdvDialogRun* t, CTWork_QueryDialog* q) { t->ClickAt(q->Button(1).item->ScreenRect()); },
       0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetScenarioSkipMode(true);
    SetSkipFlag(true);
    adv_->openedByKey = 0;  // key mode: the first button has the focus
    Rv() = 9;
    Run("op QueryDialog s:\"Keep the lamp lit?\" s:\"Keep\" s:\"Leave\"");
    CTWork_QueryDialog* q = Open<CTWork_QueryDialog>();
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(q->ButtonCount(), 2u);
    EXPECT_FALSE(GetScenarioSkipMode());
    EXPECT_FALSE(GetSkipFlag());
    driver_.Frames(3);
    EXPECT_EQ(Rv(), 9);  // the script waits for the answer
    EXPECT_FALSE(Went());
    c.answer(this, q);
    ASSERT_TRUE(RunUntil([this] { return Went(); }));
    EXPECT_EQ(Rv(), c.rv);
    EXPECT_EQ(adv_->openedByKey, c.byMouse);
    EXPECT_FALSE(HasFatalError());
  }
}

TEST_F(AdvDialogRun, MessagesCloseByKeyPadAndMouseAndTheScriptGoesOn) {
  g_SystemInf.SetWindowMotion(false);
  struct Case {
    const char* line;
    std::function<void(AdvDialogRun*, CTWork_MessageDialog*)> close;
  };
  const Case cases[] = {
      {"op MessageDialog s:\"The tide\\\\nturns.\"", [](AdvDialogRun* t, CTWork_MessageDialog*) { t->driver_.Key(vk::kReturn); }},
      {"op MessageDialog s:\"The tide turns.\"", [](AdvDialogRun* t, CTWork_MessageDialog*) { t->driver_.Pad(PadInput::Decide); }},
      {"op MessageDialogFormat value=1 i:0 s:\"%d %s\" i:7 s:\"abc\"",
       [](AdvDialogRun* t, CTWork_MessageDialog* m) { t->ClickAt(m->RootItem()->ScreenRect()); }},
      {"op MessageDialogFormat value=2 i:9 s:\"%s lamps, %d left\" s:\"three\" i:2",
       [](AdvDialogRun* t, CTWork_MessageDialog*) { t->driver_.Key(vk::kEscape); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    Run(c.line);
    CTWork_MessageDialog* m = Open<CTWork_MessageDialog>();
    ASSERT_NE(m, nullptr);
    driver_.Frames(3);
    EXPECT_FALSE(Went());
    c.close(this, m);
    ASSERT_TRUE(RunUntil([this] { return Went(); }));
    EXPECT_FALSE(HasFatalError());
  }
}

// The formatted message as the player reads it: the integer and the text
// the command's mask names, in the dialog on the screen.
TEST_F(AdvDialogRun, TheFormattedMessageShowsItsArgumentsByTheMask) {
  g_SystemInf.SetWindowMotion(false);
  Run("op MessageDialogFormat value=1 i:0 s:\"Lamps: %d, harbour: %s\" i:7 s:\"abc\"");
  ASSERT_NE(Open<CTWork_MessageDialog>(), nullptr);
  driver_.Frame();
  std::string report;
  EXPECT_TRUE(g::MatchesGolden(Screen(), "adv/message_format.png", &report)) << report;
  driver_.Key(vk::kReturn);
  ASSERT_TRUE(RunUntil([this] { return Went(); }));
}

class AdvSaveWindowRun : public AdvDialogRun {
 public:
  // The interrupting question of the cleared-data save, once it takes input.
  CTWork_QueryDialog* InterQuestion() {
    CTWork_QueryDialog* found = nullptr;
    RunUntil([&] {
      found = nullptr;
      CTaskInfo* root = TaskGetRoot();
      if (!root || TaskGetSceneDepth() <= depth_) return false;
      std::vector<CTaskInfo*> open{root};
      while (!open.empty() && !found) {
        CTaskInfo* t = open.back();
        open.pop_back();
        found = dynamic_cast<CTWork_QueryDialog*>(t->Work());
        for (CTaskInfo* c = t->FirstChild(); c; c = t->NextChild(c)) open.push_back(c);
      }
      return found && found->State() == 4;
    });
    return found;
  }
  // The save window the script opened, once it takes input.
  bool WindowOpened() {
    const bool up = RunUntil([this] {
      return TaskGetSceneDepth() > depth_ && TaskGetRoot() &&
             dynamic_cast<CTWork_SaveDataWindowInter*>(TaskGetRoot()->Work()) != nullptr;
    });
    inter_ = TaskGetRoot();
    return up && Idle();
  }
  LocalSaveHeader HeaderOf(u32 index) {
    CRWFile f;
    LocalSaveHeader h;
    EXPECT_EQ(OpenLocalSaveFile(&f, index), hr::Ok);
    EXPECT_EQ(ReadLocalSaveHeader(&f, &h, false, nullptr, nullptr), hr::Ok);
    return h;
  }
  void SetUp() override {
    AdvDialogRun::SetUp();
    // The save window's loads and saves run on the worker: each frame waits
    // for them, so the frames the window takes do not depend on the load.
    awaitWorker_ = true;
    g_SystemInf.SetWindowMotion(false);
    root_ = TaskGetRoot();
    depth_ = TaskGetSceneDepth();
  }
};

TEST_F(AdvSaveWindowRun, TheClearedDataQuestionAnsweredYesOpensTheSaveWindowForAClearSave) {
  Run("op SaveClearData");
  CTWork_QueryDialog* q = InterQuestion();
  ASSERT_NE(q, nullptr);
  char16_t title[kSceneTitleCapacity] = {};
  ASSERT_EQ(bench_.List().Main()->GetSaveTitle(title), hr::Ok);
  EXPECT_EQ(std::u16string(title), u"クリアデータ");
  driver_.Key(vk::kReturn);  // "はい", the first button
  ASSERT_TRUE(WindowOpened());
  EXPECT_FALSE(Went()) << "the script waits behind the window";
  ClickItem(2);
  ASSERT_TRUE(Idle());
  EXPECT_EQ(HeaderOf(2).flagBits & 3, 3) << "saved as cleared data";
  ClickItem(savewin::kCloseItem);
  ASSERT_TRUE(Closed());
  ASSERT_TRUE(RunUntil([this] { return Went(); }));
  EXPECT_FALSE(HasFatalError());
}

TEST_F(AdvSaveWindowRun, TheClearedDataQuestionAnsweredNoGoesOnWithoutAWindow) {
  Run("op SaveClearData");
  ASSERT_NE(InterQuestion(), nullptr);
  driver_.Key(vk::kRight);
  driver_.Key(vk::kReturn);  // "いいえ"
  ASSERT_TRUE(RunUntil([this] { return Went(); }));
  EXPECT_EQ(TaskGetSceneDepth(), depth_) << "no save window";
  EXPECT_FALSE(plat::FileExists(LocalSavePath(2)));
  EXPECT_FALSE(HasFatalError());
}

TEST_F(AdvSaveWindowRun, TheSaveWindowOpensForAPlainSaveWithTheModesOff) {
  SetScenarioAutoMode(true);
  SetSkipFlag(true);
  Run("op OpenSaveWindow");
  ASSERT_TRUE(WindowOpened());
  EXPECT_FALSE(GetScenarioAutoMode());
  EXPECT_FALSE(GetSkipFlag());
  ClickItem(3);
  ASSERT_TRUE(Idle());
  EXPECT_EQ(HeaderOf(3).flagBits & 3, 0) << "a plain save";
  ClickItem(savewin::kCloseItem);
  ASSERT_TRUE(Closed());
  ASSERT_TRUE(RunUntil([this] { return Went(); }));
  EXPECT_FALSE(HasFatalError());
}

}  // namespace
