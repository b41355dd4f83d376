// The scenario jump dialog on the headless host: the names it lists from the
// loose folder and the archive, a file without labels, a choice filling the
// record, the option tree's marks and Enter inside it, the refusals with
// their boxes, a golden, and a scenario thread jumped to the chosen label.
#include "Common/DebugControl/ScenarioJumpDialog.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "Common/ScenarioControl/ScenarioHarness.h"
#include "Common/ScenarioControl/ScenarioJump.h"
#include "Common/ScenarioControl/ScenarioSkip.h"
#include "Common/TraceCapture.h"
#include "Lib/app/DataRoot.h"
#include "lwfixture/lib/ArcWriter.h"
#include "lwfixture/lib/TempDir.h"
#include "platform/base/Keyboard.h"
#include "platform/base/Text.h"
#include "platform/posix/FileSystem.h"
#include "platform/ui/DialogGolden.h"
#include "platform/ui/HeadlessHost.h"

namespace {

using namespace plat::ui;
using namespace jumpdlg;

constexpr const char* kTwoLabels = "@A start\nop 200 i:1\n@A middle\nop 200 i:2\nop 0\n";

std::vector<u8> Scenario(const std::string& source) {
  std::string error;
  std::vector<u8> bytes = lwfix::BuildScenario(source, {}, &error);
  EXPECT_FALSE(bytes.empty()) << error;
  return bytes;
}

class JumpDialog : public ::testing::Test {
 protected:
  void SetUp() override {
    oldRoot_ = GetDataRoot();
    root_ = dir_.Path();
    SetDataRoot(root_.c_str());
    SetCurrentHost(&host_);
  }
  void TearDown() override {
    SetCurrentHost(nullptr);
    SetDataRoot(oldRoot_.c_str());
  }
  void Loose(const std::u16string& name, const std::vector<u8>& bytes) {
    ASSERT_TRUE(dir_.WriteFile(u"qel\\" + name, bytes));
  }
  void Archive(std::vector<lwfix::ArcEntry> entries) {
    lwfix::ArcImages images;
    std::string error;
    ASSERT_TRUE(lwfix::BuildSingleArchive(entries, &images, &error)) << error;
    ASSERT_TRUE(images.Save(root_ + u"qel.arc"));
  }
  // The usual tree: two files loose, one of them also in the archive with
  // a file of its own, a file without labels, a text file and a name too long.
  void UsualFiles() {
    Loose(u"alpha.bin", Scenario(kTwoLabels));
    Loose(u"shared.BIN", Scenario(kTwoLabels));
    Loose(u"notes.txt", {1, 2, 3});
    Loose(std::u16string(129, u'n') + u".bin", Scenario(kTwoLabels));
    Archive({{u"shared.bin", Scenario(kTwoLabels)},
             {u"beta.Bin", Scenario("op 200 i:3\nop 0\n")},
             {u"gamma.bin", Scenario("@A 第二章\nop 200 i:4\nop 0\n")},
             {u"readme.txt", {0}}});
  }
  // Runs the dialog with the scripted actions, looking at it once first.
  bool Run(ScenarioJumpSelection* s, const std::function<void(Dialog&)>& look = nullptr) {
    bool looked = false;
    host_.SetStepObserver([&](Dialog& d) {
      if (looked || d.ResourceId() != kTemplateId) return;
      looked = true;
      if (look) look(d);
    });
    const bool ok = ShowScenarioJumpDialog(nullptr, nullptr, s);
    host_.SetStepObserver(nullptr);
    return ok;
  }

  lwfix::TempDir dir_;
  std::u16string root_, oldRoot_;
  HeadlessHost host_;
};

std::vector<std::u16string> Items(const Control& c) {
  std::vector<std::u16string> out;
  for (const ComboItem& i : c.Combo().Items()) out.push_back(i.text);
  return out;
}

TEST_F(JumpDialog, ListsEachNameOnceSortedAndTakesTheFirstLabel) {
  UsualFiles();
  lwtest::TraceCapture trace;
  ScenarioJumpSelection s;
  s.label[0] = u'x';
  host_.Click(answer::Ok, kTemplateId);
  ASSERT_TRUE(Run(&s, [](Dialog& d) {
    EXPECT_EQ(Items(d.Item(kFileList)), (std::vector<std::u16string>{u"alpha", u"beta", u"gamma", u"shared"}));
    // Table order, which the scenario compiler sorts.
    EXPECT_EQ(Items(d.Item(kLabelList)), (std::vector<std::u16string>{u"middle", u"start"}));
    EXPECT_EQ(d.Item(kFileText).Text(), u"alpha");
    EXPECT_EQ(d.Item(kLabelText).Text(), u"middle");
    EXPECT_TRUE(d.Item(answer::Ok).Enabled());
    EXPECT_EQ(d.Focus(), &d.Item(kFileList));
  }));
  EXPECT_EQ(std::u16string(s.file), u"alpha");
  EXPECT_EQ(std::u16string(s.label), u"middle");
  EXPECT_TRUE(trace.Has(u"name too long"));
}

TEST_F(JumpDialog, AChoiceFillsTheRecordAndAFileWithoutLabelsDisablesOk) {
  UsualFiles();
  ScenarioJumpSelection s;
  // beta has no labels.
  host_.Select(kFileList, 2, kTemplateId).Select(kFileList, 1, kTemplateId);
  host_.Click(answer::Ok, kTemplateId).Click(answer::Cancel, kTemplateId);
  EXPECT_FALSE(Run(&s));
  EXPECT_EQ(std::u16string(s.file), u"beta");
  EXPECT_EQ(std::u16string(s.label), u"");
  ASSERT_FALSE(host_.Dialogs().empty());
  EXPECT_EQ(host_.Dialogs().back().result, answer::Cancel) << "OK was disabled";

  host_.ClearRecords();
  host_.Select(kFileList, 2, kTemplateId).Select(kFileList, 3, kTemplateId).Select(kLabelList, 1, kTemplateId);
  host_.Click(answer::Ok, kTemplateId);
  ASSERT_TRUE(Run(&s, nullptr));
  EXPECT_EQ(std::u16string(s.file), u"shared");
  EXPECT_EQ(std::u16string(s.label), u"start");

  // gamma's one label is code page 932 text.
  host_.Select(kFileList, 2, kTemplateId).Click(answer::Ok, kTemplateId);
  ASSERT_TRUE(Run(&s));
  EXPECT_EQ(std::u16string(s.file), u"gamma");
  EXPECT_EQ(std::u16string(s.label), u"第二章");
}

TEST_F(JumpDialog, WithoutAFileWithLabelsTheLabelListSaysSo) {
  Archive({{u"beta.bin", Scenario("op 200 i:3\nop 0\n")}});
  ScenarioJumpSelection s;
  host_.Close(kTemplateId);
  EXPECT_FALSE(Run(&s, [](Dialog& d) {
    EXPECT_EQ(Items(d.Item(kLabelList)), std::vector<std::u16string>{u"scene が存在していません"});
    EXPECT_FALSE(d.Item(kLabelList).Enabled());
    EXPECT_FALSE(d.Item(answer::Ok).Enabled());
  }));
}

// A file whose labels do not read is told over the dialog, naming it with
// what ails it, and offers no label: OK stays off.
TEST_F(JumpDialog, AFileThatDoesNotReadIsToldAndOffersNoLabel) {
  const std::vector<u8> whole = Scenario(kTwoLabels);
  std::vector<u8> zeroed = whole;
  std::fill_n(zeroed.begin(), 64, u8{0});
  Archive({{u"alpha.bin", whole}, {u"broken.bin", zeroed}});
  ScenarioJumpSelection s;
  host_.Select(kFileList, 1, kTemplateId).Click(answer::Ok, kTemplateId).Close(kTemplateId);
  EXPECT_FALSE(Run(&s));
  ASSERT_EQ(host_.Boxes().size(), 1u);
  EXPECT_EQ(host_.Boxes()[0].text, u"シナリオファイルを読み込めませんでした。\n\n" + root_ +
                                       u"qel.arc (broken.bin)\nファイルが壊れています。");
  EXPECT_EQ(host_.Boxes()[0].type & 0xF0, box::IconError);
  ASSERT_FALSE(host_.Dialogs().empty());
  EXPECT_NE(host_.Dialogs().back().result, answer::Ok) << "no label to jump to";
}

TEST_F(JumpDialog, TheOptionTreeMarksFollowTheirItemsAndEnterTogglesInIt) {
  UsualFiles();
  ScenarioJumpSelection s;
  bool looked = false, checkedAll = false, groupCleared = false, enterToggled = false;
  host_.Click(answer::Cancel, kTemplateId);
  EXPECT_FALSE(Run(&s, [&](Dialog& d) {
    looked = true;
    TreePart& t = d.Item(kOptionTree).Tree();
    const auto nodeOf = [&t](intptr_t value) -> TreeNode* {
      for (const auto& [h, depth] : t.Visible(true))
        if (t.Node(h)->data == value) return t.Node(h);
      return nullptr;
    };
    const auto all = t.Visible();
    ASSERT_EQ(all.size(), 17u) << "three expanded groups, fourteen items";
    const std::vector<intptr_t> values = {kGroupDisplay, 1,   2,    4,    8,    16,   32, 64, kGroupSound, 128, 256,
                                          kGroupOther,   512, 1024, 2048, 4096, 8192};
    for (size_t i = 0; i < all.size(); ++i) {
      EXPECT_EQ(t.Node(all[i].first)->data, values[i]) << i;
      EXPECT_FALSE(t.Node(all[i].first)->checked);
    }
    EXPECT_EQ(t.Node(all[0].first)->text, u"表示");
    EXPECT_EQ(t.Node(all[9].first)->text, u"ＢＧＭを停止");
    EXPECT_EQ(t.Node(all[16].first)->text, u"ハイパーリンク情報をクリア");
    // A group checks all its items; an item unchecked clears its group.
    d.SetTreeCheck(kOptionTree, nodeOf(kGroupSound)->handle, true);
    checkedAll = nodeOf(128)->checked && nodeOf(256)->checked;
    d.SetTreeCheck(kOptionTree, nodeOf(256)->handle, false);
    groupCleared = !nodeOf(kGroupSound)->checked && nodeOf(128)->checked;
    d.SetTreeCheck(kOptionTree, nodeOf(256)->handle, true);
    EXPECT_TRUE(nodeOf(kGroupSound)->checked) << "all its items checked again";
    // Enter with the tree focused toggles its current item and keeps the dialog open.
    d.SetFocus(kOptionTree);
    d.SelectItem(kOptionTree, nodeOf(4)->handle);
    d.Key(plat::vk::kReturn);
    enterToggled = nodeOf(4)->checked && !d.Ended();
  }));
  EXPECT_TRUE(looked);
  EXPECT_TRUE(checkedAll);
  EXPECT_TRUE(groupCleared);
  EXPECT_TRUE(enterToggled);
}

TEST_F(JumpDialog, NoScenariosOrNoRecordEndAtOnceWithTheirBox) {
  lwtest::TraceCapture trace;
  ScenarioJumpSelection s;
  EXPECT_FALSE(ShowScenarioJumpDialog(nullptr, nullptr, &s));
  EXPECT_FALSE(ShowScenarioJumpDialog(nullptr, nullptr, nullptr));
  ASSERT_EQ(host_.Boxes().size(), 2u);
  EXPECT_EQ(host_.Boxes()[0].text, u"qel フォルダ、または qel.arc 内にシナリオファイルがありません。");
  EXPECT_EQ(host_.Boxes()[1].text, u"引数が無効です。");
  for (const auto& b : host_.Boxes()) {
    EXPECT_EQ(b.caption, u"ScenarioJumbDialog");
    EXPECT_EQ(b.type & 0xF0, box::IconError);
  }
  // Without a host nothing is shown and nothing is chosen.
  SetCurrentHost(nullptr);
  EXPECT_FALSE(ShowScenarioJumpDialog(nullptr, nullptr, &s));
}

TEST_F(JumpDialog, LooksAsTheGoldenImage) {
  UsualFiles();
  ScenarioJumpSelection s;
  host_.Close(kTemplateId);
  Run(&s, [](Dialog& d) {
    std::string report;
    EXPECT_TRUE(lwtest::MatchesDialogGolden(d, "scenario_jump_dialog", &report)) << report;
  });
}

TEST_F(JumpDialog, TheChosenLabelIsWhereTheScenarioThreadGoes) {
  UsualFiles();
  scntest::Bench bench;
  scntest::gFolder = plat::Utf16ToUtf8(root_ + u"qel");
  ASSERT_EQ(bench.Start(u"alpha"), hr::Ok);
  ScenarioJumpSelection s;
  host_.Click(answer::Ok, kTemplateId);
  ASSERT_TRUE(Run(&s));
  EXPECT_EQ(std::u16string(s.label), u"middle");
  SetScenarioAutoMode(true);
  SetSkipFlag(true);
  // As the adventure's debug command does with the record.
  EXPECT_TRUE(ResetPlayModes(nullptr, nullptr));
  EXPECT_FALSE(GetScenarioAutoMode());
  EXPECT_FALSE(GetSkipFlag());
  CScenarioThread* root = bench.Work().Root();
  ASSERT_EQ(ScenarioJumpToLabel(root, root->Record(), s.file, s.label), hr::Ok);
  scntest::gLog.clear();
  ASSERT_EQ(bench.Frames(2), hr::Ok);
  ASSERT_FALSE(scntest::gLog.empty());
  EXPECT_EQ(scntest::gLog.front(), "0:2") << "the command after \"middle\" runs first";
}

}  // namespace
