#pragma once
// The everyday interface of the task system: creating tasks in the creator's
// cells, giving them typed works, attaching, showing, hiding, freezing,
// ending, killing, resetting and deleting them, pushing scenes, registering
// screen captures, and asking the one controller about its scenes.
//
// A creator keeps its tasks in cells (variables of type CTaskInfo*); a task
// created in a cell writes null into it when it is forgotten or destroyed, so
// the creator tests its cell for null to learn that its task is gone.
//
// Functions that change the trees or the controller check the main thread; on
// another thread they trace "error" and do nothing (HRESULT functions answer
// 0x80040202, pointer functions null, bool functions false).
#include <typeinfo>

#include "Common/TaskSystem/TaskController.h"
#include "Common/TaskSystem/TaskInfo.h"
#include "Lib/app/SourcePos.h"
#include "Lib/app/Trace.h"

// The one controller (null before start-up creates it and after shutdown).
CTaskController* GetTaskController();
void SetTaskController(CTaskController* controller);

// ---- Creation and work ------------------------------------------------------------
CTaskInfo* CreateTask(CTaskInfo** cells, const char16_t* name);
// Reuses the task already in cells[index] (only renamed), else creates a lone task there.
CTaskInfo* CreateTaskInCell(CTaskInfo** cells, u32 index, const char16_t* name);
// Gives the task a new work of the allocator's class (or answers the one it has).
ITaskWork* TaskAllocWork(CTaskInfo* task, TaskProc releaseProc, ITaskWorkAlloc& allocator);
HRESULT TaskGetWork(const CTaskInfo* task, ITaskWork** out);
// Releases the work now and keeps the node.
bool TaskReleaseWork(CTaskInfo* task);

// Traces a failed typed cast with the work's class name.
void TraceBadCast(const SourcePos* where, const ITaskWork* work);

// The task's work as a T: E_INVALIDARG for null arguments, 0x80040203 when
// the task has no work, 0x80040204 when the work is of another class.
template <class T>
HRESULT TaskGetWorkAs(const CTaskInfo* task, T** out) {
  if (!task || !out) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return hr::InvalidArg;
  }
  ITaskWork* work = task->Work();
  if (!work) {
    *out = nullptr;
    TraceLog(LW_HERE, kTraceError, u"error");
    return hr::NotReady;
  }
  *out = dynamic_cast<T*>(work);
  if (!*out) {
    TraceBadCast(LW_HERE, work);
    return hr::BadCast;
  }
  return hr::Ok;
}

// ---- Standard procedures ------------------------------------------------------------
TaskResult TaskProcContinue(CTaskInfo* task);
// The queued main procedure becomes current (from the next frame on).
TaskResult TaskProcNext(CTaskInfo* task);
// Deletes the work.
TaskResult TaskReleaseWorkProc(CTaskInfo* task);

// ---- State changes (no thread check; null tasks are ignored) ---------------------------
void TaskEnd(CTaskInfo* task);
void TaskKill(CTaskInfo* task);
void TaskReset(CTaskInfo* task);
void TaskShow(CTaskInfo* task);
void TaskHide(CTaskInfo* task);
void TaskSetVisible(CTaskInfo* task, bool visible);
void TaskSetActive(CTaskInfo* task, bool active);
void TaskSetFrozen(CTaskInfo* task, bool frozen);
void TaskSetPersistent(CTaskInfo* task);
void TaskClearPersistent(CTaskInfo* task);
void TaskForgetCell(CTaskInfo* task);

// ---- Controller access ---------------------------------------------------------------
void TaskAttach(CTaskInfo* parent, CTaskInfo* task);
bool TaskSetDrawPriority(CTaskInfo* task, u32 priority);
void TaskEndAll();
// The task becomes the scene root at the end of the frame; answers the
// previously pending root. Openers of system screens refuse with 0x80040200
// while TaskIsScenePending.
CTaskInfo* TaskPushScene(CTaskInfo* root);
bool TaskIsScenePending();
// The openers' form of TaskPushScene: 0x80040200 (busy) while a push is
// pending, else the root is pushed and the answer is S_OK.
HRESULT TaskOpenSystemScene(CTaskInfo* root);
void TaskEndRoot();
CTaskInfo* TaskGetRoot();
u32 TaskGetSceneDepth();
bool TaskIsModalActive();
u32 TaskGetRenderPass();
HRESULT AddFrameCopyTarget(CTexture* target);
HRESULT RemoveFrameCopyTarget(CTexture* target);
HRESULT TaskResetMosaicArea(u32 zero);
COxMosaicArea* TaskGetMosaicArea();
void TaskSetFrameMarker(bool on);
// A program-wide mode 0..7 that parts set while they run.
bool TaskSetMode(u32 mode);
u32 TaskGetMode();

// Deletes a task that was never attached (or was unlinked) at once; an
// attached one is reset and deleted by the controller at the end of the frame.
void TaskDelete(CTaskInfo* task, const SourcePos* where);

// Formats a text (at most 2047 characters) and traces it under a title:
// kind 0 as an error, 1 as a warning, 2 as information. Answers 1 (OK).
int LogWithLevel(const SourcePos* where, void* owner, u32 kind, const char16_t* title, const char16_t* format, ...);
