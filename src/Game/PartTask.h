#pragma once
// What the parts of the game (logo, title, extras) share: each runs on the
// root task as a start procedure that makes the part's work and its screen
// task, a wait for that task, and a switch that releases the work and
// installs the next part. The helpers trace what fails where it fails.
#include "Common/TaskSystem/TaskUtility.h"

// The start's common steps: the task mode, the refusal of a root that
// still holds a work ("タスクのワークが設定されたままです。"), the part's
// work. Null when the part cannot start.
ITaskWork* BeginPart(CTaskInfo* task, u32 mode, ITaskWorkAlloc& alloc);

// A part's screen task: a task in `cell` under `parent` with the work of
// `alloc`, attached active and not yet visible. Null (traced, nothing left)
// when the task or its work cannot be made.
ITaskWork* NewPartScreenTask(CTaskInfo** cell, CTaskInfo* parent, u32 movePriority, u32 drawPriority,
                             ITaskWorkAlloc& alloc, CTaskInfo** task);
// Init's answer for the screen task: a failure is logged and ends the task.
HRESULT FinishPartScreenTask(CTaskInfo* task, HRESULT init);

// Makes the screen task of work class W and runs W::Init on it: E_FAIL
// when it cannot be made, else Init's answer.
template <class W>
HRESULT CreatePartScreenTask(CTaskInfo** cell, CTaskInfo* parent, u32 movePriority, u32 drawPriority) {
  CTaskWorkAlloc<W> alloc;
  CTaskInfo* task = nullptr;
  auto* work = static_cast<W*>(NewPartScreenTask(cell, parent, movePriority, drawPriority, alloc, &task));
  if (!work) return hr::Fail;
  return FinishPartScreenTask(task, work->Init(task));
}

// The switch: the stored next procedure becomes the main one, the work is
// released (with the screen task) and the task mode returns to 0.
TaskResult SwitchPartTo(CTaskInfo* task, TaskProc next);

template <class W>
TaskResult SwitchPart(CTaskInfo* task, TaskProc W::*next) {
  W* work = nullptr;
  if (HRESULT h = TaskGetWorkAs(task, &work); Failed(h)) {
    ReportFatalError(LW_HERE, h);
    return TASK_ERROR;
  }
  return SwitchPartTo(task, work->*next);
}
