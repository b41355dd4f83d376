// The adventure part's command table: every row holds the command its
// opcode names or stays empty, rows that share a command share it, and a
// script that uses an empty row or an opcode past the table ends through
// the engine's fatal step.
#include "Game/AdvPart/AdvCommandTable.h"
#include "Game/AdvPart/AdvMenu.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "Common/ScenarioControl/ScenarioHarness.h"
#include "Common/ScenarioControl/ScenarioMathCommands.h"
#include "Common/TaskSystem/TaskFixture.h"
#include "Common/TraceCapture.h"
#include "Game/AdvPart/AdvOpcodes.h"
#include "Game/AdvPart/ScriptHandlers/APS_Bg.h"
#include "Game/AdvPart/ScriptHandlers/APS_Bustup.h"
#include "Game/AdvPart/ScriptHandlers/APS_Choice.h"
#include "Game/AdvPart/ScriptHandlers/APS_Text.h"
#include "Game/AdvPart/ScriptHandlers/APS_TextWindow.h"
#include "Game/AdvPart/ScriptHandlers/APS_Transition.h"
#include "Game/AdvPart/ScriptHandlers/AdvObjectCommandTable.h"
#include "Game/AdvPart/ScriptHandlers/FaceCommands.h"
#include "Game/AdvPart/ScriptHandlers/GenericCommands.h"
#include "Game/AdvPart/ScriptHandlers/SaveCommands.h"
#include "Game/AdvPart/ScriptHandlers/ScreenEffectCommands.h"
#include "Game/AdvPart/ScriptHandlers/SoundCommands.h"
#include "Game/fieldmap/scripthandlers/FieldMapCommands.h"

namespace {

using namespace AdvPart;

// A run of opcodes and the command each of them holds; null: no command
// in this build (a later family's rows, or one of the rows that stay empty).
struct RowRun {
  // Both ends belong to the run, as the loop that walks it goes on while op <= last: {2, 9} covers
  // eight opcodes, and a single row repeats its number, as in {14, 14}. A run may span several
  // rows just where they hold the same handler.
  u32 first, last;
  ScenarioStep handler;
};

// The rows as they stand today. The object rows are checked against the
// object family's own list below.
const RowRun kRuns[] = {
    {0, 0, ScenarioStdNop},
    {1, 1, ApsTextShow},
    {2, 9, ScenarioStdSkip},
    {10, 10, ScenarioStdReturn},
    {11, 11, ScenarioStdIgnore1},
    {12, 12, ScenarioStdSkip},
    {13, 13, ScenarioStdCallWithArgs},
    {14, 14, ScenarioStdGoto},
    {15, 15, ScenarioStdIfRv},
    {16, 16, ScenarioStdIfEqual},
    {17, 17, ScenarioStdIfNotEqual},
    {18, 18, ScenarioStdIfLess},
    {19, 19, ScenarioStdIfGreater},
    {20, 20, ScenarioStdIfLessEqual},
    {21, 21, ScenarioStdIfGreaterEqual},
    {22, 22, ScenarioStdSwitch},
    {23, 23, ScenarioStdCall},
    {24, 24, ScenarioStdIfRv},
    {25, 25, ScenarioStdIfEqual},
    {26, 26, ScenarioStdIfNotEqual},
    {27, 27, ScenarioStdIfLess},
    {28, 28, ScenarioStdIfGreater},
    {29, 29, ScenarioStdIfLessEqual},
    {30, 30, ScenarioStdIfGreaterEqual},
    {31, 31, ScenarioStdSwitch},
    {32, 32, ScenarioMathAssign},
    {33, 33, ScenarioMathAdd},
    {34, 34, ScenarioMathSub},
    {35, 35, ScenarioMathMul},
    {36, 36, ScenarioMathDiv},
    {37, 37, ScenarioMathAnd},
    {38, 38, ScenarioMathOr},
    {39, 39, ScenarioMathXor},
    {40, 40, ScenarioMathAssignByRv},
    {41, 41, ScenarioMathAddByRv},
    {42, 42, ScenarioMathSubByRv},
    {43, 43, ScenarioMathMulByRv},
    {44, 44, ScenarioMathDivByRv},
    {45, 45, ScenarioMathAndByRv},
    {46, 46, ScenarioMathOrByRv},
    {47, 47, ScenarioMathXorByRv},
    {48, 48, ScenarioMathSetBits},
    {49, 49, ScenarioMathClearBits},
    {50, 50, ScenarioMathTestAllBits},
    {51, 51, ScenarioMathTestAnyBit},
    {52, 52, ScenarioStdRandom},
    {53, 53, ScenarioStdIgnore2},
    {54, 54, ApsSetSaveTitle},
    {55, 55, ApsPushSaveTitle},
    {56, 56, ApsPopSaveTitle},
    {57, 57, ApsClearSaveTitles},
    {58, 58, ApsSetRestorePoint},
    {59, 59, ApsSetScenePosValue},
    {60, 60, ApsTextShow},
    {61, 61, ApsTextAddVoice},
    {62, 62, ApsWindowShow},
    {63, 63, ApsWindowHide},
    {64, 64, ApsWindowSetVisible},
    {65, 65, ApsWindowAnimWait},
    {66, 66, ApsWindowFinishAnim},
    {67, 67, ApsSystemTrayEnable},
    {68, 68, ApsTextRuby},
    {69, 69, ApsTextRubyRemove},
    {70, 70, ApsTextDefaultFont},
    {71, 71, ApsTextFontFace},
    {72, 72, ApsTextFont},
    {73, 73, ApsTextSelectWindow},
    {74, 74, ApsTextMode},
    {75, 75, ApsTextIgnore2},
    {76, 76, ApsTextIgnore1},
    {77, 77, ApsTextAdvanceMode},
    {78, 78, ApsTextNop},
    {79, 79, ApsWindowSkin},
    {80, 80, ApsWindowPosition},
    {81, 81, ApsTextLineBreak},
    {82, 82, ApsTextClear},
    {83, 83, ApsTextCharacter},
    {84, 84, ApsTextCharEffect},
    {85, 85, ApsTextFlag85},
    {86, 86, ApsBgmPlay},
    {87, 87, ApsBgmPlayOnce},
    {88, 88, ApsBgmStop},
    {89, 89, ApsBgmChange},
    {90, 90, ApsBgmVolume},
    {91, 91, ApsSe},
    {92, 92, ApsSeStop},
    {93, 93, ApsSeVolume},
    {94, 94, ApsVoicePlay},
    {95, 95, ApsVoiceStopAll},
    {96, 96, ApsSoundPush},
    {97, 97, ApsSoundPop},
    {98, 98, ApsSoundStackReset},
    {99, 99, ApsBg},
    {100, 100, ApsBgSet},
    {101, 101, ApsBgColor},
    {102, 102, ApsChoice},
    {103, 103, ApsChoiceCond},
    {104, 104, ScenarioStdWaitTime},
    {105, 105, ScenarioStdYield},
    {106, 106, ApsHaltThread},
    {107, 107, ApsClickWait},
    {108, 108, ApsSeWait},
    {109, 109, ApsVoiceWait},
    {110, 110, ApsGetSetting},
    {111, 111, ApsSetPermission},
    {112, 112, ApsVibrate},
    {113, 113, ApsVibrateEx},
    {114, 114, ApsVibrateStop},
    {115, 115, ApsFlash},
    {116, 116, ApsFlashEx},
    {117, 117, ApsSurprise},
    {118, 118, ApsShake},
    {119, 119, ApsShakeEx},
    {120, 120, ApsShakeStop},
    {121, 121, ApsFocusLine},
    {122, 122, ApsFocusLineEx},
    {123, 123, ApsFocusLineStop},
    {124, 127, nullptr},  // the four empty rows
    {128, 128, ApsSmooth},
    {129, 129, ApsSmoothEx},
    {130, 130, ApsSmoothChange},
    {131, 131, ApsSmoothStop},
    {132, 132, ApsTransition},
    {133, 133, ApsTransitionWait},
    {134, 134, ApsFadeOut},
    {135, 135, ApsFade135},
    {136, 136, ApsFadeWhite},
    {137, 137, ApsFade137},
    {138, 138, ApsFadeColor},
    {139, 139, ApsFade139},
    {160, 160, ApsBustup},
    {161, 161, ApsBustupClearAll},
    {162, 162, ApsBustupAlign},
    {163, 163, ApsAnimationLoad},
    {164, 164, ApsAnimationStart},
    {165, 165, ApsAnimationWait},
    {166, 166, ApsAnimationDelete},
    {167, 167, ApsAnimationPlay},
    {168, 168, ApsAnimationPause},
    {169, 169, ApsFaceShow},
    {170, 170, ApsFaceCreate},
    {171, 171, ApsFaceWait},
    {172, 172, ApsFaceMove},
    {173, 173, ApsFaceMoveWait},
    {174, 174, ApsFaceScale},
    {175, 175, ApsFaceScaleWait},
    {176, 176, ApsFaceRotate},
    {177, 177, ApsFaceRotateWait},
    {178, 178, ApsFaceOpacity},
    {179, 179, ApsFaceOpacityWait},
    {180, 180, ApsFaceVibrate},
    {181, 181, ApsFaceVibrateWait},
    {182, 182, ScenarioStdIgnore1Forward},
    {183, 183, ScenarioStdCreateThread},
    {184, 184, ScenarioStdKillThread},
    {185, 185, ScenarioStdKillAllThreads},
    {186, 186, ScenarioStdWaitThread},
    {187, 187, ScenarioStdEndThread},
    {188, 188, ApsPadVibration},
    {189, 189, ApsStaffRoll},
    {190, 190, ApsSaveClearData},
    {191, 191, ApsOpenSaveWindow},
    {192, 192, ApsQueryDialog},
    {193, 193, ApsQueryDialogOptional},
    {194, 194, ApsMessageDialog},
    {195, 195, ApsMessageDialogFormat},
    {196, 196, ApsUnlockReplay},
    {197, 197, ApsEndSubAdventure},
    {198, 198, ApsIsSubAdventure},
    {199, 199, ApsEndAdventure},
    {200, 200, ApsMoviePlay},
    {201, 201, ApsMovieStop},
    {202, 202, ApsSetCgSeen},
    {203, 203, ApsSetDifficulty},
    {204, 204, ApsGetDifficulty},
    {205, 205, ApsEnterFieldMap},
    {206, 206, ApsFieldMapReturn},
    {207, 207, FMS_LoadMap},
    {208, 208, FMS_AddEvent},
    {209, 209, FMS_PlayFxAnimation},
    {210, 210, FMS_WaitFxAnimation},
    {211, 211, FMS_SetCamera},
    {212, 212, FMS_SetLight},
    {213, 213, FMS_SetFog},
    {214, 214, FMS_SetBloom},
    {215, 215, FMS_SetEvent},
    {216, 216, FMS_CountEventsAtPlace},
    {217, 217, FMS_CountEventsById},
    {218, 218, FMS_ClearAllEvents},
    {219, 219, FMS_RemoveEventsAtPlace},
    {220, 220, nullptr},  // the empty row among the field map's
    {221, 221, FMS_SetPlaceVisible},
    {222, 222, FMS_SetMapValuePair},
    {223, 223, FMS_SetPlaceAutoSave},
    {224, 224, FMS_SetDateDisplayMode},
    {225, 225, FMS_SetCounter},
    {226, 226, FMS_SetCounterTarget},
    {227, 227, FMS_SetMapValue},
    {228, 228, FMS_SetMapCaption},
    {229, 229, ApsSetReturnPoint},
    {230, 230, ApsLoadSnapshotState},
    {231, 231, ApsReturnToSnapshot},
    {232, 232, ApsSaveCommand232},
    {233, 233, ApsSaveCommand233},
    {234, 234, ApsSaveCommand234},
    {235, 235, ApsCopySnapshotVariable},
    {236, 236, ApsGameMenuOff},
    {237, 237, ApsGameMenuSet},
    {238, 238, ApsUnlockMusic},
};

// Three sources together describe the table: kRuns gives 0 to 139 and 160 to 238, the object
// family's list gives its rows in between, and 152 and 154 are checked by hand. Each opcode
// checked goes into one set, so a row left out or named twice shows up as well as a wrong handler.
// A new opcode needs its row in kRuns and a higher count in both checks for 239.
TEST(AdvCommandTable, EveryRowHoldsItsCommand) {
  const ScenarioStep* table = GetAdvCommandTable();
  ASSERT_NE(table, nullptr);
  // The count has to hold before the loops start, since they index the table directly and a
  // shorter one would be read past its end.
  ASSERT_EQ(GetAdvCommandCount(), 239u);
  EXPECT_EQ(GetAdvCommandTable(), table) << "put together once";

  // Opcodes checked so far. insert(...).second is false for a number that is already in the set,
  // which is how overlapping runs are caught.
  std::set<u32> seen;
  for (const RowRun& run : kRuns) {
    for (u32 op = run.first; op <= run.last; ++op) {
      EXPECT_TRUE(seen.insert(op).second) << op;
      // For a run with a null handler this demands an empty row, so filling one of those rows
      // fails here until kRuns names its command.
      EXPECT_EQ(table[op], run.handler) << "opcode " << op;
    }
  }
  // The object rows: 140 to 159 from the object family, without 152 and 154.
  for (u32 i = 0; i < kAdvObjectCommandRowCount; ++i) {
    // The expectation is the family's own list, so a handler changed there has to reach the big
    // table too, without a second copy of the list to keep up in this test.
    const ScriptCommandRow& row = kAdvObjectCommandRows[i];
    EXPECT_TRUE(seen.insert(row.opcode).second) << row.opcode;
    EXPECT_EQ(table[row.opcode], row.handler) << "opcode " << row.opcode;
    // The comparison above would also hold if both sides were null; an object row listed without a
    // handler fails here.
    EXPECT_NE(row.handler, nullptr);
  }
  // Neither list holds 152 or 154, so they are entered by hand. Should the object family's list
  // gain one of them, its insert here fails as a duplicate.
  EXPECT_TRUE(seen.insert(152).second);
  EXPECT_EQ(table[152], nullptr);
  EXPECT_TRUE(seen.insert(154).second);
  EXPECT_EQ(table[154], ApsObjectBustupMode) << "the bust-up mode sits among the object rows";
  // The sum is 140 rows from 0 to 139, 79 from 160 to 238, 18 object rows and the two added by
  // hand: 239, the same as the table's count.
  EXPECT_EQ(seen.size(), 239u) << "every row is checked once";
}

// Looks at relations between rows, not at one row at a time: a command changed in one of two
// paired rows but not in the other fails here, even if the list of runs was changed along with it.
TEST(AdvCommandTable, SharedAndEmptyRows) {
  const ScenarioStep* table = GetAdvCommandTable();
  EXPECT_EQ(table[kAdvOpTextShow], table[kAdvOpTextShow60]);
  for (u32 op : {2u, 3u, 4u, 5u, 6u, 7u, 8u, 9u, 12u}) EXPECT_EQ(table[op], ScenarioStdSkip) << op;
  // The conditional jumps and the switch stand in the table twice, nine rows apart: 15 pairs with
  // 24 and 22 with 31. Row 23, the plain call, lies between the two groups and has no partner.
  for (u32 op = 15; op <= 22; ++op) {
    EXPECT_EQ(table[op], table[op + 9]) << op;
    // Two empty rows would count as equal as well, so the pair must also hold a command.
    EXPECT_NE(table[op], nullptr) << op;
  }
  for (u32 op : {124u, 125u, 126u, 127u, 152u, 220u}) EXPECT_EQ(table[op], nullptr) << op;
}

// Takes each name to its opcode and back. The round trip needs distinct names: if two opcodes
// shared one, the lookup could return just one of the two numbers.
TEST(AdvCommandTable, OpcodeNames) {
  std::set<std::string> names;
  for (int op = 0; op < kAdvOpcodeCount; ++op) {
    // Stops the test at a null name, because building a std::string from a null pointer in the
    // next step is undefined.
    ASSERT_NE(kAdvOpcodeNames[op], nullptr);
    EXPECT_TRUE(names.insert(kAdvOpcodeNames[op]).second) << kAdvOpcodeNames[op];
    EXPECT_EQ(FindAdvOpcode(kAdvOpcodeNames[op]), op);
  }
  // A miss gives -1 and not 0, as 0 is itself an opcode with a row in the table.
  EXPECT_EQ(FindAdvOpcode("NoSuchCommand"), -1);
  EXPECT_EQ(FindAdvOpcode(""), -1);
  // The names match the families' own opcodes.
  static_assert(kAdvOpObjectCreate == kOpObjectCreate && kAdvOpObjectMotionWait == kOpObjectMotionWait);
  // Checked while compiling, so opcode numbers that drift apart between the two headers stop the
  // build before a test runs.
  static_assert(kAdvOpObjectImageLoadWait == kOpObjectImageLoadWait && kAdvOpObjectImage == kOpObjectImage);
  EXPECT_STREQ(kAdvOpcodeNames[kAdvOpUnlockMusic], "UnlockMusic");
  // Plain numbers pin three places in the list, the first being the last row of the 239. A
  // constant that moved would still pass the round trip above, but not these.
  EXPECT_EQ(kAdvOpUnlockMusic, 238);
  EXPECT_EQ(kAdvOpFmsLoadMap, 207);
  EXPECT_EQ(kAdvOpSetReturnPoint, 229);
}

// A script bench whose threads run on the adventure table.
class AdvTableScript : public ::testing::Test {
 protected:
  // Puts the body under the label "start" and starts it there without running a frame; the caller
  // steps the bench. A body that reaches its end falls into the idle block, where opcode 105
  // yields and opcode 14 jumps back to "idle", so the thread stays alive and later frames leave
  // the results as they are.
  void Script(const std::string& body) {
    bench.Work().SetCommandTable(GetAdvCommandTable(), GetAdvCommandCount(), ScenarioStdSkip);
    // A fresh name for each call (t1, then t2) lets one test run several scripts on the same bench
    // without adding two under one name.
    const std::string name = "t" + std::to_string(++runs_);
    bench.Add(name, "@A start\n" + body + "\n@A idle\nop 105\nop 14 s:\"idle\" i:0\n");
    ASSERT_EQ(bench.Start(plat::Utf8ToUtf16(name).c_str(), u"start"), hr::Ok);
  }
  scntest::Bench bench;
  int runs_ = 0;
};

// Two kinds of refusal end the same way: a row inside the table without a command, and a number
// beyond its end. Each writes its own message first, then the common fatal one, and the frame
// fails.
TEST_F(AdvTableScript, RefusedCommandsEndThroughTheFatalStep) {
  struct Case {
    const char* source;
    std::u16string text;
  };
  // The first four opcodes are empty rows and share one message. 239 is the first number past the
  // table, whose last row is 238, and 65535 is the largest a 16-bit value can hold; both get the
  // message for an invalid ID. Each text ends with the refused number.
  const Case cases[] = {
      {"op 124", u"指定されたコマンドは利用できません。\nID=124"},
      {"op 125 i:1", u"指定されたコマンドは利用できません。\nID=125"},
      {"op 152", u"指定されたコマンドは利用できません。\nID=152"},
      {"op 220", u"指定されたコマンドは利用できません。\nID=220"},
      {"op 239", u"スクリプトのコマンドＩＤが不正です。スクリプトハンドラが存在しません。\nID=239"},
      {"op 65535", u"スクリプトのコマンドＩＤが不正です。スクリプトハンドラが存在しません。\nID=65535"},
  };
  for (const Case& c : cases) {
    // Made anew in each round, so the counts below concern one case and not the messages of the
    // cases before it.
    lwtest::TraceCapture trace;
    // A command that runs first, so that the refused one is not at offset 0.
    Script(std::string("op 32 v:g1 i:3\n") + c.source);
    EXPECT_EQ(bench.Frame(), hr::Fail) << c.source;
    // The assignment in front of the refused command has taken effect: the failure comes when the
    // thread reaches the bad opcode, not when the script is loaded.
    EXPECT_EQ(bench.Global(1), 3) << c.source;
    EXPECT_EQ(trace.Count(kTraceError, c.text), 1u) << c.source;
    // The expected text breaks off after "0x", which leaves the number that follows open; the next
    // check settles the one value it must not have.
    EXPECT_EQ(trace.Count(kTraceError,
                          u"無効な、または利用禁止されているコマンドが使用されました。\nアプリケーションを強制終了します。\ninfo : unknown, 0x"),
              1u)
        << c.source;
    // Offset 0 belongs to the assignment, so a zero here would mean that the message points at the
    // start of the script and not at the refused command.
    EXPECT_EQ(trace.Count(kTraceError, u"info : unknown, 0x00000000"), 0u) << c.source;
    // The root thread is still there after the failed frame, and its step has been switched to the
    // fatal command.
    EXPECT_EQ(bench.Work().Root()->Step(), ScenarioFatalCommand) << c.source;
  }
}

TEST_F(AdvTableScript, TextRowsOneAndSixtyBehaveAlike) {
  for (int op : {kAdvOpTextShow, kAdvOpTextShow60}) {
    lwtest::TraceCapture trace;
    // Given without parameters, so that the two opcodes run under the same conditions.
    Script("op " + std::to_string(op));
    const Result h = bench.Frame();
    // A filled row moves on to the next opcode; an empty one has to fail and name its own number.
    if (GetAdvCommandTable()[op]) continue;  // its family runs it
    EXPECT_EQ(h, hr::Fail) << op;
    EXPECT_TRUE(trace.Has(u"指定されたコマンドは利用できません。\nID=" + plat::Utf8ToUtf16(std::to_string(op))));
  }
}

// Assignment, addition, a comparison with a jump, multiplication and skipped opcodes, run through
// the adventure's table and not called directly.
TEST_F(AdvTableScript, StandardCommandsRunThroughTheTable) {
  // g1 becomes 5, then 9 with the addition. The comparison with 9 holds, so the thread jumps to
  // "equal", past the line that would set g2 to -1 and past the yield. There 9 * 2 gives 18, and
  // opcodes 2 and 12 are stepped over, parameters included, into the idle block.
  Script(R"(op 32 v:g1 i:5
op 33 v:g1 i:4
op 16 mode=1 v:g1 i:9 s:"equal" i:0
op 32 v:g2 i:-1
op 105
@A equal
op 35 v:g1 i:2
op 2 i:1 i:2
op 12
)");
  // One frame is enough, as the path taken meets no yield before the idle block.
  ASSERT_EQ(bench.Frame(), hr::Ok);
  EXPECT_EQ(bench.Global(1), 18);
  EXPECT_EQ(bench.Global(2), 0) << "the branch was taken";
  ASSERT_EQ(bench.Frames(3), hr::Ok);
  // The idle loop leaves g1 alone; another pass through "equal" would have doubled it to 36.
  EXPECT_EQ(bench.Global(1), 18);
}

// These procedures work on a task and need no script, so the fixture is the task system's and not
// the bench above.
class AdvTableProcedures : public lwtest::TaskSystemTest {};

// Calls each procedure directly, so its effect on the task can be seen before a frame runs: main
// and draw procedure are both replaced by the one that does nothing and continues.
TEST_F(AdvTableProcedures, IdleProceduresEmptyTheTask) {
  EXPECT_EQ(GetAdvCommandReserved(), 0u);
  int n = 0;
  for (TaskProc proc : {&AdvCommandIdleTask1, &AdvCommandIdleTask2, &AdvCommandIdleTask3, &AdvCommandIdleTask4}) {
    CTaskInfo* task = Make("idle" + std::to_string(++n), nullptr, 10, 10);
    EXPECT_EQ(proc(task), TASK_CONTINUE);
    EXPECT_EQ(task->MainProc(), &TaskProcContinue);
    EXPECT_EQ(task->DrawProc(), &TaskProcContinue);
    // A null task is accepted and gives the same result as a real one.
    EXPECT_EQ(proc(nullptr), TASK_CONTINUE);
  }
  // The emptied tasks run a frame without doing anything.
  Frame();
  EXPECT_TRUE(lwtest::Events().empty());
}

}  // namespace
