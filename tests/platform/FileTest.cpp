/*
 * Checks that files opened through the POSIX layer behave as Win32 ones do: share modes shut other
 * handles out, failed opens and seeks leave Win32 error codes, and duplicated handles move one
 * common position. GetLastError is read straight after the failing call, before another call can
 * change it.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "lwfixture/lib/TempDir.h"
#include "platform/base/LastError.h"
#include "platform/base/Text.h"
#include "platform/posix/File.h"
#include "platform/posix/FileSystem.h"

namespace {

class FileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = tmp_.Path();
    ASSERT_FALSE(dir_.empty());
  }
  lwfix::TempDir tmp_;
  std::u16string dir_;
};

TEST_F(FileTest, SharingFollowsTheOpenModes) {
  const std::u16string path = dir_ + u"a.bin";
  plat::File writer;
  ASSERT_TRUE(writer.Open(path, plat::kAccessReadWrite, plat::kShareNone, plat::FileDisposition::CreateAlways));
  plat::File other;
  // The writer shares nothing, so even a read is refused while it is open, with 32, the sharing
  // violation.
  EXPECT_FALSE(other.Open(path, plat::kAccessRead, plat::kShareRead, plat::FileDisposition::OpenExisting));
  EXPECT_EQ(plat::GetLastError(), 32u);
  writer.Reset();
  plat::File r1, r2;
  EXPECT_TRUE(r1.Open(path, plat::kAccessRead, plat::kShareRead, plat::FileDisposition::OpenExisting));
  EXPECT_TRUE(r2.Open(path, plat::kAccessRead, plat::kShareRead, plat::FileDisposition::OpenExisting));
  // Both readers share reading only, so a writer is turned away although OpenAlways accepts an
  // existing file.
  EXPECT_FALSE(other.Open(path, plat::kAccessWrite, plat::kShareNone, plat::FileDisposition::OpenAlways));
  EXPECT_EQ(plat::GetLastError(), 32u);
}

TEST_F(FileTest, MissingFileFolderAndDirectoryGiveWin32Errors) {
  plat::File f;
  EXPECT_FALSE(f.Open(dir_ + u"none.bin", plat::kAccessRead, plat::kShareRead, plat::FileDisposition::OpenExisting));
  EXPECT_EQ(plat::GetLastError(), 2u);
  // A missing folder on the way gives 3, where a missing file in an existing folder gives 2.
  EXPECT_FALSE(f.Open(dir_ + u"no\\none.bin", plat::kAccessRead, plat::kShareRead, plat::FileDisposition::OpenExisting));
  EXPECT_EQ(plat::GetLastError(), 3u);
  EXPECT_FALSE(f.Open(dir_, plat::kAccessRead, plat::kShareRead, plat::FileDisposition::OpenExisting));
  EXPECT_EQ(plat::GetLastError(), 5u);
  // Asking for no access at all is an invalid parameter (87), whatever the disposition could
  // create.
  EXPECT_FALSE(f.Open(dir_ + u"x", plat::kAccessNone, plat::kShareNone, plat::FileDisposition::OpenAlways));
  EXPECT_EQ(plat::GetLastError(), 87u);
}

TEST_F(FileTest, DuplicateSharesThePositionAndNegativeSeekFails) {
  plat::File f;
  ASSERT_TRUE(f.Open(dir_ + u"b.bin", plat::kAccessReadWrite, plat::kShareNone, plat::FileDisposition::CreateAlways));
  ASSERT_TRUE(plat::WriteFile(f.Get(), "0123456789", 10, nullptr));
  ASSERT_TRUE(plat::SetFilePointer(f.Get(), 2, plat::kSeekBegin, nullptr));
  plat::FileHandle dup;
  ASSERT_TRUE(plat::DuplicateFile(f.Get(), &dup));
  plat::File d(dup);
  char c[3] = {};
  u32 got = 0;
  ASSERT_TRUE(plat::ReadFile(d.Get(), c, 2, &got));
  EXPECT_EQ(std::string(c, 2), "23");
  i64 pos = -1;
  // A move by 0 just reports the position: 2 set through f plus 2 bytes read through d makes 4.
  ASSERT_TRUE(plat::SetFilePointer(f.Get(), 0, plat::kSeekCurrent, &pos));
  EXPECT_EQ(pos, 4);
  // The file is 10 bytes long, so 20 back from its end would be -10.
  EXPECT_FALSE(plat::SetFilePointer(f.Get(), -20, plat::kSeekEnd, nullptr));
  EXPECT_EQ(plat::GetLastError(), 131u);
  ASSERT_TRUE(plat::SetFilePointer(f.Get(), 0, plat::kSeekCurrent, &pos));
  EXPECT_EQ(pos, 4);  // a refused move leaves the position alone
}

}  // namespace
