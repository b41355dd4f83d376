/*
 * Starts and runs jobs that decode one image of a set into a texture or surface. A starter checks
 * its arguments, gets a file handle of its own, creates the job, sets its options and calls
 * StartJob, which fills and queues it. On the worker, Run opens the set, decodes the image, turns
 * a failure into one that names the set, closes the file and reports the outcome. The handle has
 * one owner at each step: the starter until StartJob, then the job. All options must be set before
 * queueing, because the worker may start the job at once.
 */
#include "Common/Utilitys/WagLoadJob.h"

#include <cstdarg>
#include <cstring>
#include <new>

#include "Common/DirectGraphics/DividedTexture.h"
#include "Common/DirectGraphics/Graphics.h"
#include "Lib/app/CRC.h"
#include "Lib/app/DataFault.h"
#include "Lib/app/DataRoot.h"
#include "Lib/app/Trace.h"
#include "Lib/user/wag/Gaf004Utility.h"
#include "platform/base/Format.h"
#include "platform/base/Text.h"
#include "platform/base/LastError.h"
#include "platform/posix/Thread.h"

namespace {

HRESULT WagLoadJobRefuse(const SourcePos* where, HRESULT h = hr::InvalidArg) {
  TraceLog(where, kTraceError, u"error");
  return h;
}

// Argument and thread checks of every starter.
HRESULT CheckStarter(const void* target, const void* name, const u32* jobId) {
  if (!target || !name || !jobId) return WagLoadJobRefuse(LW_HERE);
  if (!plat::IsMainThread()) return WagLoadJobRefuse(LW_HERE, hr::WrongThread);
  return hr::Ok;
}

// The error is fetched before logging, so nothing done by the logging can replace it.
HRESULT LastErrorTraced(const SourcePos* where) {
  const HRESULT h = plat::HResultFromLastError();
  LogHResultError(where, h);
  return h;
}

// Fills and queues a job on `file`, which it owns from here on.
HRESULT StartJob(CThreadJob_Load4agBase* job, plat::FileHandle file, u32* size, u32 index, bool create, i32 x, i32 y,
                 D3DFORMAT format, const char16_t* setName, const char16_t* keyName, const u8* key, u32 keyLength,
                 u32* jobId, u32 boostAfterMs) {
  // The starters allocate without exceptions and pass a failed allocation on as null. No job
  // exists to own the handle then, so it is closed here.
  if (!job) {
    plat::CloseFile(file);
    return WagLoadJobRefuse(LW_HERE, hr::OutOfMemory);
  }
  const HRESULT h = job->Fill(file, size, index, create, x, y, format, setName, keyName, key, keyLength);
  if (Failed(h)) {
    // Fill stores the handle before it can fail, so deleting the job also closes the file. Closing
    // it here as well would close it twice.
    delete job;
    return h;
  }
  // The job must not be touched after this call: it is either with the worker or already deleted.
  return QueueImageJob(job, jobId, boostAfterMs);
}

HRESULT DuplicateOf(plat::FileHandle file, plat::FileHandle* out) {
  if (!plat::DuplicateFile(file, out)) return LastErrorTraced(LW_HERE);
  return hr::Ok;
}

// `path` must have room for kWagNameUnits units. It receives the full path, which the callers go
// on to use as the set's label and shown name.
Result OpenUnderDataRoot(const char16_t* name, char16_t* path, plat::FileHandle* out) {
  const HRESULT h = MakeDataRootPath(path, kWagNameUnits, name);
  if (Failed(h)) return h;
  return LogResultError(LW_HERE, OpenDataFile(path, out));
}

// An opened data file with nothing in it holds no set: refused before a job
// would read on past it. `size`: the set's length, which the job keeps to.
Result RefuseEmpty(IRFile& file, u64* size) {
  if (HRESULT h = file.GetSize64(size); Failed(h)) return h;
  // The length is 64 bits wide and is passed back, so the starter can give it to LimitSetTo.
  const u64 length = *size;
  // The job reads the set from its first byte.
  if (length != 0) return file.Seek(0, plat::kSeekBegin);
  TraceLog(LW_HERE, kTraceError, u"error : \"%s\" is empty", file.ShownAs().c_str());
  return file.Refused(kHrBrokenData);
}

}  // namespace

HRESULT QueueImageJob(IThreadJob* job, u32* jobId, u32 boostAfterMs) {
  const u32 code = g_ThreadWorker.AddJob(jobId, job, boostAfterMs);
  if (code == twr::kOk) return hr::Ok;
  TraceLog(LW_HERE, kTraceError, u"error : twr=%u", code);
  // Out of ids the worker has deleted the job itself.
  if (code != twr::kNoFreeId) delete job;
  // The worker's code is a plain value, so it can still be translated after the job is gone.
  return ThreadWorkerErrorToHresult(code);
}

HRESULT PrintJobInfo(char16_t* text, u32 count, const char16_t* format, ...) {
  if (!text || count == 0) return WagLoadJobRefuse(LW_HERE);
  char16_t line[plat::kFormatLimit];
  va_list args;
  va_start(args, format);
  const size_t n = plat::FormatV(line, plat::kFormatLimit, format, args);
  va_end(args);
  // The text is built in a local buffer and copied only if it fits with its terminator, so a short
  // buffer is left untouched instead of getting a cut text. A text of 10 units needs a count of
  // 11.
  if (n + 1 > count) {
    LogHResultError(LW_HERE, hr::InsufficientBuffer);
    return hr::InsufficientBuffer;
  }
  std::memcpy(text, line, (n + 1) * sizeof(char16_t));
  return hr::Ok;
}

// ---- the job ----

CThreadJob_Load4agBase::~CThreadJob_Load4agBase() {
  // Run closes the file and resets file_, so this closes it only for a job that ended without
  // running, such as one that was refused by Fill or the queue.
  if (file_ != plat::kInvalidFile) plat::CloseFile(file_);
}

HRESULT CThreadJob_Load4agBase::Fill(plat::FileHandle file, u32* size, u32 index, bool create, i32 x, i32 y,
                                    D3DFORMAT format, const char16_t* setName, const char16_t* keyName, const u8* key,
                                    u32 keyLength) {
  // Stored before anything can fail: from here on the destructor closes the file on each path.
  // Fill leaves the fitted and back tile settings alone, so the starters may set them first.
  file_ = file;
  size_ = size;
  index_ = index;
  target_.create = create;
  target_.x = x;
  target_.y = y;
  target_.format = format;
  // The set name only labels the job in reports: a longer one is cut.
  const size_t n = std::min<size_t>(plat::StrLen16(setName), kWagNameUnits - 1);
  std::memcpy(setName_, setName, n * sizeof(char16_t));
  setName_[n] = 0;
  // The key comes from keyName, not from the label, which may be cut or be a full path. Only a
  // null key is derived; a given key of length 0 is stored with that length.
  if (!key) {
    keyLength_ = DeriveWagKeyFromFileName(keyName, key_);
    return hr::Ok;
  }
  // Checked before the copy because key_ has a fixed capacity.
  if (keyLength > kWagKeyCapacity) return WagLoadJobRefuse(LW_HERE);
  std::memcpy(key_, key, keyLength);
  keyLength_ = keyLength;
  return hr::Ok;
}

// The decoder calls this on the worker thread while Cancel may be storing the flag from another,
// hence the atomic.
int CThreadJob_Load4agBase::IsCancelled(void* self) {
  return static_cast<CThreadJob_Load4agBase*>(self)->cancelRequested_.load() != 0;
}

u32 CThreadJob_Load4agBase::Run(IThreadJobHandlerInterface* entry) {
  CGaf004Loader reader;
  HRESULT h = OpenWagSet(&reader, file_, setName_, key_, keyLength_, kHrWagInvalidData, setLength_);
  // If the set cannot be opened, that counts as its own fault; otherwise the decoder decides
  // through the pointer.
  bool setFault = Failed(h);
  if (Succeeded(h))
    h = DecodeWagImageInto(&reader, index_, target_, size_, IsCancelled, this, entry, kWagJobCodes, &setFault);
  // A failure of the set's own bytes goes with the set's name; a set file
  // is also named by what stands at its place. A decoder's general failure
  // on such bytes is broken data, as for the loads made at once. Memory that
  // ran short while the set was read (its picture's, or the texture's) is
  // told under the set too.
  Result failure = h;
  // Example: the bytes of a set opened by path fail with hr::Fail. h becomes kHrBrokenData,
  // DataFileFailure builds the failure from the path and that code, and h takes over the code it
  // settled on.
  if (setFault && h == hr::Fail) h = kHrBrokenData;
  // A cancel gets past both branches, so its failure stays the bare code without a set name.
  if (!setFault && IsOutOfMemoryCode(h) && !shownAs_.empty()) {
    failure = DataFailure(shownAs_, DataFaultKind::Broken, h);
  } else if (setFault && !shownAs_.empty()) {
    failure = shownIsPath_ ? DataFileFailure(shownAs_, h) : DataFailure(shownAs_, DataFaultKind::Broken, h);
    // DataFileFailure may settle on another code than the one it was given, so h is brought into
    // line for the trace and the job result below.
    h = failure.Code();
  }
  // Done while still on the worker and before success is reported. It needs the size array,
  // because the picture's sides are taken from its first two elements.
  if (Succeeded(h) && target_.backTileSide && size_)
    CDividedTexture::BackTilesFor(size_[0], size_[1], target_.backTileSide, backTileFormat_,
                                  CDividedTexture::kNewCanvasBlocks);
  if (h == hr::Cancelled) TraceLog(LW_HERE, kTraceHookOnly, u"cancel");
  else if (Failed(h)) TraceLog(LW_HERE, kTraceError, u"error");
  // The reader works on the file, so it is closed first. Resetting file_ keeps the destructor from
  // closing the handle again.
  reader.Close();
  plat::CloseFile(file_);
  file_ = plat::kInvalidFile;
  // Called after success too, then with an Ok result.
  if (entry) entry->SetFailure(failure);
  if (Succeeded(h)) return kJobSucceeded;
  return h == hr::Cancelled ? kJobCancelled : kJobFailed;
}

HRESULT CThreadJob_Load4agBase::GetInfo(char16_t* text, u32 count) {
  // Once Run has ended, the handle shown is the value of kInvalidFile.
  return PrintJobInfo(text, count, u"file=\"%s\", index=%u, handle=0x%08x", setName_, index_, static_cast<u32>(file_));
}

// ---- starters ----

HRESULT LoadWagToTextureAsync(CSTexture* texture, u32* size, plat::FileHandle file, u32 index, bool create, i32 x,
                              i32 y, D3DFORMAT format, const char16_t* setName, const u8* key, u32 keyLength,
                              u32* jobId, u32 boostAfterMs, bool fitted) {
  HRESULT h = CheckStarter(texture, setName, jobId);
  // Each step runs only if those before it succeeded, so the first error is the one returned. The
  // duplicate comes last, so the early return has nothing to close.
  if (Succeeded(h) && file == plat::kInvalidFile) h = WagLoadJobRefuse(LW_HERE);
  plat::FileHandle dup = plat::kInvalidFile;
  if (Succeeded(h)) h = DuplicateOf(file, &dup);
  if (Failed(h)) return h;
  auto* job = new (std::nothrow) CThreadJob_Load4agForSTexture(texture);
  // A null job skips the options; StartJob then closes the duplicate and returns hr::OutOfMemory.
  if (job) job->FitTexture(FitsTexture(fitted));
  // The set name is passed twice: as the label, and as the source of the key if none is given.
  return StartJob(job, dup, size, index, create, x, y, format, setName, setName, key, keyLength, jobId,
                  boostAfterMs);
}

Result LoadWagToTextureAsync(CSTexture* texture, u32* size, IRFile& file, u32 index, bool create, i32 x, i32 y,
                             D3DFORMAT format, const char16_t* setName, const u8* key, u32 keyLength, u32* jobId,
                             u32 boostAfterMs, bool fitted) {
  u64 length = 0;
  // Besides refusing an empty file, this moves the file to its start, a position the duplicate
  // shares.
  if (Result r = RefuseEmpty(file, &length); Failed(r)) return r;
  HRESULT h = CheckStarter(texture, setName, jobId);
  plat::FileHandle dup = plat::kInvalidFile;
  if (Succeeded(h)) h = DuplicateOf(file.GetHandle(), &dup);
  if (Failed(h)) return h;
  auto* job = new (std::nothrow) CThreadJob_Load4agForSTexture(texture);
  if (job) {
    job->FitTexture(FitsTexture(fitted));
    // The false makes Run report a fault as broken data under this name, without looking at a
    // path.
    job->ShowSetAs(file.ShownAs(), false);
    // For an entry of 5000 bytes inside an archive, the job is held to those 5000 bytes, although
    // the duplicated handle reaches the whole archive.
    job->LimitSetTo(length);
  }
  return StartJob(job, dup, size, index, create, x, y, format, setName, setName, key, keyLength, jobId,
                  boostAfterMs);
}

Result LoadWagFileToTextureAsync(CSTexture* texture, u32* size, const char16_t* name, u32 index, bool create, i32 x,
                                 i32 y, D3DFORMAT format, const u8* key, u32 keyLength, u32* jobId,
                                 u32 boostAfterMs, bool fitted, u32 backTileSide) {
  // Checked before the file is opened, so a refused call has no handle to close.
  if (HRESULT h = CheckStarter(texture, name, jobId); Failed(h)) return h;
  char16_t path[kWagNameUnits];
  plat::FileHandle file = plat::kInvalidFile;
  if (Result r = OpenUnderDataRoot(name, path, &file); Failed(r)) return r;
  auto* job = new (std::nothrow) CThreadJob_Load4agForSTexture(texture);
  if (job) {
    job->FitTexture(FitsTexture(fitted));
    // The tiles are made in the format a texture asked for with 0 resolves to.
    job->BackTiles(backTileSide, TheGraphics().ResolveTextureFormat(0));
    job->ShowSetAs(path, true);
  }
  // The handle was opened for this job alone, so it is handed over without a duplicate. The full
  // path is the label, while a missing key is derived from the name as the caller gave it.
  return StartJob(job, file, size, index, create, x, y, format, path, name, key, keyLength, jobId, boostAfterMs);
}

HRESULT LoadWagToSurfaceAsync(CSurface* surface, u32* size, plat::FileHandle file, u32 index, bool create, i32 x,
                              i32 y, D3DFORMAT format, const char16_t* setName, const u8* key, u32 keyLength,
                              u32* jobId, u32 boostAfterMs) {
  HRESULT h = CheckStarter(surface, setName, jobId);
  if (Succeeded(h) && file == plat::kInvalidFile) h = WagLoadJobRefuse(LW_HERE);
  plat::FileHandle dup = plat::kInvalidFile;
  if (Succeeded(h)) h = DuplicateOf(file, &dup);
  if (Failed(h)) return h;
  // No options are set on this job, so the allocation goes straight to StartJob, which also deals
  // with a null.
  return StartJob(new (std::nothrow) CThreadJob_Load4agForSSurface(surface), dup, size, index, create, x, y, format,
                  setName, setName, key, keyLength, jobId, boostAfterMs);
}

Result LoadWagToSurfaceAsync(CSurface* surface, u32* size, IRFile& file, u32 index, bool create, i32 x, i32 y,
                             D3DFORMAT format, const char16_t* setName, const u8* key, u32 keyLength, u32* jobId,
                             u32 boostAfterMs) {
  u64 length = 0;
  if (Result r = RefuseEmpty(file, &length); Failed(r)) return r;
  HRESULT h = CheckStarter(surface, setName, jobId);
  plat::FileHandle dup = plat::kInvalidFile;
  if (Succeeded(h)) h = DuplicateOf(file.GetHandle(), &dup);
  if (Failed(h)) return h;
  auto* job = new (std::nothrow) CThreadJob_Load4agForSSurface(surface);
  if (job) {
    // Both options are needed before StartJob: Run uses the name for its failure report and the
    // length when it opens the set.
    job->ShowSetAs(file.ShownAs(), false);
    job->LimitSetTo(length);
  }
  return StartJob(job, dup, size, index, create, x, y, format, setName, setName, key, keyLength, jobId, boostAfterMs);
}

Result LoadWagFileToSurfaceAsync(CSurface* surface, u32* size, const char16_t* name, u32 index, bool create, i32 x,
                                 i32 y, D3DFORMAT format, const u8* key, u32 keyLength, u32* jobId,
                                 u32 boostAfterMs) {
  if (HRESULT h = CheckStarter(surface, name, jobId); Failed(h)) return h;
  char16_t path[kWagNameUnits];
  plat::FileHandle file = plat::kInvalidFile;
  if (Result r = OpenUnderDataRoot(name, path, &file); Failed(r)) return r;
  auto* job = new (std::nothrow) CThreadJob_Load4agForSSurface(surface);
  // The true lets Run build a failure from what stands at the path, unlike for a set inside an
  // already opened file.
  if (job) job->ShowSetAs(path, true);
  return StartJob(job, file, size, index, create, x, y, format, path, name, key, keyLength, jobId, boostAfterMs);
}
