#include "Common/SystemOption/SettingListPropProc/PageTemplates.h"

using namespace plat::ui;

const DialogTemplate& XiVibrationPageTemplate() {
  static const DialogTemplate t = MakePageTemplate(
      kXiVibrationPageTemplateId, u"XInput",
      {
          {1322, CtlKind::GroupBox, u"振動（バイブレーションフィードバック）", {4, 4, 283, 56}, 0},
          {1321, CtlKind::Check, u"振動(&V)", {10, 18, 200, 28}, ctl::TabStop},
          {1336, CtlKind::Static, u"強さ:", {20, 36, 50, 46}, 0},
          {1343, CtlKind::TrackBar, u"", {52, 32, 180, 48}, ctl::TabStop},
          {1344, CtlKind::Edit, u"", {184, 34, 220, 46}, ctl::ReadOnly},
          {1289, CtlKind::Button, u"テスト", {234, 34, 278, 46}, ctl::TabStop},
          {1395, CtlKind::Icon, u"", {4, 196, 20, 212}, ctl::Hidden},
          {1394, CtlKind::Static, u"このゲームコントローラは無効になっています。", {22, 200, 280, 210}, ctl::Hidden},
      });
  return t;
}
