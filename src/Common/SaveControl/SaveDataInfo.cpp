#include "Common/SaveControl/SaveDataInfo.h"

#include <new>

#include "Common/SaveControl/LocalSaveUtility.h"
#include "Common/SaveControl/SaveThumbnail.h"
#include "Lib/app/Trace.h"

namespace {
constexpr u32 kInfoJobBoostMs = 1000;
}  // namespace

HRESULT CSaveDataInfo2::Reset(u32 index, SaveSlotFilter f) {
  header = LocalSaveHeader{};
  exists = headerLoaded = readOnly = 0;
  selectable = 1;
  thumbnail.Release();
  const HRESULT h = CreateThumbnailSurface(&thumbnail);
  if (Failed(h)) {
    LogHResultError(LW_HERE, h);
    return h;
  }
  fileIndex = index;
  filter = f;
  return hr::Ok;
}

void CSaveDataInfo2::Clear() {
  fileIndex = 0;
  header = LocalSaveHeader{};
  exists = headerLoaded = readOnly = 0;
  selectable = 1;
  thumbnail.Release();
}

u32 CThreadJob_SaveDataInfoLoad::Run(IThreadJobHandlerInterface* entry) {
  CSaveDataInfo2* r = record_;
  r->exists = r->headerLoaded = r->readOnly = 0;
  r->selectable = r->filter ? r->filter(nullptr) : 1;
  if (entry->IsCancelRequested()) return kJobCancelled;
  // Only a slot where nothing stands has no data. A folder or a link to
  // nothing at its place is a file that does not read, as one the system
  // may not read is: the slot shows no header, and a load of it says what
  // stands there instead of offering a new game in its place.
  if (ClassifySaveFolderFile(LocalSavePath(r->fileIndex)) == DataFaultKind::Missing) return kJobSucceeded;
  const u32 attributes = GetLocalSaveAttributes(r->fileIndex);
  r->exists = 1;
  r->readOnly = attributes != kInvalidFileAttributes && (attributes & kFileAttributeReadOnly) ? 1 : 0;
  if (entry->IsCancelRequested()) return kJobCancelled;
  CRWFile file;
  HRESULT h = OpenLocalSaveFile(&file, r->fileIndex);
  if (Failed(h)) {
    LogHResultError(LW_HERE, h);
    return kJobSucceeded;
  }
  if (entry->IsCancelRequested()) return kJobCancelled;
  LocalSaveHeader read;
  if (Failed(h = ReadLocalSaveHeader(&file, &read, true, &r->thumbnail, nullptr))) {
    LogHResultError(LW_HERE, h);
    return kJobSucceeded;
  }
  r->header = read;
  r->headerLoaded = 1;
  r->selectable = r->filter ? r->filter(&r->header) : 1;
  return kJobSucceeded;
}

HRESULT AddSaveDataInfoLoadJob(u32* outId, CSaveDataInfo2* record) {
  if (!outId || !record) return TraceLogHr(hr::InvalidArg, LW_HERE, kTraceError, u"error");
  auto* job = new (std::nothrow) CThreadJob_SaveDataInfoLoad(record);
  if (!job) return TraceLogHr(hr::OutOfMemory, LW_HERE, kTraceError, u"error");
  const HRESULT h = AddThreadJob(outId, job, kInfoJobBoostMs);
  if (Failed(h)) {
    delete job;
    LogHResultError(LW_HERE, h);
  }
  return h;
}

void CancelSaveDataInfoLoadJobs(const u32* ids, u32 count) {
  const bool wasSuspended = g_ThreadWorker.IsSuspended();
  g_ThreadWorker.Suspend();
  for (u32 i = 0; i < count; ++i)
    if (ids[i] != kNoThreadJob) g_ThreadWorker.CancelJob(ids[i]);
  if (!wasSuspended) g_ThreadWorker.Resume();
}
