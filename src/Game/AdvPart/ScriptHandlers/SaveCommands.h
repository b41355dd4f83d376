#pragma once
// The script's save commands: the title a save shows (and its stack of ten),
// restore and return points with a snapshot of the whole game state in the
// work save files 123 to 125, and single local variables copied out of the
// snapshot of file 124.
#include "Game/AdvPart/ScriptHandlers/AdvObjectCommands.h"

class CLocalSavePrivateData;

namespace AdvPart {

LW_SCRIPT_HANDLER(ApsSetSaveTitle);          // 54
LW_SCRIPT_HANDLER(ApsPushSaveTitle);         // 55
LW_SCRIPT_HANDLER(ApsPopSaveTitle);          // 56
LW_SCRIPT_HANDLER(ApsClearSaveTitles);       // 57
LW_SCRIPT_HANDLER(ApsSetRestorePoint);       // 58: file 123
LW_SCRIPT_HANDLER(ApsSetReturnPoint);        // 229: file 124
LW_SCRIPT_HANDLER(ApsLoadSnapshotState);     // 230
LW_SCRIPT_HANDLER(ApsReturnToSnapshot);      // 231
LW_SCRIPT_HANDLER(ApsSaveCommand232);        // 232
LW_SCRIPT_HANDLER(ApsSaveCommand233);        // 233
LW_SCRIPT_HANDLER(ApsSaveCommand234);        // 234
LW_SCRIPT_HANDLER(ApsCopySnapshotVariable);  // 235
// The same kind of point for file 125; no row reaches it.
LW_SCRIPT_HANDLER(ApsSetRestorePoint125);

// The longest save title the command passes on (units).
constexpr u32 kSaveTitleCommandUnits = 135;
// A label of this many code page 932 bytes or more is named too long.
constexpr u32 kRestoreLabelBytes = 128;

// The game state that work file 124 was read into by command 230.
CLocalSavePrivateData& GetSnapshotState();

bool InstallSaveCommands(ScenarioStep* table, u32 rows);

}  // namespace AdvPart
