/*
 * Drives three motions with hand-picked time steps, without a clock, and checks their integer
 * results. The blink turns a phase within its period into a brightness, the linear motion moves
 * three channels after a delay, and the bounce swings about a target until it rests. Steps add up
 * on one object, so table rows depend on the rows before them.
 */
#include <gtest/gtest.h>

#include "Common/AnimationControl/BounceMotion.h"
#include "Common/AnimationControl/CircularBlinkMotion.h"
#include "Common/AnimationControl/LinearMotion.h"

namespace {

TEST(CircularBlinkMotion, PeriodIsClamped) {
  CCircularBlinkMotion m;
  EXPECT_EQ(m.GetPeriod(), 1000u);
  m.SetPeriod(0);
  EXPECT_EQ(m.GetPeriod(), 1u);
  m.SetPeriod(40000);
  EXPECT_EQ(m.GetPeriod(), 30000u);
}

TEST(CircularBlinkMotion, PulsesOverFrames) {
  CCircularBlinkMotion m;
  // The value rises to 255 at half the period and falls again, rounded down: 250 gives 127. Phase
  // 1000 is still the old cycle; one more wraps it to 1. Then 1 + 2500 leaves 501, and only one
  // cycle is added.
  struct {
    u32 step, phase, value, cycles;
  } frames[] = {{250, 250, 127, 0}, {250, 500, 255, 0}, {500, 1000, 0, 0}, {1, 1, 0, 1}, {2500, 501, 254, 2}};
  for (auto f : frames) {
    m.Advance(f.step);
    EXPECT_EQ(m.GetPhase(), f.phase);
    EXPECT_EQ(m.value, f.value) << f.phase;
    EXPECT_EQ(m.GetCycleCount(), f.cycles);
  }
  m.Reset();
  m.Advance(2500);  // several periods count one cycle
  EXPECT_EQ(m.GetPhase(), 500u);
  EXPECT_EQ(m.value, 255);
  EXPECT_EQ(m.GetCycleCount(), 1u);
}

TEST(CircularBlinkMotion, SetPhaseTakesTheFraction) {
  CCircularBlinkMotion m;
  m.SetPhase(1.25f);
  EXPECT_EQ(m.GetPhase(), 250u);
  EXPECT_EQ(m.value, 127);
  EXPECT_EQ(m.GetCycleCount(), 0u);
  m.SetPhase(-0.25f);  // a negative remainder folds back
  EXPECT_EQ(m.GetCycleCount(), 1u);
  EXPECT_LT(m.GetPhase(), 1000u);
}

TEST(LinearMotion, DelaysThenMovesBy256ths) {
  CLinearMotion m;
  m.channel[0] = {0, 256, 0};
  m.channel[1] = {100, 0, 0};
  m.channel[2] = {-50, 50, 0};
  ASSERT_TRUE(m.Start(100, 200));
  EXPECT_EQ(m.GetPhase(), CLinearMotion::kDelay);
  EXPECT_EQ(m.channel[1].current, 100);
  // Step 90 brings the time to 150, so 50 x 256 / 200 = 64, and channel 1 is at 100 - 100 x 64 /
  // 256 = 75. Stepping past the end holds the end values.
  struct {
    u32 step, phase;
    i32 a, b, c;
  } frames[] = {
      {60, CLinearMotion::kDelay, 0, 100, -50},
      {90, CLinearMotion::kMoving, 64, 75, -25},  // 50 past the delay: 64/256
      {100, CLinearMotion::kMoving, 192, 25, 25},
      {500, CLinearMotion::kFinished, 256, 0, 50},
      {10, CLinearMotion::kFinished, 256, 0, 50},
  };
  for (auto f : frames) {
    EXPECT_TRUE(m.Step(f.step));
    EXPECT_EQ(m.GetPhase(), f.phase);
    EXPECT_EQ(m.channel[0].current, f.a);
    EXPECT_EQ(m.channel[1].current, f.b);
    EXPECT_EQ(m.channel[2].current, f.c);
  }
  EXPECT_FALSE(m.SetPhase(4));
  CLinearMotion idle;
  EXPECT_TRUE(idle.Step(10));
  idle.channel[0] = {1, 9, 1};
  idle.Finish();
  EXPECT_EQ(idle.channel[0].current, 9);
}

TEST(BounceMotion, SwingsThroughTheTargetThenRests) {
  CBounceMotion m;
  BouncePoint start{100, 0}, target{0, 0}, at{};
  EXPECT_FALSE(m.Set(nullptr, &target, 0, 1, 0));
  EXPECT_FALSE(m.Set(&start, &target, 0, 0, 0));
  EXPECT_FALSE(m.Set(&start, &target, 0, 1, -1));
  EXPECT_TRUE(m.Set(&target, &target, 0, 1, 1));
  EXPECT_FALSE(m.IsRunning());
  ASSERT_TRUE(m.Set(&start, &target, 0, 1000, 1));
  int crossings = 0, steps = 0;
  i32 last = 100;
  // The step limit turns a motion that never rests into a failure instead of a hang.
  while (!m.Step(16) && steps < 1000) {
    m.GetPosition(&at);
    // Zero counts as not positive, so arriving at the target from below is no second crossing.
    if ((last > 0) != (at.x > 0)) ++crossings;
    last = at.x;
    ++steps;
  }
  EXPECT_LT(steps, 1000);
  EXPECT_EQ(crossings, 1);
  m.GetPosition(&at);
  EXPECT_EQ(at.x, 0);
  EXPECT_FALSE(m.IsRunning());
}

}  // namespace
