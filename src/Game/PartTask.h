#pragma once
// What the parts of the game (logo, title, extras) share: each runs on the
// root task as a start procedure that makes the part's work and its screen
// task, a wait for that task, and a switch that releases the work and
// installs the next part. The helpers trace what fails where it fails.
#include <utility>

#include "Common/ExitError.h"
#include "Common/TaskSystem/TaskUtility.h"

// The frame's elapsed milliseconds as the task procedures get them.
u32 FrameElapsedMs();
// Default states, full viewport and BeginScene; EndScene.
HRESULT BeginScreenDraw();
void EndScreenDraw();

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
Result FinishPartScreenTask(CTaskInfo* task, const Result& init);

// Makes the screen task of work class W and runs W::Init on it: E_FAIL
// when it cannot be made, else Init's answer.
template <class W>
auto CreatePartScreenTask(CTaskInfo** cell, CTaskInfo* parent, u32 movePriority, u32 drawPriority)
    -> decltype(FinishPartScreenTask(nullptr, std::declval<W&>().Init(nullptr))) {
  CTaskWorkAlloc<W> alloc;
  CTaskInfo* task = nullptr;
  auto* work = static_cast<W*>(NewPartScreenTask(cell, parent, movePriority, drawPriority, alloc, &task));
  if (!work) return hr::Fail;
  return FinishPartScreenTask(task, work->Init(task));
}

// A screen task's main procedure: W::Step with the frame's elapsed
// milliseconds; a failure is recorded as the program's fatal error.
template <class W>
TaskResult ScreenTaskMain(CTaskInfo* task) {
  W* work = nullptr;
  Result h = TaskGetWorkAs(task, &work);
  if (Succeeded(h)) h = work->Step(FrameElapsedMs());
  if (Failed(h)) {
    ReportFatalError(LW_HERE, h);
    return TASK_ERROR;
  }
  return TASK_CONTINUE;
}

// A screen task's drawing: default states and the full viewport, then
// W::Draw between BeginScene and EndScene. A failed BeginScene skips the
// frame and is answered in *begin; the answer is W::Draw's.
template <class W>
HRESULT DrawScreenWork(CTaskInfo* task, HRESULT* begin) {
  *begin = hr::Ok;
  W* work = nullptr;
  if (Failed(TaskGetWorkAs(task, &work))) return hr::Ok;
  if (Failed(*begin = BeginScreenDraw())) return hr::Ok;
  const HRESULT h = work->Draw();
  EndScreenDraw();
  return h;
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
