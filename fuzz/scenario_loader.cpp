// Fuzzes the compiled-scenario loader and walks what it accepts: every
// label lookup, every record through the cursor and every string parameter.
#include <cstddef>
#include <cstdint>
#include <string>

#include "Common/ScenarioControl/ParamAccess3.h"
#include "Common/ScenarioControl/cdreader/CdReader3.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Inputs above 1 MiB are not run, which also keeps the cast of size to u32 lossless.
  if (size > 1u << 20) return 0;
  CCdReader3Factor reader;
  if (Failed(reader.LoadFromMemory(data, static_cast<u32>(size)))) return 0;
  const CdLabel* tables[3] = {reader.TableA(), reader.TableB(), reader.TableC()};
  const u32 counts[3] = {reader.CountA(), reader.CountB(), reader.CountC()};
  for (int t = 0; t < 3; ++t)
    for (u32 i = 0; i < counts[t] && i < 64; ++i) {
      // The copy of at most 32 units gives the lookup a terminated string, whatever length the
      // label claims and even when all 32 units are in use.
      std::u16string name(tables[t][i].name, tables[t][i].name + (tables[t][i].length < 32 ? tables[t][i].length : 32));
      (void)CCdReader3Factor::FindLabel(tables[t], counts[t], name.c_str());
    }
  i32 globals[50] = {}, locals[500] = {};
  CParamAccess3 access;
  access.BindVariables(globals, 50, 0x8000, locals, 500);
  access.BindFile(&reader);
  // Steps through the records 8 bytes at a time and stops after 4096 of them, so a large input
  // cannot stretch the run.
  for (u32 at = 0; at < reader.SizeD() && at < 8 * 4096; at += 8) {
    access.Seek(at);
    std::unique_ptr<SParamStackFactor> params;
    // The parameter count comes from the record itself, reduced to below 16: a word of 35 asks for
    // 3 parameters.
    if (Succeeded(access.ParamSetup(&params, access.Cursor().Word1() % 16)))
      for (u32 i = 0; i < params->Count(); ++i) {
        (void)access.GetParamValue(i, params.get());
        (void)access.GetParamString(i, params.get());
      }
  }
  return 0;
}
