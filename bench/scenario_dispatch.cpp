// Commands per second through the command table: a loop of 1000 commands
// with a trivial handler, closed by a jump back, run as one script thread.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "Common/SaveControl/ScenarioSaveVariables.h"
#include "Common/ScenarioControl/ScenarioFile.h"
#include "Common/ScenarioControl/ScenarioStdCommands.h"
#include "Common/ScenarioControl/ScenarioThread.h"
#include "Lib/app/File.h"
#include "lwfixture/lib/scenario/ScenarioAsm.h"
#include "platform/base/Text.h"

namespace {

std::string gPath;

Result OpenOne(CPartialFile* file, const char16_t*, const char16_t*, int*) {
  plat::FileHandle h = plat::kInvalidFile;
  if (!plat::OpenFile(plat::Utf8ToUtf16(gPath), plat::kAccessRead, plat::kShareRead, plat::FileDisposition::OpenExisting, &h))
    return hr::FileNotFound;
  i64 size = 0;
  plat::GetFileSize(h, &size);
  HRESULT r = file->Open(h, static_cast<u32>(size));
  plat::CloseFile(h);
  return r;
}

// A trivial command: moves on and lets the next one run at once.
Result Trivial(CTaskInfo*, CTWork_Scenario*, CScenarioThread* thread, bool* advanced) {
  *advanced = true;
  return ScenarioNextCommand(thread, nullptr, 0);
}

void BM_Dispatch(benchmark::State& state) {
  std::string source = "@A start\n";
  for (int i = 0; i < 1000; ++i) source += "op 1\n";
  source += "op 14 s:\"start\" i:0\n";
  gPath = "/tmp/lw_bench_dispatch.bin";
  const auto bytes = lwfix::BuildScenario(source);
  FILE* f = std::fopen(gPath.c_str(), "wb");
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
  SetScenarioEntryOpener(OpenOne);

  CScenarioVariableNameList names;
  CScenarioVariable globals, locals;
  globals.Create(50, &names);
  locals.Create(500, &names);
  CLocalSceneParamList list;
  ScenarioStep table[239] = {};
  InstallStandardScenarioCommands(table, 239);
  table[1] = Trivial;
  CTWork_Scenario work;
  work.Initialize(&list, &globals, &locals, 0x8000);
  work.SetCommandTable(table, 239, nullptr);
  if (Failed(work.StartFile(&list, u"main", u"start", false))) {
    state.SkipWithError("start failed");
    return;
  }
  // One frame runs kScenarioStepsPerFrame steps: 1001 per loop, 1000 trivial.
  for (auto _ : state) work.RunFrame(nullptr);
  state.SetItemsProcessed(state.iterations() * kScenarioStepsPerFrame);
  SetScenarioEntryOpener(nullptr);
  std::remove(gPath.c_str());
}
BENCHMARK(BM_Dispatch)->Unit(benchmark::kMillisecond);

}  // namespace
