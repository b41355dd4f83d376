// The entries of the windows' archive ("wnd.arc") broken one at a time in
// the forms a packager or a disk leaves them in (cut in half, the first 64
// bytes zeroed, of length 0), the archive written whole around them: each
// ends the run with the one exit dialog naming exactly that entry, what ails
// it and a code of broken data, where the screen that needs it comes up.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "Game/fieldmap/FieldMapBrokenEntries.h"
#include "e2e/GameRun.h"
#include "e2e/Scripts.h"
#include "lwfixture/lib/ArcWriter.h"
#include "platform/base/Text.h"

namespace e2e {
namespace {

using fmtest::EntryForm;

constexpr const char *kExitText = "エラーが発生したため、アプリケーションを終了します。";
constexpr const char *kBrokenAdvice =
    "【エラー内容】\nインストールしたデータが破損している可能性があります。再インストールをしてください。\n";

// The entry `name` of the archive `archive` of the install in `form`, the
// archive written again whole around it.
bool BreakEntry(Install &install, const char16_t *archive, const std::u16string &name, EntryForm form) {
  const std::u16string path = install.Data() + u"/" + archive;
  std::vector<lwfix::ArcEntry> entries;
  if (!lwfix::ReadSingleArchive(path, &entries)) return false;
  const size_t before = entries.size();
  entries = fmtest::WithBrokenEntry(std::move(entries), name, form);
  return entries.size() == before && lwfix::WriteSingleArchive(path, entries);
}

// The forms of an entry that is there but cannot be read.
std::vector<fmtest::EntryFormInfo> BrokenForms() {
  std::vector<fmtest::EntryFormInfo> forms;
  for (const fmtest::EntryFormInfo &form : fmtest::BrokenEntryForms()) {
    if (form.form != EntryForm::Missing) forms.push_back(form);
  }
  return forms;
}

// The run's script up to the screen that reads the row's entry; the row's
// fault ends the run before its last step.
using Road = std::function<std::vector<Step>()>;

std::vector<Step> StartUp() { return {}; }
std::vector<Step> NewGame() { return ToNewGame(); }
// A button of the system row, once the first page waits for its click.
Road TrayButton(u32 bit, i32 button) {
  return [=] {
    std::vector<Step> script = ToNewGame();
    script.push_back({"the row's button", [=] { return AtPageEnd() && TrayReady(bit); },
                      [=] { ClickTrayButton(button); }});
    return script;
  };
}
// The story read on to its first choice.
std::vector<Step> ToTheChoice() {
  std::vector<Step> script = ToNewGame();
  script.push_back(ReadOn("the choice", [] { return Choice() != nullptr; }));
  return script;
}

struct Row {
  const char *name;
  const char16_t *entry; // of wnd.arc
  Road road;
};

struct Case {
  Row row;
  fmtest::EntryFormInfo form;
};

void PrintTo(const Case &c, std::ostream *os) { *os << c.row.name << ", " << c.form.name; }

std::vector<Case> Cases() {
  const Row rows[] = {
      {"Window", u"window.wag", StartUp},
      {"Dialog", u"dialog.wag", StartUp},
      {"SystemTray", u"SystemTray.wag", NewGame},
      {"Backlog", u"Log.wag", TrayButton(traybit::Backlog, traybutton::Backlog)},
      {"SaveWindow", u"SaveDataWindow.wag", TrayButton(traybit::Save, traybutton::Save)},
      {"Choice", u"Dest.wag", ToTheChoice},
  };
  std::vector<Case> cases;
  for (const Row &row : rows) {
    for (const fmtest::EntryFormInfo &form : BrokenForms()) cases.push_back({row, form});
  }
  return cases;
}

class WindowEntryFaults : public ::testing::TestWithParam<Case> {};

TEST_P(WindowEntryFaults, EndTheRunNamingTheEntry) {
  const Case &c = GetParam();
  Install install;
  ASSERT_TRUE(BreakEntry(install, u"wnd.arc", c.row.entry, c.form.form));
  std::vector<Step> script = c.row.road();
  script.push_back({"the run's end", [] { return false; }, {}});
  const Outcome o = install.Play(script, 20000);
  const std::string tail = o.output + o.TraceTail(30);
  EXPECT_EQ(o.exitCode, 1) << tail;
  const size_t shown = o.output.find(kExitText);
  ASSERT_NE(shown, std::string::npos) << tail;
  EXPECT_EQ(shown, o.output.rfind(kExitText)) << o.output;
  const std::string dialog = o.output.substr(shown, 800);
  const std::string named = "\n【ファイル】\n" + plat::Utf16ToUtf8(install.Data()) + "/wnd.arc (" +
                            plat::Utf16ToUtf8(c.row.entry) + ")\n" + plat::Utf16ToUtf8(c.form.told) + "\n";
  EXPECT_NE(dialog.find(named), std::string::npos) << "wanted:" << named << "\nshown:\n" << dialog;
  EXPECT_NE(dialog.find("【エラー番号】\nhr8007049c\n"), std::string::npos) << dialog;
  EXPECT_NE(dialog.find(kBrokenAdvice), std::string::npos) << dialog;
  EXPECT_FALSE(o.Traced(u"box : ")) << tail;
}

std::string CaseName(const ::testing::TestParamInfo<Case> &info) {
  std::string form = info.param.form.name;
  std::string name = info.param.row.name;
  bool up = true;
  for (char ch : form) {
    if (ch == ' ') {
      up = true;
    } else if (std::isalnum(static_cast<unsigned char>(ch))) {
      name += up ? static_cast<char>(std::toupper(static_cast<unsigned char>(ch))) : ch;
      up = false;
    }
  }
  return name;
}

INSTANTIATE_TEST_SUITE_P(Wnd, WindowEntryFaults, ::testing::ValuesIn(Cases()), CaseName);

} // namespace
} // namespace e2e
