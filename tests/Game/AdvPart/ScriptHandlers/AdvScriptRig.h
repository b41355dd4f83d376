#pragma once
// Script commands of the adventure on a test bench: the adventure task and
// its script (AdvScriptHost.h); a headless device with the screen effects'
// backdrop, the frame input from the test, and frames of a fixed elapsed
// time.
#include <string>

#include "Common/EffectControl/ScreenEffect/EffectFixture.h"
#include "Common/ScenarioControl/ScenarioHarness.h"
#include "Common/ScenarioControl/ScenarioSkip.h"
#include "Common/ScenarioControl/ScenarioTask.h"
#include "Common/TaskSystem/TaskUtility.h"
#include "Game/AdvPart/AdvCommandTable.h"
#include "Game/AdvPart/AdventureWork.h"
#include "Game/AdvPart/ScriptHandlers/AdvScriptHost.h"

namespace advscript {

inline ScenarioFrameInput gInput;
inline void FeedInput(ScenarioFrameInput* out) { *out = gInput; }

class AdvScript : public fxtest::EffectTest {
 protected:
  void SetUp() override {
    fxtest::EffectTest::SetUp();
    gInput = {};
    SetScenarioFrameInputSource(&FeedInput);
    ASSERT_NO_FATAL_FAILURE(host_.Create());
    adv = host_.adv;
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
    bench.Global(1) = 0;
    host_.Start("a", body + "\n@A idle\nop 33 v:g1 i:1\nop 105\nop 14 s:\"idle\" i:0\n", table);
  }
  // One frame; the script's task attached in this frame runs from the next.
  bool Tick(u32 ms = 16) { return Step(ms); }
  void Ticks(int n, u32 ms = 16) {
    for (int i = 0; i < n; ++i) ASSERT_TRUE(Tick(ms));
  }
  bool Idle() { return bench.Global(1) > 0; }

  AdvScriptHost host_;
  scntest::Bench& bench = host_.bench;
  AdvPart::CTWork_Adventure* adv = nullptr;
};

}  // namespace advscript
