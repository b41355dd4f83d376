/*
 * Carries out what a single task does: it calls the procedures set on it, changes its flags and
 * passes messages up to its parent and down to its children. Device and message procedures fall
 * back to defaults that report success, while running a task without a main or draw procedure is a
 * fatal error. Ending a task only clears its flags and tells its neighbours; deleting it is left
 * to the controller. The ring link and the parent pointer must change together, which AddChild and
 * Unlink see to.
 */
#include "Common/TaskSystem/TaskInfo.h"

#include "Common/ExitError.h"
#include "Lib/app/Trace.h"

namespace {

bool DefaultDeviceProc(CTaskInfo*) { return true; }
int DefaultMessageProc(CTaskInfo*, u32, uintptr_t) { return 0; }

uintptr_t TaskInfoAsParam(const CTaskInfo* task) { return reinterpret_cast<uintptr_t>(task); }

}  // namespace

// A task's draw node is invoked through this as well, so the task to work on is handed in instead
// of being taken from this object.
TaskResult CBasicTask::Invoke(CTaskInfo* task) {
  if (!procedure_) {
    TraceLog(LW_HERE, kTraceError, u"null ptr : prio=0x%08x", priority_);
    return TASK_ERROR;
  }
  return procedure_(task);
}

void TraceWorkKindMismatch(ITaskWork* work) {
  if (!work) {
    TraceLog(LW_HERE, kTraceError, u"error");
    LogHResultError(LW_HERE, hr::Pointer);
    return;
  }
  LogHResultError(LW_HERE, hr::BadCast);
}

void TraceTaskNullProc(const SourcePos* where, const CTaskInfo* task) {
  TraceLog(where, kTraceError, u"null ptr : Name=\"%s\", MvPrio=%u, DrPrio=%u", task->GetName(),
           task->MovePriority(), task->DrawPriority());
}

// Frees nothing; resetting the work pointer only keeps the controller from reporting work left
// behind, so it suits tasks that do not own their work.
TaskResult TaskReleaseNothing(CTaskInfo* task) {
  if (task) task->SetWork(nullptr);
  return TASK_CONTINUE;
}

CTaskInfo::CTaskInfo()
    : deviceLost_(&DefaultDeviceProc), deviceReset_(&DefaultDeviceProc), messageProc_(&DefaultMessageProc) {
  drawNode_.SetOwner(this);
}

CTaskInfo::~CTaskInfo() {
  // Clears the outside pointer variable that refers to this task, so its holder does not keep the
  // address of a deleted task.
  ForgetCell();
  // The controller releases children before their parent; a child still
  // linked here would keep a pointer to a deleted parent, so it is let go.
  DetachAllChildren();
}

void CTaskInfo::SetName(const char16_t* name) {
  if (!name) {
    name_.reset();
    return;
  }
  if (!name_) name_ = std::make_unique<std::u16string>();
  *name_ = name;
}

const char16_t* CTaskInfo::GetName() const { return name_ ? name_->c_str() : u""; }

void CTaskInfo::ForgetCell() {
  if (!cell_) return;
  *cell_ = nullptr;
  cell_ = nullptr;
}

// A null proc moves on to the queued one. After SetMainProc(A, B), a call with two nulls makes B
// current and empties the queue; one more such call leaves no procedure, and RunMain then fails.
void CTaskInfo::SetMainProc(TaskProc proc, TaskProc next) {
  procedure_ = proc ? proc : queuedMain_;
  queuedMain_ = next;
}

void CTaskInfo::SetDrawProc(TaskProc proc, TaskProc next) {
  drawNode_.procedure_ = proc ? proc : queuedDraw_;
  queuedDraw_ = next;
}

void CTaskInfo::SetDeviceLostProc(TaskDeviceProc proc) { deviceLost_ = proc ? proc : &DefaultDeviceProc; }
void CTaskInfo::SetDeviceResetProc(TaskDeviceProc proc) { deviceReset_ = proc ? proc : &DefaultDeviceProc; }
void CTaskInfo::SetMessageProc(TaskMessageProc proc) { messageProc_ = proc ? proc : &DefaultMessageProc; }

TaskResult CTaskInfo::RunMain() {
  if (!procedure_) {
    TraceTaskNullProc(LW_HERE, this);
    ReportFatalError(LW_HERE, hr::Fail);
    return TASK_ERROR;
  }
  return Invoke(this);
}

TaskResult CTaskInfo::RunDraw() {
  if (!drawNode_.procedure_) {
    TraceTaskNullProc(LW_HERE, this);
    ReportFatalError(LW_HERE, hr::Fail);
    return TASK_ERROR;
  }
  return drawNode_.Invoke(this);
}

void CTaskInfo::Release() {
  if (parent_) parent_->SendMessage(TASK_MSG_RELEASED, TaskInfoAsParam(this));
  if (!releaseProc_) {
    TraceTaskNullProc(LW_HERE, this);
    return;
  }
  // The member is cleared before the call, so the procedure runs at most once even if it leads
  // back into Release.
  TaskProc proc = releaseProc_;
  releaseProc_ = nullptr;
  proc(this);
}

void CTaskInfo::Show() {
  flags_ |= TASK_FLAG_ACTIVE | TASK_FLAG_VISIBLE;
  SendMessage(TASK_MSG_VISIBLE, 1);
  BroadcastToChildren(TASK_MSG_PARENT_STATE, 1);
  NotifyParent(TASK_MSG_CHILD_VISIBLE, TaskInfoAsParam(this));
}

// The active flag stays set, so a hidden task's main procedure goes on running.
void CTaskInfo::Hide() {
  flags_ &= ~TASK_FLAG_VISIBLE;
  SendMessage(TASK_MSG_VISIBLE, 0);
  NotifyParent(TASK_MSG_CHILD_VISIBLE, TaskInfoAsParam(this));
}

// Children are only told here and keep their own flags; the controller's move pass ends them when
// it comes to this task.
void CTaskInfo::End() {
  flags_ = 0;
  SendMessage(TASK_MSG_ACTIVE, 0);
  BroadcastToChildren(TASK_MSG_PARENT_STATE, 0);
  NotifyParent(TASK_MSG_CHILD_ACTIVE, TaskInfoAsParam(this));
}

bool CTaskInfo::AddChild(CTaskInfo* child) {
  if (!child || child->parent_ || child == this) return false;
  // Refuses links that would close a circle, since the recursive walks over children would then
  // never finish. A task that still has a parent is refused above and must be unlinked first.
  if (HasDescendant(child, true) || IsAncestor(child)) return false;
  children_.InsertByKey(child, &CBasicTask::KeyOf);
  child->parent_ = this;
  return true;
}

bool CTaskInfo::RemoveChild(CTaskInfo* task) {
  // Accepts a descendant at any depth, not just a direct child. The task is not deleted, so the
  // caller has to keep track of it.
  if (!task || task == this || !HasDescendant(task, true)) return false;
  task->Unlink();
  return true;
}

void CTaskInfo::DetachAllChildren() {
  while (CTaskInfo* child = FirstChild()) child->Unlink();
}

bool CTaskInfo::HasDescendant(const CTaskInfo* task, bool deep) const {
  if (!task) return false;
  for (CTaskInfo* c = FirstChild(); c; c = NextChild(c)) {
    if (c == task) return true;
    if (deep && c->HasDescendant(task, true)) return true;
  }
  return false;
}

bool CTaskInfo::IsAncestor(const CTaskInfo* task) const {
  if (!task) return false;
  for (const CTaskInfo* p = parent_; p; p = p->parent_)
    if (p == task) return true;
  return false;
}

// Unlinking through CChain alone would leave the old parent set, and AddChild would then refuse
// the task.
void CTaskInfo::Unlink() {
  CChain::Unlink();
  parent_ = nullptr;
}

int CTaskInfo::NotifyParent(u32 message, uintptr_t parameter) {
  return parent_ ? parent_->SendMessage(message, parameter) : 0;
}

// The next child is read before a child hears the message, so a child that
// leaves the ring in its message procedure does not stop the walk.
void CTaskInfo::BroadcastToChildren(u32 message, uintptr_t parameter) {
  for (CTaskInfo *c = FirstChild(), *next; c; c = next) {
    next = NextChild(c);
    c->SendMessage(message, parameter);
    if (next && next->parent_ != this) break;  // the ring changed under the walk
  }
}

int CTaskInfo::BroadcastToTree(u32 message, uintptr_t parameter) {
  // Descendants answer before their parents, and a negative answer ends the walk at once. The task
  // it is called on gets no message, so NotifySave sends that one itself.
  for (CTaskInfo *c = FirstChild(), *next; c; c = next) {
    next = NextChild(c);
    int r = c->BroadcastToTree(message, parameter);
    if (r < 0) return r;  // traced where it was answered
    r = c->SendMessage(message, parameter);
    if (r < 0) {
      LogHResultError(LW_HERE, r);
      return r;
    }
    if (next && next->parent_ != this) break;  // the ring changed under the walk
  }
  return 0;
}
