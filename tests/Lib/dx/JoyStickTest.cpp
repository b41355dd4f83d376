// Joysticks on scripted devices: axis levels, hats, buffered changes between
// frames, enumeration limits, lost devices and the constant-force effect.
#include <gtest/gtest.h>

#include "Common/TraceCapture.h"
#include "Lib/dx/JoyStick.h"

using plat::pads::FakeJoyProvider;
using plat::pads::FakeJoystick;
using plat::pads::JoyState;
namespace joyofs = plat::pads::joyofs;

namespace {

// Key and level slots share one index: axes take 0 to 15, hats 16 to 31 and buttons start at 32.
// Both arrays start at zero, so whatever is set comes from the read just made.
struct Frame {
  u8 keys[64] = {};
  u8 levels[64] = {};
};

class Joy : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(stick.Attach(device, false, false)); }
  // Expects the read to succeed, so even a bare call whose result is dropped is a check.
  Frame Read() {
    Frame f;
    EXPECT_TRUE(stick.ReadInput(f.keys, f.levels));
    return f;
  }
  // Shared with the stick, so the test can still inspect the recorded calls after the stick has
  // closed.
  std::shared_ptr<FakeJoystick> device = std::make_shared<FakeJoystick>();
  CJoyStick stick;
};

// The negative side is measured from the dead zone's magnitude itself, so -819
// is already level 1 where +819 is still 0.
TEST_F(Joy, AxisLevelsAroundTheDeadZone) {
  struct Case {
    i32 x;
    u8 pos, neg;
    bool posKey, negKey;
  } cases[] = {
      {0, 0, 0, false, false},       {819, 0, 0, false, false},      {820, 1, 0, false, false},
      {4096, 0, 0, false, false},    {-818, 0, 0, false, false},     {-819, 0, 1, false, false},
      {-4096, 0, 255, false, true},  {2458, 0, 0, false, false},
  };
  // Rows 3 (x = 4096) and 7 (x = 2458) get their expectations here, replacing the zeros in the
  // table. Full deflection gives (4096 - 819) x 254 / 3277 + 1 = 255.
  cases[3].pos = 255;
  cases[3].posKey = true;
  // Halfway: (2458 - 819) x 254 / 3277 + 1 = 128, above the key threshold 85.
  cases[7].pos = 128;
  cases[7].posKey = true;
  for (const Case& c : cases) {
    JoyState s;
    s.x = c.x;
    device->SetState(s);
    const Frame f = Read();
    EXPECT_EQ(f.levels[0], c.pos) << c.x;
    EXPECT_EQ(f.levels[1], c.neg) << c.x;
    EXPECT_EQ(f.keys[0] != 0, c.posKey) << c.x;
    EXPECT_EQ(f.keys[1] != 0, c.negKey) << c.x;
  }
}

// X to Rz put the positive side at an even index and the negative side right after it. The sliders
// differ: their positive sides sit together at 12 and 13, and slider 1 negative is at 15.
TEST_F(Joy, EveryAxisHasItsOwnPair) {
  JoyState s;
  s.y = -4096;
  s.rz = 4096;
  s.slider[0] = 4096;
  s.slider[1] = -4096;
  s.buttons[3] = 0x80;
  device->SetState(s);
  const Frame f = Read();
  EXPECT_EQ(f.keys[3], 0x80);   // Y negative (up)
  EXPECT_EQ(f.keys[10], 0x80);  // Rz positive
  EXPECT_EQ(f.keys[12], 0x80);  // slider 0 positive
  EXPECT_EQ(f.keys[15], 0x80);  // slider 1 negative
  EXPECT_EQ(f.keys[35], 0x80);  // button 3
  EXPECT_EQ(f.levels[35], 0);
}

// Angles are hundredths of a degree, clockwise from up. Each of the eight directions covers 4500
// centred on itself, so up runs from 33750 through 0 to 2249, and a diagonal sets two keys. A low
// word of 0xFFFF means centred, whatever the high word holds. For hat h the keys are 16 + h up, 20
// + h right, 24 + h down and 28 + h left; hat 2 gives 18, 22, 26 and 30.
TEST(JoyPov, Sectors) {
  struct Case {
    u32 pov;
    bool up, right, down, left;
  } cases[] = {
      {0, true, false, false, false},      {2249, true, false, false, false},  {4500, true, true, false, false},
      {9000, false, true, false, false},   {13500, false, true, true, false},  {18000, false, false, true, false},
      {22500, false, false, true, true},   {27000, false, false, false, true}, {31500, true, false, false, true},
      {33750, true, false, false, false},  {35999, true, false, false, false}, {0xFFFFFFFF, false, false, false, false},
      {0x0000FFFF, false, false, false, false},
  };
  for (const Case& c : cases) {
    u8 keys[64] = {};
    JoyPovToKeys(2, c.pov, keys);
    EXPECT_EQ(keys[18] != 0, c.up) << c.pov;
    EXPECT_EQ(keys[22] != 0, c.right) << c.pov;
    EXPECT_EQ(keys[26] != 0, c.down) << c.pov;
    EXPECT_EQ(keys[30] != 0, c.left) << c.pov;
  }
}

TEST_F(Joy, ChangesBetweenFramesReachTheFrame) {
  device->Push(joyofs::Button0 + 5, 0x80);  // pressed and released since the last frame
  device->Push(joyofs::Button0 + 5, 0x00);
  // Buffered data is unsigned, so -4096 travels as 61440 and has to be read back as a signed
  // value. The return to 0 that follows must not erase the peak level of 255.
  device->Push(joyofs::X, static_cast<u16>(-4096));
  device->Push(joyofs::X, 0);
  // Offsets are in bytes and a hat takes four, so + 4 selects hat 1; a button takes one, so
  // Button0 + 5 is button 5.
  device->Push(joyofs::Pov0 + 4, 9000);
  device->Push(joyofs::Slider1, 4096);
  JoyState s;
  s.x = 1000;  // the current state keeps its own level
  device->SetState(s);
  const Frame f = Read();
  EXPECT_EQ(f.keys[37], 0x80);
  EXPECT_EQ(f.levels[1], 255);
  EXPECT_EQ(f.keys[1], 0x80);
  // (1000 - 819) x 254 / 3277 + 1 = 15: the positive side comes from the current state although
  // the buffered changes went negative.
  EXPECT_EQ(f.levels[0], JoyAxisLevel(1000, 819));
  EXPECT_EQ(f.keys[21], 0x80);  // hat 1 right
  EXPECT_EQ(f.keys[13], 0x80);  // slider 1 positive
  // The first read used up the buffered changes, so the short press and the axis peak last for one
  // frame only.
  const Frame next = Read();
  EXPECT_EQ(next.keys[37], 0);
  EXPECT_EQ(next.keys[1], 0);
}

TEST_F(Joy, ShortLossIsRecoveredAndAPermanentOneGivesUp) {
  lwtest::TraceCapture trace;
  device->LoseFor(2);
  Read();
  // Taken after the recovered loss, so the difference counts only the acquires of the read that
  // gives up.
  const u32 before = device->Acquires();
  device->LoseFor(1000);
  Frame f;
  EXPECT_FALSE(stick.ReadInput(f.keys, f.levels));
  EXPECT_LE(device->Acquires() - before, 1 + kMaxReacquires);
  EXPECT_TRUE(trace.Has(u"error"));
  // Ends the scripted loss first, so that the failure below is due to the unplugging alone.
  device->LoseFor(0);
  device->Unplug();
  EXPECT_FALSE(stick.ReadInput(f.keys, f.levels));
}

// Dead zones are held within 1 to 4095, and axes run from 0 to 7. At the upper limit the span up
// to full deflection, 4096, is still 1, so the level formula does not divide by zero.
TEST_F(Joy, DeadZoneClampsAndArguments) {
  lwtest::TraceCapture trace;
  EXPECT_EQ(stick.SetDeadZone(0, true, 0), hr::Ok);
  EXPECT_EQ(stick.DeadZone(0, true), 1);
  EXPECT_EQ(stick.SetDeadZone(7, false, 5000), hr::Ok);
  EXPECT_EQ(stick.DeadZone(7, false), 4095);
  EXPECT_EQ(stick.SetDeadZone(8, true, 100), hr::InvalidArg);
  EXPECT_EQ(stick.SetVibrationMode(3, 0), hr::InvalidArg);
  Frame f;
  CJoyStick closed;
  EXPECT_FALSE(closed.ReadInput(f.keys, f.levels));
  EXPECT_EQ(GetVibrationModeName(2), std::u16string_view(u"Constant Y"));
  EXPECT_EQ(GetVibrationModeName(3), std::u16string_view(u"Unknown"));
}

TEST_F(Joy, ConstantForceFollowsTheStrengths) {
  using Call = FakeJoystick::EffectCall;
  ASSERT_TRUE(stick.HasEffect());
  // The sign of a strength is dropped, so -8000 reaches the device as 8000. The magnitude is the
  // length of the vector: the root of 6000² + 8000² is 10000.
  stick.SetVibration(6000, -8000);
  stick.UpdateVibration();
  ASSERT_EQ(device->Effects().back().kind, Call::Set);
  EXPECT_EQ(device->Effects().back().x, 6000);
  EXPECT_EQ(device->Effects().back().y, 8000);
  EXPECT_EQ(device->Effects().back().magnitude, 10000u);
  stick.SetVibration(3000, 4000);
  stick.UpdateVibration();
  EXPECT_EQ(device->Effects().back().magnitude, 5000u);
  const size_t n = device->Effects().size();
  ASSERT_EQ(stick.SetVibrationMode(0, 0), hr::Ok);
  EXPECT_EQ(device->Effects().size(), n) << "modes (0, 0) leave the effect alone";
  // Changing the mode sends the effect at once, with no UpdateVibration in between, using the
  // strengths 3000 and 4000 set earlier.
  ASSERT_EQ(stick.SetVibrationMode(2, 2), hr::Ok);  // both strengths on Y: the larger wins
  EXPECT_EQ(device->Effects().back().x, 0);
  EXPECT_EQ(device->Effects().back().y, 4000);
  // Strengths are capped at 10000 when they are set, before any update.
  stick.SetVibration(20000, 0);
  EXPECT_EQ(stick.Strength1(), 10000);
  stick.Close();
  // Closing must stop the effect before unloading it, so the order of the last two calls matters.
  EXPECT_EQ(device->Effects()[device->Effects().size() - 2].kind, Call::Stop);
  EXPECT_EQ(device->Effects().back().kind, Call::Unload);
}

TEST(JoyAttach, NoForceFeedbackIsToldOnce) {
  lwtest::TraceCapture trace;
  auto device = std::make_shared<FakeJoystick>(u"Plain stick", plat::pads::kJoyTypeGamepad, false);
  CJoyStick stick;
  ASSERT_TRUE(stick.Attach(device, false, false));
  EXPECT_FALSE(stick.HasEffect());
  EXPECT_EQ(trace.Count(kTraceInfo, u"joystick \"Plain stick\" は ConstantForce をサポートしていません。"), 1u);
  // Without an effect these calls must do nothing rather than reach the device.
  stick.SetVibration(5000, 5000);
  stick.UpdateVibration();
  stick.StopVibration();
  EXPECT_TRUE(device->Effects().empty());
  // The default scripted stick does support the force, as the fixture's HasEffect check shows;
  // here the third argument alone, true, keeps the effect from being made.
  CJoyStick background;
  ASSERT_TRUE(background.Attach(std::make_shared<FakeJoystick>(), false, true));
  EXPECT_FALSE(background.HasEffect());
  EXPECT_FALSE(stick.Attach(nullptr, false, false));
}

TEST(JoyEnumerate, SixteenAtMostAndOtherTypesStopTheList) {
  FakeJoyProvider provider;
  for (int i = 0; i < 17; ++i) provider.Add(std::make_shared<FakeJoystick>());
  plat::pads::SetJoyProvider(&provider);
  CDI di;
  EXPECT_EQ(di.Init(false), hr::Ok);
  EXPECT_EQ(di.GetDeviceCount(), 16u);
  EXPECT_EQ(di.GetDevice(16), nullptr);

  FakeJoyProvider mixed;
  mixed.Add(std::make_shared<FakeJoystick>(u"a", plat::pads::kJoyTypeJoystick));
  mixed.Add(std::make_shared<FakeJoystick>(u"wheel", plat::pads::kJoyTypeOther));
  mixed.Add(std::make_shared<FakeJoystick>(u"b", plat::pads::kJoyTypeGamepad));
  plat::pads::SetJoyProvider(&mixed);
  lwtest::TraceCapture trace;
  EXPECT_EQ(di.Init(true), hr::Ok);
  // The wheel ends the enumeration instead of being skipped, so "b" behind it is not listed.
  EXPECT_EQ(di.GetDeviceCount(), 1u);
  EXPECT_TRUE(trace.Has(u"InstName=\"a\""));
  EXPECT_EQ(di.GetXInputCount(), 0u);
  EXPECT_EQ(di.GetXInputIndex(0), -1);
  EXPECT_EQ(di.GetXInputDevice(0), nullptr);

  CJoyStick stick;
  // Create takes the provider's own index, so it can open "b" although the device list stopped
  // before it.
  ASSERT_TRUE(stick.Create(&mixed, 2));
  EXPECT_TRUE(stick.IsOpen());
  // The provider is a local held through a global pointer, so it is detached before it goes out of
  // scope. A further Init then empties the list.
  plat::pads::SetJoyProvider(nullptr);
  EXPECT_EQ(di.Init(false), hr::Ok);
  EXPECT_EQ(di.GetDeviceCount(), 0u);
}

}  // namespace
