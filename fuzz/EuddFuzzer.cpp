// The external-character database "eudd" on arbitrary bytes, in the form the
// first byte chooses (bit 0: binary, else text); every font a load kept is
// found again by its kind and number.
#include <cstddef>
#include <cstdint>

#include "Common/TextControl/EudcDatabase.h"
#include "FuzzFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 1u << 20) return 0;
  const bool binary = data[0] & 1;
  const std::u16string path = FuzzFolder() + (binary ? u"eudd.bin" : u"eudd.dtax");
  if (!WriteFuzzFile(path, data + 1, size - 1)) return 0;
  CEudcDatabase database;
  (void)LoadEudcFile(&database, path.c_str(), binary);
  // A failed load may keep what it read before the fault; what it kept must hold.
  for (u32 kind = 0; kind < 2; ++kind)
    for (u32 number = 0; number < 256; ++number) {
      const EudcFontEntry* font = database.FindFont(static_cast<u8>(kind), static_cast<u8>(number));
      if (font && (font->kind != kind || font->number != number)) __builtin_trap();
    }
  const char16_t* const probes[] = {u"[a]", u"A", u"", u"[x1]"};
  for (const char16_t* probe : probes) {
    const EudcCharEntry* c = database.FindChar(probe);
    if (c && c->placeholder.size() > kEudcPlaceholderUnits) __builtin_trap();
  }
  return 0;
}
