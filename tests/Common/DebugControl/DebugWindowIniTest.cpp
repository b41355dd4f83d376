// The debug windows' layout record: the bytes of a record written out by
// hand, a save and load through the save folder, and a table of broken
// files that are refused with "error" and leave the caller's layout alone.
#include "Common/DebugControl/DebugWindowIni.h"

#include <gtest/gtest.h>

#include "Common/SaveControl/SystemFile.h"
#include "Common/TraceCapture.h"
#include "Lib/app/CRC.h"
#include "lwfixture/lib/TempDir.h"

namespace {

// The values sit at places the parser must accept: a negative left, a zero width, a width of 4096
// and an unsorted order that is still a permutation of 0 to 2.
DebugWindowLayout Sample() {
  DebugWindowLayout l;
  l.left = -20, l.top = 40, l.width = 640, l.height = 300;
  l.widths = {120, 0, 4096};
  l.order = {2, 0, 1};
  return l;
}

// Appends v low byte first: 300, which is 0x12C, becomes 2C 01 00 00.
void Put(std::vector<u8>* b, u32 v) {
  for (int i = 0; i < 4; ++i) b->push_back(static_cast<u8>(v >> (8 * i)));
}

// The record as the format describes it, built without the writer.
std::vector<u8> Reference() {
  std::vector<u8> b = {'D', 'B', 'L', 'W'};
  // The cast keeps the bit pattern, so -20 goes in as EC FF FF FF. The window takes bytes 4 to 19,
  // the column count 20 to 23, the widths 24 to 35 and the order 36 to 47.
  for (u32 v : {static_cast<u32>(-20), 40u, 640u, 300u, 3u, 120u, 0u, 4096u, 2u, 0u, 1u}) Put(&b, v);
  const u16 crc = Crc16(b.data(), 24, nullptr);
  // High byte first, the reverse of the numbers before it.
  b.push_back(static_cast<u8>(crc >> 8));
  b.push_back(static_cast<u8>(crc));
  return b;
}

// Needed after a change within the first 24 bytes; otherwise the stale CRC alone would be reason
// to refuse the record.
void Recrc(std::vector<u8>* b) {
  const u16 crc = Crc16(b->data(), 24, nullptr);
  (*b)[b->size() - 2] = static_cast<u8>(crc >> 8);
  (*b)[b->size() - 1] = static_cast<u8>(crc);
}

bool SameLayout(const DebugWindowLayout& a, const DebugWindowLayout& b) {
  return a.left == b.left && a.top == b.top && a.width == b.width && a.height == b.height && a.widths == b.widths &&
         a.order == b.order;
}

TEST(DebugWindowIni, TheRecordIsByteExactAndReadsBack) {
  const std::vector<u8> bytes = BuildDebugWindowIni(Sample());
  EXPECT_EQ(bytes, Reference());
  // Each column adds four bytes of width and four of order: 24 + 24 + 2 = 50.
  EXPECT_EQ(bytes.size(), 24u + 8 * 3 + 2);
  DebugWindowLayout back;
  ASSERT_EQ(ParseDebugWindowIni(bytes.data(), bytes.size(), 3, &back), hr::Ok);
  EXPECT_TRUE(SameLayout(back, Sample()));
}

TEST(DebugWindowIni, TheCrcCoversOnlyTheFirst24Bytes) {
  // A width changed behind the CRC's back is still a record; one in range is taken.
  std::vector<u8> bytes = Reference();
  bytes[24] = 121;
  DebugWindowLayout back;
  ASSERT_EQ(ParseDebugWindowIni(bytes.data(), bytes.size(), 3, &back), hr::Ok);
  EXPECT_EQ(back.widths[0], 121);
}

TEST(DebugWindowIni, BrokenRecordsAreRefusedAndTheLayoutStays) {
  struct Case {
    const char* name;
    std::function<void(std::vector<u8>*)> spoil;
    u32 columns;
  };
  // Bytes 28 to 31 hold the second width: A0 86 01 makes it 100000, and 0x80 in byte 31 makes it
  // negative. Byte 36 starts the order {2, 0, 1}, which becomes {0, 0, 1} or {3, 0, 1}. Bytes 16
  // and 17 hold all that is set of the height 300, and 0xFF in byte 15 turns the width 640
  // negative.
  const Case cases[] = {
      {"magic", [](std::vector<u8>* b) { (*b)[0] = 'X'; }, 3},
      {"column count other than the list's", [](std::vector<u8>*) {}, 4},
      {"CRC", [](std::vector<u8>* b) { b->back() ^= 1; }, 3},
      {"cut", [](std::vector<u8>* b) { b->erase(b->end() - 3, b->end()); }, 3},
      {"too long", [](std::vector<u8>* b) { b->push_back(0); }, 3},
      {"shorter than the head", [](std::vector<u8>* b) { b->erase(b->begin() + 10, b->end()); }, 3},
      {"order not a permutation", [](std::vector<u8>* b) { (*b)[36] = 0; }, 3},
      {"order past the columns", [](std::vector<u8>* b) { (*b)[36] = 3; }, 3},
      {"width 100000", [](std::vector<u8>* b) { (*b)[28] = 0xA0, (*b)[29] = 0x86, (*b)[30] = 0x01; }, 3},
      {"negative width", [](std::vector<u8>* b) { (*b)[31] = 0x80; }, 3},
      {"zero height", [](std::vector<u8>* b) { (*b)[16] = 0, (*b)[17] = 0, Recrc(b); }, 3},
      {"negative width of the window", [](std::vector<u8>* b) { (*b)[15] = 0xFF, Recrc(b); }, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<u8> bytes = Reference();
    c.spoil(&bytes);
    lwtest::TraceCapture trace;
    DebugWindowLayout kept = Sample();
    // Differs from the -20 in the record, so a parser that stored fields before finding the fault
    // would show here.
    kept.left = 7;
    EXPECT_EQ(ParseDebugWindowIni(bytes.data(), bytes.size(), c.columns, &kept), kHrBrokenData);
    EXPECT_TRUE(trace.Has(u"error"));
    EXPECT_EQ(kept.left, 7);
    EXPECT_EQ(kept.order, Sample().order);
  }
}

TEST(DebugWindowIni, SavedInTheSaveFolderAndLoadedBack) {
  lwfix::TempDir dir;
  SetSystemFileFolder(dir.Path());
  const std::u16string path = DebugWindowIniPath(u"VarWatch");
  EXPECT_EQ(path, dir.Path() + u"dbw-VarWatch.ini");
  ASSERT_EQ(SaveDebugWindowIni(path, Sample()), hr::Ok);
  EXPECT_EQ(lwfix::ReadWholeFile(path), Reference());
  DebugWindowLayout back;
  ASSERT_EQ(LoadDebugWindowIni(path, 3, &back), hr::Ok);
  EXPECT_TRUE(SameLayout(back, Sample()));
  {
    lwtest::TraceCapture trace;
    // The file is whole but holds three columns, so asking for two must fail.
    EXPECT_TRUE(Failed(LoadDebugWindowIni(path, 2, &back)));
    EXPECT_TRUE(trace.Has(u"ini file load failed. : " + path));
    EXPECT_TRUE(Failed(LoadDebugWindowIni(dir.Path() + u"dbw-none.ini", 3, &back)));
    EXPECT_TRUE(trace.Has(u"ini file open failed. : " + dir.Path() + u"dbw-none.ini : code=2"));
  }
  {
    lwtest::TraceCapture trace;
    EXPECT_TRUE(Failed(SaveDebugWindowIni(dir.Path() + u"missing/dbw-x.ini", Sample())));
    EXPECT_TRUE(trace.Has(u"ini file save failed."));
  }
  // The folder is a process-wide setting and must not go on naming this test's directory.
  SetSystemFileFolder(u"");
}

}  // namespace
