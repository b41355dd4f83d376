/*
 * Holds the adventure's saved record and turns it into bytes and back. Write packs the fixed
 * fields and a checksum into one block, then lets the codec of each active effect append its
 * state; Read takes the same order into a temporary record and replaces the object only when all
 * of it was accepted. The codecs are shared by all records and must be registered before a state
 * with an active effect is written or read.
 */
#include "Game/AdvPart/AdvSaveData.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "Common/SaveControl/SaveDataChunk.h"
#include "Lib/app/CRC.h"
#include "Lib/app/File.h"
#include "Lib/app/Trace.h"

namespace {

constexpr u32 kTagADVC = SaveTag("ADVC");
constexpr u8 kTagADVs[4] = {'A', 'D', 'V', 's'};
AdvEffectRecordCodec g_codecs[kAdvEffectCount];

}  // namespace

// An effect number outside the table is ignored; a default codec empties the slot again.
void SetAdvEffectRecordCodec(AdvEffect effect, const AdvEffectRecordCodec& codec) {
  const u32 i = static_cast<u32>(effect);
  if (i < kAdvEffectCount) g_codecs[i] = codec;
}

HRESULT CAdvSaveData::Clear() {
  restoreMode = 1;
  fieldMapOpen = 0;
  for (Effect& e : effects) e = Effect{};
  std::fill(std::begin(returnFile), std::end(returnFile), u'\0');
  std::fill(std::begin(returnLabel), std::end(returnLabel), u'\0');
  reserved = 0;
  textAdvanceMode = 0;
  permissions = 0xFFFFFFFFu;
  nestedFlag = 0;
  return hr::Ok;
}

HRESULT CAdvSaveData::CopyFrom(const CAdvSaveData* other) {
  if (!other) return TraceLogHr(hr::InvalidArg, LW_HERE, kTraceError, u"error");
  if (other == this) return hr::Ok;
  // The assignment copies the effects' state vectors and may allocate, so bad_alloc is turned into
  // an HRESULT here.
  try {
    *this = *other;
  } catch (const std::bad_alloc&) {
    return TraceLogHr(hr::OutOfMemory, LW_HERE, kTraceError, u"bad allocation");
  }
  return hr::Ok;
}

bool CAdvSaveData::GetPermission(u32 bit) const {
  if (bit >= kAdvPermissionBits) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return false;
  }
  return (permissions >> bit) & 1;
}

void CAdvSaveData::SetPermission(u32 bit, bool on) {
  if (bit >= kAdvPermissionBits) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return;
  }
  // Clearing bit 2 of 0xFFFFFFFF gives 0xFFFFFFFB; the other bits keep their values.
  permissions = on ? permissions | (1u << bit) : permissions & ~(1u << bit);
}

namespace {

void Put32(u8*& p, u32 v) {
  for (int i = 0; i < 4; ++i) *p++ = static_cast<u8>(v >> (8 * i));
}
u32 Get32(const u8*& p) {
  // Low byte first: 78 56 34 12 gives 0x12345678. The top byte is cast before its shift because a
  // value of 0x80 or more would not fit a signed int.
  const u32 v = p[0] | p[1] << 8 | p[2] << 16 | static_cast<u32>(p[3]) << 24;
  p += 4;
  return v;
}

}  // namespace

HRESULT CAdvSaveData::Write(IRWFile* file) const {
  if (!file) return TraceLogHr(hr::InvalidArg, LW_HERE, kTraceError, u"error");
  // Checked before the chunk is begun, so a missing codec leaves the file untouched.
  for (u32 i = 0; i < kAdvEffectCount; ++i)
    if (effects[i].active && !g_codecs[i].write) return TraceLogHr(hr::NotImpl, LW_HERE, kTraceError, u"error");
  CSaveDataChunk chunk;
  HRESULT h = chunk.Begin(file, kTagADVC, 0);
  if (Failed(h)) return h;
  // Tag 4, fields 1072, checksum 2: 1078 bytes. The fields are 2 mode bytes, 4 effects of 5 bytes,
  // 2 texts of 520 and 10 bytes for the rest. A new field must change kAdvFieldBytes and both
  // Write and Read.
  u8 block[4 + kAdvFieldBytes + 2];
  u8* p = block;
  std::memcpy(p, kTagADVs, 4), p += 4;
  *p++ = restoreMode;
  *p++ = fieldMapOpen;
  for (const Effect& e : effects) {
    *p++ = e.active;
    Put32(p, e.layers);
  }
  for (const char16_t* text : {returnFile, returnLabel})
    for (u32 i = 0; i < kAdvReturnChars; ++i) *p++ = static_cast<u8>(text[i]), *p++ = static_cast<u8>(text[i] >> 8);
  Put32(p, reserved);
  *p++ = textAdvanceMode;
  Put32(p, permissions);
  *p++ = nestedFlag;
  // The checksum covers tag and fields and is stored high byte first, unlike the fields. Read runs
  // its CRC over these two bytes as well and passes the result to Crc16Checks.
  u16 crc = 0;
  Crc16(block, 4 + kAdvFieldBytes, &crc);
  *p++ = static_cast<u8>(crc >> 8);
  *p++ = static_cast<u8>(crc);
  if (Failed(h = file->Write(block, sizeof(block)))) {
    LogHResultError(LW_HERE, h);
    return h;
  }
  for (u32 i = 0; i < kAdvEffectCount; ++i)
    if (effects[i].active && Failed(h = g_codecs[i].write(file->GetHandle(), effects[i].state))) {
      LogHResultError(LW_HERE, h);
      return h;
    }
  return chunk.End();
}

HRESULT CAdvSaveData::Read(IRFile* file) {
  if (!file) return TraceLogHr(hr::InvalidArg, LW_HERE, kTraceError, u"error");
  HRESULT h = ReadExpectedSaveChunk(file, kTagADVC, 0, nullptr);
  if (Failed(h)) return h;
  u8 block[4 + kAdvFieldBytes + 2];
  u16 crc = 0;
  if (Failed(h = file->ReadCrc16(block, sizeof(block), &crc))) {
    LogHResultError(LW_HERE, h);
    return h;
  }
  if (std::memcmp(block, kTagADVs, 4) != 0 || !Crc16Checks(crc))
    return TraceLogHr(kHrSaveChunkBroken, LW_HERE, kTraceError, u"error");
  // Into a fresh record, taken whole.
  CAdvSaveData read;
  const u8* p = block + 4;
  read.restoreMode = *p++;
  read.fieldMapOpen = *p++;
  for (Effect& e : read.effects) {
    e.active = *p++;
    e.layers = Get32(p);
  }
  for (char16_t* text : {read.returnFile, read.returnLabel}) {
    for (u32 i = 0; i < kAdvReturnChars; ++i, p += 2) text[i] = static_cast<char16_t>(p[0] | p[1] << 8);
    // The last unit is forced to zero, so a text that fills all 260 units still ends inside its
    // array.
    text[kAdvReturnChars - 1] = u'\0';
  }
  read.reserved = Get32(p);
  read.textAdvanceMode = *p++;
  read.permissions = Get32(p);
  read.nestedFlag = *p++;
  // Values no command or step stores: the adventure's opening would start
  // from them, so they are broken data.
  bool fits = read.restoreMode <= kAdvRestoreModeMax && read.fieldMapOpen <= 1 && read.textAdvanceMode <= 1 &&
              read.nestedFlag <= 1;
  for (const Effect& e : read.effects) fits = fits && e.active <= 1;
  if (!fits) return TraceLogHr(kHrSaveDataBroken, LW_HERE, kTraceError, u"error");
  // The records follow in effect order, and the active flags just read tell which are there. A
  // failure leaves the current record as it was, since only the temporary one has been filled.
  for (u32 i = 0; i < kAdvEffectCount; ++i) {
    if (!read.effects[i].active) continue;
    if (!g_codecs[i].read) return TraceLogHr(hr::NotImpl, LW_HERE, kTraceError, u"error");
    if (Failed(h = g_codecs[i].read(file->GetHandle(), &read.effects[i].state))) {
      LogHResultError(LW_HERE, h);
      return h;
    }
  }
  *this = std::move(read);
  return hr::Ok;
}
