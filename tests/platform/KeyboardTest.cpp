/*
 * Checks that the keyboard source set globally is the one callers get back, and that its snapshot
 * shows held keys.
 */
#include "platform/base/Keyboard.h"

#include <gtest/gtest.h>

namespace {

TEST(Keyboard, InjectedSourceReportsWhatWasSet) {
  plat::InjectedKeyboard k;
  EXPECT_EQ(plat::GetKeyboardSource(), nullptr);
  plat::SetKeyboardSource(&k);
  EXPECT_EQ(plat::GetKeyboardSource(), &k);
  k.SetDown(plat::vk::kEscape, true);
  k.SetDown(400, true);  // out of range: ignored
  k.SetToggled(plat::vk::kNumLock, true);
  u8 state[256];
  plat::GetKeyboardSource()->Snapshot(state);
  EXPECT_EQ(state[plat::vk::kEscape], 0x80);
  EXPECT_EQ(state[plat::vk::kSpace], 0);
  EXPECT_TRUE(k.IsToggled(plat::vk::kNumLock));
  EXPECT_FALSE(k.IsToggled(plat::vk::kCapital));
  EXPECT_FALSE(k.IsToggled(999));
  k.ReleaseAll();
  k.Snapshot(state);
  EXPECT_EQ(state[plat::vk::kEscape], 0);
  // The source is a local object, so the global pointer must be cleared before it goes out of
  // scope.
  plat::SetKeyboardSource(nullptr);
}

}  // namespace
