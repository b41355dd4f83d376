/*
 * Builds one array of script command handlers, indexed by opcode, and gives it out by address. The
 * array starts empty, the standard commands go in first, and the installers of the other families
 * then work on the same array. All this happens inside the first GetAdvCommandTable call; later
 * calls return the same address. GetAdvCommandCount answers with the constant that sizes the
 * array, so a caller can check an opcode against it before indexing.
 */
#include "Game/AdvPart/AdvCommandTable.h"

#include <array>

#include "Common/ScenarioControl/ScenarioStdCommands.h"
#include "Common/TaskSystem/TaskUtility.h"
#include "Game/AdvPart/AdvMenu.h"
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
#include "Lib/app/Trace.h"

namespace AdvPart {

namespace {

using CommandTable = std::array<ScenarioStep, kAdvOpcodeCount>;

// Each family of commands writes its own rows; a family not in this build
// leaves its rows empty, so its commands are refused rather than skipped.
CommandTable AssembleCommandTable() {
  // The braces clear the rows, so one that no installer fills stays recognisable as empty.
  CommandTable table{};
  InstallStandardScenarioCommands(table.data(), kAdvOpcodeCount);
  // An installer gets the row count along with the array and answers false when it refuses;
  // InstallAdvMenuCommands, for one, does so before writing anything. A refusal is traced and the
  // assembly goes on, so one refused family does not cost the program the others.
  if (!InstallAdvObjectCommands(table.data(), kAdvOpcodeCount)) TraceLog(LW_HERE, kTraceError, u"error");
  if (!InstallSoundCommands(table.data(), kAdvOpcodeCount)) TraceLog(LW_HERE, kTraceError, u"error");
  if (!InstallBgAnimationCommands(table.data(), kAdvOpcodeCount)) TraceLog(LW_HERE, kTraceError, u"error");
  if (!InstallBustupCommands(table.data(), kAdvOpcodeCount)) TraceLog(LW_HERE, kTraceError, u"error");
  if (!InstallScreenEffectCommands(table.data(), kAdvOpcodeCount)) TraceLog(LW_HERE, kTraceError, u"error");
  if (!InstallSaveCommands(table.data(), kAdvOpcodeCount)) TraceLog(LW_HERE, kTraceError, u"error");
  if (!InstallGenericCommands(table.data(), kAdvOpcodeCount)) TraceLog(LW_HERE, kTraceError, u"error");
  if (!InstallFaceCommands(table.data(), kAdvOpcodeCount)) TraceLog(LW_HERE, kTraceError, u"error");
  if (!InstallAdvMenuCommands(table.data(), kAdvOpcodeCount)) TraceLog(LW_HERE, kTraceError, u"error");
  if (!InstallTransitionCommands(table.data(), kAdvOpcodeCount)) TraceLog(LW_HERE, kTraceError, u"error");
  if (!InstallTextCommands(table.data(), kAdvOpcodeCount)) TraceLog(LW_HERE, kTraceError, u"error");
  if (!InstallChoiceCommands(table.data(), kAdvOpcodeCount)) TraceLog(LW_HERE, kTraceError, u"error");
  if (!InstallTextWindowCommands(table.data(), kAdvOpcodeCount)) TraceLog(LW_HERE, kTraceError, u"error");
  if (!InstallFieldMapCommands(table.data(), kAdvOpcodeCount)) TraceLog(LW_HERE, kTraceError, u"error");
  return table;
}

// Replaces both procedures with TaskProcContinue, so whatever the task ran before is not called
// again through them. A null task changes nothing and gets the same answer.
TaskResult IdleTask(CTaskInfo* task) {
  if (task) {
    task->SetMainProc(&TaskProcContinue, nullptr);
    task->SetDrawProc(&TaskProcContinue, nullptr);
  }
  return TASK_CONTINUE;
}

}  // namespace

const ScenarioStep* GetAdvCommandTable() {
  // Put together once; the scenario engine keeps only the address.
  static const CommandTable table = AssembleCommandTable();
  return table.data();
}

u32 GetAdvCommandCount() { return kAdvOpcodeCount; }

u32 GetAdvCommandReserved() { return 0; }
// The four procedures share IdleTask, so a change there reaches all of them.
TaskResult AdvCommandIdleTask1(CTaskInfo* task) { return IdleTask(task); }
TaskResult AdvCommandIdleTask2(CTaskInfo* task) { return IdleTask(task); }
TaskResult AdvCommandIdleTask3(CTaskInfo* task) { return IdleTask(task); }
TaskResult AdvCommandIdleTask4(CTaskInfo* task) { return IdleTask(task); }

}  // namespace AdvPart
