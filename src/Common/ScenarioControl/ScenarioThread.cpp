/*
 * Runs a tree of script threads, each a cursor into a script plus the step to call next. Each
 * frame goes through the tree parent first: a thread calls its step until one does not report an
 * advance, and steps move the script on through ScenarioNextCommand, which looks up the next
 * handler and writes the position to the thread's scene record. That record is what a restore
 * reads to rebuild the tree. Parents own their children, the work owns the root, and a thread that
 * ends is only flagged by its step and deleted after the step has returned.
 */
#include "Common/ScenarioControl/ScenarioThread.h"

#include <cstring>
#include <new>

#include "Common/ExitError.h"
#include "Common/ScenarioControl/ScenarioJump.h"
#include "Common/ScenarioControl/ScenarioVariable.h"
#include "Lib/app/Trace.h"
#include "platform/base/Text.h"

namespace {

HRESULT DefaultEndCallback(i32, i32, uintptr_t, i32*) { return hr::Ok; }

// Globals must end at or below the boundary and the numbers from it must hold all locals in 32
// bits. With boundary 0xFFFFFF00, 255 locals pass and 256 do not; the 64-bit sum keeps that second
// case from wrapping to 0.
bool BoundaryFits(const CScenarioVariable* globals, const CScenarioVariable* locals, u32 boundary) {
  return boundary >= globals->GetCount() && static_cast<u64>(boundary) + locals->GetCount() <= 0xFFFFFFFFull;
}

}  // namespace

// ---- thread ----

CScenarioThread::CScenarioThread(CTWork_Scenario* owner) : owner_(owner), step_(ScenarioFatalCommand) {}

// Deleting a thread also takes its record out of the scene list and deletes its whole subtree.
// Unlinking from the parent is what lets DeleteChildren reach an empty list.
CScenarioThread::~CScenarioThread() {
  wait_.reset();
  ReleaseSceneRecord();
  access_.Reset();
  DeleteChildren();
  Unlink();
}

HRESULT CScenarioThread::Bind(CLocalSceneParamList* list, CLocalSceneParam* record, CScenarioVariable* globals,
                              CScenarioVariable* locals, u32 boundary) {
  // Everything is checked before a member changes, so a thread that fails its first Bind holds no
  // record and its destructor removes none from the list.
  if (!list || !record || !globals || !locals || !BoundaryFits(globals, locals, boundary) || !list->Contains(record) ||
      record->IdCount() > kSceneIdPathMax) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return hr::InvalidArg;
  }
  wait_.reset();
  // The last id of the path is the thread's own: path 0, 3, 7 gives 7. An empty path gives 0.
  id_ = record->IdCount() ? record->IdPath()[record->IdCount() - 1] : 0;
  list_ = list;
  record_ = record;
  access_.BindVariables(globals->GetValues(), globals->GetCount(), boundary, locals->GetValues(), locals->GetCount());
  step_ = ScenarioFatalCommand;
  followUp_ = nullptr;
  defaultHandler_ = nullptr;
  ended_ = false;
  return hr::Ok;
}

// A null table counts as zero rows. The step goes back to the fatal one, so a command must be
// dispatched before the thread runs again.
void CScenarioThread::SetCommandTable(const ScenarioStep* table, u32 rows, ScenarioStep defaultHandler) {
  table_ = table;
  rows_ = table ? rows : 0;
  defaultHandler_ = defaultHandler;
  step_ = ScenarioFatalCommand;
}

void CScenarioThread::SetEndCallback(ScenarioEndCallback callback, uintptr_t user) {
  endCallback_ = callback ? callback : DefaultEndCallback;
  endUser_ = user;
}

HRESULT CScenarioThread::CallEndCallback(i32 a, i32 b, i32* out) {
  // The answer is cleared before the call, so a callback that writes nothing, like the default
  // one, answers 0.
  if (!out) return hr::InvalidArg;
  *out = 0;
  HRESULT h = (endCallback_ ? endCallback_ : DefaultEndCallback)(a, b, endUser_, out);
  if (Failed(h)) LogHResultError(LW_HERE, h);
  return h;
}

void CScenarioThread::SetStep(ScenarioStep step, ScenarioStep followUp) {
  step_ = step;
  followUp_ = followUp;
}

// A follow-up serves once: a second call without a new SetStep fails with kHrNoMoreItems.
HRESULT CScenarioThread::AdvanceStep() {
  if (!followUp_) return TraceLogHr(kHrNoMoreItems, LW_HERE, kTraceError, u"error");
  step_ = followUp_;
  followUp_ = nullptr;
  return hr::Ok;
}

void CScenarioThread::SetWork(IScriptCommandWork* work) {
  // The thread owns the work and frees the previous one. Resetting to the object already held
  // would free it and keep its address, hence the comparison.
  if (wait_.get() != work) wait_.reset(work);
}

Result CScenarioThread::RunStep(CTaskInfo* task) {
  if (!record_ || !list_) return TraceLogHr(kHrPending, LW_HERE, kTraceError, u"error");
  for (u32 steps = 0;; ++steps) {
    if (steps == kScenarioStepsPerFrame) {
      // A script that loops without waiting goes on in the next frame.
      if (!budgetTraced_)
        TraceLog(LW_HERE, kTraceWarning, u"script thread %u ran %u steps without waiting : \"%s\" 0x%08x", id_,
                 kScenarioStepsPerFrame, fileName_, access_.Cursor().RecordOffset());
      // One warning per stretch of busy frames; the flag clears once the thread stops within its
      // budget.
      budgetTraced_ = true;
      return hr::Ok;
    }
    bool advanced = false;
    // The command's own position (a waiting command's step may have read on).
    const u32 command = record_->GetScriptOffset();
    // The step may replace step_ for the next round, but it must not delete this thread, whose
    // members are read right after it. A thread ends by setting ended_ instead.
    const Result r = step_(task, owner_, this, &advanced);
    if (Failed(r)) {
      // The script's author learns which command ended the game.
      TraceLog(LW_HERE, kTraceError, u"script thread %u : the command at \"%s\" 0x%08x failed", id_, fileName_,
               command);
      return LogResultError(LW_HERE, r);
    }
    if (!advanced || ended_) {
      budgetTraced_ = false;
      return hr::Ok;
    }
  }
}

// Tells an opcode beyond the table from a row without a usable handler. The returned step fails
// when it is run, not during the lookup.
ScenarioStep CScenarioThread::MissingHandler(u16 opcode) const {
  if (opcode >= rows_)
    LogMessageBox(LW_HERE, nullptr, mb::IconError, nullptr,
                  u"スクリプトのコマンドＩＤが不正です。スクリプトハンドラが存在しません。\nID=%u", opcode);
  else
    LogMessageBox(LW_HERE, nullptr, mb::IconError, nullptr, u"指定されたコマンドは利用できません。\nID=%u", opcode);
  TraceLog(LW_HERE, kTraceError, u"error");
  return ScenarioFatalCommand;
}

HRESULT CScenarioThread::Dispatch() {
  // A label may lie at the end of the command section: no command is there,
  // so the thread stops as when it runs past the last one.
  if (access_.Cursor().AtEnd()) {
    RanPastEnd();
    return hr::Ok;
  }
  // Only chooses the step; the command itself runs at the next RunStep round. A follow-up of the
  // previous command is dropped, as it would belong to the wrong command.
  step_ = LookupHandler(access_.Cursor().Word0());
  followUp_ = nullptr;
  return hr::Ok;
}

void CScenarioThread::WriteRecordPosition() {
  if (!record_) return;
  record_->SetScriptOffset(access_.Cursor().RecordOffset());
  record_->SetScriptSubPosition(subPosition_);
}

void CScenarioThread::RanPastEnd() {
  TraceLog(LW_HERE, kTraceError, u"script thread %u ran past the last command of \"%s\"", id_, fileName_);
  step_ = ScenarioStepStopped;
  followUp_ = nullptr;
  // A child is flagged for deletion. The root stays parked on the stopped step, so its children go
  // on running.
  if (parent_) ended_ = true;
}

CScenarioThread* CScenarioThread::FindChild(u16 id) const {
  for (CScenarioThread* c : children_)
    if (c->id_ == id) return c;
  return nullptr;
}

// The path starts below this thread. A path from GetPath begins with the root's own id, so that
// first id must be left out when searching from the root.
CScenarioThread* CScenarioThread::FindByPath(const u16* ids, u32 count) {
  CScenarioThread* t = this;
  for (u32 i = 0; t && i < count; ++i) t = t->FindChild(ids[i]);
  return t;
}

HRESULT CScenarioThread::GetPath(u16* ids, int* count) const {
  if (!ids || !count) return hr::InvalidArg;
  u16 rev[64];
  int n = 0;
  // Collected from this thread upwards, then reversed so that the root's id comes first. The
  // caller's array needs room for up to 64 ids.
  for (const CScenarioThread* t = this; t && n < 64; t = t->parent_) rev[n++] = t->id_;
  for (int i = 0; i < n; ++i) ids[i] = rev[n - 1 - i];
  *count = n;
  return hr::Ok;
}

HRESULT CScenarioThread::AddChild(CScenarioThread* child) {
  if (!child || child->parent_) return TraceLogHr(kHrPending, LW_HERE, kTraceError, u"error");
  // Children stay in ascending id order, which is also the order they run in: 7 goes between 5 and
  // 9.
  auto it = children_.begin();
  while (it != children_.end() && (*it)->id_ <= child->id_) ++it;
  children_.insert(it, child);
  child->parent_ = this;
  return hr::Ok;
}

void CScenarioThread::Unlink() {
  if (!parent_) return;
  parent_->children_.remove(this);
  parent_ = nullptr;
}

void CScenarioThread::DeleteChildren() {
  while (!children_.empty()) delete children_.front();  // each leaves the list itself
}

void CScenarioThread::ReleaseSceneRecord() {
  if (list_ && record_) list_->RemoveEntry(record_);
  list_ = nullptr;
  record_ = nullptr;
}

// ---- dispatch ----

void ScenarioResync(CScenarioThread* thread) {
  // Goes back to the start of the current command, undoing any parameter reads since the record
  // was last written.
  if (thread && thread->Record()) thread->Access().Seek(thread->Record()->GetScriptOffset());
}

HRESULT ScenarioNextCommand(CScenarioThread* thread, bool* endReached, u32 n) {
  if (!thread) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return hr::InvalidArg;
  }
  if (n > 0) ScenarioResync(thread);
  CCdReader31& cursor = thread->Access().Cursor();
  bool wrapped = false;
  // Takes n + 1 steps: n = 2 passes the command's own record and two more. With n = 0 the single
  // step starts wherever reading has left the cursor.
  for (u32 i = 0; i <= n; ++i) wrapped |= cursor.NextRecord() != 0;
  if (endReached) *endReached = wrapped;
  thread->Dispatch();  // a file without commands stays at the end
  // Frees the finished command's wait, so a step must not use its work object after this call.
  thread->SetWork(nullptr);
  thread->WriteRecordPosition();
  // Comes after Dispatch, which would otherwise replace the stopped step. At the very end Dispatch
  // has already stopped the thread, and a caller that passes endReached handles the end itself.
  if (wrapped && !endReached && !cursor.AtEnd()) thread->RanPastEnd();
  return hr::Ok;
}

HRESULT ScenarioExecuteCurrent(CScenarioThread* thread) {
  if (!thread) return hr::InvalidArg;
  // Looks up the handler again without moving or running it. Dropping the wait makes a
  // half-finished command begin anew.
  thread->Dispatch();
  if (!thread->Step()) return TraceLogHr(hr::Fail, LW_HERE, kTraceError, u"error");
  thread->SetWork(nullptr);
  thread->WriteRecordPosition();
  return hr::Ok;
}

Result ScenarioRunThreads(CTaskInfo* task, CTWork_Scenario* work, CScenarioThread* thread) {
  if (const Result r = thread->RunStep(task); Failed(r)) return LogResultError(LW_HERE, r);
  // An ended child goes with its subtree, which no longer runs this frame. The root cannot be
  // deleted, so its flag is cleared and its children are passed over for this frame only.
  if (thread->Ended()) {
    if (thread == work->Root())
      thread->SetEnded(false);
    else
      work->DeleteThread(thread);
    return hr::Ok;
  }
  // Read after the thread's own step, so a child created by that step already runs in the same
  // frame.
  const auto& children = thread->Children();
  for (auto it = children.begin(); it != children.end();) {
    CScenarioThread* child = *it++;  // the child may delete itself
    if (const Result r = ScenarioRunThreads(task, work, child); Failed(r)) return LogResultError(LW_HERE, r);
  }
  return hr::Ok;
}

// ---- steps ----

Result ScenarioFatalCommand(CTaskInfo*, CTWork_Scenario*, CScenarioThread* thread, bool*) {
  // Also the first step of every new thread, so running one before a command was dispatched ends
  // here. The failed result travels up to the task.
  MessageBoxOnMainWindow(LW_HERE, nullptr, mb::IconError, nullptr,
                         u"無効な、または利用禁止されているコマンドが使用されました。\nアプリケーションを強制終了します。\ninfo : %s, 0x%08x\n",
                         u"unknown", thread ? thread->Access().Cursor().RecordOffset() : 0);
  TraceLog(LW_HERE, kTraceError, u"error");
  // The program ends as a task that failed: it has no code to show.
  SetFatalError(LW_HERE, exiterr::TaskFailed, exitkind::Plain, 0);
  return hr::Fail;
}

Result ScenarioStepAdvance(CTaskInfo*, CTWork_Scenario*, CScenarioThread* thread, bool*) {
  // Leaves the advanced flag false, so the follow-up step runs in the next frame, not in this one.
  return thread->AdvanceStep();
}

Result ScenarioNotImplemented(CTaskInfo*, CTWork_Scenario*, CScenarioThread* thread, bool*) {
  // Read before moving on, since the message must name the skipped command. The next command waits
  // for the next frame because no advance is reported.
  const u32 offset = thread->Access().Cursor().RecordOffset();
  MessageBoxOnMainWindow(LW_HERE, nullptr, mb::IconError, nullptr,
                         u"このコマンドはまだ実装されていません。\n強制的に次のコマンドへ処理を移行します。\ninfo : %u, 0x%08x",
                         thread->Access().Cursor().Word0(), offset);
  ScenarioNextCommand(thread, nullptr, 0);
  TraceLog(LW_HERE, kTraceError, u"error");
  return hr::Ok;
}

// Reporting no advance ends the thread's turn at once, so a stopped thread costs one call per
// frame.
Result ScenarioStepStopped(CTaskInfo*, CTWork_Scenario*, CScenarioThread*, bool*) { return hr::Ok; }

// ---- work ----

CTWork_Scenario::CTWork_Scenario() : endCallback_(DefaultEndCallback), root_(this) {}

// The children go while the work they point to is still whole.
CTWork_Scenario::~CTWork_Scenario() { root_.DeleteChildren(); }

HRESULT CTWork_Scenario::Initialize(CLocalSceneParamList* list, CScenarioVariable* globals, CScenarioVariable* locals,
                                    u32 boundary) {
  if (!globals || !locals || !BoundaryFits(globals, locals, boundary)) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return hr::InvalidArg;
  }
  globals_ = globals;
  locals_ = locals;
  boundary_ = boundary;
  list_ = list;
  // A null list is refused by Bind, not by the check above.
  return root_.Bind(list, list ? list->Main() : nullptr, globals, locals, boundary);
}

void CTWork_Scenario::SetCommandTable(const ScenarioStep* table, u32 rows, ScenarioStep defaultHandler) {
  table_ = table;
  rows_ = rows;
  defaultHandler_ = defaultHandler;
  // Only the root and threads created later get the new table; existing children keep theirs.
  root_.SetCommandTable(table, rows, defaultHandler);
}

void CTWork_Scenario::SetEndCallback(ScenarioEndCallback callback, uintptr_t user) {
  endCallback_ = callback ? callback : DefaultEndCallback;
  endUser_ = user;
  root_.SetEndCallback(endCallback_, user);
}

// The record must already be in the work's list, or Bind refuses it. The new thread still has the
// fatal step, so the caller has to give it a script position before it runs.
HRESULT CTWork_Scenario::CreateThread(CScenarioThread* parent, const char16_t* name, CLocalSceneParam* record,
                                      CScenarioThread** out) {
  if (!parent || !name || !record) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return hr::InvalidArg;
  }
  const u16 id = record->IdCount() ? record->IdPath()[record->IdCount() - 1] : 0;
  if (parent->FindChild(id)) return TraceLogHr(kHrObjectExists, LW_HERE, kTraceError, u"error");
  auto thread = std::unique_ptr<CScenarioThread>(new (std::nothrow) CScenarioThread(this));
  if (!thread) return TraceLogHr(hr::OutOfMemory, LW_HERE, kTraceError, u"bad allocation");
  HRESULT h = thread->Bind(list_, record, globals_, locals_, boundary_);
  if (Failed(h)) {
    // The record stays with its list: the caller made it.
    return h;
  }
  thread->SetCommandTable(table_, rows_, defaultHandler_);
  thread->SetEndCallback(endCallback_, endUser_);
  if (Failed(h = parent->AddChild(thread.get()))) return h;
  // The parent's list now owns the thread and deletes it.
  CScenarioThread* raw = thread.release();
  if (out) *out = raw;
  return hr::Ok;
}

HRESULT CTWork_Scenario::CreateThreadByPath(const u16* ids, u32 depth, const char16_t* name, CLocalSceneParam* record,
                                            CScenarioThread** out) {
  if (!ids || !name || !record) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return hr::InvalidArg;
  }
  CScenarioThread* parent = &root_;
  // ids[0] stands for the root and is skipped. Restoring path 0, 3, 7 passes depth 2: the walk
  // finds child 3 and the new thread 7 goes beneath it. Depth 1 means directly under the root.
  for (u32 i = 1; depth > 1 && i < depth; ++i) {
    parent = parent->FindChild(ids[i]);
    if (!parent) return TraceLogHr(kHrNoMoreItems, LW_HERE, kTraceError, u"error");
  }
  return CreateThread(parent, name, record, out);
}

void CTWork_Scenario::DeleteThread(CScenarioThread* thread) {
  // The root is a member of the work, not a heap object.
  if (thread && thread != &root_) delete thread;
}

Result CTWork_Scenario::RunFrame(CTaskInfo* task) { return ScenarioRunThreads(task, this, &root_); }

Result CTWork_Scenario::StartFile(CLocalSceneParamList* list, const char16_t* file, const char16_t* label,
                                  bool returnTable) {
  if (!list || !file || !label) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return hr::InvalidArg;
  }
  DeleteAllThreads();
  list_ = list;
  HRESULT h = root_.Bind(list, list->Main(), globals_, locals_, boundary_);
  if (Failed(h)) return h;
  return ScenarioJumpThread(&root_, file, label, 0, true, returnTable);
}

Result CTWork_Scenario::RestoreThreads(CLocalSceneParamList* list) {
  if (!list) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return hr::InvalidArg;
  }
  DeleteAllThreads();
  list_ = list;
  HRESULT h = root_.Bind(list, list->Main(), globals_, locals_, boundary_);
  if (Failed(h)) return h;
  // Bind cleared the default handler, so the table is set again before the script is opened.
  root_.SetCommandTable(table_, rows_, defaultHandler_);
  if (Result r = ScenarioOpenAt(&root_, list->Main()->GetScriptName(), list->Main()->GetScriptOffset()); Failed(r))
    return r;
  // A parent's record must come before those of its children, as each thread is hung below one
  // that already exists; otherwise the restore fails with kHrNoMoreItems.
  for (u32 i = 0; i < list->GetEntryCount(); ++i) {
    CLocalSceneParam* record = list->GetEntry(i);
    if (record->IdCount() < 2) return TraceLogHr(kHrBadLength, LW_HERE, kTraceError, u"error");
    CScenarioThread* thread = nullptr;
    h = CreateThreadByPath(record->IdPath(), record->IdCount() - 1, u"<unknown>", record, &thread);
    if (Failed(h)) return h;
    if (Result r = ScenarioOpenAt(thread, record->GetScriptName(), record->GetScriptOffset()); Failed(r)) return r;
  }
  return hr::Ok;
}

namespace {

template <class F>
void ForEachThread(CScenarioThread* t, F&& f) {
  // False skips only the subtree below this thread, not its siblings, so a full stop needs a flag
  // in the callback. The callback must not add or delete threads during the walk.
  if (!f(t)) return;
  for (CScenarioThread* c : t->Children()) ForEachThread(c, f);
}

}  // namespace

bool CTWork_Scenario::HasChangedThread(u32* count) {
  u32 changed = 0;
  bool stop = false;
  ForEachThread(&root_, [&](CScenarioThread* t) {
    if (stop) return false;
    if (t->Record() && std::memcmp(t->Digest(), t->Record()->GetReturnPoint(), 16) != 0) {
      ++changed;
      // Without a counter the first difference settles the answer; with one, all threads are
      // compared.
      if (!count) stop = true;
    }
    return !stop;
  });
  if (count) *count = changed;
  return changed > 0;
}

void CTWork_Scenario::StoreAllDigests() {
  ForEachThread(&root_, [](CScenarioThread* t) {
    // Makes the present digests the state that HasChangedThread compares against from now on.
    if (t->Record()) t->Record()->SetReturnPoint(t->Digest());
    return true;
  });
}

HRESULT CTWork_Scenario::ExecuteCurrentAll() {
  HRESULT result = hr::Ok;
  ForEachThread(&root_, [&](CScenarioThread* t) {
    HRESULT h = ScenarioExecuteCurrent(t);
    // One failure does not stop the others; the last one is returned.
    if (Failed(h)) result = h;
    return true;
  });
  return result;
}
