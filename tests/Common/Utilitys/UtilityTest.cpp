#include "Common/Utilitys/Utility.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "Lib/app/CRC.h"
#include "Lib/app/DataRoot.h"
#include "Lib/app/VaunArc.h"
#include "Lib/user/DefFileFormA.h"
#include "lwfixture/lib/ArcWriter.h"
#include "lwfixture/lib/DefWriter.h"
#include "lwfixture/lib/TempDir.h"
#include "platform/base/Text.h"
#include "platform/posix/FileSystem.h"

namespace {

using lwfix::Bytes;

std::vector<u8> ReadAll(CArchiveReader& file) {
  u32 size = 0;
  EXPECT_EQ(file.GetSize32(&size), hr::Ok);
  std::vector<u8> data(size);
  if (size) {
    EXPECT_EQ(file.Read(data.data(), size), hr::Ok);
  }
  return data;
}

// A data root below the test folder, so that "outside the data root" exists.
class OpenerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = dir_ / u"data/";
    ASSERT_TRUE(plat::CreateDirectoryTree(root_));
    ASSERT_TRUE(dir_.WriteFile(u"secret.txt", "outside"));
    SetDataRoot(root_.c_str());
    SetResourceAccessMode(kResourceLooseFirst);
    ASSERT_TRUE(lwfix::WriteSingleArchive(root_ + u"qel.arc", {{u"start.bin", Bytes("archived start"), 0},
                                                               {u"sub\\a.bin", Bytes("archived a"), 0},
                                                               {u"skin.bin", Bytes("binary skin"), 0}}));
  }
  void TearDown() override {
    SetDataRoot(nullptr);
    SetResourceAccessMode(kResourceLooseFirst);
  }
  bool Loose(std::u16string_view relative, std::string_view bytes) {
    return dir_.WriteFile(u"data/" + std::u16string(relative), bytes);
  }

  lwfix::TempDir dir_;
  std::u16string root_;
};

TEST_F(OpenerTest, LooseFileWinsOverTheArchiveEntry) {
  ASSERT_TRUE(Loose(u"qel/start.bin", "loose start"));
  CArchiveReader file;
  int fromArchive = -1;
  ASSERT_EQ(OpenArchiveEntry(&file, u"qel.arc", u"start.bin", &fromArchive), hr::Ok);
  EXPECT_EQ(fromArchive, 0);
  EXPECT_EQ(ReadAll(file), Bytes("loose start"));
  ASSERT_TRUE(plat::DeleteFile(root_ + u"qel/start.bin"));
  ASSERT_EQ(OpenArchiveEntry(&file, u"qel.arc", u"start.bin", &fromArchive), hr::Ok);
  EXPECT_EQ(fromArchive, 1);
  EXPECT_EQ(ReadAll(file), Bytes("archived start"));
}

TEST_F(OpenerTest, SubFoldersFoldersAndLetterCase) {
  CArchiveReader file;
  int fromArchive = -1;
  // A folder named like the entry does not hide it.
  ASSERT_TRUE(plat::CreateDirectoryTree(root_ + u"qel/start.bin"));
  ASSERT_EQ(OpenArchiveEntry(&file, u"qel.arc", u"start.bin", &fromArchive), hr::Ok);
  EXPECT_EQ(fromArchive, 1);
  // sub\a.bin is the file a.bin in the folder sub on disk.
  ASSERT_EQ(OpenArchiveEntry(&file, u"qel.arc", u"sub\\a.bin", &fromArchive), hr::Ok);
  EXPECT_EQ(ReadAll(file), Bytes("archived a"));
  ASSERT_TRUE(Loose(u"qel/Sub/A.BIN", "loose a"));
  ASSERT_EQ(OpenArchiveEntry(&file, u"qel.arc", u"sub\\a.bin", &fromArchive), hr::Ok);
  EXPECT_EQ(fromArchive, 0);
  EXPECT_EQ(ReadAll(file), Bytes("loose a"));
  // The archive lookup ignores case as well.
  ASSERT_EQ(OpenArchiveEntry(&file, u"qel.arc", u"SKIN.BIN", &fromArchive), hr::Ok);
  EXPECT_EQ(ReadAll(file), Bytes("binary skin"));
}

TEST_F(OpenerTest, AccessModes) {
  ASSERT_TRUE(Loose(u"qel/start.bin", "loose start"));
  CArchiveReader file;
  int fromArchive = -1;
  SetResourceAccessMode(kResourceArchivesOnly);
  ASSERT_EQ(OpenArchiveEntry(&file, u"qel.arc", u"start.bin", &fromArchive), hr::Ok);
  EXPECT_EQ(fromArchive, 1);
  EXPECT_EQ(ReadAll(file), Bytes("archived start"));
  SetResourceAccessMode(kResourceLooseOnly);
  EXPECT_EQ(OpenArchiveEntry(&file, u"qel.arc", u"sub\\a.bin", &fromArchive), hr::PathNotFound);
  EXPECT_EQ(file.GetHandle(), plat::kInvalidFile);  // stays closed on failure
  EXPECT_EQ(DataEntryExists(u"qel.arc", u"sub\\a.bin", &fromArchive), kHrDataNotFound);
  EXPECT_EQ(fromArchive, 0);
  SetResourceAccessMode(7);
  EXPECT_EQ(OpenArchiveEntry(&file, u"qel.arc", u"start.bin", nullptr), hr::Fail);
  SetResourceAccessMode(kResourceLooseFirst);
  EXPECT_EQ(OpenArchiveEntry(nullptr, u"qel.arc", u"start.bin", nullptr), hr::InvalidArg);
  EXPECT_EQ(OpenArchiveEntry(&file, u"qel.arc", u"missing.bin", nullptr), kHrBrokenData);
  EXPECT_EQ(OpenArchiveEntry(&file, u"none.arc", u"start.bin", nullptr), hr::FileNotFound);
}

TEST_F(OpenerTest, NamesNeverOpenFilesOutsideTheDataRoot) {
  // Stored in an archive too, as an entry a script or an index could name.
  ASSERT_TRUE(lwfix::WriteSingleArchive(root_ + u"evil.arc", {{u"..\\..\\secret.txt", Bytes("entry"), 0}}));
  ASSERT_TRUE(plat::CreateDirectoryTree(root_ + u"qel"));
  const char16_t* names[] = {u"..\\secret.txt", u"../secret.txt",  u"..\\..\\secret.txt", u"sub\\..\\..\\..\\secret.txt",
                             u"\\secret.txt",   u"/secret.txt",    u"C:\\secret.txt",     u"..",
                             u"",               u"sub/../../x",    u"a\\.\\b"};
  const std::u16string absolute = dir_ / u"secret.txt";
  for (int mode : {kResourceLooseOnly, kResourceLooseFirst}) {
    SetResourceAccessMode(mode);
    std::vector<const char16_t*> all(std::begin(names), std::end(names));
    all.push_back(absolute.c_str());
    for (const char16_t* name : all) {
      SCOPED_TRACE(plat::Utf16ToUtf8(name));
      EXPECT_FALSE(IsSafeDataName(name));
      CArchiveReader file;
      int fromArchive = -1;
      EXPECT_EQ(OpenArchiveEntry(&file, u"qel.arc", name, &fromArchive), hr::InvalidArg);
      EXPECT_EQ(file.GetHandle(), plat::kInvalidFile);
      EXPECT_TRUE(Failed(DataEntryExists(u"qel.arc", name, nullptr)));
    }
    CArchiveReader file;
    EXPECT_EQ(OpenArchiveEntryByIndex(&file, u"evil.arc", 0, nullptr), hr::InvalidArg);
    EXPECT_EQ(OpenArchiveEntry(&file, u"..\\qel.arc", u"start.bin", nullptr), hr::InvalidArg);
  }
  // Archive-only reads compare names and never touch the disk by them.
  SetResourceAccessMode(kResourceArchivesOnly);
  CArchiveReader file;
  ASSERT_EQ(OpenArchiveEntryByIndex(&file, u"evil.arc", 0, nullptr), hr::Ok);
  EXPECT_EQ(ReadAll(file), Bytes("entry"));
  EXPECT_TRUE(IsSafeDataName(u"sub\\a.bin"));
  EXPECT_TRUE(IsSafeDataName(u"画像\\背景.png"));
}

// Archive names are checked like entry names on every way that joins them
// to the data root, and links lead nowhere outside the real data root.
TEST_F(OpenerTest, ArchiveNamesAndLinksNeverLeaveTheDataRoot) {
  // An archive and loose files outside the root that an escape would reach.
  ASSERT_TRUE(lwfix::WriteSingleArchive(dir_ / u"outside.arc", {{u"start.bin", Bytes("outside entry"), 0}}));
  ASSERT_TRUE(dir_.WriteFile(u"outside/start.bin", "outside loose"));
  const std::u16string absolute = dir_ / u"outside.arc";
  for (int mode : {kResourceArchivesOnly, kResourceLooseOnly, kResourceLooseFirst}) {
    SetResourceAccessMode(mode);
    for (const char16_t* archive : {u"..\\outside.arc", u"../outside.arc", u"sub\\..\\..\\outside.arc",
                                    absolute.c_str(), u"\\outside.arc"}) {
      SCOPED_TRACE(plat::Utf16ToUtf8(archive) + " mode " + std::to_string(mode));
      CArchiveReader file;
      EXPECT_EQ(OpenArchiveEntry(&file, archive, u"start.bin", nullptr), hr::InvalidArg);
      EXPECT_EQ(OpenArchiveEntryByIndex(&file, archive, 0, nullptr), hr::InvalidArg);
      EXPECT_EQ(file.GetHandle(), plat::kInvalidFile);
      EXPECT_EQ(DataEntryExists(archive, u"start.bin", nullptr), hr::InvalidArg);
      int number = 7;
      EXPECT_EQ(GetDataEntryNumber(&number, archive, u"start.bin"), hr::InvalidArg);
      EXPECT_EQ(number, 7);
      bool binary = false;
      char16_t name[kDataNameUnits];
      EXPECT_TRUE(Failed(ResolveDataEntryName(archive, name, u"start", &binary)));
    }
  }

  // Links planted inside the root: an archive that is a link to one outside,
  // a loose file that is a link to one outside, and a loose folder that is a
  // link to a folder outside.
  const std::string root = plat::NativePath(root_);
  const std::string outside = plat::NativePath(dir_.Path());
  ASSERT_EQ(symlink((outside + "outside.arc").c_str(), (root + "linked.arc").c_str()), 0);
  ASSERT_EQ(symlink((outside + "outside").c_str(), (root + "linked").c_str()), 0);
  ASSERT_TRUE(plat::CreateDirectoryTree(root_ + u"qel"));
  ASSERT_EQ(symlink((outside + "outside/start.bin").c_str(), (root + "qel/start.bin").c_str()), 0);
  for (int mode : {kResourceArchivesOnly, kResourceLooseOnly, kResourceLooseFirst}) {
    SetResourceAccessMode(mode);
    SCOPED_TRACE("mode " + std::to_string(mode));
    CArchiveReader file;
    EXPECT_EQ(OpenArchiveEntry(&file, u"linked.arc", u"start.bin", nullptr), hr::AccessDenied);
    EXPECT_EQ(file.GetHandle(), plat::kInvalidFile);
    EXPECT_EQ(DataEntryExists(u"linked.arc", u"start.bin", nullptr), hr::AccessDenied);
    int number = 0;
    EXPECT_EQ(GetDataEntryNumber(&number, u"linked.arc", u"start.bin"), hr::AccessDenied);
    if (mode == kResourceArchivesOnly) {
      // The archive inside the root still opens; the loose links are never looked at.
      ASSERT_EQ(OpenArchiveEntry(&file, u"qel.arc", u"start.bin", nullptr), hr::Ok);
      EXPECT_EQ(ReadAll(file), Bytes("archived start"));
      continue;
    }
    EXPECT_EQ(OpenArchiveEntry(&file, u"qel.arc", u"start.bin", nullptr), hr::AccessDenied);
    EXPECT_EQ(OpenArchiveEntry(&file, u"linked.zip", u"start.bin", nullptr), hr::AccessDenied);
    EXPECT_EQ(file.GetHandle(), plat::kInvalidFile);
    EXPECT_EQ(DataEntryExists(u"qel.arc", u"start.bin", nullptr), hr::AccessDenied);
    EXPECT_EQ(DataEntryExists(u"linked.zip", u"start.bin", nullptr), hr::AccessDenied);
  }

  // Links that stay inside the root are followed, also when the root itself
  // is reached through a link.
  SetResourceAccessMode(kResourceLooseFirst);
  ASSERT_TRUE(Loose(u"real/b.bin", "inside target"));
  ASSERT_EQ(symlink((root + "real/b.bin").c_str(), (root + "qel/a.bin").c_str()), 0);
  ASSERT_EQ(symlink(root.c_str(), (outside + "rootlink").c_str()), 0);
  for (const std::u16string& r : {root_, dir_ / u"rootlink/"}) {
    SetDataRoot(r.c_str());
    CArchiveReader file;
    int fromArchive = -1;
    ASSERT_EQ(OpenArchiveEntry(&file, u"qel.arc", u"a.bin", &fromArchive), hr::Ok);
    EXPECT_EQ(fromArchive, 0);
    EXPECT_EQ(ReadAll(file), Bytes("inside target"));
    ASSERT_EQ(OpenArchiveEntry(&file, u"qel.arc", u"sub\\a.bin", &fromArchive), hr::Ok);
    EXPECT_EQ(fromArchive, 1);
  }
}

// A split archive's volumes are opened only inside the root: a volume that is
// a link leading out of it, or a FIFO in a volume's place, is refused at once
// by every way in, the entry-number lookup included.
TEST_F(OpenerTest, SplitVolumesAreOpenedOnlyInsideTheRoot) {
  SetResourceAccessMode(kResourceArchivesOnly);
  const std::vector<lwfix::ArcEntry> entries = {{u"a.bin", Bytes("volume zero"), 0}, {u"b.bin", Bytes("volume one"), 0}};
  ASSERT_TRUE(lwfix::WriteSplitArchive(root_ + u"sp.arc", entries, {u"sp", u"dat", 3, 1, 0}));
  const std::string root = plat::NativePath(root_);
  const std::string outside = plat::NativePath(dir_.Path());
  ASSERT_TRUE(plat::ReplaceFile(root_ + u"sp000.dat", dir_ / u"sp000.dat"));
  for (const char* planted : {"link", "fifo"}) {
    SCOPED_TRACE(planted);
    if (planted[0] == 'l') {
      ASSERT_EQ(symlink((outside + "sp000.dat").c_str(), (root + "sp000.dat").c_str()), 0);
    } else {
      ASSERT_EQ(mkfifo((root + "sp000.dat").c_str(), 0600), 0);
    }
    CArchiveReader file;
    EXPECT_TRUE(Failed(OpenArchiveEntry(&file, u"sp.arc", u"a.bin", nullptr)));
    EXPECT_EQ(file.GetHandle(), plat::kInvalidFile);
    EXPECT_TRUE(Failed(OpenArchiveEntryByIndex(&file, u"sp.arc", 0, nullptr)));
    int number = -7;
    EXPECT_TRUE(Failed(GetDataEntryNumber(&number, u"sp.arc", u"a.bin")));
    EXPECT_EQ(number, -7);
    // The volume inside the root still serves its entry.
    ASSERT_EQ(OpenArchiveEntry(&file, u"sp.arc", u"b.bin", nullptr), hr::Ok);
    EXPECT_EQ(ReadAll(file), Bytes("volume one"));
    ASSERT_EQ(GetDataEntryNumber(&number, u"sp.arc", u"b.bin"), hr::Ok);
    EXPECT_EQ(number, 1);
    ASSERT_TRUE(plat::DeleteFile(root_ + u"sp000.dat"));
  }
}

// The lookup that ignores letter case never lists a folder outside the root:
// a loose folder that is a link leading out of it ends the walk, and the
// archive's entry is used.
TEST_F(OpenerTest, TheLetterCaseWalkStaysInsideTheRoot) {
  ASSERT_TRUE(dir_.WriteFile(u"away/START.BIN", "outside start"));
  const std::string outside = plat::NativePath(dir_.Path());
  ASSERT_EQ(symlink((outside + "away").c_str(), (plat::NativePath(root_) + "qel").c_str()), 0);
  CArchiveReader file;
  int fromArchive = -1;
  ASSERT_EQ(OpenArchiveEntry(&file, u"qel.arc", u"start.bin", &fromArchive), hr::Ok);
  EXPECT_EQ(fromArchive, 1);
  EXPECT_EQ(ReadAll(file), Bytes("archived start"));
  // A loose file whose letter case differs is still found inside the root.
  ASSERT_TRUE(plat::DeleteFile(root_ + u"qel"));
  ASSERT_TRUE(Loose(u"QEL/Start.BIN", "loose start"));
  ASSERT_EQ(OpenArchiveEntry(&file, u"qel.arc", u"start.bin", &fromArchive), hr::Ok);
  EXPECT_EQ(fromArchive, 0);
  EXPECT_EQ(ReadAll(file), Bytes("loose start"));
}

TEST_F(OpenerTest, LooseFileSizeLimit) {
  ASSERT_TRUE(plat::CreateDirectoryTree(root_ + u"qel"));
  for (u64 size : {kLooseFileSizeLimit - 1, kLooseFileSizeLimit}) {
    lwfix::FixtureImage empty;
    ASSERT_TRUE(empty.Save(root_ + u"qel/big.bin", size));  // sparse
    CArchiveReader file;
    const HRESULT h = OpenArchiveEntry(&file, u"qel.arc", u"big.bin", nullptr).Code();
    EXPECT_EQ(h, size < kLooseFileSizeLimit ? hr::Ok : kHrBrokenData) << size;
  }
}

TEST_F(OpenerTest, ByIndexNeedsTheArchiveEvenForLooseFiles) {
  ASSERT_TRUE(Loose(u"qel/sub/a.bin", "loose a"));
  CArchiveReader file;
  int fromArchive = -1;
  ASSERT_EQ(OpenArchiveEntryByIndex(&file, u"qel.arc", 1, &fromArchive), hr::Ok);
  EXPECT_EQ(fromArchive, 0);
  EXPECT_EQ(ReadAll(file), Bytes("loose a"));
  ASSERT_EQ(OpenArchiveEntryByIndex(&file, u"qel.arc", 0, &fromArchive), hr::Ok);
  EXPECT_EQ(fromArchive, 1);
  EXPECT_EQ(ReadAll(file), Bytes("archived start"));
  ASSERT_TRUE(plat::DeleteFile(root_ + u"qel.arc"));
  EXPECT_EQ(OpenArchiveEntryByIndex(&file, u"qel.arc", 1, &fromArchive), hr::FileNotFound);
}

TEST_F(OpenerTest, ExistenceAndDefinitionFileNames) {
  int inArchive = -1;
  EXPECT_EQ(DataEntryExists(u"qel.arc", u"start.bin", &inArchive), hr::Ok);
  EXPECT_EQ(inArchive, 1);
  EXPECT_EQ(DataEntryExists(u"qel.arc", u"missing.bin", &inArchive), kHrDataNotFound);
  EXPECT_EQ(inArchive, 1);
  EXPECT_EQ(DataEntryExists(u"none.arc", u"missing.bin", &inArchive), kHrDataNotFound);
  ASSERT_TRUE(Loose(u"qel/only.bin", "x"));
  EXPECT_EQ(DataEntryExists(u"qel.arc", u"only.bin", &inArchive), hr::Ok);
  EXPECT_EQ(inArchive, 0);

  char16_t name[kDataNameUnits];
  bool binary = false;
  const std::u16string base = root_ + u"skin";
  EXPECT_EQ(ResolveDataFileName(name, base.c_str(), &binary), hr::FileNotFound);
  ASSERT_TRUE(Loose(u"skin.bin", "b"));
  ASSERT_EQ(ResolveDataFileName(name, base.c_str(), &binary), hr::Ok);
  EXPECT_EQ(std::u16string(name), base + u".bin");
  EXPECT_TRUE(binary);
  ASSERT_TRUE(Loose(u"skin.dtax", "t"));
  ASSERT_EQ(ResolveDataFileName(name, base.c_str(), &binary), hr::Ok);
  EXPECT_EQ(std::u16string(name), base + u".dtax");
  EXPECT_FALSE(binary);
  EXPECT_EQ(ResolveDataFileName(name, std::u16string(261, u'a').c_str(), &binary), hr::InvalidArg);
  ASSERT_EQ(ResolveDataEntryName(u"qel.arc", name, u"skin", &binary), hr::Ok);
  EXPECT_EQ(std::u16string(name), u"skin.bin");
  EXPECT_TRUE(binary);
  EXPECT_EQ(ResolveDataEntryName(u"qel.arc", name, u"nothing", &binary), hr::FileNotFound);

  int number = -2;
  ASSERT_EQ(GetDataEntryNumber(&number, u"qel.arc", u"SKIN.bin"), hr::Ok);
  EXPECT_EQ(number, 2);
}

// A definition file read through the opener: the reader takes the raw handle
// positioned at the entry's first byte.
HRESULT Count(const DefFileTokenList&, u32, void* user) {
  ++*static_cast<int*>(user);
  return hr::Ok;
}

TEST_F(OpenerTest, DefinitionFileInsideAnArchive) {
  const std::vector<lwfix::DefStatementSource> source = {
      {kDefStatement, {lwfix::Id(u"file"), lwfix::Str(u"a.ttf"), lwfix::Str(u"0123")}},
      {kDefStatement, {lwfix::Id(u"file"), lwfix::Str(u"b.ttf"), lwfix::Str(u"4567")}}};
  const std::string text = lwfix::BuildDefText(source);
  ASSERT_TRUE(lwfix::WriteSingleArchive(root_ + u"wnd.arc",
                                        {{u"before.bin", Bytes("padding"), 0},
                                         {u"skin.dtax", std::vector<u8>(text.begin(), text.end()), 0},
                                         {u"skin.bin", lwfix::BuildDefBinary(source).Bytes(), 0}}));
  const DefFileStatement table[] = {{u"file", u"ss", &Count, nullptr}, {nullptr, nullptr, nullptr, nullptr}};
  for (const char16_t* entry : {u"skin.dtax", u"skin.bin"}) {
    CArchiveReader file;
    ASSERT_EQ(OpenArchiveEntry(&file, u"wnd.arc", entry, nullptr), hr::Ok);
    u32 size = 0;
    ASSERT_EQ(file.GetSize32(&size), hr::Ok);
    int count = 0;
    EXPECT_EQ(LoadDefinitionFile(file.GetHandle(), size, entry[5] == u'b', table, nullptr, &count), hr::Ok);
    EXPECT_EQ(count, 2);
  }
}

// ---- an archive whose index is damaged ----

// The ways a disk or a packager leaves an archive's index (its table of
// entries) inconsistent, written by the fixtures' archive writer: the
// archive is broken data, named as a whole, whatever asked it for an entry;
// an entry the index, read whole, places wrongly is that entry, broken; an
// entry whose stored name no longer matches is the entry asked for, missing
// from its archive.
enum class Damage {
  Index,  // the index cannot be read: every lookup fails
  Place,  // the index finds the name, but where it says that entry lies is wrong: the entry is named
  Tail,   // every entry past the end, as in an archive cut short: the archive is named
  Gone,   // the name asked for is no longer in the index; the archive reads
};
struct IndexDamage {
  const char* what;
  std::function<void(lwfix::ArcImages&)> damage;
  Damage kind;
};

u64 BlockAt(const lwfix::ArcImages& a, const std::string& block, u64 field = 0) {
  return a.index.Block(block)->offset + field;
}
// Sets a field of every block `block[i]`, the check sums made to match.
void SetEvery(lwfix::ArcImages& a, const char* block, u32 count, u64 field, const std::function<void(u64)>& set) {
  for (u32 i = 0; i < count; ++i) {
    const std::string name = std::string(block) + "[" + std::to_string(i) + "]" + (block[0] == 'r' ? ".head" : "");
    set(BlockAt(a, name, field));
    a.index.RecomputeCrc(name);
  }
}

TEST_F(OpenerTest, AnArchiveWhoseIndexIsDamagedIsNamedAsBrokenData) {
  namespace af = lwfix::arcfield;
  const std::vector<lwfix::ArcEntry> entries = {
      {u"a.bin", Bytes("first"), 0}, {u"b.bin", Bytes("second"), 0}, {u"c.bin", Bytes("third"), 0}};
  constexpr u32 kPast = 0x00F00000;  // far past the end of the little archive
  const std::vector<IndexDamage> cases = {
      {"the names' bytes changed, the check sums not",
       [](lwfix::ArcImages& a) {
         for (int e = 0; e < 3; ++e) a.index.FlipByte(BlockAt(a, "record[" + std::to_string(e) + "].body"));
       },
       Damage::Index},
      {"the names' places past the end",
       [&](lwfix::ArcImages& a) {
         for (const char* table : {"nidx", "eidx"})
           SetEvery(a, table, 3, af::kSlotNamePosition, [&](u64 at) { a.index.SetU32(at, kPast); });
       },
       Damage::Index},
      {"the address slots past the address table",
       [&](lwfix::ArcImages& a) {
         SetEvery(a, "record", 3, af::kRecordAddressSlot, [&](u64 at) { a.index.SetU16(at, 60000); });
       },
       Damage::Index},
      {"the address table past the end",
       [](lwfix::ArcImages& a) {
         a.index.SetU64(BlockAt(a, "name", af::kNameAddressTable), kPast);
         a.index.RecomputeCrc("name");
       },
       Damage::Index},
      {"the entries' places past the end",
       [&](lwfix::ArcImages& a) {
         SetEvery(a, "addr", 3, af::kAddrPosition, [&](u64 at) { a.index.SetU64(at, kPast); });
       },
       Damage::Tail},
      {"the entries' lengths past the end",
       [&](lwfix::ArcImages& a) { SetEvery(a, "file", 3, af::kFileSize, [&](u64 at) { a.index.SetU32(at, kPast); }); },
       Damage::Tail},
      {"the archive cut inside the entry", [](lwfix::ArcImages& a) { a.index.Cut(BlockAt(a, "file[1]") + 36); },
       Damage::Tail},
      {"its place past the end",
       [&](lwfix::ArcImages& a) {
         a.index.SetU64(BlockAt(a, "addr[1]", af::kAddrPosition), kPast);
         a.index.RecomputeCrc("addr[1]");
       },
       Damage::Place},
      {"its place past any a file can have",
       [&](lwfix::ArcImages& a) {
         a.index.SetU64(BlockAt(a, "addr[1]", af::kAddrPosition), 0xFFFFFFFFFFFFFFF0ull);
         a.index.RecomputeCrc("addr[1]");
       },
       Damage::Place},
      {"its length past the end",
       [&](lwfix::ArcImages& a) {
         a.index.SetU32(BlockAt(a, "file[1]", af::kFileSize), kPast);
         a.index.RecomputeCrc("file[1]");
       },
       Damage::Place},
      {"its place inside another's data",
       [&](lwfix::ArcImages& a) {
         a.index.SetU64(BlockAt(a, "addr[1]", af::kAddrPosition), BlockAt(a, "file[2]") + kArcFileChunkSize);
         a.index.RecomputeCrc("addr[1]");
       },
       Damage::Place},
      {"more entries counted than the index holds",
       [](lwfix::ArcImages& a) {
         a.index.SetU32(BlockAt(a, "header", af::kHeaderCount), 100000);
         a.index.RecomputeCrc("header");
       },
       Damage::Index},
      {"the index cut short", [](lwfix::ArcImages& a) { a.index.Cut(BlockAt(a, "nidx[1]")); }, Damage::Index},
      {"the asked-for name changed, its check sum too",
       [](lwfix::ArcImages& a) {
         a.index.FlipByte(BlockAt(a, "record[1].body"));
         a.index.RecomputeCrc("record[1].body");
       },
       Damage::Gone},
  };
  const auto expectNamed = [&](const Result& r, const std::u16string& file, DataFaultKind kind) {
    EXPECT_EQ(r.Code(), kHrBrokenData) << testing::PrintToString(r);
    ASSERT_NE(r.Fault(), nullptr);
    EXPECT_EQ(r.Fault()->file, file);
    EXPECT_EQ(r.Fault()->kind, kind);
  };
  int n = 0;
  for (const IndexDamage& c : cases) {
    SCOPED_TRACE(c.what);
    // An archive of its own for each case: nothing read of one is taken for another.
    const std::u16string name = u"idx" + plat::Utf8ToUtf16(std::to_string(n++)) + u".arc";
    lwfix::ArcImages images;
    ASSERT_TRUE(lwfix::BuildSingleArchive(entries, &images, nullptr));
    c.damage(images);
    ASSERT_TRUE(images.Save(root_ + name));
    const std::u16string archive = root_ + name;
    for (const int mode : {kResourceLooseFirst, kResourceArchivesOnly}) {
      SCOPED_TRACE(mode);
      SetResourceAccessMode(mode);
      CArchiveReader file;
      char16_t resolved[kDataNameUnits];
      bool binary = false;
      int number = -2;
      if (c.kind == Damage::Gone) {
        expectNamed(OpenArchiveEntry(&file, name.c_str(), u"b.bin", nullptr), archive + u" (b.bin)",
                    DataFaultKind::Missing);
        EXPECT_EQ(DataEntryExists(name.c_str(), u"b.bin", nullptr), kHrDataNotFound);
        EXPECT_EQ(ResolveDataEntryName(name.c_str(), resolved, u"b", &binary), hr::FileNotFound);
        expectNamed(GetDataEntryNumber(&number, name.c_str(), u"b.bin"), archive + u" (b.bin)",
                    DataFaultKind::Missing);
        continue;
      }
      // The index, read whole, says which entry lies about its place: that
      // entry is named, by the name asked for or by the one its number has.
      const std::u16string broken = c.kind == Damage::Place ? archive + u" (b.bin)" : archive;
      expectNamed(OpenArchiveEntry(&file, name.c_str(), u"b.bin", nullptr), broken, DataFaultKind::Broken);
      expectNamed(OpenArchiveEntryByIndex(&file, name.c_str(), 1, nullptr), broken, DataFaultKind::Broken);
      expectNamed(GetDataEntryNumber(&number, name.c_str(), u"b.bin"), broken, DataFaultKind::Broken);
      EXPECT_EQ(file.GetHandle(), plat::kInvalidFile);
      // Whether the archive holds the name is the index's to say: a wrong
      // place is told by the opening.
      if (c.kind == Damage::Place || c.kind == Damage::Tail) {
        EXPECT_EQ(DataEntryExists(name.c_str(), u"b.bin", nullptr), hr::Ok);
        continue;
      }
      expectNamed(DataEntryExists(name.c_str(), u"b.bin", nullptr), archive, DataFaultKind::Broken);
      expectNamed(ResolveDataEntryName(name.c_str(), resolved, u"b", &binary), archive, DataFaultKind::Broken);
    }
  }
  // An empty archive ends before its first chunk: broken data, said empty.
  ASSERT_TRUE(dir_.WriteFile(u"data/empty.arc", ""));
  for (const int mode : {kResourceLooseFirst, kResourceArchivesOnly}) {
    SCOPED_TRACE(mode);
    SetResourceAccessMode(mode);
    CArchiveReader file;
    const Result r = OpenArchiveEntry(&file, u"empty.arc", u"b.bin", nullptr);
    EXPECT_EQ(r.Code(), kHrBrokenData);
    ASSERT_NE(r.Fault(), nullptr);
    EXPECT_EQ(r.Fault()->file, root_ + u"empty.arc");
    EXPECT_EQ(r.Fault()->kind, DataFaultKind::Empty);
    EXPECT_EQ(OpenArchiveEntryByIndex(&file, u"empty.arc", 1, nullptr), kHrBrokenData);
  }
  // An entry number past the index's count is an entry the archive does
  // not hold, named by its number; the archive itself reads.
  SetResourceAccessMode(kResourceArchivesOnly);
  ASSERT_TRUE(lwfix::WriteSingleArchive(root_ + u"three.arc", entries));
  CArchiveReader file;
  expectNamed(OpenArchiveEntryByIndex(&file, u"three.arc", 3, nullptr), root_ + u"three.arc (#3)",
              DataFaultKind::Missing);
  SetResourceAccessMode(kResourceLooseFirst);
  expectNamed(OpenArchiveEntryByIndex(&file, u"three.arc", 3, nullptr), root_ + u"three.arc (#3)",
              DataFaultKind::Missing);
  ASSERT_EQ(OpenArchiveEntryByIndex(&file, u"three.arc", 2, nullptr), hr::Ok);
  EXPECT_EQ(ReadAll(file), Bytes("third"));
}

}  // namespace
