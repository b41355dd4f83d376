#pragma once
// Script commands of the adventure on a test bench: an adventure task with
// its work, and under it a scenario task that runs the adventure's command
// table (the user value the commands find the work by) over assembled
// scenario files; a headless device with the screen effects' backdrop, the
// frame input from the test, and frames of a fixed elapsed time.
#include <string>

#include "Common/EffectControl/ScreenEffect/EffectFixture.h"
#include "Common/ScenarioControl/ScenarioHarness.h"
#include "Common/ScenarioControl/ScenarioSkip.h"
#include "Common/ScenarioControl/ScenarioTask.h"
#include "Common/TaskSystem/TaskUtility.h"
#include "Game/AdvPart/AdvCommandTable.h"
#include "Game/AdvPart/AdventureWork.h"

namespace advscript {

inline ScenarioFrameInput gInput;
inline void FeedInput(ScenarioFrameInput* out) { *out = gInput; }

class AdvScript : public fxtest::EffectTest {
 protected:
  void SetUp() override {
    fxtest::EffectTest::SetUp();
    gInput = {};
    SetScenarioFrameInputSource(&FeedInput);
    locals.Create(kLocalScenarioVariableCount, &localNames);
    CTaskInfo* t = CreateTask(&advCell, u"adventure");
    CTaskWorkAlloc<AdvPart::CTWork_Adventure> alloc;
    adv = t ? dynamic_cast<AdvPart::CTWork_Adventure*>(TaskAllocWork(t, &TaskReleaseWorkProc, alloc)) : nullptr;
    ASSERT_NE(adv, nullptr);
    adv->task = t;
    t->SetMainProc(&TaskProcContinue, nullptr);
    t->SetDrawProc(&TaskProcContinue, nullptr);
    TaskAttach(nullptr, t);
    TaskShow(t);
  }
  void TearDown() override {
    SetScenarioFrameInputSource(nullptr);
    SetScenarioSkipMode(false);
    SetSkipFlag(false);
    fxtest::EffectTest::TearDown();
  }

  // Starts the script on a new scenario task (the one before is killed) over
  // the adventure's table or another one; at its end it counts its frames in g1.
  void Run(const std::string& body, const ScenarioStep* table = AdvPart::GetAdvCommandTable()) {
    TaskKill(adv->scenarioTask);
    bench.Global(1) = 0;
    const std::string name = "a" + std::to_string(++runs_);
    bench.Add(name, body + "\n@A idle\nop 33 v:g1 i:1\nop 105\nop 14 s:\"idle\" i:0\n");
    ASSERT_EQ(CreateScenarioTask(&adv->scenarioTask, adv->task, 100, &bench.List(), GetGlobalScenarioVariables(),
                                 &locals, kScenarioVariableBoundary, table,
                                 AdvPart::GetAdvCommandCount(), ScenarioStdSkip, AdvPart::AdvScenarioEnd,
                                 reinterpret_cast<uintptr_t>(static_cast<ITaskWork*>(adv))),
              hr::Ok);
    ASSERT_EQ(ScenarioStartFile(adv->scenarioTask, &bench.List(), plat::Utf8ToUtf16(name).c_str(), u"", false),
              hr::Ok);
  }
  // One frame; the script's task attached in this frame runs from the next.
  bool Tick(u32 ms = 16) { return Step(ms); }
  void Ticks(int n, u32 ms = 16) {
    for (int i = 0; i < n; ++i) ASSERT_TRUE(Tick(ms));
  }
  bool Idle() { return bench.Global(1) > 0; }

  scntest::Bench bench;
  CScenarioVariableNameList localNames;
  CScenarioVariable locals;
  CTaskInfo* advCell = nullptr;
  AdvPart::CTWork_Adventure* adv = nullptr;

 private:
  int runs_ = 0;
};

}  // namespace advscript
