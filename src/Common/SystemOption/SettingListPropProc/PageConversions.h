#pragma once
// The conversions the settings pages apply between a stored value and what a
// control shows: slider positions, percent and seconds texts, the analog
// threshold sliders and their live bands, and the colours the list painter
// takes. Pure functions, so each page and its tests agree on one table.
#include <string>

#include "platform/base/Types.h"

// ---- sound page ------------------------------------------------------------------
// Volume sliders run 0..255 with the top loud: position = 255 - volume.
constexpr i32 kVolumeSliderMax = 255;
i32 VolumeToSliderPos(i32 volume);
i32 SliderPosToVolume(i32 pos);
// "%d" of volume x 100 / 255 (integer).
std::u16string VolumePercentText(i32 volume);
// "%.1f%%" of volume x 100.0 / 255: the BGM-while-voice percent and the character list.
std::u16string VolumePercentDecimalText(i32 volume);

// Volume change time slider 0..45: 500..5000 ms in 100 ms steps.
constexpr i32 kFadeTimeSliderMax = 45;
i32 FadeTimeToSliderPos(u32 ms);
u32 FadeSliderPosToTime(i32 pos);

// "%.1f 秒" of ms / 1000.
std::u16string SecondsText(u32 ms);

// ---- text page -------------------------------------------------------------------
constexpr i32 kOpacitySliderMax = 256;
constexpr i32 kTextSliderMax = 10;
// Text speed 0..100 ms per character in steps of 10.
i32 TextSpeedToSliderPos(i32 speed);
i32 TextSpeedFromSliderPos(i32 pos);
// Auto-wait base 0..5000 ms in steps of 500.
i32 AutoWaitBaseToSliderPos(i32 base);
i32 AutoWaitBaseFromSliderPos(i32 pos);
// Auto wait per character 0..200 ms in steps of 20.
i32 AutoWaitPerCharToSliderPos(i32 per);
i32 AutoWaitPerCharFromSliderPos(i32 pos);

// ---- mouse page ------------------------------------------------------------------
// Cursor move time slider 0..10: 1, 100, 200, ... 1000 ms.
constexpr i32 kCursorMoveSliderMax = 10;
i32 CursorMoveTimeToSliderPos(u32 ms);
u32 CursorMoveSliderPosToTime(i32 pos);
// Idle time before hiding the cursor, slider 0..9: 1000..10000 ms.
constexpr i32 kHideDelaySliderMax = 9;
i32 HideDelayToSliderPos(u32 ms);
u32 HideDelaySliderPosToTime(i32 pos);

// ---- controller pages ------------------------------------------------------------
// Vibration strength slider 0..10 in tens of percent, rounded half up.
constexpr i32 kStrengthSliderMax = 10;
i32 StrengthToSliderPos(u32 percent);
u32 StrengthFromSliderPos(i32 pos);
// "%d%%".
std::u16string StrengthText(u32 percent);
// Force of a DirectInput test (0..10000) and the motor speed of an XInput test.
i32 StrengthToEffectForce(u32 percent);
u16 StrengthToMotorSpeed(u32 percent);

// ---- analog threshold page -------------------------------------------------------
constexpr i32 kAnalogMaxDirectInput = 4096;
constexpr i32 kAnalogMaxXInput = 32767;
// The right slider shows the positive threshold, the left one runs from the
// centre outwards: position = maximum - threshold.
i32 AnalogRightSliderPos(i32 threshold);
i32 AnalogLeftSliderPos(i32 threshold, i32 maximum);
i32 AnalogThresholdFromRightPos(i32 pos);
i32 AnalogThresholdFromLeftPos(i32 pos, i32 maximum);
// The live band of one side for a deflection v; {0, 0} when empty. A
// deflection beyond the maximum (-32768 on a pad whose maximum is 32767)
// draws the full band.
struct AnalogBand {
  i32 start = 0, end = 0;
  friend constexpr bool operator==(const AnalogBand&, const AnalogBand&) = default;
};
AnalogBand AnalogRightBand(i32 v, i32 maximum);
AnalogBand AnalogLeftBand(i32 v, i32 maximum);
// "%d/%d pt".
std::u16string AnalogValueText(i32 value, i32 maximum);

// ---- colours ---------------------------------------------------------------------
// A stored colour 0x00BBGGRR as the painter's 0x00RRGGBB.
constexpr u32 ColorRefToRgb(u32 c) { return (c & 0xFF) << 16 | (c & 0xFF00) | (c >> 16 & 0xFF); }
constexpr u32 RgbToColorRef(u32 c) { return ColorRefToRgb(c); }
// The grey of a key column without key: per channel window x 6 / 8 + text / 4.
u32 UnsetKeyTextColour(u32 windowRgb, u32 textRgb);
