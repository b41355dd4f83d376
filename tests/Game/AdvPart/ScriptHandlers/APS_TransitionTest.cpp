// Transitions and fades started by the adventure's commands: each effect
// number with its values, the waits, the fades that end a scene, and the
// commands that are not available.
#include "Game/AdvPart/ScriptHandlers/APS_Transition.h"

#include <functional>
#include <numbers>

#include "Common/AdvObject/BgAnimationObject.h"
#include "Common/EffectControl/Transition/CrossFade.h"
#include "Common/EffectControl/Transition/Fade.h"
#include "Common/EffectControl/Transition/MaskFade.h"
#include "Common/EffectControl/Transition/Mosaic.h"
#include "Common/EffectControl/Transition/RollFlip.h"
#include "Common/EffectControl/Transition/Scroll.h"
#include "Common/EffectControl/Transition/Wipe.h"
#include "Common/EffectControl/Transition/Zoom.h"
#include "Common/TraceCapture.h"
#include "Game/AdvPart/ScriptHandlers/AdvCommandScene.h"
#include "lwfixture/lib/ArcWriter.h"

namespace advtest {
namespace {

namespace g = plat::gfx;
using Create = std::function<HRESULT(CTaskInfo**, u32 ms, u32 priority)>;

// Turns the table's degrees into the radians passed on to the wipe, so 180 becomes pi.
constexpr float kDeg = std::numbers::pi_v<float> / 180.0f;
// The draw priority expected when the command's layer and priority cells are both 0. An invalid
// layer falls back to it too, with the priority cell still added in.
constexpr u32 kFront = 0x6000000;

// The effects as the command's table gives them, written out one by one.
Create Reference(u32 e) {
  // Only the single effects are cases here. The ranges below subtract their first number, so each
  // family counts its own variants from 0.
  switch (e) {
    case 0: return [](CTaskInfo** c, u32 ms, u32 p) { return CreateTransCrossFadeTask(c, nullptr, ms, p); };
    case 1: return [](CTaskInfo** c, u32 ms, u32 p) { return CreateTransDissolveTask(c, nullptr, ms, p); };
    case 6: return [](CTaskInfo** c, u32 ms, u32 p) { return CreateTransZoomTask(c, nullptr, ms, 0x1000, 50.0f, p); };
    case 7: return [](CTaskInfo** c, u32 ms, u32 p) { return CreateTransZoomTask(c, nullptr, ms, 0x1001, 50.0f, p); };
    case 8: return [](CTaskInfo** c, u32 ms, u32 p) { return CreateTransZoomTask(c, nullptr, ms, 0x1002, 50.0f, p); };
    case 9: return [](CTaskInfo** c, u32 ms, u32 p) { return CreateTransZoomTask(c, nullptr, ms, 0x1003, 2.2f, p); };
    case 38: return [](CTaskInfo** c, u32 ms, u32 p) { return CreateTransMosaicTask(c, nullptr, ms, p); };
    // The mask fade needs the rule image that SetUp writes into gd.arc.
    case 39: return [](CTaskInfo** c, u32 ms, u32 p) { return CreateTransMaskFadeTask(c, nullptr, ms, 1, p); };
  }
  if (e >= 2 && e <= 5)
    return [e](CTaskInfo** c, u32 ms, u32 p) { return CreateTransRollFlipTask(c, nullptr, ms, e - 2, p); };
  if (e >= 10 && e <= 17) {
    // Effect 10 wipes at -90 degrees, 12 at 0, 17 at 225.
    static const float kAngles[] = {-90, -45, 0, 45, 90, 135, 180, 225};
    // The lambda captures only e. It can still read kAngles after Reference has returned because
    // the array is static.
    return [e](CTaskInfo** c, u32 ms, u32 p) {
      return CreateTransWipeTask(c, nullptr, ms, kAngles[e - 10] * kDeg, 1, p);
    };
  }
  if (e >= 18 && e <= 25)
    return [e](CTaskInfo** c, u32 ms, u32 p) { return CreateTransSlideInTask(c, nullptr, ms, e - 18, p); };
  if (e >= 26 && e <= 33)
    return [e](CTaskInfo** c, u32 ms, u32 p) { return CreateTransSlideOutTask(c, nullptr, ms, e - 26, p); };
  // What is left is 34 to 37, passed on as 0 to 3. A number above 39 would land here as well, so
  // callers must stay inside the table.
  return [e](CTaskInfo** c, u32 ms, u32 p) { return CreateTransScrollTask(c, nullptr, ms, e - 34, 0xFFFFFFFFu, p); };
}

class TransitionCommands : public AdvCommandScene {
 protected:
  void SetUp() override {
    AdvCommandScene::SetUp();
    // Rule image 1 of the mask fades: a ramp from the left.
    std::vector<u8> grey(640 * 360);
    // Integer arithmetic spreads the columns over the full byte range: x = 0 gives 0, x = 320
    // gives 127 and x = 639 gives 255.
    for (u32 y = 0; y < 360; ++y)
      for (u32 x = 0; x < 640; ++x) grey[y * 640 + x] = static_cast<u8>(x * 255 / 639);
    lwfix::WagSet set;
    set.images.push_back(lwfix::WagSimpleImage(lwfix::EncodePng8(640, 360, 0, grey.data())));
    ASSERT_TRUE(lwfix::WriteSingleArchive(dir_ / u"gd.arc", {{u"mask.wag", lwfix::BuildWag(set)}}));
  }
  // The screen halfway through a one-second transition that starts over A
  // and ends on B.
  template <class Start>
  g::Image HalfWay(Start start) {
    // The order matters: A has to stay on screen until start has run its frame, since that is
    // where the old picture is captured. B may only be shown afterwards.
    Show(a_);
    start();
    Show(b_);
    Frame(16);   // the capture is taken
    // The first long frame does not count, so only the second one moves the transition on, to 500
    // of its 1000 ms.
    Frame(500);  // no time passes after the capture
    Frame(500);
    return Screen();
  }
  void NoBackground() { static_cast<transtest::BackgroundWork*>(background_->Work())->picture = nullptr; }
};

TEST_F(TransitionCommands, EveryEffectStartsItsTransitionWithItsValues) {
  // Each effect runs twice, once through the script and once by calling the creating function
  // directly, and both pictures are taken at the same moment.
  for (u32 e = 0; e < kTransitionEffectCount; ++e) {
    SCOPED_TRACE("effect " + std::to_string(e));
    const g::Image byScript = HalfWay([&] {
      // The cells used here are layer, priority, effect number, one more value, and the duration
      // in ms.
      Run("op 132 i:0 i:0 i:" + std::to_string(e) + " i:1 i:1000\nop 200 i:1\n");
      Frame(16);  // the command creates it, its first draw captures A
    });
    ASSERT_NE(adv.transitionTask, nullptr);
    EXPECT_EQ(adv.transitionTask->DrawPriority(), kFront);
    EXPECT_EQ(Log().back(), "0:1") << "the script went on while the transition runs";
    // The script's transition must be gone before the direct one starts, or both would draw over
    // the same screen. The frame that follows adds no time.
    TaskKill(adv.transitionTask);
    Frame(0);
    const g::Image direct = HalfWay([&] {
      // Uses the same duration and priority as the command, so a difference in the pictures comes
      // from the effect's own values. A failing ASSERT leaves only this lambda, not the test.
      ASSERT_EQ(Reference(e)(&cell_, 1000, kFront), hr::Ok);
      Frame(16);
    });
    EXPECT_TRUE(byScript == direct);
    // The comparison above only shows that both ways agree. The stored pictures of a cross fade, a
    // wipe at 0 degrees and a mask fade also pin down what is drawn.
    if (e == 0 || e == 12 || e == 39) {
      std::string report;
      EXPECT_TRUE(g::MatchesGolden(byScript, "advcmds/transition_" + std::to_string(e) + "_050.png", &report))
          << report;
    }
    TaskKill(cell_);
    Frame(0);
  }
}

TEST_F(TransitionCommands, BadLayersAndEffectsAreLoggedAndReplaced) {
  // The expected priority is the layer's base combined with the second cell: layer 2 with 0 gives
  // 0x4000000, and invalid layer 5 with 7 gives 0x6000007.
  struct Case {
    const char* params;
    u32 priority;
    bool badLayer, badEffect;
  } cases[] = {
      {"i:5 i:7 i:40 i:0 i:1000", kFront | 7, true, true},
      {"i:1 i:0x30 i:0 i:0 i:1000", 0x30, false, false},
      {"i:2 i:0 i:3 i:0 i:1000", 0x4000000, false, false},
      {"i:4 i:1 i:39 i:1 i:40000", 0xFE000001u, false, false},
  };
  for (const Case& c : cases) {
    // A new capture for each case keeps one case's complaints out of the next one's counts, which
    // must be exactly 0 or 1.
    lwtest::TraceCapture trace;
    Run(std::string("op 132 ") + c.params + "\n");
    Frame(16);
    // Holds for the invalid numbers too: they are complained about, yet a transition still starts.
    ASSERT_NE(adv.transitionTask, nullptr) << c.params;
    EXPECT_EQ(adv.transitionTask->DrawPriority(), c.priority) << c.params;
    EXPECT_EQ(trace.Count(kTraceError, u"レイヤー番号が不正です。"), c.badLayer ? 1u : 0u) << c.params;
    EXPECT_EQ(trace.Count(kTraceError, u"効果番号が不正です。"), c.badEffect ? 1u : 0u) << c.params;
    TaskKill(adv.transitionTask);
    Frame(0);
  }
}

TEST_F(TransitionCommands, TheWaitEndsWithTheTransitionOrASkip) {
  Run("op 132 i:0 i:0 i:0 i:0 i:1000\nop 133\nop 200 i:1\n");
  Frame(16);
  ASSERT_NE(adv.transitionTask, nullptr);
  Frame(16);
  Frame(400);  // no time passes after the capture
  Frame(400);
  // About 400 of the 1000 ms have run by now, so the wait must still hold the script.
  EXPECT_TRUE(Log().empty());
  EXPECT_TRUE(FramesUntilLogged(1, 400, 4)) << "on once the transition has ended";
  EXPECT_FALSE(IsTaskActive(adv.transitionTask));

  // A new transition ends the running one; skipping ends the wait at once.
  Run("op 132 i:0 i:0 i:1 i:0 i:1000\nop 201\nop 132 i:0 i:0 i:2 i:0 i:1000\nop 133\nop 200 i:2\n");
  Frame(16);
  // The op 201 between the two transitions keeps the second out of this frame; otherwise this
  // would already be the second task.
  CTaskInfo* first = adv.transitionTask;
  Frame(16);
  Frame(16);
  EXPECT_NE(adv.transitionTask, first);
  ASSERT_TRUE(IsTaskActive(adv.transitionTask));
  SetScenarioSkipMode(true);
  // Three frames of 16 ms are far short of the 1000 ms, so only the skip can have ended the wait.
  EXPECT_TRUE(FramesUntilLogged(2, 16, 3));
  EXPECT_FALSE(IsTaskActive(adv.transitionTask));

  // Skipping, or with effects off, no transition is made and the wait passes.
  for (bool skipping : {true, false}) {
    SetScenarioSkipMode(skipping);
    // The first round skips with effects on, the second has effects off without skipping, so each
    // reason is tried alone.
    SetTransitionEffects(skipping);
    const size_t before = Log().size();
    Run("op 132 i:0 i:0 i:0 i:0 i:1000\nop 133\nop 200 i:3\n");
    Frame(16);
    EXPECT_EQ(adv.transitionTask, nullptr);
    EXPECT_TRUE(FramesUntilLogged(before + 1, 16, 3));
    EXPECT_EQ(Log().back(), "0:3");
  }
}

TEST_F(TransitionCommands, FadesEndTheSceneOnAPlainBackground) {
  struct Case {
    const char* line;
    u32 colour;  // on the screen
    // The fade time expected, not the one in the command: it is 0 where skipping or disabled
    // effects drop the fade.
    u32 ms;
    bool skipping;
    bool effects;
  } cases[] = {
      {"op 134 i:500 i:0", 0x000000, 500, false, true},
      {"op 134 i:500 i:1", 0xFFFFFF, 500, false, true},
      {"op 136 i:300 i:1", 0xFFFFFF, 300, false, true},
      {"op 138 i:200 i:0x00336699", 0x996633, 200, false, true},  // the script's colour is 0x00BBGGRR
      {"op 134 i:0 i:0", 0x000000, 0, false, true},
      {"op 138 i:500 i:0x000080", 0x800000, 0, true, true},
      {"op 134 i:500 i:1", 0xFFFFFF, 0, false, false},
  };
  // Without its picture the old background cannot supply the colour read at the end.
  NoBackground();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    SetTransitionEffects(c.effects);
    SetScenarioSkipMode(c.skipping);
    // Made anew for every case, because the command under test removes it. Its absence later shows
    // that the scene was cleared.
    ASSERT_EQ(AdvObject::CreateBgObject(&AdvObject::g_AdvObjectManager, 3, 1, 0, AdvObject::kBgImage, 0), hr::Ok);
    Run(std::string(c.line) + "\nop 200 i:1\n");
    Frame(16);
    EXPECT_EQ(adv.fadeTask != nullptr, c.ms != 0) << "a fade only with time, effects and no skip";
    if (adv.fadeTask) {
      EXPECT_EQ(adv.fadeTask->DrawPriority(), kFront);
    }
    // Even a case without a fade must not reach the mark within the first frame. The test for
    // empty comes first because back() needs an entry.
    EXPECT_TRUE(Log().empty() || Log().back() != "0:1");
    // One frame covers the whole fade, and the next lets the script go on.
    Frame(c.ms);
    Frame(16);
    ASSERT_FALSE(Log().empty());
    EXPECT_EQ(Log().back(), "0:1");
    EXPECT_EQ(Obj(3), nullptr) << "the scene's objects are gone";
    ASSERT_NE(Obj(1), nullptr);
    EXPECT_EQ(adv.fadeTask, nullptr);
    const g::Image screen = Screen();
    // The mask drops the top byte and leaves 0xRRGGBB, so the script's 0x000080 has to show as
    // 0x800000.
    EXPECT_EQ(screen.At(640, 360) & 0xFFFFFF, c.colour);
    SetScenarioSkipMode(false);
    // Every case logs the same mark, so an old entry would make the next case fail its check that
    // the script is still waiting.
    scntest::gLog.clear();
  }
}

TEST_F(TransitionCommands, TheUnavailableFadesAreTracedAndPassed) {
  // The last entry carries cells as well, which must not keep the script from reaching the next
  // command.
  for (const char* op : {"op 135", "op 137", "op 139", "op 137 i:5 i:6"}) {
    lwtest::TraceCapture trace;
    scntest::gLog.clear();
    Run(std::string(op) + "\nop 200 i:9\n");
    Frame(16);
    // Comparing the whole log shows that the script passed the command within one frame and logged
    // nothing else.
    EXPECT_EQ(Log(), (std::vector<std::string>{"0:9"})) << op;
    EXPECT_GE(trace.Count(kTraceError, u"error"), 1u) << op;
  }
}

}  // namespace
}  // namespace advtest
