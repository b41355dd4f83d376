/*
 * Decodes pictures from image sets into textures, surfaces or device surfaces, and answers
 * questions about a set, such as a picture's size, centre or source name. A request by name
 * becomes a path under the data root and an opened file; the file is rewound, and its handle and
 * length go to the forms that work on a bare handle. OpenWagSet must prepare the reader before an
 * image is touched, and the loads then meet in DecodeWagImageInto, which makes or checks the
 * target and decodes into it. On the way back a set-fault flag travels beside the code, so that
 * OfSet can tell a failure of the file from one of the target, the arguments or a cancel.
 */
#include "Common/Utilitys/WagUtility.h"

#include <cstring>
#include <new>
#include <string>

#include "Common/NextPowerOfTwo.h"
#include "Common/Utilitys/Utility.h"
#include "Common/Utilitys/WagLoadJob.h"
#include "Lib/app/CRC.h"
#include "Lib/app/DataFault.h"
#include "Lib/app/DataRoot.h"
#include "Lib/app/Mosaic.h"
#include "Lib/app/StringUtility.h"
#include "Lib/app/ThreadWorker.h"
#include "Lib/app/Trace.h"
#include "Lib/user/wag/Gaf004Utility.h"
#include "platform/base/Format.h"
#include "platform/base/LastError.h"
#include "platform/base/Text.h"
#include "platform/base/TextCompare.h"

namespace g = plat::gfx;

namespace {

// The milliseconds handed to each queued picture-id load, ten times what the read-ahead hands to
// its own job.
constexpr u32 kJobBoostMs = 1000;

// Answers a refused argument with a bare code. The forms on an opened file rely on this code to
// keep a caller's mistake from being told as the file's failure.
HRESULT WagUtilityRefuse(const SourcePos* where) {
  TraceLog(where, kTraceError, u"error");
  return hr::InvalidArg;
}

// Turns a reader's error number into an HRESULT. Zero is the reader's success, so callers test the
// number before they come here.
HRESULT ReaderError(const SourcePos* where, u32 e) {
  const HRESULT h = WagErrorToHresult(e);
  TraceLog(where, kTraceError, u"error");
  return h;
}

// The key a caller gave, or the one derived from the set's file name.
struct WagKey {
  // Filled only when no key was given, and `key` then points into this very object. The object has
  // to outlive every use of `key`, and a copy of it would still point at the bytes of the first
  // one.
  u8 bytes[kWagKeyBufferSize];
  const u8* key;
  u32 length;
  WagKey(const u8* given, u32 givenLength, const char16_t* setName) : key(given), length(givenLength) {
    // A null pointer asks for the derived key, a zero length does not: a key given with length 0
    // stays as it is, and LoadFromHandle refuses it.
    if (!key) {
      length = DeriveWagKeyFromFileName(setName, bytes);
      key = bytes;
    }
  }
};

// A file opened read-only by a name under the data root (never through a
// link that leads outside it), closed on every path, shown by its path.
struct DataRootFile {
  char16_t path[kWagNameUnits] = {};
  CRWFile file;
  // The path is built first, so a refused or overlong name never reaches the file system. It stays
  // in `path` afterwards, where the callers take it as the set's name for the forms on an opened
  // file.
  Result Open(const char16_t* name) {
    if (HRESULT h = MakeDataRootPath(path, kWagNameUnits, name); Failed(h)) return h;
    return LogResultError(LW_HERE, OpenDataFile(path, &file));
  }
};

// A reader's answer on an opened set: the set's failure when its own bytes
// failed the read (`setFault`), else the code alone (the target, a cancel,
// the caller's arguments are no fault of the file). A set whose product tag
// is not ours is broken. Memory that ran short while the set was read (for
// its picture, or the texture it goes into) is told under the set, whole.
Result OfSet(IRFile& file, HRESULT h, bool setFault) {
  if (Succeeded(h) || !(setFault || IsOutOfMemoryCode(h))) return h;
  // The handle forms answer a wrong product tag with hr::Fail, which tells nothing about the file,
  // so it becomes kHrBrokenData here. Every other code keeps its value.
  return file.Refused(h == hr::Fail ? kHrBrokenData : h);
}

// The forms on an opened set read it from its first byte, wherever an
// earlier read left the file, and no further than the file's (or the
// archive entry's) own length: what lies after an entry is not the set's.
HRESULT ToSetStart(IRFile& file, u64* length) {
  HRESULT h = file.GetSize64(length);
  if (Succeeded(h)) h = file.Seek(0, plat::kSeekBegin);
  if (Failed(h)) LogHResultError(LW_HERE, h);
  return h;
}

// The target's description: size and format, of an existing target.
HRESULT DescribeTarget(const WagImageTarget& t, u32* width, u32* height, D3DFORMAT* format) {
  g::SurfaceDesc d;
  HRESULT h;
  // The texture is looked at before the surface, and the surface before the device surface. The
  // last branch uses `t.device` without a test, so a target has to name at least one of the three.
  if (t.texture) {
    h = t.texture->GetLevelDesc(&d);
    if (h == hr::False) h = hr::Fail;  // no texture to describe
  } else if (t.surface) {
    h = t.surface->GetDesc(&d);
    // A surface object can answer with a description while no device surface stands behind it.
    // That counts as a failure, since there would be nothing to lock later.
    if (h == hr::Ok && !t.surface->DeviceSurface()) h = hr::Fail;
  } else {
    h = t.device->GetDesc(&d);
  }
  // The three outputs are written only after this test, so on failure the caller's values are as
  // they were.
  if (Failed(h)) {
    LogHResultError(LW_HERE, h);
    return h;
  }
  *width = d.width;
  *height = d.height;
  *format = d.format;
  return hr::Ok;
}

// Makes the system-memory target for a picture of the given size. A texture's sides go through
// TextureSideFor and may differ from the picture's; a surface gets exactly the picture's size.
// `entry` is null for a direct load. When given, its lock covers the creation alone and is
// released before the result is examined, so a failed creation cannot leave it held.
HRESULT CreateTarget(const WagImageTarget& t, u32 width, u32 height, IThreadJobHandlerInterface* entry) {
  if (entry) entry->Lock();
  const HRESULT h = t.texture ? CTexture::CreateSystemTexture(t.texture, &TheGraphics(),
                                                              TextureSideFor(width, height, t.fitted), t.format)
                              : CSurface::CreateSystemSurface(t.surface, &TheGraphics(), width, height, t.format);
  if (entry) entry->Unlock();
  if (Failed(h)) LogHResultError(LW_HERE, h);
  return h;
}

// The centre record at the end of the colour chunk of image `index`.
HRESULT ReadCentre(CGaf004Loader* reader, u32 index, i32* out) {
  // The chunk's place comes from the image's record, and the centre record is looked for in the
  // chunk's last bytes. With a chunk at 1000 of length 500, the read starts at 1500 less the
  // record's size.
  Gaf004ImageRecord rec;
  u32 e = reader->ReadImage(index, &rec);
  if (e) return ReaderError(LW_HERE, e);
  const Gaf004Place& colour = rec.directory.colour;
  // A chunk shorter than the record cannot hold one. Without this test the seek below would land
  // before the chunk, in bytes that belong to something else.
  if (colour.length < kGaf004CentreRecordSize) return kHrWagNotFound;
  // The sum is made in 64 bits, so a position and a length near the 32-bit limit do not wrap round
  // to a place early in the file.
  if ((e = reader->SeekAbsolute(u64{colour.position} + colour.length - kGaf004CentreRecordSize)))
    return ReaderError(LW_HERE, e);
  u8 bytes[kGaf004CentreRecordSize];
  u16 crc = 0;
  if ((e = reader->ReadSwapped(bytes, kGaf004CentreRecordSize, nullptr, &crc))) return ReaderError(LW_HERE, e);
  u32 tag;
  std::memcpy(&tag, bytes, 4);
  // The tag is tested before the checksum. An image without a centre has ordinary picture bytes
  // here, whose checksum means nothing, and must be answered as not found and not as broken.
  if (tag != kGaf004TagCentre) return kHrWagNotFound;
  // The checksum runs over the record together with its own stored checksum, which leaves 0 when
  // the record is whole.
  if (crc != 0) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return kHrBrokenData;
  }
  // Both coordinates are copied only after the tag and checksum have passed, so `out` is untouched
  // on every other path. The copies go by memcpy because the byte buffer promises no alignment for
  // an i32.
  std::memcpy(&out[0], bytes + 4, 4);
  std::memcpy(&out[1], bytes + 8, 4);
  return hr::Ok;
}

// The source name of image `index` converted to UTF-16; S_FALSE when it has none.
HRESULT ReadSourceNameOf(CGaf004Loader* reader, u32 index, std::u16string* out) {
  Gaf004ImageRecord rec;
  u32 e = reader->ReadImage(index, &rec);
  if (e) return ReaderError(LW_HERE, e);
  // S_FALSE is a success code, so a search can step over an image without a name instead of
  // stopping. Where an image has several names, only the first, number 0, is read.
  if (rec.directory.nameCount == 0) return hr::False;
  char bytes[kWagSourceNameBytes] = {};
  if ((e = reader->ReadSourceName(index, 0, bytes, kWagSourceNameBytes))) return ReaderError(LW_HERE, e);
  *out = plat::Cp932ToUtf16(bytes);
  return hr::Ok;
}

// Compares without regard to case. When `whole` is false only the stored name is cut down to its
// file name part; the wanted name is used as given, so the caller has to pass it without a folder.
bool NamesMatch(const std::u16string& stored, const char16_t* wanted, bool whole) {
  const char16_t* a = whole ? stored.c_str() : FindFileNamePart(stored.c_str());
  return plat::EqualsNoCase(a, wanted);
}

// A picture id packs two numbers: the low kWagIdImageBits bits are the image's index in its set,
// the bits above them the set's number. Set 18 with an empty prefix and the background format
// gives bg0018.wag. Either output may be null when only the other is wanted.
void FormatIdName(char16_t* out, u32* index, u32 id, const char16_t* format, const char16_t* prefix) {
  if (out) plat::Format(out, kWagNameUnits, format, prefix, static_cast<i32>(id >> kWagIdImageBits));
  if (index) *index = id & kWagIdImageMask;
}

// The picture-id load of `name`: now, or queued when a job id is asked for.
Result LoadById(const WagImageTarget& t, u32* size, const char16_t* name, u32 index, u32* jobId) {
  // Position, format and key of `t` are not passed on: a picture-id load goes to the corner with
  // the defaults. `fitted` is passed as the caller gave it, because the texture load itself asks
  // the graphics whether such sides are taken.
  Result h;
  if (t.texture) {
    h = jobId ? LoadWagFileToTextureAsync(t.texture, size, name, index, t.create, 0, 0, 0, nullptr, 0, jobId,
                                          kJobBoostMs, t.fitted, t.backTileSide)
              : LoadWagFileToTexture(t.texture, size, name, index, t.create, 0, 0, 0, nullptr, 0, t.fitted);
  } else {
    // A texture load is given format 0 as it stands; a surface load is given the format that 0
    // resolves to.
    const D3DFORMAT f = TheGraphics().ResolveTextureFormat(0);
    h = jobId ? LoadWagFileToSurfaceAsync(t.surface, size, name, index, t.create, 0, 0, f, nullptr, 0, jobId,
                                          kJobBoostMs)
              : LoadWagFileToSurface(t.surface, size, name, index, t.create, 0, 0, f, nullptr, 0);
  }
  return LogResultError(LW_HERE, h);
}

using IdFormatter = void (*)(char16_t*, u32*, u32);

// Loads the mosaic areas first, when asked for, and then the picture. The areas are read at once
// even if the picture is only queued, and a failure to read them ends the call before the picture
// is started. The two formatters differ in the data root: `path` includes it for the direct open
// here, `name` leaves it out because the load by name adds it.
Result LoadPictureId(const WagImageTarget& t, u32 id, u32* size, COxMosaicArea* mosaic, u32* jobId,
                     IdFormatter name, IdFormatter path) {
  if (!t.texture && !t.surface) return WagUtilityRefuse(LW_HERE);
  char16_t buffer[kWagNameUnits];
  u32 index = 0;
  if (mosaic) {
    // The old areas go before anything can fail, so a failed load does not leave the areas of an
    // earlier picture behind.
    mosaic->ReleaseAreas();
    path(buffer, &index, id);
    // The set is read where it lies inside the data root only.
    CRWFile set;
    Result r = OpenDataFile(buffer, &set);
    if (Succeeded(r)) {
      // S_FALSE from the areas' read is turned into plain success below, so that the picture is
      // still loaded. Memory that ran short is the one failure not flagged as the set's.
      const HRESULT h = LoadWagMosaicAreasFromHandle(set.GetHandle(), index, nullptr, 0, mosaic);
      r = h == hr::False ? Result(hr::Ok) : OfSet(set, h, h != hr::OutOfMemory);
    }
    if (Failed(r)) return LogResultError(LW_HERE, r);
  }
  name(buffer, &index, id);
  return LoadById(t, size, buffer, index, jobId);
}

// The load of one image through an open handle, shared by the texture,
// surface and device forms; `setFault` tells whether the set's own bytes
// failed it.
HRESULT LoadFromHandle(const WagImageTarget& t, u32* size, plat::FileHandle file, u32 index,
                       const char16_t* setName, const u8* key, u32 keyLength, bool* setFault,
                       u64 length = kGaf004ToFileEnd) {
  *setFault = false;
  // Tested before the key is made, since a missing key is derived from this name.
  if (!setName) return WagUtilityRefuse(LW_HERE);
  const WagKey k(key, keyLength, setName);
  // A negative position is refused here even for a target that is to be created, although the
  // decoding would put such a picture at 0, 0 whatever the position said.
  if (t.x < 0 || t.y < 0 || !k.key || k.length == 0) return WagUtilityRefuse(LW_HERE);
  CGaf004Loader reader;
  HRESULT h = OpenWagSet(&reader, file, setName, k.key, k.length, hr::Fail, length);
  *setFault = Failed(h);
  // The decoding sets the flag afresh, so after a successful open it speaks of the image alone.
  // The reader is closed on both paths, after a failed open too.
  if (Succeeded(h)) h = DecodeWagImageInto(&reader, index, t, size, nullptr, nullptr, nullptr, kWagDirectCodes, setFault);
  reader.Close();
  return h;
}

Result LoadFromFile(const WagImageTarget& t, u32* size, IRFile& file, u32 index, const char16_t* setName,
                    const u8* key, u32 keyLength) {
  u64 length = 0;
  // A file that cannot be measured or rewound gives a bare code, not a failure of the set: nothing
  // of the set has been read yet.
  if (HRESULT h = ToSetStart(file, &length); Failed(h)) return h;
  bool setFault = false;
  const HRESULT h = LoadFromHandle(t, size, file.GetHandle(), index, setName, key, keyLength, &setFault, length);
  return OfSet(file, h, setFault);
}

Result LoadFromName(const WagImageTarget& t, u32* size, const char16_t* name, u32 index, const u8* key,
                    u32 keyLength) {
  if (!name) return WagUtilityRefuse(LW_HERE);
  const WagKey k(key, keyLength, name);
  DataRootFile f;
  if (Result r = f.Open(name); Failed(r)) return r;
  const Result r = LoadFromFile(t, size, f.file, index, f.path, k.key, k.length);
  if (Failed(r)) TraceLog(LW_HERE, kTraceError, u"error");
  return r;
}

}  // namespace

// ---- building blocks ----

void ReleaseImageTarget(const WagImageTarget& t) {
  // Empties the texture and the surface. A device surface belongs to the caller and is left alone.
  if (t.texture) t.texture->Release();
  if (t.surface) t.surface->Release();
}

// Locks level 0 of a texture, or the surface itself, and gives the first byte of `r` with the
// pitch. Each success has to be paired with UnlockImageTarget on the same target, which picks
// among the three kinds in the same order.
HRESULT LockImageTarget(const WagImageTarget& t, const Rect* r, u32 flags, void** bits, i32* pitch) {
  HRESULT h;
  if (t.texture) {
    h = t.texture->LockRect(0, r, flags, bits, pitch);
  } else if (t.surface) {
    h = t.surface->LockRect(r, flags, bits, pitch);
  } else {
    g::LockedRect lr;
    h = t.device->LockRect(&lr, r, flags);
    *bits = lr.bits;
    *pitch = lr.pitch;
  }
  if (Failed(h)) TraceLog(LW_HERE, kTraceError, u"error");
  return h;
}

void UnlockImageTarget(const WagImageTarget& t) {
  if (t.texture) t.texture->UnlockRect(0);
  else if (t.surface) t.surface->UnlockRect();
  else t.device->UnlockRect();
}

// Joins the data root and `name`, where `capacity` counts UTF-16 units and not bytes. `out` is
// written only on success.
HRESULT MakeDataRootPath(char16_t* out, u32 capacity, const char16_t* name) {
  if (!out || !name || !IsSafeDataName(name)) return WagUtilityRefuse(LW_HERE);
  const std::u16string path = std::u16string(GetDataRoot()) + name;
  // The terminator counts: a path of 259 units needs a capacity of 260. The second limit holds
  // even for a larger buffer, so no path is made that a buffer of kWagNameUnits could not take.
  if (path.size() + 1 > capacity || path.size() + 1 > kWagNameUnits) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return kHrWagPathTooLong;
  }
  std::memcpy(out, path.c_str(), (path.size() + 1) * sizeof(char16_t));
  return hr::Ok;
}

// Opens the reader on the first `length` bytes, checks the product tag and sets the reader's key
// from it. `badTag` is what a foreign tag answers, so a handle form can say hr::Fail where a file
// form says broken data.
HRESULT OpenWagSet(CGaf004Loader* reader, plat::FileHandle file, const char16_t* setName, const u8* key,
                   u32 keyLength, HRESULT badTag, u64 length) {
  const WagKey k(key, keyLength, setName ? setName : u"");
  u32 e = reader->OpenWindow(file, length);
  if (e) return ReaderError(LW_HERE, e);
  Gaf004Info info;
  reader->GetInfo(&info);
  // The product block is copied as raw bytes with no terminator of its own; the extra zeroed byte
  // ends the string.
  char tag[kGaf004ProductBlockSize + 1] = {};
  std::memcpy(tag, info.product, kGaf004ProductBlockSize);
  if (!IsValidWagProductTag(tag)) {
    TraceLog(LW_HERE, kTraceError, u"error");
    // Closed here because some callers, such as FindWagImageByName, return at once when the open
    // fails.
    reader->Close();
    return badTag;
  }
  u8 tagKey[kWagKeyBufferSize];
  // The key is derived from the tag, so the tag has to be checked first, and the key has to be set
  // before an image is decoded.
  reader->SetKey(tagKey, DeriveWagKey(tag, tagKey));
  return hr::Ok;
}

// Opening reads nothing but the set, so every failure after the rewind is told as the set's own.
Result OpenWagSet(CGaf004Loader* reader, IRFile& file, const char16_t* setName, const u8* key, u32 keyLength) {
  u64 length = 0;
  if (HRESULT h = ToSetStart(file, &length); Failed(h)) return h;
  return OfSet(file, OpenWagSet(reader, file.GetHandle(), setName, key, keyLength, kHrBrokenData, length), true);
}

// Reads the image's record, makes or checks the target, locks it, decodes and unlocks. `readFault`
// may be null; it is set when the set's content is to blame and stays clear for a cancel, a failed
// lock or memory that ran short. `codes` lets the caller choose the answers for a target that does
// not fit or has an unknown format.
HRESULT DecodeWagImageInto(CGaf004Loader* reader, u32 index, const WagImageTarget& t, u32* size,
                           CodecCancelFn cancel, void* cancelData, IThreadJobHandlerInterface* entry,
                           const WagLoadCodes& codes, bool* readFault) {
  if (readFault) *readFault = false;
  Gaf004ImageRecord rec;
  u32 e = reader->ReadImage(index, &rec);
  if (e) {
    // A picture asked of the set that it does not hold fails the set too:
    // the screen that asks needs it, and the file in the set's place lacks it.
    if (readFault) *readFault = e != wagerr::OutOfMemory;
    return e == wagerr::Absent ? TraceLogHr(kHrBrokenData, LW_HERE, kTraceError, u"error") : ReaderError(LW_HERE, e);
  }
  const u32 width = rec.colour.width, height = rec.colour.height;
  // A device surface is never created here, whatever `create` says. A created target is made for
  // this one picture, so the picture goes to its corner and the caller's position is ignored.
  const bool create = t.create && !t.device;
  const i32 x = create ? 0 : t.x, y = create ? 0 : t.y;
  HRESULT h;
  D3DFORMAT format = 0;
  if (create) {
    if (Failed(h = CreateTarget(t, width, height, entry))) return h;
    // Read back from the made target and not from `t.format`, which may be 0, a value that leaves
    // the choice to the creation.
    format = t.texture ? t.texture->Format() : t.surface->Format();
  } else {
    u32 tw = 0, th = 0;
    if (Failed(h = DescribeTarget(t, &tw, &th, &format))) return codes.describeFailureIsNoFit ? codes.noFit : h;
    if (x < 0 || y < 0) {
      TraceLog(LW_HERE, kTraceError, u"error");
      return codes.noFit;
    }
    // The target was made for the picture the set must hold there: one that
    // runs past it is the set's, not a picture of the shape its screen reads.
    if (u64{static_cast<u32>(x)} + width > tw || u64{static_cast<u32>(y)} + height > th) {
      // The sums above are made in 64 bits. With x = 16 and a width of 4294967288, a 32-bit sum
      // would wrap to 8 and seem to fit; the 64-bit sum is 4294967304 and is refused.
      TraceLog(LW_HERE, kTraceError, u"error");
      if (readFault) *readFault = true;
      return kHrBrokenData;
    }
  }
  PixelFormatDesc d;
  if (!PixelFormatMasks(format, &d) || d.bytesPerPixel == 0) {
    TraceLog(LW_HERE, kTraceError, u"error");
    // The decoding has not begun, and this return passes by the release at the end, so the target
    // just made is given back here.
    if (create) ReleaseImageTarget(t);
    return codes.unknownFormat;
  }
  // Written before the decoding, so a load that fails later may still have filled it. A caller
  // should use the size only after success.
  if (size) size[0] = width, size[1] = height;
  Gaf004Target target;
  target.kind = gafkind::Direct;
  target.bytesPerPixel = d.bytesPerPixel;
  target.mask[0] = d.redMask, target.mask[1] = d.greenMask, target.mask[2] = d.blueMask, target.mask[3] = d.alphaMask;
  // Right and bottom lie just past the picture: x = 10 and a width of 64 give 74. As only this
  // part is locked, `bits` already points at the picture's first pixel and the decoder needs no
  // offset.
  const Rect r{x, y, x + static_cast<i32>(width), y + static_cast<i32>(height)};
  void* bits = nullptr;
  h = LockImageTarget(t, &r, g::lockflag::NoSysLock, &bits, &target.pitch);
  if (Succeeded(h)) {
    target.bits = static_cast<u8*>(bits);
    e = reader->DecodeImage(index, &target, 1, cancel, cancelData);
    // Unlocked before the outcome is looked at, so a cancelled or broken decoding does not leave
    // the target locked, and it can be released below.
    UnlockImageTarget(t);
    if (e == wagerr::Cancelled) {
      // A cancel was asked for, so it is logged at its own level and not as an error, and the set
      // is not blamed.
      TraceLog(LW_HERE, kTraceHookOnly, u"cancel");
      h = hr::Cancelled;
    } else if (e) {
      if (readFault) *readFault = e != wagerr::OutOfMemory;
      h = ReaderError(LW_HERE, e);
    }
  }
  // A target made for this load never stays half filled.
  if (Failed(h) && create) ReleaseImageTarget(t);
  return h;
}

// ---- loads ----

bool FitsTexture(bool fitted) { return fitted && TheGraphics().TakesAnySideOfTexture(); }

// The handle form knows no length and reads on to the end of the file. It has no file object to
// put a failure under, so the fault flag is dropped and the bare code returned; the form on an
// IRFile keeps both.
HRESULT LoadWagToTexture(CSTexture* texture, u32* size, plat::FileHandle file, u32 index, bool create, i32 x, i32 y,
                         D3DFORMAT format, const char16_t* setName, const u8* key, u32 keyLength, bool fitted) {
  if (!texture) return WagUtilityRefuse(LW_HERE);
  bool setFault = false;
  return LoadFromHandle({texture, nullptr, nullptr, create, x, y, format, FitsTexture(fitted)}, size, file, index,
                        setName, key, keyLength, &setFault);
}

Result LoadWagToTexture(CSTexture* texture, u32* size, IRFile& file, u32 index, bool create, i32 x, i32 y,
                        D3DFORMAT format, const char16_t* setName, const u8* key, u32 keyLength, bool fitted) {
  if (!texture) return WagUtilityRefuse(LW_HERE);
  return LoadFromFile({texture, nullptr, nullptr, create, x, y, format, FitsTexture(fitted)}, size, file, index,
                      setName, key, keyLength);
}

Result LoadWagFileToTexture(CSTexture* texture, u32* size, const char16_t* name, u32 index, bool create, i32 x, i32 y,
                            D3DFORMAT format, const u8* key, u32 keyLength, bool fitted) {
  if (!texture) return WagUtilityRefuse(LW_HERE);
  return LoadFromName({texture, nullptr, nullptr, create, x, y, format, FitsTexture(fitted)}, size, name, index, key,
                      keyLength);
}

HRESULT LoadWagToSurface(CSurface* surface, u32* size, plat::FileHandle file, u32 index, bool create, i32 x, i32 y,
                         D3DFORMAT format, const char16_t* setName, const u8* key, u32 keyLength) {
  if (!surface) return WagUtilityRefuse(LW_HERE);
  bool setFault = false;
  return LoadFromHandle({nullptr, surface, nullptr, create, x, y, format}, size, file, index, setName, key,
                        keyLength, &setFault);
}

Result LoadWagToSurface(CSurface* surface, u32* size, IRFile& file, u32 index, bool create, i32 x, i32 y,
                        D3DFORMAT format, const char16_t* setName, const u8* key, u32 keyLength) {
  if (!surface) return WagUtilityRefuse(LW_HERE);
  return LoadFromFile({nullptr, surface, nullptr, create, x, y, format}, size, file, index, setName, key, keyLength);
}

Result LoadWagFileToSurface(CSurface* surface, u32* size, const char16_t* name, u32 index, bool create, i32 x, i32 y,
                             D3DFORMAT format, const u8* key, u32 keyLength) {
  if (!surface) return WagUtilityRefuse(LW_HERE);
  return LoadFromName({nullptr, surface, nullptr, create, x, y, format}, size, name, index, key, keyLength);
}

HRESULT LoadWagToD3DSurface(g::Surface* surface, u32* size, plat::FileHandle file, u32 index, i32 x, i32 y,
                            const char16_t* setName, const u8* key, u32 keyLength) {
  if (!surface) return WagUtilityRefuse(LW_HERE);
  bool setFault = false;
  // With `create` false the surface must already exist and be large enough for the picture at x,
  // y; a picture that runs past it is answered as broken data.
  return LoadFromHandle({nullptr, nullptr, surface, false, x, y, 0}, size, file, index, setName, key, keyLength,
                        &setFault);
}

Result LoadWagFileToD3DSurface(g::Surface* surface, u32* size, const char16_t* name, u32 index, i32 x, i32 y,
                                const u8* key, u32 keyLength) {
  if (!surface) return WagUtilityRefuse(LW_HERE);
  return LoadFromName({nullptr, nullptr, surface, false, x, y, 0}, size, name, index, key, keyLength);
}

HRESULT LoadWagToD3DTexture(g::Texture* texture, u32* size, plat::FileHandle file, u32 index, i32 x, i32 y,
                            const char16_t* setName, const u8* key, u32 keyLength) {
  if (!texture) return WagUtilityRefuse(LW_HERE);
  g::Surface* level = nullptr;
  HRESULT h = texture->GetSurfaceLevel(0, &level);
  if (Failed(h)) {
    LogHResultError(LW_HERE, h);
    return h;
  }
  h = LoadWagToD3DSurface(level, size, file, index, x, y, setName, key, keyLength);
  // GetSurfaceLevel added a reference, which is given back whether or not the load succeeded. The
  // texture keeps its level.
  level->Release();
  return h;
}

Result LoadWagFileToD3DTexture(g::Texture* texture, u32* size, const char16_t* name, u32 index, i32 x, i32 y,
                               const u8* key, u32 keyLength) {
  if (!texture || !name) return WagUtilityRefuse(LW_HERE);
  g::Surface* level = nullptr;
  if (HRESULT h = texture->GetSurfaceLevel(0, &level); Failed(h)) {
    LogHResultError(LW_HERE, h);
    return h;
  }
  const Result r = LoadWagFileToD3DSurface(level, size, name, index, x, y, key, keyLength);
  level->Release();
  if (Failed(r)) TraceLog(LW_HERE, kTraceError, u"error");
  return r;
}

// ---- picture ids ----

void FormatBgWagName(char16_t* out, u32* index, u32 id) { FormatIdName(out, index, id, u"%sbg%04d.wag", u""); }
// For callers that open the file themselves. The loads by name put the data root in front on their
// own and must be given the form without it.
void FormatBgWagPath(char16_t* out, u32* index, u32 id) {
  FormatIdName(out, index, id, u"%sbg%04d.wag", GetDataRoot());
}
void FormatBustupWagName(char16_t* out, u32* index, u32 id) { FormatIdName(out, index, id, u"%sbu%04d.wag", u""); }
void FormatBustupWagPath(char16_t* out, u32* index, u32 id) {
  FormatIdName(out, index, id, u"%sbu%04d.wag", GetDataRoot());
}

// Ids count from 0 here but from 1 in ReadBgWagSize: picture 0 of this call is picture 1 there.
Result LoadBgWagToTexture(CSTexture* texture, u32 id, bool create, u32* size, COxMosaicArea* mosaic, u32* jobId,
                           bool fitted, u32 backTileSide) {
  return LoadPictureId({texture, nullptr, nullptr, create, 0, 0, 0, fitted, backTileSide}, id, size, mosaic, jobId,
                       FormatBgWagName, FormatBgWagPath);
}

Result LoadBustupWagToTexture(CSTexture* texture, u32 id, bool create, u32* size, COxMosaicArea* mosaic,
                               u32* jobId, bool fitted, u32 backTileSide) {
  return LoadPictureId({texture, nullptr, nullptr, create, 0, 0, 0, fitted, backTileSide}, id, size, mosaic, jobId,
                       FormatBustupWagName, FormatBustupWagPath);
}

Result LoadBgWagToSurface(CSurface* surface, u32 id, bool create, u32* size, COxMosaicArea* mosaic, u32* jobId) {
  return LoadPictureId({nullptr, surface, nullptr, create, 0, 0, 0}, id, size, mosaic, jobId, FormatBgWagName,
                       FormatBgWagPath);
}

Result LoadBustupWagToSurface(CSurface* surface, u32 id, bool create, u32* size, COxMosaicArea* mosaic,
                               u32* jobId) {
  return LoadPictureId({nullptr, surface, nullptr, create, 0, 0, 0}, id, size, mosaic, jobId, FormatBustupWagName,
                       FormatBustupWagPath);
}

Result LoadFaceWagToTexture(CSTexture* texture, u32 id, bool create, u32* size, u32* jobId) {
  // Face ids count from 1, and 0 means no face; less one it would wrap to the largest u32. Id 1
  // becomes 0, which is image 0 of fa0000.wag.
  if (!texture || id == 0) return WagUtilityRefuse(LW_HERE);
  char16_t name[kWagNameUnits];
  u32 index = 0;
  FormatIdName(name, &index, id - 1, u"%sfa%04u.wag", u"");
  return LoadById({texture, nullptr, nullptr, create, 0, 0, 0}, size, name, index, jobId);
}

namespace {

// The size of picture `id` (1-based) of the sets `format` names.
Result ReadIdPictureSize(u32 id, u32* size, const char16_t* format, bool* setFault) {
  // Cleared before the id is tested, so a refused id is not told as a fault of the set.
  if (setFault) *setFault = false;
  if (id == 0 || !WagIdInSets(id - 1)) return TraceLogHr(hr::InvalidArg, LW_HERE, kTraceError, u"error");
  char16_t name[kWagNameUnits];
  // The size is read into a local array, so the caller's stays untouched on failure. `size` may be
  // null, which turns the call into a test that the picture can be read.
  u32 index = 0, s[2];
  FormatIdName(name, &index, id - 1, format, u"");
  const Result r = GetWagFileImageSize(name, index, s, setFault);
  if (Failed(r)) return LogResultError(LW_HERE, r);
  if (size) size[0] = s[0], size[1] = s[1];
  return hr::Ok;
}

}  // namespace

// Folds every failure into false; a caller that must tell a broken set from a wrong id uses the
// Read form.
bool GetBgWagSize(u32 id, u32* size) { return Succeeded(ReadIdPictureSize(id, size, u"%sbg%04d.wag", nullptr)); }
Result ReadBgWagSize(u32 id, u32* size, bool* setFault) {
  return ReadIdPictureSize(id, size, u"%sbg%04d.wag", setFault);
}
bool GetFaceWagSize(u32 id, u32* size) { return Succeeded(ReadFaceWagSize(id, size, nullptr)); }
Result ReadFaceWagSize(u32 id, u32* size, bool* setFault) {
  return ReadIdPictureSize(id, size, u"%sfa%04u.wag", setFault);
}

bool GetBustupWagSize(u32 id, bool requireCentre, u32* size) {
  return Succeeded(ReadBustupWagSize(id, requireCentre, size, nullptr));
}

Result ReadBustupWagSize(u32 id, bool requireCentre, u32* size, bool* setFault) {
  if (setFault) *setFault = false;
  if (id == 0 || !WagIdInSets(id - 1)) return TraceLogHr(hr::InvalidArg, LW_HERE, kTraceError, u"error");
  char16_t name[kWagNameUnits];
  u32 index = 0, s[2];
  FormatBustupWagName(name, &index, id - 1);
  Result h = GetWagFileImageSize(name, index, s, setFault);
  if (Succeeded(h) && requireCentre) {
    i32 centre[2];
    // Only the presence of a readable centre record matters; the point itself is dropped. A
    // picture without one fails the call even though its size was read.
    h = GetWagImageCenter(centre, name, index, nullptr, 0);
  }
  if (Failed(h)) return LogResultError(LW_HERE, h);
  if (size) size[0] = s[0], size[1] = s[1];
  return hr::Ok;
}

// ---- questions ----

namespace {

// GetWagImageSize; `setRefused` tells whether the reader refused the set
// itself: it could not be opened as a set, or the picture's record could not
// be read from it (a cut set), as against a picture the set does not hold.
HRESULT ImageSizeOf(plat::FileHandle file, const char16_t* setName, u32 index, u32* size, bool* setRefused,
                    u64 length = kGaf004ToFileEnd) {
  if (!size || file == plat::kInvalidFile || !setName) return WagUtilityRefuse(LW_HERE);
  // The caller's place in the file is remembered, because the reader moves the handle it shares
  // with the caller. It is put back below after success and failure alike.
  i64 mark = 0;
  if (!plat::SetFilePointer(file, 0, plat::kSeekCurrent, &mark)) {
    const HRESULT h = plat::HResultFromLastError();
    LogHResultError(LW_HERE, h);
    return h;
  }
  CGaf004Loader reader;
  HRESULT h = OpenWagSet(&reader, file, setName, nullptr, 0, hr::Fail, length);
  *setRefused = Failed(h);
  Gaf004ImageRecord rec;
  if (Succeeded(h)) {
    if (const u32 e = reader.ReadImage(index, &rec)) {
      // A picture the set does not hold is asked of it by what needs it.
      h = e == wagerr::Absent ? TraceLogHr(kHrBrokenData, LW_HERE, kTraceError, u"error") : ReaderError(LW_HERE, e);
      *setRefused = e != wagerr::OutOfMemory;
    }
  }
  reader.Close();
  plat::SetFilePointer(file, mark, plat::kSeekBegin, nullptr);
  if (Failed(h)) return h;
  // The record is filled only when both the open and the image read succeeded, so it is not looked
  // at before the failure test above.
  size[0] = rec.colour.width;
  size[1] = rec.colour.height;
  return hr::Ok;
}

}  // namespace

HRESULT GetWagImageSize(plat::FileHandle file, const char16_t* setName, u32 index, u32* size) {
  bool setRefused = false;
  return ImageSizeOf(file, setName, index, size, &setRefused);
}

Result GetWagImageSize(IRFile& file, const char16_t* setName, u32 index, u32* size) {
  u64 length = 0;
  if (HRESULT h = ToSetStart(file, &length); Failed(h)) return h;
  bool setRefused = false;
  // The file was rewound just before, so the place put back afterwards is the set's start and not
  // where the caller had left the file.
  const HRESULT h = ImageSizeOf(file.GetHandle(), setName, index, size, &setRefused, length);
  return OfSet(file, h, setRefused);
}

Result GetWagFileImageSize(const char16_t* name, u32 index, u32* size, bool* setFault) {
  if (setFault) *setFault = false;
  if (!name || !size) return WagUtilityRefuse(LW_HERE);
  DataRootFile f;
  Result r = f.Open(name);
  // A set that could not be opened fails for what stands at its place; one
  // opened but refused by the reader is broken or empty; a picture a
  // readable set does not hold is no fault of the file.
  const bool opened = Succeeded(r);
  if (opened) r = GetWagImageSize(f.file, f.path, index, size);
  if (Failed(r)) LogHResultError(LW_HERE, r.Code());
  // An opened file's failure counts only when it carries a fault. A failed rewind, for one, comes
  // back as a bare code and says nothing about the set's content.
  if (setFault) *setFault = Failed(r) && (!opened || r.Fault() != nullptr);
  return r;
}

HRESULT FindWagImageByName(u32* outIndex, plat::FileHandle file, const char16_t* setName, const char16_t* wanted,
                           bool whole, const u8* key, u32 keyLength, u64 length) {
  if (!outIndex || file == plat::kInvalidFile || !setName || !wanted) return WagUtilityRefuse(LW_HERE);
  CGaf004Loader reader;
  HRESULT h = OpenWagSet(&reader, file, setName, key, keyLength, hr::Fail, length);
  if (Failed(h)) return h;
  const u32 count = reader.GetImageCount();
  // The answer when the loop ends without a match, which includes a set with no images. `outIndex`
  // is then left unwritten.
  h = kHrWagNotFound;
  for (u32 i = 0; i < count; ++i) {
    std::u16string stored;
    const HRESULT r = ReadSourceNameOf(&reader, i, &stored);
    // An unreadable name ends the search instead of being skipped: a later match might otherwise
    // hide that the set is damaged. With equal names the lowest index wins.
    if (Failed(r)) {
      h = r;
      break;
    }
    // Failed() lets S_FALSE through, so a nameless image has to be ruled out by testing for
    // hr::Ok; its empty name must not be compared.
    if (r == hr::Ok && NamesMatch(stored, wanted, whole)) {
      *outIndex = i;
      h = hr::Ok;
      break;
    }
  }
  reader.Close();
  return h;
}

Result FindWagImageByName(u32* outIndex, IRFile& file, const char16_t* setName, const char16_t* wanted, bool whole,
                          const u8* key, u32 keyLength) {
  u64 length = 0;
  if (HRESULT h = ToSetStart(file, &length); Failed(h)) return h;
  const HRESULT h = FindWagImageByName(outIndex, file.GetHandle(), setName, wanted, whole, key, keyLength, length);
  // Not found is an answer; every other failure after the arguments is the set's.
  return OfSet(file, h, h != kHrWagNotFound && h != hr::InvalidArg);
}

Result FindWagFileImageByName(u32* outIndex, const char16_t* name, const char16_t* wanted, bool whole, const u8* key,
                              u32 keyLength) {
  if (!outIndex || !name || !wanted) return WagUtilityRefuse(LW_HERE);
  const WagKey k(key, keyLength, name);
  DataRootFile f;
  Result r = f.Open(name);
  if (Succeeded(r)) r = FindWagImageByName(outIndex, f.file, f.path, wanted, whole, k.key, k.length);
  return LogResultError(LW_HERE, r);
}

// `outPoint` takes two values, x and then y, and is written only when the whole record has been
// verified.
HRESULT GetWagImageCenterFromHandle(i32* outPoint, plat::FileHandle file, const char16_t* setName, u32 index,
                                    const u8* key, u32 keyLength, u64 length) {
  if (!outPoint || !setName || file == plat::kInvalidFile) return WagUtilityRefuse(LW_HERE);
  CGaf004Loader reader;
  HRESULT h = OpenWagSet(&reader, file, setName, key, keyLength, hr::Fail, length);
  if (Succeeded(h)) h = ReadCentre(&reader, index, outPoint);
  reader.Close();
  return h;
}

Result GetWagImageCenter(i32* outPoint, IRFile& file, const char16_t* setName, u32 index, const u8* key,
                         u32 keyLength) {
  u64 length = 0;
  if (HRESULT h = ToSetStart(file, &length); Failed(h)) return h;
  const HRESULT h = GetWagImageCenterFromHandle(outPoint, file.GetHandle(), setName, index, key, keyLength, length);
  // An image without a centre record is an answer.
  return OfSet(file, h, h != kHrWagNotFound && h != hr::InvalidArg);
}

Result GetWagImageCenter(i32* outPoint, const char16_t* name, u32 index, const u8* key, u32 keyLength) {
  if (!outPoint || !name) return WagUtilityRefuse(LW_HERE);
  const WagKey k(key, keyLength, name);
  DataRootFile f;
  Result r = f.Open(name);
  if (Succeeded(r)) r = GetWagImageCenter(outPoint, f.file, f.path, index, k.key, k.length);
  // An image without a centre record is an answer, not a failure to log.
  if (Failed(r) && r != kHrWagNotFound) LogHResultError(LW_HERE, r.Code());
  return r;
}

// Reads a centre record from the very end of a file, without opening a set or reader. Here the
// record is required: a file without one is broken, where ReadCentre would answer not found.
HRESULT ReadCenterTrailer(i32* outPoint, IRFile* file) {
  if (!outPoint || !file) return WagUtilityRefuse(LW_HERE);
  u32 size = 0;
  HRESULT h = file->GetSize32(&size);
  if (Failed(h)) {
    LogHResultError(LW_HERE, h);
    return h;
  }
  u8 bytes[kGaf004CentreRecordSize];
  u16 crc = 0;
  // Stays 0 unless every step below succeeds, so a short file, a failed seek and a failed read all
  // end in the same refusal as a wrong tag. The checksum is carried through the four reads, 4 + 4
  // + 4 + 2 = 14 bytes, and the last two bring it to 0 when the record is whole.
  u32 tag = 0;
  if (size >= kGaf004CentreRecordSize && Succeeded(file->Seek(size - kGaf004CentreRecordSize, plat::kSeekBegin)) &&
      Succeeded(file->ReadCrc16(bytes, 4, &crc)) && Succeeded(file->ReadCrc16(bytes + 4, 4, &crc)) &&
      Succeeded(file->ReadCrc16(bytes + 8, 4, &crc)) && Succeeded(file->ReadCrc16(bytes + 12, 2, &crc))) {
    std::memcpy(&tag, bytes, 4);
  }
  if (tag != kGaf004TagCentre || crc != 0) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return kHrBrokenData;
  }
  std::memcpy(&outPoint[0], bytes + 4, 4);
  std::memcpy(&outPoint[1], bytes + 8, 4);
  return hr::Ok;
}

HRESULT GetWagImageSourceName(plat::FileHandle file, const char16_t* setName, u32 index, char16_t* out,
                              u64 length) {
  if (!out || file == plat::kInvalidFile || !setName) return WagUtilityRefuse(LW_HERE);
  CGaf004Loader reader;
  HRESULT h = OpenWagSet(&reader, file, setName, nullptr, 0, hr::Fail, length);
  if (Failed(h)) return h;
  std::u16string name;
  // Past the end has its own code, so a caller can ask for 0, 1, 2 and so on until it comes,
  // without knowing the count.
  if (index >= reader.GetImageCount()) {
    h = kHrWagNoMoreItems;
  } else if ((h = ReadSourceNameOf(&reader, index, &name)) == hr::False) {
    // An image without a name is a failure here, since the caller asked for this one; the search
    // by name merely steps over it.
    TraceLog(LW_HERE, kTraceError, u"error");
    h = hr::Fail;
  } else if (Succeeded(h)) {
    // `out` has to hold kWagNameUnits units. A longer name is cut to one less, which leaves room
    // for the terminator copied with it.
    if (name.size() >= kWagNameUnits) name.resize(kWagNameUnits - 1);
    std::memcpy(out, name.c_str(), (name.size() + 1) * sizeof(char16_t));
  }
  reader.Close();
  return h;
}

Result GetWagImageSourceName(IRFile& file, const char16_t* setName, u32 index, char16_t* out) {
  u64 length = 0;
  if (HRESULT h = ToSetStart(file, &length); Failed(h)) return h;
  const HRESULT h = GetWagImageSourceName(file.GetHandle(), setName, index, out, length);
  // Past the last image is an answer.
  return OfSet(file, h, h != kHrWagNoMoreItems && h != hr::InvalidArg);
}

Result GetWagFileImageSourceName(const char16_t* name, u32 index, char16_t* out) {
  if (!name || !out) return WagUtilityRefuse(LW_HERE);
  DataRootFile f;
  Result r = f.Open(name);
  if (Succeeded(r)) r = GetWagImageSourceName(f.file, f.path, index, out);
  // Running past the last image is how a listing ends, so it is returned without a log entry.
  if (Failed(r) && r != kHrWagNoMoreItems) LogHResultError(LW_HERE, r.Code());
  return r;
}

// ---- CSTextureArray ----

CSTextureArray::~CSTextureArray() { Release(); }

// Replaces the array with `count` empty textures. A count of 0 is refused before the release, so
// the old textures survive that mistake; they do not survive a failed allocation, as they are
// released first.
HRESULT CSTextureArray::Allocate(u32 count) {
  if (count == 0) return WagUtilityRefuse(LW_HERE);
  Release();
  textures_ = new (std::nothrow) CSTexture[count];
  if (!textures_) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return hr::OutOfMemory;
  }
  // Set only once the memory is there, so `count_` is never larger than what `textures_` holds,
  // and the index tests can rely on it alone.
  count_ = count;
  return hr::Ok;
}

// May be called repeatedly: deleting a null pointer does nothing. Pointers handed out by GetAt are
// dead afterwards.
void CSTextureArray::Release() {
  delete[] textures_;
  textures_ = nullptr;
  count_ = 0;
}

// Fills one slot from a reader that OpenWagSet has already opened; Allocate must have run, or
// every index is refused.
HRESULT CSTextureArray::LoadImage(CGaf004Loader* reader, u32 index, CodecCancelFn cancel, void* cancelData) {
  bool setFault = false;
  if (!reader || index >= count_) return WagUtilityRefuse(LW_HERE);
  const HRESULT h = DecodeWagImageInto(reader, index, {&textures_[index], nullptr, nullptr, true, 0, 0, 0}, nullptr,
                                       cancel, cancelData, nullptr, kWagDirectCodes, &setFault);
  // Also empties the slot when the failure came before a new texture was made, so a picture loaded
  // there earlier is gone too. The other slots are not touched.
  if (Failed(h)) textures_[index].Release();
  return h;
}

// Loads every image of a set, or none. `setFault` has to be a valid pointer, and `length` bounds
// the reading as it does in OpenWagSet.
HRESULT CSTextureArray::LoadSet(plat::FileHandle file, const char16_t* setName, CodecCancelFn cancel,
                                void* cancelData, bool* setFault, u64 length) {
  *setFault = false;
  if (file == plat::kInvalidFile || !setName) return WagUtilityRefuse(LW_HERE);
  // The old pictures go once the arguments are accepted, so a set that then fails to open leaves
  // the array empty.
  Release();
  CGaf004Loader reader;
  HRESULT h = OpenWagSet(&reader, file, setName, nullptr, 0, hr::Fail, length);
  if (Failed(h)) {
    *setFault = true;
    return h;
  }
  const u32 count = reader.GetImageCount();
  // A set without images is a success with an empty array. It has to pass by Allocate, which
  // refuses a count of 0.
  if (count != 0) {
    h = Allocate(count);
    if (Failed(h)) LogHResultError(LW_HERE, h);
    for (u32 i = 0; Succeeded(h) && i < count; ++i) {
      h = DecodeWagImageInto(&reader, i, {&textures_[i], nullptr, nullptr, true, 0, 0, 0}, nullptr, cancel,
                             cancelData, nullptr, kWagDirectCodes, setFault);
      if (Failed(h)) {
        LogHResultError(LW_HERE, h);
        // Drops the images already decoded as well. This also clears `textures_`, so the loop must
        // not go round again; its test on `h` sees to that.
        Release();
      }
    }
  }
  reader.Close();
  return h;
}

HRESULT CSTextureArray::LoadFromHandle(plat::FileHandle file, const char16_t* setName, CodecCancelFn cancel,
                                       void* cancelData) {
  bool setFault = false;
  return LoadSet(file, setName, cancel, cancelData, &setFault);
}

Result CSTextureArray::LoadFromFileObject(IRFile* file, const char16_t* setName, CodecCancelFn cancel,
                                          void* cancelData) {
  if (!file) return WagUtilityRefuse(LW_HERE);
  u64 length = 0;
  if (HRESULT h = ToSetStart(*file, &length); Failed(h)) return h;
  bool setFault = false;
  const HRESULT h = LoadSet(file->GetHandle(), setName, cancel, cancelData, &setFault, length);
  // A cancel or a failed texture creation leaves the flag clear and keeps its bare code; a broken
  // image is told under the file.
  return OfSet(*file, h, setFault);
}

Result CSTextureArray::LoadFromFile(const char16_t* name, CodecCancelFn cancel, void* cancelData) {
  if (!name) return WagUtilityRefuse(LW_HERE);
  DataRootFile f;
  Result r = f.Open(name);
  if (Succeeded(r)) r = LoadFromFileObject(&f.file, f.path, cancel, cancelData);
  return LogResultError(LW_HERE, r);
}

CSTexture* CSTextureArray::GetAt(u32 index) {
  // An empty array has a count of 0, so this test covers it as well. The pointer returned stays
  // the array's own and lasts until the next Allocate, load of a set or Release.
  if (index >= count_) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return nullptr;
  }
  return &textures_[index];
}

// Casts the const away only to share the index test; the other form changes nothing in the array.
const CSTexture* CSTextureArray::GetAt(u32 index) const { return const_cast<CSTextureArray*>(this)->GetAt(index); }
