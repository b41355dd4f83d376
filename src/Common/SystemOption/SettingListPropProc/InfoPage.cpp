#include "Common/SystemOption/SettingListPropProc/InfoPage.h"

#include "Common/SystemOption/SettingListPropProc/PageTemplates.h"
#include "platform/base/Format.h"

using namespace plat::ui;

namespace {
constexpr size_t kInfoTextChars = 2048;
}  // namespace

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
