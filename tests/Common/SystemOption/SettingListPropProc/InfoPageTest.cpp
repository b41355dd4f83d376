// The information page's two folder buttons, which start the folder opener
// with the folder as its one argument and say so in a box when it cannot
// start.
#include <gtest/gtest.h>

#include <string>

#include "Common/SystemOption/SettingListPropProc/InfoPage.h"
#include "Common/SystemOption/SettingListPropProc/PageDialogFixture.h"
#include "Common/SystemOption/SettingListPropProc/PageTemplates.h"
#include "Common/Utilitys/WinUtil.h"

namespace {

using namespace pagetest;

class InfoPage : public PageDialog {
 protected:
  void TearDown() override {
    SetFolderOpener("xdg-open");
    SetInfoPageInstallFolder(u"");
    PageDialog::TearDown();
  }
  std::vector<std::u16string> BoxTexts() const {
    std::vector<std::u16string> out;
    for (const auto& b : host.Boxes()) out.push_back(b.text);
    return out;
  }
};

TEST_F(InfoPage, TheFolderButtonsStartTheOpenerOrSayWhyNot) {
  SetInfoPageInstallFolder(dir.Path());
  struct Case {
    const char* opener;
    std::vector<std::u16string> boxes;
  } cases[] = {
      {"true", {}},
      {"/nonexistent/opener", {u"インストール先フォルダを開けませんでした。", u"セーブデータフォルダを開けませんでした。"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.opener);
    SetFolderOpener(c.opener);
    host.ClearRecords();
    // A box comes right after its click.
    host.Click(1175, kInfoPageTemplateId);
    if (!c.boxes.empty()) host.Answer(box::IdOk);
    host.Click(1173, kInfoPageTemplateId);
    if (!c.boxes.empty()) host.Answer(box::IdOk);
    host.Click(answer::Cancel, kDlg);
    EXPECT_FALSE(RunRows({Row(kSettingPageInfo, kInfoPageTemplateId, u"情報")}));
    EXPECT_EQ(host.PendingActions(), 0u);
    EXPECT_EQ(BoxTexts(), c.boxes);
  }
}

}  // namespace
