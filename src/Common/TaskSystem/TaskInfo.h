#pragma once
// Task nodes. Everything that acts or draws on the screen is a task: a
// CTaskInfo with a main procedure (run by the move pass), a draw procedure
// (run by the draw pass), a priority for each pass, state flags, a parent
// with a ring of children, a message procedure, and a work object that holds
// the task's own data. The node owns its work; the work's class is checked
// through a typed allocator.
//
// All node operations run on the main thread and take no lock.
#include <cstdint>
#include <memory>
#include <new>
#include <string>

#include "Lib/app/Chain.h"
#include "Lib/app/DebugHierarchy.h"
#include "Lib/app/SourcePos.h"
#include "platform/base/Types.h"

class CTaskInfo;

// The result of every task procedure.
using TaskResult = i32;
constexpr TaskResult TASK_CONTINUE = 0;  // done for this frame
constexpr TaskResult TASK_EXIT = 1;      // stop the frame and end the program without an error
constexpr TaskResult TASK_REPEAT = 2;    // call the main procedure again at once
constexpr TaskResult TASK_ERROR = -1;    // failure: the program ends

using TaskProc = TaskResult (*)(CTaskInfo* task);
// (task, message, parameter): the parameter is a number or a pointer.
using TaskMessageProc = int (*)(CTaskInfo* task, u32 message, uintptr_t parameter);
using TaskDeviceProc = bool (*)(CTaskInfo* task);

// Flags.
constexpr u32 TASK_FLAG_ACTIVE = 0x1;         // lives; an inactive task is released at the frame's end
constexpr u32 TASK_FLAG_VISIBLE = 0x2;        // the draw pass calls its draw procedure
constexpr u32 TASK_FLAG_FROZEN = 0x4;         // neither procedure is called; children go on
constexpr u32 TASK_FLAG_PERSISTENT = 0x10;    // moves to the new scene when scenes change
constexpr u32 TASK_FLAG_MODAL_SUSPEND = 0x20; // skipped with its subtree while the modal task runs
constexpr u32 TASK_FLAG_NEW = 0x80000000u;    // attached this frame: not run until the next

// Messages.
constexpr u32 TASK_MSG_ACTIVE = 1;          // to the task: 1 activated, 0 ended
constexpr u32 TASK_MSG_VISIBLE = 2;         // to the task: 1 shown, 0 hidden
constexpr u32 TASK_MSG_RELEASED = 3;        // to the parent: the child's work was released
constexpr u32 TASK_MSG_CHILD_ACTIVE = 4;    // to the parent: a child was activated or ended
constexpr u32 TASK_MSG_CHILD_VISIBLE = 5;   // to the parent: a child was shown or hidden
constexpr u32 TASK_MSG_PARENT_STATE = 6;    // to each child: 1 the parent was shown, 0 it ended
constexpr u32 TASK_MSG_SAVE = 7;            // store your state before a save
constexpr u32 TASK_MSG_SHUTDOWN = 8;        // the main window is being destroyed
constexpr u32 TASK_MSG_FOCUS = 9;           // 1 focus gained, 0 lost
constexpr u32 TASK_MSG_SETTINGS = 10;       // changed settings were applied
constexpr u32 TASK_MSG_CHILD_RESULT = 16;   // a child reports a result record

// A procedure holder: a ring node with a priority (compared unsigned; lower
// runs or draws first) and a procedure.
class CBasicTask : public CChain {
 public:
  CBasicTask() = default;
  ~CBasicTask() override = default;

  // Calls the procedure with the task; without a procedure traces the
  // priority and answers TASK_ERROR.
  virtual TaskResult Invoke(CTaskInfo* task);

  u32 Priority() const { return priority_; }
  TaskProc Procedure() const { return procedure_; }

  // The key by which task rings are sorted.
  static u32 KeyOf(const CChain* node) { return static_cast<const CBasicTask*>(node)->priority_; }

 protected:
  friend class CTaskInfo;
  friend class CTaskController;
  u32 priority_ = 0;
  TaskProc procedure_ = nullptr;
};

// The base of every task work object; a work is deleted through it.
class ITaskWork : public virtual CDebugHierarchy {
 public:
  ~ITaskWork() override = default;
};

// A stateless typed allocator for a work, built on the caller's stack.
class ITaskWorkAlloc {
 public:
  virtual ~ITaskWorkAlloc() = default;
  // Creates a new work; null when memory runs out. The position is for diagnostics.
  virtual ITaskWork* New(const char* file, u32 line) = 0;
  // True when the work is of the allocator's class.
  virtual bool IsKindOf(ITaskWork* work) = 0;
};

// Traces of IsKindOf's refusals (shared by every instantiation).
void TraceWorkKindMismatch(ITaskWork* work);

template <class T>
class CTaskWorkAlloc : public ITaskWorkAlloc {
 public:
  ITaskWork* New(const char*, u32) override { return new (std::nothrow) T(); }
  bool IsKindOf(ITaskWork* work) override {
    if (work && dynamic_cast<T*>(work)) return true;
    TraceWorkKindMismatch(work);
    return false;
  }
};

// The task node. Its own CBasicTask part is the move side: its ring links
// place it among its siblings (or in a scene's top-level ring), its priority
// is the move priority and its procedure the main procedure. The draw node is
// a second CBasicTask that places it in its scene's draw ring.
class CTaskInfo : public CBasicTask, public virtual CDebugHierarchy {
 public:
  CTaskInfo();
  ~CTaskInfo() override;
  CTaskInfo(const CTaskInfo&) = delete;
  CTaskInfo& operator=(const CTaskInfo&) = delete;

  // ---- Names -----------------------------------------------------------------
  // A non-null name replaces the text; null removes it.
  void SetName(const char16_t* name);
  // The name, or "" when there is none.
  const char16_t* GetName() const;
  // Stores null into the creator's cell and forgets it; the index stays.
  void ForgetCell();
  void SetCell(CTaskInfo** cell, i32 index) {
    cell_ = cell;
    cellIndex_ = index;
  }
  CTaskInfo** Cell() const { return cell_; }
  i32 CellIndex() const { return cellIndex_; }

  // ---- Procedures and priorities ------------------------------------------------
  // The procedure becomes `proc`, or the queued one when `proc` is null; the
  // queue becomes `next`.
  void SetMainProc(TaskProc proc, TaskProc next);
  void SetDrawProc(TaskProc proc, TaskProc next);
  TaskProc MainProc() const { return procedure_; }
  TaskProc QueuedMainProc() const { return queuedMain_; }
  TaskProc DrawProc() const { return drawNode_.procedure_; }
  TaskProc QueuedDrawProc() const { return queuedDraw_; }
  // Priorities are set before the task is attached; afterwards the draw
  // priority changes only through TaskSetDrawPriority, which re-sorts.
  u32 MovePriority() const { return priority_; }
  u32 DrawPriority() const { return drawNode_.priority_; }
  void SetMovePriority(u32 p) { priority_ = p; }
  void SetDrawPriority(u32 p) { drawNode_.priority_ = p; }
  void SetReleaseProc(TaskProc proc) { releaseProc_ = proc; }
  TaskProc ReleaseProc() const { return releaseProc_; }
  // Null restores the defaults (true for the device, 0 for messages).
  void SetDeviceLostProc(TaskDeviceProc proc);
  void SetDeviceResetProc(TaskDeviceProc proc);
  void SetMessageProc(TaskMessageProc proc);

  // Runs the main or draw procedure; a missing one is a fatal error.
  TaskResult RunMain();
  TaskResult RunDraw();
  // Tells the parent (message 3), then calls the release procedure once.
  void Release();
  bool CallDeviceLost() { return deviceLost_(this); }
  bool CallDeviceReset() { return deviceReset_(this); }

  // ---- State --------------------------------------------------------------------
  u32 Flags() const { return flags_; }
  void SetFlags(u32 flags) { flags_ = flags; }
  bool IsActive() const { return (flags_ & TASK_FLAG_ACTIVE) != 0; }
  bool IsVisible() const { return (flags_ & TASK_FLAG_VISIBLE) != 0; }
  bool IsFrozen() const { return (flags_ & TASK_FLAG_FROZEN) != 0; }
  bool IsPersistent() const { return (flags_ & TASK_FLAG_PERSISTENT) != 0; }
  bool IsNew() const { return (flags_ & TASK_FLAG_NEW) != 0; }
  // Active and visible; tells itself, its children and its parent.
  void Show();
  // Not visible; tells itself and its parent.
  void Hide();
  // All flags cleared; tells itself, its children and its parent.
  void End();

  ITaskWork* Work() const { return work_; }
  void SetWork(ITaskWork* work) { work_ = work; }

  // ---- Tree ---------------------------------------------------------------------
  CTaskInfo* Parent() const { return parent_; }
  // Links a child by move priority; refuses cycles and tasks with a parent.
  bool AddChild(CTaskInfo* child);
  // Removes a task from this task's subtree.
  bool RemoveChild(CTaskInfo* task);
  void DetachAllChildren();
  bool HasDescendant(const CTaskInfo* task, bool deep) const;
  bool IsAncestor(const CTaskInfo* task) const;
  // Leaves the sibling ring and forgets the parent; draw node and children stay.
  void Unlink();
  bool InSiblingRing() const { return CChain::IsLinked(); }
  bool InDrawRing() const { return drawNode_.IsLinked(); }
  CTaskInfo* FirstChild() const { return ChildAt(children_.Next()); }
  // The child after `child` in this task's ring, or null at the end.
  CTaskInfo* NextChild(const CTaskInfo* child) const { return ChildAt(child->CChain::Next()); }
  bool HasChildren() const { return children_.IsLinked(); }

  // ---- Messages -----------------------------------------------------------------
  int SendMessage(u32 message, uintptr_t parameter) { return messageProc_(this, message, parameter); }
  int NotifyParent(u32 message, uintptr_t parameter);
  void BroadcastToChildren(u32 message, uintptr_t parameter);
  // Each child's subtree, then the child; stops at the first negative answer.
  int BroadcastToTree(u32 message, uintptr_t parameter);

  // The task that owns a draw node.
  static CTaskInfo* OfDrawNode(CChain* node) { return static_cast<CTaskInfo*>(node->Owner()); }
  CBasicTask* DrawNode() { return &drawNode_; }
  CChain* ChildrenHead() { return &children_; }

 private:
  CTaskInfo* ChildAt(CChain* node) const {
    return node == &children_ ? nullptr : static_cast<CTaskInfo*>(static_cast<CBasicTask*>(node));
  }

  TaskProc queuedMain_ = nullptr;
  std::unique_ptr<std::u16string> name_;
  CBasicTask drawNode_;
  TaskProc queuedDraw_ = nullptr;
  TaskProc releaseProc_ = nullptr;
  CTaskInfo* parent_ = nullptr;
  CChain children_;
  u32 flags_ = 0;
  ITaskWork* work_ = nullptr;
  TaskDeviceProc deviceLost_;
  TaskDeviceProc deviceReset_;
  TaskMessageProc messageProc_;
  CTaskInfo** cell_ = nullptr;
  i32 cellIndex_ = -1;
};

// The task is not null and active.
inline bool IsTaskActive(const CTaskInfo* task) { return task && task->IsActive(); }

// The release procedure of tasks without a work: forgets the work pointer.
TaskResult TaskReleaseNothing(CTaskInfo* task);

// Traces the missing-procedure text for a task at a position.
void TraceTaskNullProc(const SourcePos* where, const CTaskInfo* task);
