// The text history block "TREC" and its "TLIN" line records on a memory file,
// under the game's limits (500 lines, 72 bytes a line); a history that read
// must save again.
#include <cstddef>
#include <cstdint>

#include "Common/BackLogControl/TextHistory.h"
#include "Lib/app/MemoryRWFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1u << 20) return 0;
  CRWFile in;
  if (Failed(OpenMemoryFile(&in, data, size))) return 0;
  CTextRecord history;
  if (Failed(history.SetMaxRecords(500)) || Failed(history.SetDisplayParam(72))) __builtin_trap();
  if (Succeeded(history.Load(in.GetHandle()))) {
    CRWFile out;
    if (Failed(OpenMemoryFile(&out)) || Failed(history.Save(out.GetHandle()))) __builtin_trap();
  }
  return 0;
}
