/*
 * Steps a set of task trees one frame at a time and switches between scenes. Two structures hold a
 * scene: a ring of top-level tasks around the root, each with its own child tree, which the move
 * pass walks, and a flat ring of draw nodes headed by the root's draw node, which the draw pass
 * walks. A task that ends during a frame first loses only its flags and draw node; it is deleted
 * after rendering, when the passes no longer hold pointers to it. Scene changes come after that,
 * so a parked scene keeps its tasks on the stack until its successor's root ends.
 */
#include "Common/TaskSystem/TaskController.h"

#include "Common/ExitError.h"
#include "Lib/app/DataFault.h"
#include "Lib/app/FrameTimer.h"
#include "Lib/app/Mosaic.h"
#include "Lib/app/Trace.h"
#include "platform/posix/Clock.h"

namespace {

// Goes from link to task without any check, so the node must be the task's own link. A draw node
// is a separate link inside the task and needs CTaskInfo::OfDrawNode.
CTaskInfo* TaskOf(CChain* node) { return static_cast<CTaskInfo*>(static_cast<CBasicTask*>(node)); }
uintptr_t AsParam(const CTaskInfo* task) { return reinterpret_cast<uintptr_t>(task); }
// Keeps the low 32 bits to fit the %08x fields of the warning text; on a 64-bit build the result
// cannot be turned back into a pointer.
u32 Addr32(const void* p) { return static_cast<u32>(reinterpret_cast<uintptr_t>(p)); }

// A top-level entry lies in the current scene's ring: linked, without a parent.
bool InTopLevelRing(const CTaskInfo* task) { return task->InSiblingRing() && task->Parent() == nullptr; }

// The time spent on a scene change does not count as game time.
void RequestFrameTimerReset() { g_FrameTimer.resetRequest = 1; }

constexpr i32 kScreenWidth = 1280;
constexpr i32 kScreenHeight = 720;
constexpr u32 kMosaicPool = 100;


}  // namespace

CTaskController::CTaskController() = default;

CTaskController::~CTaskController() { ReleaseAll(); }

// The arguments are checked before anything is released, so a call with a null pointer leaves a
// running controller as it was. A later failure leaves it empty, without a root.
bool CTaskController::Initialize(ITaskInputControl* ui, ITaskGraphicsDevice* graphics) {
  if (!ui || !graphics) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return false;
  }
  // Has to come before the members are set, because it clears ui_, graphics_, mosaic_ and the root
  // pointers.
  ReleaseAll();
  auto* root = new (std::nothrow) CTaskInfo();
  if (!root) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return false;
  }
  root->SetName(u"DefaultRootTask");
  auto mosaic = std::make_unique<COxMosaicArea>();
  // Create answers 0 for success. Until then the root is held only by the local pointer, so the
  // failure path deletes it by hand, while the unique_ptr frees the mosaic area.
  if (mosaic->Create(kMosaicPool, kScreenWidth, kScreenHeight) != 0) {
    TraceLog(LW_HERE, kTraceError, u"error");
    delete root;
    return false;
  }
  mosaic_ = std::move(mosaic);
  // The root heads the top-level ring instead of being inserted into it, so AttachTask, which
  // needs an existing root, is not used here.
  sceneRoot_ = defaultRoot_ = root;
  root->SetFlags(root->Flags() | TASK_FLAG_ACTIVE);
  root->SendMessage(TASK_MSG_ACTIVE, 1);
  root->SetMovePriority(0);
  // CTaskInfo::Release traces an error for a task without a release procedure, so the root gets
  // one that frees nothing.
  root->SetReleaseProc(&TaskReleaseNothing);
  ui_ = ui;
  graphics_ = graphics;
  quitAnswer_ = 0;
  return true;
}

// ---- Attaching ------------------------------------------------------------------

bool CTaskController::AttachTask(CTaskInfo* parent, CTaskInfo* task) {
  if (!task || !sceneRoot_) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return false;
  }
  // Both links are dropped first, so a task can be moved here from another parent, ring or holding
  // list. The caller's pointer is the only hold on it until it is inserted again.
  task->DrawNode()->Unlink();
  task->Unlink();
  task->SetFlags(task->Flags() | TASK_FLAG_ACTIVE);
  task->SendMessage(TASK_MSG_ACTIVE, 1);
  // MoveTask skips the main procedure while this flag is set, and RunFrame clears it at its end. A
  // task attached during the move pass therefore first runs in the next frame, wherever it lands
  // in the ring.
  task->SetFlags(task->Flags() | TASK_FLAG_NEW);
  if (parent) {
    if (!parent->AddChild(task)) {
      TraceLog(LW_HERE, kTraceError, u"error");
      return false;
    }
  } else {
    sceneRoot_->InsertByKey(task, &CBasicTask::KeyOf);
  }
  // The node goes into the draw ring of the current scene, whatever scene the parent belongs to.
  // The draw procedure must be set before attaching, since a task without one stays out of the
  // ring.
  if (task->DrawProc()) sceneRoot_->DrawNode()->InsertByKey(task->DrawNode(), &CBasicTask::KeyOf);
  return true;
}

// The ring is ordered at insertion, so changing the key alone would not move the node. A task
// outside a draw ring is refused, so this cannot start drawing a task that was attached without a
// draw procedure.
bool CTaskController::SetDrawPriority(CTaskInfo* task, u32 priority) {
  if (!task || !task->IsActive() || !task->InDrawRing() || !sceneRoot_) return false;
  task->SetDrawPriority(priority);
  sceneRoot_->DrawNode()->InsertByKey(task->DrawNode(), &CBasicTask::KeyOf);
  return true;
}

// End only clears flags and sends messages; the next move pass that visits these tasks ends their
// descendants too, and ReleaseDeadTasks deletes them.
void CTaskController::EndRootChildren() {
  if (!sceneRoot_) return;
  for (CChain *c = sceneRoot_->CChain::Next(), *next; c != sceneRoot_; c = next) {
    next = c->Next();
    TaskOf(c)->End();
  }
}

// The controller forgets the replaced root, so the caller has to take charge of the one returned.
// Passing null withdraws a scene that was waiting.
CTaskInfo* CTaskController::SetPendingScene(CTaskInfo* root) {
  CTaskInfo* previous = pendingRoot_;
  pendingRoot_ = root;
  return previous;
}

// A request made while a modal task is active is dropped, so an open confirmation is not asked for
// twice. Otherwise the flag waits for the end of RunFrame.
void CTaskController::RequestQuit() {
  if (!IsTaskActive(modalTask_)) quitRequested_ = true;
}

// ---- The frame --------------------------------------------------------------------

bool CTaskController::RunFrame() {
  if (!sceneRoot_) {
    ReportFatalError(LW_HERE, hr::NotReady);
    return false;
  }
  frameMarker_ = false;
  ui_->ProcessInput();
  if (!MovePass()) return false;
  // The answer set by the quit hook counts only once the modal task is no longer active, so that
  // task can finish its own work first. The program then ends without drawing this frame.
  if (quitAnswer_ != 0 && !IsTaskActive(modalTask_)) return false;
  // PopScene sets this bit at the end of a frame. Clearing it here, after the move pass, lets main
  // procedures see it during exactly one pass.
  sceneChangeFlags_ &= ~1u;

  // Surface captures draw the tree a separate time with their own pass number, which draw
  // procedures can read through RenderPass(). It goes first so that the screen pass leaves the
  // final picture in the back buffer.
  if (!surfaceRequests_.empty()) {
    const HRESULT r = RenderFrame(kRenderPassSurfaceCapture, nullptr, &surfaceRequests_);
    // Requests last for one frame. They are dropped before the result is looked at, so their raw
    // pointers are not used again after a failure.
    surfaceRequests_.clear();
    if (Failed(r)) {
      ReportFatalError(LW_HERE, r);
      return false;
    }
  }
  const HRESULT r = RenderFrame(kRenderPassScreen, &textureRequests_, nullptr);
  textureRequests_.clear();
  if (Failed(r)) {
    ReportFatalError(LW_HERE, r);
    return false;
  }
  if (graphics_->HasPendingEvictions()) {
    const HRESULT e = graphics_->ProcessPendingEvictions();
    if (Failed(e)) {
      ReportFatalError(LW_HERE, e);
      return false;
    }
  }
  // Runs before the scene change so that tasks which ended in this frame are not parked on the
  // stack. The root itself is kept, because PopScene has to see that it ended.
  if (!ReleaseDeadTasks(sceneRoot_)) {
    ReportFatalError(LW_HERE, hr::Fail);
    return false;
  }
  // Popping comes before pushing, so a root that ends with a successor pending is replaced: depth
  // 1 goes to 0 and back to 1. At depth 0 an ended root quits the program even if a pending root
  // is set.
  if (PopScene() == PopResult::Quit) return false;
  if (pendingRoot_) PushPendingScene();
  // The flag is reset before the hook runs, so each request calls it once. Without a hook the
  // request ends the program at once.
  if (quitRequested_) {
    quitRequested_ = false;
    if (!quitHook_) return false;
    const HRESULT q = quitHook_(&modalTask_, &quitAnswer_);
    if (Failed(q)) {
      ReportFatalError(LW_HERE, q);
      return false;
    }
  }
  // Comes last because a pop and AttachHeld both attach tasks and thereby mark them as new;
  // cleared here, they run in the next frame.
  ClearNewFlags(sceneRoot_);
  return true;
}

// ---- The move pass ------------------------------------------------------------------

bool CTaskController::MovePass() {
  moveVisited_ = 0;
  moveNewSkipped_ = 0;
  CTaskInfo* const root = sceneRoot_;
  CTaskInfo* entry = root;
  for (;;) {
    ++moveVisited_;
    // A task's successor is the one that followed it before it ran; the
    // root's is the one that follows it now (its procedure may add tasks in front).
    CChain* const following = entry->CChain::Next();
    if (!MoveTask(entry)) return false;
    CChain* next = entry == root ? root->CChain::Next() : following;
    // Take a ring of root, A, B, C. If A unlinks B while it runs, B fails this test and the walk
    // reads C from A. If A has left as well, there is no place to go on from, and the rest of the
    // ring waits for the next frame.
    if (next != root && !InTopLevelRing(TaskOf(next))) {
      // The successor left the ring while the entry ran; go on from the entry.
      if (!InTopLevelRing(entry)) {
        TraceLog(LW_HERE, kTraceError, u"error");
        break;
      }
      next = entry->CChain::Next();
    }
    if (next == root) break;
    entry = TaskOf(next);
  }
  return true;
}

bool CTaskController::MoveTask(CTaskInfo* task) {
  // Returning here also holds back the whole subtree, so a modal task placed below a suspended
  // parent would not run either.
  if (IsTaskActive(modalTask_) && task != modalTask_ && (task->Flags() & TASK_FLAG_MODAL_SUSPEND)) return true;
  // New and frozen tasks skip only their own main procedure; the walk over the children below
  // happens in every case.
  const u32 flags = task->Flags();
  if (flags & TASK_FLAG_NEW) {
    ++moveNewSkipped_;
  } else if (flags & TASK_FLAG_FROZEN) {
    // frozen: its children still run by their own flags
  } else if (flags & TASK_FLAG_ACTIVE) {
    if (!RunTaskMain(task)) return false;
  }
  bool alive = true;
  // An ended task stops drawing in the same frame and the outside pointer to it is cleared, though
  // its memory stays until ReleaseDeadTasks. The root is left out because its draw node heads the
  // draw ring and PopScene handles its end.
  if (!task->IsActive() && task != sceneRoot_) {
    task->DrawNode()->Unlink();
    task->ForgetCell();
    alive = false;
  }
  for (CTaskInfo *child = task->FirstChild(), *next; child; child = next) {
    // This carries an end down the tree in one pass: if P has ended, its child C is ended here,
    // C's own MoveTask finds no flags and runs nothing, and then it ends C's children in turn.
    if (!alive && child->IsActive()) child->End();
    CTaskInfo* const following = task->NextChild(child);
    if (!MoveTask(child)) return false;
    // The next child is read after the child's subtree has run.
    if (child->Parent() == task) next = task->NextChild(child);
    else next = following && following->Parent() == task ? following : nullptr;
  }
  return true;
}

bool CTaskController::RunTaskMain(CTaskInfo* task) {
  // TASK_REPEAT calls the main procedure again within the same frame, which lets a task pass
  // through several states at once. With a limit of 3000, 2999 repeats followed by TASK_CONTINUE
  // are accepted, while a 3000th repeat is fatal.
  for (u32 count = 0;;) {
    const TaskResult r = task->RunMain();
    // Read after the call, so a task that ended or froze itself is not called again even if it
    // asked for a repeat.
    const bool running = task->IsActive() && !task->IsFrozen();
    if (r == TASK_CONTINUE) return true;
    if (r == TASK_REPEAT) {
      if (++count >= kTaskRepeatLimit) {
        // Count shows how many top-level entries this pass has reached, and Continue shows the
        // repeats of the named task.
        TraceLog(LW_HERE, kTraceError, u"過剰な繰り返し実行が発生しました。\nCount=%u\nName=\"%s\"\nContinue=%u\n",
                 moveVisited_, task->GetName(), count);
        SetFatalError(LW_HERE, exiterr::General, exitkind::Plain, 0);
        return false;
      }
      if (!running) return true;
      continue;
    }
    if (r == TASK_EXIT) return false;  // the program ends quietly
    SetFatalError(LW_HERE, exiterr::TaskFailed, exitkind::Plain, 0);
    return false;
  }
}

// ---- Rendering ------------------------------------------------------------------------

HRESULT CTaskController::RenderFrame(u32 pass, TextureRequests* textures, SurfaceRequests* surfaces) {
  if (pass >= kRenderPassCount) {
    TraceLog(LW_HERE, kTraceError, u"error");
    LogHResultError(LW_HERE, hr::InvalidArg);
    return hr::InvalidArg;
  }
  // The old pass number is put back on every path below, so a render started from elsewhere leaves
  // RenderPass() unchanged afterwards.
  const u32 savedPass = renderPass_;
  renderPass_ = pass;
  HRESULT result = hr::Ok;
  EmptyMosaicArea();
  if (!DrawTree(sceneRoot_)) {
    TraceLog(LW_HERE, kTraceError, u"error");
    result = hr::Fail;
  } else {
    // The captures are served before the device is tested. If the device turns out to be lost and
    // is recovered, the tree is drawn and all requests are served again, so the later results
    // overwrite those from the lost picture.
    for (;;) {
      // A failed copy is traced and told to its requester; the frame goes on.
      ServeTextureRequests(textures);
      ServeSurfaceRequests(surfaces);
      const HRESULT test = graphics_->TestCooperativeLevel();
      if (Succeeded(test)) {
        result = test;
        break;
      }
      // The device is lost: try to get it back, then draw the picture again.
      const HRESULT check = graphics_->CheckDevice(true);
      if (Failed(check)) {
        LogHResultError(LW_HERE, check);
        result = check;
        break;
      }
      // Up to 100 checks follow, each with a pause of 500 ms, so this can block the main thread
      // for about 50 seconds plus the time of the checks themselves.
      for (u32 tries = 0; graphics_->IsLost(); ++tries) {
        if (tries >= kDeviceRecoveryChecks) {
          TraceLog(LW_HERE, kTraceInfo, u"復旧の試行回数が規定値を超えました。");
          break;
        }
        const HRESULT again = graphics_->CheckDevice(true);
        if (Failed(again)) {
          // Leaves only the inner loop; the IsLost test after it decides whether to draw again or
          // to give up for this frame.
          LogHResultError(LW_HERE, again);
          break;
        }
        plat::SleepMs(kDeviceRecoveryPauseMs);
      }
      if (graphics_->IsLost()) {
        // Still lost: give the main loop back, which keeps pumping messages and
        // tests the device each frame, instead of waiting here without end.
        result = hr::False;
        break;
      }
      graphics_->ClearWasReset();
      EmptyMosaicArea();
      if (!DrawTree(sceneRoot_)) {
        TraceLog(LW_HERE, kTraceError, u"error");
        result = hr::Fail;
        break;
      }
    }
  }
  renderPass_ = savedPass;
  return result;
}

bool CTaskController::DrawTree(CTaskInfo* root) {
  if (!root || !graphics_ || !graphics_->HasDevice()) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return false;
  }
  graphics_->BeginDrawPass();
  graphics_->SetFullViewport();
  graphics_->RestoreDefaultStates();
  graphics_->SetDefaultProjection();
  graphics_->Clear();
  u32 visited = 0, drawn = 0;
  // The walk starts behind the head and stops on reaching it, so the root's own draw procedure
  // runs only when no other node is in the ring.
  CChain* const head = root->DrawNode();
  // With an empty ring the root itself is the one task examined.
  CTaskInfo* task = CTaskInfo::OfDrawNode(head->Next());
  for (;;) {
    ++visited;
    CChain* const following = task->DrawNode()->Next();
    if (task->IsVisible() && !task->IsFrozen()) {
      ++drawn;
      // Draw procedures may answer only TASK_CONTINUE; a repeat is fatal here too. EndDrawPass is
      // called first so that it stays paired with BeginDrawPass.
      if (task->RunDraw() != TASK_CONTINUE) {
        graphics_->EndDrawPass();
        SetFatalError(LW_HERE, exiterr::TaskFailed, exitkind::Plain, 0);
        TraceLog(LW_HERE, kTraceError, u"error");
        return false;
      }
    }
    // Unlike the move pass, this reads the successor after the call, so a node inserted right
    // behind the current one is still drawn in this pass. The earlier successor serves only when
    // the task took itself out of the ring.
    CChain* next = task->DrawNode()->IsLinked() ? task->DrawNode()->Next() : following;
    if (next == head || task == root) break;
    if (!next->IsLinked()) break;  // the ring changed under the walk
    task = CTaskInfo::OfDrawNode(next);
  }
  graphics_->EndDrawPass();
  // The statistics are stored only for a completed pass; after a failed one they still describe
  // the pass before it.
  drawVisited_ = visited;
  drawCalled_ = drawn;
  return true;
}

namespace {

// The first failure ends the list: it and every request after it answer it.
template <class Requests>
HRESULT TellFailure(Requests* requests, size_t from, HRESULT h) {
  for (size_t i = from; i < requests->size(); ++i)
    if (HRESULT* result = (*requests)[i].result) *result = h;
  return h;
}

}  // namespace

HRESULT CTaskController::ServeTextureRequests(TextureRequests* requests) {
  if (!requests) return hr::Ok;
  for (size_t i = 0; i < requests->size(); ++i) {
    // This refers into the vector itself, so nothing called from the loop may add or remove
    // requests.
    const auto& r = (*requests)[i];
    const HRESULT h = graphics_->CopyBackBufferToTexture(r.target);
    if (Failed(h)) {
      LogHResultError(LW_HERE, h);
      return TellFailure(requests, i, h);
    }
    // A failed area copy fails the request as a whole, even though the picture is already in the
    // target.
    if (r.areas && !CopyMosaicInto(r.areas)) return TellFailure(requests, i, hr::Fail);
    if (r.result) *r.result = hr::Ok;
  }
  return hr::Ok;
}

HRESULT CTaskController::ServeSurfaceRequests(SurfaceRequests* requests) {
  if (!requests) return hr::Ok;
  for (size_t i = 0; i < requests->size(); ++i) {
    const auto& r = (*requests)[i];
    // The copy is made only if the resolve succeeded, and either failure ends the list in the same
    // way.
    HRESULT h = graphics_->ResolveMultisample();
    if (Succeeded(h)) h = graphics_->CopyBackBufferToSurface(r.target);
    if (Failed(h)) {
      LogHResultError(LW_HERE, h);
      return TellFailure(requests, i, h);
    }
    if (r.areas && !CopyMosaicInto(r.areas)) return TellFailure(requests, i, hr::Fail);
    if (r.result) *r.result = hr::Ok;
  }
  return hr::Ok;
}

bool CTaskController::CopyMosaicInto(COxMosaicArea* areas) {
  const u32 e = areas->CopyFrom(mosaic_.get(), nullptr);
  if (e == 0) return true;
  TraceLog(LW_HERE, kTraceError, u"error : mosaic=%u", e);
  return false;
}

// Emptied before every draw pass, without a trace: this runs every frame.
void CTaskController::EmptyMosaicArea() {
  if (mosaic_) mosaic_->ReleaseAreas();
}

namespace {

// A target already in the list keeps its request as it is.
template <class Requests, class Target>
HRESULT AddCaptureRequest(Requests& requests, Target* target, COxMosaicArea* areas, HRESULT* result = nullptr) {
  if (!target) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return hr::InvalidArg;
  }
  // For a repeated target the new areas and result are ignored, and *result is not written
  // although the answer is Ok. Two requests for one target in a frame thus give one copy, reported
  // to the first requester.
  for (const auto& r : requests)
    if (r.target == target) return hr::Ok;
  // Not made until the capture pass serves it.
  if (result) *result = hr::False;
  // The three pointers are stored as they are and used at the next render, so they must stay valid
  // until then or the request must be removed.
  requests.push_back({target, areas, result});
  return hr::Ok;
}

template <class Requests, class Target>
HRESULT RemoveCaptureRequest(Requests& requests, Target* target) {
  // A null target skips the loop and gets the same hr::False as a target that was not listed.
  for (auto it = requests.begin(); target && it != requests.end(); ++it) {
    if (it->target == target) {
      requests.erase(it);
      return hr::Ok;
    }
  }
  return hr::False;
}

}  // namespace

HRESULT CTaskController::AddFrameCopyTarget(CTexture* target, COxMosaicArea* areas) {
  return AddCaptureRequest(textureRequests_, target, areas);
}

HRESULT CTaskController::RemoveFrameCopyTarget(CTexture* target) {
  return RemoveCaptureRequest(textureRequests_, target);
}

HRESULT CTaskController::AddSurfaceCopyTarget(CSSurface* target, COxMosaicArea* areas, HRESULT* result) {
  return AddCaptureRequest(surfaceRequests_, target, areas, result);
}

HRESULT CTaskController::RemoveSurfaceCopyTarget(CSSurface* target) {
  return RemoveCaptureRequest(surfaceRequests_, target);
}

HRESULT CTaskController::ResetMosaicArea(u32 zero) {
  if (zero != 0) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return hr::InvalidArg;
  }
  EmptyMosaicArea();
  return hr::Ok;
}

// ---- Releasing ended tasks ---------------------------------------------------------

bool CTaskController::ReleaseDeadTasks(CTaskInfo* root) {
  if (!root) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return false;
  }
  // Only the root's descendants are released here, all of them if it has ended.
  InrTaskRelease(root, !root->IsActive());
  for (CChain *c = root->CChain::Next(), *next; c != root; c = next) {
    next = c->Next();
    CTaskInfo* entry = TaskOf(c);
    InrTaskRelease(entry, !entry->IsActive());
    if (!entry->IsActive()) ReleaseTask(entry);
  }
  return true;
}

void CTaskController::InrTaskRelease(CTaskInfo* task, bool all) {
  // Goes depth first, so children are deleted before their parent. The all flag is handed down, so
  // a live task below an ended one goes with it.
  for (CTaskInfo *child = task->FirstChild(), *next; child; child = next) {
    next = task->NextChild(child);
    const bool dead = !child->IsActive();
    InrTaskRelease(child, all || dead);
    if (dead || all) ReleaseTask(child);
  }
}

bool CTaskController::ReleaseTask(CTaskInfo* task) {
  if (!task) return false;
  // Clears the controller's own pointers to the task before it is deleted, so a scene that ends
  // while pending is not pushed later.
  if (task == defaultRoot_) defaultRoot_ = nullptr;
  if (task == pendingRoot_) pendingRoot_ = nullptr;
  task->SetFlags(0);
  task->SendMessage(TASK_MSG_ACTIVE, 0);
  task->BroadcastToChildren(TASK_MSG_PARENT_STATE, 0);
  // Must come before Unlink, which clears the parent pointer that this message travels through.
  task->NotifyParent(TASK_MSG_CHILD_ACTIVE, AsParam(task));
  task->DrawNode()->Unlink();
  task->Unlink();
  task->Release();
  // The release procedure is expected to free the work and reset the pointer. Anything left is
  // reported but not freed, and the task is deleted regardless.
  if (task->Work()) {
    LogMessageBox(LW_HERE, nullptr, mb::IconWarning, u"CTaskController::InrTaskRelease()",
                  u"タスクワークが開放されていないようです。 : Addr=%08x Name=\"%s\" Work=%08x\n", Addr32(task),
                  task->GetName(), Addr32(task->Work()));
  }
  delete task;
  return true;
}

// Null is accepted because ReleaseAll also passes the separators of the scene stack and a root
// that may not exist.
void CTaskController::ReleaseWithSubtree(CTaskInfo* task) {
  if (!task) return;
  InrTaskRelease(task, true);
  ReleaseTask(task);
}

// ---- Scenes -------------------------------------------------------------------------

CTaskController::PopResult CTaskController::PopScene() {
  if (sceneRoot_->IsActive()) return PopResult::Continue;
  if (sceneDepth_ == 0) return PopResult::Quit;
  ui_->UnlockInput();
  // Persistent tasks wait in this local ring while the old scene is deleted, because AttachTask
  // needs the new sceneRoot_ before it can take them.
  CChain holding;
  CTaskInfo* const root = sceneRoot_;
  for (CChain *c = root->CChain::Next(), *next; c != root; c = next) {
    next = c->Next();
    CTaskInfo* entry = TaskOf(c);
    entry->DrawNode()->Unlink();
    entry->Unlink();
    if (entry->IsPersistent()) holding.InsertByKey(entry, &CBasicTask::KeyOf);
    else ReleaseWithSubtree(entry);
  }
  // Released after the loop, since the root is the head that the loop compares against.
  ReleaseWithSubtree(root);
  sceneRoot_ = nullptr;

  // The parked scene comes back: its root on top of the stack, its top-level
  // tasks between the root and the nearest separator below it.
  const size_t top = sceneStack_.size();
  size_t separator = top;
  for (size_t i = top; i-- > 0;)
    if (!sceneStack_[i]) {
      separator = i;
      break;
    }
  // The smallest valid parked scene is a separator with a root on top, so there must be two
  // entries and the separator must lie below the last one.
  if (top < 2 || separator >= top - 1) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return PopResult::Quit;
  }
  sceneRoot_ = sceneStack_[top - 1];
  RelinkDrawChain(sceneRoot_);
  // For a stack of null, A, B, R the root is R at index 3 and the separator is at 0, so i takes
  // the values 2 and 1, attaching B and then A.
  for (size_t i = top - 1; i-- > separator + 1;) {
    CTaskInfo* entry = sceneStack_[i];
    // A parked task can be ended by a message that reaches the stack. ReleaseDeadTasks does not
    // walk the stack, so such a task is released here.
    if (!entry->IsActive()) {
      ReleaseWithSubtree(entry);
      continue;
    }
    if (!AttachTask(nullptr, entry)) {
      TraceLog(LW_HERE, kTraceError, u"error");
      sceneStack_.resize(i);
      return PopResult::Quit;
    }
    RelinkDrawChain(entry);
  }
  // The root and the attached tasks now belong to the scene's ring again; left on the stack as
  // well, they would be released twice by ReleaseAll.
  sceneStack_.resize(separator);
  AttachHeld(&holding);
  sceneChangeFlags_ |= 1;
  --sceneDepth_;
  RequestFrameTimerReset();
  return PopResult::Continue;
}

void CTaskController::PushPendingScene() {
  CTaskInfo* const pending = pendingRoot_;
  CTaskInfo* const root = sceneRoot_;
  pending->SetMovePriority(0);
  pending->SetDrawPriority(0);
  // The null marks where this parked scene begins. With a root R and tasks A and B the stack gains
  // null, A, B, R, and PopScene depends on this layout.
  sceneStack_.push_back(nullptr);
  CChain holding;
  for (CChain *c = root->CChain::Next(), *next; c != root; c = next) {
    next = c->Next();
    CTaskInfo* entry = TaskOf(c);
    entry->DrawNode()->Unlink();
    entry->Unlink();
    // The pending root may itself be a top-level task of the old scene. Parking it too would place
    // it in two scenes at once.
    if (entry == pending) continue;  // it becomes the root below
    if (entry->IsPersistent()) holding.InsertByKey(entry, &CBasicTask::KeyOf);
    else sceneStack_.push_back(entry);
  }
  sceneStack_.push_back(root);
  // This also stops the deeper tasks of the parked scene from drawing: their nodes may stay linked
  // to each other, but DrawTree starts at the new root's node. RelinkDrawChain gathers them again
  // when the scene returns.
  root->DrawNode()->Unlink();
  root->Unlink();

  sceneRoot_ = pending;
  pendingRoot_ = nullptr;
  pending->Unlink();
  pending->DrawNode()->Unlink();
  pending->SetFlags(pending->Flags() | TASK_FLAG_ACTIVE);
  pending->SendMessage(TASK_MSG_ACTIVE, 1);
  // Tasks attached under the root while it was pending were put into the
  // draw ring of the scene current then; they belong to this one.
  RelinkDrawChain(pending);
  AttachHeld(&holding);
  // The depth equals the number of separators on the stack, since a push adds one of each and a
  // completed pop removes one of each.
  ++sceneDepth_;
  ui_->LockInput();
  RequestFrameTimerReset();
}

// Inserts the draw nodes of every descendant that draws into the current
// scene's draw ring, in pre-order.
void CTaskController::RelinkDrawChain(CTaskInfo* task) {
  // The draw node of the task passed in is not touched: it is either the ring's head or has been
  // inserted by AttachTask.
  for (CTaskInfo* child = task->FirstChild(); child; child = task->NextChild(child)) {
    if (child->DrawProc()) sceneRoot_->DrawNode()->InsertByKey(child->DrawNode(), &CBasicTask::KeyOf);
    RelinkDrawChain(child);
  }
}

// Persistent tasks move to the current scene with the draw nodes of their
// whole subtree, so their children stay on screen.
void CTaskController::AttachHeld(CChain* holding) {
  while (holding->IsLinked()) {
    CTaskInfo* task = TaskOf(holding->Next());
    if (!AttachTask(nullptr, task)) {
      // AttachTask normally takes the task out of the holding ring. On failure it has to be
      // unlinked here, or the loop would meet the same task again.
      task->Unlink();
      ReleaseWithSubtree(task);
      continue;
    }
    RelinkDrawChain(task);
  }
}

void CTaskController::ClearNewFlags(CTaskInfo* root) {
  struct Clear {
    static void Tree(CTaskInfo* t) {
      t->SetFlags(t->Flags() & ~TASK_FLAG_NEW);
      for (CTaskInfo* c = t->FirstChild(); c; c = t->NextChild(c)) Tree(c);
    }
  };
  if (!root) return;
  Clear::Tree(root);
  for (CChain* c = root->CChain::Next(); c != root; c = c->Next()) Clear::Tree(TaskOf(c));
}

// ---- Device fan-out and messages ---------------------------------------------------

bool CTaskController::CallDeviceTree(CTaskInfo* task, bool lost) {
  // The parent is called before its children, and the first failure stops the walk, so later tasks
  // are not told.
  if (!(lost ? task->CallDeviceLost() : task->CallDeviceReset())) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return false;
  }
  for (CTaskInfo* c = task->FirstChild(); c; c = task->NextChild(c))
    if (!CallDeviceTree(c, lost)) return false;
  return true;
}

bool CTaskController::DeviceFanOut(bool lost) {
  if (sceneRoot_) {
    if (!CallDeviceTree(sceneRoot_, lost)) return false;
    for (CChain* c = sceneRoot_->CChain::Next(); c != sceneRoot_; c = c->Next())
      if (!CallDeviceTree(TaskOf(c), lost)) return false;
  }
  if (pendingRoot_ && !(lost ? pendingRoot_->CallDeviceLost() : pendingRoot_->CallDeviceReset())) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return false;
  }
  // Parked tasks are told as well, since they may become current again after the device has
  // changed. Null entries are the separators.
  for (CTaskInfo* entry : sceneStack_)
    if (entry && !CallDeviceTree(entry, lost)) return false;
  return true;
}

bool CTaskController::OnDeviceLost() { return DeviceFanOut(true); }
bool CTaskController::OnDeviceReset() { return DeviceFanOut(false); }

int CTaskController::BroadcastSubtree(CTaskInfo* task, u32 message, uintptr_t parameter) {
  // Goes through the descendants only, deepest first; the callers send the message to the task
  // itself afterwards.
  for (CTaskInfo *c = task->FirstChild(), *next; c; c = next) {
    next = task->NextChild(c);
    int r = BroadcastSubtree(c, message, parameter);
    if (r < 0) return r;
    r = c->SendMessage(message, parameter);
    if (r < 0) {
      TraceLog(LW_HERE, kTraceError, u"error");
      LogHResultError(LW_HERE, r);
      return r;
    }
    if (next && next->Parent() != task) break;  // the ring changed under the walk
  }
  return 0;
}

HRESULT CTaskController::BroadcastMessage(u32 message, uintptr_t parameter) {
  if (!sceneRoot_) return hr::False;
  int r = BroadcastSubtree(sceneRoot_, message, parameter);
  if (r < 0) return r;
  sceneRoot_->SendMessage(message, parameter);
  for (CChain *c = sceneRoot_->CChain::Next(), *next; c != sceneRoot_; c = next) {
    next = c->Next();
    CTaskInfo* entry = TaskOf(c);
    if ((r = BroadcastSubtree(entry, message, parameter)) < 0) return r;
    entry->SendMessage(message, parameter);
  }
  // Walked by index, so a message procedure that makes the stack grow does not leave an iterator
  // dangling.
  for (size_t i = 0; i < sceneStack_.size(); ++i) {
    CTaskInfo* entry = sceneStack_[i];
    if (!entry) continue;
    if ((r = BroadcastSubtree(entry, message, parameter)) < 0) return r;
    entry->SendMessage(message, parameter);
  }
  return hr::Ok;
}

HRESULT CTaskController::NotifySave() {
  // The default root is reached through its own pointer, so this works while its scene is parked.
  // Once that root has been released, the call fails.
  if (!defaultRoot_) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return hr::WrongThread;
  }
  const int tree = defaultRoot_->BroadcastToTree(TASK_MSG_SAVE, 0);
  if (tree < 0) return tree;  // traced by the broadcast
  const int own = defaultRoot_->SendMessage(TASK_MSG_SAVE, 0);
  if (own < 0) {
    LogHResultError(LW_HERE, own);
    return own;
  }
  return hr::Ok;
}

void CTaskController::ReleaseAll() {
  if (sceneRoot_) {
    // Reads the first entry anew each round instead of keeping a successor, so a release procedure
    // may take other tasks out of the ring. ReleaseTask unlinks each entry, which ends the loop.
    for (CChain* c = sceneRoot_->CChain::Next(); c != sceneRoot_; c = sceneRoot_->CChain::Next())
      ReleaseWithSubtree(TaskOf(c));
  }
  // If the pending root was in the ring, ReleaseTask has already cleared this pointer, so it is
  // not released a second time.
  if (pendingRoot_ && pendingRoot_ != sceneRoot_) ReleaseWithSubtree(pendingRoot_);
  ReleaseWithSubtree(sceneRoot_);
  for (size_t i = sceneStack_.size(); i-- > 0;) ReleaseWithSubtree(sceneStack_[i]);
  sceneStack_.clear();
  sceneDepth_ = 0;
  textureRequests_.clear();
  surfaceRequests_.clear();
  mosaic_.reset();
  sceneRoot_ = nullptr;
  pendingRoot_ = nullptr;
  defaultRoot_ = nullptr;
  // Both interfaces are borrowed, so only the pointers are dropped. The quit hook is not reset and
  // still applies after another Initialize.
  ui_ = nullptr;
  graphics_ = nullptr;
  quitAnswer_ = 0;
  quitRequested_ = false;
}
