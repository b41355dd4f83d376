// An older CRC-checked data file, with the trailers of its four sections
// patched when the first byte asks for it; then every record is walked and
// its parameters read as texts and bytes.
#include <cstddef>
#include <cstdint>
#include <iterator>

#include "ChecksumPatch.h"
#include "Common/ScenarioControl/cdreader/CdReader1CRC.h"
#include "OldCdPatch.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1u << 20) return 0;
  std::vector<u8> bytes;
  if (fuzzcrc::SplitInput(data, size, &bytes)) fuzzcrc::PatchCd1(bytes);
  CCdReader1CRC reader;
  if (Failed(reader.LoadFromMemory(bytes.data(), static_cast<u32>(bytes.size())))) return 0;
  for (int steps = 0; steps < 256; ++steps) {
    const CdRecord record = reader.Area().Current();
    (void)reader.CountSame(record.opcode);
    if (reader.Area().SetPoolCursor(record.poolOffset)) {
      // Capacities up to the whole buffer, and counts from a few refused
      // negatives up to the buffer less its terminator: every read the
      // reader accepts fits, so an overflow is the reader's, not ours.
      char16_t text[64];
      int capacity = static_cast<int>(record.aux % (std::size(text) + 1));
      (void)reader.ReadScrambledText(text, &capacity, static_cast<u8>(record.opcode));
      char raw[32];
      (void)reader.ReadBytes(raw, static_cast<int>(record.aux % (std::size(raw) + 4)) - 4);
    }
    if (reader.Next()) break;
  }
  return 0;
}
