// The demo data's own rows for scenarios, definition files and the dialog
// pictures.
#include <map>
#include <string>

#include "lwfixture/lib/EuddWriter.h"
#include "lwfixture/lib/demo/DemoRows.h"
#include "lwfixture/lib/scenario/ScenarioAsm.h"
#include "lwfixture/lib/scenario/VariableListWriter.h"
#include "lwfixture/lib/skin/SkinFixture.h"

namespace lwfix {

namespace {

bool AddScenario(DemoTree& tree, const std::map<std::string, u32>& variables, const char* source,
                 const char* entry) {
  std::string text, error;
  if (!tree.ReadSource(source, &text)) return false;
  const std::vector<u8> bytes = BuildScenario(text, variables, &error);
  if (bytes.empty()) {
    tree.Fail(source, error);
    return false;
  }
  tree.AddArchiveEntry("qel.arc", entry, bytes);
  return true;
}

}  // namespace

RowStatus WriteScenarioRow(DemoTree& tree) {
  std::string text, error;
  std::vector<VariableListEntry> entries;
  if (!tree.ReadSource("variables.txt", &text)) return RowStatus::Failed;
  if (!ParseVariableList(text, &entries, &error)) {
    tree.Fail("variables.txt", error);
    return RowStatus::Failed;
  }
  std::map<std::string, u32> variables;
  for (const VariableListEntry& e : entries) variables[e.name] = e.id;
  tree.AddArchiveEntry("qel.arc", "ランタンウェイク.var", WriteVariableList(entries));
  if (!AddScenario(tree, variables, "main2.scn", "main2.bin") || !AddScenario(tree, variables, "main.scn", "main.bin"))
    return RowStatus::Failed;
  return RowStatus::Written;
}

RowStatus WriteDefinitionRow(DemoTree& tree) {
  // One external character in one single-byte font. No face of the game's
  // font table names the font, so its file (of this digest) is never loaded.
  EuddSource source;
  source.comment = "external characters of the demo";
  source.fonts.push_back(EuddFont(EuddFontKind::Single, 0, u"0f343b0931126a20f133d67c2b018a3b", true,
                                  {EuddChar(u"[灯]", 0x41, 0x41)}));
  const std::string text = BuildEuddText(source);
  tree.AddFile("eudd.dtax", std::vector<u8>(text.begin(), text.end()));
  return RowStatus::Written;
}

RowStatus WriteDialogRow(DemoTree& tree) {
  tree.AddArchiveEntry("wnd.arc", "dialog.wag", BuildDialogWag());
  tree.AddArchiveEntry("wnd.arc", "GameControllerNotice.wag", BuildControllerNoticeWag());
  return RowStatus::Written;
}

}  // namespace lwfix
