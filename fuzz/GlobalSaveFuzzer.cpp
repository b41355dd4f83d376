// The global save reader on a memory file, into fresh objects.
#include <cstddef>
#include <cstdint>

#include "Common/SaveControl/GlobalSave.h"
#include "Common/ScenarioControl/ScenarioVariable.h"
#include "Game/SaveData/GlobalSaveData.h"
#include "Lib/app/MemoryRWFile.h"
#include "Lib/user/BitSwitch.h"

// Reads each input into a record, flags, variables and game data made anew per call, so no values
// carry over between inputs. Only the name list is shared, and the read's result is ignored.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1u << 20) return 0;
  static CScenarioVariableNameList names;
  // The static initialiser adds the name once, before the first Create uses the list.
  static const bool named = [] {
    names.Add(u"flgCleared", 0);
    return true;
  }();
  (void)named;
  GlobalSaveRecord record;
  CBitSwitchDynamic flags1, flags2;
  CScenarioVariable vars;
  if (Failed(vars.Create(8, &names))) return 0;
  CGlobalSaveData game;
  CRWFile in;
  if (Failed(OpenMemoryFile(&in, data, size))) return 0;
  ReadGlobalSaveFile(&in, &record, &flags1, &flags2, &vars, &game);
  return 0;
}
