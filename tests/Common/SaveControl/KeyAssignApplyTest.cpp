#include "Common/SaveControl/KeyAssignApply.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <tuple>
#include <vector>

#include "Common/SaveControl/SystemInfGuard.h"
#include "Common/TraceCapture.h"

namespace {

// Records what the input state and the XInput key map are handed.
struct FakeInput {
  std::vector<std::tuple<u64, u32, u32>> bindings;  // mask, device, key
  int clears = 0;
  void ClearKeyAssign() {
    ++clears;
    bindings.clear();
  }
  bool AddKeyAssignPacked(u32 low, u32 high, u8 device, u8 key) {
    bindings.emplace_back(static_cast<u64>(high) << 32 | low, device, key);
    return true;
  }
  size_t Count(u64 mask, u32 device, u32 key) const {
    size_t n = 0;
    for (const auto& b : bindings) n += b == std::make_tuple(mask, device, key);
    return n;
  }
};
struct FakeKeyMap {
  std::vector<std::pair<u64, u32>> maps;  // mask, button bits
  void Add(u32 low, u32 high, u32 bits) { maps.emplace_back(static_cast<u64>(high) << 32 | low, bits); }
};

class ApplyKeys : public ::testing::Test {
 protected:
  void SetUp() override { ResetSystemInfDefaults(&g_SystemInf); }

  lwtest::SystemInfGuard settings;
};

TEST_F(ApplyKeys, DefaultSetGoesToInputStateAndXInputMap) {
  CKeyAssignInfo set;
  ResetKeyAssignDefaults(&set);
  FakeInput input;
  input.AddKeyAssignPacked(0x8000, 0, 0, 99);  // an old binding
  FakeKeyMap keyMap;
  ASSERT_TRUE(ApplyKeyAssign(&input, &keyMap, &set));
  EXPECT_EQ(input.clears, 1);
  EXPECT_EQ(input.Count(0x8000, 0, 99), 0u);
  // Three fixed mouse bindings, the two click actions (right: menu, middle:
  // window), then the 34 keyboard and DirectInput entries.
  ASSERT_EQ(input.bindings.size(), 3u + 2u + 34u);
  EXPECT_EQ(input.bindings[0], std::make_tuple(u64{0x1}, 0u, 1u));
  EXPECT_EQ(input.bindings[1], std::make_tuple(u64{0x2}, 0u, 2u));
  EXPECT_EQ(input.bindings[2], std::make_tuple(u64{0x4}, 0u, 4u));
  EXPECT_EQ(input.bindings[3], std::make_tuple(kCommandOpenMenu, 0u, 2u));
  EXPECT_EQ(input.bindings[4], std::make_tuple(kCommandToggleWindow, 0u, 4u));
  EXPECT_EQ(input.Count(0x80, 0, 13), 1u);    // decide on Enter
  EXPECT_EQ(input.Count(0x80, 1, 32), 1u);    // decide on pad button 1
  EXPECT_EQ(input.Count(0x800000, 1, 39), 1u);  // quick load on pad button 8
  EXPECT_EQ(input.Count(0x1000, 0, 17), 1u);  // fast forward on Ctrl
  ASSERT_EQ(keyMap.maps.size(), 17u);
  const std::vector<std::pair<u64, u32>> some = {
      {0x8, 0x1},          // up
      {0x8, 0x100000},     // left stick up (18)
      {0x80, 0x1000},      // A (10)
      {0x400000, 0x10000}, // LT (14)
      {0x4000, 0x10},      // Start (4)
  };
  for (const auto& m : some) EXPECT_NE(std::find(keyMap.maps.begin(), keyMap.maps.end(), m), keyMap.maps.end());
}

TEST_F(ApplyKeys, ClickActionsPlaceholdersAndDevicesOutOfRange) {
  CKeyAssignInfo set;
  const KeyAssignKey none{};
  const KeyAssignKey noDevice{MakeKeyCode(37, 1), 0, 0, 0};
  const KeyAssignKey pad32{MakeKeyCode(32, 5), 0, 1, 0};
  const KeyAssignKey xi4{MakeKeyCode(36, 30), 0, 0, 0};
  set.Add(0x2000, &none);
  set.Add(0x4000, &noDevice);
  set.Add(0x100000000ull, &pad32);
  set.Add(0x8000, &xi4);
  // Right click toggles the window, middle click does nothing extra.
  g_SystemInf.optionC8 = 1;
  g_SystemInf.optionC9 = 7;
  FakeInput input;
  FakeKeyMap keyMap;
  ASSERT_TRUE(ApplyKeyAssign(&input, &keyMap, &set));
  ASSERT_EQ(input.bindings.size(), 3u + 1u + 1u);
  EXPECT_EQ(input.bindings[3], std::make_tuple(kCommandToggleWindow, 0u, 2u));
  EXPECT_EQ(input.bindings[4], std::make_tuple(0x100000000ull, 32u, 5u)) << "modifiers are not handed on";
  ASSERT_EQ(keyMap.maps.size(), 1u);
  EXPECT_EQ(keyMap.maps[0], std::make_pair(u64{0x8000}, 0u)) << "button 30 has no bit";
  // Without a right-click action the middle one is not bound either.
  g_SystemInf.optionC8 = 5;
  g_SystemInf.optionC9 = 0;
  ASSERT_TRUE(ApplyKeyAssign(&input, &keyMap, &set));
  EXPECT_EQ(input.bindings.size(), 3u + 1u);
  lwtest::TraceCapture trace;
  EXPECT_FALSE(ApplyKeyAssign(&input, static_cast<FakeKeyMap*>(nullptr), &set));
  EXPECT_FALSE(ApplyKeyAssign(&input, &keyMap, nullptr));
  EXPECT_EQ(trace.Count(kTraceError, u"error"), 2u);
}

TEST(XInputButtons, BitsOfTheButtonNumbers) {
  const std::pair<u32, u32> cases[] = {{0, 0x1}, {9, 0x200}, {10, 0x1000}, {23, 0x2000000}, {24, 0}, {255, 0}};
  for (const auto& [button, bits] : cases) EXPECT_EQ(XInputButtonBits(button), bits) << button;
}

}  // namespace
