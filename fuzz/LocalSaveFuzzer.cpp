// Local save file checks on arbitrary bytes held in memory: digest (skipped
// in fuzz builds), head, directory and the bounds of every blob.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Common/SaveControl/LocalSaveFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1u << 20) return 0;
  const std::vector<u8> image(data, data + size);
  LocalSaveHeader header;
  LocalSaveBlob blobs[kLocalSaveBlobCount];
  if (Succeeded(CheckLocalSaveImage(image, &header, nullptr, blobs))) {
    for (const LocalSaveBlob& b : blobs)
      if (static_cast<u64>(b.offset) + b.size > size) __builtin_trap();
  }
  return 0;
}
