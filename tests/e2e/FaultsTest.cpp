// Fresh installs with one file of the demo data missing or cut: each ends
// the way the program promises, with its message, and never crashes.
#include <gtest/gtest.h>

#include "e2e/GameRun.h"
#include "e2e/Scripts.h"
#include "platform/base/Text.h"

namespace e2e {
namespace {

struct Row {
  const char16_t *file;
  i64 keep;   // -1: removed, else cut to this many bytes
  bool fatal; // the exit dialog and code 1; else the game plays on to the title
};

constexpr const char *kExitText =
    "エラーが発生したため、アプリケーションを終了します。";

const Row kRows[] = {
    {u"eudd.dtax", -1, true}, // the external characters
    {u"skin.dtax", -1, true}, // the window skin
    {u"qel.arc", -1, true},   // the scenarios and the variable list
    {u"wnd.arc", -1, true},   // the windows' pictures
    {u"gd.arc", -1, true},    // the logo and the title's picture
    {u"gd.arc", 100, true},   // the same, cut inside its index
    {u"silent.bin", -1,
     false}, // the sound start-up's silence: play goes on silent
};

// A run each, so that the rows run side by side.
class Faults : public ::testing::TestWithParam<Row> {};

TEST_P(Faults, EndsAsPromised) {
  const Row &row = GetParam();
  Install install;
  if (row.keep < 0)
    ASSERT_TRUE(install.RemoveData(row.file));
  else
    ASSERT_TRUE(install.CutData(row.file, static_cast<size_t>(row.keep)));
  const Outcome o = install.Play(ToTheTitleAndQuit());
  if (row.fatal) {
    EXPECT_EQ(o.exitCode, 1) << o.failure << o.output;
    EXPECT_NE(o.output.find(kExitText), std::string::npos) << o.output;
    EXPECT_EQ(o.failure.rfind("the program ended waiting for", 0), 0u)
        << o.failure;
  } else {
    EXPECT_EQ(o.failure, "") << o.output;
    EXPECT_EQ(o.exitCode, 0) << o.output;
  }
}

INSTANTIATE_TEST_SUITE_P(Files, Faults, ::testing::ValuesIn(kRows),
                         [](const auto &info) {
                           std::string name =
                               plat::Utf16ToUtf8(info.param.file);
                           for (char &c : name)
                             if (c == '.')
                               c = '_';
                           return name +
                                  (info.param.keep < 0 ? "_removed" : "_cut");
                         });

} // namespace
} // namespace e2e
