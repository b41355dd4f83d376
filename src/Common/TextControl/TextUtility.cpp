#include "Common/TextControl/TextUtility.h"

#include <algorithm>
#include <cstring>

#include "Common/SaveControl/GlobalSave.h"
#include "Common/SaveControl/SystemInf.h"
#include "Lib/app/FormatKeys.h"
#include "Lib/app/Trace.h"
#include "platform/base/Text.h"

namespace {

constexpr HRESULT kHrNoRoom = static_cast<HRESULT>(0x8007000Du);

u32 Length16(const char16_t* s) {
  u32 n = 0;
  while (s[n]) ++n;
  return n;
}

// The first occurrence of `pattern` in [from, end), or end.
const char16_t* Find(const char16_t* from, const char16_t* end, const char16_t* pattern, u32 n) {
  if (n == 0) return end;
  const char16_t* at = std::search(from, end, pattern, pattern + n);
  return at;
}

}  // namespace

void ReplacePatterns(char16_t* dest, u32 size, const char16_t* source, const ReplacePair* pairs, u32 count) {
  if (!dest || size < 2) return;
  if (!source) {
    dest[0] = 0;
    return;
  }
  const u32 room = size - 1;
  u32 out = 0;
  const char16_t* p = source;
  const char16_t* end = source + Length16(source);
  auto put = [&](const char16_t* s, u32 n) {
    const u32 take = std::min(n, room - out);
    std::memcpy(dest + out, s, take * sizeof(char16_t));
    out += take;
    return take == n;
  };
  for (;;) {
    const char16_t* best = end;
    u32 which = 0, bestLength = 0;
    for (u32 i = 0; pairs && i < count; ++i) {
      if (!pairs[i].pattern) continue;
      const u32 n = Length16(pairs[i].pattern);
      const char16_t* at = Find(p, end, pairs[i].pattern, n);
      if (at < best) {
        best = at;
        which = i;
        bestLength = n;
      }
    }
    if (best == end) break;
    put(p, static_cast<u32>(best - p));
    const char16_t* r = pairs[which].replacement ? pairs[which].replacement : u"";
    if (!put(r, Length16(r))) {
      dest[out] = 0;
      return;
    }
    p = best + bestLength;
  }
  put(p, static_cast<u32>(end - p));
  dest[out] = 0;
}

void ReplaceText(char16_t* dest, u32 size, const char16_t* source, const char16_t* pattern,
                 const char16_t* replacement) {
  const ReplacePair pair{pattern, replacement};
  ReplacePatterns(dest, size, source, &pair, 1);
}

void ReplaceNamePlaceholders(char16_t* dest, const char16_t* source, i32 length) {
  if (!dest || !source || length < 0) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return;
  }
  char16_t copy[kNamePlaceholderChars + 1] = {};
  u32 n = 0;
  while (n < static_cast<u32>(length) && n < kNamePlaceholderChars && source[n]) {
    copy[n] = source[n];
    ++n;
  }
  if (n == 0) {
    dest[0] = 0;
    return;
  }
  char16_t name1[64] = {}, name2[64] = {};
  GetGlobalName1(name1);
  GetGlobalName2(name2);
  const ReplacePair pairs[2] = {{u"●●●", name1}, {u"■■■", name2}};
  ReplacePatterns(dest, kNamePlaceholderChars + 1, copy, pairs, 2);
}

u32 CountMultiByteChars(const char* bytes, i32 length) {
  if (!bytes || length < 0) return 0;
  u32 n = 0;
  for (i32 i = 0; i < length && bytes[i];) {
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
