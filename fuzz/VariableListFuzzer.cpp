// Variable list reader on arbitrary bytes, through the file object the game
// reads it with; with the first byte odd the trailer is patched to the CRC
// the reader will compute, so the entries and the store behind it are
// reached.
#include <cstddef>
#include <cstdint>

#include "ChecksumPatch.h"
#include "Common/ScenarioControl/QelVariableDataBase.h"
#include "Common/ScenarioControl/ScenarioSystem.h"
#include "FuzzFile.h"
#include "Lib/app/File.h"
#include "Lib/app/FormatKeys.h"

namespace {

u8 Unscramble(u8 s) { return static_cast<u8>(((s >> 1) | (s << 7)) ^ fmtkey::kVariableList); }

// The CRC runs over the 32 header bytes as stored and over every entry's
// words and name unscrambled; the trailer follows the last entry.
void PatchVariableList(std::vector<u8>& b) {
  if (b.size() < 32) return;
  u16 crc = Crc16(b.data(), 32, nullptr);
  const u32 count = fuzzcrc::GetU32(b, 16);
  size_t at = 32;
  for (u32 i = 0; i < count && i < kVariableListEntryMax; ++i) {
    if (b.size() - at < 8) return;
    u8 words[8];
    for (int k = 0; k < 8; ++k) words[k] = Unscramble(b[at + k]);
    Crc16(words, 8, &crc);
    const u32 length = words[4] | words[5] << 8 | words[6] << 16 | static_cast<u32>(words[7]) << 24;
    at += 8;
    if (length > b.size() - at) return;
    for (u32 k = 0; k < length; ++k) {
      const u8 c = Unscramble(b[at + k]);
      Crc16(&c, 1, &crc);
    }
    at += length;
  }
  fuzzcrc::PutTrailer(b, at, crc);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1u << 18) return 0;
  std::vector<u8> bytes;
  if (fuzzcrc::SplitInput(data, size, &bytes)) PatchVariableList(bytes);
  const std::u16string path = FuzzFolder() + u"list.var";
  if (!WriteFuzzFile(path, bytes.data(), bytes.size())) return 0;
  CRWFile file;
  if (Failed(file.Open(path.c_str(), true, false, false))) return 0;
  if (Succeeded(LoadScenarioVariableListFrom(&file))) {
    (void)GetScenarioVariableEntryCount();
    (void)TestScenarioVariableBits(u"a", 1);
  }
  ReleaseScenarioVariableList();
  return 0;
}
