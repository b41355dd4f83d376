#include "Lib/app/InputPlus.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/posix/Clock.h"
#include "platform/ui/HeadlessHost.h"
#include "platform/ui/MessageBox.h"

namespace {

using plat::vk::kLButton;
using plat::vk::kRButton;

class FakePad : public IJoyStick {
 public:
  bool Read(u8 held[64], u8 analog[64]) override {
    if (!readable) return false;
    for (int i = 0; i < 64; ++i) {
      held[i] = down[i] ? 0x81 : 0;  // stray low bits must not survive
      analog[i] = level[i];
    }
    return true;
  }
  bool readable = true;
  bool down[64] = {};
  u8 level[64] = {};
};

class InputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    plat::SetKeyboardSource(&keys);
    in.SetClientSize(1280, 720);
    in.SetMousePosition(Pack(100, 100));
  }
  void TearDown() override { plat::SetKeyboardSource(nullptr); }
  static u32 Pack(i32 x, i32 y) { return static_cast<u32>(static_cast<u16>(x)) | static_cast<u32>(static_cast<u16>(y)) << 16; }
  // One frame as the main loop runs it.
  void Frame(u32 ms = 16, bool read = true) {
    in.ClearFrame();
    in.Update(read, false, ms, true, false);
  }

  plat::InjectedKeyboard keys;
  CInputPlus in;
};

// A scripted sequence of key events through the bindings: what each frame
// reports in the four action sets.
TEST_F(InputTest, ScriptedKeySequenceGivesPressedRepeatedAndReleasedActions) {
  in.SetKeyRepeat(400, 33);
  ASSERT_TRUE(in.AddKeyAssignPacked(0x80, 0, 0, plat::vk::kReturn));  // decide
  ASSERT_TRUE(in.AddKeyAssignPacked(0x8, 0, 0, plat::vk::kUp));       // select up
  ASSERT_TRUE(in.AddKeyAssignPacked(0, 0x1, 0, 'S'));                 // a high-word command
  struct Step {
    const char* name;
    std::vector<std::pair<u32, bool>> change;  // keys going down / up before the frame
    u32 ms;
    u64 held, pressed, trigger, released;
  };
  const u64 kHigh = u64{1} << 32;
  const Step script[] = {
      {"nothing", {}, 16, 0, 0, 0, 0},
      {"Return down", {{plat::vk::kReturn, true}}, 16, 0x80, 0x80, 0x80, 0},
      {"Return held", {}, 16, 0x80, 0, 0, 0},
      {"Up down too", {{plat::vk::kUp, true}}, 16, 0x88, 0x8, 0x8, 0},
      {"Return held for 400 ms: first repeat", {}, 368, 0x88, 0, 0x80, 0},
      {"both held", {}, 16, 0x88, 0, 0, 0},
      {"Up held for 400 ms", {}, 16, 0x88, 0, 0x8, 0},
      {"Return repeats 33 ms after its first repeat", {}, 1, 0x88, 0, 0x80, 0},
      {"Return up", {{plat::vk::kReturn, false}}, 16, 0x8, 0, 0, 0x80},
      {"S down, Up up", {{'S', true}, {plat::vk::kUp, false}}, 16, kHigh, kHigh, kHigh, 0x8},
      {"S up", {{'S', false}}, 16, 0, 0, 0, kHigh},
  };
  for (const Step& s : script) {
    SCOPED_TRACE(s.name);
    for (auto [k, down] : s.change) keys.SetDown(k, down);
    Frame(s.ms);
    EXPECT_EQ(in.HeldActions(), s.held);
    EXPECT_EQ(in.PressedActions(), s.pressed);
    EXPECT_EQ(in.TriggerActions(), s.trigger);
    EXPECT_EQ(in.ReleasedActions(), s.released);
    EXPECT_EQ(in.IsActionHeld(0x80, 0), (s.held & 0x80) != 0);
    EXPECT_EQ(in.IsActionPressed(0, 1), (s.pressed & kHigh) != 0);
  }
}

TEST_F(InputTest, RepeatTiming) {
  struct Case {
    const char* name;
    u32 first, interval, ms;
    std::vector<int> triggerFrames;  // frames (0 = the press) that trigger, within the first 60
  };
  const Case cases[] = {
      {"as constructed", 400, 200, 16, {0, 25, 38, 51}},
      {"as start-up sets it", 400, 33, 16, {0, 25, 28, 31, 34, 37, 40, 43, 46, 49, 52, 55, 58}},
      {"a 5 second frame counts as 1000 ms", 400, 200, 5000, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15,
                                                              16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29,
                                                              30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43,
                                                              44, 45, 46, 47, 48, 49, 50, 51, 52, 53, 54, 55, 56, 57,
                                                              58, 59}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CInputPlus fresh;
    fresh.SetClientSize(10, 10);
    if (c.first != 400 || c.interval != 200) fresh.SetKeyRepeat(c.first, c.interval);
    EXPECT_EQ(fresh.FirstRepeatDelay(), c.first);
    EXPECT_EQ(fresh.RepeatInterval(), c.interval);
    keys.ReleaseAll();
    fresh.Update(true, false, c.ms, false, false);
    keys.SetDown('Z', true);
    std::vector<int> got;
    for (int f = 0; f < 60; ++f) {
      fresh.ClearFrame();
      fresh.Update(true, false, c.ms, false, false);
      if (fresh.KeyTrigger('Z')) got.push_back(f);
    }
    EXPECT_EQ(got, c.triggerFrames);
  }
  keys.ReleaseAll();
}

TEST_F(InputTest, APressReportedBetweenFramesCountsForOneFrame) {
  ASSERT_TRUE(in.AddKeyAssignPacked(0x80, 0, 0, plat::vk::kSpace));
  Frame();
  in.OnKeyDown(plat::vk::kSpace, 0);  // down and up again before the next frame
  in.OnKeyDown(300, 0);               // ignored
  Frame();
  EXPECT_TRUE(in.KeyState(plat::vk::kSpace));
  EXPECT_TRUE(in.KeyPressed(plat::vk::kSpace));
  EXPECT_TRUE(in.IsActionPressed(0x80, 0));
  Frame();
  EXPECT_FALSE(in.KeyState(plat::vk::kSpace));
  EXPECT_TRUE(in.KeyReleased(plat::vk::kSpace));
  EXPECT_TRUE(in.IsActionReleased(0x80, 0));
  Frame();
  EXPECT_FALSE(in.IsActionReleased(0x80, 0));
}

TEST_F(InputTest, MouseButtonsClampAndLeaveTheClientArea) {
  ASSERT_TRUE(in.AddKeyAssignPacked(0x1, 0, 0, static_cast<u8>(kLButton)));
  keys.SetDown(kLButton, true);
  Frame();
  ASSERT_TRUE(in.IsActionHeld(0x1, 0));
  in.SetMousePosition(Pack(1500, -20));  // held button: clamped to the edge
  EXPECT_EQ(in.MouseX(), 1279);
  EXPECT_EQ(in.MouseY(), 0);
  Frame();
  EXPECT_TRUE(in.IsActionHeld(0x1, 0));
  keys.SetDown(kLButton, false);
  Frame();
  keys.SetDown(kLButton, true);
  in.SetMousePosition(Pack(1500, -20));  // no held button: outside, buttons read as up
  EXPECT_EQ(in.MouseX(), 1500);
  EXPECT_EQ(in.MouseY(), -20);
  Frame();
  EXPECT_FALSE(in.KeyState(kLButton));
  EXPECT_FALSE(in.IsActionHeld(0x1, 0));
  keys.SetDown(kLButton, false);
}

TEST_F(InputTest, ButtonMessagesAndTheActivatingClick) {
  ASSERT_TRUE(in.AddKeyAssignPacked(0x2, 0, 0, static_cast<u8>(kRButton)));
  in.OnMouseButtonDown(wm::kRButtonDown, 0, 0);
  in.ClearFrame();
  in.Update(true, true, 16, true, false);  // first frame after gaining the focus
  EXPECT_TRUE(in.IsActionHeld(0x2, 0));
  EXPECT_FALSE(in.IsActionPressed(0x2, 0));
  EXPECT_FALSE(in.IsActionTriggered(0x2, 0));
  Frame();  // the reported press lasted one frame
  EXPECT_TRUE(in.IsActionReleased(0x2, 0));
  in.OnMouseButtonDown(wm::kRButtonDown, 0, 0);
  Frame();
  EXPECT_TRUE(in.IsActionPressed(0x2, 0));
  EXPECT_TRUE(in.IsActionTriggered(0x2, 0));
}

TEST_F(InputTest, BindingsShareKeysAndMasks) {
  CInputPlus::KeyCode bad{37, 1};
  EXPECT_FALSE(in.AddKeyAssign(1, 0, &bad));
  EXPECT_FALSE(in.AddKeyAssign(1, 0, nullptr));
  EXPECT_FALSE(in.AddKeyAssignPacked(1, 0, 200, 1));
  CInputPlus::KeyCode left{0, 1};
  EXPECT_TRUE(in.AddKeyAssign(1, 0, &left));
  EXPECT_TRUE(in.AddKeyAssignPacked(4, 0, 0, 1));      // the same key, a second mask
  EXPECT_TRUE(in.AddKeyAssignPacked(0x10, 0, 0, 'A'));  // two keys, one mask
  EXPECT_TRUE(in.AddKeyAssignPacked(0x10, 0, 0, 'B'));
  EXPECT_TRUE(in.AddKeyAssignPacked(0x20, 0, 34, 1));   // accepted, names no pad slot
  EXPECT_EQ(in.KeyAssignCount(), 5u);
  keys.SetDown(kLButton, true);
  Frame();
  EXPECT_EQ(in.HeldActions(), 0x5u);
  keys.SetDown(kLButton, false);
  keys.SetDown('A', true);
  Frame();
  keys.SetDown('B', true);
  Frame();
  keys.SetDown('A', false);
  Frame();
  EXPECT_TRUE(in.IsActionHeld(0x10, 0));
  EXPECT_TRUE(in.IsActionReleased(0x10, 0));  // each binding reports its own key's release
  keys.SetDown('B', false);
  Frame();
  EXPECT_FALSE(in.IsActionHeld(0x10, 0));
  EXPECT_TRUE(in.IsActionReleased(0x10, 0));
  in.ClearKeyAssign();
  EXPECT_EQ(in.KeyAssignCount(), 0u);
}

// A key the window took for a chord is neither pressed nor released for the
// game while it is held, also across frames the keyboard is not read (the
// window inactive while it switches), and is the game's again once it was
// seen up.
TEST_F(InputTest, AWithheldKeyStaysUpUntilItWasSeenReleased) {
  ASSERT_TRUE(in.AddKeyAssignPacked(0x80, 0, 0, plat::vk::kReturn));
  Frame();
  keys.SetDown(plat::vk::kReturn, true);
  in.WithholdKey(plat::vk::kReturn);
  in.WithholdKey(300);  // ignored
  u64 seen = 0;
  for (bool read : {true, false, true, true}) {
    Frame(16, read);
    seen |= in.HeldActions() | in.PressedActions() | in.ReleasedActions() | in.TriggerActions();
  }
  keys.SetDown(plat::vk::kReturn, false);
  Frame();
  Frame();
  seen |= in.HeldActions() | in.PressedActions() | in.ReleasedActions() | in.TriggerActions();
  EXPECT_EQ(seen, 0u);
  keys.SetDown(plat::vk::kReturn, true);
  Frame();
  EXPECT_TRUE(in.IsActionPressed(0x80, 0));
  keys.SetDown(plat::vk::kReturn, false);
}

// Every action set of the frame, folded: what the game sees of it.
u64 SeenOf(const CInputPlus& in) {
  return in.HeldActions() | in.PressedActions() | in.ReleasedActions() | in.TriggerActions();
}

// A box of the dialog host (a modal loop) that ends while keys are down:
// the key that answered it, a key and a pad input held from before it and
// the left button read as up, with no edge of going up either, until each
// has been released; pressed again, each counts anew. A key first pressed
// after the box counts at once, and a lock key that is on stays on.
TEST_F(InputTest, WhatIsDownAsABoxEndsIsSpentUntilItIsReleased) {
  namespace vk = plat::vk;
  constexpr u64 kDecide = 0x80, kFast = 0x1000, kClick = 0x1, kLater = 0x4000, kPadDecide = 0x100, kCaps = 0x8000;
  ASSERT_TRUE(in.AddKeyAssignPacked(kDecide, 0, 0, vk::kReturn));
  ASSERT_TRUE(in.AddKeyAssignPacked(kFast, 0, 0, vk::kControl));
  ASSERT_TRUE(in.AddKeyAssignPacked(kClick, 0, 0, kLButton));
  ASSERT_TRUE(in.AddKeyAssignPacked(kLater, 0, 0, 'Z'));
  ASSERT_TRUE(in.AddKeyAssignPacked(kPadDecide, 0, 1, 32));
  ASSERT_TRUE(in.AddKeyAssignPacked(kCaps, 0, 0, vk::kCapital));
  FakePad pad;
  ASSERT_TRUE(in.SetPadDevice(0, &pad));
  keys.SetToggled(vk::kCapital, true);
  keys.SetDown(vk::kControl, true);
  pad.down[32] = true;
  Frame();
  ASSERT_EQ(in.HeldActions(), kFast | kPadDecide | kCaps);
  Frame();
  {
    plat::ui::HeadlessHost host;
    // The box's Enter goes down on the keyboard as it reaches the box, and
    // so does the button of a click that has not come up yet.
    host.SetStepObserver([&](plat::ui::Dialog&) {
      keys.SetDown(vk::kReturn, true);
      keys.SetDown(kLButton, true);
    });
    host.Key(vk::kReturn);
    ASSERT_EQ(plat::ui::RunMessageBox(host, nullptr, u"text", u"caption", plat::ui::box::Ok), plat::ui::box::IdOk);
  }
  u64 seen = 0;
  for (int f = 0; f < 3; ++f) {
    Frame(200);  // long enough for the held keys to repeat
    seen |= SeenOf(in);
  }
  EXPECT_EQ(seen & ~kCaps, 0u);
  EXPECT_TRUE(in.IsActionHeld(kCaps, 0));
  keys.SetDown('Z', true);
  Frame();
  EXPECT_EQ(in.PressedActions(), kLater);
  keys.SetDown('Z', false);
  keys.SetDown(vk::kReturn, false);
  keys.SetDown(vk::kControl, false);
  keys.SetDown(kLButton, false);
  pad.down[32] = false;
  Frame();
  EXPECT_EQ(in.ReleasedActions(), kLater) << "the spent inputs went up unseen";
  keys.SetDown(vk::kReturn, true);
  keys.SetDown(vk::kControl, true);
  keys.SetDown(kLButton, true);
  pad.down[32] = true;
  Frame();
  EXPECT_EQ(in.PressedActions(), kDecide | kFast | kClick | kPadDecide);
  keys.SetDown(vk::kReturn, false);
  keys.SetDown(vk::kControl, false);
  keys.SetDown(kLButton, false);
  keys.SetToggled(vk::kCapital, false);
  in.ClearAllPadDevices();
}

// A dialog of the game that takes this frame's input as its answer spends
// it: nothing of the frame is left for the tasks that look after it, and
// what is down (a key, a pad input, an outside source's action) reads as up
// until it has been released; pressed again, it counts anew.
TEST_F(InputTest, SpentInputsLeaveTheFrameAndStayUpUntilReleased) {
  constexpr u64 kDecide = 0x80, kCancel = 0x100, kPad = 0x200, kOutside = 0x400;
  ASSERT_TRUE(in.AddKeyAssignPacked(kDecide, 0, 0, plat::vk::kReturn));
  ASSERT_TRUE(in.AddKeyAssignPacked(kCancel, 0, 0, plat::vk::kEscape));
  ASSERT_TRUE(in.AddKeyAssignPacked(kPad, 0, 1, 5));
  FakePad pad;
  ASSERT_TRUE(in.SetPadDevice(0, &pad));
  keys.SetDown(plat::vk::kEscape, true);
  Frame();
  // This frame: Return and the pad go down, Escape comes up, the outside source presses.
  keys.SetDown(plat::vk::kEscape, false);
  keys.SetDown(plat::vk::kReturn, true);
  pad.down[5] = true;
  Frame();
  in.AddActionBits(kOutside, 0, kOutside, 0, kOutside, 0, 0, 0);
  ASSERT_EQ(in.PressedActions(), kDecide | kPad | kOutside);
  ASSERT_EQ(in.ReleasedActions(), kCancel);
  in.SpendInputs();
  EXPECT_EQ(SeenOf(in), 0u);
  u64 seen = 0;
  for (int f = 0; f < 3; ++f) {
    Frame(200);
    in.AddActionBits(kOutside, 0, 0, 0, kOutside, 0, 0, 0);
    seen |= SeenOf(in);
  }
  EXPECT_EQ(seen, 0u);
  keys.SetDown(plat::vk::kReturn, false);
  pad.down[5] = false;
  Frame();
  in.AddActionBits(0, 0, 0, 0, 0, 0, kOutside, 0);
  EXPECT_EQ(SeenOf(in), 0u);
  keys.SetDown(plat::vk::kReturn, true);
  pad.down[5] = true;
  Frame();
  in.AddActionBits(kOutside, 0, kOutside, 0, kOutside, 0, 0, 0);
  EXPECT_EQ(in.PressedActions(), kDecide | kPad | kOutside);
  keys.SetDown(plat::vk::kReturn, false);
  in.ClearAllPadDevices();
}

TEST_F(InputTest, WithoutReadingKeysAndPadsAreUpButLocksAndMessagesCount) {
  FakePad pad;
  pad.down[3] = true;
  ASSERT_TRUE(in.SetPadDevice(0, &pad));
  keys.SetDown('Q', true);
  keys.SetToggled(plat::vk::kCapital, true);
  in.OnKeyDown('W', 0);
  in.Update(false, false, 16, true, false);
  EXPECT_FALSE(in.KeyState('Q'));
  EXPECT_TRUE(in.KeyState('W'));
  EXPECT_TRUE(in.KeyState(plat::vk::kCapital));
  EXPECT_FALSE(in.KeyState(plat::vk::kNumLock));
  EXPECT_FALSE(in.PadHeld(0, 3));
  in.Update(true, false, 16, true, false);
  EXPECT_TRUE(in.KeyState('Q'));
  EXPECT_TRUE(in.PadHeld(0, 3));
  keys.SetDown('Q', false);
}

TEST_F(InputTest, PadsThroughTheirInterface) {
  FakePad a, b;
  ASSERT_TRUE(in.SetPadDevice(0, &a));
  ASSERT_TRUE(in.SetPadDevice(31, &b));
  EXPECT_FALSE(in.SetPadDevice(32, &a));
  EXPECT_FALSE(in.SetPadDevice(1, nullptr));
  ASSERT_TRUE(in.AddKeyAssignPacked(0x100, 0, 1, 5));   // pad 1 input 5
  ASSERT_TRUE(in.AddKeyAssignPacked(0x100, 0, 32, 5));  // pad 32 input 5, same action
  ASSERT_TRUE(in.AddKeyAssignPacked(0x200, 0, 1, 13));  // masked input
  ASSERT_TRUE(in.AddKeyAssignPacked(0x400, 0, 1, 64));  // no such input
  a.down[5] = true;
  a.level[5] = 90;
  b.level[5] = 200;
  a.down[13] = true;
  a.level[13] = 77;
  a.down[63] = true;
  Frame();
  EXPECT_TRUE(in.IsActionPressed(0x100, 0));
  EXPECT_TRUE(in.IsActionHeld(0x200, 0));
  EXPECT_EQ(in.PadHeld(0, 5), 0x80);  // only bit 7
  EXPECT_EQ(in.GetAnalogLevel(0x100), 200);
  EXPECT_FLOAT_EQ(in.GetAnalogLevelF(0x100), 200.0f / 255.0f);
  EXPECT_EQ(in.GetAnalogLevel(0x300), 200);  // the lowest bit of the mask
  EXPECT_EQ(in.GetAnalogLevel(0), 0);
  // Inputs 12..15 masked.
  in.ClearFrame();
  in.Update(true, false, 16, true, true);
  EXPECT_FALSE(in.IsActionHeld(0x200, 0));
  EXPECT_TRUE(in.IsActionReleased(0x200, 0));
  EXPECT_EQ(in.PadAnalog(0, 13), 0);
  // A pad that cannot be read reads as all up.
  a.readable = false;
  Frame();
  EXPECT_FALSE(in.PadHeld(0, 5));
  EXPECT_TRUE(in.PadReleased(0, 5));
  a.readable = true;
  // Pads switched off: held and edges cleared, analog kept.
  Frame();
  EXPECT_TRUE(in.PadHeld(0, 5));
  in.ClearFrame();
  in.Update(true, false, 16, false, false);
  EXPECT_FALSE(in.PadHeld(0, 5));
  EXPECT_FALSE(in.IsActionHeld(0x100, 0));
  EXPECT_EQ(in.PadAnalog(0, 5), 90);
  // Pad inputs repeat like keys.
  Frame();
  std::vector<int> repeats;
  for (int f = 0; f < 30; ++f) {
    Frame();
    if (in.PadTrigger(0, 5)) repeats.push_back(f);
  }
  EXPECT_EQ(repeats, (std::vector<int>{24}));
  EXPECT_TRUE(in.ClearPadDevice(0));
  EXPECT_FALSE(in.ClearPadDevice(32));
  in.ClearAllPadDevices();
}

TEST_F(InputTest, ExternalActionBitsAndAnalogLevels) {
  Frame();
  in.AddActionBits(1, 2, 4, 8, 16, 32, 64, 128);
  EXPECT_EQ(in.HeldActions(), (u64{2} << 32) | 1);
  EXPECT_EQ(in.PressedActions(), (u64{8} << 32) | 4);
  EXPECT_EQ(in.TriggerActions(), (u64{32} << 32) | 16);
  EXPECT_EQ(in.ReleasedActions(), (u64{128} << 32) | 64);
  in.SetAnalogLevel(0x3, 0, 50);
  in.SetAnalogLevel(0x2, 0, 20);
  EXPECT_EQ(in.GetAnalogLevel(0x1), 50);
  EXPECT_EQ(in.GetAnalogLevel(0x2), 50);
  in.ClearFrame();
  EXPECT_EQ(in.PressedActions(), 0u);
  EXPECT_EQ(in.TriggerActions(), 0u);
  EXPECT_NE(in.HeldActions(), 0u);
}

TEST_F(InputTest, ClientSizeAndIdleTime) {
  EXPECT_FALSE(in.SetClientSize(-1, 10));
  EXPECT_EQ(in.ClientWidth(), -1);
  EXPECT_EQ(in.ClientHeight(), 10);
  EXPECT_TRUE(in.SetClientSize(1280, 720));

  plat::FakeClock clock;
  plat::ScopedClock scoped(&clock);
  clock.SetTick(1000);
  CInputPlus idle;
  idle.UpdateIdleTime();
  clock.Advance(250);
  idle.UpdateIdleTime();
  EXPECT_EQ(idle.IdleTime(), 250u);
  clock.Advance(0x20000000);
  idle.UpdateIdleTime();
  EXPECT_EQ(idle.IdleTime(), CInputPlus::kIdleLimit);
  idle.SetMousePosition(Pack(5, 5));  // moved: activity
  EXPECT_EQ(idle.IdleTime(), 0u);
  clock.Advance(40);
  idle.UpdateIdleTime();
  idle.SetMousePosition(Pack(5, 5));  // same place: no activity
  EXPECT_EQ(idle.IdleTime(), 40u);
  idle.OnMouseButtonDown(wm::kLButtonDown, 0, 0);
  EXPECT_EQ(idle.IdleTime(), 0u);
}

TEST(Input, BaseKeyboardReadAndPosition) {
  plat::InjectedKeyboard keys;
  plat::SetKeyboardSource(&keys);
  CInput in;
  keys.SetDown('K', true);
  in.ReadKeyboard();
  EXPECT_TRUE(in.KeyState('K'));
  EXPECT_TRUE(in.KeyPressed('K'));
  in.ReadKeyboard();
  EXPECT_FALSE(in.KeyPressed('K'));
  in.SetMousePosition(0xFFFE0003u);
  EXPECT_EQ(in.MouseX(), 3);
  EXPECT_EQ(in.MouseY(), -2);
  plat::SetKeyboardSource(nullptr);
  in.ReadKeyboard();
  EXPECT_FALSE(in.KeyState('K'));
}

}  // namespace
