// The text-window state pack (the data chunk around "ATxI", its "QBTS"
// lines, range attribute blocks and the face block "FAMs") on a memory file;
// a pack that read must save again.
#include <cstddef>
#include <cstdint>

#include "Common/TextControl/AdvTextInfoPack.h"
#include "Lib/app/MemoryRWFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1u << 20) return 0;
  CRWFile in;
  if (Failed(OpenMemoryFile(&in, data, size))) return 0;
  CAdvTextInfoPack pack;
  if (Succeeded(pack.Load(in.GetHandle()))) {
    CRWFile out;
    if (Failed(OpenMemoryFile(&out)) || Failed(pack.Save(out.GetHandle()))) __builtin_trap();
  }
  return 0;
}
