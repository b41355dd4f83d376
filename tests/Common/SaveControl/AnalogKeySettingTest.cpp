/*
 * Checks the analog thresholds of a setting, the pack of settings, and how a pack is handed to
 * pads and a controller. A setting holds two thresholds for each of eight inputs, and the named
 * accessors (X rotation, Z axis, sliders) work on the same table as the indexed ones.
 * ApplyAnalogSettings is a template, so the two fakes can take the place of the devices and record
 * what arrives.
 */
#include "Common/SaveControl/AnalogKeySetting.h"

#include <gtest/gtest.h>

#include <map>
#include <utility>

#include "Common/TraceCapture.h"

namespace {

TEST(AnalogKeySetting, DefaultsByKind) {
  CAnalogKeySettingPack pack;
  for (u32 s = 0; s < kAnalogSettingCount; ++s) {
    // Settings 0 to 15 are kind 0 and start at 819; the later ones are kind 1 and start at 6553.
    const i32 want = s < 16 ? 819 : 6553;
    EXPECT_EQ(pack.At(s).GetKind(), s < 16 ? 0u : 1u);
    for (u32 i = 0; i < kAnalogInputCount; ++i) {
      EXPECT_EQ(pack.At(s).GetThreshold(i, true), want);
      EXPECT_EQ(pack.At(s).GetThreshold(i, false), want);
    }
  }
  // The global pack is ready before any code runs.
  EXPECT_EQ(g_AnalogKeySettingPack.At(16).GetThreshold(7, false), 6553);
}

TEST(AnalogKeySetting, ThresholdAccess) {
  CAnalogKeySetting s;
  EXPECT_EQ(s.SetThreshold(3, true, 100), hr::Ok);
  EXPECT_EQ(s.SetThreshold(3, false, -200), hr::Ok);
  EXPECT_EQ(s.GetXRotation(true), 100);
  EXPECT_EQ(s.GetXRotation(false), -200);
  s.SetZAxis(false, 5);
  EXPECT_EQ(s.GetThreshold(2, false), 5);
  EXPECT_EQ(s.SetSlider(1, true, 42), hr::Ok);
  // The sliders follow the six axes in the table, so slider 1 is input 6 + 1 = 7.
  EXPECT_EQ(s.GetThreshold(7, true), 42);
  EXPECT_EQ(s.GetSlider(1, true), 42);
  lwtest::TraceCapture trace;
  EXPECT_EQ(s.SetThreshold(8, true, 1), hr::InvalidArg);
  EXPECT_EQ(s.GetThreshold(8, true), 0);
  EXPECT_EQ(s.SetSlider(2, true, 1), hr::InvalidArg);
  EXPECT_EQ(s.GetSlider(2, false), 0);
  EXPECT_EQ(s.SetKind(2), hr::InvalidArg);
  EXPECT_EQ(s.CopyFrom(nullptr), hr::InvalidArg);
  // One error for each of the six refused calls above: the getters trace an out-of-range index as
  // well, besides returning 0.
  EXPECT_EQ(trace.Count(kTraceError, u"error"), 6u);
  // Reset follows the kind; CopyFrom takes the thresholds, not the kind.
  EXPECT_EQ(s.SetKind(1), hr::Ok);
  s.Reset();
  EXPECT_EQ(s.GetYAxis(true), 6553);
  CAnalogKeySetting d;
  d.SetXAxis(true, 1);
  EXPECT_EQ(d.CopyFrom(&s), hr::Ok);
  EXPECT_EQ(d.GetKind(), 0u);
  EXPECT_EQ(d.GetXAxis(true), 6553);
  EXPECT_EQ(ResetAnalogDefaults(nullptr), hr::InvalidArg);
}

struct FakePad {
  std::map<std::pair<u32, u32>, i32> deadZones;  // (input, side) -> value
  void SetDeadZone(u32 input, u32 side, i32 value) { deadZones[{input, side}] = value; }
};
struct FakeController {
  std::map<u32, i32> thresholds;
  void SetThreshold(u32 index, i32 value) { thresholds[index] = value; }
};

TEST(AnalogKeySetting, ApplyHandsThresholdsToPadsAndController) {
  CAnalogKeySettingPack pack;
  pack.At(4).SetThreshold(6, true, 11);
  pack.At(4).SetThreshold(6, false, 22);
  CAnalogKeySetting& x = pack.At(16);
  for (u32 i = 0; i < kAnalogInputCount; ++i) {
    // Each value names its input and side: 131 can come from nowhere but input 3, second side.
    x.SetThreshold(i, true, 100 + static_cast<i32>(i) * 10);
    x.SetThreshold(i, false, 101 + static_cast<i32>(i) * 10);
  }
  FakePad pads[16];
  FakeController controller;
  EXPECT_EQ(ApplyAnalogSettings(pads, &controller, &pack), hr::Ok);
  EXPECT_EQ(pads[4].deadZones.size(), 16u);
  // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
  EXPECT_EQ((pads[4].deadZones[{6, 1}]), 11) << "side 1 takes the first value";
  EXPECT_EQ((pads[4].deadZones[{6, 0}]), 22);
  EXPECT_EQ((pads[0].deadZones[{0, 1}]), 819);
  // Input: first, second -> 0: 0, 1; 1: 2, 3; 3: 4, 5; 4: 6, 7; 6: 8; 7: 9.
  const std::map<u32, i32> want = {{0, 100}, {1, 101}, {2, 110}, {3, 111}, {4, 130},
                                   {5, 131}, {6, 140}, {7, 141}, {8, 160}, {9, 170}};
  // Comparing the whole map also proves what is left out: inputs 2 and 5 (120, 121, 150, 151) and
  // the second values of 6 and 7 (161, 171).
  EXPECT_EQ(controller.thresholds, want);
  EXPECT_EQ(XInputThresholdIndex(2, true), kXInputThresholdNone);
  EXPECT_EQ(XInputThresholdIndex(8, true), kXInputThresholdNone);
  lwtest::TraceCapture trace;
  // The cast gives the template a type to deduce; a bare nullptr would not compile.
  EXPECT_EQ(ApplyAnalogSettings(pads, static_cast<FakeController*>(nullptr), &pack), hr::InvalidArg);
  EXPECT_EQ(ApplyAnalogSettings(static_cast<FakePad*>(nullptr), &controller, &pack), hr::InvalidArg);
}

}  // namespace
