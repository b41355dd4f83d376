// Alpha maps, DIB surfaces and the composites into them.
#include "Common/DirectGraphics/AlphaSurface.h"

#include <cstring>
#include <new>

#include "Common/DirectGraphics/Graphics.h"
#include "Lib/app/Trace.h"
#include "platform/gfx/PixelFormat.h"

using namespace plat::gfx;

// ---- CAlphaSurface ----

CAlphaSurface::~CAlphaSurface() { Free(); }

// Arguments are checked before Free, so a refused call leaves the present map untouched, while a
// failed allocation leaves the object empty. The new bytes are not initialised; call Clear or Fill
// before reading them.
bool CAlphaSurface::Create(u32 width, u32 height, u32 rowAlignment, bool bottomUp) {
  if (width == 0 || height == 0) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return false;
  }
  // An alignment of 0 passes this test too, since 0 & (0 - 1) is 0; it means rows without padding.
  if ((rowAlignment & (rowAlignment - 1)) != 0) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return false;
  }
  // Sizes come from picture headers: keep them bounded so that the row size
  // times the height cannot wrap.
  if (width > kMaxSide || height > kMaxSide) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return false;
  }
  Free();
  // Rounds the row up to the next multiple of the alignment: width 10 with alignment 4 gives 13 &
  // ~3 = 12, so two padding bytes per row.
  const u64 row = rowAlignment == 0 ? width : (u64{width} + rowAlignment - 1) & ~(u64{rowAlignment} - 1);
  bits_ = new (std::nothrow) u8[static_cast<size_t>(row * height)];
  if (!bits_) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return false;
  }
  width_ = width;
  height_ = height;
  // The sign of the pitch is the only record of the row order; bits_ is the lowest address in
  // either case.
  pitch_ = bottomUp ? -static_cast<i32>(row) : static_cast<i32>(row);
  return true;
}

HRESULT CAlphaSurface::Free() {
  delete[] bits_;
  bits_ = nullptr;
  width_ = height_ = 0;
  pitch_ = 0;
  return hr::Ok;
}

i32 CAlphaSurface::GetAt(u32 x, u32 y) const {
  if (!bits_ || x >= width_ || y >= height_) return -1;
  // In a bottom-up map of height 4, picture row 0 is memory row 3.
  const size_t row = pitch_ >= 0 ? y : height_ - 1 - y;
  return bits_[row * RowSize() + x];
}

// Adding Pitch() to this pointer steps one picture row down in both row orders, which adding it to
// Bits() does only for top-down maps.
u8* CAlphaSurface::GetTopRow() const {
  if (!bits_) return nullptr;
  return pitch_ >= 0 ? bits_ : bits_ + static_cast<size_t>(height_ - 1) * RowSize();
}

bool CAlphaSurface::Clear() {
  if (!bits_) return false;
  // Unlike Fill, this covers the row padding as well.
  std::memset(bits_, 0, static_cast<size_t>(RowSize()) * height_);
  return true;
}

bool CAlphaSurface::Fill(u8 value) {
  if (!bits_) return false;
  // The padding at the end of each row is left as it is.
  for (u32 r = 0; r < height_; ++r) std::memset(bits_ + static_cast<size_t>(r) * RowSize(), value, width_);
  return true;
}

// ---- CDIBSurface ----

CDIBSurface::~CDIBSurface() { Release(); }

// Releases first, so any failure leaves the object without a surface. The limit of 16384 per side
// keeps the byte count at 2^30 or less.
bool CDIBSurface::Create(i32 width, i32 height) {
  Release();
  if (width <= 0 || height <= 0 || width > 16384 || height > 16384) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return false;
  }
  const size_t bytes = static_cast<size_t>(width) * static_cast<size_t>(height) * 4;
  pixels_.reset(new (std::nothrow) u8[bytes]);
  if (!pixels_) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return false;
  }
  std::memset(pixels_.get(), 0, bytes);
  desc_.width = width;
  desc_.height = height;
  desc_.widthBytes = width * 4;
  desc_.bitsPerPixel = 32;
  // Borrowed from pixels_, which stays the owner; copies of the description must not be used after
  // Release or another Create.
  desc_.bits = pixels_.get();
  desc_.redMask = 0x00FF0000;
  desc_.greenMask = 0x0000FF00;
  desc_.blueMask = 0x000000FF;
  return true;
}

void CDIBSurface::Release() {
  pixels_.reset();
  // The description is reset with the buffer because a null bits pointer is how the drawing and
  // composite functions recognise a missing surface.
  desc_ = DibDescription{};
}

namespace {

// Describes a channel by its lowest bit, width and largest value; the set bits must be contiguous.
// Mask 0xF800 gives low 11, width 5 and max 31.
ChannelCode CodeOf(u32 mask) {
  ChannelCode c;
  c.mask = mask;
  // Without this return the search for the lowest set bit would never find one.
  if (mask == 0) return c;
  while (!((mask >> c.low) & 1)) ++c.low;
  while (c.low + c.width < 32 && ((mask >> (c.low + c.width)) & 1)) ++c.width;
  c.max = mask >> c.low;
  return c;
}

u32 Encode(u32 v, u32 mask) { return EncodeChannel(v, CodeOf(mask)); }

}  // namespace

// Red is the low byte of a COLORREF but the high colour byte of a pixel, so each byte is placed
// through its own mask. The masks are set by Create.
u32 CDIBSurface::ColorRefToPixel(u32 colorRef) const {
  return Encode(colorRef & 0xFF, desc_.redMask) | Encode((colorRef >> 8) & 0xFF, desc_.greenMask) |
         Encode((colorRef >> 16) & 0xFF, desc_.blueMask);
}

// ---- composites ----

const char16_t* ChannelMaskName(i32 mode) {
  static const char16_t* const kNames[] = {u"AllChannels",       u"NoAlphaChannel",   u"RedChannnelOnly",
                                           u"GreenChannnelOnly", u"BlueChannnelOnly", u"AlphaChannnelOnly"};
  return mode >= 0 && mode <= 5 ? kNames[mode] : u"unknown";
}

// A point outside the surface, or a missing surface, leaves the probe's colours as they were, so
// the caller should preset them.
void ReadDIBPixelRGB(DibPixelProbe* probe, const CDIBSurface* dib) {
  const DibDescription& d = dib->Description();
  const i32 col = probe->originX + probe->x, row = probe->originY + probe->y;
  if (!d.bits || col < 0 || row < 0 || col >= d.width || row >= d.height) return;
  const u8* p = d.bits + static_cast<size_t>(row) * d.widthBytes + static_cast<size_t>(col) * 4;
  // Pixels are stored low byte first, so blue comes first in memory.
  probe->blue = p[0];
  probe->green = p[1];
  probe->red = p[2];
}

// Scales a channel to 0..255, rounding down: 16 in a 5-bit channel becomes 16 * 255 / 31 = 131.
// For a channel that does not exist the caller's default is used; BlendPixelsToDIB passes 0 for
// colours and 255 for alpha.
u8 DecodeChannel(u32 pixel, u32 maximum, u32 lowestBit, u32 mask, u8 whenNoMaximum) {
  if (maximum == 0) return whenNoMaximum;
  return static_cast<u8>(((pixel & mask) >> lowestBit) * 255 / maximum);
}

// Both terms round down separately, so a mix can be one below the exact value: source 200 over 100
// at alpha 128 gives 49 + 100 = 149, not 150. Alpha 0 and 255 return dest and source exactly.
u32 BlendChannel(u32 source, u32 dest, const u32* alpha) {
  return (255 - *alpha) * dest / 255 + source * *alpha / 255;
}

// Does no clipping; the caller guarantees that width and height fit both buffers. Only an unknown
// source format makes it fail, and then nothing is written.
bool BlendPixelsToDIB(u8* destBits, i32 destPitch, u32 destRed, u32 destGreen, u32 destBlue, u32 destBytes,
                      const u8* srcBits, i32 srcPitch, Format srcFormat, u32 width, u32 height, i32 mode) {
  // Every format of the graphics object's mask table is accepted; one
  // without colour masks (the depth format) composites as opaque black.
  PixelFormatDesc pf;
  if (!PixelFormatMasks(srcFormat, &pf)) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return false;
  }
  const u32 srcBytes = pf.bytesPerPixel;
  ChannelCode r = CodeOf(pf.redMask), g = CodeOf(pf.greenMask), b = CodeOf(pf.blueMask), a = CodeOf(pf.alphaMask);
  // The single-channel modes give all three colours the same source channel, which yields grey,
  // and drop alpha so that the result is opaque.
  switch (mode) {
    case channelmode::NoAlphaChannel: a = ChannelCode{}; break;
    case channelmode::RedChannelOnly: g = b = r; a = ChannelCode{}; break;
    case channelmode::GreenChannelOnly: r = b = g; a = ChannelCode{}; break;
    case channelmode::BlueChannelOnly: r = g = b; a = ChannelCode{}; break;
    // The colours must take over the alpha channel before it is cleared.
    case channelmode::AlphaChannelOnly: r = g = b = a; a = ChannelCode{}; break;
    default: break;
  }
  const ChannelCode dr = CodeOf(destRed), dg = CodeOf(destGreen), db = CodeOf(destBlue);
  for (u32 y = 0; y < height; ++y) {
    // The signed offset lets a negative pitch walk upwards through memory.
    const u8* s = srcBits + static_cast<ptrdiff_t>(y) * srcPitch;
    u8* d = destBits + static_cast<ptrdiff_t>(y) * destPitch;
    for (u32 x = 0; x < width; ++x, s += srcBytes, d += destBytes) {
      const u32 sp = LoadPixel(s, srcBytes), dp = LoadPixel(d, destBytes);
      const u32 alpha = DecodeChannel(sp, a.max, a.low, a.mask, 255);
      const u32 out = EncodeChannel(BlendChannel(DecodeChannel(sp, r.max, r.low, r.mask, 0),
                                                 DecodeChannel(dp, dr.max, dr.low, dr.mask, 0), &alpha),
                                    dr) |
                      EncodeChannel(BlendChannel(DecodeChannel(sp, g.max, g.low, g.mask, 0),
                                                 DecodeChannel(dp, dg.max, dg.low, dg.mask, 0), &alpha),
                                    dg) |
                      EncodeChannel(BlendChannel(DecodeChannel(sp, b.max, b.low, b.mask, 0),
                                                 DecodeChannel(dp, db.max, db.low, db.mask, 0), &alpha),
                                    db);
      // Only the three colour channels are in the value, so the unused top byte of a DIB pixel is
      // not preserved.
      StorePixel(d, destBytes, out);
    }
  }
  return true;
}

// A null rect means the whole surface. The rectangle is checked here against the DIB only; a
// rectangle the source rejects shows up as a failed LockRect.
HRESULT CopySurfaceToDIB(CDIBSurface* dib, i32 x, i32 y, Surface* src, const Rect* rect, i32 mode) {
  if (!dib || !src) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return hr::InvalidArg;
  }
  SurfaceDesc sd;
  HRESULT h = src->GetDesc(&sd);
  if (h < 0) {
    LogHResultError(LW_HERE, h);
    return h;
  }
  const Rect whole{0, 0, static_cast<i32>(sd.width), static_cast<i32>(sd.height)};
  const Rect r = rect ? *rect : whole;
  const DibDescription& dd = dib->Description();
  // The rectangle must fit at (x, y) inside the DIB.
  if (r.Width() <= 0 || r.bottom - r.top <= 0 || x < 0 || y < 0 || x + r.Width() > dd.width ||
      y + (r.bottom - r.top) > dd.height) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return hr::InvalidArg;
  }
  LockedRect lr;
  h = src->LockRect(&lr, &r, lockflag::ReadOnly);
  if (h < 0) {
    LogHResultError(LW_HERE, h);
    return h;
  }
  const bool ok = BlendPixelsToDIB(dd.bits + static_cast<size_t>(y) * dd.widthBytes + static_cast<size_t>(x) * 4,
                                   dd.widthBytes, dd.redMask, dd.greenMask, dd.blueMask, dd.bitsPerPixel / 8,
                                   static_cast<const u8*>(lr.bits), lr.pitch, sd.format, static_cast<u32>(r.Width()),
                                   static_cast<u32>(r.bottom - r.top), mode);
  // Unlocked before the result is looked at, so the failure path does not leave the surface
  // locked.
  src->UnlockRect();
  if (!ok) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return hr::Fail;
  }
  return hr::Ok;
}

// Copies the whole source into a staging render target and lets CopySurfaceToDIB lock that, so the
// source itself is never locked here.
HRESULT CopySurfaceToDIBStaged(CDIBSurface* dib, i32 x, i32 y, Surface* src, const Rect* rect, i32 mode) {
  if (!dib || !src) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return hr::InvalidArg;
  }
  SurfaceDesc sd;
  HRESULT h = src->GetDesc(&sd);
  if (h < 0) {
    LogHResultError(LW_HERE, h);
    return h;
  }
  // Multisampled sources are refused, without a log entry.
  if (sd.multiSampleType != 0) return gerr::InvalidCall;
  Ref<Device> device;
  h = src->GetDevice(device.Out());
  if (h < 0) {
    LogHResultError(LW_HERE, h);
    return h;
  }
  Ref<Surface> staging;
  // Same size and format as the source, so the copy needs no scaling and `rect` applies to the
  // staging surface unchanged.
  h = device->CreateRenderTarget(sd.width, sd.height, sd.format, 0, 0, true, staging.Out());
  if (h < 0) {
    LogHResultError(LW_HERE, h);
    return h;
  }
  h = LoadSurfaceFromSurface(staging.Get(), nullptr, src, nullptr, filter::None, 0);
  if (h < 0) {
    LogHResultError(LW_HERE, h);
    return h;
  }
  h = CopySurfaceToDIB(dib, x, y, staging.Get(), rect, mode);
  if (h < 0) LogHResultError(LW_HERE, h);
  return h;
}

namespace {

// Runs fn on the top mip level, holding the level's reference until fn has returned. `where` is
// the calling function's position, so the log names that function and not this helper.
template <class Fn>
HRESULT OnLevelZero(Texture* t, const SourcePos* where, Fn fn) {
  if (!t) {
    TraceLog(where, kTraceError, u"error");
    return hr::InvalidArg;
  }
  Ref<Surface> level;
  HRESULT h = t->GetSurfaceLevel(0, level.Out());
  if (h < 0) {
    LogHResultError(where, h);
    return h;
  }
  h = fn(level.Get());
  if (h < 0) LogHResultError(where, h);
  return h;
}

}  // namespace

HRESULT CopyTextureToDIB(CDIBSurface* dib, i32 x, i32 y, Texture* src, const Rect* rect, i32 mode) {
  return OnLevelZero(src, LW_HERE, [&](Surface* s) { return CopySurfaceToDIB(dib, x, y, s, rect, mode); });
}

HRESULT CopyTextureToDIBStaged(CDIBSurface* dib, i32 x, i32 y, Texture* src, const Rect* rect, i32 mode) {
  return OnLevelZero(src, LW_HERE, [&](Surface* s) { return CopySurfaceToDIBStaged(dib, x, y, s, rect, mode); });
}

// `cell` is the square's side in pixels; 0 is refused because it is a divisor.
bool FillDIBChecker(CDIBSurface* dib, u32 cell, u32 first, u32 second) {
  if (!dib || cell == 0 || !dib->Description().bits) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return false;
  }
  const DibDescription& d = dib->Description();
  const u32 a = dib->ColorRefToPixel(first), b = dib->ColorRefToPixel(second);
  for (i32 y = 0; y < d.height; ++y) {
    u8* row = d.bits + static_cast<size_t>(y) * d.widthBytes;
    for (i32 x = 0; x < d.width; ++x) {
      // Cells whose column and row numbers are both even or both odd get the first colour: with
      // cell 2, pixels (0,0) and (2,2) get `first`, (2,0) gets `second`.
      const bool same = ((static_cast<u32>(x) / cell) & 1) == ((static_cast<u32>(y) / cell) & 1);
      StorePixel(row + static_cast<size_t>(x) * 4, 4, same ? a : b);
    }
  }
  return true;
}
