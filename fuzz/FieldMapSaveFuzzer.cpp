// The field map's save chunk ("FMPC" with its state, event and place blocks)
// on a memory file; a state that read must write again and read back alike.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Game/fieldmap/FieldMapSaveData.h"
#include "Lib/app/MemoryRWFile.h"

namespace {

std::vector<u8> Written(const CFieldMapSaveData& state) {
  CRWFile out;
  std::vector<u8> bytes;
  if (Failed(OpenMemoryFile(&out)) || Failed(state.Write(&out))) __builtin_trap();
  if (Failed(ReadWholeFileObject(&out, &bytes))) __builtin_trap();
  return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1u << 20) return 0;
  CRWFile in;
  if (Failed(OpenMemoryFile(&in, data, size))) return 0;
  CFieldMapSaveData state;
  if (Failed(state.Read(&in))) return 0;
  const std::vector<u8> once = Written(state);
  CFieldMapSaveData again;
  CRWFile back;
  if (Failed(OpenMemoryFile(&back, once)) || Failed(again.Read(&back)) || Written(again) != once) __builtin_trap();
  return 0;
}
