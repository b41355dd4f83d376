/*
 * Carries a part of the game from start to switch: BeginPart gives the root task its work,
 * NewPartScreenTask builds the screen task, and SwitchPartTo releases the work for the next part.
 * The order matters, since BeginPart refuses a task that still holds a work. The drawing pair
 * brackets one scene.
 */
#include "Game/PartTask.h"

#include "Common/DirectGraphics/Graphics.h"
#include "Common/ExitError.h"
#include "Lib/app/FrameTimer.h"
#include "Lib/app/Trace.h"

u32 FrameElapsedMs() { return g_FrameTimer.cappedElapsed; }

HRESULT BeginScreenDraw() {
  CGraphics& g = TheGraphics();
  g.RestoreDefaultStates();
  g.SetFullViewport();
  return g.BeginScene();
}

void EndScreenDraw() { TheGraphics().EndScene(); }

ITaskWork* BeginPart(CTaskInfo* task, u32 mode, ITaskWorkAlloc& alloc) {
  TaskSetMode(mode);
  if (task->Work()) {
    LogMessageBox(LW_HERE, nullptr, mb::IconError, nullptr, u"タスクのワークが設定されたままです。");
    return nullptr;
  }
  ITaskWork* work = TaskAllocWork(task, &TaskReleaseWorkProc, alloc);
  if (!work) TraceLog(LW_HERE, kTraceError, u"error");
  return work;
}

ITaskWork* NewPartScreenTask(CTaskInfo** cell, CTaskInfo* parent, u32 movePriority, u32 drawPriority,
                             ITaskWorkAlloc& alloc, CTaskInfo** out) {
  CTaskInfo* task = CreateTask(cell, u"");
  ITaskWork* work = task ? TaskAllocWork(task, &TaskReleaseWorkProc, alloc) : nullptr;
  // Failure leaves *out unwritten and nothing attached to the parent.
  if (!work) {
    TraceLog(LW_HERE, kTraceError, u"error");
    TaskDelete(task, LW_HERE);
    return nullptr;
  }
  // Both procedures only continue, so the task idles until others are set.
  task->SetMainProc(&TaskProcContinue, nullptr);
  task->SetDrawProc(&TaskProcContinue, nullptr);
  task->SetMovePriority(movePriority);
  task->SetDrawPriority(drawPriority);
  TaskAttach(parent, task);
  *out = task;
  return work;
}

HRESULT FinishPartScreenTask(CTaskInfo* task, HRESULT init) { return FinishPartScreenTask(task, Result(init)).Code(); }

Result FinishPartScreenTask(CTaskInfo* task, const Result& init) {
  if (Failed(init)) {
    LogHResultError(LW_HERE, init.Code());
    // The caller still gets the failure, but the task has been ended.
    TaskEnd(task);
  }
  return init;
}

TaskResult SwitchPartTo(CTaskInfo* task, TaskProc next) {
  if (!next) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return TASK_ERROR;
  }
  // Installed before the release, so a failed release returns TASK_ERROR with next already in
  // place and the task mode unchanged.
  task->SetMainProc(next, nullptr);
  if (!TaskReleaseWork(task)) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return TASK_ERROR;
  }
  TaskSetMode(0);
  return TASK_CONTINUE;
}
