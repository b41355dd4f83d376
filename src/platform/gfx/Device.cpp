// The device: creation, present parameters, the state store, resources and
// the simulated device loss.
#include "platform/gfx/Device.h"

#include "platform/gfx/DrawCache.h"
#include "platform/gfx/FrameRecord.h"
#include "platform/gfx/StateSupport.h"

#include <algorithm>
#include <cstring>

namespace plat::gfx {
namespace {

// Only these four formats can back a window. fmt::Unknown is not among them, so a fullscreen
// caller who leaves the format open is refused by ApplyPresentParams.
bool IsBackBufferFormat(Format f) {
  return f == fmt::X8R8G8B8 || f == fmt::A8R8G8B8 || f == fmt::R5G6B5 || f == fmt::X1R5G5B5;
}

// The product is taken in 64 bits, so large sides cannot wrap. A 256 x 256 level at 4 bytes a
// pixel gives 262144; a format DescribeFormat does not know gives 0.
u64 LevelBytes(u32 w, u32 h, Format f) {
  FormatInfo fi;
  if (!DescribeFormat(f, &fi)) return 0;
  return static_cast<u64>(w) * h * fi.bytes;
}

const char* KindName(ObjectKind k) {
  switch (k) {
    case ObjectKind::Surface: return "surface";
    case ObjectKind::Texture: return "texture";
    case ObjectKind::StateBlock: return "state block";
    case ObjectKind::VertexBuffer: return "vertex buffer";
    case ObjectKind::RenderTarget: return "render target";
    case ObjectKind::DepthStencil: return "depth-stencil surface";
    case ObjectKind::Effect: return "effect";
  }
  return "object";
}

}  // namespace

// The constructor only stores what it is given. There is no back buffer until Initialise has
// succeeded.
Device::Device(System* system, const SoftOptions& options)
    : system_(system), options_(options), budget_(options.textureMemoryBudget) {
  system_->AddRef();
}

Device::~Device() {
  // Flushed before any binding is dropped, so recorded commands still find the targets and
  // textures they were recorded with.
  if (Records()) FlushRecordSlow();
  record_.reset();
  // Bindings first: they hold references to resources that hold this device.
  for (auto& t : state_.textures) t.Reset();
  renderTarget_.Reset();
  depthStencil_.Reset();
  // A caller may still hold these two through GetBackBuffer or GetDepthStencilSurface, so they can
  // outlive the device. They are not in the registry, and the loop below would not reach them.
  if (backBuffer_) backBuffer_->Orphan();
  if (autoDepth_) autoDepth_->Orphan();
  backBuffer_.Reset();
  autoDepth_.Reset();
  {
    std::lock_guard<std::mutex> g(registryLock_);
    // The registry holds plain pointers without references. Orphan runs under registryLock_, which
    // is not recursive, so it must not call back into Unregister.
    for (Resource* r : registry_) r->Orphan();
    registry_.clear();
  }
  system_->Release();
}

// The presenter has to exist before ApplyPresentParams, which calls its OnReset. Without a
// presenter factory in the options the device still works, and Present then only counts.
HRESULT Device::Initialise(u32 adapter, DeviceType type, WindowRef focus, u32 behaviour, PresentParams* params) {
  adapter_ = adapter;
  type_ = type;
  focus_ = focus;
  behaviour_ = behaviour;
  softwareVp_ = (behaviour & createflag::SoftwareVertexProcessing) != 0;
  if (options_.presenter) {
    presenter_ = options_.presenter(params->deviceWindow ? params->deviceWindow : focus);
    // A device that could never show a frame is not made: the window would stay black.
    if (!presenter_) return hr::Fail;
  }
  return ApplyPresentParams(params);
}

// Shared by Initialise and Reset. It works on a copy and assigns the members only after the
// checks, so a refused call leaves the caller's params and the current buffers as they were. On
// success the caller gets the filled-in values back.
HRESULT Device::ApplyPresentParams(PresentParams* params) {
  PresentParams p = *params;
  // A windowed device takes a missing size from the desktop: 0 x 0 on a 1024 x 768 desktop becomes
  // 1024 x 768. In fullscreen a zero stays zero and is refused below.
  if (p.backBufferWidth == 0) p.backBufferWidth = p.windowed ? options_.desktopWidth : 0;
  if (p.backBufferHeight == 0) p.backBufferHeight = p.windowed ? options_.desktopHeight : 0;
  if (p.backBufferFormat == fmt::Unknown && p.windowed) p.backBufferFormat = options_.desktopFormat;
  if (!IsBackBufferFormat(p.backBufferFormat) || p.backBufferWidth == 0 || p.backBufferHeight == 0 ||
      p.backBufferWidth > kMaxSurfaceSide || p.backBufferHeight > kMaxSurfaceSide)
    return gerr::InvalidCall;
  if (p.enableAutoDepthStencil && p.autoDepthStencilFormat != fmt::D16) return gerr::InvalidCall;
  // The count is only reported back. One back buffer is made whatever it says, and GetBackBuffer
  // accepts index 0 alone.
  if (p.backBufferCount == 0) p.backBufferCount = 1;

  // Neither this surface nor the depth buffer below is registered, so they do not use up the
  // texture budget, and LiveDefaultPoolObjectsNames has to check them separately.
  Ref<Surface> bb = Ref<Surface>::Adopt(new Surface(this, ObjectKind::RenderTarget, pool::Default, false));
  if (!bb->own_.Allocate(p.backBufferWidth, p.backBufferHeight, p.backBufferFormat)) return gerr::OutOfVideoMemory;
  bb->desc_ = SurfaceDesc{p.backBufferFormat, ResourceType::Surface, usage::RenderTarget, pool::Default, 0, 0,
                          p.backBufferWidth, p.backBufferHeight};
  bb->lockable_ = (p.flags & present::FlagLockableBackBuffer) != 0;
  Ref<Surface> depth;
  if (p.enableAutoDepthStencil) {
    depth = Ref<Surface>::Adopt(new Surface(this, ObjectKind::DepthStencil, pool::Default, false));
    depth->own_.Allocate(p.backBufferWidth, p.backBufferHeight, fmt::D16);
    depth->desc_ = SurfaceDesc{fmt::D16, ResourceType::Surface, usage::DepthStencil, pool::Default, 0, 0,
                               p.backBufferWidth, p.backBufferHeight};
    depth->lockable_ = false;
  }
  // From here each of the two surfaces has two references of the device, one as owner and one as
  // binding. LiveDefaultPoolObjectsNames counts on exactly that.
  backBuffer_ = bb;
  autoDepth_ = depth;
  renderTarget_ = bb;
  depthStencil_ = depth;
  // This is a bare pointer to a depth surface that may be freed by now. A new surface could get
  // the same address and be taken for one already cleared.
  depthUniform_ = nullptr;
  *params = p;
  params_ = p;
  // Must follow the assignments above: ResetStates reads autoDepth_ for ZEnable and params_ for
  // the viewport.
  ResetStates();
  // The new back buffer has its own version count, which could match the old one by chance. Left
  // valid, the old record could make Present skip the first new picture.
  presented_.valid = taken_.valid = false;
  if (presenter_) presenter_->OnReset(params_);
  return hr::Ok;
}

// The initial states of a new or reset device.
void Device::ResetStates() {
  // Built apart and moved over state_ at the end, so whatever is not set here falls back to the
  // defaults of DeviceState and old texture bindings are dropped.
  DeviceState s;
  auto rs = [&](RS k, u32 v) { s.rs[static_cast<size_t>(k)] = v; };
  // Depth testing starts on only when the device made its own depth buffer.
  rs(RS::ZEnable, autoDepth_ ? zb::True : zb::False);
  rs(RS::FillMode, 3);
  rs(RS::ShadeMode, shade::Gouraud);
  rs(RS::ZWriteEnable, 1);
  rs(RS::AlphaTestEnable, 0);
  rs(RS::SrcBlend, blend::One);
  rs(RS::DestBlend, blend::Zero);
  rs(RS::CullMode, cull::Ccw);
  rs(RS::ZFunc, cmp::LessEqual);
  rs(RS::AlphaRef, 0);
  rs(RS::AlphaFunc, cmp::Always);
  rs(RS::DitherEnable, 0);
  rs(RS::AlphaBlendEnable, 0);
  rs(RS::FogEnable, 0);
  rs(RS::SpecularEnable, 0);
  rs(RS::Lighting, 1);
  rs(RS::Clipping, 1);
  rs(RS::ColorVertex, 1);
  rs(RS::Ambient, 0);
  rs(RS::MultisampleAntialias, 1);
  rs(RS::BlendOp, blendop::Add);
  rs(RS::Wrap0, 0);
  rs(RS::TextureFactor, 0xFFFFFFFFu);
  rs(RS::SeparateAlphaBlendEnable, 0);
  rs(RS::ScissorTestEnable, 0);
  // One bit for each of the four colour channels, so all are written.
  rs(RS::ColorWriteEnable, 0xF);
  for (u32 i = 0; i < kMaxStages; ++i) {
    auto tss = [&](TSS k, u32 v) { s.tss[i][static_cast<size_t>(k)] = v; };
    // Only stage 0 works at first. A disabled colour operation ends the chain of stages, so stage
    // 1 and those above have no effect until they are set.
    tss(TSS::ColorOp, i == 0 ? top::Modulate : top::Disable);
    tss(TSS::ColorArg1, ta::Texture);
    tss(TSS::ColorArg2, ta::Current);
    tss(TSS::AlphaOp, i == 0 ? top::SelectArg1 : top::Disable);
    tss(TSS::AlphaArg1, ta::Texture);
    tss(TSS::AlphaArg2, ta::Current);
    // Each stage starts with the texture coordinate set of its own number.
    tss(TSS::TexCoordIndex, i);
    tss(TSS::TextureTransformFlags, 0);
    auto ss = [&](SS k, u32 v) { s.ss[i][static_cast<size_t>(k)] = v; };
    ss(SS::AddressU, address::Wrap);
    ss(SS::AddressV, address::Wrap);
    ss(SS::AddressW, address::Wrap);
    ss(SS::BorderColor, 0);
    ss(SS::MagFilter, filter::Point);
    ss(SS::MinFilter, filter::Point);
    ss(SS::MipFilter, filter::None);
    ss(SS::MipMapLodBias, 0);
    ss(SS::MaxMipLevel, 0);
    ss(SS::MaxAnisotropy, 1);
  }
  for (auto& m : s.transforms) m = xmath::Matrix4::Identity();
  s.viewport = Viewport{0, 0, params_.backBufferWidth, params_.backBufferHeight, 0.0f, 1.0f};
  state_ = std::move(s);
  StateChanged();
}

// ---- registry ----

void Device::Register(Resource* r, u64 bytes) {
  std::lock_guard<std::mutex> g(registryLock_);
  // Kept on the resource so that Unregister takes off exactly what was added here. Only the
  // default pool counts against the budget; the other pools record their size and no more.
  r->bytes_ = bytes;
  registry_.push_back(r);
  if (r->GetPool() == pool::Default) usedBytes_ += bytes;
}

// A resource that is not in the registry is ignored, so usedBytes_ is never lowered for bytes that
// Register did not add.
void Device::Unregister(Resource* r) {
  std::lock_guard<std::mutex> g(registryLock_);
  auto it = std::find(registry_.begin(), registry_.end(), r);
  if (it == registry_.end()) return;
  registry_.erase(it);
  // The minimum keeps the unsigned counter from wrapping below zero.
  if (r->GetPool() == pool::Default) usedBytes_ -= std::min(usedBytes_, r->bytes_);
}

// Forced failures come first and are used up one per call, then the budget is tested. With a
// budget of 1000 and 900 in use, 100 bytes pass and 101 fail. Nothing is reserved here: the bytes
// are added by Register once the object exists.
bool Device::CheckCreate(u64 bytes, HRESULT* failure) {
  if (failCreates_ > 0) {
    --failCreates_;
    *failure = failCreateCode_;
    return false;
  }
  std::lock_guard<std::mutex> g(registryLock_);
  if (usedBytes_ + bytes > budget_) {
    *failure = gerr::OutOfVideoMemory;
    return false;
  }
  return true;
}

u32 Device::GetAvailableTextureMem() {
  std::lock_guard<std::mutex> g(registryLock_);
  // SetTextureMemoryBudget can put the budget below what is in use, and the plain unsigned
  // difference would then be huge.
  const u64 left = budget_ > usedBytes_ ? budget_ - usedBytes_ : 0;
  // Budgets are 64-bit but the answer is 32-bit, so it is capped just under 4 GB instead of losing
  // its high bits.
  return static_cast<u32>(std::min<u64>(left, 0xFFF00000u));
}

// ---- lifetime ----

HRESULT Device::TestCooperativeLevel() {
  // Counts the polls of a lost device. With autoAllowAfter_ at 2, two calls answer DeviceLost and
  // the third answers DeviceNotReset. A negative value turns this off, and only AllowReset then
  // moves the device on.
  if (loss_ == LossState::Lost && autoAllowAfter_ >= 0) {
    if (autoAllowAfter_ == 0) {
      loss_ = LossState::NotReset;
    } else {
      --autoAllowAfter_;
    }
  }
  switch (loss_) {
    case LossState::Operational: return hr::Ok;
    case LossState::Lost: return gerr::DeviceLost;
    case LossState::NotReset: return gerr::DeviceNotReset;
  }
  return hr::Ok;
}

// A device that is still Lost cannot be reset; one that is NotReset or Operational can. loss_ goes
// back to Operational only at the very end, so a failed reset can be tried again.
HRESULT Device::Reset(PresentParams* params) {
  if (!params) return gerr::InvalidCall;
  FlushFrameRecord();
  if (loss_ == LossState::Lost) return gerr::DeviceLost;
  if (failResets_ > 0) {
    --failResets_;
    return failResetCode_;
  }
  // Everything of the default pool must be gone: bindings made by the device
  // itself do not count.
  for (auto& t : state_.textures) t.Reset();
  // The texture bindings are gone even if the reset is refused below, so states resolved from them
  // must not be used again.
  StateChanged();
  // A single object left in the default pool stops the reset. This comes before the targets are
  // let go, so after such a refusal the old ones are still bound.
  if (!LiveDefaultPoolObjectsNames().empty()) return gerr::InvalidCall;
  inScene_ = false;
  // ApplyPresentParams binds the new buffers. If it fails, no target is bound and GetRenderTarget
  // answers NotAvailable.
  renderTarget_.Reset();
  depthStencil_.Reset();
  const HRESULT h = ApplyPresentParams(params);
  if (Failed(h)) return h;
  loss_ = LossState::Operational;
  return hr::Ok;
}

// The rectangles and the window override are ignored; the back buffer is shown as a whole. A
// device waiting for its reset also gets DeviceLost here, and TestCooperativeLevel tells the two
// cases apart.
HRESULT Device::Present(const Rect*, const Rect*, WindowRef, const void*) {
  FlushFrameRecord();
  if (loss_ != LossState::Operational) return gerr::DeviceLost;
  if (inScene_) return gerr::InvalidCall;
  if (failPresents_ > 0) {
    --failPresents_;
    return failPresentCode_;
  }
  // Counts each accepted call, even when no presenter exists or the picture has not changed. The
  // shown counter below rises only when the presenter has succeeded.
  ++stats_.presents;
  if (!presenter_) return hr::Ok;
  // The window still shows this very picture: nothing to do.
  const u64 version = backBuffer_->Version();
  if (presented_.valid && version == presented_.version) return hr::Ok;
  // Drawn again only in one place since the picture shown: the window is
  // told where.
  const bool part = presented_.ChangedOnlyIn(version);
  const HRESULT h = part ? presenter_->PresentChanged(backBuffer_->Pixels(), params_, presented_.changedArea)
                         : presenter_->Present(backBuffer_->Pixels(), params_);
  presented_.Keep(Succeeded(h), version);
  if (Succeeded(h)) {
    ++stats_.shown;
    if (part) ++stats_.shownChanged;
  }
  return h;
}

HRESULT Device::BeginScene() {
  if (loss_ != LossState::Operational) return gerr::DeviceLost;
  // Scenes do not nest.
  if (inScene_) return gerr::InvalidCall;
  inScene_ = true;
  ++stats_.scenes;
  return hr::Ok;
}

// LoseDevice clears inScene_, so an EndScene that follows a loss is refused as unpaired.
HRESULT Device::EndScene() {
  if (!inScene_) return gerr::InvalidCall;
  inScene_ = false;
  return hr::Ok;
}

// Right and bottom are cut to the bound target; left and top stay as set, being unsigned in the
// viewport. With x 600 and width 200 on a target 640 wide, the right edge is 640.
Rect Device::ViewportInTarget() const {
  const Viewport& v = state_.viewport;
  Rect r{static_cast<i32>(v.x), static_cast<i32>(v.y), static_cast<i32>(v.x + v.width), static_cast<i32>(v.y + v.height)};
  if (renderTarget_) {
    r.right = std::min<i32>(r.right, static_cast<i32>(renderTarget_->desc_.width));
    r.bottom = std::min<i32>(r.bottom, static_cast<i32>(renderTarget_->desc_.height));
  }
  return r;
}

Rect Device::ViewportRect() const {
  Rect r = ViewportInTarget();
  // A kept frame drawn again where it changed stays there.
  if (record_ && record_->clipOn) {
    const Rect& c = record_->clip;
    r = Rect{std::max(r.left, c.left), std::max(r.top, c.top), std::min(r.right, c.right), std::min(r.bottom, c.bottom)};
    // Without an overlap the rectangle becomes empty instead of negative. A viewport from 0 to 100
    // and a clip from 200 to 300 give left 200 and right 100, and right is then raised to 200.
    if (r.right < r.left) r.right = r.left;
    if (r.bottom < r.top) r.bottom = r.top;
  }
  return r;
}

// The arguments are checked before the loss, so a bad call fails either way, while a good call on
// a lost device answers Ok and draws nothing.
HRESULT Device::ClearNow(u32 count, const Rect* rects, u32 flags, Argb color, float z) {
  if (count > 0 && !rects) return gerr::InvalidCall;
  // Asking for depth without a depth surface refuses the whole call, so the colour target is not
  // cleared either.
  if ((flags & clearflag::ZBuffer) && !depthStencil_) return gerr::InvalidCall;
  if (loss_ != LossState::Operational) return hr::Ok;
  ++stats_.clears;
  const Rect vp = ViewportRect();
  const float zc = std::clamp(z, 0.0f, 1.0f);
  // Depth is stored in 16 bits, rounded to nearest: 0.5 becomes 32768 and 1.0 becomes 65535. The
  // clamp above keeps the result within range of the cast.
  const u16 z16 = static_cast<u16>(zc * 65535.0f + 0.5f);
  auto clearOne = [&](Rect r) {
    r.left = std::max(r.left, vp.left);
    r.top = std::max(r.top, vp.top);
    r.right = std::min(r.right, vp.right);
    r.bottom = std::min(r.bottom, vp.bottom);
    // A rectangle outside the viewport, or one with its edges swapped, is skipped without an
    // error.
    if (r.left >= r.right || r.top >= r.bottom) return;
    if ((flags & clearflag::Target) && renderTarget_) renderTarget_->WritePixels().FillRect(r, color);
    if ((flags & clearflag::ZBuffer) && depthStencil_) {
      Surface* ds = depthStencil_.Get();
      Rect d = r;
      // The depth surface may be smaller than the colour target, so its part is cut again. The
      // colour has already been filled by then.
      d.right = std::min<i32>(d.right, static_cast<i32>(ds->desc_.width));
      d.bottom = std::min<i32>(d.bottom, static_cast<i32>(ds->desc_.height));
      if (d.left >= d.right || d.top >= d.bottom) return;
      // A surface locked now may be being written through its lock.
      if (depthUniform_ == ds && depthUniformValue_ == z16 && depthUniformVersion_ == ds->Version() &&
          !ds->IsLocked())
        return;
      ds->WritePixels().FillDepth(d, z16);
      const bool whole = d.left == 0 && d.top == 0 && d.right == static_cast<i32>(ds->Pixels().Width()) &&
                         d.bottom == static_cast<i32>(ds->Pixels().Height());
      // A fill of the whole surface is remembered with its value and version. Clearing to 1.0
      // again, with no depth written in between, then returns early above without touching the
      // pixels.
      if (whole) {
        depthUniform_ = ds;
        depthUniformValue_ = z16;
        // Read after the fill, because the fill itself may raise the version and the next clear
        // would then never match.
        depthUniformVersion_ = ds->Version();
      } else if (depthUniform_ == ds) {
        // The surface now holds more than one value, so the remembered one no longer speaks for
        // all of it.
        depthUniform_ = nullptr;
      }
    }
  };
  if (count == 0) {
    clearOne(vp);
  } else {
    for (u32 i = 0; i < count; ++i) clearOne(rects[i]);
  }
  return hr::Ok;
}

// The caller gets a reference of its own and has to release it.
HRESULT Device::GetDirect3D(System** out) {
  if (!out) return gerr::InvalidCall;
  system_->AddRef();
  *out = system_;
  return hr::Ok;
}

HRESULT Device::GetDeviceCaps(Caps* out) {
  if (!out) return gerr::InvalidCall;
  return system_->GetDeviceCaps(adapter_, type_, out);
}

// Dialogs need a lockable back buffer, a choice made in the present parameters. Turning the mode
// off is always accepted.
HRESULT Device::SetDialogBoxMode(bool enable) {
  if (enable && !(params_.flags & present::FlagLockableBackBuffer)) return gerr::InvalidCall;
  return hr::Ok;
}

// ---- resources ----

HRESULT Device::CreateTexture(u32 width, u32 height, u32 levels, u32 usageFlags, Format format, Pool p,
                              Texture** out) {
  if (!out) return gerr::InvalidCall;
  *out = nullptr;
  if (!IsColorFormat(format) || width == 0 || height == 0 || width > kMaxSurfaceSide || height > kMaxSurfaceSide)
    return gerr::InvalidCall;
  if ((usageFlags & usage::RenderTarget) && p != pool::Default) return gerr::InvalidCall;
  if (p != pool::Default && p != pool::SystemMem && p != pool::Managed && p != pool::Scratch) return gerr::InvalidCall;
  u32 full = 1;
  // Counts the levels down to 1 x 1, with the shorter side staying at 1 once it gets there. A 256
  // x 64 texture has 9.
  for (u32 w = width, h = height; w > 1 || h > 1; w = std::max(1u, w / 2), h = std::max(1u, h / 2)) ++full;
  // Zero asks for the full chain, and a count beyond it is cut down without an error.
  u32 n = levels == 0 ? full : std::min(levels, full);
  if (usageFlags & usage::AutoGenMipMap) {
    if (p == pool::SystemMem) return gerr::InvalidCall;
    // Generated mipmaps always get the full chain, whatever number of levels was asked for.
    n = full;
  }
  u64 bytes = 0;
  // Walks the same sizes as the allocation below. A 4 x 4 texture at 4 bytes a pixel needs 64 + 16
  // + 4 = 84 bytes.
  for (u32 i = 0, w = width, h = height; i < n; ++i, w = std::max(1u, w / 2), h = std::max(1u, h / 2))
    bytes += LevelBytes(w, h, format);
  HRESULT failure = hr::Ok;
  if (p == pool::Default && !CheckCreate(bytes, &failure)) return failure;
  // Other pools do not use the budget but must still see forced failures. The test of failCreates_
  // matters: with the budget lowered below what is in use, CheckCreate would refuse even 0 bytes.
  if (p != pool::Default && failCreates_ > 0 && !CheckCreate(0, &failure)) return failure;
  Ref<Texture> t = Ref<Texture>::Adopt(new Texture(this, p));
  t->usage_ = usageFlags;
  for (u32 i = 0, w = width, h = height; i < n; ++i, w = std::max(1u, w / 2), h = std::max(1u, h / 2)) {
    // The levels belong to the texture and are not registered themselves; the texture is
    // registered once with the bytes of the whole chain.
    auto s = std::unique_ptr<Surface>(new Surface(this, ObjectKind::Surface, p, false));
    if (!s->own_.Allocate(w, h, format)) return hr::OutOfMemory;
    s->desc_ = SurfaceDesc{format, ResourceType::Surface, usageFlags & usage::RenderTarget, p, 0, 0, w, h};
    // Textures of the default pool cannot be locked.
    s->lockable_ = p != pool::Default;
    s->container_ = t.Get();
    s->level_ = i;
    t->levels_.push_back(std::move(s));
  }
  // A new texture counts as dirty everywhere, so its first upload copies all.
  t->UnionDirty(Rect{0, 0, static_cast<i32>(width), static_cast<i32>(height)});
  // Registered only when every level is there, so an allocation failure above leaves neither an
  // entry nor counted bytes behind.
  Register(t.Get(), bytes);
  *out = t.Detach();
  return hr::Ok;
}

HRESULT Device::CreateOffscreenPlainSurface(u32 width, u32 height, Format format, Pool p, Surface** out) {
  if (!out) return gerr::InvalidCall;
  *out = nullptr;
  if (!IsColorFormat(format) || width == 0 || height == 0 || width > kMaxSurfaceSide || height > kMaxSurfaceSide)
    return gerr::InvalidCall;
  if (p == pool::Managed) return gerr::InvalidCall;
  const u64 bytes = LevelBytes(width, height, format);
  HRESULT failure = hr::Ok;
  // Only the default pool is weighed against the budget. The others pass 0, which still lets a
  // forced failure through, and Register is given the true size in either case.
  if (!CheckCreate(p == pool::Default ? bytes : 0, &failure)) return failure;
  Ref<Surface> s = Ref<Surface>::Adopt(new Surface(this, ObjectKind::Surface, p, true));
  if (!s->own_.Allocate(width, height, format)) return hr::OutOfMemory;
  s->desc_ = SurfaceDesc{format, ResourceType::Surface, 0, p, 0, 0, width, height};
  Register(s.Get(), bytes);
  *out = s.Detach();
  return hr::Ok;
}

HRESULT Device::CreateRenderTarget(u32 width, u32 height, Format format, u32 multisample, u32 quality, bool lockable,
                                   Surface** out) {
  if (!out) return gerr::InvalidCall;
  *out = nullptr;
  if (!IsColorFormat(format) || width == 0 || height == 0 || width > kMaxSurfaceSide || height > kMaxSurfaceSide)
    return gerr::InvalidCall;
  // Sample counts of 0 and of 2 to 16 are accepted, with quality 0 only.
  if (multisample == 1 || multisample > 16 || quality != 0) return gerr::InvalidCall;
  const u64 bytes = LevelBytes(width, height, format);
  HRESULT failure = hr::Ok;
  if (!CheckCreate(bytes, &failure)) return failure;
  Ref<Surface> s = Ref<Surface>::Adopt(new Surface(this, ObjectKind::RenderTarget, pool::Default, true));
  if (!s->own_.Allocate(width, height, format)) return hr::OutOfMemory;
  // Multisampled targets keep one sample per pixel; the resolve is a copy.
  s->desc_ = SurfaceDesc{format, ResourceType::Surface, usage::RenderTarget, pool::Default, multisample, 0, width, height};
  // A multisampled target is never lockable, even when the caller asked for it.
  s->lockable_ = lockable && multisample == 0;
  Register(s.Get(), bytes);
  *out = s.Detach();
  return hr::Ok;
}

HRESULT Device::CreateDepthStencilSurface(u32 width, u32 height, Format format, u32 multisample, u32 quality, bool,
                                          Surface** out) {
  if (!out) return gerr::InvalidCall;
  *out = nullptr;
  if (format != fmt::D16 || width == 0 || height == 0 || width > kMaxSurfaceSide || height > kMaxSurfaceSide)
    return gerr::InvalidCall;
  if (multisample == 1 || multisample > 16 || quality != 0) return gerr::InvalidCall;
  const u64 bytes = LevelBytes(width, height, format);
  HRESULT failure = hr::Ok;
  if (!CheckCreate(bytes, &failure)) return failure;
  Ref<Surface> s = Ref<Surface>::Adopt(new Surface(this, ObjectKind::DepthStencil, pool::Default, true));
  s->own_.Allocate(width, height, format);
  s->desc_ = SurfaceDesc{format, ResourceType::Surface, usage::DepthStencil, pool::Default, multisample, 0, width, height};
  // Depth surfaces are not lockable, whichever way they are created.
  s->lockable_ = false;
  Register(s.Get(), bytes);
  *out = s.Detach();
  return hr::Ok;
}

HRESULT Device::CreateVertexBuffer(u32 bytes, u32, u32 fvfCode, Pool p, VertexBuffer** out) {
  if (!out || bytes == 0) return gerr::InvalidCall;
  *out = nullptr;
  HRESULT failure = hr::Ok;
  if (!CheckCreate(p == pool::Default ? bytes : 0, &failure)) return failure;
  auto* vb = new VertexBuffer(this, p, bytes, fvfCode);
  Register(vb, bytes);
  *out = vb;
  return hr::Ok;
}

HRESULT Device::CreateStateBlock(StateBlockType type, StateBlock** out) {
  if (!out) return gerr::InvalidCall;
  *out = nullptr;
  if (type != StateBlockType::All && type != StateBlockType::PixelState && type != StateBlockType::VertexState)
    return gerr::InvalidCall;
  auto* sb = new StateBlock(this);
  // A copy of the state at this moment; later Set calls on the device do not reach it.
  sb->state_ = state_;
  Register(sb, 0);
  *out = sb;
  return hr::Ok;
}

// ---- targets ----

HRESULT Device::GetBackBuffer(u32 chain, u32 index, u32, Surface** out) {
  if (!out || chain != 0 || index != 0) return gerr::InvalidCall;
  // This reference counts as one from outside: until the caller releases it, Reset answers
  // InvalidCall.
  backBuffer_->AddRef();
  *out = backBuffer_.Get();
  return hr::Ok;
}

HRESULT Device::GetRenderTarget(u32 index, Surface** out) {
  if (!out || index != 0) return gerr::InvalidCall;
  *out = nullptr;
  if (!renderTarget_) return gerr::NotAvailable;
  renderTarget_->AddRef();
  *out = renderTarget_.Get();
  return hr::Ok;
}

HRESULT Device::SetRenderTarget(u32 index, Surface* s) {
  if (index != 0 || !s) return gerr::InvalidCall;
  // Draws recorded so far belong to the old target and must land there before the binding changes.
  FlushFrameRecord();
  if (!(s->desc_.usage & usage::RenderTarget)) return gerr::InvalidCall;
  renderTarget_ = Ref<Surface>::Share(s);
  // A new target gets a full viewport.
  state_.viewport = Viewport{0, 0, s->desc_.width, s->desc_.height, 0.0f, 1.0f};
  StateChanged();
  return hr::Ok;
}

HRESULT Device::GetDepthStencilSurface(Surface** out) {
  if (!out) return gerr::InvalidCall;
  *out = nullptr;
  if (!depthStencil_) return gerr::NotAvailable;
  depthStencil_->AddRef();
  *out = depthStencil_.Get();
  return hr::Ok;
}

// Null is allowed here, unlike for the render target, and unbinds depth. Clears that ask for depth
// are then refused.
HRESULT Device::SetDepthStencilSurface(Surface* s) {
  if (s && s->desc_.format != fmt::D16) return gerr::InvalidCall;
  FlushFrameRecord();
  depthStencil_ = Ref<Surface>::Share(s);
  // ClearNow recognises the surface by its address, and the one let go here may be freed and its
  // address used again.
  depthUniform_ = nullptr;
  StateChanged();
  return hr::Ok;
}

// ---- state ----

template <class NameFn>
void Device::NoticeUndrawn(u32 key, u32 value, NameFn name) {
  // Each state is reported once per value in a row. The values 5, 5, 7, 5 give three notices,
  // because only the last one is kept. The name comes as a function so that its text is built only
  // when a notice goes out.
  auto it = noticed_.find(key);
  if (it != noticed_.end() && it->second == value) return;
  noticed_[key] = value;
  NotifyUndrawnState(name(), value);
}

HRESULT Device::SetRenderState(RS s, u32 v) {
  if (s >= RS::Count) return gerr::InvalidCall;
  // The range check above guards this index. An equal value does not count as a change, so a
  // caller who sets the same state again does not force the states to be resolved anew.
  u32& held = state_.rs[static_cast<size_t>(s)];
  if (held != v) {
    held = v;
    StateChanged();
  }
  // The value is stored even when it is not drawn, so GetRenderState returns what was set.
  if (!IsRenderStateValueDrawn(s, v)) NoticeUndrawn(static_cast<u32>(s), v, [&] { return RenderStateName(s); });
  return hr::Ok;
}

HRESULT Device::GetRenderState(RS s, u32* v) {
  if (s >= RS::Count || !v) return gerr::InvalidCall;
  *v = state_.rs[static_cast<size_t>(s)];
  return hr::Ok;
}

HRESULT Device::SetTextureStageState(u32 stage, TSS s, u32 v) {
  if (stage >= kMaxStages || s >= TSS::Count) return gerr::InvalidCall;
  u32& held = state_.tss[stage][static_cast<size_t>(s)];
  if (held != v) {
    held = v;
    StateChanged();
  }
  // The notice key has 1 above bit 16, the stage in bits 8 to 15 and the state below: stage 2
  // starts at 0x10200. This keeps it apart from render states, which use their bare number, and
  // from samplers, which carry a 2.
  if (!IsStageStateValueDrawn(s, v))
    NoticeUndrawn(1u << 16 | stage << 8 | static_cast<u32>(s), v, [&] { return StageStateName(stage, s); });
  return hr::Ok;
}

HRESULT Device::GetTextureStageState(u32 stage, TSS s, u32* v) {
  if (stage >= kMaxStages || s >= TSS::Count || !v) return gerr::InvalidCall;
  *v = state_.tss[stage][static_cast<size_t>(s)];
  return hr::Ok;
}

HRESULT Device::SetSamplerState(u32 sampler, SS s, u32 v) {
  if (sampler >= kMaxStages || s >= SS::Count) return gerr::InvalidCall;
  u32& held = state_.ss[sampler][static_cast<size_t>(s)];
  if (held != v) {
    held = v;
    StateChanged();
  }
  if (!IsSamplerStateValueDrawn(s, v))
    NoticeUndrawn(2u << 16 | sampler << 8 | static_cast<u32>(s), v, [&] { return SamplerStateName(sampler, s); });
  return hr::Ok;
}

HRESULT Device::GetSamplerState(u32 sampler, SS s, u32* v) {
  if (sampler >= kMaxStages || s >= SS::Count || !v) return gerr::InvalidCall;
  *v = state_.ss[sampler][static_cast<size_t>(s)];
  return hr::Ok;
}

HRESULT Device::SetTexture(u32 stage, Texture* t) {
  if (stage >= kMaxStages) return gerr::InvalidCall;
  // Textures in system memory cannot be drawn from; they only serve as a source for uploads.
  if (t && t->GetPool() == pool::SystemMem) return gerr::InvalidCall;
  // Binding the same texture again leaves textureVersion_ alone, so a draw has nothing to patch.
  if (state_.textures[stage].Get() == t) return hr::Ok;
  state_.textures[stage] = Ref<Texture>::Share(t);
  // Only the texture: a draw patches it into the states it resolved.
  ++textureVersion_;
  return hr::Ok;
}

HRESULT Device::GetTexture(u32 stage, Texture** out) {
  if (stage >= kMaxStages || !out) return gerr::InvalidCall;
  *out = state_.textures[stage].Get();
  // An empty stage gives null and Ok, where the getters for the targets answer NotAvailable. A
  // texture found comes with a reference for the caller.
  if (*out) (*out)->AddRef();
  return hr::Ok;
}

HRESULT Device::SetTransform(TS t, const xmath::Matrix4& m) {
  if (t >= TS::Count) return gerr::InvalidCall;
  state_.transforms[static_cast<size_t>(t)] = m;
  // The matrices are not compared, so setting an equal one still counts as a change.
  StateChanged();
  return hr::Ok;
}

HRESULT Device::GetTransform(TS t, xmath::Matrix4* m) {
  if (t >= TS::Count || !m) return gerr::InvalidCall;
  *m = state_.transforms[static_cast<size_t>(t)];
  return hr::Ok;
}

HRESULT Device::SetViewport(const Viewport& vp) {
  // The sums are taken in 64 bits, so an x near the 32-bit limit cannot wrap round and pass. With
  // no target bound there is nothing to test against, and the viewport is taken as given.
  if (renderTarget_ && (static_cast<u64>(vp.x) + vp.width > renderTarget_->desc_.width ||
                        static_cast<u64>(vp.y) + vp.height > renderTarget_->desc_.height))
    return gerr::InvalidCall;
  state_.viewport = vp;
  StateChanged();
  return hr::Ok;
}

HRESULT Device::GetViewport(Viewport* vp) {
  if (!vp) return gerr::InvalidCall;
  *vp = state_.viewport;
  return hr::Ok;
}

HRESULT Device::SetFVF(u32 fvfCode) {
  if (state_.fvf != fvfCode) StateChanged();
  state_.fvf = fvfCode;
  return hr::Ok;
}

HRESULT Device::GetFVF(u32* fvfCode) {
  if (!fvfCode) return gerr::InvalidCall;
  *fvfCode = state_.fvf;
  return hr::Ok;
}

// Only null can be passed, so there is nothing to store: vertices go through the fixed pipeline.
HRESULT Device::SetVertexShader(std::nullptr_t) { return hr::Ok; }

HRESULT Device::SetSoftwareVertexProcessing(bool on) {
  // Only a device created for mixed processing may switch; the others keep the mode Initialise
  // set.
  if (!(behaviour_ & createflag::MixedVertexProcessing)) return gerr::InvalidCall;
  softwareVp_ = on;
  return hr::Ok;
}

// ---- test hooks ----

std::vector<std::string> Device::LiveDefaultPoolObjectsNames() const {
  // Reset refuses to go on while this list has entries. Reset empties the texture stages first; at
  // other times a default pool texture held only by a stage is listed too.
  std::vector<std::string> names;
  std::lock_guard<std::mutex> g(registryLock_);
  for (Resource* r : registry_) {
    if (r->GetPool() != pool::Default || r->ReleasedForReset()) continue;
    // References held by the device's own bindings do not keep it alive.
    u32 held = 0;
    if (r == renderTarget_.Get()) ++held;
    if (r == depthStencil_.Get()) ++held;
    // A bound render target with one reference is held by the device alone and is left out. With
    // two, someone else has it and it is listed.
    if (r->RefCount() > held) names.push_back(KindName(r->Kind()));
  }
  // The back buffer and the automatic depth buffer: only the device's own
  // references (ownership plus bindings) may remain.
  auto extra = [&](const Ref<Surface>& s, const char* name) {
    if (!s) return;
    // Starts at one for the owning reference. The back buffer bound as target makes two, so a
    // third reference, such as one from GetBackBuffer, gets it listed.
    u32 held = 1;
    if (s.Get() == renderTarget_.Get()) ++held;
    if (s.Get() == depthStencil_.Get()) ++held;
    if (s->RefCount() > held) names.push_back(name);
  };
  extra(backBuffer_, "back buffer reference");
  extra(autoDepth_, "depth buffer reference");
  return names;
}

void Device::Control::LoseDevice() {
  // What a lost device was asked to draw is gone with it.
  if (d_->record_) {
    // Flushed while the device still counts as operational. The record is then emptied and marked
    // flushed, so nothing from before the loss can be replayed after it.
    if (d_->Records()) d_->FlushFrameRecord();
    d_->record_->flushed = true;
    d_->record_->commands.clear();
    d_->record_->states.clear();
    d_->record_->lastValid = false;
  }
  d_->loss_ = LossState::Lost;
  d_->inScene_ = false;
}
// Works only on a lost device; an operational one is not pushed into needing a reset.
void Device::Control::AllowReset() {
  if (d_->loss_ == LossState::Lost) d_->loss_ = LossState::NotReset;
}
// The count stays at 0 once used up, so a later loss is lifted at its first poll unless it is set
// again.
void Device::Control::SetAutoAllowAfterTests(int tests) { d_->autoAllowAfter_ = tests; }
// A forced failure strikes before Reset touches any binding, so the device is left as it was.
void Device::Control::FailNextResets(int count, HRESULT code) {
  d_->failResets_ = count;
  d_->failResetCode_ = code;
}
// Used up by CheckCreate. State blocks and the buffers made by ApplyPresentParams do not pass
// through it and are not affected.
void Device::Control::FailNextCreate(HRESULT code, int count) {
  d_->failCreates_ = count;
  d_->failCreateCode_ = code;
}
// Used up only by a Present that has passed the loss and scene checks; one refused earlier does
// not count.
void Device::Control::FailNextPresent(HRESULT code, int count) {
  d_->failPresents_ = count;
  d_->failPresentCode_ = code;
}
// Resources that already exist stay, even above the new budget; only later creates are refused.
void Device::Control::SetTextureMemoryBudget(u64 bytes) {
  std::lock_guard<std::mutex> g(d_->registryLock_);
  d_->budget_ = bytes;
}
std::vector<std::string> Device::Control::LiveDefaultPoolObjects() const { return d_->LiveDefaultPoolObjectsNames(); }
// A reference to the live counters, so the numbers move on as the device works. Copy them to
// compare two moments.
const FrameStats& Device::Control::Stats() const { return d_->stats_; }
void Device::Control::SetReferenceOnly(bool on) { d_->referenceOnly_ = on; }

// Surfaces may share one pixel block, so blocks are told apart by their start address. The first
// holder found supplies the size and pool, and further ones only raise the holder count. Surfaces
// without a block are left out.
std::vector<Device::Control::PixelBlock> Device::Control::PixelBlocks() const {
  std::vector<PixelBlock> blocks;
  auto add = [&blocks](const Surface* s) {
    if (!s) return;
    const PixelBuffer& p = s->Pixels();
    if (!p.Block()) return;
    for (PixelBlock& b : blocks)
      if (b.start == p.Block()) {
        ++b.holders;
        return;
      }
    blocks.push_back(PixelBlock{p.Block(), p.Bytes(), 1, p.Width(), p.Height(), s->GetPool()});
  };
  // These two are not in the registry, so they are added by hand.
  add(d_->backBuffer_.Get());
  add(d_->autoDepth_.Get());
  std::lock_guard<std::mutex> g(d_->registryLock_);
  for (const Resource* r : d_->registry_) {
    if (r->Kind() == ObjectKind::Texture) {
      const auto* t = static_cast<const Texture*>(r);
      // A texture is registered as one object, so its stored levels are visited here one by one.
      for (u32 i = 0; i < t->StoredLevels(); ++i) add(t->Level(i));
    } else if (r->Kind() == ObjectKind::Surface || r->Kind() == ObjectKind::RenderTarget ||
               r->Kind() == ObjectKind::DepthStencil) {
      add(static_cast<const Surface*>(r));
    }
  }
  return blocks;
}

u64 Device::Control::PixelBytesHeld() const {
  u64 bytes = 0;
  // A shared block counts once: two surfaces on the same 4096 bytes add 4096, not 8192.
  for (const PixelBlock& b : PixelBlocks()) bytes += b.bytes;
  return bytes;
}

}  // namespace plat::gfx
