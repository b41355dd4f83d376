// Saves that go wrong while the game runs or between two runs: a broken
// slot or quick save at load, a quick load with nothing to load, a full
// disk while saving and at shutdown, a broken global save with its backup.
// Each ends with its message and keeps what was on disk.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <filesystem>
#include <map>

#include "e2e/GameRun.h"
#include "e2e/SaveScripts.h"
#include "e2e/Scripts.h"
#include "lwfixture/lib/TempDir.h"
#include "lwfixture/lib/save/LocalSaveImage.h"
#include "platform/base/Text.h"
#include "platform/posix/FileSystem.h"

namespace e2e {
namespace {

std::vector<u8> Bytes(const std::u16string &path) {
  return lwfix::ReadWholeFile(path);
}

// Every file of the save folder with its bytes.
std::map<std::string, std::vector<u8>> SaveFolderFiles(const Install &install) {
  std::map<std::string, std::vector<u8>> files;
  for (const auto &e : std::filesystem::directory_iterator(
           plat::Utf16ToUtf8(install.SaveFolder())))
    files[e.path().filename().string()] =
        Bytes(plat::Utf8ToUtf16(e.path().string()));
  return files;
}

// The file size limit of the game's process (a full disk as the program
// sees it: a write past it fails as a full disk would), and lifted again.
void LimitFileSize(rlim_t bytes) {
  rlimit l{};
  getrlimit(RLIMIT_FSIZE, &l);
  l.rlim_cur = bytes;
  setrlimit(RLIMIT_FSIZE, &l);
}
void LiftFileSizeLimit() { LimitFileSize(RLIM_INFINITY); }

std::vector<Step> NewGameToAPage() {
  return {
      WaitLogo(),
      WaitFrames(1, [] { PressKey(plat::vk::kReturn); }),
      {"the title's menu", &AtTitleMenu, [] { ClickTitleButton(0); }},
      DismissUntil("a page of the scene", &AtPageEnd),
  };
}

template <class... Parts> std::vector<Step> Join(Parts... parts) {
  std::vector<Step> all;
  for (auto *part : {&parts...})
    for (Step &s : *part)
      all.push_back(std::move(s));
  return all;
}

// A first run that leaves slot 1, a quick save and both start-up files.
void SaveSlotAndQuick(Install &install) {
  const Outcome o = install.Play(Join(
      NewGameToAPage(), SaveToSlot1(), QuickSaveFromThePage(),
      std::vector<Step>{{"a page", &AtPageEnd, &SendTerminate}}), kFrames);
  ASSERT_EQ(o.failure, "") << o.output << o.TraceTail();
  ASSERT_EQ(o.exitCode, 0) << o.output;
  ASSERT_TRUE(plat::FileExists(SaveFile(install, 1)));
}

// A slot whose contents were damaged after it was written is refused when
// it is loaded from the title: the load box names it, the title stays, and
// neither the slot nor the work files are touched.
void ABrokenSlotIsRefusedAtTheTitle(std::vector<u8> (*damage)(std::vector<u8>)) {
  Install install;
  SaveSlotAndQuick(install);
  ASSERT_TRUE(install.PutSave(u"lanternwake001.bin", damage(Bytes(SaveFile(install, 1)))));
  const auto before = SaveFolderFiles(install);
  const Outcome o = install.Play({
      WaitLogo(),
      WaitFrames(1, [] { PressKey(plat::vk::kReturn); }),
      {"the title's menu", &AtTitleMenu, [] { ClickTitleButton(1); }},
      {"the load window", [] { return IdleSaveWindow() != nullptr; },
       [] { ClickSaveWindowItem(savewin::kFirstSlotItem); }},
      DismissUntil("the load box",
                   [] {
                     return Traced(u"セーブファイルの読み込みに失敗しました。\n"
                                   u"ファイルが壊れている可能性があります。\n"
                                   u"file=1\n");
                   }),
      {"the load window again", [] { return IdleSaveWindow() != nullptr; },
       [] { PressKey(plat::vk::kEscape); }},
      {"the title's menu again", &AtTitleMenu, [] { ClickTitleButton(4); }},
      DismissUntil("the end", [] { return false; }),
  }, kFrames);
  EXPECT_EQ(o.failure, "the program ended waiting for: the end")
      << o.output << o.TraceTail();
  EXPECT_EQ(o.exitCode, 0) << o.output;
  EXPECT_FALSE(o.Traced(u"LoadLocalFile"));
  auto after = SaveFolderFiles(install);
  // The quit writes the system file and the global save (and its backup).
  for (const char *written :
       {"lanternwakeSys.bin", "lanternwake000.bin", "lanternwake000.bin.bak"})
    after[written] = before.at(written);
  EXPECT_TRUE(after == before);
}

TEST(SaveFaults, ABrokenSlotIsRefusedAtTheTitleAndTheTitleStays) {
  ABrokenSlotIsRefusedAtTheTitle([](std::vector<u8> slot) {
    slot[slot.size() - 40] ^= 0x55; // inside the last blob, before the digest
    return slot;
  });
}

// Damage that passes the digest (sealed again after it): the game state
// is refused by the check made in the load window, before the title is
// left, and the game does not end.
TEST(SaveFaults, ASlotWhoseStateIsRefusedIsRefusedAtTheTitleAndTheTitleStays) {
  ABrokenSlotIsRefusedAtTheTitle([](std::vector<u8> slot) {
    lwfix::LocalSaveImage image = lwfix::LocalSaveImage::Parse(slot);
    image.Image().FlipByte(image.BlobOffset(0), 0x10); // the state's chunk tag
    image.RedoDigest();
    return image.Bytes();
  });
}

// A quick load that finds nothing to load is refused, and the game stays on
// its page with its work files untouched: no load began and no new game
// started in its place, so the work files were written by the first new
// game only. Each row is the run's way there after a page of a new game.
struct RefusedQuickLoad {
  const char *name;
  bool savesFirst; // a first run leaves slot 1 and a quick save
  std::vector<Step> (*steps)(Install &install);
};

// A quick save damaged while the game runs (the ring took it as valid at
// start-up): the load box.
std::vector<Step> BreakTheQuickSaveAndLoadIt(Install &install) {
  return {
      {"the row's quick-load button",
       [] { return AtPageEnd() && TrayReady(traybit::QuickLoad); },
       [&install] {
         const std::u16string quick = SaveFile(install, kQuickRing);
         std::vector<u8> bytes = Bytes(quick);
         bytes[bytes.size() - 40] ^= 0x55;
         install.PutSave(u"lanternwake111.bin", bytes);
         ClickTrayButton(SystemTrayButtonBit(traybit::QuickLoad));
       }},
      DismissUntil("the load box",
                   [] {
                     return Traced(u"セーブファイルの読み込みに失敗しました。"
                                   u"\nファイルが壊れている可能性があります"
                                   u"。\nfile=111\n");
                   }),
      WaitFrames(30),
  };
}

// Nothing in the quick-save ring at all.
std::vector<Step> LoadFromAnEmptyRing(Install &) {
  return {
      {"the row", [] { return FindWorkOf<CTWork_SystemTray>() != nullptr; },
       [] { ClickTrayButton(SystemTrayButtonBit(traybit::QuickLoad)); }},
      WaitFrames(60),
  };
}

class QuickLoads : public ::testing::TestWithParam<RefusedQuickLoad> {};

TEST_P(QuickLoads, AreRefusedAndTheGameStaysOnItsPage) {
  const RefusedQuickLoad &row = GetParam();
  Install install;
  if (row.savesFirst) {
    ASSERT_NO_FATAL_FAILURE(SaveSlotAndQuick(install));
    ASSERT_TRUE(plat::FileExists(SaveFile(install, kQuickRing)));
  }
  const Outcome o = install.Play(Join(
      NewGameToAPage(), row.steps(install),
      std::vector<Step>{{"the same page", &AtPageEnd, &SendTerminate}}), kFrames);
  EXPECT_EQ(o.failure, "") << o.output << o.TraceTail();
  EXPECT_EQ(o.exitCode, 0) << o.output;
  EXPECT_EQ(std::count(o.writes.begin(), o.writes.end(),
                       "renamed lanternwake122.bin"),
            1);
}

INSTANTIATE_TEST_SUITE_P(
    SaveFaults, QuickLoads,
    ::testing::Values(
        RefusedQuickLoad{"ABrokenQuickSave", true, &BreakTheQuickSaveAndLoadIt},
        RefusedQuickLoad{"AnEmptyRing", false, &LoadFromAnEmptyRing}),
    [](const ::testing::TestParamInfo<RefusedQuickLoad> &info) {
      return std::string(info.param.name);
    });

// A full disk while saving: the slot save shows the disk-full text and
// keeps the old slot file; the quick save shows its box and no completion
// notice and keeps the ring's files; nothing is left half written.
TEST(SaveFaults, AFullDiskKeepsTheOldSavesAndSaysSo) {
  Install install;
  SaveSlotAndQuick(install);
  const std::vector<u8> slot = Bytes(SaveFile(install, 1));
  const std::vector<u8> quick = Bytes(SaveFile(install, kQuickRing));
  const Outcome o = install.Play(Join(
      NewGameToAPage(),
      std::vector<Step>{
          {"the row's save button",
           [] { return AtPageEnd() && TrayReady(traybit::Save); },
           [] { ClickTrayButton(SystemTrayButtonBit(traybit::Save)); }},
          {"the save window", [] { return IdleSaveWindow() != nullptr; },
           [] {
             LimitFileSize(1024);
             ClickSaveWindowItem(savewin::kFirstSlotItem);
           }},
          DismissUntil("the disk-full box",
                       [] {
                         return Traced(u"セーブファイルの書き込みに失敗しました。"
                                       u"\n保存先ディスクの容量が足りません。\n"
                                       u"file=1\n");
                       }),
          {"the save window after the failure",
           [] { return IdleSaveWindow() != nullptr; },
           [] { ClickSaveWindowItem(savewin::kCloseItem); }},
          {"the row's quick-save button",
           [] {
             return FindWorkOf<CTWork_SaveDataWindow>() == nullptr &&
                    AtPageEnd() && TrayReady(traybit::QuickSave);
           },
           [] { ClickTrayButton(SystemTrayButtonBit(traybit::QuickSave)); }},
          DismissUntil("the quick save's box and the page",
                       [] {
                         if (Notice())
                           FailRun("a notice came after the failed quick save");
                         return Traced(u"box : クイックセーブできませんでした。"
                                       u"[0x80070070]") &&
                                AtPageEnd();
                       }),
          {"no notice for 30 frames",
           [] {
             if (Notice())
               FailRun("a notice came after the failed quick save");
             static u32 quiet = 0;
             return ++quiet >= 30;
           },
           [] {
             LiftFileSizeLimit();
             SendTerminate();
           }},
      }), kFrames);
  EXPECT_EQ(o.failure, "") << o.output << o.TraceTail();
  EXPECT_EQ(o.exitCode, 0) << o.output;
  EXPECT_EQ(Bytes(SaveFile(install, 1)), slot);
  EXPECT_EQ(Bytes(SaveFile(install, kQuickRing)), quick);
  for (u32 index = kQuickRing + 1; index < kQuickRing + 10; ++index)
    EXPECT_FALSE(plat::FileExists(SaveFile(install, index))) << index;
  for (const auto &[name, bytes] : SaveFolderFiles(install))
    EXPECT_FALSE(name.ends_with(".tmp")) << name;
}

// The shutdown's writes failing on a full disk: each of the two retry
// questions is asked once, naming its file and the full disk, the
// unattended answer is No, the program ends with exit code 1 (what the
// player had was not written), and both old files are kept as they were.
TEST(SaveFaults, FailedShutdownWritesAskOnceAndKeepTheOldFiles) {
  Install install;
  Outcome o = install.Play(ToTheTitleAndQuit(), kFrames);
  ASSERT_EQ(o.failure, "") << o.output;
  const auto before = SaveFolderFiles(install);
  std::vector<Step> script = ToTheTitleAndQuit();
  script[2].act = [] {
    LimitFileSize(16);
    ClickTitleButton(4);
  };
  o = install.Play(script, kFrames);
  EXPECT_EQ(o.failure, "") << o.output << o.TraceTail();
  EXPECT_EQ(o.exitCode, 1) << o.output;
  // Each asked once, answered No (7) unattended.
  const std::u16string named[] = {
      u"box : システム設定ファイルに書き込めませんでした。\n\n" + install.SaveFolder() + u"/lanternwakeSys.bin",
      u"box : グローバルセーブファイルに書き込めませんでした。\n\n" + SaveFile(install, 0)};
  for (const std::u16string &question : named) {
    EXPECT_EQ(o.Count(question + u"\n保存先ディスクの容量が足りません。"), 1u) << o.TraceTail();
    const auto line = std::find_if(o.trace.begin(), o.trace.end(), [&](const auto &l) {
      return l.starts_with(question);
    });
    EXPECT_TRUE(line != o.trace.end() && line->ends_with(u" -> 7"));
  }
  EXPECT_TRUE(o.Traced(u"GameMain leave"));
  EXPECT_TRUE(SaveFolderFiles(install) == before);
}

// A global save broken between two runs is not taken over by its backup
// without a word: the start asks first whether to load the copy its last
// write kept, and the unattended answer No ends the game quietly with both
// files as they were.
TEST(SaveFaults, ABrokenGlobalSaveAsksBeforeItsBackupIsTaken) {
  Install install;
  Outcome o = install.Play(ToTheTitleAndQuit(), kFrames);
  ASSERT_EQ(o.failure, "") << o.output;
  const std::u16string global = SaveFile(install, 0);
  ASSERT_TRUE(plat::FileExists(global + u".bak"));
  std::vector<u8> bytes = Bytes(global);
  bytes[20] ^= 0x55; // inside the version block
  ASSERT_TRUE(install.PutSave(u"lanternwake000.bin", bytes));
  const auto before = SaveFolderFiles(install);
  install.RecordBoxesFromStart(true);
  o = install.Play(ToTheTitleAndQuit(), kFrames);
  EXPECT_EQ(o.exitCode, 0) << o.output;
  const std::u16string_view question =
      u"box : グローバルセーブが壊れています。\nひとつ前に保存されたコピーを読み込みますか？";
  EXPECT_EQ(o.Count(question), 1u) << o.TraceTail();
  const auto line = std::find_if(o.trace.begin(), o.trace.end(),
                                 [&](const auto &l) { return l.starts_with(question); });
  EXPECT_TRUE(line != o.trace.end() && line->ends_with(u" -> 7"));
  EXPECT_FALSE(o.Traced(u"global save restored from its backup"));
  EXPECT_FALSE(o.Traced(u"window was created"));
  EXPECT_TRUE(SaveFolderFiles(install) == before);
}

} // namespace
} // namespace e2e
