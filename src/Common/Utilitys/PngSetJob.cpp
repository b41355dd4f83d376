/*
 * Gathers image requests and loads them one after another on the worker. The AddRequest overloads
 * check their arguments and store a record whose filled names mark its kind; RunRequest reads that
 * mark, opens the source and passes it to Load, which picks the PNG or JPEG loader. Run goes on
 * past failures, stops at a cancel and merges the outcomes into one job result. The request list
 * has no lock, so every request must be added before the job is queued; only the cancel flag is
 * atomic.
 */
#include "Common/Utilitys/PngSetJob.h"

#include <cstring>

#include "Common/DirectGraphics/DividedTexture.h"
#include "Common/Utilitys/PngUtility.h"
#include "Common/Utilitys/Utility.h"
#include "Common/Utilitys/WagLoadJob.h"
#include "Common/Utilitys/WagUtility.h"
#include "Lib/app/DataRoot.h"
#include "Lib/app/CRC.h"
#include "Lib/app/DataFault.h"
#include "Lib/app/StringUtility.h"
#include "Lib/app/Trace.h"
#include "platform/base/Format.h"
#include "platform/base/Text.h"
#include "platform/posix/LargePages.h"

namespace {

HRESULT PngSetJobRefuse(const SourcePos* where, HRESULT h = hr::InvalidArg) {
  TraceLog(where, kTraceError, u"error");
  return h;
}

bool IsEmpty(const char16_t* s) { return !s || !*s; }

// A bounded copy of a request's name; a longer one is refused.
HRESULT CopyName(char16_t* out, const char16_t* name) {
  // The limit counts the terminator: 260 units fit, 261 are refused. Nothing is cut short, since a
  // shortened name could lead to another file.
  const size_t n = plat::StrLen16(name);
  if (n >= kImageRequestNameUnits) {
    LogHResultError(LW_HERE, hr::InsufficientBuffer);
    return hr::InsufficientBuffer;
  }
  std::memcpy(out, name, (n + 1) * sizeof(char16_t));
  return hr::Ok;
}

}  // namespace

namespace {

// The first text says that the file does not exist, the second that loading it failed. Both take
// the code and then the name, in that order.
constexpr char16_t kMissingFile[] = u"hr=0x%08x : ファイル \"%s\" が存在していません。";
constexpr char16_t kLoadFailed[] = u"hr=0x%08x : ファイル \"%s\" のロードに失敗。";

}  // namespace

// Stores a copy of the record, so the caller's strings may go away afterwards. An exception while
// the list grows becomes a plain failure, and the earlier requests stay.
HRESULT CThreadJob_LoadImageSetBase::Append(const ImageLoadRequest& request) {
  try {
    requests_.push_back(request);
  } catch (const std::exception& e) {
    TraceLog(LW_HERE, kTraceError, u"%s", static_cast<const char16_t*>(SjisToWide(e.what())));
    return hr::Fail;
  }
  return hr::Ok;
}

HRESULT CThreadJob_LoadImageSetBase::AddRequest(const char16_t* archiveName, const char16_t* entryName,
                                                CSTexture* texture, u32* size, u8 create, u32 format) {
  // An empty entry name has to be refused here, because RunRequest would take the record for a
  // request by number and load entry 0. `size` is not checked and reaches the loader as given.
  if (IsEmpty(archiveName) || IsEmpty(entryName) || !texture) return PngSetJobRefuse(LW_HERE);
  ImageLoadRequest r;
  HRESULT h = CopyName(r.archiveName, archiveName);
  if (Succeeded(h)) h = CopyName(r.entryName, entryName);
  if (Failed(h)) return h;
  r.texture = texture, r.size = size, r.create = create, r.format = format;
  return Append(r);
}

// The file name goes into entryName while archiveName stays empty, which is how RunRequest knows a
// loose file.
HRESULT CThreadJob_LoadImageSetBase::AddRequest(const char16_t* fileName, CSTexture* texture, u32* size, u8 create,
                                                u32 format) {
  if (IsEmpty(fileName) || !texture) return PngSetJobRefuse(LW_HERE);
  ImageLoadRequest r;
  const HRESULT h = CopyName(r.entryName, fileName);
  if (Failed(h)) return h;
  r.texture = texture, r.size = size, r.create = create, r.format = format;
  return Append(r);
}

// Both names stay empty, which marks a handle request. The handle must stay open until the job has
// finished.
HRESULT CThreadJob_LoadImageSetBase::AddRequest(plat::FileHandle file, u32 length, CSTexture* texture, u32* size,
                                                u8 create, u32 format) {
  if (file == plat::kInvalidFile || !texture) return PngSetJobRefuse(LW_HERE);
  ImageLoadRequest r;
  r.file = file, r.length = length, r.texture = texture, r.size = size, r.create = create, r.format = format;
  return Append(r);
}

HRESULT CThreadJob_LoadImageSetBase::AddRequest(const char16_t* archiveName, i32 entryIndex, CSTexture* texture,
                                                u32* size, u8 create, u32 format) {
  // A negative number is refused because RunRequest casts it to unsigned, which would turn -1 into
  // 4294967295.
  if (IsEmpty(archiveName) || entryIndex < 0 || !texture) return PngSetJobRefuse(LW_HERE);
  ImageLoadRequest r;
  const HRESULT h = CopyName(r.archiveName, archiveName);
  if (Failed(h)) return h;
  r.entryIndex = entryIndex, r.texture = texture, r.size = size, r.create = create, r.format = format;
  return Append(r);
}

// Handed to the loaders as their callback with the job as its data, so that a cancel can also take
// effect within a picture.
int CThreadJob_LoadImageSetBase::IsCancelled(void* self) {
  return static_cast<CThreadJob_LoadImageSetBase*>(self)->cancelRequested_.load() != 0;
}

HRESULT CThreadJob_LoadImageSetBase::Load(const ImageLoadRequest& r, plat::FileHandle file, u32 length,
                                          const char16_t* name) {
  return jpeg_ ? LoadJpegToTexture(r.texture, r.size, file, length, name, r.format, r.create, IsCancelled, this)
               : LoadPngToTexture(r.texture, r.size, file, length, name, r.format, r.create, IsCancelled, this);
}

Result CThreadJob_LoadImageSetBase::Load(const ImageLoadRequest& r, IRFile& file) {
  return jpeg_ ? LoadJpegToTexture(r.texture, r.size, file, r.format, r.create, IsCancelled, this)
               : LoadPngToTexture(r.texture, r.size, file, r.format, r.create, IsCancelled, this);
}

// The order of the tests matters: an archive entry by name fills both names, so the archive must
// be looked at before the loose file. What has neither name is a handle request.
Result CThreadJob_LoadImageSetBase::RunRequest(const ImageLoadRequest& r) {
  if (!IsEmpty(r.archiveName)) {
    CPartialFile entry;
    const Result opened = r.entryName[0]
                              ? OpenArchiveEntry(&entry, r.archiveName, r.entryName, nullptr)
                              : OpenArchiveEntryByIndex(&entry, r.archiveName, static_cast<u32>(r.entryIndex), nullptr);
    if (Failed(opened)) {
      // For a request by number the name in this message is empty.
      TraceLog(LW_HERE, kTraceError, kMissingFile, opened.Code(), r.entryName);
      return opened;
    }
    return Load(r, entry);
  }
  if (!IsEmpty(r.entryName)) {
    char16_t path[kWagNameUnits];
    // The stored name is relative; the full path is made only now, on the worker.
    HRESULT h = MakeDataRootPath(path, kWagNameUnits, r.entryName);
    if (Failed(h)) return TraceLogHr(h, LW_HERE, kTraceError, kMissingFile, h, r.entryName);
    CRWFile file;
    if (const Result opened = OpenDataFile(path, &file); Failed(opened)) {
      TraceLog(LW_HERE, kTraceError, kMissingFile, opened.Code(), path);
      return opened;
    }
    return Load(r, file);
  }
  return Load(r, r.file, r.length, u"");
}

u32 CThreadJob_LoadImageSetBase::Run(IThreadJobHandlerInterface* entry) {
  Result result = hr::Ok;
  Result firstFailure = hr::Ok;
  for (const ImageLoadRequest& r : requests_) {
    // Catches a cancel between two pictures; one that comes during a picture returns from
    // RunRequest as hr::Cancelled. Either way the cancel outweighs failures noted before it.
    if (cancelRequested_.load()) {
      result = hr::Cancelled;
      break;
    }
    const Result h = RunRequest(r);
    if (h == hr::Cancelled) {
      result = h;
      break;
    }
    if (Failed(h)) {
      LogHResultError(LW_HERE, h.Code());
      TraceLog(LW_HERE, kTraceError, kLoadFailed, h.Code(), r.entryName);
      // Only the first failure is kept. If the second and third of three requests fail, all three
      // are tried and the second one's file is reported.
      if (Succeeded(firstFailure)) firstFailure = h;
    }
  }
  // The set's failure is broken data, with the file of its first picture
  // that failed; a want of memory says so.
  if (result == hr::Ok && Failed(firstFailure)) {
    // Called for its log line alone; the returned code is dropped.
    PngSetJobRefuse(LW_HERE);
    result = OutOfMemory(firstFailure) ? firstFailure : firstFailure.As(kHrBrokenData);
  }
  // One block a tile: the owner's canvas is made already, and its tiles are
  // written anew once.
  if (result == hr::Ok) {
    // Reached also by an empty list, which counts as success. Without a call to BackTiles the size
    // passed here is 0 x 0, whereas the range is skipped when none was set.
    CDividedTexture::BackTilesFor(backWidth_, backHeight_, CDividedTexture::kDefaultTileSide, backFormat_, 1);
    if (backRange_ != nullptr) plat::BackBlockNow(backRange_, backRangeBytes_);
  }
  // A cancelled job sets no failure on the entry; the return code alone tells it apart.
  if (result == hr::Cancelled) {
    TraceLog(LW_HERE, kTraceHookOnly, u"cancel");
    return kJobCancelled;
  }
  if (Succeeded(result)) return kJobSucceeded;
  if (entry) entry->SetFailure(result);
  LogHResultError(LW_HERE, result.Code());
  return kJobFailed;
}

HRESULT CThreadJob_LoadImageSetBase::GetInfo(char16_t* text, u32 count) {
  return PrintJobInfo(text, count, u"count=%u", GetRequestCount());
}
