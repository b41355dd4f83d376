#include "Common/SystemOption/SettingListPropProc/PageTemplates.h"

using namespace plat::ui;

const DialogTemplate& OthersPageTemplate() {
  static const DialogTemplate t = MakePageTemplate(
      kOthersPageTemplateId, u"その他",
      {
          {1117, CtlKind::Check, u"ゲーム起動時に起動設定ダイアログを表示する", {10, 10, 280, 20}, ctl::TabStop},
          {1123, CtlKind::Check, u"セーブファイルのコメントを入力する", {10, 26, 280, 36}, ctl::TabStop},
          {1122, CtlKind::Check, u"非アクティブ時は動作を停止する", {10, 42, 280, 52}, ctl::TabStop},
      });
  return t;
}
