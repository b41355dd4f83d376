#pragma once
// The script's general game functions: a value kept in the position record,
// settings read into "rv", unlocks and marks in the global save, the
// difficulty, and whether this adventure runs inside another.
#include "Game/AdvPart/ScriptHandlers/AdvObjectCommands.h"

namespace AdvPart {

LW_SCRIPT_HANDLER(ApsSetScenePosValue);  // 59
LW_SCRIPT_HANDLER(ApsGetSetting);        // 110
LW_SCRIPT_HANDLER(ApsUnlockReplay);      // 196
LW_SCRIPT_HANDLER(ApsIsSubAdventure);    // 198
LW_SCRIPT_HANDLER(ApsSetCgSeen);         // 202
LW_SCRIPT_HANDLER(ApsSetDifficulty);     // 203
LW_SCRIPT_HANDLER(ApsGetDifficulty);     // 204
LW_SCRIPT_HANDLER(ApsUnlockMusic);       // 238

// Scene replays the script may unlock, and the CG marks it may set.
constexpr u32 kScriptReplayCount = 30;
constexpr u32 kScriptCgSeenCount = 678;

bool InstallGenericCommands(ScenarioStep* table, u32 rows);

}  // namespace AdvPart
