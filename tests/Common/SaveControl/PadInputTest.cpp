// The default key assignment with real pads: a scripted controller pad and a
// scripted joystick drive the input state's action bits and levels through
// the per-frame steps the main loop will call.
#include <gtest/gtest.h>

#include "Common/SaveControl/KeyAssignApply.h"
#include "Common/SaveControl/SystemInfGuard.h"
#include "Common/Utilitys/GeneralUtility.h"
#include "Lib/app/InputPlus.h"
#include "Lib/dx/360Controller.h"
#include "Lib/dx/JoyStick.h"
#include "Lib/user/PadVibration.h"
#include "platform/base/Keyboard.h"

namespace xb = plat::pads::xbutton;

namespace {

// Each constant is a single bit of the 64-bit action word, so one check looks at one action.
constexpr u64 kUp = 0x8, kDecide = 0x80, kCancel = 0x100, kLeftTrigger = 0x400000;

class PadInput : public ::testing::Test {
 protected:
  // ApplyKeyAssign turns set into bindings for both input and keyMap, so the defaults must be in
  // set before it runs. The ASSERTs end the setup early when the assignment or the joystick attach
  // fails.
  void SetUp() override {
    ResetSystemInfDefaults(&g_SystemInf);
    plat::SetKeyboardSource(&keys);
    plat::pads::SetXPadSource(&pad);
    ResetKeyAssignDefaults(&set);
    ASSERT_TRUE(ApplyKeyAssign(&input, &keyMap, &set));
    ASSERT_TRUE(stick.Attach(joystick, false, false));
    input.SetPadDevice(0, &stick);
  }
  // The two sources are global pointers to members of this fixture, so they are cleared before
  // those members are destroyed.
  void TearDown() override {
    plat::SetKeyboardSource(nullptr);
    plat::pads::SetXPadSource(nullptr);
  }
  // One main loop step. The controller is polled first so that ApplyPadKeyMap sees this frame's
  // buttons, and ClearFrame runs before the two steps that feed the input state.
  void Frame() {
    controller.Update(16, false);
    input.ClearFrame();
    input.Update(true, false, 16, true, false);
    ApplyPadKeyMap(&input, &controller, &keyMap);
  }

  lwtest::SystemInfGuard settings;
  plat::InjectedKeyboard keys;
  plat::pads::FakeXPad pad;
  // The test keeps its own handle to the joystick, so it can change the state after the stick has
  // been attached.
  std::shared_ptr<plat::pads::FakeJoystick> joystick = std::make_shared<plat::pads::FakeJoystick>();
  CJoyStick stick;
  C360Controller controller;
  C360KeyMap keyMap;
  CKeyAssignInfo set;
  CInputPlus input;
};

TEST_F(PadInput, ControllerButtonsAndTriggers) {
  EXPECT_GT(keyMap.Count(), 10u);
  pad.Hold(xb::A);
  Frame();
  EXPECT_TRUE(input.IsActionPressed(kDecide, 0));
  // Nothing changed since the last frame: the button still counts as held, but pressed is true
  // only in the frame where it went down.
  Frame();
  EXPECT_TRUE(input.IsActionHeld(kDecide, 0));
  EXPECT_FALSE(input.IsActionPressed(kDecide, 0));
  // A is let go in the same frame in which B is tapped, so one Frame reports the release and the
  // new press together.
  pad.Hold(0);
  pad.Tap(xb::B);  // too short to be held at the next frame's read, but latched by the read
  Frame();
  EXPECT_TRUE(input.IsActionReleased(kDecide, 0));
  EXPECT_TRUE(input.IsActionPressed(kCancel, 0));
  pad.SetTriggers(200, 0);
  Frame();
  EXPECT_TRUE(input.IsActionHeld(kLeftTrigger, 0));
  EXPECT_EQ(input.GetAnalogLevel(kLeftTrigger), controller.GetLevel(8));
  EXPECT_GT(controller.GetLevel(8), 84);
}

TEST_F(PadInput, StickAndJoystickAxes) {
  pad.SetSticks(0, 32767, 0, 0);  // left stick up
  Frame();
  EXPECT_TRUE(input.IsActionPressed(kUp, 0));
  EXPECT_EQ(input.GetAnalogLevel(kUp), 255);
  // The stick must pass through a centred frame first. Otherwise kUp would still be held and the
  // joystick below could not produce a fresh press.
  pad.SetSticks(0, 0, 0, 0);
  Frame();
  EXPECT_TRUE(input.IsActionReleased(kUp, 0));

  plat::pads::JoyState s;
  s.y = -4096;  // the joystick's Y negative is up
  s.buttons[1] = 0x80;  // input 33, the default cancel button
  joystick->SetState(s);
  Frame();
  EXPECT_TRUE(input.IsActionPressed(kUp, 0));
  EXPECT_TRUE(input.IsActionPressed(kCancel, 0));
}

TEST_F(PadInput, VibrationUtilities) {
  CPadVibManager manager;
  // The global vibration is taken off whatever it was attached to before it joins this test's own
  // manager.
  g_PadVibration.Detach();
  ASSERT_EQ(manager.Add(&g_PadVibration), hr::Ok);
  manager.BindXInput(&controller);
  manager.Enable(true);
  g_SystemInf.SetVibrateOnFocus(false);
  VibrateOnFocus();
  EXPECT_EQ(g_PadVibration.GetStrength(1), 0);
  g_SystemInf.SetVibrateOnFocus(true);
  VibrateOnFocus();
  EXPECT_EQ(g_PadVibration.GetStrength(1), 0x7FFF);
  EXPECT_EQ(g_PadVibration.GetTime(1), 200);
  VibrateTest();
  manager.Update(16, 1, 1, 1);
  EXPECT_EQ(pad.Rumbles().back().leftSpeed, 0xFFFF);
  EXPECT_EQ(pad.Rumbles().back().rightSpeed, 0xFFFF);
  // The 500 ms step outlasts the test vibration, so the last command sent to the pad stops the
  // motor.
  manager.Update(500, 1, 1, 1);
  EXPECT_EQ(pad.Rumbles().back().leftSpeed, 0);
  // The manager is local and g_PadVibration is global, so it is detached before the manager goes
  // away.
  g_PadVibration.Detach();
}

}  // namespace
