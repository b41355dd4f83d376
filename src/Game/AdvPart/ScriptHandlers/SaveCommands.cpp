/*
 * Runs the script commands for save titles, for writing snapshot files and for going back to one.
 * Setting a point stores a label in the thread's position record and then writes file 123, 124 or
 * 125. File 124 can be read into one shared snapshot state, from which either a single variable or
 * a fixed set of state members is copied into the running game; file 125 is loaded through the
 * game object. Both ways back reset the child tasks, kill the scenario task and restart the
 * adventure task. The snapshot state must be filled before a variable can be copied from it.
 */
#include "Game/AdvPart/ScriptHandlers/SaveCommands.h"

#include <cstring>
#include <string>

#include "Common/SaveControl/LocalSceneParam.h"
#include "Common/ScenarioControl/ScenarioSkip.h"
#include "Common/ScenarioControl/ScenarioVariable.h"
#include "Common/Game.h"
#include "Common/TaskSystem/TaskController.h"
#include "Common/TaskSystem/TaskUtility.h"
#include "Game/AdvPart/AdvStepChain.h"
#include "Game/AdvPart/AdvOpcodes.h"
#include "Game/AdvPart/AdventureWork.h"
#include "Game/AdvPart/ScriptHandlers/CommandRows.h"
#include "Game/AdvPart/ScriptHandlers/ScriptCommandSupport.h"
#include "Game/SaveData/LocalSavePrivateData.h"
#include "Lib/app/SourcePos.h"
#include "Lib/app/Trace.h"

namespace AdvPart {

namespace {

// Shared by two limits, the byte size of a restore label and the units a record stores; the %u
// takes whichever applies.
constexpr const char16_t* kNameTooLong = u"名前が長すぎます。%u 文字（半角換算）以内にしてください。";

// The running thread's position record; traced when it has none.
CLocalSceneParam* RecordOf(CScenarioThread* thread) {
  CLocalSceneParam* record = thread->Record();
  if (!record) TraceLog(LW_HERE, kTraceError, u"error");
  return record;
}

// A string cell; a cell without one is traced and the command moves on
// without effect (answered false).
bool TakeString(const CParamCtrl3& p, u32 i, std::u16string* out, std::string* bytes = nullptr) {
  // The kind is tested first, so a cell of another kind ends up as null, like a string cell
  // without text.
  const char* s = p.Kind(i) == paramkind::String ? p.String(i) : nullptr;
  if (!s) {
    TraceLog(LW_HERE, kTraceError, u"error : no string");
    return false;
  }
  // The narrow string is handed out as well because the label limit is counted in bytes, not in
  // wide characters.
  if (bytes) *bytes = s;
  *out = p.WideString(i);
  return true;
}

// The three point commands differ only in the write function they pass. The chain below stops at
// the first failure, so the file is written only after the label was stored and NotifySave
// succeeded. Failures inside the chain are logged and the script still advances; a missing
// adventure work or unreadable cells end the command with an error.
HRESULT SetPointAndWrite(CTaskInfo* task, CScenarioThread* thread, bool* advanced, Result (*write)()) {
  UpdateScenarioSkip();
  CTWork_Adventure* adv = nullptr;
  HRESULT h = GetAdventureWork(task, &adv);
  if (h < 0) return h;
  CParamCtrl3 p(&thread->Access());
  if ((h = p.Fetch(1)) < 0) return PassFailure(LW_HERE, h);
  std::u16string label;
  std::string bytes;
  if (!TakeString(p, 0, &label, &bytes)) return AdvanceScriptCommand(LW_HERE, thread, advanced);
  // This is just a warning and the command goes on. SetLabel decides whether the name is really
  // refused.
  if (bytes.size() >= kRestoreLabelBytes) LogWithLevel(LW_HERE, nullptr, 0, u"", kNameTooLong, kRestoreLabelBytes);
  CLocalSceneParam* record = RecordOf(thread);
  h = record ? record->SetLabel(label.c_str()) : hr::Fail;
  // Tested ahead of the general failure branch, so that a name that is too long gets its own
  // message.
  if (h == kHrNameTooLong) {
    // The record keeps no more than a save keeps; a point it cannot name
    // would restart somewhere else, so no snapshot is written.
    LogWithLevel(LW_HERE, nullptr, 0, u"", kNameTooLong, kSceneStoredNameUnits);
  } else if (h < 0) {
    LogHResultError(LW_HERE, h);
  } else if (CTaskController* controller = GetTaskController(); !controller) {
    TraceLog(LW_HERE, kTraceError, u"error");
  } else if ((h = controller->NotifySave()) < 0) {
    LogHResultError(LW_HERE, h);
  } else if ((h = write().Code()) < 0) {
    LogHResultError(LW_HERE, h);
  }
  return AdvanceScriptCommand(LW_HERE, thread, advanced);
}

// The commands that are not part of this game read their strings and go
// on; the two that once failed say so in the trace.
HRESULT ReadCellsAndGoOn(CTaskInfo* task, CScenarioThread* thread, bool* advanced, u32 cells, bool traced) {
  // The work itself is not used; fetching it makes the command fail when there is no adventure
  // work.
  CTWork_Adventure* adv = nullptr;
  HRESULT h = GetAdventureWork(task, &adv);
  if (h < 0) return h;
  CParamCtrl3 p(&thread->Access());
  if ((h = p.Fetch(cells)) < 0) return PassFailure(LW_HERE, h);
  for (u32 i = 0; i < cells; ++i) p.WideString(i);
  if (traced) TraceLog(LW_HERE, kTraceError, u"error");
  return AdvanceScriptCommand(LW_HERE, thread, advanced);
}

// A one-time mark: ReturnToSnapshot124 sets it, and the first TakeSnapshotReturn reads and clears
// it. It is kept outside the tasks, so it outlives the scenario task that is killed in between.
bool g_snapshotReturn = false;

// The members of a game state that a return to the snapshot takes from it.
constexpr SaveStateSlot kReturnedSlots[] = {SaveStateSlot::SceneParams,  SaveStateSlot::TextWindow,
                                            SaveStateSlot::SceneObjects, SaveStateSlot::SoundObjects,
                                            SaveStateSlot::SoundStack,   SaveStateSlot::Adventure};

// Reads work file 124 into the snapshot state; the state keeps what it held
// when the file cannot be read.
HRESULT ReadSnapshot124() {
  CLocalSavePrivateData& snapshot = GetSnapshotState();
  // Initialized only the first time. Doing it on each call would touch the earlier contents before
  // it is known that the file can be read.
  HRESULT h = snapshot.IsInitialized() ? hr::Ok : snapshot.Initialize();
  if (h >= 0) h = LoadLocalSavePrivateData(124, &snapshot, 1);
  if (h < 0) LogHResultError(LW_HERE, h);
  return h;
}

}  // namespace

void MarkSnapshotReturn() { g_snapshotReturn = true; }

// Answers true once for a mark; a second call without a new mark gives false.
bool TakeSnapshotReturn() {
  const bool marked = g_snapshotReturn;
  g_snapshotReturn = false;
  return marked;
}

HRESULT CTWork_Adventure::ReturnToSnapshot124() {
  // The file is read before anything changes: a missing or broken one leaves
  // the running scene as it is.
  HRESULT h = ReadSnapshot124();
  if (h < 0) return h;
  CTaskController* controller = GetTaskController();
  if (!controller) return TraceLogHr(hr::Fail, LW_HERE, kTraceError, u"error");
  if ((h = controller->NotifySave()) < 0) return PassFailure(LW_HERE, h);
  if ((h = ResetChildTasks()) < 0) return PassFailure(LW_HERE, h);
  CLocalSavePrivateData& current = GetGameLocalSaveData().State();
  const CLocalSavePrivateData& snapshot = GetSnapshotState();
  // Only the members listed in kReturnedSlots are taken from the snapshot. Any other part of the
  // running state keeps its present value.
  for (SaveStateSlot slot : kReturnedSlots) {
    ISaveStateMember* to = current.Member(slot);
    ISaveStateMember* from = snapshot.Member(slot);
    if (!to || !from) return TraceLogHr(hr::Fail, LW_HERE, kTraceError, u"error");
    if ((h = to->CopyFrom(from)) < 0) return PassFailure(LW_HERE, h);
  }
  // Must follow the loop, which copies the Adventure member and would overwrite the mode with the
  // snapshot's value. The work's own saveData is a second place that needs the same mode.
  static_cast<CAdvSaveData*>(current.Member(SaveStateSlot::Adventure)->Object())->restoreMode = 2;
  saveData.restoreMode = 2;
  MarkSnapshotReturn();
  // The scenario task goes first, then this work's task is switched to AdvStepRestart, which
  // carries on from the copied state.
  TaskKill(scenarioTask);
  task->SetMainProc(&AdvStepRestart, nullptr);
  return hr::Ok;
}

// Unlike the return to 124, this loads the file through the game object and selects no members. It
// neither sets a restore mode nor marks a snapshot return.
HRESULT CTWork_Adventure::RollBackToSnapshot125() {
  CGame* game = GetGameObject();
  if (!game) return TraceLogHr(hr::Fail, LW_HERE, kTraceError, u"error");
  // The game object takes the file only when all of it was read.
  HRESULT h = game->LoadGameSave(125);
  if (h < 0) return PassFailure(LW_HERE, h);
  if ((h = ResetChildTasks()) < 0) return PassFailure(LW_HERE, h);
  TaskKill(scenarioTask);
  task->SetMainProc(&AdvStepRestart, nullptr);
  return hr::Ok;
}

// Created on the first call and kept until the program ends, so all callers share one object. It
// still has to be initialized before use, which is why callers test IsInitialized or call
// Initialize.
CLocalSavePrivateData& GetSnapshotState() {
  static CLocalSavePrivateData state;
  return state;
}

Result ApsSetSaveTitle(CTaskInfo*, CTWork_Scenario*, CScenarioThread* thread, bool* advanced) {
  UpdateScenarioSkip();
  CParamCtrl3 p(&thread->Access());
  HRESULT h = p.Fetch(1);
  if (h < 0) return PassFailure(LW_HERE, h);
  std::u16string title;
  if (!TakeString(p, 0, &title)) return AdvanceScriptCommand(LW_HERE, thread, advanced);
  // Cut to the limit without a message, unlike a label. The limit counts UTF-16 units, so a
  // character made of two units counts twice.
  if (title.size() > kSaveTitleCommandUnits) title.resize(kSaveTitleCommandUnits);
  CLocalSceneParam* record = RecordOf(thread);
  // Without a record this command fails, whereas push, pop and clear trace the fact and let the
  // script go on.
  if (!record) return hr::Fail;
  if ((h = record->SetSaveTitle(title.c_str(), static_cast<i32>(title.size()))) < 0) return PassFailure(LW_HERE, h);
  return AdvanceScriptCommand(LW_HERE, thread, advanced);
}

Result ApsPushSaveTitle(CTaskInfo*, CTWork_Scenario*, CScenarioThread* thread, bool* advanced) {
  UpdateScenarioSkip();
  CLocalSceneParam* record = RecordOf(thread);
  // A full stack keeps what it holds; the script goes on.
  if (const HRESULT h = record ? record->PushSaveTitle() : hr::Fail; h < 0) LogHResultError(LW_HERE, h);
  return AdvanceScriptCommand(LW_HERE, thread, advanced);
}

Result ApsPopSaveTitle(CTaskInfo*, CTWork_Scenario*, CScenarioThread* thread, bool* advanced) {
  UpdateScenarioSkip();
  CLocalSceneParam* record = RecordOf(thread);
  // A missing record is turned into hr::Fail and logged like a failed pop. In both cases the
  // script advances.
  if (const HRESULT h = record ? record->PopSaveTitle() : hr::Fail; h < 0) LogHResultError(LW_HERE, h);
  return AdvanceScriptCommand(LW_HERE, thread, advanced);
}

Result ApsClearSaveTitles(CTaskInfo*, CTWork_Scenario*, CScenarioThread* thread, bool* advanced) {
  UpdateScenarioSkip();
  if (CLocalSceneParam* record = RecordOf(thread)) record->ClearSaveTitles();
  return AdvanceScriptCommand(LW_HERE, thread, advanced);
}

Result ApsSetRestorePoint(CTaskInfo* task, CTWork_Scenario*, CScenarioThread* thread, bool* advanced) {
  return SetPointAndWrite(task, thread, advanced, &WriteSnapshotFile123);
}

// Writes the file that ApsLoadSnapshotState and ReturnToSnapshot124 read back.
Result ApsSetReturnPoint(CTaskInfo* task, CTWork_Scenario*, CScenarioThread* thread, bool* advanced) {
  return SetPointAndWrite(task, thread, advanced, &WriteSnapshotFile124);
}

// Writes the file that RollBackToSnapshot125 loads.
Result ApsSetRestorePoint125(CTaskInfo* task, CTWork_Scenario*, CScenarioThread* thread, bool* advanced) {
  return SetPointAndWrite(task, thread, advanced, &WriteSnapshotFile125);
}

// Fills the snapshot state from file 124 and leaves the running scene alone. It initializes the
// state on each call, and a file that cannot be read fails the command, while ApsReturnToSnapshot
// can go on after such a failure.
Result ApsLoadSnapshotState(CTaskInfo* task, CTWork_Scenario*, CScenarioThread* thread, bool* advanced) {
  CTWork_Adventure* adv = nullptr;
  HRESULT h = GetAdventureWork(task, &adv);
  if (h < 0) return h;
  CLocalSavePrivateData& snapshot = GetSnapshotState();
  if ((h = snapshot.Initialize()) < 0) return PassFailure(LW_HERE, h);
  if ((h = LoadLocalSavePrivateData(124, &snapshot, 1)) < 0) return PassFailure(LW_HERE, h);
  return AdvanceScriptCommand(LW_HERE, thread, advanced);
}

Result ApsReturnToSnapshot(CTaskInfo* task, CTWork_Scenario*, CScenarioThread* thread, bool* advanced) {
  CTWork_Adventure* adv = nullptr;
  HRESULT h = GetAdventureWork(task, &adv);
  if (h < 0) return h;
  if ((h = adv->ReturnToSnapshot124()) >= 0) return hr::Ok;  // the thread ends with its task
  // Failed before the scene was taken apart (the file could not be read):
  // said in the log, and the script goes on where it is.
  if (adv->scenarioTask == task) {
    LogWithLevel(LW_HERE, nullptr, 0, u"", u"error : work file 124 cannot be read (0x%08X)", static_cast<u32>(h));
    return AdvanceScriptCommand(LW_HERE, thread, advanced);
  }
  return h;
}

Result ApsSaveCommand232(CTaskInfo* task, CTWork_Scenario*, CScenarioThread* thread, bool* advanced) {
  return ReadCellsAndGoOn(task, thread, advanced, 0, true);
}

// Takes two string cells, drops them and leaves an error line in the trace.
Result ApsSaveCommand233(CTaskInfo* task, CTWork_Scenario*, CScenarioThread* thread, bool* advanced) {
  return ReadCellsAndGoOn(task, thread, advanced, 2, true);
}

// Takes one string cell and, unlike 232 and 233, leaves no trace line.
Result ApsSaveCommand234(CTaskInfo* task, CTWork_Scenario*, CScenarioThread* thread, bool* advanced) {
  return ReadCellsAndGoOn(task, thread, advanced, 1, false);
}

Result ApsCopySnapshotVariable(CTaskInfo* task, CTWork_Scenario*, CScenarioThread* thread, bool* advanced) {
  CTWork_Adventure* adv = nullptr;
  HRESULT h = GetAdventureWork(task, &adv);
  if (h < 0) return h;
  CParamCtrl3 p(&thread->Access());
  if ((h = p.Fetch(1)) < 0) return PassFailure(LW_HERE, h);
  std::u16string name;
  if (!TakeString(p, 0, &name)) return AdvanceScriptCommand(LW_HERE, thread, advanced);
  CScenarioVariable& current = GetGameLocalSaveData().State().Variables();
  // The name is looked up in the running state alone, and the index found there is used for the
  // snapshot too. That holds only as long as both states keep their variables in the same order.
  const i32 index = current.IndexOf(name.c_str());
  if (index < 0) {
    LogWithLevel(LW_HERE, nullptr, 0, u"", u"ローカルシナリオ変数 \"%s\" は存在していません。", name.c_str());
    return AdvanceScriptCommand(LW_HERE, thread, advanced);
  }
  i32* to = current.At(static_cast<u32>(index));
  // An uninitialized snapshot gives null here and is handled below like an index that yields no
  // variable.
  i32* from = GetSnapshotState().IsInitialized() ? GetSnapshotState().Variables().At(static_cast<u32>(index)) : nullptr;
  if (!to || !from) {
    // A snapshot without variables (230 never ran): said, and the script goes on.
    TraceLog(LW_HERE, kTraceError, u"error : the snapshot has no variable \"%s\"", name.c_str());
    return AdvanceScriptCommand(LW_HERE, thread, advanced);
  }
  *to = *from;
  return AdvanceScriptCommand(LW_HERE, thread, advanced);
}

namespace {
// Pairs each opcode with its handler. A new command of this group needs a row here to get into the
// step table.
const ScriptCommandRow kSaveRows[] = {
    {kAdvOpSetSaveTitle, ApsSetSaveTitle},
    {kAdvOpPushSaveTitle, ApsPushSaveTitle},
    {kAdvOpPopSaveTitle, ApsPopSaveTitle},
    {kAdvOpClearSaveTitles, ApsClearSaveTitles},
    {kAdvOpSetRestorePoint, ApsSetRestorePoint},
    {kAdvOpSetReturnPoint, ApsSetReturnPoint},
    {kAdvOpLoadSnapshotState, ApsLoadSnapshotState},
    {kAdvOpReturnToSnapshot, ApsReturnToSnapshot},
    {kAdvOpSaveCommand232, ApsSaveCommand232},
    {kAdvOpSaveCommand233, ApsSaveCommand233},
    {kAdvOpSaveCommand234, ApsSaveCommand234},
    {kAdvOpCopySnapshotVariable, ApsCopySnapshotVariable},
};
}  // namespace

bool InstallSaveCommands(ScenarioStep* table, u32 rows) { return InstallCommandRows(table, rows, kSaveRows); }

}  // namespace AdvPart
