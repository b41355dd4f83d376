/*
 * Keeps the game's global-save block in one static instance and moves it to and from a fixed
 * layout of 198 bytes: 196 of tag and fields, then a 16-bit CRC. Write and Read walk the fields in
 * the same order, so a change to one needs the same change in the other.
 */
#include "Game/SaveData/GlobalSaveData.h"

#include <cstring>

#include "Common/SaveControl/SaveDataChunk.h"
#include "Lib/app/CRC.h"
#include "Lib/app/File.h"
#include "Lib/app/Trace.h"

namespace {

constexpr u8 kTag[4] = {'P', 'S', 'G', 'D'};
CGlobalSaveData g_gameGlobal;

}  // namespace

CGlobalSaveData& GetGameGlobalSaveData() { return g_gameGlobal; }

void CGlobalSaveData::Clear() {
  std::memset(field1, 0, sizeof(field1));
  std::memset(field2, 0, sizeof(field2));
  shorts[0] = shorts[1] = 0;
  std::memset(words, 0, sizeof(words));
  last = 0;
}

HRESULT CGlobalSaveData::Write(IRWFile* file) {
  if (!file) return TraceLogHr(hr::InvalidArg, LW_HERE, kTraceError, u"error");
  u8 b[kBlockSize + 2];
  u8* p = b;
  std::memcpy(p, kTag, 4), p += 4;
  std::memcpy(p, field1, 64), p += 64;
  std::memcpy(p, field2, 64), p += 64;
  // Values go out low byte first, whatever the machine's own order: 0x1234 is stored as 0x34,
  // 0x12.
  for (u16 s : shorts) *p++ = static_cast<u8>(s), *p++ = static_cast<u8>(s >> 8);
  auto put = [&p](u32 v) {
    for (int i = 0; i < 4; ++i) *p++ = static_cast<u8>(v >> (8 * i));
  };
  for (u32 w : words) put(w);
  put(last);
  u16 crc = 0;
  Crc16(b, kBlockSize, &crc);
  // The CRC goes high byte first, unlike the fields. Read runs its CRC over these two bytes as
  // well, so their order is part of the check.
  b[kBlockSize] = static_cast<u8>(crc >> 8), b[kBlockSize + 1] = static_cast<u8>(crc);
  const HRESULT h = file->Write(b, sizeof(b));
  if (Failed(h)) LogHResultError(LW_HERE, h);
  return h;
}

HRESULT CGlobalSaveData::Read(IRFile* file) {
  if (!file) return TraceLogHr(hr::InvalidArg, LW_HERE, kTraceError, u"error");
  u8 b[kBlockSize + 2];
  u16 crc = 0;
  HRESULT h = file->ReadCrc16(b, sizeof(b), &crc);
  if (Failed(h)) {
    LogHResultError(LW_HERE, h);
    return h;
  }
  // Tag and CRC are checked before any member is assigned, so a broken block leaves the current
  // values alone.
  if (std::memcmp(b, kTag, 4) != 0 || !Crc16Checks(crc)) return TraceLogHr(kHrSaveChunkBroken, LW_HERE, kTraceError, u"error");
  const u8* p = b + 4;
  std::memcpy(field1, p, 64), p += 64;
  std::memcpy(field2, p, 64), p += 64;
  for (u16& s : shorts) s = static_cast<u16>(p[0] | p[1] << 8), p += 2;
  auto get = [&p] {
    // The top byte is widened to u32 first, because shifting it as an int could reach the sign
    // bit.
    const u32 v = p[0] | p[1] << 8 | p[2] << 16 | static_cast<u32>(p[3]) << 24;
    p += 4;
    return v;
  };
  for (u32& w : words) w = get();
  last = get();
  return hr::Ok;
}
