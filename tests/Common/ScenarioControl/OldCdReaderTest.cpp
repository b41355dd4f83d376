/*
 * Feeds files from the fixture writers to the two older command readers, and to the battle word
 * reader that works on top of the first of them. Both command readers expose an area with a
 * command cursor, which moves by records, and a pool cursor, which the text and byte reads push
 * forward; jumps and labels are offsets into the commands. CBattleWordReader follows a group's
 * jump to a run of word records and fills its lines from them, taking either a loaded
 * CCdReader1CRC or an archive entry found under the data root. The data root and access mode are
 * global, so the tests that set them put them back.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include <string>
#include <vector>

#include "Common/ScenarioControl/cdreader/BattleWordReader.h"
#include "Common/ScenarioControl/cdreader/CdReader1CRC.h"
#include "Common/ScenarioControl/cdreader/CdReader2.h"
#include "Common/TraceCapture.h"
#include "Lib/app/CRC.h"
#include "Lib/app/DataFault.h"
#include "Lib/app/DataRoot.h"
#include "Lib/app/FormatKeys.h"
#include "lwfixture/lib/ArcWriter.h"
#include "lwfixture/lib/TempDir.h"
#include "lwfixture/lib/scenario/OldCdWriter.h"
#include "platform/base/Text.h"
#include "platform/posix/File.h"
#include "platform/posix/FileSystem.h"

namespace {

using lwfix::BattleWordGroupSource;
using lwfix::Cd1Source;
using lwfix::Cd2Source;
using lwfix::FixtureImage;

// A first-form file: two jumps, four records, a pool with numbers and texts.
Cd1Source SmallCd1() {
  Cd1Source s;
  const u32 text = s.pool.AddScrambledText(u"戦闘開始", fmtkey::kBattleWord);
  // Stored low byte first, this number reads back as the bytes "abcd".
  const u32 raw = s.pool.AddU32(0x64636261);
  // A record is opcode, aux and pool offset in 8 bytes, so the four take 32 bytes and the jumps 8
  // and 24 point at the second and the fourth. Records without pool data carry 0xFFFFFFFF.
  s.commands = {{7, 1, text}, {7, 2, raw}, {9, 0, 0xFFFFFFFF}, {7, 3, 0xFFFFFFFF}};
  s.jumps = {8, 24};
  return s;
}

// Several callers pass a temporary image and go on reading after this call, so the reader must not
// depend on the image once it is loaded.
HRESULT LoadCd1(CCdReader1CRC* r, const FixtureImage& image) {
  return r->LoadFromMemory(image.Bytes().data(), static_cast<u32>(image.Size()));
}

TEST(CdReader1CRC, ReadsBackWhatTheWriterWrote) {
  lwfix::TempDir dir;
  const FixtureImage image = lwfix::BuildCd1File(SmallCd1());
  ASSERT_TRUE(image.Save(dir / u"a.bin"));
  plat::File file;
  ASSERT_TRUE(file.Open(dir / u"a.bin", plat::kAccessRead, plat::kShareRead, plat::FileDisposition::OpenExisting));
  CCdReader1CRC r;
  ASSERT_EQ(r.Load(file.Get(), static_cast<u32>(image.Size())), hr::Ok);
  ASSERT_EQ(r.JumpCount(), 2u);
  EXPECT_EQ(r.JumpOffset(0), 8u);
  EXPECT_EQ(r.JumpOffset(1), 24u);
  EXPECT_EQ(r.Area().CommandSize(), 32u);
  // CurrentOpcode is the opcode Next last moved past, not the one under the cursor: it is 0 after
  // loading although the first record has opcode 7.
  EXPECT_EQ(r.Area().CurrentOpcode(), 0);
  const CdRecord first = r.Area().Current();
  EXPECT_EQ(first.opcode, 7);
  EXPECT_EQ(first.aux, 1);
  // Counts the run that starts at the cursor. The third record's 9 ends it, so the 7 in the fourth
  // is not counted, and asking for 9 here gives 0.
  EXPECT_EQ(r.CountSame(7), 2);
  EXPECT_EQ(r.CountSame(9), 0);

  ASSERT_TRUE(r.Area().SetPoolCursor(first.poolOffset));
  char16_t text[8];
  // Goes in as the room in characters and comes back as the number used, terminator included: 4 +
  // 1 = 5.
  int capacity = 8;
  ASSERT_EQ(r.ReadScrambledText(text, &capacity, fmtkey::kBattleWord), hr::Ok);
  EXPECT_EQ(std::u16string(text), u"戦闘開始");
  EXPECT_EQ(capacity, 5);
  // Five bytes for a read of four: ReadBytes adds a terminating zero, without which the string
  // comparison would run on. It continues where the text ended, so the pool is used up afterwards.
  char raw[5];
  ASSERT_EQ(r.ReadBytes(raw, 4), hr::Ok);
  EXPECT_STREQ(raw, "abcd");
  EXPECT_EQ(r.Area().PoolCursor(), r.Area().PoolSize());

  // Next walks the records and wraps after the last one.
  EXPECT_FALSE(r.Next());
  EXPECT_FALSE(r.Next());
  // Two moves on, the cursor stands on the third record with opcode 9, while CurrentOpcode still
  // gives the 7 of the second.
  EXPECT_EQ(r.Area().CurrentOpcode(), 7);
  EXPECT_EQ(r.Area().Current().opcode, 9);
  EXPECT_FALSE(r.Next());
  EXPECT_TRUE(r.Next());
  EXPECT_EQ(r.Area().Cursor(), 0u);
  // The wrap also clears the remembered opcode, as after a load.
  EXPECT_EQ(r.Area().CurrentOpcode(), 0);

  EXPECT_EQ(r.LoadOther(0), hr::NotImpl);
  // The call is not implemented, yet it drops the file that was loaded.
  EXPECT_FALSE(r.IsLoaded());
}

TEST(CdReader1CRC, ScrambledTextReportsTheRoomItNeeds) {
  Cd1Source s;
  const std::u16string fifty(50, u'語');
  s.pool.AddScrambledText(fifty, 0x11);
  s.pool.AddU32(0x80000000u ^ fmtkey::kCdPoolLength);  // a negative length reads as empty
  s.commands = {{1, 0, 0}};
  CCdReader1CRC r;
  ASSERT_EQ(LoadCd1(&r, lwfix::BuildCd1File(s)), hr::Ok);
  char16_t out[64] = {u'x'};
  int capacity = 45;
  EXPECT_EQ(r.ReadScrambledText(out, &capacity, 0x11), hr::InvalidArg);
  // The room needed is 50 characters and a terminator. The buffer is left untouched.
  EXPECT_EQ(capacity, 51);
  EXPECT_EQ(out[0], u'x');
  // The refused read has already moved the pool cursor past the long text. This second call
  // therefore meets the negative length and succeeds with 0 characters, where a repeat of the
  // first text would fail again.
  capacity = 45;
  EXPECT_EQ(r.ReadScrambledText(out, &capacity, 0x11), hr::Ok);
  EXPECT_EQ(capacity, 0);
}

// Each broken variant ends in a traced error and an empty reader.
TEST(CdReader1CRC, MalformedFilesAreRefused) {
  struct Case {
    const char* name;
    void (*spoil)(FixtureImage*);
    HRESULT expected;
  };
  const Case cases[] = {
      {"cut inside the pool", [](FixtureImage* i) { i->Cut(i->Size() - 3); }, hr::HandleEof},
      {"cut inside the header", [](FixtureImage* i) { i->Cut(10); }, hr::HandleEof},
      {"pool byte flipped", [](FixtureImage* i) { i->FlipByte(i->Block("pool")->offset + 2); }, kHrBrokenData},
      {"header CRC flipped", [](FixtureImage* i) { i->FlipByte(12); }, kHrBrokenData},
      {"pool size past the end",
       [](FixtureImage* i) {
         // The header's CRC is made to match again, so the size is what refuses the file and not
         // the checksum. The cases below that recompute a CRC do it for the same reason.
         i->SetU32(lwfix::cdfield::kCd1PoolSize, 0xFFFFFFF0u);
         i->RecomputeCrc("header");
       },
       hr::HandleEof},
      {"all sizes huge (wrap in 32 bits)",
       [](FixtureImage* i) {
         // 0x80000000 + 0x80000000 is 0 in 32 bits, so a sum kept in a u32 would make the file
         // seem large enough.
         i->SetU32(0, 0x80000000u);
         i->SetU32(4, 0x80000000u);
         i->RecomputeCrc("header");
       },
       hr::HandleEof},
      {"command size not whole records",
       [](FixtureImage* i) {
         // 4 is half a record. With a pool size of 0 the declared sizes stay within the file, so a
         // short read cannot be the answer.
         i->SetU32(lwfix::cdfield::kCd1CommandSize, 4);
         i->SetU32(lwfix::cdfield::kCd1PoolSize, 0);
         i->RecomputeCrc("header");
       },
       kHrBrokenData},
      {"jump outside the commands",
       [](FixtureImage* i) {
         // The second jump. 32 is the size of the commands and so the first offset outside them.
         i->SetU32(i->Block("jump")->offset + 4, 32);
         i->RecomputeCrc("jump");
       },
       kHrBrokenData},
      {"jump between records",
       [](FixtureImage* i) {
         // The first jump. 3 is inside the commands but no multiple of 8.
         i->SetU32(i->Block("jump")->offset, 3);
         i->RecomputeCrc("jump");
       },
       kHrBrokenData},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FixtureImage image = lwfix::BuildCd1File(SmallCd1());
    c.spoil(&image);
    lwtest::TraceCapture trace;
    CCdReader1CRC r;
    EXPECT_EQ(LoadCd1(&r, image), c.expected);
    EXPECT_FALSE(r.IsLoaded());
    EXPECT_TRUE(trace.Has(u"error"));
  }
}

TEST(CdReader1CRC, PoolReadsStayInsideThePool) {
  Cd1Source s;
  s.pool.AddU32(1000 ^ fmtkey::kCdPoolLength);  // a text longer than the pool
  s.commands = {{1, 0, 0}};
  CCdReader1CRC r;
  ASSERT_EQ(LoadCd1(&r, lwfix::BuildCd1File(s)), hr::Ok);
  lwtest::TraceCapture trace;
  char16_t out[8];
  int capacity = 8;
  // 1000 characters would not fit the buffer either, but the pool is checked first: the caller is
  // told of broken data, not of too little room.
  EXPECT_EQ(r.ReadScrambledText(out, &capacity, 0), kHrBrokenData);
  char raw[16];
  EXPECT_TRUE(r.Area().SetPoolCursor(0));
  // The pool is 4 bytes long, so a read of 5 from its start is refused, as is a pool cursor at 5
  // below.
  EXPECT_EQ(r.ReadBytes(raw, 5), kHrBrokenData);
  EXPECT_FALSE(r.Area().SetPoolCursor(5));
  // The only record ends at 8. The end is no valid place for this cursor, unlike for CCdReader31,
  // which may stand there.
  EXPECT_FALSE(r.Area().SetCursor(8));
  // One trace for each of the four refusals above.
  EXPECT_GE(trace.Count(u"error"), 4u);
}

Cd2Source SmallCd2() {
  Cd2Source s;
  s.pool.AddWideText(u"ゆめ");
  s.commands = {{1, 0, 0}, {2, 5, 0xFFFFFFFF}, {3, 0, 0xFFFFFFFF}};
  // Given out of order on purpose, with one name a prefix of another and two labels on the same
  // record, so that sorting and exact matching are both put to the test.
  s.labels = {{u"start", 0}, {u"middle", 8}, {u"終わり", 16}, {u"mid", 16}};
  return s;
}

TEST(CdReader2, ReadsBackBothFormsAndFindsLabels) {
  for (bool checked : {false, true}) {
    SCOPED_TRACE(checked ? "checked" : "plain");
    lwfix::TempDir dir;
    const FixtureImage image = lwfix::BuildCd2File(SmallCd2(), checked);
    ASSERT_TRUE(image.Save(dir / u"b.bin"));
    plat::File file;
    ASSERT_TRUE(file.Open(dir / u"b.bin", plat::kAccessRead, plat::kShareRead, plat::FileDisposition::OpenExisting));
    CCdReader2 r;
    const u32 size = static_cast<u32>(image.Size());
    // Each form has its own loading call; what is read afterwards must be the same for both.
    ASSERT_EQ(checked ? r.LoadChecked(file.Get(), size) : r.Load(file.Get(), size), hr::Ok);
    ASSERT_EQ(r.Labels().size(), 4u);
    EXPECT_EQ(r.Labels()[0].name, "mid");  // sorted: a prefix first
    EXPECT_EQ(r.Labels()[1].name, "middle");
    EXPECT_EQ(r.Area().CommandSize(), 24u);
    EXPECT_TRUE(r.JumpToLabel(u"middle"));
    EXPECT_EQ(r.Area().Cursor(), 8u);
    EXPECT_EQ(r.Area().Current().aux, 5);
    EXPECT_TRUE(r.JumpToLabel(u"終わり"));
    EXPECT_EQ(r.Area().Cursor(), 16u);
    EXPECT_TRUE(r.JumpToLabel(u"start"));
    EXPECT_EQ(r.Area().Cursor(), 0u);
    // In the sorted order "midd" falls between "mid" and "middle", so a search that accepted a
    // near match or a prefix would land on one of them.
    EXPECT_FALSE(r.JumpToLabel(u"midd"));
    EXPECT_FALSE(r.JumpToLabel(u"zz"));
    // The count passed below is in characters without the terminator, so the buffer needs one slot
    // more for the zero that ReadWideText adds.
    char16_t text[3];
    ASSERT_EQ(r.ReadWideText(text, 2), hr::Ok);
    EXPECT_EQ(std::u16string(text), u"ゆめ");
    EXPECT_EQ(r.LoadOther(0), hr::NotImpl);
    EXPECT_FALSE(r.IsLoaded());
  }
}

TEST(CdReader2, MalformedFilesAreRefused) {
  struct Case {
    const char* name;
    // Chooses the form with CRCs. The size and label cases use the plain form, so the fields they
    // patch need no checksum brought into line.
    bool checked;
    void (*spoil)(FixtureImage*);
    HRESULT expected;
  };
  // The first label lies at 16: its command offset there, the length of its name at 20. The
  // commands take 24 bytes, so a label of 24 is the first one outside.
  const Case cases[] = {
      {"cut", false, [](FixtureImage* i) { i->Cut(i->Size() - 1); }, hr::HandleEof},
      {"no header", false, [](FixtureImage* i) { i->Cut(12); }, hr::HandleEof},
      {"label count past its area", false, [](FixtureImage* i) { i->SetU32(lwfix::cdfield::kCd2LabelCount, 0x40000000u); },
       kHrBrokenData},
      {"one label more than written", false, [](FixtureImage* i) { i->SetU32(lwfix::cdfield::kCd2LabelCount, 5); },
       kHrBrokenData},
      {"label name length past its area", false, [](FixtureImage* i) { i->SetU32(20, 0x7FFFFFFF); }, kHrBrokenData},
      {"label outside the commands", false, [](FixtureImage* i) { i->SetU32(16, 24); }, kHrBrokenData},
      {"sizes wrap in 32 bits", false,
       [](FixtureImage* i) {
         // 0xFFFFFFF8 + 0x20 is 24 in 32 bits, a harmless-looking total if the sum were not kept
         // wider.
         i->SetU32(lwfix::cdfield::kCd2CommandSize, 0xFFFFFFF8u);
         i->SetU32(lwfix::cdfield::kCd2PoolSize, 0x20u);
       },
       hr::HandleEof},
      {"command CRC flipped", true, [](FixtureImage* i) { i->FlipByte(i->Block("commands")->offset + 1); }, kHrBrokenData},
      {"label CRC flipped", true, [](FixtureImage* i) { i->FlipByte(i->Block("labels")->offset + 9); }, kHrBrokenData},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FixtureImage image = lwfix::BuildCd2File(SmallCd2(), c.checked);
    c.spoil(&image);
    lwtest::TraceCapture trace;
    CCdReader2 r;
    EXPECT_EQ(r.LoadFromMemory(image.Bytes().data(), static_cast<u32>(image.Size()), c.checked), c.expected);
    EXPECT_FALSE(r.IsLoaded());
    EXPECT_TRUE(trace.Has(u"error"));
  }
}

std::vector<BattleWordGroupSource> Words() {
  return {{{{{10, {u"いくぞ"}}, {11, {u"はっ", u"せいっ"}}}, {{20, {u"まだまだ", u"これから", u"だ"}}}}},
          {{{{30, {}}}}}};
}

// A fixed number in place of chance makes the random choice predictable.
u32 FixedRandom() { return 7; }

TEST(BattleWordReader, ReadsChosenAndRandomAlternatives) {
  const auto groups = Words();
  Cd1Source source = lwfix::MakeBattleWordSource(groups);
  CCdReader1CRC file;
  ASSERT_EQ(LoadCd1(&file, lwfix::BuildCd1File(source)), hr::Ok);
  CBattleWordReader r;
  r.SetRandom(&FixedRandom);

  // Groups count from 0, alternatives from 1, since choice 0 asks for a random one.
  ASSERT_EQ(r.ReadGroup(&file, 0, 1), hr::Ok);
  EXPECT_EQ(r.LineCount(), 2u);
  EXPECT_EQ(r.StartOffset(), lwfix::BattleWordAlternativeOffset(source, groups, 0, 0));
  // Two word records and the end record behind them, 8 bytes each.
  EXPECT_EQ(r.EndOffset(), r.StartOffset() + 3 * 8);
  EXPECT_EQ(r.Line(0).value, 10u);
  EXPECT_EQ(r.Line(0).textCount, 1u);
  EXPECT_EQ(std::u16string(r.Line(0).text[0]), u"いくぞ");
  EXPECT_EQ(r.Line(0).textLength[0], 3u);
  EXPECT_EQ(r.Line(0).text[1][0], 0);  // unused slots stay empty
  EXPECT_EQ(r.Line(0).textLength[2], 0u);
  EXPECT_EQ(std::u16string(r.Line(1).text[1]), u"せいっ");
  // Only two lines were read; a line slot past LineCount gives 0.
  EXPECT_EQ(r.Line(2).value, 0u);

  ASSERT_EQ(r.ReadGroup(&file, 0, 2), hr::Ok);
  EXPECT_EQ(r.LineCount(), 1u);
  EXPECT_EQ(r.Line(0).value, 20u);
  EXPECT_EQ(r.Line(0).textCount, 3u);
  EXPECT_EQ(std::u16string(r.Line(0).text[2]), u"だ");
  EXPECT_EQ(r.Line(1).value, 0u);

  // 0 and one past the number choose at random: 7 % 2 = 1, the second.
  for (u32 choice : {0u, 3u}) {
    ASSERT_EQ(r.ReadGroup(&file, 0, choice), hr::Ok);
    EXPECT_EQ(r.Line(0).value, 20u);
  }
  ASSERT_EQ(r.ReadGroup(&file, 1, 1), hr::Ok);
  EXPECT_EQ(r.Line(0).value, 30u);
  EXPECT_EQ(r.Line(0).textCount, 0u);

  lwtest::TraceCapture trace;
  // There are two groups, so 2 is the first index too many. That is the caller's mistake and not
  // broken data.
  EXPECT_EQ(r.ReadGroup(&file, 2, 1), hr::InvalidArg);
  EXPECT_TRUE(trace.Has(u"error"));

  // ReadAt starts directly at a record offset and needs no group or choice. The fixture counts
  // alternatives from 0, so 1 is the second.
  ASSERT_EQ(r.ReadAt(&file, lwfix::BattleWordAlternativeOffset(source, groups, 0, 1)), hr::Ok);
  EXPECT_EQ(r.Line(0).value, 20u);
  r.Clear();
  EXPECT_EQ(r.LineCount(), 0u);
  EXPECT_EQ(r.Line(0).value, 0u);
}

TEST(BattleWordReader, CallsRunTheirTargetsLine) {
  Cd1Source s;
  const u32 at = s.pool.AddU32(5);
  s.pool.AddU32(0);
  s.pool.AddU32(1);
  s.pool.AddScrambledText(u"呼ばれた", fmtkey::kBattleWord);
  // A call to the word line, an end; the word line, an end; a call to itself.
  s.commands = {{4, 0, 0xFFFFFFFF}, {0, 0, 0xFFFFFFFF}, {1, 0, at}, {0, 0, 0xFFFFFFFF}, {4, 1, 0xFFFFFFFF},
                {4, 2, 0xFFFFFFFF}, {0, 0, 0xFFFFFFFF}};
  // A call's aux is an index into these jumps. The call at 0 goes to the word line at 16; the one
  // at 32 goes to 40, whose own call goes back to 32.
  s.jumps = {16, 40, 32};
  CCdReader1CRC file;
  ASSERT_EQ(LoadCd1(&file, lwfix::BuildCd1File(s)), hr::Ok);
  CBattleWordReader r;
  ASSERT_EQ(r.ReadAt(&file, 0), hr::Ok);
  EXPECT_EQ(r.LineCount(), 1u);
  EXPECT_EQ(r.Line(0).value, 5u);
  EXPECT_EQ(std::u16string(r.Line(0).text[0]), u"呼ばれた");
  // The end is that of the calling run, behind its end record at 8, and not that of the called
  // line.
  EXPECT_EQ(r.EndOffset(), 16u);
  // Two calls that call each other are refused, not followed for ever.
  lwtest::TraceCapture trace;
  EXPECT_EQ(r.ReadAt(&file, 32), kHrBrokenData);
  EXPECT_TRUE(trace.Has(u"calls that do not end"));
}

// Files the reader loads but whose words it must refuse.
TEST(BattleWordReader, MalformedWordsAreRefused) {
  struct Case {
    const char* name;
    std::vector<BattleWordGroupSource> groups;
    void (*spoil)(Cd1Source*);
    HRESULT expected;
  };
  const std::u16string longText(50, u'あ');
  // With one group of one line the records are 0 the group, 1 the end of the groups, 2 the word
  // line and 3 the end of the alternative. The pool begins with the group's table of jump indexes,
  // which is why its first byte is changed for the jump case.
  const Case cases[] = {
      {"four lines in one alternative", {{{{{1, {u"a"}}, {2, {u"b"}}, {3, {u"c"}}, {4, {u"d"}}}}}}, nullptr, kHrBrokenData},
      {"four texts in one line", {{{{{1, {u"a", u"b", u"c", u"d"}}}}}}, nullptr, kHrBrokenData},
      {"a text longer than its slot", {{{{{1, {longText}}}}}}, nullptr, kHrBrokenData},
      {"no end after the markers", {{{{{1, {u"a"}}}}}},
       [](Cd1Source* s) { s->commands[1].opcode = 5; }, hr::FromWin32(13)},
      {"alternative runs off the end", {{{{{1, {u"a"}}}}}},
       [](Cd1Source* s) { s->commands.back().opcode = 5; }, hr::FromWin32(13)},
      {"unknown opcode", {{{{{1, {u"a"}}}}}}, [](Cd1Source* s) { s->commands[2].opcode = 9; }, kHrBrokenData},
      {"group table outside the pool", {{{{{1, {u"a"}}}}}},
       [](Cd1Source* s) { s->commands[0].poolOffset = 0x10000; }, kHrBrokenData},
      {"jump index past the table", {{{{{1, {u"a"}}}}}},
       [](Cd1Source* s) { s->pool.bytes[0] = 9; }, kHrBrokenData},
      {"word parameters outside the pool", {{{{{1, {u"a"}}}}}},
       [](Cd1Source* s) { s->commands[2].poolOffset = s->pool.Size() - 2; }, kHrBrokenData},
      {"group without alternatives", {{{{{1, {u"a"}}}}}}, [](Cd1Source* s) { s->commands[0].aux = 0; }, kHrBrokenData},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The source is spoiled before the file is built, so the checksums match and CCdReader1CRC
    // accepts it. Where there is no spoil function, the groups themselves hold too much.
    Cd1Source s = lwfix::MakeBattleWordSource(c.groups);
    if (c.spoil) c.spoil(&s);
    CCdReader1CRC file;
    ASSERT_EQ(LoadCd1(&file, lwfix::BuildCd1File(s)), hr::Ok);
    lwtest::TraceCapture trace;
    CBattleWordReader r;
    EXPECT_EQ(r.ReadGroup(&file, 0, 1), c.expected);
    // Lines read before the mistake was met must not remain, such as the first three of the case
    // with four.
    EXPECT_EQ(r.LineCount(), 0u);
    EXPECT_TRUE(trace.Has(u"error"));
  }
}

TEST(BattleWordReader, ReadsEntriesOfTheArchive) {
  lwfix::TempDir dir;
  const auto groups = Words();
  const FixtureImage image = lwfix::BuildCd1File(lwfix::MakeBattleWordSource(groups));
  // CBattleWordReader is given only the entry, so it finds the archive by this name under the data
  // root.
  ASSERT_TRUE(lwfix::WriteSingleArchive(dir / u"bw.bin", {{u"first.bin", image.Bytes(), 0}, {u"empty.bin", {}, 0}}));
  SetDataRoot(dir.Path().c_str());
  SetResourceAccessMode(kResourceArchivesOnly);
  CBattleWordReader r;
  // Entry numbers start at 1, so the 0 further down is an invalid argument.
  EXPECT_EQ(r.ReadGroupByNumber(1, 0, 2), hr::Ok);
  EXPECT_EQ(r.Line(0).value, 20u);
  EXPECT_EQ(r.ReadGroupByName(u"first.bin", 1, 1), hr::Ok);
  EXPECT_EQ(r.Line(0).value, 30u);
  EXPECT_EQ(r.ReadAtByNumber(1, lwfix::BattleWordAlternativeOffset(lwfix::MakeBattleWordSource(groups), groups, 0, 0)),
            hr::Ok);
  EXPECT_EQ(r.Line(1).value, 11u);
  EXPECT_EQ(r.ReadAtByName(u"empty.bin", 0), hr::Ok);  // an empty entry clears the reader
  EXPECT_EQ(r.LineCount(), 0u);
  EXPECT_EQ(r.Line(0).value, 0u);
  lwtest::TraceCapture trace;
  EXPECT_TRUE(Failed(r.ReadGroupByName(u"missing.bin", 0, 1)));
  EXPECT_EQ(r.ReadGroupByNumber(0, 0, 1), hr::InvalidArg);
  EXPECT_TRUE(trace.Has(u"error"));
  // From the moment the data root is set the test uses only EXPECT, which does not return early,
  // so both settings are reset even after a failed check.
  SetDataRoot(nullptr);
  SetResourceAccessMode(kResourceLooseFirst);
}

// An entry of the archive that does not read fails naming the archive's
// entry with what ails it; a group past an entry's groups is the caller's
// mistake and names no file.
TEST(BattleWordReader, AnEntryThatDoesNotReadFailsNamingIt) {
  lwfix::TempDir dir;
  const std::vector<u8> whole = lwfix::BuildCd1File(lwfix::MakeBattleWordSource(Words())).Bytes();
  const std::vector<u8> cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(whole.size() / 2));
  std::vector<u8> zeroed = whole;
  std::fill_n(zeroed.begin(), 64, u8{0});
  Cd1Source spoilt = lwfix::MakeBattleWordSource(Words());
  // Records 0 and 1 are the two groups and 2 is their end, so 3 is the first word line of group 0,
  // the one read below. The file still loads; its words are what fails.
  spoilt.commands[3].opcode = 9;
  ASSERT_TRUE(lwfix::WriteSingleArchive(dir / u"bw.bin", {{u"whole.bin", whole, 0},
                                                         {u"cut.bin", cut, 0},
                                                         {u"zeroed.bin", zeroed, 0},
                                                         {u"spoilt.bin", lwfix::BuildCd1File(spoilt).Bytes(), 0}}));
  SetDataRoot(dir.Path().c_str());
  SetResourceAccessMode(kResourceArchivesOnly);
  const std::u16string arc = dir / u"bw.bin";
  struct Case {
    const char16_t* entry;
    DataFaultKind kind;
  } cases[] = {{u"cut.bin", DataFaultKind::Broken},
               {u"zeroed.bin", DataFaultKind::Broken},
               {u"spoilt.bin", DataFaultKind::Broken},
               {u"absent.bin", DataFaultKind::Missing}};
  lwtest::TraceCapture trace;
  for (const Case& c : cases) {
    SCOPED_TRACE(plat::Utf16ToUtf8(c.entry));
    CBattleWordReader r;
    const Result read = r.ReadGroupByName(c.entry, 0, 1);
    EXPECT_TRUE(Failed(read));
    // A general failure would not say what went wrong, and an invalid argument would blame the
    // caller for a fault in the data.
    EXPECT_NE(read.Code(), hr::Fail);
    EXPECT_NE(read.Code(), hr::InvalidArg);
    ASSERT_NE(read.Fault(), nullptr);
    // The fault names the archive's path with the entry in brackets, as the entry is no file of
    // its own.
    EXPECT_EQ(read.Fault()->file, arc + u" (" + c.entry + u")");
    EXPECT_EQ(read.Fault()->kind, c.kind);
  }
  CBattleWordReader r;
  EXPECT_EQ(r.ReadGroupByName(u"whole.bin", 0, 1), hr::Ok);
  const Result pastTheGroups = r.ReadGroupByName(u"whole.bin", 9, 1);
  EXPECT_EQ(pastTheGroups, hr::InvalidArg);
  EXPECT_EQ(pastTheGroups.Fault(), nullptr);
  SetDataRoot(nullptr);
  SetResourceAccessMode(kResourceLooseFirst);
}

}  // namespace
