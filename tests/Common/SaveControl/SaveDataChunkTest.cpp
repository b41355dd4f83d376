/*
 * Checks the save file's two containers byte by byte: tagged chunks, which may nest, and scrambled
 * text blocks. Each test writes into a memory file, copies the bytes out with Contents, and then
 * either reads them back or damages a copy and expects a particular error code. Headers carry a
 * CRC stored high byte first, so running the CRC over the data and its trailer gives 0. Reading
 * starts at the file position, so tests rewind before they read what they have written.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Common/SaveControl/SaveDataChunk.h"
#include "Common/TraceCapture.h"
#include "Lib/app/CRC.h"
#include "Lib/app/MemoryRWFile.h"

namespace {

std::vector<u8> Contents(CRWFile& f) {
  std::vector<u8> out;
  EXPECT_EQ(ReadWholeFileObject(&f, &out), hr::Ok);
  return out;
}

// Reads a little-endian value: the bytes 4C 53 50 44 give 0x4450534C. The top byte is cast to u32
// first, because shifting it as an int could run into the sign bit.
u32 U32At(const std::vector<u8>& b, size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<u32>(b[at + 3]) << 24;
}

TEST(SaveDataChunk, EmptyChunkIsItsHeaderAndItsCrcFoldsToZero) {
  CRWFile f;
  ASSERT_EQ(OpenMemoryFile(&f), hr::Ok);
  CSaveDataChunk chunk;
  ASSERT_EQ(chunk.Begin(&f, SaveTag("LSPD"), 1), hr::Ok);
  ASSERT_EQ(chunk.End(), hr::Ok);
  const std::vector<u8> b = Contents(f);
  ASSERT_EQ(b.size(), 14u);
  // Tag in file order, version 1, size 0, and a CRC stored high byte first.
  EXPECT_EQ(std::vector<u8>(b.begin(), b.begin() + 12),
            (std::vector<u8>{'L', 'S', 'P', 'D', 1, 0, 0, 0, 0, 0, 0, 0}));
  // The CRC starts at 0 and runs over the 12 header bytes plus their 2 CRC bytes, which cancels to
  // 0 when the header is intact.
  u16 crc = 0;
  Crc16(b.data(), 14, &crc);
  EXPECT_EQ(crc, 0);
  const i64 zero = 0;
  f.SeekTo(&zero, plat::kSeekBegin);
  // size starts at 99 so that the 0 expected below can only come from the header.
  u32 tag = 0, version = 0, size = 99;
  u64 start = 0;
  ASSERT_EQ(ReadSaveDataChunkHeader(&f, &tag, &version, &size, &start), hr::Ok);
  EXPECT_EQ(tag, 0x4450534Cu);
  EXPECT_EQ(version, 1u);
  EXPECT_EQ(size, 0u);
  EXPECT_EQ(start, 14u);
}

TEST(SaveDataChunk, NestedChunksCountInnerHeadersAndEndAtTheOuterEnd) {
  CRWFile f;
  ASSERT_EQ(OpenMemoryFile(&f), hr::Ok);
  // Both chunks are open on the same file at once, and the inner one is ended before the outer.
  CSaveDataChunk outer, inner;
  ASSERT_EQ(outer.Begin(&f, SaveTag("LSPS"), 0), hr::Ok);
  ASSERT_EQ(inner.Begin(&f, SaveTag("LSPD"), 1), hr::Ok);
  ASSERT_EQ(f.Write("abcde", 5), hr::Ok);
  ASSERT_EQ(inner.End(), hr::Ok);
  ASSERT_EQ(f.Write("xy", 2), hr::Ok);
  ASSERT_EQ(outer.End(), hr::Ok);
  // End goes back to complete the header, so the position is checked to be behind the data again:
  // 14 + 14 + 5 + 2 = 35.
  u64 pos = 0;
  f.GetPosition64(&pos);
  EXPECT_EQ(pos, 14u + 14 + 5 + 2);
  const std::vector<u8> b = Contents(f);
  // The size leaves out the chunk's own header but counts everything inside it: 14 for the inner
  // header, 5 and 2 for the data, 21 in all.
  EXPECT_EQ(U32At(b, 8), 14u + 5 + 2);
  EXPECT_EQ(U32At(b, 14 + 8), 5u);
  // The CRC covers the header alone, so each of the two headers, at 0 and at 14, folds to zero
  // without its payload.
  for (size_t at : {size_t{0}, size_t{14}}) {
    u16 crc = 0;
    Crc16(b.data() + at, 14, &crc);
    EXPECT_EQ(crc, 0) << at;
  }
}

TEST(SaveDataChunk, RefusalsAndBrokenHeaders) {
  CRWFile f;
  ASSERT_EQ(OpenMemoryFile(&f), hr::Ok);
  CSaveDataChunk chunk;
  lwtest::TraceCapture trace;
  EXPECT_EQ(chunk.Begin(nullptr, SaveTag("LSPD"), 1), hr::InvalidArg);
  EXPECT_EQ(chunk.Begin(&f, 0, 1), hr::InvalidArg);
  // Neither refused Begin opened the chunk, so there is nothing to end.
  EXPECT_EQ(chunk.End(), hr::WrongThread);
  ASSERT_EQ(chunk.Begin(&f, SaveTag("GCMD"), 0), hr::Ok);
  ASSERT_EQ(f.Write("12", 2), hr::Ok);
  ASSERT_EQ(chunk.End(), hr::Ok);
  u64 end = 0;
  f.GetPosition64(&end);
  EXPECT_EQ(chunk.End(), hr::WrongThread);  // the second End writes nothing
  u64 after = 0;
  f.GetPosition64(&after);
  EXPECT_EQ(after, end);
  EXPECT_GT(trace.Count(kTraceError, u"error"), 0u);

  const std::vector<u8> good = Contents(f);
  // Any one header byte flipped: the header CRC no longer folds to zero.
  for (size_t i = 0; i < 14; ++i) {
    std::vector<u8> bad = good;
    bad[i] ^= 0x20;
    CRWFile m;
    ASSERT_EQ(OpenMemoryFile(&m, bad), hr::Ok);
    u32 tag, version, size;
    EXPECT_EQ(ReadSaveDataChunkHeader(&m, &tag, &version, &size), hr::SaveBroken) << i;
  }
  // Cut short: the file's end-of-file code.
  for (size_t n = 0; n < 14; ++n) {
    CRWFile m;
    ASSERT_EQ(OpenMemoryFile(&m, good.data(), n), hr::Ok);
    u32 tag, version, size;
    EXPECT_EQ(ReadSaveDataChunkHeader(&m, &tag, &version, &size), hr::HandleEof) << n;
  }
  // A size that disagrees with the data still reads; tag and version are the caller's checks.
  std::vector<u8> wrongSize = good;
  // The payload is 2 bytes and the header now claims 200. The CRC is made anew over the first 12
  // bytes, so the size is the only thing wrong.
  wrongSize[8] = 200;
  u16 crc = 0;
  Crc16(wrongSize.data(), 12, &crc);
  wrongSize[12] = static_cast<u8>(crc >> 8), wrongSize[13] = static_cast<u8>(crc);
  CRWFile m;
  ASSERT_EQ(OpenMemoryFile(&m, wrongSize), hr::Ok);
  EXPECT_EQ(ReadExpectedSaveChunk(&m, SaveTag("GCMD"), 0, nullptr), hr::Ok);
  // The read above moved past the header, so the file is rewound to check the same header against
  // another tag.
  const i64 zero = 0;
  m.SeekTo(&zero, plat::kSeekBegin);
  EXPECT_EQ(ReadExpectedSaveChunk(&m, SaveTag("LSPD"), 0, nullptr), static_cast<HRESULT>(0x8007049Cu));
  CRWFile v;
  // The header is valid in itself with version 1, but the caller expects 0, which has its own
  // error code.
  std::vector<u8> v1 = good;
  v1[4] = 1;
  crc = 0;
  Crc16(v1.data(), 12, &crc);
  v1[12] = static_cast<u8>(crc >> 8), v1[13] = static_cast<u8>(crc);
  ASSERT_EQ(OpenMemoryFile(&v, v1), hr::Ok);
  EXPECT_EQ(ReadExpectedSaveChunk(&v, SaveTag("GCMD"), 0, nullptr), hr::SaveVersion);
}

TEST(SaveTextBlock, RoundTripsAndHidesThePlainText) {
  // The set includes both ends of the permitted length: no characters and exactly
  // kSaveTextBlockMaxChars.
  const std::u16string texts[] = {u"", u"lantern", u"ランタンウェイク", std::u16string(kSaveTextBlockMaxChars, u'x')};
  for (const std::u16string& text : texts) {
    CRWFile f;
    ASSERT_EQ(OpenMemoryFile(&f), hr::Ok);
    ASSERT_EQ(WriteSaveTextBlock(&f, text.data(), static_cast<u32>(text.size())), hr::Ok);
    const std::vector<u8> b = Contents(f);
    // A 6-byte head, 2 bytes for each UTF-16 unit and a 2-byte body CRC: "lantern" takes 6 + 14 +
    // 2 = 22 bytes, and the empty text takes 8.
    ASSERT_EQ(b.size(), 6 + text.size() * 2 + 2);
    EXPECT_EQ(b[0] | b[1] << 8, 0xFCFB);
    // Head and body each fold their own CRC to zero.
    u16 crc = 0;
    Crc16(b.data(), 6, &crc);
    EXPECT_EQ(crc, 0);
    crc = 0;
    Crc16(b.data() + 6, static_cast<u32>(b.size() - 6), &crc);
    EXPECT_EQ(crc, 0);
    if (text == u"lantern") {
      EXPECT_EQ(std::search(b.begin(), b.end(), std::begin("l\0a\0n"), std::begin("l\0a\0n") + 5), b.end())
          << "the text is stored scrambled";
    }
    const i64 zero = 0;
    f.SeekTo(&zero, plat::kSeekBegin);
    // Starting from other text shows that reading an empty block really empties the string.
    std::u16string back = u"old";
    ASSERT_EQ(ReadSaveTextBlock(&f, &back), hr::Ok);
    EXPECT_EQ(back, text);
  }
}

TEST(SaveTextBlock, BrokenBlocksAreRefusedAndLeaveTheTextAlone) {
  CRWFile f;
  lwtest::TraceCapture trace;
  ASSERT_EQ(OpenMemoryFile(&f), hr::Ok);
  EXPECT_EQ(WriteSaveTextBlock(nullptr, u"a", 1), hr::InvalidArg);
  EXPECT_EQ(WriteSaveTextBlock(&f, nullptr, 1), hr::InvalidArg);
  // One unit over the limit is refused outright, not shortened.
  const std::u16string tooLong(kSaveTextBlockMaxChars + 1, u'x');
  EXPECT_EQ(WriteSaveTextBlock(&f, tooLong.data(), static_cast<u32>(tooLong.size())), hr::InvalidArg);
  ASSERT_EQ(WriteSaveTextBlock(&f, u"abc", 3), hr::Ok);
  const std::vector<u8> good = Contents(f);
  // Any byte flipped (marker, length, either CRC, the text) is broken data.
  for (size_t i = 0; i < good.size(); ++i) {
    std::vector<u8> bad = good;
    // One flipped bit is enough. The block for "abc" has 6 + 6 + 2 = 14 bytes, and each is tried
    // in turn.
    bad[i] ^= 0x01;
    CRWFile m;
    ASSERT_EQ(OpenMemoryFile(&m, bad), hr::Ok);
    std::u16string text = u"kept";
    const HRESULT h = ReadSaveTextBlock(&m, &text);
    // A changed length makes the body read run past the end or fail its CRC.
    EXPECT_TRUE(h == kHrSaveDataBroken || h == hr::HandleEof) << i << " " << std::hex << h;
    EXPECT_EQ(text, u"kept") << i;
  }
  // A wrong marker with a valid CRC is still refused.
  std::vector<u8> marker = good;
  marker[0] = 0xFA;
  u16 crc = 0;
  // The head CRC covers the first 4 bytes, marker and length. With it made valid again, only the
  // check of the marker itself can refuse the block.
  Crc16(marker.data(), 4, &crc);
  marker[4] = static_cast<u8>(crc >> 8), marker[5] = static_cast<u8>(crc);
  CRWFile m;
  ASSERT_EQ(OpenMemoryFile(&m, marker), hr::Ok);
  std::u16string text;
  EXPECT_EQ(ReadSaveTextBlock(&m, &text), kHrSaveDataBroken);
  // Every shorter prefix, the empty file included, must report end of file and not broken data.
  for (size_t n = 0; n < good.size(); ++n) {
    CRWFile cut;
    ASSERT_EQ(OpenMemoryFile(&cut, good.data(), n), hr::Ok);
    EXPECT_EQ(ReadSaveTextBlock(&cut, &text), hr::HandleEof) << n;
  }
}

}  // namespace
