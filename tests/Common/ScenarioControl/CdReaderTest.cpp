/*
 * Builds small scenario files with the fixture assembler, damages some of them, loads them into
 * CCdReader3Factor and walks them with CCdReader31. The factor holds the label tables, the command
 * section and the pool; a cursor is bound to a loaded factor before it moves. The cursor keeps two
 * positions: a record offset, which wraps to the first record, and a pool offset, which string and
 * block reads push forward. A refused file has to leave the factor unloaded.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Common/ScenarioControl/cdreader/CdReader3.h"
#include "Lib/app/CRC.h"
#include "ScenarioTestFiles.h"
#include "lwfixture/lib/scenario/ScenarioAsm.h"

namespace {

using lwfix::BuildScenario;
using lwfix::ScenarioWriteKnobs;

// Records are 8 bytes and each parameter takes one of its own, so this text gives 1 + 4 + 2 = 7
// records. A label takes no record and stands for the offset of the next command: start is 0, AB
// and sub are 8, ABC and back are 8 + 4 * 8 = 40.
const char* kSmall = R"(
@A start
op 0
@A AB
@B sub
op 5 i:7 s:"hello" s+:"world"
@A ABC
@C back
op 6 i:1
)";

// Goes through a real file so that the handle-based load is exercised. A failed load leaves the
// handle for this function to close; after a successful one it is not closed here.
HRESULT LoadBytes(CCdReader3Factor* r, const std::vector<u8>& bytes, const scntest::TempDir& dir) {
  const std::string path = dir.Write("s.bin", bytes);
  plat::FileHandle h = scntest::OpenRead(path);
  HRESULT res = r->Load(h, static_cast<u32>(bytes.size()));
  if (Failed(res)) plat::CloseFile(h);
  return res;
}

TEST(CdReader, LoadsLabelsSectionsAndStrings) {
  scntest::TempDir dir;
  std::string err;
  auto bytes = BuildScenario(kSmall, {}, &err);
  ASSERT_FALSE(bytes.empty()) << err;
  CCdReader3Factor r;
  ASSERT_EQ(LoadBytes(&r, bytes, dir), hr::Ok);
  EXPECT_EQ(r.CountA(), 3u);
  EXPECT_EQ(r.CountB(), 1u);
  EXPECT_EQ(r.CountC(), 1u);
  EXPECT_EQ(r.SizeD(), 8u * 7);
  // "AB" and "ABC": each finds its own, a prefix finds neither.
  EXPECT_EQ(CCdReader3Factor::FindLabel(r.TableA(), r.CountA(), u"start"), 0);
  EXPECT_EQ(CCdReader3Factor::FindLabel(r.TableA(), r.CountA(), u"AB"), 8);
  EXPECT_EQ(CCdReader3Factor::FindLabel(r.TableA(), r.CountA(), u"ABC"), 40);
  EXPECT_EQ(CCdReader3Factor::FindLabel(r.TableA(), r.CountA(), u"A"), -1);
  EXPECT_EQ(CCdReader3Factor::FindLabel(r.TableB(), r.CountB(), u"sub"), 8);
  EXPECT_EQ(CCdReader3Factor::FindLabel(r.TableB(), r.CountB(), u"subx"), -1);
  // The table does hold "back", but the count passed in bounds the search, so 0 finds nothing.
  EXPECT_EQ(CCdReader3Factor::FindLabel(r.TableC(), 0, u"back"), -1);

  CCdReader31 c;
  c.Bind(&r);
  c.SeekRecord(8);
  // A command record has its opcode in the first word and the number of its parameters in the
  // second.
  EXPECT_EQ(c.Word0(), 5);
  EXPECT_EQ(c.Word1(), 3);
  c.NextRecord();
  EXPECT_EQ(c.Word0(), 4);
  // The latch keeps the first word of the record just left, the opcode 5, while Word0 already
  // belongs to the parameter i:7.
  EXPECT_EQ(c.Latched(), 5);
  c.NextRecord();
  ASSERT_TRUE(c.SeekPool(c.Value()));
  std::string s;
  ASSERT_TRUE(c.ReadString(&s, c.Word1()));
  EXPECT_EQ(s, "hello");
  c.NextRecord();
  // An s+ parameter holds this mark in place of an offset, so no seek is made: reading "hello"
  // left the pool cursor where "world" begins.
  EXPECT_EQ(c.Value(), kScenarioPoolContinue);
  ASSERT_TRUE(c.ReadString(&s, c.Word1()));
  EXPECT_EQ(s, "world");
  ASSERT_TRUE(c.ReadString(&s, 0));
  EXPECT_EQ(s, "");
  EXPECT_FALSE(c.ReadString(&s, 1));  // past the pool's end
}

TEST(CdReader, WrapsAfterTheLastRecordAndClampsSeeks) {
  scntest::TempDir dir;
  CCdReader3Factor r;
  ASSERT_EQ(LoadBytes(&r, BuildScenario("op 3\nop 4\n"), dir), hr::Ok);
  CCdReader31 c;
  c.Bind(&r);
  // The result tells whether the move wrapped. The first goes from 0 to 8 and latches opcode 3;
  // the second reaches 16, the end of the section, returns to 0 and clears the latch.
  EXPECT_EQ(c.NextRecord(), 0);
  EXPECT_EQ(c.Latched(), 3);
  EXPECT_EQ(c.NextRecord(), 1);
  EXPECT_EQ(c.RecordOffset(), 0u);
  EXPECT_EQ(c.Latched(), 0);
  // Past the end: the first record. At the end: no command there. Inside
  // the section any offset stands, also one between records.
  const struct {
    u32 offset, expected;
    bool atEnd;
  } seeks[] = {{17, 0, false}, {0xFFFFFFF8u, 0, false}, {16, 16, true}, {4, 4, false}, {8, 8, false}};
  for (const auto& s : seeks) {
    // Starting from 8 makes an expected 0 prove that the seek went to the first record and did not
    // just leave the cursor alone.
    c.SeekRecord(8);
    c.SeekRecord(s.offset);
    EXPECT_EQ(c.RecordOffset(), s.expected) << s.offset;
    EXPECT_EQ(c.AtEnd(), s.atEnd) << s.offset;
  }
  // At the end the fields read 0 and the next move wraps.
  c.SeekRecord(16);
  EXPECT_EQ(c.Word0(), 0);
  EXPECT_EQ(c.Value(), 0u);
  EXPECT_EQ(c.NextRecord(), 1);
  EXPECT_EQ(c.RecordOffset(), 0u);
  EXPECT_EQ(c.Word0(), 3);
}

TEST(CdReader, SingleLabelTable) {
  scntest::TempDir dir;
  CCdReader3Factor r;
  ASSERT_EQ(LoadBytes(&r, BuildScenario("@A only\nop 0\n"), dir), hr::Ok);
  // In the smallest table that holds anything, the one entry must give a hit for its name and a
  // miss for another.
  EXPECT_EQ(CCdReader3Factor::FindLabel(r.TableA(), r.CountA(), u"only"), 0);
  EXPECT_EQ(CCdReader3Factor::FindLabel(r.TableA(), r.CountA(), u"other"), -1);
}

struct BrokenCase {
  const char* what;
  ScenarioWriteKnobs knobs;
  int truncate;  // bytes cut from the end, or -1
  HRESULT expected;
};

// Starts from default knobs and lets f change only the fields a case is about. The lambdas capture
// nothing, which is what lets them convert to this plain function pointer.
ScenarioWriteKnobs With(void (*f)(ScenarioWriteKnobs*)) {
  ScenarioWriteKnobs k;
  f(&k);
  return k;
}

TEST(CdReader, RefusesMalformedFiles) {
  // Contents that contradict each other are broken data; sections reaching beyond the file end in
  // a short read. In the wrapping case 0xFFFFFFF0 + 0x40 is 0x30 in 32 bits, so a 32-bit sum would
  // look small enough to pass. The script gives three records, 24 bytes, hence a command size of
  // 12 misplaces what follows.
  const BrokenCase cases[] = {
      {"header crc", With([](auto* k) { k->badCrc = 0; }), -1, kHrBrokenData},
      {"jump table crc", With([](auto* k) { k->badCrc = 1; }), -1, kHrBrokenData},
      {"return table crc", With([](auto* k) { k->badCrc = 3; }), -1, kHrBrokenData},
      {"command crc", With([](auto* k) { k->badCrc = 4; }), -1, kHrBrokenData},
      {"pool crc", With([](auto* k) { k->badCrc = 5; }), -1, kHrBrokenData},
      {"magic", With([](auto* k) { k->magic = 0x4E524955; }), -1, kHrBrokenData},
      {"version", With([](auto* k) { k->version = 0x00010001; }), -1, kHrBrokenData},
      {"command size that misplaces the sections", With([](auto* k) { k->sizeD = 12; }), -1, kHrBrokenData},
      // Sections that claim more than the file holds end in a short read.
      {"command size past the file", With([](auto* k) { k->sizeD = 0x7FFFFFF8; }), -1, hr::HandleEof},
      {"pool size past the file", With([](auto* k) { k->sizeE = 0xFFFFFFF0; }), -1, hr::HandleEof},
      {"sizes that wrap in 32 bits",
       With([](auto* k) { k->size[0] = 0xFFFFFFF0; k->sizeE = 0x40; }), -1, hr::HandleEof},
      {"more labels than the table holds", With([](auto* k) { k->count[0] = 5; }), -1, kHrBrokenData},
      {"fewer labels than the table holds", With([](auto* k) { k->count[0] = 1; }), -1, kHrBrokenData},
      {"table size cutting a name", With([](auto* k) { k->size[0] = 9; }), -1, kHrBrokenData},
      {"cut in the pool's trailer", {}, 1, hr::HandleEof},
      {"cut after the header", {}, 30, hr::HandleEof},
  };
  scntest::TempDir dir;
  for (const auto& c : cases) {
    auto bytes = BuildScenario("@A start\n@A x\nop 0\n@C r\nop 1 s:\"abc\"\n", {}, nullptr, c.knobs);
    if (c.truncate > 0) bytes.erase(bytes.end() - c.truncate, bytes.end());
    CCdReader3Factor r;
    EXPECT_EQ(LoadBytes(&r, bytes, dir), c.expected) << c.what;
    EXPECT_FALSE(r.IsLoaded()) << c.what;
  }
}

TEST(CdReader, AcceptsLabelsAtAndPastTheEndOfTheCommands) {
  scntest::TempDir dir;
  // Two commands: the section is 16 bytes. A label at 16 lies at its end, one
  // past it is taken as it is and sends the cursor to the first record; a
  // label between two records stands where it points.
  const struct {
    u32 value, offset;
    bool atEnd;
  } cases[] = {{16, 16, true}, {24, 0, false}, {0x10000000u, 0, false}, {0xFFFFFFFFu, 0, false}, {4, 4, false}};
  for (const auto& c : cases) {
    lwfix::ScenarioImage image;
    ASSERT_TRUE(lwfix::AssembleScenario("@A start\nop 7\nop 9\n", {}, &image, nullptr));
    // The script itself puts the label at 0, so the value is replaced in the image before the file
    // is written from it.
    image.jump[0].value = c.value;
    CCdReader3Factor r;
    ASSERT_EQ(LoadBytes(&r, lwfix::WriteScenarioImage(image), dir), hr::Ok) << c.value;
    EXPECT_EQ(static_cast<u32>(CCdReader3Factor::FindLabel(r.TableA(), r.CountA(), u"start")), c.value);
    CCdReader31 cursor;
    cursor.Bind(&r);
    cursor.SeekRecord(c.value);
    EXPECT_EQ(cursor.RecordOffset(), c.offset) << c.value;
    EXPECT_EQ(cursor.AtEnd(), c.atEnd) << c.value;
  }
  // A file without any command loads; its cursor always stands at the end.
  CCdReader3Factor r;
  ASSERT_EQ(LoadBytes(&r, lwfix::WriteScenarioImage({}), dir), hr::Ok);
  CCdReader31 cursor;
  cursor.Bind(&r);
  EXPECT_TRUE(cursor.AtEnd());
  // With no record to go to, a move still reports a wrap.
  EXPECT_EQ(cursor.NextRecord(), 1);
  EXPECT_TRUE(cursor.AtEnd());
  // A command section that does not hold whole records: the last record
  // reads what follows it, and nothing outside the file.
  lwfix::ScenarioImage odd;
  ASSERT_TRUE(lwfix::AssembleScenario("op 7\n", {}, &odd, nullptr));
  // The 8 bytes of op 7 stay and four of 0xAB are added, so the second record has only its two
  // words inside the section. Its value starts at 12, where the pool's 1 and 2 follow: low byte
  // first, that reads 0x0201.
  odd.commands.resize(12, 0xAB);
  odd.pool = {1, 2};
  ASSERT_EQ(LoadBytes(&r, lwfix::WriteScenarioImage(odd), dir), hr::Ok);
  // The reader now holds another file than the one the cursor was bound to, so it is bound again
  // before use.
  cursor.Bind(&r);
  cursor.SeekRecord(8);
  EXPECT_EQ(cursor.Word0(), 0xABAB);
  EXPECT_EQ(cursor.Value(), 0x0201u);
  // 8 + 8 = 16 lies beyond the 12 bytes of the section, so this move wraps too.
  EXPECT_EQ(cursor.NextRecord(), 1);
}

TEST(CdReader, ShortHeaderIsAnEndOfFile) {
  scntest::TempDir dir;
  auto bytes = BuildScenario("op 0\n");
  bytes.resize(20);
  CCdReader3Factor r;
  EXPECT_EQ(LoadBytes(&r, bytes, dir), hr::HandleEof);
}

}  // namespace

namespace {

TEST(CdReader, PoolBlocksAndScrambledStrings) {
  // The pool holds a block of 3 bytes at 0, an empty block at 7, a scrambled string at 11 and a
  // bare length at 21. Each read starts where the last one stopped, so the calls below depend on
  // this order.
  lwfix::ScenarioImage image;
  image.commands = {0, 0, 0, 0, 0, 0, 0, 0};
  auto le32 = [](std::vector<u8>* v, u32 n) {
    for (int i = 0; i < 4; ++i) v->push_back(static_cast<u8>(n >> (8 * i)));
  };
  std::vector<u8>& pool = image.pool;
  le32(&pool, 3);
  pool.insert(pool.end(), {'x', 'y', 'z'});
  le32(&pool, 0);
  const u8 key = 0x5A;
  const size_t scrambledAt = pool.size();
  // Length and text are both XORed with the key. The length counts bytes: 6 of them give three
  // characters.
  for (u8 b : {6, 0, 0, 0}) pool.push_back(static_cast<u8>(b ^ key));
  for (u8 b : {'a', '-', 'b', '-', 'c', '-'}) pool.push_back(static_cast<u8>(b ^ key));  // every second byte counts
  le32(&pool, 100);  // a block that would leave the pool
  CCdReader3Factor r;
  const std::vector<u8> bytes = lwfix::WriteScenarioImage(image);
  ASSERT_EQ(r.LoadFromMemory(bytes.data(), static_cast<u32>(bytes.size())), hr::Ok);
  CCdReader31 c;
  c.Bind(&r);
  // 99 matches no length in the pool, so a count that ReadBlock failed to write would show.
  u32 n = 99;
  const u8* block = c.ReadBlock(&n);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(n, 3u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(block), 3), "xyz");
  EXPECT_EQ(c.ReadBlock(&n), nullptr);  // length 0: none, and the cursor moves on
  EXPECT_EQ(n, 0u);
  EXPECT_EQ(c.PoolOffset(), scrambledAt);
  char16_t small[2];
  u32 needed = 0;
  // The caller can take the room from needed and repeat the call, because a refused read leaves
  // the cursor before the length.
  EXPECT_EQ(c.ReadScrambledString(key, small, 2, &needed), hr::InvalidArg);
  EXPECT_EQ(needed, 4u);  // "abc" and the terminator
  EXPECT_EQ(c.PoolOffset(), scrambledAt);  // nothing consumed
  char16_t text[8];
  ASSERT_EQ(c.ReadScrambledString(key, text, 8, &needed), hr::Ok);
  EXPECT_EQ(std::u16string(text), u"abc");
  EXPECT_EQ(c.PoolOffset(), scrambledAt + 10);
  const u32 before = c.PoolOffset();
  // No bytes follow the length of 100, so the cursor stays in front of it and the scrambled read
  // below meets the same four bytes. Key 0 leaves them unchanged, and the text does not fit there
  // either.
  EXPECT_EQ(c.ReadBlock(&n), nullptr);
  EXPECT_EQ(c.PoolOffset(), before);
  EXPECT_EQ(c.ReadScrambledString(0, text, 8, &needed), kHrBrokenData);
  r.FreeBlock();
  EXPECT_FALSE(r.IsLoaded());
  EXPECT_EQ(r.SizeE(), 0u);
}

}  // namespace
