#include <gtest/gtest.h>

#include "Game/AdvPart/AdvOpcodes.h"
#include "lwfixture/lib/Commands.h"
#include "lwfixture/lib/TempDir.h"
#include "lwfixture/lib/scenario/ScenarioAsm.h"
#include "lwfixture/lib/scenario/VariableListWriter.h"
#include "platform/base/Text.h"

namespace {

std::string ScenarioCommandsU8(const std::u16string& s) { return plat::Utf16ToUtf8(s); }

// The command line writes exactly what the library writes for the same sources.
TEST(ScenarioCommandsTest, ScnAndVarMatchTheLibraryAndReportBadInput) {
  lwfix::TempDir dir;
  const std::string vars = "global 0 score\nlocal 3 count\n";
  const std::string source = "@A start\nop 32 v:score i:5\nop 0\n";
  ASSERT_TRUE(dir.WriteFile(u"vars.txt", vars));
  ASSERT_TRUE(dir.WriteFile(u"main.asm", source));
  ASSERT_EQ(lwfix::RunVariableListCommand({ScenarioCommandsU8(dir / u"v.var"), ScenarioCommandsU8(dir / u"vars.txt")}), 0);
  ASSERT_EQ(lwfix::RunScenarioCommand({ScenarioCommandsU8(dir / u"main.bin"), ScenarioCommandsU8(dir / u"main.asm"), ScenarioCommandsU8(dir / u"vars.txt")}), 0);

  std::vector<lwfix::VariableListEntry> entries;
  std::string error;
  ASSERT_TRUE(lwfix::ParseVariableList(vars, &entries, &error)) << error;
  EXPECT_EQ(lwfix::ReadWholeFile(dir / u"v.var"), lwfix::WriteVariableList(entries));
  EXPECT_EQ(lwfix::ReadWholeFile(dir / u"main.bin"),
            lwfix::BuildScenario(source, {{"score", 0u}, {"count", 0x8003u}}, &error));

  ASSERT_TRUE(dir.WriteFile(u"bad.asm", "op 32 v:nosuch\n"));
  EXPECT_EQ(lwfix::RunScenarioCommand({ScenarioCommandsU8(dir / u"bad.bin"), ScenarioCommandsU8(dir / u"bad.asm"), ScenarioCommandsU8(dir / u"vars.txt")}), 1);
  EXPECT_EQ(lwfix::RunScenarioCommand({ScenarioCommandsU8(dir / u"x.bin")}), 2);
  EXPECT_EQ(lwfix::RunVariableListCommand({ScenarioCommandsU8(dir / u"x.var"), ScenarioCommandsU8(dir / u"missing.txt")}), 1);
}

// A raw pool offset ("p:#<n>") is a parameter, not a comment; a '#' that
// starts a word still starts one.
TEST(ScenarioCommandsTest, ScnTakesRawPoolOffsets) {
  lwfix::TempDir dir;
  ASSERT_TRUE(dir.WriteFile(u"main.asm", "# a comment line\nop 5 p:#12 i:3  # and a comment after\n"));
  ASSERT_EQ(lwfix::RunScenarioCommand({ScenarioCommandsU8(dir / u"main.bin"), ScenarioCommandsU8(dir / u"main.asm")}), 0);
  const std::vector<u8> bytes = lwfix::ReadWholeFile(dir / u"main.bin");
  // No labels: the command section starts after the header and three empty
  // tables' trailers.
  const size_t d = 42 + 3 * 2;
  ASSERT_GE(bytes.size(), d + 24);
  EXPECT_EQ(bytes[d], 5);
  EXPECT_EQ(bytes[d + 2], 2);  // two parameters
  EXPECT_EQ(bytes[d + 8], 3);  // a pool address ...
  EXPECT_EQ(bytes[d + 12], 12);  // ... at offset 12
  EXPECT_EQ(bytes[d + 16], 4);
  EXPECT_EQ(bytes[d + 20], 3);
}

// Adventure command names stand for their opcodes, so every name of the
// table assembles to the same bytes as its number; an unknown name is
// refused with the line named.
TEST(ScenarioCommandsTest, ScnTakesAdventureMnemonics) {
  std::string error;
  for (int op : {0, 1, 124, 160, 238}) {
    const std::string name = AdvPart::kAdvOpcodeNames[op];
    const auto byName = lwfix::BuildScenario("op " + name + " i:3\n", {}, &error);
    ASSERT_FALSE(byName.empty()) << name << ": " << error;
    EXPECT_EQ(byName, lwfix::BuildScenario("op " + std::to_string(op) + " i:3\n", {}, &error)) << name;
  }
  lwfix::ScenarioImage image;
  EXPECT_FALSE(lwfix::AssembleScenario("op 0\nop TextShowX\n", {}, &image, &error));
  EXPECT_NE(error.find("TextShowX"), std::string::npos) << error;
  EXPECT_NE(error.find('2'), std::string::npos) << error;
  EXPECT_FALSE(lwfix::AssembleScenario("op textshow\n", {}, &image, &error));
}

}  // namespace
