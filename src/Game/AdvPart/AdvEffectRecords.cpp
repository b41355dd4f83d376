#include "Game/AdvPart/AdvEffectRecords.h"

#include "Common/EffectControl/ScreenEffect/FocusLineTask.h"
#include "Common/EffectControl/ScreenEffect/Vibrate.h"
#include "Lib/app/File.h"

namespace {

template <class P>
using SaveState = HRESULT (*)(IRWFile*, const P*);
template <class P>
using LoadState = HRESULT (*)(IRFile*, P*);

// The chunk's stream reaches the codecs as its handle; a file object on a
// duplicate of it shares the position, so the record lands where the chunk
// writer or reader stands.
template <class P, SaveState<P> Save>
HRESULT WriteRecord(plat::FileHandle file, const std::vector<u8>& state) {
  if (state.size() != sizeof(P)) return TraceLogHr(hr::InvalidArg, LW_HERE, kTraceError, u"error");
  P params;
  std::memcpy(&params, state.data(), sizeof(P));
  CRWFile stream(file);
  return Save(&stream, &params);
}

template <class P, LoadState<P> Load>
HRESULT ReadRecord(plat::FileHandle file, std::vector<u8>* state) {
  if (!state) return TraceLogHr(hr::InvalidArg, LW_HERE, kTraceError, u"error");
  P params{};
  CRWFile stream(file);
  const HRESULT h = Load(&stream, &params);
  if (Failed(h)) return h;
  const u8* bytes = reinterpret_cast<const u8*>(&params);
  state->assign(bytes, bytes + sizeof(P));
  return hr::Ok;
}

template <class P, SaveState<P> Save, LoadState<P> Load>
void Install() {
  SetAdvEffectRecordCodec(AdvEffectOf<P>::value, {&WriteRecord<P, Save>, &ReadRecord<P, Load>});
}

}  // namespace

void InstallAdvEffectRecordCodecs() {
  Install<VibrateWaveParams, &SaveVibrateState, &LoadVibrateState>();
  Install<ShakeParams, &SaveShakeState, &LoadShakeState>();
  Install<FocusLineParams, &SaveFocusLineState, &LoadFocusLineState>();
  Install<SmoothParams, &SaveSmoothState, &LoadSmoothState>();
}
