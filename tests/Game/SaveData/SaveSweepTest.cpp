// Saves whose checks all hold but whose values are out of range (a
// hand-edited save, a damaged writer): every field of a populated state and
// of a global save is set to the ends of its width, the checks are sealed
// again, and the engine reads it. Each must be refused or read into a state
// the game can use; under the sanitizers a read or a first use that goes out
// of bounds fails the test.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "Common/SaveControl/LocalSaveFile.h"
#include "Common/SaveControl/SaveDataChunk.h"
#include "Common/TraceCapture.h"
#include "Game/AdvPart/AdvEffectRecords.h"
#include "Lib/app/CRC.h"
#include "SaveTestEnv.h"
#include "lwfixture/lib/save/GameStateImage.h"
#include "lwfixture/lib/save/LocalSaveImage.h"
#include "lwfixture/lib/wag/TestPictures.h"
#include "platform/posix/AtomicFile.h"
#include "platform/posix/File.h"
#include "platform/posix/FileSystem.h"

namespace {

using savetest::SaveEnv;

// The ends of a field, written little-endian at every fourth offset of a
// block: 32-bit fields there take 0, the largest and smallest signed values
// and -1, smaller fields 0 and all ones; a field between two writes takes
// the upper bytes of the write in front of it (0, 0xFF, 0x80 and the like).
constexpr u32 kExtremes[] = {0, 0x7FFFFFFF, 0x80000000u, 0xFFFFFFFFu};
constexpr u64 kSweepStride = 4;

class SaveSweep : public SaveEnv {
 protected:
  void SetUp() override {
    SaveEnv::SetUp();
    InstallAdvEffectRecordCodecs();
  }
  lwfix::GameStateParams Populated() {
    lwfix::GameStateParams p = lwfix::PopulatedGameState();
    if (!State().Member(SaveStateSlot::TextWindow)) p.textWindow.reset();
    if (!State().Member(SaveStateSlot::TextHistory)) p.history.reset();
    return p;
  }
  static lwfix::GameStateParams Fresh() {
    lwfix::GameStateParams p;
    p.variables = {{u"lCount", 0}, {u"lFlag", 0}, {u"rv", 0}};
    return p;
  }

  // What a loaded game does first with a member: show the titles, pop the
  // title and call stacks, copy it and write it.
  static void Play(SaveStateSlot slot, ISaveStateMember* member, ISaveStateMember* copy) {
    if (slot == SaveStateSlot::SceneParams) {
      auto use = [](CLocalSceneParam* r) {
        char16_t title[kSceneTitleCapacity];
        ASSERT_EQ(r->GetSaveTitle(title), hr::Ok);
        EXPECT_LT(std::char_traits<char16_t>::length(r->GetScriptName()), kSceneNameCapacity);
        EXPECT_LT(std::char_traits<char16_t>::length(r->GetLabel()), kSceneNameCapacity);
        for (u32 i = 0; i < r->GetSaveTitleStackDepth(); ++i)
          EXPECT_LT(std::char_traits<char16_t>::length(r->GetSaveTitleStackEntry(i)), kSceneTitleCapacity);
        while (Succeeded(r->PopSaveTitle()))
          EXPECT_LT(std::char_traits<char16_t>::length(r->SaveTitle()), kSceneTitleCapacity);
        SReturnPoint call;
        while (Succeeded(r->PopCallStack(&call))) {
        }
        EXPECT_GE(r->GetFontSize(), kSceneFontSizeMin);
        EXPECT_LE(r->GetFontSize(), kSceneFontSizeMax);
        EXPECT_GE(r->IdCount(), 1u);
        EXPECT_LE(r->IdCount(), kSceneIdPathMax);
      };
      auto* list = static_cast<CLocalSceneParamList*>(member->Object());
      use(list->Main());
      for (u32 i = 0; i < list->GetEntryCount(); ++i) use(list->GetEntry(i));
    }
    EXPECT_EQ(copy->CopyFrom(member), hr::Ok);
    CRWFile out;
    ASSERT_EQ(OpenMemoryFile(&out), hr::Ok);
    EXPECT_EQ(copy->Write(out.GetHandle()), hr::Ok);
  }
};

// Each member is read by its own reader from its own bytes, as the state's
// reader hands it the file at its place.
TEST_F(SaveSweep, EveryFieldOfAGameStateAtItsEndsIsRefusedOrPlayed) {
  lwfix::GameStateImage image = lwfix::GameStateImage::Of(Populated());
  const std::vector<u8>& bytes = image.Bytes();
  CLocalSavePrivateData s, copy;
  ASSERT_EQ(s.Initialize(), hr::Ok);
  ASSERT_EQ(copy.Initialize(), hr::Ok);
  lwtest::TraceCapture trace;
  u32 cases = 0, refused = 0;
  for (u32 m = 0; m < lwfix::kGameStateMemberCount; ++m) {
    const auto slot = static_cast<SaveStateSlot>(m);
    ISaveStateMember* member = s.Member(slot);
    if (!member) continue;
    const u64 from = image.MemberOffset(static_cast<lwfix::GameStateMember>(m));
    const u64 size = image.MemberSize(static_cast<lwfix::GameStateMember>(m));
    const std::vector<u8> own(bytes.begin() + from, bytes.begin() + from + size);
    {
      CRWFile f;
      ASSERT_EQ(OpenMemoryFile(&f, own), hr::Ok);
      ASSERT_EQ(member->Read(f.GetHandle()), hr::Ok) << m;
    }
    for (const lwfix::FixtureBlock& block : image.Image().Blocks()) {
      if (block.offset < from || block.offset + block.length > from + size) continue;
      const u64 start = block.offset - from, end = start + block.length - 2;  // the trailer is resealed
      for (u64 at = start; at < end; at += kSweepStride) {
        for (u32 value : kExtremes) {
          std::vector<u8> bad = own;
          for (u32 k = 0; k < 4 && at + k < end; ++k) bad[at + k] = static_cast<u8>(value >> (8 * k));
          u16 crc = 0;
          Crc16(bad.data() + start, static_cast<u32>(end - start), &crc);
          bad[end] = static_cast<u8>(crc >> 8), bad[end + 1] = static_cast<u8>(crc);
          ++cases;
          CRWFile f;
          ASSERT_EQ(OpenMemoryFile(&f, bad), hr::Ok);
          if (Failed(member->Read(f.GetHandle()))) {
            ++refused;
            continue;
          }
          SCOPED_TRACE(block.name + " +" + std::to_string(at - start) + " = " + std::to_string(value));
          Play(slot, member, copy.Member(slot));
          if (HasFatalFailure()) return;
        }
      }
    }
  }
  EXPECT_GT(cases, 4000u);
  EXPECT_GT(refused, 0u);
}

// The values the review found loading into a crash, through the whole load:
// each is refused with the broken-data code and changes neither the game
// state nor the work files.
TEST_F(SaveSweep, OutOfRangePositionsRefuseTheLoadAndChangeNothing) {
  const std::vector<u8> fresh = lwfix::GameStateImage::Of(Fresh()).Bytes();
  lwfix::LocalSaveParams p;
  p.thumbnail = lwfix::MakeTestPng({160, 90, 2, 8, false, 3, true});
  p.blobs[0] = lwfix::GameStateImage::Of(Populated()).Bytes();
  p.blobs[1] = p.blobs[2] = p.blobs[3] = fresh;
  ASSERT_TRUE(lwfix::LocalSaveImage::Of(p).Image().Save(LocalSavePath(12)));
  ASSERT_EQ(LoadLocalData(12), hr::Ok);
  *State().Variables().At(7) = 1234;  // played on after the load
  const std::vector<u8> live = StateBytes(State());
  const LocalSaveHeader header = GetLocalSaveHeader();

  struct Case {
    const char* name;
    void (*edit)(lwfix::GameStateParams&);
  } cases[] = {
      {"title stack depth 200", [](lwfix::GameStateParams& s) { s.threads[0].titleDepthField = 200; }},
      {"title stack depth 11", [](lwfix::GameStateParams& s) { s.threads[1].titleDepthField = 11; }},
      {"a pushed title without an end",
       [](lwfix::GameStateParams& s) { s.threads[0].titleStack = {std::u16string(37, u'x')}; }},
      {"main path length 0x40000000", [](lwfix::GameStateParams& s) { s.threads[0].pathLengthField = 0x40000000; }},
      {"main path length 0", [](lwfix::GameStateParams& s) { s.threads[0].pathLengthField = 0; }},
      {"a thread path of 11", [](lwfix::GameStateParams& s) { s.threads[2].pathLengthField = 11; }},
      {"a thread beside the main one", [](lwfix::GameStateParams& s) { s.threads[1].path = {4}; }},
      {"text size 0", [](lwfix::GameStateParams& s) { s.threads[0].textSize = 0; }},
      {"text size 1001", [](lwfix::GameStateParams& s) { s.threads[2].textSize = 1001; }},
      {"kind 5", [](lwfix::GameStateParams& s) { s.threads[0].kind2 = 5; }},
      {"window 1", [](lwfix::GameStateParams& s) { s.threads[0].currentWindow = 1; }},
      {"picture alignment 0x10", [](lwfix::GameStateParams& s) { s.threads[0].pictureAlign = 0x10; }},
      {"a call's argument flag 2", [](lwfix::GameStateParams& s) { s.threads[0].calls[0].argumentFrame = 2; }},
      {"movie mode 3", [](lwfix::GameStateParams& s) { s.movieMode = 3; }},
      {"status 10", [](lwfix::GameStateParams& s) { s.status[0] = 10; }},
      {"status -1", [](lwfix::GameStateParams& s) { s.status[2] = -1; }},
      {"restore mode 5", [](lwfix::GameStateParams& s) { s.adventure.restoreMode = 5; }},
      {"date mode 4", [](lwfix::GameStateParams& s) { s.fieldMap.dateMode = 4; }},
  };
  lwtest::TraceCapture trace;
  for (const Case& c : cases) {
    lwfix::GameStateParams s = Populated();
    c.edit(s);
    lwfix::LocalSaveParams q = p;
    q.title = u"別のセーブ";
    q.blobs[0] = lwfix::GameStateImage::Of(s).Bytes();
    q.blobs[1] = q.blobs[0];
    ASSERT_TRUE(lwfix::LocalSaveImage::Of(q).Image().Save(LocalSavePath(13)));
    EXPECT_EQ(VerifyLocalSaveIndex(13), hr::Ok) << c.name << ": digest and checks hold";
    EXPECT_EQ(LoadLocalData(13), kHrSaveDataBroken) << c.name;
    EXPECT_EQ(StateBytes(State()), live) << c.name;
    EXPECT_EQ(FileBytes(122), p.blobs[0]) << c.name;
    for (u32 i = 123; i <= 125; ++i) EXPECT_EQ(FileBytes(i), fresh) << c.name << " " << i;
    EXPECT_EQ(std::u16string(GetLocalSaveHeader().title), std::u16string(header.title)) << c.name;
  }
  // The header's values too: the save is listed as broken and not loaded.
  for (auto edit : {+[](lwfix::LocalSaveParams& q) { q.difficulty = 4; },
                    +[](lwfix::LocalSaveParams& q) { q.playTime = kPlayTimeLimitMs + 1; }}) {
    lwfix::LocalSaveParams q = p;
    edit(q);
    ASSERT_TRUE(lwfix::LocalSaveImage::Of(q).Image().Save(LocalSavePath(13)));
    EXPECT_EQ(VerifyLocalSaveIndex(13), kHrSaveDataBroken);
    EXPECT_EQ(LoadLocalData(13), kHrSaveDataBroken);
    EXPECT_EQ(StateBytes(State()), live);
    EXPECT_EQ(GetLocalSaveHeader().playTime, header.playTime);
  }
}

// The four work files a load replaces are one set: a failure after two of
// them took their new contents puts the old ones back.
TEST_F(SaveSweep, WorkFilesAreSwappedAsOneSet) {
  const std::vector<u8> fresh = lwfix::GameStateImage::Of(Fresh()).Bytes();
  const std::vector<u8> populated = lwfix::GameStateImage::Of(Populated()).Bytes();
  lwfix::LocalSaveParams p;
  p.thumbnail = lwfix::MakeTestPng({160, 90, 2, 8, false, 3, true});
  p.blobs[0] = populated;
  p.blobs[1] = p.blobs[2] = p.blobs[3] = fresh;
  ASSERT_TRUE(lwfix::LocalSaveImage::Of(p).Image().Save(LocalSavePath(12)));
  ASSERT_EQ(LoadLocalData(12), hr::Ok);
  std::vector<u8> old[4];
  for (u32 i = 0; i < 4; ++i) old[i] = FileBytes(122 + i);

  lwfix::LocalSaveParams q = p;
  q.blobs[0] = fresh;
  q.blobs[1] = q.blobs[2] = q.blobs[3] = populated;
  ASSERT_TRUE(lwfix::LocalSaveImage::Of(q).Image().Save(LocalSavePath(14)));
  const std::vector<u8> live = StateBytes(State());
  // The third work file cannot step aside: a folder holds its keep name.
  const std::u16string blocker = LocalSavePath(124) + u".old";
  ASSERT_TRUE(plat::CreateDirectory(blocker));
  const u8 one = 1;
  ASSERT_TRUE(plat::WriteFileAtomically(blocker + u"/x", &one, 1));
  {
    lwtest::TraceCapture trace;
    EXPECT_TRUE(Failed(LoadLocalData(14)));
  }
  for (u32 i = 0; i < 4; ++i) EXPECT_EQ(FileBytes(122 + i), old[i]) << 122 + i;
  EXPECT_EQ(StateBytes(State()), live);
  for (u32 i : {122u, 123u, 125u}) EXPECT_FALSE(plat::FileExists(LocalSavePath(i) + u".old")) << i;
  for (u32 i = 0; i < 4; ++i) EXPECT_FALSE(plat::FileExists(LocalSavePath(122 + i) + u".tmp")) << i;

  // Without the obstacle the same load goes through and leaves no kept files.
  ASSERT_TRUE(plat::DeleteFile(blocker + u"/x"));
  ASSERT_EQ(::rmdir(plat::NativePath(blocker).c_str()), 0);
  ASSERT_EQ(LoadLocalData(14), hr::Ok);
  EXPECT_EQ(FileBytes(122), fresh);
  for (u32 i = 123; i <= 125; ++i) EXPECT_EQ(FileBytes(i), populated) << i;
  for (u32 i = 122; i <= 125; ++i) EXPECT_FALSE(plat::FileExists(LocalSavePath(i) + u".old")) << i;
  // A work file that did not exist before the load is simply added.
  ASSERT_TRUE(plat::DeleteFile(LocalSavePath(125)));
  ASSERT_EQ(LoadLocalData(12), hr::Ok);
  EXPECT_EQ(FileBytes(125), fresh);
}

// A global save whose checks hold: every field at the ends of its width is
// refused or read into values the accessors can serve.
TEST_F(SaveSweep, EveryFieldOfAGlobalSaveAtItsEndsIsRefusedOrRead) {
  lwfix::GlobalSaveParams p;
  p.name1 = u"アキ";
  p.flags1 = p.flags2 = lwfix::EmptyReadFlags();
  p.variables = lwfix::VariableBlockImage({{u"flgCleared", 1}, {u"gRoute", 3}}).Bytes();
  const lwfix::FixtureImage image = lwfix::GlobalSaveImage(p);
  lwtest::TraceCapture trace;
  u32 refused = 0;
  for (const lwfix::FixtureBlock& block : image.Blocks()) {
    const u64 end = block.offset + block.length - 2;
    for (u64 at = block.offset; at < end; at += kSweepStride) {
      for (u32 value : kExtremes) {
        lwfix::FixtureImage bad = image;
        for (u32 k = 0; k < 4 && at + k < end; ++k) bad.SetU8(at + k, static_cast<u8>(value >> (8 * k)));
        bad.RecomputeCrc(block.name);
        GlobalSaveRecord record;
        CBitSwitchDynamic flags1, flags2;
        CScenarioVariable globals;
        ASSERT_EQ(globals.Create(20, GetGlobalScenarioVariables()->GetNameList()), hr::Ok);
        CRWFile f;
        ASSERT_EQ(OpenMemoryFile(&f, bad.Bytes()), hr::Ok);
        if (Failed(ReadGlobalSaveFile(&f, &record, &flags1, &flags2, &globals, &GetGameGlobalSaveData()))) {
          ++refused;
          continue;
        }
        SCOPED_TRACE(block.name + " +" + std::to_string(at - block.offset) + " = " + std::to_string(value));
        for (const char16_t* name : {record.name1, record.name2})
          EXPECT_LE(std::char_traits<char16_t>::length(name), kGlobalNameMaxChars);
        EXPECT_EQ(record.voiceCharacters >> kVoiceCharacterFlags, 0u);
      }
    }
  }
  EXPECT_GT(refused, 0u);
}

}  // namespace
