// CGraphics: the device itself, the owner-thread rule, scenes, clear and
// present, default states, samplers, viewport and projection, back-buffer
// captures and the format helpers; and the reset list of video resources.
#include "Common/DirectGraphics/Graphics.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Common/DirectGraphics/Surface.h"
#include "Common/DirectGraphics/Texture.h"
#include "Lib/app/Trace.h"
#include "platform/gfx/StateSupport.h"
#include "platform/posix/Thread.h"

namespace g = plat::gfx;

namespace {
// A state value the device does not draw: the picture would differ from what
// the caller asked for. The device reports each such value once.
void TraceUndrawnState(const char* state, u32 value) {
  TraceLog(LW_HERE, kTraceWarning, u"state not drawn : %S = 0x%08x", state, value);
}


// The function-local static is built on first use, so hooks can be installed or read before
// anything else in the program has touched them.
GraphicsWindowHooks& Hooks() {
  static GraphicsWindowHooks hooks;
  return hooks;
}

// The constructor installs this for both the lost and the reset callback, so a graphics object
// starts with callable pointers that report success.
bool DefaultCallback(CGraphics*, u32) { return true; }

}  // namespace

// Replaces the whole set at once: a hook left null in the argument is null afterwards too, and the
// code below tests each hook before calling it.
void SetGraphicsWindowHooks(const GraphicsWindowHooks& hooks) { Hooks() = hooks; }
const GraphicsWindowHooks& GetGraphicsWindowHooks() { return Hooks(); }

// Built on the first call and destroyed at program exit, where the destructor runs Destroy on
// whatever device is left.
CGraphics& TheGraphics() {
  static CGraphics graphics;
  return graphics;
}

// One lock class serves every CGraphics object. The per-object state is lock_, and each lock
// operation needs both.
OwnerLockClass& CGraphics::LockClass() {
  static OwnerLockClass cls;
  return cls;
}

// ---- free helpers ----

bool PixelFormatMasks(D3DFORMAT format, PixelFormatDesc* out) {
  // Table lookup by format. The masks apply to the pixel read as one little integer: in R5G6B5 red
  // is the top five bits (0xF800), green the middle six (0x07E0) and blue the low five (0x001F).
  if (!out) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return false;
  }
  switch (format) {
    // The unknown format succeeds with zero bytes per pixel, so a true result alone does not
    // promise a usable pixel size.
    case g::fmt::Unknown: *out = {0, 0, 0, 0, 0}; return true;
    case g::fmt::A8R8G8B8: *out = {4, 0x00FF0000u, 0x0000FF00u, 0x000000FFu, 0xFF000000u}; return true;
    case g::fmt::X8R8G8B8: *out = {4, 0x00FF0000u, 0x0000FF00u, 0x000000FFu, 0}; return true;
    case g::fmt::R5G6B5: *out = {2, 0xF800u, 0x07E0u, 0x001Fu, 0}; return true;
    case g::fmt::X1R5G5B5: *out = {2, 0x7C00u, 0x03E0u, 0x001Fu, 0}; return true;
    case g::fmt::A4R4G4B4: *out = {2, 0x0F00u, 0x00F0u, 0x000Fu, 0xF000u}; return true;
    case g::fmt::X4R4G4B4: *out = {2, 0x0F00u, 0x00F0u, 0x000Fu, 0}; return true;
    case g::fmt::D16: *out = {2, 0, 0, 0, 0}; return true;
    default:
      TraceLog(LW_HERE, kTraceError, u"error");
      // Only the byte count is cleared here; the masks in the caller's struct keep what they held.
      out->bytesPerPixel = 0;
      return false;
  }
}

HRESULT TextureFilterSettings(u32 setting, u32* magFilter, u32* minFilter, u32* maxAnisotropy) {
  // The range test must come first, because the setting indexes a table of seven entries below.
  if (setting >= 7 || !magFilter || !minFilter || !maxAnisotropy) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return hr::InvalidArg;
  }
  // Setting 0 is point sampling, 1 is linear, and 2 to 6 add anisotropic minification. Setting 4,
  // for example, gives linear magnification, anisotropic minification and a maximum anisotropy of
  // 8.
  static constexpr u32 kAniso[7] = {1, 1, 2, 4, 8, 16, 32};
  *magFilter = setting == 0 ? g::filter::Point : g::filter::Linear;
  *minFilter = setting == 0 ? g::filter::Point : setting == 1 ? g::filter::Linear : g::filter::Anisotropic;
  *maxAnisotropy = kAniso[setting];
  return hr::Ok;
}

// ---- construction ----

CGraphics::CGraphics() : lostCallback_(DefaultCallback), resetCallback_(DefaultCallback) {}

CGraphics::~CGraphics() { Destroy(); }

// With no device there is no owner, so any thread passes. CreateDevice records its caller as the
// owner and Destroy clears that again.
bool CGraphics::IsOwnerThread() {
  if (deviceThread_ == OwnerLockState::kNoOwner || deviceThread_ == plat::CurrentThreadId()) return true;
  TraceLog(LW_HERE, kTraceError, u"error");
  return false;
}

u32 CGraphics::GetStateFlags() {
  ScopedOwnerLock lk(LockClass(), lock_);
  return stateFlags_;
}

void CGraphics::ClearResetDone() {
  ScopedOwnerLock lk(LockClass(), lock_);
  stateFlags_ &= ~kResetDone;
}

// ---- creation and destruction ----

HRESULT CGraphics::CreateDevice(g::System* d3d, u32 adapter, g::DeviceType type, g::WindowRef window, u32 behaviour,
                                g::PresentParams* params, D3DFORMAT windowedFormat, D3DFORMAT fullScreenFormat,
                                u32 fullScreenWidth, u32 fullScreenHeight, D3DFORMAT textureFormat, u32 textureFilter,
                                bool mipmaps, u32 multisampleType, bool windowedOnly) {
  // Arguments are checked before Destroy, so a call rejected here leaves the current device
  // untouched.
  if (!d3d || !window || !params || textureFilter > 6) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return hr::InvalidArg;
  }
  // The old device goes first. This also deactivates lock_, which is activated afresh below for
  // the new owner.
  Destroy();
  if (type == g::DeviceType::Ref) {
    // The reference device is forced to software vertex processing, whatever the caller asked for.
    // The interval is written into the caller's own struct.
    behaviour &= ~(g::createflag::HardwareVertexProcessing | g::createflag::MixedVertexProcessing);
    behaviour |= g::createflag::SoftwareVertexProcessing;
    params->presentationInterval = g::present::IntervalDefault;
  }
  // The creating thread holds the new lock until the device is ready.
  lock_.ActivateHeld(LockClass());
  deviceThread_ = plat::CurrentThreadId();
  windowedFormat_ = windowedFormat;
  fullScreenFormat_ = fullScreenFormat;
  params->backBufferFormat = params->windowed ? windowedFormat : fullScreenFormat;
  windowedWidth_ = params->backBufferWidth;
  windowedHeight_ = params->backBufferHeight;
  fullScreenWidth_ = fullScreenWidth;
  fullScreenHeight_ = fullScreenHeight;
  HRESULT h = TextureFilterSettings(textureFilter, &magFilter_, &minFilter_, &maxAnisotropy_);
  // Common way out once the lock is active. Destroy tests the state block and the device before
  // releasing them, so it serves failures from before either exists, and it also deactivates the
  // lock.
  auto fail = [&](HRESULT code) {
    Destroy();
    return code;
  };
  if (Failed(h)) {
    LogHResultError(LW_HERE, h);
    return fail(h);
  }
  // The mode-dependent fields are filled into a copy, so that the size and refresh settings chosen
  // for the screen mode do not overwrite the caller's struct.
  g::PresentParams copy = *params;
  BuildPresentParams(screenMode_, &copy);
  // The window gets its style and size before the device is created on it.
  ApplyWindowMode(window, screenMode_, copy.backBufferWidth, copy.backBufferHeight, true);
  g::Device* dev = nullptr;
  h = d3d->CreateDevice(adapter, type, window, behaviour, &copy, &dev);
  if (Failed(h)) {
    LogHResultError(LW_HERE, h);
    return fail(h);
  }
  device_ = dev;
  g::SetStateNoticeHandler(&TraceUndrawnState);
  window_ = window;
  params->deviceWindow = window;
  params_ = *params;
  // The format is read back from the copy after the device call, so a value the call wrote there
  // is the one kept and later compared against capture destinations.
  params_.backBufferFormat = copy.backBufferFormat;
  windowedFormat_ = copy.backBufferFormat;
  textureFormat_ = textureFormat;
  // Mixed processing counts as hardware here, since such a device can also be switched between the
  // two modes.
  hardwareVp_ = (behaviour & (g::createflag::HardwareVertexProcessing | g::createflag::MixedVertexProcessing)) != 0;
  mipmaps_ = mipmaps;
  windowedOnly_ = windowedOnly;
  multisampleType_ = multisampleType;
  adapter_ = adapter;
  d3d->GetAdapterIdentifier(adapter, 0, &identifier_);
  device_->GetDeviceCaps(&caps_);
  if (multisampleType_ != 0) {
    h = CreateMultisampleTarget();
    if (Failed(h)) {
      LogHResultError(LW_HERE, h);
      return fail(h);
    }
  }
  // This comes before the state block is captured, so the recorded defaults have antialiasing off
  // and RestoreDefaultStates turns it off again.
  DisableMultisampleAntialias();
  // Captured while the device is still fresh, before any drawing code has changed a state.
  // RestoreDefaultStates goes back to this snapshot.
  h = device_->CreateStateBlock(g::StateBlockType::All, &defaultStates_);
  if (Succeeded(h)) h = defaultStates_->Capture();
  if (Failed(h)) {
    LogHResultError(LW_HERE, h);
    return fail(h);
  }
  ClearToWindowBackground();
  // Set after the capture, so the default state block does not hold these matrices.
  SetDefaultProjection();
  // Pairs with ActivateHeld above. Until this point other threads that want the lock have to wait.
  lock_.Release(LockClass());
  return hr::Ok;
}

// Also runs when there is no device: from the destructor, at the start of CreateDevice and after a
// failed creation. Everything made from the device is released before the device itself.
void CGraphics::Destroy() {
  {
    ScopedOwnerLock lk(LockClass(), lock_);
    ReleaseMultisampleTarget();
    if (defaultStates_) {
      defaultStates_->Release();
      defaultStates_ = nullptr;
    }
    ReleaseAllVideoSurfaces();
    ReleaseAllVideoTextures();
    ClearResetList();
    if (device_) {
      // Unbind what the device still holds of ours before letting it go.
      for (u32 i = 0; i < g::kMaxStages; ++i) device_->SetTexture(i, nullptr);
      device_->Release();
      device_ = nullptr;
    }
    // With the owner cleared, IsOwnerThread accepts any thread, so the next CreateDevice may come
    // from a different one.
    deviceThread_ = OwnerLockState::kNoOwner;
    window_ = nullptr;
  }
  // This stands outside the block above because the scoped lock must have let go before the lock
  // is deactivated.
  lock_.Deactivate(LockClass());
}

// Fills in only the fields that depend on the screen mode, plus the buffer count and refresh rate.
// An unknown mode returns false before anything is written.
bool CGraphics::BuildPresentParams(u32 mode, g::PresentParams* p) {
  if (mode == 0) {
    p->windowed = true;
    p->backBufferFormat = windowedFormat_;
    p->backBufferWidth = windowedWidth_;
    p->backBufferHeight = windowedHeight_;
  } else if (mode == 1) {
    p->windowed = false;
    p->backBufferFormat = fullScreenFormat_;
    p->backBufferWidth = fullScreenWidth_;
    p->backBufferHeight = fullScreenHeight_;
  } else {
    TraceLog(LW_HERE, kTraceError, u"error");
    return false;
  }
  p->backBufferCount = 1;
  // Zero asks for the default refresh rate, and it is the value windowed mode requires.
  p->fullScreenRefreshRateInHz = 0;
  return true;
}

void CGraphics::ClearToWindowBackground() {
  // Without a hook the colour stays 0, which is black. A hook that returns false leaves the screen
  // as it is, with neither clear nor present.
  COLORREF c = 0;
  if (Hooks().backgroundColor && !Hooks().backgroundColor(window_, &c)) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return;
  }
  // A COLORREF holds red in its low byte and the device colour holds blue there, so the two swap:
  // 0x00336699 becomes 0xFF996633.
  const u32 argb = 0xFF000000u | (c & 0xFF) << 16 | ((c >> 8) & 0xFF) << 8 | ((c >> 16) & 0xFF);
  HRESULT h = device_->Clear(0, nullptr, g::clearflag::Target, argb, 0.0f, 0);
  if (Failed(h)) {
    LogHResultError(LW_HERE, h);
    return;
  }
  // The back buffer is shown once; outside a scene the device accepts it.
  h = device_->Present(nullptr, nullptr, nullptr, nullptr);
  if (Failed(h)) LogHResultError(LW_HERE, h);
}

bool CGraphics::SetWindowStyle(u32 mode, const WindowStyle& style) {
  ScopedOwnerLock lk(LockClass(), lock_);
  // The mode indexes styles_, which has one entry for the window and one for full screen. The
  // style is only stored here and takes effect at the next ApplyWindowMode.
  if (mode > 1) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return false;
  }
  styles_[mode] = style;
  return true;
}

void CGraphics::ApplyWindowMode(g::WindowRef window, u32 mode, u32 width, u32 height, bool show) {
  // SetWindowPosition already holds this lock when it calls here, so the lock must allow its
  // holder to take it again. The same nesting occurs throughout the class.
  ScopedOwnerLock lk(LockClass(), lock_);
  if (mode > 1) return;
  if (Hooks().applyWindowMode) Hooks().applyWindowMode(window, mode, styles_[mode], windowX_, windowY_, width, height, show);
}

void CGraphics::SetWindowPosition(i32 x, i32 y) {
  ScopedOwnerLock lk(LockClass(), lock_);
  if (!IsOwnerThread()) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return;
  }
  // The position is stored in full-screen mode too, so it is ready for the next time the window is
  // placed; only the move itself is skipped.
  windowX_ = x;
  windowY_ = y;
  if (window_ && screenMode_ != 1) ApplyWindowMode(window_, 0, params_.backBufferWidth, params_.backBufferHeight, true);
}

// ---- per frame ----

HRESULT CGraphics::BeginScene() {
  ScopedOwnerLock lk(LockClass(), lock_);
  if (!IsOwnerThread()) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return kHrWrongThread;
  }
  // Both scene calls answer a missing device with the general failure code, not with kHrNoDevice
  // as Clear and Present do.
  if (!device_) return hr::Fail;
  const HRESULT h = device_->BeginScene();
  // A failed scene start may mean a lost device, so the device is asked and kDeviceLost updated,
  // unless the flag is already set. The caller still gets the error from BeginScene, not the
  // answer to this test.
  if (Failed(h) && !(stateFlags_ & kDeviceLost)) TestCooperativeLevel();
  return h;
}

HRESULT CGraphics::EndScene() {
  ScopedOwnerLock lk(LockClass(), lock_);
  if (!IsOwnerThread()) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return kHrWrongThread;
  }
  if (!device_) return hr::Fail;
  return device_->EndScene();
}

HRESULT CGraphics::TestCooperativeLevel() {
  ScopedOwnerLock lk(LockClass(), lock_);
  if (!IsOwnerThread()) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return kHrWrongThread;
  }
  // Without a device, or in the middle of a reset, the answer is Ok and the flags stay as they
  // are, so Ok does not prove that a device exists.
  if (!device_ || (stateFlags_ & kResetting)) return hr::Ok;
  const HRESULT h = device_->TestCooperativeLevel();
  // Any failure code sets the flag, including the one for a device that is back but still waits
  // for its reset.
  if (Failed(h)) {
    stateFlags_ |= kDeviceLost;
  } else {
    stateFlags_ &= ~kDeviceLost;
  }
  return h;
}

HRESULT CGraphics::Clear() {
  ScopedOwnerLock lk(LockClass(), lock_);
  if (!IsOwnerThread()) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return kHrWrongThread;
  }
  if (!device_) return kHrNoDevice;
  // Depth is cleared to 1.0, the far end of the range SetFullViewport sets. The stencil value is
  // unused because its flag is not given.
  const HRESULT h = device_->Clear(0, nullptr, g::clearflag::Target | g::clearflag::ZBuffer, clearColor_, 1.0f, 0);
  if (Failed(h)) LogHResultError(LW_HERE, h);
  return h;
}

void CGraphics::SetClearColor(u8 red, u8 green, u8 blue) {
  ScopedOwnerLock lk(LockClass(), lock_);
  // Alpha is forced to opaque: (0x12, 0x34, 0x56) is stored as 0xFF123456.
  clearColor_ = 0xFF000000u | static_cast<u32>(red) << 16 | static_cast<u32>(green) << 8 | blue;
}

void CGraphics::SetClearColorRef(COLORREF c) {
  SetClearColor(static_cast<u8>(c), static_cast<u8>(c >> 8), static_cast<u8>(c >> 16));
}

void CGraphics::SetClearColorValue(u32 argb) {
  ScopedOwnerLock lk(LockClass(), lock_);
  // Unlike SetClearColor this keeps the caller's alpha, which then reaches the target in Clear.
  clearColor_ = argb;
}

HRESULT CGraphics::GetClearColor(u8* red, u8* green, u8* blue) {
  ScopedOwnerLock lk(LockClass(), lock_);
  if (!red || !green || !blue) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return hr::InvalidArg;
  }
  *red = static_cast<u8>(clearColor_ >> 16);
  *green = static_cast<u8>(clearColor_ >> 8);
  *blue = static_cast<u8>(clearColor_);
  return hr::Ok;
}

HRESULT CGraphics::GetClearColorValue(u32* argb) {
  ScopedOwnerLock lk(LockClass(), lock_);
  if (!argb) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return hr::InvalidArg;
  }
  *argb = clearColor_;
  return hr::Ok;
}

// Converts back to COLORREF order and drops alpha: 0xFF123456 comes out as 0x00563412.
HRESULT CGraphics::GetClearColorRef(COLORREF* color) {
  ScopedOwnerLock lk(LockClass(), lock_);
  if (!color) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return hr::InvalidArg;
  }
  *color = ((clearColor_ >> 16) & 0xFF) | (clearColor_ & 0xFF00) | (clearColor_ & 0xFF) << 16;
  return hr::Ok;
}

HRESULT CGraphics::Present(const Rect* src, const Rect* dst, g::WindowRef window, const void* dirty, bool) {
  ScopedOwnerLock lk(LockClass(), lock_);
  if (!IsOwnerThread()) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return kHrWrongThread;
  }
  if (!device_) return kHrNoDevice;
  // With multisampling the scene is drawn into a separate target, so it has to be resolved before
  // presenting. If that fails, nothing is presented.
  if (multisampleType_ != 0 && renderTarget_) {
    const HRESULT h = ResolveMultisample();
    if (Failed(h)) {
      LogHResultError(LW_HERE, h);
      return h;
    }
  }
  const HRESULT h = device_->Present(src, dst, window, dirty);
  if (Failed(h)) LogHResultError(LW_HERE, h);
  return h;
}

void CGraphics::DisableMultisampleAntialias() {
  if (multisampleType_ != 0 && device_) device_->SetRenderState(g::RS::MultisampleAntialias, 0);
}

void CGraphics::RestoreDefaultStates() {
  ScopedOwnerLock lk(LockClass(), lock_);
  if (!IsOwnerThread()) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return;
  }
  if (!device_ || !defaultStates_) return;
  defaultStates_->Apply();
  // Applying the block is followed by a switch to software vertex processing on devices that can
  // do both. Code that wants hardware processing has to ask for it again with
  // SetSoftwareVertexProcessing(false).
  if (hardwareVp_) device_->SetSoftwareVertexProcessing(true);
}

HRESULT CGraphics::SetSoftwareVertexProcessing(bool on) {
  bool hw;
  {
    // The lock covers only the read of the flag; the device call below runs outside it.
    ScopedOwnerLock lk(LockClass(), lock_);
    hw = hardwareVp_;
  }
  if (!device_ || !hw) return hr::Ok;
  return device_->SetSoftwareVertexProcessing(on);
}

bool CGraphics::IsHardwareVertexProcessing() {
  ScopedOwnerLock lk(LockClass(), lock_);
  return hardwareVp_;
}

HRESULT CGraphics::SetMultisampleAntialias(bool on) {
  if (!device_ || multisampleType_ == 0) return hr::Ok;
  return device_->SetRenderState(g::RS::MultisampleAntialias, on ? 1 : 0);
}

HRESULT CGraphics::SetPointFilter(u32 stage) {
  ScopedOwnerLock lk(LockClass(), lock_);
  if (!IsOwnerThread()) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return kHrWrongThread;
  }
  if (!device_) return kHrNoDevice;
  // The calls stop at the first failure, so the states set before it stay changed. The mip filter
  // is not touched; SetMipFilter governs that.
  HRESULT h = device_->SetSamplerState(stage, g::SS::MagFilter, g::filter::Point);
  if (Succeeded(h)) h = device_->SetSamplerState(stage, g::SS::MinFilter, g::filter::Point);
  if (Succeeded(h)) h = device_->SetSamplerState(stage, g::SS::MaxAnisotropy, 1);
  if (Failed(h)) LogHResultError(LW_HERE, h);
  return h;
}

// Undoes SetPointFilter with the values TextureFilterSettings chose when the device was created.
HRESULT CGraphics::RestoreSamplerFilters(u32 stage) {
  ScopedOwnerLock lk(LockClass(), lock_);
  if (!IsOwnerThread()) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return kHrWrongThread;
  }
  if (!device_) return kHrNoDevice;
  HRESULT h = device_->SetSamplerState(stage, g::SS::MagFilter, magFilter_);
  if (Succeeded(h)) h = device_->SetSamplerState(stage, g::SS::MinFilter, minFilter_);
  if (Succeeded(h)) h = device_->SetSamplerState(stage, g::SS::MaxAnisotropy, maxAnisotropy_);
  if (Failed(h)) LogHResultError(LW_HERE, h);
  return h;
}

HRESULT CGraphics::SetMipFilter(u32 stage, bool enable) {
  ScopedOwnerLock lk(LockClass(), lock_);
  if (!IsOwnerThread()) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return kHrWrongThread;
  }
  if (!device_) return kHrNoDevice;
  if (enable && mipmaps_) {
    device_->SetSamplerState(stage, g::SS::MipFilter, g::filter::Linear);
    // The sampler takes the bias as the raw bits of a float; these are -0.5, which favours the
    // more detailed level by half a step. Devices without the capability skip it.
    if (caps_.rasterCaps & g::caps::RasterMipMapLodBias) device_->SetSamplerState(stage, g::SS::MipMapLodBias, 0xBF000000u);
  } else {
    device_->SetSamplerState(stage, g::SS::MipFilter, g::filter::None);
  }
  return hr::Ok;
}

bool CGraphics::SetFullViewport() {
  ScopedOwnerLock lk(LockClass(), lock_);
  if (!IsOwnerThread()) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return false;
  }
  if (!device_) return false;
  const HRESULT h = device_->SetViewport(g::Viewport{0, 0, params_.backBufferWidth, params_.backBufferHeight, 0.0f, 1.0f});
  if (Failed(h)) {
    LogHResultError(LW_HERE, h);
    return false;
  }
  return true;
}

void CGraphics::SetDefaultProjection() {
  ScopedOwnerLock lk(LockClass(), lock_);
  if (!IsOwnerThread()) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return;
  }
  if (!device_) return;
  static const xm::Vec3 kEye{0, 0, -10}, kAt{0, 0, 0}, kUp{0, 1, 0};
  float fovy;
  const u32 bits = 0x3F490FDBu;  // pi / 4 as stored
  static_assert(sizeof fovy == sizeof bits);
  // Copying the bits gives exactly the stored float, with no rounding from a decimal literal.
  std::memcpy(&fovy, &bits, sizeof fovy);
  // The eye sits 10 units in front of the origin on the negative z axis, which places the origin
  // well inside the depth range of 1 to 1000 used below.
  device_->SetTransform(g::TS::View, xm::LookAtLH(kEye, kAt, kUp));
  // The aspect comes from the windowed size in full-screen mode as well, so 1280 by 720 gives
  // about 1.78. A zero height is replaced by 1 to avoid dividing by zero.
  const float aspect = static_cast<float>(windowedWidth_) / static_cast<float>(windowedHeight_ ? windowedHeight_ : 1);
  device_->SetTransform(g::TS::Projection, xm::PerspectiveFovLH(fovy, aspect, 1.0f, 1000.0f));
  const xm::Matrix4 id = xm::Matrix4::Identity();
  device_->SetTransform(g::TS::Texture0, id);
  device_->SetTransform(g::TS::Texture1, id);
  device_->SetTransform(g::TS::Texture2, id);
  device_->SetTransform(g::TS::Texture3, id);
  device_->SetTransform(g::TS::World, id);
}

bool CGraphics::IsVSyncEnabled() {
  ScopedOwnerLock lk(LockClass(), lock_);
  // Every interval except the immediate one counts as synchronised, the default interval included.
  return params_.presentationInterval != g::present::IntervalImmediate;
}

HRESULT CGraphics::DrawDebugText(i32, i32, u32, u32, const char16_t*) { return hr::Ok; }

// ---- captures ----

HRESULT CGraphics::TakeCaptureSource(g::Surface** out) {
  // Either way the caller receives a reference of its own and must release it. The AddRef here
  // matches the reference that GetBackBuffer hands out. Callers check device_ first, as the
  // fallback uses it unchecked.
  if (renderTarget_ && renderTarget_->DeviceSurface()) {
    *out = renderTarget_->DeviceSurface();
    (*out)->AddRef();
    return hr::Ok;
  }
  return device_->GetBackBuffer(0, 0, 0, out);
}

HRESULT CGraphics::CaptureBackBuffer(g::Surface* destination, const Rect* part) {
  ScopedOwnerLock lk(LockClass(), lock_);
  if (!destination) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return hr::InvalidArg;
  }
  // Devices that are not hardware devices or lack this capability go through the surface loader,
  // where `part` has no effect.
  if (caps_.deviceType != g::DeviceType::Hal || !(caps_.devCaps2 & g::caps::Dev2CanStretchRectFromTextures))
    return CaptureBackBufferD3DX(destination);
  if (!device_) return kHrNoDevice;
  g::SurfaceDesc desc;
  HRESULT h = destination->GetDesc(&desc);
  if (Failed(h)) {
    LogHResultError(LW_HERE, h);
    return h;
  }
  // The copies below are made without conversion, so the destination must have the back buffer's
  // own format.
  if (desc.format != params_.backBufferFormat) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return g::gerr::BadFormat;
  }
  g::Surface* src = nullptr;
  h = TakeCaptureSource(&src);
  if (Failed(h)) {
    LogHResultError(LW_HERE, h);
    return h;
  }
  Rect r{0, 0, static_cast<i32>(windowedWidth_), static_cast<i32>(windowedHeight_)};
  if (part) {
    // Clips the request to the screen. On 1280 by 720 a part of (-10, 20, 2000, 100) becomes (0,
    // 20, 1280, 100).
    r = Rect{std::max(r.left, part->left), std::max(r.top, part->top), std::min(r.right, part->right),
             std::min(r.bottom, part->bottom)};
    if (r.left >= r.right || r.top >= r.bottom) {
      // This early return has to give back the reference taken above, just as the normal path
      // does.
      src->Release();
      return hr::Ok;  // nothing of the screen to copy
    }
  }
  // A surface outside video memory cannot be the target of a stretch copy;
  // it takes the plain copy, as the capture for a save's thumbnail needs.
  if (desc.pool != g::pool::Default) {
    h = g::LoadSurfaceFromSurface(destination, &r, src, &r, g::filter::None, 0);
  } else {
    h = device_->StretchRect(src, &r, destination, &r, g::filter::None);
  }
  src->Release();
  if (Failed(h)) LogHResultError(LW_HERE, h);
  return h;
}

HRESULT CGraphics::CaptureBackBufferD3DX(g::Surface* destination) {
  ScopedOwnerLock lk(LockClass(), lock_);
  if (!IsOwnerThread()) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return kHrWrongThread;
  }
  if (!device_) return kHrNoDevice;
  if (!destination) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return hr::InvalidArg;
  }
  g::Surface* src = nullptr;
  HRESULT h = TakeCaptureSource(&src);
  if (Failed(h)) {
    LogHResultError(LW_HERE, h);
    return h;
  }
  // Null rectangles mean the whole of each surface. This path does not compare formats beforehand.
  h = g::LoadSurfaceFromSurface(destination, nullptr, src, nullptr, 1, 0);
  src->Release();
  if (Failed(h)) LogHResultError(LW_HERE, h);
  return h;
}

D3DFORMAT CGraphics::ResolveTextureFormat(D3DFORMAT f) {
  if (f == 0) return textureFormat_;
  if (f == kFormatBackBuffer) return params_.backBufferFormat;
  return f;
}

// Zero means the back-buffer format here, whereas ResolveTextureFormat turns it into the start-up
// texture format.
D3DFORMAT CGraphics::ResolveSurfaceFormat(D3DFORMAT f) {
  if (f == 0 || f == kFormatBackBuffer) return params_.backBufferFormat;
  return f;
}

// ---- reset list ----

CVideoMemRes::~CVideoMemRes() { DetachFromOwner(); }

// Clearing owner_ makes a second call do nothing, so the destructor may run after an explicit
// detach.
void CVideoMemRes::DetachFromOwner() {
  if (owner_) {
    owner_->UnregisterVideoMemRes(this);
    owner_ = nullptr;
  }
}

HRESULT CGraphics::RegisterVideoMemRes(CVideoMemRes* res) {
  ScopedOwnerLock lk(LockClass(), lock_);
  if (!res) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return hr::InvalidArg;
  }
  // A resource belongs to one graphics object and appears once in its list. One that still names
  // this owner but was taken out by RemoveFromResetList may be registered again.
  if ((res->owner_ && res->owner_ != this) || IsRegisteredVideoMemRes(res)) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return hr::Fail;
  }
  // The list's comparator answers false for every pair, so the key does not rank one resource
  // before another.
  resetList_.Insert(res, &res);
  res->owner_ = this;
  return hr::Ok;
}

// Leaves owner_ alone; DetachFromOwner clears it after this call.
HRESULT CGraphics::UnregisterVideoMemRes(CVideoMemRes* res) {
  ScopedOwnerLock lk(LockClass(), lock_);
  for (auto* n = resetList_.First(); n != resetList_.End(); n = n->Next())
    if (n->Value() == res) {
      resetList_.Remove(n);
      // Returning at once avoids stepping on from a node that has just been removed.
      return hr::Ok;
    }
  TraceLog(LW_HERE, kTraceError, u"error");
  return hr::Fail;
}

bool CGraphics::IsRegisteredVideoMemRes(CVideoMemRes* res) {
  ScopedOwnerLock lk(LockClass(), lock_);
  for (auto* n = resetList_.First(); n != resetList_.End(); n = n->Next())
    if (n->Value() == res) return true;
  return false;
}

// Same search as UnregisterVideoMemRes, but a resource that is not in the list is no error.
void CGraphics::RemoveFromResetList(CVideoMemRes* res) {
  ScopedOwnerLock lk(LockClass(), lock_);
  for (auto* n = resetList_.First(); n != resetList_.End(); n = n->Next())
    if (n->Value() == res) {
      resetList_.Remove(n);
      return;
    }
}

void CGraphics::ClearResetList() {
  ScopedOwnerLock lk(LockClass(), lock_);
  resetList_.Clear();
}

void CGraphics::SetEvictPending(bool pending) {
  ScopedOwnerLock lk(LockClass(), lock_);
  if (!IsOwnerThread()) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return;
  }
  if (pending) {
    stateFlags_ |= kEvictPending;
  } else {
    stateFlags_ &= ~kEvictPending;
  }
}

// ---- projection helpers ----

namespace {
// Maps projected x and y from -1..1 to pixels with y pointing down. At 1280 by 720 the corner (-1,
// 1) lands on (0, 0) and (1, -1) on (1280, 720); depth passes through unchanged.
xm::Matrix4 ViewportMatrix(float width, float height) {
  xm::Matrix4 v;
  v.m[0][0] = width / 2;
  v.m[1][1] = -height / 2;
  v.m[2][2] = 1;
  v.m[3][0] = width / 2;
  v.m[3][1] = height / 2;
  v.m[3][3] = 1;
  return v;
}
}  // namespace

// Does the mapping of ViewportMatrix as a shift and a scale fixed to 1280 by 720: x = -1 becomes
// 0, then 0 * 640 = 0, and x = 1 becomes 2, then 1280. The zero z scale flattens depth, so the
// result cannot be inverted.
xm::Matrix4* ScreenTransformMatrix(xm::Matrix4* out, const xm::Matrix4& a, const xm::Matrix4& b) {
  *out = xm::Multiply(xm::Multiply(xm::Multiply(a, b), xm::Translation(1, -1, 0)), xm::Scaling(640, -360, 0));
  return out;
}

xm::Vec3* ProjectToScreen(xm::Vec3* out, bool* inFront, const xm::Vec3& p, float width, float height,
                          const xm::Matrix4& view, const xm::Matrix4& projection) {
  const xm::Matrix4 m = xm::Multiply(xm::Multiply(view, projection), ViewportMatrix(width, height));
  const xm::Vec4 h = xm::Transform({p.x, p.y, p.z, 1.0f}, m);
  *out = {h.x / h.w, h.y / h.w, h.z / h.w};
  // The sign of w must be tested separately, because the division above also yields plausible
  // screen coordinates for a point behind the eye.
  if (inFront) *inFront = h.w >= 0;
  return out;
}

xm::Matrix4* ScreenUnprojectMatrix(xm::Matrix4* out, float width, float height, const xm::Matrix4& view,
                                   const xm::Matrix4& projection) {
  xm::Matrix4 iv, ip, ivp;
  xm::Inverse(&iv, ViewportMatrix(width, height));
  xm::Inverse(&ip, projection);
  xm::Inverse(&ivp, view);
  *out = xm::Multiply(xm::Multiply(iv, ip), ivp);
  // Placeholder
  return out;
}

xm::Vec3* ScreenToWorld(xm::Vec3* out, float x, float y, float z, float width, float height, const xm::Matrix4& view,
                        const xm::Matrix4& projection) {
  xm::Matrix4 m;
  ScreenUnprojectMatrix(&m, width, height, view, projection);
  *out = xm::TransformCoord(xm::Vec3{x, y, z}, m);
  return out;
}

HRESULT ScreenPointToRay(xm::Vec3* origin, xm::Vec3* direction, float x, float y, float width, float height,
                         const xm::Matrix4& view, const xm::Matrix4& projection) {
  if (!origin || !direction) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return hr::InvalidArg;
  }
  xm::Vec3 o, f;
  ScreenToWorld(&o, x, y, 0, width, height, view, projection);
  ScreenToWorld(&f, x, y, 1, width, height, view, projection);
  *origin = o;
  *direction = xm::Normalize(xm::Subtract(f, o));
  return hr::Ok;
}
