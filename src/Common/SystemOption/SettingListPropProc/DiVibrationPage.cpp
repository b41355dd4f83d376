#include "Common/SystemOption/SettingListPropProc/PageTemplates.h"

using namespace plat::ui;

namespace {
constexpr u32 kTab = ctl::TabStop;
constexpr u32 kHidden = ctl::Hidden;
}  // namespace

const DialogTemplate& DiVibrationPageTemplate() {
  static const DialogTemplate t = MakePageTemplate(
      kDiVibrationPageTemplateId, u"DirectInput",
      {
          {1324, CtlKind::GroupBox, u"振動（フォースフィードバック）", {4, 4, 283, 96}, 0},
          {1342, CtlKind::Static, u"振動(A):", {10, 18, 64, 28}, 0},
          {1182, CtlKind::Combo, u"", {66, 16, 278, 28}, kTab},
          {1334, CtlKind::Static, u"フォースエフェクト", {66, 34, 142, 44}, 0},
          {1335, CtlKind::Static, u"強さ", {146, 34, 220, 44}, 0},
          {1332, CtlKind::Static, u"高周波振動(&H)", {10, 50, 64, 60}, 0},
          {1180, CtlKind::Combo, u"", {66, 48, 142, 60}, kTab},
          {1337, CtlKind::TrackBar, u"", {146, 46, 210, 62}, kTab},
          {1338, CtlKind::Edit, u"", {212, 48, 240, 60}, ctl::ReadOnly},
          {1341, CtlKind::Button, u"テスト", {244, 48, 278, 60}, kTab},
          {1333, CtlKind::Static, u"低周波振動(&L):", {10, 70, 64, 80}, 0},
          {1181, CtlKind::Combo, u"", {66, 68, 142, 80}, kTab},
          {1339, CtlKind::TrackBar, u"", {146, 66, 210, 82}, kTab},
          {1340, CtlKind::Edit, u"", {212, 68, 240, 80}, ctl::ReadOnly},
          {1298, CtlKind::Button, u"テスト", {244, 68, 278, 80}, kTab},
          {1323, CtlKind::Check, u"スライダーからの入力を受け付ける(&S)", {10, 102, 280, 112}, kTab},
          {-1, CtlKind::GroupBox, u"アナログ入力", {4, 118, 283, 160}, kHidden},
          {1336, CtlKind::Static, u"デジタル入力閾値(&D):", {10, 130, 90, 140}, kHidden},
          {1344, CtlKind::TrackBar, u"", {92, 128, 220, 142}, kHidden},
          {1345, CtlKind::Edit, u"", {224, 128, 278, 140}, kHidden | ctl::ReadOnly},
          {1343, CtlKind::Static, u"デッドゾーン(&Z):", {10, 146, 90, 156}, kHidden},
          {1346, CtlKind::TrackBar, u"", {92, 144, 220, 158}, kHidden},
          {1347, CtlKind::Edit, u"", {224, 144, 278, 156}, kHidden | ctl::ReadOnly},
          {1395, CtlKind::Icon, u"", {4, 196, 20, 212}, kHidden},
          {1394, CtlKind::Static, u"このゲームコントローラは無効になっています。", {22, 200, 280, 210}, kHidden},
      });
  return t;
}
