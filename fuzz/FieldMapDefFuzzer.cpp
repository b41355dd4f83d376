// The field-map definition on arbitrary bytes, in both forms (the first byte
// picks one); whatever loads is looked up by every place and alias name.
#include <cstddef>
#include <cstdint>

#include "FuzzFile.h"
#include "Game/fieldmap/FieldMapDefData.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 1u << 20) return 0;
  const bool binary = data[0] & 1;
  const std::u16string path = FuzzFolder() + u"map.def";
  if (!WriteFuzzFile(path, data + 1, size - 1)) return 0;
  static CFieldMapDefData map;
  map.LoadFile(path.c_str(), binary);
  for (u32 i = 0; i < map.GetPlaceCount(); ++i) {
    const FieldMapPlace* p = map.GetPlace(i);
    if (!p || map.FindPlace(p->name, false) != p) __builtin_trap();
  }
  for (u32 i = 0; i < map.GetAliasCount(); ++i) {
    const FieldMapAlias* a = map.GetAlias(i);
    if (!a || map.FindAlias(a->name) != a) __builtin_trap();
    map.FindPlace(a->name, true);
  }
  return 0;
}
