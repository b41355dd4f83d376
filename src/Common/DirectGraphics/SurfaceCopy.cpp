/*
 * Copies and fills pixel rectangles by locking device surfaces and writing their rows on the CPU.
 * The texture and back-buffer copies fetch a device surface, pass it on towards CopySurfaceRect
 * and release it again, so clipping and locking live in that one function. There, equal formats
 * are copied as plain bytes, while differing formats go through CopyPixels, which decodes each
 * pixel into 8-bit channels and encodes them anew. Fills are built alike: the ARGB and texture
 * variants end in the FillSurfaceRect that takes a device surface, which makes one pixel value and
 * picks a row filler by pixel size.
 */
#include "Common/DirectGraphics/SurfaceCopy.h"

#include <algorithm>
#include <cstring>

#include "Common/DirectGraphics/Surface.h"
#include "Common/DirectGraphics/Texture.h"
#include "Lib/app/Trace.h"
#include "PixelOps/RectOps.h"
#include "platform/base/RowPrefetch.h"
#include "platform/posix/ProcessMemory.h"

namespace g = plat::gfx;

namespace {

// One channel of a packed pixel. low is the position of the mask's lowest bit, and shift is how
// many low bits of an 8-bit value are dropped to fit the channel: red of R5G6B5 has mask 0xF800,
// low 11 and shift 3. A zero mask means that the format lacks the channel.
struct Channel {
  u32 mask = 0;
  u8 low = 0, shift = 0;
};

struct Coding {
  u32 bytes = 0;
  Channel r, gch, b, a;
};

bool MakeCoding(D3DFORMAT f, Coding* c) {
  PixelFormatDesc d;
  if (!PixelFormatMasks(f, &d)) return false;
  c->bytes = d.bytesPerPixel;
  auto ch = [&](u32 mask, Channel* out) {
    out->mask = mask;
    GetMaskShiftWidth(mask, static_cast<i32>(d.bytesPerPixel), &out->shift, &out->low, nullptr);
  };
  ch(d.redMask, &c->r);
  ch(d.greenMask, &c->gch);
  ch(d.blueMask, &c->b);
  ch(d.alphaMask, &c->a);
  return true;
}

// Scales a channel to 0..255 by its own maximum, so that a full channel becomes exactly 255 at any
// width. A 5-bit value of 16 gives 16 * 255 / 31 = 131. The caller chooses what a format without
// the channel yields.
u32 Decode(u32 p, const Channel& c, u32 missing) {
  if (c.mask == 0) return missing;
  return ((p & c.mask) >> c.low) * 255u / (c.mask >> c.low);
}

// Drops the low bits without rounding: 131 in a 5-bit channel is 131 >> 3 = 16, the value Decode
// started from. A channel the target lacks adds no bits, so the results can be ORed together.
u32 SurfaceCopyEncode(u32 v, const Channel& c) { return c.mask == 0 ? 0 : ((v >> c.shift) << c.low); }

u32 Load(const u8* p, u32 bytes) {
  switch (bytes) {
    case 4: {
      u32 v;
      std::memcpy(&v, p, 4);
      return v;
    }
    case 2: {
      u16 v;
      std::memcpy(&v, p, 2);
      return v;
    }
    case 1: return *p;
    // Three-byte pixels are put together byte by byte, lowest first; a four-byte read would run
    // past the last pixel of a row.
    default: {
      u32 v = 0;
      for (u32 i = 0; i < bytes && i < 4; ++i) v |= static_cast<u32>(p[i]) << (8 * i);
      return v;
    }
  }
}

void Store(u8* p, u32 bytes, u32 v) {
  switch (bytes) {
    case 4: std::memcpy(p, &v, 4); break;
    case 2: {
      const u16 s = static_cast<u16>(v);
      std::memcpy(p, &s, 2);
      break;
    }
    case 1: *p = static_cast<u8>(v); break;
    default:
      for (u32 i = 0; i < bytes && i < 4; ++i) p[i] = static_cast<u8>(v >> (8 * i));
  }
}

// Below this many bytes of source the page map costs more than reading it.
constexpr size_t kPageMapWorthBytes = size_t{64} << 10;

// Copies `rows` rows of `row` bytes of a pixel block as they are, except that
// a source row lying on pages nothing ever touched holds zero: zero is
// written without reading it, which would make the kernel back those pages
// (the empty base image of a scene object, read whole each time its canvas
// is composed whole, is such rows; backing them took the frame that showed
// a new screen-sized animation several milliseconds a large page).
void CopyBlockRows(u8* d, i32 dPitch, const u8* s, i32 sPitch, size_t row, i32 rows) {
  // The last row counts only its own bytes, not a full pitch, so the span ends where the locked
  // block ends. rows must be at least 1, since rows - 1 is taken before the cast to an unsigned
  // type.
  const size_t span = static_cast<size_t>(rows - 1) * static_cast<size_t>(sPitch) + row;
  // The page map needs rows that go upwards in memory, so other pitches take the plain copy, as do
  // small blocks: 100 rows of 400 bytes span 40000 bytes, below the 65536 limit.
  if (dPitch <= 0 || sPitch <= 0 || span < kPageMapWorthBytes) {
    plat::CopyRowsAhead(d, dPitch, s, sPitch, row, rows);
    return;
  }
  const plat::TouchedPages touched(s, span);
  auto held = [&](i32 y) { return touched.Any(s + static_cast<size_t>(y) * static_cast<size_t>(sPitch), row); };
  // Neighbouring rows of the same kind are joined into one run, so that CopyRowsAhead gets them in
  // a single call. With rows 0 to 9 untouched and 10 to 99 held, ten rows are zeroed and one copy
  // of ninety is made.
  for (i32 y = 0; y < rows;) {
    const bool any = held(y);
    i32 end = y + 1;
    while (end < rows && held(end) == any) ++end;
    u8* const at = d + static_cast<size_t>(y) * static_cast<size_t>(dPitch);
    if (any) {
      plat::CopyRowsAhead(at, dPitch, s + static_cast<size_t>(y) * static_cast<size_t>(sPitch), sPitch, row, end - y);
    } else {
      // The destination may still hold older pixels, so the zeros are written out instead of the
      // rows being skipped. Only row bytes are set, which leaves the padding up to the pitch
      // alone.
      for (i32 i = 0; i < end - y; ++i) std::memset(at + static_cast<size_t>(i) * static_cast<size_t>(dPitch), 0, row);
    }
    y = end;
  }
}

}  // namespace

// Does no clipping: both blocks must hold width by height pixels, and neither size may be
// negative. Returns false, with nothing written, when either format has no known masks.
bool CopyPixels(void* dstBits, i32 dstPitch, D3DFORMAT dstFormat, const void* srcBits, i32 srcPitch, D3DFORMAT srcFormat,
                i32 width, i32 height) {
  auto* d = static_cast<u8*>(dstBits);
  auto* s = static_cast<const u8*>(srcBits);
  if (dstFormat == srcFormat) {
    // Rows copied as they are: the channels' codings are not needed.
    PixelFormatDesc desc;
    if (!PixelFormatMasks(srcFormat, &desc)) {
      TraceLog(LW_HERE, kTraceError, u"error");
      return false;
    }
    const size_t row = static_cast<size_t>(width) * desc.bytesPerPixel;
    plat::CopyRowsAhead(d, dstPitch, s, srcPitch, row, height);
    return true;
  }
  Coding dc, sc;
  if (!MakeCoding(dstFormat, &dc) || !MakeCoding(srcFormat, &sc)) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return false;
  }
  for (i32 y = 0; y < height; ++y, d += dstPitch, s += srcPitch) {
    for (i32 x = 0; x < width; ++x) {
      const u32 p = Load(s + static_cast<size_t>(x) * sc.bytes, sc.bytes);
      // A source without alpha counts as opaque, while a missing colour channel counts as 0. The
      // R5G6B5 pixel 0xF800 thus becomes 0xFFFF0000 in A8R8G8B8.
      const u32 v = SurfaceCopyEncode(Decode(p, sc.r, 0), dc.r) | SurfaceCopyEncode(Decode(p, sc.gch, 0), dc.gch) |
                    SurfaceCopyEncode(Decode(p, sc.b, 0), dc.b) | SurfaceCopyEncode(Decode(p, sc.a, 255), dc.a);
      Store(d + static_cast<size_t>(x) * dc.bytes, dc.bytes, v);
    }
  }
  return true;
}

// Places srcRect, or the whole source when it is null, with its top left corner at x, y of the
// destination. There is no scaling; parts that fall outside either surface are cut off.
HRESULT CopySurfaceRect(g::Surface* dst, i32 x, i32 y, g::Surface* src, const Rect* srcRect) {
  if (!dst || !src) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return hr::InvalidArg;
  }
  g::SurfaceDesc dd, sd;
  HRESULT h = dst->GetDesc(&dd);
  if (Succeeded(h)) h = src->GetDesc(&sd);
  if (Failed(h)) {
    LogHResultError(LW_HERE, h);
    return h;
  }
  Rect sr = srcRect ? *srcRect : Rect{0, 0, static_cast<i32>(sd.width), static_cast<i32>(sd.height)};
  Rect dr{x, y, x + sr.Width(), y + sr.Height()};
  // Tested before clipping, so an empty or inverted source rectangle is an error, whereas one that
  // clipping removes entirely succeeds without a lock.
  if (dr.Width() <= 0 || dr.Height() <= 0) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return hr::InvalidArg;
  }
  // Clip both sides: the destination against the destination, and the
  // source against the source, moving the other rectangle alike, so that no
  // pixel outside either surface is touched.
  Rect insets;
  const Rect dBounds{0, 0, static_cast<i32>(dd.width), static_cast<i32>(dd.height)};
  if (!ClipBlitRect(&insets, &dBounds, &dr)) return hr::Ok;
  // The insets are added to all four edges, which keeps both rectangles the same size. Copying a
  // source 50 wide to x = -10 gives a destination of -10..40; the left edge moves by 10, and the
  // source becomes 10..50 to match the remaining 0..40.
  sr.left += insets.left;
  sr.top += insets.top;
  sr.right += insets.right;
  sr.bottom += insets.bottom;
  const Rect sBounds{0, 0, static_cast<i32>(sd.width), static_cast<i32>(sd.height)};
  if (!ClipBlitRect(&insets, &sBounds, &sr)) return hr::Ok;
  dr.left += insets.left;
  dr.top += insets.top;
  dr.right += insets.right;
  dr.bottom += insets.bottom;
  g::LockedRect dl, sl;
  h = dst->LockRect(&dl, &dr, 0);
  if (Failed(h)) {
    LogHResultError(LW_HERE, h);
    return h;
  }
  h = src->LockRect(&sl, &sr, g::lockflag::ReadOnly);
  if (Failed(h)) {
    LogHResultError(LW_HERE, h);
    // The destination is already locked here and has to be unlocked on this way out too.
    dst->UnlockRect();
    return h;
  }
  h = hr::Ok;
  PixelFormatDesc desc;
  // Equal formats take the path that can leave untouched source pages unread. A format with
  // unknown masks falls through to CopyPixels, which refuses it, so the result is hr::Fail.
  if (dd.format == sd.format && PixelFormatMasks(sd.format, &desc)) {
    CopyBlockRows(static_cast<u8*>(dl.bits), dl.pitch, static_cast<const u8*>(sl.bits), sl.pitch,
                  static_cast<size_t>(dr.Width()) * desc.bytesPerPixel, dr.Height());
  } else if (!CopyPixels(dl.bits, dl.pitch, dd.format, sl.bits, sl.pitch, sd.format, dr.Width(), dr.Height())) {
    TraceLog(LW_HERE, kTraceError, u"error");
    h = hr::Fail;
  }
  src->UnlockRect();
  dst->UnlockRect();
  return h;
}

HRESULT CopyTextureToTexture(g::Texture* dst, i32 x, i32 y, g::Texture* src, const Rect* srcRect) {
  if (!dst || !src) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return hr::InvalidArg;
  }
  // Each GetSurfaceLevel call hands over a reference that has to be released on every path,
  // including the one where the second call fails. Only level 0 is copied; lower levels keep their
  // contents.
  g::Surface *dl = nullptr, *sl = nullptr;
  HRESULT h = dst->GetSurfaceLevel(0, &dl);
  if (Failed(h)) {
    LogHResultError(LW_HERE, h);
    return h;
  }
  h = src->GetSurfaceLevel(0, &sl);
  if (Failed(h)) {
    LogHResultError(LW_HERE, h);
    dl->Release();
    return h;
  }
  h = CopySurfaceRect(dl, x, y, sl, srcRect);
  if (Failed(h)) LogHResultError(LW_HERE, h);
  sl->Release();
  dl->Release();
  return h;
}

HRESULT CopySurfaceToTexture(g::Texture* dst, i32 x, i32 y, g::Surface* src, const Rect* srcRect) {
  if (!dst || !src) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return hr::InvalidArg;
  }
  g::Surface* dl = nullptr;
  HRESULT h = dst->GetSurfaceLevel(0, &dl);
  if (Failed(h)) {
    LogHResultError(LW_HERE, h);
    return h;
  }
  h = CopySurfaceRect(dl, x, y, src, srcRect);
  if (Failed(h)) LogHResultError(LW_HERE, h);
  dl->Release();
  return h;
}

HRESULT CopyBackBufferToSurface(g::Surface* dst, i32 x, i32 y, g::Device* device, const Rect* rect) {
  if (!dst || !device) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return hr::InvalidArg;
  }
  g::Surface* bb = nullptr;
  HRESULT h = device->GetBackBuffer(0, 0, 0, &bb);
  if (Failed(h)) {
    LogHResultError(LW_HERE, h);
    return h;
  }
  CGraphics& graphics = TheGraphics();
  // The staging surface has the size and format of the whole back buffer, so rect can be applied
  // afterwards in back-buffer coordinates. Its size comes from TheGraphics() and the pixels from
  // device, so device has to be the one that graphics object presents with.
  CSSurface staging;
  h = CSurface::CreateSystemSurface(&staging, &graphics, graphics.GetPresentParams().backBufferWidth,
                                    graphics.GetPresentParams().backBufferHeight, graphics.GetPresentParams().backBufferFormat);
  if (Failed(h)) {
    LogHResultError(LW_HERE, h);
    bb->Release();
    return h;
  }
  h = g::LoadSurfaceFromSurface(staging.DeviceSurface(), nullptr, bb, nullptr, 1, 0);
  if (Failed(h)) {
    LogHResultError(LW_HERE, h);
  } else {
    h = CopySurfaceRect(dst, x, y, staging.DeviceSurface(), rect);
    if (Failed(h)) LogHResultError(LW_HERE, h);
  }
  staging.Release();
  bb->Release();
  return h;
}

HRESULT CopyBackBufferToTexture(CTexture* dst, i32 x, i32 y, CGraphics* graphics, const Rect* rect) {
  if (!dst || !graphics) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return hr::InvalidArg;
  }
  // Has to come before the back buffer is read below; if it fails, the texture is left as it was.
  HRESULT h = graphics->ResolveMultisample();
  if (Failed(h)) {
    LogHResultError(LW_HERE, h);
    return h;
  }
  if (!dst->DeviceTexture()) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return hr::Fail;
  }
  g::Surface* level = nullptr;
  h = dst->DeviceTexture()->GetSurfaceLevel(0, &level);
  if (Failed(h)) {
    LogHResultError(LW_HERE, h);
    return h;
  }
  h = CopyBackBufferToSurface(level, x, y, graphics->GetDevice(), rect);
  if (Failed(h)) LogHResultError(LW_HERE, h);
  level->Release();
  return h;
}

HRESULT FillRows8(void* bits, i32 pitch, u32 pixel, i32 width, i32 height) {
  auto* row = static_cast<u8*>(bits);
  // width is tested here because a negative value cast to size_t would make memset run far past
  // the row.
  for (i32 y = 0; y < height && width > 0; ++y, row += pitch) std::memset(row, static_cast<int>(pixel & 0xFF), static_cast<size_t>(width));
  return hr::Ok;
}

HRESULT FillRows16(void* bits, i32 pitch, u32 pixel, i32 width, i32 height) {
  auto* row = static_cast<u8*>(bits);
  const u16 v = static_cast<u16>(pixel);
  for (i32 y = 0; y < height; ++y, row += pitch)
    for (i32 x = 0; x < width; ++x) std::memcpy(row + 2 * x, &v, 2);
  return hr::Ok;
}

HRESULT FillRows32(void* bits, i32 pitch, u32 pixel, i32 width, i32 height) {
  auto* row = static_cast<u8*>(bits);
  for (i32 y = 0; y < height; ++y, row += pitch)
    for (i32 x = 0; x < width; ++x) std::memcpy(row + 4 * x, &pixel, 4);
  return hr::Ok;
}

HRESULT FillSurfaceRect(g::Surface* surface, COLORREF color, u8 alpha, const Rect* rect) {
  if (!surface) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return hr::InvalidArg;
  }
  g::SurfaceDesc d;
  HRESULT h = surface->GetDesc(&d);
  if (Failed(h)) {
    LogHResultError(LW_HERE, h);
    return h;
  }
  Rect r{0, 0, static_cast<i32>(d.width), static_cast<i32>(d.height)};
  if (rect) {
    // Clamping replaces ClipBlitRect here, as no second rectangle has to follow. On a surface 64
    // wide, -8..100 becomes 0..64, and 70..80 becomes 70..64, which is caught below as empty.
    r.left = std::max(rect->left, 0);
    r.top = std::max(rect->top, 0);
    r.right = std::min(rect->right, static_cast<i32>(d.width));
    r.bottom = std::min(rect->bottom, static_cast<i32>(d.height));
  }
  PixelFormatDesc pf;
  if (!PixelFormatMasks(d.format, &pf)) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return hr::Fail;
  }
  HRESULT (*fill)(void*, i32, u32, i32, i32) = nullptr;
  // The format is judged before the empty test, so an unsupported one fails even when there is
  // nothing to fill. Three-byte pixels have no row filler and are refused, although CopyPixels can
  // convert them.
  switch (pf.bytesPerPixel) {
    case 1: fill = FillRows8; break;
    case 2: fill = FillRows16; break;
    case 4: fill = FillRows32; break;
    default: TraceLog(LW_HERE, kTraceError, u"error"); return hr::Fail;
  }
  // Nothing left after clamping: nothing to lock or fill.
  if (r.left >= r.right || r.top >= r.bottom) return hr::Ok;
  const u32 pixel = ColorRefToPixel(d.format, color, alpha);
  g::LockedRect lr;
  h = surface->LockRect(&lr, &r, 0);
  if (Failed(h)) {
    LogHResultError(LW_HERE, h);
    return h;
  }
  fill(lr.bits, lr.pitch, pixel, r.Width(), r.Height());
  surface->UnlockRect();
  return hr::Ok;
}

namespace {
// Swaps red and blue and drops alpha, which callers pass on separately: 0x80112233 gives
// 0x00332211, with 0x80 as the alpha argument.
COLORREF ArgbToColorRef(u32 argb) { return ((argb >> 16) & 0xFF) | (argb & 0xFF00) | (argb & 0xFF) << 16; }
}  // namespace

HRESULT FillSurfaceRectARGB(g::Surface* surface, u32 argb, const Rect* rect) {
  return FillSurfaceRect(surface, ArgbToColorRef(argb), static_cast<u8>(argb >> 24), rect);
}

HRESULT FillSurfaceRect(CSurface* surface, COLORREF color, u8 alpha, const Rect* rect) {
  if (!surface || !surface->DeviceSurface()) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return hr::InvalidArg;
  }
  return FillSurfaceRect(surface->DeviceSurface(), color, alpha, rect);
}

HRESULT FillSurfaceRectARGB(CSurface* surface, u32 argb, const Rect* rect) {
  return FillSurfaceRect(surface, ArgbToColorRef(argb), static_cast<u8>(argb >> 24), rect);
}

HRESULT FillTextureRect(CTexture* texture, COLORREF color, u8 alpha, const Rect* rect) {
  if (!texture || !texture->DeviceTexture()) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return hr::InvalidArg;
  }
  // Works on the device texture's level directly and so goes past CTexture::LockRect: the lock is
  // not counted in the texture's outstandingLocks_.
  g::Surface* level = nullptr;
  HRESULT h = texture->DeviceTexture()->GetSurfaceLevel(0, &level);
  if (Failed(h)) {
    LogHResultError(LW_HERE, h);
    return h;
  }
  h = FillSurfaceRect(level, color, alpha, rect);
  level->Release();
  return h;
}

HRESULT FillTextureRectARGB(CTexture* texture, u32 argb, const Rect* rect) {
  return FillTextureRect(texture, ArgbToColorRef(argb), static_cast<u8>(argb >> 24), rect);
}
