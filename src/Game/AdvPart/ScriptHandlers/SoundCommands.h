#pragma once
// The script's sound commands: music and sound effects by number (the
// number is also the object slot), voices by voice id, waits for effects and
// voices, and the stack of stored sound states. They keep no sound state of
// their own; the sound system saves what they start.
#include <string>

#include "Game/AdvPart/ScriptHandlers/AdvObjectCommands.h"

namespace AdvPart {

LW_SCRIPT_HANDLER(ApsBgmPlay);          // 86
LW_SCRIPT_HANDLER(ApsBgmPlayOnce);      // 87
LW_SCRIPT_HANDLER(ApsBgmStop);          // 88
LW_SCRIPT_HANDLER(ApsBgmChange);        // 89
LW_SCRIPT_HANDLER(ApsBgmVolume);        // 90
LW_SCRIPT_HANDLER(ApsSe);               // 91
LW_SCRIPT_HANDLER(ApsSeStop);           // 92
LW_SCRIPT_HANDLER(ApsSeVolume);         // 93
LW_SCRIPT_HANDLER(ApsVoicePlay);        // 94
LW_SCRIPT_HANDLER(ApsVoiceStopAll);     // 95
LW_SCRIPT_HANDLER(ApsSoundPush);        // 96
LW_SCRIPT_HANDLER(ApsSoundPop);         // 97
LW_SCRIPT_HANDLER(ApsSoundStackReset);  // 98
LW_SCRIPT_HANDLER(ApsSeWait);           // 108
LW_SCRIPT_HANDLER(ApsVoiceWait);        // 109

// The longest fade a sound command passes on.
constexpr u32 kSoundCommandMaxFadeMs = 30000;

// A pop's restore flags as text: "{bgm,se,all}" with the members whose bit
// is set, "{none}" when none of bits 0 to 2 is.
std::u16string FormatSoundPopFlags(u32 flags);

// Writes the sound rows into a handler table of `rows` entries; false when
// the table is too short for them.
bool InstallSoundCommands(ScenarioStep* table, u32 rows);

}  // namespace AdvPart
