/*
 * Runs the dialog page on which the player picks the actions that ask for confirmation first. One
 * table, kConfirmPageRows, ties a check box to a bit of the settings record and, where there is
 * one, to its help text; Init, the command handler and the description list all work from it.
 * ConfirmPageProc fetches the shared CSettingWork, Init shows its values.confirm in the controls,
 * and an accepted click writes straight back to that working copy and marks it changed. The radio
 * pair for optionE2 is handled beside the table.
 */
#include "Common/SystemOption/SettingListPropProc/ConfirmPage.h"

#include <vector>

#include "Common/SystemOption/SettingListPropProc/PageCommon.h"
#include "Common/SystemOption/SettingListPropProc/PageTemplates.h"
#include "Common/SystemOption/SettingListPropProc/SettingPageItem.h"
#include "Common/SystemOption/SettingListPropProc/SettingPages.h"
#include "Common/SystemOption/SettingListPropProc/SettingWork.h"

using namespace plat::ui;

namespace {
constexpr int kE2On = 1152, kE2Off = 1153, kGated = 1062;
}  // namespace

// The second number is the bit, and it does not follow the row order: 1062 holds bit 15 while the
// next row, 1056, holds bit 10. Find a bit through its row, not by position.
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

// The page's description table: the rows that have a text.
const SettingDescriptionRow* ConfirmPageDescriptions() {
  // Built on the first call and not altered afterwards, so the pointer handed out stays valid for
  // later callers.
  static const std::vector<SettingDescriptionRow> table = [] {
    std::vector<SettingDescriptionRow> t;
    for (const ConfirmPageRow& r : kConfirmPageRows)
      if (r.description) t.push_back({{r.control}, r.description});
    // The caller gets a bare pointer without a length, so a row with a null text marks the end.
    // The 18 rows yield 14 descriptions, as 1052, 1055, 1062 and 1064 have none.
    t.push_back({{}, nullptr});
    return t;
  }();
  return table.data();
}

struct SPage06Work : CSettingPageWork {};

namespace {

const ConfirmPageRow* FindConfirmRow(int control) {
  for (const ConfirmPageRow& r : kConfirmPageRows)
    if (r.control == control) return &r;
  return nullptr;
}

intptr_t ConfirmPageInit(Dialog& page, CSettingWork* work) {
  auto* p = new SPage06Work;
  work->SetCurrentPage(p);
  // 1052 has no description.
  p->HookItems(page, work, {1146, 1050, 1060, 1056, 1057, 1145, 1058, 1059, 1061, 1051, 1054, 1147, 1150, 1149});
  const SettingConfirmValues& v = work->values.confirm;
  for (const ConfirmPageRow& r : kConfirmPageRows) SetChecked(page, r.control, v.Is(r.confirmation));
  // No row of the table carries the gate bit, so a click on this page cannot flip it and applying
  // it once here is enough.
  EnableItems(page, {kE2On, kE2Off, kGated}, !v.Is(kConfirmGateBit));
  SetChecked(page, kE2On, v.optionE2);
  SetChecked(page, kE2Off, !v.optionE2);
  return 1;
}

intptr_t ConfirmPageCommand(Dialog& page, CSettingWork* work, const Msg& m) {
  SettingConfirmValues& v = work->values.confirm;
  if (const ConfirmPageRow* r = FindConfirmRow(m.id)) {
    if (m.code != cmd::Clicked) return 0;
    // The new state is read back from the control: ticking 1056 sets bit 10, clearing it resets
    // bit 10.
    v.Set(r->confirmation, IsChecked(page, m.id));
  } else if (m.id == kE2On || m.id == kE2Off) {
    v.optionE2 = m.id == kE2On;
  } else {
    return 0;
  }
  // Reached only after a value was written; the paths that ignore a message return 0 before it.
  work->SetChanged();
  return 1;
}

}  // namespace

intptr_t ConfirmPageProc(Dialog& page, const Msg& m) {
  CSettingWork* work = SettingWorkOf(page);
  if (!work) return 0;
  switch (m.kind) {
    case MsgKind::Init:
      return ConfirmPageInit(page, work);
    case MsgKind::Command:
      return ConfirmPageCommand(page, work, m);
    case MsgKind::Destroy:
      work->SetCurrentPage(nullptr);
      return 0;
    default:
      return 0;
  }
}
