/*
 * Turns stored settings into slider positions and texts, and positions back into settings. Most
 * pairs clamp to the slider's range, so a setting outside it shows at the nearer end. A setting
 * between two steps is not kept exactly once it has gone through a position and back.
 */
#include "Common/SystemOption/SettingListPropProc/PageConversions.h"

#include <algorithm>
#include <cstdio>

#include "platform/base/Format.h"
#include "platform/base/Text.h"

namespace {

// x + 0.5 truncated toward zero, as the pages round a position.
i32 Nearest(double x) { return static_cast<i32>(x + 0.5); }

// printf's "%.1f" through the C library (our own formatter has no floating point).
std::u16string OneDecimal(double v, const char* suffix) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.1f%s", v, suffix);
  return plat::Utf8ToUtf16(buf);
}

}  // namespace

i32 VolumeToSliderPos(i32 volume) { return kVolumeSliderMax - std::clamp(volume, 0, kVolumeSliderMax); }
i32 SliderPosToVolume(i32 pos) { return kVolumeSliderMax - std::clamp(pos, 0, kVolumeSliderMax); }

// The integer division drops the fraction: 128 gives 50, and 254 still gives 99.
std::u16string VolumePercentText(i32 volume) { return plat::FormatString(u"%d", volume * 100 / 255); }
std::u16string VolumePercentDecimalText(i32 volume) { return OneDecimal(volume * 100.0 / 255, "%"); }

// The cast to double comes before the subtraction because an unsigned value below 500 would wrap;
// 300 goes negative and clamps to 0. 1250 ms gives 7.5, rounds to 8 and reads back as 1300 ms.
i32 FadeTimeToSliderPos(u32 ms) {
  return std::clamp(Nearest((static_cast<double>(ms) - 500) * 45 / 4500), 0, kFadeTimeSliderMax);
}
u32 FadeSliderPosToTime(i32 pos) { return static_cast<u32>(std::clamp(pos, 0, kFadeTimeSliderMax) * 4500 / 45 + 500); }

std::u16string SecondsText(u32 ms) { return OneDecimal(ms / 1000.0, " 秒"); }

i32 TextSpeedToSliderPos(i32 speed) { return std::clamp(Nearest(speed * 10.0 / 100), 0, kTextSliderMax); }
i32 TextSpeedFromSliderPos(i32 pos) { return std::clamp(pos, 0, kTextSliderMax) * 10; }
i32 AutoWaitBaseToSliderPos(i32 base) { return std::clamp(Nearest(base * 10.0 / 5000), 0, kTextSliderMax); }
i32 AutoWaitBaseFromSliderPos(i32 pos) { return std::clamp(pos, 0, kTextSliderMax) * 500; }
i32 AutoWaitPerCharToSliderPos(i32 per) { return std::clamp(Nearest(per * 10.0 / 200), 0, kTextSliderMax); }
i32 AutoWaitPerCharFromSliderPos(i32 pos) { return std::clamp(pos, 0, kTextSliderMax) * 20; }

i32 CursorMoveTimeToSliderPos(u32 ms) {
  return std::clamp(Nearest((static_cast<double>(ms) - 1) * 10 / 999), 0, kCursorMoveSliderMax);
}
// Multiplying before dividing yields the round values: position 1 gives 99 + 1 = 100 ms, position
// 2 gives 199 + 1 = 200 ms.
u32 CursorMoveSliderPosToTime(i32 pos) { return static_cast<u32>(std::clamp(pos, 0, kCursorMoveSliderMax) * 999 / 10 + 1); }

// The division truncates instead of rounding: 2500 ms lands on position 1, which reads back as
// 2000 ms.
i32 HideDelayToSliderPos(u32 ms) {
  // Integer arithmetic: the whole seconds 1..10 map onto the positions exactly.
  const i64 pos = (static_cast<i64>(ms) - 1000) * 9 / 9000;
  return static_cast<i32>(std::clamp<i64>(pos, 0, kHideDelaySliderMax));
}
u32 HideDelaySliderPosToTime(i32 pos) { return static_cast<u32>(std::clamp(pos, 0, kHideDelaySliderMax) * 9000 / 9 + 1000); }

i32 StrengthToSliderPos(u32 percent) { return static_cast<i32>(std::min<u32>((percent + 5) / 10, kStrengthSliderMax)); }
u32 StrengthFromSliderPos(i32 pos) { return static_cast<u32>(std::clamp(pos, 0, kStrengthSliderMax) * 10); }
std::u16string StrengthText(u32 percent) { return plat::FormatString(u"%d%%", static_cast<i32>(percent)); }
i32 StrengthToEffectForce(u32 percent) { return static_cast<i32>(percent / 100.0 * 10000); }
// 50 percent gives 32767.5, cut to 32767. The cap keeps values above 100 percent within u16.
u16 StrengthToMotorSpeed(u32 percent) {
  return static_cast<u16>(std::min(percent / 100.0 * 65535, 65535.0));
}

i32 AnalogRightSliderPos(i32 threshold) { return threshold; }
i32 AnalogLeftSliderPos(i32 threshold, i32 maximum) { return maximum - threshold; }
i32 AnalogThresholdFromRightPos(i32 pos) { return pos; }
i32 AnalogThresholdFromLeftPos(i32 pos, i32 maximum) { return maximum - pos; }

AnalogBand AnalogRightBand(i32 v, i32 maximum) {
  if (v <= 0) return {};
  return {0, std::min(v, maximum)};
}
// The left slider is mirrored, so its band ends at the maximum: v = -1000 with a maximum of 4096
// gives 3096 to 4096.
AnalogBand AnalogLeftBand(i32 v, i32 maximum) {
  if (v >= 0) return {};
  // -v of -32768 does not fit the slider of maximum 32767: the band is full.
  const i64 depth = std::min<i64>(-static_cast<i64>(v), maximum);
  return {maximum - static_cast<i32>(depth), maximum};
}
std::u16string AnalogValueText(i32 value, i32 maximum) { return plat::FormatString(u"%d/%d pt", value, maximum); }

// Each channel is worked out alone so that no carry reaches its neighbour: window 255 with text 0
// gives 191.
u32 UnsetKeyTextColour(u32 windowRgb, u32 textRgb) {
  u32 out = 0;
  for (u32 shift : {0u, 8u, 16u}) {
    const u32 w = windowRgb >> shift & 0xFF, t = textRgb >> shift & 0xFF;
    out |= std::min<u32>(w * 6 / 8 + t / 4, 0xFF) << shift;
  }
  return out;
}
