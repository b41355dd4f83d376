/*
 * Checks that opening a file under a root folder follows links but refuses whatever ends up
 * outside that root, and that a FIFO is refused instead of blocking the open. SetUp builds a tree
 * for each test, with links that stay inside, lead out or lead nowhere. The first two tests pass
 * names from that tree through Open and compare the result and the last error. The last one uses
 * the plain opener on the same tree.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "lwfixture/lib/TempDir.h"
#include "platform/base/LastError.h"
#include "platform/base/Text.h"
#include "platform/posix/File.h"
#include "platform/posix/FileSystem.h"

namespace {

// A root folder below the test folder, with something outside it to lead to.
class FileWithinTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The trailing slash matters: Open joins root and name by plain concatenation.
    root_ = dir_ / u"root/";
    // The files come before the links, because symlink() needs the folder root to exist already.
    ASSERT_TRUE(dir_.WriteFile(u"root/inside.bin", "inside"));
    ASSERT_TRUE(dir_.WriteFile(u"root/sub/deep.bin", "deep"));
    ASSERT_TRUE(dir_.WriteFile(u"outside.bin", "outside"));
    ASSERT_TRUE(plat::CreateDirectoryTree(dir_ / u"away"));
    Link("inside.bin", "root/to-inside.bin");
    Link("sub", "root/to-sub");
    Link(Native(u"outside.bin"), "root/to-outside.bin");
    // A relative target is resolved from the link's own folder, so this one means
    // root/../outside.bin. The absolute links reach the same place without any "..".
    Link("../outside.bin", "root/climbs.bin");
    Link(Native(u"away"), "root/to-away");
    Link(Native(u"nothing.bin"), "root/dangling.bin");
    ASSERT_EQ(::mkfifo(Native(u"root/fifo.bin").c_str(), 0600), 0);
  }
  std::string Native(std::u16string_view relative) const { return plat::NativePath(dir_ / relative); }
  void Link(const std::string& target, const char* at) {
    ASSERT_EQ(::symlink(target.c_str(), Native(plat::Utf8ToUtf16(at)).c_str()), 0) << at;
  }
  // Existing files are opened for reading only, while dispositions that may create a file also ask
  // for write access. The handle goes to f whether or not the open succeeded, and success must
  // agree with a valid handle. Callers read the last error afterwards.
  bool Open(const std::u16string& root, std::u16string_view relative, plat::FileDisposition d, plat::File* f) {
    plat::FileHandle h = plat::kInvalidFile;
    const u32 access = d == plat::FileDisposition::OpenExisting ? plat::kAccessRead : plat::kAccessReadWrite;
    const bool ok = plat::OpenFileWithin(root, root + std::u16string(relative), access, plat::kShareRead, d, &h);
    f->Reset(h);
    EXPECT_EQ(ok, h != plat::kInvalidFile);
    return ok;
  }

  lwfix::TempDir dir_;
  std::u16string root_;
};

TEST_F(FileWithinTest, LinksAreFollowedOnlyToPlacesInsideTheRoot) {
  // An existing file outside gives AccessDenied, as do the FIFO and the folder. A target that does
  // not exist gives FileNotFound even where its path leads outside: away/ is empty, so
  // to-away/x.bin is simply missing.
  const struct Case {
    const char16_t* name;
    bool opens;
    u32 error;  // when refused
  } cases[] = {
      {u"inside.bin", true, 0},
      {u"sub/deep.bin", true, 0},
      {u"to-inside.bin", true, 0},
      {u"to-sub/deep.bin", true, 0},
      {u"to-outside.bin", false, win32err::AccessDenied},
      {u"climbs.bin", false, win32err::AccessDenied},
      {u"to-away/x.bin", false, win32err::FileNotFound},
      {u"dangling.bin", false, win32err::FileNotFound},
      {u"missing.bin", false, win32err::FileNotFound},
      {u"fifo.bin", false, win32err::AccessDenied},  // at once: nobody writes to it
      {u"sub", false, win32err::AccessDenied},
  };
  // The root itself may be reached through a link.
  ASSERT_EQ(::symlink(Native(u"root").c_str(), Native(u"rootlink").c_str()), 0);
  // Both spellings of the root must give the same results, so being inside cannot be judged by the
  // unresolved path text.
  for (const std::u16string& root : {root_, dir_ / u"rootlink/"}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(plat::Utf16ToUtf8(root + c.name));
      plat::File f;
      EXPECT_EQ(Open(root, c.name, plat::FileDisposition::OpenExisting, &f), c.opens);
      if (!c.opens) {
        EXPECT_EQ(plat::GetLastError(), c.error);
      }
    }
  }
}

TEST_F(FileWithinTest, NothingIsCreatedOutsideTheRoot) {
  const struct Case {
    const char16_t* name;
    bool opens;
  } cases[] = {
      {u"new.bin", true},
      {u"to-inside.bin", true},
      {u"dangling.bin", false},    // would create nothing.bin beside the root
      {u"to-away/new.bin", false},  // a folder outside
      {u"to-outside.bin", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(plat::Utf16ToUtf8(c.name));
    plat::File f;
    EXPECT_EQ(Open(root_, c.name, plat::FileDisposition::OpenAlways, &f), c.opens);
    if (!c.opens) {
      // The code differs from opening an existing file: dangling.bin gave FileNotFound there, but
      // here the open would have to create its target outside.
      EXPECT_EQ(plat::GetLastError(), win32err::AccessDenied);
    }
  }
  // A refusal alone does not prove that nothing happened on the way, so the places the links lead
  // to are looked at directly.
  EXPECT_FALSE(plat::GetFileAttributes(dir_ / u"nothing.bin").exists);
  EXPECT_FALSE(plat::GetFileAttributes(dir_ / u"away/new.bin").exists);
  EXPECT_EQ(lwfix::ReadWholeFile(dir_ / u"outside.bin"), lwfix::Bytes("outside"));
}

TEST_F(FileWithinTest, AnyOpenRefusesAFifoAtOnce) {
  // The plain opener too: a FIFO at a file's place never blocks the open.
  for (auto d : {plat::FileDisposition::OpenExisting, plat::FileDisposition::OpenAlways,
                 plat::FileDisposition::CreateAlways}) {
    // A blocking open of a FIFO for reading waits for a writer and one for writing waits for a
    // reader, so each access is tried.
    for (u32 access : {plat::kAccessRead, plat::kAccessReadWrite, plat::kAccessWrite}) {
      plat::File f;
      EXPECT_FALSE(f.Open(root_ + u"fifo.bin", access, plat::kShareRead, d));
      EXPECT_NE(plat::GetLastError(), 0u);
    }
  }
  // A regular file opened the same way still reads normally (the open does not
  // leave it non-blocking in a way that shows).
  plat::File f;
  ASSERT_TRUE(f.Open(root_ + u"inside.bin", plat::kAccessRead, plat::kShareRead, plat::FileDisposition::OpenExisting));
  // The buffer is larger than the six bytes in the file, so got also shows that the read stops at
  // the end.
  char buf[8] = {};
  u32 got = 0;
  ASSERT_TRUE(plat::ReadFile(f.Get(), buf, sizeof buf, &got));
  EXPECT_EQ(std::string(buf, got), "inside");
}

}  // namespace
