#pragma once
// Asking for the rows of a narrow rectangle ahead of a loop over them: rows
// of a small rectangle lie a pitch apart in a large picture, a pattern the
// processor's prefetcher does not foresee, so each row's copy or blend
// waited on its first line. Prefetches do not fault: addresses past the
// last row are harmless.
#include <cstddef>
#include <cstring>

#include "platform/base/Types.h"

namespace plat {

// How far ahead, in rows of `rowBytes` bytes: about 2 KB, one to eight rows
// (without a division: a small quad's whole draw costs a few of them).
inline std::ptrdiff_t RowsAhead(size_t rowBytes) {
  return rowBytes <= 256 ? 8 : rowBytes <= 512 ? 4 : rowBytes <= 1024 ? 2 : 1;
}

// The lines of a row of up to 256 bytes (longer rows stream by themselves
// once begun: only their first line is asked for).
inline void PrefetchRow(const void* row, size_t rowBytes, bool forWrite) {
  const u8* p = static_cast<const u8*>(row);
  const size_t reach = rowBytes > 256 ? 1 : rowBytes;
  for (size_t at = 0; at < reach; at += 64) {
    if (forWrite) __builtin_prefetch(p + at, 1);
    else __builtin_prefetch(p + at, 0);
  }
  if (reach > 1) {
    if (forWrite) __builtin_prefetch(p + reach - 1, 1);
    else __builtin_prefetch(p + reach - 1, 0);
  }
}

// Copies `rows` rows of `rowBytes` bytes, asking for the rows ahead of each
// on both sides.
inline void CopyRowsAhead(u8* dst, std::ptrdiff_t dstPitch, const u8* src, std::ptrdiff_t srcPitch, size_t rowBytes,
                          std::ptrdiff_t rows) {
  const std::ptrdiff_t ahead = RowsAhead(rowBytes);
  for (std::ptrdiff_t y = 1; y < ahead && y < rows; ++y) {
    PrefetchRow(src + y * srcPitch, rowBytes, false);
    PrefetchRow(dst + y * dstPitch, rowBytes, true);
  }
  for (std::ptrdiff_t y = 0; y < rows; ++y, dst += dstPitch, src += srcPitch) {
    if (y + ahead < rows) {
      PrefetchRow(src + ahead * srcPitch, rowBytes, false);
      PrefetchRow(dst + ahead * dstPitch, rowBytes, true);
    }
    std::memcpy(dst, src, rowBytes);
  }
}

}  // namespace plat
