// Auto mode on a waiting command while a voice plays: the adventure holds the
// command until the voice has ended, heard through the sound layer's
// frame-clocked sink on the test's clock; a command without a voice goes on
// at once.
#include <gtest/gtest.h>

#include "Common/ScenarioControl/ScenarioHarness.h"
#include "Common/ScenarioControl/ScenarioSkip.h"
#include "Common/ScenarioControl/ScenarioTask.h"
#include "Common/SoundControl/SoundRig.h"
#include "Game/AdvPart/AdvCommandTable.h"
#include "Game/AdvPart/AdventureWork.h"
#include "Game/AdvPart/ScriptHandlers/AdvScriptHost.h"

namespace {

using namespace sndtest;
using namespace AdvPart;

ScenarioFrameInput gInput;
void FeedInput(ScenarioFrameInput* out) { *out = gInput; }

class AdvAutoVoice : public SoundGameRig {
 protected:
  void SetUp() override {
    SoundGameRig::SetUp();
    gInput = {};
    SetScenarioFrameInputSource(&FeedInput);
    ResetAutoSkipModes();
    ASSERT_NO_FATAL_FAILURE(host_.Create(false));
    adv_ = host_.adv;
  }
  void TearDown() override {
    SetScenarioFrameInputSource(nullptr);
    ResetAutoSkipModes();
    SoundGameRig::TearDown();
  }
  // Starts `body` on the adventure's scenario task; after it the script
  // sets g2 and idles.
  void Run(const std::string& body) {
    bench_.Global(2) = 0;
    host_.Start("v", body + "\nop 32 v:g2 i:1\n@A idle\nop 105\nop 14 s:\"idle\" i:0\n");
  }
  bool WentOn() { return bench_.Global(2) == 1; }

  advscript::AdvScriptHost host_;
  scntest::Bench& bench_ = host_.bench;
  CTWork_Adventure* adv_ = nullptr;
};

// A click wait in auto mode after a voice of one second: held while the
// voice is heard, on within a frame or two of its end.
TEST_F(AdvAutoVoice, AutoModeHoldsTheWaitWhileTheVoicePlays) {
  SetScenarioAutoMode(true);
  Run("op 94 value=1\nop 107 i:1");
  u32 heldMs = 0;
  bool heard = false;
  for (int i = 0; i < 200 && !WentOn(); ++i) {
    const std::vector<i16> frame = Frame();
    heard |= ToneLevel(frame, kVoiceHz) > kToneAmplitude / 4;
    if (IsVoicePlaying(0, true)) {
      EXPECT_FALSE(WentOn()) << "held at " << heldMs << " ms";
      heldMs += 16;
    }
  }
  EXPECT_TRUE(heard) << "the voice was played";
  EXPECT_GE(heldMs, 900u) << "about the voice's one second";
  EXPECT_TRUE(WentOn());
  EXPECT_FALSE(IsVoicePlaying(0, true));
  EXPECT_TRUE(GetScenarioAutoMode());
  EXPECT_FALSE(HasFatalError());

  // Without a voice the same wait goes on in auto mode at once.
  Run("op 107 i:1");
  Frames(4);
  EXPECT_TRUE(WentOn());
}

// The same wait out of auto mode waits for the player, voice or not.
TEST_F(AdvAutoVoice, WithoutAutoModeTheWaitStaysAfterTheVoice) {
  Run("op 94 value=1\nop 107 i:1");
  Frames(120);
  EXPECT_FALSE(IsVoicePlaying(0, true));
  EXPECT_FALSE(WentOn());
  gInput.pressed = skipinput::LeftClick;
  Frame();
  gInput = {};
  Frames(3);
  EXPECT_TRUE(WentOn());
}

}  // namespace
