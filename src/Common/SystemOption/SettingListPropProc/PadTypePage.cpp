#include "Common/SystemOption/SettingListPropProc/PageTemplates.h"

using namespace plat::ui;

const DialogTemplate& PadTypePageTemplate() {
  static const DialogTemplate t = MakePageTemplate(
      kPadTypePageTemplateId, u"ゲームコントローラ",
      {
          {-1, CtlKind::GroupBox, u"使用するゲームコントローラの種類", {4, 4, 283, 58}, 0},
          {1318, CtlKind::Radio, u"使用しない(&N)", {14, 16, 200, 26}, ctl::TabStop | ctl::GroupStart},
          {1319, CtlKind::Radio, u"DirectInput(&T)", {14, 29, 200, 39}, ctl::TabStop},
          {1320, CtlKind::Radio, u"XInput(&X)", {14, 42, 200, 52}, ctl::TabStop},
          {1188, CtlKind::Check, u"選択肢・ボタンにフォーカスした時に振動する(&F)", {10, 64, 280, 74},
           ctl::TabStop | ctl::GroupStart | ctl::Hidden | ctl::Disabled},
      });
  return t;
}
