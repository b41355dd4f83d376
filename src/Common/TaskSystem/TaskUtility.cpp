/*
 * Gives free-function access to task nodes and to the one controller, held in a file-level pointer
 * beside the task mode. A task starts as a lone node, may be tied to a creator's cell, receives a
 * work with its release procedure, and is then handed to the controller for attachment. Ending
 * clears the node's flags; releasing runs the procedure that must delete the work and null its
 * pointer, which TaskReleaseWork and TaskDelete test afterwards. Calls forwarded to the controller
 * do nothing or answer a neutral or error value while none is set.
 */
#include "Common/TaskSystem/TaskUtility.h"

#include <cxxabi.h>

#include <cstdarg>
#include <cstdlib>
#include <memory>

#include "Common/ExitError.h"
#include "platform/base/Format.h"
#include "platform/posix/Thread.h"

namespace {

CTaskController* g_controller = nullptr;
u32 g_taskMode = 0;

constexpr u32 kTaskModeCount = 8;
constexpr size_t kLogWithLevelLimit = 2048;  // units with the terminator

// The thread rule of the functions that change the trees: trace at the
// caller's position and refuse.
bool OnMainThread(const SourcePos* where) {
  if (plat::IsMainThread()) return true;
  TraceLog(where, kTraceError, u"error");
  return false;
}

}  // namespace

CTaskController* GetTaskController() { return g_controller; }
void SetTaskController(CTaskController* controller) { g_controller = controller; }

// ---- Creation and work ------------------------------------------------------------

CTaskInfo* CreateTask(CTaskInfo** cells, const char16_t* name) { return CreateTaskInCell(cells, 0, name); }

CTaskInfo* CreateTaskInCell(CTaskInfo** cells, u32 index, const char16_t* name) {
  if (!OnMainThread(LW_HERE)) return nullptr;
  // Any non-null value in the cell is taken for a live task, so cells must start as null. A reused
  // task keeps its work, procedures, flags and place in the tree.
  if (cells && cells[index]) {
    cells[index]->SetName(name);
    return cells[index];
  }
  auto* task = new (std::nothrow) CTaskInfo();
  if (!task) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return nullptr;
  }
  // The index is kept even without cells: null cells and index 3 give CellIndex 3. Otherwise the
  // array element's address is stored and later written through, so the array must outlive the
  // task or be forgotten first.
  task->SetCell(nullptr, static_cast<i32>(index));
  if (cells) {
    cells[index] = task;
    task->SetCell(&cells[index], static_cast<i32>(index));
  }
  task->SetName(name);
  return task;
}

ITaskWork* TaskAllocWork(CTaskInfo* task, TaskProc releaseProc, ITaskWorkAlloc& allocator) {
  if (!task) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return nullptr;
  }
  if (ITaskWork* work = task->Work()) {
    // With CTaskWorkAlloc the match is a dynamic_cast, so a class derived from the requested one
    // passes too. On this path releaseProc is ignored and the procedure stored earlier stays.
    if (allocator.IsKindOf(work)) return work;
    TraceLog(LW_HERE, kTraceError, u"error");
    return nullptr;
  }
  const SourcePos* here = LW_HERE;
  ITaskWork* work = allocator.New(here->file, here->line);
  if (!work) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return nullptr;
  }
  task->SetWork(work);
  task->SetReleaseProc(releaseProc);
  return work;
}

// A task without a work counts as success with null in *out, whereas TaskGetWorkAs reports
// NotReady for it.
HRESULT TaskGetWork(const CTaskInfo* task, ITaskWork** out) {
  if (!task || !out) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return hr::InvalidArg;
  }
  *out = task->Work();
  return hr::Ok;
}

bool TaskReleaseWork(CTaskInfo* task) {
  if (!task) return true;
  task->Release();
  // The work's procedure is spent, so the node's later release must find one that does nothing.
  // TaskAllocWork installs another with the next work.
  task->SetReleaseProc(&TaskProcContinue);
  if (task->Work()) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return false;
  }
  return true;
}

void TraceBadCast(const SourcePos* where, const ITaskWork* work) {
  // typeid on a dereferenced polymorphic pointer names the object's real class; work must not be
  // null, or it throws std::bad_typeid. The demangled text comes from malloc, hence std::free.
  const char* mangled = typeid(*work).name();
  int status = 0;
  std::unique_ptr<char, void (*)(void*)> name(abi::__cxa_demangle(mangled, nullptr, nullptr, &status), &std::free);
  TraceLog(where, kTraceError, u"bad cast : from \"%S\"", status == 0 && name ? name.get() : mangled);
}

// ---- Standard procedures ------------------------------------------------------------

TaskResult TaskProcContinue(CTaskInfo*) { return TASK_CONTINUE; }

// Relies on a procedure having been queued: with an empty queue the current one becomes null,
// which RunMain treats as fatal. Answering TASK_REPEAT here would run the new procedure within the
// same frame.
TaskResult TaskProcNext(CTaskInfo* task) {
  task->SetMainProc(nullptr, nullptr);
  return TASK_CONTINUE;
}

TaskResult TaskReleaseWorkProc(CTaskInfo* task) {
  ITaskWork* work = nullptr;
  const HRESULT h = TaskGetWork(task, &work);
  if (Failed(h)) {
    ReportFatalError(LW_HERE, h);
    return TASK_ERROR;
  }
  delete work;
  task->SetWork(nullptr);
  return TASK_CONTINUE;
}

// ---- State changes ----------------------------------------------------------------------

void TaskEnd(CTaskInfo* task) {
  if (task) task->End();
}

void TaskKill(CTaskInfo* task) {
  if (!task) return;
  task->End();
  task->ForgetCell();
}

// End comes first so that the message procedure still has its work when it hears of the end; the
// default message procedure goes in only after the release. The do-nothing release procedure keeps
// the controller's later deletion from releasing twice.
void TaskReset(CTaskInfo* task) {
  if (!task) return;
  task->End();
  task->ForgetCell();
  task->Release();
  task->SetReleaseProc(&TaskReleaseNothing);
  task->SetMessageProc(nullptr);
  task->SetMainProc(&TaskProcContinue, nullptr);
}

void TaskShow(CTaskInfo* task) {
  if (task) task->Show();
}

void TaskHide(CTaskInfo* task) {
  if (task) task->Hide();
}

void TaskSetVisible(CTaskInfo* task, bool visible) { visible ? TaskShow(task) : TaskHide(task); }

// Activation adds one flag and leaves the rest, so 0x10 becomes 0x11 and a hidden task stays
// hidden; deactivation clears them all. The messages go out even if the task was already active.
void TaskSetActive(CTaskInfo* task, bool active) {
  if (!task) return;
  if (!active) {
    task->End();
    return;
  }
  task->SetFlags(task->Flags() | TASK_FLAG_ACTIVE);
  task->SendMessage(TASK_MSG_ACTIVE, 1);
  task->NotifyParent(TASK_MSG_CHILD_ACTIVE, reinterpret_cast<uintptr_t>(task));
}

void TaskSetFrozen(CTaskInfo* task, bool frozen) {
  if (!task) return;
  task->SetFlags(frozen ? task->Flags() | TASK_FLAG_FROZEN : task->Flags() & ~TASK_FLAG_FROZEN);
}

void TaskSetPersistent(CTaskInfo* task) {
  if (task) task->SetFlags(task->Flags() | TASK_FLAG_PERSISTENT);
}

void TaskClearPersistent(CTaskInfo* task) {
  if (task) task->SetFlags(task->Flags() & ~TASK_FLAG_PERSISTENT);
}

void TaskForgetCell(CTaskInfo* task) {
  if (task) task->ForgetCell();
}

// ---- Controller access ---------------------------------------------------------------------

void TaskAttach(CTaskInfo* parent, CTaskInfo* task) {
  if (!OnMainThread(LW_HERE) || !task || !g_controller) return;
  g_controller->AttachTask(parent, task);
}

bool TaskSetDrawPriority(CTaskInfo* task, u32 priority) {
  if (!OnMainThread(LW_HERE) || !g_controller) return false;
  return g_controller->SetDrawPriority(task, priority);
}

void TaskEndAll() {
  if (g_controller) g_controller->EndRootChildren();
}

CTaskInfo* TaskPushScene(CTaskInfo* root) {
  if (!OnMainThread(LW_HERE) || !g_controller) return nullptr;
  return g_controller->SetPendingScene(root);
}

bool TaskIsScenePending() { return g_controller && g_controller->PendingRoot(); }

HRESULT TaskOpenSystemScene(CTaskInfo* root) {
  if (!OnMainThread(LW_HERE)) return hr::WrongThread;
  if (!g_controller || !root) return TraceLogHr(hr::InvalidArg, LW_HERE, kTraceError, u"error");
  // SetPendingScene would replace a waiting root and its answer is dropped below, so a push
  // already pending is refused first.
  if (TaskIsScenePending()) return hr::Busy;
  g_controller->SetPendingScene(root);
  return hr::Ok;
}

void TaskEndRoot() {
  if (!OnMainThread(LW_HERE) || !g_controller) return;
  if (CTaskInfo* root = g_controller->SceneRoot()) root->End();
}

CTaskInfo* TaskGetRoot() { return g_controller ? g_controller->SceneRoot() : nullptr; }

u32 TaskGetSceneDepth() { return g_controller ? g_controller->SceneDepth() : 0; }

bool TaskIsModalActive() { return g_controller && g_controller->IsModalActive(); }

u32 TaskGetRenderPass() { return g_controller ? g_controller->RenderPass() : 0; }

HRESULT AddFrameCopyTarget(CTexture* target) {
  if (!OnMainThread(LW_HERE)) return hr::WrongThread;
  if (!g_controller) return TraceLogHr(hr::NotReady, LW_HERE, kTraceError, u"error");
  return g_controller->AddFrameCopyTarget(target, nullptr);
}

HRESULT RemoveFrameCopyTarget(CTexture* target) {
  if (!OnMainThread(LW_HERE)) return hr::WrongThread;
  if (!g_controller) return TraceLogHr(hr::NotReady, LW_HERE, kTraceError, u"error");
  return g_controller->RemoveFrameCopyTarget(target);
}

HRESULT TaskResetMosaicArea(u32 zero) {
  if (!OnMainThread(LW_HERE)) return hr::WrongThread;
  if (!g_controller) return TraceLogHr(hr::NotReady, LW_HERE, kTraceError, u"error");
  return g_controller->ResetMosaicArea(zero);
}

COxMosaicArea* TaskGetMosaicArea() {
  if (!OnMainThread(LW_HERE) || !g_controller) return nullptr;
  return g_controller->MosaicArea();
}

void TaskSetFrameMarker(bool on) {
  if (g_controller) g_controller->SetFrameMarker(on);
}

bool TaskSetMode(u32 mode) {
  if (mode >= kTaskModeCount) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return false;
  }
  g_taskMode = mode;
  return true;
}

u32 TaskGetMode() { return g_taskMode; }

// ---- Deletion ----------------------------------------------------------------------------

void TaskDelete(CTaskInfo* task, const SourcePos* where) {
  if (!OnMainThread(LW_HERE) || !task) return;
  // Both rings count, since Unlink leaves the draw node where it is. A node still linked in either
  // must not be freed under the controller.
  if (task->InSiblingRing() || task->InDrawRing()) {
    TaskReset(task);  // the controller deletes it at the end of the frame
    return;
  }
  task->Release();
  if (task->Work()) TraceLog(where, kTraceError, u"ワークメモリが開放されていないようです。");
  delete task;
}

// ---- Message function --------------------------------------------------------------------

int LogWithLevel(const SourcePos* where, void*, u32 kind, const char16_t* title, const char16_t* format, ...) {
  char16_t text[kLogWithLevelLimit];
  va_list args;
  va_start(args, format);
  plat::FormatV(text, kLogWithLevelLimit, format ? format : u"", args);
  va_end(args);
  const u32 level = kind == 1 ? kTraceWarning : kind == 2 ? kTraceInfo : kTraceError;
  // The finished text goes in as an argument, so percent signs in it are not read as formats
  // again.
  TraceLog(where, level, u"%s\n%s", title ? title : u"", text);
  return mb::IdOk;
}
