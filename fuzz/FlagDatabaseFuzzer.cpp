// The scenario flag database (definition text) on arbitrary bytes; then every
// set and every flag the load kept is walked, and each flag found again by
// its name.
#include <cstddef>
#include <cstdint>
#include <string>

#include "Common/ScenarioControl/ScenarioFlagDatabase.h"
#include "FuzzFile.h"

namespace {
bool Terminated(const char16_t* text, size_t units) { return std::char_traits<char16_t>::find(text, units, 0) != nullptr; }
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1u << 20) return 0;
  const std::u16string path = FuzzFolder() + u"flags.dtax";
  if (!WriteFuzzFile(path, data, size)) return 0;
  CScenarioFlagDatabase database;
  if (Failed(database.LoadFile(path.c_str(), nullptr))) return 0;
  for (int i = 0; i < database.GetCount(); ++i) {
    const CScenarioFlagInfoSet* set = database.GetSetAt(i);
    if (!set || !Terminated(set->GetName(), kFlagTextUnits)) __builtin_trap();
    for (int j = 0; j < set->GetCount(); ++j) {
      const ScenarioFlagRecord* flag = set->GetFlagAt(j);
      if (!flag || !Terminated(flag->name, kFlagTextUnits) || !Terminated(flag->comment, kFlagTextUnits))
        __builtin_trap();
      if (!flag->IsSeparator() && set->FindFlag(flag->name) != flag) __builtin_trap();
    }
  }
  return 0;
}
