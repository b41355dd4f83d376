/*
 * Turns a pack on disk into filled textures in two stages. Read1PKHeader reads the front of the
 * file strictly in order, checking CRCs and ranges on the way, and gives an S1PKHeader.
 * Load1PKIntoTextures takes that header, lets Get1PKSizeInfo work out one size's place and
 * dimensions, locks the textures and has the PNG decoder write the stacked images straight into
 * them. Queue1PKLoad runs the same load as a job with its own copies of the header and the texture
 * pointers. A load that fails or is cancelled after locking still passes through UnlockAll.
 */
#include "Common/Utilitys/ImagePack.h"

#include <algorithm>
#include <cstring>

#include "Common/NextPowerOfTwo.h"
#include "Common/Utilitys/WagLoadJob.h"
#include "Lib/app/CRC.h"
#include "Lib/app/FormatKeys.h"
#include "Lib/app/Trace.h"
#include "Lib/user/wag/PngLoader.h"
#include "platform/base/TextCompare.h"

namespace {

HRESULT Refuse(const SourcePos* where, HRESULT h = hr::InvalidArg) {
  TraceLog(where, kTraceError, u"error");
  return h;
}

HRESULT Broken(const SourcePos* where) { return Refuse(where, kHrBrokenData); }

// Reads exactly n bytes, folding them into *crc (when given).
HRESULT ReadBytes(IRFile* file, void* out, u32 n, u16* crc) {
  const HRESULT h = crc ? file->ReadCrc16(out, n, crc) : file->Read(out, n);
  if (Failed(h)) LogHResultError(LW_HERE, h);
  return h;
}

// The bytes land in *out as stored, with no swapping, so the pack's little-endian numbers come out
// right on a little-endian machine only.
template <class T>
HRESULT ReadValue(IRFile* file, T* out, u16* crc) {
  return ReadBytes(file, out, sizeof(T), crc);
}

// Folds the two trailer bytes into the same running CRC and lets Crc16Checks judge the result.
// *crc must therefore cover exactly the bytes before the trailer, and the next block has to start
// again from 0.
HRESULT ReadTrailer(IRFile* file, u16* crc) {
  u8 trailer[2];
  const HRESULT h = ReadBytes(file, trailer, 2, crc);
  if (Failed(h)) return h;
  return Crc16Checks(*crc) ? hr::Ok : Broken(LW_HERE);
}

// Expects the file to stand at the name table, right after the header or size table. A failure
// halfway leaves the list at its full count, with the names not yet read empty.
HRESULT ReadNames(IRFile* file, const S1PKHeader& header, CS1PKContentNameList* names) {
  u32 magic = 0;
  HRESULT h = ReadValue(file, &magic, nullptr);
  if (Failed(h)) return h;
  if (magic != k1PKNameTableMagic) return Broken(LW_HERE);
  if (Failed(h = names->Resize(header.count))) return Refuse(LW_HERE, hr::OutOfMemory);
  const u32 maxBytes = 2 * header.nameCapacity;
  std::vector<u8> bytes(maxBytes + 2);
  for (u32 i = 0; i < header.count; ++i) {
    u16 crc = 0, length = 0;
    if (Failed(h = ReadValue(file, &length, &crc))) return h;
    // An odd length would cut a UTF-16 unit in two, and one above maxBytes would overrun the
    // buffer. This must be tested before the read, as the CRC is known only after it.
    if ((length & 1) || length > maxBytes) return Broken(LW_HERE);
    if (length && Failed(h = ReadBytes(file, bytes.data(), length, &crc))) return h;
    if (Failed(h = ReadTrailer(file, &crc))) return h;
    // Unscrambled only after the trailer was read, because the CRC covers the scrambled bytes. The
    // key starts from its first byte for each name and repeats when the name is longer.
    for (u32 j = 0; j < length; ++j) bytes[j] ^= fmtkey::kImagePackNames[j % sizeof fmtkey::kImagePackNames];
    std::u16string name(length / 2, u'\0');
    std::memcpy(name.data(), bytes.data(), length);
    names->SetName(i, name.c_str());
    // Entries have a fixed size, so the unused part is skipped to reach the next one: with a
    // capacity of 20 units and a name of 10 bytes, 40 - 10 = 30 bytes.
    if (maxBytes > length && Failed(h = file->Seek(maxBytes - length, plat::kSeekCurrent))) {
      LogHResultError(LW_HERE, h);
      return h;
    }
  }
  return hr::Ok;
}

// Without a callback a load cannot be cancelled.
bool Is1PKCancelled(CodecCancelFn cancel, void* data) { return cancel && cancel(data) != 0; }

HRESULT Cancelled() {
  TraceLog(LW_HERE, kTraceHookOnly, u"cancel");
  return hr::Cancelled;
}

// Unlocks what the load locked.
void UnlockAll(C1PKImageLoadWork* work) {
  // The list holds just the textures whose LockRect succeeded, so this also fits a PrepareWork
  // that stopped partway.
  for (CSTexture* t : work->locked) t->UnlockRect(0);
  work->locked.clear();
}

// Locks every texture and builds its target; the textures' side must hold w x h.
HRESULT PrepareWork(C1PKImageLoadWork* work, CSTexture** textures, u32 count) {
  try {
    work->targets.assign(count, ImageTarget{});
    // Reserved up front so that push_back below cannot throw after a texture is locked but before
    // it is listed for UnlockAll.
    work->locked.reserve(count);
  } catch (const std::bad_alloc&) {
    return Refuse(LW_HERE, hr::OutOfMemory);
  }
  work->count = count;
  for (u32 i = 0; i < count; ++i) {
    CSTexture* t = textures[i];
    if (!t) {
      // A skipped image keeps its place with null bits, since the position in targets is the
      // image's number in the stack.
      work->targets[i].bits = nullptr;
      continue;
    }
    PixelFormatDesc d;
    // The decoder writes pixels by the format's colour masks, so a format without masks or a whole
    // pixel size cannot be a target.
    if (!PixelFormatMasks(t->Format(), &d) || d.bytesPerPixel == 0) return Refuse(LW_HERE, hr::Fail);
    ImageTarget& target = work->targets[i];
    target.kind = imgkind::Direct;
    target.bytesPerPixel = d.bytesPerPixel;
    target.mask[0] = d.redMask, target.mask[1] = d.greenMask, target.mask[2] = d.blueMask, target.mask[3] = d.alphaMask;
    target.channel = -1;
    void* bits = nullptr;
    const HRESULT h = t->LockRect(0, nullptr, 0, &bits, &target.pitch);
    if (Failed(h)) {
      LogHResultError(LW_HERE, h);
      return h;
    }
    work->locked.push_back(t);
    target.bits = static_cast<u8*>(bits);
  }
  return hr::Ok;
}

}  // namespace

// ---- names ----

HRESULT CS1PKContentNameList::Resize(u32 count) {
  // Drops the former names too; all entries start empty.
  try {
    names_.assign(count, std::u16string());
  } catch (const std::bad_alloc&) {
    return hr::OutOfMemory;
  }
  return hr::Ok;
}

HRESULT CS1PKContentNameList::SetName(u32 index, const char16_t* text) {
  if (index >= names_.size() || !text) return Refuse(LW_HERE);
  names_[index] = text;
  return hr::Ok;
}

// The pointer leads into the list and lasts until that name is set again or the list is resized,
// cleared or destroyed.
const char16_t* CS1PKContentNameList::GetName(u32 index) const {
  return index < names_.size() ? names_[index].c_str() : nullptr;
}

// Returns the first match if a name occurs twice. As the answer to a null text is negative but not
// -1, callers should test for a value below 0.
i32 CS1PKContentNameList::FindName(const char16_t* text) const {
  if (!text) return Refuse(LW_HERE);
  for (size_t i = 0; i < names_.size(); ++i)
    if (plat::EqualsNoCase(names_[i], text)) return static_cast<i32>(i);
  return -1;
}

i32 CS1PKContentNameList::FindNameSorted(const char16_t* text) const {
  if (!text) return -1;
  // Finds the first name not below the text, which is the match or proves there is none. ReadNames
  // keeps the pack's order and sorts nothing, so the caller must know that the list is sorted.
  const auto it = std::lower_bound(names_.begin(), names_.end(), std::u16string_view(text),
                                   [](const std::u16string& a, std::u16string_view b) {
                                     return plat::CompareNoCase(a, b) < 0;
                                   });
  return it != names_.end() && plat::EqualsNoCase(*it, text) ? static_cast<i32>(it - names_.begin()) : -1;
}

// ---- header ----

HRESULT Read1PKHeader(IRFile* file, S1PKHeader* out, CS1PKContentNameList* names) {
  // *out is cleared first and filled only when header, size table and offsets have passed. The
  // names come after that, so a failure in them leaves *out filled.
  if (!file || !out) return Refuse(LW_HERE);
  *out = S1PKHeader{};
  u16 crc = 0;
  u32 signature = 0, magic = 0, kind = 0, width = 0, height = 0;
  u16 count = 0, sizes = 1, capacity = 0;
  HRESULT h;
  if (Failed(h = ReadValue(file, &signature, &crc)) || Failed(h = ReadValue(file, &magic, &crc)) ||
      Failed(h = ReadValue(file, &kind, &crc)) || Failed(h = ReadValue(file, &width, &crc)) ||
      Failed(h = ReadValue(file, &height, &crc)) || Failed(h = ReadValue(file, &count, &crc)))
    return h;
  // The size count is in the file for kinds other than 0, and skipping it would shift the capacity
  // and the trailer. An unknown kind is refused further down.
  if (kind != k1PKKindSingle && Failed(h = ReadValue(file, &sizes, &crc))) return h;
  if (Failed(h = ReadValue(file, &capacity, &crc)) || Failed(h = ReadTrailer(file, &crc))) return h;
  // The limit on the capacity also bounds the buffer in ReadNames and keeps the offset computed
  // below within 32 bits.
  if (signature != k1PKSignature || magic != k1PKMagic || capacity > k1PKMaxNameUnits) return Broken(LW_HERE);
  S1PKHeader header;
  header.kind = kind, header.width = width, header.height = height, header.count = count;
  header.nameCapacity = capacity;
  if (kind == k1PKKindSingle) {
    header.sizeCount = 1;
    // The PNG follows 26 bytes of header, the 4-byte magic and the entries of 2M + 4 bytes. With 3
    // images and a capacity of 20 that is 2 * (22 * 3 + 15) = 162, the same as 30 + 3 * 44.
    header.offsets[0] = 2 * ((capacity + 2u) * count + 15u);
  } else if (kind == k1PKKindSizes) {
    // Must precede the read of the table, which goes straight into the four entries of
    // header.offsets.
    if (sizes < 1 || sizes > k1PKMaxSizes) return Broken(LW_HERE);
    header.sizeCount = sizes;
    crc = 0;
    u32 tableMagic = 0;
    if (Failed(h = ReadValue(file, &tableMagic, &crc))) return h;
    if (tableMagic != k1PKSizeTableMagic) return Broken(LW_HERE);
    if (Failed(h = ReadBytes(file, header.offsets, 4 * sizes, &crc)) || Failed(h = ReadTrailer(file, &crc))) return h;
  } else {
    return Broken(LW_HERE);
  }
  header.firstOffset = header.offsets[0];
  // Every picture must start inside the pack.
  u64 size = 0;
  if (Failed(h = file->GetSize64(&size))) return h;
  for (u32 s = 0; s < header.sizeCount; ++s)
    if (header.offsets[s] >= size) return Broken(LW_HERE);
  *out = header;
  if (names) return ReadNames(file, header, names);
  return hr::Ok;
}

HRESULT Get1PKSizeInfo(const S1PKHeader* header, u32 sizeIndex, u64* offset, u32* width, u32* height) {
  // A size count of 0, as in a cleared header, would make sizeCount - 1 below wrap round.
  if (!header || !offset || !width || !height || header->sizeCount == 0) return Refuse(LW_HERE);
  // Size s divides both sides by s + 1 and rounds up: a width of 101 at s = 2 gives (101 + 2) / 3
  // = 34. The sum is done in 64 bits so that a width near the 32-bit limit does not wrap.
  const u32 s = std::min(sizeIndex, header->sizeCount - 1);
  *offset = header->offsets[s];
  *width = static_cast<u32>((u64{header->width} + s) / (s + 1));
  *height = static_cast<u32>((u64{header->height} + s) / (s + 1));
  return hr::Ok;
}

// ---- loading ----

HRESULT Load1PKIntoTextures(IRFile* file, const S1PKHeader* header, u32 sizeIndex, CSTexture** textures, u8 create,
                            D3DFORMAT format, CodecCancelFn cancel, void* cancelData) {
  if (!file || !header || !textures) return Refuse(LW_HERE);
  if (Is1PKCancelled(cancel, cancelData)) return Cancelled();
  u64 offset = 0;
  u32 w = 0, h = 0;
  HRESULT r = Get1PKSizeInfo(header, sizeIndex, &offset, &w, &h);
  if (Failed(r)) return r;
  const u32 side = NextPowerOfTwo(w, h);
  const u32 count = header->count;
  // With create set this releases every non-null entry, even those the creating loop had not
  // reached. Without it the caller's textures stay, though a decode that stopped midway may have
  // written into some.
  auto releaseCreated = [&] {
    if (create)
      for (u32 i = 0; i < count; ++i)
        if (textures[i]) textures[i]->Release();
  };
  for (u32 i = 0; i < count && Succeeded(r); ++i) {
    if (!textures[i]) continue;
    // The format argument matters here only; existing textures keep their own, which PrepareWork
    // asks for.
    if (create) r = CTexture::CreateSystemTexture(textures[i], &TheGraphics(), side, format);
    else if (textures[i]->Size() < side) r = Refuse(LW_HERE);
  }
  if (Failed(r)) {
    LogHResultError(LW_HERE, r);
    releaseCreated();
    return r;
  }
  if (Is1PKCancelled(cancel, cancelData)) {
    releaseCreated();
    return Cancelled();
  }
  C1PKImageLoadWork work;
  r = PrepareWork(&work, textures, count);
  FileOffset64 start;
  // The decoder reads through the raw handle, so the offset must count from the handle's
  // beginning. Seeking to 0 and asking the handle gives the pack's start there: at 4096, a picture
  // at 162 is read from 4258.
  if (Succeeded(r) && Succeeded(r = file->Seek(0, plat::kSeekBegin))) r = GetFilePosition64(file->GetHandle(), &start);
  CPngLoader png;
  PngHandleAt at{file->GetHandle(), static_cast<i32>(start.Value() + offset)};
  if (Succeeded(r)) {
    // From here e carries the codec's error and r the HRESULT. Each step runs only while e is 0,
    // and a refusal set in r leaves e at 0, so the translation below does not overwrite it.
    u32 e = png.Init(PngReadHandleAt, PngRewindHandleAt, 0, 0, &at);
    if (!e) e = png.ReadHeader();
    // The picture must be exactly the images stacked: wider rows would not fit the textures.
    if (!e && (png.GetHeight() != u64{count} * h || png.GetWidth() != w)) r = Broken(LW_HERE);
    else if (!e && Is1PKCancelled(cancel, cancelData)) r = Cancelled();
    else if (!e) e = png.DecodeStrips(work.targets.data(), count, h, cancel, cancelData);
    if (e == wagerr::Cancelled) r = Cancelled();
    else if (e) r = Refuse(LW_HERE, WagErrorToHresult(e));
  }
  // Unlocking comes before the release, while the pointers in work.locked still lead to live
  // textures.
  UnlockAll(&work);
  if (Failed(r)) releaseCreated();
  return r;
}

HRESULT Load1PKIntoTextures(IRFile* file, const S1PKHeader* header, CSTexture** textures, u8 create,
                            D3DFORMAT format, CodecCancelFn cancel, void* cancelData) {
  return Load1PKIntoTextures(file, header, 0, textures, create, format, cancel, cancelData);
}

// The job copies the header and the pointers, not the textures, so the caller may drop its array
// but must keep the textures until the job is done.
HRESULT Queue1PKLoad(IRFile* file, const S1PKHeader* header, u32 sizeIndex, CSTexture** textures, u8 create,
                     u32* jobId) {
  if (!file || !header || !textures || !jobId || header->count == 0) return Refuse(LW_HERE);
  auto* job = new (std::nothrow) CThreadJob_Load1PKForSTexture;
  if (!job) return Refuse(LW_HERE, hr::OutOfMemory);
  u64 size = 0;
  // Open gets a handle and a length but no offset, so the handle is first put at the pack's start.
  // The length is 32 bits wide, hence the limit on the size.
  HRESULT h = file->Seek(0, plat::kSeekBegin);
  if (Succeeded(h)) h = file->GetSize64(&size);
  if (Succeeded(h)) h = size > 0xFFFFFFFFu ? hr::InvalidArg : job->file_.Open(file->GetHandle(), static_cast<u32>(size));
  if (Succeeded(h)) {
    try {
      job->textures_.assign(textures, textures + header->count);
    } catch (const std::bad_alloc&) {
      h = hr::OutOfMemory;
    }
  }
  if (Failed(h)) {
    LogHResultError(LW_HERE, h);
    delete job;
    return h;
  }
  // All fields must be set before queuing, as the worker may start Run at once. format_ keeps its
  // 0, which Run passes on.
  job->header_ = *header;
  job->sizeIndex_ = sizeIndex;
  job->create_ = create;
  return QueueImageJob(job, jobId, 100);
}

HRESULT Queue1PKLoad(IRFile* file, const S1PKHeader* header, CSTexture** textures, u8 create, u32* jobId) {
  return Queue1PKLoad(file, header, 0, textures, create, jobId);
}

// ---- the job ----

int CThreadJob_Load1PKForSTexture::IsCancelled(void* self) {
  return static_cast<CThreadJob_Load1PKForSTexture*>(self)->cancel_.load() != 0;
}

// Reports the load's code as the detail even on success, then closes the window and drops the
// pointers whatever the outcome, so a job serves for one run.
u32 CThreadJob_Load1PKForSTexture::Run(IThreadJobHandlerInterface* entry) {
  const HRESULT h =
      Load1PKIntoTextures(&file_, &header_, sizeIndex_, textures_.data(), create_, format_, IsCancelled, this);
  if (entry) entry->SetDetail(h);
  file_.Close();
  textures_.clear();
  if (Succeeded(h)) return kJobSucceeded;
  return h == hr::Cancelled ? kJobCancelled : kJobFailed;
}

HRESULT CThreadJob_Load1PKForSTexture::GetInfo(char16_t* text, u32 count) {
  if (!text || count == 0) return Refuse(LW_HERE);
  text[0] = 0;
  return hr::Ok;
}
