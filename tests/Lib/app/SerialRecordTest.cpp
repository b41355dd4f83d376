/*
 * Tests CSerialRecordFile, which writes and reads records of raw bytes and counted texts closed by
 * a CRC. The text is stored in code page 932 with its bytes rotated, while the running CRC is
 * taken over the plain bytes. Writer and reader must make the same calls in the same order and
 * reset the CRC at the same point, or the trailer will not match. Reading is checked both straight
 * from the file and from a copy loaded into memory, and both ways have to agree on results and
 * errors.
 */
#include "Lib/app/SerialRecord.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "Lib/app/CRC.h"
#include "Lib/app/FormatKeys.h"

namespace {

// The expected stored form of a text byte, rotated left within 8 bits. The shifts are done in int,
// and the cast drops what has moved above bit 7: were r 1, 0x81 would give 0x102 | 1 and so 0x03.
constexpr u8 Rotated(u8 b) {
  constexpr int r = fmtkey::kSerialTextRotation;
  return static_cast<u8>((b << r) | (b >> (8 - r)));
}

// A scratch file, positioned at 0 after each Rewind.
class SerialRecordTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkstemp replaces the X characters in place, so the name has to be a writable array and not a
    // literal.
    char name[] = "/tmp/lwserialXXXXXX";
    fd_ = mkstemp(name);
    ASSERT_GE(fd_, 0);
    // The name is removed at once, but the file lives on until the descriptor is closed, so a
    // failed test leaves nothing behind.
    unlink(name);
  }
  void TearDown() override { close(fd_); }
  void Rewind() { lseek(fd_, 0, SEEK_SET); }
  // Returns the whole content whatever the position was. The lseek leaves the position at the end
  // and pread does not move it, so a test must call Rewind before it reads through fd_ again.
  std::vector<u8> Bytes() {
    std::vector<u8> b(lseek(fd_, 0, SEEK_END));
    EXPECT_EQ(pread(fd_, b.data(), b.size(), 0), static_cast<ssize_t>(b.size()));
    return b;
  }
  int fd_ = -1;
};

TEST(SerialPacking, KeepsLowBytesAndWords) {
  EXPECT_EQ(PackBytes4(1, 2, 3, 4), 0x04030201u);
  // Only the low byte of each argument counts, the first one lowest: FF, 02, 03 and 04 give
  // 0x040302FF. PackWords does the same with the low 16 bits.
  EXPECT_EQ(PackBytes4(0x1FF, 0x102, 3, 0xAB04), 0x040302FFu);
  EXPECT_EQ(PackWords(1, 2), 0x00020001u);
  EXPECT_EQ(PackWords(0xABCD1234, 0xFFFF5678), 0x56781234u);
  u8 dst[9];
  u16 crc = 0;
  EXPECT_TRUE(CopyBytesCrc16("123456789", dst, 9, &crc));
  // 0x31C3 is the well-known check value of CRC-16/XMODEM for these nine digits with a start value
  // of 0.
  EXPECT_EQ(crc, 0x31C3);
  EXPECT_EQ(std::memcmp(dst, "123456789", 9), 0);
  EXPECT_TRUE(CopyBytesCrc16("x", dst, 1, nullptr));
}

TEST_F(SerialRecordTest, FixedFieldLayout) {
  CSerialRecordFile w;
  // The size is given in bytes of UTF-16: 64 bytes are 32 units, or 31 without the terminator.
  // That 31 is stored as the count, followed by 32 text bytes padded with zeros, however short the
  // text is.
  ASSERT_EQ(w.WriteTextField(fd_, u"abc", 64), hr::Ok);
  std::vector<u8> b = Bytes();
  ASSERT_EQ(b.size(), 4u + 32u);
  EXPECT_EQ(b[0], 31);
  EXPECT_EQ(b[1] | b[2] | b[3], 0);
  EXPECT_EQ(b[4], Rotated('a'));
  EXPECT_EQ(b[5], Rotated('b'));
  EXPECT_EQ(b[6], Rotated('c'));
  for (size_t i = 7; i < b.size(); ++i) EXPECT_EQ(b[i], 0) << i;
  // The running CRC took in the count and the plain bytes.
  u8 plain[36] = {31, 0, 0, 0, 'a', 'b', 'c'};
  // A CRC over the rotated bytes would differ, so a reader has to undo the rotation before it adds
  // to its own CRC.
  EXPECT_EQ(w.RunningCrc(), Crc16(plain, 36, nullptr));
}

TEST_F(SerialRecordTest, EmptyTextWritesOnlyTheCount) {
  CSerialRecordFile w;
  ASSERT_EQ(w.WriteText(fd_, u""), hr::Ok);
  EXPECT_EQ(Bytes(), std::vector<u8>({0, 0, 0, 0}));
  Rewind();
  CSerialRecordFile r;
  char16_t out[4] = {u'k', u'e', u'e', 0};
  // A count of 0 succeeds without writing even a terminator, so a caller who wants an empty string
  // must clear the buffer beforehand.
  ASSERT_EQ(r.ReadText(fd_, out, sizeof(out)), hr::Ok);
  EXPECT_EQ(std::u16string(out), u"kee");  // untouched
}

TEST_F(SerialRecordTest, RecordRoundTripsThroughFileAndMemory) {
  const char16_t* kName = u"ランタンウェイク\\セーブ";
  {
    CSerialRecordFile w;
    std::memcpy(w.Block(), "0123456789abcdefghijklmnopqrstuv", 32);
    ASSERT_EQ(w.WriteBlock(fd_), hr::Ok);
    // Restarts the CRC after the 32-byte block, which the trailer therefore does not cover. The
    // readers below reset at the same place.
    w.ResetCrc();
    u32 values[3] = {7, 0xFFFFFFFF, 42};
    ASSERT_EQ(w.WriteBytes(fd_, values, sizeof(values)), hr::Ok);
    ASSERT_EQ(w.WriteText(fd_, kName), hr::Ok);
    ASSERT_EQ(w.WriteTextField(fd_, u"field", 20), hr::Ok);
    ASSERT_EQ(w.WriteCrc(fd_), hr::Ok);
  }
  // From the file.
  Rewind();
  CSerialRecordFile r;
  ASSERT_EQ(r.ReadBlock(fd_), hr::Ok);
  EXPECT_EQ(std::memcmp(r.Block(), "0123456789abcdefghijklmnopqrstuv", 32), 0);
  r.ResetCrc();
  u32 values[3] = {};
  ASSERT_EQ(r.ReadBytes(fd_, values, sizeof(values)), hr::Ok);
  EXPECT_EQ(values[1], 0xFFFFFFFFu);
  char16_t text[64];
  ASSERT_EQ(r.ReadText(fd_, text, sizeof(text)), hr::Ok);
  EXPECT_EQ(std::u16string(text), kName);
  // The fixed field is read by the same call as a free text, because both begin with a count; the
  // zero padding ends the string early.
  ASSERT_EQ(r.ReadText(fd_, text, sizeof(text)), hr::Ok);
  EXPECT_EQ(std::u16string(text), u"field");
  EXPECT_EQ(r.CheckCrc(fd_), hr::Ok);

  // From memory.
  Rewind();
  CSerialRecordFile m;
  // Takes in the file from its current position, hence the Rewind before it. The memory reads then
  // advance through that copy in the same order as the file reads above.
  ASSERT_EQ(m.LoadFile(fd_), hr::Ok);
  u8 block[32];
  ASSERT_EQ(m.ReadBytesFromMemory(fd_, block, 32), hr::Ok);
  m.ResetCrc();
  ASSERT_EQ(m.ReadBytesFromMemory(fd_, values, sizeof(values)), hr::Ok);
  EXPECT_EQ(values[2], 42u);
  ASSERT_EQ(m.ReadTextFromMemory(fd_, text, sizeof(text)), hr::Ok);
  EXPECT_EQ(std::u16string(text), kName);
  // A field cut to a small buffer stays terminated.
  char16_t small[3];
  ASSERT_EQ(m.ReadTextFromMemory(fd_, small, sizeof(small)), hr::Ok);
  EXPECT_EQ(std::u16string(small), u"fi");
  // The CRC still matches although the text was cut to two units, because the field is consumed
  // whole whatever the size of the buffer.
  EXPECT_EQ(m.CheckCrcInMemory(fd_), hr::Ok);
  // Nothing is left: any further field runs past the data.
  EXPECT_EQ(m.ReadBytesFromMemory(fd_, values, 1), hr::HandleEof);
  EXPECT_EQ(m.CheckCrcInMemory(fd_), hr::HandleEof);
}

TEST_F(SerialRecordTest, DamageIsReported) {
  {
    CSerialRecordFile w;
    ASSERT_EQ(w.WriteText(fd_, u"abc"), hr::Ok);
    ASSERT_EQ(w.WriteCrc(fd_), hr::Ok);
  }
  std::vector<u8> good = Bytes();
  struct Case {
    const char* what;
    size_t at;
    int value;   // new byte, or -1 to cut the file there
    HRESULT text;  // result of reading the field
    HRESULT check;  // result of the trailer check after it
  } cases[] = {
      {"text byte flipped", 5, good[5] ^ 0x40, hr::Ok, kHrBrokenData},
      {"trailer flipped", good.size() - 1, good.back() ^ 1, hr::Ok, kHrBrokenData},
      {"cut in the text", 6, -1, hr::HandleEof, hr::Ok},
      {"cut in the count", 2, -1, hr::HandleEof, hr::Ok},
  };
  // A changed text byte is not noticed by the read itself, which succeeds; only the trailer check
  // reports it. A file cut inside the field fails in the read already.
  for (const auto& c : cases) {
    std::vector<u8> bad = good;
    if (c.value < 0)
      bad.resize(c.at);
    else
      bad[c.at] = static_cast<u8>(c.value);
    // Emptying the file first keeps the tail of a longer earlier case from surviving behind a
    // shorter one.
    ASSERT_EQ(ftruncate(fd_, 0), 0);
    ASSERT_EQ(pwrite(fd_, bad.data(), bad.size(), 0), static_cast<ssize_t>(bad.size()));
    for (bool memory : {false, true}) {
      Rewind();
      CSerialRecordFile r;
      char16_t out[16];
      HRESULT h;
      if (memory) {
        ASSERT_EQ(r.LoadFile(fd_), hr::Ok) << c.what;
        h = r.ReadTextFromMemory(fd_, out, sizeof(out));
      } else {
        h = r.ReadText(fd_, out, sizeof(out));
      }
      EXPECT_EQ(h, c.text) << c.what << (memory ? " (memory)" : "");
      // After a failed read there is no trailer to check, so the last column of the two cut cases
      // is not used.
      if (Succeeded(h)) {
        EXPECT_EQ(memory ? r.CheckCrcInMemory(fd_) : r.CheckCrc(fd_), c.check) << c.what;
      }
    }
  }
}

TEST_F(SerialRecordTest, OverLongCountIsRefusedBeforeTheText) {
  // The second count is -1 when taken as signed and wraps to 0 when one is added, so the limit has
  // to be tested on the unsigned value before any arithmetic.
  const u32 counts[] = {30001, 0xFFFFFFFF};
  for (u32 count : counts) {
    ASSERT_EQ(ftruncate(fd_, 0), 0);
    ASSERT_EQ(pwrite(fd_, &count, 4, 0), 4);
    ASSERT_EQ(pwrite(fd_, "xyz", 3, 4), 3);
    Rewind();
    CSerialRecordFile r;
    char16_t out[8];
    // The count is refused as broken data rather than cut to the buffer, and the two stray cases
    // end before the missing text could be reported as the end of the file.
    EXPECT_EQ(r.ReadText(fd_, out, sizeof(out)), kHrBrokenData);
    EXPECT_EQ(lseek(fd_, 0, SEEK_CUR), 4);  // no text byte read
    Rewind();
    ASSERT_EQ(r.LoadFile(fd_), hr::Ok);
    EXPECT_EQ(r.ReadTextFromMemory(fd_, out, sizeof(out)), kHrBrokenData);
  }
}

TEST_F(SerialRecordTest, BadArgumentsAndTextsThatDoNotFit) {
  CSerialRecordFile w;
  char16_t out[8];
  u8 data[4] = {};
  EXPECT_EQ(w.WriteText(plat::kInvalidFile, u"a"), hr::InvalidArg);
  EXPECT_EQ(w.WriteText(fd_, nullptr), hr::InvalidArg);
  EXPECT_EQ(w.WriteTextField(fd_, u"a", 1), hr::InvalidArg);
  EXPECT_EQ(w.WriteCrc(plat::kInvalidFile), hr::InvalidArg);
  EXPECT_EQ(w.CheckCrc(plat::kInvalidFile), hr::InvalidArg);
  EXPECT_EQ(w.ReadText(plat::kInvalidFile, out, sizeof(out)), hr::InvalidArg);
  EXPECT_EQ(w.ReadTextFromMemory(plat::kInvalidFile, out, sizeof(out)), hr::InvalidArg);
  EXPECT_EQ(w.WriteBytes(fd_, nullptr, 1), hr::InvalidArg);
  EXPECT_EQ(w.ReadBytes(plat::kInvalidFile, data, 1), hr::InvalidArg);
  // A length of zero or less is a success that moves no data.
  EXPECT_EQ(w.WriteBytes(fd_, data, 0), hr::Ok);
  EXPECT_EQ(w.ReadBytes(fd_, data, -3), hr::Ok);
  EXPECT_EQ(w.LoadFile(plat::kInvalidFile), hr::InvalidArg);
  // A text without its terminator inside the field is refused.
  const char16_t unterminated[4] = {u'a', u'b', u'c', u'd'};
  EXPECT_EQ(w.WriteTextField(fd_, unterminated, 8), hr::InvalidArg);
  // A code page 932 form longer than the field is refused before anything is written:
  // three kana need six bytes, a 10-byte field holds four.
  EXPECT_EQ(w.WriteTextField(fd_, u"アイウ", 10), hr::InsufficientBuffer);
  // None of the calls above has left a byte in the file, so a refused text cannot leave half a
  // field behind.
  EXPECT_EQ(lseek(fd_, 0, SEEK_END), 0);
  EXPECT_EQ(w.WriteTextField(fd_, u"アイ", 10), hr::Ok);
  // A text too long for any reader is not written.
  std::u16string huge(15001, u'x');
  EXPECT_EQ(w.WriteText(fd_, huge.c_str()), hr::InvalidArg);
  std::u16string most(15000, u'x');
  // 15000 units need at most 30000 bytes in code page 932, at two bytes each, which stays below
  // the count of 30001 that the reader refuses.
  EXPECT_EQ(w.WriteText(fd_, most.c_str()), hr::Ok);
}

TEST_F(SerialRecordTest, LoadFileOfEmptyOrUnreadableFile) {
  CSerialRecordFile r;
  // An empty file gives hr::False, which is not an error code, so a caller who only tests for
  // failure meets the missing data at the first read.
  EXPECT_EQ(r.LoadFile(fd_), hr::False);
  u8 b;
  EXPECT_EQ(r.ReadBytesFromMemory(fd_, &b, 1), hr::HandleEof);
  ASSERT_EQ(write(fd_, "abcd", 4), 4);
  Rewind();
  ASSERT_EQ(r.LoadFile(fd_), hr::Ok);
  // Positioned at the end, the file cannot be read whole: nothing is loaded.
  EXPECT_EQ(r.LoadFile(fd_), hr::HandleEof);
  // The failed load has also dropped the four bytes of the load before, so no old data can be read
  // by mistake.
  EXPECT_EQ(r.ReadBytesFromMemory(fd_, &b, 1), hr::HandleEof);
  // A block needs all 32 bytes.
  Rewind();
  EXPECT_EQ(r.ReadBlock(fd_), hr::Fail);
}

}  // namespace
