/*
 * Loads a sectioned file into one owned buffer and hands it to the command area for reading. Load
 * fetches the bytes and passes them to LoadFromMemory, which checks everything against the
 * caller's copy and only then fills the members. The buffer holds commands and pool back to back
 * without their CRC trailers; the jump table is decoded into its own vector.
 */
#include "Common/ScenarioControl/cdreader/CdReader1CRC.h"

#include <new>

#include "Lib/app/CRC.h"
#include "Lib/app/Trace.h"
#include "platform/base/LastError.h"

namespace {

// Reads exactly `size` bytes from the handle into `out`.
HRESULT ReadWhole(plat::FileHandle file, u32 size, std::vector<u8>* out) {
  try {
    out->resize(size);
  } catch (const std::bad_alloc&) {
    return TraceLogHr(hr::OutOfMemory, LW_HERE, kTraceError, u"error");
  }
  u32 done = 0;
  if (size != 0 && (!plat::ReadFile(file, out->data(), size, &done) || done != size)) {
    // A short read may leave no system error behind; it is then reported as the end of the file.
    HRESULT h = plat::HResultFromLastError();
    return TraceLogHr(Failed(h) ? h : hr::HandleEof, LW_HERE, kTraceError, u"error");
  }
  return hr::Ok;
}

}  // namespace

void CCdReader1CRC::Reset() {
  buffer_.clear();
  buffer_.shrink_to_fit();
  jumps_.clear();
  // The area points into buffer_, so it must be unbound whenever the buffer is emptied.
  area_.Unbind();
}

HRESULT CCdReader1CRC::LoadOther(u32) {
  Reset();
  return hr::NotImpl;
}

HRESULT CCdReader1CRC::Load(plat::FileHandle file, u32 size) {
  Reset();
  std::vector<u8> bytes;
  HRESULT h = ReadWhole(file, size, &bytes);
  if (Failed(h)) return h;
  return LoadFromMemory(bytes.data(), size);
}

HRESULT CCdReader1CRC::LoadFromMemory(const u8* data, u32 size) {
  Reset();
  u32 at = 0;
  // This also proves that the header's 12 bytes are present before its fields are read.
  HRESULT h = ReadCdSection(data, size, &at, kCd1HeaderSize, true);
  if (Failed(h)) return TraceLogHr(h, LW_HERE, kTraceError, u"error");
  const u32 s1 = CdGetU32(data), s2 = CdGetU32(data + 4), s3 = CdGetU32(data + 8);
  // The sizes must fit in the file (summed in 64 bits) and describe whole
  // offsets and whole records.
  const u64 need = static_cast<u64>(at) + s1 + s2 + s3 + (s1 ? 2 : 0) + (s2 ? 2 : 0) + (s3 ? 2 : 0);
  // For sizes 8, 16 and 5 the sum is 14 + 29 + 6 = 49, with the sections starting at 14, 24 and
  // 42.
  if (need > size) return TraceLogHr(hr::HandleEof, LW_HERE, kTraceError, u"error : sections pass the end of the file");
  if (s1 % 4 != 0 || s2 % kCdRecordSize != 0)
    return TraceLogHr(kHrBrokenData, LW_HERE, kTraceError, u"error : section sizes %u, %u", s1, s2);
  const u32 jumpAt = at;
  if (Failed(h = ReadCdSection(data, size, &at, s1, true))) return TraceLogHr(h, LW_HERE, kTraceError, u"error");
  const u32 commandAt = at;
  if (Failed(h = ReadCdSection(data, size, &at, s2, true))) return TraceLogHr(h, LW_HERE, kTraceError, u"error");
  const u32 poolAt = at;
  if (Failed(h = ReadCdSection(data, size, &at, s3, true))) return TraceLogHr(h, LW_HERE, kTraceError, u"error");
  std::vector<u32> jumps(s1 / 4);
  for (u32 i = 0; i < jumps.size(); ++i) {
    jumps[i] = CdGetU32(data + jumpAt + 4 * i);
    // With an empty command area no offset can pass, so such a file must have no jumps.
    if (jumps[i] % kCdRecordSize != 0 || jumps[i] >= s2)
      return TraceLogHr(kHrBrokenData, LW_HERE, kTraceError, u"error : jump %u to 0x%08x outside the commands", i, jumps[i]);
  }
  try {
    buffer_.assign(data + commandAt, data + commandAt + s2);
    buffer_.insert(buffer_.end(), data + poolAt, data + poolAt + s3);
    // IsLoaded tests for an empty buffer. The extra byte belongs to neither section, since Bind
    // gets the sizes s2 and s3.
    if (buffer_.empty()) buffer_.push_back(0);  // a loaded file is never an empty buffer
  } catch (const std::bad_alloc&) {
    Reset();
    return TraceLogHr(hr::OutOfMemory, LW_HERE, kTraceError, u"error");
  }
  jumps_ = std::move(jumps);
  // Bind comes after the last insert, as growing the buffer could move it and leave the pointers
  // dangling.
  area_.Bind(buffer_.data(), s2, buffer_.data() + s2, s3);
  return hr::Ok;
}
