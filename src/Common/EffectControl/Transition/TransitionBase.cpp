// The transition manager and the transition base task.
#include "Common/EffectControl/Transition/TransitionBase.h"

#include <algorithm>

#include "Common/DirectGraphics/DrawSprite.h"
#include "Common/DirectGraphics/Functor/GsBlendFunc_Normal.h"
#include "Common/ExitError.h"
#include "Common/NextPowerOfTwo.h"
#include "Lib/app/FrameTimer.h"
#include "Lib/app/Trace.h"

namespace g = plat::gfx;

// ---- the manager ----

CTransManager::~CTransManager() = default;

CTransManager& TheTransManager() {
  static CTransManager manager;
  // The local static is built on the first call, so the manager does not depend on the order in
  // which other globals are set up.
  return manager;
}

// A held texture whose side already covers the back buffer is kept. Otherwise the old pair goes
// first and a new one is made. The members are written only after both objects exist, so a failure
// while making them leaves the manager empty.
HRESULT CTransManager::Create(CGraphics* graphics) {
  if (!graphics || !graphics->GetDevice()) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return hr::InvalidArg;
  }
  const g::PresentParams& p = graphics->GetPresentParams();
  const u32 side = NextPowerOfTwo(p.backBufferWidth, p.backBufferHeight);
  if (side == 0xFFFFFFFFu) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return hr::InvalidArg;
  }
  if (texture_ && texture_->Size() >= side) return hr::Ok;
  Release();
  CVTexture* texture = nullptr;
  HRESULT h = graphics->CreateVideoTexture(&texture, side, 1, kFormatBackBuffer, true, u"TransitionCapture");
  if (Failed(h)) {
    LogHResultError(LW_HERE, h);
    return h;
  }
  CVSurface* surface = nullptr;
  h = graphics->CreateVideoSurface(&surface, p.backBufferWidth, p.backBufferHeight, kFormatBackBuffer, true, true,
                                   u"TransitionCapture");
  if (Failed(h)) {
    LogHResultError(LW_HERE, h);
    // Only the local pointer holds the texture at this point, so it is given back by hand; Release
    // would not find it.
    graphics->ReleaseVideoTexture(texture);
    return h;
  }
  texture_ = texture;
  surface_ = surface;
  graphics_ = graphics;
  holder_ = nullptr;
  return hr::False;  // 1: made
}

void CTransManager::Release() {
  // graphics_ is set together with the two objects, so null means there is nothing to release and
  // a second call does nothing.
  if (!graphics_) return;
  if (texture_) graphics_->ReleaseVideoTexture(texture_);
  if (surface_) graphics_->ReleaseVideoSurface(surface_);
  texture_ = nullptr;
  surface_ = nullptr;
  graphics_ = nullptr;
  holder_ = nullptr;
}

CVSurface* CTransManager::Acquire(const CTWork_TransitionBase* work) {
  if (holder_ && holder_ != work) return nullptr;
  holder_ = work;
  return surface_;
}

void CTransManager::Leave() {
  // The zero test comes first so that an unmatched call cannot wrap the unsigned count. With two
  // users the count drops to 1 and the pixels stay; the next call takes it to 0 and goes on to the
  // discard, which leaves texture_ and surface_ set for the next transition.
  if (users_ == 0 || --users_ > 0) return;
  HRESULT h = hr::Ok;
  if (texture_ && texture_->DeviceTexture()) h = texture_->DeviceTexture()->DiscardPixels();
  if (Succeeded(h) && surface_ && surface_->DeviceSurface()) h = surface_->DeviceSurface()->DiscardPixels();
  if (Failed(h)) LogHResultError(LW_HERE, h);
}

void CTransManager::UnlockFor(const CTWork_TransitionBase* work) {
  // A work that captured into its staging surface comes through here too; the comparison keeps it
  // from unlocking the surface under the transition that holds it.
  if (holder_ == work) holder_ = nullptr;
}

HRESULT InitTransitionManager() {
  const HRESULT h = TheTransManager().Create(&TheGraphics());
  if (Failed(h)) LogHResultError(LW_HERE, h);
  return h;
}

void ReleaseTransitionCapture() { TheTransManager().Release(); }

// ---- the base work ----

CTWork_TransitionBase::~CTWork_TransitionBase() {
  // Leave comes last, after this work has dropped its pointers, because it may discard the pixels
  // they refer to. It answers the one Join made in InitTransitionTask; a work that was not
  // initialised has no manager_ and skips both calls.
  if (manager_) manager_->UnlockFor(this);
  captured_ = nullptr;
  staging_.Release();
  // Without ownsTexture_, oldScreen_ is the manager's texture, which later transitions use again,
  // so only a texture made in TakeOldScreen is released.
  if (ownsTexture_ && oldScreen_) TheGraphics().ReleaseVideoTexture(oldScreen_);
  oldScreen_ = nullptr;
  if (manager_) manager_->Leave();
  manager_ = nullptr;
}

// Null also comes back, untraced, while TakeOldScreen has not run or when it got no texture, so
// callers must test the result even when a manager is set.
CVTexture* CTWork_TransitionBase::GetOldScreenTexture() const {
  if (!manager_) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return nullptr;
  }
  return oldScreen_;
}

// captured_ is cleared before staging_ goes because it may point at that surface without a
// reference of its own.
void CTWork_TransitionBase::ReleaseCaptureTargets() {
  if (manager_) manager_->UnlockFor(this);
  captured_ = nullptr;
  staging_.Release();
}

// The render target as drawn so far into the manager's surface, or into a
// staging surface of this transition's own when another one holds it.
void CTWork_TransitionBase::Capture(CGraphics& graphics) {
  g::Device* device = graphics.GetDevice();
  g::Surface* target = nullptr;
  if (CVSurface* shared = manager_->Acquire(this); shared && shared->DeviceSurface()) {
    target = shared->DeviceSurface();
  } else {
    // The manager granted its surface object but there is no device surface behind it. The lock is
    // handed back so that it does not stay taken while this work uses staging_.
    if (shared) manager_->UnlockFor(this);
    const g::PresentParams& p = graphics.GetPresentParams();
    staging_.Release();
    const HRESULT h = CSurface::CreateSystemSurface(&staging_, &graphics, p.backBufferWidth, p.backBufferHeight,
                                                    kFormatBackBuffer);
    if (Failed(h)) LogHResultError(LW_HERE, h);
    else target = staging_.DeviceSurface();
  }
  // captured_ is left as it was, null after InitTransitionTask, and TakeOldScreen then skips its
  // copy.
  if (!target) return;
  g::Surface* renderTarget = nullptr;
  HRESULT h = device->GetRenderTarget(0, &renderTarget);
  if (Failed(h)) {
    LogHResultError(LW_HERE, h);
  } else {
    const Rect r = ScreenRect();
    // A system-memory staging surface cannot be a device copy's target: it
    // takes the unfiltered surface copy instead.
    h = target->GetPool() == g::pool::Default ? device->StretchRect(renderTarget, &r, target, &r, g::filter::Point)
                                              : g::LoadSurfaceFromSurface(target, &r, renderTarget, &r, 1, 0);
    if (Failed(h)) LogHResultError(LW_HERE, h);
    // GetRenderTarget added a reference; keeping it would hold the render target past a device
    // reset.
    renderTarget->Release();
  }
  captured_ = target;
}

// The capture into the texture the derived drawing reads.
void CTWork_TransitionBase::TakeOldScreen(CGraphics& graphics) {
  CVTexture* managed = manager_->GetTexture();
  CVTexture* shared = SharedScreenTexture();
  // The manager's texture serves directly unless the shared screen texture is smaller. With sides
  // of 1024 (shared) and 2048 (manager) this work makes its own 2048 texture; with both at 2048
  // oldScreen_ is simply the manager's.
  if (managed && shared && shared->Size() < managed->Size()) {
    if (!oldScreen_ || !ownsTexture_) {
      CVTexture* own = nullptr;
      const HRESULT h = graphics.CreateVideoTexture(&own, managed->Size(), 1, kFormatBackBuffer, true, u"OldScreen");
      if (Failed(h)) {
        LogHResultError(LW_HERE, h);
        // The lock must not outlast a failed attempt, or other transitions would be pushed to
        // staging surfaces while this one lives.
        ReleaseCaptureTargets();
        return;
      }
      oldScreen_ = own;
      ownsTexture_ = true;
    }
  } else if (!ownsTexture_) {
    oldScreen_ = managed;
  }
  g::Surface* level = nullptr;
  if (oldScreen_ && oldScreen_->DeviceTexture() && captured_) {
    HRESULT h = oldScreen_->DeviceTexture()->GetSurfaceLevel(0, &level);
    if (Failed(h)) {
      LogHResultError(LW_HERE, h);
    } else {
      const Rect r = ScreenRect();
      // A system-memory surface cannot be the source of StretchRect either, so the pool of
      // captured_ picks the copy. Source and target rectangles are the same, so nothing is scaled.
      h = captured_->GetPool() == g::pool::Default
              ? graphics.GetDevice()->StretchRect(captured_, &r, level, &r, g::filter::Point)
              : g::LoadSurfaceFromSurface(level, &r, captured_, &r, 1, 0);
      if (Failed(h)) LogHResultError(LW_HERE, h);
    }
  }
  ReleaseCaptureTargets();
  if (level) level->Release();
}

// ---- the task ----

namespace {

// The work of a transition task; fatal when the task runs no transition.
CTWork_TransitionBase* TransitionWorkOf(CTaskInfo* task) {
  CTWork_TransitionBase* work = nullptr;
  const HRESULT h = TaskGetWorkAs(task, &work);
  if (Failed(h)) {
    ReportFatalError(LW_HERE, h);
    return nullptr;
  }
  // A work of the right type without a manager has not been through InitTransitionTask. This is
  // only traced, and the callers turn the null into TASK_ERROR.
  if (!work->Manager()) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return nullptr;
  }
  return work;
}

}  // namespace

HRESULT InitTransitionTask(CTaskInfo* task, const char16_t* name, TaskProc moveProc, TaskProc drawProc) {
  CTWork_TransitionBase* work = nullptr;
  const HRESULT h = TaskGetWorkAs(task, &work);
  if (Failed(h)) {
    LogHResultError(LW_HERE, h);
    return h;
  }
  work->name_ = name ? name : u"";
  work->stateFlags_ = 0;
  // Join is counted once per work, even when a work is initialised twice, because the destructor
  // calls Leave once.
  if (!work->manager_) {
    work->manager_ = &TheTransManager();
    work->manager_->Join();
  }
  work->captured_ = nullptr;
  task->SetMovePriority(kTransitionMovePriority);
  task->SetMainProc(&TransitionFirstMove, moveProc);
  task->SetDrawProc(&TransitionFirstDraw, drawProc);
  task->SetDeviceLostProc(&TransitionOnDeviceLost);
  task->SetDeviceResetProc(&TransitionOnDeviceReset);
  return hr::Ok;
}

// The order of the checks decides the answer: a work of another type returns the cast's error and
// is left alone, an active task returns Busy, and only then is the work released.
HRESULT EndPreviousTransition(CTaskInfo** cell) {
  if (!cell || !*cell) return hr::Ok;
  CTaskInfo* previous = *cell;
  if (previous->Work()) {
    CTWork_TransitionBase* work = nullptr;
    const HRESULT h = TaskGetWorkAs(previous, &work);
    if (Failed(h)) {
      LogHResultError(LW_HERE, h);
      return h;
    }
  }
  if (previous->IsActive()) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return hr::Busy;
  }
  if (previous->Work()) previous->Release();
  return hr::Ok;
}

TaskResult TransitionFirstDraw(CTaskInfo* task) {
  CTWork_TransitionBase* work = TransitionWorkOf(task);
  if (!work) return TASK_ERROR;
  g_FrameTimer.resetRequest = 1;
  // Only the screen passes see the picture the transition starts from.
  if (TaskGetRenderPass() > 1) return TASK_CONTINUE;
  CGraphics& graphics = TheGraphics();
  const HRESULT h = graphics.BeginScene();
  if (Failed(h)) {
    LogHResultError(LW_HERE, h);
  } else {
    work->Capture(graphics);
    graphics.EndScene();
  }
  // Set even when BeginScene or the copy failed: the bit tells that the first draw ran, not that
  // there is a picture.
  work->stateFlags_ |= CTWork_TransitionBase::kCaptured;
  return TASK_CONTINUE;
}

TaskResult TransitionFirstMove(CTaskInfo* task) {
  CTWork_TransitionBase* work = TransitionWorkOf(task);
  if (!work) return TASK_ERROR;
  task->SetMainProc(nullptr, nullptr);
  task->SetDrawProc(nullptr, nullptr);
  // This has to come before the transition's own drawing, which finds no old screen until the copy
  // is made.
  work->TakeOldScreen(TheGraphics());
  g_FrameTimer.resetRequest = 1;
  return TASK_CONTINUE;
}

// The task is ended even when its work is not a transition. staging_ may stay until the
// destructor, since system memory does not have to be released for a device reset.
bool TransitionOnDeviceLost(CTaskInfo* task) {
  CTWork_TransitionBase* work = nullptr;
  const HRESULT h = TaskGetWorkAs(task, &work);
  if (Failed(h)) {
    LogHResultError(LW_HERE, h);
  } else {
    // The capture surface is about to go with the device.
    work->captured_ = nullptr;
    if (work->manager_) work->manager_->UnlockFor(work);
  }
  TaskEnd(task);
  return true;
}

bool TransitionOnDeviceReset(CTaskInfo*) { return true; }

bool IsTransitionRunning(const CTaskInfo* task) {
  // dynamic_cast answers null for a null Work() as well, so an active task without a work gives
  // false.
  return IsTaskActive(task) && dynamic_cast<CTWork_TransitionBase*>(task->Work()) != nullptr;
}

bool EndTransitionTask(CTaskInfo* task) { return TransitionOnDeviceLost(task); }

// The part of BeginTransitionTask that does not depend on the work's type; alloc brings the type
// in. The previous transition is dealt with before CreateTask takes over the same cell. *out is
// set last, so it stays null on failure, and a task already created is deleted again.
HRESULT CreateTransitionTaskNode(CTaskInfo** cell, ITaskWorkAlloc& alloc, const char16_t* name, TaskProc moveProc,
                                 TaskProc drawProc, u32 drawPriority, CTaskInfo** out, TaskProc releaseProc) {
  *out = nullptr;
  if (!cell) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return hr::InvalidArg;
  }
  HRESULT h = EndPreviousTransition(cell);
  if (Failed(h)) return h;
  CTaskInfo* task = CreateTask(cell, u"");
  if (!task) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return hr::Fail;
  }
  if (!TaskAllocWork(task, releaseProc, alloc)) {
    TraceLog(LW_HERE, kTraceError, u"error");
    TaskDelete(task, LW_HERE);
    return hr::Fail;
  }
  h = InitTransitionTask(task, name, moveProc, drawProc);
  if (Failed(h)) {
    LogHResultError(LW_HERE, h);
    TaskDelete(task, LW_HERE);
    return h;
  }
  TaskShow(task);
  task->SetDrawPriority(drawPriority);
  *out = task;
  return hr::Ok;
}

void AttachTransition(CTaskInfo* parent, CTaskInfo* task) { TaskAttach(parent, task); }

// ---- shared drawing ----

i32 BackBufferWidth() { return static_cast<i32>(TheGraphics().GetPresentParams().backBufferWidth); }
i32 BackBufferHeight() { return static_cast<i32>(TheGraphics().GetPresentParams().backBufferHeight); }
Rect ScreenRect() { return Rect{0, 0, BackBufferWidth(), BackBufferHeight()}; }

HRESULT DrawScreenSprite(CVTexture* texture, i32 x, i32 y, u16 alpha, u32 slot) {
  // The source is the screen's size, not the texture's, because the picture fills only the top
  // left part of a texture that may be larger.
  const Rect r = ScreenRect();
  const HRESULT h =
      DrawTextureSprite(&TheGraphics(), nullptr, x, y, texture, &r, 0, 0, 1.0f, 1.0f, 0.0f, 0xFFFFFF, alpha, slot, 0);
  if (Failed(h)) LogHResultError(LW_HERE, h);
  return h;
}

void DrawScreenSpriteAround(CVTexture* texture, const std::vector<CoveredRows>& covered) {
  const i32 w = BackBufferWidth(), h = BackBufferHeight();
  // Pieces that continue one of the same columns right above grow into it.
  std::vector<Rect> pieces;
  // Clips a piece to the screen's width and drops it when nothing is left, so the calls below may
  // pass empty ranges.
  auto add = [&](i32 left, i32 right, i32 top, i32 bottom) {
    left = std::max(left, 0);
    right = std::min(right, w);
    if (left >= right || top >= bottom) return;
    for (Rect& p : pieces)
      if (p.left == left && p.right == right && p.bottom == top) {
        p.bottom = bottom;
        return;
      }
    pieces.push_back(Rect{left, top, right, bottom});
  };
  i32 row = 0;
  for (const CoveredRows& c : covered) {
    // On a 640 x 480 screen, one run with rows 100 to 200 and columns 50 to 300 gives four pieces:
    // the full rows 0 to 100, columns 0 to 50 and 300 to 640 beside the run, and the full rows 200
    // to 480. Clamping to row keeps a run that starts too early from drawing rows twice.
    const i32 top = std::clamp(c.top, row, h), bottom = std::clamp(c.bottom, top, h);
    add(0, w, row, top);
    if (c.left < c.right) {
      add(0, c.left, top, bottom);
      add(c.right, w, top, bottom);
    } else {
      add(0, w, top, bottom);
    }
    row = bottom;
  }
  add(0, w, row, h);
  for (const Rect& p : pieces) {
    const HRESULT r = DrawTextureSprite(&TheGraphics(), nullptr, p.left, p.top, texture, &p, 0, 0, 1.0f, 1.0f, 0.0f,
                                        0xFFFFFF, 255, blendslot::Normal, 0);
    if (Failed(r)) LogHResultError(LW_HERE, r);
  }
}

namespace {
bool gPassSaving = true;
}  // namespace

void SetTransitionPassSaving(bool on) { gPassSaving = on; }
bool TransitionPassSaving() { return gPassSaving; }

bool DrawsOnOpaqueTarget() {
  g::Device* device = TheGraphics().GetDevice();
  g::Surface* target = nullptr;
  // False on failure makes the caller take the longer way, which does not rely on the target's
  // format.
  if (!device || Failed(device->GetRenderTarget(0, &target)) || !target) return false;
  g::SurfaceDesc desc;
  const bool opaque = Succeeded(target->GetDesc(&desc)) && desc.format == g::fmt::X8R8G8B8;
  target->Release();
  return opaque;
}

// The result is not clipped to the screen, and an empty rectangle becomes a real one: {0, 0, 0, 0}
// with margin 2 gives {-2, -2, 2, 2}.
Rect GrownRect(const Rect& rect, i32 margin) {
  return Rect{rect.left - margin, rect.top - margin, rect.right + margin, rect.bottom + margin};
}

// Each call overwrites the same shared texture, so a result holds only until the next capture.
// With pass saving off, part is ignored and the whole screen is copied.
CVTexture* CaptureNewScene(const Rect* part) {
  CVTexture* shared = SharedScreenTexture();
  if (!shared) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return nullptr;
  }
  const HRESULT h = TheGraphics().CaptureBackBufferToTexture(shared, gPassSaving ? part : nullptr);
  if (Failed(h)) {
    LogHResultError(LW_HERE, h);
    return nullptr;
  }
  return shared;
}

Rect PictureOnScreen(i32 x, i32 y) {
  const i32 w = BackBufferWidth(), h = BackBufferHeight();
  // On a 640 x 480 screen, a picture drawn at (-100, 50) shows its own pixels {100, 0, 640, 430}.
  // At x = 700 the right edge becomes -60, left of the left edge, and the answer is empty.
  const Rect r{std::max(0, -x), std::max(0, -y), std::min(w, w - x), std::min(h, h - y)};
  return r.left < r.right && r.top < r.bottom ? r : Rect{};
}

CVTexture* CaptureNewSceneDrawnAt(i32 x, i32 y) {
  const Rect seen = PictureOnScreen(x, y);
  // The texels beside the part as well, should filtering reach them.
  const Rect part = seen.left < seen.right ? GrownRect(seen, 2) : seen;
  return CaptureNewScene(&part);
}

u32 TransitionFrameMs() { return g_FrameTimer.cappedElapsed; }

void SetTransitionGeometryStates(g::Device* device, u32 fvf, CVTexture* texture) {
  device->SetVertexShader(nullptr);
  device->SetFVF(fvf);
  device->SetTexture(0, texture ? texture->DeviceTexture() : nullptr);
  GsBlendFunc::Normal::SetRenderStates(device, 1);
  GsBlendFunc::Normal::SetTextureStageStates(device, 0);
  device->SetRenderState(g::RS::Clipping, 1);
  device->SetRenderState(g::RS::Lighting, 0);
  device->SetRenderState(g::RS::ZEnable, g::zb::False);
  device->SetRenderState(g::RS::ZWriteEnable, 0);
  // The wipe's index list mixes both windings, so culling either one would drop half of its
  // triangles.
  device->SetRenderState(g::RS::CullMode, g::cull::None);
  device->SetRenderState(g::RS::Wrap0, 0);
}
