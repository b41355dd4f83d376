// The adventure part and its work on a real task controller: the part's end
// reports and play time, the work's start by restore mode with the real
// command table and scenario files made at test time, the roll-back after a
// changed scenario file, the closing fade, the field map through its
// entries, the field map's notices, the refusals of the chain's switches, a
// new game and a loaded save through the real opening (goldens of the
// fade-in) and the game-menu commands frame by frame.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "Common/EffectControl/Transition/Fade.h"
#include "Common/Game.h"
#include "Common/SaveControl/LocalSaveUtility.h"
#include "Common/SaveControl/SystemInf.h"
#include "Common/ScenarioControl/ScenarioHarness.h"
#include "Common/ScenarioControl/ScenarioSkip.h"
#include "Common/ScenarioControl/ScenarioTask.h"
#include "Common/ScreenHooks.h"
#include "Common/SoundControl/SndManager.h"
#include "Common/TaskSystem/TaskFixture.h"
#include "Common/UserInterface/ScreenItem.h"
#include "Common/UserInterface/UIFControl.h"
#include "Game/AdvPart/AdvPart.h"
#include "Game/AdvPart/AdvStepChain.h"
#include "Game/AdvPart/AdventureWork.h"
#include "Game/Main/StartupTask.h"
#include "Game/Main/ThisGame.h"
#include "Game/SaveData/LocalSavePrivateData.h"
#include "Game/SaveData/SaveTestEnv.h"
#include "Common/Utilitys/ImageLoadTestUtil.h"
#include "Common/WindowControl/AdvWindowSkinData.h"
#include "Common/WindowControl/DialogFixture.h"
#include "Common/WindowControl/SystemTray.h"
#include "Common/ScenarioControl/ScenarioFile.h"
#include "Common/Utilitys/Utility.h"
#include "Lib/app/DataRoot.h"
#include "lwfixture/lib/scenario/ScenarioAsm.h"
#include "Lib/app/FrameTimer.h"
#include "lwfixture/lib/tray/TrayFixture.h"

namespace {

using namespace AdvPart;

// What the creator of an adventure heard from it.
std::vector<ChildNotice>& Heard() {
  static std::vector<ChildNotice> heard;
  return heard;
}
int CreatorMessage(CTaskInfo*, u32 message, uintptr_t parameter) {
  if (message == TASK_MSG_CHILD_RESULT) Heard().push_back(*reinterpret_cast<const ChildNotice*>(parameter));
  return 0;
}

ScenarioFrameInput& FrameInput() {
  static ScenarioFrameInput in;
  return in;
}
void ReadFrameInput(ScenarioFrameInput* out) { *out = FrameInput(); }

TaskResult TitleEntry(CTaskInfo*) { return TASK_CONTINUE; }

CAdvSaveData& AdvRecord() {
  return *static_cast<CAdvSaveData*>(GetGameLocalSaveData().State().Member(SaveStateSlot::Adventure)->Object());
}

class AdvCore : public lwtest::TaskSystemTest {
 protected:
  void SetUp() override {
    TaskSystemTest::SetUp();
    ASSERT_TRUE(GsUIF::g_UIFControl.Initialize());
    ASSERT_EQ(savetest::CreateGameDevice(&system_), hr::Ok);
    savetest::BindSaveGame(&game_, saveDir_.Path());
    savetest::Boxes().clear();
    SetMessageBoxHandler([](void*, const MessageBoxRequest& r) {
      savetest::Boxes().push_back({r.type, r.text, r.caption ? r.caption : u""});
      return plat::ui::UnattendedAnswer(r.type);
    });
    SetCurrentLocalScenarioVariables(&GetGameLocalSaveData().State().Variables());
    Heard().clear();
    FrameInput() = {};
    SetScenarioFrameInputSource(&ReadFrameInput);
    ResetScreenHookTraces();
    ResetFieldMapEntryTraces();
    g_FrameTimer.cappedElapsed = 16;
    PendingLoadIndex = 0;
    PlayTimeCounting = false;
    controller.DefaultRoot()->SetMainProc(&TaskProcContinue, nullptr);
    controller.DefaultRoot()->SetDrawProc(&TaskProcContinue, nullptr);
    creator = Make("creator", nullptr, 10, 10);
    creator->SetMessageProc(&CreatorMessage);
    bench.Add("main2", "@A start\nop Nop\nop Yield\nop Goto s:\"start\"\n");
  }
  void TearDown() override {
    controller.ReleaseAll();
    SetFieldMapEntries(nullptr);
    SetTitlePartStart(nullptr);
    SetScenarioFrameInputSource(nullptr);
    SetCurrentLocalScenarioVariables(nullptr);
    SetMessageBoxHandler(nullptr);
    savetest::UnbindSaveGame();
    GetGameLocalSaveData().Release();
    TheGraphics().Destroy();
    GsUIF::g_UIFControl.Release();
    TaskSystemTest::TearDown();
  }

  // An adventure work on a task under the creator, without a start: the
  // chain's steps run on it as they would after one.
  CTWork_Adventure* BareWork() {
    CTaskInfo* t = CreateTask(&advCell, u"adv");
    CTaskWorkAlloc<CTWork_Adventure> alloc;
    auto* w = dynamic_cast<CTWork_Adventure*>(TaskAllocWork(t, &TaskReleaseWorkProc, alloc));
    w->task = t;
    t->SetMainProc(&TaskProcContinue, nullptr);
    t->SetDrawProc(&TaskProcContinue, nullptr);
    t->SetMessageProc(&AdvWorkMessage);
    TaskAttach(creator, t);
    Frame();  // attached this frame: it runs from the next
    return w;
  }
  // Ends the adventure task and lets the frame's end release it.
  void EndAdventure() {
    TaskKill(advCell);
    Frame();
    ASSERT_EQ(advCell, nullptr);
  }
  CTWork_Adventure* Work() const {
    CTWork_Adventure* w = nullptr;
    return advCell && !Failed(TaskGetWorkAs(advCell, &w)) ? w : nullptr;
  }
  Result StartAdventure(const AdvStartParams* params = nullptr, CTaskInfo** cell = nullptr) {
    return CreateAdventureTask(cell ? cell : &advCell, creator, 100, params, nullptr, 900);
  }
  // A start with parameters, as a scene replay starts one, at the label "start".
  Result StartAtLabel(const char16_t* file) {
    AdvStartParams p;
    p.file = file;
    p.label = u"start";
    p.sceneList = &replayList;
    return StartAdventure(&p);
  }
  // Frames until the creator hears from the adventure (at most `limit`).
  u32 FramesToReport(u32 limit = 100) {
    u32 n = 0;
    while (Heard().empty() && n < limit) {
      Frame();
      ++n;
    }
    return n;
  }

  scntest::Bench bench;
  CLocalSceneParamList replayList;  // a creator's list outlives the adventure
  lwfix::TempDir saveDir_;
  savetest::TestGame game_;
  savetest::g::Ref<savetest::g::System> system_;
  CTaskInfo* creator = nullptr;
  CTaskInfo* advCell = nullptr;
};

// ---- the work's start ----

TEST_F(AdvCore, ANewGameStartsWithoutAFadeOnACleanState) {
  CAdvSaveData& record = AdvRecord();
  record.restoreMode = 1;
  record.effects[0].active = 1;
  record.fieldMapOpen = 1;
  GetLocalSaveHeader().flagBits = 0x3;
  ASSERT_EQ(StartAdventure(), hr::Ok);
  CTWork_Adventure* w = Work();
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->fadeTask, nullptr);
  EXPECT_EQ(w->kind, kAdvKindNormal);
  EXPECT_EQ(w->saveData.restoreMode, 0);
  EXPECT_EQ(w->saveData.effects[0].active, 0);
  EXPECT_EQ(w->saveData.fieldMapOpen, 0);
  EXPECT_EQ(GetLocalSaveHeader().flagBits, 0);
  EXPECT_EQ(w->busy, 1);
  EXPECT_EQ(w->trayAllowed, 1);
  EXPECT_TRUE(w->scenarioTask && w->scenarioTask->IsFrozen());  // the opening releases it
  ASSERT_NE(w->uiRoot, nullptr);
  EXPECT_TRUE(w->uiRoot->IsDisabled());
  EXPECT_EQ(advCell->MainProc(), &AdvStepOpen);
  EXPECT_EQ(w->sourceSaveData, &record);
  EXPECT_EQ(w->sceneList, &GetGameLocalSaveData().State().SceneParams());
  EXPECT_EQ(plat::Utf16ToUtf8(w->sceneList->GetScriptName()), "main2");
}

TEST_F(AdvCore, ALoadedSaveFadesInFromBlackOver400Ms) {
  AdvRecord().restoreMode = 0;
  ASSERT_EQ(GetGameLocalSaveData().State().SceneParams().SetScriptName(u"main2"), hr::Ok);
  ASSERT_EQ(GetGameLocalSaveData().State().SceneParams().SetLabel(u""), hr::Ok);  // no restore point
  ASSERT_EQ(StartAdventure(), hr::Ok);
  CTWork_Adventure* w = Work();
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(advCell->MainProc(), &AdvStepOpen);
  ASSERT_NE(w->fadeTask, nullptr);
  EXPECT_TRUE(IsFadePaused(w->fadeTask));  // until the opening releases it
  EXPECT_TRUE(IsFadeRunning(w->fadeTask));
  EXPECT_EQ(w->fadeTask->DrawPriority(), static_cast<u32>(-16));
}

TEST_F(AdvCore, StartRefusalsReturnTheirCodeAndEndTheTask) {
  {
    SCOPED_TRACE("restore mode 5");
    lwtest::TraceCapture trace;
    AdvRecord().restoreMode = 5;
    EXPECT_EQ(StartAdventure(), hr::Fail);
    EXPECT_TRUE(trace.Has(u"error"));
    ASSERT_NE(advCell, nullptr);
    EXPECT_FALSE(advCell->IsActive());
    Frame();  // the ended task goes
    EXPECT_EQ(advCell, nullptr);
  }
  CLocalSceneParamList list;
  CAdvSaveData record;
  struct Case {
    const char* name;
    CLocalSceneParamList* list;
    CAdvSaveData* record;
  };
  for (const Case& c : {Case{"no list", nullptr, &record}, Case{"no record", &list, nullptr}}) {
    SCOPED_TRACE(c.name);
    AdvStartParams p;
    p.child = 1;
    p.sceneList = c.list;
    p.saveData = c.record;
    CTaskInfo* cell = nullptr;
    EXPECT_EQ(StartAdventure(&p, &cell), hr::InvalidArg);
    ASSERT_NE(cell, nullptr);
    EXPECT_FALSE(cell->IsActive());
    Frame();  // the ended task goes
    EXPECT_EQ(cell, nullptr);
    EXPECT_EQ(record.restoreMode, 1);  // the creator's record is untouched
  }
}

TEST_F(AdvCore, AStartWithParametersNeitherFadesNorChecksTheFile) {
  ASSERT_EQ(StartAtLabel(u"main2"), hr::Ok);
  CTWork_Adventure* w = Work();
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->kind, kAdvKindSceneReplay);
  EXPECT_EQ(w->fadeTask, nullptr);
  EXPECT_EQ(w->GetSystemFunctionMask(), 0u);
  EXPECT_EQ(advCell->MainProc(), &AdvStepOpen);
}

// A save continued on a scenario file that changed since the save was made
// goes back to the script's restore point: one message, the adventure
// restarts in restore mode 2 from work file 123, which restarts at the label
// with a fade-in and the "repair" trace.
TEST_F(AdvCore, AChangedScenarioFileRollsBackToTheRestoreLabel) {
  CLocalSceneParamList& scenes = GetGameLocalSaveData().State().SceneParams();
  ASSERT_EQ(scenes.SetScriptName(u"main2"), hr::Ok);
  AdvRecord().restoreMode = 3;  // start at the label: the positions and digests are recorded
  ASSERT_EQ(scenes.SetLabel(u"start"), hr::Ok);
  ASSERT_EQ(StartAdventure(), hr::Ok);
  EndAdventure();

  // Unchanged: no message, a plain continue.
  lwtest::TraceCapture trace;
  AdvRecord().restoreMode = 0;
  ASSERT_EQ(StartAdventure(), hr::Ok);
  EXPECT_EQ(advCell->MainProc(), &AdvStepOpen);
  EXPECT_TRUE(savetest::Boxes().empty());
  EndAdventure();

  ASSERT_EQ(WriteSnapshotFile123(), hr::Ok);  // the state the roll-back goes back to
  bench.Add("main2", "@A start\nop Nop\nop Nop\nop Yield\nop Goto s:\"start\"\n");
  AdvRecord().restoreMode = 0;
  ASSERT_EQ(StartAdventure(), hr::Ok);
  ASSERT_EQ(savetest::Boxes().size(), 1u);
  EXPECT_EQ(savetest::Boxes()[0].text,
            u"シナリオファイルが更新されています。\n\n修正内容を適用する為、セーブデータを復旧点まで戻します。");
  EXPECT_EQ(savetest::Boxes()[0].type & 0xF0, mb::IconInformation);
  CTWork_Adventure* w = Work();
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->scenarioTask, nullptr);  // killed
  EXPECT_EQ(advCell->MainProc(), &AdvStepRollBack);

  // The roll-back loads work file 123 and asks for a restart.
  FramesToReport();
  ASSERT_EQ(Heard().size(), 1u);
  EXPECT_EQ(Heard()[0].code, ADV_END_RESTART);
  EXPECT_EQ(AdvRecord().restoreMode, 2);
  EndAdventure();
  trace.Clear();
  ASSERT_EQ(StartAdventure(), hr::Ok);
  w = Work();
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(trace.Count(u"repair : file=0, name=\"start\""), 1u);
  EXPECT_NE(w->fadeTask, nullptr);
  EXPECT_EQ(advCell->MainProc(), &AdvStepOpen);
  EXPECT_EQ(savetest::Boxes().size(), 1u);  // said once
}

// The script's cleared-data save marks the run through the game object, as
// the adventure part wires it: the save made next starts a new game when it
// is loaded, without a fade and from the first script's start.
TEST_F(AdvCore, TheClearedDataMarkMakesTheNextLoadANewGame) {
  CLocalSceneParamList& scenes = GetGameLocalSaveData().State().SceneParams();
  ASSERT_EQ(scenes.SetScriptName(u"main2"), hr::Ok);
  ASSERT_EQ(scenes.SetLabel(u"start"), hr::Ok);
  AdvRecord().restoreMode = 3;
  ASSERT_EQ(StartAdventure(), hr::Ok);
  CTWork_Adventure* w = Work();
  ASSERT_NE(w, nullptr);
  Frame();
  CThisGame game;
  SetGameObject(&game);
  InstallAdvPart(true);
  EXPECT_EQ(game.MarkClearData(w->scenarioTask), hr::Ok);
  EXPECT_EQ(w->saveData.restoreMode, 1);
  InstallAdvPart(false);
  SetGameObject(&game_);

  ASSERT_EQ(g_SndManager.Initialize(nullptr, false), hr::Ok);  // an empty sound state, as without a device
  advCell->SendMessage(TASK_MSG_SAVE, 0);  // what a save asks of every task first
  ASSERT_EQ(AdvRecord().restoreMode, 1);
  ASSERT_EQ(game_.WriteGameSave(5), hr::Ok);
  EndAdventure();
  AdvRecord().restoreMode = 0;
  ASSERT_EQ(scenes.SetScriptName(u"elsewhere"), hr::Ok);
  ASSERT_EQ(game_.LoadGameSave(5), hr::Ok);
  EXPECT_EQ(AdvRecord().restoreMode, 1);
  ASSERT_EQ(StartAdventure(), hr::Ok);
  w = Work();
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->fadeTask, nullptr) << "a new game opens without a fade";
  EXPECT_EQ(w->saveData.restoreMode, 0);
  EXPECT_EQ(plat::Utf16ToUtf8(GetGameLocalSaveData().State().SceneParams().GetScriptName()), "main2");
  EXPECT_EQ(GetGameLocalSaveData().State().SceneParams().GetScriptOffset(), 0u);
}

// The message window is built on the game state's text: without a state
// there is nothing to build it on, and no window is made.
TEST_F(AdvCore, WindowsWithoutATextStateAreRefused) {
  CTWork_Adventure* w = BareWork();
  UnregisterLocalSaveData();  // forgets the state's text too
  lwtest::TraceCapture trace;
  EXPECT_EQ(w->CreateWindows(), hr::Fail);
  EXPECT_TRUE(trace.Has(u"error"));
  EXPECT_EQ(w->windows[0], nullptr);
  EXPECT_EQ(w->currentWindow, -1);
}

// ---- the adventure part ----

class AdvPartTest : public AdvCore {
 protected:
  void SetUp() override {
    AdvCore::SetUp();
    root = controller.DefaultRoot();
    CTaskWorkAlloc<CTWork_AdvPart> alloc;
    part = dynamic_cast<CTWork_AdvPart*>(TaskAllocWork(root, &TaskReleaseWorkProc, alloc));
    ASSERT_NE(part, nullptr);
    CTaskInfo* adv = CreateTask(&part->adventureTask, u"adv");
    adv->SetMainProc(&TaskProcContinue, nullptr);
    adv->SetDrawProc(&TaskProcContinue, nullptr);
    TaskAttach(root, adv);
    root->SetMessageProc(&AdvPartMessage);
    root->SetMainProc(&AdvPartStepIdle, nullptr);
  }
  int Report(CTaskInfo* from, u32 code, i32 value) {
    ChildNotice n;
    n.task = from;
    n.code = code;
    n.value = value;
    return root->SendMessage(TASK_MSG_CHILD_RESULT, reinterpret_cast<uintptr_t>(&n));
  }
  CTaskInfo* root = nullptr;
  CTWork_AdvPart* part = nullptr;
};

TEST_F(AdvPartTest, EndReportsZeroToTwoSwitchThePartOthersChangeNothing) {
  SetTitlePartStart(&TitleEntry);
  struct Case {
    u32 code;
    bool fromAdventure;
    TaskProc next;
    u32 pending;
  };
  const Case cases[] = {
      {ADV_END_LOAD, true, &InitialStepRestart, 7},
      {ADV_END_RESTART, true, &AdvPart::AdvPartStart, 0},
      {ADV_END_TITLE, true, &TitleEntry, 3},
      {ADV_END_RETURN, true, nullptr, 3},
      {ADV_END_LOAD, false, nullptr, 3},  // a dialog under the part is no adventure
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.code << (c.fromAdventure ? "" : " foreign"));
    part->nextProc = nullptr;
    root->SetMainProc(&AdvPartStepIdle, nullptr);
    PendingLoadIndex = 3;
    CTaskInfo* from = c.fromAdventure ? part->adventureTask : Make("dialog", root, 5, 0);
    EXPECT_EQ(Report(from, c.code, 7), 0);
    EXPECT_EQ(part->nextProc, c.next);
    EXPECT_EQ(root->MainProc(), c.next ? &AdvPartStepEnd : &AdvPartStepIdle);
    EXPECT_EQ(PendingLoadIndex, c.pending);
  }
}

TEST_F(AdvPartTest, LeavingStopsPlayTimeAndHandsTheRootOn) {
  PlayTimeCounting = true;
  TaskSetMode(kAdvPartTaskMode);
  ASSERT_EQ(Report(part->adventureTask, ADV_END_LOAD, 12), 0);
  CTaskInfo* adventure = part->adventureTask;
  EXPECT_TRUE(PlayTimeCounting);  // still the adventure's turn
  EXPECT_EQ(AdvPartStepEnd(root), TASK_CONTINUE);
  EXPECT_FALSE(PlayTimeCounting);
  EXPECT_FALSE(adventure->IsActive());
  EXPECT_EQ(root->Work(), nullptr);
  EXPECT_EQ(root->MainProc(), &InitialStepRestart);
  EXPECT_EQ(PendingLoadIndex, 12u);
  EXPECT_EQ(TaskGetMode(), 0u);
  EXPECT_EQ(GetRegisteredLocalSaveData(), nullptr);  // forgotten before the load
}

TEST_F(AdvPartTest, WithoutTheTitleTheEndTakesTheFatalPath) {
  lwtest::TraceCapture trace;
  ASSERT_EQ(Report(part->adventureTask, ADV_END_TITLE, 0), 0);
  ASSERT_EQ(Report(part->adventureTask, ADV_END_TITLE, 0), 0);
  EXPECT_EQ(trace.Count(u"not available: TitlePartStart"), 1u);
  EXPECT_EQ(part->nextProc, nullptr);
  EXPECT_EQ(AdvPartStepEnd(root), TASK_ERROR);
  EXPECT_TRUE(trace.Has(u"error"));
}

TEST_F(AdvPartTest, AWorkLeftOnTheTaskRefusesTheStart) {
  lwtest::TraceCapture trace;
  EXPECT_EQ(AdvPart::AdvPartStart(root), TASK_ERROR);
  EXPECT_TRUE(trace.Has(u"タスクのワークが設定されたままです。"));
  EXPECT_EQ(root->Work(), part);
}

// Play time runs from the part's start to its end, not before nor after.
TEST_F(AdvCore, PlayTimeCountsOnlyWhileThePartRuns) {
  CTaskInfo* root = controller.DefaultRoot();
  AdvRecord().restoreMode = 1;
  EXPECT_FALSE(PlayTimeCounting);
  ASSERT_EQ(AdvPart::AdvPartStart(root), TASK_CONTINUE);
  EXPECT_TRUE(PlayTimeCounting);
  EXPECT_EQ(TaskGetMode(), kAdvPartTaskMode);
  EXPECT_EQ(root->MainProc(), &AdvPartStepIdle);
  auto* part = dynamic_cast<CTWork_AdvPart*>(root->Work());
  ASSERT_NE(part, nullptr);
  ASSERT_NE(part->adventureTask, nullptr);
  ChildNotice n;
  n.task = part->adventureTask;
  n.code = ADV_END_RESTART;
  root->SendMessage(TASK_MSG_CHILD_RESULT, reinterpret_cast<uintptr_t>(&n));
  EXPECT_TRUE(PlayTimeCounting);
  EXPECT_EQ(AdvPartStepEnd(root), TASK_CONTINUE);
  EXPECT_FALSE(PlayTimeCounting);
  EXPECT_EQ(root->MainProc(), &AdvPart::AdvPartStart);
  EXPECT_EQ(PendingLoadIndex, 0u);
  EXPECT_NE(GetRegisteredLocalSaveData(), nullptr);  // a restart keeps the state
}

// ---- the closing fade ----

TEST_F(AdvCore, TheClosingFadeIsCutByAClickAndLastsNothingWithFastForward) {
  g_SystemInf.SetWindowMotion(true);
  // Frames from the end request: the end, the fade's start, then the wait.
  struct Case {
    const char* name;
    u32 pressedAt;  // frame of the click (0: none)
    u32 pressed;
    u32 held;
    u32 minFrames, maxFrames;
  };
  const Case cases[] = {
      {"no input: 200 ms at 16 ms a frame", 0, 0, 0, 2 + 200 / 16, 2 + 200 / 16 + 2},
      // The cut fade's task goes at the frame's end; the report follows.
      {"a left click", 5, skipinput::LeftClick, 0, 6, 6},
      {"a right click", 5, skipinput::RightClick, 0, 6, 6},
      {"decide", 5, skipinput::Decide, 0, 6, 6},
      {"cancel", 5, skipinput::Cancel, 0, 6, 6},
      {"fast-forward held: a fade of 0 ms", 0, 0, skipinput::FastForward, 3, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Heard().clear();
    FrameInput() = {};
    FrameInput().held = c.held;
    CTWork_Adventure* w = BareWork();
    w->RequestEnd();
    u32 frames = 0;
    while (Heard().empty() && frames < 40) {
      ++frames;
      FrameInput().pressed = frames == c.pressedAt ? c.pressed : 0;
      Frame();
    }
    ASSERT_EQ(Heard().size(), 1u);
    EXPECT_EQ(Heard()[0].code, ADV_END_TITLE);
    EXPECT_EQ(Heard()[0].task, advCell);
    EXPECT_GE(frames, c.minFrames);
    EXPECT_LE(frames, c.maxFrames);
    EXPECT_EQ(advCell->MainProc(), &TaskProcContinue);
    EndAdventure();
  }
}

TEST_F(AdvCore, TheEndReportsReturnForAReplayAndAChild) {
  for (u8 kind : {kAdvKindChild, kAdvKindSceneReplay, kAdvKindNested}) {
    Heard().clear();
    CTWork_Adventure* w = BareWork();
    w->kind = kind;
    w->RequestEnd();
    EXPECT_EQ(w->busy, 1);
    FrameInput().held = skipinput::FastForward;
    FramesToReport();
    ASSERT_EQ(Heard().size(), 1u);
    EXPECT_EQ(Heard()[0].code, kind == kAdvKindNested ? ADV_END_TITLE : ADV_END_RETURN);
    EndAdventure();
  }
}

// ---- the field map ----

struct TestMap {
  static TestMap& Get() {
    static TestMap m;
    return m;
  }
  u32 starts = 0, loads = 0;
  bool finished = false;
  u8* keyFlag = nullptr;
  static Result Start(CTaskInfo** cell, CTaskInfo* parent, u8* key) {
    Get().starts++;
    Get().keyFlag = key;
    CTaskInfo* t = CreateTask(cell, u"map");
    t->SetMainProc(&TaskProcContinue, nullptr);
    t->SetDrawProc(&TaskProcContinue, nullptr);
    TaskAttach(parent, t);
    return hr::Ok;
  }
  static HRESULT IsFinished(CTaskInfo*, bool* out) {
    *out = Get().finished;
    return hr::Ok;
  }
  static Result Load() {
    Get().loads++;
    return hr::Ok;
  }
};

TEST_F(AdvCore, WithoutAFieldMapTheStepEndsTheProgram) {
  lwtest::TraceCapture trace;
  CTWork_Adventure* w = BareWork();
  w->EnterFieldMap();
  EXPECT_EQ(w->saveData.fieldMapOpen, 1);
  EXPECT_EQ(advCell->MainProc(), &AdvStepFieldMapStart);
  EXPECT_EQ(AdvStepFieldMapStart(advCell), TASK_ERROR);
  EXPECT_TRUE(FatalErrorOccurred());
  EXPECT_EQ(AdvStepFieldMapRestore(advCell), TASK_ERROR);
  EXPECT_EQ(AdvStepFieldMapStart(advCell), TASK_ERROR);
  EXPECT_EQ(trace.Count(u"not available: StartFieldMap"), 1u);
  EXPECT_EQ(trace.Count(u"not available: LoadFieldMapDefinition"), 1u);
}

TEST_F(AdvCore, TheFieldMapRunsUntilItFinishesAndItsTaskIsGone) {
  TestMap::Get() = {};
  FieldMapEntries entries{&TestMap::Start, &TestMap::IsFinished, &TestMap::Load};
  SetFieldMapEntries(&entries);
  CTWork_Adventure* w = BareWork();
  w->EnterFieldMap();
  Frame();
  EXPECT_EQ(TestMap::Get().starts, 1u);
  EXPECT_EQ(TestMap::Get().keyFlag, &w->openedByKey);
  ASSERT_NE(w->fieldMapTask, nullptr);
  EXPECT_EQ(advCell->MainProc(), &AdvStepFieldMapWait);
  Frame();
  Frame();
  EXPECT_EQ(advCell->MainProc(), &AdvStepFieldMapWait);
  TestMap::Get().finished = true;
  Frame();
  EXPECT_EQ(advCell->MainProc(), &AdvStepFieldMapEnd);
  Frame();
  Frame();
  EXPECT_EQ(advCell->MainProc(), &AdvStepFieldMapLeave);  // the map's task still lives
  TaskEnd(w->fieldMapTask);
  Frame();
  EXPECT_EQ(w->saveData.fieldMapOpen, 0);
}

// A save made with the map open reopens into the map after the fade-in,
// without the message window's text.
TEST_F(AdvCore, ASaveMadeOnTheMapReopensIntoIt) {
  TestMap::Get() = {};
  FieldMapEntries entries{&TestMap::Start, &TestMap::IsFinished, &TestMap::Load};
  SetFieldMapEntries(&entries);
  CTWork_Adventure* w = BareWork();
  w->saveData.fieldMapOpen = 1;
  ASSERT_EQ(CreateFadeTask(&w->fadeTask, advCell, 400, 0, true, 0, 0, static_cast<u32>(-16)), hr::Ok);
  SetFadePause(w->fadeTask, true);
  w->busy = 1;
  advCell->SetMainProc(&AdvStepFieldMapRestore, nullptr);
  Frame();
  EXPECT_EQ(TestMap::Get().loads, 1u);
  EXPECT_FALSE(IsFadePaused(w->fadeTask));
  u32 frames = 0;
  while (advCell->MainProc() != &AdvStepFieldMapStart && frames++ < 60) Frame();
  EXPECT_GE(frames, 400u / 16 - 1);
  EXPECT_EQ(w->busy, 0);
  Frame();
  EXPECT_EQ(TestMap::Get().starts, 1u);
  EXPECT_EQ(advCell->MainProc(), &AdvStepFieldMapWait);
}

TEST_F(AdvCore, MapNoticesFourAndFiveAreRefusedUnderALockedSuspension) {
  CTWork_Adventure* w = BareWork();
  CTaskInfo* map = CreateTask(&w->fieldMapTask, u"map");
  map->SetMainProc(&TaskProcContinue, nullptr);
  map->SetDrawProc(&TaskProcContinue, nullptr);
  TaskAttach(advCell, map);
  w->suspended = 1;
  w->suspendLocked = 1;
  for (u32 code : {kFieldMapSuspend, kFieldMapResume}) {
    lwtest::TraceCapture trace;
    ChildNotice n;
    n.task = map;
    n.code = code;
    EXPECT_EQ(static_cast<HRESULT>(advCell->SendMessage(TASK_MSG_CHILD_RESULT, reinterpret_cast<uintptr_t>(&n))),
              kHrAdvSuspendLocked);
    EXPECT_EQ(w->suspended, 1);
    EXPECT_EQ(w->suspendLocked, 1);
    EXPECT_TRUE(trace.Has(u"error"));
  }
  // Without the lock the map may suspend and resume the adventure.
  w->suspended = 0;
  w->suspendLocked = 0;
  ChildNotice n;
  n.task = map;
  n.code = kFieldMapSuspend;
  EXPECT_EQ(advCell->SendMessage(TASK_MSG_CHILD_RESULT, reinterpret_cast<uintptr_t>(&n)), 0);
  EXPECT_EQ(w->suspended, 1);
  EXPECT_EQ(w->suspendLocked, 0);
  n.code = kFieldMapResume;
  EXPECT_EQ(advCell->SendMessage(TASK_MSG_CHILD_RESULT, reinterpret_cast<uintptr_t>(&n)), 0);
  EXPECT_EQ(w->suspended, 0);
}

// An event chosen on the map continues the script at its label, in the
// current file when the event names none; the title hides the adventure's
// tasks and ends it.
TEST_F(AdvCore, MapEventsJumpTheScriptAndTheTitleEndsTheRun) {
  bench.Add("main2", "@A start\nop Nop\nop Yield\nop Goto s:\"start\"\n@A second\nop Nop\nop Yield\nop Goto s:\"second\"\n");
  ASSERT_EQ(StartAtLabel(u"main2"), hr::Ok);
  CTWork_Adventure* w = Work();
  ASSERT_NE(w, nullptr);
  CTaskInfo* map = CreateTask(&w->fieldMapTask, u"map");
  map->SetMainProc(&TaskProcContinue, nullptr);
  map->SetDrawProc(&TaskProcContinue, nullptr);
  TaskAttach(advCell, map);
  TaskSetFrozen(w->scenarioTask, false);
  const u32 before = replayList.GetScriptOffset();
  ChildNotice n;
  n.task = map;
  n.code = kFieldMapEvent;
  n.text = u"";
  n.label = u"second";
  EXPECT_EQ(advCell->SendMessage(TASK_MSG_CHILD_RESULT, reinterpret_cast<uintptr_t>(&n)), 0);
  EXPECT_EQ(std::u16string(replayList.GetScriptName()), u"main2");
  EXPECT_GT(replayList.GetScriptOffset(), before);
  EXPECT_TRUE(w->scenarioTask->IsFrozen());  // until the map has ended

  n.label = u"nowhere";
  lwtest::TraceCapture trace;
  EXPECT_LT(advCell->SendMessage(TASK_MSG_CHILD_RESULT, reinterpret_cast<uintptr_t>(&n)), 0);
  EXPECT_TRUE(trace.Has(u"error"));

  n.code = kFieldMapTitle;
  TaskShow(w->scenarioTask);
  EXPECT_EQ(advCell->SendMessage(TASK_MSG_CHILD_RESULT, reinterpret_cast<uintptr_t>(&n)), 0);
  EXPECT_EQ(advCell->MainProc(), &AdvStepEnd);
  EXPECT_FALSE(w->scenarioTask->IsVisible());
  EXPECT_FALSE(map->IsVisible());
}

// An event of the map that names a file beside the script folder opens
// nothing: the game's own opener keeps scenario names in their folder, the
// thread stays where it was and the failure is the map's to hear.
TEST_F(AdvCore, AMapEventNamingAFileOutsideTheScriptsOpensNothing) {
  lwfix::TempDir data;
  const std::vector<u8> script =
      lwfix::BuildScenario("@A start\nop Nop\nop Yield\nop Goto s:\"start\"\n", scntest::Bench::Vars());
  ASSERT_FALSE(script.empty());
  ASSERT_TRUE(data.WriteFile(u"qel/main2.bin", script));
  ASSERT_TRUE(data.WriteFile(u"x.bin", script));  // a scenario in the data root, outside the script folder
  const std::u16string oldRoot = GetDataRoot();
  SetDataRoot(data.Path().c_str());
  SetScenarioEntryOpener(&OpenArchiveEntry);
  ASSERT_EQ(StartAtLabel(u"main2"), hr::Ok);
  CTWork_Adventure* w = Work();
  ASSERT_NE(w, nullptr);
  CTaskInfo* map = CreateTask(&w->fieldMapTask, u"map");
  map->SetMainProc(&TaskProcContinue, nullptr);
  map->SetDrawProc(&TaskProcContinue, nullptr);
  TaskAttach(advCell, map);
  const u32 before = replayList.GetScriptOffset();
  for (const char16_t* name : {u"..\\x", u"../x"}) {
    SCOPED_TRACE(plat::Utf16ToUtf8(name));
    lwtest::TraceCapture trace;
    ChildNotice n;
    n.task = map;
    n.code = kFieldMapEvent;
    n.text = name;
    n.label = u"start";
    ResetFatalErrorState();
    const int answer = advCell->SendMessage(TASK_MSG_CHILD_RESULT, reinterpret_cast<uintptr_t>(&n));
    EXPECT_LT(answer, 0);
    EXPECT_EQ(std::u16string(replayList.GetScriptName()), u"main2");
    EXPECT_EQ(replayList.GetScriptOffset(), before);
    EXPECT_TRUE(trace.Has(u"error"));
    // The map hears the code alone: the adventure, which knows what failed,
    // has ended the run on it already.
    EXPECT_TRUE(FatalErrorOccurred());
    EXPECT_EQ(GetFatalError().code, static_cast<u32>(answer));
  }
  // A file of the script folder that is cut short: the run ends naming it.
  {
    ResetFatalErrorState();
    ASSERT_TRUE(data.WriteFile(u"qel/cut.bin", std::vector<u8>(script.begin(), script.begin() + script.size() / 2)));
    ChildNotice n;
    n.task = map;
    n.code = kFieldMapEvent;
    n.text = u"cut";
    n.label = u"start";
    EXPECT_EQ(advCell->SendMessage(TASK_MSG_CHILD_RESULT, reinterpret_cast<uintptr_t>(&n)), hr::HandleEof);
    EXPECT_NE(ExitDialogText().find(u"【ファイル】\n" + data.Path() + u"qel/cut.bin\nファイルが壊れています。"),
              std::u16string::npos)
        << plat::Utf16ToUtf8(ExitDialogText());
    EXPECT_EQ(std::u16string(replayList.GetScriptName()), u"main2");
  }
  ResetFatalErrorState();
  // The script folder's own file opens through the same opener.
  ChildNotice n;
  n.task = map;
  n.code = kFieldMapEvent;
  n.text = u"main2";
  n.label = u"start";
  EXPECT_EQ(advCell->SendMessage(TASK_MSG_CHILD_RESULT, reinterpret_cast<uintptr_t>(&n)), 0);
  EXPECT_FALSE(FatalErrorOccurred());
  SetScenarioEntryOpener(nullptr);
  SetDataRoot(oldRoot.c_str());
}

// ---- refusals of the chain's switches ----

TEST_F(AdvCore, SwitchRefusalsAnswerTheirCodeAndChangeNothing) {
  CTWork_Adventure* w = BareWork();
  w->saveRequest.result = -1;
  w->saveRequest.mode = 0;
  struct Case {
    const char* name;
    std::function<HRESULT()> call;
    HRESULT code;
  };
  const Case cases[] = {
      {"LoadFromFieldMap(-1)", [w] { return w->LoadFromFieldMap(-1); }, hr::InvalidArg},
      {"EnterNestedAdventure without a label", [w] { return w->EnterNestedAdventure(u"side", nullptr); },
       hr::InvalidArg},
      {"EnterNestedAdventure with an empty label", [w] { return w->EnterNestedAdventure(u"side", u""); },
       hr::InvalidArg},
      {"EnterNestedAdventure without a file", [w] { return w->EnterNestedAdventure(nullptr, u"l"); }, hr::InvalidArg},
      // The save cannot be read: said before anything fades.
      {"LoadFromFieldMap of a missing save", [w] { return w->LoadFromFieldMap(9); }, kHrAdvSaveUnreadable},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    lwtest::TraceCapture trace;
    EXPECT_EQ(c.call(), c.code);
    EXPECT_EQ(advCell->MainProc(), &TaskProcContinue);
    EXPECT_EQ(w->saveRequest.result, -1);
    EXPECT_EQ(w->saveRequest.mode, 0u);
    EXPECT_EQ(w->saveData.nestedFlag, 0);
    EXPECT_EQ(w->fadeTask, nullptr);
    EXPECT_TRUE(trace.Has(u"error") || trace.Has(u"セーブファイルの読み込みに失敗しました。"));
  }
}

// The full-screen item of a screen: under the root by default, 1280x720,
// with the screen's user data.
TEST_F(AdvCore, AScreenItemCoversTheScreen) {
  GsUIF::CItem* item = nullptr;
  int data = 0;
  ASSERT_EQ(CreateScreenItem(&item, &GsUIF::g_UIFControl, nullptr, 901, 0, &data, &GsUIF::DefaultItemProc), hr::Ok);
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(item->GetParent(), GsUIF::g_UIFControl.GetRootItem());
  const Rect r = item->ScreenRect();
  EXPECT_EQ(r.right - r.left, 1280);
  EXPECT_EQ(r.bottom - r.top, 720);
  EXPECT_EQ(item->GetUserData(), &data);
  EXPECT_EQ(CreateScreenItem(nullptr, &GsUIF::g_UIFControl, nullptr, 902, 0, nullptr, nullptr), hr::InvalidArg);
  EXPECT_EQ(CreateScreenItem(&item, nullptr, nullptr, 902, 0, nullptr, nullptr), hr::InvalidArg);
}

// ---- the opening on the game's data ----

// The adventure on a data root with the button row's and the windows'
// pictures, over a striped picture drawn under everything.
class AdvOpening : public AdvCore {
 protected:
  void SetUp() override {
    AdvCore::SetUp();
    ASSERT_TRUE(lwfix::WriteTrayData(data_.Path()));
    ASSERT_TRUE(lwfix::WriteSkinData(data_.Path(), false));
    oldRoot_ = GetDataRoot();
    SetDataRoot(data_.Path().c_str());
    // The skins, read as start-up's job reads them.
    imgtest::FakeJobEntry entry;
    AdvWindow::CThreadJob_WindowSkinInit skins;
    ASSERT_EQ(skins.Run(&entry), kJobSucceeded);
    CTaskInfo* backdrop = Make("backdrop", nullptr, 0, 0);
    backdrop->SetDrawProc(&dialogtest::GameDraw, nullptr);
    bench.Add("main2", "@A start\nop 32 v:g1 i:7\n@A idle\nop 105\nop 14 s:\"idle\" i:0\n");
  }
  void TearDown() override {
    controller.ReleaseAll();
    ReleaseSystemTrayImages();
    AdvWindow::ReleaseSkinDatabase();
    SetDataRoot(oldRoot_.c_str());
    AdvCore::TearDown();
  }
  // Frames of `ms` until the adventure's step is `step`; the steps passed.
  std::vector<TaskProc> FramesUntil(TaskProc step, u32 ms, u32 limit = 40) {
    std::vector<TaskProc> passed;
    for (u32 i = 0; i < limit && advCell && advCell->MainProc() != step && !FatalErrorOccurred(); ++i) {
      if (passed.empty() || passed.back() != advCell->MainProc()) passed.push_back(advCell->MainProc());
      FrameOf(ms);
    }
    return passed;
  }
  void FrameOf(u32 ms) {
    g_FrameTimer.cappedElapsed = ms;
    Frame();
  }
  static dialogtest::g::Image Screen() { return dialogtest::g::ReadBackBuffer(TheGraphics().GetDevice()); }

  lwfix::TempDir data_;
  std::u16string oldRoot_;
};

// A new game goes through every opening step without waiting for a fade,
// and the script runs once the row is shown and the screen's items take
// input.
TEST_F(AdvOpening, ANewGameRunsTheOpeningIntoTheScript) {
  AdvRecord().restoreMode = 1;
  ASSERT_EQ(StartAdventure(), hr::Ok);
  CTWork_Adventure* w = Work();
  ASSERT_NE(w, nullptr);
  const std::vector<TaskProc> steps = FramesUntil(&AdvStepMain, 16);
  ASSERT_FALSE(FatalErrorOccurred());
  EXPECT_EQ(steps, (std::vector<TaskProc>{&AdvStepOpen, &AdvStepRestoreSound, &AdvStepCreateWindows,
                                          &AdvStepRestoreScene, &AdvStepReloadSound, &AdvStepFadeIn}));
  EXPECT_EQ(w->fadeTask, nullptr);
  EXPECT_EQ(w->busy, 0);
  EXPECT_FALSE(w->scenarioTask->IsFrozen());
  ASSERT_NE(w->trayTask, nullptr);
  EXPECT_TRUE(w->trayTask->IsVisible());
  EXPECT_FALSE(w->uiRoot->IsDisabled());
  EXPECT_NE(w->windows[0], nullptr);
  Frame();
  EXPECT_EQ(bench.Global(1), 7) << "the script started";
  EXPECT_TRUE(Heard().empty());
}

// A loaded save comes out of black over 400 ms once the opening has made
// everything: goldens at 0, 200 and 400 ms; the script waits for the end.
TEST_F(AdvOpening, ALoadedSaveFadesInOverTheScreen) {
  AdvRecord().restoreMode = 0;
  ASSERT_EQ(GetGameLocalSaveData().State().SceneParams().SetScriptName(u"main2"), hr::Ok);
  ASSERT_EQ(GetGameLocalSaveData().State().SceneParams().SetLabel(u""), hr::Ok);
  ASSERT_EQ(StartAdventure(), hr::Ok);
  CTWork_Adventure* w = Work();
  ASSERT_NE(w, nullptr);
  FramesUntil(&AdvStepFadeIn, 0);
  ASSERT_FALSE(FatalErrorOccurred());
  ASSERT_NE(w->fadeTask, nullptr);
  EXPECT_FALSE(IsFadePaused(w->fadeTask));
  std::string report;
  FrameOf(0);
  EXPECT_TRUE(dialogtest::g::MatchesGolden(Screen(), "adv/fade_in_000.png", &report)) << report;
  EXPECT_TRUE(w->scenarioTask->IsFrozen());
  FrameOf(200);
  EXPECT_TRUE(dialogtest::g::MatchesGolden(Screen(), "adv/fade_in_200.png", &report)) << report;
  EXPECT_TRUE(w->scenarioTask->IsFrozen());
  EXPECT_EQ(bench.Global(1), 0);
  FrameOf(200);
  EXPECT_TRUE(dialogtest::g::MatchesGolden(Screen(), "adv/fade_in_400.png", &report)) << report;
  FramesUntil(&AdvStepMain, 16, 3);
  EXPECT_EQ(advCell->MainProc(), &AdvStepMain);
  EXPECT_EQ(w->fadeTask, nullptr);
  FrameOf(16);
  EXPECT_EQ(bench.Global(1), 7);
}

// The game-menu commands switch the message skip flag, auto mode and skip
// mode off; after 236 the thread goes on in the next frame, after 237 and
// its seven values in the same frame.
TEST_F(AdvCore, TheGameMenuCommandsFrameByFrame) {
  bench.Add("menu",
            "@A start\nop 32 v:g1 i:1\nop 236\nop 32 v:g1 i:2\nop 237 i:1 i:2 i:3 i:4 i:5 i:6 i:7\n"
            "op 32 v:g1 i:3\nop 105\nop 32 v:g1 i:4\n@A idle\nop 105\nop 14 s:\"idle\" i:0\n");
  ASSERT_EQ(StartAtLabel(u"menu"), hr::Ok);
  CTWork_Adventure* w = Work();
  ASSERT_NE(w, nullptr);
  advCell->SetMainProc(&AdvStepMain, nullptr);  // past the opening
  TaskSetFrozen(w->scenarioTask, false);
  i32& g1 = bench.Global(1);
  g1 = 0;
  // The script's first frame: 1, then 236 stops the thread.
  for (int i = 0; i < 3 && g1 == 0; ++i) {
    SetScenarioAutoMode(true);
    SetSkipFlag(true);
    Frame();
  }
  ASSERT_EQ(g1, 1);
  EXPECT_FALSE(GetScenarioAutoMode());
  EXPECT_FALSE(GetSkipFlag());
  // The next frame: 2, then 237 goes on at once to 3 and stops at the yield.
  SetScenarioAutoMode(true);
  SetSkipFlag(true);
  Frame();
  EXPECT_EQ(g1, 3);
  EXPECT_FALSE(GetScenarioAutoMode());
  EXPECT_FALSE(GetSkipFlag());
  EXPECT_FALSE(GetScenarioSkipMode());
  Frame();
  EXPECT_EQ(g1, 4);
  ASSERT_FALSE(FatalErrorOccurred());
  ResetAutoSkipModes();
}

}  // namespace
