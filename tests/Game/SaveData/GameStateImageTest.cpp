// Game states, local saves and global saves built by the fixture writer from
// the byte layout alone, read by the engine.
#include <gtest/gtest.h>

#include <functional>

#include "Common/SaveControl/SaveDataChunk.h"
#include "Common/TraceCapture.h"
#include "Game/AdvPart/AdvEffectRecords.h"
#include "Game/AdvPart/AdvSaveData.h"
#include "Game/fieldmap/FieldMapSaveData.h"
#include "SaveTestEnv.h"
#include "lwfixture/lib/save/GameStateImage.h"
#include "lwfixture/lib/save/LocalSaveImage.h"
#include "lwfixture/lib/wag/TestPictures.h"
#include "platform/posix/AtomicFile.h"

namespace {

using savetest::SaveEnv;

// Compares the engine's game state with images built independently of it. ForThisState trims the
// parameters to the members the running state has, so an image and the engine's output can be
// compared whole, byte for byte.
class GameStateImageTest : public SaveEnv {
 protected:
  void SetUp() override {
    SaveEnv::SetUp();
    InstallAdvEffectRecordCodecs();
  }
  // The members this build's game state has (subsystems that registered none
  // leave theirs out).
  lwfix::GameStateParams ForThisState(lwfix::GameStateParams p) {
    // Resetting the optional parameter makes the builder leave that member out. With it left in,
    // the image would hold a member that the engine's state does not write.
    if (!State().Member(SaveStateSlot::TextWindow)) p.textWindow.reset();
    if (!State().Member(SaveStateSlot::TextHistory)) p.history.reset();
    return p;
  }
  // A fresh state holds every local name of the list (the environment's three) at 0.
  static lwfix::GameStateParams Fresh() {
    lwfix::GameStateParams p;
    p.variables = {{u"lCount", 0}, {u"lFlag", 0}, {u"rv", 0}};
    return p;
  }
};

// First differing offset, for messages.
size_t FirstDifference(const std::vector<u8>& a, const std::vector<u8>& b) {
  // When one array is the start of the other, the result is the shorter length: {1, 2, 3} against
  // {1, 2} gives 2. Equal arrays give their common size.
  size_t i = 0;
  while (i < a.size() && i < b.size() && a[i] == b[i]) ++i;
  return i;
}

TEST_F(GameStateImageTest, EngineReadsTheBuiltStateAndWritesItBackByteForByte) {
  struct Case {
    const char* name;
    lwfix::GameStateParams params;
  } cases[] = {{"fresh", Fresh()}, {"populated", lwfix::PopulatedGameState()}};
  for (const Case& c : cases) {
    const lwfix::GameStateImage image = lwfix::GameStateImage::Of(ForThisState(c.params));
    // Each case reads into a new state, so nothing the fresh case left can help the populated one
    // to match.
    CLocalSavePrivateData s;
    ASSERT_EQ(s.Initialize(), hr::Ok);
    ASSERT_EQ(ReadState(s, image.Bytes()), hr::Ok) << c.name;
    const std::vector<u8> back = StateBytes(s);
    EXPECT_EQ(back, image.Bytes()) << c.name << " differs at " << FirstDifference(back, image.Bytes());
  }
}

// Nothing is read here, so the engine's own starting values are compared with the builder's. A
// wrong default would pass the round trip above, where the values read replace it.
TEST_F(GameStateImageTest, AFreshEngineStateIsTheBuildersFreshState) {
  CLocalSavePrivateData s;
  ASSERT_EQ(s.Initialize(), hr::Ok);
  const std::vector<u8> engine = StateBytes(s);
  const lwfix::GameStateImage image = lwfix::GameStateImage::Of(ForThisState(Fresh()));
  EXPECT_EQ(engine, image.Bytes()) << "differs at " << FirstDifference(engine, image.Bytes());
}

// A save made wholly by the fixture: the populated state in work file 122,
// fresh snapshots, a real 160x90 thumbnail.
TEST_F(GameStateImageTest, ABuiltLocalSaveLoadsOrIsRefusedAsTheRulesSay) {
  const std::vector<u8> populated = lwfix::GameStateImage::Of(ForThisState(lwfix::PopulatedGameState())).Bytes();
  const std::vector<u8> fresh = lwfix::GameStateImage::Of(ForThisState(Fresh())).Bytes();
  lwfix::LocalSaveParams p;
  p.playTime = 3600000;
  p.difficulty = 2;
  p.flagBits = 2;
  p.title = u"第二章　霧の朝に港で待つ人の影を見る";  // 20 characters: 18 are stored
  p.comment = u"コメント";
  p.thumbnail = lwfix::MakeTestPng({160, 90, 2, 8, false, 3, true});
  // The first blob is the state that the load makes current; the other three are expected in work
  // files 123 to 125.
  p.blobs[0] = populated;
  p.blobs[1] = p.blobs[2] = p.blobs[3] = fresh;
  const lwfix::LocalSaveImage good = lwfix::LocalSaveImage::Of(p);

  ASSERT_TRUE(good.Image().Save(LocalSavePath(12)));
  // VerifyLocalSaveIndex answers for the digest and the head alone. LoadLocalData also has to read
  // the states inside, so a file can pass the first and fail the second, as several cases below
  // do.
  ASSERT_EQ(VerifyLocalSaveIndex(12), hr::Ok);
  ASSERT_EQ(LoadLocalData(12), hr::Ok);
  EXPECT_EQ(StateBytes(State()), populated);
  for (u32 i = 123; i <= 125; ++i) EXPECT_EQ(FileBytes(i), fresh) << i;
  const LocalSaveHeader& h = GetLocalSaveHeader();
  EXPECT_EQ(std::u16string(h.title), p.title.substr(0, 18));
  EXPECT_EQ(std::u16string(h.comment), p.comment);
  EXPECT_EQ(h.playTime, p.playTime);
  EXPECT_EQ(h.difficulty, 2);
  EXPECT_EQ(State().SceneParams().GetEntryCount(), 2u);
  EXPECT_EQ(State().GetMovieNumber(), 3u);

  // Broken variants: each is refused, and neither the game nor the work files change.
  auto withState = [&](const std::function<void(lwfix::GameStateParams&)>& edit) {
    // The edit is made on a copy of the populated state and the save is built anew around it, so
    // the digest fits the damaged contents. The refusal must then come from reading the state, not
    // from the digest.
    lwfix::GameStateParams s = ForThisState(lwfix::PopulatedGameState());
    edit(s);
    lwfix::LocalSaveParams q = p;
    q.blobs[0] = lwfix::GameStateImage::Of(s).Bytes();
    return lwfix::LocalSaveImage::Of(q);
  };
  struct Case {
    const char* name;
    std::function<lwfix::LocalSaveImage()> make;
    HRESULT verify;  // what the digest and head check answers
  };
  const Case cases[] = {
      {"broken digest",
       [&] {
         lwfix::LocalSaveImage f = good;
         // The last byte changes and the digest is not redone, so the check itself must notice.
         f.Image().FlipByte(f.Bytes().size() - 1);
         return f;
       },
       kHrSaveDataBroken},
      {"cut short",
       [&] {
         lwfix::LocalSaveImage f = good;
         f.Image().Cut(f.Bytes().size() - 100);
         // With the digest redone over the shorter file the check answers Ok, and the load has to
         // find the missing 100 bytes by itself.
         f.RedoDigest();
         return f;
       },
       hr::Ok},
      {"file version 0x10301",
       [&] {
         lwfix::LocalSaveParams q = p;
         q.version = 0x10301;
         return lwfix::LocalSaveImage::Of(q);
       },
       hr::SaveVersion},
      {"state version 2", [&] { return withState([](auto& s) { s.version = 2; }); }, hr::Ok},
      {"a field-map event more than the file holds",
       [&] { return withState([](auto& s) { s.fieldMap.eventCountField = 3; }); }, hr::Ok},
      {"a thread whose parent is missing",
       [&] { return withState([](auto& s) { s.threads.erase(s.threads.begin() + 1); }); }, hr::Ok},
      {"a call stack entry count beyond the file",
       [&] { return withState([](auto& s) { s.threads[0].callCountField = 0x10000000; }); }, hr::Ok},
  };
  *State().Variables().At(7) = 1234;  // played on after the load
  // Taken after the variable above was changed. The broken files mostly carry the same populated
  // state as the live one, so without that change a refused load that had already replaced the
  // state could go unnoticed.
  const std::vector<u8> live = StateBytes(State());
  lwtest::TraceCapture trace;
  for (const Case& c : cases) {
    const lwfix::LocalSaveImage f = c.make();
    // The broken files go to slot 13, each over the one before, and the good save in slot 12 stays
    // as it is.
    ASSERT_TRUE(f.Image().Save(LocalSavePath(13)));
    EXPECT_EQ(VerifyLocalSaveIndex(13), c.verify) << c.name;
    EXPECT_TRUE(Failed(LoadLocalData(13))) << c.name;
    EXPECT_EQ(StateBytes(State()), live) << c.name;
    for (u32 i = 123; i <= 125; ++i) EXPECT_EQ(FileBytes(i), fresh) << c.name << " " << i;
  }
}

// The containers the save interfaces keep around states: the engine takes
// the state inside and the history's count and cursor, and refuses a history
// that claims more than a thousand entries.
TEST_F(GameStateImageTest, BuiltStateContainersRead) {
  const std::vector<u8> populated = lwfix::GameStateImage::Of(ForThisState(lwfix::PopulatedGameState())).Bytes();
  const std::vector<u8> png = lwfix::MakeTestPng({160, 90, 2, 8, false, 5, true});
  // The containers nest: the state and its picture make a set, one set makes a save data image,
  // and several sets make a history.
  const std::vector<u8> set = lwfix::StateSetImage(populated, png).Bytes();
  CLocalSaveData data;
  ASSERT_EQ(data.Initialize(), hr::Ok);
  CRWFile in;
  ASSERT_EQ(OpenMemoryFile(&in, lwfix::SaveDataImage(set).Bytes()), hr::Ok);
  ASSERT_EQ(data.Read(&in), hr::Ok);
  EXPECT_EQ(StateBytes(data.State()), populated);

  CLocalSaveHistory history;
  CRWFile h;
  ASSERT_EQ(OpenMemoryFile(&h, lwfix::SaveHistoryImage({set, set, set}, 2).Bytes()), hr::Ok);
  ASSERT_EQ(history.Read(&h), hr::Ok);
  EXPECT_EQ(history.GetCount(), 3u);
  // The stored cursor is 2, and the entry before it is 1.
  EXPECT_EQ(history.GetCursorBefore(), 1);
  // The last of the three entries is compared, since it comes out right only if the two before it
  // were read to their exact length.
  auto* last = static_cast<CLocalSavePrivateDataSet*>(history.GetEntry(2));
  EXPECT_EQ(StateBytes(last->Data()), populated);
  lwtest::TraceCapture trace;
  CRWFile big;
  // The third argument is the count the file claims: 1001, the first number over the limit, with a
  // single set behind it.
  ASSERT_EQ(OpenMemoryFile(&big, lwfix::SaveHistoryImage({set}, 0, 1001).Bytes()), hr::Ok);
  EXPECT_EQ(history.Read(&big), kHrSaveDataBroken);
  EXPECT_EQ(history.GetCount(), 3u) << "a refused history keeps the entries it had";
}

// A global save made wholly by the fixture, every field set: the engine
// takes each value and writes the same bytes again.
TEST_F(GameStateImageTest, ABuiltGlobalSaveLoadsAndIsWrittenBackByteForByte) {
  lwfix::GlobalSaveParams p;
  // 22 words of 32 bits cover the numbers 0 to 703, so IsCgSeen(703) below tests the very last
  // bit. 0x80000001 sets bits 0 and 31 of each word, which is why 31 counts as viewed and 30 does
  // not.
  for (u32 i = 0; i < 22; ++i) p.cgSeen[i] = 0xFFFFFFFFu, p.cgViewed[i] = 0x80000001u;
  p.replayUnlocked = p.musicUnlocked = 0xFFFFFFFFu;
  // Bits 0 and 2, so replay 2 is viewed. The masks below work alike: 0x80000000 is music 31, and
  // 0x4 is title flag 2.
  p.replayViewed = 0x5;
  p.musicHeard = 0x80000000u;
  p.voiceCharacters = 0x3F;
  p.titleFlags = 0x4;
  p.extraFlags = 1;
  p.name1 = u"アキ";
  p.name2 = u"ユウ";
  p.reserved[0] = 7, p.reserved[1] = 8;
  p.flags1 = p.flags2 = lwfix::EmptyReadFlags();
  p.variables = lwfix::VariableBlockImage({{u"flgCleared", 1}, {u"gRoute", 3}}).Bytes();
  // Neighbouring bytes differ, so a field shifted by one place would show. The cast keeps the low
  // 8 bits: an index of 37 gives 259, stored as 3.
  for (size_t i = 0; i < p.gameFields.size(); ++i) p.gameFields[i] = static_cast<u8>(i * 7);
  const std::vector<u8> built = lwfix::GlobalSaveImage(p).Bytes();
  ASSERT_TRUE(plat::WriteFileAtomically(GlobalSavePath(), built.data(), built.size()));
  ASSERT_EQ(LoadGlobalData(), hr::Ok);
  EXPECT_TRUE(IsCgSeen(703));
  EXPECT_TRUE(IsCgViewed(31));
  EXPECT_FALSE(IsCgViewed(30));
  EXPECT_TRUE(IsReplayViewed(2));
  EXPECT_TRUE(IsMusicHeard(31));
  EXPECT_TRUE(IsGlobalOtherFlagSet(0));
  EXPECT_TRUE(IsGlobalTitleFlagSet(2));
  EXPECT_TRUE(IsGlobalExtraFlagSet(0));
  char16_t name[4];
  ASSERT_TRUE(GetGlobalName1(name));
  EXPECT_EQ(std::u16string(name), u"アキ");
  EXPECT_EQ(*FindGlobalScenarioVariable(u"gRoute"), 3);
  ASSERT_EQ(SaveGlobalData(), hr::Ok);
  // Values not asked for above, such as name2 and gameFields, are covered by this comparison of
  // the whole file.
  EXPECT_EQ(lwfix::ReadWholeFile(GlobalSavePath()), built);
}

}  // namespace
