/*
 * Drives the vibration and pump effects with fixed time steps and checks the offsets and scales
 * that come out. An effect holds the parameters, and CreateUnit makes a unit with its own clock.
 * Update advances that clock and Apply writes the current result into an EffectState. Vibration
 * takes its targets from the platform's random generator, so its tests seed that first.
 */
#include "Common/TextControl/TextFieldCharaEffect.h"

#include <gtest/gtest.h>

#include "platform/posix/Random.h"

namespace {

TEST(CharEffect, VibrationMovesBetweenTargetsAndSettles) {
  plat::SeedRandom(7);
  CTextFieldCharaEffect_Vibration e;
  e.SetParams(0, 2, 30);
  auto unit = e.CreateUnit();
  auto* v = static_cast<CTextFieldCharaEffectUnit_Vibration*>(unit.get());
  for (int step = 0; step < 40; ++step) {
    v->Update(10);
    EXPECT_EQ(v->CurrentX(), 0);
    EXPECT_GE(v->CurrentY(), -2);
    EXPECT_LE(v->CurrentY(), 2);
  }
  EffectState s;
  v->Apply(&s);
  EXPECT_EQ(s.y, v->CurrentY());
  EXPECT_EQ(v->Apply(nullptr), hr::InvalidArg);
  // Completed text: every later target is 0, reached once the current and the
  // next period have run.
  v->OnTextComplete();
  // Nine steps of 10 cover three periods of 30, more than the two needed to settle.
  for (int step = 0; step < 9; ++step) v->Update(10);
  EXPECT_EQ(v->CurrentY(), 0);
  v->Update(10);
  EXPECT_EQ(v->CurrentY(), 0);
}

TEST(CharEffect, VibrationIsReproducibleFromTheSeed) {
  auto run = [] {
    // Seeded inside the lambda, so that both runs draw the same numbers.
    plat::SeedRandom(1234);
    CTextFieldCharaEffect_Vibration e;
    e.SetParams(3, 3, 20);
    auto u = e.CreateUnit();
    std::vector<i32> out;
    for (int i = 0; i < 20; ++i) {
      u->Update(7);
      EffectState s;
      u->Apply(&s);
      out.push_back(s.x * 100 + s.y);
    }
    return out;
  };
  EXPECT_EQ(run(), run());
}

TEST(CharEffect, PumpStartsAtTheFirstDraw) {
  CTextFieldCharaEffect_Pump e;
  e.SetParams(2.0f, 2.0f, 100);
  auto unit = e.CreateUnit();
  auto* p = static_cast<CTextFieldCharaEffectUnit_Pump*>(unit.get());
  p->Update(50);  // not drawn yet: the clock waits
  EXPECT_FLOAT_EQ(p->ScaleX(), 2.0f);
  EffectState s;
  p->Apply(&s);
  EXPECT_FLOAT_EQ(s.scaleX, 2.0f);
  EXPECT_FALSE(p->Waiting());
  // Half of the 100 has run: 2.0 falls halfway to 1.0. The next 80 pass the end, where the scale
  // stays at 1.0.
  p->Update(50);
  EXPECT_FLOAT_EQ(p->ScaleX(), 1.5f);
  p->Update(80);
  EXPECT_FLOAT_EQ(p->ScaleY(), 1.0f);
}

TEST(CharEffect, ZeroPeriodAndDuration) {
  plat::SeedRandom(3);
  CTextFieldCharaEffect_Vibration e;
  e.SetParams(4, 0, 0);
  auto u = e.CreateUnit();
  auto* v = static_cast<CTextFieldCharaEffectUnit_Vibration*>(u.get());
  v->Update(0);  // a new target each update; the old one shows
  const i32 shown = v->CurrentX();
  EXPECT_GE(shown, -4);
  CTextFieldCharaEffect_Pump pe;
  pe.SetParams(3.0f, 1.0f, 0);
  auto pu = pe.CreateUnit();
  auto* p = static_cast<CTextFieldCharaEffectUnit_Pump*>(pu.get());
  p->Start();
  // With a duration of 0 the starting scale holds until Finish.
  p->Update(100);
  EXPECT_FLOAT_EQ(p->ScaleX(), 3.0f);
  p->Finish();
  EXPECT_FLOAT_EQ(p->ScaleX(), 1.0f);
  CTextFieldCharaEffect none;
  auto n = none.CreateUnit();
  EffectState s;
  EXPECT_EQ(n->Apply(&s), hr::Ok);
  EXPECT_EQ(s.x, 0);
}

}  // namespace
