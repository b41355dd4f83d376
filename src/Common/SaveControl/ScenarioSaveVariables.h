#pragma once
// The scenario variables that belong to the saves: the global array (kept in
// the global save, shared by every game state) with its name list, and the
// game state in use, whose local array the scenario engine reads. Both are
// absent until the save side creates or loads them.
#include "Common/ScenarioControl/ScenarioVariable.h"

HRESULT CreateGlobalScenarioVariables(u32 count);
HRESULT AddGlobalScenarioVariableName(const char16_t* name, i32 index);
void ReleaseGlobalScenarioVariables();
i32* GlobalScenarioVariableAt(u32 index);
i32* FindGlobalScenarioVariable(const char16_t* name);
i32 GlobalScenarioVariableIndexOf(const char16_t* name);
i32 GlobalScenarioVariableIndexOfAddress(const i32* value);
CScenarioVariable* GetGlobalScenarioVariables();

// The local variable array of the game state in use, or null while none is loaded.
void SetCurrentLocalScenarioVariables(CScenarioVariable* locals);
CScenarioVariable* GetCurrentLocalScenarioVariables();
