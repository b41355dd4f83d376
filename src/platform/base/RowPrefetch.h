#pragma once
// Asking for the rows of a narrow rectangle ahead of a loop over them: rows
// of a small rectangle lie a pitch apart in a large picture, a pattern the
// processor's prefetcher does not foresee, so each row's copy or blend
// waited on its first line. Prefetches do not fault: addresses past the
// last row are harmless.
#include <cstddef>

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

}  // namespace plat
