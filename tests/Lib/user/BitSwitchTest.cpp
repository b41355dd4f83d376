/*
 * Checks two flag stores: one grows named arrays of 32-bit words on demand and saves them to a
 * file, the other has rows of fixed length. The file tests write through a temporary file and read
 * it back into a second object. The damage test relies on the layout: 10 header bytes, then a
 * 132-byte record, its 2-byte CRC and the flag words.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "Lib/app/CRC.h"
#include "Lib/user/BitSwitch.h"
#include "platform/posix/File.h"

namespace {

class BitSwitchFile : public ::testing::Test {
 protected:
  void SetUp() override {
    char t[] = "/tmp/lwswtcXXXXXX";
    int fd = mkstemp(t);
    close(fd);
    path_ = t;
  }
  void TearDown() override { std::remove(path_.c_str()); }
  plat::FileHandle Open() {
    plat::FileHandle h = plat::kInvalidFile;
    plat::OpenFile(std::u16string(path_.begin(), path_.end()), plat::kAccessReadWrite, plat::kShareNone,
                   plat::FileDisposition::OpenAlways, &h);
    return h;
  }
  void Patch(long at, const void* bytes, size_t n) {
    FILE* f = std::fopen(path_.c_str(), "r+b");
    std::fseek(f, at, SEEK_SET);
    std::fwrite(bytes, 1, n, f);
    std::fclose(f);
  }
  std::string path_;
};

TEST(BitSwitchDynamic, SetsGrowsAndTests) {
  CBitSwitchDynamic flags;
  EXPECT_FALSE(flags.IsSet(u"main", 0));
  ASSERT_EQ(flags.Set(u"main", 0), hr::Ok);
  // Arrays grow in steps of 64 words, or 2048 flags: flag 2047 still fits and flag 2048 needs 128
  // words.
  EXPECT_EQ(flags.Find(u"main")->words.size(), 64u);
  ASSERT_EQ(flags.Set(u"main", 2047), hr::Ok);
  EXPECT_EQ(flags.Find(u"main")->words.size(), 64u);
  ASSERT_EQ(flags.Set(u"main", 2048), hr::Ok);
  EXPECT_EQ(flags.Find(u"main")->words.size(), 128u);
  EXPECT_TRUE(flags.IsSet(u"main", 2047));
  EXPECT_FALSE(flags.IsSet(u"Main", 2047));  // names are case-sensitive
  EXPECT_FALSE(flags.IsSet(u"main", 1));
  EXPECT_FALSE(flags.IsSet(u"main", 1u << 30));
  EXPECT_EQ(flags.Set(u"main", 20480000), hr::Fail);
  // The limit is 640000 words of 32 flags, so 20479999 is the last flag that can be set.
  ASSERT_EQ(flags.Set(u"big", 20479999), hr::Ok);
  EXPECT_EQ(flags.Find(u"big")->words.size(), kBitSwitchWordsMax);
  flags.Reset(u"main", 2047);
  EXPECT_FALSE(flags.IsSet(u"main", 2047));
  EXPECT_EQ(flags.Set(nullptr, 1), hr::InvalidArg);
  EXPECT_EQ(flags.Set(std::u16string(65, u'x').c_str(), 1), hr::InvalidArg);
}

TEST_F(BitSwitchFile, SwtcRoundTripInNameOrder) {
  CBitSwitchDynamic flags;
  flags.Set(u"zeta", 5);
  flags.Set(u"alpha", 70000);
  flags.Set(u"big", 20479999);  // a full array must read back
  ASSERT_EQ(flags.AddEntry(u"empty", nullptr), hr::Ok);
  plat::FileHandle h = Open();
  ASSERT_EQ(flags.WriteToFile(h), hr::Ok);
  // Reading starts at the file position, which the write left at the end.
  plat::SetFilePointer(h, 0, plat::kSeekBegin, nullptr);
  CBitSwitchDynamic back;
  // Reading replaces what the object held, so this entry must be gone afterwards.
  back.Set(u"stale", 1);
  ASSERT_EQ(back.ReadFromFile(h), hr::Ok);
  plat::CloseFile(h);
  EXPECT_EQ(back.EntryCount(), 4u);
  EXPECT_TRUE(back.IsSet(u"zeta", 5));
  EXPECT_TRUE(back.IsSet(u"alpha", 70000));
  EXPECT_TRUE(back.IsSet(u"big", 20479999));
  EXPECT_FALSE(back.IsSet(u"stale", 1));
  EXPECT_NE(back.Find(u"empty"), nullptr);
  // Entries follow name order: "alpha" is the first one after the header.
  FILE* f = std::fopen(path_.c_str(), "rb");
  std::fseek(f, 10, SEEK_SET);
  EXPECT_EQ(std::fgetc(f), 'a');
  std::fclose(f);
}

TEST_F(BitSwitchFile, RefusesBrokenBlocks) {
  struct Case {
    const char* what;
    u32 byteCount;  // patched into the first entry, with a fresh CRC
    bool flipWord;
  };
  // The second count is 40001 x 64, so it is a valid multiple and fails only on the limit of
  // 2560000 bytes; the third case leaves the record alone.
  const Case cases[] = {{"byte count not a multiple of 64", 100, false},
                        {"byte count beyond the limit", 2560064, false},
                        {"changed flag word", 256, true}};
  for (const Case& c : cases) {
    CBitSwitchDynamic flags;
    flags.Set(u"main", 3);
    plat::FileHandle h = Open();
    // Opening keeps the old contents, so what the previous case wrote is cut off first.
    plat::SetEndOfFile(h);
    ASSERT_EQ(flags.WriteToFile(h), hr::Ok);
    plat::CloseFile(h);
    if (c.flipWord) {
      const u8 x = 0xFF;
      // Flag 3 lies in the first word, so byte 5 of the words, at file offset 149, is zero before
      // the patch and 0xFF changes it.
      Patch(10 + 134 + 5, &x, 1);
    } else {
      u8 record[132] = {'m', 0, 'a', 0, 'i', 0, 'n', 0};
      for (int k = 0; k < 4; ++k) record[128 + k] = static_cast<u8>(c.byteCount >> (8 * k));
      const u16 crc = Crc16(record, 132, nullptr);
      // The CRC is stored high byte first, unlike the byte count.
      const u8 trailer[2] = {static_cast<u8>(crc >> 8), static_cast<u8>(crc)};
      Patch(10, record, 132);
      Patch(142, trailer, 2);
    }
    h = Open();
    CBitSwitchDynamic back;
    EXPECT_EQ(back.ReadFromFile(h), kHrBrokenData) << c.what;
    plat::CloseFile(h);
  }
}

TEST(BitSwitch, RowsAndRange) {
  CBitSwitch s;
  // Rows are held in whole 32-bit words: 10 flags take one word, so flag 31 is usable and flag 32
  // is not.
  const u32 rows[] = {10, 64};
  ASSERT_TRUE(s.Create(rows, 2));
  s.Set(1, 63);
  EXPECT_TRUE(s.IsSet(1, 63));
  EXPECT_FALSE(s.IsSet(0, 32));  // beyond the row: not set, traced
  s.SetAll();
  EXPECT_TRUE(s.IsSet(0, 31));
  EXPECT_FALSE(s.Create(nullptr, 1));
}

}  // namespace
