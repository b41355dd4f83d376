// Surfaces: creation and re-creation around device loss, locks, colour fills,
// and the video-memory surface's eviction.
#include "Common/DirectGraphics/Surface.h"

#include "Common/DirectGraphics/DeviceInfo.h"
#include "Lib/app/Trace.h"
#include "PixelOps/RectOps.h"
#include "platform/gfx/GfxTypes.h"

namespace g = plat::gfx;

namespace {

// Packs four 8-bit channels into a pixel by the format's masks. Each value loses its low bits to
// fit the mask and is then moved to the mask's place: with mask 0x07E0, shift 2 and low 5, 0xFF
// becomes 0x3F and then 0x07E0. A channel the format lacks adds nothing. Since 0 is also a valid
// pixel, an unknown format is told apart by ok.
u32 EncodeInto(D3DFORMAT format, u32 a, u32 r, u32 gr, u32 b, bool* ok) {
  PixelFormatDesc d;
  *ok = PixelFormatMasks(format, &d);
  if (!*ok) return 0;
  auto enc = [&](u32 v, u32 mask) -> u32 {
    if (mask == 0) return 0;
    u8 shift = 0, low = 0;
    GetMaskShiftWidth(mask, static_cast<i32>(d.bytesPerPixel), &shift, &low, nullptr);
    return ((v & 0xFF) >> shift) << low;
  };
  return enc(a, d.alphaMask) | enc(r, d.redMask) | enc(gr, d.greenMask) | enc(b, d.blueMask);
}

}  // namespace

u32 ColorToPixel(D3DFORMAT format, u32 argb) {
  bool ok;
  const u32 p = EncodeInto(format, argb >> 24, (argb >> 16) & 0xFF, (argb >> 8) & 0xFF, argb & 0xFF, &ok);
  if (!ok) TraceLog(LW_HERE, kTraceError, u"error");
  return p;
}

// A COLORREF holds red in its lowest byte, the reverse of ARGB: 0x00332211 is red 0x11, green
// 0x22, blue 0x33.
u32 ColorRefToPixel(D3DFORMAT format, COLORREF color, u8 alpha) {
  bool ok;
  const u32 p = EncodeInto(format, alpha, color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF, &ok);
  if (!ok) TraceLog(LW_HERE, kTraceError, u"error");
  return p;
}

OwnerLockClass& CSurface::LockClass() {
  // One guard serves all surfaces, the derived classes included, and is built on first use.
  static OwnerLockClass cls;
  return cls;
}

CSurface::CSurface() = default;

CSurface::~CSurface() { ReleaseBase(); }

// Drops the device object alone. Size, format and pool stay, because OnDeviceReset and Restore
// rebuild the surface from them.
void CSurface::ReleaseDeviceSurface() {
  if (surface_) {
    surface_->Release();
    surface_ = nullptr;
  }
}

void CSurface::ReleaseBase() {
  {
    ScopedOwnerLock lk(LockClass(), lock_);
    ReleaseDeviceSurface();
    // A size of 0 marks the object as never created, which makes OnDeviceLost and OnDeviceReset
    // pass it over.
    width_ = height_ = 0;
    format_ = 0;
    pool_ = 0;
    lockable_ = false;
  }
  // Comes after the fields are cleared, so a thread waiting for the lock wakes to an empty object
  // and finds surface_ null.
  lock_.Deactivate(LockClass());
}

void CSurface::Release() { ReleaseBase(); }

// Serves both first creation and re-creation after a reset, when the arguments are the object's
// own stored fields. On failure surface_ may already be set, so the callers release it.
HRESULT CSurface::CreateDeviceSurface(g::Device* device, u32 width, u32 height, D3DFORMAT format, g::Pool pool,
                                      bool renderTarget, bool lockable, u32 multisample) {
  HRESULT h;
  if (renderTarget) {
    // CreateRenderTarget takes no pool argument, so a request for another pool is refused rather
    // than ignored.
    if (pool != g::pool::Default) {
      TraceLog(LW_HERE, kTraceError, u"error");
      return hr::InvalidArg;
    }
    h = device->CreateRenderTarget(width, height, format, multisample, 0, lockable, &surface_);
    if (Failed(h)) {
      LogHResultError(LW_HERE, h);
      TraceLog(LW_HERE, kTraceError, u"w=%u, h=%u, f=%u(%s), lock=%s", width, height, format, FormatBitDepthName(format),
               lockable ? u"yes" : u"no");
      return h;
    }
  } else {
    h = device->CreateOffscreenPlainSurface(width, height, format, pool, &surface_);
    if (Failed(h)) {
      LogHResultError(LW_HERE, h);
      TraceLog(LW_HERE, kTraceError, u"w=%u, h=%u, f=%u(%s), p=%u(%s)", width, height, format, FormatBitDepthName(format),
               pool, PoolName(pool));
      return h;
    }
    // Plain surfaces are created without multisampling, so 0 is stored whatever the caller passed.
    multisample = 0;
  }
  g::SurfaceDesc desc;
  h = surface_->GetDesc(&desc);
  if (Failed(h)) {
    LogHResultError(LW_HERE, h);
    return h;
  }
  // Stored from the description of the real surface, not from the request, so a later re-creation
  // asks for what the device gave.
  width_ = desc.width;
  height_ = desc.height;
  format_ = desc.format;
  renderTarget_ = renderTarget;
  lockable_ = lockable;
  pool_ = pool;
  multisample_ = multisample;
  depthStencil_ = false;
  return hr::Ok;
}

HRESULT CSurface::CreateDeviceDepthStencil(g::Device* device, u32 width, u32 height, D3DFORMAT format, u32 multisample) {
  HRESULT h = device->CreateDepthStencilSurface(width, height, format, multisample, 0, false, &surface_);
  if (Failed(h)) {
    LogHResultError(LW_HERE, h);
    return h;
  }
  g::SurfaceDesc desc;
  h = surface_->GetDesc(&desc);
  if (Failed(h)) {
    LogHResultError(LW_HERE, h);
    return h;
  }
  width_ = desc.width;
  height_ = desc.height;
  format_ = desc.format;
  // Makes OnDeviceReset come back to this function instead of CreateDeviceSurface.
  depthStencil_ = true;
  pool_ = g::pool::Default;
  renderTarget_ = lockable_ = false;
  multisample_ = multisample;
  return hr::Ok;
}

HRESULT CSurface::Create(g::Device* device, u32 width, u32 height, D3DFORMAT format, g::Pool pool, bool renderTarget,
                         bool lockable, u32 multisample) {
  // Checked before Release, so a null device leaves an existing surface as it was.
  if (!device) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return hr::InvalidArg;
  }
  Release();
  // The new lock starts out held, so other threads that find it active wait until the creation is
  // finished.
  lock_.ActivateHeld(LockClass());
  const HRESULT h = CreateDeviceSurface(device, width, height, format, pool, renderTarget, lockable, multisample);
  lock_.Release(LockClass());
  // A failed creation leaves no lock behind: the object is as never created.
  if (Failed(h)) ReleaseBase();
  return h;
}

HRESULT CSurface::CreateDepthStencil(g::Device* device, u32 width, u32 height, D3DFORMAT format, u32 multisample) {
  if (!device) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return hr::InvalidArg;
  }
  Release();
  lock_.ActivateHeld(LockClass());
  const HRESULT h = CreateDeviceDepthStencil(device, width, height, format, multisample);
  lock_.Release(LockClass());
  // A failed creation leaves no lock behind: the object is as never created.
  if (Failed(h)) ReleaseBase();
  return h;
}

HRESULT CSurface::GetDesc(g::SurfaceDesc* out) {
  ScopedOwnerLock lk(LockClass(), lock_);
  if (!surface_) return g::gerr::BadFormat;
  return surface_->GetDesc(out);
}

// Gives up the device surface when it lives in the default pool, which the device requires before
// a reset; surfaces in other pools are kept. Returns False when nothing was created.
HRESULT CSurface::OnDeviceLost(g::Device*) {
  ScopedOwnerLock lk(LockClass(), lock_);
  if (width_ == 0 || height_ == 0) return hr::False;
  if (pool_ == g::pool::Default) ReleaseDeviceSurface();
  return hr::Ok;
}

HRESULT CSurface::OnDeviceReset(g::Device* device) {
  ScopedOwnerLock lk(LockClass(), lock_);
  if (width_ == 0 || height_ == 0) return hr::False;
  // Surfaces outside the default pool kept their device object through the loss and need no work.
  if (surface_) return hr::Ok;
  if (!device) return hr::InvalidArg;
  const HRESULT h = depthStencil_
                        ? CreateDeviceDepthStencil(device, width_, height_, format_, multisample_)
                        : CreateDeviceSurface(device, width_, height_, format_, pool_, renderTarget_, lockable_, multisample_);
  if (Failed(h)) {
    // The size stays set, so a later reset can try again.
    ReleaseDeviceSurface();
    LogHResultError(LW_HERE, h);
  }
  return h;
}

// The owner lock is held for the call alone, not until UnlockRect. On failure bits and pitch are
// left unchanged.
HRESULT CSurface::LockRect(const Rect* r, u32 flags, void** bits, i32* pitch) {
  ScopedOwnerLock lk(LockClass(), lock_);
  if (!bits || !pitch) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return hr::InvalidArg;
  }
  if (!surface_) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return hr::Fail;
  }
  g::LockedRect lr;
  const HRESULT h = surface_->LockRect(&lr, r, flags);
  if (Failed(h)) {
    LogHResultError(LW_HERE, h);
    return h;
  }
  *bits = lr.bits;
  *pitch = lr.pitch;
  return hr::Ok;
}

HRESULT CSurface::UnlockRect() {
  ScopedOwnerLock lk(LockClass(), lock_);
  if (!surface_) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return hr::Fail;
  }
  const HRESULT h = surface_->UnlockRect();
  if (Failed(h)) LogHResultError(LW_HERE, h);
  return h;
}

// Fills the whole surface by one of two ways: the device does it for the default pool, and for
// other pools the pixels are written through a lock.
HRESULT CSurface::ColorFillARGB(u32 argb) {
  ScopedOwnerLock lk(LockClass(), lock_);
  if (!surface_) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return hr::Fail;
  }
  if (pool_ == g::pool::Default) {
    g::Device* dev = nullptr;
    HRESULT h = surface_->GetDevice(&dev);
    if (Failed(h)) {
      LogHResultError(LW_HERE, h);
      return h;
    }
    h = dev->ColorFill(surface_, nullptr, argb);
    if (Failed(h)) LogHResultError(LW_HERE, h);
    // GetDevice added a reference, which is given back whether or not the fill worked.
    dev->Release();
    return h;
  }
  PixelFormatDesc d;
  if (!PixelFormatMasks(format_, &d) || d.bytesPerPixel > 8) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return kHrWrongThread;
  }
  const u32 pixel = ColorToPixel(format_, argb);
  g::LockedRect lr;
  const HRESULT h = surface_->LockRect(&lr, nullptr, 0);
  if (Failed(h)) {
    LogHResultError(LW_HERE, h);
    return h;
  }
  for (u32 y = 0; y < height_; ++y) {
    // Rows are stepped by the pitch, which may be larger than the width in bytes.
    u8* row = static_cast<u8*>(lr.bits) + static_cast<size_t>(y) * static_cast<size_t>(lr.pitch);
    // Writes each pixel low byte first, so a 16-bit 0x07E0 is stored as E0 07. The pixel value has
    // four bytes; the rest of a wider format is set to 0.
    for (u32 x = 0; x < width_; ++x)
      for (u32 i = 0; i < d.bytesPerPixel; ++i)
        row[x * d.bytesPerPixel + i] = i < 4 ? static_cast<u8>(pixel >> (8 * i)) : 0;
  }
  surface_->UnlockRect();
  return hr::Ok;
}

HRESULT CSurface::ColorFill(u8 red, u8 green, u8 blue, u8 alpha) {
  return ColorFillARGB(static_cast<u32>(alpha) << 24 | static_cast<u32>(red) << 16 | static_cast<u32>(green) << 8 | blue);
}

namespace {
// Truncates, so 0.5 gives 127. Values outside 0 to 1 wrap instead of clamping: 2.0 becomes 510 and
// then 254. The step through i64 keeps the conversion of small negative values defined.
u32 FloatChannel(float v) { return static_cast<u32>(static_cast<i64>(v * 255.0f)) & 0xFF; }
}  // namespace

HRESULT CSurface::ColorFill(float red, float green, float blue, float alpha) {
  return ColorFillARGB(FloatChannel(alpha) << 24 | FloatChannel(red) << 16 | FloatChannel(green) << 8 | FloatChannel(blue));
}

HRESULT CSurface::ColorFill(const ColorF& c) { return ColorFill(c.r, c.g, c.b, c.a); }

HRESULT CSurface::ColorFill(COLORREF color, u8 alpha) {
  // Swaps red and blue while green stays in place: 0x00332211 with alpha 0xFF becomes 0xFF112233.
  return ColorFillARGB(static_cast<u32>(alpha) << 24 | (color & 0xFF) << 16 | (color & 0xFF00) | ((color >> 16) & 0xFF));
}

HRESULT CSurface::GetDC(void** dc) {
  ScopedOwnerLock lk(LockClass(), lock_);
  if (!surface_) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return kHrNoDevice;
  }
  const HRESULT h = surface_->GetDC(dc);
  if (Failed(h)) LogHResultError(LW_HERE, h);
  return h;
}

HRESULT CSurface::ReleaseDC(void* dc) {
  ScopedOwnerLock lk(LockClass(), lock_);
  if (!surface_) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return kHrNoDevice;
  }
  const HRESULT h = surface_->ReleaseDC(dc);
  if (Failed(h)) LogHResultError(LW_HERE, h);
  return h;
}

HRESULT CSurface::CreateSystemSurface(CSurface* surface, CGraphics* graphics, u32 width, u32 height, D3DFORMAT format) {
  if (!graphics || !surface) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return hr::InvalidArg;
  }
  // In system memory the surface outlives a device loss, and ColorFillARGB fills it through a
  // lock.
  const HRESULT h = surface->Create(graphics->GetDevice(), width, height, graphics->ResolveSurfaceFormat(format),
                                    g::pool::SystemMem, false, false, 0);
  if (Failed(h)) LogHResultError(LW_HERE, h);
  return h;
}

// ---- CSSurface ----

CSSurface::~CSSurface() { CSSurface::Release(); }

void CSSurface::Release() {
  // Deactivate inside the base release ends this hold as well; the release at the end of the scope
  // then finds the lock inactive and does nothing.
  ScopedOwnerLock lk(LockClass(), lock_);
  CSurface::Release();
}

// ---- CVSurface ----

CVSurface::~CVSurface() { CVSurface::Release(); }

HRESULT CVSurface::Create(CGraphics* graphics, u32 width, u32 height, D3DFORMAT format, bool renderTarget,
                          bool lockable, u32 multisample, const char16_t*) {
  if (!graphics) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return hr::InvalidArg;
  }
  const D3DFORMAT resolved = graphics->ResolveSurfaceFormat(format);
  const HRESULT h =
      CSurface::Create(graphics->GetDevice(), width, height, resolved, g::pool::Default, renderTarget, lockable, multisample);
  if (Failed(h)) LogHResultError(LW_HERE, h);
  graphics_ = graphics;
  evicted_ = evictRequested_ = false;
  // Keeps the format as it was asked for, not as resolved, so that Recreate and OnReset can
  // resolve it again when the back buffer's format has changed.
  requestedFormat_ = format;
  return h;
}

HRESULT CVSurface::CreateDepthStencil(CGraphics* graphics, u32 width, u32 height, D3DFORMAT format, u32 multisample,
                                      const char16_t*) {
  if (!graphics) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return hr::InvalidArg;
  }
  const D3DFORMAT resolved = graphics->ResolveSurfaceFormat(format);
  const HRESULT h = CSurface::CreateDepthStencil(graphics->GetDevice(), width, height, resolved, multisample);
  if (Failed(h)) LogHResultError(LW_HERE, h);
  graphics_ = graphics;
  evicted_ = evictRequested_ = false;
  requestedFormat_ = format;
  return h;
}

// Frees the device surface and its contents but keeps the description for Restore. A second call
// changes nothing.
HRESULT CVSurface::Evict() {
  ScopedOwnerLock lk(LockClass(), lock_);
  if (!evicted_) {
    ReleaseDeviceSurface();
    evicted_ = true;
    evictRequested_ = false;
  }
  return hr::Ok;
}

HRESULT CVSurface::Restore() {
  ScopedOwnerLock lk(LockClass(), lock_);
  if (!evicted_) return hr::Ok;
  const HRESULT h = Recreate(graphics_);
  if (Failed(h)) {
    LogHResultError(LW_HERE, h);
    return h;
  }
  // Reached only on success: after a failure the surface still counts as evicted, and Restore can
  // be called again.
  evicted_ = evictRequested_ = false;
  return hr::Ok;
}

HRESULT CVSurface::RequestEvict() {
  ScopedOwnerLock lk(LockClass(), lock_);
  if (!graphics_) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return kHrNoDevice;
  }
  if (evicted_) return hr::False;
  // Only marks the surface and tells the graphics object; the memory is freed when Evict runs,
  // which also clears the mark.
  evictRequested_ = true;
  graphics_->SetEvictPending(true);
  return hr::Ok;
}

// Builds the device surface again for Restore and OnReset. The old contents are gone, so a colour
// surface starts out filled with 0.
HRESULT CVSurface::Recreate(CGraphics* graphics) {
  if (!graphics) return hr::False;
  // The format follows the back buffer when it was asked for symbolically.
  if (requestedFormat_ == 0 || requestedFormat_ == kFormatBackBuffer) format_ = graphics->ResolveSurfaceFormat(requestedFormat_);
  const HRESULT h = CSurface::OnDeviceReset(graphics->GetDevice());
  if (Failed(h)) {
    LogHResultError(LW_HERE, h);
    return h;
  }
  // surface_ is null here when nothing had been created, as OnDeviceReset then returns False,
  // which is no failure. Depth surfaces take no colour fill. A failed fill is only logged, since
  // the surface itself exists.
  if (surface_ && !depthStencil_) {
    const HRESULT f = ColorFillARGB(0);
    if (Failed(f)) LogHResultError(LW_HERE, f);
  }
  return hr::Ok;
}

void CVSurface::Release() {
  {
    // The hold covers this class's own fields; the base release takes its own and deactivates the
    // lock.
    ScopedOwnerLock lk(LockClass(), lock_);
    graphics_ = nullptr;
    evicted_ = evictRequested_ = false;
    requestedFormat_ = 0;
  }
  CSurface::Release();
}

HRESULT CVSurface::OnLost(CGraphics* graphics) {
  // An evicted surface has no device object left to give up.
  if (!graphics || evicted_) return hr::False;
  const HRESULT h = CSurface::OnDeviceLost(graphics->GetDevice());
  if (Failed(h)) {
    LogHResultError(LW_HERE, h);
    return h;
  }
  return hr::Ok;
}

HRESULT CVSurface::OnReset(CGraphics* graphics) {
  if (!graphics) return hr::False;
  // Done before the evicted test, so an evicted surface also learns the new format. It stays
  // evicted through the reset until Restore builds it.
  if (graphics_) format_ = graphics_->ResolveSurfaceFormat(requestedFormat_);
  if (evicted_) return hr::False;
  const HRESULT h = Recreate(graphics);
  if (Failed(h)) {
    LogHResultError(LW_HERE, h);
    return h;
  }
  return hr::Ok;
}

HRESULT CVSurface::QueryState(u16* out) {
  if (!out) return hr::InvalidArg;
  *out = 0;
  return hr::Ok;
}

// Runs the loss on the surface's own graphics object and turns False into Ok, so a caller sees
// either a failure or Ok, even when graphics_ is null.
HRESULT CVSurface::OnLostOwn() {
  const HRESULT h = OnLost(graphics_);
  if (Failed(h)) LogHResultError(LW_HERE, h);
  return Failed(h) ? h : hr::Ok;
}

HRESULT CVSurface::OnResetOwn() {
  const HRESULT h = OnReset(graphics_);
  if (Failed(h)) LogHResultError(LW_HERE, h);
  return Failed(h) ? h : hr::Ok;
}
