#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Common/TraceCapture.h"
#include "Lib/app/CRC.h"
#include "Lib/user/Scenario.h"
#include "lwfixture/lib/TempDir.h"
#include "lwfixture/lib/scenario/LegacyScenarioWriter.h"
#include "platform/posix/Clock.h"

namespace {

using lwfix::LegacyScenarioSource;

LegacyScenarioSource Small() {
  LegacyScenarioSource s;
  s.runKey = u"ランタン";
  s.fileId = 7;
  s.sourceName = u"src\\第一話.txt";
  s.third = 99;
  s.labels = {{1, 2, 12}, {3, 4, 24}};
  s.commands = {{5, 0, 0, 0}, {5, 0, 0, 0}, {6, 0, 0, 0}};
  s.extra = {0xEE, 0xEF};
  return s;
}

class LegacyScenarioTest : public ::testing::Test {
 protected:
  void SetUp() override {
    clock_.SetLocalTime({2024, 12, 31, 23, 59, 59, 0});
    plat::SetClock(&clock_);
  }
  void TearDown() override { plat::SetClock(nullptr); }
  std::u16string Write(const char16_t* name, const std::vector<u8>& bytes) {
    EXPECT_TRUE(dir_.WriteFile(name, bytes));
    return dir_ / name;
  }
  lwfix::TempDir dir_;
  plat::FakeClock clock_;
  int aux_ = 0;
};

TEST_F(LegacyScenarioTest, ReadsBackWhatTheWriterWrote) {
  const std::u16string path = Write(u"a.bin", lwfix::BuildLegacyScenario(Small()));
  CScenario s;
  ASSERT_EQ(s.Open(path.c_str(), &aux_, 7, u"ランタン"), hr::Ok);
  EXPECT_EQ(std::u16string(s.GetSourceName()), u"src\\第一話.txt");
  EXPECT_EQ(s.Current()->ThirdValue(), 99u);
  EXPECT_EQ(s.Current()->LabelCount(), 2u);
  EXPECT_EQ(s.Current()->CommandSize(), 36u);
  EXPECT_EQ(s.CurrentCode(), 0);
  EXPECT_EQ(s.CountSame(5), 2);
  LegacyLabel label;
  ASSERT_TRUE(s.GetLabel(1, &label));
  EXPECT_EQ(label.a, 3u);
  EXPECT_EQ(label.b, 4u);
  EXPECT_EQ(label.offset, 24u);
  lwtest::TraceCapture trace;
  EXPECT_FALSE(s.GetLabel(2, &label));
  EXPECT_TRUE(trace.Has(u"ラベルＩＤが無効です。id=2"));
  ASSERT_TRUE(s.JumpToLabel(1));
  EXPECT_EQ(s.CursorOffset(), 24u);
  EXPECT_EQ(s.CountSame(6), 1);
  // The last record wraps to the first.
  EXPECT_TRUE(s.Next());
  EXPECT_EQ(s.CursorOffset(), 0u);
  EXPECT_EQ(s.CurrentCode(), 0);
  EXPECT_FALSE(s.Next());
  EXPECT_EQ(s.CurrentCode(), 5);
  EXPECT_TRUE(s.JumpToOffset(36));  // d itself: the first record
  EXPECT_EQ(s.CursorOffset(), 0u);
  EXPECT_TRUE(s.JumpToRecord(2));
  EXPECT_EQ(s.CursorOffset(), 24u);
  EXPECT_FALSE(s.JumpToOffset(-1));
  std::u16string name;
  ASSERT_TRUE(ReadScenarioSourceName(path.c_str(), &name));
  EXPECT_EQ(name, u"src\\第一話.txt");
}

TEST_F(LegacyScenarioTest, RefusesForeignAndBrokenFiles) {
  struct Case {
    const char* name;
    std::vector<u8> bytes;
    const char16_t* trace;
  };
  LegacyScenarioSource otherKey = Small();
  otherKey.runKey = u"別の鍵";
  LegacyScenarioSource otherId = Small();
  otherId.fileId = 8;
  std::vector<u8> flipped = lwfix::BuildLegacyScenario(Small());
  flipped[lwfix::legacyfield::kSourceName + 3] ^= 1;
  std::vector<u8> badTrailer = lwfix::BuildLegacyScenario(Small());
  badTrailer.back() ^= 0x80;
  std::vector<u8> countPastEnd = lwfix::BuildLegacyScenario(Small());
  countPastEnd[lwfix::legacyfield::kLabelCount + 3] = 0x40;
  lwfix::StampLegacyMd5(&countPastEnd);
  std::vector<u8> sizePastEnd = lwfix::BuildLegacyScenario(Small());
  sizePastEnd[lwfix::legacyfield::kCommandSize] = 48;
  lwfix::StampLegacyMd5(&sizePastEnd);
  std::vector<u8> cut = lwfix::BuildLegacyScenario(Small());
  cut.resize(20);
  const Case cases[] = {
      {"another run key", lwfix::BuildLegacyScenario(otherKey), u"run key differs"},
      {"another file id", lwfix::BuildLegacyScenario(otherId), u"run key differs"},
      {"a flipped byte", flipped, u"MD5 mismatch"},
      {"a bad MD5 trailer", badTrailer, u"MD5 mismatch"},
      {"labels past the end", countPastEnd, u"labels"},
      {"commands past the end", sizePastEnd, u"labels"},
      {"cut inside the header", cut, u"error"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    lwtest::TraceCapture trace;
    const std::u16string path = Write(u"bad.bin", c.bytes);
    CScenario s;
    EXPECT_TRUE(Failed(s.Open(path.c_str(), &aux_, 7, u"ランタン")));
    EXPECT_EQ(s.Current(), nullptr);
    EXPECT_TRUE(trace.Has(c.trace));
    EXPECT_EQ(s.CountSame(5), -1);
    EXPECT_FALSE(s.Next());
  }
  CScenario s;
  EXPECT_EQ(s.Open(nullptr, &aux_, 7, u"k"), hr::InvalidArg);
  EXPECT_EQ(s.Open(u"x", nullptr, 7, u"k"), hr::InvalidArg);
}

TEST_F(LegacyScenarioTest, CachesThreeFilesAndEvictsTheEarliestLoad) {
  std::vector<std::u16string> paths;
  for (int i = 0; i < 4; ++i) {
    LegacyScenarioSource src = Small();
    src.contentId[0] = static_cast<u8>(i);
    paths.push_back(Write((u"f" + std::u16string(1, u'0' + i) + u".bin").c_str(), lwfix::BuildLegacyScenario(src)));
  }
  CScenario s;
  ASSERT_EQ(s.Open(paths[0].c_str(), &aux_, 7, u"ランタン"), hr::Ok);  // December 2024
  clock_.SetLocalTime({2025, 1, 1, 0, 0, 0, 0});
  ASSERT_EQ(s.Open(paths[1].c_str(), &aux_, 7, u"ランタン"), hr::Ok);
  ASSERT_EQ(s.Open(paths[2].c_str(), &aux_, 7, u"ランタン"), hr::Ok);
  CScenarioData* first = nullptr;
  ASSERT_EQ(s.Open(paths[0].c_str(), &aux_, 7, u"ランタン"), hr::Ok);
  first = s.Current();
  // Unchanged content reloads nothing, but counts as loaded now.
  EXPECT_EQ(s.CachedCount(), 3u);
  clock_.SetLocalTime({2025, 1, 2, 0, 0, 0, 0});
  ASSERT_EQ(s.Open(paths[3].c_str(), &aux_, 7, u"ランタン"), hr::Ok);
  EXPECT_EQ(s.CachedCount(), 3u);
  // Entry 1 (loaded 1 January, before entry 0's reopening) went.
  ASSERT_EQ(s.Open(paths[0].c_str(), &aux_, 7, u"ランタン"), hr::Ok);
  EXPECT_EQ(s.Current(), first);
}

TEST_F(LegacyScenarioTest, ParameterFileChains) {
  LegacyScenarioSource src = Small();
  const u8 id[16] = {9, 8, 7};
  lwfix::LegacyParamFile params(id, u"c:\\work\\SRC\\第一話.TXT");
  const u32 chain = params.AddChain({{11, "one"}, {12, ""}, {13, "three"}});
  src.commands[0].paramOffset = chain;
  src.commands[1].paramOffset = 0xFFFFFF00u;  // outside the file
  const std::u16string path = Write(u"p.bin", lwfix::BuildLegacyScenario(src));
  const std::u16string paramPath = Write(u"p.par", params.Bytes());
  CScenario s;
  ASSERT_EQ(s.Open(path.c_str(), &aux_, 7, u"ランタン"), hr::Ok);
  EXPECT_FALSE(s.GetParam().valid);
  lwtest::TraceCapture trace;
  const u8 wrongId[16] = {1};
  EXPECT_FALSE(s.Current()->LoadParameterFile(paramPath.c_str(), wrongId));
  ASSERT_TRUE(s.Current()->LoadParameterFile(paramPath.c_str(), id));
  EXPECT_EQ(std::u16string(s.GetParamFileNamePart()), u"第一話.TXT");
  s.SetCursor(0);
  LegacyParam p = s.GetParam();
  ASSERT_TRUE(p.valid);
  EXPECT_EQ(p.value, 11u);
  EXPECT_EQ(p.payload, "one");
  p = s.NextParam(p);
  EXPECT_EQ(p.value, 12u);
  EXPECT_EQ(p.payload, "");
  p = s.NextParam(p);
  EXPECT_EQ(p.payload, "three");
  EXPECT_FALSE(s.NextParam(p).valid);  // the file ends there
  s.SetCursor(12);
  EXPECT_FALSE(s.GetParam().valid);
}

}  // namespace
