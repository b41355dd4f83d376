#pragma once
// An adventure task with its work at the top level, and the script on a
// scenario task under it that runs the adventure's command table (the user
// value the commands find the work by) over assembled scenario files. A
// fixture holds one and builds its own frames, input and checks around it.
#include <gtest/gtest.h>

#include <string>

#include "Common/ScenarioControl/ScenarioHarness.h"
#include "Common/ScenarioControl/ScenarioSkip.h"
#include "Common/ScenarioControl/ScenarioTask.h"
#include "Common/TaskSystem/TaskUtility.h"
#include "Game/AdvPart/AdvCommandTable.h"
#include "Game/AdvPart/AdventureWork.h"

namespace advscript {

class AdvScriptHost {
 public:
  // The adventure task with procedures that only continue, at the top
  // level, shown unless told otherwise.
  void Create(bool shown = true) {
    locals.Create(kLocalScenarioVariableCount, &localNames);
    CTaskInfo* t = CreateTask(&cell, u"adventure");
    CTaskWorkAlloc<AdvPart::CTWork_Adventure> alloc;
    adv = t ? dynamic_cast<AdvPart::CTWork_Adventure*>(TaskAllocWork(t, &TaskReleaseWorkProc, alloc)) : nullptr;
    ASSERT_NE(adv, nullptr);
    adv->task = t;
    t->SetMainProc(&TaskProcContinue, nullptr);
    t->SetDrawProc(&TaskProcContinue, nullptr);
    TaskAttach(nullptr, t);
    if (shown) TaskShow(t);
  }
  // Starts `source` as a new scenario file, named `prefix` and a count, on
  // a new scenario task (the one before is killed), over the adventure's
  // table or another one.
  void Start(const char* prefix, const std::string& source,
             const ScenarioStep* table = AdvPart::GetAdvCommandTable()) {
    TaskKill(adv->scenarioTask);
    const std::string name = prefix + std::to_string(++runs_);
    bench.Add(name, source);
    ASSERT_EQ(CreateScenarioTask(&adv->scenarioTask, adv->task, 100, &bench.List(), GetGlobalScenarioVariables(),
                                 &locals, kScenarioVariableBoundary, table, AdvPart::GetAdvCommandCount(),
                                 ScenarioStdSkip, AdvPart::AdvScenarioEnd,
                                 reinterpret_cast<uintptr_t>(static_cast<ITaskWork*>(adv))),
              hr::Ok);
    ASSERT_EQ(ScenarioStartFile(adv->scenarioTask, &bench.List(), plat::Utf8ToUtf16(name).c_str(), u"", false),
              hr::Ok);
  }

  scntest::Bench bench;
  CScenarioVariableNameList localNames;
  CScenarioVariable locals;
  CTaskInfo* cell = nullptr;
  AdvPart::CTWork_Adventure* adv = nullptr;

 private:
  int runs_ = 0;
};

}  // namespace advscript
