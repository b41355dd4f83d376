#include "Common/SystemOption/SettingListPropProc/PageTemplates.h"

using namespace plat::ui;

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
