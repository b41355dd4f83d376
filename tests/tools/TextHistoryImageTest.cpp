/*
 * Builds text history images from parameters and checks their bytes at fixed offsets, first for an
 * empty history and then for one line with two voices and one ruby. CrcOver then confirms the
 * checksum of each named block.
 */
#include <gtest/gtest.h>

#include <string>

#include "Lib/app/CRC.h"
#include "lwfixture/lib/save/TextHistoryImage.h"

namespace {

using lwfix::FixtureImage;

// Running the CRC over a block together with its stored checksum gives 0 when they agree. A
// missing block returns 0xFFFF, so the caller's comparison with 0 fails as well.
u16 CrcOver(const FixtureImage& image, const char* block) {
  const lwfix::FixtureBlock* b = image.Block(block);
  EXPECT_NE(b, nullptr) << block;
  if (!b) return 0xFFFF;
  u16 crc = 0;
  return Crc16(image.Bytes().data() + b->offset, b->length, &crc);
}

TEST(TextHistoryImage, HeadAndLineRecordsFollowTheLayout) {
  lwfix::TextHistoryParams p;
  EXPECT_EQ(lwfix::TextHistoryImage(p).Bytes(),
            (std::vector<u8>{'T', 'R', 'E', 'C', 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x56, 0xC4}))
      << "the empty history of a cleared record";

  p.serial = 3;
  p.lastLineCount = 2;
  // The text literal is split because a, b and c are hex digits and would otherwise extend the
  // \xa0 escape.
  const lwfix::TextLineParams line =
      lwfix::HistoryLine(1, 3, 4, "\x82\xa0" "abc", {100001, 200002}, {{0, 1, 2, 1, 0, "ru", -1}});
  p.lines = {line};
  const FixtureImage image = lwfix::TextHistoryImage(p);
  const std::vector<u8>& b = image.Bytes();
  EXPECT_EQ(image.GetU16(4), 3u);
  EXPECT_EQ(image.GetU32(6), 2u);
  EXPECT_EQ(image.GetU32(10), 1u);
  // The chunk: marker FA DA, the payload size up to the end, its own CRC.
  EXPECT_EQ(b[16], 0xFA);
  EXPECT_EQ(b[17], 0xDA);
  EXPECT_EQ(image.GetU32(18), b.size() - 24);
  EXPECT_EQ(std::string(b.begin() + 24, b.begin() + 28), "TLIN");
  EXPECT_EQ(image.GetU32(28), 2u);
  EXPECT_EQ(image.GetU32(32), 100001u);
  EXPECT_EQ(image.GetU32(40), 0xFFFFFFFFu) << "the reserved word";
  EXPECT_EQ(image.GetU16(44), 1u);
  EXPECT_EQ(image.GetU16(46), 3u);
  EXPECT_EQ(image.GetU32(48), 4u);
  // Two bytes for the first character plus "abc" make 5.
  EXPECT_EQ(image.GetU32(52), 5u);
  EXPECT_EQ(std::string(b.begin() + 58, b.begin() + 63), line.text);
  EXPECT_EQ(std::string(b.begin() + 65, b.begin() + 69), "RUBY");
  for (const char* block : {"TREC", "TLIN0Chunk", "TLIN0", "TLIN0Text", "TLIN0RubyHead", "TLIN0Ruby0"})
    EXPECT_EQ(CrcOver(image, block), 0) << block;
}

}  // namespace
