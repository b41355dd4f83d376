// The scenario's blocks inside saves on a memory file: the call stack's
// argument frames, the "SVAR" variable block and the read-text flag set
// "SWTC". The first input byte chooses the reader. Argument frames that read
// must write the same bytes again (the trailer aside: fuzz builds skip it).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Common/ScenarioControl/ParamAccess3.h"
#include "Common/ScenarioControl/ScenarioVariable.h"
#include "Lib/app/MemoryRWFile.h"
#include "Lib/user/BitSwitch.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 1u << 20) return 0;
  CRWFile in;
  if (Failed(OpenMemoryFile(&in, data + 1, size - 1))) return 0;
  CRWFile out;
  if (Failed(OpenMemoryFile(&out))) return 0;
  switch (data[0] % 3) {
    case 0: {
      ParamStack stack;
      if (Failed(CParamAccess3::Read(in.GetHandle(), &stack))) break;
      u64 consumed = 0;
      std::vector<u8> written;
      if (Failed(in.GetPosition64(&consumed)) || Failed(CParamAccess3::WriteCallStack(out.GetHandle(), &stack)) ||
          Failed(ReadWholeFileObject(&out, &written)) || written.size() != consumed || consumed < 2 ||
          !std::equal(written.begin(), written.end() - 2, data + 1))
        __builtin_trap();
      break;
    }
    case 1: {
      static CScenarioVariableNameList names;
      static const bool named = [] {
        names.Add(u"rv", 0);
        names.Add(u"lFlag", 1);
        names.Add(u"flgCleared", 2);
        return true;
      }();
      (void)named;
      CScenarioVariable vars;
      if (Failed(vars.Create(4, &names))) break;
      if (Succeeded(vars.ReadFromFile(in.GetHandle(), nullptr, true)) && Failed(vars.WriteToFile(out.GetHandle(), nullptr)))
        __builtin_trap();
      break;
    }
    default: {
      CBitSwitchDynamic flags;
      if (Succeeded(flags.ReadFromFile(in.GetHandle())) && Failed(flags.WriteToFile(out.GetHandle()))) __builtin_trap();
      break;
    }
  }
  return 0;
}
