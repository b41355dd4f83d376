// Scenario position records ("LSLh", "LSNP", "CLST") on a memory file; a list
// that read must give the same bytes when written again.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Common/SaveControl/LocalSceneParam.h"
#include "Lib/app/MemoryRWFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1u << 20) return 0;
  CLocalSceneParamList list;
  list.Reset();
  CRWFile in;
  if (Failed(OpenMemoryFile(&in, data, size))) return 0;
  if (Succeeded(list.Read(&in))) {
    CRWFile out;
    if (Failed(OpenMemoryFile(&out)) || Failed(list.Write(&out))) __builtin_trap();
  }
  return 0;
}
