// The wed object's "AdWO" record on a memory file; a record that read must
// write the same bytes again.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "Game/AdvPart/Wed/WedObject.h"
#include "Lib/app/MemoryRWFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1u << 16) return 0;
  CRWFile in;
  if (Failed(OpenMemoryFile(&in, data, size))) return 0;
  AdvPart::WedObjectParams params{};
  if (Succeeded(AdvPart::ReadAdvWedObjectRecord(&in, &params))) {
    CRWFile out;
    std::vector<u8> bytes;
    if (Failed(OpenMemoryFile(&out)) || Failed(AdvPart::WriteAdvWedObjectRecord(&out, &params)) ||
        Failed(out.Seek(0, plat::kSeekBegin)) || Failed(ReadWholeFileObject(&out, &bytes)) ||
        bytes.size() != AdvPart::kWedObjectRecordBytes || std::memcmp(bytes.data(), data, bytes.size()) != 0) {
      __builtin_trap();
    }
  }
  return 0;
}
