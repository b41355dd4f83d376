#pragma once
// The script's general game functions: a value kept in the position record,
// a parked thread, the click wait, settings read into "rv", permissions, pad
// vibration, the staff roll, the cleared-data save and the save window,
// query and message dialogs, unlocks and marks in the global save, the
// difficulty, movies, the field map, and the ends of the adventure.
#include <string>
#include <string_view>

#include "Game/AdvPart/ScriptHandlers/AdvObjectCommands.h"

namespace AdvPart {

class CTWork_Adventure;

LW_SCRIPT_HANDLER(ApsSetScenePosValue);  // 59
LW_SCRIPT_HANDLER(ApsHaltThread);        // 106
LW_SCRIPT_HANDLER(ApsClickWait);         // 107
LW_SCRIPT_HANDLER(ApsGetSetting);        // 110
LW_SCRIPT_HANDLER(ApsSetPermission);     // 111
LW_SCRIPT_HANDLER(ApsPadVibration);      // 188
LW_SCRIPT_HANDLER(ApsStaffRoll);         // 189
LW_SCRIPT_HANDLER(ApsSaveClearData);     // 190
LW_SCRIPT_HANDLER(ApsOpenSaveWindow);    // 191
LW_SCRIPT_HANDLER(ApsQueryDialog);       // 192
LW_SCRIPT_HANDLER(ApsQueryDialogOptional);  // 193
LW_SCRIPT_HANDLER(ApsMessageDialog);     // 194
LW_SCRIPT_HANDLER(ApsMessageDialogFormat);  // 195
LW_SCRIPT_HANDLER(ApsUnlockReplay);      // 196
LW_SCRIPT_HANDLER(ApsEndSubAdventure);   // 197
LW_SCRIPT_HANDLER(ApsIsSubAdventure);    // 198
LW_SCRIPT_HANDLER(ApsEndAdventure);      // 199
LW_SCRIPT_HANDLER(ApsMoviePlay);         // 200
LW_SCRIPT_HANDLER(ApsMovieStop);         // 201
LW_SCRIPT_HANDLER(ApsSetCgSeen);         // 202
LW_SCRIPT_HANDLER(ApsSetDifficulty);     // 203
LW_SCRIPT_HANDLER(ApsGetDifficulty);     // 204
LW_SCRIPT_HANDLER(ApsEnterFieldMap);     // 205
LW_SCRIPT_HANDLER(ApsFieldMapReturn);    // 206
LW_SCRIPT_HANDLER(ApsUnlockMusic);       // 238

// Handlers the command table leaves out (no script reaches them): the
// byte the save header keeps for the script, the title's extra flags of
// the global save, and the script's mark bits in the save header, which
// the next save writes. The queries take the variable first, then the bit.
LW_SCRIPT_HANDLER(ApsSetSaveScriptValue);  // value
LW_SCRIPT_HANDLER(ApsSetExtraFlag);        // bit
LW_SCRIPT_HANDLER(ApsIsExtraFlagSet);      // variable, bit
LW_SCRIPT_HANDLER(ApsSetSaveMarkBit);      // bit
LW_SCRIPT_HANDLER(ApsIsSaveMarkBitSet);    // variable, bit

// The wait object of the dialog commands: the number of the button chosen
// (1 the first) and the dialog's task, which goes with the object.
class CQelWork_Dialog : public IScriptCommandWork {
 public:
  CQelWork_Dialog() = default;
  ~CQelWork_Dialog() override;
  i32 result = 0;
  CTaskInfo* dialogTask = nullptr;
};

// The wait object of the click wait: whether auto and skip may end it.
class CQelWork_Button : public IScriptCommandWork {
 public:
  bool allowAutoSkip = false;
};

// The room of a dialog's text, the terminator included.
constexpr u32 kDialogTextUnits = 1024;

// A dialog's text with its escapes resolved: backslash backslash, n and q
// give a backslash, a line feed and a double quote; a backslash with any
// other character drops both. False (traced) when the text is cut at
// kDialogTextUnits - 1 characters; `out` then holds what fits.
bool UnescapeDialogText(std::u16string_view text, std::u16string* out);

// One argument of the formatted message dialog: an integer or a text.
struct DialogFormatArg {
  bool isInteger = false;
  i32 value = 0;
  std::u16string text;
};
// The formatted message's text: each conversion of `format` takes the next
// argument, which must be of its kind (d, i, u, x, X, o, c integers; s, S
// texts; flags, width and precision as usual); a conversion without an
// argument, of the other kind or not understood is traced and written as
// it stands. The format itself is never handed to a formatter. False
// (traced) when the text is cut at kDialogTextUnits - 1 characters.
bool FormatDialogText(std::u16string_view format, const DialogFormatArg* args, u32 count, std::u16string* out);

// The frame of a command that waits for a click: the click-wait state, then
// the frame offered to the system buttons. True when a system function
// took the input; the command returns `*status` then, and `resume` runs on
// `thread` when the function is over.
bool OfferWaitFrameToSystem(CTWork_Adventure* adv, CScenarioThread* thread, bool* advanced, ScenarioStep resume,
                            HRESULT* status);

// The adventure's new-game mark for the cleared-data save (the game
// object's MarkClearData): the restore mode of its record becomes 1 until
// the save window the question leads to has closed, or the question was
// answered "いいえ"; then the mode before it comes back.
HRESULT MarkAdventureNewGameOnLoad(CTaskInfo* scenarioTask);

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
Result ParkedThreadStep(CTaskInfo* task, CTWork_Scenario* work, CScenarioThread* thread, bool* advanced);

bool InstallGenericCommands(ScenarioStep* table, u32 rows);

}  // namespace AdvPart
