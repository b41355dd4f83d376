/*
 * Exercises the set that binds keys to command masks: its defaults, the rules for adding and
 * removing, the ordered walk, copy and merge, display names, and the "KyAI" block it is saved as.
 * An entry pairs a 64-bit mask with one key, made of a device, a code and three modifiers; a
 * command may have several keys, but a real key serves one command. The block tests pass through
 * an actual file in a temporary directory: WriteBlock returns the bytes a set produces, and
 * ReadBlock feeds possibly edited bytes back to Read.
 */
#include "Common/SaveControl/KeyAssignInfo.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>

#include <string>
#include <vector>

#include "Common/TraceCapture.h"
#include "Lib/app/CRC.h"
#include "lwfixture/lib/TempDir.h"
#include "platform/base/Text.h"
#include "platform/posix/File.h"
#include "platform/posix/FileSystem.h"

namespace {

// Builds a key for a device and code. The packed code has the device above the low byte, so (33,
// 1) becomes 0x2101, as the walking test shows.
KeyAssignKey K(u32 device, u32 code, u8 ctrl = 0, u8 shift = 0, u8 alt = 0) {
  KeyAssignKey k;
  k.code = MakeKeyCode(device, code);
  k.ctrl = ctrl;
  k.shift = shift;
  k.alt = alt;
  return k;
}
// All fields are zero. Stored under a mask, it keeps the command in the set while no key is bound
// to it.
const KeyAssignKey kNone{};  // the placeholder

// Collects a walk in the order the set gives it. The position of the walk lives in the set itself,
// so the set is not const, two walks cannot overlap, and nothing may be added inside the loop.
std::vector<u64> MasksInOrder(CKeyAssignInfo& set, u64 filter, std::vector<u32>* codes = nullptr) {
  std::vector<u64> out;
  for (const KeyAssignEntry* e = set.FindFirst(filter); e; e = set.FindNext()) {
    out.push_back(e->mask);
    if (codes) codes->push_back(e->key.code);
  }
  return out;
}

TEST(KeyAssign, DefaultSet) {
  CKeyAssignInfo set;
  ASSERT_TRUE(ResetKeyAssignDefaults(&set));
  EXPECT_EQ(set.Count(), 51u);
  // The lookup compares device, code and modifiers together. Enter gives 0x80, but Ctrl+Enter
  // gives 0; code 32 is bound on device 1 and not on device 2.
  const struct {
    KeyAssignKey key;
    u64 command;
  } cases[] = {
      {K(0, 38), 0x8},          {K(1, 3), 0x8},          {K(1, 16), 0x8},   {K(33, 18), 0x8},
      {K(0, 40), 0x10},         {K(1, 28), 0x20},        {K(33, 17), 0x40}, {K(0, 13), 0x80},
      {K(1, 32), 0x80},         {K(33, 10), 0x80},       {K(0, 27), 0x100}, {K(1, 36), 0x400},
      {K(33, 9), 0x800},        {K(0, 32), 0x10000},     {K(0, 115), 0x10000}, {K(0, 17), 0x1000},
      {K(33, 4), 0x4000},       {K(0, 118), 0x2000},     {K(33, 5), 0x8000}, {K(0, 113), 0x100000},
      {K(0, 114), 0x200000},    {K(1, 38), 0x400000},    {K(33, 15), 0x800000}, {K(0, 112), 0x80000},
      {K(0, 13, 1), 0},         {K(0, 65), 0},           {K(2, 32), 0},
  };
  for (const auto& c : cases) EXPECT_EQ(set.FindCommand(&c.key), c.command) << std::hex << c.key.code;
  // Resetting again gives the same set, not a doubled one.
  ASSERT_TRUE(ResetKeyAssignDefaults(&set));
  EXPECT_EQ(set.Count(), 51u);
}

// Add returns the stored entry, or null with an error traced. The cases share one set and depend
// on their order: the second placeholder for 0x2000 is refused because the case before it stored
// the first.
TEST(KeyAssign, AddRefusesWhatWouldBeAmbiguous) {
  CKeyAssignInfo set;
  lwtest::TraceCapture trace;
  const KeyAssignKey enter = K(0, 13);
  ASSERT_NE(set.Add(0x80, &enter), nullptr);
  const KeyAssignKey ctrlEnter = K(0, 13, 1);
  const KeyAssignKey f5 = K(0, 116);
  struct {
    const char* name;
    u64 mask;
    const KeyAssignKey* key;
    bool added;
  } cases[] = {
      {"mask 0", 0, &f5, false},
      {"null key", 0x80, nullptr, false},
      {"key bound to another command", 0x100, &enter, false},
      {"identical entry", 0x80, &enter, false},
      {"same key, other modifiers", 0x100, &ctrlEnter, true},
      {"placeholder for a command with a key", 0x80, &kNone, false},
      {"placeholder for an empty command", 0x2000, &kNone, true},
      {"second placeholder", 0x2000, &kNone, false},
      {"real key beside a placeholder", 0x2000, &f5, true},
  };
  for (const auto& c : cases) {
    // Drops the errors of the previous case, so that the check below sees those of this Add alone.
    trace.Clear();
    const KeyAssignEntry* e = set.Add(c.mask, c.key);
    EXPECT_EQ(e != nullptr, c.added) << c.name;
    EXPECT_EQ(trace.Count(kTraceError, u"error") > 0, !c.added) << c.name;
    if (e) {
      EXPECT_TRUE(set.Contains(e)) << c.name;
    }
  }
  // Enter, Ctrl+Enter, the placeholder and F5.
  EXPECT_EQ(set.Count(), 4u);
  // Adding F5 to 0x2000 did not push the placeholder out; that happens in Merge, as CopyAndMerge
  // shows.
  EXPECT_EQ(set.FindCommand(&kNone), 0x2000u);
}

TEST(KeyAssign, ModifiersAreStoredAsZeroOrOne) {
  CKeyAssignInfo set;
  KeyAssignKey k = K(0, 65);
  // A modifier byte above 1 must not stay in the set: Read treats a shift byte of 2 as broken
  // data.
  k.shift = 5;
  const KeyAssignEntry* e = set.Add(0x8, &k);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->key.shift, 1);
}

TEST(KeyAssign, RemoveKeyAndCommand) {
  CKeyAssignInfo set;
  ASSERT_TRUE(ResetKeyAssignDefaults(&set));
  const KeyAssignKey up = K(0, 38);
  EXPECT_TRUE(set.RemoveKey(&up));
  EXPECT_FALSE(set.RemoveKey(&up));
  EXPECT_EQ(set.FindCommand(&up), 0u);
  EXPECT_EQ(set.Count(), 50u);
  // A key with other modifiers is another key.
  const KeyAssignKey altDown = K(0, 40, 0, 0, 1);
  EXPECT_FALSE(set.RemoveKey(&altDown));
  {
    lwtest::TraceCapture trace;
    EXPECT_FALSE(set.RemoveKey(&kNone));
    EXPECT_FALSE(set.RemoveKey(nullptr));
    // Null and the placeholder are errors, unlike a key that is merely not bound.
    EXPECT_EQ(trace.Count(kTraceError, u"error"), 2u);
  }
  EXPECT_TRUE(set.RemoveCommand(0x800000));
  EXPECT_FALSE(set.RemoveCommand(0x800000));
  // RemoveCommand takes away all keys of the command at once; this one had three, so 50 becomes
  // 47.
  EXPECT_EQ(set.Count(), 47u);
  // The freed key can now serve another command.
  EXPECT_NE(set.Add(0x100, &up), nullptr);
  set.Clear();
  EXPECT_EQ(set.Count(), 0u);
  EXPECT_EQ(set.FindFirst(0), nullptr);
}

TEST(KeyAssign, WalkingTheSet) {
  CKeyAssignInfo set;
  // Added out of order on purpose of the checks below: the walk has to follow the sort order, not
  // the order of the Add calls.
  const KeyAssignKey keys[] = {K(0, 40), K(33, 1), K(1, 2), K(0, 38, 1), K(0, 38)};
  ASSERT_NE(set.Add(0x10, &keys[0]), nullptr);
  ASSERT_NE(set.Add(0x10, &keys[1]), nullptr);
  ASSERT_NE(set.Add(0x10, &keys[2]), nullptr);
  ASSERT_NE(set.Add(0x8, &keys[3]), nullptr);
  ASSERT_NE(set.Add(0x8, &keys[4]), nullptr);
  // Mask 0 walks everything in set order: mask, key code, modifiers.
  std::vector<u32> codes;
  EXPECT_EQ(MasksInOrder(set, 0, &codes), (std::vector<u64>{0x8, 0x8, 0x10, 0x10, 0x10}));
  // Codes compare as packed numbers: 40 is device 0, 0x102 is device 1 code 2, and 0x2101 is
  // device 33 code 1. Keyboard keys therefore come before those of the pads.
  EXPECT_EQ(codes, (std::vector<u32>{38, 38, 40, 0x102, 0x2101}));
  EXPECT_EQ(set.FindFirst(0x8)->key.ctrl, 0) << "no modifiers sort first";
  // A mask visits only that command, lowest key code first.
  codes.clear();
  EXPECT_EQ(MasksInOrder(set, 0x10, &codes).size(), 3u);
  EXPECT_EQ(codes, (std::vector<u32>{40, 0x102, 0x2101}));
  EXPECT_EQ(set.FindFirst(0x20), nullptr);
  // A FindFirst that finds nothing leaves no walk to continue.
  EXPECT_EQ(set.FindNext(), nullptr);
  // Positions; a change resets the walk.
  KeyAssignEntry probe{0x10, keys[2]};
  // The two 0x8 entries take positions 0 and 1, code 40 under 0x10 takes 2, and 0x102 takes 3. The
  // mask must match as well as the key, so the same key under 0x8 gives -1.
  EXPECT_EQ(set.IndexOf(&probe), 3);
  probe.mask = 0x8;
  EXPECT_EQ(set.IndexOf(&probe), -1);
  ASSERT_NE(set.FindFirst(0), nullptr);
  const KeyAssignKey extra = K(0, 90);
  set.Add(0x1, &extra);
  // Entries were still to come in this walk, but the Add ended it; a caller that changes the set
  // must start again with FindFirst.
  EXPECT_EQ(set.FindNext(), nullptr);
}

TEST(KeyAssign, CopyAndMerge) {
  CKeyAssignInfo a, b;
  const KeyAssignKey f5 = K(0, 116), f6 = K(0, 117), f7 = K(0, 118);
  a.Add(0x2000, &kNone);  // skip mode without a key
  a.Add(0x4000, &f6);
  b.Add(0x2000, &f5);
  b.Add(0x4000, &kNone);  // b has no key for auto mode: a keeps its own
  EXPECT_TRUE(a.Merge(&b));
  EXPECT_EQ(a.FindCommand(&f5), 0x2000u);
  EXPECT_EQ(a.FindCommand(&kNone), 0u) << "the placeholder made way for the real key";
  EXPECT_EQ(a.FindCommand(&f6), 0x4000u);
  // F5 for 0x2000 and F6 for 0x4000 remain. Neither set's placeholder survives, since both
  // commands have a real key.
  EXPECT_EQ(a.Count(), 2u);
  // A key that this set already binds stops the merge.
  CKeyAssignInfo c;
  // Mask 0x1 sorts before 0x8000, so F7 is taken before F6 meets its existing binding to 0x4000.
  // The merge is not rolled back: a caller that needs all or nothing has to work on a copy.
  c.Add(0x1, &f7);
  c.Add(0x8000, &f6);
  lwtest::TraceCapture trace;
  EXPECT_FALSE(a.Merge(&c));
  EXPECT_EQ(a.FindCommand(&f7), 0x1u) << "entries before the conflict were taken";
  // Merging a set into itself meets its own keys: refused, nothing lost.
  const size_t count = a.Count();
  EXPECT_FALSE(a.Merge(&a));
  EXPECT_EQ(a.Count(), count);
  EXPECT_FALSE(a.Merge(nullptr));

  CKeyAssignInfo copy;
  // F5 starts under another command here, which would stop a merge; CopyFrom replaces the contents
  // instead.
  copy.Add(0x1, &f5);
  EXPECT_TRUE(copy.CopyFrom(&a));
  EXPECT_EQ(copy.Count(), a.Count());
  EXPECT_EQ(copy.FindCommand(&f5), 0x2000u);
  EXPECT_TRUE(copy.CopyFrom(&copy));
  EXPECT_EQ(copy.Count(), a.Count()) << "copying onto itself keeps the set";
  EXPECT_FALSE(copy.CopyFrom(nullptr));
}

TEST(KeyAssign, DisplayNames) {
  // Device 0 is the keyboard, 1 to 32 are DirectInput pads, and 33 to 36 are XInput pads numbered
  // from 1 again, so 36 shows as 4. Button names count from code 32: code 40 is button 40 - 32 + 1
  // = 9. A modifier key that is itself the key is named once, as "Ctrl" and not "Ctrl+Ctrl".
  const struct {
    KeyAssignKey key;
    std::u16string device;
    std::u16string name;
    bool known;
  } cases[] = {
      {K(0, 116, 1, 1), u"キーボード", u"Ctrl+Shift+F5", true},
      {K(0, 17, 1), u"キーボード", u"Ctrl", true},
      {K(0, 65, 0, 1, 1), u"キーボード", u"Shift+Alt+A", true},
      {K(0, 55), u"キーボード", u"7", true},
      {K(0, 220), u"キーボード", u"\\", true},
      {K(0, 38), u"キーボード", u"↑", true},
      {K(0, 7), u"キーボード", u"[@07]", false},
      {K(1, 40), u"ゲームコントローラＤＩ：1", u"ボタン 9", true},
      {K(32, 12), u"ゲームコントローラＤＩ：32", u"スライダー 1(+)", true},
      {K(3, 70), u"ゲームコントローラＤＩ：3", u"[@46]", true},
      {K(33, 30), u"ゲームコントローラＸＩ：1", u"Button 30", true},
      {K(36, 21), u"ゲームコントローラＸＩ：4", u"右スティック →", true},
      {K(40, 1), u"no device", u"no device", true},
      {kNone, u"", u"<未設定>", true},
  };
  for (const auto& c : cases) {
    std::u16string device, name;
    EXPECT_TRUE(GetDeviceDisplayName(&device, &c.key));
    // A code without a name still yields text, its value in hex: 70 becomes [@46]. The result is
    // false for such a keyboard key but true for a pad input.
    EXPECT_EQ(GetKeyDisplayName(&name, &c.key), c.known);
    EXPECT_EQ(device, c.device);
    EXPECT_EQ(name, c.name);
  }
  std::u16string both;
  const KeyAssignKey a = K(33, 10);
  GetDeviceKeyDisplayName(&both, &a);
  EXPECT_EQ(both, u"ゲームコントローラＸＩ：1 - A");
}

// ---------------------------------------------------------------------------
// The "KyAI" block.

class KeyAssignFile : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(tmp_.Path().empty());
    path_ = tmp_ / u"keys.bin";
  }

  std::vector<u8> WriteBlock(const CKeyAssignInfo& set) {
    plat::File f;
    EXPECT_TRUE(f.Open(path_, plat::kAccessReadWrite, plat::kShareNone, plat::FileDisposition::CreateAlways));
    EXPECT_EQ(set.Write(f.Get()), hr::Ok);
    // The handle was opened without sharing, so it is let go before Load opens the same path.
    f.Reset();
    return Load();
  }
  std::vector<u8> Load() {
    plat::File f;
    f.Open(path_, plat::kAccessRead, plat::kShareRead, plat::FileDisposition::OpenExisting);
    // Room enough for these tests, as the default block takes 10 + 51 * 21 = 1081 bytes; a longer
    // file would be cut off here without notice.
    std::vector<u8> b(8192);
    u32 got = 0;
    plat::ReadFile(f.Get(), b.data(), static_cast<u32>(b.size()), &got);
    b.resize(got);
    return b;
  }
  // Puts the bytes into a new file and opens it again, so that Read begins at offset 0. The result
  // of Read is returned for the caller to judge.
  HRESULT ReadBlock(const std::vector<u8>& bytes, CKeyAssignInfo* set) {
    plat::File f;
    f.Open(path_, plat::kAccessWrite, plat::kShareNone, plat::FileDisposition::CreateAlways);
    u32 n = 0;
    plat::WriteFile(f.Get(), bytes.data(), static_cast<u32>(bytes.size()), &n);
    f.Reset();
    f.Open(path_, plat::kAccessRead, plat::kShareRead, plat::FileDisposition::OpenExisting);
    return set->Read(f.Get());
  }
  // Makes an edited entry pass its CRC, so that the check of the edited field is what refuses it.
  // An entry is 19 bytes of data and a CRC stored high byte first: entry 1 starts at 10 + 21 = 31
  // and has its CRC at 50 and 51.
  static void FixEntryCrc(std::vector<u8>& b, size_t entry) {
    const size_t at = 10 + entry * 21;
    const u16 crc = Crc16(b.data() + at, 19, nullptr);
    b[at + 19] = static_cast<u8>(crc >> 8);
    b[at + 20] = static_cast<u8>(crc);
  }

  lwfix::TempDir tmp_;
  std::u16string path_;
};

TEST_F(KeyAssignFile, DefaultBlockLayoutAndRoundTrip) {
  CKeyAssignInfo set;
  ResetKeyAssignDefaults(&set);
  const std::vector<u8> b = WriteBlock(set);
  ASSERT_EQ(b.size(), 10u + 51u * 21u);
  EXPECT_EQ(std::string(b.begin(), b.begin() + 4), "KyAI");
  EXPECT_EQ(b[4], 51);
  // A CRC run over data followed by its own CRC comes out as 0, which checks the stored value
  // without picking it out. The entries are checked the same way below.
  EXPECT_EQ(Crc16(b.data(), 10, nullptr), 0);
  // First entry in set order: select up (0x8) on the Up key.
  EXPECT_EQ(std::string(b.begin() + 10, b.begin() + 14), "As@:");
  // Within an entry the tag takes bytes 0 to 3, the mask 4 to 11, the key code 12 to 15 and the
  // modifiers 16 to 18. Numbers are stored low byte first.
  EXPECT_EQ(b[14], 0x8);
  EXPECT_EQ(b[22], 38);
  EXPECT_EQ(b[23], 0);
  for (size_t e = 0; e < 51; ++e) EXPECT_EQ(Crc16(b.data() + 10 + e * 21, 21, nullptr), 0) << e;

  CKeyAssignInfo back;
  ASSERT_EQ(ReadBlock(b, &back), hr::Ok);
  ASSERT_EQ(back.Count(), set.Count());
  auto i = back.Entries().begin();
  for (const KeyAssignEntry& e : set.Entries()) {
    EXPECT_EQ(i->mask, e.mask);
    EXPECT_TRUE(i->key.SameKey(e.key));
    ++i;
  }
}

TEST_F(KeyAssignFile, BrokenBlocks) {
  CKeyAssignInfo set;
  const KeyAssignKey a = K(0, 65, 1), b = K(0, 66);
  set.Add(0x8, &a);
  set.Add(0x10, &b);
  const std::vector<u8> good = WriteBlock(set);
  struct Case {
    const char* name;
    // A plain function pointer accepts lambdas without captures, so FixEntryCrc has to be static
    // for them to call it.
    void (*edit)(std::vector<u8>&);
    HRESULT expected;
  } cases[] = {
      {"shift byte 2", [](std::vector<u8>& v) { v[10 + 17] = 2; FixEntryCrc(v, 0); }, kHrBrokenData},
      {"wrong block tag", [](std::vector<u8>& v) { v[0] = 'k'; }, kHrBrokenData},
      {"header CRC", [](std::vector<u8>& v) { v[9] ^= 1; }, kHrBrokenData},
      {"entry tag", [](std::vector<u8>& v) { v[10 + 21] = 'a'; FixEntryCrc(v, 1); }, kHrBrokenData},
      {"entry CRC", [](std::vector<u8>& v) { v[10 + 15] ^= 0x40; }, kHrBrokenData},
      {"key code high bytes", [](std::vector<u8>& v) { v[10 + 14] = 1; FixEntryCrc(v, 0); }, kHrBrokenData},
      {"same key twice", [](std::vector<u8>& v) { std::copy(v.begin() + 10 + 12, v.begin() + 10 + 19, v.begin() + 31 + 12); FixEntryCrc(v, 1); }, hr::Fail},
      {"cut in an entry", [](std::vector<u8>& v) { v.resize(40); }, hr::HandleEof},
      {"more entries than the file holds", [](std::vector<u8>& v) { v[4] = 3; const u16 c = Crc16(v.data(), 8, nullptr); v[8] = c >> 8; v[9] = c & 0xFF; }, hr::HandleEof},
  };
  // Cases that repair the CRC reach a check behind it. "Same key twice" copies code and modifiers
  // of entry 0 over entry 1; both entries are then well formed, and the duplicate itself gives
  // hr::Fail. The cut at 40 leaves the header, entry 0 and 9 bytes of entry 1. A count of 3 with a
  // repaired header CRC runs into the end of the file after two entries.
  for (const Case& c : cases) {
    std::vector<u8> bytes = good;
    c.edit(bytes);
    CKeyAssignInfo back;
    lwtest::TraceCapture trace;
    EXPECT_EQ(ReadBlock(bytes, &back), c.expected) << c.name;
    EXPECT_GT(trace.Count(kTraceError, u"error"), 0u) << c.name;
  }
  lwtest::TraceCapture trace;
  EXPECT_EQ(set.Read(plat::kInvalidFile), hr::InvalidArg);
  EXPECT_EQ(set.Write(plat::kInvalidFile), kHrBrokenData);
}

}  // namespace
