// The screen-effect commands through the adventure's command table: the
// records they build and remember, the start rule, the waits and their
// skips, the stops, the checks with their messages, and the screen at fixed
// frames of effects started by script.
#include "Game/AdvPart/ScriptHandlers/ScreenEffectCommands.h"

#include <cstring>

#include "AdvScriptRig.h"
#include "Common/EffectControl/ScreenEffect/Shake.h"
#include "Common/TraceCapture.h"
#include "Game/AdvPart/AdvEffectRecords.h"

namespace {

using namespace advscript;
using namespace AdvPart;

// Test bench for scripted screen effects. A script line runs through the command table, the
// effect's task appears in one of the adventure's task cells, and an endless effect also leaves a
// record in the save data. The tests compare both sides: the cell tells whether the effect runs
// now, the record whether it would be remembered. Skip mode, the frame input and the transition
// flags are shared state, so a test that changes them has to put them back before its next row.
class EffectScript : public AdvScript {
 protected:
  // The record is picked by the enumerator's value, so the order of AdvEffect has to match the
  // order of the effects array.
  const CAdvSaveData::Effect& Saved(AdvEffect e) { return adv->saveData.effects[static_cast<u32>(e)]; }
  // Runs the script to its idle loop (at most `limit` frames).
  void RunToIdle(const std::string& body, int limit = 4) {
    // The ASSERTs below leave only this helper when they fail. The calling test goes on, with the
    // failure recorded.
    Run(body);
    for (int i = 0; i < limit && !Idle(); ++i) ASSERT_TRUE(Tick());
    ASSERT_TRUE(Idle()) << body;
  }
  void KillEffects() {
    // Pointers to members rather than task pointers: a cell's content changes as effects start and
    // end, so it is read from adv at the moment of the kill.
    for (CTaskInfo* CTWork_Adventure::*cell :
         {&CTWork_Adventure::vibrateTask, &CTWork_Adventure::flashTask, &CTWork_Adventure::surpriseTask,
          &CTWork_Adventure::shakeTask, &CTWork_Adventure::focusLineTask, &CTWork_Adventure::smoothTask}) {
      TaskKill(adv->*cell);
    }
    Ticks(1);
  }
};

TEST(EffectRecords, VibrationWordsAndDecay) {
  // The expected words are the record's raw 32-bit contents in memory order. Amplitudes and times
  // are 16.16 fixed point, so 3 is stored as 3 << 16.
  struct Case {
    u32 speed;
    i32 x, y, xs, ys, rot;
    u32 words[13];
  };
  // Each of the five amplitudes is followed by a quarter of the speed in whole units, but at least
  // 50: 1000 gives 250, 100 would give 25 and becomes 50, 199 gives 49 and becomes 50, 203 gives
  // 50. Scales count in hundredths, so 150 is 1.5 or 98304, and rotation in 1/3600, so 900 is 0.25
  // or 16384. Negative values keep their sign: -1 and a rotation of -3600 both give 0xFFFF0000.
  const Case cases[] = {
      {100, 3, 2, 0, 0, 0, {3u << 16, 50u << 16, 2u << 16, 50u << 16, 0, 50u << 16, 0, 50u << 16, 0, 50u << 16,
                            100u << 16, 0, 4}},
      {1000, 1, 0, 150, 50, 900, {1u << 16, 250u << 16, 0, 250u << 16, 98304, 250u << 16, 32768, 250u << 16, 16384,
                                  250u << 16, 1000u << 16, 0, 4}},
      {199, -1, 0, 0, 0, -3600, {0xFFFF0000u, 50u << 16, 0, 50u << 16, 0, 50u << 16, 0, 50u << 16, 0xFFFF0000u,
                                 50u << 16, 199u << 16, 0, 4}},
      {203, 0, 0, 0, 0, 0, {0, 50u << 16, 0, 50u << 16, 0, 50u << 16, 0, 50u << 16, 0, 50u << 16, 203u << 16, 0, 4}},
  };
  for (const Case& c : cases) {
    const VibrateWaveParams p = BuildVibrationRecord(0, c.speed, c.x, c.y, c.xs, c.ys, c.rot);
    u32 words[13];
    // Guards the copy below: a field added to the record would otherwise go unchecked, and a
    // removed one would make memcpy read past its end.
    static_assert(sizeof(p) == sizeof(words));
    std::memcpy(words, &p, sizeof(words));
    for (int i = 0; i < 13; ++i) EXPECT_EQ(words[i], c.words[i]) << "speed " << c.speed << " word " << i;
  }
  // The first argument selects the layer. Layer 0 ignores the priority and takes the default,
  // layer 1 uses the priority as it is, and layers 2 and 4 put their own value in the top byte
  // above it.
  EXPECT_EQ(EffectDrawPriority(0, 0), kEffectDefaultDrawPriority);
  EXPECT_EQ(EffectDrawPriority(1, 0x123456), 0x123456u);
  EXPECT_EQ(EffectDrawPriority(2, 7), 0x04000007u);
  EXPECT_EQ(EffectDrawPriority(4, 0x1FFFFFF), 0xFEFFFFFFu) << "the priority keeps 24 bits";
  lwtest::TraceCapture trace;
  // An unknown layer is logged but still yields the bare priority, so callers that must refuse it
  // have to check the layer themselves.
  EXPECT_EQ(EffectDrawPriority(5, 9), 9u);
  EXPECT_TRUE(trace.Has(u"error"));
}

// Follows the same four effects from their start through their records to their stops. The later
// half depends on the effects started in the first half still running.
TEST_F(EffectScript, EndlessEffectsAreRememberedAndTheStopsForgetThem) {
  SetScenarioSkipMode(true);  // endless effects start even while skipping
  RunToIdle("op Vibrate i:0 i:1000 i:4 i:6\n"
            "op ShakeEx i:2 i:5 i:3 i:4 i:100 i:-1 i:0 i:1\n"
            "op FocusLine i:0 i:12 i:100 i:50 i:255 i:1 i:1\n"
            "op Smooth i:4 i:9 i:40000");
  SetScenarioSkipMode(false);
  EXPECT_TRUE(IsTaskActive(adv->vibrateTask));
  EXPECT_TRUE(IsTaskActive(adv->shakeTask));
  EXPECT_TRUE(IsTaskActive(adv->focusLineTask));
  EXPECT_TRUE(IsTaskActive(adv->smoothTask));

  // The layers field holds the computed draw priority, not the layer number from the script.
  EXPECT_EQ(Saved(AdvEffect::Vibrate).active, 1);
  EXPECT_EQ(Saved(AdvEffect::Vibrate).layers, kEffectDefaultDrawPriority);
  VibrateWaveParams v{};
  ASSERT_EQ(GetAdvEffectState(adv->saveData, &v), hr::Ok);
  // The cast binds the returned temporary to a const reference so that its address can be taken.
  // It lives until the end of the full expression, which covers the memcmp call.
  EXPECT_EQ(std::memcmp(&v, &(const VibrateWaveParams&)BuildVibrationRecord(0, 1000, 4, 6, 0, 0, 0), sizeof(v)), 0);

  // Layer 2 with priority 5, the first two arguments of ShakeEx: 0x04000000 plus 5.
  EXPECT_EQ(Saved(AdvEffect::Shake).layers, 0x04000005u);
  ShakeParams s{};
  ASSERT_EQ(GetAdvEffectState(adv->saveData, &s), hr::Ok);
  EXPECT_EQ(s.amplitudeX, 3);
  EXPECT_EQ(s.amplitudeY, 4);
  EXPECT_EQ(s.period, 100u);
  EXPECT_EQ(s.swingCount, 0u) << "swings -1 without an extra half swing: endless";
  EXPECT_EQ(s.waveform, kShakeSine);
  EXPECT_EQ(s.decay, 1);

  FocusLineParams f{}, preset0{};
  ASSERT_EQ(GetAdvEffectState(adv->saveData, &f), hr::Ok);
  const Point centre{100, 50};
  // Built from the same centre, 255 and two switches as the script line, so only the preset number
  // differs between the two records.
  ASSERT_EQ(SetFocusLinePreset(&preset0, 0, &centre, 255, true, true), hr::Ok);
  EXPECT_EQ(std::memcmp(&f, &preset0, sizeof(f)), 0) << "preset 12 falls back to preset 0";

  EXPECT_EQ(Saved(AdvEffect::Smooth).layers, 0xFE000009u);
  SmoothParams m{};
  ASSERT_EQ(GetAdvEffectState(adv->saveData, &m), hr::Ok);
  // The script line passes just a layer, a priority and a time. Level, step and alpha are filled
  // in by the command.
  EXPECT_EQ(m.level, 5u);
  EXPECT_EQ(m.step, 1u);
  EXPECT_EQ(m.alpha, 255u);

  // The stops: each forgets its effect; the vibration and the focus lines
  // die away, the shake gets a limit (0: none, so its wait needs a skip).
  RunToIdle("op VibrateStop\nop FocusLineStop\nop SmoothStop i:0", 200);
  EXPECT_FALSE(IsTaskActive(adv->vibrateTask));
  EXPECT_FALSE(IsTaskActive(adv->focusLineTask));
  EXPECT_FALSE(IsTaskActive(adv->smoothTask));
  // The shake is left out because its stop has not run yet. A forgotten record is emptied as a
  // whole: inactive, no draw priority and no stored state.
  for (AdvEffect e : {AdvEffect::Vibrate, AdvEffect::FocusLine, AdvEffect::Smooth}) {
    EXPECT_EQ(Saved(e).active, 0);
    EXPECT_EQ(Saved(e).layers, 0u);
    EXPECT_TRUE(Saved(e).state.empty());
  }
  // Run instead of RunToIdle, since this script is expected to hang in its wait and RunToIdle
  // would report that as a failure.
  Run("op ShakeStop i:0");
  Ticks(20);
  EXPECT_FALSE(Idle()) << "a shake without a limit keeps its stop waiting";
  // The record is dropped as soon as the stop command runs, while the shake itself is still moving
  // and being waited for.
  EXPECT_EQ(Saved(AdvEffect::Shake).active, 0);
  gInput.pressed = skipinput::Decide;
  Ticks(1);
  // The press must last a single frame. Left in place, it would count as new input in each
  // following frame.
  gInput = {};
  EXPECT_FALSE(IsTaskActive(adv->shakeTask));
  EXPECT_TRUE(GetSkipFlag()) << "the skip input carries over to the next waits";
  Ticks(2);
  EXPECT_TRUE(Idle());
}

// A finite effect is not started in skip mode, during fast forward or with effects switched off.
// Each row sets exactly one of these three, so a failure points at the condition that was missed.
TEST_F(EffectScript, FiniteEffectsFollowTheStartRule) {
  struct Case {
    const char* line;
    bool skipMode, fastForward, effectsOn;
    CTaskInfo* CTWork_Adventure::*cell;
    // True for the two vibration commands. The others also leave their cell empty but need one
    // more frame before the script moves on.
    bool sameFrame;  // moved on without starting, in the frame it ran
  };
  const Case cases[] = {
      {"op Vibrate i:500 i:100 i:3 i:3", true, false, true, &CTWork_Adventure::vibrateTask, true},
      {"op VibrateEx i:0 i:0 i:500 i:100 i:3 i:3 i:0 i:0 i:0", false, false, false, &CTWork_Adventure::vibrateTask,
       true},
      {"op Flash i:255", false, true, true, &CTWork_Adventure::flashTask, false},
      {"op FlashEx i:0 i:0 i:0 i:50 i:0 i:1 i:1 i:128 i:255", true, false, true, &CTWork_Adventure::flashTask, false},
      {"op Surprise i:100 i:0", false, false, false, &CTWork_Adventure::surpriseTask, false},
      {"op Shake i:3 i:3 i:100 i:2 i:0 i:0", true, false, true, &CTWork_Adventure::shakeTask, false},
      {"op FocusLine i:300 i:0 i:0 i:0 i:0 i:0 i:0", false, false, false, &CTWork_Adventure::focusLineTask, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    SetScenarioSkipMode(c.skipMode);
    gInput.held = c.fastForward ? skipinput::FastForward : 0;
    g_SystemInf.SetTransitionFlags(c.effectsOn ? 1 : 0);
    Run(c.line);
    Ticks(2);  // attached, then the command
    EXPECT_EQ(Idle(), c.sameFrame);
    EXPECT_FALSE(IsTaskActive(adv->*c.cell));
    Ticks(1);
    EXPECT_TRUE(Idle());
    // Back to neutral, so that the next row is held back by its own condition alone.
    SetScenarioSkipMode(false);
    SetSkipFlag(false);
    gInput = {};
    g_SystemInf.SetTransitionFlags(1);
  }
}

// The effects are long enough to be still running after five frames, so their end can only come
// from the click.
TEST_F(EffectScript, ASkipEndsAFiniteEffectAndCarriesOver) {
  struct Case {
    const char* line;
    CTaskInfo* CTWork_Adventure::*cell;
  };
  const Case cases[] = {
      {"op Vibrate i:5000 i:100 i:3 i:3", &CTWork_Adventure::vibrateTask},
      {"op FlashEx i:0 i:0 i:0 i:5000 i:0 i:1 i:1 i:128 i:255", &CTWork_Adventure::flashTask},
      {"op Surprise i:5000 i:2", &CTWork_Adventure::surpriseTask},
      {"op Shake i:3 i:3 i:100 i:30 i:0 i:0", &CTWork_Adventure::shakeTask},
      {"op FocusLine i:5000 i:1 i:640 i:360 i:0 i:1 i:0", &CTWork_Adventure::focusLineTask},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    Run(c.line);
    TaskHide(adv->task);  // drawing whole screens is slow in the checked build
    Ticks(5);
    EXPECT_TRUE(IsTaskActive(adv->*c.cell));
    EXPECT_FALSE(Idle());
    gInput.pressed = skipinput::LeftClick;
    Ticks(1);
    gInput = {};
    EXPECT_FALSE(IsTaskActive(adv->*c.cell));
    EXPECT_TRUE(GetSkipFlag());
    Ticks(2);
    EXPECT_TRUE(Idle());
    // The flag outlives the wait that set it and would carry over into the next row.
    SetSkipFlag(false);
  }
}

TEST_F(EffectScript, ShakeCountsAndSurprisePresets) {
  struct Case {
    const char* line;
    u32 halfSwings;
  };
  // The task counts half swings: twice the swings plus the extra half swing. 2 swings with the
  // extra give 5, 0 with it give 1, and 3 without it give 6. ShakeEx takes a layer and a priority
  // before these arguments.
  const Case cases[] = {
      {"op Shake i:3 i:3 i:100 i:2 i:1 i:0", 5},
      {"op Shake i:3 i:3 i:100 i:0 i:1 i:1", 1},
      {"op ShakeEx i:9 i:0 i:3 i:3 i:100 i:3 i:0 i:0", 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    lwtest::TraceCapture trace;
    Run(c.line);
    Ticks(2);
    CTaskWork_Shake* shake = nullptr;
    // Has to be fatal: shake stays null when the lookup fails, and the next line reads through it.
    ASSERT_EQ(GetShakeWork(adv->shakeTask, &shake), hr::Ok);
    EXPECT_EQ(shake->swingCount, c.halfSwings);
    EXPECT_EQ(adv->shakeTask->DrawPriority(), kEffectDefaultDrawPriority);
    EXPECT_EQ(Saved(AdvEffect::Shake).active, 0) << "a finite shake is not remembered";
  }
  lwtest::TraceCapture trace;
  Run("op Surprise i:40000 i:9");
  Ticks(2);
  EXPECT_TRUE(trace.Has(u"プリセット値が範囲外です。0 ～9 の値で指定してください。\nvalue=9"));
  // The reported preset does not keep the effect from starting.
  EXPECT_TRUE(IsTaskActive(adv->surpriseTask));
}

// Three outcomes: a message with the script going on, a message with the effect started all the
// same, or a failed command that ends the run.
TEST_F(EffectScript, BadArgumentsAreNamedClampedOrFatal) {
  struct Case {
    const char* line;
    const char16_t* message;  // null: none
    HRESULT result;           // of the command
    bool smoothing;           // the smoothing runs afterwards
  };
  // Rows sit at the edges of the accepted ranges. Steps 0 and 11 are refused and 10 passes; radius
  // 101 is refused and 100 passes; 16777216 is the first priority that needs more than 24 bits. A
  // smoothing time of 30001 is reported, yet the smoothing starts.
  const Case cases[] = {
      {"op Smooth i:5 i:0 i:100", u"レイヤー指定が不正です。", hr::Ok, false},
      {"op Smooth i:1 i:16777216 i:100", u"優先度指定が不正です。", hr::Ok, false},
      {"op Smooth i:1 i:0 i:30001", u"時間指定が不正です。時間は 30000 msec 以内で指定してください。", hr::Ok, true},
      {"op SmoothEx i:1 i:0 i:0 i:0 i:1 i:255", u"ステップ数が不正です。", hr::Ok, false},
      {"op SmoothEx i:1 i:0 i:0 i:11 i:1 i:255", u"ステップ数が不正です。", hr::Ok, false},
      {"op SmoothEx i:1 i:0 i:0 i:3 i:101 i:255", u"半径が不正です。", hr::Ok, false},
      {"op SmoothEx i:1 i:0 i:0 i:10 i:100 i:255", nullptr, hr::Ok, true},
      {"op SmoothChange i:40000 i:200 i:0", u"半径が不正です。", hr::Ok, false},
      {"op SmoothStop i:40000", u"時間指定が不正です。", hr::Ok, false},
      {"op FocusLine i:0 i:99 i:0 i:0 i:0 i:0 i:0", u"プリセット番号が不正です。", hr::Ok, false},
      {"op FlashEx i:0 i:0 i:0 i:10 i:0 i:0 i:1 i:128 i:255", nullptr, hr::InvalidArg, false},
      {"op FocusLineEx i:0 i:0 i:0 i:0 i:0 i:0 i:3 i:100 i:10 i:50 i:1 i:2 i:128 i:0 i:128 i:0", nullptr,
       hr::InvalidArg, false},
      {"op VibrateEx i:7 i:0 i:0 i:100 i:1 i:1 i:0 i:0 i:0", u"error", hr::Ok, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    // Smoothing left by an earlier row would make the last check of this one meaningless.
    TaskKill(adv->smoothTask);
    lwtest::TraceCapture trace;
    Run(c.line);
    ASSERT_TRUE(Tick());  // attached
    const bool ran = Tick();
    EXPECT_EQ(ran, c.result == hr::Ok);
    if (!ran) {
      EXPECT_TRUE(trace.Has(u"0x80070057"));
      // Without this the fatal state of this row would reach the rows after it.
      ResetFatalErrorState();
    }
    if (c.message) {
      EXPECT_TRUE(trace.Has(c.message));
    }
    EXPECT_EQ(IsTaskActive(adv->smoothTask), c.smoothing);
  }
}

TEST_F(EffectScript, TheScreenAtFixedFrames) {
  struct Case {
    const char* line;
    int frames;
    const char* golden;
  };
  const Case cases[] = {
      {"op Vibrate i:2000 i:20 i:24 i:16", 12, "script_vibrate.png"},
      {"op FlashEx i:2 i:0 i:100 i:200 i:100 i:1 i:1 i:160 i:16777215", 5, "script_flash.png"},
      {"op Surprise i:1000 i:4", 6, "script_surprise.png"},
      {"op Shake i:30 i:10 i:200 i:3 i:0 i:0", 4, "script_shake.png"},
      {"op SmoothEx i:3 i:0 i:0 i:4 i:3 i:255", 3, "script_smooth.png"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    Run(c.line);
    TaskHide(adv->task);
    // The frame count includes the drawn one: for 12, eleven frames run hidden and the twelfth is
    // drawn and compared.
    Ticks(c.frames - 1);
    TaskShow(adv->task);
    ASSERT_TRUE(DrawnStep(16));
    ExpectGolden(c.golden);
    const plat::gfx::Image shot = Shot();
    // Catches a golden picture that was itself recorded without the effect.
    EXPECT_TRUE(shot.pixels != Backdrop().pixels) << "the effect shows";
    KillEffects();
  }
}

}  // namespace
