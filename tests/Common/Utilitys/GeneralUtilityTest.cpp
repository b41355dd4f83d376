#include "Common/Utilitys/GeneralUtility.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "Lib/app/CRC.h"
#include "lwfixture/lib/DefWriter.h"
#include "lwfixture/lib/TempDir.h"

namespace {

TEST(ByteCursorTest, WriteRefusesWithoutRoomAndChangesNothing) {
  u8 buffer[8] = {};
  u8* cursor = buffer;
  u32 remaining = 3;
  u16 crc = 0x1234;
  const u8 data[4] = {1, 2, 3, 4};
  EXPECT_FALSE(WriteBytesWithCrc(&cursor, &remaining, data, 4, &crc));
  EXPECT_EQ(cursor, buffer);
  EXPECT_EQ(remaining, 3u);
  EXPECT_EQ(crc, 0x1234);
  remaining = 4;
  EXPECT_TRUE(WriteBytesWithCrc(&cursor, &remaining, data, 4, &crc));
  EXPECT_EQ(remaining, 0u);
  EXPECT_EQ(cursor, buffer + 4);
  EXPECT_EQ(std::memcmp(buffer, data, 4), 0);
  const u8* in = buffer;
  u8 back[4];
  remaining = 2;
  EXPECT_FALSE(ReadBytesWithCrc(&in, &remaining, back, 4, nullptr));
  EXPECT_EQ(in, buffer);
}

TEST(ByteCursorTest, BlocksRoundTripWithTheSameCrc) {
  u32 a = 0xDEADBEEF;
  u16 b = 0x55AA;
  char c[5] = "text";
  const ByteBlock out[] = {{&a, 4}, {&b, 2}, {c, 5}};
  u8 buffer[16];
  u8* w = buffer;
  u32 room = sizeof buffer;
  u16 crcOut = 0;
  ASSERT_TRUE(WriteBlocksWithCrc(out, 3, &w, &room, &crcOut));
  u32 a2 = 0;
  u16 b2 = 0;
  char c2[5] = {};
  const ByteBlock in[] = {{&a2, 4}, {&b2, 2}, {c2, 5}};
  const u8* r = buffer;
  u32 left = 11;
  u16 crcIn = 0;
  ASSERT_TRUE(ReadBlocksWithCrc(in, 3, &r, &left, &crcIn));
  EXPECT_EQ(a2, a);
  EXPECT_EQ(b2, b);
  EXPECT_STREQ(c2, c);
  EXPECT_EQ(crcIn, crcOut);
  const ByteBlock missing[] = {{&a2, 4}, {nullptr, 2}};
  r = buffer;
  EXPECT_FALSE(ReadBlocksWithCrc(missing, 2, &r, nullptr, nullptr));
  EXPECT_EQ(r, buffer + 4);  // the blocks before the failure were copied
}

TEST(GridTest, TenItemsInFourColumns) {
  bool wrapped = false;
  EXPECT_EQ(GridMoveRight(10, 4, 0, 9, &wrapped), 8u);
  EXPECT_TRUE(wrapped);
  EXPECT_EQ(GridMoveDown(10, 4, 0, 7, &wrapped), 3u);
  EXPECT_TRUE(wrapped);
  EXPECT_EQ(GridMoveUp(10, 4, 0, 1, &wrapped), 9u);
  EXPECT_TRUE(wrapped);
  EXPECT_EQ(GridMoveLeft(10, 4, 0, 4, &wrapped), 7u);
  EXPECT_TRUE(wrapped);
  EXPECT_EQ(GridMoveLeft(10, 4, 0, 5, &wrapped), 4u);
  EXPECT_FALSE(wrapped);
  EXPECT_EQ(GridMoveDown(10, 4, 0, 1, &wrapped), 5u);
  EXPECT_FALSE(wrapped);
  EXPECT_EQ(GridMoveUp(10, 4, 0, 3, &wrapped), 7u);  // column 3 skips the partial row
  EXPECT_EQ(GridMoveRight(0, 4, 0, 0, nullptr), 0u);
  EXPECT_EQ(GridMoveLeftRows(10, 3, 4, 8), 9u);
  EXPECT_EQ(GridMoveRightRows(10, 3, 4, 9), 8u);
  EXPECT_EQ(GridMoveUpRows(10, 3, 4, 1), 9u);
  EXPECT_EQ(GridMoveDownRows(10, 3, 4, 7), 3u);
}

TEST(TimeTextTest, SplitAndFormat) {
  u32 h, m, s, ms;
  SplitMilliseconds(3723004, &h, &m, &s, &ms);
  EXPECT_EQ(h, 1u);
  EXPECT_EQ(m, 2u);
  EXPECT_EQ(s, 3u);
  EXPECT_EQ(ms, 4u);
  SplitMilliseconds(1ull << 63, &h, &m, &s, &ms);
  EXPECT_EQ(h, 9999u);
  EXPECT_EQ(m, 59u);
  EXPECT_EQ(s, 59u);
  EXPECT_EQ(ms, 999u);
  char16_t out[32];
  ASSERT_TRUE(FormatHms(out, 32, 3723004));
  EXPECT_EQ(std::u16string(out), u"1:02:03");
  ASSERT_TRUE(FormatHmsMs(out, 32, 3723004));
  EXPECT_EQ(std::u16string(out), u"   1:02:03.004");
  EXPECT_EQ(std::u16string(YesNoText(true)), u"yes");
  EXPECT_EQ(std::u16string(GamePartName(8)), u"unknown");
  EXPECT_EQ(std::u16string(GamePartName(7)), u"StaffRoll");
  int parts[4];
  SetPackedProgramVersion(0x01020304);
  GetProgramVersion(&parts[0], &parts[1], &parts[2], &parts[3]);
  EXPECT_EQ(parts[0] * 1000 + parts[1] * 100 + parts[2] * 10 + parts[3], 1234);
  SetPackedProgramVersion(0xFFFFFFFF);
  std::u16string shape;
  EXPECT_EQ(GetVideoSpecText(&shape), hr::Ok);
  EXPECT_EQ(shape, u"検査機能は未実装です");
}

TEST(ExternalMd5ListTest, LoadsDigestsAndRefusesBadEntries) {
  using namespace lwfix;
  TempDir dir;
  const std::u16string digest = u"0123456789abcdef0123456789ABCDEF";
  auto write = [&](const std::vector<DefStatementSource>& s) {
    const std::string text = BuildDefText(s);
    dir.WriteFile(u"list.dtax", text);
    return dir / u"list.dtax";
  };
  CExternalMD5List list;
  ASSERT_EQ(list.Load(write({{kDefStatement, {Id(u"file"), Str(u"Font.ttf"), Str(digest)}},
                             {kDefStatement, {Id(u"file"), Str(u"b.ttf"), Str(digest)}}})
                          .c_str(),
                      false),
            hr::Ok);
  EXPECT_EQ(list.GetCount(), 2u);
  ASSERT_NE(list.Find(u"FONT.TTF"), nullptr);
  EXPECT_EQ(list.Find(u"font.ttf")->digest[0], 0x01);
  EXPECT_FALSE(list.Contains(u"c.ttf"));
  const std::vector<std::vector<DefStatementSource>> bad = {
      {{kDefStatement, {Id(u"file"), Str(u"a"), Str(u"0123")}}},
      {{kDefStatement, {Id(u"file"), Str(u"a"), Str(digest)}}, {kDefStatement, {Id(u"file"), Str(u"A"), Str(digest)}}},
  };
  for (const auto& s : bad) {
    CExternalMD5List l;
    EXPECT_EQ(l.Load(write(s).c_str(), false), kHrBrokenData);
  }
  const u8 d[16] = {};
  EXPECT_EQ(list.Add(u"b.TTF", d), kHrAlreadyListed);
  EXPECT_EQ(list.Add(u"", d), hr::InvalidArg);
  EXPECT_EQ(CExternalMD5List().Load((dir / u"none").c_str(), false), hr::FileNotFound);
}

}  // namespace

#include "Common/Utilitys/DsmvUtil.h"

namespace {

TEST(MovieLibraryTest, StartUpGoesOnWithoutAMoviePlugIn) {
  EXPECT_EQ(LoadMovieLibrary(u"/opt/game/"), hr::Ok);
  EXPECT_FALSE(IsMovieLibraryLoaded());
  void* movie = nullptr;
  EXPECT_EQ(CreateDsMovieObject(&movie), kHrMovieNotLoaded);
  EXPECT_EQ(movie, nullptr);
  EXPECT_EQ(DrawDsMovieFrame(nullptr, 0, 0), hr::InvalidArg);
  EXPECT_EQ(LoadMovieLibrary(nullptr), hr::InvalidArg);
}

}  // namespace
