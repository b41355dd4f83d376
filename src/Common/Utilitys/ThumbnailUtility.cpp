/*
 * Saves a rectangle of a surface as a PNG or a 24-bit BMP. A PNG can be written straight from the
 * locked surface, or in steps: CopySurfacePixels takes a packed copy under the lock,
 * EncodeSurfacePixelsAsPng codes that copy into memory, and WritePngBytes stores the result, so
 * the coding needs no surface. SurfaceReader serves all the pixel reading: it is prepared first,
 * then given its bits by Lock or by the copy, and only then can At be called. Both PNG routes meet
 * in EncodeArea, whose writer fetches pixels and delivers bytes through callbacks sharing one
 * PngContext.
 */
#include "Common/Utilitys/ThumbnailUtility.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "Lib/app/ChannelMask.h"
#include "Lib/app/Trace.h"
#include "Lib/user/wag/CodecFactory.h"
#include "platform/base/LastError.h"

namespace {

constexpr HRESULT kHrInvalidData = static_cast<HRESULT>(0x8007000Du);
constexpr HRESULT kHrWriteFault = static_cast<HRESULT>(0x8007001Du);
// 14 bytes of file header and 40 of info header. It is also the offset at which the pixels start,
// as there is no palette.
constexpr u32 kBmpHeaderSize = 54;
// About 96 pixels per inch: 3780 * 0.0254 = 96.0.
constexpr i32 kBmpPixelsPerMetre = 3780;

HRESULT ThumbnailUtilityRefuse(const SourcePos* where, HRESULT h) {
  TraceLog(where, kTraceError, u"error");
  return h;
}

// One channel of a pixel: its field shifted down and widened to 8 bits.
struct Channel {
  u32 mask = 0;
  u8 low = 0, width = 0;
  // The field is widened with zero bits, so the top value falls short of 255: with mask 0xF800,
  // low 11 and width 5, the pixel 0xFFFF gives 31 << 3 = 248. A channel the format lacks has width
  // 0 and reads as 0.
  u8 Of(u32 v) const { return width ? static_cast<u8>(((v & mask) >> low) << (8 - std::min<u8>(width, 8))) : 0; }
};

// The surface's area and pixel coding, and its bits while locked.
struct SurfaceReader {
  // Stays null when reading from a copy, so Lock must not be called then.
  CSurface* surface = nullptr;
  Rect area;
  u32 bytes = 0;
  Channel r, g, b;
  // Borrowed from the locked surface or from the copy, never freed here; it must not be used once
  // that surface is unlocked or that copy is gone.
  u8* bits = nullptr;
  i32 pitch = 0;

  HRESULT Prepare(plat::FileHandle file, CSurface* s, const Rect* rect) {
    if (file == plat::kInvalidFile) return ThumbnailUtilityRefuse(LW_HERE, hr::InvalidArg);
    return PrepareArea(s, rect);
  }
  HRESULT PrepareArea(CSurface* s, const Rect* rect) {
    if (!s) return ThumbnailUtilityRefuse(LW_HERE, hr::InvalidArg);
    surface = s;
    const i32 w = static_cast<i32>(s->Width()), h = static_cast<i32>(s->Height());
    // A null rectangle means the whole surface. Others are clipped to it: on a 64 x 64 surface,
    // (-10, -10, 100, 20) becomes (0, 0, 64, 20). A rectangle with nothing left is refused, so
    // later code can count on at least one pixel.
    area = rect ? *rect : Rect{0, 0, w, h};
    area.left = std::max(area.left, 0), area.top = std::max(area.top, 0);
    area.right = std::min(area.right, w), area.bottom = std::min(area.bottom, h);
    if (area.right <= area.left || area.bottom <= area.top) return ThumbnailUtilityRefuse(LW_HERE, kHrInvalidData);
    return Layout(s->Format());
  }
  // Reads a copy made by CopySurfacePixels instead of a locked surface.
  HRESULT PrepareCopy(const SurfacePixels& copy) {
    if (copy.width == 0 || copy.height == 0) return ThumbnailUtilityRefuse(LW_HERE, kHrInvalidData);
    // The copy holds just the area that was cut out, so its own area starts at (0, 0).
    area = Rect{0, 0, static_cast<i32>(copy.width), static_cast<i32>(copy.height)};
    if (HRESULT h = Layout(copy.format); Failed(h)) return h;
    // The rows must be packed with no padding: 10 x 4 pixels of 4 bytes need exactly 160 bytes. At
    // does no bounds check and relies on this one.
    if (copy.bits.size() != static_cast<size_t>(copy.width) * copy.height * bytes)
      return ThumbnailUtilityRefuse(LW_HERE, kHrInvalidData);
    // The cast is needed because `bits` also serves locked surfaces; the pixels are only read.
    bits = const_cast<u8*>(copy.bits.data());
    pitch = static_cast<i32>(copy.width * bytes);
    return hr::Ok;
  }
  HRESULT Layout(D3DFORMAT format) {
    PixelFormatDesc d;
    if (!PixelFormatMasks(format, &d) || d.bytesPerPixel == 0) return ThumbnailUtilityRefuse(LW_HERE, kHrInvalidData);
    bytes = d.bytesPerPixel;
    Channel* channels[3] = {&r, &g, &b};
    const u32 masks[3] = {d.redMask, d.greenMask, d.blueMask};
    for (int c = 0; c < 3; ++c) {
      u8 shift = 0;
      channels[c]->mask = masks[c];
      // Of needs `low` and `width` to belong to the mask stored beside them. `shift` is only
      // received here, since Of works out its own upward shift.
      GetMaskShiftWidth(masks[c], static_cast<i32>(bytes), &shift, &channels[c]->low, &channels[c]->width);
    }
    return hr::Ok;
  }
  HRESULT Lock() {
    void* p = nullptr;
    // The whole surface is locked, not just the area, which is why At adds the area's left and top
    // itself.
    const HRESULT h = surface->LockRect(nullptr, plat::gfx::lockflag::ReadOnly, &p, &pitch);
    if (Failed(h)) {
      LogHResultError(LW_HERE, h);
      return h;
    }
    bits = static_cast<u8*>(p);
    return hr::Ok;
  }
  // The pixel at (x, y) of the area.
  u32 At(i32 x, i32 y) const {
    // Cleared first because only `bytes` bytes are copied in; a 16-bit pixel leaves the rest 0.
    // With the area at left 2, top 1, a pitch of 256 and 4 bytes per pixel, At(3, 0) reads at 256
    // + 5 * 4 = 276.
    u32 v = 0;
    std::memcpy(&v, bits + static_cast<i64>(area.top + y) * pitch + static_cast<i64>(area.left + x) * bytes, bytes);
    return v;
  }
};

// User data for both the pixel and the write callbacks. WriteToFile needs `file` and WriteToMemory
// needs `memory`, so the context has to be filled to suit the callback it is used with.
struct PngContext {
  plat::FileHandle file;
  const SurfaceReader* reader;
  std::vector<u8>* memory = nullptr;
};

int WriteToMemory(const void* data, u32 length, int, void* user) {
  const u8* bytes = static_cast<const u8*>(data);
  static_cast<PngContext*>(user)->memory->insert(static_cast<PngContext*>(user)->memory->end(), bytes, bytes + length);
  return 0;
}

int WriteToFile(const void* data, u32 length, int, void* user) {
  u32 written = 0;
  // A write that succeeds but stores fewer bytes is a failure too, or the PNG would be cut without
  // notice.
  if (!plat::WriteFile(static_cast<PngContext*>(user)->file, data, length, &written) || written != length) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return static_cast<int>(wagerr::WriteFailed);
  }
  return 0;
}
int FlushNothing(void*) { return 0; }

int PixelOfSurface(PngWriterPixel* pixel, void* user) {
  const SurfaceReader& s = *static_cast<PngContext*>(user)->reader;
  const u32 v = s.At(static_cast<i32>(pixel->x), static_cast<i32>(pixel->y));
  pixel->samples[0] = s.r.Of(v);
  pixel->samples[1] = s.g.Of(v);
  pixel->samples[2] = s.b.Of(v);
  // Every pixel is written as opaque; the surface's own alpha is not read.
  pixel->samples[3] = 255;
  return 0;
}

template <class Save>
HRESULT SaveToNewFile(const char16_t* path, CSurface* surface, const Rect* rect, Save save) {
  if (!path) return ThumbnailUtilityRefuse(LW_HERE, hr::InvalidArg);
  plat::File file;
  // An existing file is emptied here, before `save` has looked at the surface or the rectangle.
  if (!file.Open(path, plat::kAccessWrite, plat::kShareNone, plat::FileDisposition::CreateAlways)) {
    // The last error is fetched before logging, which could replace it.
    const HRESULT h = plat::HResultFromLastError();
    LogHResultError(LW_HERE, h);
    return h;
  }
  return save(file.Get(), surface, rect);
}

// BMP numbers are stored low byte first whatever the machine's own order: 54 as a PutU32 becomes
// 36 00 00 00 in hex.
void PutU16(std::vector<u8>& out, u16 v) { out.insert(out.end(), {static_cast<u8>(v), static_cast<u8>(v >> 8)}); }
void PutU32(std::vector<u8>& out, u32 v) {
  PutU16(out, static_cast<u16>(v));
  PutU16(out, static_cast<u16>(v >> 16));
}

}  // namespace

namespace {

// The one PNG coding of a surface's area, whether its pixels are read from
// the locked surface or from a copy: `lock` locks the surface first.
HRESULT EncodeArea(SurfaceReader* reader, PngContext* context, PngWriteFn write, bool lock) {
  IPngWriter* writer = nullptr;
  u32 e = CreatePngWriter(kCodecInterfaceVersion, &writer);
  if (e) return ThumbnailUtilityRefuse(LW_HERE, WagErrorToHresult(e));
  HRESULT h = hr::Ok;
  e = writer->Init(write, FlushNothing, 0, 0, context);
  // The lock is taken only after Init succeeds, and its failure goes into `h` while `e` stays 0.
  // The writer is then still deleted and the lock's own code, already logged, is returned.
  if (!e && (!lock || Succeeded(h = reader->Lock()))) {
    e = writer->Encode(&reader->area, PixelOfSurface, context, 6);
    if (lock) reader->surface->UnlockRect();
  }
  DeletePngWriter(writer);
  if (e) return ThumbnailUtilityRefuse(LW_HERE, WagErrorToHresult(e));
  return h;
}

}  // namespace

HRESULT SaveSurfaceAsPng(plat::FileHandle file, CSurface* surface, const Rect* rect) {
  SurfaceReader reader;
  HRESULT h = reader.Prepare(file, surface, rect);
  if (Failed(h)) return h;
  PngContext context{file, &reader};
  return EncodeArea(&reader, &context, WriteToFile, true);
}

HRESULT CopySurfacePixels(CSurface* surface, const Rect* rect, SurfacePixels* out) {
  if (!out) return ThumbnailUtilityRefuse(LW_HERE, hr::InvalidArg);
  SurfaceReader reader;
  HRESULT h = reader.PrepareArea(surface, rect);
  if (Failed(h) || Failed(h = reader.Lock())) return h;
  const u32 width = static_cast<u32>(reader.area.Width()), height = static_cast<u32>(reader.area.Height());
  const size_t row = static_cast<size_t>(width) * reader.bytes;
  out->format = surface->Format();
  out->width = width;
  out->height = height;
  out->bits.resize(row * height);
  // Copied row by row because the surface's pitch may exceed a packed row: 10 pixels of 4 bytes
  // fill 40 bytes even where the pitch is 64. This gives the packed form that PrepareCopy demands.
  for (u32 y = 0; y < height; ++y)
    std::memcpy(out->bits.data() + row * y,
                reader.bits + static_cast<i64>(reader.area.top + static_cast<i32>(y)) * reader.pitch +
                    static_cast<i64>(reader.area.left) * reader.bytes,
                row);
  surface->UnlockRect();
  return hr::Ok;
}

HRESULT WritePngBytes(plat::FileHandle file, const std::vector<u8>& png) {
  if (file == plat::kInvalidFile) return ThumbnailUtilityRefuse(LW_HERE, hr::InvalidArg);
  u32 written = 0;
  if (!plat::WriteFile(file, png.data(), static_cast<u32>(png.size()), &written) || written != png.size()) {
    // As the encoder reports a write that failed under it.
    TraceLog(LW_HERE, kTraceError, u"error");
    return ThumbnailUtilityRefuse(LW_HERE, WagErrorToHresult(wagerr::PngLibrary));
  }
  return hr::Ok;
}

HRESULT EncodeSurfacePixelsAsPng(const SurfacePixels& pixels, std::vector<u8>* png) {
  if (!png) return ThumbnailUtilityRefuse(LW_HERE, hr::InvalidArg);
  SurfaceReader reader;
  HRESULT h = reader.PrepareCopy(pixels);
  if (Failed(h)) return h;
  // WriteToMemory only appends, so older contents would end up in front of the new PNG. They are
  // cleared once the copy has been accepted; a failed encoding may leave part of a PNG behind.
  png->clear();
  PngContext context{plat::kInvalidFile, &reader, png};
  return EncodeArea(&reader, &context, WriteToMemory, false);
}

HRESULT SaveSurfaceAsPngFile(const char16_t* path, CSurface* surface, const Rect* rect) {
  return SaveToNewFile(path, surface, rect, SaveSurfaceAsPng);
}

HRESULT SaveSurfaceAsBmp(plat::FileHandle file, CSurface* surface, const Rect* rect) {
  SurfaceReader reader;
  HRESULT h = reader.Prepare(file, surface, rect);
  if (Failed(h) || Failed(h = reader.Lock())) return h;
  const u32 width = static_cast<u32>(reader.area.Width()), height = static_cast<u32>(reader.area.Height());
  // BMP rows are padded to a multiple of 4 bytes: a width of 5 gives 15 bytes, rounded up to 16,
  // and a width of 4 stays at 12.
  const u32 rowSize = (3 * width + 3) & ~3u;
  const u32 imageSize = rowSize * height;
  std::vector<u8> out;
  out.reserve(kBmpHeaderSize);
  out.insert(out.end(), {'B', 'M'});
  PutU32(out, kBmpHeaderSize + imageSize);
  PutU32(out, 0);
  PutU32(out, kBmpHeaderSize);
  PutU32(out, 40);
  PutU32(out, width);
  // A positive height tells readers that the rows are stored bottom-up, which the loop below has
  // to match.
  PutU32(out, height);
  PutU16(out, 1);
  PutU16(out, 24);
  PutU32(out, 0);
  PutU32(out, imageSize);
  PutU32(out, static_cast<u32>(kBmpPixelsPerMetre));
  PutU32(out, static_cast<u32>(kBmpPixelsPerMetre));
  PutU32(out, 0);
  PutU32(out, 0);
  u32 written = 0;
  bool ok = plat::WriteFile(file, out.data(), static_cast<u32>(out.size()), &written) && written == out.size();
  // The padding bytes stay 0 from here on, since the loop overwrites only the first 3 * width
  // bytes.
  std::vector<u8> row(rowSize, 0);
  // Runs from the last row to the first: a height of 3 gives y = 2, 1, 0. Testing before the
  // decrement ends the loop without relying on a negative value, which an unsigned y cannot hold.
  // A failed write stops it early.
  for (u32 y = height; ok && y-- > 0;) {
    for (u32 x = 0; x < width; ++x) {
      const u32 v = reader.At(static_cast<i32>(x), static_cast<i32>(y));
      // BMP stores a pixel as blue, green, red.
      row[3 * x] = reader.b.Of(v);
      row[3 * x + 1] = reader.g.Of(v);
      row[3 * x + 2] = reader.r.Of(v);
    }
    ok = plat::WriteFile(file, row.data(), rowSize, &written) && written == rowSize;
  }
  // Nothing returns between the lock and this point, so the surface is unlocked even after a
  // failed write.
  surface->UnlockRect();
  return ok ? hr::Ok : ThumbnailUtilityRefuse(LW_HERE, kHrWriteFault);
}

HRESULT SaveSurfaceAsBmpFile(const char16_t* path, CSurface* surface, const Rect* rect) {
  return SaveToNewFile(path, surface, rect, SaveSurfaceAsBmp);
}
