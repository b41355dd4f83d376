#include <gtest/gtest.h>

#include "Common/ScenarioControl/ScenarioInputRig.h"
#include "Common/ScenarioControl/ScenarioSkip.h"
#include "Lib/app/FrameTimer.h"
#include "Lib/app/Trace.h"
#include "ScenarioHarness.h"

namespace {

ScenarioFrameInput gInput;
void Source(ScenarioFrameInput* out) { *out = gInput; }

class ScenarioSkip : public ::testing::Test {
 protected:
  void SetUp() override {
    gInput = {};
    StartScenarioInput(Source);
  }
  void TearDown() override { EndScenarioInput(); }
};

TEST_F(ScenarioSkip, ClickEndsAutoModeOnlyWhenTheSettingSaysSo) {
  struct Step {
    ScenarioFrameInput input;
    bool autoAfter;
    bool answer;
  };
  SetScenarioAutoMode(true);
  ScenarioFrameInput click;
  click.pressed = skipinput::LeftClick;
  ScenarioFrameInput clickStops = click;
  clickStops.autoStopOnClick = true;
  const Step steps[] = {
      {{}, true, false},           // no input: nothing changes
      {click, true, true},         // the setting is off: auto mode stays, the skip flag is set
      {clickStops, false, true},   // the setting is on: auto mode ends
  };
  for (const Step& s : steps) {
    gInput = s.input;
    SetSkipFlag(false);
    EXPECT_EQ(UpdateScenarioSkip(), s.answer);
    EXPECT_EQ(GetScenarioAutoMode(), s.autoAfter);
  }
}

TEST_F(ScenarioSkip, FastForwardKeepsSkippingUntilTheFlagIsCleared) {
  gInput.held = skipinput::FastForward;
  for (int frame = 0; frame < 3; ++frame) {
    UpdateScenarioSkip();
    EXPECT_TRUE(IsScenarioSkipping());
  }
  gInput = {};
  EXPECT_TRUE(IsScenarioSkipping());
  SetSkipFlag(false);
  EXPECT_FALSE(IsScenarioSkipping());
  SetScenarioSkipMode(true);
  EXPECT_TRUE(IsScenarioSkipping());
  SetSkipFlag(true);
  ResetAutoSkipModes();
  EXPECT_TRUE(GetSkipFlag());  // the flag is not a mode
  EXPECT_FALSE(GetScenarioSkipMode());
}

TEST_F(ScenarioSkip, WheelAndModalRules) {
  gInput.wheelAdvancesText = true;
  gInput.wheel = -1;  // toward the player
  bool byInput = false;
  EXPECT_TRUE(IsSkipInEffect(&byInput));
  EXPECT_TRUE(byInput);
  gInput.wheel = 1;
  EXPECT_TRUE(IsSkipRequested());
  EXPECT_FALSE(IsSkipInEffect(nullptr));
  gInput.modalActive = true;
  gInput.pressed = skipinput::LeftClick;
  EXPECT_FALSE(IsSkipInEffect(nullptr));
  gInput.wheelAdvancesText = false;
  gInput.pressed = 0;
  EXPECT_FALSE(IsSkipRequested());
  gInput.pressed = skipinput::Settings;
  EXPECT_FALSE(IsSkipRequested());
  EXPECT_TRUE(IsAnySkipInput());
}

TEST_F(ScenarioSkip, SkippableWaitsEndAndThreadWaitsKillUnderSkip) {
  scntest::Bench b;
  b.Add("main", R"(
@A start
op 104 i:100000 i:1
op 200 i:1
op 183 i:3 s:"child" i:0 i:0
op 186 i:3 i:1
op 200 i:2
@A idle
op 201
op 14 s:"idle" i:0
@A child
op 201
op 14 s:"child" i:0
)");
  g_FrameTimer.cappedElapsed = 16;
  ASSERT_EQ(b.Start(u"main", u"start"), hr::Ok);
  ASSERT_EQ(b.Frames(3), hr::Ok);
  EXPECT_TRUE(scntest::gLog.empty());
  gInput.pressed = skipinput::Decide;  // one frame with a click
  ASSERT_EQ(b.Frame(), hr::Ok);
  gInput = {};
  // The click ended the wait, and the skip flag it set ended the thread wait
  // by deleting the awaited thread.
  const std::vector<std::string> expected = {"0:1", "0:2"};
  EXPECT_EQ(scntest::gLog, expected);
  EXPECT_TRUE(b.Work().Root()->Children().empty());
  g_FrameTimer.cappedElapsed = 0;
}

TEST(AnsiString, LimitsAndAssign) {
  CAnsiString a, b;
  const std::string full(1024, 'x');
  EXPECT_TRUE(a.Set(full.data(), 1024));
  EXPECT_FALSE(a.Set(full.data(), 1025));
  EXPECT_EQ(a.Length(), 1024u);
  EXPECT_TRUE(b.Assign(&a));
  EXPECT_FALSE(b.Assign(&b));
  EXPECT_FALSE(a.Set(nullptr, 1));
}

}  // namespace

namespace {

TEST(ScenarioHelpers, NamesAndTheForbiddenScriptNotice) {
  const std::pair<i32, std::u16string> values[] = {
      {0, u"前方向"}, {1, u"中央"}, {2, u"後ろ方向"}, {3, u"均等"}, {4, u"デフォルト"}, {5, u"無効な値です"}, {-1, u"無効な値です"}};
  for (const auto& [i, name] : values) EXPECT_EQ(std::u16string(ScenarioSettingValueName(i)), name) << i;
  EXPECT_EQ(std::u16string(ScreenEffectSwitchName(0)), u"ScreenEffectEnable");
  EXPECT_EQ(ScreenEffectSwitchName(1), nullptr);
  EXPECT_EQ(std::u16string(ScreenEffectSwitchName(2)), u"unknown");
  EXPECT_EQ(ScenarioFeatureNotImplemented(), hr::NotImpl);

  static std::u16string shown;
  static u32 type = 0xFFFF;
  SetMessageBoxHandler([](void*, const MessageBoxRequest& r) {
    shown = r.text;
    type = r.type;
    return mb::IdOk;
  });
  EXPECT_EQ(ShowScriptForbiddenNotice(u"extra01"), mb::IdOk);
  SetMessageBoxHandler(nullptr);
  EXPECT_EQ(shown, u"指定されたスクリプト \"extra01\" は現在使用が禁止されています。");
  EXPECT_EQ(type, mb::Ok);
}

}  // namespace
