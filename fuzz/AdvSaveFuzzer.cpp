// The adventure's save chunk ("ADVC", its "ADVs" block and the effect state
// records) on a memory file; a record that read must write again.
#include <cstddef>
#include <cstdint>

#include "Game/AdvPart/AdvEffectRecords.h"
#include "Game/AdvPart/AdvSaveData.h"
#include "Lib/app/MemoryRWFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1u << 20) return 0;
  static const bool installed = [] {
    InstallAdvEffectRecordCodecs();
    return true;
  }();
  (void)installed;
  CRWFile in;
  if (Failed(OpenMemoryFile(&in, data, size))) return 0;
  CAdvSaveData record;
  if (Succeeded(record.Read(&in))) {
    CRWFile out;
    if (Failed(OpenMemoryFile(&out)) || Failed(record.Write(&out))) __builtin_trap();
  }
  return 0;
}
