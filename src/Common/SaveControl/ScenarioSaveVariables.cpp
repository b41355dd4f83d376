/*
 * Holds one process-wide array of global scenario variables, its name list and a pointer to the
 * local variables in use. The functions forward to these three, so all callers share the same
 * state.
 */
#include "Common/SaveControl/ScenarioSaveVariables.h"

namespace {

CScenarioVariableNameList gGlobalNames;
CScenarioVariable gGlobals;
// Not owned: only the address is kept, so it must be replaced or set to null before that array is
// destroyed.
CScenarioVariable* gCurrentLocals = nullptr;

}  // namespace

HRESULT CreateGlobalScenarioVariables(u32 count) { return gGlobals.Create(count, &gGlobalNames); }

HRESULT AddGlobalScenarioVariableName(const char16_t* name, i32 index) { return gGlobalNames.Add(name, index); }

void ReleaseGlobalScenarioVariables() {
  gGlobals.Release();
  gGlobalNames.Clear();
}

i32* GlobalScenarioVariableAt(u32 index) { return gGlobals.At(index); }
i32* FindGlobalScenarioVariable(const char16_t* name) { return gGlobals.Find(name); }
i32 GlobalScenarioVariableIndexOf(const char16_t* name) { return gGlobals.IndexOf(name); }
i32 GlobalScenarioVariableIndexOfAddress(const i32* value) { return gGlobals.IndexOfAddress(value); }
CScenarioVariable* GetGlobalScenarioVariables() { return &gGlobals; }

void SetCurrentLocalScenarioVariables(CScenarioVariable* locals) { gCurrentLocals = locals; }
CScenarioVariable* GetCurrentLocalScenarioVariables() { return gCurrentLocals; }
