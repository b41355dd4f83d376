/*
 * Walks fixed-size command records and reads their parameters from a pool, both in memory that the
 * caller lends through Bind. Next takes the opcode under the cursor and steps on; SetPoolCursor
 * takes a record's pool offset, and each successful pool read moves the pool cursor past what it
 * used. The pool cursor never passes the pool's end, so the end checks can subtract it without
 * wrapping. ReadCdSection keeps no state here: a loader calls it section by section, before Bind,
 * to check the sections and find where each one starts.
 */
#include "Common/ScenarioControl/cdreader/CdCommandArea.h"

#include <cstring>
#include <string>

#include "Lib/app/CRC.h"
#include "Lib/app/FormatKeys.h"
#include "Lib/app/Trace.h"
#include "platform/base/Text.h"

// Only the pointers are kept, so the buffer must outlive the binding. The command size must be a
// multiple of kCdRecordSize, because At checks where a record starts and not where it ends.
void CdCommandArea::Bind(const u8* commands, u32 commandSize, const u8* pool, u32 poolSize) {
  commands_ = commands;
  commandSize_ = commandSize;
  pool_ = pool;
  poolSize_ = poolSize;
  cursor_ = poolCursor_ = 0;
  opcode_ = 0;
}

void CdCommandArea::Unbind() { Bind(nullptr, 0, nullptr, 0); }

CdRecord CdCommandArea::At(u32 offset) const {
  CdRecord r;
  // A bad offset gives the default record, opcode 0 with no parameters.
  if (offset % kCdRecordSize != 0 || offset >= commandSize_) return r;
  const u8* p = commands_ + offset;
  r.opcode = CdGetU16(p);
  r.aux = CdGetU16(p + 2);
  r.poolOffset = CdGetU32(p + 4);
  return r;
}

bool CdCommandArea::Next() {
  if (commandSize_ == 0) {
    opcode_ = 0;
    return true;
  }
  opcode_ = At(cursor_).opcode;
  cursor_ += kCdRecordSize;
  // The last record's opcode is dropped: with 16 bytes of commands the first call gives record 0's
  // opcode and false, the second gives opcode 0 and true with the cursor back at 0.
  if (cursor_ >= commandSize_) {
    cursor_ = 0;
    opcode_ = 0;
    return true;
  }
  return false;
}

int CdCommandArea::CountSame(u16 opcode) const {
  int n = 0;
  for (u32 at = cursor_; at < commandSize_ && At(at).opcode == opcode; at += kCdRecordSize) ++n;
  return n;
}

bool CdCommandArea::SetCursor(u32 offset) {
  if (offset % kCdRecordSize != 0 || offset >= commandSize_) {
    TraceLog(LW_HERE, kTraceError, u"error : command offset 0x%08x outside the command area", offset);
    return false;
  }
  cursor_ = offset;
  return true;
}

bool CdCommandArea::SetPoolCursor(u32 offset) {
  // An offset equal to the pool size is allowed; from there only reads of zero length succeed.
  if (offset > poolSize_) {
    TraceLog(LW_HERE, kTraceError, u"error : pool offset 0x%08x outside the pool", offset);
    return false;
  }
  poolCursor_ = offset;
  return true;
}

bool CdCommandArea::ReadPoolU32(u32* out) {
  if (poolSize_ - poolCursor_ < 4) {
    TraceLog(LW_HERE, kTraceError, u"error : pool ends inside a value");
    return false;
  }
  *out = CdGetU32(pool_ + poolCursor_);
  poolCursor_ += 4;
  return true;
}

HRESULT CdCommandArea::ReadBytes(char* out, int n) {
  if (out == nullptr || n < 0) return TraceLogHr(hr::InvalidArg, LW_HERE, kTraceError, u"error");
  if (static_cast<u32>(n) > poolSize_ - poolCursor_)
    return TraceLogHr(kHrBrokenData, LW_HERE, kTraceError, u"error : pool ends inside %d bytes", n);
  if (n > 0) std::memcpy(out, pool_ + poolCursor_, static_cast<size_t>(n));
  out[n] = 0;
  poolCursor_ += static_cast<u32>(n);
  return hr::Ok;
}

HRESULT CdCommandArea::ReadWideText(char16_t* out, int n) {
  if (out == nullptr || n < 0) return TraceLogHr(hr::InvalidArg, LW_HERE, kTraceError, u"error");
  // Doubled in 64 bits, so a large n cannot wrap and pass the check.
  if (static_cast<u64>(n) * 2 > poolSize_ - poolCursor_)
    return TraceLogHr(kHrBrokenData, LW_HERE, kTraceError, u"error : pool ends inside %d units", n);
  for (int i = 0; i < n; ++i) out[i] = CdGetU16(pool_ + poolCursor_ + 2 * i);
  out[n] = 0;
  poolCursor_ += static_cast<u32>(n) * 2;
  return hr::Ok;
}

HRESULT CdCommandArea::ReadScrambledText(char16_t* out, int* capacity, u8 key) {
  if (capacity == nullptr) return TraceLogHr(hr::InvalidArg, LW_HERE, kTraceError, u"error");
  u32 stored = 0;
  if (!ReadPoolU32(&stored)) return kHrBrokenData;
  const i32 length = static_cast<i32>(stored ^ fmtkey::kCdPoolLength);
  // Nothing is written to `out` here, not even a terminator, so the caller must look at *capacity
  // before using the text.
  if (length <= 0) {
    *capacity = 0;
    return hr::Ok;
  }
  if (static_cast<u32>(length) > poolSize_ - poolCursor_)
    return TraceLogHr(kHrBrokenData, LW_HERE, kTraceError, u"error : text of %d bytes passes the pool's end", length);
  std::string bytes(reinterpret_cast<const char*>(pool_ + poolCursor_), static_cast<size_t>(length));
  // The cursor passes the text before the capacity is checked. A caller that retries with a larger
  // buffer must first set the pool cursor back to the length field.
  poolCursor_ += static_cast<u32>(length);
  for (char& c : bytes) c = static_cast<char>(static_cast<u8>(c) ^ key);
  const std::u16string text = plat::Cp932ToUtf16(bytes);
  const int needed = static_cast<int>(text.size()) + 1;
  if (out == nullptr || needed > *capacity) {
    *capacity = needed;
    return TraceLogHr(hr::InvalidArg, LW_HERE, kTraceError, u"error : text needs %d units", needed);
  }
  std::memcpy(out, text.data(), text.size() * sizeof(char16_t));
  out[text.size()] = 0;
  *capacity = needed;
  return hr::Ok;
}

HRESULT ReadCdSection(const u8* data, u32 size, u32* at, u32 n, bool checked) {
  if (n == 0) return hr::Ok;
  const u64 need = static_cast<u64>(n) + (checked ? 2 : 0);
  // Needs *at <= size on entry. A failure leaves *at where it was, while success moves it over the
  // trailer too: a checked section of 12 bytes advances it by 14.
  if (need > size - *at) return TraceLogHr(hr::HandleEof, LW_HERE, kTraceError, u"error : section passes the end");
  if (checked) {
    const u16 crc = Crc16(data + *at, static_cast<u32>(need), nullptr);
#ifndef LW_FUZZING_NO_CHECKSUMS
    if (crc != 0) return TraceLogHr(kHrBrokenData, LW_HERE, kTraceError, u"error : section CRC");
#else
    (void)crc;
#endif
  }
  *at += static_cast<u32>(need);
  return hr::Ok;
}
