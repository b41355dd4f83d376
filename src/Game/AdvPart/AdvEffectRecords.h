#pragma once
// The four persistent screen effects' state records in the adventure's save
// chunk. The chunk keeps each effect's state as the bytes of the effect's
// parameter block; the codecs installed here write them as the effect's own
// tagged record ("VIBB", "SHAK", "FCSL", "SMTH") and read them back, and the
// two copy functions move a parameter block into the chunk and out of it.
#include <cstring>
#include <type_traits>
#include <vector>

#include "Common/EffectControl/ScreenEffect/FocusLine.h"
#include "Common/EffectControl/ScreenEffect/Shake.h"
#include "Common/EffectControl/ScreenEffect/Smooth.h"
#include "Common/EffectControl/ScreenEffect/VibrateWave.h"
#include "Game/AdvPart/AdvSaveData.h"
#include "Lib/app/Trace.h"

// Hands the effects' record writers and readers to the adventure save chunk.
void InstallAdvEffectRecordCodecs();

// Which effect of the chunk a parameter block belongs to.
template <class P>
struct AdvEffectOf;
template <>
struct AdvEffectOf<VibrateWaveParams> {
  static constexpr AdvEffect value = AdvEffect::Vibrate;
};
template <>
struct AdvEffectOf<ShakeParams> {
  static constexpr AdvEffect value = AdvEffect::Shake;
};
template <>
struct AdvEffectOf<FocusLineParams> {
  static constexpr AdvEffect value = AdvEffect::FocusLine;
};
template <>
struct AdvEffectOf<SmoothParams> {
  static constexpr AdvEffect value = AdvEffect::Smooth;
};

// Stores the block as its effect's state (the active flag and the layers are
// the caller's).
template <class P>
void SetAdvEffectState(CAdvSaveData* data, const P& params) {
  static_assert(std::is_trivially_copyable_v<P>);
  std::vector<u8>& state = data->effects[static_cast<u32>(AdvEffectOf<P>::value)].state;
  state.resize(sizeof(P));
  std::memcpy(state.data(), &params, sizeof(P));
}

// The effect's state as its block; 0x80040203 when the chunk holds none.
template <class P>
HRESULT GetAdvEffectState(const CAdvSaveData& data, P* params) {
  static_assert(std::is_trivially_copyable_v<P>);
  if (!params) return TraceLogHr(hr::InvalidArg, LW_HERE, kTraceError, u"error");
  const std::vector<u8>& state = data.effects[static_cast<u32>(AdvEffectOf<P>::value)].state;
  if (state.size() != sizeof(P)) return TraceLogHr(hr::NotReady, LW_HERE, kTraceError, u"error");
  std::memcpy(params, state.data(), sizeof(P));
  return hr::Ok;
}
