/*
 * Counts code page 932 characters, copies length-prefixed records while XORing their bytes with a
 * fixed key, and turns a text length into a wait. The functions are independent and keep no state.
 */
#include "Common/TextControl/TextUtility.h"

#include <cstring>

#include "Common/SaveControl/SystemInf.h"
#include "Lib/app/FormatKeys.h"
#include "Lib/app/Trace.h"
#include "platform/base/Text.h"

namespace {

constexpr HRESULT kHrNoRoom = static_cast<HRESULT>(0x8007000Du);

}  // namespace

u32 CountMultiByteChars(const char* bytes, i32 length) {
  if (!bytes || length < 0) return 0;
  u32 n = 0;
  for (i32 i = 0; i < length && bytes[i];) {
    // A lead byte takes its follower along only if that byte is in range and not 0, so a lone lead
    // byte counts as one character and the terminator is not skipped.
    const bool pair = plat::IsCp932LeadByte(static_cast<u8>(bytes[i])) && i + 1 < length && bytes[i + 1];
    i += pair ? 2 : 1;
    ++n;
  }
  return n;
}

HRESULT CopyScrambledRecords(u8* dest, u32 size, const u8* source, u32 count, bool terminate) {
  if (!dest || !source) return TraceLogHr(hr::InvalidArg, LW_HERE, kTraceError, u"error");
  u32 left = size;
  for (u32 i = 0; i < count; ++i) {
    u32 n = 0;
    std::memcpy(&n, source, 4);
    // Summed in 64 bits: a length near 0xFFFFFFFF would wrap in 32 and pass the check below.
    const u64 need = 4ull + n + (terminate ? 1 : 0);
    if (left < need) return TraceLogHr(kHrNoRoom, LW_HERE, kTraceError, u"error");
    const u32 stored = n + (terminate ? 1 : 0);
    std::memcpy(dest, &stored, 4);
    for (u32 k = 0; k < n; ++k) dest[4 + k] = source[4 + k] ^ fmtkey::kScrambledRecord;
    if (terminate) dest[4 + n] = 0;
    dest += need;
    left -= static_cast<u32>(need);
    source += 4 + n;
  }
  return hr::Ok;
}

i32 ScaleBySettingsRate(i32 n) { return n * g_SystemInf.GetAutoWaitPerChar() + g_SystemInf.GetAutoWaitBase(); }

i32 GetIndexedValue(u32 index, const i32* table) {
  if (index == 0 || !table) return 0;
  return table[index - 1];
}
