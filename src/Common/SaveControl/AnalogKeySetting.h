#pragma once
// Analog input thresholds of the pads: one setting per DirectInput pad (1..16)
// and one for the XInput pad, each with a pair of thresholds (one per
// direction) for eight analog inputs. Stored in the system file as seventeen
// "AKSt" chunks after the key assignment.
#include "Common/SaveControl/SaveDataChunk.h"
#include "Lib/app/Trace.h"
#include "platform/base/Types.h"
#include "platform/posix/File.h"

class IRFile;
class IRWFile;

// Analog inputs: 0 X axis, 1 Y axis, 2 Z axis, 3-5 X/Y/Z rotation, 6-7 sliders.
constexpr u32 kAnalogInputCount = 8;
constexpr u32 kAnalogDirectInputPads = 16;
constexpr u32 kAnalogSettingCount = kAnalogDirectInputPads + 1;

constexpr u32 kAnalogKindDirectInput = 0;
constexpr u32 kAnalogKindXInput = 1;
constexpr i32 kAnalogDefaultDirectInput = 819;
constexpr i32 kAnalogDefaultXInput = 6553;

// "AKSt" chunk: 14-byte header {tag, u32 version, u32 payload size, CRC},
// then sixteen i32 thresholds and their CRC.
constexpr u32 kAnalogChunkTag = 0x74534B41;  // "AKSt" as stored
constexpr u32 kAnalogChunkVersion = 0;
constexpr u32 kAnalogChunkHeaderSize = 14;
constexpr u32 kAnalogChunkPayloadSize = kAnalogInputCount * 2 * 4 + 2;
constexpr u32 kAnalogChunkSize = kAnalogChunkHeaderSize + kAnalogChunkPayloadSize;


class CAnalogKeySetting {
 public:
  constexpr CAnalogKeySetting() { Reset(); }
  virtual ~CAnalogKeySetting() = default;
  CAnalogKeySetting(const CAnalogKeySetting&) = default;
  CAnalogKeySetting& operator=(const CAnalogKeySetting&) = default;

  HRESULT SetKind(u32 kind);
  u32 GetKind() const { return kind_; }
  constexpr void Reset() {
    const i32 v = kind_ == kAnalogKindDirectInput ? kAnalogDefaultDirectInput
                  : kind_ == kAnalogKindXInput    ? kAnalogDefaultXInput
                                                  : 0;
    for (i32& t : thresholds_) t = v;
  }
  // `first` chooses the first value of the input's pair, else the second.
  HRESULT SetThreshold(u32 input, bool first, i32 value);
  i32 GetThreshold(u32 input, bool first) const;
  // One fixed input each (no range check needed).
  void SetXAxis(bool first, i32 v) { Pair(0, first) = v; }
  void SetYAxis(bool first, i32 v) { Pair(1, first) = v; }
  void SetZAxis(bool first, i32 v) { Pair(2, first) = v; }
  void SetXRotation(bool first, i32 v) { Pair(3, first) = v; }
  void SetYRotation(bool first, i32 v) { Pair(4, first) = v; }
  void SetZRotation(bool first, i32 v) { Pair(5, first) = v; }
  i32 GetXAxis(bool first) const { return PairValue(0, first); }
  i32 GetYAxis(bool first) const { return PairValue(1, first); }
  i32 GetZAxis(bool first) const { return PairValue(2, first); }
  i32 GetXRotation(bool first) const { return PairValue(3, first); }
  i32 GetYRotation(bool first) const { return PairValue(4, first); }
  i32 GetZRotation(bool first) const { return PairValue(5, first); }
  // Sliders 0 and 1 are inputs 6 and 7.
  HRESULT SetSlider(u32 slider, bool first, i32 value);
  i32 GetSlider(u32 slider, bool first) const;
  HRESULT CopyFrom(const CAnalogKeySetting* other);

  // One "AKSt" chunk at the file's position.
  HRESULT Read(IRFile* file);
  HRESULT Write(IRWFile* file) const;

  bool SameThresholds(const CAnalogKeySetting& o) const;

 private:
  friend class CAnalogKeySettingPack;  // sets the kinds of its settings at construction
  i32& Pair(u32 input, bool first) { return thresholds_[input * 2 + (first ? 0 : 1)]; }
  i32 PairValue(u32 input, bool first) const { return thresholds_[input * 2 + (first ? 0 : 1)]; }

  u32 kind_ = kAnalogKindDirectInput;
  i32 thresholds_[kAnalogInputCount * 2] = {};
};

class CAnalogKeySettingPack {
 public:
  constexpr CAnalogKeySettingPack() {
    settings_[kAnalogDirectInputPads].kind_ = kAnalogKindXInput;
    ResetDefaults();
  }
  virtual ~CAnalogKeySettingPack() = default;
  CAnalogKeySettingPack(const CAnalogKeySettingPack&) = default;
  CAnalogKeySettingPack& operator=(const CAnalogKeySettingPack&) = default;

  constexpr void ResetDefaults() {
    for (CAnalogKeySetting& s : settings_) s.Reset();
  }
  HRESULT CopyFrom(const CAnalogKeySettingPack* other);
  // Settings 0..15 are the DirectInput pads 1..16, setting 16 the XInput pad.
  CAnalogKeySetting& At(u32 n) { return settings_[n]; }
  const CAnalogKeySetting& At(u32 n) const { return settings_[n]; }

  // The seventeen chunks at the handle's position, through a file object on
  // a duplicate of the handle (the two share the position).
  HRESULT Read(plat::FileHandle file);
  HRESULT Write(plat::FileHandle file) const;

 private:
  CAnalogKeySetting settings_[kAnalogSettingCount];
};

// The program's analog settings.
extern CAnalogKeySettingPack g_AnalogKeySettingPack;

HRESULT ResetAnalogDefaults(CAnalogKeySettingPack* pack);

// Which XInput threshold an input's first or second value goes to; 10 = none.
constexpr u32 kXInputThresholdNone = 10;
u32 XInputThresholdIndex(u32 input, bool first);

// Hands the thresholds to the sixteen DirectInput pad objects (dead zones;
// side flag 1 takes the first value, 0 the second) and to the XInput
// controller. Pad needs SetDeadZone(input, side, value); Controller needs
// SetThreshold(index, value).
template <class Pad, class Controller>
HRESULT ApplyAnalogSettings(Pad* pads, Controller* controller, const CAnalogKeySettingPack* pack) {
  if (!pads || !controller || !pack) return TraceLogHr(hr::InvalidArg, LW_HERE, kTraceError, u"error");
  for (u32 p = 0; p < kAnalogDirectInputPads; ++p) {
    for (u32 i = 0; i < kAnalogInputCount; ++i) {
      pads[p].SetDeadZone(i, 1, pack->At(p).GetThreshold(i, true));
      pads[p].SetDeadZone(i, 0, pack->At(p).GetThreshold(i, false));
    }
  }
  const CAnalogKeySetting& x = pack->At(kAnalogDirectInputPads);
  for (u32 i = 0; i < kAnalogInputCount; ++i) {
    for (bool first : {true, false}) {
      const u32 index = XInputThresholdIndex(i, first);
      if (index != kXInputThresholdNone) controller->SetThreshold(index, x.GetThreshold(i, first));
    }
  }
  return hr::Ok;
}
