// General game functions through the adventure's command table: settings
// and the kind of run into "rv", the difficulty into a variable, the value
// kept in the position record, the messages for numbers out of range, the
// staff roll over a pushed scene and the ends of the adventure by its kind.
#include "Game/AdvPart/ScriptHandlers/GenericCommands.h"

#include "AdvScriptRig.h"
#include "Common/SaveControl/GlobalSave.h"
#include "Common/SaveControl/LocalSaveUtility.h"
#include "Common/SaveControl/SystemInfGuard.h"
#include "Common/SaveControl/ScenarioSaveVariables.h"
#include "Common/ScenarioControl/ScenarioSystem.h"
#include "Common/TraceCapture.h"
#include "Common/UserInterface/UIFControl.h"
#include "Game/AdvPart/AdvStepChain.h"
#include "Game/fieldmap/FieldMapTask.h"

#include <vector>

namespace {

using namespace advscript;
using namespace AdvPart;

class GenericScript : public AdvScript {
 protected:
  void SetUp() override {
    AdvScript::SetUp();
    ASSERT_TRUE(GsUIF::g_UIFControl.Initialize());  // the dialogs' items
  }
  void TearDown() override {
    AdvScript::TearDown();
    GsUIF::g_UIFControl.Release();
  }
  void RunToIdle(const std::string& body) {
    Run(body);
    TaskHide(adv->task);
    Ticks(3);
    ASSERT_TRUE(Idle()) << body;
  }
  i32& Rv() { return bench.Global(0); }

  lwtest::SystemInfGuard settings;  // the confirmation switched here
};

// A roll for the staff-roll entry: its scene stays for kRollFrames frames,
// then its root leaves and the controller pops the scene.
constexpr int kRollFrames = 4;
i32 gRoll = -1;
int gRollFramesRun = 0;
CTaskInfo* gRollTask = nullptr;

TaskResult TestRollFrame(CTaskInfo* task) {
  if (++gRollFramesRun >= kRollFrames) TaskSetActive(task, false);
  return TASK_CONTINUE;
}

HRESULT TestRollStart(i32 roll) {
  gRoll = roll;
  CTaskInfo* t = CreateTask(&gRollTask, u"roll");
  if (!t) return hr::Fail;
  t->SetMainProc(&TestRollFrame, nullptr);
  t->SetDrawProc(&TaskProcContinue, nullptr);
  TaskPushScene(t);
  return hr::Ok;
}

class StaffRollScript : public GenericScript {
 protected:
  void SetUp() override {
    GenericScript::SetUp();
    gRoll = -1, gRollFramesRun = 0, gRollTask = nullptr;
    ResetStaffRoleStartTrace();
  }
  void TearDown() override {
    SetStaffRoleStart(nullptr);
    GenericScript::TearDown();
  }
  // "bStaffRolePassed" as a global of the bench, and g2 counting the
  // commands after the roll.
  i32* Passed() { return FindScenarioVariable(u"bStaffRolePassed"); }
};

TEST_F(StaffRollScript, TheRollRunsOverItsSceneAndTheScriptGoesOnAfterIt) {
  AddGlobalScenarioVariableName(u"bStaffRolePassed", 3);
  ASSERT_NE(Passed(), nullptr);
  *Passed() = 0;
  SetStaffRoleStart(&TestRollStart);
  SetSkipFlag(true);
  Run("op StaffRoll i:2\nop Assign v:g2 i:5");
  Ticks(2);  // the script's task joins, then the command runs
  EXPECT_EQ(gRoll, 2);
  EXPECT_FALSE(GetSkipFlag());
  EXPECT_TRUE(adv->suspended && adv->suspendLocked);
  // While the roll's scene is up, the adventure does not run.
  while (gRollTask && gRollFramesRun < kRollFrames) ASSERT_TRUE(Tick());
  EXPECT_EQ(bench.Global(2), 0);
  EXPECT_EQ(*Passed(), 0);
  Ticks(3);
  EXPECT_EQ(bench.Global(2), 5);
  EXPECT_EQ(*Passed(), 1);
  EXPECT_FALSE(adv->suspended);
  EXPECT_FALSE(HasFatalError());
}

TEST_F(StaffRollScript, AnEmptyEntryFailsTheRunAsARollThatCannotStart) {
  lwtest::TraceCapture trace;
  for (int run = 0; run < 2; ++run) {
    Run("op StaffRoll i:1\nop Assign v:g2 i:5");
    Ticks(1);
    bool ran = true;
    for (int i = 0; i < 3 && ran; ++i) ran = Tick();
    EXPECT_FALSE(ran);  // fatal for the run
    EXPECT_EQ(bench.Global(2), 0);
    ResetFatalErrorState();
  }
  EXPECT_EQ(trace.Count(u"not available: StartStaffRole"), 1u);
  // The command names the roll each time, not only the first.
  EXPECT_EQ(trace.Count(kTraceError, u"ApsStaffRoll : staff roll 1 could not start"), 2u);
}

TEST_F(GenericScript, TheEndsOfTheAdventureGoByItsKind) {
  struct Case {
    const char* line;
    u8 kind;
    bool ends;
  };
  const Case cases[] = {
      {"op EndAdventure", kAdvKindNormal, true},         {"op EndAdventure", kAdvKindSceneReplay, true},
      {"op EndSubAdventure", kAdvKindNormal, false},     {"op EndSubAdventure", kAdvKindChild, true},
      {"op EndSubAdventure", kAdvKindSceneReplay, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line + std::string(" kind ") + std::to_string(c.kind));
    adv->kind = c.kind;
    adv->busy = 0;
    bench.Global(2) = 0;
    Run(std::string(c.line) + "\nop Assign v:g2 i:5");
    Ticks(2);
    if (!c.ends) {
      EXPECT_EQ(bench.Global(2), 5);  // on in the same frame
      EXPECT_EQ(adv->task->MainProc(), &TaskProcContinue);
      continue;
    }
    EXPECT_EQ(adv->task->MainProc(), &AdvStepEnd);
    EXPECT_EQ(adv->busy, 1);
    // The step chain takes over: the command neither asks again nor lets
    // the script go on.
    adv->task->SetMainProc(&TaskProcContinue, nullptr);
    Ticks(3);
    EXPECT_EQ(adv->task->MainProc(), &TaskProcContinue);
    EXPECT_EQ(bench.Global(2), 0);
    EXPECT_FALSE(HasFatalError());
  }
}

TEST_F(GenericScript, ResultsIntoRvAndVariables) {
  struct Case {
    const char* line;
    bool effectsOn, confirm16;
    i32 rv;
    const char16_t* message;
  };
  const Case cases[] = {
      {"op GetSetting i:0", true, false, 1, nullptr},
      {"op GetSetting i:0", false, true, 0, nullptr},
      {"op GetSetting i:1", true, true, 1, nullptr},
      {"op GetSetting i:1", true, false, 0, nullptr},
      {"op GetSetting i:2", true, true, 0, u"設定番号が不正です。: val=2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    g_SystemInf.SetTransitionFlags(c.effectsOn ? 1 : 0);
    g_SystemInf.SetConfirmEnabled(16, c.confirm16);
    Rv() = 77;
    lwtest::TraceCapture trace;
    RunToIdle(c.line);
    EXPECT_EQ(Rv(), c.rv);
    if (c.message) {
      EXPECT_TRUE(trace.Has(c.message));
    }
  }
  g_SystemInf.SetTransitionFlags(1);
  for (u8 kind : {kAdvKindNormal, kAdvKindChild, kAdvKindSceneReplay, kAdvKindNested}) {
    adv->kind = kind;
    RunToIdle("op IsSubAdventure");
    EXPECT_EQ(Rv(), kind == kAdvKindNormal ? 0 : 1) << int(kind);
  }
  RunToIdle("op SetScenePosValue i:0x12345678");
  EXPECT_EQ(bench.List().Main()->GetUserWord(), 0x12345678u);
}

TEST_F(GenericScript, NumbersOutOfRangeAreNamedAndGoOn) {
  lwtest::TraceCapture trace;
  RunToIdle("op UnlockReplay i:30\nop UnlockMusic i:0\nop UnlockMusic i:-4\nop SetCgSeen i:678");
  EXPECT_EQ(trace.Count(u"シーン番号が不正です。"), 1u);
  EXPECT_EQ(trace.Count(u"０以下の値は指定できません。"), 2u);
  // A difficulty read into something that is no variable breaks the run.
  Run("op GetDifficulty i:3");
  Ticks(1);
  EXPECT_FALSE(Tick());
  EXPECT_EQ(trace.Count(kTraceError, u"ApsGetDifficulty : its cell holds the value 3, not a variable"), 1u);
  ResetFatalErrorState();
}

TEST_F(GenericScript, PermissionsAndPadVibrationTakeTheirRangesAndGoOn) {
  struct Case {
    const char* line;
    const char16_t* message;  // logged, and nothing changes
    u32 permissionBit;
    bool permissionOn;
    u32 motor;
    u16 strength;
  };
  const Case cases[] = {
      {"op SetPermission i:1 i:1", nullptr, 1, true, 9, 0},
      {"op SetPermission i:1 i:0", nullptr, 1, false, 9, 0},
      {"op SetPermission i:4 i:1", u"第１引数：設定項目の値は 0 ～ 3 の範囲で指定してください。", 9, false, 9, 0},
      // The strength is divided by 11, not 10: full strength is never reached.
      {"op PadVibration i:1 i:10 i:500", nullptr, 9, false, 1, 59577},
      {"op PadVibration i:0 i:3 i:500", nullptr, 9, false, 0, 17873},
      {"op PadVibration i:2 i:5 i:500", u"第１引数：振動タイプの値は 0 ～ 1 の範囲で指定してください。", 9, false, 9, 0},
      {"op PadVibration i:0 i:11 i:500", u"第２引数：速度は 0 ～ 10 の範囲で指定してください。", 9, false, 9, 0},
      {"op PadVibration i:0 i:-1 i:500", u"第２引数：速度は 0 ～ 10 の範囲で指定してください。", 9, false, 9, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    adv->padVibrations[0].Reset();
    lwtest::TraceCapture trace;
    RunToIdle(c.line);
    if (c.message) {
      EXPECT_EQ(trace.Count(c.message), 1u);
    }
    if (c.permissionBit < 4) {
      EXPECT_EQ(adv->HasPermission(c.permissionBit), c.permissionOn);
    }
    for (u32 motor = 0; motor < 2; ++motor) {
      EXPECT_EQ(adv->padVibrations[0].GetStrength(motor), motor == c.motor ? c.strength : 0) << motor;
    }
    EXPECT_FALSE(HasFatalError());
  }
}

TEST_F(GenericScript, TheFieldMapIsEnteredAndHandedBackTo) {
  SetSkipFlag(true);
  SetScenarioAutoMode(true);
  Run("op EnterFieldMap\nop Assign v:g2 i:5");
  Ticks(2);
  EXPECT_EQ(adv->saveData.fieldMapOpen, 1);
  EXPECT_EQ(adv->task->MainProc(), &AdvStepFieldMapStart);
  EXPECT_FALSE(GetSkipFlag());
  EXPECT_FALSE(GetScenarioAutoMode());
  EXPECT_EQ(bench.Global(2), 0);  // the next command waits for the next frame
  adv->task->SetMainProc(&TaskProcContinue, nullptr);
  Ticks(1);
  EXPECT_EQ(bench.Global(2), 5);

  // Control back to the open map: the label kept, the map takes input, the
  // thread waits for the event the player picks.
  CTaskInfo* mapCell = nullptr;
  CTaskInfo* map = CreateTask(&mapCell, u"map");
  CTaskWorkAlloc<CTWrok_FieldMap> alloc;
  auto* mapWork = static_cast<CTWrok_FieldMap*>(TaskAllocWork(map, &TaskReleaseWorkProc, alloc));
  ASSERT_NE(mapWork, nullptr);
  map->SetMainProc(&TaskProcContinue, nullptr);
  TaskAttach(adv->task, map);
  adv->fieldMapTask = map;
  bench.Global(2) = 0;
  Run("op FieldMapReturn s:\"ev_harbour\"\nop Assign v:g2 i:5");
  Ticks(4);
  EXPECT_EQ(std::u16string(adv->saveData.returnLabel), u"ev_harbour");
  EXPECT_EQ(mapWork->inputEnabled, 1);
  EXPECT_EQ(bench.Global(2), 0);
  EXPECT_FALSE(HasFatalError());

  // With the map closed there is nothing to hand back to: the run breaks.
  TaskKill(map);
  Ticks(1);
  adv->fieldMapTask = nullptr;
  Run("op FieldMapReturn s:\"ev_harbour\"");
  Ticks(1);
  EXPECT_FALSE(Tick());
  ResetFatalErrorState();
}

TEST_F(GenericScript, TheClickWaitEndsOnAClickButNotOnAHeldFastForwardWhenNotAllowed) {
  // The rig's own input: batched with the text tests, whose files bring
  // another `gInput` into the shared unnamed namespace, the bare name would
  // feed input nobody reads.
  ScenarioFrameInput& gInput = advscript::gInput;
  Run("op ClickWait i:0\nop Assign v:g2 i:5");
  Ticks(2);
  EXPECT_EQ(adv->clickWait, 1);
  gInput.held = skipinput::FastForward;
  Ticks(4);
  EXPECT_EQ(bench.Global(2), 0);
  gInput = {};
  gInput.pressed = skipinput::LeftClick;
  Ticks(1);
  gInput = {};
  Ticks(1);
  EXPECT_EQ(bench.Global(2), 5);
  EXPECT_EQ(adv->clickWait, 0);
  // Allowed, a held fast-forward ends it.
  bench.Global(2) = 0;
  Run("op ClickWait i:1\nop Assign v:g2 i:5");
  Ticks(2);
  EXPECT_EQ(bench.Global(2), 0);
  gInput.held = skipinput::FastForward;
  Ticks(2);
  gInput = {};
  EXPECT_EQ(bench.Global(2), 5);
  EXPECT_FALSE(HasFatalError());
}

TEST_F(GenericScript, AHaltedThreadRunsNoFurtherCommand) {
  Run("op HaltThread\nop Assign v:g2 i:5");
  Ticks(5);
  EXPECT_EQ(bench.Global(2), 0);
  EXPECT_FALSE(Idle());
}

TEST_F(GenericScript, QueriesAnswerIntoRv) {
  // The optional question switched off shows nothing and answers with the
  // second button.
  g_SystemInf.SetConfirmEnabled(16, false);
  Rv() = 7;
  Run("op QueryDialogOptional s:\"Go?\" s:\"Yes\" s:\"No\"");
  Ticks(1);
  EXPECT_EQ(Rv(), 7);
  Ticks(2);
  EXPECT_EQ(Rv(), 0);
  Ticks(2);
  EXPECT_TRUE(Idle());
  EXPECT_FALSE(HasFatalError());
}

TEST_F(GenericScript, AFormattedMessageWithoutAFormatBreaksTheRun) {
  Run("op MessageDialogFormat i:0");
  Ticks(1);
  EXPECT_FALSE(Tick());
  ResetFatalErrorState();
}

// The handlers no opcode reaches, put on empty rows of a copy of the table:
// 124 the header's script byte, 125 and 126 the global extra flag, 127 and
// 152 the header's mark bits (the thumbnail marks the title's bonus start
// looks for).
class UnlistedFlagScript : public GenericScript {
 protected:
  void SetUp() override {
    GenericScript::SetUp();
    table.assign(GetAdvCommandTable(), GetAdvCommandTable() + GetAdvCommandCount());
    table[124] = &ApsSetSaveScriptValue;
    table[125] = &ApsSetExtraFlag;
    table[126] = &ApsIsExtraFlagSet;
    table[127] = &ApsSetSaveMarkBit;
    table[152] = &ApsIsSaveMarkBitSet;
    savedHeader = GetLocalSaveHeader();
    savedExtra = GetGlobalExtraFlags();
    GetLocalSaveHeader() = LocalSaveHeader{};
    SetGlobalExtraFlags(0);
  }
  void TearDown() override {
    GetLocalSaveHeader() = savedHeader;
    SetGlobalExtraFlags(savedExtra);
    GenericScript::TearDown();
  }
  void RunTable(const std::string& body) {
    Run(body, table.data());
    TaskHide(adv->task);
    Ticks(3);
    ASSERT_TRUE(Idle()) << body;
  }

  std::vector<ScenarioStep> table;
  LocalSaveHeader savedHeader;
  u32 savedExtra = 0;
};

TEST_F(UnlistedFlagScript, MarksAndFlagsAreSetAndReadBackBitByBit) {
  struct Case {
    const char* lines;
    u32 marks, extra;
    u8 scriptValue;
    i32 g2, g3;
    size_t errors;  // bits the word has not
  };
  const Case cases[] = {
      {"op 127 i:0\nop 127 i:5\nop 127 i:31", 0x80000021u, 0, 0, 9, 9, 0},
      {"op 127 i:32\nop 127 i:-1", 0, 0, 0, 9, 9, 2},
      {"op 127 i:5\nop 152 v:g2 i:5\nop 152 v:3 i:6", 0x20u, 0, 0, 1, 0, 0},
      {"op 127 i:31\nop 152 v:g2 i:31\nop 152 v:3 i:40", 0x80000000u, 0, 0, 1, 0, 1},
      {"op 125 i:0\nop 126 v:g2 i:0", 0, 1, 0, 1, 9, 0},
      {"op 125 i:1\nop 126 v:g2 i:1\nop 126 v:3 i:0", 0, 0, 0, 0, 0, 2},
      {"op 124 i:0x1A5", 0, 0, 0xA5, 9, 9, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lines);
    GetLocalSaveHeader() = LocalSaveHeader{};
    SetGlobalExtraFlags(0);
    bench.Global(2) = 9, bench.Global(3) = 9;
    lwtest::TraceCapture trace;
    RunTable(c.lines);
    EXPECT_EQ(GetLocalSaveHeader().markBits, c.marks);
    EXPECT_EQ(GetLocalSaveHeader().scriptValue, c.scriptValue);
    EXPECT_EQ(GetGlobalExtraFlags(), c.extra);
    EXPECT_EQ(bench.Global(2), c.g2);
    EXPECT_EQ(bench.Global(3), c.g3);
    EXPECT_EQ(trace.Count(kTraceError, u"error"), c.errors);
    EXPECT_FALSE(HasFatalError());
  }
  // The marks go with the header into the next save; the other fields stay.
  GetLocalSaveHeader() = LocalSaveHeader{};
  GetLocalSaveHeader().flagBits = 0x2;
  SetDifficulty(2);
  RunTable("op 127 i:0\nop 127 i:1\nop 127 i:2\nop 127 i:3");
  EXPECT_EQ(GetLocalSaveHeader().markBits, 0xFu);
  EXPECT_EQ(GetLocalSaveHeader().flagBits, 0x2);
  EXPECT_EQ(GetDifficulty(), 2u);
}

TEST_F(UnlistedFlagScript, AQueryIntoSomethingThatIsNoVariableBreaksTheRun) {
  for (const char* line : {"op 126 i:3 i:0", "op 152 i:3 i:0"}) {
    SCOPED_TRACE(line);
    Run(line, table.data());
    Ticks(1);
    EXPECT_FALSE(Tick());
    ResetFatalErrorState();
  }
}

}  // namespace
