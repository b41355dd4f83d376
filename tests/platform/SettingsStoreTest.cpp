#include "platform/posix/SettingsStore.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "lwfixture/lib/TempDir.h"
#include "platform/base/LastError.h"
#include "platform/base/Text.h"
#include "platform/posix/FileSystem.h"

namespace {

class SettingsStoreSave : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = dir_ / u"cfg/install.ini";
    store_.SetDword(u"Key", u"Mode", 0x1F);
  }
  std::string Native(const std::u16string& p) const { return plat::NativePath(p); }
  lwfix::TempDir dir_;
  std::u16string path_;
  plat::SettingsStore store_;
};

TEST_F(SettingsStoreSave, ReplacesTheFileInOneStepAndReadsBack) {
  ASSERT_TRUE(store_.Save(path_));  // the folder is made as well
  store_.SetDword(u"Key", u"Mode", 0x20);
  ASSERT_TRUE(store_.Save(path_));
  plat::SettingsStore back;
  ASSERT_TRUE(back.Load(path_));
  ASSERT_NE(back.Get(u"key", u"mode"), nullptr);
  EXPECT_EQ(back.Get(u"key", u"mode")->bytes[0], 0x20);
  EXPECT_FALSE(plat::GetFileAttributes(path_ + u".tmp").exists);
}

// A link planted at the temporary name is removed, never written through.
TEST_F(SettingsStoreSave, ALinkAtTheTemporaryNameIsNeverWrittenThrough) {
  ASSERT_TRUE(store_.Save(path_));
  ASSERT_TRUE(dir_.WriteFile(u"victim.txt", "keep"));
  ASSERT_EQ(::symlink(Native(dir_ / u"victim.txt").c_str(), Native(path_ + u".tmp").c_str()), 0);
  const std::string dangling = Native(dir_ / u"created.txt");
  ASSERT_TRUE(store_.Save(path_));
  EXPECT_EQ(lwfix::ReadWholeFile(dir_ / u"victim.txt"), lwfix::Bytes("keep"));
  ASSERT_EQ(::symlink(dangling.c_str(), Native(path_ + u".tmp").c_str()), 0);
  ASSERT_TRUE(store_.Save(path_));
  EXPECT_NE(::access(dangling.c_str(), F_OK), 0);
}

// Failures answer their own code and leave neither a temporary file nor a
// changed file behind.
TEST_F(SettingsStoreSave, FailuresKeepTheOldFileAndTellWhy) {
  ASSERT_TRUE(store_.Save(path_));
  const std::vector<u8> before = lwfix::ReadWholeFile(path_);
  store_.SetDword(u"Key", u"Mode", 0x99);

  // Marked read-only by the user: kept, as a read-only save slot is.
  ASSERT_EQ(::chmod(Native(path_).c_str(), 0444), 0);
  EXPECT_FALSE(store_.Save(path_));
  EXPECT_EQ(plat::GetLastError(), win32err::AccessDenied);
  EXPECT_EQ(lwfix::ReadWholeFile(path_), before);
  ASSERT_EQ(::chmod(Native(path_).c_str(), 0644), 0);

  // A folder where the file should be: the rename fails after the write.
  const std::u16string folderAt = dir_ / u"cfg/folder.ini";
  ASSERT_TRUE(plat::CreateDirectoryTree(folderAt + u"/inside"));
  EXPECT_FALSE(store_.Save(folderAt));
  EXPECT_NE(plat::GetLastError(), 0u);
  EXPECT_FALSE(plat::GetFileAttributes(folderAt + u".tmp").exists);  // the temporary file is gone

  // Beneath a file no folder can be made: its own code, not "access denied".
  EXPECT_FALSE(store_.Save(path_ + u"/below.ini"));
  EXPECT_EQ(plat::GetLastError(), win32err::PathNotFound);
  EXPECT_EQ(lwfix::ReadWholeFile(path_), before);
}

// Loading: a missing file is an empty store; anything at the name that is not
// a regular file is refused at once (a FIFO would otherwise block start-up).
TEST_F(SettingsStoreSave, LoadTakesOnlyARegularFile) {
  plat::SettingsStore back;
  back.SetDword(u"Old", u"Value", 1);
  EXPECT_TRUE(back.Load(path_));  // no folder, no file
  EXPECT_EQ(back.Get(u"old", u"value"), nullptr);

  ASSERT_TRUE(plat::CreateDirectoryTree(dir_ / u"cfg"));
  ASSERT_EQ(::mkfifo(Native(path_).c_str(), 0600), 0);
  EXPECT_FALSE(back.Load(path_));
  ASSERT_EQ(::unlink(Native(path_).c_str()), 0);

  ASSERT_TRUE(plat::CreateDirectoryTree(path_));
  EXPECT_FALSE(back.Load(path_));
}

}  // namespace
