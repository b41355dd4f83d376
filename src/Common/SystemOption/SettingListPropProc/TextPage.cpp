#include "Common/SystemOption/SettingListPropProc/PageTemplates.h"

using namespace plat::ui;

namespace {
constexpr u32 kTab = ctl::TabStop;
}  // namespace

const DialogTemplate& TextPageTemplate() {
  // 1121 is ours: the preview of the text speed, which the page runs anyway.
  static const DialogTemplate t = MakePageTemplate(
      kTextPageTemplateId, u"テキスト",
      {
          {-1, CtlKind::GroupBox, u"メッセージウィンドウ", {4, 4, 283, 36}, 0},
          {1149, CtlKind::Static, u"ウインドウの不透明度", {10, 18, 92, 28}, 0},
          {1310, CtlKind::Static, u"透明", {94, 18, 114, 28}, ctl::RightAlign},
          {1032, CtlKind::TrackBar, u"", {116, 14, 248, 30}, kTab | ctl::GroupStart},
          {1311, CtlKind::Static, u"不透明", {250, 18, 280, 28}, 0},
          {-1, CtlKind::GroupBox, u"文字", {4, 40, 283, 216}, 0},
          {1150, CtlKind::Static, u"速度", {10, 54, 92, 64}, 0},
          {1312, CtlKind::Static, u"速い", {94, 54, 114, 64}, ctl::RightAlign},
          {1034, CtlKind::TrackBar, u"", {116, 50, 248, 66}, kTab},
          {1313, CtlKind::Static, u"遅い", {250, 54, 280, 64}, 0},
          {1152, CtlKind::Static, u"オート待ち", {10, 72, 92, 82}, 0},
          {1314, CtlKind::Static, u"短い", {94, 72, 114, 82}, ctl::RightAlign},
          {1061, CtlKind::TrackBar, u"", {116, 68, 248, 84}, kTab},
          {1315, CtlKind::Static, u"長い", {250, 72, 280, 82}, 0},
          {1151, CtlKind::Static, u"文字数単位", {10, 90, 92, 100}, 0},
          {1316, CtlKind::Static, u"短い", {94, 90, 114, 100}, ctl::RightAlign},
          {1060, CtlKind::TrackBar, u"", {116, 86, 248, 102}, kTab},
          {1317, CtlKind::Static, u"長い", {250, 90, 280, 100}, 0},
          {1121, CtlKind::Static, u"", {10, 106, 280, 116}, 0},
          {1045, CtlKind::Check, u"文字に装飾をつける", {10, 120, 280, 130}, kTab},
          {1050, CtlKind::Check, u"キャラクター毎に文字の色を変える", {10, 131, 280, 141}, kTab},
          {1046, CtlKind::Check, u"選択肢でスキップモードを自動で解除する", {10, 142, 280, 152}, kTab},
          {1048, CtlKind::Check, u"クリックでスキップモードを解除する", {10, 153, 280, 163}, kTab},
          {1047, CtlKind::Check, u"選択肢でオートモードを自動で解除する", {10, 164, 280, 174}, kTab},
          {1049, CtlKind::Check, u"クリックでオートモードを解除する", {10, 175, 280, 185}, kTab},
          {1095, CtlKind::Check, u"未読テキストもスキップ", {10, 186, 280, 196}, kTab},
          {1051, CtlKind::Check, u"スキップ時は文字を簡略表示にする", {10, 197, 280, 207}, kTab},
          {1043, CtlKind::Check, u"アンチエイリアス(&A)", {150, 197, 280, 207}, ctl::Hidden | ctl::Disabled},
      });
  return t;
}
