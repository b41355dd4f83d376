#pragma once
// Rewrites the CRC-16 trailers of a fuzz input, so that the checks behind
// them are reached: the fuzzer's mutations would almost never keep a
// checksum right by chance. Each target decides from its first input byte
// whether to patch, so the checksum checks themselves are fuzzed as well.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Lib/app/CRC.h"
#include "platform/base/Types.h"

namespace fuzzcrc {

// Writes the CRC of `n` bytes from `start` into the two bytes after them (big-endian).
inline void FixTrailer(std::vector<u8>& b, size_t start, size_t n) {
  if (start > b.size() || n > b.size() - start || b.size() - start - n < 2) return;
  const u16 crc = Crc16(b.data() + start, static_cast<u32>(n), nullptr);
  b[start + n] = static_cast<u8>(crc >> 8);
  b[start + n + 1] = static_cast<u8>(crc);
}

// The same when the CRC was run over other bytes than the stored ones.
inline void PutTrailer(std::vector<u8>& b, size_t at, u16 crc) {
  if (at > b.size() || b.size() - at < 2) return;
  b[at] = static_cast<u8>(crc >> 8);
  b[at + 1] = static_cast<u8>(crc);
}

inline u32 GetU32(const std::vector<u8>& b, size_t at) {
  if (at > b.size() || b.size() - at < 4) return 0;
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<u32>(b[at + 3]) << 24;
}

// The input without its first byte, and whether that byte asks for patching.
inline bool SplitInput(const uint8_t* data, size_t size, std::vector<u8>* rest) {
  if (size == 0) return false;
  rest->assign(data + 1, data + size);
  return (data[0] & 1) != 0;
}

}  // namespace fuzzcrc
