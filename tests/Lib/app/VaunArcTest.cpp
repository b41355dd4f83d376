/*
 * Checks the archive reader against archives built by the lwfix writer, both single files and an
 * index with separate volume files. Entries are opened by number or by name, their info is
 * compared with what was written, and their bytes are read through CArchiveReader. The malformed
 * cases build a good image in memory, change one thing, save it and expect a certain error code
 * and, where one entry is at fault, its name. Later tests cover volume names, mapping of system
 * errors, and indexes sorted in a different name order.
 */
#include "Lib/app/VaunArc.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "lwfixture/lib/ArcWriter.h"
#include "lwfixture/lib/TempDir.h"
#include "platform/base/Text.h"
#include "platform/base/TextCompare.h"

namespace {

using lwfix::ArcEntry;
using lwfix::ArcImages;
using lwfix::Bytes;
namespace af = lwfix::arcfield;

// The order matters: other tests rely on "start.bin" being entry 0 and on the 5000-byte "zeta.txt"
// being entry 4 and last. The set also holds a folder, a Japanese name and an empty entry, and the
// third value of each is its file word.
std::vector<ArcEntry> SampleEntries() {
  std::vector<ArcEntry> e;
  e.push_back({u"start.bin", Bytes("scenario start"), 7});
  e.push_back({u"sub\\a.bin", Bytes("in a folder"), 0});
  e.push_back({u"画像\\背景０１.png", Bytes("japanese name"), 0x12345678});
  e.push_back({u"Empty.dat", {}, 0});
  e.push_back({u"zeta.txt", Bytes(std::string(5000, 'z')), 0});
  return e;
}

// Reads an opened entry through the file object every caller uses.
std::vector<u8> ReadEntry(plat::FileHandle h, u32 size) {
  // Takes over the handle. It is closed before the read, so the reader must not depend on the
  // caller's handle staying open.
  CArchiveReader reader;
  EXPECT_EQ(reader.Open(h, size), hr::Ok);
  plat::CloseFile(h);
  std::vector<u8> data(size);
  // An empty entry is opened but not read, as the empty vector may have no buffer to pass.
  if (size) {
    EXPECT_EQ(reader.Read(data.data(), size), hr::Ok);
  }
  return data;
}

// Wraps a plain pointer so that EXPECT_EQ compares the text and not the addresses.
std::u16string Str(const char16_t* s) { return s; }

class ArchiveTest : public ::testing::Test {
 protected:
  std::u16string Path(std::u16string_view name) const { return dir_ / name; }
  lwfix::TempDir dir_;
};

TEST_F(ArchiveTest, SingleArchiveReadsBackEveryEntryByNameAndNumber) {
  const auto entries = SampleEntries();
  const std::u16string arc = Path(u"data.arc");
  ASSERT_TRUE(lwfix::WriteSingleArchive(arc, entries));
  for (size_t i = 0; i < entries.size(); ++i) {
    SCOPED_TRACE(plat::Utf16ToUtf8(entries[i].name));
    plat::FileHandle h = plat::kInvalidFile;
    ArchiveEntryInfo info;
    u32 count = 0;
    // The final true asks for the entry's number as well, and count receives the number of entries
    // in the whole archive.
    ASSERT_EQ(ArchiveOpenEntryByName(&h, arc.c_str(), entries[i].name.c_str(), &count, &info, true), kArcOk);
    EXPECT_EQ(count, entries.size());
    EXPECT_EQ(info.entryNumber, static_cast<i32>(i));
    EXPECT_EQ(Str(info.name), entries[i].name);
    EXPECT_EQ(Str(info.path), arc);
    EXPECT_EQ(info.fileWord, entries[i].fileWord);
    EXPECT_EQ(info.time, lwfix::kFixtureTime);
    EXPECT_EQ(info.contentSize, entries[i].data.size());
    EXPECT_EQ(ReadEntry(h, info.contentSize), entries[i].data);

    // Opening the same entry by number must give the same name and bytes. The count is optional,
    // so null is passed.
    ASSERT_EQ(ArchiveOpenEntryByIndex(&h, arc.c_str(), static_cast<u32>(i), nullptr, &info), kArcOk);
    EXPECT_EQ(info.entryNumber, static_cast<i32>(i));
    EXPECT_EQ(Str(info.name), entries[i].name);
    EXPECT_EQ(ReadEntry(h, info.contentSize), entries[i].data);
  }
}

TEST_F(ArchiveTest, NameLookupIgnoresLetterCaseAndReportsTheStoredSpelling) {
  const std::u16string arc = Path(u"data.arc");
  ASSERT_TRUE(lwfix::WriteSingleArchive(arc, SampleEntries()));
  plat::FileHandle h = plat::kInvalidFile;
  ArchiveEntryInfo info;
  // The info reports the spelling kept in the archive, "start.bin", not the one asked for.
  ASSERT_EQ(ArchiveOpenEntryByName(&h, arc.c_str(), u"START.BIN", nullptr, &info, false), kArcOk);
  plat::CloseFile(h);
  EXPECT_EQ(Str(info.name), u"start.bin");
  EXPECT_EQ(info.entryNumber, -1);  // not asked to resolve it
  ASSERT_EQ(ArchiveOpenEntryByName(&h, arc.c_str(), u"SUB\\A.BIN", nullptr, &info, true), kArcOk);
  plat::CloseFile(h);
  EXPECT_EQ(info.entryNumber, 1);
  EXPECT_EQ(ArchiveFindEntry(arc.c_str(), u"画像\\背景０１.PNG"), kArcOk);
  EXPECT_EQ(ArchiveFindEntry(arc.c_str(), u"missing.bin"), kArcNotFound);
  // The info pointer may be null too, and a missing name still gives its own code.
  EXPECT_EQ(ArchiveOpenEntryByName(&h, arc.c_str(), u"missing.bin", nullptr, nullptr, false), kArcNotFound);
  // Five entries are numbered 0 to 4, so 5 is the first number out of range.
  EXPECT_EQ(ArchiveOpenEntryByIndex(&h, arc.c_str(), 5, nullptr, nullptr), kArcTooManyEntries);
  EXPECT_EQ(ArchiveErrorToHresult(kArcNotFound), static_cast<HRESULT>(0x8007049Cu));
}

TEST_F(ArchiveTest, ManyEntriesAreAllFoundByTheBinarySearch) {
  std::vector<ArcEntry> entries;
  for (int i = 0; i < 300; ++i) {
    // 7919 shares no factor with 1000, so the 300 numbers are all different: i = 1 gives
    // "Name_919", i = 2 "Name_838" and i = 3 "name-757". The jumbled numbers, mixed case and two
    // different marks keep the order of insertion far from any sorted order.
    std::u16string name = plat::Utf8ToUtf16((i % 3 ? "Name_" : "name-") + std::to_string(i * 7919 % 1000));
    entries.push_back({name, Bytes(std::to_string(i)), 0});
  }
  const std::u16string arc = Path(u"many.arc");
  ASSERT_TRUE(lwfix::WriteSingleArchive(arc, entries));
  for (size_t i = 0; i < entries.size(); ++i) {
    plat::FileHandle h = plat::kInvalidFile;
    ArchiveEntryInfo info;
    ASSERT_EQ(ArchiveOpenEntryByName(&h, arc.c_str(), entries[i].name.c_str(), nullptr, &info, true), kArcOk);
    EXPECT_EQ(info.entryNumber, static_cast<i32>(i));
    // Each entry holds its own number as text, so a search that lands on a neighbour shows up in
    // the content.
    EXPECT_EQ(ReadEntry(h, info.contentSize), entries[i].data);
  }
}

TEST_F(ArchiveTest, SplitArchiveReadsEntriesFromTheirVolumes) {
  const auto entries = SampleEntries();
  const std::u16string arc = Path(u"gd.arc");
  // Base name "gd", extension "dat", three digits, two entries per volume and numbering from 6.
  // Five entries therefore fill gd006.dat, gd007.dat and gd008.dat.
  lwfix::ArcSplitOptions split{u"gd", u"dat", 3, 2, 6};
  ASSERT_TRUE(lwfix::WriteSplitArchive(arc, entries, split));
  EXPECT_FALSE(lwfix::ReadWholeFile(Path(u"gd007.dat")).empty());
  EXPECT_FALSE(lwfix::ReadWholeFile(Path(u"gd008.dat")).empty());
  for (size_t i = 0; i < entries.size(); ++i) {
    plat::FileHandle h = plat::kInvalidFile;
    ArchiveEntryInfo info;
    u32 count = 0;
    ASSERT_EQ(ArchiveOpenEntryByName(&h, arc.c_str(), entries[i].name.c_str(), &count, &info, true), kArcOk);
    EXPECT_EQ(count, entries.size());
    EXPECT_EQ(info.entryNumber, static_cast<i32>(i));
    // Entries 0 and 1 are in volume 6, 2 and 3 in volume 7, and 4 in volume 8.
    const std::u16string volume = i < 2 ? u"gd006.dat" : i < 4 ? u"gd007.dat" : u"gd008.dat";
    // For a split archive the path names the volume that holds the content, although the call was
    // given the index.
    EXPECT_EQ(Str(info.path), Path(volume));
    EXPECT_EQ(ReadEntry(h, info.contentSize), entries[i].data);
    ASSERT_EQ(ArchiveOpenEntryByIndex(&h, arc.c_str(), static_cast<u32>(i), nullptr, &info), kArcOk);
    EXPECT_EQ(ReadEntry(h, info.contentSize), entries[i].data);
  }
  u32 version = 0;
  ArchiveHeaderInfo header;
  ASSERT_EQ(ArchiveReadHeader(arc.c_str(), &version, &header), kArcOk);
  EXPECT_EQ(version, 2u);
  // The flags are masked because only some of their bits tell the kind of the archive.
  EXPECT_EQ(header.flags & kArcKindMask, kArcKindSplitIndex);
  EXPECT_EQ(Str(header.baseName), u"gd");
  EXPECT_EQ(Str(header.extension), u"dat");
  EXPECT_EQ(header.digits, 3);
}

TEST_F(ArchiveTest, VolumeFileNamesFollowTheIndexFolder) {
  char16_t out[kArcPathUnits];
  // The folder is all of the index path up to its last separator, of either kind, and is kept as
  // written. Volume 7 is padded to three digits, giving gd007.
  ASSERT_TRUE(ArchiveVolumeFileName(out, u"gd", u"dat", 3, 7, u"/data/game\\gd.arc"));
  EXPECT_EQ(Str(out), u"/data/game\\gd007.dat");
  // An empty extension leaves out the dot as well, zero digits means no padding, and an index
  // without a folder gives a bare name: "v12".
  ASSERT_TRUE(ArchiveVolumeFileName(out, u"v", u"", 0, 12, u"idx.arc"));
  EXPECT_EQ(Str(out), u"v12");
  // The folder alone has 257 units and "gd007.dat" adds nine. The result would not fit, and the
  // call reports that instead of cutting the name.
  const std::u16string longFolder = u"/" + std::u16string(255, u'a') + u"/x.arc";
  EXPECT_FALSE(ArchiveVolumeFileName(out, u"gd", u"dat", 3, 7, longFolder.c_str()));
}

TEST_F(ArchiveTest, ListingHoldsEveryEntryAndFindsNamesWithoutCase) {
  const auto entries = SampleEntries();
  for (bool split : {false, true}) {
    const std::u16string arc = Path(split ? u"s.arc" : u"one.arc");
    // The same checks run on both kinds, so a listing must not show whether the contents are in
    // the index file or in volumes.
    ASSERT_TRUE(split ? lwfix::WriteSplitArchive(arc, entries, {u"s", u"v", 2, 3, 0})
                      : lwfix::WriteSingleArchive(arc, entries));
    CXarxContentInfo list;
    ASSERT_EQ(list.Load(arc.c_str()), kArcOk);
    ASSERT_EQ(list.GetCount(), entries.size());
    for (u32 i = 0; i < list.GetCount(); ++i) {
      // The listing keeps the order in which the entries were written, so item i is entry i.
      EXPECT_EQ(list.GetItem(i)->name, entries[i].name);
      EXPECT_EQ(list.GetItem(i)->contentSize, entries[i].data.size());
    }
    // A number out of range gives null, so a caller has to check before using the item.
    EXPECT_EQ(list.GetItem(99), nullptr);
    const auto* found = list.FindByName(u"ZETA.TXT");
    ASSERT_NE(found, nullptr);
    // The search ignores case but returns the item with its stored spelling.
    EXPECT_EQ(found->name, u"zeta.txt");
    EXPECT_EQ(list.FindByName(u"nothing"), nullptr);
  }
}

// ---- Malformed archives ----------------------------------------------------------

// `entry`: the entry a fault in its own part names (its stored name), where
// the index read whole says which entry it describes; empty for a fault of
// the archive itself.
struct BadCase {
  // One way to damage a good archive: a label for failure messages, the change to make and the
  // error code it must lead to.
  const char* what;
  std::function<void(ArcImages&)> mutate;
  u32 expected;
  std::u16string entry = {};
};

// Gives the place of a field in the index image. The block is not checked for null, so its name
// has to be one that the builder recorded.
u64 At(const ArcImages& a, const char* block, u64 field = 0) { return a.index.Block(block)->offset + field; }

// Recomputes the block's CRC after the change, so the reader gets past the checksum and has to
// judge the value itself. Cases about a stale CRC use FlipByte alone.
void SetAndFix(ArcImages& a, const char* block, u64 field, u32 v) {
  a.index.SetU32(At(a, block, field), v);
  a.index.RecomputeCrc(block);
}

TEST_F(ArchiveTest, MalformedSingleArchivesGiveTheirErrorCodes) {
  // Not const, because an entry with a long name is added after the table has run.
  std::vector<ArcEntry> entries = SampleEntries();
  const std::vector<BadCase> cases = {
      {"version 1", [](ArcImages& a) { SetAndFix(a, "arcc", af::kArccVersion, 1); }, kArcBadVersion},
      {"version 3", [](ArcImages& a) { SetAndFix(a, "arcc", af::kArccVersion, 3); }, kArcBadVersion},
      {"not ARCC", [](ArcImages& a) { a.index.SetU8(0, 'X'); a.index.RecomputeCrc("arcc"); }, kArcBadType},
      {"entry count 0", [](ArcImages& a) { SetAndFix(a, "header", af::kHeaderCount, 0); }, kArcBadValue},
      {"count beyond the file", [](ArcImages& a) { SetAndFix(a, "header", af::kHeaderCount, 100000); }, kArcBadValue},
      {"kind volume", [](ArcImages& a) { SetAndFix(a, "header", af::kHeaderFlags, 2); }, kArcBadType},
      {"kind 5", [](ArcImages& a) { SetAndFix(a, "header", af::kHeaderFlags, 5); }, kArcBadValue},
      {"wrong marker", [](ArcImages& a) { a.index.SetU16(At(a, "header"), 0x1FF2); a.index.RecomputeCrc("header"); },
       kArcBadValue},
      {"header word changed, stale CRC", [](ArcImages& a) { a.index.FlipByte(At(a, "header", af::kHeaderWords)); },
       kArcBadCrc},
      {"address table position negative",
       [](ArcImages& a) {
         // Only the top bit is set, which makes the position negative when taken as a signed
         // 64-bit number.
         a.index.SetU64(At(a, "name", af::kNameAddressTable), 0x8000000000000000ull);
         a.index.RecomputeCrc("name");
       },
       kArcBadValue},
      {"name byte changed, stale CRC", [](ArcImages& a) { a.index.FlipByte(At(a, "record[0].body")); }, kArcBadCrc},
      {"file word changed, stale CRC", [](ArcImages& a) { a.index.FlipByte(At(a, "file[0]", af::kFileWord)); },
       kArcBadCrc, u"start.bin"},
      {"content size 0x80000001", [](ArcImages& a) { SetAndFix(a, "file[0]", af::kFileSize, 0x80000001u); },
       kArcBadValue, u"start.bin"},
      // An archive that ends before what it states is broken, not a failed read.
      {"content beyond the file", [](ArcImages& a) { SetAndFix(a, "file[0]", af::kFileSize, 0x7FFFFFFFu); },
       kArcBadType, u"start.bin"},
      {"content one byte past the end",
       [](ArcImages& a) {
         // Content starts right behind the file chunk, so Size() - content is all that is left of
         // the file. One more byte is the smallest length that runs past the end.
         const u64 content = At(a, "file[0]") + kArcFileChunkSize;
         SetAndFix(a, "file[0]", af::kFileSize, static_cast<u32>(a.index.Size() - content + 1));
       },
       kArcBadType, u"start.bin"},
      {"place at the end",
       [](ArcImages& a) { a.index.SetU64(At(a, "addr[0]", af::kAddrPosition), a.index.Size()); a.index.RecomputeCrc("addr[0]"); },
       kArcBadType, u"start.bin"},
      {"place past any a file can have",
       [](ArcImages& a) {
         // Sixteen below the point where 64 bits wrap, so adding to it could come out as a small,
         // believable position. It is refused as a bad value, unlike a place just at the end of
         // the file, which gives kArcBadType.
         a.index.SetU64(At(a, "addr[0]", af::kAddrPosition), 0xFFFFFFFFFFFFFFF0ull);
         a.index.RecomputeCrc("addr[0]");
       },
       kArcBadValue, u"start.bin"},
      {"place inside another entry's content",
       [](ArcImages& a) {
         // This place lies within the file but points at the 'z' bytes of entry 4, so no file
         // chunk begins there. The other entries are intact, so the fault is put on "start.bin".
         a.index.SetU64(At(a, "addr[0]", af::kAddrPosition), At(a, "file[4]") + kArcFileChunkSize);
         a.index.RecomputeCrc("addr[0]");
       },
       kArcBadValue, u"start.bin"},
      {"DAEN missing", [](ArcImages& a) { a.index.SetU8(At(a, "file[0]", af::kFileDaen), 'X'); a.index.RecomputeCrc("file[0]"); },
       kArcBadValue, u"start.bin"},
      {"address slot changed, stale CRC", [](ArcImages& a) { a.index.FlipByte(At(a, "addr[0]", af::kAddrPosition)); },
       kArcBadCrc},
      {"cut inside the index", [](ArcImages& a) { a.index.Cut(At(a, "nidx[2]")); }, kArcBadValue},
      // Cut short, an archive loses its last entries: that is the archive's
      // loss, as a last entry running past the end cannot be told from it.
      {"cut inside the content", [](ArcImages& a) { a.index.Cut(At(a, "file[0]") + 36); }, kArcBadType},
      {"placed on the last entry, whose length runs past the end",
       [](ArcImages& a) {
         // Entry 0 now shares the chunk of entry 4, whose stated length of 6000 goes beyond its
         // 5000 bytes. The last entry in the file runs out, so this counts as a cut archive and no
         // entry is named.
         a.index.SetU64(At(a, "addr[0]", af::kAddrPosition), At(a, "file[4]"));
         a.index.RecomputeCrc("addr[0]");
         SetAndFix(a, "file[4]", af::kFileSize, 6000);
       },
       kArcBadType},
      {"every place past the end",
       [](ArcImages& a) {
         // One place at the end is that entry's own fault, as in the earlier case, but when all
         // five are there the contents are gone as a whole and no name is given.
         for (const char* slot : {"addr[0]", "addr[1]", "addr[2]", "addr[3]", "addr[4]"}) {
           a.index.SetU64(At(a, slot, af::kAddrPosition), a.index.Size());
           a.index.RecomputeCrc(slot);
         }
       },
       kArcBadType},
      {"address slot beyond the table",
       [](ArcImages& a) { a.index.SetU16(At(a, "record[0].head", af::kRecordAddressSlot), 60000); a.index.RecomputeCrc("record[0].head"); },
       kArcBadType},
  };
  // Every case starts from a freshly built image, so changes never add up, and overwrites the same
  // bad.arc.
  for (const BadCase& c : cases) {
    SCOPED_TRACE(c.what);
    ArcImages images;
    ASSERT_TRUE(lwfix::BuildSingleArchive(entries, &images, nullptr));
    c.mutate(images);
    const std::u16string arc = Path(u"bad.arc");
    ASSERT_TRUE(images.Save(arc));
    plat::FileHandle h = plat::kInvalidFile;
    // A caller that passes no info still gets the same error code.
    EXPECT_EQ(ArchiveOpenEntryByIndex(&h, arc.c_str(), 0, nullptr, nullptr), c.expected);
    EXPECT_EQ(h, plat::kInvalidFile);  // left as it was
    // By number and by name alike, the fault says whose it is.
    ArchiveEntryInfo byNumber, byName;
    byName.faultEntry[0] = u'x';  // a stale name is not kept
    EXPECT_EQ(ArchiveOpenEntryByIndex(&h, arc.c_str(), 0, nullptr, &byNumber), c.expected);
    // The name differs in case from the stored one, yet faultEntry must report "start.bin" as
    // stored.
    EXPECT_EQ(ArchiveOpenEntryByName(&h, arc.c_str(), u"START.BIN", nullptr, &byName, true), c.expected);
    EXPECT_EQ(Str(byNumber.faultEntry), c.entry);
    EXPECT_EQ(Str(byName.faultEntry), c.entry);
    EXPECT_EQ(h, plat::kInvalidFile);
  }
  // A long name: 261 bytes are refused, 260 accepted.
  entries.push_back({std::u16string(261, u'n'), Bytes("long"), 0});  // entry 5
  ArcImages images;
  ASSERT_TRUE(lwfix::BuildSingleArchive(entries, &images, nullptr));
  ASSERT_TRUE(images.Save(Path(u"long.arc")));
  plat::FileHandle h = plat::kInvalidFile;
  // The builder writes the long name without complaint, so the refusal comes from the reader. The
  // new entry is number 5, behind the five samples.
  EXPECT_EQ(ArchiveOpenEntryByIndex(&h, Path(u"long.arc").c_str(), 5, nullptr, nullptr), kArcBadValue);
  // Drops one 'n', which leaves exactly the 260 that are allowed.
  entries.back().name.pop_back();
  ASSERT_TRUE(lwfix::WriteSingleArchive(Path(u"ok.arc"), entries));
  ArchiveEntryInfo info;
  ASSERT_EQ(ArchiveOpenEntryByName(&h, Path(u"ok.arc").c_str(), entries.back().name.c_str(), nullptr, &info, false),
            kArcOk);
  EXPECT_EQ(ReadEntry(h, info.contentSize), Bytes("long"));
}

TEST_F(ArchiveTest, ContentSizeLimitIsInclusive) {
  ArcImages images;
  ASSERT_TRUE(lwfix::BuildSingleArchive({{u"huge.bin", Bytes("x"), 0}}, &images, nullptr));
  // The length is raised in the chunk only; the image itself still holds a single byte of content.
  SetAndFix(images, "file[0]", af::kFileSize, kArcContentMax);
  const u64 contentAt = At(images, "file[0]") + kArcFileChunkSize;
  // The size passed to Save makes the file end exactly where the largest content ends, so the
  // length is at its limit yet does not run past the end.
  ASSERT_TRUE(images.index.Save(Path(u"huge.arc"), contentAt + kArcContentMax));  // a sparse tail
  plat::FileHandle h = plat::kInvalidFile;
  ArchiveEntryInfo info;
  ASSERT_EQ(ArchiveOpenEntryByName(&h, Path(u"huge.arc").c_str(), u"huge.bin", nullptr, &info, false), kArcOk);
  // Closed without reading, as only the accepted length and position matter here and the content
  // is huge.
  plat::CloseFile(h);
  EXPECT_EQ(info.contentSize, kArcContentMax);
  EXPECT_EQ(info.contentPosition, contentAt);
}

TEST_F(ArchiveTest, MalformedSplitArchivesGiveTheirErrorCodes) {
  const auto entries = SampleEntries();
  // Two entries per volume, numbered from 0 with two digits, so entry 0, the one opened in every
  // case, is in v00.dat, which is volumes[0].
  const lwfix::ArcSplitOptions split{u"v", u"dat", 2, 2, 0};
  struct SplitCase {
    const char* what;
    std::function<void(ArcImages&)> mutate;
    u32 expected;
    std::u16string entry = {};  // as in the single archive's table
  };
  const std::vector<SplitCase> cases = {
      {"digit count 10 is accepted (volume then missing)",
       [](ArcImages& a) { a.index.SetU16(At(a, "name.lengths", af::kSplitDigits), 10); a.index.RecomputeCrc("name.lengths"); },
       kArcNoFile},
      {"digit count 11",
       [](ArcImages& a) { a.index.SetU16(At(a, "name.lengths", af::kSplitDigits), 11); a.index.RecomputeCrc("name.lengths"); },
       kArcBadValue},
      {"base length 261",
       [](ArcImages& a) { a.index.SetU16(At(a, "name.lengths", af::kSplitBaseLength), 261); a.index.RecomputeCrc("name.lengths"); },
       kArcBadValue},
      {"volume header says kind 0",
       [](ArcImages& a) {
         // The index stays untouched and only the volume changes. Kinds 0 and 1 are valid
         // elsewhere, but a file that the index names as a volume must say it is one.
         auto& v = a.volumes[0].image;
         v.SetU32(v.Block("header")->offset + af::kHeaderFlags, 0);
         v.RecomputeCrc("header");
       },
       kArcBadType},
      {"volume header says kind 1",
       [](ArcImages& a) {
         auto& v = a.volumes[0].image;
         v.SetU32(v.Block("header")->offset + af::kHeaderFlags, 1);
         v.RecomputeCrc("header");
       },
       kArcBadType},
      {"volume version 3",
       [](ArcImages& a) {
         auto& v = a.volumes[0].image;
         v.SetU32(v.Block("arcc")->offset + af::kArccVersion, 3);
         v.RecomputeCrc("arcc");
       },
       kArcBadVersion},
      {"volume FILE chunk with stale CRC",
       [](ArcImages& a) { a.volumes[0].image.FlipByte(a.volumes[0].image.Block("file[0]")->offset + af::kFileWord); },
       kArcBadCrc, u"start.bin"},
      {"place past the volume's end",
       [](ArcImages& a) { a.index.SetU64(At(a, "addr[0]", af::kAddrPosition), a.volumes[0].image.Size()); a.index.RecomputeCrc("addr[0]"); },
       kArcBadType, u"start.bin"},
      {"place that would wrap",
       [](ArcImages& a) {
         // Still positive as a signed number, but only sixteen steps from the largest, so adding a
         // chunk or content length could leave the signed range. It has to be refused before such
         // a sum is used.
         a.index.SetU64(At(a, "addr[0]", af::kAddrPosition), 0x7FFFFFFFFFFFFFF0ull);
         a.index.RecomputeCrc("addr[0]");
       },
       kArcBadValue, u"start.bin"},
      {"length past the volume's end",
       [](ArcImages& a) {
         auto& v = a.volumes[0].image;
         // States 65536 bytes, while the volume holds just two short contents of 14 and 11 bytes.
         v.SetU32(v.Block("file[0]")->offset + af::kFileSize, 0x10000);
         v.RecomputeCrc("file[0]");
       },
       kArcBadType, u"start.bin"},
      {"volume missing", [](ArcImages& a) { a.volumes[0].fileName = u"elsewhere.dat"; }, kArcNoFile},
  };
  for (const SplitCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case gets a folder of its own. In a shared one, the case with the missing volume would
    // find the v00.dat left by an earlier case.
    lwfix::TempDir dir;
    ArcImages images;
    ASSERT_TRUE(lwfix::BuildSplitArchive(entries, split, &images, nullptr));
    c.mutate(images);
    ASSERT_TRUE(images.Save(dir / u"idx.arc"));
    plat::FileHandle h = plat::kInvalidFile;
    ArchiveEntryInfo info;
    EXPECT_EQ(ArchiveOpenEntryByIndex(&h, (dir / u"idx.arc").c_str(), 0, nullptr, &info), c.expected);
    EXPECT_EQ(h, plat::kInvalidFile);
    // Faults of the index or of a volume as a whole leave the name empty; those in the entry's own
    // chunk or place name "start.bin".
    EXPECT_EQ(Str(info.faultEntry), c.entry);
  }
  // A volume opened as an archive.
  lwfix::TempDir dir;
  // A sound archive this time: opening its volume directly fails because of what the file is, not
  // because of damage.
  ASSERT_TRUE(lwfix::WriteSplitArchive(dir / u"idx.arc", entries, split));
  plat::FileHandle h = plat::kInvalidFile;
  EXPECT_EQ(ArchiveOpenEntryByIndex(&h, (dir / u"v00.dat").c_str(), 0, nullptr, nullptr), kArcBadType);
}

TEST_F(ArchiveTest, SplitNamesNeverLeaveTheIndexFolder) {
  // Every base holds a separator or is "..", and joined to the index folder it could point
  // somewhere else.
  for (const char16_t* base : {u"..\\up", u"../up", u"/abs", u"a\\b", u".."}) {
    SCOPED_TRACE(plat::Utf16ToUtf8(base));
    lwfix::TempDir dir;
    ArcImages images;
    lwfix::ArcSplitOptions split{base, u"dat", 1, 5, 0};
    ASSERT_TRUE(lwfix::BuildSplitArchive(SampleEntries(), split, &images, nullptr));
    // Saves only the index, so nothing is written under these names. With no volume present,
    // kArcBadValue and not kArcNoFile shows that the name is refused before the volume is looked
    // for.
    ASSERT_TRUE(images.index.Save(dir / u"idx.arc"));
    plat::FileHandle h = plat::kInvalidFile;
    EXPECT_EQ(ArchiveOpenEntryByIndex(&h, (dir / u"idx.arc").c_str(), 0, nullptr, nullptr), kArcBadValue);
  }
  lwfix::TempDir dir;
  ArcImages images;
  // The extension is checked as well as the base, which is harmless here.
  ASSERT_TRUE(lwfix::BuildSplitArchive(SampleEntries(), {u"v", u"..", 1, 5, 0}, &images, nullptr));
  ASSERT_TRUE(images.index.Save(dir / u"idx.arc"));
  plat::FileHandle h = plat::kInvalidFile;
  EXPECT_EQ(ArchiveOpenEntryByIndex(&h, (dir / u"idx.arc").c_str(), 0, nullptr, nullptr), kArcBadValue);
}

TEST_F(ArchiveTest, OpeningFailuresMapWin32Errors) {
  plat::FileHandle h = plat::kInvalidFile;
  // A missing file and a missing folder give different codes, and each maps to its own HRESULT
  // below.
  EXPECT_EQ(ArchiveOpenEntryByIndex(&h, Path(u"none.arc").c_str(), 0, nullptr, nullptr), kArcNoFile);
  EXPECT_EQ(ArchiveOpenEntryByIndex(&h, Path(u"nofolder/none.arc").c_str(), 0, nullptr, nullptr), kArcNoPath);
  EXPECT_EQ(ArchiveErrorToHresult(kArcNoFile), hr::FileNotFound);
  EXPECT_EQ(ArchiveErrorToHresult(kArcNoPath), hr::PathNotFound);
  const std::u16string arc = Path(u"locked.arc");
  ASSERT_TRUE(lwfix::WriteSingleArchive(arc, SampleEntries()));
  {
    plat::File holder;
    // Holds the file open without sharing for the length of the scope, so the open inside it meets
    // a sharing conflict and gives kArcLocked.
    ASSERT_TRUE(holder.Open(arc, plat::kAccessReadWrite, plat::kShareNone, plat::FileDisposition::OpenExisting));
    EXPECT_EQ(ArchiveOpenEntryByIndex(&h, arc.c_str(), 0, nullptr, nullptr), kArcLocked);
  }
  // Null for the handle, the archive path or the entry name is reported as an invalid argument.
  EXPECT_EQ(ArchiveOpenEntryByIndex(nullptr, arc.c_str(), 0, nullptr, nullptr), kArcInvalidArg);
  EXPECT_EQ(ArchiveOpenEntryByName(&h, nullptr, u"x", nullptr, nullptr, false), kArcInvalidArg);
  EXPECT_EQ(ArchiveFindEntry(arc.c_str(), nullptr), kArcInvalidArg);
  EXPECT_EQ(ArchiveCheckFile(arc.c_str()), kArcOk);
  // System error 5 has an archive code of its own, while 87 has none and falls back to the general
  // kArcOpenFailed.
  EXPECT_EQ(ArchiveErrorFromWin32(5), kArcAccessDenied);
  EXPECT_EQ(ArchiveErrorFromWin32(87), kArcOpenFailed);
  // 99 is no archive code, so it gets the general failure and the text for an undefined error.
  EXPECT_EQ(ArchiveErrorToHresult(99), hr::Fail);
  EXPECT_EQ(Str(ArchiveErrorText(99)), u"未定義のエラー");
  EXPECT_EQ(Str(ArchiveErrorText(kArcBadCrc)), u"CRC が不正");
}

TEST_F(ArchiveTest, FixtureOutputIsDeterministic) {
  // Two separate builds from equal input must match byte for byte, so nothing in the writer may
  // depend on the time or on memory addresses.
  ArcImages a, b;
  ASSERT_TRUE(lwfix::BuildSplitArchive(SampleEntries(), {u"v", u"dat", 2, 2, 0}, &a, nullptr));
  ASSERT_TRUE(lwfix::BuildSplitArchive(SampleEntries(), {u"v", u"dat", 2, 2, 0}, &b, nullptr));
  EXPECT_EQ(a.index.Bytes(), b.index.Bytes());
  // Five entries at two per volume make three volumes; this is asserted because the next line
  // indexes the third.
  ASSERT_EQ(a.volumes.size(), 3u);
  EXPECT_EQ(a.volumes[2].image.Bytes(), b.volumes[2].image.Bytes());
  std::string error;
  // The names differ only in case, and since lookup ignores case the builder refuses them as
  // duplicates and explains why in error.
  EXPECT_FALSE(lwfix::BuildSingleArchive({{u"A.bin", {}, 0}, {u"a.BIN", {}, 0}}, &a, &error));
  EXPECT_FALSE(error.empty());
}

// The name order of another tool: letters compared without case, but every
// punctuation mark before every digit and letter, in an order of its own
// ('~' before '_' before '-'), and digits after the marks.
int OtherWeight(char16_t c) {
  // Folding first gives both cases of a letter the same weight.
  c = plat::FoldCase(c);
  if (c == u'~') return 1;
  if (c == u'_') return 2;
  if (c == u'-') return 3;
  // Any other ASCII mark weighs at most 4 + 127 = 131, which stays below the 0x100 where digits,
  // letters and everything outside ASCII begin.
  if (c < 0x80 && !(c >= u'0' && c <= u'9') && !(c >= u'a' && c <= u'z')) return 4 + c;
  return 0x100 + c;
}
// The first pair of unequal weights decides, and if one name is the start of the other, the
// shorter comes first. "a_b" precedes "a-b" as 2 < 3, and both precede "ab" because marks weigh
// less than letters.
bool OtherCollationLess(std::u16string_view a, std::u16string_view b) {
  for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
    const int x = OtherWeight(a[i]), y = OtherWeight(b[i]);
    if (x != y) return x < y;
  }
  return a.size() < b.size();
}

// Upper case for the letters the fold folds (the fold's inverse on them).
std::u16string Upper(std::u16string_view s) {
  std::u16string out(s);
  for (char16_t& c : out) {
    // Tries the distances at which capitals can lie and keeps one only if it folds back to c. 'a'
    // is 0x20 above 'A', 'ⅳ' is 0x10 above 'Ⅳ', and 'ё' fits neither, so its capital U+0401 is
    // tried by itself. A character without a capital stays as it is.
    for (char16_t u : {static_cast<char16_t>(c - 0x20), static_cast<char16_t>(c - 0x10), u'\u0401'})
      if (u != c && plat::FoldCase(u) == c) {
        c = u;
        break;
      }
  }
  return out;
}
std::u16string Lower(std::u16string_view s) {
  std::u16string out(s);
  for (char16_t& c : out) c = plat::FoldCase(c);
  return out;
}

TEST_F(ArchiveTest, IndexInAnotherCollationFindsEveryEntryByAnySpellingOfCase) {
  std::vector<ArcEntry> entries;
  // Many names differ only in a mark or its place, such as a-b, a_b, a~b and ab, which is where
  // two name orders disagree. Greek, Cyrillic, Roman numeral and full-width letters test folding
  // outside ASCII.
  const char16_t* names[] = {u"a-b.bin",  u"a_b.bin",  u"a~b.bin",   u"ab.bin",     u"a.bin",     u"A0.bin",
                             u"a9~.bin",  u"b-c.bin",  u"b_c.bin",   u"bc.bin",     u"Ωmega.bin", u"ωx.bin",
                             u"Жук.bin",  u"ёлка.bin", u"Ёж.bin",    u"Ⅲ.bin",      u"ⅳ.bin",     u"Ｆｕｌｌ.bin",
                             u"zz.bin",   u"z-z.bin",  u"_lead.bin", u"~tilde.bin", u"-dash.bin", u"画像\\x.png"};
  for (size_t i = 0; i < std::size(names); ++i)
    entries.push_back({names[i], Bytes("entry " + std::to_string(i)), static_cast<u32>(i)});
  const std::u16string arc = Path(u"other.arc");
  ArcImages images;
  std::string error;
  // The comparison passed in sets the order of the name index, so the reader meets an index sorted
  // by rules other than its own and still has to find each name.
  ASSERT_TRUE(lwfix::BuildSingleArchive(entries, &images, &error, &OtherCollationLess)) << error;
  ASSERT_TRUE(images.Save(arc));
  for (size_t i = 0; i < entries.size(); ++i) {
    // Stored, all upper and all lower spelling must lead to the same entry, which its number and
    // content confirm.
    for (const std::u16string& spelling : {entries[i].name, Upper(entries[i].name), Lower(entries[i].name)}) {
      SCOPED_TRACE(plat::Utf16ToUtf8(spelling));
      plat::FileHandle h = plat::kInvalidFile;
      ArchiveEntryInfo info;
      ASSERT_EQ(ArchiveOpenEntryByName(&h, arc.c_str(), spelling.c_str(), nullptr, &info, true), kArcOk);
      EXPECT_EQ(Str(info.name), entries[i].name);  // the stored spelling
      EXPECT_EQ(info.entryNumber, static_cast<i32>(i));
      EXPECT_EQ(ReadEntry(h, info.contentSize), entries[i].data);
      EXPECT_EQ(ArchiveFindEntry(arc.c_str(), spelling.c_str()), kArcOk);
    }
  }
  // These miss in different ways: a near neighbour, a stored name cut short, an empty name, one
  // close to the end of the order and one outside ASCII.
  for (const char16_t* missing : {u"a-c.bin", u"a.bi", u"", u"zzz.bin", u"Ωmeg.bin"})
    EXPECT_EQ(ArchiveFindEntry(arc.c_str(), missing), kArcNotFound) << plat::Utf16ToUtf8(missing);

  // The same names in our own order are found as well.
  ASSERT_TRUE(lwfix::WriteSingleArchive(Path(u"ours.arc"), entries));
  // Searches with the upper-case spelling, so the default order is also tested with names that
  // differ from the stored ones.
  for (const ArcEntry& e : entries)
    EXPECT_EQ(ArchiveFindEntry(Path(u"ours.arc").c_str(), Upper(e.name).c_str()), kArcOk);
}

}  // namespace
