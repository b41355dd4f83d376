#pragma once
// Whole-screen changes: the forty transitions between the captured old
// screen and the new scene, the wait for them, and the fades to a colour
// that end a scene and leave a plain background of that colour.
#include "Game/AdvPart/ScriptHandlers/AdvObjectCommands.h"

// Wait object of the fades: the colour of the background left behind.
class CQelWork_Fade : public IScriptCommandWork {
 public:
  u32 color = 0;
};

// The thread's wait object as a fade's: E_POINTER without one, 0x80040204
// for another command's.
HRESULT CastToQelWorkFade(CQelWork_Fade** out, CScenarioThread* thread);

// Effects of the transition command, and the values they are made with.
constexpr u32 kTransitionEffectCount = 40;
constexpr u32 kTransitionLongestMs = 30000;

LW_SCRIPT_HANDLER(ApsTransition);      // 132
LW_SCRIPT_HANDLER(ApsTransitionWait);  // 133
LW_SCRIPT_HANDLER(ApsFadeOut);         // 134
LW_SCRIPT_HANDLER(ApsFade135);         // 135
LW_SCRIPT_HANDLER(ApsFadeWhite);       // 136
LW_SCRIPT_HANDLER(ApsFade137);         // 137
LW_SCRIPT_HANDLER(ApsFadeColor);       // 138
LW_SCRIPT_HANDLER(ApsFade139);         // 139
// Their continuations.
LW_SCRIPT_HANDLER(ApsTransWaitStep);
LW_SCRIPT_HANDLER(ApsFadeWaitStep);

// Starts transition `effect` (0 to 39) in `cell` under `parent`.
HRESULT CreateTransitionEffect(CTaskInfo** cell, CTaskInfo* parent, u32 effect, u32 extra, u32 milliseconds,
                               u32 drawPriority);

bool InstallTransitionCommands(ScenarioStep* table, u32 rows);
