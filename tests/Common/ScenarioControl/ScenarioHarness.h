#pragma once
// A scenario engine on a test bench: compiled files assembled into a temp
// folder and opened from there, global and local variables with names, a
// command table with the standard commands and a few test commands, and
// the work that runs the threads frame by frame.
//
// Test commands:
//   op 200 <params>   appends "<thread id>:<value of each param>" to Log()
//   op 201            waits one frame, then moves on
#include <map>
#include <string>
#include <vector>

#include "Common/ExitError.h"
#include "Common/SaveControl/ScenarioSaveVariables.h"
#include "Common/ScenarioControl/ScenarioFile.h"
#include "Common/ScenarioControl/ScenarioStdCommands.h"
#include "Common/ScenarioControl/ScenarioSystem.h"
#include "Common/ScenarioControl/ScenarioThread.h"
#include "Lib/app/File.h"
#include "ScenarioTestFiles.h"
#include "lwfixture/lib/scenario/ScenarioAsm.h"

namespace scntest {

inline std::string gFolder;
inline std::vector<std::string> gLog;
inline u32 gOpens = 0;

inline Result OpenFromFolder(CPartialFile* file, const char16_t*, const char16_t* entry, int* fromArchive) {
  ++gOpens;
  if (fromArchive) *fromArchive = 0;
  plat::FileHandle h = OpenRead(gFolder + "/" + plat::Utf16ToUtf8(entry));
  if (h == plat::kInvalidFile) return hr::FileNotFound;
  i64 size = 0;
  plat::GetFileSize(h, &size);
  HRESULT r = file->Open(h, static_cast<u32>(size));
  plat::CloseFile(h);
  // Named as the game's opener names a loose data file: by its path.
  if (Succeeded(r)) file->SetShownAs(plat::Utf8ToUtf16(gFolder + "/" + plat::Utf16ToUtf8(entry)));
  return r;
}

inline Result TestRecord(CTaskInfo*, CTWork_Scenario*, CScenarioThread* thread, bool* advanced) {
  const u32 n = thread->Access().Cursor().Word1();
  CParamCtrl3 p(&thread->Access());
  HRESULT h = p.Fetch(n);
  if (Failed(h)) return h;
  std::string line = std::to_string(thread->Id()) + ":";
  for (u32 i = 0; i < n; ++i) {
    if (i) line += ",";
    line += p.Kind(i) == paramkind::String ? std::string(p.String(i)) : std::to_string(p.Value(i));
  }
  gLog.push_back(line);
  h = ScenarioNextCommand(thread, nullptr, 0);
  *advanced = true;
  return h;
}

inline Result TestWaitStep(CTaskInfo*, CTWork_Scenario*, CScenarioThread* thread, bool* advanced) {
  *advanced = true;
  return ScenarioNextCommand(thread, nullptr, 0);
}

inline Result TestWaitFrame(CTaskInfo*, CTWork_Scenario*, CScenarioThread* thread, bool*) {
  thread->SetStep(TestWaitStep, nullptr);
  return hr::Ok;
}

class Bench {
 public:
  static constexpr u32 kRows = 239;

  // A script that fails records a fatal error for the run: each bench
  // begins and ends with none, so a later test in the process does not see
  // this one's.
  Bench() {
    ResetFatalErrorState();
    gFolder = dir_.Path();
    gLog.clear();
    gOpens = 0;
    SetScenarioEntryOpener(OpenFromFolder);
    names_.Add(u"rv", 0);
    names_.Add(u"g1", 1);
    names_.Add(u"g2", 2);
    localNames_.Add(u"l0", 0);
    localNames_.Add(u"l1", 1);
    localNames_.Add(u"l2", 2);
    globals_.Create(kGlobalScenarioVariableCount, &names_);
    locals_.Create(kLocalScenarioVariableCount, &localNames_);
    // "rv" is found through the program-wide lookup: the locals of the game
    // state in use, then the globals.
    ReleaseGlobalScenarioVariables();
    CreateGlobalScenarioVariables(kGlobalScenarioVariableCount);
    AddGlobalScenarioVariableName(u"rv", 0);
    SetCurrentLocalScenarioVariables(nullptr);
    for (auto& row : table_) row = nullptr;
    InstallStandardScenarioCommands(table_, kRows);
    table_[200] = TestRecord;
    table_[201] = TestWaitFrame;
    work_.Initialize(&list_, GetGlobalScenarioVariables(), &locals_, kScenarioVariableBoundary);
    work_.SetCommandTable(table_, kRows, nullptr);
  }
  ~Bench() {
    SetScenarioEntryOpener(nullptr);
    ReleaseGlobalScenarioVariables();
    ResetFatalErrorState();
  }

  // Variable ids for the assembler: globals by index, locals from the boundary.
  static std::map<std::string, u32> Vars() {
    return {{"rv", 0}, {"g1", 1}, {"g2", 2}, {"l0", 0x8000}, {"l1", 0x8001}, {"l2", 0x8002}};
  }

  void Add(const std::string& name, const std::string& source, const lwfix::ScenarioWriteKnobs& knobs = {}) {
    std::string error;
    auto bytes = lwfix::BuildScenario(source, Vars(), &error, knobs);
    ASSERT_FALSE(bytes.empty()) << error;
    dir_.Write(name + ".bin", bytes);
  }
  Result Start(const char16_t* file, const char16_t* label = u"") {
    return work_.StartFile(&list_, file, label, false);
  }
  Result Frame() { return work_.RunFrame(nullptr); }
  Result Frames(int n) {
    Result h = hr::Ok;
    for (int i = 0; i < n && Succeeded(h); ++i) h = Frame();
    return h;
  }

  i32& Global(u32 i) { return GetGlobalScenarioVariables()->GetValues()[i]; }
  i32& Local(u32 i) { return locals_.GetValues()[i]; }
  CTWork_Scenario& Work() { return work_; }
  CLocalSceneParamList& List() { return list_; }
  ScenarioStep* Table() { return table_; }
  const TempDir& Dir() const { return dir_; }

 private:
  TempDir dir_;
  CScenarioVariableNameList names_, localNames_;
  CScenarioVariable globals_, locals_;
  CLocalSceneParamList list_;
  ScenarioStep table_[kRows];
  CTWork_Scenario work_;
};

}  // namespace scntest
