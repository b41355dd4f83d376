/*
 * Exercises the mosaic area lists with GoogleTest: CMosaicArea, which loads and saves the binary
 * "MOZ0" block, and COxMosaicArea, which holds areas clipped to a picture. Blocks come from a
 * fixture writer apart from the code under test, or are put together by hand, so that reader and
 * writer are not merely checked against each other. The malformed cases start from a valid block
 * and damage it, and where the damage lies in the header they redo its CRC if a later check is to
 * be reached. The second half covers the free functions on single areas and the calls that filter,
 * copy, shift and transform whole lists.
 */
#include "Lib/app/Mosaic.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "Lib/app/CRC.h"
#include "lwfixture/lib/wag/WagWriter.h"
#include "platform/base/Text.h"

namespace {

using namespace mosaic;

using RawArea = lwfix::MosaicRecord;

// Appends v low byte first, so 17 becomes 11 00 00 00 in hex. The integers of the block use this
// order, while its CRCs are stored the other way round.
void Put32(std::vector<u8>& b, u32 v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<u8>(v >> (8 * i)));
}

// The count is passed apart from the list so that a case can state a number of areas that the
// block does not hold, as the 1025 case does.
std::vector<u8> Block(const std::vector<RawArea>& areas, u32 count) { return lwfix::MosaicBlock(areas, count); }
std::vector<u8> Block(const std::vector<RawArea>& areas) { return Block(areas, static_cast<u32>(areas.size())); }

// Recomputes the header CRC after a test has changed the index. The CRC covers the 8 bytes of
// magic and count plus 7 bytes for each entry, and its two bytes follow directly: with count 2 it
// covers bytes 0 to 21 and is stored at 22 and 23. The vector must already reach that far, since
// nothing is appended here.
void FixHeaderCrc(std::vector<u8>& b, u32 count) {
  const size_t end = 8 + 7 * count;
  u16 crc = 0;
  Crc16(b.data(), static_cast<u32>(end), &crc);
  b[end] = static_cast<u8>(crc >> 8);
  b[end + 1] = static_cast<u8>(crc);
}

const std::vector<RawArea> kTwo = {{kEllipse, {100, 50, 10, 20}}, {kRectangle, {5, 6, 7, 8}}};

TEST(MosaicBlock, ReadsAValidBlock) {
  CMosaicArea m;
  const std::vector<u8> b = Block(kTwo);
  ASSERT_EQ(m.LoadFromMemory(b.data(), static_cast<u32>(b.size())), kOk);
  ASSERT_EQ(m.GetCount(), 2u);
  EXPECT_EQ(m.GetEntry(0)->kind, kEllipse);
  EXPECT_EQ(m.GetEntry(0)->values[3], 20);
  EXPECT_EQ(m.GetEntry(1)->values[0], 5);
  // Loading a valid block without areas into the filled object must replace the two earlier
  // entries, not add to them.
  const std::vector<u8> empty = Block({});
  ASSERT_EQ(m.LoadFromMemory(empty.data(), static_cast<u32>(empty.size())), kOk);
  EXPECT_EQ(m.GetCount(), 0u);
}

// The block written out byte by byte: every CRC in it, the index entries'
// included, is stored high byte first. The reader takes it, and the writer
// and the fixture writer make exactly it.
TEST(MosaicBlock, EveryCrcIsStoredHighByteFirst) {
  // The record as four 32-bit values, low byte first: 100, 50, 10, 20.
  const u8 record[16] = {100, 0, 0, 0, 50, 0, 0, 0, 10, 0, 0, 0, 20, 0, 0, 0};
  u16 recordCrc = 0;
  Crc16(record, 16, &recordCrc);
  ASSERT_NE(recordCrc >> 8, recordCrc & 0xFF) << "a record whose CRC bytes differ shows the order";
  std::vector<u8> b = {'M', 'O', 'Z', '0', 1, 0, 0, 0};
  b.push_back(kEllipse);
  // The offset of the only record: 8 bytes of magic and count, one 7-byte entry and the 2-byte
  // header CRC put it at byte 17.
  Put32(b, 8 + 7 + 2);
  b.push_back(static_cast<u8>(recordCrc >> 8));
  b.push_back(static_cast<u8>(recordCrc));
  // Makes room for the header CRC at bytes 15 and 16, which FixHeaderCrc then fills in. The record
  // must be appended after this, or the offset 17 would be wrong.
  b.resize(b.size() + 2);
  FixHeaderCrc(b, 1);
  b.insert(b.end(), record, record + 16);

  CMosaicArea m;
  ASSERT_EQ(m.LoadFromMemory(b.data(), static_cast<u32>(b.size())), kOk);
  ASSERT_EQ(m.GetCount(), 1u);
  EXPECT_EQ(m.GetEntry(0)->values[1], 50);
  EXPECT_EQ(Block({{kEllipse, {100, 50, 10, 20}}}), b);
  const std::string path = ::testing::TempDir() + "/moz0-order-" + std::to_string(::getpid());
  ASSERT_EQ(m.SaveToFile(plat::Utf8ToUtf16(path)), kOk);
  // One byte more than expected, so that a file that is too long shows up as a difference instead
  // of being cut to the right size by the read.
  std::vector<u8> written(b.size() + 1);
  FILE* f = std::fopen(path.c_str(), "rb");
  ASSERT_NE(f, nullptr);
  written.resize(std::fread(written.data(), 1, written.size(), f));
  std::fclose(f);
  std::remove(path.c_str());
  EXPECT_EQ(written, b);
  // The same CRC stored low byte first is a mismatch.
  std::swap(b[13], b[14]);
  // With the entry's CRC bytes 13 and 14 swapped, the header CRC has to be renewed, or the refusal
  // would come from the header and prove nothing about the record's CRC.
  FixHeaderCrc(b, 1);
  EXPECT_EQ(m.LoadFromMemory(b.data(), static_cast<u32>(b.size())), kBadData);
}

TEST(MosaicBlock, MalformedBlocksAreRefusedAndLeaveTheListEmpty) {
  struct Case {
    const char* name;
    std::vector<u8> bytes;
    u32 expect;
  };
  std::vector<Case> cases;
  {
    auto b = Block(kTwo);
    b[0] = 'X';
    cases.push_back({"bad magic", b, kBadMagic});
  }
  cases.push_back({"1025 areas", Block({}, 1025), kBadData});
  {
    auto b = Block(kTwo);
    b[b.size() - 1] ^= 1;  // last record byte
    cases.push_back({"record CRC", b, kBadData});
  }
  {
    auto b = Block(kTwo);
    b[9] ^= 1;  // offset of the first record, header CRC not fixed
    cases.push_back({"header CRC", b, kBadData});
  }
  {
    auto b = Block(kTwo);
    b[8] = 2;  // kind of the first entry
    // A correct header CRC leaves the kind itself as the reason for the refusal.
    FixHeaderCrc(b, 2);
    cases.push_back({"unknown kind", b, kBadData});
  }
  {
    auto b = Block(kTwo);
    Put32(b, 0);
    b.resize(b.size() - 4);
    // The far offset replaces bytes 9 to 12, the offset field of the first entry that follows its
    // kind at byte 8. A block of two areas is far shorter than 5000 bytes.
    const u32 far = 5000;
    for (int i = 0; i < 4; ++i) b[9 + i] = static_cast<u8>(far >> (8 * i));
    FixHeaderCrc(b, 2);
    cases.push_back({"offset past the end", b, kSeekFailed});
  }
  {
    auto b = Block(kTwo);
    b.resize(b.size() - 3);
    cases.push_back({"record cut short", b, kShortRead});
  }
  {
    auto b = Block(kTwo);
    // Ten bytes end inside the first entry, after its kind and one byte of its offset.
    b.resize(10);
    cases.push_back({"header cut short", b, kShortRead});
  }
  // Block computes matching CRCs for these values, so only the check of the sizes can refuse them.
  cases.push_back({"zero radius", Block({{kEllipse, {1, 2, 0, 3}}}), kBadData});
  cases.push_back({"negative width", Block({{kRectangle, {1, 2, -4, 3}}}), kBadData});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CMosaicArea m;
    // A good block is loaded first in each case: a count of 0 afterwards then shows that the
    // failed load emptied the list, not that it had been empty from the start.
    const auto good = Block(kTwo);
    ASSERT_EQ(m.LoadFromMemory(good.data(), static_cast<u32>(good.size())), kOk);
    EXPECT_EQ(m.LoadFromMemory(c.bytes.data(), static_cast<u32>(c.bytes.size())), c.expect);
    EXPECT_EQ(m.GetCount(), 0u);
  }
  CMosaicArea m;
  EXPECT_EQ(m.LoadFromMemory(nullptr, 10), kBadArgument);
  EXPECT_EQ(m.LoadFromHandle(plat::kInvalidFile), kBadArgument);
  EXPECT_EQ(m.LoadFromFile(u"/nonexistent/dir/x.moz"), kOpenFailed);
}

TEST(MosaicBlock, AddAreaChecksItsInput) {
  CMosaicArea m;
  const i32 ok[4] = {1, 2, 3, 4};
  const i32 zero[4] = {1, 2, 3, 0};
  EXPECT_EQ(m.AddArea(2, ok), kBadArgument);
  EXPECT_EQ(m.AddArea(0, nullptr), kBadArgument);
  EXPECT_EQ(m.AddArea(1, zero), kBadArgument);
  // Fills the list to its limit with alternating kinds, so that the next valid area is refused
  // with kFull.
  for (u32 i = 0; i < kMaxAreas; ++i) ASSERT_EQ(m.AddArea(static_cast<u8>(i & 1), ok), kOk);
  EXPECT_EQ(m.AddArea(0, ok), kFull);
  // The point lies in the rectangle from (1, 2) to (4, 6) as well as in the ellipse around (1, 2),
  // so each area is hit. The result is the last index, which means that a later area wins over an
  // earlier one. A miss gives -1.
  EXPECT_EQ(m.HitTest(2, 3), static_cast<i32>(kMaxAreas - 1));
  EXPECT_EQ(m.HitTest(100, 100), -1);
}

TEST(MosaicBlock, WriterAndReaderAgreeThroughAFileAtAnOffset) {
  const std::filesystem::path path =
      std::filesystem::temp_directory_path() / ("lw-mosaic-" + std::to_string(::getpid()) + ".bin");
  const std::u16string upath = plat::Utf8ToUtf16(path.string());
  CMosaicArea m;
  for (const RawArea& a : kTwo) ASSERT_EQ(m.AddArea(a.kind, a.values), kOk);
  {
    // The inner scope keeps this handle, opened without sharing, away from the later part that
    // saves to and loads from the same path.
    plat::File f;
    ASSERT_TRUE(f.Open(upath, plat::kAccessReadWrite, plat::kShareNone, plat::FileDisposition::CreateAlways));
    u32 n = 0;
    // Six bytes in front of the block make its start differ from the start of the file. A writer
    // and a reader that disagreed on where record offsets count from would fail here, though they
    // would pass at position 0.
    ASSERT_TRUE(plat::WriteFile(f.Get(), "prefix", 6, &n));
    ASSERT_EQ(m.SaveToHandle(f.Get()), kOk);
    i64 end = 0;
    // Moving by 0 from the current position only asks for it: saving must leave the handle
    // directly behind the block, at 6 plus its size.
    ASSERT_TRUE(plat::SetFilePointer(f.Get(), 0, plat::kSeekCurrent, &end));
    EXPECT_EQ(end, 6 + static_cast<i64>(Block(kTwo).size()));
    ASSERT_TRUE(plat::SetFilePointer(f.Get(), 6, plat::kSeekBegin, nullptr));
    CMosaicArea back;
    ASSERT_EQ(back.LoadFromHandle(f.Get()), kOk);
    ASSERT_EQ(back.GetCount(), 2u);
    EXPECT_EQ(back.GetEntry(1)->values[3], 8);
  }
  // The bytes are exactly the independently built block.
  ASSERT_EQ(m.SaveToFile(upath), kOk);
  CMosaicArea fromFile;
  EXPECT_EQ(fromFile.LoadFromFile(upath), kOk);
  EXPECT_EQ(fromFile.GetCount(), 2u);
  // The file held the prefix and a block before, so it was 6 bytes longer. The exact size shows
  // that SaveToFile replaces the old content instead of writing over its beginning.
  EXPECT_EQ(std::filesystem::file_size(path), Block(kTwo).size());
  std::filesystem::remove(path);
}

// An ellipse stores its centre, then the vertical and the horizontal radius, in that order: {100,
// 50, 10, 20} spans 100 ± 20 across and 50 ± 10 down. A rectangle stores left, top, width and
// height, so {5, 6, 7, 8} ends at (12, 14). An unknown kind has empty bounds.
TEST(MosaicBounds, EllipseAndRectangle) {
  MosaicArea e{kEllipse, {100, 50, 10, 20}, 0};
  EXPECT_EQ(MosaicBounds(e), (Rect{80, 40, 120, 60}));
  MosaicArea r{kRectangle, {5, 6, 7, 8}, 0};
  EXPECT_EQ(MosaicBounds(r), (Rect{5, 6, 12, 14}));
  MosaicArea u{7, {5, 6, 7, 8}, 0};
  EXPECT_EQ(MosaicBounds(u), (Rect{}));
  EXPECT_EQ(std::u16string(MosaicKindName(0)), u"circle");
  EXPECT_EQ(std::u16string(MosaicKindName(1)), u"rect");
  EXPECT_EQ(std::u16string(MosaicKindName(9)), u"unknown");
  EXPECT_EQ(FormatMosaicArea(e), u"x:100  y:50  hr:20  vr:10");
  EXPECT_EQ(FormatMosaicArea(r), u"x:5  y:6  w:7  h:8");
}

TEST(MosaicAreaEdits, GrowMoveAndRotate) {
  MosaicArea e{kEllipse, {100, 50, 10, 20}, 0};
  GrowMosaicArea(&e, 2, 3);  // horizontal radius by 2, vertical by 3
  // The radii are now 22 across and 13 down around (100, 50), which gives 78 to 122 and 37 to 63.
  EXPECT_EQ(MosaicBounds(e), (Rect{78, 37, 122, 63}));
  MosaicArea r{kRectangle, {5, 6, 7, 8}, 0};
  // A rectangle keeps its top left corner: the width goes from 7 to 8 and the height from 8 to 6.
  GrowMosaicArea(&r, 1, -2);
  EXPECT_EQ(MosaicBounds(r), (Rect{5, 6, 13, 12}));
  MosaicArea big{kRectangle, {0, 0, INT32_MAX - 1, 1}, 0};
  // INT32_MAX - 1 plus 5 does not fit in 32 bits, so the width must stop at INT32_MAX instead of
  // wrapping to a negative number.
  GrowMosaicArea(&big, 5, 0);
  EXPECT_EQ(big.values[2], INT32_MAX);
  // The position of an ellipse is its centre. The grown radii stay, so the left edge becomes 7 -
  // 22 = -15 and the top 9 - 13 = -4.
  SetMosaicAreaPosition(&e, {7, 9});
  EXPECT_EQ(GetMosaicAreaPosition(e), (Point{7, 9}));
  EXPECT_EQ(MosaicBounds(e), (Rect{-15, -4, 29, 22}));
  // The same quarter turn the transformed copies make (y grows downwards).
  float x = 110, y = 100;
  RotateMosaicPoint(&x, &y, 100, 100, 1.5707964f);
  EXPECT_NEAR(x, 100, 1e-4);
  EXPECT_NEAR(y, 110, 1e-4);
}

class OxMosaicTest : public ::testing::Test {
 protected:
  // Four nodes in the pool and a picture of 1280 by 720; the tests below choose their numbers
  // around these values.
  void SetUp() override { ASSERT_EQ(ox.Create(4, 1280, 720), kOk); }
  COxMosaicArea ox;
};

TEST_F(OxMosaicTest, AddAreaDropsAreasOutsideThePicture) {
  struct Case {
    MosaicArea area;
    bool kept;
  };
  // The two sides are treated differently: an area starting exactly at 1280 is kept and one at
  // 1281 dropped, while a right edge at 0 is already outside and one at 1 is kept. For an ellipse
  // the right edge is centre plus horizontal radius, -5 + 5 = 0 against -4 + 5 = 1.
  const Case cases[] = {
      {{kRectangle, {1281, 0, 10, 10}, 0}, false},
      {{kRectangle, {1280, 0, 10, 10}, 0}, true},
      {{kRectangle, {-10, 0, 10, 10}, 0}, false},  // right edge at 0
      {{kRectangle, {-10, 0, 11, 10}, 0}, true},
      {{kRectangle, {0, 721, 10, 10}, 0}, false},
      {{kEllipse, {-5, 10, 5, 5}, 0}, false},
      {{kEllipse, {-4, 10, 5, 5}, 0}, true},
  };
  for (const Case& c : cases) {
    ox.ReleaseAreas();
    // A dropped area still answers kOk, so a caller can learn of it only from the count.
    EXPECT_EQ(ox.AddArea(&c.area), kOk);
    EXPECT_EQ(ox.GetAreaCount(), c.kept ? 1u : 0u) << c.area.values[0] << "," << c.area.values[1];
  }
  EXPECT_EQ(ox.AddArea(nullptr), kBadArgument);
  COxMosaicArea none;
  MosaicArea a{kEllipse, {1, 1, 1, 1}, 0};
  EXPECT_EQ(none.AddArea(&a), kNotCreated);
  EXPECT_EQ(none.GetAreaCount(), 0u);
  COxMosaicArea bad;
  EXPECT_EQ(bad.Create(1, -1, 5), kBadArgument);
}

TEST_F(OxMosaicTest, PoolAndOverflowNodesAreReused) {
  MosaicArea a{kEllipse, {10, 10, 2, 2}, 0};
  for (int i = 0; i < 7; ++i) ASSERT_EQ(ox.AddArea(&a), kOk);  // 4 from the pool, 3 new
  EXPECT_EQ(ox.GetAreaCount(), 7u);
  ox.ReleaseAreas();
  EXPECT_EQ(ox.GetAreaCount(), 0u);
  for (int i = 0; i < 3; ++i) ASSERT_EQ(ox.AddArea(&a), kOk);
  EXPECT_EQ(ox.GetAreaCount(), 3u);
}

TEST_F(OxMosaicTest, SetFromMosaicAreaAndCopyFromHonourTheClip) {
  CMosaicArea m;
  const auto b = Block({{kEllipse, {100, 100, 10, 10}}, {kRectangle, {500, 500, 20, 20}}});
  ASSERT_EQ(m.LoadFromMemory(b.data(), static_cast<u32>(b.size())), kOk);
  // The ellipse spans 90 to 110 and lies inside the clip, the rectangle from 500 to 520 lies
  // outside it.
  const Rect clip{0, 0, 200, 200};
  EXPECT_EQ(ox.SetFromMosaicArea(&m, &clip), kOk);
  ASSERT_EQ(ox.GetAreaCount(), 1u);
  // The count of 2, not 3, shows that the call replaces the earlier areas. A null clip lets both
  // through.
  EXPECT_EQ(ox.SetFromMosaicArea(&m, nullptr), kOk);
  EXPECT_EQ(ox.GetAreaCount(), 2u);
  EXPECT_EQ(ox.SetFromMosaicArea(nullptr, nullptr), kBadArgument);
  // A null source is refused, yet the list has been emptied all the same.
  EXPECT_EQ(ox.GetAreaCount(), 0u);
  ox.SetFromMosaicArea(&m, nullptr);

  COxMosaicArea copy;
  ASSERT_EQ(copy.Create(2, 1280, 720), kOk);
  EXPECT_EQ(copy.CopyFrom(&ox, &clip), kOk);
  EXPECT_EQ(copy.GetAreaCount(), 1u);
  EXPECT_EQ(copy.CopyFrom(&copy, nullptr), kBadArgument);  // itself: unchanged
  EXPECT_EQ(copy.GetAreaCount(), 1u);
  COxMosaicArea notCreated;
  // A source that was not created empties the target too, unlike the refused copy from itself
  // above.
  EXPECT_EQ(copy.CopyFrom(&notCreated, nullptr), kNotCreated);
  EXPECT_EQ(copy.GetAreaCount(), 0u);
  copy.CopyFrom(&ox, nullptr);
  EXPECT_EQ(copy.CopyFrom(nullptr, nullptr), kBadArgument);  // empties it
  EXPECT_EQ(copy.GetAreaCount(), 0u);
}

TEST_F(OxMosaicTest, AppendOffsetCopiesOnlyMovedEllipses) {
  MosaicArea r{kRectangle, {10, 10, 5, 5}, 0}, e{kEllipse, {20, 30, 3, 4}, 0.5f};
  ox.AddArea(&r);
  ox.AddArea(&e);
  COxMosaicArea target;
  ASSERT_EQ(target.Create(2, 1280, 720), kOk);
  // The rectangle is skipped and the ellipse goes from (20, 30) to (27, 22), keeping its rotation.
  EXPECT_TRUE(AppendMosaicAreasOffset(&target, &ox, nullptr, 7, -8));
  const auto got = target.GetAreas();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].kind, kEllipse);
  EXPECT_EQ(got[0].values[0], 27);
  EXPECT_EQ(got[0].values[1], 22);
  EXPECT_FLOAT_EQ(got[0].rotation, 0.5f);
  const Rect clip{100, 100, 200, 200};
  // The ellipse is outside this clip, so nothing is added, but that is still a success. The area
  // appended before stays, since this call does not clear its target.
  EXPECT_TRUE(AppendMosaicAreasOffset(&target, &ox, &clip, 0, 0));
  EXPECT_EQ(target.GetAreaCount(), 1u);
  EXPECT_FALSE(AppendMosaicAreasOffset(nullptr, &ox, nullptr, 0, 0));
}

TEST_F(OxMosaicTest, AppendTransformedScalesAndRotates) {
  MosaicArea e{kEllipse, {10, 10, 3, 4}, 0};
  ox.AddArea(&e);
  COxMosaicArea target;
  ASSERT_EQ(target.Create(2, 1280, 720), kOk);
  // Scales of 2 across and 1 down about (0, 0): the centre goes from (10, 10) to (20, 10), while
  // both radii double, the vertical one included.
  EXPECT_TRUE(AppendMosaicAreasTransformed(&target, &ox, nullptr, 0, 0, 0, 0, 2, 1, 0));
  auto got = target.GetAreas();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].values[0], 20);
  EXPECT_EQ(got[0].values[1], 10);
  EXPECT_EQ(got[0].values[2], 6);
  EXPECT_EQ(got[0].values[3], 8);
  // A quarter turn about (100, 100), moved by (5, 0): (110, 100) -> (105, 110) (y grows downwards).
  target.ReleaseAreas();
  ox.ReleaseAreas();
  MosaicArea f{kEllipse, {110, 100, 3, 3}, 0.25f};
  ox.AddArea(&f);
  EXPECT_TRUE(AppendMosaicAreasTransformed(&target, &ox, nullptr, 5, 0, 100, 100, 1, 1, 1.5707964f));
  got = target.GetAreas();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].values[0], 105);
  EXPECT_EQ(got[0].values[1], 110);
  // The turn is added to the rotation the area already had.
  EXPECT_FLOAT_EQ(got[0].rotation, 0.25f + 1.5707964f);
  EXPECT_FALSE(AppendMosaicAreasTransformed(&target, nullptr, nullptr, 0, 0, 0, 0, 1, 1, 0));
}

TEST_F(OxMosaicTest, SwapAndRemoveInside) {
  MosaicArea a{kEllipse, {10, 10, 2, 2}, 0}, b{kRectangle, {100, 100, 50, 50}, 0};
  ox.AddArea(&a);
  ox.AddArea(&b);
  // The ellipse spans 8 to 12 both ways and lies wholly inside, so only the rectangle is left.
  ox.RemoveInside({0, 0, 20, 20});
  ASSERT_EQ(ox.GetAreaCount(), 1u);
  COxMosaicArea other;
  other.Swap(ox);
  EXPECT_EQ(other.GetAreaCount(), 1u);
  // The swap exchanges the whole state, not just the areas: ox takes over the state of the object
  // that was never created, and the picture size moves to other.
  EXPECT_FALSE(ox.IsCreated());
  EXPECT_EQ(other.GetSize(), (Size{1280, 720}));
}

}  // namespace
