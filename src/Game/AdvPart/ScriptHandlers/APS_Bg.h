#pragma once
// Backgrounds and picture animations of the adventure screen: ten
// background slots (an image of the background set, or a flat colour) and
// frame-by-frame animations from the effect archive, all scene objects of
// the live object manager.
#include "Game/AdvPart/ScriptHandlers/AdvObjectCommands.h"

// Images of the background set below this index are CGs: showing one marks
// it as seen in the global save.
constexpr u32 kCgSeenBound = 678;

// Wait object of ApsAnimationLoad: until no frame is loading any more.
class CQelWork_Animation_LoadWait : public IScriptCommandWork {
 public:
  u32 number = 0;
  u32 moduleSlot = 0;
};

// Wait object of ApsAnimationWait: until the animation has ended.
class CQelWork_AnimationWait : public IScriptCommandWork {
 public:
  u32 number = 0;
  u32 moduleSlot = 0;
  bool skippable = false;
};

LW_SCRIPT_HANDLER(ApsBg);               // 99
LW_SCRIPT_HANDLER(ApsBgSet);            // 100
LW_SCRIPT_HANDLER(ApsBgColor);          // 101
LW_SCRIPT_HANDLER(ApsAnimationLoad);    // 163
LW_SCRIPT_HANDLER(ApsAnimationStart);   // 164
LW_SCRIPT_HANDLER(ApsAnimationWait);    // 165
LW_SCRIPT_HANDLER(ApsAnimationDelete);  // 166
LW_SCRIPT_HANDLER(ApsAnimationPlay);    // 167
LW_SCRIPT_HANDLER(ApsAnimationPause);   // 168
// Their continuations.
LW_SCRIPT_HANDLER(ApsAnimationLoadWaitStep);
LW_SCRIPT_HANDLER(ApsAnimationWaitStep);

// Writes the background and animation rows into a handler table of `rows`
// entries; false when the table is too short for them.
bool InstallBgAnimationCommands(ScenarioStep* table, u32 rows);
