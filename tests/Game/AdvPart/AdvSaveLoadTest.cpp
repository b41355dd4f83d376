// A whole adventure screen saved and loaded the way the player does it: the
// adventure started through its real opening on the demo skins, the button
// row and the save window's pictures, a scenario run through the real
// command table, the save window opened from the row while a command waits
// (or from the script's cleared-data save), and the save loaded into a fresh
// adventure as start-up loads it.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "Common/ScenarioControl/ScenarioHarness.h"
#include "Common/ScenarioControl/ScenarioInputRig.h"
#include "Common/ScenarioControl/ScenarioSkip.h"
#include "Common/ScenarioControl/ScenarioTask.h"
#include "Common/SoundControl/SndManager.h"
#include "Common/TraceCapture.h"
#include "Common/TextControl/AdvTextInfoPack.h"
#include "Common/WindowControl/AdvWindowSkinData.h"
#include "Common/WindowControl/AdvWindowWork.h"
#include "Common/WindowControl/SystemTray.h"
#include "Common/WindowControl/SystemTrayWork.h"
#include "Game/AdvPart/AdvPart.h"
#include "Game/AdvPart/AdvScreenRig.h"
#include "Game/AdvPart/AdvStepChain.h"
#include "Game/AdvPart/AdvSystemFunction.h"
#include "Game/AdvPart/AdventureWork.h"
#include "Game/Main/StartupTask.h"
#include "Game/Main/ThisGame.h"
#include "Game/SaveData/SaveWindowFixture.h"
#include "lwfixture/lib/tray/TrayFixture.h"

namespace {

using namespace AdvPart;
using namespace savewin;
using advscreen::AdvRecord;
namespace g = plat::gfx;
namespace vk = plat::vk;

ScenarioFrameInput gAdvSaveLoadInput;
void AdvSaveLoadFeedInput(ScenarioFrameInput* out) { *out = gAdvSaveLoadInput; }

// What the adventure's creator heard from it.
std::vector<ChildNotice> gHeard;
int AdvSaveLoadCreatorMessage(CTaskInfo*, u32 message, uintptr_t parameter) {
  if (message == TASK_MSG_CHILD_RESULT) gHeard.push_back(*reinterpret_cast<const ChildNotice*>(parameter));
  return 0;
}

class AdvSaveLoad : public savewintest::SaveWindowTest {
 protected:
  void SetUp() override {
    SaveWindowTest::SetUp();
    // The adventure's pictures and the window's save information are read on
    // the worker: each frame waits for the jobs queued before it, so the
    // frames a screen takes to settle do not depend on the machine's speed.
    awaitWorker_ = true;
    // The program's own game object over the same save data.
    ASSERT_NO_FATAL_FAILURE(advscreen::Install(&thisGame_, dir_.Path()));
    g_SystemInf.SetTextSpeed(20);
    gAdvSaveLoadInput = {};
    StartScenarioInput(&AdvSaveLoadFeedInput);
  }
  void TearDown() override {
    EndScenarioInput();
    advscreen::Remove(controller_);
    GetGameLocalSaveData().Release();
    SaveWindowTest::TearDown();
  }

  // An adventure as the adventure part starts it, on the game state as it is.
  void StartAdventure() {
    ASSERT_EQ(CreateAdventureTask(&advCell_, controller_.DefaultRoot(), 100, nullptr, nullptr, 900), hr::Ok);
    ASSERT_NE(Adv(), nullptr);
  }
  CTWork_Adventure* Adv() const {
    CTWork_Adventure* w = nullptr;
    return advCell_ && !Failed(TaskGetWorkAs(advCell_, &w)) ? w : nullptr;
  }
  // Frames until the text waits for its click with the screen settled.
  bool TextWaits() {
    const bool waiting = RunUntil(
        [this] { return Adv() && advCell_->MainProc() == &AdvStepMain && Adv()->clickWait && Adv()->textPhase == 4; },
        300);
    driver_.Frames(3);
    return waiting && !HasFatalError();
  }
  // The adventure ended and the save loaded as start-up does it, then a
  // fresh adventure on it.
  void LoadIntoAFreshAdventure(u32 index) {
    TaskKill(advCell_);
    driver_.Frame();
    ASSERT_EQ(advCell_, nullptr);
    ASSERT_EQ(ResetGameStateForStart(), hr::Ok);
    ASSERT_EQ(LoadLocalData(index), hr::Ok);
    loadedRestoreMode_ = AdvRecord().restoreMode;
    StartAdventure();
  }
  void ClickRowButton(i32 b) {
    const Rect r = static_cast<CTWork_SystemTray*>(Adv()->trayTask->Work())->buttons[b].item->ScreenRect();
    const i32 x = (r.left + r.right) / 2, y = (r.top + r.bottom) / 2;
    driver_.Move(x, y);
    driver_.Click(x, y);
  }
  // The question of the scene on top, once it waits for its answer.
  static CTWork_QueryDialog* QuestionUnder(CTaskInfo* task) {
    for (CTaskInfo* t = task ? task->FirstChild() : nullptr; t; t = task->NextChild(t)) {
      if (auto* q = dynamic_cast<CTWork_QueryDialog*>(t->Work()); q && q->State() == 4) return q;
      if (CTWork_QueryDialog* q = QuestionUnder(t)) return q;
    }
    return nullptr;
  }
  // Answers the question on top with its first button ("はい") or its second ("いいえ").
  void AnswerYes() { AnswerWith(0); }
  void AnswerNo() { AnswerWith(1); }
  void AnswerWith(i32 button) {
    ASSERT_TRUE(RunUntil([] { return QuestionUnder(TaskGetRoot()) != nullptr; }, 60));
    const Rect r = QuestionUnder(TaskGetRoot())->Button(button).item->ScreenRect();
    driver_.Move((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    driver_.Click((r.left + r.right) / 2, (r.top + r.bottom) / 2);
  }
  // From a waiting text: the row's save window, a save in slot `slot`, the
  // window closed and the text waiting again.
  void SaveFromTheRow(u16 slot) {
    ASSERT_TRUE(TextWaits());
    ASSERT_TRUE(SaveWindowOpensAfter([this] { ClickRowButton(traybutton::Save); }));
    ClickItem(slot);
    ASSERT_TRUE(Idle());
    ASSERT_EQ(VerifyLocalSaveIndex(slot), hr::Ok);
    driver_.Key(vk::kEscape);
    ASSERT_TRUE(Closed());
    ASSERT_TRUE(TextWaits());
  }

  CTWork_AdvWindow* Window() const { return static_cast<CTWork_AdvWindow*>(Adv()->windows[0]->Work()); }
  bool ClickWaits() {
    return RunUntil([this] { return Adv() && advCell_->MainProc() == &AdvStepMain && Adv()->clickWait; }, 300);
  }
  // The script "main2" starts with a click wait, then fills a page in text
  // mode `mode` (no page feed) and waits on the next click wait, where the
  // game state is saved. The game state loaded into a fresh adventure waits
  // there again, its page of `lines` stream lines restored.
  void PageSavedAtItsClickWait(u32 mode, u32 lines) {
    bench_.Global(2) = 0;
    AdvRecord().restoreMode = 1;
    StartAdventure();
    ASSERT_TRUE(ClickWaits());
    // A window that takes the text modes: the page's mode as the script's
    // mode command would leave it.
    CAdvTextInfoPack* pack = GetCurrentTextInfoPack();
    ASSERT_TRUE(pack->SetMode(mode & textmode::Mask));
    ASSERT_TRUE(pack->GetMode() != textmode::Extended || pack->SetAutoPageFeed(false));
    ASSERT_TRUE(pack->GetMode() != textmode::Extended || pack->SetShowName((mode & textmode::ShowName) != 0));
    gAdvSaveLoadInput.pressed = skipinput::LeftClick;
    driver_.Frame();
    gAdvSaveLoadInput.pressed = 0;
    ASSERT_TRUE(RunUntil([lines] { return GetCurrentTextInfoPack()->text.LineCount() == lines; }, 60));
    ASSERT_TRUE(ClickWaits());
    driver_.Frames(3);
    // The click wait keeps the row's save buttons locked: the game state is
    // written and read back as a slot's state is.
    ASSERT_EQ(WriteLocalSavePrivateData(3, &GetGameLocalSaveData().State()), hr::Ok);
    TaskKill(advCell_);
    driver_.Frame();
    ASSERT_EQ(ResetGameStateForStart(), hr::Ok);
    ASSERT_EQ(LoadLocalSavePrivateData(3, &GetGameLocalSaveData().State(), 0), hr::Ok);
    ASSERT_EQ(AdvRecord().restoreMode, 0);
    StartAdventure();
    ASSERT_TRUE(ClickWaits());
    ASSERT_EQ(GetCurrentTextInfoPack()->text.LineCount(), lines);
  }

  CThisGame thisGame_;
  scntest::Bench bench_;
  CTaskInfo* advCell_ = nullptr;
  // The restore mode of the adventure's record as the last load read it.
  i32 loadedRestoreMode_ = -1;
};

// A save made from the row's save button while a text waits for its click,
// loaded into a fresh adventure, opens on the same screen: the text
// complete with its name, the row and the wait icon where they were.
TEST_F(AdvSaveLoad, ASaveFromTheSaveWindowLoadsIntoTheSameScreen) {
  bench_.Add("main2", "text name number=3 \"アリス\" \"灯の下で待っています。\"\n"
                      "@A idle\nop 105\nop 14 s:\"idle\" i:0\n");
  AdvRecord().restoreMode = 1;
  StartAdventure();
  ASSERT_TRUE(TextWaits());
  const g::Image saved = Screen();

  ASSERT_TRUE(SaveWindowOpensAfter([this] { ClickRowButton(traybutton::Save); }));
  EXPECT_TRUE(Adv()->scenarioTask->IsFrozen()) << "the command waits under the window";
  ClickItem(3);
  ASSERT_TRUE(Idle());
  ASSERT_EQ(VerifyLocalSaveIndex(3), hr::Ok);
  driver_.Key(vk::kEscape);
  ASSERT_TRUE(Closed());
  ASSERT_TRUE(TextWaits()) << "back at the waiting text";

  LoadIntoAFreshAdventure(3);
  EXPECT_EQ(loadedRestoreMode_, 0) << "a plain save continues where it was made";
  EXPECT_NE(Adv()->fadeTask, nullptr) << "a loaded save fades in";
  ASSERT_TRUE(TextWaits());
  std::string report;
  const g::Image loaded = Screen();
  EXPECT_TRUE(g::MatchesGolden(loaded, "adv/save_window_loaded.png", &report)) << report;
  EXPECT_TRUE(loaded == saved) << "the loaded screen is the saved one";
}

// The script's cleared-data save asks first and, on "はい", opens the save
// window for a cleared save; that save, loaded, starts a new game as the
// mark asks: no fade, the first script from its start.
TEST_F(AdvSaveLoad, AClearedDataSaveLoadsAsANewGame) {
  bench_.Add("main2", "op 33 v:g1 i:1\nop 190\nop 32 v:g2 i:1\n@A idle\nop 105\nop 14 s:\"idle\" i:0\n");
  AdvRecord().restoreMode = 1;
  StartAdventure();
  ASSERT_TRUE(SaveWindowOpensAfter([this] { AnswerYes(); }));
  EXPECT_EQ(Adv()->saveData.restoreMode, 1) << "marked";
  EXPECT_EQ(bench_.Global(1), 1);
  ClickItem(5);
  ASSERT_TRUE(Idle());
  CRWFile f;
  LocalSaveHeader header;
  ASSERT_EQ(OpenLocalSaveFile(&f, 5), hr::Ok);
  ASSERT_EQ(ReadLocalSaveHeader(&f, &header, false, nullptr, nullptr), hr::Ok);
  EXPECT_EQ(header.flagBits & 3, 3) << "a cleared save";
  driver_.Key(vk::kEscape);
  ASSERT_TRUE(Closed());
  ASSERT_TRUE(RunUntil([this] { return bench_.Global(2) == 1; }));

  LoadIntoAFreshAdventure(5);
  EXPECT_EQ(loadedRestoreMode_, 1) << "the save holds the mark for a new game";
  EXPECT_EQ(Adv()->fadeTask, nullptr) << "a new game opens without a fade";
  ASSERT_TRUE(SaveWindowOpensAfter([this] { AnswerYes(); })) << "the script ran from its start again";
  EXPECT_EQ(bench_.Global(1), 2);
  EXPECT_FALSE(HasFatalError());
}

// The cleared-data question's new-game mark is for the save it leads to
// only: answered "いいえ", or "はい" with the window closed unsaved, or
// after that one save, the saves the player makes later in the run go on
// where they were made.
TEST_F(AdvSaveLoad, TheNewGameMarkStaysWithTheClearedDataSaveAlone) {
  const struct {
    const char* what;
    std::function<void()> answer;  // from the question until the script goes on
  } cases[] = {
      {"いいえ", [this] { AnswerNo(); }},
      {"はい, the window closed without a save",
       [this] {
         ASSERT_TRUE(SaveWindowOpensAfter([this] { AnswerYes(); }));
         driver_.Key(vk::kEscape);
         ASSERT_TRUE(Closed());
       }},
      {"はい, the cleared save made",
       [this] {
         ASSERT_TRUE(SaveWindowOpensAfter([this] { AnswerYes(); }));
         ClickItem(9);
         ASSERT_TRUE(Idle());
         driver_.Key(vk::kEscape);
         ASSERT_TRUE(Closed());
       }},
  };
  bench_.Add("main2", "op 33 v:g1 i:1\nop 190\nop 32 v:g2 i:1\n"
                      "text number=3 \"灯の下で待っています。\"\n@A idle\nop 105\nop 14 s:\"idle\" i:0\n");
  u16 slot = 2;  // a fresh slot each: an occupied one asks before it is overwritten
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ++slot;
    bench_.Global(1) = 0;
    bench_.Global(2) = 0;
    AdvRecord().restoreMode = 1;
    StartAdventure();
    ASSERT_NO_FATAL_FAILURE(c.answer());
    ASSERT_TRUE(RunUntil([this] { return bench_.Global(2) == 1; }));
    EXPECT_EQ(Adv()->saveData.restoreMode, 0) << "the mark is given up";
    ASSERT_NO_FATAL_FAILURE(SaveFromTheRow(slot));

    LoadIntoAFreshAdventure(slot);
    EXPECT_EQ(loadedRestoreMode_, 0) << "the later save continues where it was made";
    ASSERT_TRUE(TextWaits()) << "back at the waiting text";
    EXPECT_EQ(bench_.Global(1), 1) << "the script did not start again";
    EXPECT_FALSE(HasFatalError());
    TaskKill(advCell_);
    driver_.Frame();
  }
}

// "Back to the title" chosen in the save window a script opened ends the
// adventure for the title, as the same button does in the row's window.
TEST_F(AdvSaveLoad, TheTitleChosenInTheScriptsSaveWindowEndsTheAdventure) {
  bench_.Add("main2", "op 191\nop 32 v:g2 i:1\n@A idle\nop 105\nop 14 s:\"idle\" i:0\n");
  gHeard.clear();
  controller_.DefaultRoot()->SetMessageProc(&AdvSaveLoadCreatorMessage);
  bench_.Global(2) = 0;
  AdvRecord().restoreMode = 1;
  StartAdventure();
  ASSERT_TRUE(SaveWindowOpensAfter([] {}));
  ClickItem(savewin::kTitleItem);
  Answer(true);
  ASSERT_TRUE(Closed());
  ASSERT_TRUE(RunUntil([] { return !gHeard.empty(); }, 120));
  ASSERT_EQ(gHeard.size(), 1u);
  EXPECT_EQ(gHeard[0].code, ADV_END_TITLE);
  EXPECT_EQ(bench_.Global(2), 0) << "the script did not go on behind the window";
  EXPECT_FALSE(HasFatalError());
  controller_.DefaultRoot()->SetMessageProc(nullptr);
}

// A system function taken while a side thread's click wait waits gives the
// frame back to that thread: the windows hidden with a right click and
// shown again, the click wait ends with the next click and the side
// thread goes on; the root thread's own wait is left as it was.
TEST_F(AdvSaveLoad, ASideThreadsClickWaitGoesOnAfterTheWindowsWereHidden) {
  bench_.Add("main2", "text number=3 \"灯の下で待っています。\"\n"
                      "op 183 i:1 s:\"side\" s:\"\" i:0\n"
                      "@A idle\nop 105\nop 14 s:\"idle\" i:0\n"
                      "@A side\nop ClickWait i:1\nop 32 v:g2 i:1\n"
                      "@A sideidle\nop 105\nop 14 s:\"sideidle\" i:0\n");
  bench_.Global(2) = 0;
  AdvRecord().restoreMode = 1;
  StartAdventure();
  ASSERT_TRUE(TextWaits());
  gAdvSaveLoadInput.pressed = skipinput::LeftClick;
  driver_.Frame();
  gAdvSaveLoadInput.pressed = 0;
  ASSERT_TRUE(RunUntil([this] { return Adv()->clickWait && Adv()->textPhase == 0; }, 60));
  driver_.Frames(3);
  ASSERT_EQ(bench_.Global(2), 0) << "the side thread waits for its click";
  ASSERT_NE(GetScenarioRootThread(Adv()->scenarioTask)->FindChild(1), nullptr);

  driver_.Click(640, 300, vk::kRButton);
  ASSERT_TRUE(RunUntil([this] { return Adv()->task->MainProc() == &AdvStepHiddenUi; }, 30));
  driver_.Frames(3);
  gAdvSaveLoadInput.pressed = skipinput::RightClick;
  driver_.Frame();
  gAdvSaveLoadInput.pressed = 0;
  ASSERT_TRUE(RunUntil([this] { return Adv()->task->MainProc() == &AdvStepMain; }, 30));
  driver_.Frames(3);
  EXPECT_FALSE(HasFatalError()) << "the wait went on on its own thread";
  EXPECT_EQ(bench_.Global(2), 0) << "still waiting";

  gAdvSaveLoadInput.pressed = skipinput::LeftClick;
  driver_.Frame();
  gAdvSaveLoadInput.pressed = 0;
  ASSERT_TRUE(RunUntil([this] { return bench_.Global(2) == 1; }, 30));
  EXPECT_FALSE(HasFatalError());
}

// A page that the script fills over several texts, saved while a click
// wait waits behind it, comes back with its last line read again: the line
// break right after the load (before any text has read the page) breaks
// after the restored last line, not at the top of the page.
TEST_F(AdvSaveLoad, ARestoredPageGoesOnAtItsLastLine) {
  bench_.Add("main2", "op ClickWait i:0\ntext number=3 \"一行目\" \"二行目\"\nop ClickWait i:0\n"
                      "op TextLineBreak\nop 32 v:g2 i:1\n@A idle\nop 105\nop 14 s:\"idle\" i:0\n");
  ASSERT_NO_FATAL_FAILURE(PageSavedAtItsClickWait(textmode::Extended, 2));
  CAdvTextInfoPack* pack = GetCurrentTextInfoPack();
  EXPECT_EQ(pack->lastLineIndex, 1u) << "the page's last line";
  EXPECT_EQ(pack->lastLineLength, 6u) << "二行目";
  gAdvSaveLoadInput.pressed = skipinput::LeftClick;
  driver_.Frame();
  gAdvSaveLoadInput.pressed = 0;
  ASSERT_TRUE(RunUntil([this] { return bench_.Global(2) == 1; }, 60));
  EXPECT_EQ(pack->text.LineCount(), 3u);
  EXPECT_EQ(Window()->MessageText().LineCount(), 3u) << "the two lines once and the new empty one";
  EXPECT_FALSE(HasFatalError());
}

// A page of a text mode without page feed keeps its name plate through a
// save and a load as the text put it up: the page flags say whether its
// first line is the speaker's name, the text mode does not. A named page
// comes back with its name on the plate and its lines below it; a page of
// the novel mode (which takes no name) keeps its first line among the
// lines. The next text continues the page's last line.
struct RestoredPageCase {
  const char* what;
  u32 mode;
  const char* text;
  bool plate;
};

void PrintTo(const RestoredPageCase& c, std::ostream* os) { *os << c.what; }

class AdvRestoredPage : public AdvSaveLoad, public ::testing::WithParamInterface<RestoredPageCase> {};

TEST_P(AdvRestoredPage, KeepsItsNamePlateAndGoesOnAtItsLastLine) {
  const RestoredPageCase& c = GetParam();
  bench_.Add("main2", std::string("op ClickWait i:0\n") + c.text +
                          "\nop ClickWait i:0\ntext number=4 \"続き\" \"四行目\"\nop 32 v:g2 i:1\n"
                          "@A idle\nop 105\nop 14 s:\"idle\" i:0\n");
  const u32 streamLines = c.plate ? 3 : 2;
  ASSERT_NO_FATAL_FAILURE(PageSavedAtItsClickWait(c.mode, streamLines));
  ASSERT_EQ(GetCurrentTextInfoPack()->PageBeginsWithName(), c.plate);
  CTWork_AdvWindow* window = Window();
  EXPECT_EQ((window->Flags() & advwindowflag::Name) != 0, c.plate) << "the name plate";
  EXPECT_EQ(window->NameText().LineCount(), c.plate ? 1u : 0u);
  ASSERT_EQ(window->MessageText().LineCount(), 2u) << "一行目 and 二行目 below the plate";
  EXPECT_EQ(window->MessageText().LineLength(0), 3u) << "一行目";
  EXPECT_EQ(window->MessageText().LineLength(1), 3u) << "二行目";

  gAdvSaveLoadInput.pressed = skipinput::LeftClick;
  driver_.Frame();
  gAdvSaveLoadInput.pressed = 0;
  ASSERT_TRUE(RunUntil([this] { return bench_.Global(2) == 1; }, 60));
  EXPECT_EQ(GetCurrentTextInfoPack()->text.LineCount(), streamLines + 1);
  EXPECT_EQ((window->Flags() & advwindowflag::Name) != 0, c.plate) << "the name plate";
  ASSERT_EQ(window->MessageText().LineCount(), 3u);
  EXPECT_EQ(window->MessageText().LineLength(0), 3u) << "一行目";
  EXPECT_EQ(window->MessageText().LineLength(1), 5u) << "二行目続き";
  EXPECT_EQ(window->MessageText().LineLength(2), 3u) << "四行目";
  EXPECT_FALSE(HasFatalError());
}

INSTANTIATE_TEST_SUITE_P(
    Modes, AdvRestoredPage,
    ::testing::Values(
        RestoredPageCase{"named_extended", textmode::Extended | textmode::ShowName,
                         "text name number=3 \"アリス\" \"一行目\" \"二行目\"", true},
        RestoredPageCase{"novel", textmode::Novel, "text number=3 \"一行目\" \"二行目\"", false}),
    [](const ::testing::TestParamInfo<RestoredPageCase>& info) { return std::string(info.param.what); });

// A save chosen in the load window (opened from the row while a text
// waits) ends the adventure: the screen goes black and the creator is told
// to load that save.
TEST_F(AdvSaveLoad, ALoadChosenInTheLoadWindowReportsTheSave) {
  bench_.Add("main2", "text number=3 \"灯の下で待っています。\"\n@A idle\nop 105\nop 14 s:\"idle\" i:0\n");
  gHeard.clear();
  controller_.DefaultRoot()->SetMessageProc(&AdvSaveLoadCreatorMessage);
  AdvRecord().restoreMode = 1;
  StartAdventure();
  ASSERT_TRUE(TextWaits());
  ASSERT_TRUE(SaveWindowOpensAfter([this] { ClickRowButton(traybutton::Save); }));
  ClickItem(4);
  ASSERT_TRUE(Idle());
  driver_.Key(vk::kEscape);
  ASSERT_TRUE(Closed());
  ASSERT_TRUE(TextWaits());
  EXPECT_TRUE(gHeard.empty());

  ASSERT_TRUE(SaveWindowOpensAfter([this] { ClickRowButton(traybutton::Load); }));
  ClickItem(4);
  Answer(true);
  ASSERT_TRUE(Closed());
  ASSERT_TRUE(RunUntil([] { return !gHeard.empty(); }, 60));
  ASSERT_EQ(gHeard.size(), 1u);
  EXPECT_EQ(gHeard[0].code, ADV_END_LOAD);
  EXPECT_EQ(gHeard[0].value, 4);
  EXPECT_EQ(gHeard[0].task, advCell_);
  EXPECT_EQ(advCell_->MainProc(), &TaskProcContinue);
  EXPECT_TRUE(Adv()->scenarioTask->IsFrozen());
  EXPECT_EQ(Adv()->windows[0], nullptr) << "the UI is released";
  EXPECT_FALSE(HasFatalError());
  controller_.DefaultRoot()->SetMessageProc(nullptr);
}

}  // namespace
