/*
 * Implements file access in layers: helpers on raw handles at the bottom, the two file classes
 * above them, and between these a set of shared functions that take an IRFile. The shared
 * functions check their arguments and then call the object's own virtual operation, so the same
 * code serves a whole file and a window with its bounds. A failure is traced where it is found and
 * usually again by each caller that passes it up, which leaves a trail through the layers. Outputs
 * such as sizes, checksums and digests are changed only after the step they depend on has
 * succeeded. Positions belong to the underlying open file, so they are asked for anew instead of
 * being cached.
 */
#include "Lib/app/File.h"

#include <algorithm>
#include <new>

#include "Lib/app/CRC.h"
#include "Lib/app/Trace.h"
#include "platform/base/LastError.h"
#include "platform/posix/FileSystem.h"

namespace {

constexpr u32 kMaxSize32 = 0x7FFFFFFF;
constexpr u32 kMd5Piece = 1024;

// For failures first detected here; Report is for a code handed up by a lower operation, and logs
// that code.
HRESULT Refuse(const SourcePos* where, HRESULT result) {
  TraceLog(where, kTraceError, u"error");
  return result;
}

// A failure that came back from another operation of the file family.
HRESULT Report(const SourcePos* where, HRESULT result) {
  LogHResultError(where, result);
  return result;
}

// Call this directly after the failed platform call. The error is picked up before tracing, since
// another call in between could replace it.
HRESULT LastErrorFailure(const SourcePos* where) {
  HRESULT h = plat::HResultFromLastError();
  if (h == hr::Ok) h = hr::Fail;  // a failure must never read as success
  TraceLog(where, kTraceError, u"error");
  return h;
}

}  // namespace

// ---- helpers on raw handles ----

HRESULT GetFileSize64(plat::FileHandle file, FileOffset64* out) {
  if (!out) return Refuse(LW_HERE, hr::InvalidArg);
  i64 size = 0;
  if (!plat::GetFileSize(file, &size)) return LastErrorFailure(LW_HERE);
  *out = FileOffset64::Of(static_cast<u64>(size));
  return hr::Ok;
}

HRESULT GetFilePosition64(plat::FileHandle file, FileOffset64* out) {
  if (!out) return Refuse(LW_HERE, hr::InvalidArg);
  i64 pos = 0;
  // Moving by zero from the current place changes nothing and yields the position.
  if (!plat::SetFilePointer(file, 0, plat::kSeekCurrent, &pos)) return LastErrorFailure(LW_HERE);
  *out = FileOffset64::Of(static_cast<u64>(pos));
  return hr::Ok;
}

HRESULT SetFilePosition64(plat::FileHandle file, const FileOffset64* pos, u32 method) {
  if (!pos) return Refuse(LW_HERE, hr::InvalidArg);
  // The value is passed as signed because, measured from the current place or the end, it may be a
  // negative distance.
  if (!plat::SetFilePointer(file, pos->Signed(), method, nullptr)) return LastErrorFailure(LW_HERE);
  return hr::Ok;
}

namespace {

// One open with the retry on a sharing violation: the other holder is
// usually about to close, so the attempts follow each other at once.
HRESULT OpenWithRetry(plat::FileHandle* out, const char16_t* path, u32 access, u32 share,
                      plat::FileDisposition disposition, bool reportEachAttempt, const char16_t* root = nullptr) {
  // Returns on the first success; otherwise the code of the last attempt is the answer.
  HRESULT h = hr::Fail;
  for (u32 attempt = 0; attempt < kOpenFileAttempts; ++attempt) {
    // A root selects the open that is confined to that folder; without one the path is opened as
    // it stands.
    if (root ? plat::OpenFileWithin(root, path, access, share, disposition, out)
             : plat::OpenFile(path, access, share, disposition, out))
      return hr::Ok;
    // Fetched before the logging below, which might disturb the last error.
    h = plat::HResultFromLastError();
    if (h == hr::Ok) h = hr::Fail;
    if (reportEachAttempt)
      LogHResultError(LW_HERE, h);
    else
      TraceLog(LW_HERE, kTraceError, u"error : hr=0x%08x, file=\"%s\" ", h, path);
    // Only a sharing violation is worth another try; a missing file, for example, ends the loop
    // after one attempt.
    if (h != hr::SharingViolation) break;
  }
  return h;
}

}  // namespace

HRESULT OpenFileHandle(plat::FileHandle* out, const char16_t* path, bool read, bool write, bool truncate) {
  if (!out || !path) return Refuse(LW_HERE, hr::InvalidArg);
  *out = plat::kInvalidFile;
  u32 access = plat::kAccessNone;
  u32 share = plat::kShareNone;
  plat::FileDisposition disposition = plat::FileDisposition::OpenExisting;
  // Reading alone ignores `truncate`, so it can neither create nor empty a file.
  if (read && !write) {
    access = plat::kAccessRead;
    share = plat::kShareRead;
  } else if (write) {
    // Sharing stays at none for any open that writes. Writing without `truncate` uses OpenAlways,
    // so an existing file keeps its contents.
    access = read ? plat::kAccessReadWrite : plat::kAccessWrite;
    disposition = truncate ? plat::FileDisposition::CreateAlways : plat::FileDisposition::OpenAlways;
  }
  // With no access at all the platform refuses the open (E_INVALIDARG).
  return OpenWithRetry(out, path, access, share, disposition, false);
}

// ---- slots the two classes share: checks, then the object's own operation ----

namespace {

using OffsetGetter = HRESULT (IRFile::*)(FileOffset64*);

// `get` points to a virtual method, so the call lands in the class of `f`. That method also does
// the check for a closed file.
HRESULT Get64(IRFile& f, OffsetGetter get, u64* out) {
  if (!out) return Refuse(LW_HERE, hr::InvalidArg);
  FileOffset64 v;
  HRESULT h = (f.*get)(&v);
  if (Failed(h)) return Report(LW_HERE, h);
  *out = v.Value();
  return hr::Ok;
}

// E_OUTOFMEMORY when the value does not fit in 31 bits.
HRESULT Get32(IRFile& f, OffsetGetter get, u32* out) {
  if (!out) return Refuse(LW_HERE, hr::InvalidArg);
  FileOffset64 v;
  HRESULT h = (f.*get)(&v);
  if (Failed(h)) return Report(LW_HERE, h);
  // 0x7FFFFFFF still passes and 0x80000000 is refused. Past this test the high half is zero, so
  // the low half alone is the value.
  if (v.Value() > kMaxSize32) return Refuse(LW_HERE, hr::OutOfMemory);
  *out = v.low;
  return hr::Ok;
}

HRESULT SeekByValue(IRFile& f, i64 offset, u32 method) {
  if (f.GetHandle() == plat::kInvalidFile) return Refuse(LW_HERE, hr::Handle);
  // The address of the parameter is enough, as SeekTo needs it only during the call.
  HRESULT h = f.SeekTo(&offset, method);
  if (Failed(h)) return Report(LW_HERE, h);
  return hr::Ok;
}

HRESULT ReadWithCrc16(IRFile& f, void* buffer, u32 n, u16* crc) {
  if (!buffer || !crc) return Refuse(LW_HERE, hr::InvalidArg);
  if (f.GetHandle() == plat::kInvalidFile) return Refuse(LW_HERE, hr::Handle);
  HRESULT h = f.Read(buffer, n);
  if (Failed(h)) return Report(LW_HERE, h);
  // Reached only after all n bytes have arrived, so a failed read leaves the checksum unchanged,
  // though the buffer and the position may have changed.
  Crc16(buffer, n, crc);
  return hr::Ok;
}

HRESULT ReadWithMd5(IRFile& f, void* buffer, u32 n, CMD5* md5) {
  if (!buffer || !md5) return Refuse(LW_HERE, hr::InvalidArg);
  if (f.GetHandle() == plat::kInvalidFile) return Refuse(LW_HERE, hr::Handle);
  HRESULT h = f.Read(buffer, n);
  if (Failed(h)) return Report(LW_HERE, h);
  // By now the bytes are read and the position has advanced; a failure here does not move it back.
  if (!md5->Update(buffer, n)) return Refuse(LW_HERE, hr::Fail);
  return hr::Ok;
}

}  // namespace

// ---- IRFile ----

Result IRFile::Refused(HRESULT code) {
  // A success code, or a file without a shown name, passes through with nothing added.
  if (shownAs_.empty() || Succeeded(code)) return code;
  // Starts at 1 so that a size that can't be read does not count as empty; such a file is reported
  // as broken.
  u64 size = 1;
  const bool empty = GetHandle() != plat::kInvalidFile && Succeeded(GetSize64(&size)) && size == 0;
  try {
    // Building the named failure may need memory. If that runs out, the plain code is still
    // returned.
    return DataFailure(shownAs_, empty ? DataFaultKind::Empty : DataFaultKind::Broken, code);
  } catch (const std::bad_alloc&) {
    return code;
  }
}

HRESULT IRFile::ComputeMd5(u8 digest[16]) {
  if (!digest) return Refuse(LW_HERE, hr::InvalidArg);
  // For a window, 0 is the window's start, not the file's. The earlier position is not restored
  // afterwards.
  HRESULT h = Seek(0, plat::kSeekBegin);
  if (Failed(h)) return Report(LW_HERE, h);
  u32 n = 0;
  // The 32-bit size limits this to 0x7FFFFFFF bytes; a longer file fails before any byte is read.
  h = GetSize32(&n);
  if (Failed(h)) return Report(LW_HERE, h);
  CMD5 md5;
  md5.Init();
  u8 piece[kMd5Piece];
  while (n > 0) {
    // A size of 2500 is read as 1024, 1024 and 452. With size 0 the loop is skipped and the digest
    // is that of empty input.
    u32 take = std::min(n, kMd5Piece);
    h = ReadMd5(piece, take, &md5);
    if (Failed(h)) return Report(LW_HERE, h);
    n -= take;
  }
  if (!md5.Final(digest)) return Report(LW_HERE, hr::Fail);
  return hr::Ok;
}

// ---- CRWFile ----

CRWFile::CRWFile(plat::FileHandle file) {
  HRESULT h = AttachHandle(file);
  // A constructor can't return the failure, so it is logged; the caller can tell from GetHandle
  // being kInvalidFile.
  if (Failed(h)) LogHResultError(LW_HERE, h);
}

CRWFile::~CRWFile() { Close(); }

HRESULT CRWFile::Open(const char16_t* path, bool read, bool write, bool truncate) {
  // The previous file is given up even if the new open fails. Closing first also keeps this
  // object's own unshared handle from blocking a reopening of the same path.
  Close();
  HRESULT h = OpenFileHandle(&handle_, path, read, write, truncate);
  if (Failed(h)) {
    handle_ = plat::kInvalidFile;
    return Report(LW_HERE, h);
  }
  return hr::Ok;
}

HRESULT CRWFile::OpenEx(const char16_t* path, u32 access, u32 share, plat::FileDisposition disposition) {
  Close();
  if (!path) return Refuse(LW_HERE, hr::InvalidArg);
  HRESULT h = OpenWithRetry(&handle_, path, access, share, disposition, true);
  if (Failed(h)) handle_ = plat::kInvalidFile;
  // Not reported again, because OpenWithRetry was told to log each attempt's code itself.
  return h;
}

HRESULT CRWFile::OpenWithin(const char16_t* root, const char16_t* path) {
  Close();
  if (!root || !path) return Refuse(LW_HERE, hr::InvalidArg);
  HRESULT h = OpenWithRetry(&handle_, path, plat::kAccessRead, plat::kShareRead, plat::FileDisposition::OpenExisting,
                            false, root);
  if (Failed(h)) {
    // Keeps the rule that a closed object holds kInvalidFile, on which Close and the checks in the
    // other methods rely.
    handle_ = plat::kInvalidFile;
    return Report(LW_HERE, h);
  }
  return hr::Ok;
}

HRESULT CRWFile::AttachHandle(plat::FileHandle file) {
  Close();
  if (file == plat::kInvalidFile) return Refuse(LW_HERE, hr::InvalidArg);
  if (!plat::DuplicateFile(file, &handle_)) {
    handle_ = plat::kInvalidFile;
    return LastErrorFailure(LW_HERE);
  }
  return hr::Ok;
}

void CRWFile::Close() {
  if (handle_ != plat::kInvalidFile) plat::CloseFile(handle_);
  // Resetting the handle makes a second Close, such as the one in the destructor, do nothing.
  handle_ = plat::kInvalidFile;
}

HRESULT CRWFile::GetSize(FileOffset64* out) {
  if (!out) return Refuse(LW_HERE, hr::InvalidArg);
  if (handle_ == plat::kInvalidFile) return Refuse(LW_HERE, hr::Handle);
  HRESULT h = GetFileSize64(handle_, out);
  if (Failed(h)) return Report(LW_HERE, h);
  return hr::Ok;
}

HRESULT CRWFile::GetSize64(u64* out) {
  return Get64(*this, &IRFile::GetSize, out);
}

HRESULT CRWFile::GetSize32(u32* out) {
  return Get32(*this, &IRFile::GetSize, out);
}

HRESULT CRWFile::GetPosition(FileOffset64* out) {
  if (!out) return Refuse(LW_HERE, hr::InvalidArg);
  if (handle_ == plat::kInvalidFile) return Refuse(LW_HERE, hr::Handle);
  HRESULT h = GetFilePosition64(handle_, out);
  if (Failed(h)) return Report(LW_HERE, h);
  return hr::Ok;
}

HRESULT CRWFile::GetPosition64(u64* out) {
  return Get64(*this, &IRFile::GetPosition, out);
}

HRESULT CRWFile::GetPosition32(u32* out) {
  return Get32(*this, &IRFile::GetPosition, out);
}

HRESULT CRWFile::SeekTo(const i64* offset, u32 method) {
  if (!offset) return Refuse(LW_HERE, hr::InvalidArg);
  if (handle_ == plat::kInvalidFile) return Refuse(LW_HERE, hr::Handle);
  // The signed offset survives the trip through the unsigned halves: -4 becomes FFFFFFFF and
  // FFFFFFFC, and Signed turns these back into -4. Unlike in a window, the range is left to the
  // platform to judge.
  FileOffset64 pos = FileOffset64::Of(static_cast<u64>(*offset));
  HRESULT h = SetFilePosition64(handle_, &pos, method);
  if (Failed(h)) return Report(LW_HERE, h);
  return hr::Ok;
}

HRESULT CRWFile::Seek(i64 offset, u32 method) {
  return SeekByValue(*this, offset, method);
}

HRESULT CRWFile::Read(void* buffer, u32 n) {
  if (!buffer) return Refuse(LW_HERE, hr::InvalidArg);
  if (handle_ == plat::kInvalidFile) return Refuse(LW_HERE, hr::Handle);
  u32 got = 0;
  if (!plat::ReadFile(handle_, buffer, n, &got)) return LastErrorFailure(LW_HERE);
  // A short read is a failure even though bytes came in: with 10 bytes left and n = 16, the buffer
  // holds 10 new bytes and the answer is HandleEof.
  if (got < n) return Refuse(LW_HERE, hr::HandleEof);
  return hr::Ok;
}

HRESULT CRWFile::ReadCrc16(void* buffer, u32 n, u16* crc) {
  return ReadWithCrc16(*this, buffer, n, crc);
}

HRESULT CRWFile::ReadMd5(void* buffer, u32 n, CMD5* md5) {
  return ReadWithMd5(*this, buffer, n, md5);
}

HRESULT CRWFile::Write(const void* data, u32 n) {
  if (!data) return Refuse(LW_HERE, hr::InvalidArg);
  if (handle_ == plat::kInvalidFile) return Refuse(LW_HERE, hr::Handle);
  u32 written = 0;
  if (!plat::WriteFile(handle_, data, n, &written)) return LastErrorFailure(LW_HERE);
  // Part of the data may already be in the file when this is answered.
  if (written < n) return Refuse(LW_HERE, hr::Fail);
  return hr::Ok;
}

HRESULT CRWFile::WriteCrc16(const void* data, u32 n, u16* crc) {
  if (!data || !crc) return Refuse(LW_HERE, hr::InvalidArg);
  if (handle_ == plat::kInvalidFile) return Refuse(LW_HERE, hr::Handle);
  HRESULT h = Write(data, n);
  if (Failed(h)) return Report(LW_HERE, h);
  // The checksum takes in the data only after a complete write, so it never covers bytes that were
  // refused.
  Crc16(data, n, crc);
  return hr::Ok;
}

HRESULT CRWFile::WriteMd5(const void* data, u32 n, CMD5* md5) {
  if (!data || !md5) return Refuse(LW_HERE, hr::InvalidArg);
  if (handle_ == plat::kInvalidFile) return Refuse(LW_HERE, hr::Handle);
  HRESULT h = Write(data, n);
  if (Failed(h)) return Report(LW_HERE, h);
  // A failure here comes after the data has been written, so the file already holds it.
  if (!md5->Update(data, n)) return Refuse(LW_HERE, hr::Fail);
  return hr::Ok;
}

// ---- CPartialFile ----

CPartialFile::~CPartialFile() { Close(); }

HRESULT CPartialFile::Open(plat::FileHandle file, u32 n) {
  // Checked ahead of Close, so an invalid handle leaves the current window open; the failures
  // further down leave the object closed.
  if (file == plat::kInvalidFile) return Refuse(LW_HERE, hr::InvalidArg);
  Close();
  FileOffset64 size, pos;
  HRESULT h = GetFileSize64(file, &size);
  if (Failed(h)) return Report(LW_HERE, h);
  // The window starts where the handle stands now. In a file of 100 bytes at position 40, n = 60
  // just fits and n = 61 is refused.
  h = GetFilePosition64(file, &pos);
  if (Failed(h)) return Report(LW_HERE, h);
  // A position past the end leaves nothing for the window.
  if (pos.Value() > size.Value() || size.Value() - pos.Value() < n) return Refuse(LW_HERE, hr::InvalidArg);
  if (!plat::DuplicateFile(file, &handle_)) {
    handle_ = plat::kInvalidFile;
    return LastErrorFailure(LW_HERE);
  }
  // Set only once the duplicate exists. No seek is needed, since the duplicate shares a position
  // that is already at the window's start.
  offset_ = pos.Value();
  size_ = n;
  return hr::Ok;
}

void CPartialFile::Close() {
  if (handle_ != plat::kInvalidFile) plat::CloseFile(handle_);
  handle_ = plat::kInvalidFile;
  offset_ = 0;
  size_ = 0;
}

HRESULT CPartialFile::GetSize(FileOffset64* out) {
  if (!out) return Refuse(LW_HERE, hr::InvalidArg);
  if (handle_ == plat::kInvalidFile) return Refuse(LW_HERE, hr::Handle);
  *out = {size_, 0};
  return hr::Ok;
}

HRESULT CPartialFile::GetSize64(u64* out) {
  if (!out) return Refuse(LW_HERE, hr::InvalidArg);
  // The size is fixed when the window is made, so it is answered without asking the file.
  if (handle_ == plat::kInvalidFile) return Refuse(LW_HERE, hr::Handle);
  *out = size_;
  return hr::Ok;
}

HRESULT CPartialFile::GetSize32(u32* out) {
  if (!out) return Refuse(LW_HERE, hr::InvalidArg);
  if (handle_ == plat::kInvalidFile) return Refuse(LW_HERE, hr::Handle);
  // A window may be as long as a u32 allows, which is more than this call may answer.
  if (size_ > kMaxSize32) return Refuse(LW_HERE, hr::OutOfMemory);
  *out = size_;
  return hr::Ok;
}

HRESULT CPartialFile::GetPosition(FileOffset64* out) {
  if (!out) return Refuse(LW_HERE, hr::InvalidArg);
  if (handle_ == plat::kInvalidFile) return Refuse(LW_HERE, hr::Handle);
  // The position is the absolute one less the window's start. For a window of 60 bytes at 40,
  // absolute 70 gives 30 and 100 gives 60, the end, which is allowed; 39 and 101 are refused.
  FileOffset64 abs;
  HRESULT h = GetFilePosition64(handle_, &abs);
  if (Failed(h)) return Report(LW_HERE, h);
  // The shared position may have been moved outside the window by the
  // handle the window was made from.
  if (abs.Value() < offset_) return Refuse(LW_HERE, hr::NegativeSeek);
  if (abs.Value() > offset_ + size_) return Refuse(LW_HERE, hr::HandleEof);
  *out = FileOffset64::Of(abs.Value() - offset_);
  return hr::Ok;
}

HRESULT CPartialFile::GetPosition64(u64* out) {
  return Get64(*this, &IRFile::GetPosition, out);
}

HRESULT CPartialFile::GetPosition32(u32* out) {
  return Get32(*this, &IRFile::GetPosition, out);
}

HRESULT CPartialFile::SeekTo(const i64* offset, u32 method) {
  if (!offset) return Refuse(LW_HERE, hr::InvalidArg);
  if (handle_ == plat::kInvalidFile) return Refuse(LW_HERE, hr::Handle);
  // From here on everything is in absolute file positions; only the caller's offset is relative.
  const i64 start = static_cast<i64>(offset_);
  const i64 end = start + size_;
  i64 base = 0;
  switch (method) {
    case plat::kSeekBegin: base = start; break;
    case plat::kSeekEnd: base = end; break;
    case plat::kSeekCurrent: {
      FileOffset64 abs;
      HRESULT h = GetFilePosition64(handle_, &abs);
      if (Failed(h)) return Report(LW_HERE, h);
      // This may lie outside the window if the source handle was moved. The checks below still
      // hold, as they judge the target and not the base.
      base = abs.Signed();
      break;
    }
    default: return Refuse(LW_HERE, hr::InvalidArg);
  }
  // Compared as distances so that no offset can overflow the sum.
  const i64 d = *offset;
  // With start 40 and end 100, seeking from the end has base 100: -60 reaches the start and 0 the
  // end, while -61 and 1 are refused.
  if (d < start - base) return Refuse(LW_HERE, hr::NegativeSeek);
  if (d > end - base) return Refuse(LW_HERE, hr::HandleEof);
  FileOffset64 target = FileOffset64::Of(static_cast<u64>(base + d));
  // The target is already absolute, so it is set from the file's beginning whatever `method` was.
  HRESULT h = SetFilePosition64(handle_, &target, plat::kSeekBegin);
  if (Failed(h)) return Report(LW_HERE, h);
  return hr::Ok;
}

HRESULT CPartialFile::Seek(i64 offset, u32 method) {
  return SeekByValue(*this, offset, method);
}

HRESULT CPartialFile::Read(void* buffer, u32 n) {
  if (!buffer) return Refuse(LW_HERE, hr::InvalidArg);
  if (handle_ == plat::kInvalidFile) return Refuse(LW_HERE, hr::Handle);
  FileOffset64 r;
  // Asked anew for each read, because the source handle may have moved the shared position; a
  // position outside the window fails here.
  HRESULT h = GetPosition(&r);
  if (Failed(h)) return Report(LW_HERE, h);
  // At position 50 of a 60-byte window, 10 bytes fit and 11 do not. The sum is made in 64 bits, so
  // a large n can't wrap round and pass.
  if (r.Value() + n > size_) return Refuse(LW_HERE, hr::HandleEof);
  u32 got = 0;
  if (!plat::ReadFile(handle_, buffer, n, &got)) return LastErrorFailure(LW_HERE);
  // The window was checked against the file when it was made; a file cut
  // short since then reads short.
  if (got < n) return Refuse(LW_HERE, hr::Fail);
  return hr::Ok;
}

HRESULT CPartialFile::ReadCrc16(void* buffer, u32 n, u16* crc) {
  // The shared function calls this class's Read, so the window's bounds apply here too.
  return ReadWithCrc16(*this, buffer, n, crc);
}

HRESULT CPartialFile::ReadMd5(void* buffer, u32 n, CMD5* md5) {
  return ReadWithMd5(*this, buffer, n, md5);
}
