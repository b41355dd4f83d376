// The save folder's one way in: links that lead out of the folder, FIFOs and
// files the player marked read-only, for every reader and writer of it.
#include <gtest/gtest.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "Common/SaveControl/GlobalSave.h"
#include "Common/SaveControl/LocalSaveFile.h"
#include "Common/SaveControl/LocalSaveUtility.h"
#include "Common/SaveControl/SystemInfGuard.h"
#include "SaveTestEnv.h"
#include "platform/base/Text.h"
#include "platform/posix/FileSystem.h"

namespace {

using savetest::SaveEnv;

class SaveFolderAccess : public SaveEnv {
 protected:
  void SetUp() override {
    SaveEnv::SetUp();
    Populate(State());
    WriteSnapshots();
  }
  static std::string Native(const std::u16string& path) { return plat::NativePath(path); }
  // Fresh files of every kind in the save folder (and no global backup).
  void WriteEverything() {
    WriteSnapshots();
    ASSERT_EQ(SaveLocalSlot(7, nullptr), hr::Ok);
    ASSERT_EQ(SaveGlobalData(), hr::Ok);
    plat::DeleteFile(GlobalSavePath() + u".bak");
    ASSERT_EQ(SaveSystemSettings(), hr::Ok);
  }
  // Moves the file at `path` out of the save folder and leaves a link to it
  // in its place: the file outside is a good one of its kind.
  std::u16string LinkOut(const std::u16string& path) {
    const std::u16string away = outside_ / plat::Utf8ToUtf16("moved" + std::to_string(moved_++));
    EXPECT_TRUE(plat::ReplaceFile(path, away));
    EXPECT_EQ(::symlink(Native(away).c_str(), Native(path).c_str()), 0);
    return away;
  }
  static void PlantFifo(const std::u16string& path) {
    plat::DeleteFile(path);
    ASSERT_EQ(::mkfifo(Native(path).c_str(), 0600), 0);
  }

  lwtest::SystemSettingsGuard settings_;
  lwfix::TempDir outside_;
  int moved_ = 0;
};

// Each reader of the save folder, with the file it reads.
struct Reader {
  const char* name;
  std::u16string (*file)();
  std::function<HRESULT()> read;
};

std::vector<Reader> Readers() {
  return {
      {"slot verify", [] { return LocalSavePath(7); }, [] { return VerifyLocalSaveIndex(7); }},
      {"slot load", [] { return LocalSavePath(7); }, [] { return LoadLocalData(7).Code(); }},
      {"slot open",
       [] { return LocalSavePath(7); },
       [] {
         CRWFile f;
         return OpenLocalSaveFile(&f, 7);
       }},
      {"work file packed by a save", [] { return LocalSavePath(124); }, [] { return SaveLocalSlot(8, nullptr); }},
      {"state file", [] { return LocalSavePath(122); }, [] { return GetGameObject()->LoadGameSave(122); }},
      {"global save", [] { return GlobalSavePath(); }, [] { return LoadGlobalData(); }},
      {"system file", [] { return GetSystemFilePath(); }, [] { return LoadSystemSettings(); }},
  };
}

TEST_F(SaveFolderAccess, ALinkLeadingOutOfTheFolderIsRefusedByEveryReader) {
  for (const Reader& r : Readers()) {
    SCOPED_TRACE(r.name);
    WriteEverything();
    ASSERT_EQ(r.read(), hr::Ok);  // the reader works on the real file
    plat::DeleteFile(LocalSavePath(8));
    LinkOut(r.file());
    EXPECT_EQ(r.read(), hr::AccessDenied);
    EXPECT_FALSE(plat::GetFileAttributes(LocalSavePath(8)).exists);  // a save that read no work file wrote nothing
    ASSERT_TRUE(plat::DeleteFile(r.file()));
  }
}

TEST_F(SaveFolderAccess, AFifoInPlaceOfAFileIsRefusedAtOnce) {
  for (const Reader& r : Readers()) {
    SCOPED_TRACE(r.name);
    WriteEverything();
    PlantFifo(r.file());
    EXPECT_EQ(r.read(), hr::AccessDenied);  // nobody writes to the FIFO: a blocking open would hang here
    ASSERT_TRUE(plat::DeleteFile(r.file()));
  }
}

TEST_F(SaveFolderAccess, ALinkThatStaysInsideTheFolderIsFollowed) {
  WriteEverything();
  ASSERT_TRUE(plat::ReplaceFile(LocalSavePath(7), LocalSavePath(9)));
  ASSERT_EQ(::symlink("lanternwake009.bin", Native(LocalSavePath(7)).c_str()), 0);
  EXPECT_EQ(VerifyLocalSaveIndex(7), hr::Ok);
  EXPECT_EQ(LoadLocalData(7), hr::Ok);
}

// The global save keeps the file it replaces as its backup: never a copy of a
// file outside the folder that a link at its name leads to.
TEST_F(SaveFolderAccess, TheGlobalBackupIsNeverCopiedFromOutside) {
  WriteEverything();
  const std::vector<u8> outside = lwfix::ReadWholeFile(LinkOut(GlobalSavePath()));
  ASSERT_FALSE(outside.empty());
  ASSERT_EQ(SaveGlobalData(), hr::Ok);
  EXPECT_FALSE(plat::GetFileAttributes(GlobalSavePath() + u".bak").exists);
  EXPECT_EQ(lwfix::ReadWholeFile(outside_ / u"moved0"), outside);  // the outside file is untouched
}

// What stands at a save file's place is told as it is, looked at without
// opening it: only a place where nothing stands is missing (a first start,
// an empty slot); a link to nothing is a file that cannot be read, whatever
// its name would lead to, and a link out of the folder leads outside.
TEST_F(SaveFolderAccess, WhatStandsAtAFilesPlaceIsToldAsItIs) {
  WriteEverything();
  const std::u16string place = LocalSavePath(9);
  const std::string at = Native(place);
  const struct Case {
    const char* name;
    std::function<void()> plant;
    DataFaultKind kind;
  } cases[] = {
      {"nothing", [] {}, DataFaultKind::Missing},
      {"a whole file", [&] { ASSERT_TRUE(plat::ReplaceFile(LocalSavePath(7), place)); }, DataFaultKind::Broken},
      {"an empty file", [&] { ASSERT_TRUE(lwfix::WriteFileBytes(at, nullptr, 0)); }, DataFaultKind::Empty},
      {"a folder", [&] { ASSERT_EQ(::mkdir(at.c_str(), 0755), 0); }, DataFaultKind::NotAFile},
      {"a pipe", [&] { PlantFifo(place); }, DataFaultKind::NotAFile},
      {"a link inside", [&] { ASSERT_EQ(::symlink("lanternwake000.bin", at.c_str()), 0); }, DataFaultKind::Broken},
      {"a link to nothing", [&] { ASSERT_EQ(::symlink("lanternwake099.bin", at.c_str()), 0); },
       DataFaultKind::Unreadable},
      {"a link out", [&] { ASSERT_EQ(::symlink(Native(LinkOut(LocalSavePath(7))).c_str(), at.c_str()), 0); },
       DataFaultKind::Outside},
      {"a link out to nothing", [&] { ASSERT_EQ(::symlink(Native(outside_ / u"none.bin").c_str(), at.c_str()), 0); },
       DataFaultKind::Unreadable},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteEverything();
    c.plant();
    EXPECT_EQ(ClassifySaveFolderFile(place), c.kind);
    std::filesystem::remove(at);
  }
  EXPECT_EQ(std::u16string(SaveFolderFaultText(DataFaultKind::Outside)), u"セーブフォルダの外を指しています。");
  EXPECT_EQ(std::u16string(SaveFolderFaultText(DataFaultKind::NotAFile)), DataFaultText(DataFaultKind::NotAFile));

  // A file the system does not let this process read. A privileged process
  // reads every file, so the look is taken by a child that is the user
  // nobody (a plain user's own file with no read permission is the same).
  ASSERT_TRUE(lwfix::WriteFileBytes(at, "x", 1));
  ASSERT_EQ(::chmod(at.c_str(), 0), 0);
  // The save folder is this test's own: anyone may pass through it, as
  // through a player's own.
  const std::string folder = Native(GetSaveFolder());
  ASSERT_EQ(::chmod(folder.c_str(), 0755), 0);
  constexpr int kUnreadable = 0, kOther = 1, kNoUser = 2, kNoWayIn = 3;
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (::geteuid() == 0 && (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0))
      ::_exit(kNoUser);
    // A temporary folder the user nobody may not pass through leaves nothing to look at.
    if (::access(folder.c_str(), X_OK) != 0) ::_exit(kNoWayIn);
    ::_exit(ClassifySaveFolderFile(place) == DataFaultKind::Unreadable ? kUnreadable : kOther);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
  if (WEXITSTATUS(status) == kNoWayIn) {
    std::filesystem::remove(at);
    GTEST_SKIP() << "the user nobody may not pass through " << folder << ": no read permission is not checked";
  }
  EXPECT_EQ(WEXITSTATUS(status), kUnreadable);
  std::filesystem::remove(at);
}

// Why a write of a save folder's file failed, in the player's words: what
// stands at its place when that is a folder, else the failure's reason.
TEST_F(SaveFolderAccess, AFailedWriteSaysWhatStoodInTheWay) {
  WriteEverything();
  const std::u16string file = LocalSavePath(7), folder = LocalSavePath(9);
  ASSERT_TRUE(plat::CreateDirectoryTree(folder + u"/kept"));
  const struct Case {
    HRESULT failure;
    const std::u16string* at;
    std::u16string said;
  } cases[] = {
      {kHrDiskFull, &file, u"保存先ディスクの容量が足りません。"},
      {hr::AccessDenied, &file, u"保存先ファイルのアクセス権がありません。"},
      {kHrSaveReadOnly, &file, u"保存先ファイルは読み取り専用です。"},
      {hr::AccessDenied, &folder, u"ファイルではありません（フォルダなどが置かれています）。"},
      {hr::Fail, &file, u"ファイルに書き込めませんでした。 (hr=0x80004005)"},
  };
  for (const Case& c : cases) EXPECT_EQ(SaveWriteCauseText(c.failure, *c.at), c.said) << std::hex << c.failure;
}

// A file the player marked read-only is refused as a read-only slot is, and
// stays as it was.
TEST_F(SaveFolderAccess, ReadOnlyFilesAreNotReplaced) {
  const struct Case {
    const char* name;
    std::u16string (*file)();
    std::function<HRESULT()> write;
  } cases[] = {
      {"slot", [] { return LocalSavePath(7); }, [] { return SaveLocalSlot(7, nullptr); }},
      {"global save", [] { return GlobalSavePath(); }, [] { return SaveGlobalData(); }},
      {"state file", [] { return LocalSavePath(122); },
       [] { return WriteLocalSavePrivateData(122, &GetGameLocalSaveData().State()).Code(); }},
      {"work file replaced by a load", [] { return LocalSavePath(123); }, [] { return LoadLocalData(7).Code(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteEverything();
    const std::string path = Native(c.file());
    ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
    const std::vector<u8> before = lwfix::ReadWholeFile(c.file());
    EXPECT_EQ(c.write(), kHrSaveReadOnly);
    EXPECT_EQ(lwfix::ReadWholeFile(c.file()), before);
    ASSERT_EQ(::chmod(path.c_str(), 0644), 0);
  }
}

}  // namespace
