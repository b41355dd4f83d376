/*
 * Keeps the pads' analog thresholds as pairs of i32 values and moves them to and from a save file
 * as chunks with checksums. The setters and getters reach the values through Pair and PairValue,
 * which put an input's two values side by side in one array. The pack writes and reads its
 * settings one after another through one file object, so a setting's place in the file is its
 * index. The kind is not stored with a chunk, and XInputThresholdIndex turns an input into the
 * controller's own numbering.
 */
#include "Common/SaveControl/AnalogKeySetting.h"

#include <cstring>

#include "Common/SaveControl/SaveDataChunk.h"
#include "Lib/app/CRC.h"
#include "Lib/app/File.h"

// The constexpr constructor runs at compile time, so the defaults are in place before any start-up
// code runs.
constinit CAnalogKeySettingPack g_AnalogKeySettingPack;

namespace {

void PutU32(u8* p, u32 v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<u8>(v >> (8 * i));
}
// The top byte is cast first: as a promoted int, 0x80 or more shifted by 24 would leave the signed
// range.
u32 GetU32(const u8* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<u32>(p[3]) << 24; }

// Writes a block and its CRC trailer (high byte first).
HRESULT WriteChecked(IRWFile* file, const u8* data, u32 n) {
  u16 crc = 0;
  HRESULT h = file->WriteCrc16(data, n, &crc);
  if (Failed(h)) return h;
  const u8 trailer[2] = {static_cast<u8>(crc >> 8), static_cast<u8>(crc)};
  return file->Write(trailer, 2);
}

// Reads a block with its trailer; answers whether the CRC checks.
HRESULT ReadChecked(IRFile* file, u8* data, u32 n, bool* ok) {
  u16 crc = 0;
  // Here n counts the two trailer bytes as well: a CRC run over the data and then over its own
  // value, high byte first, ends at 0 when nothing was altered. Callers test the result before
  // they look at ok.
  const HRESULT h = file->ReadCrc16(data, n, &crc);
  *ok = crc == 0;
  return h;
}

}  // namespace

// Changes the kind alone. The thresholds keep their values until Reset, which picks the default by
// the kind.
HRESULT CAnalogKeySetting::SetKind(u32 kind) {
  if (kind != kAnalogKindDirectInput && kind != kAnalogKindXInput)
    return TraceLogHr(hr::InvalidArg, LW_HERE, kTraceError, u"error");
  kind_ = kind;
  return hr::Ok;
}

HRESULT CAnalogKeySetting::SetThreshold(u32 input, bool first, i32 value) {
  if (input >= kAnalogInputCount) return TraceLogHr(hr::InvalidArg, LW_HERE, kTraceError, u"error");
  Pair(input, first) = value;
  return hr::Ok;
}

i32 CAnalogKeySetting::GetThreshold(u32 input, bool first) const {
  if (input >= kAnalogInputCount) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return 0;
  }
  return PairValue(input, first);
}

HRESULT CAnalogKeySetting::SetSlider(u32 slider, bool first, i32 value) {
  if (slider > 1) return TraceLogHr(hr::InvalidArg, LW_HERE, kTraceError, u"error");
  // Slider 1 is input 7, so its second value lands at 7 * 2 + 1 = 15, the last element of the
  // array.
  Pair(6 + slider, first) = value;
  return hr::Ok;
}

i32 CAnalogKeySetting::GetSlider(u32 slider, bool first) const {
  if (slider > 1) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return 0;
  }
  return PairValue(6 + slider, first);
}

HRESULT CAnalogKeySetting::CopyFrom(const CAnalogKeySetting* other) {
  if (!other) return TraceLogHr(hr::InvalidArg, LW_HERE, kTraceError, u"error");
  // The kind stays as it is, so a pad's thresholds can be copied without turning the target into
  // another kind of pad.
  std::memcpy(thresholds_, other->thresholds_, sizeof(thresholds_));
  return hr::Ok;
}

bool CAnalogKeySetting::SameThresholds(const CAnalogKeySetting& o) const {
  return std::memcmp(thresholds_, o.thresholds_, sizeof(thresholds_)) == 0;
}

HRESULT CAnalogKeySetting::Write(IRWFile* file) const {
  if (!file) return TraceLogHr(hr::InvalidArg, LW_HERE, kTraceError, u"error");
  CSaveDataChunk chunk;
  HRESULT h = chunk.Begin(file, kAnalogChunkTag, kAnalogChunkVersion);
  if (Failed(h)) return h;
  // The payload constant counts the CRC trailer, hence the 2 taken off: sixteen values of 4 bytes
  // make 64, and WriteChecked adds the rest to reach 66.
  u8 payload[kAnalogChunkPayloadSize - 2];
  for (u32 i = 0; i < kAnalogInputCount * 2; ++i) PutU32(payload + 4 * i, static_cast<u32>(thresholds_[i]));
  h = WriteChecked(file, payload, sizeof(payload));
  if (Failed(h)) return TraceLogHr(h, LW_HERE, kTraceError, u"error");
  return chunk.End();
}

HRESULT CAnalogKeySetting::Read(IRFile* file) {
  if (!file) return TraceLogHr(hr::InvalidArg, LW_HERE, kTraceError, u"error");
  u32 tag = 0, version = 0, size = 0;
  HRESULT h = ReadSaveDataChunkHeader(file, &tag, &version, &size);
  if (Failed(h)) return h;
  if (tag != kAnalogChunkTag) return TraceLogHr(kHrSaveChunkBroken, LW_HERE, kTraceError, u"error");
  if (version != kAnalogChunkVersion)
    return TraceLogHr(kHrSaveVersionUnsupported, LW_HERE, kTraceError, u"error");
  // The payload size is fixed; another one means the chunk is not ours.
  if (size != kAnalogChunkPayloadSize) return TraceLogHr(kHrSaveChunkBroken, LW_HERE, kTraceError, u"error");
  bool ok = false;
  u8 payload[kAnalogChunkPayloadSize];
  h = ReadChecked(file, payload, sizeof(payload), &ok);
  if (Failed(h)) return h;
  if (!ok) return TraceLogHr(kHrSaveChunkBroken, LW_HERE, kTraceError, u"error");
  // The thresholds change only here, after tag, version, size and CRC have passed, so a refused
  // chunk leaves the setting as it was.
  for (u32 i = 0; i < kAnalogInputCount * 2; ++i) thresholds_[i] = static_cast<i32>(GetU32(payload + 4 * i));
  return hr::Ok;
}

HRESULT CAnalogKeySettingPack::CopyFrom(const CAnalogKeySettingPack* other) {
  if (!other) return TraceLogHr(hr::InvalidArg, LW_HERE, kTraceError, u"error");
  for (u32 i = 0; i < kAnalogSettingCount; ++i) settings_[i].CopyFrom(&other->settings_[i]);
  return hr::Ok;
}

HRESULT CAnalogKeySettingPack::Write(plat::FileHandle file) const {
  if (file == plat::kInvalidFile) return TraceLogHr(hr::InvalidArg, LW_HERE, kTraceError, u"error");
  CRWFile f;
  HRESULT h = f.AttachHandle(file);
  if (Failed(h)) return h;
  for (const CAnalogKeySetting& s : settings_) {
    h = s.Write(&f);
    if (Failed(h)) return h;
  }
  return hr::Ok;
}

HRESULT CAnalogKeySettingPack::Read(plat::FileHandle file) {
  if (file == plat::kInvalidFile) return TraceLogHr(hr::InvalidArg, LW_HERE, kTraceError, u"error");
  CRWFile f;
  HRESULT h = f.AttachHandle(file);
  if (Failed(h)) return h;
  // Stops at the first chunk that fails; the settings before it already hold their new values, the
  // later ones their old.
  for (CAnalogKeySetting& s : settings_) {
    h = s.Read(&f);
    if (Failed(h)) return h;
  }
  return hr::Ok;
}

HRESULT ResetAnalogDefaults(CAnalogKeySettingPack* pack) {
  if (!pack) return TraceLogHr(hr::InvalidArg, LW_HERE, kTraceError, u"error");
  pack->ResetDefaults();
  return hr::Ok;
}

// For example input 3 gives 4 for its first value and 5 for its second, while input 6 gives 8 and
// then none.
u32 XInputThresholdIndex(u32 input, bool first) {
  // (first, second) per input; inputs 2 and 5 have no XInput counterpart.
  static constexpr u32 kTable[kAnalogInputCount][2] = {
      {0, 1}, {2, 3}, {kXInputThresholdNone, kXInputThresholdNone}, {4, 5}, {6, 7},
      {kXInputThresholdNone, kXInputThresholdNone}, {8, kXInputThresholdNone}, {9, kXInputThresholdNone},
  };
  if (input >= kAnalogInputCount) return kXInputThresholdNone;
  return kTable[input][first ? 0 : 1];
}
