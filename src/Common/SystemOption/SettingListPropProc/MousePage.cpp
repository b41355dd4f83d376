#include "Common/SystemOption/SettingListPropProc/PageTemplates.h"

using namespace plat::ui;

namespace {
constexpr u32 kTab = ctl::TabStop;
}  // namespace

const DialogTemplate& MousePageTemplate() {
  static const DialogTemplate t = MakePageTemplate(
      kMousePageTemplateId, u"マウス",
      {
          {1099, CtlKind::Check, u"マウスホイールによりテキストを進める", {10, 8, 280, 18}, kTab},
          {1056, CtlKind::Check, u"履歴をマウスホイールで開く", {10, 22, 280, 32}, kTab},
          {1053, CtlKind::Check, u"履歴をマウスホイールで閉じる", {10, 36, 280, 46}, kTab},
          {-1, CtlKind::GroupBox, u"マウスカーソル形状", {4, 52, 283, 86}, 0},
          {1279, CtlKind::OwnerDraw, u"", {14, 60, 38, 83}, 0},
          {1276, CtlKind::Radio, u"(&1)", {40, 66, 70, 76}, kTab | ctl::GroupStart},
          {1280, CtlKind::OwnerDraw, u"", {84, 60, 108, 83}, 0},
          {1277, CtlKind::Radio, u"(&2)", {110, 66, 140, 76}, kTab},
          {1059, CtlKind::Check, u"選択肢が表示されたときマウスカーソルを選択肢の上に移動する", {10, 92, 283, 102},
           kTab | ctl::GroupStart},
          {1326, CtlKind::Static, u"移動時間 :", {20, 110, 64, 120}, ctl::RightAlign},
          {1327, CtlKind::TrackBar, u"", {66, 106, 206, 122}, kTab},
          {1328, CtlKind::Static, u"5.0 秒", {208, 110, 248, 120}, ctl::RightAlign},
          {1060, CtlKind::Check, u"マウスを動かすと自動移動を中止する", {20, 126, 280, 136}, kTab},
          {1058, CtlKind::Check, u"マウスを操作していないとき、マウスカーソルを自動的に隠す", {10, 144, 283, 154}, kTab},
          {1092, CtlKind::Static, u"隠すまでの待ち時間(&T)", {20, 160, 110, 170}, 0},
          {1093, CtlKind::TrackBar, u"", {112, 156, 232, 172}, kTab},
          {1159, CtlKind::Static, u"5.0 秒", {234, 160, 274, 170}, ctl::RightAlign},
      });
  return t;
}
