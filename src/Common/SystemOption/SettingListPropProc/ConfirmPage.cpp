#include "Common/SystemOption/SettingListPropProc/ConfirmPage.h"

#include "Common/SystemOption/SettingListPropProc/PageTemplates.h"

using namespace plat::ui;

const ConfirmPageRow kConfirmPageRows[kConfirmPageRowCount] = {
    {1145, 0,
     u"未読状態のテキストをスキップしようとした際に警告を表示します。\n\n※未読テキストをスキップできる設定にしている場合は、この設定は無視されます。"},
    {1146, 1, u"ゲームデータを上書きする際に確認をとります。"},
    {1050, 2, u"ゲームデータをロードする際に確認をとります。"},
    {1051, 3, u"クイックセーブする際に確認をとります。"},
    {1052, 4, nullptr},
    {1054, 5, u"クイックロードする際に確認をとります。"},
    {1055, 6, nullptr},
    {1060, 7, u"ゲームデータを削除する際に確認をとります。"},
    {1062, 15, nullptr},
    {1056, 10, u"設定を確定する際に確認をとります。"},
    {1057, 11, u"設定を確定せずにダイアログを閉じる際に確認をとります。"},
    {1058, 8, u"タイトルに戻る際に確認をとります。"},
    {1059, 9, u"ゲームを終了させる際に確認をとります。"},
    {1061, 20, u"部隊が全て行動終了時しターン終了する際に確認をとります。"},
    {1064, 16, nullptr},
    {1147, 17, u"アイテムを捨てる際に確認をとります。"},
    {1150, 19, u"アイテムを移動しきれなかった際に通知を表示します。"},
    {1149, 18, u"メニュー画面内でチュートリアルを開始する際に確認をとります。"},
};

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
