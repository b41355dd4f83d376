/*
 * Checks the global save, which holds what outlasts a single game, and the helpers around the
 * numbered save slots. The tests change live data through its accessors, save it, and compare the
 * file with an image built by the fixture, or damage such an image and load it. A failed load must
 * return the right error and leave the live data alone. The rest covers the backup file, the
 * limits of the accessors, slot paths, play time, error boxes, retries and the deletion of a slot.
 */
#include <gtest/gtest.h>

#include "Common/SaveControl/GlobalSave.h"
#include "Common/SaveControl/SystemInf.h"
#include "Common/SaveControl/SystemInfGuard.h"
#include "Lib/app/CRC.h"

#include <functional>
#include "Common/TraceCapture.h"
#include "Lib/user/BitSwitch.h"
#include "SaveTestEnv.h"
#include "lwfixture/lib/save/LocalSaveImage.h"
#include "platform/posix/AtomicFile.h"
#include "platform/posix/FileSystem.h"

namespace {

using savetest::SaveEnv;

class GlobalSave : public SaveEnv {
 protected:
  std::vector<u8> Bytes() const { return lwfix::ReadWholeFile(GlobalSavePath()); }
  // A failed ASSERT ends only this helper; the calling test goes on.
  void Put(const std::vector<u8>& b) { ASSERT_TRUE(plat::WriteFileAtomically(GlobalSavePath(), b.data(), b.size())); }
  // The "SVAR" block of a file the engine wrote (it sits between the read-text flags and "OTHR").
  static std::vector<u8> VariablesOf(const std::vector<u8>& file) {
    // The sum is 315, the length of everything in front of the block. It is fixed, so it holds
    // only while those parts have these sizes; both callers use it before any read-text flag is
    // set.
    constexpr size_t kStart = 15 + 14 + 2 * 98 + 5 * 14 + 2 * 10;
    // Drops the 248 bytes that follow the block at the end of the file.
    return std::vector<u8>(file.begin() + kStart, file.end() - 50 - 198);
  }
};

TEST_F(GlobalSave, ResetValuesAndTheFileByteForByte) {
  const GlobalSaveRecord& r = GetGlobalSaveRecord();
  EXPECT_EQ(r.voiceCharacters, 0x3Cu);
  char16_t name[4];
  ASSERT_TRUE(GetGlobalName1(name));
  EXPECT_EQ(std::u16string(name), u"--");
  EXPECT_EQ(r.titleFlags | r.extraFlags | r.replayUnlocked | r.cgSeen[0], 0u);
  ASSERT_EQ(SaveGlobalData(), hr::Ok);
  const std::vector<u8> engine = Bytes();
  lwfix::GlobalSaveParams p;
  p.flags1 = p.flags2 = lwfix::EmptyReadFlags();
  // The variables are copied from the engine's own file, so the comparison proves the layout
  // around this block but not its contents.
  p.variables = VariablesOf(engine);
  EXPECT_EQ(lwfix::GlobalSaveImage(p).Bytes(), engine);

  // Everything set, written and read back into a reset record.
  UnlockAllGlobalData();
  // 703 is the highest CG number and 31 the highest replay, so the last bit of each field makes
  // the trip too.
  SetCgViewed(703);
  SetReplayViewed(31);
  SetMusicHeard(0);
  ASSERT_TRUE(SetGlobalName2(u"ユウ"));
  SetGlobalReservedPair(7, 8);
  GetGameGlobalSaveData().words[13] = 0xABCD;
  ASSERT_EQ(GetReadTextFlags().Set(u"main", 12), hr::Ok);
  ASSERT_EQ(SaveGlobalData(), hr::Ok);
  const std::vector<u8> full = Bytes();
  ResetGlobalData();
  // Emptied as well, so the flag found after the load can only have come from the file.
  GetReadTextFlags().Clear();
  ASSERT_EQ(LoadGlobalData(), hr::Ok);
  EXPECT_TRUE(IsCgSeen(703));
  EXPECT_TRUE(IsCgViewed(703));
  EXPECT_TRUE(GetReadTextFlags().IsSet(u"main", 12));
  EXPECT_EQ(*FindGlobalScenarioVariable(u"flgCleared"), 1);
  EXPECT_EQ(GetGameGlobalSaveData().words[13], 0xABCDu);
  ASSERT_EQ(SaveGlobalData(), hr::Ok);
  // Writing the loaded data again must give the same file, which also covers the fields not asked
  // for one by one.
  EXPECT_EQ(Bytes(), full);
}

TEST_F(GlobalSave, BrokenFilesAreRefusedAndChangeNothing) {
  SetCgSeen(5);
  ASSERT_EQ(SaveGlobalData(), hr::Ok);
  const std::vector<u8> engine = Bytes();
  lwfix::GlobalSaveParams p;
  p.flags1 = p.flags2 = lwfix::EmptyReadFlags();
  p.variables = VariablesOf(engine);
  // The same bit that SetCgSeen(5) sets in the live record.
  p.cgSeen[0] = 1u << 5;
  // A case changes either the parameters, before the image is built with matching CRCs, or the
  // finished image. Where an edit redoes the CRC, the wrong size or tag itself has to be noticed;
  // where it does not, the CRC check must catch it.
  struct Case {
    const char* name;
    std::function<void(lwfix::GlobalSaveParams&)> params;
    std::function<void(lwfix::FixtureImage&)> edit;
    HRESULT expected;
  };
  // The second version word may hold another value, but the first may not. Damage to the game
  // block gives SaveBroken, a file that ends early HandleEof, and the other cases kHrBrokenData.
  const Case cases[] = {
      {"second version word", [](auto& q) { q.secondWord = 0x12345; }, nullptr, hr::Ok},
      {"version 0x10001", [](auto& q) { q.version = 0x10001; }, nullptr, kHrBrokenData},
      {"magic", nullptr, [](auto& f) { f.SetU8(0, 'm'); }, kHrBrokenData},
      {"CG size 87", nullptr, [](auto& f) { f.SetU32(f.Block("CG1")->offset + 4, 87), f.RecomputeCrc("CG1"); }, kHrBrokenData},
      {"SONG tag", nullptr, [](auto& f) { f.SetU8(f.Block("SONG2")->offset, 'X'), f.RecomputeCrc("SONG2"); }, kHrBrokenData},
      {"RMSN data", nullptr, [](auto& f) { f.FlipByte(f.Block("RMSN3")->offset + 8); }, kHrBrokenData},
      {"OTHR CRC", nullptr, [](auto& f) { f.FlipByte(f.Block("OTHR")->offset + 20); }, kHrBrokenData},
      {"game block CRC", nullptr, [](auto& f) { f.FlipByte(f.Block("PSGD")->offset + 9); }, hr::SaveBroken},
      {"game block tag", nullptr, [](auto& f) { f.SetU8(f.Block("PSGD")->offset, 'p'), f.RecomputeCrc("PSGD"); }, hr::SaveBroken},
      {"cut", nullptr, [](auto& f) { f.Cut(f.Size() - 1); }, hr::HandleEof},
  };
  lwtest::TraceCapture trace;
  for (const Case& c : cases) {
    lwfix::GlobalSaveParams q = p;
    if (c.params) c.params(q);
    lwfix::FixtureImage f = lwfix::GlobalSaveImage(q);
    if (c.edit) c.edit(f);
    Put(f.Bytes());
    ResetGlobalData();
    SetMusicHeard(9);  // a live value that a failed load must keep
    EXPECT_EQ(LoadGlobalData(), c.expected) << c.name;
    // CG 5 is only in the file and music 9 only in the live record. A good load brings the first
    // and removes the second; a failed one does neither.
    EXPECT_EQ(IsCgSeen(5), c.expected == hr::Ok) << c.name;
    EXPECT_EQ(IsMusicHeard(9), c.expected != hr::Ok) << c.name;
  }
  // Every single-byte flip and every cut: an error, never a crash.
  auto read = [](const std::vector<u8>& bytes) {
    // The read goes into local objects, so the many attempts below leave the live data alone. The
    // variables are created with the live count and names before the file is read into them.
    GlobalSaveRecord record;
    CBitSwitchDynamic flags1, flags2;
    CScenarioVariable vars;
    vars.Create(GetGlobalScenarioVariables()->GetCount(), GetGlobalScenarioVariables()->GetNameList());
    CGlobalSaveData game;
    CRWFile f;
    OpenMemoryFile(&f, bytes);
    return ReadGlobalSaveFile(&f, &record, &flags1, &flags2, &vars, &game);
  };
  // The undamaged bytes have to read first, or the failures below would prove nothing.
  ASSERT_EQ(read(engine), hr::Ok);
  // No CRC is redone here, so even a byte whose value is not otherwise checked has to make the
  // read fail.
  for (size_t i = 0; i < engine.size(); ++i) {
    std::vector<u8> bad = engine;
    bad[i] ^= 0x08;
    ASSERT_TRUE(Failed(read(bad))) << i;
  }
  // Runs from an empty file up to one that lacks only its last byte.
  for (size_t n = 0; n < engine.size(); ++n)
    ASSERT_TRUE(Failed(read(std::vector<u8>(engine.begin(), engine.begin() + n)))) << n;
}

// A broken file is refused by the load and kept; the last good one, its
// backup, is read only when asked for, and a write over the broken file
// keeps that backup.
TEST_F(GlobalSave, ABrokenFileIsRefusedAndItsBackupReadOnlyWhenAskedFor) {
  SetCgSeen(1);
  ASSERT_EQ(SaveGlobalData(), hr::Ok);
  SetCgSeen(2);
  ASSERT_EQ(SaveGlobalData(), hr::Ok);  // the first file became the backup
  const std::vector<u8> earlier = lwfix::ReadWholeFile(GlobalBackupPath());
  std::vector<u8> cut = Bytes();
  // Half the file is gone, so the read runs into its end and returns HandleEof.
  cut.resize(cut.size() / 2);
  Put(cut);
  ResetGlobalData();
  EXPECT_EQ(LoadGlobalData(), hr::HandleEof);
  EXPECT_FALSE(IsCgSeen(1));
  // The refused load must not remove or repair the file.
  EXPECT_EQ(Bytes(), cut);
  ASSERT_EQ(LoadGlobalBackup(), hr::Ok);
  EXPECT_TRUE(IsCgSeen(1));
  EXPECT_FALSE(IsCgSeen(2));
  // The live record now equals the first save, with CG 1 and without CG 2, so the new file matches
  // the old backup byte for byte. The cut file it replaces must not become the backup.
  ASSERT_EQ(SaveGlobalData(), hr::Ok);
  EXPECT_EQ(Bytes(), earlier);
  EXPECT_EQ(lwfix::ReadWholeFile(GlobalBackupPath()), earlier);
  // A broken backup is refused as the file is, and beside a whole file the
  // next write replaces it with that file.
  ASSERT_TRUE(plat::WriteFileAtomically(GlobalBackupPath(), cut.data(), cut.size()));
  EXPECT_EQ(LoadGlobalBackup(), hr::HandleEof);
  EXPECT_TRUE(IsCgSeen(1));
  // This time the file being replaced is whole and equal to the first save, so it takes the place
  // of the broken backup.
  SetCgSeen(3);
  ASSERT_EQ(SaveGlobalData(), hr::Ok);
  EXPECT_EQ(lwfix::ReadWholeFile(GlobalBackupPath()), earlier);
}

TEST_F(GlobalSave, AccessorsKeepTheirRanges) {
  lwtest::TraceCapture trace;
  // Valid numbers run from 0 to 703. Setting 704 traces an error, and asking for it gives false.
  SetCgSeen(704);
  EXPECT_FALSE(IsCgSeen(704));
  EXPECT_GT(trace.Count(kTraceError, u"error"), 0u);
  SetCgSeen(703);
  EXPECT_TRUE(IsCgSeen(703));
  UnlockReplay(32);
  EXPECT_EQ(GetGlobalSaveRecord().replayUnlocked, 0u);
  SetGlobalExtraFlag(1);
  EXPECT_EQ(GetGlobalExtraFlags(), 0u);
  SetGlobalExtraFlag(0);
  EXPECT_TRUE(IsGlobalExtraFlagSet(0));
  // 4 is bit 2 alone, and 34 modulo 32 is 2, so asking for flag 34 below finds it set.
  SetGlobalTitleFlags(4);
  EXPECT_TRUE(IsGlobalTitleFlagSet(34));  // taken modulo 32
  OrGlobalTitleFlags(1);
  EXPECT_EQ(GetGlobalTitleFlags(), 5u);
  SetGlobalOtherFlag(6);
  EXPECT_FALSE(IsGlobalOtherFlagSet(6));
  // Names longer than the field are refused, not cut.
  EXPECT_FALSE(SetGlobalName1(u"アイウエオ"));
  char16_t name[4];
  GetGlobalName1(name);
  EXPECT_EQ(std::u16string(name), u"--");
  // Three characters are the longest name that fits, as the four-element buffer also holds the
  // terminator.
  EXPECT_TRUE(SetGlobalName1(u"アイウ"));
  GetGlobalName1(name);
  EXPECT_EQ(std::u16string(name), u"アイウ");
  EXPECT_FALSE(SetGlobalName1(nullptr));
  EXPECT_FALSE(SetGlobalScenarioVariable(u"noSuchFlag", 1));
  EXPECT_TRUE(trace.Has(u"シナリオ変数 noSuchFlag は存在していません。"));
  ClearAllReplays();
  ClearAllMusic();
  ClearAllCg();
  EXPECT_FALSE(IsCgSeen(703));
}

// ---- the save utility ----

TEST_F(GlobalSave, UtilityPathsTimesAndMessages) {
  // The slot number is padded with zeros to three digits.
  EXPECT_EQ(LocalSavePath(7), dir_.Path() + u"lanternwake007.bin");
  EXPECT_EQ(LocalSavePath(125), dir_.Path() + u"lanternwake125.bin");
  char16_t buffer[kLocalSavePathChars];
  ASSERT_TRUE(BuildLocalSavePath(buffer, 12));
  EXPECT_EQ(std::u16string(buffer), dir_.Path() + u"lanternwake012.bin");
  // Nothing has been saved in slot 40. A missing file does not count as present, and its
  // attributes are the invalid value.
  EXPECT_FALSE(IsLocalSaveNotFolder(40));
  EXPECT_EQ(GetLocalSaveAttributes(40), kInvalidFileAttributes);

  // The limit less 4999 plus 5000 would be one millisecond too many, so the sum has to stop at the
  // limit and stay there.
  GetLocalSaveHeader().playTime = kPlayTimeLimitMs - 4999;
  AddPlayTime(5000);
  EXPECT_EQ(GetLocalSaveHeader().playTime, kPlayTimeLimitMs);
  AddPlayTime(1);
  EXPECT_EQ(GetLocalSaveHeader().playTime, kPlayTimeLimitMs);
  SetDifficulty(9);
  EXPECT_EQ(GetDifficulty(), 3u);

  savetest::Boxes().clear();
  // The code means a full disk and adds a line that says so. The slot is shown counted from one,
  // so 4 appears as file=5; -1 in the next calls leaves that line out. The second code stands for
  // a read-only file, and a general failure gets only the first sentence.
  ShowSaveWriteError(nullptr, static_cast<HRESULT>(0x80070070u), 4);
  ShowSaveWriteError(nullptr, static_cast<HRESULT>(0x80071779u), -1);
  ShowSaveWriteError(nullptr, hr::Fail, -1);
  ASSERT_EQ(savetest::Boxes().size(), 3u);
  EXPECT_EQ(savetest::Boxes()[0].text, u"セーブファイルの書き込みに失敗しました。\n保存先ディスクの容量が足りません。\nfile=5\n");
  EXPECT_EQ(savetest::Boxes()[1].text, u"セーブファイルの書き込みに失敗しました。\n保存先ファイルは読み取り専用です。\n");
  EXPECT_EQ(savetest::Boxes()[2].text, u"セーブファイルの書き込みに失敗しました。\n");

  // The title of the game in progress comes from the main position record.
  State().SceneParams().SetSaveTitle(u"灯台へ", 36);
  // The title has to be fetched into the header by this call; setting it in the scene parameters
  // is not enough.
  ASSERT_EQ(UpdateSaveHeaderTitle(), hr::Ok);
  EXPECT_EQ(std::u16string(GetLocalSaveHeader().title), u"灯台へ");
}

TEST_F(GlobalSave, RetriedSavesEndWhenNobodyAnswersYes) {
  // No work files: every attempt fails; the unattended answer is No.
  savetest::Boxes().clear();
  lwtest::TraceCapture trace;
  EXPECT_EQ(SaveLocalData(3), hr::FileNotFound);
  ASSERT_EQ(savetest::Boxes().size(), 1u);
  // Here the slot is given as passed, ix=3, and not counted from one as in the write error box.
  EXPECT_NE(savetest::Boxes()[0].text.find(u"hr=0x80070002, ix=3"), std::u16string::npos);
  // A player who always says Yes is asked at most the limit of times.
  SetMessageBoxHandler([](void*, const MessageBoxRequest& r) {
    // This handler replaces the one that filled the list, so it has to record each box itself. The
    // caption may be null and is then stored as an empty string.
    savetest::Boxes().push_back({r.type, r.text, r.caption ? r.caption : u""});
    return plat::ui::box::IdYes;
  });
  savetest::Boxes().clear();
  EXPECT_EQ(SaveLocalData(3), hr::FileNotFound);
  // Counts the boxes, not the attempts: without the limit, a player who always says Yes would
  // never get out of the loop.
  EXPECT_EQ(savetest::Boxes().size(), kSaveRetryLimit);
}

TEST_F(GlobalSave, DeletingASlotForgetsTheRememberedCursor) {
  // The work files have to exist first; without them SaveLocalSlot would fail as the saves in the
  // test above do.
  WriteSnapshots();
  ASSERT_EQ(SaveLocalSlot(12, nullptr), hr::Ok);
  lwtest::SystemInfGuard settings;
  g_SystemInf.SetSaveWindowCursorSlot(12);
  EXPECT_TRUE(DeleteLocalSave(12));
  // The remembered cursor pointed at the deleted slot and goes back to -1. The second delete below
  // finds no file and returns false.
  EXPECT_EQ(g_SystemInf.GetSaveWindowCursorSlot(), -1);
  EXPECT_FALSE(DeleteLocalSave(12));
  lwtest::TraceCapture trace;
  EXPECT_FALSE(DeleteLocalSave(0));
}

}  // namespace
