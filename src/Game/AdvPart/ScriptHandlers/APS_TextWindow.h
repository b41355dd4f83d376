#pragma once
// The text-window commands: which window receives text, its visibility,
// motion, skin and position, the text and advance modes, the default and
// per-range fonts, ruby, the character and extra voices of the next text,
// line breaks and clearing. Positions refer to the next text: start line 1
// is the line on which it begins, and on start lines 0 and 1 the start
// column counts from the column where it begins; the script counts from 1.
#include "Game/AdvPart/ScriptHandlers/AdvObjectCommands.h"

// Wait object of 65: until the window's show or hide motion has ended.
class CQelWork_TextWndAnimWait : public IScriptCommandWork {
 public:
  u32 reserved = 0;
  u8 skipAllowed = 0;
};

// Wait object of the text break: a text number on a window, waited for like a text.
class CQelWork_TextBreak : public IScriptCommandWork {
 public:
  u32 window = 0;
  u32 textNumber = 0;
};

// Ruby and font positions: from 1 to this.
constexpr i32 kTextPositionMax = 30000;
// The name copied when a text has none, and the room for a name.
constexpr u32 kCopiedNameChars = 100;

LW_SCRIPT_HANDLER(ApsTextAddVoice);       // 61
LW_SCRIPT_HANDLER(ApsWindowShow);         // 62
LW_SCRIPT_HANDLER(ApsWindowHide);         // 63
LW_SCRIPT_HANDLER(ApsWindowSetVisible);   // 64
LW_SCRIPT_HANDLER(ApsWindowAnimWait);     // 65
LW_SCRIPT_HANDLER(ApsWindowFinishAnim);   // 66
LW_SCRIPT_HANDLER(ApsSystemTrayEnable);   // 67
LW_SCRIPT_HANDLER(ApsTextRuby);           // 68
LW_SCRIPT_HANDLER(ApsTextRubyRemove);     // 69
LW_SCRIPT_HANDLER(ApsTextDefaultFont);    // 70
LW_SCRIPT_HANDLER(ApsTextFontFace);       // 71
LW_SCRIPT_HANDLER(ApsTextFont);           // 72
LW_SCRIPT_HANDLER(ApsTextSelectWindow);   // 73
LW_SCRIPT_HANDLER(ApsTextMode);           // 74
LW_SCRIPT_HANDLER(ApsTextIgnore2);        // 75
LW_SCRIPT_HANDLER(ApsTextIgnore1);        // 76
LW_SCRIPT_HANDLER(ApsTextAdvanceMode);    // 77
LW_SCRIPT_HANDLER(ApsTextNop);            // 78
LW_SCRIPT_HANDLER(ApsWindowSkin);         // 79
LW_SCRIPT_HANDLER(ApsWindowPosition);     // 80
LW_SCRIPT_HANDLER(ApsTextLineBreak);      // 81
LW_SCRIPT_HANDLER(ApsTextClear);          // 82
LW_SCRIPT_HANDLER(ApsTextCharacter);      // 83
LW_SCRIPT_HANDLER(ApsTextCharEffect);     // 84
LW_SCRIPT_HANDLER(ApsTextFlag85);         // 85
// Continuations.
LW_SCRIPT_HANDLER(ApsTextWndAnimWaitStep);
LW_SCRIPT_HANDLER(ApsWaitWindowMotion);

// Not in the command table: a break that waits like a text (window
// number, text number) and ends it (ApsTextBreak) or fails with E_NOTIMPL
// after the click (the other two); hiding and showing the windows with a
// wait flag.
LW_SCRIPT_HANDLER(ApsTextBreak);
LW_SCRIPT_HANDLER(ApsTextBreak2);
LW_SCRIPT_HANDLER(ApsTextBreak3);
LW_SCRIPT_HANDLER(ApsTextBreakToFinish);
LW_SCRIPT_HANDLER(ApsTextBreakFinish);
LW_SCRIPT_HANDLER(ApsTextBreakNotImpl);
LW_SCRIPT_HANDLER(ApsWindowHideWait);
LW_SCRIPT_HANDLER(ApsWindowShowWait);

// A name of `length` characters (none: "???") into `out`, at most 100
// characters and the terminator.
void CopyNameOrDefault(char16_t* out, const char16_t* name, u32 length);
// Asks the setting to stop skip mode at a choice; answers false.
bool TextSkipStopsAtChoice();
// The value 85 stored last.
u32 GetTextFlag85();

bool InstallTextWindowCommands(ScenarioStep* table, u32 rows);
