/*
 * Checks the saved game state against the bytes it is stored as. Most tests turn a
 * CLocalSavePrivateData into bytes with StateBytes, change or inspect them, and read them into
 * another initialised state, so equal bytes stand for equal states. Offsets of inner records are
 * counted back from the end of the chunk, where the blocks have fixed sizes. Later tests go
 * through the registered game state and cover snapshots, registration, the return to the script's
 * start, and sets and histories written to memory files.
 */
#include <gtest/gtest.h>

#include "Common/SaveControl/SaveDataChunk.h"
#include "Game/AdvPart/AdvSaveData.h"
#include "Common/TraceCapture.h"
#include "Lib/app/CRC.h"
#include "SaveTestEnv.h"

namespace {

using savetest::SaveEnv;

// Adds nothing to SaveEnv; the separate type gives these tests a suite name of their own.
class GameState : public SaveEnv {};

TEST_F(GameState, FreshAndPopulatedStatesRoundTripByteForByte) {
  for (bool populated : {false, true}) {
    CLocalSavePrivateData s;
    ASSERT_EQ(s.Initialize(), hr::Ok);
    if (populated) Populate(s);
    const std::vector<u8> bytes = StateBytes(s);
    CLocalSavePrivateData back;
    ASSERT_EQ(back.Initialize(), hr::Ok);
    ASSERT_EQ(ReadState(back, bytes), hr::Ok) << populated;
    EXPECT_EQ(StateBytes(back), bytes) << populated;
    EXPECT_EQ(StateBytes(s), bytes) << "a second write of the same state";
    CLocalSavePrivateData copy;
    ASSERT_EQ(copy.Initialize(), hr::Ok);
    ASSERT_EQ(copy.CopyFrom(&s), hr::Ok);
    EXPECT_EQ(StateBytes(copy), bytes) << populated;
    // Equal bytes alone would also pass if a field were neither written nor read, so the populated
    // values are asked for one by one.
    if (populated) {
      EXPECT_EQ(back.GetMovieNumber(), 3u);
      EXPECT_EQ(back.GetMovieMode(), 2u);
      EXPECT_EQ(*back.Variables().At(1), 42);
      EXPECT_EQ(back.SceneParams().GetEntryCount(), 2u);
      EXPECT_EQ(back.CallStack().size(), 1u);
      EXPECT_EQ(back.Status().Get(0), 4);
    }
  }
}

TEST_F(GameState, ChunkOrderAndFixedBlocks) {
  CLocalSavePrivateData s;
  ASSERT_EQ(s.Initialize(), hr::Ok);
  const std::vector<u8> b = StateBytes(s);
  ASSERT_GE(b.size(), 14u + 20 + 28);
  EXPECT_EQ(std::string(b.begin(), b.begin() + 4), "LSPD");
  EXPECT_EQ(b[4], 1);
  // The scene records come first, the status record last: 28 bytes of zeros and their CRC.
  EXPECT_EQ(std::string(b.begin() + 14, b.begin() + 18), "LSLh");
  const std::vector<u8> gcmd(b.end() - 28, b.end());
  EXPECT_EQ(std::string(gcmd.begin(), gcmd.begin() + 4), "GCMD");
  // The stored CRC follows the 12 header bytes it covers, high byte first, so running the CRC over
  // all 14 bytes gives 0 for an intact header.
  u16 crc = 0;
  Crc16(gcmd.data(), 14, &crc);
  EXPECT_EQ(crc, 0);
  EXPECT_EQ(gcmd[8], 14);  // 12 bytes and their CRC
  for (int i = 14; i < 26; ++i) EXPECT_EQ(gcmd[i], 0) << i;
  // A fresh field-map chunk in front of it, the cleared adventure chunk in
  // front of that, and before them the movie number and mode: two plain words.
  const size_t fmpc = b.size() - 28 - 201, advc = fmpc - 1092;
  // The offsets step back over 28 bytes of GCMD, 201 of FMPC and 1092 of ADVC. A change in the
  // size of one of these records moves everything in front of it.
  EXPECT_EQ(std::string(b.begin() + fmpc, b.begin() + fmpc + 4), "FMPC");
  EXPECT_EQ(std::string(b.begin() + advc, b.begin() + advc + 4), "ADVC");
  EXPECT_EQ(std::vector<u8>(b.begin() + advc - 8, b.begin() + advc), std::vector<u8>(8, 0));
}

TEST_F(GameState, VersionsAndBrokenStatus) {
  CLocalSavePrivateData s;
  ASSERT_EQ(s.Initialize(), hr::Ok);
  Populate(s);
  const std::vector<u8> good = StateBytes(s);
  // Returns the good chunk with another version. The header CRC is redone over its first 12 bytes,
  // so the answer depends on the version and not on a CRC mismatch. Only the low byte is replaced,
  // which is enough for the 0 and 2 used here.
  auto withVersion = [&](u32 v) {
    std::vector<u8> b = good;
    b[4] = static_cast<u8>(v);
    u16 crc = 0;
    Crc16(b.data(), 12, &crc);
    b[12] = static_cast<u8>(crc >> 8), b[13] = static_cast<u8>(crc);
    return b;
  };
  lwtest::TraceCapture trace;
  CLocalSavePrivateData back;
  ASSERT_EQ(back.Initialize(), hr::Ok);
  EXPECT_EQ(ReadState(back, withVersion(0)), hr::Ok);
  // The state read above already holds the populated values and could not show a partial read, so
  // the refusal is tried on a fresh one.
  CLocalSavePrivateData untouched;
  ASSERT_EQ(untouched.Initialize(), hr::Ok);
  const std::vector<u8> fresh = StateBytes(untouched);
  EXPECT_EQ(ReadState(untouched, withVersion(2)), hr::SaveVersion);
  EXPECT_EQ(StateBytes(untouched), fresh) << "refused before any member was read";
  std::vector<u8> status = good;
  // The last two bytes are the status record's CRC, so this is the last of its 12 data bytes. It
  // changes while the CRC stays, which must end in SaveBroken.
  status[status.size() - 3] ^= 1;
  EXPECT_EQ(ReadState(back, status), hr::SaveBroken);
}

TEST_F(GameState, MovieWordsThatNoMovieTaskWritesAreBrokenData) {
  CLocalSavePrivateData s;
  ASSERT_EQ(s.Initialize(), hr::Ok);
  s.SetMovie(12, 1);
  const std::vector<u8> good = StateBytes(s);
  // The two movie words lie directly in front of the adventure chunk, four bytes each, the number
  // first.
  const size_t number = good.size() - 28 - 201 - 1092 - 8, mode = number + 4;
  struct {
    u32 number, mode;
    bool reads;
  } cases[] = {{12, 1, true}, {12, 2, true},   {12, 3, false}, {12, 0, true},
               {10000, 1, false}, {0, 2, false}, {0, 0, true}};
  lwtest::TraceCapture trace;
  for (auto c : cases) {
    std::vector<u8> b = good;
    // Both words are stored low byte first: 10000 is 0x2710 and becomes 10 27 00 00. No CRC is
    // redone, since the one in the chunk header covers only that header.
    for (int i = 0; i < 4; ++i) b[number + i] = static_cast<u8>(c.number >> (8 * i)), b[mode + i] = static_cast<u8>(c.mode >> (8 * i));
    CLocalSavePrivateData back;
    ASSERT_EQ(back.Initialize(), hr::Ok);
    // A pair that none of the cases contains, so the checks below can tell a refused read, which
    // leaves 7 and 1, from one that stored its words.
    back.SetMovie(7, 1);
    EXPECT_EQ(ReadState(back, b), c.reads ? hr::Ok : kHrSaveDataBroken) << c.number << "," << c.mode;
    EXPECT_EQ(back.GetMovieNumber(), c.reads ? c.number : 7u) << c.number << "," << c.mode;
    EXPECT_EQ(back.GetMovieMode(), c.reads ? c.mode : 1u) << c.number << "," << c.mode;
  }
}

TEST_F(GameState, SnapshotsWriteTheRestoreModeForARollBack) {
  auto* adv = static_cast<CAdvSaveData*>(State().Member(SaveStateSlot::Adventure)->Object());
  // Mode 0 must reach the file as 2 while the live object stays at 0, so the replacement may be
  // made only in what is written. Mode 3, tried further down, goes into the file unchanged.
  adv->restoreMode = 0;
  ASSERT_EQ(WriteSnapshotFile123(), hr::Ok);
  EXPECT_EQ(adv->restoreMode, 0) << "the live state keeps its mode";
  CLocalSavePrivateData snapshot;
  ASSERT_EQ(snapshot.Initialize(), hr::Ok);
  ASSERT_EQ(LoadLocalSavePrivateData(123, &snapshot, 0), hr::Ok);
  EXPECT_EQ(static_cast<CAdvSaveData*>(snapshot.Member(SaveStateSlot::Adventure)->Object())->restoreMode, 2);
  adv->restoreMode = 3;
  ASSERT_EQ(WriteSnapshotFile124(), hr::Ok);
  ASSERT_EQ(LoadLocalSavePrivateData(124, &snapshot, 0), hr::Ok);
  EXPECT_EQ(static_cast<CAdvSaveData*>(snapshot.Member(SaveStateSlot::Adventure)->Object())->restoreMode, 3);
}

TEST_F(GameState, StatusValuesClamp) {
  CGameCommonStatusSaveData st;
  // Set holds a value between 0 and 9: 12 is stored as 9, and -3 below as 0.
  st.Set(0, 12);
  EXPECT_EQ(st.Get(0), 9);
  st.Set(1, -3);
  EXPECT_EQ(st.Get(1), 0);
  st.Set(2, 4);
  st.Add(2, 20);  // the amount is held to 5 first
  EXPECT_EQ(st.Get(2), 5);
  // Value 0 still holds the 9 from the clamped Set, and taking 30 away stops at 0 instead of going
  // negative.
  st.Add(0, -30);
  EXPECT_EQ(st.Get(0), 0);
}

TEST_F(GameState, RegistrationNeedsAnInitialisedState) {
  // With the old registration gone, the null pointer further down shows that the refused set was
  // not taken either.
  UnregisterLocalSaveData();
  // A set whose Initialize leaves no members: nothing is registered.
  class Empty : public CLocalSaveData {
   public:
    // Reports success, so the refusal cannot be put down to a failed Initialize.
    HRESULT Initialize() override { return hr::Ok; }
  } empty;
  lwtest::TraceCapture trace;
  EXPECT_EQ(RegisterLocalSaveData(&empty), hr::InvalidArg);
  EXPECT_EQ(GetRegisteredLocalSaveData(), nullptr);
  EXPECT_EQ(RegisterLocalSaveData(&GetGameLocalSaveData()), hr::Ok);
  EXPECT_EQ(GetCurrentLocalScenarioVariables(), &State().Variables());
}

TEST_F(GameState, ResetToStartKeepsVariablesAndHistory) {
  CLocalSavePrivateData fresh;
  ASSERT_EQ(fresh.Initialize(), hr::Ok);
  Populate(State());
  ASSERT_EQ(GetGameLocalSaveData().ResetToStart(), hr::Ok);
  EXPECT_EQ(std::u16string(State().SceneParams().GetScriptName()), u"main2");
  EXPECT_EQ(State().SceneParams().GetScriptOffset(), 0u);
  EXPECT_TRUE(State().CallStack().empty());
  // Going back to the start must leave the objects as a new state has them, while variable 1 below
  // keeps the 42 that Populate gave it.
  EXPECT_EQ(State().Objects().StoredState(), fresh.Objects().StoredState());
  EXPECT_EQ(*State().Variables().At(1), 42);
}

TEST_F(GameState, SetsAndDataChunksRoundTrip) {
  Populate(State());
  CLocalSaveData other;
  ASSERT_EQ(other.Initialize(), hr::Ok);
  CRWFile f;
  ASSERT_EQ(OpenMemoryFile(&f), hr::Ok);
  ASSERT_EQ(GetGameLocalSaveData().Write(&f), hr::Ok);
  std::vector<u8> lsd;
  ReadWholeFileObject(&f, &lsd);
  EXPECT_EQ(std::string(lsd.begin(), lsd.begin() + 4), "LSD_");
  // The headers are nested and 14 bytes long each: the set starts at 14 inside the LSD_ chunk, and
  // its first state at 28.
  EXPECT_EQ(std::string(lsd.begin() + 14, lsd.begin() + 18), "LSPS");
  EXPECT_EQ(std::string(lsd.begin() + 28, lsd.begin() + 32), "LSPD");
  CRWFile in;
  ASSERT_EQ(OpenMemoryFile(&in, lsd), hr::Ok);
  ASSERT_EQ(other.Read(&in), hr::Ok);
  EXPECT_EQ(StateBytes(other.State()), StateBytes(State()));

  // A history of three sets keeps its cursor; trimming to the limit drops from the far end.
  CLocalSaveHistory history;
  for (int i = 0; i < 3; ++i) ASSERT_EQ(history.Append(GetGameLocalSaveData().GetSet()), hr::Ok);
  // Leaves the cursor at index 2. The history read back must therefore report 1 as the position
  // before it.
  ASSERT_EQ(history.Select(2, other.GetSet()), hr::Ok);
  CRWFile hf;
  ASSERT_EQ(OpenMemoryFile(&hf), hr::Ok);
  ASSERT_EQ(history.Write(&hf), hr::Ok);
  const i64 zero = 0;
  // Writing leaves the file position behind the last byte, so the file is rewound before it is
  // read.
  hf.SeekTo(&zero, plat::kSeekBegin);
  CLocalSaveHistory back;
  ASSERT_EQ(back.Read(&hf), hr::Ok);
  EXPECT_EQ(back.GetCount(), 3u);
  EXPECT_EQ(back.GetCursorBefore(), 1);
  lwtest::TraceCapture trace;
  // Three sets have the indexes 0 to 2, so 3 is the first one past the end.
  EXPECT_EQ(back.Select(3, other.GetSet()), kHrNoMoreItems);
}

}  // namespace
