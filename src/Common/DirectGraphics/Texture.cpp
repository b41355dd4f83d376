// Textures: creation and re-creation, locks with the thread rule of attached
// video textures, fills, and the system/video pairing with its uploads.
#include "Common/DirectGraphics/Texture.h"

#include <algorithm>

#include "Common/DirectGraphics/DeviceInfo.h"
#include "Lib/app/Trace.h"

namespace g = plat::gfx;

// One lock class serves system and video textures alike, because the two kinds take each other's
// lock_ when they are paired, unpaired or checked. It is built on first use.
OwnerLockClass& CTexture::LockClass() {
  static OwnerLockClass cls;
  return cls;
}

CTexture::CTexture() = default;

// Calls the non-virtual ReleaseBase, since the derived parts are gone by now and have done their
// own release. Running it again on an emptied object finds texture_ null.
CTexture::~CTexture() { ReleaseBase(); }

// Drops only the device object. size_, format_, levels_, usage_ and pool_ stay, and OnDeviceReset
// later builds the same texture from them.
void CTexture::ReleaseDeviceTexture() {
  if (texture_) {
    texture_->Release();
    texture_ = nullptr;
  }
}

void CTexture::ReleaseBase() {
  {
    ScopedOwnerLock lk(LockClass(), lock_);
    ReleaseDeviceTexture();
    // A size of 0 marks the object as not created; the lost and reset handlers test it and then do
    // nothing.
    size_ = 0;
    format_ = 0;
    levels_ = usage_ = 0;
    pool_ = 0;
    outstandingLocks_ = 0;
  }
  // Stands outside the block above, so that the lock has been let go before it is deactivated.
  lock_.Deactivate(LockClass());
}

void CTexture::Release() { ReleaseBase(); }

// Makes a square texture and overwrites texture_, so callers must have released the old one. If
// reading the description fails, texture_ stays set; Create and OnDeviceReset both clear it on
// failure.
HRESULT CTexture::CreateDeviceTexture(g::Device* device, u32 size, u32 levels, u32 usage, D3DFORMAT format, g::Pool pool) {
  HRESULT h = device->CreateTexture(size, size, levels, usage, format, pool, &texture_);
  if (Failed(h)) {
    LogHResultError(LW_HERE, h);
    TraceLog(LW_HERE, kTraceError, u"w=%u, h=%u, lv=%u, us=0x%08x, f=%u(%s), p=%u(%s)", size, size, levels, usage,
             format, FormatBitDepthName(format), pool, PoolName(pool));
    return h;
  }
  g::SurfaceDesc desc;
  h = texture_->GetLevelDesc(0, &desc);
  if (Failed(h)) {
    LogHResultError(LW_HERE, h);
    return h;
  }
  // Size and format are taken from what the device made, while levels_ keeps the request, so a
  // request of 0 is repeated as 0 on re-creation.
  size_ = desc.width;
  format_ = desc.format;
  levels_ = levels;
  usage_ = usage;
  pool_ = pool;
  outstandingLocks_ = 0;
  return hr::Ok;
}

HRESULT CTexture::Create(g::Device* device, u32 size, u32 levels, u32 usage, D3DFORMAT format, g::Pool pool) {
  if (!device) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return hr::InvalidArg;
  }
  // This is the virtual Release, so for a derived texture it also ends the pairing and clears the
  // derived fields.
  Release();
  lock_.ActivateHeld(LockClass());
  const HRESULT h = CreateDeviceTexture(device, size, levels, usage, format, pool);
  lock_.Release(LockClass());
  // A failed creation leaves no lock behind: the object is as never created.
  if (Failed(h)) ReleaseBase();
  return h;
}

HRESULT CTexture::GetLevelDesc(g::SurfaceDesc* out) {
  ScopedOwnerLock lk(LockClass(), lock_);
  if (!out) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return hr::InvalidArg;
  }
  if (!texture_) {
    *out = g::SurfaceDesc{};
    return hr::False;
  }
  return texture_->GetLevelDesc(0, out);
}

u32 CTexture::GetMemorySizeOfLevel0() {
  ScopedOwnerLock lk(LockClass(), lock_);
  PixelFormatDesc d;
  if (!texture_ || !PixelFormatMasks(format_, &d)) return 0;
  // Counts level 0 alone: 256 by 256 at 4 bytes is 262144. A texture that is evicted or lost
  // counts 0, because texture_ is null.
  return size_ * size_ * d.bytesPerPixel;
}

HRESULT CTexture::OnDeviceLost(g::Device*) {
  if (size_ == 0) return hr::False;
  if (pool_ == g::pool::Default) ReleaseDeviceTexture();
  return hr::Ok;
}

HRESULT CTexture::OnDeviceReset(g::Device* device) {
  if (size_ == 0) return hr::False;
  // A texture outside the default pool was not released on loss and is kept as it is. A newly made
  // one has no defined contents; CVTexture::Recreate fills it.
  if (texture_) return hr::Ok;
  if (!device) return hr::InvalidArg;
  const HRESULT h = CreateDeviceTexture(device, size_, levels_, usage_, format_, pool_);
  if (Failed(h)) {
    ReleaseDeviceTexture();
    LogHResultError(LW_HERE, h);
  }
  return h;
}

HRESULT CTexture::LockRect(u32 level, const Rect* r, u32 flags, void** bits, i32* pitch) {
  ScopedOwnerLock lk(LockClass(), lock_);
  // A system texture with attached video textures may only be locked on the thread that owns their
  // graphics objects; one without any may be locked by a worker.
  if (!AreAttachedOnOwnerThreads()) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return g::gerr::InvalidCall;
  }
  if (!bits || !pitch) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return hr::InvalidArg;
  }
  if (!texture_ || outstandingLocks_ > 0x10000000u) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return hr::Fail;
  }
  g::LockedRect lr;
  const HRESULT h = texture_->LockRect(level, &lr, r, flags);
  if (Failed(h)) {
    LogHResultError(LW_HERE, h);
    return h;
  }
  *bits = lr.bits;
  *pitch = lr.pitch;
  // The owner lock ends with this call, but the pixels stay locked until UnlockRect. The count
  // carries that fact across calls: while it is above 0, uploads and TakeTexture are refused. It
  // covers all levels together.
  ++outstandingLocks_;
  return hr::Ok;
}

HRESULT CTexture::UnlockRect(u32 level) {
  ScopedOwnerLock lk(LockClass(), lock_);
  if (!texture_) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return hr::Fail;
  }
  const HRESULT h = texture_->UnlockRect(level);
  if (Failed(h)) {
    LogHResultError(LW_HERE, h);
    return h;
  }
  if (outstandingLocks_ > 0) --outstandingLocks_;
  return hr::Ok;
}

HRESULT CTexture::AddDirtyRect(const Rect* r) {
  ScopedOwnerLock lk(LockClass(), lock_);
  if (!texture_) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return hr::Fail;
  }
  const HRESULT h = texture_->AddDirtyRect(r);
  if (Failed(h)) LogHResultError(LW_HERE, h);
  return h;
}

u32 CTexture::GetLevelCount() {
  ScopedOwnerLock lk(LockClass(), lock_);
  if (!texture_) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return 0;
  }
  return texture_->GetLevelCount();
}

// On success the caller owns a reference to the level and must release it. Without a device
// texture, out is left unwritten.
HRESULT CTexture::GetSurfaceLevel(u32 level, g::Surface** out) {
  ScopedOwnerLock lk(LockClass(), lock_);
  if (!texture_) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return g::gerr::Pending;
  }
  const HRESULT h = texture_->GetSurfaceLevel(level, out);
  if (Failed(h)) LogHResultError(LW_HERE, h);
  return h;
}

HRESULT CTexture::Fill(float red, float green, float blue, float alpha) {
  ScopedOwnerLock lk(LockClass(), lock_);
  if (!texture_) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return hr::Fail;
  }
  const HRESULT h = g::FillTexture(texture_, red, green, blue, alpha);
  if (Failed(h)) LogHResultError(LW_HERE, h);
  return h;
}

HRESULT CTexture::Fill(u8 red, u8 green, u8 blue, u8 alpha) {
  return Fill(red / 255.0f, green / 255.0f, blue / 255.0f, alpha / 255.0f);
}

HRESULT CTexture::Fill(u32 argb) {
  // The casts keep one byte each and select the u8 overload, which scales to 0..1: 0x80FF0000
  // fills with red 1.0 and alpha 128 / 255, about 0.5.
  return Fill(static_cast<u8>(argb >> 16), static_cast<u8>(argb >> 8), static_cast<u8>(argb), static_cast<u8>(argb >> 24));
}

HRESULT CTexture::Fill(const ColorF& c) { return Fill(c.r, c.g, c.b, c.a); }

HRESULT CTexture::Fill(COLORREF color, u8 alpha) {
  return Fill(static_cast<u8>(color), static_cast<u8>(color >> 8), static_cast<u8>(color >> 16), alpha);
}

// Gives the alpha as it is stored, not scaled to 255. It goes through LockRect, so the thread rule
// applies, and a refused lock also reads as 0.
u16 CTexture::GetAlphaAt(u32 x, u32 y) {
  PixelFormatDesc d;
  if (!PixelFormatMasks(format_, &d) || d.bytesPerPixel == 0) return 0;
  // Outside level 0 there is no pixel to read: 0.
  if (x >= size_ || y >= size_) return 0;
  void* bits = nullptr;
  i32 pitch = 0;
  if (Failed(LockRect(0, nullptr, g::lockflag::ReadOnly, &bits, &pitch))) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return 0;
  }
  const u8* p = static_cast<const u8*>(bits) + static_cast<size_t>(y) * static_cast<size_t>(pitch) + x * d.bytesPerPixel;
  u16 a = 0;
  if (d.bytesPerPixel == 2) {
    const u8 high = p[1];
    if (format_ == g::fmt::R5G6B5 || format_ == g::fmt::X1R5G5B5) {
      a = 0;
    } else if (format_ == g::fmt::A4R4G4B4) {
      // Alpha is the upper half of the high byte: pixel 0x8123 gives 0x81 & 0xF0 = 0x80, and full
      // alpha gives 240, not 255.
      a = high & 0xF0;
    } else {
      a = high;
    }
  } else if (d.bytesPerPixel == 4) {
    a = p[3];
  }
  if (Failed(UnlockRect(0))) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return 0;
  }
  return a;
}

HRESULT CTexture::CreateSystemTexture(CSTexture* texture, CGraphics* graphics, u32 size, D3DFORMAT format) {
  if (!graphics || !texture) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return hr::InvalidArg;
  }
  // The format goes through the same ResolveTextureFormat as in CVTexture::Create, so that a pair
  // made from one requested format passes the equality test in AttachSystemTexture.
  const HRESULT h =
      texture->Create(graphics->GetDevice(), size, 1, 0, graphics->ResolveTextureFormat(format), g::pool::SystemMem);
  if (Failed(h)) LogHResultError(LW_HERE, h);
  return h;
}

// ---- CSTexture ----

CSTexture::~CSTexture() { CSTexture::Release(); }

void CSTexture::Release() {
  {
    // Each detach calls back into RemoveAttached, which erases the front entry and so lets the
    // loop end. That call takes lock_ again on this thread while it is held here. The video
    // textures keep their pixels and only lose their source.
    ScopedOwnerLock lk(LockClass(), lock_);
    while (!attached_.empty()) attached_.front()->DetachSystemTexture();
  }
  CTexture::Release();
}

HRESULT CSTexture::TakeTexture(CSTexture* from) {
  if (!from || from == this || !from->DeviceTexture()) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return hr::InvalidArg;
  }
  {
    ScopedOwnerLock lk(LockClass(), from->lock_);
    // A locked texture would be unlocked through the wrong object, and attached video textures
    // would still point at from. As this comes before Release(), a refused call leaves both
    // objects unchanged.
    if (from->outstandingLocks_ > 0 || !from->attached_.empty()) {
      TraceLog(LW_HERE, kTraceError, u"error");
      return hr::Fail;
    }
  }
  Release();
  lock_.ActivateHeld(LockClass());
  texture_ = from->texture_;
  // Our own reference is taken before from->Release() drops the other one, so the device texture
  // changes hands without being destroyed.
  texture_->AddRef();
  size_ = from->size_;
  format_ = from->format_;
  levels_ = from->levels_;
  usage_ = from->usage_;
  pool_ = from->pool_;
  outstandingLocks_ = 0;
  lock_.Release(LockClass());
  from->Release();
  return hr::Ok;
}

CVTexture* CSTexture::GetAttachedAt(u32 index) {
  ScopedOwnerLock lk(LockClass(), lock_);
  return index < attached_.size() ? attached_[index] : nullptr;
}

HRESULT CSTexture::RemoveAttached(CVTexture* texture) {
  ScopedOwnerLock lk(LockClass(), lock_);
  auto it = std::find(attached_.begin(), attached_.end(), texture);
  if (it == attached_.end()) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return hr::FromWin32(1168);  // not found
  }
  attached_.erase(it);
  texture->source_ = nullptr;
  return hr::Ok;
}

// True for an empty list. An attached texture without a graphics object counts as being on the
// wrong thread.
bool CSTexture::AreAttachedOnOwnerThreads() {
  for (CVTexture* v : attached_) {
    ScopedOwnerLock lk(LockClass(), v->LockState());
    if (!v->graphics_ || !v->graphics_->IsOwnerThread()) return false;
  }
  return true;
}

// ---- CVTexture ----

CVTexture::~CVTexture() { CVTexture::Release(); }

HRESULT CVTexture::Create(CGraphics* graphics, u32 size, u32 levels, D3DFORMAT format, bool renderTarget, const char16_t*) {
  if (!graphics) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return hr::InvalidArg;
  }
  const D3DFORMAT resolved = graphics->ResolveTextureFormat(format);
  HRESULT h;
  {
    ScopedOwnerLock lk(LockClass(), lock_);
    DetachSystemTexture();
    // Keeps the caller's number, since levels may be changed below. A request of 0 passes 0 with
    // AutoGenMipMap when mipmaps are on, and 1 without it when they are disabled.
    requestedLevels_ = levels;
    u32 usage = renderTarget ? g::usage::RenderTarget : 0;
    if (levels != 1 && !graphics->IsMipmapDisabled()) {
      usage |= g::usage::AutoGenMipMap;
    } else if (graphics->IsMipmapDisabled()) {
      levels = 1;
    }
    h = CTexture::Create(graphics->GetDevice(), size, levels, usage, resolved, g::pool::Default);
    if (Failed(h)) LogHResultError(LW_HERE, h);
  }
  // Set only after CTexture::Create, whose virtual Release() clears these fields. The unresolved
  // format is kept because OnReset resolves it again.
  graphics_ = graphics;
  evicted_ = evictRequested_ = false;
  requestedFormat_ = format;
  return h;
}

HRESULT CVTexture::AttachSystemTexture(CSTexture* source) {
  if (!source) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return hr::InvalidArg;
  }
  // The system texture first, then this one: a worker that locks the system
  // texture cannot slip in while the pair is being made.
  ScopedOwnerLock sourceLock(LockClass(), source->LockState());
  ScopedOwnerLock lk(LockClass(), lock_);
  if (!source->DeviceTexture()) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return hr::InvalidArg;
  }
  // Tests size_ and not texture_, so an evicted texture can be paired; its pixels then arrive with
  // Restore().
  if (size_ == 0) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return kHrNoDevice;
  }
  if (source->Size() != size_ || source->Format() != format_) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return g::gerr::BadFormat;
  }
  // Follows the checks, so a refused source leaves the old pairing intact. Attaching the same
  // source twice removes the first entry and leaves no duplicate.
  DetachSystemTexture();
  // UpdateTexture transfers only dirty regions, so the whole source is marked for the first
  // upload. Nothing is uploaded here.
  source->DeviceTexture()->AddDirtyRect(nullptr);
  source_ = source;
  source->attached_.push_back(this);
  return hr::Ok;
}

void CVTexture::DetachSystemTexture() {
  ScopedOwnerLock lk(LockClass(), lock_);
  if (source_) {
    const HRESULT h = source_->RemoveAttached(this);
    if (Failed(h)) LogHResultError(LW_HERE, h);
  }
  source_ = nullptr;
}

// Returns hr::False when there is nothing to upload, on the wrong thread or while either side is
// locked. Failed() does not catch that value, so a caller that needs the pixels to have arrived
// must compare with hr::Ok.
HRESULT CVTexture::UpdateFromSystemTexture(bool markDirty) {
  ScopedOwnerLock lk(LockClass(), lock_);
  if (!texture_ || !source_) return hr::False;
  if (!source_->DeviceTexture()) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return kHrNoDevice;
  }
  if (!graphics_ || !graphics_->IsOwnerThread()) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return hr::False;
  }
  if (outstandingLocks_ > 0 || source_->OutstandingLocks() > 0) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return hr::False;
  }
  if (markDirty) source_->DeviceTexture()->AddDirtyRect(nullptr);
  const HRESULT h = graphics_->GetDevice()->UpdateTexture(source_->DeviceTexture(), texture_);
  if (Failed(h)) LogHResultError(LW_HERE, h);
  return h;
}

// Frees the video memory but keeps the description and the pairing, which Restore() needs.
HRESULT CVTexture::Evict() {
  ScopedOwnerLock lk(LockClass(), lock_);
  if (!evicted_) {
    ReleaseDeviceTexture();
    evicted_ = true;
    evictRequested_ = false;
  }
  return hr::Ok;
}

HRESULT CVTexture::Restore() {
  ScopedOwnerLock lk(LockClass(), lock_);
  if (!evicted_) return hr::Ok;
  // On failure evicted_ stays set, so the call can be repeated. If only the upload failed, the
  // next try finds the texture in place and repeats just the upload.
  const HRESULT h = Recreate(graphics_);
  if (Failed(h)) {
    LogHResultError(LW_HERE, h);
    return h;
  }
  evicted_ = evictRequested_ = false;
  return hr::Ok;
}

HRESULT CVTexture::RequestEvict() {
  ScopedOwnerLock lk(LockClass(), lock_);
  if (!graphics_) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return kHrNoDevice;
  }
  if (evicted_) return hr::False;
  // Only leaves a mark here and on the graphics object; the memory is freed when Evict() is
  // called.
  evictRequested_ = true;
  graphics_->SetEvictPending(true);
  return hr::Ok;
}

HRESULT CVTexture::Recreate(CGraphics* graphics) {
  if (!graphics) return hr::False;
  HRESULT h = CTexture::OnDeviceReset(graphics->GetDevice());
  if (Failed(h)) {
    LogHResultError(LW_HERE, h);
    return h;
  }
  // Brings the contents back: the whole source if there is one, otherwise transparent black. A
  // texture that was never created has a null texture_ and is passed over.
  if (source_) {
    h = UpdateFromSystemTexture(true);
    if (Failed(h)) {
      LogHResultError(LW_HERE, h);
      return h;
    }
  } else if (texture_) {
    h = Fill(0.0f, 0.0f, 0.0f, 0.0f);
    if (Failed(h)) {
      LogHResultError(LW_HERE, h);
      return h;
    }
  }
  return hr::Ok;
}

bool CVTexture::IsOnOwnerThread() { return graphics_ && graphics_->IsOwnerThread(); }

void CVTexture::Release() {
  {
    ScopedOwnerLock lk(LockClass(), lock_);
    graphics_ = nullptr;
    evicted_ = evictRequested_ = false;
    requestedFormat_ = 0;
    DetachSystemTexture();
  }
  CTexture::Release();
}

HRESULT CVTexture::OnLost(CGraphics* graphics) {
  if (!graphics || evicted_) return hr::False;
  if (size_ != 0 && pool_ == g::pool::Default) ReleaseDeviceTexture();
  return hr::Ok;
}

HRESULT CVTexture::OnReset(CGraphics* graphics) {
  if (!graphics) return hr::False;
  // Comes before the evicted test, so that a texture restored later is also created in the format
  // resolved after the reset.
  format_ = graphics->ResolveTextureFormat(requestedFormat_);
  if (evicted_) return hr::False;
  const HRESULT h = Recreate(graphics);
  if (Failed(h)) {
    LogHResultError(LW_HERE, h);
    return h;
  }
  return hr::Ok;
}

HRESULT CVTexture::QueryState(u16* out) {
  if (!out) return hr::InvalidArg;
  *out = 0;
  return hr::Ok;
}

HRESULT CVTexture::OnLostOwn() {
  const HRESULT h = OnLost(graphics_);
  if (Failed(h)) LogHResultError(LW_HERE, h);
  // Turns hr::False, the answer for an evicted texture or one without a graphics object, into
  // hr::Ok.
  return Failed(h) ? h : hr::Ok;
}

HRESULT CVTexture::OnResetOwn() {
  const HRESULT h = OnReset(graphics_);
  if (Failed(h)) LogHResultError(LW_HERE, h);
  return Failed(h) ? h : hr::Ok;
}
