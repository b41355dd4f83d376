#pragma once
// The screen effects' state records as the adventure part's save chunk holds
// them: four tag characters, the parameter fields little-endian at their own
// widths without gaps, and the CRC-16 of both stored high byte first. The
// image names the whole record "record"; the tag starts at 0 and the fields
// at kEffectFieldsOffset.
#include "Common/EffectControl/ScreenEffect/FocusLine.h"
#include "Common/EffectControl/ScreenEffect/Shake.h"
#include "Common/EffectControl/ScreenEffect/Smooth.h"
#include "Common/EffectControl/ScreenEffect/VibrateWave.h"
#include "lwfixture/lib/FixtureImage.h"

namespace lwfix {

constexpr u64 kEffectFieldsOffset = 4;

FixtureImage EffectStateImage(const FocusLineParams& p);  // "FCSL", 52 bytes
FixtureImage EffectStateImage(const ShakeParams& p);      // "SHAK", 27 bytes
FixtureImage EffectStateImage(const SmoothParams& p);     // "SMTH", 18 bytes
FixtureImage EffectStateImage(const VibrateWaveParams& p);  // "VIBB", 58 bytes

}  // namespace lwfix
