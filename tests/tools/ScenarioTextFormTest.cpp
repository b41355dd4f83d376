// The assembler's text form: the record and cells of a text command, and
// its pool data as the engine finds it (numbers plain, ruby lengths and
// texts scrambled).
#include <gtest/gtest.h>

#include "Lib/app/FormatKeys.h"
#include "lwfixture/lib/scenario/ScenarioAsm.h"
#include "platform/base/Text.h"

namespace {

// Reads a little-endian word. The top byte is widened to u32 before the shift, since a value of
// 0x80 or more would otherwise move into the sign bit of an int. There is no range check, so at +
// 3 must lie inside v.
u32 At32(const std::vector<u8>& v, size_t at) {
  return v[at] | v[at + 1] << 8 | v[at + 2] << 16 | static_cast<u32>(v[at + 3]) << 24;
}
u16 At16(const std::vector<u8>& v, size_t at) { return static_cast<u16>(v[at] | v[at + 1] << 8); }

TEST(ScenarioTextForm, RecordHeaderLinesAndRubyCells) {
  lwfix::ScenarioImage image;
  std::string error;
  ASSERT_TRUE(lwfix::AssembleScenario("@A here\ntext op=60 name number=7 voice=100002 \"アリス\" \"やあ\" "
                                      "ruby:1:2:1:1:\"か\" ruby:2:1:3:9:2000:\"x\" ruby:-1\n",
                                      {}, &image, &error))
      << error;
  ASSERT_EQ(image.jump.size(), 1u);
  EXPECT_EQ(image.jump[0].value, 0u);
  const std::vector<u8>& d = image.commands;
  // The record header and each parameter take 8 bytes, and there are six parameters. A parameter
  // cell holds a 16-bit type, a 16-bit aux word and a 32-bit value, so the cell at 16 has its aux
  // word at 18 and its value at 20.
  ASSERT_EQ(d.size(), 8u * 7);
  EXPECT_EQ(At16(d, 0), 60);
  EXPECT_EQ(At16(d, 2), 6) << "header, two lines, three ruby cells";
  EXPECT_EQ(At16(d, 4), 2) << "line count";
  EXPECT_EQ(At16(d, 6), 3) << "ruby count";
  // Header: a pool address with the name flag in its aux word.
  EXPECT_EQ(At16(d, 8), 3);
  EXPECT_EQ(At16(d, 10), 1);
  // The value is an offset into the pool, where the number comes first and the voice follows 4
  // bytes later, both unscrambled.
  const u32 pair = At32(d, 12);
  EXPECT_EQ(At32(image.pool, pair), 7u);
  EXPECT_EQ(At32(image.pool, pair + 4), 100002u);
  // Lines: string cells with their length.
  const std::string name = plat::Utf16ToCp932(u"アリス");
  EXPECT_EQ(At16(d, 16), 5);
  EXPECT_EQ(At16(d, 18), name.size());
  for (size_t i = 0; i < name.size(); ++i)
    EXPECT_EQ(image.pool[At32(d, 20) + i] ^ fmtkey::kScenario, static_cast<u8>(name[i]));
  // Ruby: four plain fields, the scrambled length, the scrambled text.
  const u32 ruby = At32(d, 36);
  EXPECT_EQ(At16(d, 32), 3);
  EXPECT_EQ(At16(image.pool, ruby), 1);
  EXPECT_EQ(At16(image.pool, ruby + 2), 2);
  EXPECT_EQ(At16(image.pool, ruby + 4), 1);
  EXPECT_EQ(At16(image.pool, ruby + 6), 1);
  const std::string ka = plat::Utf16ToCp932(u"か");
  // Multiplying by 0x01010101 repeats the key byte in all four bytes, so one XOR unscrambles the
  // whole length word. The text starts behind it, at 8 + 4 = 12.
  EXPECT_EQ(At32(image.pool, ruby + 8) ^ 0x01010101u * fmtkey::kScenario, ka.size());
  EXPECT_EQ(image.pool[ruby + 12] ^ fmtkey::kScenario, static_cast<u8>(ka[0]));
  const u32 second = At32(d, 44);
  EXPECT_EQ(At16(image.pool, second + 6), 9) << "placements are stored as given";
  // The optional fifth number replaces the real length: the text "x" has one byte, yet 2000 is
  // stored. This allows records whose length does not match their text.
  EXPECT_EQ(At32(image.pool, second + 8) ^ 0x01010101u * fmtkey::kScenario, 2000u) << "a stored length as given";
  EXPECT_EQ(At32(d, 52), 0xFFFFFFFFu) << "a cell without a record";
}

TEST(ScenarioTextForm, CountsCanBeSetAndBadPartsAreRefused) {
  lwfix::ScenarioImage image;
  std::string error;
  // The counts given override the real ones, here a single line and no ruby, so a test can build a
  // record that contradicts itself.
  ASSERT_TRUE(lwfix::AssembleScenario("text lines=300 rubies=0 count=9 \"a\"\n", {}, &image, &error)) << error;
  EXPECT_EQ(At16(image.commands, 0), 1) << "opcode 1 by default";
  EXPECT_EQ(At16(image.commands, 2), 9);
  EXPECT_EQ(At16(image.commands, 4), 300);
  EXPECT_EQ(At16(image.commands, 10), 0) << "no name";
  // Refused in turn: too few ruby numbers, a ruby without text, an unclosed quote, an unknown
  // option and a bare unknown word.
  for (const char* bad : {"text ruby:1:2:\"x\"", "text ruby:1:2:3:4", "text \"open", "text size=3", "text what"}) {
    EXPECT_FALSE(lwfix::AssembleScenario(bad, {}, &image, &error)) << bad;
  }
}

}  // namespace
