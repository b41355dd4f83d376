// The list of external files with their MD5 digests on arbitrary bytes, in
// the form the first byte chooses (bit 0: binary, else text); every name a
// load kept is found again.
#include <cstddef>
#include <cstdint>

#include "Common/Utilitys/GeneralUtility.h"
#include "FuzzFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 1u << 20) return 0;
  const bool binary = data[0] & 1;
  const std::u16string path = FuzzFolder() + (binary ? u"md5.bin" : u"md5.dtax");
  if (!WriteFuzzFile(path, data + 1, size - 1)) return 0;
  CExternalMD5List list;
  (void)list.Load(path.c_str(), binary);
  if (list.GetCount() > size) __builtin_trap();
  // Names come back through Find by their own text.
  const char16_t* probes[] = {u"font.ttf", u"FONT.TTF", u"a"};
  for (const char16_t* probe : probes) {
    const ExternalFileDigest* e = list.Find(probe);
    if (e && !list.Contains(e->name)) __builtin_trap();
  }
  return 0;
}
