// The saved form of a parameter stack against the fixture writer.
#include "Common/ScenarioControl/ParamAccess3.h"

#include <gtest/gtest.h>

#include "lwfixture/lib/TempDir.h"
#include "lwfixture/lib/save/GameStateImage.h"
#include "platform/posix/File.h"

namespace {

// Cells of kinds 0, 1 and 2 carry no payload in the block: the kind alone
// is written, and reading them back gives kind 0 as it was and the
// addresses as the integer 0.
TEST(ParamStackBlock, CellsWithoutPayloadAreWrittenAsTheirKindAlone) {
  static const u8 kRecord[6] = {1, 2, 3, 4, 5, 6};
  auto frame = std::make_unique<SParamStackFactor>();
  SParamCell none;
  SParamCell raw;
  raw.kind = paramkind::Raw;
  raw.address = kRecord;
  SParamCell pool;
  pool.kind = paramkind::Pool;
  pool.address = kRecord + 2;
  SParamCell number;
  number.kind = paramkind::Integer;
  number.value = -7;
  SParamCell text;
  text.kind = paramkind::String;
  text.text = "abc";
  frame->cells = {none, raw, number, pool, text};
  ParamStack stack;
  stack.push_back(std::move(frame));

  lwfix::TempDir dir;
  const std::u16string path = dir / u"calls";
  plat::FileHandle f = plat::kInvalidFile;
  ASSERT_TRUE(plat::OpenFile(path, plat::kAccessReadWrite, 0, plat::FileDisposition::CreateAlways, &f));
  ASSERT_EQ(CParamAccess3::WriteCallStack(f, &stack), hr::Ok);
  plat::CloseFile(f);
  const lwfix::FixtureImage expected = lwfix::CallStackImage({{{0, 0, ""}, {1, 0, ""}, {3, static_cast<u32>(-7), ""},
                                                               {2, 0, ""}, {4, 0, "abc"}}});
  EXPECT_EQ(lwfix::ReadWholeFile(path), expected.Bytes());

  ASSERT_TRUE(plat::OpenFile(path, plat::kAccessRead, 0, plat::FileDisposition::OpenExisting, &f));
  ParamStack back;
  ASSERT_EQ(CParamAccess3::Read(f, &back), hr::Ok);
  plat::CloseFile(f);
  ASSERT_EQ(back.size(), 1u);
  const std::vector<SParamCell>& cells = back.front()->cells;
  ASSERT_EQ(cells.size(), 5u);
  const u32 kinds[] = {paramkind::None, paramkind::Integer, paramkind::Integer, paramkind::Integer, paramkind::String};
  const i32 values[] = {0, 0, -7, 0, 0};
  for (size_t i = 0; i < cells.size(); ++i) {
    EXPECT_EQ(cells[i].kind, kinds[i]) << i;
    EXPECT_EQ(cells[i].value, values[i]) << i;
    EXPECT_EQ(cells[i].address, nullptr) << i;
  }
  EXPECT_EQ(cells[4].text, "abc");
}

}  // namespace
