/*
 * Checks a 16-bit CRC, the checksummed chunk headers built on it and MD5, both against known
 * values and by feeding the same data in one go and in pieces. The chunk tests share a fixture
 * with one open temporary file. Reads and writes move the position of that handle, so the tests
 * seek explicitly before they read a header back or patch bytes. The last test releases the
 * fixture's handle so that a CRWFile can open the same path, then reopens it to read the result.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Lib/app/CRC.h"
#include "Lib/app/MD5.h"
#include "platform/base/Text.h"
#include "platform/posix/File.h"

namespace {

TEST(Crc16, CheckValueAndTrailerRule) {
  const char* s = "123456789";
  EXPECT_EQ(Crc16(s, 9, nullptr), 0x31C3);
  // With the CRC appended high byte first, the CRC over data and trailer comes out as 0, so a
  // reader can check a block without comparing values.
  const u8 withTrailer[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9', 0x31, 0xC3};
  EXPECT_EQ(Crc16(withTrailer, sizeof withTrailer, nullptr), 0);
  EXPECT_EQ(Crc16(nullptr, 0, nullptr), 0);
  u16 state = 0x1234;
  // No bytes leave the running state as it was, and that state is also the return value.
  EXPECT_EQ(Crc16(s, 0, &state), 0x1234);
}

TEST(Crc16, PiecewiseEqualsWhole) {
  std::vector<u8> data(1000);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<u8>(i * 7 + 3);
  const u16 whole = Crc16(data.data(), 1000, nullptr);
  // The second call goes on from the state the first one left. Cuts at 1 and 999 leave a single
  // byte on one side.
  for (u32 cut : {1u, 63u, 500u, 999u}) {
    u16 state = 0;
    Crc16(data.data(), cut, &state);
    Crc16(data.data() + cut, 1000 - cut, &state);
    EXPECT_EQ(state, whole) << cut;
  }
}

class ChunkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char t[] = "/tmp/lwcrcXXXXXX";
    // mkstemp serves to reserve a unique name; its descriptor is closed and the file is opened
    // again through the platform layer, sharing with nobody.
    int fd = mkstemp(t);
    ASSERT_GE(fd, 0);
    close(fd);
    path_ = plat::Utf8ToUtf16(t);
    ASSERT_TRUE(file_.Open(path_, plat::kAccessReadWrite, plat::kShareNone, plat::FileDisposition::CreateAlways));
  }
  void TearDown() override {
    file_.Reset();
    unlink(plat::NativePath(path_).c_str());
  }
  // Reads from the start whatever the position was and leaves it at the end, so a caller that goes
  // on with the file must seek first.
  std::vector<u8> Contents() {
    i64 size = 0;
    plat::GetFileSize(file_.Get(), &size);
    std::vector<u8> v(static_cast<size_t>(size));
    plat::SetFilePointer(file_.Get(), 0, plat::kSeekBegin, nullptr);
    u32 got = 0;
    plat::ReadFile(file_.Get(), v.data(), static_cast<u32>(v.size()), &got);
    return v;
  }
  std::u16string path_;
  plat::File file_;
};

TEST_F(ChunkTest, EmptyChunkHeaderBytes) {
  ASSERT_EQ(WriteDataChunkHeader(file_.Get(), 0), hr::Ok);
  // Spelling out the 8 bytes catches a change of layout that writer and reader make together,
  // which a round trip would miss.
  const std::vector<u8> want = {0xFA, 0xDA, 0, 0, 0, 0, 0x66, 0xF2};
  EXPECT_EQ(Contents(), want);
}

TEST_F(ChunkTest, BeginEndRecordsSizeAndReadsBack) {
  CDataChunk chunk;
  EXPECT_EQ(chunk.End(), hr::False);  // nothing open: nothing written
  ASSERT_EQ(chunk.Begin(file_.Get()), hr::Ok);
  ASSERT_TRUE(WriteFileCrc16(file_.Get(), "0123456789", 10, nullptr));
  ASSERT_EQ(chunk.Begin(file_.Get()), hr::Ok);  // finishes the first chunk
  ASSERT_EQ(chunk.End(), hr::Ok);
  i64 pos = 0;
  plat::SetFilePointer(file_.Get(), 0, plat::kSeekCurrent, &pos);
  // First header, 10 bytes of data, second header. The size was unknown when the first header was
  // written, so it is filled in later, and the position has to return to the end or the second
  // header would land in the wrong place.
  EXPECT_EQ(pos, 8 + 10 + 8);
  plat::SetFilePointer(file_.Get(), 0, plat::kSeekBegin, nullptr);
  u32 size = 99;
  EXPECT_EQ(ReadDataChunkHeader(file_.Get(), &size), hr::Ok);
  EXPECT_EQ(size, 10u);
  // 8 + 10 = 18 is where the second header starts, directly behind the first chunk's data.
  plat::SetFilePointer(file_.Get(), 18, plat::kSeekBegin, nullptr);
  EXPECT_EQ(ReadDataChunkHeader(file_.Get(), &size), hr::Ok);
  EXPECT_EQ(size, 0u);
}

TEST_F(ChunkTest, BrokenHeaderAndEndOfFile) {
  ASSERT_EQ(WriteDataChunkHeader(file_.Get(), 77), hr::Ok);
  // One flipped bit in any of the 8 bytes has to be reported. The byte is flipped back and
  // rewritten at the end of the round, so each round breaks a single byte.
  for (int flip = 0; flip < 8; ++flip) {
    std::vector<u8> bytes = Contents();
    bytes[flip] ^= 0x10;
    plat::SetFilePointer(file_.Get(), 0, plat::kSeekBegin, nullptr);
    plat::WriteFile(file_.Get(), bytes.data(), 8, nullptr);
    plat::SetFilePointer(file_.Get(), 0, plat::kSeekBegin, nullptr);
    u32 size = 0;
    EXPECT_EQ(ReadDataChunkHeader(file_.Get(), &size), kHrBrokenData) << flip;
    bytes[flip] ^= 0x10;
    plat::SetFilePointer(file_.Get(), 0, plat::kSeekBegin, nullptr);
    plat::WriteFile(file_.Get(), bytes.data(), 8, nullptr);
  }
  // At the end of the file a checked read fails with end-of-file.
  u8 b[4];
  // The last write left the position at 8, the length of the file, so there is nothing to read.
  EXPECT_FALSE(ReadFileCrc16(file_.Get(), b, 4, nullptr));
  EXPECT_EQ(plat::GetLastError(), win32err::HandleEof);
  // 0x26 is 38, the Win32 end-of-file code, wrapped as an HRESULT. A last error of 0 stays 0.
  EXPECT_EQ(plat::HResultFromLastError(), static_cast<HRESULT>(0x80070026u));
  plat::SetLastError(0);
  EXPECT_EQ(plat::HResultFromLastError(), 0);
}

std::string Hex(const u8 d[16]) {
  // Two digits for each of 16 bytes plus the terminator.
  char16_t t[33];
  Md5ToHex(t, d);
  return plat::Utf16ToUtf8(t);
}

TEST(Md5, Rfc1321Suite) {
  const std::pair<std::string, std::string> cases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
  };
  // The 62-byte text leaves no room for the length in its 64-byte block, so padding runs into a
  // second one; the 80-byte text fills a block and starts another.
  for (const auto& [text, want] : cases) {
    CMD5 m;
    m.Init();
    ASSERT_TRUE(m.Update(text.data(), static_cast<u32>(text.size())));
    u8 d[16];
    ASSERT_TRUE(m.Final(d));
    EXPECT_EQ(Hex(d), want) << text;
  }
}

TEST(Md5, PiecesPaddingBoundariesAndContinuation) {
  std::vector<u8> data(1000);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<u8>(i);
  CMD5 whole, pieces;
  whole.Init();
  pieces.Init();
  whole.Update(data.data(), 1000);
  // One byte waits, the next 63 complete the first 64-byte block exactly, and 936 bytes give 14
  // more blocks and a rest of 40.
  pieces.Update(data.data(), 1);
  pieces.Update(data.data() + 1, 63);
  pieces.Update(data.data() + 64, 936);
  u8 a[16], b[16];
  whole.Final(a);
  pieces.Final(b);
  EXPECT_EQ(Hex(a), Hex(b));

  // Final twice gives the same; Update after Final goes on.
  CMD5 m;
  m.Init();
  // 55 is the longest tail whose padding fits the same block: 55 bytes, the 0x80 byte and 8 length
  // bytes make 64.
  m.Update(data.data(), 55);
  u8 f1[16], f2[16];
  m.Final(f1);
  m.Final(f2);
  EXPECT_EQ(Hex(f1), Hex(f2));
  m.Update(data.data() + 55, 9);  // 64 waiting bytes in all
  u8 all[16];
  m.Final(all);
  // 55 pads inside one block, 56 and 63 spill into a second, and 64 is followed by a block of
  // padding alone.
  for (u32 n : {55u, 56u, 63u, 64u}) {
    // The one-shot buffer digest follows the same padding rule.
    u8* buf = static_cast<u8*>(std::malloc(n));
    std::memcpy(buf, data.data(), n);
    u32 state[4];
    // The call gets the address of the pointer, so the buffer comes from malloc and free below
    // takes the pointer as it stands afterwards.
    Md5OfBuffer(&buf, n, state);
    CMD5 ref;
    ref.Init();
    ref.Update(data.data(), n);
    u8 d[16];
    ref.Final(d);
    EXPECT_EQ(std::memcmp(state, d, 16), 0) << n;
    if (n == 64) {
      EXPECT_EQ(Hex(all), Hex(d));
    }
    std::free(buf);
  }
}

TEST(Md5, HexParsingAndLimits) {
  u8 d[16];
  ASSERT_EQ(Md5FromHex(d, u"900150983CD24FB0d6963f7d28e17f72"), hr::Ok);
  EXPECT_EQ(Hex(d), "900150983cd24fb0d6963f7d28e17f72");
  EXPECT_EQ(Md5FromHex(d, u"9001509g3cd24fb0d6963f7d28e17f72"), static_cast<HRESULT>(0x8007000Du));
  EXPECT_EQ(d[0], 0x90);
  // The bad digit sits in the fourth pair. The bytes before it are already stored, while d[4],
  // 0x3C after the parse above, now reads 0, so a failed parse does not leave the old digest
  // whole.
  EXPECT_EQ(d[4], 0);
  EXPECT_EQ(Md5FromHex(nullptr, u"0"), hr::InvalidArg);

  Md5Context c;
  Md5Init(&c);
  // 0xFFFFFFF0 + 32 does not fit in 32 bits and would wrap to 0x10, so the update is refused and
  // the context must stay unchanged byte for byte.
  c.total = 0xFFFFFFF0u;
  u8 bytes[32] = {};
  Md5Context before = c;
  EXPECT_FALSE(Md5Update(&c, bytes, 32));
  EXPECT_EQ(std::memcmp(&before, &c, sizeof c), 0);
  EXPECT_FALSE(Md5Update(&c, nullptr, 0));
}

}  // namespace

#include "Lib/app/File.h"

namespace {

TEST_F(ChunkTest, BeginOnFileUsesTheObjectsHandleAndRefusesAClosedOne) {
  CRWFile closed;
  CDataChunk chunk;
  EXPECT_EQ(chunk.BeginOnFile(nullptr), hr::InvalidArg);
  EXPECT_EQ(chunk.BeginOnFile(&closed), hr::InvalidArg);
  file_.Reset();  // the fixture's handle shares nothing
  CRWFile f;
  ASSERT_EQ(f.Open(path_.c_str(), true, true, true), hr::Ok);
  ASSERT_EQ(chunk.BeginOnFile(&f), hr::Ok);
  ASSERT_EQ(f.Write("abc", 3), hr::Ok);
  ASSERT_EQ(chunk.End(), hr::Ok);
  // A file open for writing is not shared, so f has to let go before the fixture can open it; End
  // comes earlier, while the handle is still open.
  f.Close();
  ASSERT_TRUE(file_.Open(path_, plat::kAccessRead, plat::kShareRead, plat::FileDisposition::OpenExisting));
  u32 size = 0;
  EXPECT_EQ(ReadDataChunkHeader(file_.Get(), &size), hr::Ok);
  EXPECT_EQ(size, 3u);
}

}  // namespace
