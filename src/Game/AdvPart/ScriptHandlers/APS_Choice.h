#pragma once
// The choice commands: up to ten texts (with 103, each with a usage: can be
// chosen, shown but not choosable, left out) in the choice window; the
// 1-based choice goes into "rv" once the window has closed, after an
// automatic save when saving is allowed.
#include "Common/DirectGraphics/Surface.h"
#include "Common/TextControl/TextFieldCharTexture.h"
#include "Common/WindowControl/Dest.h"
#include "Game/AdvPart/ScriptHandlers/AdvObjectCommands.h"

// Characters a choice text may hold; longer texts are cut.
constexpr u32 kChoiceTextChars = 60;
// Usages: 0 choosable, 1 shown but not choosable, 2 left out.
constexpr u32 kChoiceUsageHidden = 2;

class CQelWork_Dest : public IScriptCommandWork {
 public:
  u32 cellCount = 0;
  DestChoiceRecord entries[kDestMaxChoices] = {};
  u32 choiceCount = 0;
  i32 result = 0;
  CTextFieldCharTextureBuffer glyphs;
  CSurface thumbnail;
};

LW_SCRIPT_HANDLER(ApsChoice);      // 102
LW_SCRIPT_HANDLER(ApsChoiceCond);  // 103
// The steps, in order.
LW_SCRIPT_HANDLER(ApsDestOpen);
LW_SCRIPT_HANDLER(ApsDestWait);
LW_SCRIPT_HANDLER(ApsDestDecided);

HRESULT CastToQelWorkDest(CQelWork_Dest** out, CScenarioThread* thread);

bool InstallChoiceCommands(ScenarioStep* table, u32 rows);
