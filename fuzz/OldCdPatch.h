#pragma once
// Trailer patching of the older CRC-checked data file: header, jump table,
// commands and pool, each with its own trailer (none for an empty section).
#include "ChecksumPatch.h"

namespace fuzzcrc {

inline void PatchCd1(std::vector<u8>& b) {
  FixTrailer(b, 0, 12);
  size_t at = 14;
  for (int s = 0; s < 3; ++s) {
    const u32 n = GetU32(b, 4 * s);
    if (n == 0) continue;
    FixTrailer(b, at, n);
    at += static_cast<size_t>(n) + 2;
    if (at > b.size()) return;
  }
}

}  // namespace fuzzcrc
