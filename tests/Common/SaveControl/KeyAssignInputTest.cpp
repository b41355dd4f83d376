// The default key assignment driving the real input state: key, mouse and pad
// events become the program's action bits.
#include <gtest/gtest.h>

#include <vector>

#include "Common/SaveControl/KeyAssignApply.h"
#include "Common/SaveControl/SystemInfGuard.h"
#include "Lib/app/InputPlus.h"
#include "platform/base/Keyboard.h"

namespace {

// Takes the XInput half of the assignment, so that ApplyKeyAssign has a key map to fill; the tests
// here drive keyboard, mouse and the DirectInput pad.
struct NoXInput {
  std::vector<u32> buttons;
  void Add(u32, u32, u32 bits) { buttons.push_back(bits); }
};

// A pad whose inputs the test switches by index, using the same numbers as the key codes: 32 is
// button 1 and 3 is the Y axis (-). An input that is down reads as 0x80 in the held array and as
// full deflection, 255, in the analog one.
class Pad : public IJoyStick {
 public:
  bool Read(u8 held[64], u8 analog[64]) override {
    for (int i = 0; i < 64; ++i) {
      held[i] = down[i] ? 0x80 : 0;
      analog[i] = down[i] ? 255 : 0;
    }
    return true;
  }
  bool down[64] = {};
};

class KeyAssignInput : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetSystemInfDefaults(&g_SystemInf);
    plat::SetKeyboardSource(&keys);
    ResetKeyAssignDefaults(&set);
    // Bindings are handed over by value, so the set must be filled first, and a later change to it
    // has no effect until it is applied again.
    ASSERT_TRUE(ApplyKeyAssign(&input, &xinput, &set));
    input.SetClientSize(1280, 720);
    // Two 16-bit halves, 100 and 100, which puts the pointer inside the client area set above.
    input.SetMousePosition(100 | 100u << 16);
    // Pad slot 0 answers to key device 1, as device 0 is the keyboard.
    input.SetPadDevice(0, &pad);  // DirectInput pad 1
  }
  void TearDown() override {
    // The source is a global pointer to a member of this fixture and must not outlive it.
    plat::SetKeyboardSource(nullptr);
  }
  // One frame. Pressed and released report changes since the frame before, so a key that stays
  // down shows in them once.
  void Frame() {
    input.ClearFrame();
    input.Update(true, false, 16, true, false);
  }

  // Constructed before SetUp runs, and so before g_SystemInf is reset there.
  lwtest::SystemInfGuard settings;
  plat::InjectedKeyboard keys;
  Pad pad;
  CKeyAssignInfo set;
  NoXInput xinput;
  CInputPlus input;
};

TEST_F(KeyAssignInput, KeyEventsBecomeActionBits) {
  // The steps share one input state, so held bits carry over: 0x88 is decide (0x80) with select up
  // (0x8). A right click gives 0x40000002, the fixed click bit 0x2 together with the menu command.
  struct Step {
    const char* name;
    u32 key;        // virtual key to change, or 0
    int padInput;   // pad input to change, or -1
    bool down;
    u64 pressed, held, released;
  } steps[] = {
      {"Enter down: decide", plat::vk::kReturn, -1, true, 0x80, 0x80, 0},
      {"Enter held", 0, -1, true, 0, 0x80, 0},
      {"Enter up", plat::vk::kReturn, -1, false, 0, 0, 0x80},
      {"pad button 1: decide", 0, 32, true, 0x80, 0x80, 0},
      {"pad Y axis (-) with it: select up", 0, 3, true, 0x8, 0x88, 0},
      {"both up", 0, 32, false, 0, 0x8, 0x80},
      {"Y axis up", 0, 3, false, 0, 0, 0x8},
      {"Ctrl: fast forward", plat::vk::kControl, -1, true, 0x1000, 0x1000, 0},
      {"F9: quick load", 0x78, -1, true, 0x800000, 0x801000, 0},
      {"Ctrl up", plat::vk::kControl, -1, false, 0, 0x800000, 0x1000},
      {"F9 up", 0x78, -1, false, 0, 0, 0x800000},
      {"right button: right click and menu", plat::vk::kRButton, -1, true, 0x40000002, 0x40000002, 0},
      {"right up", plat::vk::kRButton, -1, false, 0, 0, 0x40000002},
      {"middle button: middle click and window", plat::vk::kMButton, -1, true, 0x80000004, 0x80000004, 0},
      {"middle up", plat::vk::kMButton, -1, false, 0, 0, 0x80000004},
      {"left button: left click only", plat::vk::kLButton, -1, true, 0x1, 0x1, 0},
      {"left up", plat::vk::kLButton, -1, false, 0, 0, 0x1},
      {"an unbound key", 'Q', -1, true, 0, 0, 0},
  };
  for (const Step& s : steps) {
    if (s.key) keys.SetDown(s.key, s.down);
    if (s.padInput >= 0) pad.down[s.padInput] = s.down;
    Frame();
    EXPECT_EQ(input.PressedActions(), s.pressed) << s.name;
    EXPECT_EQ(input.HeldActions(), s.held) << s.name;
    EXPECT_EQ(input.ReleasedActions(), s.released) << s.name;
  }
  EXPECT_EQ(input.GetAnalogLevel(0x8), 0);
}

TEST_F(KeyAssignInput, ReassignedKeysFollowTheNewSet) {
  // The player moves "decide" from Enter to Space: Enter stops deciding.
  const KeyAssignKey enter{MakeKeyCode(0, plat::vk::kReturn), 0, 0, 0};
  const KeyAssignKey space{MakeKeyCode(0, plat::vk::kSpace), 0, 0, 0};
  ASSERT_TRUE(set.RemoveKey(&enter));
  // Space is bound to 0x10000 by default, and Add refuses a key that another command has.
  ASSERT_TRUE(set.RemoveKey(&space));
  ASSERT_NE(set.Add(0x80, &space), nullptr);
  ASSERT_TRUE(ApplyKeyAssign(&input, &xinput, &set));
  keys.SetDown(plat::vk::kReturn, true);
  Frame();
  EXPECT_EQ(input.HeldActions(), 0u);
  keys.SetDown(plat::vk::kSpace, true);
  Frame();
  // Enter is still down here and adds nothing.
  EXPECT_EQ(input.PressedActions(), 0x80u);
  EXPECT_FALSE(input.IsActionHeld(0x10000, 0)) << "Space no longer toggles the window";
}

}  // namespace
