#pragma once
// The script's general game functions: a value kept in the position record,
// settings read into "rv", unlocks and marks in the global save, the
// difficulty, and whether this adventure runs inside another.
#include "Game/AdvPart/ScriptHandlers/AdvObjectCommands.h"

namespace AdvPart {

LW_SCRIPT_HANDLER(ApsSetScenePosValue);  // 59
LW_SCRIPT_HANDLER(ApsGetSetting);        // 110
LW_SCRIPT_HANDLER(ApsStaffRoll);         // 189
LW_SCRIPT_HANDLER(ApsUnlockReplay);      // 196
LW_SCRIPT_HANDLER(ApsEndSubAdventure);   // 197
LW_SCRIPT_HANDLER(ApsIsSubAdventure);    // 198
LW_SCRIPT_HANDLER(ApsEndAdventure);      // 199
LW_SCRIPT_HANDLER(ApsSetCgSeen);         // 202
LW_SCRIPT_HANDLER(ApsSetDifficulty);     // 203
LW_SCRIPT_HANDLER(ApsGetDifficulty);     // 204
LW_SCRIPT_HANDLER(ApsUnlockMusic);       // 238

// Scene replays the script may unlock, and the CG marks it may set.
constexpr u32 kScriptReplayCount = 30;
constexpr u32 kScriptCgSeenCount = 678;

// The staff roll's start: pushes the roll's scene over the adventure
// (taking effect at the end of the frame) and answers S_OK, or a failure
// when the roll cannot start. The staff roll fills it when it wires itself
// in; null empties it again (tests).
using StaffRoleStartProc = HRESULT (*)(i32 roll);
void SetStaffRoleStart(StaffRoleStartProc proc);
// Starts the roll through the filled entry. Empty: traces
// "not available: StartStaffRole" once and answers E_NOTIMPL, so the command
// fails as it does for a roll that cannot start.
HRESULT CallStaffRoleStart(i32 roll);
// Forgets that the empty entry was traced (tests).
void ResetStaffRoleStartTrace();

// A step that leaves the thread where it is: it never moves on by itself.
HRESULT ParkedThreadStep(CTaskInfo* task, CTWork_Scenario* work, CScenarioThread* thread, bool* advanced);

bool InstallGenericCommands(ScenarioStep* table, u32 rows);

}  // namespace AdvPart
