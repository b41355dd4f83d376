#include "Common/SystemOption/SettingListPropProc/PageTemplates.h"

using namespace plat::ui;

const DialogTemplate& ScreenPageTemplate() {
  static const DialogTemplate t = MakePageTemplate(
      kScreenPageTemplateId, u"画面",
      {
          {1044, CtlKind::Check, u"トランジションエフェクトを使用する(&E)", {10, 8, 280, 18}, ctl::TabStop},
          {1304, CtlKind::GroupBox, u"フレームレート制限", {4, 24, 283, 84}, 0},
          {1117, CtlKind::Radio, u"15 fps", {14, 36, 120, 46}, ctl::TabStop | ctl::GroupStart},
          {1118, CtlKind::Radio, u"30 fps", {14, 48, 120, 58}, ctl::TabStop},
          {1119, CtlKind::Radio, u"60 fps", {14, 60, 120, 70}, ctl::TabStop},
          {1120, CtlKind::Radio, u"制限無し", {14, 72, 120, 82}, ctl::TabStop},
          {1188, CtlKind::Check, u"フルスクリーン時アスペクト比を保持しない", {10, 92, 280, 102},
           ctl::TabStop | ctl::GroupStart},
      });
  return t;
}
