/*
 * Drives a motion, an animated window rectangle and a cursor animation with hand-picked time steps
 * passed to Update, then reads back the position, rectangle or value. State carries over between
 * steps, so the expected numbers depend on the order of calls within a test. The last test reads
 * counters whose variables are missing.
 */
#include "Game/Main/GameWindowHelpers.h"

#include <gtest/gtest.h>

#include "Common/TraceCapture.h"

namespace {

TEST(GcWindowMotion, ReachesItsTargetAfterItsDurationAndStops) {
  CGcWindowMotion m;
  m.Setup(100, 100, -100, 100, 1000);
  for (int i = 0; i < 9; ++i) m.Update(100);
  EXPECT_TRUE(m.IsRunning());
  // Nine steps make 900 of 1000, so x is still 10 short of its target.
  EXPECT_NEAR(m.x, 90.0f, 0.01f);
  m.Update(100);
  EXPECT_FLOAT_EQ(m.x, 100.0f);
  EXPECT_FLOAT_EQ(m.y, 100.0f);
  EXPECT_FALSE(m.IsRunning());
}

TEST(GcBaseWindow, AnimatingToTheRunningTargetJumpsThere) {
  CGcBaseWindowB w;
  PolyWindowLayout layout;
  int owner = 0;
  lwtest::TraceCapture trace;
  EXPECT_EQ(w.Setup(nullptr, &layout, nullptr), hr::InvalidArg);
  EXPECT_EQ(w.Setup(&owner, nullptr, nullptr), hr::InvalidArg);
  // The geometry is kept without windows set up (nothing to place).
  w.SetDuration(0);
  // Durations are clamped to 1 through 30000, so zero never becomes the length of an animation.
  EXPECT_EQ(w.Duration(), 1u);
  w.SetDuration(40000);
  EXPECT_EQ(w.Duration(), 30000u);
  w.SetDuration(100);
  w.AnimateTo(100, 50, 200, 80, 255);
  Rect r;
  ASSERT_EQ(w.GetRect(&r), hr::Ok);
  EXPECT_EQ(r.left, 0);  // the animation's start
  w.Update(50);
  ASSERT_EQ(w.GetRect(&r), hr::Ok);
  EXPECT_EQ(r.left, 50);
  // The same target again: committed at once, nothing left to animate.
  w.AnimateTo(100, 50, 200, 80, 255);
  ASSERT_EQ(w.GetRect(&r), hr::Ok);
  EXPECT_EQ(r.left, 100);
  // Left 100 plus width 200.
  EXPECT_EQ(r.right, 300);
  w.Update(50);  // nothing left to move
  ASSERT_EQ(w.GetRect(&r), hr::Ok);
  EXPECT_EQ(r.left, 100);
  EXPECT_EQ(w.GetRect(nullptr), hr::InvalidArg);
}

TEST(CursorAnimation, BlinkOfStyle0AndTheFade) {
  CCursorAnimation a;
  ASSERT_EQ(a.SetMode(CCursorAnimation::Blink), hr::Ok);
  EXPECT_EQ(a.Value(), 127);
  a.Update(150);
  // From 127 the value peaks after 150, then takes 300 more to fall to 0.
  EXPECT_EQ(a.Value(), 255);
  a.Update(300);
  EXPECT_EQ(a.Value(), 0);
  EXPECT_EQ(a.SetMode(4), hr::InvalidArg);
  EXPECT_EQ(a.SetStyleValues(1, 0, 1, 1, 1, 1), hr::InvalidArg);
  ASSERT_EQ(a.SetMode(CCursorAnimation::Hold), hr::Ok);
  EXPECT_EQ(a.Value(), 255);
  ASSERT_EQ(a.SetMode(CCursorAnimation::FadeOut), hr::Ok);
  // The fade starts from 200, not from Hold's 255, and has halved after 250 of its 500.
  EXPECT_EQ(a.Value(), 200);
  EXPECT_TRUE(a.IsFading());
  a.Update(250);
  EXPECT_EQ(a.Value(), 100);
  a.Update(250);
  EXPECT_FALSE(a.IsFading());
  EXPECT_EQ(a.CurrentMode(), CCursorAnimation::Idle);
}

TEST(AffectionCounters, MissingVariablesReadZeroAndAreTraced) {
  lwtest::TraceCapture trace;
  // Nonzero seeds show that the zeros were really written.
  i32 a = 5, b = 5;
  GetAffectionCounters(&a, nullptr, &b, nullptr);
  EXPECT_EQ(a, 0);
  EXPECT_EQ(b, 0);
  EXPECT_EQ(trace.Count(u"error"), 2u);
}

}  // namespace
