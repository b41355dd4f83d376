// Every settings page as the dialog first shows it on the default record,
// painted by the dialog painter: the listed pages from the page list, the
// others from a list of their own; the information page, whose text names
// the program's version and folders, on a version and folders of its own.
// The character page lists characters whose names show once a voice of
// theirs was heard: the pages are painted for a player who has heard none.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Common/SaveControl/GlobalRecordGuard.h"
#include "Common/SaveControl/SystemInf.h"
#include "Common/SoundControl/SoundTypes.h"
#include "Common/SystemOption/SettingListPropProc/InfoPage.h"
#include "Common/SystemOption/SettingListPropProc/PageDialogFixture.h"
#include "Common/SystemOption/SettingListPropProc/PageTemplates.h"
#include "Common/SystemOption/SettingListPropProc/SettingPages.h"
#include "Common/Utilitys/GeneralUtility.h"
#include "Lib/app/DataRoot.h"
#include "platform/ui/DialogGolden.h"

namespace {

using namespace pagetest;

class PageGolden : public PageDialog {
 protected:
  void SetUp() override {
    PageDialog::SetUp();
    ClearAllGlobalOtherFlags();
  }
  // Paints the dialog on top at the turn after the page was opened.
  void PaintAfterOpening(const std::string& name) {
    turn = 0;
    painted = false;
    observe = [this, name](Dialog& top) {
      if (top.ResourceId() != kDlg || turn++ != 1) return;
      std::string report;
      EXPECT_TRUE(lwtest::MatchesDialogGolden(top, name, &report)) << name << ": " << report;
      painted = true;
    };
  }
  lwtest::GlobalRecordGuard globalRecord;
  bool painted = false;
  int turn = 0;
};

TEST_F(PageGolden, ListedPages) {
  struct Case {
    int item;
    const char* name;
  } cases[] = {{kItemSound, "page_sound"},   {kItemCharacter, "page_character"}, {kItemText, "page_text"},
               {kItemMouse, "page_mouse"},   {kItemKeyboard, "page_keyboard"},   {kItemScreen, "page_screen"},
               {kItemConfirm, "page_confirm"}, {kItemOthers, "page_others"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResetAllSystemSettings();
    host.Select(kSettingsTreeId, c.item, kDlg).Wait(0).Click(answer::Cancel, kDlg);
    PaintAfterOpening(c.name);
    EXPECT_FALSE(Run());
    EXPECT_TRUE(painted);
    host.ClearScript();
  }
}

TEST_F(PageGolden, PagesWithoutARow) {
  struct Case {
    int pageId, templateId;
    intptr_t parameter;
    const char* name;
  } cases[] = {
      {kSettingPageOptionA, kOptionA0PageTemplateId, 0, "page_option_a"},
      {kSettingPageOptionE, kOptionE3PageTemplateId, 0, "page_option_e"},
      {kSettingPageOptionEA, kOptionEAPageTemplateId, 0, "page_option_ea"},
      {kSettingPageVibration, kPadTypePageTemplateId, 0, "page_pad_type"},
      {kSettingPageDirectInput, kDiVibrationPageTemplateId, 0, "page_directinput"},
      {kSettingPageXInput, kXiVibrationPageTemplateId, 0, "page_xinput"},
      {kSettingPageAnalog, kAnalogPageTemplateId, 1, "page_analog_directinput"},
      {kSettingPageXiAnalog, kAnalogPageTemplateId, 2, "page_analog_xinput"},
      {kSettingPagePadKeys, kKeyAssignPageTemplateId, 1, "page_keys_directinput"},
      {kSettingPageXiKeys, kKeyAssignPageTemplateId, 2, "page_keys_xinput"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResetAllSystemSettings();
    host.Wait(0).Wait(0).Click(answer::Cancel, kDlg);
    PaintAfterOpening(c.name);
    EXPECT_FALSE(RunRows({Row(c.pageId, c.templateId, u"ページ", c.parameter)}));
    EXPECT_TRUE(painted);
    host.ClearScript();
  }
}

TEST_F(PageGolden, InformationPageOnFixedFolders) {
  int version[4] = {};
  GetProgramVersion(&version[0], &version[1], &version[2], &version[3]);
  const std::u16string dataRoot = GetDataRoot() ? GetDataRoot() : u"";
  const std::u16string voiceFolder = GetVoiceFolder() ? GetVoiceFolder() : u"";
  const bool multiUser = IsMultiUser();
  SetMultiUser(false);
  SetPackedProgramVersion(0x01020304);
  SetInfoPageInstallFolder(u"/opt/lanternwake");
  SetDataRoot(u"/opt/lanternwake/data/");
  SetVoiceFolder(u"/opt/lanternwake/voice/");
  SetSystemFileFolder(u"/home/player/.local/share/lanternwake");
  ResetAllSystemSettings();
  host.Wait(0).Wait(0).Click(answer::Cancel, kDlg);
  PaintAfterOpening("page_info");
  EXPECT_FALSE(RunRows({Row(kSettingPageInfo, kInfoPageTemplateId, u"情報")}));
  EXPECT_TRUE(painted);
  host.ClearScript();
  SetPackedProgramVersion(static_cast<u32>(version[0] << 24 | version[1] << 16 | version[2] << 8 | version[3]));
  SetMultiUser(multiUser);
  SetInfoPageInstallFolder(u"");
  SetDataRoot(dataRoot.c_str());
  SetVoiceFolder(voiceFolder.c_str());
}

}  // namespace
