// An older compiled scenario with sorted labels, in the form the first byte
// chooses (bit 1: checked; bit 0: trailers patched); then every label is
// looked up and the pool read as wide text.
#include <cstddef>
#include <cstdint>

#include "ChecksumPatch.h"
#include "Common/ScenarioControl/cdreader/CdReader2.h"
#include "platform/base/Text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 1u << 20) return 0;
  const bool checked = (data[0] & 2) != 0;
  std::vector<u8> b;
  if (fuzzcrc::SplitInput(data, size, &b) && checked) {
    size_t at = 16;
    for (int s = 0; s < 3; ++s) {
      const u32 n = fuzzcrc::GetU32(b, s == 0 ? 0 : 4 + 4 * s);
      if (n == 0) continue;
      fuzzcrc::FixTrailer(b, at, n);
      at += static_cast<size_t>(n) + 2;
      if (at > b.size()) break;
    }
  }
  CCdReader2 reader;
  if (Failed(reader.LoadFromMemory(b.data(), static_cast<u32>(b.size()), checked))) return 0;
  for (size_t i = 0; i < reader.Labels().size() && i < 64; ++i) {
    const std::string& name = reader.Labels()[i].name;
    (void)reader.JumpToLabel(plat::Cp932ToUtf16(name.substr(0, 64)).c_str());
    (void)reader.Next();
  }
  char16_t text[33];
  (void)reader.ReadWideText(text, 32);
  return 0;
}
