/*
 * Runs the atomic file writer against real files in a temporary folder and reads the results back
 * with plain stdio, so the checks do not lean on the code they test. Writes go through
 * WriteFileAtomically in one call, or through an AtomicFileWriter opened with Begin. Across
 * success, abandonment and failure the target must hold the old or the new contents whole, with no
 * temporary file left behind.
 */
#include "lwfixture/lib/TempDir.h"
#include "platform/posix/AtomicFile.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/base/LastError.h"
#include "platform/base/Text.h"
#include "platform/posix/File.h"
#include "platform/posix/FileSystem.h"

namespace {

class AtomicFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(tmp_.Path().empty());
    dir_ = plat::NativePath(tmp_.Path());
    // File names are joined on with no separator, so the folder's path has to end in one.
    target_ = plat::Utf8ToUtf16(dir_ + "save.bin");
  }

  // Gives an empty string for a missing file as for an empty one, so a match with non-empty text
  // also proves the file is there.
  static std::string Read(const std::string& path) {
    std::string out;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
      for (int c; (c = std::fgetc(f)) != EOF;) out.push_back(static_cast<char>(c));
      std::fclose(f);
    }
    return out;
  }
  static void Write(const std::string& path, const std::string& text) {
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
  }
  std::string Native(const std::u16string& p) const { return plat::NativePath(p); }
  std::string Temp() const { return Native(plat::AtomicFileWriter::TempPathFor(target_)); }

  lwfix::TempDir tmp_;
  std::string dir_;
  std::u16string target_;
};

TEST_F(AtomicFileTest, ReplacesTheFileAndLeavesNoTemporaryFile) {
  Write(Native(target_), "old contents");
  ASSERT_TRUE(plat::WriteFileAtomically(target_, "new", 3));
  EXPECT_EQ(Read(Native(target_)), "new");
  EXPECT_FALSE(plat::FileExists(plat::AtomicFileWriter::TempPathFor(target_)));
  // A new file appears the same way.
  const std::u16string fresh = plat::Utf8ToUtf16(dir_ + "fresh.bin");
  ASSERT_TRUE(plat::WriteFileAtomically(fresh, "x", 1));
  EXPECT_EQ(Read(Native(fresh)), "x");
}

TEST_F(AtomicFileTest, AnAbandonedWriteKeepsTheOldFile) {
  Write(Native(target_), "old contents");
  {
    plat::AtomicFileWriter w;
    ASSERT_TRUE(w.Begin(target_));
    ASSERT_TRUE(plat::WriteFile(w.Handle(), "half", 4, nullptr));
  }  // dropped without Commit
  EXPECT_EQ(Read(Native(target_)), "old contents");
  EXPECT_FALSE(plat::FileExists(plat::AtomicFileWriter::TempPathFor(target_)));
  plat::AtomicFileWriter idle;
  EXPECT_FALSE(idle.Commit());
  // A folder that does not exist: nothing is created anywhere.
  plat::AtomicFileWriter w;
  EXPECT_FALSE(w.Begin(plat::Utf8ToUtf16(dir_ + "no/such/save.bin")));
  EXPECT_EQ(w.Handle(), plat::kInvalidFile);
}

TEST_F(AtomicFileTest, StaleTemporaryFilesAndPlantedLinksAreRemovedNotFollowed) {
  Write(Native(target_), "old contents");
  // A stale temporary file from an interrupted write.
  Write(Temp(), "stale stale stale stale");
  // The stale file is 23 characters long and the new text 3: written over it without truncation,
  // the result would read "onele stale stale stale".
  ASSERT_TRUE(plat::WriteFileAtomically(target_, "one", 3));
  EXPECT_EQ(Read(Native(target_)), "one");
  // A link planted at the temporary name, to a file and to a missing one.
  const std::string victim = dir_ + "victim.txt";
  Write(victim, "must stay");
  for (const std::string& to : {victim, dir_ + "would-be-created.txt"}) {
    // symlink fails if the name is taken, so the second round also proves that the first left
    // nothing there.
    ASSERT_EQ(symlink(to.c_str(), Temp().c_str()), 0);
    ASSERT_TRUE(plat::WriteFileAtomically(target_, "two", 3));
    EXPECT_EQ(Read(Native(target_)), "two");
    EXPECT_EQ(Read(victim), "must stay");
    EXPECT_FALSE(plat::FileExists(plat::Utf8ToUtf16(dir_ + "would-be-created.txt")));
    struct stat st;
    // lstat looks at the name itself; stat would follow a link and report the regular file behind
    // it.
    EXPECT_EQ(lstat(Native(target_).c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));  // the target is the new file, not a link
  }
}

TEST_F(AtomicFileTest, AWriteStoppedByTheFileSizeLimitIsDiskFullAndKeepsTheOldFile) {
  Write(Native(target_), "old contents");
  rlimit old{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  // Past the limit the write fails instead of ending the process.
  auto previous = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = old;
  // Only the soft limit drops, so the process may raise it again without privileges.
  small.rlim_cur = 1024;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  const std::vector<char> big(4096, 'b');
  const bool written = plat::WriteFileAtomically(target_, big.data(), big.size());
  // Taken before the clean-up and the checks, whose own calls could replace the last error.
  const u32 error = plat::GetLastError();
  // The limit and the signal's handling belong to the whole process, so both go back before the
  // checks and later tests run.
  setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, previous);
  EXPECT_FALSE(written);
  EXPECT_EQ(error, win32err::DiskFull);
  EXPECT_EQ(Read(Native(target_)), "old contents");
  EXPECT_FALSE(plat::FileExists(plat::AtomicFileWriter::TempPathFor(target_)));
}

}  // namespace
