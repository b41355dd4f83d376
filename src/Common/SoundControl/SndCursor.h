#pragma once
// Byte cursors over a sound manager's stored state. Every record of the
// state is a run of little-endian fields with a running CRC-16, closed by
// the CRC stored high byte first, so that the CRC over the record and its
// CRC field is 0.
#include "platform/base/Types.h"

namespace AdvSound {

// Invalid data: a state too short for a record.
constexpr HRESULT kHrSndInvalidData = static_cast<HRESULT>(0x8007000Du);

struct SndWriteCursor {
  u8* pos = nullptr;
  u32 remaining = 0;
};

struct SndReadCursor {
  const u8* pos = nullptr;
  u32 remaining = 0;
};

// Exact transfers; false (nothing moved) when fewer than n bytes are left.
// A non-null crc takes in the bytes.
bool SndPut(SndWriteCursor& c, const void* data, u32 n, u16* crc);
bool SndPutU32(SndWriteCursor& c, u32 v, u16* crc);
// Writes crc high byte first (not taken in).
bool SndPutCrc(SndWriteCursor& c, u16 crc);
bool SndGet(SndReadCursor& c, void* out, u32 n, u16* crc);
bool SndGetU32(SndReadCursor& c, u32* v, u16* crc);

}  // namespace AdvSound
