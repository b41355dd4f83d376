// The game state reader ("LSPD" and every member block) on a memory file,
// with the adventure's effect records readable as in the game; a state that
// read must write again.
#include <cstddef>
#include <cstdint>

#include "Common/ScenarioControl/ScenarioSystem.h"
#include "Game/AdvPart/AdvEffectRecords.h"
#include "Game/SaveData/LocalSavePrivateData.h"
#include "Lib/app/MemoryRWFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1u << 20) return 0;
  static const bool named = [] {
    GetLocalScenarioVariableNames()->Add(u"rv", 0);
    GetLocalScenarioVariableNames()->Add(u"lFlag", 1);
    InstallAdvEffectRecordCodecs();
    return true;
  }();
  (void)named;
  CLocalSavePrivateData state;
  if (Failed(state.Initialize())) return 0;
  CRWFile in;
  if (Failed(OpenMemoryFile(&in, data, size))) return 0;
  if (Succeeded(state.Read(&in))) {
    CRWFile out;
    if (Failed(OpenMemoryFile(&out)) || Failed(state.Write(&out))) __builtin_trap();
  }
  return 0;
}
