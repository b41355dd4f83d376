/*
 * Wraps the script threads' work object in a task and forwards the host's calls to it. Creation
 * allocates the work, binds it to the scene list and the variables, and installs the command
 * table; the task's main procedure then runs one frame of all threads per call. The root thread
 * starts out on the fatal step, so a file must be started or restored, or another step set, before
 * the first frame. The forwarding functions fetch the work from the task each time and hold no
 * state.
 */
#include "Common/ScenarioControl/ScenarioTask.h"

#include "Common/ExitError.h"
#include "Common/TaskSystem/TaskUtility.h"
#include "Lib/app/Trace.h"

HRESULT GetScenarioWork(CTaskInfo* task, CTWork_Scenario** out) { return TaskGetWorkAs(task, out); }

HRESULT CreateScenarioTask(CTaskInfo** cell, CTaskInfo* parent, u32 movePriority, CLocalSceneParamList* list,
                           CScenarioVariable* globals, CScenarioVariable* locals, u32 boundary,
                           const ScenarioStep* table, u32 rows, ScenarioStep defaultHandler,
                           ScenarioEndCallback endCallback, uintptr_t userValue) {
  if (!cell || !list || !table || rows == 0) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return hr::InvalidArg;
  }
  CTaskInfo* task = CreateTask(cell, u"");
  if (!task) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return hr::Fail;
  }
  CTaskWorkAlloc<CTWork_Scenario> alloc;
  auto* work = dynamic_cast<CTWork_Scenario*>(TaskAllocWork(task, &TaskReleaseWorkProc, alloc));
  if (!work) {
    TraceLog(LW_HERE, kTraceError, u"error");
    // Before TaskAttach the task is deleted directly; once it is attached, the failure path below
    // uses TaskEnd instead.
    TaskDelete(task, LW_HERE);
    return hr::Fail;
  }
  task->SetMainProc(&ScenarioTaskMove, nullptr);
  task->SetMovePriority(movePriority);
  TaskAttach(parent, task);
  HRESULT h = work->Initialize(list, globals, locals, boundary);
  if (Failed(h)) {
    TaskEnd(task);
    return h;
  }
  // Must follow Initialize: binding the root thread clears its default handler, which would undo a
  // table set earlier.
  work->SetCommandTable(table, rows, defaultHandler);
  work->SetEndCallback(endCallback, userValue);
  return hr::Ok;
}

TaskResult ScenarioTaskMove(CTaskInfo* task) {
  CTWork_Scenario* work = nullptr;
  if (Failed(GetScenarioWork(task, &work))) return TASK_ERROR;
  // A failure in one thread ends the frame for all of them, as RunFrame passes the first failed
  // result straight up.
  const Result r = work->RunFrame(task);
  if (Succeeded(r)) return TASK_CONTINUE;
  // The command's own failure (a scenario file or a picture set that would
  // not load, with that file) is the one the player is shown, not the bare
  // failure of the task that ran it.
  ReportFatalError(LW_HERE, r);
  return TASK_ERROR;
}

namespace {

// Gives nullptr for a task whose work is not a scenario's, which lets each caller choose its own
// answer to that.
CTWork_Scenario* WorkOf(CTaskInfo* task) {
  CTWork_Scenario* work = nullptr;
  return Succeeded(GetScenarioWork(task, &work)) ? work : nullptr;
}

}  // namespace

Result ScenarioStartFile(CTaskInfo* task, CLocalSceneParamList* list, const char16_t* file, const char16_t* label,
                         bool returnTable) {
  CTWork_Scenario* work = task ? WorkOf(task) : nullptr;
  if (!work) return TraceLogHr(hr::InvalidArg, LW_HERE, kTraceError, u"error");
  return work->StartFile(list, file, label, returnTable);
}

Result ScenarioRestoreThreads(CTaskInfo* task, CLocalSceneParamList* list) {
  CTWork_Scenario* work = task ? WorkOf(task) : nullptr;
  if (!work) return TraceLogHr(hr::InvalidArg, LW_HERE, kTraceError, u"error");
  return work->RestoreThreads(list);
}

// Without a scenario work the answer is false and count is left unwritten.
bool ScenarioHasChangedThread(CTaskInfo* task, u32* count) {
  CTWork_Scenario* work = WorkOf(task);
  return work && work->HasChangedThread(count);
}

void ScenarioStoreAllDigests(CTaskInfo* task) {
  if (CTWork_Scenario* work = WorkOf(task)) work->StoreAllDigests();
}

HRESULT ScenarioExecuteCurrentAll(CTaskInfo* task) {
  CTWork_Scenario* work = WorkOf(task);
  return work ? work->ExecuteCurrentAll() : hr::InvalidArg;
}

// Moves only the root thread. With n = 0 it steps one record on from the cursor; a larger n first
// goes back to the start of the current command.
HRESULT ScenarioNextCommandOfTask(CTaskInfo* task, bool* endReached, u32 n) {
  CTWork_Scenario* work = WorkOf(task);
  return work ? ScenarioNextCommand(work->Root(), endReached, n) : hr::InvalidArg;
}

CScenarioThread* GetScenarioRootThread(CTaskInfo* task) {
  CTWork_Scenario* work = WorkOf(task);
  if (!work) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return nullptr;
  }
  return work->Root();
}

// Replaces the root's step without moving its script position; child threads keep theirs.
void ScenarioSetNextStep(CTaskInfo* task, ScenarioStep step, ScenarioStep followUp) {
  if (CTWork_Scenario* work = WorkOf(task)) work->Root()->SetStep(step, followUp);
}
