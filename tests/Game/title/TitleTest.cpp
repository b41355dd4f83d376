// The title part and screen driven frame by frame through the real input
// state: every way in and out with the mouse, the keys and a pad, the
// results the part turns into the next procedure and the pending start,
// the skips of the opening and the fade-out, the carry-over decision over
// the save folder, the flags of the global save, bad data, and the look.
#include <gtest/gtest.h>

#include "Common/Tasks/EndConfirmation.h"
#include "Game/Main/GameMain.h"
#include "Lib/app/JobWait.h"
#include "TitleFixture.h"
#include "lwfixture/lib/wag/WagWriter.h"

namespace titletest {

namespace {

int g_extrasRuns = 0;
TaskResult ExtrasDouble(CTaskInfo* task) {
  ++g_extrasRuns;
  task->SetMainProc(&TaskProcContinue, nullptr);
  return TASK_CONTINUE;
}
// An extras part that leaves at once: back to the title.
TaskResult ExtrasLeaves(CTaskInfo* task) {
  ++g_extrasRuns;
  task->SetMainProc(&::TitlePartStart, nullptr);
  return TASK_CONTINUE;
}

}  // namespace

// The opening, once: the picture, the 1000 ms fade from black, the buttons
// fading in over 200 ms, then the menu; no save, so no focus.
TEST_F(TitleTest, OpensOntoTheMenu) {
  std::vector<u32> states;
  observer_ = [&] {
    if (Title() && (states.empty() || states.back() != State())) states.push_back(State());
  };
  ASSERT_TRUE(RunToMenu());
  EXPECT_EQ(states, (std::vector<u32>{1, 2, 3, 4, 5, 6, 7, 8, 12, 11}));
  EXPECT_EQ(Title()->MenuAlpha(), 255);
  EXPECT_EQ(Title()->ButtonCount(), 5u);
  EXPECT_NE(Title()->Picture().Video(), nullptr);
  EXPECT_EQ(Focused(), -1);
  EXPECT_TRUE(TitleTask()->IsVisible());
  EXPECT_EQ(TaskGetMode(), 2u);
}

// Each button of the menu with one input; the results the part acts on.
// Window motion is off: the way in and out is what is tested, not the fades.
void EveryButton(TitleTest* t, Via via) {
  struct Case {
    u32 button;
    i32 result;
    TaskProc next;
  };
  const Case cases[] = {
      {0, 0, &InitialStepRestart},
      {2, 4, &::StartCgGallery},
      {3, 5, &::StartSceneReplay},
  };
  g_SystemInf.SetWindowMotion(false);
  SetExtrasStarts(&ExtrasDouble, &ExtrasDouble);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.button);
    t->Restart();
    ASSERT_TRUE(t->RunToMenu());
    t->sounds_.clear();
    // Without motions the title may end in the frames of the choice: seen each frame.
    i32 result = -1;
    bool mouse = via != Via::Mouse;
    t->observer_ = [&] {
      if (CTWork_Title* w = t->Title()) result = w->Outcome(), mouse = w->MouseMode();
    };
    t->Choose(via, c.button);
    t->driver_.Frame();
    t->observer_ = nullptr;
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(mouse, via == Via::Mouse);
    EXPECT_NE(std::find(t->sounds_.begin(), t->sounds_.end(), 1), t->sounds_.end());  // the decision
    if (via == Via::Mouse) {
      EXPECT_EQ(t->sounds_.front(), 0);  // the hover
    }
    EXPECT_EQ(t->RunToNext(), c.next);
    EXPECT_EQ(t->Part(), nullptr);
    EXPECT_EQ(TaskGetMode(), 0u);
    t->Park();
  }
}

TEST_F(TitleTest, EveryButtonWithTheMouse) { EveryButton(this, Via::Mouse); }
TEST_F(TitleTest, EveryButtonWithTheKeys) { EveryButton(this, Via::Keys); }
TEST_F(TitleTest, EveryButtonWithAPad) { EveryButton(this, Via::Pad); }

// The pending start each result leaves for the restart step.
TEST_F(TitleTest, ResultsLeaveThePendingStart) {
  struct Case {
    i32 result, save;
    TaskProc next;
    u32 loadIndex;
    const char16_t* script;
    const char16_t* label;
    bool fresh;
  };
  const Case cases[] = {
      {0, 0, &InitialStepRestart, 0, u"", u"", true},
      {1, 4, &InitialStepRestart, 4, u"", u"", false},
      {3, 0, &TitlePart::TitlePartQuit, 99, u"", u"", false},
      {4, 0, &::StartCgGallery, 99, u"", u"", false},
      {5, 0, &::StartSceneReplay, 99, u"", u"", false},
      {7, 6, &InitialStepRestart, 6, u"main2", u"_begin", true},
      {8, 9, &InitialStepRestart, 9, u"main", u"root.おまけダンジョン", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.result);
    Restart();
    driver_.Frames(3);
    ASSERT_NE(TitleTask(), nullptr);
    TitlePart::TitleResult r{TitleTask(), c.result, c.save};
    EXPECT_EQ(TitlePart::TitlePartResult(part_, TASK_MSG_CHILD_RESULT, reinterpret_cast<uintptr_t>(&r)), 0);
    EXPECT_EQ(part_->MainProc(), &TitlePart::TitlePartSwitch);
    EXPECT_EQ(Part()->nextProc, c.next);
    EXPECT_EQ(PendingLoadIndex, c.loadIndex);
    EXPECT_EQ(g_PendingStart.scriptName, c.script);
    EXPECT_EQ(g_PendingStart.label, c.label);
    EXPECT_EQ(g_PendingStart.freshStart, c.fresh);
    if (c.result == 1) {
      EXPECT_FALSE(TitleTask()->IsVisible());
    }
    driver_.Frame();
    EXPECT_EQ(part_->MainProc(), c.next);
    EXPECT_EQ(Part(), nullptr);
    Park();
  }
}

// Results the table does not list, and results from other senders, change nothing.
TEST_F(TitleTest, OtherResultsAndSendersChangeNothing) {
  driver_.Frames(3);
  CTaskInfo* other = CreateTask(nullptr, u"other");
  for (const TitlePart::TitleResult r : {TitlePart::TitleResult{TitleTask(), 2, 0}, {TitleTask(), 6, 0},
                                         {TitleTask(), 9, 0}, {TitleTask(), -1, 0}, {other, 0, 0}}) {
    EXPECT_EQ(TitlePart::TitlePartResult(part_, TASK_MSG_CHILD_RESULT, reinterpret_cast<uintptr_t>(&r)), 0);
    EXPECT_EQ(part_->MainProc(), &TitlePart::TitlePartEnd);
    EXPECT_EQ(Part()->nextProc, nullptr);
  }
  EXPECT_EQ(TitlePart::TitlePartResult(part_, 4, 0), 0);
  EXPECT_EQ(PendingLoadIndex, 99u);
  TaskDelete(other, LW_HERE);
}

// The quit question: "いいえ" comes back to the menu, "はい" ends the root
// task and with it the program.
void QuitAsksFirst(TitleTest* t, Via via) {
  g_SystemInf.SetWindowMotion(false);
  ASSERT_TRUE(t->RunToMenu());
  t->Choose(via, 4);
  t->AnswerTitle(false);
  ASSERT_TRUE(t->RunToMenu());
  EXPECT_TRUE(t->TitleTask()->IsVisible());
  EXPECT_FALSE(t->Title()->RootItem()->IsDisabled());
  t->Choose(via, 4);
  t->AnswerTitle(true);
  EXPECT_EQ(t->RunToNext(), &TitlePart::TitlePartQuit);
  t->driver_.Frames(2);
  EXPECT_FALSE(t->running_);
  EXPECT_FALSE(t->part_->IsActive());
  EXPECT_FALSE(FatalErrorOccurred());
  EXPECT_TRUE(IsQuitting());
  // The answer belongs to this run: a new main window starts one that is not ending.
  OnMainWindowCreated();
  EXPECT_FALSE(IsQuitting());
}

TEST_F(TitleTest, QuitAsksFirstWithTheMouse) { QuitAsksFirst(this, Via::Mouse); }
TEST_F(TitleTest, QuitAsksFirstWithTheKeys) { QuitAsksFirst(this, Via::Keys); }
TEST_F(TitleTest, QuitAsksFirstWithAPad) { QuitAsksFirst(this, Via::Pad); }

// The load button and the load action open the load window; cancelled it
// brings back the menu without a result, picked it reports the slot.
TEST_F(TitleTest, LoadWindowCancelledOrPicked) {
  struct Case {
    const char* name;
    std::function<void(TitleTest*)> open;
  };
  const Case cases[] = {
      {"mouse", [](TitleTest* t) { t->Choose(Via::Mouse, 1); }},
      {"keys", [](TitleTest* t) { t->Choose(Via::Keys, 1); }},
      {"pad", [](TitleTest* t) { t->Choose(Via::Pad, 1); }},
      {"load action", [](TitleTest* t) { t->driver_.Key(kToLoadKey); }},
  };
  g_SystemInf.SetWindowMotion(false);
  WriteSave(3, 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Restart();
    ASSERT_TRUE(RunToMenu());
    c.open(this);
    ASSERT_TRUE(WindowIdle());
    EXPECT_EQ(State(), 19u);  // parked under the window's scene
    driver_.Key(vk::kEscape);
    ASSERT_TRUE(RunToMenu());
    EXPECT_EQ(Part()->nextProc, nullptr);
    c.open(this);
    PickSlot(3);
    EXPECT_EQ(RunToNext(), &InitialStepRestart);
    EXPECT_EQ(PendingLoadIndex, 3u);
    Park();
  }
}

// Focus when the menu comes back: button 1 after a decision by keys when a
// save exists, none after the mouse.
TEST_F(TitleTest, FocusOnReturnFollowsTheLastInput) {
  WriteSave(2, 0);
  ASSERT_TRUE(RunToMenu());
  EXPECT_EQ(Focused(), 1);  // the opening came without the mouse
  Choose(Via::Keys, 1);
  ASSERT_TRUE(WindowIdle());
  driver_.Key(vk::kEscape);
  ASSERT_TRUE(RunToMenu());
  EXPECT_EQ(Focused(), 1);
  EXPECT_EQ(Title()->CurrentButton(), 1);
  Choose(Via::Mouse, 1);
  ASSERT_TRUE(WindowIdle());
  driver_.Click(640, 360, vk::kRButton);
  ASSERT_TRUE(RunToMenu());
  EXPECT_TRUE(Title()->MouseMode());
  EXPECT_NE(Focused(), 1);
}

// The settings action opens configuration mode with the frame timer reset
// before and after; closing it brings the menu back.
TEST_F(TitleTest, SettingsActionOpensConfigurationMode) {
  ASSERT_TRUE(RunToMenu());
  driver_.Press(kSettingsKey);
  EXPECT_EQ(State(), 28u);
  EXPECT_FALSE(Title()->MouseMode());
  driver_.Release(kSettingsKey);
  ASSERT_TRUE(RunUntil([this] {
    host_.Pump();
    return IsSettingsDialogOpen();
  }));
  host_.Click(plat::ui::answer::Cancel, kSettingsDialogTemplate);
  ASSERT_TRUE(RunUntil([this] {
    host_.Pump();
    return AtMenu();
  }));
  EXPECT_FALSE(FatalErrorOccurred());
}

// New game: no saves and no flag, result 0 at once; a cleared save asks,
// "いいえ" gives 0, "はい" opens the cleared-only window, which can be
// cancelled or picked (7 with its slot).
TEST_F(TitleTest, NewGameAndTheCarryOverQuestion) {
  ASSERT_TRUE(RunToMenu());
  Choose(Via::Keys, 0);
  EXPECT_EQ(Title()->QuestionTask(), nullptr);
  EXPECT_EQ(Title()->Outcome(), 0);
  EXPECT_EQ(RunToNext(), &InitialStepRestart);
  Park();

  Restart();
  WriteSave(5, 0x2);
  ASSERT_TRUE(RunToMenu());
  Choose(Via::Mouse, 0);
  AnswerTitle(false);
  EXPECT_EQ(RunToNext(), &InitialStepRestart);
  EXPECT_EQ(PendingLoadIndex, 0u);
  EXPECT_TRUE(g_PendingStart.freshStart);
  Park();

  Restart();
  WriteSave(6, 0x0);
  ASSERT_TRUE(RunToMenu());
  Choose(Via::Mouse, 0);
  AnswerTitle(true);
  ASSERT_TRUE(WindowIdle());
  EXPECT_EQ(State(), 24u);
  driver_.Key(vk::kEscape);
  ASSERT_TRUE(RunToMenu());
  EXPECT_EQ(Part()->nextProc, nullptr);
  Choose(Via::Mouse, 0);
  AnswerTitle(true);
  PickSlot(5);
  EXPECT_EQ(RunToNext(), &InitialStepRestart);
  EXPECT_EQ(PendingLoadIndex, 5u);
  EXPECT_EQ(g_PendingStart.scriptName, u"main2");
  EXPECT_EQ(g_PendingStart.label, u"_begin");
  EXPECT_TRUE(g_PendingStart.freshStart);
  Park();
}

// The carry-over decision over the save folder and title flag bit 2.
TEST_F(TitleTest, CarryOverDecision) {
  struct Case {
    const char* name;
    bool flag;
    std::vector<std::pair<u32, u8>> saves;  // slot, flag byte (0xFF: garbage)
    bool asks;
  };
  const Case cases[] = {
      {"nothing", false, {}, false},
      {"flag alone", true, {}, true},
      {"flag and an ordinary save", true, {{4, 0}}, false},
      {"a cleared save", false, {{9, 0x2}}, true},
      {"a cleared save after an ordinary one", false, {{1, 0}, {50, 0x3}}, true},
      {"an ordinary save after a cleared one", false, {{2, 0x2}, {3, 0}}, true},
      {"a garbage save is skipped", true, {{7, 0xFF}}, true},
      {"a garbage save is no cleared save", false, {{7, 0xFF}}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ClearSaves();
    if (c.flag) WriteGlobal({"--carry-over"});
    for (const auto& [slot, flags] : c.saves) {
      if (flags == 0xFF) {
        const std::string junk = "LOCL this is no save at all";
        ASSERT_TRUE(lwfix::WriteFileBytes(plat::Utf16ToUtf8(LocalSavePath(slot)), junk.data(), junk.size()));
      } else {
        WriteSave(slot, flags);
      }
    }
    lwtest::TraceCapture trace;
    EXPECT_EQ(CTWork_Title::ShouldOfferCarryOver(), c.asks);
    if (c.saves.size() == 1 && c.saves[0].second == 0xFF) {
      EXPECT_TRUE(trace.Has(u"error"));
    }
  }
}

// A cut save is skipped like a garbage one.
TEST_F(TitleTest, ACutSaveIsSkipped) {
  WriteSave(8, 0x2);
  std::vector<u8> bytes = FileBytes(8);
  bytes.resize(40);
  ASSERT_TRUE(lwfix::WriteFileBytes(plat::Utf16ToUtf8(LocalSavePath(8)), bytes.data(), bytes.size()));
  EXPECT_FALSE(CTWork_Title::ShouldOfferCarryOver());
}

TEST_F(TitleTest, SaveWindowFilters) {
  const struct {
    u8 flags;
    u32 marks;
    bool cleared, fourMarks;
  } cases[] = {{0, 0, false, false}, {0x2, 0, true, false}, {0x1, 0xF, false, true}, {0x3, 0x7, true, false},
               {0x1, 0x1F, false, true}, {0x2, 0xF, true, false}};
  for (const auto& c : cases) {
    LocalSaveHeader h;
    h.flagBits = c.flags;
    h.markBits = c.marks;
    EXPECT_EQ(CTWork_Title::ClearedFilter(&h), c.cleared) << int(c.flags) << " " << c.marks;
    EXPECT_EQ(CTWork_Title::FourMarksFilter(&h), c.fourMarks) << int(c.flags) << " " << c.marks;
  }
  EXPECT_FALSE(CTWork_Title::ClearedFilter(nullptr));
  EXPECT_FALSE(CTWork_Title::FourMarksFilter(nullptr));
}

// Title flag bit 2 from a global save and one ordinary save: no question.
TEST_F(TitleTest, TitleFlagWithAnOrdinarySaveAsksNothing) {
  WriteGlobal({"--carry-over"});
  WriteSave(1, 0);
  ASSERT_TRUE(RunToMenu());
  Choose(Via::Keys, 0);
  EXPECT_EQ(Title()->QuestionTask(), nullptr);
  EXPECT_EQ(RunToNext(), &InitialStepRestart);
  Park();
}

// States 20 and 21, reached only by SetState: the four-marks window and the bonus start.
TEST_F(TitleTest, BonusChoiceThroughSetState) {
  WriteSave(2, 0x1, 0xF);
  WriteSave(3, 0x1, 0x7);
  ASSERT_TRUE(RunToMenu());
  ASSERT_EQ(Title()->SetState(20), hr::Ok);
  driver_.Frame();
  EXPECT_EQ(Title()->Request().filter, &CTWork_Title::FourMarksFilter);
  EXPECT_EQ(std::u16string(Title()->Request().prompt),
            u"サムネイルに★マークが４つ付いたクリアデータを選んでください。");
  PickSlot(2);
  EXPECT_EQ(RunToNext(), &InitialStepRestart);
  EXPECT_EQ(PendingLoadIndex, 2u);
  EXPECT_EQ(g_PendingStart.scriptName, u"main");
  EXPECT_EQ(g_PendingStart.label, u"root.おまけダンジョン");
  EXPECT_FALSE(g_PendingStart.freshStart);
  Park();
}

TEST_F(TitleTest, SetStateTakesTheThirtyFourStatesOnly) {
  ASSERT_TRUE(RunToMenu());
  lwtest::TraceCapture trace;
  EXPECT_EQ(Title()->SetState(34), hr::InvalidArg);
  EXPECT_TRUE(trace.Has(u"error"));
  EXPECT_EQ(Title()->SetState(0), hr::Ok);
  EXPECT_EQ(Title()->SetState(33), hr::Ok);
}

// Extra flag bit 0: a sixth button on button 4's rectangle, never drawn;
// deciding it leaves the menu usable, a click on its rectangle quits.
TEST_F(TitleTest, TheExtraButton) {
  WriteGlobal({"--extra-button"});
  ASSERT_TRUE(RunToMenu());
  ASSERT_EQ(Title()->ButtonCount(), 6u);
  const CTWork_Title::Button& extra = Title()->ButtonAt(5);
  ASSERT_NE(extra.item, nullptr);
  // Keys pass it by.
  for (u32 i = 0; i < 12; ++i) {
    driver_.Key(vk::kDown);
    EXPECT_NE(Focused(), 5);
  }
  extra.item->SetFocus(false);
  driver_.Press(vk::kReturn);
  EXPECT_EQ(State(), 12u);  // 33 ran in the frame it was decided
  driver_.Release(vk::kReturn);
  ASSERT_TRUE(RunToMenu());
  EXPECT_FALSE(Title()->RootItem()->IsDisabled());
  EXPECT_EQ(Part()->nextProc, nullptr);
  Choose(Via::Mouse, 5);
  EXPECT_EQ(State(), 30u);  // the quit question
  EXPECT_EQ(Title()->Outcome(), 3);
}

// Skip input during the fade-in shows the menu at full alpha at once; the
// black fade still finishes over it.
TEST_F(TitleTest, DecideDuringTheFadeInShowsTheMenuAtOnce) {
  ASSERT_TRUE(RunUntil([this] { return State() == 7 && IsFadeRunning(Title()->FadeTask()); }));
  driver_.Key(vk::kReturn);
  ASSERT_TRUE(RunToMenu(4));
  EXPECT_EQ(Title()->MenuAlpha(), 255);
  EXPECT_TRUE(IsFadeRunning(Title()->FadeTask()));
  EXPECT_FALSE(Title()->MouseMode());
  ASSERT_TRUE(RunUntil([this] { return !IsFadeRunning(Title()->FadeTask()); }));
  EXPECT_TRUE(AtMenu());
}

// Window motion switched off: nothing waits for a fade, in or out.
TEST_F(TitleTest, WindowMotionOffWaitsForNothing) {
  g_SystemInf.SetWindowMotion(false);
  SetExtrasStarts(&ExtrasDouble, &ExtrasDouble);
  std::vector<u32> states;
  observer_ = [&] {
    if (Title() && (states.empty() || states.back() != State())) states.push_back(State());
  };
  ASSERT_TRUE(RunToMenu(12));
  EXPECT_EQ(states, (std::vector<u32>{1, 2, 3, 4, 5, 6, 9, 10, 12, 11}));
  Choose(Via::Keys, 2);
  const u32 before = frames_;
  EXPECT_EQ(RunToNext(), &::StartCgGallery);
  EXPECT_LE(frames_ - before, 4u);
  Park();
}

// A click in the 500 ms fade-out ends it, and the result goes in that frame.
TEST_F(TitleTest, AClickInTheFadeOutReportsAtOnce) {
  SetExtrasStarts(&ExtrasDouble, &ExtrasDouble);
  ASSERT_TRUE(RunToMenu());
  Choose(Via::Keys, 3);
  ASSERT_TRUE(RunUntil([this] { return State() == 32; }, 5));
  driver_.Frame();
  ASSERT_EQ(State(), 32u);
  driver_.MoveTo(10, 10);
  driver_.Press(vk::kLButton);
  EXPECT_EQ(Title(), nullptr);
  EXPECT_EQ(part_->MainProc(), &TitlePart::TitlePartSwitch);
  EXPECT_EQ(Part()->nextProc, &::StartSceneReplay);
  driver_.Release(vk::kLButton);
  Park();
}

// With the extras' entries empty, 4 and 5 end through the fatal path,
// saying so once.
TEST_F(TitleTest, EmptyExtrasEntriesAreFatal) {
  for (u32 button : {2u, 3u}) {
    SCOPED_TRACE(button);
    TearDown();
    SetUp();
    lwtest::TraceCapture trace;
    ASSERT_TRUE(RunToMenu());
    Choose(Via::Mouse, button);
    RunToNext();
    driver_.Frames(2);
    EXPECT_FALSE(running_);
    ASSERT_TRUE(HasFatalError());
    EXPECT_EQ(GetFatalError().code, static_cast<u32>(hr::NotImpl));
    EXPECT_EQ(trace.Count(button == 2 ? u"not available: StartCgGallery" : u"not available: StartSceneReplay"), 1u);
  }
}

// Leaving the extras comes back through TitlePartStart: the whole opening again.
TEST_F(TitleTest, LeavingTheExtrasPlaysTheOpeningAgain) {
  SetExtrasStarts(&ExtrasLeaves, &ExtrasLeaves);
  g_extrasRuns = 0;
  ASSERT_TRUE(RunToMenu());
  Choose(Via::Mouse, 2);
  std::vector<u32> states;
  observer_ = [&] {
    if (Title() && (states.empty() || states.back() != State())) states.push_back(State());
  };
  ASSERT_TRUE(RunUntil([] { return g_extrasRuns == 1; }));
  states.clear();
  ASSERT_TRUE(RunToMenu());
  EXPECT_EQ(states, (std::vector<u32>{1, 2, 3, 4, 5, 6, 7, 8, 12, 11}));
  EXPECT_FALSE(FatalErrorOccurred());
}

// The picture is decoded on the worker: the opening waits in its load state
// (black, nothing shown) while the worker is held, and goes on in the
// screen's order once the picture is read; no state is left out or doubled.
TEST_F(TitleTest, TheOpeningWaitsInItsLoadStateForThePictureReadOnTheWorker) {
  std::vector<u32> states;
  observer_ = [&] {
    if (Title() && (states.empty() || states.back() != State())) states.push_back(State());
  };
  ASSERT_EQ(g_ThreadWorker.Suspend(), twr::kOk);
  ASSERT_TRUE(RunUntil([this] { return State() == 2; }));
  driver_.Frames(5);
  EXPECT_EQ(State(), 2u);
  EXPECT_EQ(Title()->Picture().Video(), nullptr);
  EXPECT_FALSE(TitleTask()->IsVisible());
  u32 jobs = 0;
  ASSERT_EQ(g_ThreadWorker.GetJobCount(&jobs), twr::kOk);
  EXPECT_EQ(jobs, 1u) << "the picture's read waits on the worker";
  ASSERT_EQ(g_ThreadWorker.Resume(), twr::kOk);
  ASSERT_TRUE(RunToMenu());
  EXPECT_EQ(states, (std::vector<u32>{1, 2, 3, 4, 5, 6, 7, 8, 12, 11}));
  EXPECT_NE(Title()->Picture().Video(), nullptr);
  EXPECT_EQ(Title()->Picture().EntryName(), u"TitleParts.wag");
  EXPECT_EQ(Title()->Picture().TextureName(), u"title_parts");
  EXPECT_FALSE(FatalErrorOccurred());
}

// The picture is the whole screen, its background and its buttons' labels:
// a title the player cannot see cannot be played. A picture that cannot be
// had, read on the worker or by the load state itself, ends the run in the
// load state, naming the file and what ails it; no menu comes up. So does a
// whole set of another shape in its place: one without the picture, or
// whose picture ends before the rows the menu takes its labels from.
TEST_F(TitleTest, APictureThatCannotBeHadEndsTheRunNamingItsFile) {
  std::vector<u8> whole = lwfix::BuildTitlePartsWag();
  std::vector<u8> zeroed = whole;
  std::fill_n(zeroed.begin(), std::min<size_t>(64, zeroed.size()), u8{0});
  const lwfix::WagSet noImage;
  // Another set in the picture's place: one picture of the screen's size,
  // which holds none of the menu's labels below it.
  lwfix::WagSet screenOnly;
  const std::vector<u8> grey(1280 * 720, 0x80);
  screenOnly.images.push_back(lwfix::WagSimpleImage(lwfix::EncodePng8(1280, 720, 0, grey.data())));
  const struct {
    const char* name;
    bool remove;
    std::vector<u8> bytes;
    bool onWorker;
    const char16_t* cause;  // null: no file is named
  } cases[] = {
      // Without its loose file the picture is looked for in its archive.
      {"missing", true, {}, true, u"ファイルが見つかりません。"},
      {"cut in half", false, std::vector<u8>(whole.begin(), whole.begin() + whole.size() / 2), true,
       u"ファイルが壊れています。"},
      {"zeroed", false, zeroed, true, u"ファイルが壊れています。"},
      {"empty", false, {}, true, u"ファイルが空です。"},
      {"cut in half, read by the load state", false,
       std::vector<u8>(whole.begin(), whole.begin() + whole.size() / 2), false, u"ファイルが壊れています。"},
      {"no image", false, lwfix::BuildWag(noImage), true, u"ファイルが壊れています。"},
      {"no image, read by the load state", false, lwfix::BuildWag(noImage), false, u"ファイルが壊れています。"},
      {"no labels", false, lwfix::BuildWag(screenOnly), true, u"ファイルが壊れています。"},
      {"no labels, read by the load state", false, lwfix::BuildWag(screenOnly), false, u"ファイルが壊れています。"},
  };
  const std::string path = plat::Utf16ToUtf8(dir_.Path()) + "gd/TitleParts.wag";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    ResetFatalErrorState();
    if (c.remove) {
      std::remove(path.c_str());
    } else {
      ASSERT_TRUE(lwfix::WriteFileBytes(path, c.bytes.data(), c.bytes.size()));
    }
    if (!c.onWorker) {
      // A read lost with its worker: the load state loads the picture itself.
      ASSERT_EQ(g_ThreadWorker.Suspend(), twr::kOk);
      ASSERT_TRUE(RunUntil([this] { return State() == 2; }));
      u32 other = 0;
      ASSERT_NO_FATAL_FAILURE(lwtest::RestartWorkerWithAnotherJob(&other));
    }
    EXPECT_FALSE(RunToMenu(100));
    EXPECT_FALSE(running_);
    EXPECT_TRUE(FatalErrorOccurred());
    const std::u16string dialog = ExitDialogText();
    if (c.cause) {
      const std::u16string file = c.remove ? dir_.Path() + u"gd.arc" : plat::Utf8ToUtf16(path);
      const std::u16string named = u"\n【ファイル】\n" + file + u"\n" + c.cause;
      EXPECT_NE(dialog.find(named), std::u16string::npos) << plat::Utf16ToUtf8(dialog);
    }
    Park();
  }
  ResetFatalErrorState();
}

// A picture of another size that still holds the labels where the menu
// reads them is drawn as it is: the screen depends on nothing else of it.
TEST_F(TitleTest, APictureOfAnotherSizeWithTheLabelsIsDrawnAsItIs) {
  lwfix::WagSet larger;
  const std::vector<u8> grey(1400 * 1000, 0x80);
  larger.images.push_back(lwfix::WagSimpleImage(lwfix::EncodePng8(1400, 1000, 0, grey.data())));
  TearDown();
  SetUp();
  ResetFatalErrorState();
  const std::vector<u8> bytes = lwfix::BuildWag(larger);
  ASSERT_TRUE(lwfix::WriteFileBytes(plat::Utf16ToUtf8(dir_.Path()) + "gd/TitleParts.wag", bytes.data(), bytes.size()));
  ASSERT_TRUE(RunToMenu());
  EXPECT_FALSE(FatalErrorOccurred());
}

// Memory that runs short for the picture (the device refuses its texture:
// the one read into on the worker, the one drawn from, or the one the load
// state reads into itself) ends the run saying so under the picture's file,
// which is whole.
TEST_F(TitleTest, APictureThatMemoryRanShortForEndsTheRunUnderItsFile) {
  enum class Where { WorkerRead, VideoTexture, LoadState };
  const struct {
    const char* name;
    Where where;
  } cases[] = {
      {"the texture read into on the worker", Where::WorkerRead},
      {"the texture drawn from", Where::VideoTexture},
      {"the texture the load state reads into", Where::LoadState},
  };
  const std::u16string file = dir_.Path() + u"gd/TitleParts.wag";
  auto refuse = [](int count) { TheGraphics().GetDevice()->Testing().FailNextCreate(hr::OutOfMemory, count); };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    ResetFatalErrorState();
    ASSERT_EQ(g_ThreadWorker.Suspend(), twr::kOk);
    ASSERT_TRUE(RunUntil([this] { return State() == 2; }));
    if (c.where == Where::LoadState) {
      u32 other = 0;
      ASSERT_NO_FATAL_FAILURE(lwtest::RestartWorkerWithAnotherJob(&other));
      refuse(1000);
    } else if (c.where == Where::WorkerRead) {
      refuse(1000);
      ASSERT_EQ(g_ThreadWorker.Resume(), twr::kOk);
      ASSERT_EQ(g_ThreadWorker.WaitJob(kNoThreadJob), twr::kOk);
    } else {
      ASSERT_EQ(g_ThreadWorker.Resume(), twr::kOk);
      ASSERT_EQ(g_ThreadWorker.WaitJob(kNoThreadJob), twr::kOk);
      refuse(1000);
    }
    EXPECT_FALSE(RunToMenu(100));
    refuse(0);
    EXPECT_TRUE(FatalErrorOccurred());
    const std::u16string dialog = ExitDialogText();
    EXPECT_NE(dialog.find(u"\n【ファイル】\n" + file + u"\nメモリが足りません。"), std::u16string::npos)
        << plat::Utf16ToUtf8(dialog);
    Park();
  }
  ResetFatalErrorState();
}

// A read queued on a worker that is stopped and started again is lost with
// it: the load state loads the picture itself, and a job of the new worker
// that was given the lost read's id is left alone.
TEST_F(TitleTest, APictureReadLostWithItsWorkerIsLoadedByTheLoadState) {
  ASSERT_EQ(g_ThreadWorker.Suspend(), twr::kOk);
  ASSERT_TRUE(RunUntil([this] { return State() == 2; }));
  u32 other = 0;
  ASSERT_NO_FATAL_FAILURE(lwtest::RestartWorkerWithAnotherJob(&other));
  lwtest::TraceCapture trace;
  ASSERT_TRUE(RunToMenu());
  EXPECT_TRUE(trace.Has(u"lost"));
  EXPECT_NE(Title()->Picture().Video(), nullptr);
  u32 state = kJobPending;
  EXPECT_EQ(g_ThreadWorker.GetJobState(other, &state, nullptr), twr::kOk) << "the other job's end is still its own";
  EXPECT_EQ(state, kJobSucceeded);
  EXPECT_FALSE(FatalErrorOccurred());
}

// A title let go while its picture is still being read takes the read off
// the worker before the picture goes.
TEST_F(TitleTest, ATitleLetGoWhileItsPictureIsReadCancelsTheRead) {
  ASSERT_EQ(g_ThreadWorker.Suspend(), twr::kOk);
  ASSERT_TRUE(RunUntil([this] { return State() == 2; }));
  u32 jobs = 0;
  ASSERT_EQ(g_ThreadWorker.GetJobCount(&jobs), twr::kOk);
  ASSERT_EQ(jobs, 1u);
  Park();
  controller_.ReleaseAll();
  ASSERT_EQ(g_ThreadWorker.GetJobCount(&jobs), twr::kOk);
  EXPECT_EQ(jobs, 0u);
  ASSERT_EQ(g_ThreadWorker.Resume(), twr::kOk);
}

TEST_F(TitleTest, ARootThatStillHoldsAWorkFails) {
  part_->SetMainProc(&TaskProcContinue, nullptr);
  CTaskWorkAlloc<GameWork> alloc;
  ASSERT_NE(TaskAllocWork(part_, &TaskReleaseWorkProc, alloc), nullptr);
  lwtest::TraceCapture trace;
  EXPECT_EQ(TitlePart::TitlePartStart(part_), TASK_ERROR);
  EXPECT_TRUE(trace.Has(u"タスクのワークが設定されたままです。"));
  EXPECT_EQ(part_->FirstChild(), nullptr);
  TaskReleaseWork(part_);
}

// A title task that ended without a result has no next procedure: an error.
TEST_F(TitleTest, EndingWithoutAResultIsAnError) {
  ASSERT_TRUE(RunToMenu());
  lwtest::TraceCapture trace;
  TaskEnd(TitleTask());
  driver_.Frames(3);
  EXPECT_FALSE(running_);
  EXPECT_TRUE(trace.Has(u"error"));
}

// The menu bar's table: the sound switches checked as set, separators, the end.
TEST_F(TitleTest, MenuBarTable) {
  g_SystemInf.SetBgmEnabled(true);
  g_SystemInf.SetSeEnabled(false);
  g_SystemInf.SetVoiceEnabled(true);
  g_SystemInf.SetSystemSoundEnabled(false);
  GsMenu::CMenu menu;
  ASSERT_EQ(TitlePart::TitlePartMenu(&menu), hr::Ok);
  ASSERT_EQ(menu.GetCount(), 8u);
  const u32 commands[] = {1, 2, 3, 4, 0, 5, 0, 6};
  const bool checked[] = {true, false, true, false, false, false, false, false};
  u32 i = 0;
  for (const GsMenu::MenuItem& item : menu.Items()) {
    EXPECT_EQ(item.command, commands[i]) << i;
    EXPECT_EQ((item.flags & GsMenu::kMenuChecked) != 0, checked[i]) << i;
    EXPECT_EQ((item.flags & GsMenu::kMenuSeparator) != 0, commands[i] == 0) << i;
    ++i;
  }
  EXPECT_EQ(TitlePart::TitlePartMenu(nullptr), hr::InvalidArg);
}

// The looks: the menu half faded in, idle after the opening, button 1
// focused by keys.
TEST_F(TitleTest, Goldens) {
  frameMs_ = 50;
  std::string report;
  ASSERT_TRUE(RunUntil([this] { return State() == 8 && Title()->Elapsed() == 100; }));
  EXPECT_EQ(Title()->MenuAlpha(), 127);
  EXPECT_TRUE(g::MatchesGolden(Screen(), "title/title_menu_fade_100.png", &report)) << report;
  ASSERT_TRUE(RunToMenu());
  driver_.Frames(2);
  EXPECT_TRUE(g::MatchesGolden(Screen(), "title/title_idle.png", &report)) << report;

  TearDown();
  SetUp();
  WriteSave(1, 0);
  ASSERT_TRUE(RunToMenu());
  ASSERT_EQ(Focused(), 1);
  driver_.Frames(2);
  EXPECT_TRUE(g::MatchesGolden(Screen(), "title/title_button1_focused.png", &report)) << report;
}

}  // namespace titletest
