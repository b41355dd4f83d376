// CGraphics: video textures and surfaces with their lists, the multisampled
// render target, device-loss recovery and screen-mode changes, evictions,
// and the back-buffer captures into texture and surface objects.
#include "Common/DirectGraphics/Graphics.h"
#include "Common/DirectGraphics/DeviceInfo.h"
#include "Common/DirectGraphics/Surface.h"
#include "Common/DirectGraphics/Texture.h"
#include "Lib/app/Trace.h"
#include "platform/posix/Clock.h"

namespace g = plat::gfx;

namespace {

const char16_t* YesNo(bool b) { return b ? u"yes" : u"no"; }

// The hook is optional; with none set the cursor is left alone.
void SetWaitCursor(bool on, const GraphicsWindowHooks& hooks) {
  if (hooks.waitCursor) hooks.waitCursor(on);
}

// Video textures and video surfaces are kept in like lists; these walk either.
template <typename T, typename Forget>
bool ReleaseFromList(CLinkList<T*, T*>& list, T* item, Forget forget) {
  // Items are matched by address alone, so a pointer that is not in the list is never
  // dereferenced; it only gives an error trace and false.
  for (auto* n = list.First(); n != list.End(); n = n->Next()) {
    if (n->Value() != item) continue;
    // Forgetting comes before the delete: the reset list holds the same pointer, and a later
    // device reset would otherwise call into a destroyed object. Returning right after Remove also
    // means the loop never steps on from a removed node.
    forget(item);
    delete item;
    list.Remove(n);
    return true;
  }
  TraceLog(LW_HERE, kTraceError, u"error");
  return false;
}

// The nodes stay in place until the final Clear, so n->Next() remains valid while the objects they
// point to are destroyed one after another.
template <typename T, typename Forget>
void ReleaseAllInList(CLinkList<T*, T*>& list, Forget forget) {
  for (auto* n = list.First(); n != list.End(); n = n->Next()) {
    forget(n->Value());
    delete n->Value();
  }
  list.Clear();
}

// Compares addresses only, so it can be asked about an object that may already have been deleted.
// Null counts as a caller's error and is traced, while an unknown pointer just gives false.
template <typename T>
bool ListHolds(CLinkList<T*, T*>& list, T* item) {
  if (!item) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return false;
  }
  for (auto* n = list.First(); n != list.End(); n = n->Next())
    if (n->Value() == item) return true;
  return false;
}

}  // namespace

// ---- video textures ----

HRESULT CGraphics::CreateVideoTexture(CVTexture** out, u32 size, u32 levels, D3DFORMAT format, bool renderTarget,
                                      const char16_t* name) {
  // CreateVideoTextureFor holds this lock when it calls in here, and the failure path below takes
  // it again through ReleaseVideoTexture, so the lock has to allow nested entry by its owner.
  ScopedOwnerLock lk(LockClass(), lock_);
  if (!out) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return hr::InvalidArg;
  }
  if (!device_) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return hr::Fail;
  }
  auto* t = new (std::nothrow) CVTexture();
  if (!t) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return hr::Fail;
  }
  // The texture is listed before its device texture exists. That lets a failed Create be undone by
  // ReleaseVideoTexture, which takes it off both lists and deletes it; *out is written only on
  // success.
  if (!videoTextures_.Insert(t, &t)) {
    TraceLog(LW_HERE, kTraceError, u"error");
    delete t;
    return hr::Fail;
  }
  // The reset list stores base pointers, so the conversion is done first and the address of a
  // variable of that type can be passed.
  CVideoMemRes* res = t;
  resetList_.Insert(res, &res);
  const HRESULT h = t->Create(this, size, levels, format, renderTarget, name);
  if (Failed(h)) {
    LogHResultError(LW_HERE, h);
    // Only running out of video memory gets the second trace, with the request next to the texture
    // memory still available.
    if (h == g::gerr::OutOfVideoMemory)
      TraceLog(LW_HERE, kTraceError, u"Param : left=%ubyte, size=%u, levels=%u, format=%u, render=%s, name=\"%s\"",
               device_->GetAvailableTextureMem(), size, levels, format, YesNo(renderTarget), name ? name : u"");
    ReleaseVideoTexture(t);
    return h;
  }
  *out = t;
  return hr::Ok;
}

HRESULT CGraphics::CreateVideoTextureFor(CVTexture** out, CSTexture* source, u32 levels, bool renderTarget,
                                         const char16_t* name, bool uploadNow) {
  ScopedOwnerLock lk(LockClass(), lock_);
  if (!out || !source) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return hr::InvalidArg;
  }
  // The new texture takes its size from the source, with the level count as given. From a success
  // here on, the texture is listed and *out is set, whatever the attach or upload below returns.
  HRESULT h = CreateVideoTexture(out, source->Size(), levels, 0, renderTarget, name ? name : u"");
  if (Failed(h)) {
    LogHResultError(LW_HERE, h);
    return h;
  }
  h = (*out)->AttachSystemTexture(source);
  if (Failed(h)) {
    LogHResultError(LW_HERE, h);
    return h;
  }
  if (uploadNow) {
    h = (*out)->UpdateFromSystemTexture(true);
    if (Failed(h)) {
      LogHResultError(LW_HERE, h);
      return h;
    }
  }
  return hr::Ok;
}

bool CGraphics::ReleaseVideoTexture(CVTexture* texture) {
  ScopedOwnerLock lk(LockClass(), lock_);
  // Null is turned down without a trace here, unlike in ReleaseVideoSurface.
  if (!texture) return false;
  return ReleaseFromList(videoTextures_, texture, [this](CVideoMemRes* r) { RemoveFromResetList(r); });
}

void CGraphics::ReleaseAllVideoTextures() {
  ScopedOwnerLock lk(LockClass(), lock_);
  ReleaseAllInList(videoTextures_, [this](CVideoMemRes* r) { RemoveFromResetList(r); });
}

bool CGraphics::HasVideoTexture(CVTexture* texture) {
  ScopedOwnerLock lk(LockClass(), lock_);
  return ListHolds(videoTextures_, texture);
}

// Passes a success straight through. On failure it traces, then releases s, so the caller must not
// touch s again once a failed code comes back. sampleLine picks the trace that names the
// multisample type instead of the render and lockable flags.
HRESULT CGraphics::FinishVideoSurface(CVSurface* s, HRESULT h, u32 width, u32 height, D3DFORMAT format,
                                      bool renderTarget, bool lockable, bool sampleLine, const char16_t* name) {
  if (Succeeded(h)) return h;
  LogHResultError(LW_HERE, h);
  if (h == g::gerr::OutOfVideoMemory) {
    if (sampleLine) {
      TraceLog(LW_HERE, kTraceError, u"Param : left=%ubyte, width=%u, height=%u, format=%u, sample=%s, name=\"%s\"",
               device_->GetAvailableTextureMem(), width, height, format, AntiAliasName(multisampleType_),
               name ? name : u"");
    } else {
      TraceLog(LW_HERE, kTraceError,
               u"Param : left=%ubyte, width=%u, height=%u, format=%u, render=%s, lockable=%s, name=\"%s\"",
               device_->GetAvailableTextureMem(), width, height, format, YesNo(renderTarget), YesNo(lockable),
               name ? name : u"");
    }
  }
  ReleaseVideoSurface(s);
  return h;
}

// The steps the three surface creators share: checks, list and reset-list
// entries, the creation itself, and the clean-up of a failure.
HRESULT CGraphics::NewVideoSurface(CVSurface** out, const std::function<HRESULT(CVSurface*)>& create, u32 width,
                                   u32 height, D3DFORMAT format, bool renderTarget, bool lockable, bool sampleLine,
                                   const char16_t* name) {
  ScopedOwnerLock lk(LockClass(), lock_);
  if (!out) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return hr::InvalidArg;
  }
  if (!device_) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return hr::Fail;
  }
  auto* s = new (std::nothrow) CVSurface();
  if (!s) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return hr::Fail;
  }
  if (!videoSurfaces_.Insert(s, &s)) {
    TraceLog(LW_HERE, kTraceError, u"error");
    delete s;
    return hr::Fail;
  }
  CVideoMemRes* r = s;
  resetList_.Insert(r, &r);
  // create(s) is an argument, so the surface is made before FinishVideoSurface starts and its
  // result is what gets judged. On failure s has been deleted by the time this returns, which is
  // why *out is set only after the check.
  const HRESULT h = FinishVideoSurface(s, create(s), width, height, format, renderTarget, lockable, sampleLine, name);
  if (Succeeded(h)) *out = s;
  return h;
}

HRESULT CGraphics::CreateVideoSurface(CVSurface** out, u32 width, u32 height, D3DFORMAT format, bool renderTarget,
                                      bool lockable, const char16_t* name) {
  // The lambda captures by reference, which holds because NewVideoSurface runs it before returning
  // and does not keep it.
  return NewVideoSurface(
      out, [&](CVSurface* s) { return s->Create(this, width, height, format, renderTarget, lockable, 0, name); }, width,
      height, format, renderTarget, lockable, false, name);
}

HRESULT CGraphics::CreateRenderTargetSurface(CVSurface** out, u32 width, u32 height, D3DFORMAT format,
                                             const char16_t* name) {
  // Uses the current multisampleType_, so the depth surface paired with this target must be
  // created under the same setting; Direct3D wants both to agree.
  return NewVideoSurface(
      out, [&](CVSurface* s) { return s->Create(this, width, height, format, true, false, multisampleType_, name); },
      width, height, format, true, false, true, name);
}

HRESULT CGraphics::CreateDepthStencilSurface(CVSurface** out, u32 width, u32 height, D3DFORMAT format,
                                             const char16_t* name) {
  // The two false flags serve only the failure trace, and the sample form chosen by the third
  // argument does not print them.
  return NewVideoSurface(
      out, [&](CVSurface* s) { return s->CreateDepthStencil(this, width, height, format, multisampleType_, name); },
      width, height, format, false, false, true, name);
}

bool CGraphics::ReleaseVideoSurface(CVSurface* surface) {
  ScopedOwnerLock lk(LockClass(), lock_);
  if (!surface) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return false;
  }
  return ReleaseFromList(videoSurfaces_, surface, [this](CVideoMemRes* r) { RemoveFromResetList(r); });
}

void CGraphics::ReleaseAllVideoSurfaces() {
  ScopedOwnerLock lk(LockClass(), lock_);
  ReleaseAllInList(videoSurfaces_, [this](CVideoMemRes* r) { RemoveFromResetList(r); });
}

bool CGraphics::HasVideoSurface(CVSurface* surface) {
  ScopedOwnerLock lk(LockClass(), lock_);
  return ListHolds(videoSurfaces_, surface);
}

// Makes a colour and a depth surface of the windowed size and binds them in place of the device's
// own. It stops at the first failure and leaves what was made so far in the members;
// ReleaseMultisampleTarget tests each pointer and so copes with a partial set.
HRESULT CGraphics::CreateMultisampleTarget() {
  HRESULT h = CreateRenderTargetSurface(&renderTarget_, windowedWidth_, windowedHeight_, kFormatBackBuffer, u"");
  if (Failed(h)) return h;
  h = CreateDepthStencilSurface(&depthSurface_, windowedWidth_, windowedHeight_, g::fmt::D16, u"");
  if (Failed(h)) return h;
  // The device's own surfaces are fetched before the new ones are bound. Asked afterwards,
  // GetDepthStencilSurface would return our depth surface and the original could not be put back.
  h = device_->GetBackBuffer(0, 0, 0, &heldBackBuffer_);
  if (Succeeded(h)) h = device_->GetDepthStencilSurface(&heldDepth_);
  if (Succeeded(h)) h = device_->SetRenderTarget(0, renderTarget_->DeviceSurface());
  if (Succeeded(h)) h = device_->SetDepthStencilSurface(depthSurface_->DeviceSurface());
  return h;
}

void CGraphics::ReleaseMultisampleTarget() {
  if (renderTarget_) ReleaseVideoSurface(renderTarget_);
  if (depthSurface_) ReleaseVideoSurface(depthSurface_);
  renderTarget_ = nullptr;
  depthSurface_ = nullptr;
  // The device gets its own surfaces back while the held references still keep them alive; only
  // then are those references given up. Clearing the pointers makes a second call harmless.
  if (device_ && heldBackBuffer_) device_->SetRenderTarget(0, heldBackBuffer_);
  if (device_ && heldDepth_) device_->SetDepthStencilSurface(heldDepth_);
  if (heldBackBuffer_) heldBackBuffer_->Release();
  if (heldDepth_) heldDepth_->Release();
  heldBackBuffer_ = nullptr;
  heldDepth_ = nullptr;
}

HRESULT CGraphics::ResolveMultisample() {
  ScopedOwnerLock lk(LockClass(), lock_);
  if (!IsOwnerThread()) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return kHrWrongThread;
  }
  if (!device_) return kHrNoDevice;
  // Without multisampling, drawing goes to the back buffer directly and there is nothing to
  // resolve, so this counts as success.
  if (multisampleType_ == 0 || !renderTarget_ || !renderTarget_->DeviceSurface()) return hr::Ok;
  g::Surface* bb = nullptr;
  HRESULT h = device_->GetBackBuffer(0, 0, 0, &bb);
  if (Failed(h)) return h;
  // Null rectangles mean the whole of both surfaces. GetBackBuffer added a reference, so bb is
  // released whether or not the copy succeeded.
  h = device_->StretchRect(renderTarget_->DeviceSurface(), nullptr, bb, nullptr, g::filter::Linear);
  bb->Release();
  return h;
}

// ---- loss and recovery ----

HRESULT CGraphics::CheckDevice(bool force) {
  ScopedOwnerLock lk(LockClass(), lock_);
  if (!IsOwnerThread()) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return kHrWrongThread;
  }
  // Mode 0 is tested only when forced. For example, with screenMode_ 0 and force false this
  // returns Ok without asking the device, while force true goes on to the test. During a reset it
  // returns at once, since ChangeScreenMode is already at work.
  if (!device_ || (stateFlags_ & kResetting) || (!force && screenMode_ == 0)) return hr::Ok;
  const HRESULT h = TestCooperativeLevel();
  // A device that is still lost cannot be reset yet, so this reports Ok and leaves the attempt to
  // a later call.
  if (h == g::gerr::DeviceLost) return hr::Ok;
  // The device answers again but the loss is still on record, so the current mode is set anew.
  // keepWindow is true because only the device needs rebuilding, not the window's shape.
  if (stateFlags_ & kDeviceLost) {
    const HRESULT r = ChangeScreenMode(screenMode_, true);
    if (Failed(r)) LogHResultError(LW_HERE, r);
    return r;
  }
  return h;
}

bool CGraphics::SetDeviceCallbacks(DeviceCallback lost, DeviceCallback reset, u32 user) {
  ScopedOwnerLock lk(LockClass(), lock_);
  // Null is replaced by a function that returns true, so the loss and reset paths can call without
  // a check. A callback returning false makes ReleaseDeviceObjects or RestoreDeviceObjects fail,
  // and the mode change with it.
  lostCallback_ = lost ? lost : [](CGraphics*, u32) { return true; };
  resetCallback_ = reset ? reset : [](CGraphics*, u32) { return true; };
  callbackUser_ = user;
  return true;
}

HRESULT CGraphics::ChangeScreenMode(u32 mode, bool keepWindow) {
  ScopedOwnerLock lk(LockClass(), lock_);
  if (!IsOwnerThread()) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return kHrWrongThread;
  }
  if (mode > 1) return hr::InvalidArg;
  // Keeps a call that arrives in the middle of a change, say from a callback, from starting a
  // second reset inside the first.
  if (stateFlags_ & kResetting) return hr::Ok;
  // Without a device only the mode is recorded (start-up does this).
  if (!device_) {
    screenMode_ = mode;
    return kHrNoDevice;
  }
  const u32 oldMode = screenMode_;
  stateFlags_ |= kResetting;
  SetWaitCursor(true, GetGraphicsWindowHooks());
  HRESULT result = hr::Ok;
  // The work is done on a copy, so params_ goes on describing the device as it is until a reset
  // has succeeded.
  g::PresentParams params = params_;
  screenMode_ = mode;
  bool reset = false;
  // Every failure after kResetting is set must leave through here; if the flag stayed on, later
  // calls to CheckDevice and ChangeScreenMode would return Ok without doing anything. Going from
  // mode 0 to 1, ten failed resets put screenMode_ back to 0, but a failure in
  // RestoreDeviceObjects leaves it at 1. kDeviceLost is not touched, so a recorded loss is still
  // there for the next CheckDevice.
  auto fail = [&](HRESULT code) {
    // The recorded mode stays the one the device really has: the old one
    // until the reset succeeded, the new one after it.
    screenMode_ = reset ? mode : oldMode;
    stateFlags_ &= ~kResetting;
    SetWaitCursor(false, GetGraphicsWindowHooks());
    return code;
  };
  BuildPresentParams(mode, &params);
  // Direct3D refuses a reset while default-pool resources, state blocks or extra references to the
  // back buffer exist, so everything has to be let go first.
  if (!ReleaseDeviceObjects()) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return fail(hr::Fail);
  }
  // For mode 1 the window is reshaped before the reset, using the requested size. For mode 0 that
  // happens after it, using the size the reset settled on.
  if (mode == 1 && !keepWindow) ApplyWindowMode(window_, 1, params.backBufferWidth, params.backBufferHeight, true);
  int failures = 0;
  for (;;) {
    plat::SleepMs(1);
    if (!device_) {
      TraceLog(LW_HERE, kTraceError, u"error");
      return fail(hr::Fail);
    }
    // Reset may write into the structure it is given. A new copy for each try keeps the request
    // unchanged, and the values filled in are kept only on success.
    g::PresentParams attempt = params;
    const HRESULT h = device_->Reset(&attempt);
    if (Succeeded(h)) {
      params = attempt;
      reset = true;
      break;
    }
    LogHResultError(LW_HERE, h);
    // The tenth failure ends the loop. Each try is preceded by a sleep of 1 ms, the first
    // included, so giving up takes at least 10 ms.
    if (++failures >= 10) {
      LogHResultError(LW_HERE, h);
      return fail(h);
    }
    // Other failures count toward the ten as well and are retried alike.
  }
  params_ = params;
  // Taken once, from the first successful reset that finds it still 0; later resets leave it as it
  // is.
  if (fullScreenFormat_ == 0) fullScreenFormat_ = params_.backBufferFormat;
  ClearToWindowBackground();
  g::System* d3d = nullptr;
  result = device_->GetDirect3D(&d3d);
  if (Failed(result)) {
    LogHResultError(LW_HERE, result);
    return fail(result);
  }
  // The adapter data and caps are read again after each reset, and ReleaseDeviceObjects relies on
  // caps_ for its stage count. GetDirect3D added a reference, which the Release gives back.
  d3d->GetAdapterIdentifier(adapter_, 0, &identifier_);
  d3d->Release();
  device_->GetDeviceCaps(&caps_);
  if (mode == 0 && !keepWindow) ApplyWindowMode(window_, 0, params_.backBufferWidth, params_.backBufferHeight, true);
  if (!RestoreDeviceObjects()) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return fail(hr::Fail);
  }
  // Clears a second time because restoring may have bound the multisampled target, which the first
  // clear could not reach.
  ClearToWindowBackground();
  // The loss is taken off the record only here, after everything has been restored. kResetDone
  // then tells that a reset took place.
  stateFlags_ &= ~(kDeviceLost | kResetting);
  stateFlags_ |= kResetDone;
  SetWaitCursor(false, GetGraphicsWindowHooks());
  return hr::Ok;
}

// Both sides are compared as base pointers, since the base part of an object need not share its
// address. ReleaseDeviceObjects uses this to avoid telling a texture or surface of the loss twice.
bool CGraphics::IsVideoObject(CVideoMemRes* res) {
  for (auto* n = videoTextures_.First(); n != videoTextures_.End(); n = n->Next())
    if (static_cast<CVideoMemRes*>(n->Value()) == res) return true;
  for (auto* n = videoSurfaces_.First(); n != videoSurfaces_.End(); n = n->Next())
    if (static_cast<CVideoMemRes*>(n->Value()) == res) return true;
  return false;
}

bool CGraphics::ReleaseDeviceObjects() {
  ScopedOwnerLock lk(LockClass(), lock_);
  // A texture bound to a stage is kept alive by the device, so the stages are emptied first. The
  // count is the smaller of the caps value and kMaxStages.
  for (u32 i = 0; i < caps_.maxSimultaneousTextures && i < g::kMaxStages; ++i) device_->SetTexture(i, nullptr);
  if (multisampleType_ != 0) {
    // The device must draw to its own buffers again before the multisampled surfaces go. The held
    // references are then dropped, as they would block the reset, and the null pointers let
    // RestoreDeviceObjects fetch new ones.
    if (heldBackBuffer_) {
      const HRESULT h = device_->SetRenderTarget(0, heldBackBuffer_);
      if (Failed(h)) {
        LogHResultError(LW_HERE, h);
        return false;
      }
      heldBackBuffer_->Release();
      heldBackBuffer_ = nullptr;
    }
    if (heldDepth_) {
      const HRESULT h = device_->SetDepthStencilSurface(heldDepth_);
      if (Failed(h)) {
        LogHResultError(LW_HERE, h);
        return false;
      }
      heldDepth_->Release();
      heldDepth_ = nullptr;
    }
  }
  // Every resource is asked, even after a failure: one that stays alive
  // would make every later reset fail. The first failure is reported.
  bool ok = true;
  for (auto* n = videoTextures_.First(); n != videoTextures_.End(); n = n->Next()) {
    const HRESULT h = n->Value()->OnLostOwn();
    if (Failed(h) && ok) {
      LogHResultError(LW_HERE, h);
      ok = false;
    }
  }
  for (auto* n = videoSurfaces_.First(); n != videoSurfaces_.End(); n = n->Next()) {
    const HRESULT h = n->Value()->OnLostOwn();
    if (Failed(h) && ok) {
      LogHResultError(LW_HERE, h);
      ok = false;
    }
  }
  // The other registered resources (an effect, say) let go of their device state too.
  for (auto* n = resetList_.First(); n != resetList_.End(); n = n->Next()) {
    CVideoMemRes* r = n->Value();
    // Textures and surfaces are in the reset list too, but were already handled through OnLostOwn
    // above.
    if (IsVideoObject(r)) continue;
    const HRESULT h = r->OnLost(this);
    if (Failed(h) && ok) {
      LogHResultError(LW_HERE, h);
      ok = false;
    }
  }
  if (defaultStates_) {
    defaultStates_->Release();
    defaultStates_ = nullptr;
  }
  // The lost callback runs only when every resource has let go; otherwise the failure is returned
  // without it.
  if (!ok) return false;
  if (!lostCallback_(this, callbackUser_)) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return false;
  }
  return true;
}

bool CGraphics::RestoreDeviceObjects() {
  ScopedOwnerLock lk(LockClass(), lock_);
  // Must come before the capture below, so that the default states are recorded with this setting
  // off.
  if (multisampleType_ != 0) device_->SetRenderState(g::RS::MultisampleAntialias, 0);
  // Overwriting the pointer would leak a leftover block, and that block would stand in the way of
  // the next reset.
  if (defaultStates_) {
    TraceLog(LW_HERE, kTraceError, u"ステートブロックが解放されていません。");
    defaultStates_->Release();
    defaultStates_ = nullptr;
  }
  HRESULT h = device_->CreateStateBlock(g::StateBlockType::All, &defaultStates_);
  if (Succeeded(h)) h = defaultStates_->Capture();
  if (Failed(h)) {
    LogHResultError(LW_HERE, h);
    return false;
  }
  // The creators enter textures and surfaces in this list, so one walk restores them along with
  // the other resources. Unlike the release walk it stops at the first failure.
  for (auto* n = resetList_.First(); n != resetList_.End(); n = n->Next()) {
    h = n->Value()->OnReset(this);
    if (Failed(h)) {
      LogHResultError(LW_HERE, h);
      return false;
    }
  }
  // Comes after the walk because DeviceSurface() must return the surfaces just created again. As
  // in CreateMultisampleTarget, the device's own surfaces are fetched before ours replace them.
  if (multisampleType_ != 0 && renderTarget_ && depthSurface_) {
    h = device_->GetBackBuffer(0, 0, 0, &heldBackBuffer_);
    if (Succeeded(h)) h = device_->GetDepthStencilSurface(&heldDepth_);
    if (Succeeded(h)) h = device_->SetRenderTarget(0, renderTarget_->DeviceSurface());
    if (Succeeded(h)) h = device_->SetDepthStencilSurface(depthSurface_->DeviceSurface());
    if (Failed(h)) {
      LogHResultError(LW_HERE, h);
      return false;
    }
  }
  // Runs last, so the callback finds the states, resources and render target back in place.
  if (!resetCallback_(this, callbackUser_)) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return false;
  }
  return true;
}

HRESULT CGraphics::ProcessPendingEvictions() {
  ScopedOwnerLock lk(LockClass(), lock_);
  if (!IsOwnerThread()) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return kHrWrongThread;
  }
  // A failed Evict returns at once with kEvictPending still set, so the work stays marked as open.
  // The flag is cleared only when both lists have been walked to the end.
  for (auto* n = videoTextures_.First(); n != videoTextures_.End(); n = n->Next()) {
    if (!n->Value()->IsEvictRequested()) continue;
    const HRESULT h = n->Value()->Evict();
    if (Failed(h)) {
      LogHResultError(LW_HERE, h);
      return h;
    }
  }
  for (auto* n = videoSurfaces_.First(); n != videoSurfaces_.End(); n = n->Next()) {
    if (!n->Value()->IsEvictRequested()) continue;
    const HRESULT h = n->Value()->Evict();
    if (Failed(h)) {
      LogHResultError(LW_HERE, h);
      return h;
    }
  }
  stateFlags_ &= ~kEvictPending;
  return hr::Ok;
}

// ---- captures into objects ----

HRESULT CGraphics::CaptureBackBufferToTexture(CTexture* texture, const Rect* part) {
  if (!texture || !texture->DeviceTexture()) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return hr::InvalidArg;
  }
  // Only level 0 is filled. GetSurfaceLevel adds a reference, so the level is released even when
  // the capture fails; smaller levels keep their old contents.
  g::Surface* level = nullptr;
  HRESULT h = texture->DeviceTexture()->GetSurfaceLevel(0, &level);
  if (Succeeded(h)) {
    h = CaptureBackBuffer(level, part);
    level->Release();
  }
  if (Failed(h)) LogHResultError(LW_HERE, h);
  return h;
}

HRESULT CGraphics::CaptureBackBufferD3DXToTexture(CTexture* texture) {
  if (!texture || !texture->DeviceTexture()) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return hr::InvalidArg;
  }
  // Same handling of level 0 as in CaptureBackBufferToTexture, but through the D3DX capture and
  // always without a part rectangle.
  g::Surface* level = nullptr;
  HRESULT h = texture->DeviceTexture()->GetSurfaceLevel(0, &level);
  if (Succeeded(h)) {
    h = CaptureBackBufferD3DX(level);
    level->Release();
  }
  if (Failed(h)) LogHResultError(LW_HERE, h);
  return h;
}

HRESULT CGraphics::CaptureBackBufferToSurface(CSurface* surface) {
  if (!surface || !surface->DeviceSurface()) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return hr::InvalidArg;
  }
  // The device surface belongs to the surface object and no reference was added here, so none is
  // released.
  const HRESULT h = CaptureBackBuffer(surface->DeviceSurface());
  if (Failed(h)) LogHResultError(LW_HERE, h);
  return h;
}

HRESULT CGraphics::CaptureBackBufferD3DXToSurface(CSurface* surface) {
  if (!surface || !surface->DeviceSurface()) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return hr::InvalidArg;
  }
  const HRESULT h = CaptureBackBufferD3DX(surface->DeviceSurface());
  if (Failed(h)) LogHResultError(LW_HERE, h);
  return h;
}
