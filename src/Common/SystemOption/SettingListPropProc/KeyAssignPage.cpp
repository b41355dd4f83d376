#include "Common/SystemOption/SettingListPropProc/PageTemplates.h"

using namespace plat::ui;

const DialogTemplate& KeyAssignPageTemplate() {
  static const DialogTemplate t = MakePageTemplate(
      kKeyAssignPageTemplateId, u"キーボード",
      {
          {1180, CtlKind::Combo, u"", {4, 4, 200, 16}, ctl::TabStop},
          {1117, CtlKind::ListView, u"", {4, 20, 283, 128}, ctl::TabStop},
          {-1, CtlKind::GroupBox, u"操作/機能の説明", {4, 130, 283, 166}, 0},
          {1119, CtlKind::Static, u"説明", {10, 140, 280, 164}, 0},
          {1395, CtlKind::Icon, u"", {4, 170, 20, 184}, ctl::Hidden},
          {1394, CtlKind::Static, u"このゲームコントローラは無効になっています。", {22, 172, 224, 182}, ctl::Hidden},
          {1154, CtlKind::Button, u"削除(&D)", {228, 170, 283, 184}, ctl::TabStop},
          {1158, CtlKind::Static, u"キー(&K) :", {4, 190, 60, 200}, 0},
          // The key box keeps Tab, Enter and Esc: they are keys to capture too.
          {1153, CtlKind::Edit, u"", {62, 188, 224, 202}, ctl::TabStop | ctl::WantAllKeys},
          {1120, CtlKind::Button, u"割り当て(&A)", {228, 188, 283, 202}, ctl::TabStop},
          {1325, CtlKind::Static, u"割り当て済み操作/機能 :", {4, 206, 110, 216}, 0},
          {1157, CtlKind::Static, u"xxx", {112, 206, 283, 216}, 0},
      });
  return t;
}
