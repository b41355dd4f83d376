/*
 * Runs the root task while a story plays. AdvPartStart gives the task its work and creates the
 * adventure as a child, and the idle step keeps the task going until the child's end report
 * reaches AdvPartMessage. The handler only notes the next procedure; AdvPartStepEnd then takes the
 * child down, settles the game object and releases the work. That order has to stay, because
 * AdvPartStart refuses a task that still carries a work.
 */
#include "Game/AdvPart/AdvPart.h"

#include "Common/BackLogControl/BackLog.h"
#include "Common/ExitError.h"
#include "Common/Game.h"
#include "Common/SaveControl/LocalSaveData.h"
#include "Common/ScreenHooks.h"
#include "Common/TaskSystem/TaskUtility.h"
#include "Game/AdvPart/AdvStepUtil.h"
#include "Game/AdvPart/AdventureWork.h"
#include "Game/AdvPart/ScriptHandlers/GenericCommands.h"
#include "Game/Main/StartupTask.h"
#include "Game/Main/ThisGame.h"
#include "Game/SaveData/LocalSavePrivateData.h"
#include "Lib/app/Trace.h"

namespace AdvPart {

CTWork_AdvPart::~CTWork_AdvPart() {
  ReleaseBackLogImages();
  TaskKill(adventureTask);
}

TaskResult AdvPartStart(CTaskInfo* task) {
  TaskSetMode(kAdvPartTaskMode);
  if (task->Work()) {
    LogMessageBox(LW_HERE, nullptr, mb::IconError, nullptr, u"タスクのワークが設定されたままです。");
    return TASK_ERROR;
  }
  CTaskWorkAlloc<CTWork_AdvPart> alloc;
  auto* work = dynamic_cast<CTWork_AdvPart*>(TaskAllocWork(task, &TaskReleaseWorkProc, alloc));
  if (!work) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return TASK_ERROR;
  }
  task->SetMessageProc(&AdvPartMessage);
  // The message procedure is set before this, so a report from the child finds its handler.
  const Result r =
      CreateAdventureTask(&work->adventureTask, task, kAdvWorkMovePriority, nullptr, nullptr, kAdvWorkItemId);
  if (Failed(r)) return Fatal(LW_HERE, r);
  PlayTimeCounting = true;
  task->SetMainProc(&AdvPartStepIdle, nullptr);
  return TASK_CONTINUE;
}

int AdvPartMessage(CTaskInfo* task, u32 message, uintptr_t parameter) {
  if (message != TASK_MSG_CHILD_RESULT) return 0;
  const auto* notice = reinterpret_cast<const ChildNotice*>(parameter);
  if (!notice || !notice->task) return 0;
  CTWork_AdvPart* work = nullptr;
  if (HRESULT h = TaskGetWorkAs(task, &work); Failed(h)) {
    LogHResultError(LW_HERE, h);
    return 0;
  }
  // Reports of other tasks, and codes not listed below, leave the part running.
  if (notice->task != work->adventureTask) return 0;
  switch (notice->code) {
    case ADV_END_LOAD:
      PendingLoadIndex = static_cast<u32>(notice->value);
      work->nextProc = &InitialStepRestart;
      break;
    case ADV_END_RESTART:
      PendingLoadIndex = 0;
      work->nextProc = &AdvPartStart;
      break;
    case ADV_END_TITLE:
      work->nextProc = FilledTitlePartStart();
      break;
    default:
      return 0;
  }
  // The teardown waits for a step of its own: the child is still inside its reporting call here,
  // and resetting it now would destroy the work it is using.
  task->SetMainProc(&AdvPartStepEnd, nullptr);
  return 0;
}

TaskResult AdvPartStepEnd(CTaskInfo* task) {
  CTWork_AdvPart* work = nullptr;
  if (HRESULT h = TaskGetWorkAs(task, &work); Failed(h)) return Fatal(LW_HERE, h);
  // Copied out because nextProc lives in the work, which is released before this step returns.
  const TaskProc next = work->nextProc;
  if (!next) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return TASK_ERROR;
  }
  PlayTimeCounting = false;
  TaskReset(work->adventureTask);
  CGame* game = GetGameObject();
  // A restart applies and then clears the pending start and keeps the local save data registered;
  // the other exits unregister it and tell the game object that the adventure is over.
  if (next == &AdvPartStart) {
    HRESULT h = game ? game->ApplyPendingStart(0) : hr::Ok;
    if (!Failed(h) && game) h = game->ClearPendingStart();
    if (Failed(h)) return Fatal(LW_HERE, h);
  } else {
    UnregisterLocalSaveData();
    if (game) game->OnAdventureEnd();
  }
  task->SetMainProc(next, nullptr);
  if (!TaskReleaseWork(task)) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return TASK_ERROR;
  }
  TaskSetMode(0);
  return TASK_CONTINUE;
}

TaskResult AdvPartStepIdle(CTaskInfo*) { return TASK_CONTINUE; }

TaskResult AdvPartStartFresh(CTaskInfo* task) {
  // The save slots are written only after a successful reset, and the pending start is cleared
  // only after both. PendingLoadIndex becomes 0 either way.
  Result h = GetGameLocalSaveData().Reset();
  PendingLoadIndex = 0;
  if (!Failed(h)) h = WriteWorkSaveSlots();
  CGame* game = GetGameObject();
  if (!Failed(h) && game) h = game->ClearPendingStart();
  if (Failed(h)) return Fatal(LW_HERE, h);
  task->SetMainProc(&AdvPartStart, nullptr);
  return TASK_CONTINUE;
}

bool IsAdvPartBusy(CTaskInfo* adventureTask) { return IsAdventureBusy(adventureTask); }

HRESULT HideAdvPartWindows(CTaskInfo* adventureTask) {
  // Without an active task there is nothing to hide, which counts as success.
  if (!IsTaskActive(adventureTask)) return hr::Ok;
  CTWork_Adventure* work = nullptr;
  const HRESULT h = TaskGetWorkAs(adventureTask, &work);
  if (Failed(h)) return h;
  return work->HideWindows(false);
}

void InstallAdvPart(bool on) {
  SetAdvPartStart(on ? &AdvPartStart : nullptr);
  // The script's cleared-data save marks the adventure through the game object.
  SetMarkClearDataProc(on ? &MarkAdventureNewGameOnLoad : nullptr);
}

}  // namespace AdvPart
