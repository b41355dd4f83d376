/*
 * Checks how a manager turns its scene into bytes, wraps them in a file block and reads both back.
 * Expected bytes come from a separate state writer, so the format is pinned from outside the
 * manager. A live manager serializes its objects, while a plain one only stores the bytes, which
 * it can save to a file or hand to a live one. Loading replaces the scene but leaves the objects
 * hidden until RestoreAllObjects is called. Broken input must return its code and leave the live
 * scene byte for byte unchanged.
 */
#include <gtest/gtest.h>

#include "Common/AdvObject/AdvObjectFixture.h"
#include "Common/TraceCapture.h"
#include "Lib/app/CRC.h"
#include "lwfixture/lib/TempDir.h"
#include "lwfixture/lib/advobj/AdvStateWriter.h"
#include "platform/posix/File.h"

namespace advtest {
namespace {

using lwfix::AdvModuleParams;
using lwfix::AdvObjectParams;
using lwfix::AdvStateImage;

// Populate builds a scene through the manager's calls and Expected describes the same scene as
// records. The two must be changed together, since the tests compare their bytes.
class SceneState : public Scene {
 protected:
  // Two objects: a background and a character with two modules, one of
  // which declares four parameter bytes more than it writes.
  void Populate(CManager& m) {
    CObject* bg = m.CreateObject(10000001, 1, 0x00, u"bg-1");
    bg->SetImage(kNoImage, false);
    bg->SetSize(1280, 720);
    bg->SetPosition(3, -4);
    CObject* ch = m.CreateObject(20000005, 7, 0x10, u"a-name-longer-than-thirty-two-units-x");
    ch->SetAlign(kAlignCenterH | kAlignBottom);
    ch->SetOrigin(1, 2);
    ch->SetAnchorOffset(-5, 6);
    ch->SetSize(300, 500);
    ch->SetScale(150.5f, 75.0f);
    ch->SetRotation(450.0f);
    ch->SetOpacity(200);
    ch->SetBlendMode(2);
    ch->SetColor(0x123456);
    ch->SetClipRect(1, 2, 3, 4);
    ch->SetEdgeTrim(true, false);
    ch->SetImageOption(9);
    TestModule* a = static_cast<TestModule*>(m.CreateModule(TestModule::kType));
    a->params_ = {1, 2, 3};
    a->SetApplyOrder(4);
    a->SetUpdateOrder(5);
    // Slot 2 is filled before slot 1 on purpose: Expected lists slot 1 first, so modules are
    // written by slot and not in the order they were added.
    ch->AddModule(2, a);
    TestModule* b = static_cast<TestModule*>(m.CreateModule(TestModule::kShortType));
    // Seven bytes are declared but only 7, 8, 9 are written; the other four become the spare
    // bytes.
    b->params_ = {7, 8, 9, 0, 0, 0, 0};
    ch->AddModule(1, b);
  }
  static std::vector<AdvObjectParams> Expected() {
    AdvObjectParams bg;
    bg.id = 10000001;
    bg.displayFlags = kDisplayVisible;
    bg.x = 3;
    bg.y = -4;
    bg.drawOrder = 1;
    bg.width = 1280;
    bg.height = 720;
    bg.name = u"bg-1";
    AdvObjectParams ch;
    ch.id = 20000005;
    // Collects what several calls set: 0x10 from creation, the two alignments, clipping from
    // SetClipRect and the horizontal trim from SetEdgeTrim. The visible flag is there although
    // Populate never asks for it.
    ch.displayFlags = 0x10 | kAlignCenterH | kAlignBottom | kDisplayVisible | kDisplayClip | kDisplayTrimH;
    ch.originX = 1;
    ch.originY = 2;
    ch.anchorX = -5;
    ch.anchorY = 6;
    ch.drawOrder = 7;
    ch.width = 300;
    ch.height = 500;
    ch.clip[0] = 1, ch.clip[1] = 2, ch.clip[2] = 3, ch.clip[3] = 4;
    ch.imageOption = 9;
    ch.scaleX = 150.5f;
    ch.scaleY = 75.0f;
    // Kept as given, not reduced to 90.
    ch.rotation = 450.0f;
    ch.opacity = 200;
    ch.blend = 2;
    ch.color = 0x123456;
    ch.name = u"a-name-longer-than-thirty-two-units-x";
    ch.modules = {AdvModuleParams{TestModule::kShortType, 1, 0, 0, {7, 8, 9}, 4},
                  AdvModuleParams{TestModule::kType, 2, 4, 5, {1, 2, 3}, 0}};
    return {bg, ch};
  }
  std::vector<u32> Ids(const CManager& m) {
    std::vector<u32> ids;
    for (CObject* o : m.Objects()) ids.push_back(o->GetId());
    return ids;
  }
};

// The 20 bytes are two heads of 10 bytes, AdPr at offset 0 and AdvO at offset 10, with no records
// behind either.
TEST_F(SceneState, EmptyStateIsTwentyBytes) {
  std::vector<u8> bytes;
  ASSERT_EQ(manager.Serialize(&bytes), hr::Ok);
  EXPECT_EQ(bytes, AdvStateImage::Of({}, {}).Bytes());
  EXPECT_EQ(bytes.size(), 20u);
  // The fixture's live manager has no byte store to clear, so the call fails there and works on a
  // plain CManager.
  EXPECT_EQ(manager.ClearStoredState(), kHrNoManager);
  CManager save;
  ASSERT_EQ(save.ClearStoredState(), hr::Ok);
  EXPECT_EQ(save.StoredState(), bytes);
  manager.CreateObject(1, 0, 0, nullptr);
  // Copying an empty state is still a load: the object created just above has to disappear.
  ASSERT_EQ(manager.CopyStateFrom(&save), hr::Ok);
  EXPECT_TRUE(manager.Objects().empty());
  EXPECT_EQ(manager.Serialize(nullptr), hr::InvalidArg);
  EXPECT_EQ(manager.CopyStateFrom(&manager), hr::InvalidArg);
}

// The size adds up to 20 for the heads, 342 for two object records, 28 for the module with 3
// parameter bytes and 32 for the one that declares 7, together 422.
TEST_F(SceneState, WritesTheRecordsByteForByteWithTheSpareBytes) {
  Populate(manager);
  std::vector<u8> bytes;
  ASSERT_EQ(manager.Serialize(&bytes), hr::Ok);
  AdvStateImage expected = AdvStateImage::Of({}, Expected());
  EXPECT_EQ(bytes, expected.Bytes());
  // The trailing spare bytes are part of the state and of the block.
  EXPECT_EQ(bytes.size(), 20u + 171 * 2 + (25 + 3) + (25 + 7));
  // The spare zeros gather behind the last record instead of sitting inside the block of the
  // module that declared them.
  EXPECT_EQ(std::vector<u8>(bytes.end() - 4, bytes.end()), std::vector<u8>(4, 0));
}

// Objects 1 to 4 each break one rule and must be missing from the state: the not-saved flag, a
// callback, an image in bank 0 and a module marked as not saved. Object 5 has an image in bank 6
// and is kept.
TEST_F(SceneState, SavabilityRules) {
  Populate(manager);
  manager.CreateObject(1, 0, kDisplayNotSaved, u"not-saved");
  // The callback does nothing; having one at all is what keeps the object out.
  manager.CreateObject(2, 0, 0, u"called")->SetCallback([](CObject*, u32, uintptr_t) {}, 0);
  manager.CreateObject(3, 0, 0, u"bank0")->SetImage(9999999, false);
  CObject* filtered = manager.CreateObject(4, 0, 0, u"filtered");
  TestModule* m = static_cast<TestModule*>(manager.CreateModule(TestModule::kType));
  // One such module drops the whole object, not just the module.
  m->attributes = kModuleAttrNotSaved;
  filtered->AddModule(1, m);
  manager.CreateObject(5, 0, 0, u"bank6")->SetImage(6 * kImageBankUnit, false);
  std::vector<u8> bytes;
  ASSERT_EQ(manager.Serialize(&bytes), hr::Ok);
  std::vector<AdvObjectParams> expected = Expected();
  AdvObjectParams b6;
  b6.id = 5;
  b6.displayFlags = kDisplayVisible;
  b6.image = 6 * kImageBankUnit;
  b6.name = u"bank6";
  expected.push_back(b6);
  EXPECT_EQ(bytes, AdvStateImage::Of({}, expected).Bytes());
}

TEST_F(SceneState, RoundTripsThroughASaveManagerAndAFile) {
  Populate(manager);
  CManager save;
  ASSERT_EQ(save.CopyStateFrom(&manager), hr::Ok);
  lwfix::TempDir dir;
  std::u16string path = dir / u"state.bin";
  plat::FileHandle f = plat::kInvalidFile;
  ASSERT_TRUE(plat::OpenFile(path, plat::kAccessReadWrite, 0, plat::FileDisposition::CreateAlways, &f));
  ASSERT_EQ(save.SaveState(f), hr::Ok);
  plat::CloseFile(f);
  AdvStateImage expected = AdvStateImage::Of({}, Expected());
  // One byte more than expected, so a file that is too long shows up as a longer read instead of
  // being cut off unnoticed.
  std::vector<u8> onDisk(expected.Block().size() + 1, 0xAA);
  ASSERT_TRUE(plat::OpenFile(path, plat::kAccessRead, 0, plat::FileDisposition::OpenExisting, &f));
  u32 got = 0;
  plat::ReadFile(f, onDisk.data(), static_cast<u32>(onDisk.size()), &got);
  onDisk.resize(got);
  EXPECT_EQ(onDisk, expected.Block());
  // Into the live manager: the scene is replaced by the saved one.
  manager.DeleteAllObjects();
  manager.CreateObject(99, 0, 0, u"other");
  // The read above left the pointer at the end of the file, and LoadState reads from the current
  // position.
  ASSERT_TRUE(plat::SetFilePointer(f, 0, plat::kSeekBegin, nullptr));
  ASSERT_EQ(manager.LoadState(f), hr::Ok);
  plat::CloseFile(f);
  // Object 99 is gone: a load replaces the scene and does not merge into it.
  EXPECT_EQ(Ids(manager), (std::vector<u32>{10000001, 20000005}));
  CObject* ch = manager.FindObject(20000005);
  EXPECT_EQ(ch->GetName(), u"a-name-longer-than-thirty-two-un");  // cut to 32 units
  EXPECT_FALSE(ch->GetTask()->IsVisible());                        // until restored
  ASSERT_EQ(manager.RestoreAllObjects(), hr::Ok);
  EXPECT_TRUE(ch->GetTask()->IsVisible());
  // Exactly one start, so loading and restoring together do not start a module twice.
  EXPECT_EQ(static_cast<TestModule*>(ch->FindModule(2))->starts, 1);
  std::vector<u8> again;
  ASSERT_EQ(manager.Serialize(&again), hr::Ok);
  EXPECT_EQ(again, expected.Bytes());
}

// With length 0 the block is a 10-byte head, made of tag, length and CRC, and a 2-byte trailer. As
// there are no state bytes, the trailer is the CRC of the tag alone, stored high byte first.
TEST_F(SceneState, BlockOfAnEmptyStateEndsWithTheTagCrc) {
  CManager save;
  lwfix::TempDir dir;
  plat::FileHandle f = plat::kInvalidFile;
  ASSERT_TRUE(plat::OpenFile(dir / u"s", plat::kAccessReadWrite, 0, plat::FileDisposition::CreateAlways, &f));
  ASSERT_EQ(save.SaveState(f), hr::Ok);  // nothing stored: length 0
  i64 size = 0;
  plat::GetFileSize(f, &size);
  EXPECT_EQ(size, 12);
  u8 bytes[12];
  u32 got = 0;
  plat::SetFilePointer(f, 0, plat::kSeekBegin, nullptr);
  plat::ReadFile(f, bytes, 12, &got);
  plat::CloseFile(f);
  u16 crc = 0;
  Crc16("AdvM", 4, &crc);
  EXPECT_EQ(bytes[10], crc >> 8);
  EXPECT_EQ(bytes[11], crc & 0xFF);
}

TEST_F(SceneState, PresetSetsComeBackByKey) {
  AdvObjectParams preset;
  preset.id = 42;
  preset.name = u"PresetModuleSet";
  preset.modules = {AdvModuleParams{TestModule::kType, 0, 0, 0, {5, 6, 7}, 0}};
  AdvStateImage image = AdvStateImage::Of({preset}, {});
  ASSERT_EQ(manager.Deserialize(&image.Bytes()), hr::Ok);
  // The key is the id of the preset's record.
  CPresetModuleSet* set = manager.FindPresetSet(42);
  ASSERT_NE(set, nullptr);
  EXPECT_EQ(set->FindModule(0)->GetType(), TestModule::kType);
  std::vector<u8> bytes;
  ASSERT_EQ(manager.Serialize(&bytes), hr::Ok);
  EXPECT_EQ(bytes, image.Bytes());
  EXPECT_EQ(set->AddModule(1, nullptr), nullptr);
  // This module lives on the stack, so the refusal also matters for ownership: a set that took it
  // would hold an object it must not delete.
  TestModule low(1);
  EXPECT_EQ(set->AddModule(1, &low), nullptr);  // presets carry pixel modules only
}

// Each broken state gives its code and leaves the live scene as it was.
TEST_F(SceneState, BrokenStatesChangeNothingLive) {
  AdvObjectParams dup = Expected()[0];
  std::vector<AdvObjectParams> two = Expected();
  AdvObjectParams typed = Expected()[1];
  typed.modules[0].type = 108;
  AdvObjectParams unknownType = Expected()[1];
  unknownType.modules[0].type = 100;
  // Each case builds its bytes when it runs and names the exact code expected, since the checks
  // run in a fixed order and different ones return different codes.
  struct Case {
    const char* what;
    std::function<std::vector<u8>()> make;
    HRESULT code;
  } cases[] = {
      {"short", [] { return std::vector<u8>(9, 0); }, kHrBrokenData},
      {"AdPr tag",
       [] {
         AdvStateImage s = AdvStateImage::Of({}, {});
         s.Image().SetU8(0, 'X');
         // Recomputing the CRCs makes the wrong tag the only error, so the code comes from the tag
         // check and not from a checksum.
         s.Image().RecomputeAllCrcs();
         return s.Bytes();
       },
       kHrBrokenData},
      {"AdvO tag",
       [] {
         AdvStateImage s = AdvStateImage::Of({}, {});
         // Offset 10 is the first letter of the second head. A wrong tag here gives Fail, unlike
         // the one in the first head.
         s.Image().SetU8(10, 'X');
         s.Image().RecomputeAllCrcs();
         return s.Bytes();
       },
       hr::Fail},
      {"AdPr crc",
       [] {
         AdvStateImage s = AdvStateImage::Of({}, {});
         // The CRC is left as it was, so it no longer matches the changed byte.
         s.Image().FlipByte(5);
         return s.Bytes();
       },
       kHrBrokenData},
      {"record crc before tag",
       [two] {
         AdvStateImage s = AdvStateImage::Of({}, two);
         s.Image().SetU8(s.RecordOffset(1), 'X');  // tag and CRC both wrong: the CRC is seen first
         return s.Bytes();
       },
       kHrBrokenRecord},
      {"record tag",
       [two] {
         AdvStateImage s = AdvStateImage::Of({}, two);
         s.Image().SetU8(s.RecordOffset(1), 'X');
         s.Image().RecomputeAllCrcs();
         return s.Bytes();
       },
       kHrBrokenRecord},
      {"record cut",
       [two] {
         AdvStateImage s = AdvStateImage::Of({}, two);
         // Leaves only 100 of the 171 bytes of the second record.
         s.Image().Cut(s.RecordOffset(1) + 100);
         return s.Bytes();
       },
       kHrBrokenRecord},
      {"duplicate id", [dup] { return AdvStateImage::Of({}, {dup, dup}).Bytes(); }, kHrBrokenData},
      {"module type above 107", [typed] { return AdvStateImage::Of({}, {typed}).Bytes(); }, kHrBrokenData},
      {"module without factory", [unknownType] { return AdvStateImage::Of({}, {unknownType}).Bytes(); }, hr::Fail},
      {"module param flipped",
       [two] {
         AdvStateImage s = AdvStateImage::Of({}, two);
         s.Image().FlipByte(s.Image().Block("Modl1.1")->offset + 17);
         return s.Bytes();
       },
       kHrBrokenData},
      {"module cut",
       [two] {
         AdvStateImage s = AdvStateImage::Of({}, two);
         // Stops inside the module's 25 fixed bytes. This gives Fail, where a cut object record
         // gives kHrBrokenRecord.
         s.Image().Cut(s.Image().Block("Modl1.1")->offset + 10);
         return s.Bytes();
       },
       hr::Fail},
  };
  Populate(manager);
  std::vector<u8> before;
  ASSERT_EQ(manager.Serialize(&before), hr::Ok);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<u8> bytes = c.make();
    EXPECT_EQ(manager.Deserialize(&bytes), c.code);
    std::vector<u8> after;
    ASSERT_EQ(manager.Serialize(&after), hr::Ok);
    EXPECT_EQ(after, before);
  }
  // Only the two modules from Populate are left, so each failed load has freed the modules it had
  // already built.
  EXPECT_EQ(TestModule::live, 2);
}

// The same promise one layer further out: here the block around the state is damaged and read from
// a file.
TEST_F(SceneState, BrokenBlocksChangeNothingLive) {
  Populate(manager);
  std::vector<u8> before;
  ASSERT_EQ(manager.Serialize(&before), hr::Ok);
  std::vector<u8> good = AdvStateImage::Of({}, {}).Block();
  struct {
    const char* what;
    // Offsets into the block: 0 is in the tag, 5 in the length and 12 in the state bytes behind
    // the 10-byte head. One flipped bit is enough for each check.
    size_t offset;
    HRESULT code;
  } cases[] = {{"tag", 0, kHrBrokenData}, {"header crc", 5, kHrBrokenData}, {"state crc", 12, kHrBrokenData}};
  lwfix::TempDir dir;
  for (auto c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<u8> bytes = good;
    bytes[c.offset] ^= 1;
    ASSERT_TRUE(dir.WriteFile(u"b", bytes));
    plat::FileHandle f = plat::kInvalidFile;
    ASSERT_TRUE(plat::OpenFile(dir / u"b", plat::kAccessRead, 0, plat::FileDisposition::OpenExisting, &f));
    EXPECT_EQ(manager.LoadState(f), c.code);
    plat::CloseFile(f);
    std::vector<u8> after;
    ASSERT_EQ(manager.Serialize(&after), hr::Ok);
    EXPECT_EQ(after, before);
  }
  // A cut block is a failed read of the file.
  ASSERT_TRUE(dir.WriteFile(u"c", std::vector<u8>(good.begin(), good.begin() + 15)));
  // 15 bytes hold the whole head but only 5 of the 20 state bytes it announces.
  plat::FileHandle f = plat::kInvalidFile;
  ASSERT_TRUE(plat::OpenFile(dir / u"c", plat::kAccessRead, 0, plat::FileDisposition::OpenExisting, &f));
  // A failing HRESULT is negative, so this accepts any failure code.
  EXPECT_LT(manager.LoadState(f), 0);
  plat::CloseFile(f);
  EXPECT_EQ(manager.Objects().size(), 2u);
}

// A block whose head claims 2 GiB in a 36-byte file is refused at once,
// before anything is allocated for it, and nothing live changes.
TEST_F(SceneState, ALengthPastTheFileIsRefusedBeforeAllocating) {
  Populate(manager);
  std::vector<u8> before;
  ASSERT_EQ(manager.Serialize(&before), hr::Ok);
  lwfix::TempDir dir;
  // The largest value also catches a sum that wraps: 0xFFFFFFFF + 2 is 1 in 32 bits and would seem
  // to fit the file.
  for (u32 length : {0x80000000u, 0xFFFFFFFFu, 25u}) {
    std::vector<u8> bytes = {'A', 'd', 'v', 'M', static_cast<u8>(length), static_cast<u8>(length >> 8),
                             static_cast<u8>(length >> 16), static_cast<u8>(length >> 24)};
    u16 crc = 0;
    // The head gets a correct CRC over its tag and length, so the length itself has to be the
    // reason for the refusal.
    Crc16(bytes.data(), 8, &crc);
    bytes.push_back(static_cast<u8>(crc >> 8));
    bytes.push_back(static_cast<u8>(crc));
    bytes.resize(36, 0);  // 26 bytes follow the head: 25 and a trailer would need 27
    ASSERT_TRUE(dir.WriteFile(u"big", bytes));
    plat::FileHandle f = plat::kInvalidFile;
    ASSERT_TRUE(plat::OpenFile(dir / u"big", plat::kAccessRead, 0, plat::FileDisposition::OpenExisting, &f));
    EXPECT_EQ(manager.LoadState(f), kHrBrokenData) << length;
    plat::CloseFile(f);
  }
  std::vector<u8> after;
  ASSERT_EQ(manager.Serialize(&after), hr::Ok);
  EXPECT_EQ(after, before);
}

}  // namespace
}  // namespace advtest
