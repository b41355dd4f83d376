/*
 * Checks the tweens, the fixed-point stepper, the curve functions and the zooming list against
 * numbers worked out by hand. The tests pass time in as step arguments, so no clock is involved
 * and the results repeat exactly. A typical test starts an object, steps it, then reads its value,
 * its running state and the step's return value, which is nonzero while motion remains. Many tests
 * also step past the end, since a finished object has to hold its last value.
 */
#include "Lib/user/ValueTween.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

TEST(ValueTween, ConstantSpeedStepsToTheEnd) {
  ValueTween t;
  t.Start(1.0f, 0, 100, 0);
  EXPECT_TRUE(t.IsRunning());
  EXPECT_FLOAT_EQ(t.GetValue(), 0);
  // Quarters are exact in binary, so four of them add up to exactly 1.0 and the fourth step ends
  // the run without a rounding remainder.
  const float expect[] = {25, 50, 75};
  for (float e : expect) {
    EXPECT_EQ(t.Step(0.25f), 1);
    EXPECT_FLOAT_EQ(t.GetValue(), e);
  }
  EXPECT_EQ(t.Step(0.25f), 0);  // elapsed 1.0 is not below the duration
  EXPECT_FLOAT_EQ(t.GetValue(), 100);
  EXPECT_FALSE(t.IsRunning());
  // Past the end: the value stays and the delta is 0.
  EXPECT_EQ(t.Step(5.0f), 0);
  EXPECT_FLOAT_EQ(t.GetValue(), 100);
  EXPECT_FLOAT_EQ(t.GetDelta(), 0);
}

TEST(ValueTween, AcceleratingAndDeceleratingModes) {
  struct Case {
    int mode;
    // Only the sign of the mode counts, so 3 behaves as 1 and -2 as -1. At a quarter of the time,
    // accelerating gives 100 * 0.25^2 = 6.25 and decelerating gives 100 * (1 - 0.75^2) = 43.75.
    float half, quarter;
  };
  // Accelerating: s = e t^2; decelerating mirrors it (fast start).
  const Case cases[] = {{0, 50, 25}, {1, 25, 6.25f}, {-1, 75, 43.75f}, {3, 25, 6.25f}, {-2, 75, 43.75f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    // The second tween reaches the quarter mark from a fresh start, while the first goes on from
    // the half to the end.
    ValueTween a, b;
    a.Start(1.0f, 0, 100, c.mode);
    EXPECT_FLOAT_EQ(a.GetValue(), 0);
    a.Step(0.5f);
    EXPECT_FLOAT_EQ(a.GetValue(), c.half);
    b.Start(1.0f, 0, 100, c.mode);
    b.Step(0.25f);
    EXPECT_FLOAT_EQ(b.GetValue(), c.quarter);
    EXPECT_EQ(a.Step(0.5f), 0);
    EXPECT_FLOAT_EQ(a.GetValue(), 100);
    EXPECT_FALSE(a.IsRunning());
  }
}

TEST(ValueTween, NoDurationOrNoDistanceFinishesAtOnce) {
  struct Case {
    const char* name;
    float d, s, e;
    int mode;
  };
  // The NaN case needs care in any guard: every ordered comparison with NaN is false, so a test
  // such as d <= 0 alone would let it through.
  const Case cases[] = {
      {"zero duration", 0, 0, 100, 0},
      {"negative duration", -1, 0, 100, 1},
      {"tiny duration", 0.0000005f, 0, 100, -1},
      {"no distance", 2, 100, 100, 0},
      {"distance below the threshold", 2, 100, 100.0000001f, 1},
      {"no distance decelerating", 2, 5, 5, -1},
      {"NaN duration", std::nanf(""), 0, 100, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ValueTween t;
    t.Start(c.d, c.s, c.e, c.mode);
    // The end value must be there straight after Start. The running state is checked only after a
    // small step, so the test does not fix whether Start itself clears it.
    EXPECT_FLOAT_EQ(t.GetValue(), c.e);
    t.Step(0.001f);
    EXPECT_FALSE(t.IsRunning());
    EXPECT_FLOAT_EQ(t.GetValue(), c.e);
  }
}

TEST(ValueTween, MillisecondForms) {
  ValueTween t;
  t.StartMsU(1000, 0, 100, 0);
  t.StepMs(250);
  EXPECT_FLOAT_EQ(t.GetValue(), 25);
  // The signed form may run time backwards: 250 - 250 = 0 ms puts the value back at the start, and
  // the delta is 0 - 25 = -25.
  t.StepMsInt(-250);
  EXPECT_FLOAT_EQ(t.GetValue(), 0);
  EXPECT_FLOAT_EQ(t.GetDelta(), -25);
  t.StartMs(2000, 10, 20, 0);
  EXPECT_FLOAT_EQ(t.GetDuration(), 2.0f);
  t.StepMsInt(1000);
  EXPECT_FLOAT_EQ(t.GetValue(), 15);
}

TEST(ValueTween, FinishResetRestart) {
  ValueTween t;
  t.Start(1.0f, 10, 20, 1);
  t.Step(0.5f);
  t.Finish();
  EXPECT_FALSE(t.IsRunning());
  EXPECT_FLOAT_EQ(t.GetValue(), 20);
  // Finish jumps to the end but keeps the start, the end and the duration, which is why Restart
  // can play the same motion again.
  t.Restart();
  EXPECT_TRUE(t.IsRunning());
  EXPECT_FLOAT_EQ(t.GetValue(), 10);
  t.Step(0.5f);
  t.Reset();
  EXPECT_FALSE(t.IsRunning());
  EXPECT_FLOAT_EQ(t.GetValue(), 10);
  // Reset, unlike Finish, also pulls the end back to the start value. The old target of 20 is
  // gone, so a later step has nowhere to move.
  EXPECT_FLOAT_EQ(t.GetEnd(), 10);
  EXPECT_EQ(t.Step(1.0f), 0);
  EXPECT_FLOAT_EQ(t.GetValue(), 10);
}

TEST(ValueTween, ReverseRunsTheMotionBack) {
  ValueTween t;
  t.Start(1.0f, 0, 100, 1);
  t.Step(0.5f);
  t.Reverse(true);  // restart: from the old end to the old start, decelerating
  EXPECT_EQ(t.GetMode(), -1);
  EXPECT_FLOAT_EQ(t.GetStart(), 100);
  EXPECT_FLOAT_EQ(t.GetEnd(), 0);
  EXPECT_FLOAT_EQ(t.GetValue(), 100);
  EXPECT_TRUE(t.IsRunning());

  // Without restart the value continues from where it was.
  const struct {
    // The way back swaps acceleration for deceleration, which keeps the value from jumping. Mode 1
    // stands at 25 at half time; decelerating from 100 to 0 gives 100 - 75 = 25 at its own half
    // time.
    int mode;
    float at;
  } cases[] = {{0, 50}, {1, 25}, {-1, 75}};
  for (auto c : cases) {
    SCOPED_TRACE(c.mode);
    ValueTween u;
    u.Start(1.0f, 0, 100, c.mode);
    u.Step(0.5f);
    u.Reverse(false);
    EXPECT_NEAR(u.GetValue(), c.at, 1e-4);
    EXPECT_TRUE(u.IsRunning());
    // Half of the second was used before the turn, so another half completes the way back.
    u.Step(0.5f);
    EXPECT_FALSE(u.IsRunning());
    EXPECT_FLOAT_EQ(u.GetValue(), 0);
  }
}

TEST(PingPongTween, GoesThereAndBackCarryingTheOverrun) {
  PingPongTween p;
  // The duration covers both legs, one second each. Steps of 0.6 give 6, then 1.2 s is 0.2 s into
  // the return (10 - 2 = 8), then 1.8 s gives 2, and 2.4 s is past the end and stops at 0.
  p.Start(2.0f, 0, 10, 0);
  std::vector<std::pair<int, float>> got;
  for (int i = 0; i < 4; ++i) {
    const int r = p.Step(0.6f);
    got.push_back({r, p.GetValue()});
  }
  EXPECT_EQ(got[0].first, 1);
  EXPECT_NEAR(got[0].second, 6, 1e-4);
  EXPECT_EQ(got[1].first, 1);
  EXPECT_NEAR(got[1].second, 8, 1e-4);
  EXPECT_TRUE(p.IsReturning());
  EXPECT_EQ(got[2].first, 1);
  EXPECT_NEAR(got[2].second, 2, 1e-4);
  EXPECT_EQ(got[3].first, 0);
  EXPECT_FLOAT_EQ(got[3].second, 0);
  EXPECT_EQ(p.Step(0.6f), 0);
}

TEST(PingPongTween, TurnStartsANewCycleFromTheFirstLegsEnd) {
  PingPongTween p;
  p.StartMsU(2000, 0, 10, 1);
  p.StepMs(300);
  p.Turn();  // outbound: now runs from 10 back to 0, mode swapped
  EXPECT_FLOAT_EQ(p.GetStart(), 10);
  EXPECT_FLOAT_EQ(p.GetEnd(), 0);
  EXPECT_EQ(p.GetMode(), -1);
  EXPECT_FALSE(p.IsReturning());

  // Here the current leg already runs from 10 to 0, so the range stays as it is. The turn clears
  // the returning state and drops the 0.2 s already spent on this leg, which puts the value back
  // at 10.
  PingPongTween q;
  q.StartMs(2000, 0, 10, 0);
  q.StepMs(1200);  // on the way back (10 -> 0)
  ASSERT_TRUE(q.IsReturning());
  q.Turn();
  EXPECT_FALSE(q.IsReturning());
  EXPECT_FLOAT_EQ(q.GetStart(), 10);
  EXPECT_FLOAT_EQ(q.GetEnd(), 0);
  EXPECT_FLOAT_EQ(q.GetValue(), 10);
}

TEST(LinearStep, StepsInEqualFixedPointSteps) {
  struct Case {
    const char* name;
    i32 count, start, end;
    std::vector<i32> values;  // after each Step(1)
  };
  // Values round down, not toward zero: 10 to 0 in four passes 7.5 and 2.5 and shows 7 and 2,
  // while -3.33 shows -4. The last step has to land on the end itself, because three truncated
  // thirds of 10 would add up to just under 10.
  const Case cases[] = {
      {"0 to 10 in 3", 3, 0, 10, {3, 6, 10}},
      {"10 to 0 in 4", 4, 10, 0, {7, 5, 2, 0}},
      {"0 to -10 in 3 rounds toward minus infinity", 3, 0, -10, {-4, -7, -10}},
      {"one step", 1, 5, 9, {9}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LinearStep s;
    s.Init(c.count, c.start, c.end);
    EXPECT_EQ(s.GetValue(), c.start);
    for (size_t i = 0; i < c.values.size(); ++i) {
      const bool more = s.Step(1);
      EXPECT_EQ(s.GetValue(), c.values[i]);
      // Step already returns false on the step that arrives, not on the one after it.
      EXPECT_EQ(more, i + 1 < c.values.size());
    }
    EXPECT_FALSE(s.Step(1));
    EXPECT_EQ(s.GetValue(), c.end);
  }
}

TEST(LinearStep, DegenerateCountsAndBigSteps) {
  LinearStep s;
  // With no steps to take, or no distance to cover, the value is the end at once and nothing
  // remains.
  s.Init(0, 3, 7);
  EXPECT_EQ(s.GetRemaining(), 0);
  EXPECT_EQ(s.GetValue(), 7);
  EXPECT_FALSE(s.Step(1));
  s.Init(-5, 3, 7);
  EXPECT_EQ(s.GetValue(), 7);
  s.Init(5, 4, 4);
  EXPECT_EQ(s.GetRemaining(), 0);
  EXPECT_EQ(s.GetValue(), 4);
  s.Init(4, 10, 0);
  // A step larger than the remaining count stops at the end instead of running past it.
  EXPECT_FALSE(s.Step(10));
  EXPECT_EQ(s.GetValue(), 0);
  s.Init(4, 10, 0);
  s.Step(2);
  EXPECT_EQ(s.GetValue(), 5);
  s.Finish();
  EXPECT_EQ(s.GetValue(), 0);
  EXPECT_EQ(s.GetStart(), 10);
  EXPECT_EQ(s.GetEnd(), 0);
  // Extreme ranges do not overflow.
  s.Init(2, INT32_MIN, INT32_MAX);
  // The distance here is 2^32 - 1, which does not fit a signed 32-bit integer, so the difference
  // has to be formed in a wider type.
  s.Step(1);
  s.Step(1);
  EXPECT_EQ(s.GetValue(), INT32_MAX);
}

TEST(Interpolation, KochanekBartelsEndsAndCatmullRom) {
  const KbKey keys[] = {{0, 0, 0}, {0.5f, -0.3f, 0.8f}, {1, 1, 1}, {-2, 0.1f, -1}};
  for (const KbKey& k1 : keys)
    for (const KbKey& k2 : keys) {
      // The preset value is neither end point, so a call that wrote nothing would show. At s = 0
      // and s = 1 the tangents have weight 0, so no pairing of keys may move the ends.
      float v = -1;
      EXPECT_EQ(KbInterpolate(&v, 1, 2, 3, 4, 10, -6, 8, &k1, &k2, 0), &v);
      EXPECT_FLOAT_EQ(v, 10);
      KbInterpolate(&v, 1, 2, 3, 4, 10, -6, 8, &k1, &k2, 1);
      EXPECT_FLOAT_EQ(v, -6);
    }
  // Zero parameters and equal intervals: Catmull-Rom; at s = 0.5:
  // 0.5 p1 + 0.5 p2 + 0.125 (p2 - p0)/2 - 0.125 (p3 - p1)/2.
  float v = 0;
  // Null keys count as all-zero parameters. The sum is 0.5 + 1.5 + 0.1875 - 0.375 = 1.8125.
  KbInterpolate(&v, 1, 1, 1, 0, 1, 3, 7, nullptr, nullptr, 0.5f);
  EXPECT_FLOAT_EQ(v, 0.5f * 1 + 0.5f * 3 + 0.125f * 1.5f - 0.125f * 3.0f);
  // Intervals that add up to nothing still give the end points.
  KbInterpolate(&v, 0, 0, 0, 1, 2, 3, 4, nullptr, nullptr, 0);
  // A tangent divided by a zero interval sum would be NaN or infinite, and multiplying that by a
  // weight of 0 still gives NaN, so the weights alone do not protect the end points.
  EXPECT_FLOAT_EQ(v, 2);
  const float p0[3] = {0, 0, 0}, p1[3] = {1, 2, 3}, p2[3] = {3, 4, 5}, p3[3] = {7, 8, 9};
  float out[3];
  KbInterpolateVec3(out, 1, 1, 1, p0, p1, p2, p3, nullptr, nullptr, 1);
  EXPECT_FLOAT_EQ(out[0], 3);
  EXPECT_FLOAT_EQ(out[1], 4);
  EXPECT_FLOAT_EQ(out[2], 5);
}

TEST(Interpolation, HermiteCosineAndSine) {
  float h00, h01, h10, h11;
  // The outputs come in the order h00, h01, h10, h11: both position weights first, then both
  // tangent weights.
  HermiteBasis(0.5f, &h00, &h01, &h10, &h11);
  EXPECT_FLOAT_EQ(h01, 0.5f);
  EXPECT_FLOAT_EQ(h00, 0.5f);
  EXPECT_FLOAT_EQ(h10, 0.125f);
  EXPECT_FLOAT_EQ(h11, -0.125f);
  // One full period runs over 0 to 1, from 1 down to 0 at the middle and back, as (1 + cos(2 pi
  // x)) / 2 does.
  EXPECT_DOUBLE_EQ(CosineWave(0), 1.0);
  EXPECT_NEAR(CosineWave(0.25), 0.5, 1e-15);
  EXPECT_NEAR(CosineWave(0.5), 0.0, 1e-15);
  EXPECT_NEAR(CosineWave(1), 1.0, 1e-15);
  EXPECT_NEAR(SineEase(0), 0, 1e-6);
  EXPECT_NEAR(SineEase(0.5f), 0.5f, 1e-6);
  EXPECT_NEAR(SineEase(1), 1, 1e-6);
  for (float x : {0.1f, 0.25f, 0.7f, 0.9f}) EXPECT_NEAR(SineEase(x), (1 - std::cos(3.14159265 * x)) / 2, 1e-6);
}

TEST(ZoomList, MagnifiesAroundTheItemUnderThePointer) {
  ZoomList z;
  ZoomList::SourceItem items[5];
  for (int i = 0; i < 5; ++i) items[i] = {i, 0, 0, 20, 10, {i, 0, 0, 0}};
  ASSERT_EQ(z.Create(5, items, ZoomList::kCentreOnAnchor), hr::Ok);
  z.SetAnchor(100, 50);
  // The pointer is far from the items, so nothing is hovered and the plain layout can be checked
  // first.
  z.Update(0, -1000, -1000);
  EXPECT_EQ(z.GetHoverIndex(), -1);
  // Row of five 20 x 10 items centred on (100, 50): x 50, 70, 90, 110, 130.
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(z.GetItem(i)->x, 50 + 20 * i);
    EXPECT_EQ(z.GetItem(i)->y, 45);
  }
  // No time passes in this update, so the hover changes at once while the zoom has yet to grow.
  z.Update(0, 95, 50);  // over item 2
  EXPECT_EQ(z.GetHoverIndex(), 2);
  EXPECT_EQ(z.GetItem(2)->state & ZoomList::kStateHover, ZoomList::kStateHover);
  EXPECT_EQ(z.GetItem(1)->state & ZoomList::kStateHover, 0u);
  z.Update(z.GetZoomDurationMs(), 100, 50);
  // Widths 26, 30, 40, 30, 26 centred on 100: item 2 spans 80..120 and stays under the pointer.
  ASSERT_EQ(z.GetHoverIndex(), 2);
  // The scales fit 1 + 1 / (1 + distance from the hovered item): 2, then 1.5, then 4/3. A width of
  // 20 * 4/3 = 26.67 is cut to 26, so the row is 152 wide and starts at 24, which puts item 2 at
  // 24 + 26 + 30 = 80.
  const float want[] = {4.0f / 3, 1.5f, 2.0f, 1.5f, 4.0f / 3};
  for (int i = 0; i < 5; ++i) EXPECT_FLOAT_EQ(z.GetItem(i)->scale, want[i]);
  EXPECT_EQ(z.GetItem(2)->x, 80);
  EXPECT_EQ(z.GetItem(2)->width, 40);
  EXPECT_EQ(z.Create(1, nullptr, 0), hr::InvalidArg);
  // A count of 0 is valid and leaves an empty list, whereas a null array with a count of 1 is
  // refused.
  EXPECT_EQ(z.Create(0, items, 0), hr::Ok);
  EXPECT_EQ(z.GetCount(), 0);
}

TEST(ZoomList, PlacementFlags) {
  ZoomList::SourceItem items[3] = {{0, 1, 2, 10, 4, {}}, {1, 3, 4, 20, 6, {}}, {2, 5, 6, 30, 8, {}}};
  struct Case {
    const char* name;
    u32 flags;
    i32 xs[3], ys[3];
  };
  // The widths 10, 20, 30 add up to 60, so a centred row starts at 100 - 30 = 70. A row ending at
  // the anchor is laid leftwards with item 0 nearest to it: 90, 70, 40. Across the line the
  // largest item is centred: y = 50 - 8/2 = 46 for rows, x = 100 - 30/2 = 85 for columns.
  const Case cases[] = {
      {"kept positions", 0, {1, 3, 5}, {2, 4, 6}},
      {"row from the anchor", ZoomList::kStartAtAnchor, {100, 110, 130}, {46, 46, 46}},
      {"row centred", ZoomList::kCentreOnAnchor, {70, 80, 100}, {46, 46, 46}},
      {"row ending at the anchor", ZoomList::kEndAtAnchor, {90, 70, 40}, {46, 46, 46}},
      {"column from the anchor", ZoomList::kColumn | ZoomList::kStartAtAnchor, {85, 85, 85}, {50, 54, 60}},
      {"column centred", ZoomList::kColumn | ZoomList::kCentreOnAnchor, {85, 85, 85}, {41, 45, 51}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ZoomList z;
    ASSERT_EQ(z.Create(3, items, c.flags), hr::Ok);
    z.SetAnchor(100, 50);
    z.Update(0, -5000, -5000);
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(z.GetItem(i)->x, c.xs[i]) << i;
      EXPECT_EQ(z.GetItem(i)->y, c.ys[i]) << i;
    }
  }
}

}  // namespace
