#include "Common/SystemOption/SettingListPropProc/PageTemplates.h"

using namespace plat::ui;

const DialogTemplate& ConfirmPageTemplate() {
  static const DialogTemplate t = MakePageTemplate(
      kConfirmPageTemplateId, u"警告・確認表示",
      {
          {1145, CtlKind::Check, u"未読テキストのスキップ警告", {10, 8, 280, 18}, ctl::TabStop},
          {1146, CtlKind::Check, u"セーブ確認", {10, 22, 280, 32}, ctl::TabStop},
          {1050, CtlKind::Check, u"ロード確認", {10, 36, 280, 46}, ctl::TabStop},
          {1051, CtlKind::Check, u"クイックセーブ確認", {10, 50, 280, 60}, ctl::TabStop},
          {1052, CtlKind::Check, u"クイックセーブ完了確認", {10, 64, 280, 74}, ctl::TabStop},
          {1054, CtlKind::Check, u"クイックロード確認", {10, 78, 280, 88}, ctl::TabStop},
          {1056, CtlKind::Check, u"環境設定の変更確認", {10, 92, 280, 102}, ctl::TabStop},
          {1057, CtlKind::Check, u"環境設定の変更キャンセル確認", {10, 106, 280, 116}, ctl::TabStop},
          {1058, CtlKind::Check, u"タイトルに戻る確認", {10, 120, 280, 130}, ctl::TabStop},
          {1059, CtlKind::Check, u"ゲーム終了確認", {10, 134, 280, 144}, ctl::TabStop},
      });
  return t;
}
