/*
 * Decodes a PNG or JPEG stream into a system texture, a system surface or an 8-bit alpha map, or
 * reads just a PNG's header values. The texture and surface loads pack their destination into a
 * WagImageTarget and meet in LoadStream, which notes where the stream starts, reads the header,
 * fits the target, locks it, decodes and unlocks. Loads by name open the file and go on through
 * the IRFile forms, which rewind it and pass its whole length, while the handle forms start at the
 * handle's current position. `streamFault` travels back up so that an IRFile is blamed only for
 * its own bytes. The alpha map and header functions bypass LoadStream and read through the handle.
 */
#include "Common/Utilitys/PngUtility.h"

#include "Common/DirectGraphics/AlphaSurface.h"
#include "Common/NextPowerOfTwo.h"
#include "Common/Utilitys/WagUtility.h"
#include "Lib/app/CRC.h"
#include "Lib/app/DataRoot.h"
#include "Lib/app/File.h"
#include "Lib/app/Trace.h"
#include "Lib/user/wag/Gaf004ReadBuffer.h"
#include "Lib/user/wag/JpegLoader.h"
#include "Lib/user/wag/PngLoader.h"
#include "platform/base/LastError.h"

namespace {

// `where` is the caller's position, so the trace points at the check that refused and not at this
// helper. The code is handed back to let a refusal be a single return statement.
HRESULT PngUtilityRefuse(const SourcePos* where, HRESULT h = hr::InvalidArg) {
  TraceLog(where, kTraceError, u"error");
  return h;
}

// The stream: read through the handle from its start, or held in memory
// when its length is known (one read of the file instead of two).
struct StreamSource {
  // The handle together with the offset of the image's first byte, which is not 0 for an entry
  // inside an archive. LoadStream fills it in before a reader is set up.
  PngHandleAt at{plat::kInvalidFile, 0};
  CGaf004ReadBuffer memory;
  // Set only once `memory` has been filled. InitReader looks at it to choose the callbacks, so it
  // has to be settled before that call.
  bool inMemory = false;
};

// The PNG reader wants exactly `length` bytes, so a short read is an error: 8 asked for with 5
// left gives ReadFailed. `got` starts at 0 so that a read which delivers nothing also counts as
// short.
int MemoryReadExact(void* buffer, u32 length, int, void* user) {
  u32 got = 0;
  static_cast<StreamSource*>(user)->memory.Read(buffer, length, &got);
  return got == length ? 0 : static_cast<int>(wagerr::ReadFailed);
}
// The JPEG reader takes what there is: `*length` goes in as the room in the buffer and comes back
// as the bytes delivered. A short read therefore still returns 0, and the reader has to go by the
// count.
int MemoryReadSome(void* buffer, u32* length, int, void* user) {
  static_cast<StreamSource*>(user)->memory.Read(buffer, *length, length);
  return 0;
}
int MemoryRewind(void* user) {
  static_cast<StreamSource*>(user)->memory.Rewind();
  return 0;
}
// The handle versions pass `phase` on to the shared handle functions; the memory versions have no
// use for it.
int HandleReadExact(void* buffer, u32 length, int phase, void* user) {
  return PngReadHandleAt(buffer, length, phase, &static_cast<StreamSource*>(user)->at);
}
int HandleReadSome(void* buffer, u32* length, int phase, void* user) {
  return JpegReadHandleAt(buffer, length, phase, &static_cast<StreamSource*>(user)->at);
}
int HandleRewind(void* user) { return PngRewindHandleAt(&static_cast<StreamSource*>(user)->at); }

// The read and rewind callbacks must come from the same source, since both work on the one
// StreamSource passed as user data. The reader is given only its address, so the StreamSource has
// to stay alive for as long as the reader is in use.
u32 InitReader(CPngLoader* reader, StreamSource* s) {
  return reader->Init(s->inMemory ? MemoryReadExact : HandleReadExact, s->inMemory ? MemoryRewind : HandleRewind, 0,
                      0, s);
}
// The same choice for JPEG, with the callbacks that allow a short read in place of the exact ones.
// Overloading on the reader type lets LoadStream stay one template for both formats.
u32 InitReader(CJpegLoader* reader, StreamSource* s) {
  return reader->Init(s->inMemory ? MemoryReadSome : HandleReadSome, s->inMemory ? MemoryRewind : HandleRewind, 0, 0,
                      s);
}

// Makes the target fit a width x height image, or checks that it does.
HRESULT FitTarget(const WagImageTarget& t, u32 width, u32 height) {
  // Textures are square, so one side stands for both dimensions; surfaces are compared by width
  // and height.
  CGraphics& gr = TheGraphics();
  HRESULT h = hr::Ok;
  if (t.texture) {
    const u32 side = NextPowerOfTwo(width, height);
    // Only the size counts here: a texture of side 256 takes a 200 x 256 image and refuses a 257 x
    // 10 one. The format needs no check, as LoadStream decodes with the masks of whatever format
    // the target has.
    if (!t.create) return t.texture->Size() >= width && t.texture->Size() >= height ? hr::Ok
                                                                                    : PngUtilityRefuse(LW_HERE, kHrWagInvalidData);
    // The requested format is resolved before the comparison because it may be a selector such as
    // 0 or -1, which would not equal the format of an existing texture. The device texture is
    // tested first, as an object without one has to be created in any case.
    if (!t.texture->DeviceTexture() || t.texture->Size() != side || t.texture->Format() != gr.ResolveTextureFormat(t.format))
      h = CTexture::CreateSystemTexture(t.texture, &gr, side, t.format);
  } else {
    if (!t.create)
      return t.surface->Width() >= width && t.surface->Height() >= height ? hr::Ok : PngUtilityRefuse(LW_HERE, kHrWagInvalidData);
    // With `create` a surface must match exactly, so one of 256 x 256 is replaced for a 200 x 100
    // image even though the image would fit.
    if (!t.surface->DeviceSurface() || t.surface->Width() != width || t.surface->Height() != height ||
        t.surface->Format() != gr.ResolveSurfaceFormat(t.format))
      h = CSurface::CreateSystemSurface(t.surface, &gr, width, height, t.format);
  }
  if (Failed(h)) LogHResultError(LW_HERE, h);
  return h;
}

// `streamFault` tells whether the stream's own bytes failed the load (rather
// than its target, a cancel or the caller's arguments).
template <class Reader>
HRESULT LoadStream(const WagImageTarget& t, u32* size, plat::FileHandle file, u32 length, CodecCancelFn cancel,
                   void* cancelData, bool* streamFault) {
  *streamFault = false;
  if (file == plat::kInvalidFile) return PngUtilityRefuse(LW_HERE);
  StreamSource source;
  i64 start = 0;
  // Moving by 0 from the current position only asks where the handle stands; that place is taken
  // as the image's first byte.
  if (!plat::SetFilePointer(file, 0, plat::kSeekCurrent, &start)) {
    const HRESULT h = plat::HResultFromLastError();
    LogHResultError(LW_HERE, h);
    return h;
  }
  source.at = {file, static_cast<i32>(start)};
  // A length of 0 means that it is not known, and the stream is then read through the handle.
  if (length != 0) {
    // A failed fill counts against the stream but keeps its own code, since it happens before any
    // reader could judge the data.
    const HRESULT h = source.memory.Fill(file, static_cast<u32>(start), length);
    if (Failed(h)) {
      *streamFault = true;
      LogHResultError(LW_HERE, h);
      return h;
    }
    source.inMemory = true;
  }
  // With the whole stream in memory, every refusal of the reader's but the
  // want of memory and a cancel is the data's: the stream is cut or broken
  // (a read that comes up short is its end, not the disk's fault).
  auto readerFailure = [&](u32 error) {
    // Read through the handle, a failure may be the disk's, so the reader's error is converted as
    // it stands.
    return source.inMemory && error != wagerr::OutOfMemory && error != wagerr::Cancelled ? kHrBrokenData
                                                                                         : WagErrorToHresult(error);
  };
  Reader reader;
  u32 e = InitReader(&reader, &source);
  // A failed Init has read no picture yet, so `streamFault` stays false and the error is not
  // turned into broken data.
  if (e) return PngUtilityRefuse(LW_HERE, WagErrorToHresult(e));
  // The header has to be read before the width and height are asked for. Up to here the target is
  // untouched, so a failure returns without releasing it.
  e = reader.ReadHeader();
  *streamFault = e != 0 && e != wagerr::Cancelled;
  if (e) return PngUtilityRefuse(LW_HERE, readerFailure(e));
  const u32 width = reader.GetWidth(), height = reader.GetHeight();
  // A target that does not fit leaves `streamFault` false: the stream has been good so far.
  HRESULT h = FitTarget(t, width, height);
  if (Failed(h)) return h;
  // Taken from the target after fitting, not from `t.format`, which may be a selector or may
  // differ from the format of a target that is not being created.
  const D3DFORMAT format = t.texture ? t.texture->Format() : t.surface->Format();
  PixelFormatDesc d;
  // Direct decoding places each channel by its mask, so a format without masks or a pixel size in
  // bytes cannot be written. FitTarget may already have made the target, hence the release.
  if (!PixelFormatMasks(format, &d) || d.bytesPerPixel == 0) {
    if (t.create) ReleaseImageTarget(t);
    return PngUtilityRefuse(LW_HERE, hr::Fail);
  }
  // This is the image's own size, not the target's: a 300 x 200 image in a texture of side 512
  // reports 300 and 200. It is stored before decoding and so may be set even when the load then
  // fails.
  if (size) size[0] = width, size[1] = height;
  ImageTarget target;
  target.kind = imgkind::Direct;
  target.bytesPerPixel = d.bytesPerPixel;
  target.mask[0] = d.redMask, target.mask[1] = d.greenMask, target.mask[2] = d.blueMask, target.mask[3] = d.alphaMask;
  target.channel = -1;
  void* bits = nullptr;
  // A lock that fails stops the load: there is nothing to decode into.
  h = LockImageTarget(t, nullptr, 0, &bits, &target.pitch);
  // The target is unlocked straight after decoding, before the result is looked at, so that no
  // error path can leave it locked or release it while locked.
  if (Succeeded(h)) {
    target.bits = static_cast<u8*>(bits);
    e = reader.Decode(&target, 1, cancel, cancelData);
    UnlockImageTarget(t);
    if (e == wagerr::Cancelled && t.texture) {
      TraceLog(LW_HERE, kTraceHookOnly, u"cancel");
      h = hr::Cancelled;
    } else if (e) {
      *streamFault = e != wagerr::OutOfMemory;
      h = PngUtilityRefuse(LW_HERE, readerFailure(e));
    }
  }
  // Covers a failed lock as well as a failed decode. A target the caller supplied without `create`
  // is kept, with whatever was decoded into it before the failure.
  if (Failed(h) && t.create) {
    ReleaseImageTarget(t);
    TraceLog(LW_HERE, h == hr::Cancelled ? kTraceHookOnly : kTraceError, h == hr::Cancelled ? u"cancel" : u"error");
  }
  return h;
}

// The wrapping loads trace their failures again at their own position.
HRESULT Retraced(const SourcePos* where, HRESULT h, bool texture) {
  // The result passes through unchanged; only the trace differs. A texture's failure is logged
  // with its code, a surface's as a plain error, and success is not logged at all.
  if (Succeeded(h)) return h;
  if (texture && h == hr::Cancelled) TraceLog(where, kTraceHookOnly, u"cancel");
  else if (texture) LogHResultError(where, h);
  else TraceLog(where, kTraceError, u"error");
  return h;
}

// A file under the data root, opened and shown by its path.
template <class Load>
Result LoadDataFile(const char16_t* name, Load load) {
  // A null name is refused before a path is built from it. `load` is called at most once, and only
  // with a file that has been opened.
  if (!name) return PngUtilityRefuse(LW_HERE);
  char16_t path[kWagNameUnits];
  if (HRESULT h = MakeDataRootPath(path, kWagNameUnits, name); Failed(h)) return h;
  CRWFile file;
  if (Result r = OpenDataFile(path, &file); Failed(r)) return LogResultError(LW_HERE, r);
  const Result r = load(file);
  // The Result is passed on as it came, so a refusal that already names the file keeps that
  // detail.
  if (Failed(r)) TraceLog(LW_HERE, kTraceError, u"error");
  return r;
}

}  // namespace

namespace {

// One stream into a texture or a surface through a handle.
template <class Reader>
HRESULT LoadTarget(const WagImageTarget& t, u32* size, plat::FileHandle file, u32 length, CodecCancelFn cancel,
                   void* cancelData, bool* streamFault) {
  // The code below tells the two kinds apart by `t.texture` alone and takes a null texture to mean
  // a surface, so with both null it would use a null surface.
  if (!t.texture && !t.surface) return PngUtilityRefuse(LW_HERE);
  return Retraced(LW_HERE, LoadStream<Reader>(t, size, file, length, cancel, cancelData, streamFault),
                  t.texture != nullptr);
}

// The same on an opened data file, read whole: its length is the file's,
// one with nothing in it holds no picture (and a length of 0 would read on
// past it), and a failure of the stream's bytes is the file's.
template <class Reader>
Result LoadTarget(const WagImageTarget& t, u32* size, IRFile& file, CodecCancelFn cancel, void* cancelData) {
  u32 length = 0;
  if (HRESULT h = file.GetSize32(&length); Failed(h)) return PngUtilityRefuse(LW_HERE, h);
  // LoadStream starts at the handle's current position. Without the rewind, a file that had been
  // partly read would have its full length counted from the wrong place.
  if (HRESULT h = file.Seek(0, plat::kSeekBegin); Failed(h)) return PngUtilityRefuse(LW_HERE, h);
  if (length == 0) {
    TraceLog(LW_HERE, kTraceError, u"error : \"%s\" is empty", file.ShownAs().c_str());
    return file.Refused(kHrBrokenData);
  }
  bool streamFault = false;
  const HRESULT h = LoadTarget<Reader>(t, size, file.GetHandle(), length, cancel, cancelData, &streamFault);
  // If memory runs out while decoding, for instance, `streamFault` is false and the bare code is
  // returned without blaming the file.
  return Failed(h) && streamFault ? file.Refused(h) : Result(h);
}

// The surface is left null, as the loading code expects for a texture.
WagImageTarget TextureTarget(CSTexture* texture, D3DFORMAT format, u8 create) {
  return {texture, nullptr, nullptr, create != 0, 0, 0, format};
}
WagImageTarget SurfaceTarget(CSurface* surface, D3DFORMAT format, u8 create) {
  return {nullptr, surface, nullptr, create != 0, 0, 0, format};
}

}  // namespace

HRESULT LoadPngToTexture(CSTexture* texture, u32* size, plat::FileHandle file, u32 length, const char16_t*,
                         D3DFORMAT format, u8 create, CodecCancelFn cancel, void* cancelData) {
  // The flag is required by LoadTarget and dropped here: with a bare handle there is no file
  // object for the failure to be attached to.
  bool streamFault = false;
  return LoadTarget<CPngLoader>(TextureTarget(texture, format, create), size, file, length, cancel, cancelData,
                                &streamFault);
}

HRESULT LoadPngToSurface(CSurface* surface, u32* size, plat::FileHandle file, u32 length, const char16_t*,
                         D3DFORMAT format, u8 create, CodecCancelFn cancel, void* cancelData) {
  bool streamFault = false;
  return LoadTarget<CPngLoader>(SurfaceTarget(surface, format, create), size, file, length, cancel, cancelData,
                                &streamFault);
}

HRESULT LoadJpegToTexture(CSTexture* texture, u32* size, plat::FileHandle file, u32 length, const char16_t*,
                          D3DFORMAT format, u8 create, CodecCancelFn cancel, void* cancelData) {
  bool streamFault = false;
  return LoadTarget<CJpegLoader>(TextureTarget(texture, format, create), size, file, length, cancel, cancelData,
                                 &streamFault);
}

HRESULT LoadJpegToSurface(CSurface* surface, u32* size, plat::FileHandle file, const char16_t*, D3DFORMAT format,
                          u8 create, CodecCancelFn cancel, void* cancelData) {
  // This form takes no length and passes 0, so the JPEG is read through the handle and never
  // copied into memory first.
  bool streamFault = false;
  return LoadTarget<CJpegLoader>(SurfaceTarget(surface, format, create), size, file, 0, cancel, cancelData,
                                 &streamFault);
}

Result LoadPngToTexture(CSTexture* texture, u32* size, IRFile& file, D3DFORMAT format, u8 create,
                        CodecCancelFn cancel, void* cancelData) {
  // Refused before LoadTarget asks for the size and rewinds, so a null texture leaves the file's
  // position alone and is not reported as an empty file.
  if (!texture) return PngUtilityRefuse(LW_HERE);
  return LoadTarget<CPngLoader>(TextureTarget(texture, format, create), size, file, cancel, cancelData);
}

Result LoadPngToSurface(CSurface* surface, u32* size, IRFile& file, D3DFORMAT format, u8 create,
                        CodecCancelFn cancel, void* cancelData) {
  if (!surface) return PngUtilityRefuse(LW_HERE);
  return LoadTarget<CPngLoader>(SurfaceTarget(surface, format, create), size, file, cancel, cancelData);
}

Result LoadJpegToTexture(CSTexture* texture, u32* size, IRFile& file, D3DFORMAT format, u8 create,
                         CodecCancelFn cancel, void* cancelData) {
  if (!texture) return PngUtilityRefuse(LW_HERE);
  return LoadTarget<CJpegLoader>(TextureTarget(texture, format, create), size, file, cancel, cancelData);
}

Result LoadJpegToSurface(CSurface* surface, u32* size, IRFile& file, D3DFORMAT format, u8 create,
                         CodecCancelFn cancel, void* cancelData) {
  if (!surface) return PngUtilityRefuse(LW_HERE);
  return LoadTarget<CJpegLoader>(SurfaceTarget(surface, format, create), size, file, cancel, cancelData);
}

Result LoadPngFileToTexture(CSTexture* texture, u32* size, const char16_t* name, D3DFORMAT format, u8 create,
                            CodecCancelFn cancel, void* cancelData) {
  // The lambda's IRFile parameter selects the overload that rewinds and reads the whole file.
  // Capturing by reference is enough because LoadDataFile calls it before returning.
  return LoadDataFile(name, [&](IRFile& f) { return LoadPngToTexture(texture, size, f, format, create, cancel, cancelData); });
}

Result LoadPngFileToSurface(CSurface* surface, u32* size, const char16_t* name, D3DFORMAT format, u8 create,
                            CodecCancelFn cancel, void* cancelData) {
  return LoadDataFile(name, [&](IRFile& f) { return LoadPngToSurface(surface, size, f, format, create, cancel, cancelData); });
}

Result LoadJpegFileToTexture(CSTexture* texture, u32* size, const char16_t* name, D3DFORMAT format, u8 create,
                             CodecCancelFn cancel, void* cancelData) {
  return LoadDataFile(name,
                      [&](IRFile& f) { return LoadJpegToTexture(texture, size, f, format, create, cancel, cancelData); });
}

Result LoadJpegFileToSurface(CSurface* surface, u32* size, const char16_t* name, D3DFORMAT format, u8 create,
                             CodecCancelFn cancel, void* cancelData) {
  // A null surface is found only after the file has been opened, by the IRFile overload that the
  // lambda calls.
  return LoadDataFile(name,
                      [&](IRFile& f) { return LoadJpegToSurface(surface, size, f, format, create, cancel, cancelData); });
}

// ---- alpha surfaces and PNG information ----

namespace {

// A reader on the PNG at the handle's position, its header read.
bool OpenPngAt(CPngLoader* reader, PngHandleAt* at, plat::FileHandle file) {
  // The reader is given the address of `at` and reads through it later, so the caller has to keep
  // it alive until decoding is over.
  i64 start = 0;
  if (file == plat::kInvalidFile || !plat::SetFilePointer(file, 0, plat::kSeekCurrent, &start)) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return false;
  }
  *at = {file, static_cast<i32>(start)};
  u32 e = reader->Init(PngReadHandleAt, PngRewindHandleAt, 0, 0, at);
  // The header is read only after a successful Init. A return of true therefore means that the
  // reader's size and header values can be asked for.
  if (!e) e = reader->ReadHeader();
  if (e) LogHResultError(LW_HERE, WagErrorToHresult(e));
  return e == 0;
}

template <class Run>
bool WithFile(const char16_t* path, Run run) {
  plat::File file;
  if (!path || !file.Open(path, plat::kAccessRead, plat::kShareRead, plat::FileDisposition::OpenExisting)) {
    // With a null path no system call was made, so the last error would be a stale one; InvalidArg
    // is logged instead.
    LogHResultError(LW_HERE, path ? plat::HResultFromLastError() : hr::InvalidArg);
    return false;
  }
  // A freshly opened handle stands at 0, so the image has to begin at the file's first byte. The
  // handle is lent to `run` for the length of this call only.
  return run(file.Get());
}

}  // namespace

bool LoadPngToAlphaSurface(CAlphaSurface* surface, plat::FileHandle file) {
  if (!surface) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return false;
  }
  CPngLoader reader;
  PngHandleAt at;
  if (!OpenPngAt(&reader, &at, file)) return false;
  // Create bounds the size, so a header cannot make it wrap.
  if (!surface->Create(reader.GetWidth(), reader.GetHeight(), 4, false)) return false;
  ImageTarget target;
  target.kind = imgkind::Direct;
  target.bytesPerPixel = 1;
  // The first mask is the red one, as in LoadStream, and here it fills the whole byte: a pixel
  // with red 200, green 10 and blue 30 is stored as 200.
  target.mask[0] = 0xFF;
  target.channel = -1;
  // The row pointer and pitch are asked for after Create, which gives the map its size.
  target.bits = surface->GetTopRow();
  target.pitch = surface->Pitch();
  const u32 e = reader.Decode(&target, 1, nullptr, nullptr);
  if (e) {
    LogHResultError(LW_HERE, WagErrorToHresult(e));
    // Decoding may have stopped partway, so the map is freed rather than handed back half filled.
    surface->Free();
    return false;
  }
  return true;
}

bool LoadPngToAlphaSurfaceFile(CAlphaSurface* surface, const char16_t* path) {
  return WithFile(path, [&](plat::FileHandle f) { return LoadPngToAlphaSurface(surface, f); });
}

bool ReadPngInfo(plat::FileHandle file, PngInfo* out) {
  if (!out) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return false;
  }
  CPngLoader reader;
  PngHandleAt at;
  // `*out` is written only after the header has been read, so a failure leaves it as it was. The
  // values below must follow the order of PngInfo's fields, where interlace comes before
  // compression and filter, unlike in the PNG header itself.
  if (!OpenPngAt(&reader, &at, file)) return false;
  *out = {reader.GetWidth(),
          reader.GetHeight(),
          static_cast<u32>(reader.GetBitDepth()),
          static_cast<u32>(reader.GetColorType()),
          static_cast<u32>(reader.GetInterlaceMethod()),
          static_cast<u32>(reader.GetCompressionMethod()),
          static_cast<u32>(reader.GetFilterMethod())};
  return true;
}

bool ReadPngInfoFile(const char16_t* path, PngInfo* out) {
  return WithFile(path, [&](plat::FileHandle f) { return ReadPngInfo(f, out); });
}
