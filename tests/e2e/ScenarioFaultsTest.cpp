// Fresh installs with one entry of the scenario archive, or of the 3D
// animation archive, broken in the forms a disk or a packager leaves it in
// (cut in half, its first 64 bytes zeroed, empty), the archive packed again
// whole around it. An entry the road reads ends the run with one exit
// dialog that names the entry of its archive, what ails it and the code its
// read failed with; an entry the road never reads changes nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "e2e/GameRun.h"
#include "e2e/Scripts.h"
#include "lwfixture/lib/ArcWriter.h"
#include "platform/base/Text.h"

namespace e2e {
// Named apart from the other whole-game fault tables built in the same batch.
namespace scenario_faults {
namespace {

constexpr const char *kExitText = "エラーが発生したため、アプリケーションを終了します。";
constexpr const char *kBrokenDataText =
    "インストールしたデータが破損している可能性があります。再インストールをしてください。";

enum class Form { Cut, Zeroed, Empty };

const char *FormName(Form f) {
  switch (f) {
  case Form::Cut: return "CutInHalf";
  case Form::Zeroed: return "Zeroed";
  case Form::Empty: return "Empty";
  }
  return "?";
}

lwfix::ArcEntryBreak BreakOf(Form f) {
  switch (f) {
  case Form::Cut: return lwfix::ArcEntryBreak::Cut;
  case Form::Zeroed: return lwfix::ArcEntryBreak::Zeroed;
  case Form::Empty: return lwfix::ArcEntryBreak::Empty;
  }
  return lwfix::ArcEntryBreak::Cut;
}

// The road a row plays: the title and out, a new game, or a new game whose
// first scene jumps into the bonus start's scenario file at once.
enum class Road { Title, NewGame, JumpToBonus };

struct Row {
  const char16_t *archive;
  const char16_t *entry;
  Road road;
  bool read; // whether the road reads the entry (else the game plays on)
};

const Row kRows[] = {
    {u"qel.arc", u"ランタンウェイク.var", Road::Title, true},
    {u"qel.arc", u"main2.bin", Road::NewGame, true},
    {u"qel.arc", u"main.bin", Road::JumpToBonus, true},
    // Nothing in the game plays a 3D animation: the entries are never read.
    {u"o3d.arc", u"anim\\lanternglow.dta", Road::NewGame, false},
    {u"o3d.arc", u"anim\\lanternglow.def", Road::NewGame, false},
};

struct Case {
  Row row;
  Form form;
};

std::vector<Case> Cases() {
  std::vector<Case> out;
  for (const Row &r : kRows)
    for (Form f : {Form::Cut, Form::Zeroed, Form::Empty}) out.push_back({r, f});
  return out;
}

std::string CaseName(const Case &c) {
  std::string name = plat::Utf16ToUtf8(c.row.entry);
  if (name == "ランタンウェイク.var") name = "VariableList";
  std::replace_if(name.begin(), name.end(), [](char ch) { return !std::isalnum(static_cast<unsigned char>(ch)); }, '_');
  return std::string(c.row.archive[0] == u'q' ? "qel_" : "o3d_") + name + "_" + FormName(c.form);
}

// The archive packed again with the entry in the case's form.
bool BreakEntry(Install &install, const Case &c) {
  return lwfix::BreakArchiveEntry(install.Data() + u"/" + c.row.archive, c.row.entry, BreakOf(c.form));
}

std::vector<Step> ScriptFor(Road road) {
  if (road == Road::Title) return ToTheTitleAndQuit();
  std::vector<Step> script = ToNewGame();
  // The row's fault ends the run before this step; an entry never read
  // lets the new game play on, and the close box's question ends it.
  script.push_back(WaitFrames(120, [] { CloseBox(); }));
  script.push_back({"the quit question", [] { return Question() != nullptr; },
                    [] { ClickCentre(Question()->Button(0).item->ScreenRect()); }});
  return script;
}

class ScenarioEntryFaults : public ::testing::TestWithParam<Case> {};

TEST_P(ScenarioEntryFaults, AnEntryTheRoadReadsEndsTheRunNamingIt) {
  const Case &c = GetParam();
  Install install;
  ASSERT_TRUE(BreakEntry(install, c));
  if (c.row.road == Road::JumpToBonus) {
    std::string error;
    ASSERT_TRUE(install.UseScene("@A _begin\nop 14 s:\"root.おまけダンジョン\" s:\"main\"\n", &error)) << error;
  }
  const Outcome o = install.Play(ScriptFor(c.row.road), 5000);
  const std::string tail = o.output + o.TraceTail(30);
  if (!c.row.read) {
    EXPECT_EQ(o.failure, "") << tail;
    EXPECT_EQ(o.exitCode, 0) << tail;
    EXPECT_EQ(o.output.find(kExitText), std::string::npos) << tail;
    EXPECT_FALSE(o.Traced(u"box : ")) << tail;
    return;
  }
  EXPECT_EQ(o.exitCode, 1) << tail;
  // The reader's own code: a short read, or broken data (never a general failure).
  const char *code = c.form == Form::Zeroed ? "hr8007049c" : "hr80070026";
  const char *fault = c.form == Form::Empty ? "ファイルが空です。" : "ファイルが壊れています。";
  const std::string dialog = std::string(kExitText) + "\n──────────────────────────\n【エラー番号】\n" + code +
                             "\n\n【エラー内容】\n" + kBrokenDataText + "\n\n【ファイル】\n" +
                             plat::Utf16ToUtf8(install.Data()) + "/" + plat::Utf16ToUtf8(c.row.archive) + " (" +
                             plat::Utf16ToUtf8(c.row.entry) + ")\n" + fault + "\n";
  const size_t shown = o.output.find(kExitText);
  EXPECT_NE(o.output.find(dialog), std::string::npos)
      << "wanted:\n" << dialog << "\nshown:\n" << (shown == std::string::npos ? tail : o.output.substr(shown, 600));
  EXPECT_EQ(shown, o.output.rfind(kExitText)) << "one dialog";
  EXPECT_FALSE(o.Traced(u"box : ")) << tail;
}

INSTANTIATE_TEST_SUITE_P(Entries, ScenarioEntryFaults, ::testing::ValuesIn(Cases()),
                         [](const auto &info) { return CaseName(info.param); });

} // namespace
} // namespace scenario_faults
} // namespace e2e
