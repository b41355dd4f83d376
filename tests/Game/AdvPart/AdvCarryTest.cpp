// What a save made in the middle of a scene brings back in a fresh
// adventure: the endless screen effects run again with the records they
// were saved with, and a command that was waiting when the state was
// stored runs again and waits as it did, until its wait ends.
#include <cstring>

#include "AdvRunRig.h"
#include "Common/EffectControl/ScreenEffect/FocusLineTask.h"
#include "Common/EffectControl/ScreenEffect/Shake.h"
#include "Common/EffectControl/ScreenEffect/Smooth.h"
#include "Common/EffectControl/ScreenEffect/Vibrate.h"
#include "Common/DirectGraphics/DrawSprite.h"
#include "Common/SaveControl/SystemInfGuard.h"
#include "Common/ScenarioControl/ScenarioSkip.h"
#include "Game/AdvPart/AdvEffectRecords.h"

namespace {

using namespace AdvPart;
using namespace advrun;

ScenarioFrameInput gInput;
void FeedInput(ScenarioFrameInput* out) { *out = gInput; }

class AdvCarry : public AdvRun {
 protected:
  void SetUp() override {
    AdvRun::SetUp();
    // The effects draw from the shared copy of the screen.
    ASSERT_EQ(TheGraphics().CreateVideoTexture(&screen_, 2048, 1, plat::gfx::fmt::X8R8G8B8, true, u"screen"), hr::Ok);
    SetSharedScreenTexture(screen_);
    g_SystemInf.SetTransitionFlags(1);
    g_SystemInf.SetScreenEffectFlags(1);
    InstallAdvEffectRecordCodecs();  // as the program does at its start
    gInput = {};
    SetScenarioFrameInputSource(&FeedInput);
  }
  void TearDown() override {
    SetScenarioFrameInputSource(nullptr);
    SetScenarioSkipMode(false);
    SetSkipFlag(false);
    controller.ReleaseAll();
    SetSharedScreenTexture(nullptr);
    if (screen_) TheGraphics().ReleaseVideoTexture(screen_);
    AdvRun::TearDown();
  }
  // A save of the running game in local save 1, the adventure ended, the
  // game state emptied and the save loaded back, as the load window does.
  void SaveEndAndLoad() {
    ASSERT_EQ(WriteLocalSavePrivateData(1, &State()), hr::Ok);
    End();
    AdvObject::g_AdvObjectManager.DeleteAllObjects();
    ASSERT_EQ(State().Reset(), hr::Ok);
    ASSERT_EQ(LoadLocalSavePrivateData(1, &State(), 0), hr::Ok);
    ASSERT_EQ(Record().restoreMode, 0) << "a save continues where it was made";
  }
  // The four saved effect records, byte for byte.
  static std::vector<u8> EffectRecords(const CTWork_Adventure* w) {
    std::vector<u8> all;
    for (const CAdvSaveData::Effect& e : w->saveData.effects) {
      all.push_back(e.active);
      all.insert(all.end(), e.state.begin(), e.state.end());
    }
    return all;
  }
  static bool AllEffectsRun(const CTWork_Adventure* w) {
    return IsTaskActive(w->vibrateTask) && IsTaskActive(w->shakeTask) && IsTaskActive(w->focusLineTask) &&
           IsTaskActive(w->smoothTask);
  }

  CVTexture* screen_ = nullptr;
  lwtest::SystemInfGuard settings_;
};

TEST_F(AdvCarry, EndlessEffectsRunAgainAfterALoad) {
  Script("@A start\n"
         "op Vibrate i:0 i:1000 i:4 i:6\n"
         "op ShakeEx i:2 i:5 i:3 i:4 i:100 i:-1 i:0 i:1\n"
         "op FocusLine i:0 i:12 i:100 i:50 i:255 i:1 i:1\n"
         "op Smooth i:4 i:9 i:40000\n"
         "op 32 v:g1 i:1\n"
         "@A idle\nop 105\nop 14 s:\"idle\" i:0\n");
  CTWork_Adventure* w = Start();
  ASSERT_NE(w, nullptr);
  ASSERT_TRUE(FramesUntil(1, 1));
  ASSERT_TRUE(AllEffectsRun(w));
  const std::vector<u8> before = EffectRecords(w);
  Frames(5);

  SaveEndAndLoad();
  w = Start();
  ASSERT_NE(w, nullptr);
  EXPECT_TRUE(AllEffectsRun(w)) << "made again from the save";
  EXPECT_EQ(EffectRecords(w), before);
  Frames(5);
  EXPECT_TRUE(AllEffectsRun(w)) << "and they go on";
  EXPECT_EQ(bench.Global(1), 1) << "the script did not run its effects again";

}

// Each waiting command with the state stored while it waits: the loaded
// adventure dispatches it again (a finite effect is not saved, so its
// command starts it again), it waits again, and its wait ends as the
// command's own wait ends.
TEST_F(AdvCarry, AWaitingCommandWaitsAgainAfterALoad) {
  struct Row {
    const char* name;
    const char* command;
    u32 pressed;                         // the input that ends the wait
    CTaskInfo* CTWork_Adventure::*cell;  // the effect waited for (null: none)
  };
  const Row rows[] = {
      {"click wait", "op ClickWait i:0", skipinput::Decide, nullptr},
      {"click wait, auto and skip allowed", "op ClickWait i:1", skipinput::LeftClick, nullptr},
      {"vibration wait", "op Vibrate i:5000 i:100 i:3 i:3", skipinput::LeftClick, &CTWork_Adventure::vibrateTask},
      {"flash wait", "op FlashEx i:0 i:0 i:0 i:5000 i:0 i:1 i:1 i:128 i:255", skipinput::Decide,
       &CTWork_Adventure::flashTask},
      {"surprise wait", "op Surprise i:5000 i:2", skipinput::LeftClick, &CTWork_Adventure::surpriseTask},
      {"shake wait", "op Shake i:3 i:3 i:100 i:30 i:0 i:0", skipinput::LeftClick, &CTWork_Adventure::shakeTask},
      {"focus-line wait", "op FocusLine i:5000 i:1 i:640 i:360 i:0 i:1 i:0", skipinput::LeftClick,
       &CTWork_Adventure::focusLineTask},
  };
  int n = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const std::string file = "w" + std::to_string(++n);
    bench.Add(file, std::string("@A start\nop 32 v:g1 i:1\n") + row.command +
                        "\nop 32 v:g1 i:2\n@A idle\nop 105\nop 14 s:\"idle\" i:0\n");
    ASSERT_EQ(State().SceneParams().SetScriptName(plat::Utf8ToUtf16(file).c_str()), hr::Ok);
    ASSERT_EQ(State().SceneParams().SetLabel(u"start"), hr::Ok);
    Record().restoreMode = 3;
    bench.Global(1) = 0;
    CTWork_Adventure* w = Start();
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(FramesUntil(1, 1));
    Frames(3);
    ASSERT_EQ(bench.Global(1), 1) << "waiting";

    SaveEndAndLoad();
    bench.Global(1) = 0;
    w = Start();
    ASSERT_NE(w, nullptr);
    Frames(3);
    EXPECT_EQ(bench.Global(1), 0) << "the thread goes on from the waiting command, not before it";
    if (row.cell) {
      EXPECT_TRUE(IsTaskActive(w->*row.cell)) << "the command started its effect again";
    }
    gInput.pressed = row.pressed;
    Frame();
    gInput = {};
    EXPECT_TRUE(FramesUntil(1, 2)) << "the wait ends and the script goes on";
    if (row.cell) {
      EXPECT_FALSE(IsTaskActive(w->*row.cell));
    }
    End();
    SetSkipFlag(false);
  }
}

}  // namespace
