#pragma once
// The script's whole-screen effects: vibration, flash, surprise, shake,
// focus lines and smoothing. The commands turn script values into the
// effects' parameter records, keep each effect's task in its cell of the
// adventure work, wait for finite effects (a skip ends them early), and
// remember the endless ones in the adventure's save record so that a loaded
// game shows them again; the stop commands forget them.
#include "Common/EffectControl/ScreenEffect/FocusLine.h"
#include "Common/EffectControl/ScreenEffect/VibrateWave.h"
#include "Game/AdvPart/ScriptHandlers/AdvObjectCommands.h"

namespace AdvPart {

LW_SCRIPT_HANDLER(ApsVibrate);          // 112
LW_SCRIPT_HANDLER(ApsVibrateEx);        // 113
LW_SCRIPT_HANDLER(ApsVibrateStop);      // 114
LW_SCRIPT_HANDLER(ApsFlash);            // 115
LW_SCRIPT_HANDLER(ApsFlashEx);          // 116
LW_SCRIPT_HANDLER(ApsSurprise);         // 117
LW_SCRIPT_HANDLER(ApsShake);            // 118
LW_SCRIPT_HANDLER(ApsShakeEx);          // 119
LW_SCRIPT_HANDLER(ApsShakeStop);        // 120
LW_SCRIPT_HANDLER(ApsFocusLine);        // 121
LW_SCRIPT_HANDLER(ApsFocusLineEx);      // 122
LW_SCRIPT_HANDLER(ApsFocusLineStop);    // 123
LW_SCRIPT_HANDLER(ApsSmooth);           // 128
LW_SCRIPT_HANDLER(ApsSmoothEx);         // 129
LW_SCRIPT_HANDLER(ApsSmoothChange);     // 130
LW_SCRIPT_HANDLER(ApsSmoothStop);       // 131
// Two operations of the family that no row reaches: a wait for the
// vibration without skip handling, and one that is not available here.
LW_SCRIPT_HANDLER(ApsVibrateWaitPlain);
HRESULT ApsScreenEffectNotImplemented();

// The draw priority of effects without layer values: layer kind 3, 0.
constexpr u32 kEffectDefaultDrawPriority = 0x06000000;

// The draw priority of a layer kind (0 taken as 3) and a priority in it.
u32 EffectDrawPriority(u32 layerKind, u32 priority);

// The vibration record of the script's values: amplitudes in pixels, scales
// in percent, the rotation in tenths of a degree; every decay rate is
// max(speed / 4, 50).
VibrateWaveParams BuildVibrationRecord(u32 duration, u32 speed, i32 x, i32 y, i32 xScale, i32 yScale,
                                       i32 rotation);

// The surprise presets: zooms, echo alpha and blend, echoes, overlay colour,
// alpha and blend.
struct SurprisePreset {
  float zoomX, zoomY;
  u32 echoAlpha, echoBlend, echoes;
  u32 overlayColor, overlayAlpha, overlayBlend;
};
constexpr u32 kSurprisePresetCount = 9;
extern const SurprisePreset kSurprisePresets[kSurprisePresetCount];

bool InstallScreenEffectCommands(ScenarioStep* table, u32 rows);

}  // namespace AdvPart
