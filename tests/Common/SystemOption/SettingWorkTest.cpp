/*
 * Checks that settings survive the trip from a record into a working copy and back, and that a key
 * map survives being split per device and joined again. The round-trip tests load groups from one
 * record, store them into a second one that starts from the defaults, and compare the bytes. The
 * key map tests compare lists of command mask and key code, in order.
 */
#include "Common/SystemOption/SettingListPropProc/SettingWork.h"

#include <gtest/gtest.h>

#include "Common/SystemOption/SettingTestValues.h"

namespace {

using namespace settingtest;

// Each group reads exactly its own values, and writing the working copy back
// gives the record it was read from.
TEST(SettingWork, EachGroupRoundTripsThroughTheWorkingCopy) {
  const CSystemInf defaults = Defaults();
  for (const GroupCase& g : SettingGroupCases()) {
    SCOPED_TRACE(g.name);
    CSystemInf changed = defaults;
    g.change(changed);
    // Guards the test itself: a change that altered nothing would let the final comparison pass
    // without proving anything.
    ASSERT_FALSE(SameBytes(changed, defaults));
    SettingValues v;
    ASSERT_TRUE(LoadSettingGroups(&v, &defaults, kSettingGroupAll, true));
    // Only this group's bit is set, so the other groups keep the defaults loaded just before. The
    // stored record can equal the changed one only if this bit covers every field the change
    // touched.
    ASSERT_TRUE(LoadSettingGroups(&v, &changed, SettingGroupBit(g.pageId), false));
    CSystemInf out = defaults;
    ASSERT_TRUE(StoreSettingGroups(&v, &out));
    EXPECT_TRUE(SameBytes(out, changed));
  }
}

TEST(SettingWork, EveryGroupAtOnceIsTheIdentity) {
  const CSystemInf changed = ChangedRecord();
  SettingValues v;
  ASSERT_TRUE(LoadSettingGroups(&v, &changed, kSettingGroupAll, true));
  CSystemInf out = Defaults();
  ASSERT_TRUE(StoreSettingGroups(&v, &out));
  EXPECT_TRUE(SameBytes(out, changed));
}

TEST(SettingWork, OnlyTheFirstLoadKeepsTheSoundAtOpening) {
  CSystemInf r = Defaults();
  r.SetVolume(kVolumeVoice, 40);
  r.SetSeEnabled(false);
  SettingValues v;
  // True as the last argument also copies the values into the opening fields. The later load
  // passes false, so the volume moves from 40 to 200 while the opening volume stays 40.
  LoadSettingGroups(&v, &r, kSettingGroupAll, true);
  EXPECT_EQ(v.sound.openingVolumes[kVolumeVoice], 40u);
  EXPECT_FALSE(v.sound.openingSwitches[1]);
  r.SetVolume(kVolumeVoice, 200);
  r.SetSeEnabled(true);
  LoadSettingGroups(&v, &r, SettingGroupBit(kSettingPageSound), false);
  EXPECT_EQ(v.sound.volumes[kVolumeVoice], 200u);
  EXPECT_EQ(v.sound.openingVolumes[kVolumeVoice], 40u);
  EXPECT_FALSE(v.sound.openingSwitches[1]);
}

TEST(SettingWork, NullArgumentsAreRefused) {
  SettingValues v;
  CSystemInf r = Defaults();
  EXPECT_FALSE(LoadSettingGroups(nullptr, &r, kSettingGroupAll, true));
  EXPECT_FALSE(LoadSettingGroups(&v, nullptr, kSettingGroupAll, true));
  EXPECT_FALSE(StoreSettingGroups(nullptr, &r));
  EXPECT_FALSE(StoreSettingGroups(&v, nullptr));
}

// ---- key maps ----

KeyAssignKey Key(u32 device, u32 key) { return KeyAssignKey{MakeKeyCode(device, key), 0, 0, 0}; }

std::vector<std::pair<u64, u32>> Entries(const CKeyAssignInfo& m) {
  std::vector<std::pair<u64, u32>> out;
  for (const KeyAssignEntry& e : m.Entries()) out.push_back({e.mask, e.key.code});
  return out;
}

TEST(SettingWork, SplitKeepsEveryCommandInEveryMap) {
  CKeyAssignInfo source;
  const KeyAssignKey none;
  const KeyAssignKey enter = Key(kKeyDeviceKeyboard, 0x0D), pad1 = Key(1, 3), pad3 = Key(3, 5), xi = Key(34, 2);
  source.Add(0x80, &enter);
  source.Add(0x80, &pad1);
  source.Add(0x100, &pad3);
  source.Add(0x100, &xi);
  source.Add(0x200, &none);
  CKeyAssignInfo maps[kSettingKeyMaps];
  ASSERT_TRUE(SplitKeyAssign(maps, &source));
  using E = std::vector<std::pair<u64, u32>>;
  EXPECT_EQ(Entries(maps[0]), (E{{0x80, enter.code}, {0x100, kKeyPlaceholder}, {0x200, kKeyPlaceholder}}));
  EXPECT_EQ(Entries(maps[1]), (E{{0x80, pad1.code}, {0x100, kKeyPlaceholder}, {0x200, kKeyPlaceholder}}));
  EXPECT_EQ(Entries(maps[3]), (E{{0x80, kKeyPlaceholder}, {0x100, pad3.code}, {0x200, kKeyPlaceholder}}));
  EXPECT_EQ(Entries(maps[2]), (E{{0x80, kKeyPlaceholder}, {0x100, kKeyPlaceholder}, {0x200, kKeyPlaceholder}}));
  // Device 34 lands in map 17, while devices 1 and 3 use the maps of the same number.
  EXPECT_EQ(Entries(maps[17]), (E{{0x80, kKeyPlaceholder}, {0x100, xi.code}, {0x200, kKeyPlaceholder}}));

  CKeyAssignInfo joined;
  ASSERT_TRUE(JoinKeyAssign(&joined, maps));
  // A placeholder gives way to a real key: 0x80 comes back with its two keys only, and 0x200, a
  // placeholder in the maps checked above, comes back once.
  EXPECT_EQ(Entries(joined), Entries(source));
}

TEST(SettingWork, DefaultKeyMapSurvivesSplitAndJoin) {
  CKeyAssignInfo defaults;
  ResetKeyAssignDefaults(&defaults);
  CKeyAssignInfo maps[kSettingKeyMaps];
  ASSERT_TRUE(SplitKeyAssign(maps, &defaults));
  CKeyAssignInfo joined;
  ASSERT_TRUE(JoinKeyAssign(&joined, maps));
  EXPECT_EQ(Entries(joined), Entries(defaults));
}

}  // namespace
