// Rumble requests meeting in the manager: maxima over time, scaling and
// saturation, enabling, binding, and both pad kinds.
#include <gtest/gtest.h>

#include "Common/TraceCapture.h"
#include "Lib/dx/360Controller.h"
#include "Lib/dx/JoyStick.h"
#include "Lib/user/PadVibration.h"

using plat::pads::FakeJoystick;
using plat::pads::FakeXPad;

namespace {

class Vibration : public ::testing::Test {
 protected:
  void SetUp() override {
    plat::pads::SetXPadSource(&pad);
    manager.BindXInput(&controller);
    manager.Enable(true);
    ASSERT_EQ(manager.Add(&a), hr::Ok);
    ASSERT_EQ(manager.Add(&b), hr::Ok);
  }
  void TearDown() override { plat::pads::SetXPadSource(nullptr); }
  plat::pads::XPadVibration Last() const { return pad.Rumbles().back(); }

  FakeXPad pad;
  C360Controller controller;
  CPadVibManager manager;
  CPadVibration a, b;
};

TEST_F(Vibration, TwoOverlappingRumbles) {
  a.SetMotor(0, 30000, 500);
  b.SetMotor(0, 50000, 100);
  std::vector<u16> left;
  for (int frame = 0; frame < 40; ++frame) {
    manager.Update(20, 0.5f, 1, 1);
    left.push_back(Last().leftSpeed);
  }
  // 50000 while the short one runs (frames 1..4 end at 100 ms), 30000 until 500 ms, then silence.
  for (int f = 0; f < 40; ++f) {
    const int endMs = (f + 1) * 20;
    const u16 want = endMs < 100 ? 25000 : endMs < 500 ? 15000 : 0;
    EXPECT_EQ(left[f], want) << "frame " << f;
  }
  EXPECT_EQ(Last().rightSpeed, 0);
}

TEST_F(Vibration, StrengthAboveFullSaturates) {
  a.SetMotor(0, 50000, 1000);
  a.SetMotor(1, 1000, 1000);
  manager.Update(0, 1.5f, 1, 1);
  EXPECT_EQ(Last().leftSpeed, 65535) << "75000 must not wrap to 9464";
  EXPECT_EQ(Last().rightSpeed, 1500);
}

TEST_F(Vibration, MotorTimes) {
  lwtest::TraceCapture trace;
  EXPECT_EQ(a.SetMotor(0, 40000, 0), hr::Ok);
  EXPECT_EQ(a.GetStrength(0), 0);
  EXPECT_EQ(a.SetMotor(2, 1, 1), hr::InvalidArg);
  EXPECT_EQ(a.GetStrength(2), 0);
  EXPECT_TRUE(trace.Has(u"error"));
  a.SetMotor(1, 0x7FFF, -1);  // until set again
  for (int i = 0; i < 100; ++i) manager.Update(1000, 1, 1, 1);
  EXPECT_EQ(Last().rightSpeed, 0x7FFF);
  a.Reset();
  manager.Update(16, 1, 1, 1);
  EXPECT_EQ(Last().rightSpeed, 0);
}

TEST_F(Vibration, RumbleStopsWhenTheGameStopsAsking) {
  a.SetMotor(1, 20000, 50);
  manager.Update(16, 1, 1, 1);
  EXPECT_EQ(Last().rightSpeed, 20000);
  manager.Update(16, 1, 1, 1);
  manager.Update(16, 1, 1, 1);
  manager.Update(16, 1, 1, 1);  // 64 ms: the request has run out
  EXPECT_EQ(Last().rightSpeed, 0);
  a.SetMotor(1, 20000, 1000);
  manager.Update(16, 1, 1, 1);
  manager.Enable(false);
  EXPECT_EQ(Last().rightSpeed, 0) << "disabling sends silence at once";
}

TEST_F(Vibration, DisabledStillCountsDown) {
  manager.Enable(false);
  const size_t sent = pad.Rumbles().size();
  a.SetMotor(0, 10000, 100);
  b.SetMotor(0, 20000, 300);
  manager.Update(200, 1, 1, 1);
  EXPECT_EQ(pad.Rumbles().size(), sent);
  EXPECT_EQ(a.GetStrength(0), 0);
  manager.Enable(true);
  EXPECT_EQ(Last().leftSpeed, 20000) << "enabling sends the current maxima with the stored factors";
}

TEST_F(Vibration, RegistrationRules) {
  CPadVibManager other;
  EXPECT_EQ(manager.Add(nullptr), hr::InvalidArg);
  EXPECT_EQ(manager.Add(&a), hr::Fail);
  EXPECT_EQ(other.Add(&a), hr::Fail);
  EXPECT_EQ(manager.Remove(nullptr), hr::False);
  CPadVibration loose;
  EXPECT_EQ(manager.Remove(&loose), static_cast<HRESULT>(0x80070490u));
  EXPECT_EQ(loose.Detach(), hr::False);
  EXPECT_EQ(a.Detach(), hr::Ok);
  EXPECT_FALSE(a.IsAttached());
  {
    CPadVibration temporary;
    manager.Add(&temporary);
    EXPECT_EQ(manager.Count(), 2u);
  }
  EXPECT_EQ(manager.Count(), 1u) << "a vibration leaves its manager when destroyed";
  manager.RemoveAll();
  EXPECT_FALSE(b.IsAttached());
}

TEST_F(Vibration, BindingTheOtherPadSilencesEverything) {
  auto device = std::make_shared<FakeJoystick>();
  CJoyStick stick;
  ASSERT_TRUE(stick.Attach(device, false, false));
  a.SetMotor(0, 65535, 1000);
  a.SetMotor(1, 32768, 1000);
  manager.Update(0, 1, 1, 1);
  manager.BindJoystick(&stick);
  EXPECT_EQ(a.GetStrength(0), 0);
  ASSERT_FALSE(device->Effects().empty());
  EXPECT_EQ(device->Effects().back().magnitude, 0u);
  // High-frequency motor to X through strength 1, low-frequency to Y.
  a.SetMotor(0, 65535, 1000);
  a.SetMotor(1, 32768, 1000);
  manager.Update(16, 1, 0.5f, 1);
  EXPECT_EQ(stick.Strength1(), 2500);
  EXPECT_EQ(stick.Strength2(), 10000);
  EXPECT_EQ(device->Effects().back().x, 2500);
  EXPECT_EQ(device->Effects().back().y, 10000);
  const size_t sent = pad.Rumbles().size();
  manager.Enable(false);
  EXPECT_EQ(device->Effects().back().kind, FakeJoystick::EffectCall::Stop);
  EXPECT_EQ(pad.Rumbles().size(), sent);
}

}  // namespace
