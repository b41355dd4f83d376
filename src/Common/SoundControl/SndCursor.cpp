/*
 * Moves bytes between memory and a bounded cursor, checking the remaining count before it copies,
 * feeds the CRC or advances. The u32 and CRC helpers build on SndPut and SndGet, so they too move
 * a whole field or nothing.
 */
#include "Common/SoundControl/SndCursor.h"

#include <cstring>

#include "Lib/app/CRC.h"

namespace AdvSound {

bool SndPut(SndWriteCursor& c, const void* data, u32 n, u16* crc) {
  if (c.remaining < n) return false;
  if (n) std::memcpy(c.pos, data, n);
  if (crc) Crc16(data, n, crc);
  c.pos += n;
  c.remaining -= n;
  return true;
}

bool SndPutU32(SndWriteCursor& c, u32 v, u16* crc) {
  // Low byte first whatever the host's order: 0x01020304 becomes 04 03 02 01.
  const u8 b[4] = {static_cast<u8>(v), static_cast<u8>(v >> 8), static_cast<u8>(v >> 16),
                   static_cast<u8>(v >> 24)};
  return SndPut(c, b, 4, crc);
}

bool SndPutCrc(SndWriteCursor& c, u16 crc) {
  const u8 b[2] = {static_cast<u8>(crc >> 8), static_cast<u8>(crc)};
  return SndPut(c, b, 2, nullptr);
}

bool SndGet(SndReadCursor& c, void* out, u32 n, u16* crc) {
  if (c.remaining < n) return false;
  if (n) std::memcpy(out, c.pos, n);
  if (crc) Crc16(c.pos, n, crc);
  c.pos += n;
  c.remaining -= n;
  return true;
}

bool SndGetU32(SndReadCursor& c, u32* v, u16* crc) {
  u8 b[4];
  if (!SndGet(c, b, 4, crc)) return false;
  *v = b[0] | b[1] << 8 | b[2] << 16 | static_cast<u32>(b[3]) << 24;
  return true;
}

}  // namespace AdvSound
