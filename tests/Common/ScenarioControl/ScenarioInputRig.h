#pragma once
// The scenario's input of a frame in tests that run scenes through their own
// frames: taken from a source with no automatic mode or skipping on, and
// handed back; and the program's own source (the held and pressed actions
// and whether a modal task stands, as the game's main loop hands them over).
#include "Common/ScenarioControl/ScenarioSkip.h"
#include "Common/TaskSystem/TaskUtility.h"
#include "Lib/app/InputPlus.h"

inline void StartScenarioInput(ScenarioFrameInputSource source) {
  SetScenarioFrameInputSource(source);
  ResetAutoSkipModes();
  SetSkipFlag(false);
}

inline void EndScenarioInput() {
  SetScenarioFrameInputSource(nullptr);
  ResetAutoSkipModes();
  SetSkipFlag(false);
}

inline void ProgramScenarioInput(ScenarioFrameInput* out) {
  out->held = static_cast<u32>(g_InputPlus.HeldActions());
  out->pressed = static_cast<u32>(g_InputPlus.PressedActions());
  out->modalActive = TaskIsModalActive();
}
