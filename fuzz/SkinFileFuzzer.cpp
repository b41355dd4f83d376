// The skin file's statements on arbitrary bytes, in the form the first byte
// chooses (bit 0: binary, else text); then every skin and image set the load
// kept is looked up again by its name.
#include <cstddef>
#include <cstdint>

#include "Common/WindowControl/AdvWindowSkinDatabase.h"
#include "FuzzFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 1u << 20) return 0;
  const bool binary = data[0] & 1;
  const std::u16string path = FuzzFolder() + (binary ? u"skin.bin" : u"skin.dtax");
  if (!WriteFuzzFile(path, data + 1, size - 1)) return 0;
  AdvWindow::CSkinDatabase database;
  if (Failed(database.LoadFromFile(path.c_str(), binary))) return 0;
  for (u32 i = 0; i < database.GetSkinCount(); ++i) {
    const char16_t* name = database.GetSkinName(i);
    if (!name || database.FindSkinIndex(name, nullptr) != static_cast<i32>(i)) __builtin_trap();
  }
  for (u32 i = 0; i < database.GetImageSetCount(); ++i) {
    const char16_t* name = database.GetImageSetName(i);
    if (!name || database.FindImageSet(name) < 0) __builtin_trap();
  }
  return 0;
}
