/*
 * Shows a read-only summary of the running program, with its title, version and folders, and opens
 * two of those folders in the shell. CurrentInfoPageValues gathers the facts and BuildInfoText
 * turns them into text, so the wording depends only on the struct it is given. The install folder
 * has to be set through SetInfoPageInstallFolder beforehand; until then it is an empty string. The
 * page edits no setting and so does not mark the settings changed.
 */
#include "Common/SystemOption/SettingListPropProc/InfoPage.h"

#include "Common/MainWindow.h"
#include "Common/SaveControl/LocalSaveUtility.h"
#include "Common/SaveControl/SystemInf.h"
#include "Common/SoundControl/SoundTypes.h"
#include "Common/SystemOption/SettingListPropProc/PageTemplates.h"
#include "Common/SystemOption/SettingListPropProc/SettingPageItem.h"
#include "Common/SystemOption/SettingListPropProc/SettingPages.h"
#include "Common/SystemOption/SettingListPropProc/SettingWork.h"
#include "Common/Utilitys/GeneralUtility.h"
#include "Common/Utilitys/WinUtil.h"
#include "Lib/app/DataRoot.h"
#include "platform/base/Format.h"
#include "platform/ui/Host.h"
#include "platform/ui/MessageBox.h"

using namespace plat::ui;

namespace {
// Room for the whole text in char16_t units, with the title and all four folder paths included.
constexpr size_t kInfoTextChars = 2048;
constexpr int kInfoText = 1174, kOpenInstall = 1175, kOpenSave = 1173;

// A static inside a function is built on first use, so the setter works however early in start-up
// it is called.
std::u16string& InstallFolder() {
  static std::u16string folder;
  return folder;
}
}  // namespace

void SetInfoPageInstallFolder(const std::u16string& folder) { InstallFolder() = folder; }

InfoPageValues CurrentInfoPageValues() {
  InfoPageValues v;
  v.title = kMainWindowTitle;
  GetProgramVersion(&v.version[0], &v.version[1], &v.version[2], &v.version[3]);
  v.multiUser = IsMultiUser();
  v.installFolder = InstallFolder();
  // Either getter may return null, and assigning a null pointer to a std::u16string is undefined
  // behaviour; the test leaves the field empty instead.
  if (const char16_t* data = GetDataRoot()) v.cdDataFolder = data;
  if (const char16_t* voice = GetVoiceFolder()) v.hdDataFolder = voice;
  v.saveFolder = GetSaveFolder();
  return v;
}

std::u16string BuildInfoText(const InfoPageValues& v) {
  char16_t buf[kInfoTextChars] = {};
  if (v.multiUser) {
    plat::Format(buf, kInfoTextChars,
                 u"%s\r\nversion %u.%u.%u.%u\r\n\r\nマルチユーザー環境 : %s\r\n\r\nインストール先 : %s\r\nCD データフォルダ : "
                 u"%s\r\nHD データフォルダ: %s\r\nセーブデータフォルダ: %s\r\n",
                 v.title.c_str(), v.version[0], v.version[1], v.version[2], v.version[3], u"有効",
                 v.installFolder.c_str(), v.cdDataFolder.c_str(), v.hdDataFolder.c_str(), v.saveFolder.c_str());
  } else {
    plat::Format(buf, kInfoTextChars,
                 u"%s\r\nversion %u.%u.%u.%u\r\n\r\nインストール先 : %s\r\nCD データフォルダ : %s\r\nHD データフォルダ: "
                 u"%s\r\nセーブデータフォルダ: %s\r\n",
                 v.title.c_str(), v.version[0], v.version[1], v.version[2], v.version[3], v.installFolder.c_str(),
                 v.cdDataFolder.c_str(), v.hdDataFolder.c_str(), v.saveFolder.c_str());
  }
  return buf;
}

const DialogTemplate& InfoPageTemplate() {
  static const DialogTemplate t = MakePageTemplate(
      kInfoPageTemplateId, u"情報",
      {
          {1174, CtlKind::MultiEdit, u"", {4, 4, 283, 180}, ctl::ReadOnly | ctl::TabStop},
          {1175, CtlKind::Button, u"インストール先フォルダを開く(&I)", {4, 190, 140, 206}, ctl::TabStop},
          {1173, CtlKind::Button, u"セーブデータフォルダを開く(&S)", {147, 190, 283, 206}, ctl::TabStop},
      });
  return t;
}

struct SPage10Work : CSettingPageWork {};

namespace {

// Speaks up only when the shell could not open the folder. Without a host there is nowhere to show
// the box, and the failure passes silently.
void OpenFolder(Dialog& page, const std::u16string& folder, const char16_t* failure) {
  if (OpenFolderInShell(folder.c_str())) return;
  if (Host* host = page.GetHost()) host->ShowMessageBox(&page, failure, kMainWindowTitle, box::Ok | box::IconError);
}

}  // namespace

intptr_t InfoPageProc(Dialog& page, const Msg& m) {
  CSettingWork* work = SettingWorkOf(page);
  if (!work) return 0;
  switch (m.kind) {
    case MsgKind::Init: {
      auto* p = new SPage10Work;
      work->SetCurrentPage(p);
      p->HookItems(page, work, {kInfoText, kOpenInstall, kOpenSave});
      page.Item(kInfoText).SetText(BuildInfoText(CurrentInfoPageValues()));
      return 1;
    }
    case MsgKind::Command:
      // The values are gathered anew at each press, so the folder is the one in force now, not
      // when the page opened. The temporary lives until the call has returned, which keeps the
      // reference valid.
      if (m.id == kOpenInstall) OpenFolder(page, CurrentInfoPageValues().installFolder, u"インストール先フォルダを開けませんでした。");
      else if (m.id == kOpenSave) OpenFolder(page, CurrentInfoPageValues().saveFolder, u"セーブデータフォルダを開けませんでした。");
      else return 0;
      return 1;
    case MsgKind::Destroy:
      work->SetCurrentPage(nullptr);
      return 0;
    default:
      return 0;
  }
}
