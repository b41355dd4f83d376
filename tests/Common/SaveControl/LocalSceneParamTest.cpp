/*
 * Checks the records kept for scenario threads and the list that holds them: the ranges of the
 * setters, the title and call stacks, the tree of records keyed by id path, and the saved form. A
 * list is Reset first and then filled through its main record and CreateEntry. Written and
 * ReadInto carry it to and from memory files, so many checks compare whole byte images instead of
 * single fields. The last test runs scenario commands on a bench and looks at what they stored in
 * the main record.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Common/SaveControl/LocalSceneParam.h"
#include "Common/SaveControl/SaveDataChunk.h"
#include "Common/ScenarioControl/ScenarioStdCommands.h"
#include "Common/TraceCapture.h"
#include "Lib/app/CRC.h"
#include "Lib/app/MemoryRWFile.h"
#include "Common/ScenarioControl/ScenarioHarness.h"

namespace {

std::u16string Repeat(char16_t c, size_t n) { return std::u16string(n, c); }

// Gives the exact bytes a save would hold for the list; two lists with equal bytes count as equal
// in the tests below.
std::vector<u8> Written(const CLocalSceneParamList& list) {
  CRWFile f;
  EXPECT_EQ(OpenMemoryFile(&f), hr::Ok);
  EXPECT_EQ(list.Write(&f), hr::Ok);
  std::vector<u8> b;
  EXPECT_EQ(ReadWholeFileObject(&f, &b), hr::Ok);
  return b;
}

// Passes the result of Read on unchecked, since the damage tests expect it to fail.
HRESULT ReadInto(CLocalSceneParamList* list, const std::vector<u8>& bytes) {
  CRWFile f;
  EXPECT_EQ(OpenMemoryFile(&f, bytes), hr::Ok);
  return list->Read(&f);
}

SReturnPoint Call(const std::u16string& file, const std::u16string& label, u32 sub, bool frame) {
  // The zero fill also ends the texts, because std::copy brings no terminator. Lengths are not
  // checked, so a caller must keep them within the arrays.
  SReturnPoint p{};
  std::copy(file.begin(), file.end(), p.file);
  std::copy(label.begin(), label.end(), p.label);
  p.subPosition = sub;
  p.argumentFrame = frame;
  return p;
}

// Two further threads, one a child of the other, call stacks, titles, words.
void Populate(CLocalSceneParamList* list) {
  list->Reset();
  CLocalSceneParam* m = list->Main();
  m->SetSaveTitle(u"第一章　港の灯", 36);
  // The push keeps the first title on the stack while the next call replaces the current one, so a
  // save has to carry both.
  m->PushSaveTitle();
  m->SetSaveTitle(u"第二章", 36);
  // A failing ASSERT leaves this function but not the test that called it, which would go on with
  // a half-filled list.
  ASSERT_EQ(m->SetScriptName(u"chapter02"), hr::Ok);
  m->SetScriptOffset(0x1238);
  m->SetScriptSubPosition(7);
  const u8 point[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  m->SetReturnPoint(point);
  ASSERT_EQ(m->SetLabel(u"harbour"), hr::Ok);
  ASSERT_EQ(m->SetJumpTarget1(u"ending", u"good"), hr::Ok);
  // A null file is stored as an empty name; the record does not put its own script name there.
  ASSERT_EQ(m->SetJumpTarget2(nullptr, u"bad"), hr::Ok);
  m->SetUserWord(0xCAFE);
  ASSERT_EQ(m->SetKind1(2), hr::Ok);
  ASSERT_EQ(m->SetFontSize(120), hr::Ok);
  m->SetFontColor(0x112233);
  m->SetFontSubColor(0x445566);
  m->SetFontSubColor2(0x445566);
  // Keeps the low four bits, so 0x19 is read back as 9 after the round trip.
  m->SetPictureAlign(0x19);
  // 64 characters is the longest label a record accepts, so this one fills its field in the saved
  // block.
  const SReturnPoint c1 = Call(u"main", u"back", 3, true), c2 = Call(u"sub", Repeat(u'l', 64), 4, false);
  ASSERT_EQ(m->PushCallStack(&c1), hr::Ok);
  ASSERT_EQ(m->PushCallStack(&c2), hr::Ok);
  const u16 p1[] = {0, 3}, p2[] = {0, 3, 1};
  CLocalSceneParam *r1 = nullptr, *r2 = nullptr;
  // The order matters: {0, 3} must exist before its child {0, 3, 1} can be created.
  ASSERT_EQ(list->CreateEntry(p1, 2, &r1), hr::Ok);
  ASSERT_EQ(list->CreateEntry(p2, 3, &r2), hr::Ok);
  r1->SetScriptName(u"side");
  r1->SetScriptOffset(64);
  r2->PushCallStack(&c1);
}

TEST(LocalSceneParam, SettersKeepTheirRanges) {
  CLocalSceneParam r;
  const u16 root = 0;
  ASSERT_EQ(r.SetPath(&root, 1), hr::Ok);
  lwtest::TraceCapture trace;
  struct {
    u32 size;
    HRESULT expected;
  } sizes[] = {{9, hr::InvalidArg}, {1001, hr::InvalidArg}, {10, hr::Ok}, {1000, hr::Ok}};
  for (auto c : sizes) {
    // Sets a known size first, so that a refused value can be seen to leave the old one in place.
    r.SetFontSize(500);
    EXPECT_EQ(r.SetFontSize(c.size), c.expected) << c.size;
    EXPECT_EQ(r.GetFontSize(), c.expected == hr::Ok ? c.size : 500u) << c.size;
  }
  EXPECT_EQ(r.SetKind1(5), hr::InvalidArg);
  EXPECT_EQ(r.SetKind2(4), hr::Ok);
  EXPECT_EQ(r.SetCurrentWindow(1), hr::InvalidArg);
  EXPECT_EQ(r.SetCurrentWindow(0), hr::Ok);
  r.SetPictureAlign(0xFF);
  // Excess bits are dropped here, where the setters above refuse a value out of range.
  EXPECT_EQ(r.GetPictureAlign(), 0xFu);
  // The pointer leads to a single id, so the count has to be refused before the ids are read.
  EXPECT_EQ(r.SetPath(&root, 11), hr::InvalidArg);
  EXPECT_EQ(std::u16string(GetSceneKindName(2)), u"えっちイベント");
  EXPECT_EQ(std::u16string(GetSceneKindName(3)), u"invalid");
  // A new record: "main" everywhere, white text with a dark sub-colour.
  EXPECT_EQ(std::u16string(r.GetScriptName()), u"main");
  EXPECT_EQ(std::u16string(r.GetLabel()), u"main");
  EXPECT_EQ(std::u16string(r.GetJumpTarget2File()), u"main");
  EXPECT_EQ(std::u16string(r.GetJumpTarget2Label()), u"");
  EXPECT_EQ(r.GetFontColor(), 0xFFFFFFu);
  EXPECT_EQ(r.GetFontSubColor2(), 0x202020u);
  EXPECT_EQ(r.ResetFlag(), 1u);
}

TEST(LocalSceneParam, NamesLongerThanASaveKeepsAreRefusedWhenSet) {
  CLocalSceneParam r;
  const u16 root = 0;
  r.SetPath(&root, 1);
  lwtest::TraceCapture trace;
  // A name that is too long is refused rather than cut, as a shortened script name or label would
  // point somewhere else. 64 characters still pass.
  EXPECT_EQ(r.SetScriptName(Repeat(u'a', 65).c_str()), kHrNameTooLong);
  EXPECT_EQ(std::u16string(r.GetScriptName()), u"main");
  EXPECT_EQ(r.SetScriptName(Repeat(u'a', 64).c_str()), hr::Ok);
  EXPECT_EQ(r.SetLabel(Repeat(u'b', 70).c_str()), kHrNameTooLong);
  // A refused pair changes neither part.
  EXPECT_EQ(r.SetJumpTarget1(u"file", Repeat(u'c', 65).c_str()), kHrNameTooLong);
  EXPECT_EQ(std::u16string(r.GetJumpTarget1File()), u"main");
  const SReturnPoint longCall = Call(Repeat(u'd', 65), u"x", 0, false);
  EXPECT_EQ(r.PushCallStack(&longCall), kHrNameTooLong);
  EXPECT_EQ(r.GetCallStackDepth(), 0u);
  // Titles keep what a save keeps: 18 characters.
  r.SetSaveTitle(Repeat(u't', 40).c_str(), 50);
  EXPECT_EQ(std::u16string(r.SaveTitle()), Repeat(u't', 18));
  r.SetSaveTitle(u"abcdef", 3);
  EXPECT_EQ(std::u16string(r.SaveTitle()), u"abc");
  // A negative limit means an empty title, not "up to the terminator".
  r.SetSaveTitle(u"abcdef", -1);
  EXPECT_EQ(std::u16string(r.SaveTitle()), u"");
}

// A thread that reopens its own record's file hands the record its own
// name: the name stays (it was wiped before, so a restored save lost its
// place), and so does a part of it.
TEST(LocalSceneParam, ANameSetFromItselfStays) {
  CLocalSceneParam r;
  ASSERT_EQ(r.SetScriptName(u"chapter2"), hr::Ok);
  EXPECT_EQ(r.SetScriptName(r.GetScriptName()), hr::Ok);
  EXPECT_EQ(std::u16string(r.GetScriptName()), u"chapter2");
  // The source lies inside the buffer being written, so the copy must cope with overlap:
  // "chapter2" from its fifth character is "ter2".
  EXPECT_EQ(r.SetScriptName(r.GetScriptName() + 4), hr::Ok);
  EXPECT_EQ(std::u16string(r.GetScriptName()), u"ter2");
  ASSERT_EQ(r.SetLabel(u"start"), hr::Ok);
  EXPECT_EQ(r.SetLabel(r.GetLabel()), hr::Ok);
  EXPECT_EQ(std::u16string(r.GetLabel()), u"start");
}

TEST(LocalSceneParam, TitleStackHoldsTenAndPopsInOrder) {
  CLocalSceneParam r;
  const u16 root = 0;
  r.SetPath(&root, 1);
  lwtest::TraceCapture trace;
  for (int i = 0; i < 10; ++i) {
    const std::u16string t = u"title" + std::u16string(1, static_cast<char16_t>(u'0' + i));
    r.SetSaveTitle(t.c_str(), 36);
    ASSERT_EQ(r.PushSaveTitle(), hr::Ok);
  }
  EXPECT_EQ(r.PushSaveTitle(), hr::Fail);
  // Index 0 is the title pushed last.
  EXPECT_EQ(std::u16string(r.GetSaveTitleStackEntry(0)), u"title9");
  EXPECT_EQ(r.GetSaveTitleStackEntry(10), nullptr);
  for (int i = 0; i < 10; ++i) ASSERT_EQ(r.PopSaveTitle(), hr::Ok);
  // Each pop makes the popped title the current one, so after ten pops the first one pushed is
  // back.
  EXPECT_EQ(std::u16string(r.SaveTitle()), u"title0");
  EXPECT_EQ(r.PopSaveTitle(), kHrNoMoreItems);
  SReturnPoint out;
  EXPECT_EQ(r.PopCallStack(&out), kHrNoMoreItems);
}

TEST(LocalSceneParamList, EntriesAreKeyedAndOrderedByPath) {
  CLocalSceneParamList list;
  list.Reset();
  lwtest::TraceCapture trace;
  // The ids run from the root to the record. {0, 5, 7} is refused because {0, 5} does not exist,
  // and eleven ids are one more than a path may have.
  const u16 a[] = {0, 9}, b[] = {0, 3}, c[] = {0, 3, 1}, orphan[] = {0, 5, 7}, eleven[11] = {};
  CLocalSceneParam* made = nullptr;
  ASSERT_EQ(list.CreateEntry(a, 2, nullptr), hr::Ok);
  ASSERT_EQ(list.CreateEntry(b, 2, nullptr), hr::Ok);
  ASSERT_EQ(list.CreateEntry(c, 3, &made), hr::Ok);
  EXPECT_EQ(list.CreateEntry(b, 2, nullptr), kHrObjectExists);
  EXPECT_EQ(list.CreateEntry(orphan, 3, nullptr), kHrNotFound);
  EXPECT_EQ(list.CreateEntry(eleven, 11, nullptr), hr::InvalidArg);
  ASSERT_EQ(list.GetEntryCount(), 3u);
  // A path sorts directly before those that extend it, so records created in this order always
  // find their parent in place. The main record is not counted among the entries.
  const std::vector<std::vector<u16>> expected = {{0, 3}, {0, 3, 1}, {0, 9}};
  for (u32 i = 0; i < 3; ++i) {
    const CLocalSceneParam* e = list.GetEntry(i);
    EXPECT_EQ(std::vector<u16>(e->IdPath(), e->IdPath() + e->IdCount()), expected[i]) << i;
  }
  EXPECT_EQ(list.GetEntry(3), nullptr);
  const u16 root = 0;
  EXPECT_EQ(list.FindEntry(&root, 1), list.Main());
  EXPECT_EQ(list.FindEntry(c, 3), made);
  EXPECT_TRUE(list.Contains(made));
  // The main record cannot be removed. Asking for that, or passing null, gives hr::False, while a
  // record from elsewhere is an error.
  EXPECT_EQ(list.RemoveEntry(list.Main()), hr::False);
  EXPECT_EQ(list.RemoveEntry(nullptr), hr::False);
  CLocalSceneParam stranger;
  EXPECT_EQ(list.RemoveEntry(&stranger), kHrNotFound);
  EXPECT_EQ(list.RemoveEntry(made), hr::Ok);
  // The pointer serves for comparison alone once its record has been removed.
  EXPECT_FALSE(list.Contains(made));

  // Saved in path order and re-created by a load.
  ASSERT_EQ(list.CreateEntry(c, 3, nullptr), hr::Ok);
  CLocalSceneParamList loaded;
  loaded.Reset();
  ASSERT_EQ(ReadInto(&loaded, Written(list)), hr::Ok);
  ASSERT_EQ(loaded.GetEntryCount(), 3u);
  for (u32 i = 0; i < 3; ++i) {
    const CLocalSceneParam* e = loaded.GetEntry(i);
    EXPECT_EQ(std::vector<u16>(e->IdPath(), e->IdPath() + e->IdCount()), expected[i]) << i;
  }
}

TEST(LocalSceneParamList, BlocksHaveTheirFixedSizesAndFields) {
  CLocalSceneParamList list;
  list.Reset();
  const std::vector<u8> fresh = Written(list);
  // "LSLh" chunk (14 + 6), one "LSNP" block, an empty "CLST" block.
  ASSERT_EQ(fresh.size(), 20u + 1651 + 14);
  EXPECT_EQ(std::string(fresh.begin(), fresh.begin() + 4), "LSLh");
  EXPECT_EQ(std::string(fresh.begin() + 20, fresh.begin() + 24), "LSNP");
  EXPECT_EQ(std::string(fresh.begin() + 20 + 1651, fresh.begin() + 20 + 1655), "CLST");
  // Each range ends with its own CRC, so the CRC over the whole range is 0. The first one is the
  // 4-byte entry count and its CRC, after the 14-byte chunk header.
  for (auto [at, n] : {std::pair<size_t, size_t>{14, 6}, {20, 1651}, {20 + 1651, 14}}) {
    u16 crc = 0;
    Crc16(fresh.data() + at, static_cast<u32>(n), &crc);
    EXPECT_EQ(crc, 0) << at;
  }
  // Text size 100 at 876, white at 880, the script name "main" at 68.
  auto u32At = [&](size_t at) { return fresh[20 + at] | fresh[21 + at] << 8 | fresh[22 + at] << 16 | fresh[23 + at] << 24; };
  EXPECT_EQ(u32At(876), 100);
  EXPECT_EQ(u32At(880), 0xFFFFFF);
  EXPECT_EQ(fresh[20 + 68], 'm');
  // Names are stored with two bytes per character, so the second letter is at 70.
  EXPECT_EQ(fresh[20 + 70], 'a');

  Populate(&list);
  const std::vector<u8> full = Written(list);
  // Main record with two calls, then two further records.
  EXPECT_EQ(full.size(), 20u + 3 * (1651 + 14) + 3 * 263);
}

TEST(LocalSceneParamList, PopulatedListRoundTripsByteForByte) {
  CLocalSceneParamList list;
  Populate(&list);
  const std::vector<u8> bytes = Written(list);
  CLocalSceneParamList loaded;
  loaded.Reset();
  ASSERT_EQ(ReadInto(&loaded, bytes), hr::Ok);
  // Covers the fields that are not looked at one by one below, such as the colours and the further
  // records.
  EXPECT_EQ(Written(loaded), bytes);
  EXPECT_EQ(std::u16string(loaded.Main()->SaveTitle()), u"第二章");
  EXPECT_EQ(std::u16string(loaded.GetSaveTitleStackEntry(0)), u"第一章　港の灯");
  EXPECT_EQ(std::u16string(loaded.GetJumpTarget2File()), u"");
  ASSERT_EQ(loaded.GetCallStackDepth(), 2u);
  // The call stack is indexed from the oldest call, so entry 1 is the one pushed second; the title
  // stack counts from the newest.
  EXPECT_EQ(std::u16string(loaded.GetCallStackEntry(1)->label), Repeat(u'l', 64));
  EXPECT_EQ(loaded.GetCallStackEntry(0)->argumentFrame, 1u);
  EXPECT_EQ(loaded.Main()->GetPictureAlign(), 9u);

  // A copy gives the same bytes too.
  CLocalSceneParamList copy;
  copy.Reset();
  ASSERT_EQ(copy.CopyFrom(&list), hr::Ok);
  EXPECT_EQ(Written(copy), bytes);
}

TEST(LocalSceneParamList, DamagedOrCutBlocksFailAndChangeNothing) {
  CLocalSceneParamList list;
  Populate(&list);
  const std::vector<u8> bytes = Written(list);
  CLocalSceneParamList live;
  live.Reset();
  live.Main()->SetScriptName(u"untouched");
  const std::vector<u8> before = Written(live);
  lwtest::TraceCapture trace;
  // Flips one bit in each byte of the file in turn, so no byte may be outside the reach of some
  // check. The same list is the target throughout, and the comparison after the loops would show
  // anything a failed load left behind.
  for (size_t i = 0; i < bytes.size(); ++i) {
    std::vector<u8> bad = bytes;
    bad[i] ^= 0x04;
    ASSERT_TRUE(Failed(ReadInto(&live, bad))) << "flipped byte " << i;
  }
  // Starts with an empty file and cuts at every seventh byte, which falls inside headers, records
  // and call stacks alike.
  for (size_t n = 0; n < bytes.size(); n += 7) {
    ASSERT_TRUE(Failed(ReadInto(&live, std::vector<u8>(bytes.begin(), bytes.begin() + n)))) << "cut at " << n;
  }
  EXPECT_EQ(Written(live), before);

  // The codes: a wrong LSNP version, a broken CLST, a count beyond the file.
  std::vector<u8> v2 = bytes;
  // The CRC of the block is not repaired, yet the version is what gets reported, so a block of
  // another version is told apart from a damaged one.
  v2[20 + 4] = 2;
  trace.Clear();
  EXPECT_EQ(ReadInto(&live, v2), hr::SaveBroken);
  EXPECT_TRUE(trace.Has(u"invalid format version : 2"));
  std::vector<u8> clst = bytes;
  // Spoils the third letter of the first "CLST" tag, directly behind the main record.
  clst[20 + 1651 + 2] = 'X';
  EXPECT_EQ(ReadInto(&live, clst), static_cast<HRESULT>(0x8007049Cu));
  std::vector<u8> count = bytes;
  count[14] = 0xFF, count[15] = 0xFF, count[16] = 0xFF;
  u16 crc = 0;
  Crc16(count.data() + 14, 4, &crc);
  // With the CRC made to match, the header is accepted and the load has to fail on the count of
  // 0xFFFFFF itself.
  count[18] = static_cast<u8>(crc >> 8), count[19] = static_cast<u8>(crc);
  EXPECT_EQ(ReadInto(&live, count), static_cast<HRESULT>(0x8007049Cu));
}

TEST(LocalSceneParamList, JumpTargetCommandsStoreIntoTheMainRecord) {
  scntest::Bench b;
  // Puts the two commands under test into the bench's table under the numbers the script below
  // uses.
  b.Table()[205] = ScenarioStdSetJumpTarget1;
  b.Table()[206] = ScenarioStdSetJumpTarget2;
  b.Add("main", R"(
@A start
op 205 s:"after" s:"other"
op 206 s:"there" i:0
@A idle
op 201
op 14 s:"idle" i:0
)");
  ASSERT_EQ(b.Start(u"main", u"start"), hr::Ok);
  ASSERT_EQ(b.Frame(), hr::Ok);
  // The command names the label first and the file second, the reverse of the record's setter.
  EXPECT_EQ(std::u16string(b.List().GetJumpTarget1File()), u"other");
  EXPECT_EQ(std::u16string(b.List().GetJumpTarget1Label()), u"after");
  // No file: the thread's own.
  EXPECT_EQ(std::u16string(b.List().GetJumpTarget2File()), u"main");
  EXPECT_EQ(std::u16string(b.List().GetJumpTarget2Label()), u"there");
}

}  // namespace
