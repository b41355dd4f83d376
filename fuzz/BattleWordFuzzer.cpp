// Battle words from an older CRC-checked data file (trailers patched when the
// first byte asks for it): every group with every choice, then the lines at
// every jump offset.
#include <cstddef>
#include <cstdint>

#include "ChecksumPatch.h"
#include "Common/ScenarioControl/cdreader/BattleWordReader.h"
#include "OldCdPatch.h"

namespace {
u32 Random() { return 12345; }
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1u << 20) return 0;
  std::vector<u8> bytes;
  if (fuzzcrc::SplitInput(data, size, &bytes)) fuzzcrc::PatchCd1(bytes);
  CCdReader1CRC file;
  if (Failed(file.LoadFromMemory(bytes.data(), static_cast<u32>(bytes.size())))) return 0;
  CBattleWordReader reader;
  reader.SetRandom(&Random);
  for (u32 group = 0; group < 4; ++group)
    for (u32 choice = 0; choice < 4; ++choice) (void)reader.ReadGroup(&file, group, choice);
  for (u32 i = 0; i < file.JumpCount() && i < 16; ++i) (void)reader.ReadAt(&file, file.JumpOffset(i));
  (void)reader.ReadAt(&file, 4);
  return 0;
}
