/*
 * Moves whole contents between plain memory and file objects: one function puts bytes into a new
 * memory file and attaches it, the other reads an open file into a vector.
 */
#include "Lib/app/MemoryRWFile.h"

#include "Lib/app/Trace.h"
#include "platform/base/LastError.h"
#include "platform/posix/MemoryFile.h"

HRESULT OpenMemoryFile(CRWFile* file, const void* data, size_t size) {
  if (!file) return TraceLogHr(hr::InvalidArg, LW_HERE, kTraceError, u"error");
  plat::FileHandle fd = plat::kInvalidFile;
  const bool made = size ? plat::CreateMemoryFileFrom(data, size, &fd) : plat::CreateMemoryFile(&fd);
  if (!made) {
    HRESULT h = plat::HResultFromLastError();
    // Keeps a failure from being reported as success when no last error was set.
    if (h == hr::Ok) h = hr::Fail;
    LogHResultError(LW_HERE, h);
    return h;
  }
  const HRESULT h = file->AttachHandle(fd);
  // This handle is closed even after a successful attach, so the file object must not depend on
  // it.
  plat::CloseFile(fd);
  return h;
}

HRESULT ReadWholeFileObject(IRFile* file, std::vector<u8>* out) {
  if (!file || !out) return TraceLogHr(hr::InvalidArg, LW_HERE, kTraceError, u"error");
  u64 size = 0;
  HRESULT h = file->GetSize64(&size);
  if (Failed(h)) return h;
  // This limit keeps the u32 cast of the read length exact.
  if (size > 0x7FFFFFFF) return TraceLogHr(hr::OutOfMemory, LW_HERE, kTraceError, u"error");
  const i64 start = 0;
  if (Failed(h = file->SeekTo(&start, plat::kSeekBegin))) return h;
  out->resize(static_cast<size_t>(size));
  if (size && Failed(h = file->Read(out->data(), static_cast<u32>(size)))) return h;
  return hr::Ok;
}
