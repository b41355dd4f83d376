#pragma once
// Writers of the two game-part chunks of a game state, for tests:
//   "ADVC": chunk header, the "ADVs" block of the adventure's 1,072 bytes of
//   fields and its CRC, then the state records of the active screen effects
//   (vibration, shake, focus line, smoothing, in that order);
//   "FMPC": chunk header, the "FMPs" state block, one "FMPe" block per event
//   (events, then set events) and one "FMPp" block per place, in the order
//   given (the engine writes the places by ascending name).
//
// Block names: "ADVCHead", "ADVs", and the effect records "VIBB.record",
// "SHAK.record", "FCSL.record", "SMTH.record"; "FMPCHead", "FMPs", "FMPe<i>"
// (events and set events counted together), "FMPp<i>".
#include <optional>
#include <string>
#include <vector>

#include "Common/EffectControl/ScreenEffect/FocusLine.h"
#include "Common/EffectControl/ScreenEffect/Shake.h"
#include "Common/EffectControl/ScreenEffect/Smooth.h"
#include "Common/EffectControl/ScreenEffect/VibrateWave.h"
#include "lwfixture/lib/FixtureImage.h"
#include "platform/base/Types.h"

namespace lwfix {

// A cleared record by default. An effect is active when its state is given.
struct AdvChunkParams {
  u32 version = 0;
  u8 restoreMode = 1;
  u8 fieldMapOpen = 0;
  std::optional<VibrateWaveParams> vibrate;
  u32 vibrateLayers = 0;
  std::optional<ShakeParams> shake;
  u32 shakeLayers = 0;
  std::optional<FocusLineParams> focusLine;
  u32 focusLineLayers = 0;
  std::optional<SmoothParams> smooth;
  u32 smoothParam = 0;
  std::u16string returnFile, returnLabel;  // 260 characters each
  u32 reserved = 0;
  u8 textAdvanceMode = 0;
  u32 permissions = 0xFFFFFFFFu;
  u8 nestedFlag = 0;
};

FixtureImage AdvChunkImage(const AdvChunkParams& p);

struct FieldMapEventParams {
  i32 id = -1, face = -1;
  std::u16string heading;  // 18 characters
  std::u16string place;    // 32
  std::u16string file, label;  // 128 each
};

struct FieldMapPlaceParams {
  std::u16string name;  // 32 characters
  u8 visible = 1, autoSave = 1;
};

// A fresh state by default.
struct FieldMapChunkParams {
  u32 version = 0;
  std::u16string mapName;
  i32 camera = -1, light = -1, fog = -1, bloom = -1;
  i32 dateMode = 1, valueA = 1, valueB = 0, counterStart = 0, counterTarget = 0, mapValue = -1;
  std::u16string caption;
  u8 sceneFlag = 0;
  std::vector<FieldMapEventParams> events, setEvents;
  std::vector<FieldMapPlaceParams> places;
  // Knobs: counts written in place of the real ones (negative: the real ones).
  i64 eventCountField = -1, setEventCountField = -1, placeCountField = -1;
};

FixtureImage FieldMapChunkImage(const FieldMapChunkParams& p);

}  // namespace lwfix
