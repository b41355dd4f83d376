/*
 * Checks the conversions between stored settings and what the settings pages show: slider
 * positions, texts, test forces, analog bands and colours. The cases are mostly tables of fixed
 * inputs and expected results, run in a loop at the end of each test. Slider conversions are
 * checked in each direction on its own and then as round trips, so an error that cancels itself
 * out still shows. The functions are called directly, with no dialog or shared state, so the tests
 * can run in any order.
 */
#include "Common/SystemOption/SettingListPropProc/PageConversions.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// value -> position and position -> value of one slider, with the ends and the
// edge values the pages are checked at.
struct SliderCase {
  const char* name;
  // A row fills just the direction its test calls and leaves the other null. Calling an empty
  // std::function throws, so a row must not be moved to the other table without swapping its
  // function.
  std::function<i32(i64)> toPos;
  std::function<i64(i32)> fromPos;
  // 64 bits hold both the signed and the unsigned 32-bit settings; each lambda casts back to the
  // type its conversion takes.
  i64 value;
  i32 pos;
};

TEST(PageConversions, SliderPositionsFromValues) {
  // Values between two steps go to the nearest, halves upward: fade 560 is (560 - 500) / 100 =
  // 0.6, so 1, and per char 30 is 30 / 20 = 1.5, so 2. Base 1249 lies just under the midpoint 1250
  // and stays at 2. Values beyond a slider's range clamp to its ends. The left analog slider is
  // mirrored: 32767 - 6553 = 26214.
  const std::vector<SliderCase> cases = {
      // Sound page: the top of a volume slider is loud.
      {"volume 255", [](i64 v) { return VolumeToSliderPos(static_cast<i32>(v)); }, nullptr, 255, 0},
      {"volume 0", [](i64 v) { return VolumeToSliderPos(static_cast<i32>(v)); }, nullptr, 0, 255},
      {"volume 128", [](i64 v) { return VolumeToSliderPos(static_cast<i32>(v)); }, nullptr, 128, 127},
      {"fade 500", [](i64 v) { return FadeTimeToSliderPos(static_cast<u32>(v)); }, nullptr, 500, 0},
      {"fade 5000", [](i64 v) { return FadeTimeToSliderPos(static_cast<u32>(v)); }, nullptr, 5000, 45},
      {"fade 560 rounds up", [](i64 v) { return FadeTimeToSliderPos(static_cast<u32>(v)); }, nullptr, 560, 1},
      {"fade 540 rounds down", [](i64 v) { return FadeTimeToSliderPos(static_cast<u32>(v)); }, nullptr, 540, 0},
      // Text page.
      {"speed 20", [](i64 v) { return TextSpeedToSliderPos(static_cast<i32>(v)); }, nullptr, 20, 2},
      {"speed 25 rounds up", [](i64 v) { return TextSpeedToSliderPos(static_cast<i32>(v)); }, nullptr, 25, 3},
      {"speed 100", [](i64 v) { return TextSpeedToSliderPos(static_cast<i32>(v)); }, nullptr, 100, 10},
      {"base 5000", [](i64 v) { return AutoWaitBaseToSliderPos(static_cast<i32>(v)); }, nullptr, 5000, 10},
      {"base 1249", [](i64 v) { return AutoWaitBaseToSliderPos(static_cast<i32>(v)); }, nullptr, 1249, 2},
      {"per char 200", [](i64 v) { return AutoWaitPerCharToSliderPos(static_cast<i32>(v)); }, nullptr, 200, 10},
      {"per char 30", [](i64 v) { return AutoWaitPerCharToSliderPos(static_cast<i32>(v)); }, nullptr, 30, 2},
      // Mouse page.
      {"move 300", [](i64 v) { return CursorMoveTimeToSliderPos(static_cast<u32>(v)); }, nullptr, 300, 3},
      {"move 1", [](i64 v) { return CursorMoveTimeToSliderPos(static_cast<u32>(v)); }, nullptr, 1, 0},
      {"move 30000 clamps", [](i64 v) { return CursorMoveTimeToSliderPos(static_cast<u32>(v)); }, nullptr, 30000, 10},
      {"hide 5000", [](i64 v) { return HideDelayToSliderPos(static_cast<u32>(v)); }, nullptr, 5000, 4},
      {"hide 10000", [](i64 v) { return HideDelayToSliderPos(static_cast<u32>(v)); }, nullptr, 10000, 9},
      {"hide 500 clamps", [](i64 v) { return HideDelayToSliderPos(static_cast<u32>(v)); }, nullptr, 500, 0},
      // Controller pages.
      {"strength 55", [](i64 v) { return StrengthToSliderPos(static_cast<u32>(v)); }, nullptr, 55, 6},
      {"strength 54", [](i64 v) { return StrengthToSliderPos(static_cast<u32>(v)); }, nullptr, 54, 5},
      {"strength 100", [](i64 v) { return StrengthToSliderPos(static_cast<u32>(v)); }, nullptr, 100, 10},
      // Analog page: reset on the XInput page.
      {"right 6553", [](i64 v) { return AnalogRightSliderPos(static_cast<i32>(v)); }, nullptr, 6553, 6553},
      {"left 6553", [](i64 v) { return AnalogLeftSliderPos(static_cast<i32>(v), kAnalogMaxXInput); }, nullptr, 6553,
       26214},
  };
  for (const SliderCase& c : cases) EXPECT_EQ(c.toPos(c.value), c.pos) << c.name;
}

TEST(PageConversions, ValuesFromSliderPositions) {
  // Cursor move position 0 gives 1 instead of 0, breaking the step of 100 that the other positions
  // follow. The left analog slider counts down towards its centre: position 0 is 4096 - 0 = 4096
  // and position 4096 is 0.
  const std::vector<SliderCase> cases = {
      {"volume pos 127", nullptr, [](i32 p) { return SliderPosToVolume(p); }, 128, 127},
      {"volume top", nullptr, [](i32 p) { return SliderPosToVolume(p); }, 255, 0},
      {"fade 0", nullptr, [](i32 p) { return FadeSliderPosToTime(p); }, 500, 0},
      {"fade 45", nullptr, [](i32 p) { return FadeSliderPosToTime(p); }, 5000, 45},
      {"fade 1", nullptr, [](i32 p) { return FadeSliderPosToTime(p); }, 600, 1},
      {"speed 0", nullptr, [](i32 p) { return TextSpeedFromSliderPos(p); }, 0, 0},
      {"base 10", nullptr, [](i32 p) { return AutoWaitBaseFromSliderPos(p); }, 5000, 10},
      {"per char 10", nullptr, [](i32 p) { return AutoWaitPerCharFromSliderPos(p); }, 200, 10},
      {"move 0", nullptr, [](i32 p) { return CursorMoveSliderPosToTime(p); }, 1, 0},
      {"move 1", nullptr, [](i32 p) { return CursorMoveSliderPosToTime(p); }, 100, 1},
      {"move 10", nullptr, [](i32 p) { return CursorMoveSliderPosToTime(p); }, 1000, 10},
      {"hide 0", nullptr, [](i32 p) { return HideDelaySliderPosToTime(p); }, 1000, 0},
      {"hide 9", nullptr, [](i32 p) { return HideDelaySliderPosToTime(p); }, 10000, 9},
      {"strength 6", nullptr, [](i32 p) { return StrengthFromSliderPos(p); }, 60, 6},
      // Analog page, DirectInput: the left slider at its left end is the full threshold.
      {"left end", nullptr, [](i32 p) { return AnalogThresholdFromLeftPos(p, kAnalogMaxDirectInput); }, 4096, 0},
      {"left at centre", nullptr, [](i32 p) { return AnalogThresholdFromLeftPos(p, kAnalogMaxDirectInput); }, 0, 4096},
      {"right", nullptr, [](i32 p) { return AnalogThresholdFromRightPos(p); }, 819, 819},
  };
  for (const SliderCase& c : cases) EXPECT_EQ(c.fromPos(c.pos), c.value) << c.name;
}

TEST(PageConversions, HideDelayPositionsAreWholeSeconds) {
  for (i32 p = 0; p <= kHideDelaySliderMax; ++p) {
    // Position 0 already means one second, hence p + 1: position 4 is 5000 and position 9 is
    // 10000.
    EXPECT_EQ(HideDelaySliderPosToTime(p), static_cast<u32>(1000 * (p + 1)));
    EXPECT_EQ(HideDelayToSliderPos(HideDelaySliderPosToTime(p)), p);
  }
}

// The trip starts from a position because the other way loses detail: fades 500 and 540 both land
// on position 0, which gives back 500.
TEST(PageConversions, RoundTripsEveryPosition) {
  for (i32 p = 0; p <= kFadeTimeSliderMax; ++p) EXPECT_EQ(FadeTimeToSliderPos(FadeSliderPosToTime(p)), p);
  for (i32 p = 0; p <= kTextSliderMax; ++p) {
    EXPECT_EQ(TextSpeedToSliderPos(TextSpeedFromSliderPos(p)), p);
    EXPECT_EQ(AutoWaitBaseToSliderPos(AutoWaitBaseFromSliderPos(p)), p);
    EXPECT_EQ(AutoWaitPerCharToSliderPos(AutoWaitPerCharFromSliderPos(p)), p);
  }
  // Position 0 passes through the special value 1, which must come back as 0.
  for (i32 p = 0; p <= kCursorMoveSliderMax; ++p) EXPECT_EQ(CursorMoveTimeToSliderPos(CursorMoveSliderPosToTime(p)), p);
  for (i32 p = 0; p <= kStrengthSliderMax; ++p) EXPECT_EQ(StrengthToSliderPos(StrengthFromSliderPos(p)), p);
}

TEST(PageConversions, Texts) {
  struct Case {
    std::u16string got, want;
  };
  // The two volume texts differ in precision: 128 of 255 is 50.196 percent, shown as 50 by one and
  // as 50.2% by the other. A time of 1 ms is too short for one decimal and reads 0.0.
  const std::vector<Case> cases = {
      {VolumePercentText(128), u"50"},
      {VolumePercentText(255), u"100"},
      {VolumePercentText(0), u"0"},
      {VolumePercentDecimalText(153), u"60.0%"},
      {VolumePercentDecimalText(128), u"50.2%"},
      {VolumePercentDecimalText(255), u"100.0%"},
      {VolumePercentDecimalText(0), u"0.0%"},
      {SecondsText(300), u"0.3 秒"},
      {SecondsText(1), u"0.0 秒"},
      {SecondsText(500), u"0.5 秒"},
      {SecondsText(5000), u"5.0 秒"},
      {StrengthText(55), u"55%"},
      {AnalogValueText(819, 4096), u"819/4096 pt"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want);
}

TEST(PageConversions, TestForces) {
  // An effect force is the percentage times 100.
  EXPECT_EQ(StrengthToEffectForce(100), 10000);
  EXPECT_EQ(StrengthToEffectForce(55), 5500);
  EXPECT_EQ(StrengthToEffectForce(0), 0);
  EXPECT_EQ(StrengthToMotorSpeed(100), 65535);
  // Half of 65535 is 32767.5, and the fraction is cut off here, unlike the slider positions, which
  // round.
  EXPECT_EQ(StrengthToMotorSpeed(50), 32767);
  EXPECT_EQ(StrengthToMotorSpeed(0), 0);
}

TEST(PageConversions, AnalogBands) {
  struct Case {
    i32 v, maximum;
    // A band is a start and an end along its own bar. The right bar fills from 0, the left one
    // from its far end back: -1000 of 4096 covers 4096 - 1000 = 3096 up to 4096. A side the stick
    // does not lean to has the default, empty band.
    AnalogBand right, left;
  };
  const std::vector<Case> cases = {
      {0, 4096, {}, {}},
      {1000, 4096, {0, 1000}, {}},
      {-1000, 4096, {}, {3096, 4096}},
      {5000, 4096, {0, 4096}, {}},
      {-32767, 32767, {}, {0, 32767}},
      // One step beyond the XInput maximum: the full band, not one past its end.
      {-32768, 32767, {}, {0, 32767}},
      {32767, 32767, {0, 32767}, {}},
  };
  for (const Case& c : cases) {
    // Both sides are computed for each row, so a value that leaks into the opposite bar fails too.
    EXPECT_EQ(AnalogRightBand(c.v, c.maximum), c.right) << c.v;
    EXPECT_EQ(AnalogLeftBand(c.v, c.maximum), c.left) << c.v;
  }
}

TEST(PageConversions, Colours) {
  // Red in the low byte of the stored colour ends up in the high byte for the painter.
  EXPECT_EQ(ColorRefToRgb(0x000000FFu), 0x00FF0000u);
  EXPECT_EQ(ColorRefToRgb(0x00FF0000u), 0x000000FFu);
  // The outer bytes swap and the middle one stays: 12 34 56 becomes 56 34 12.
  EXPECT_EQ(ColorRefToRgb(0x00123456u), 0x00563412u);
  // Swapping twice restores the colour, so the two directions undo each other.
  EXPECT_EQ(RgbToColorRef(ColorRefToRgb(0x00ABCDEFu)), 0x00ABCDEFu);
  EXPECT_EQ(UnsetKeyTextColour(0xFFFFFF, 0x000000), 0xBFBFBFu);
  EXPECT_EQ(UnsetKeyTextColour(0x000000, 0xFFFFFF), 0x3F3F3Fu);
  // The results fit three quarters of the first colour plus a quarter of the second, each part cut
  // to a whole number per channel: 191 + 63 = 254, so white on white gives FE and not FF.
  EXPECT_EQ(UnsetKeyTextColour(0xFFFFFF, 0xFFFFFF), 0xFEFEFEu);
}

}  // namespace
