/*
 * Shows and edits the miscellaneous settings in the others group of the shared CSettingWork.
 * OthersPageProc looks up the work for each message: Init loads the check boxes and two radio
 * groups from it, and commands write a clicked control's state back. Changes go straight into the
 * work, so no separate step collects them when the page closes.
 */
#include "Common/SystemOption/SettingListPropProc/PageCommon.h"
#include "Common/SystemOption/SettingListPropProc/PageTemplates.h"
#include "Common/SystemOption/SettingListPropProc/SettingPageItem.h"
#include "Common/SystemOption/SettingListPropProc/SettingPages.h"
#include "Common/SystemOption/SettingListPropProc/SettingWork.h"

using namespace plat::ui;

// The row with a null text ends the table; new rows go before it.
const SettingDescriptionRow kOthersPageDescriptions[] = {
    {{1123}, u"セーブ時にコメントを入力できるようにします。"},
    {{1052},
     u"選択肢が表示されたり、別の画面に切り替わった際に自動的にデフォルトの選択肢やボタンを選択します。\nただし、直前の操作が"
     u"マウスによるものだった場合は、この機能はキャンセルされます。"},
    {{1122}, u"ゲームのウインドウが非アクティブになったら動作を停止させます。\n※ＢＧＭ等のサウンドは停止しません。"},
    {{1124}, u"戦闘に突入した際リアクションスキルを自動でセットしないようにします。"},
    {{1117},
     u"ゲーム起動時に起動設定ダイアログを表示するようにします。\n起動設定ダイアログではゲームの Direct3D "
     u"に関係する詳細な設定を行えます。"},
    {{}, nullptr},
};

struct SPage03Work : CSettingPageWork {};

namespace {

// Gives the field behind a check box, or null for other ids, which lets OthersPageCommand go on to
// the radio ranges.
bool* OthersSwitch(SettingOthersValues& v, int id) {
  switch (id) {
    case 1117: return &v.showBootDialog;
    case 1051: return &v.optionDC;
    case 1116: return &v.optionDF;
    case 1123: return &v.saveComment;
    case 1121: return &v.optionE0;
    case 1122: return &v.pauseWhenInactive;
    case 1124: return &v.optionF0;
    case 1052: return &v.defaultSelection;
    case 1054: return &v.optionCF;
    default: return nullptr;
  }
}
// OthersPageInit dereferences the mapping for each of these ids, so an id added here needs a case
// in OthersSwitch as well.
constexpr int kOthersSwitchIds[] = {1117, 1051, 1116, 1123, 1121, 1122, 1124, 1052, 1054};

intptr_t OthersPageInit(Dialog& page, CSettingWork* work) {
  auto* p = new SPage03Work;
  work->SetCurrentPage(p);
  p->HookItems(page, work, {1117, 1123, 1122, 1124});
  SettingOthersValues& v = work->values.others;
  CheckRadio(page, {1029, 1030, 1031}, v.popupOriginMode);
  for (int id : kOthersSwitchIds) SetChecked(page, id, *OthersSwitch(v, id));
  // The group has four radios, for 0 to 3. A larger value marks none of them and stays stored
  // until one is clicked.
  if (v.optionDE <= 3) CheckRadio(page, {1112, 1113, 1114, 1115}, v.optionDE);
  return 1;
}

intptr_t OthersPageCommand(Dialog& page, CSettingWork* work, const Msg& m) {
  SettingOthersValues& v = work->values.others;
  const bool click = m.code == cmd::Clicked;
  if (bool* field = OthersSwitch(v, m.id)) {
    if (click) *field = IsChecked(page, m.id);
  } else if (m.id >= 1029 && m.id <= 1031) {
    if (!click) return 0;
    // The radio ids run without a gap, so the distance from the first is the mode: 1031 stores 2.
    // The same order is used by CheckRadio in OthersPageInit.
    v.popupOriginMode = static_cast<u32>(m.id - 1029);
  } else if (m.id >= 1112 && m.id <= 1115) {
    if (click) v.optionDE = static_cast<u8>(m.id - 1112);
  } else {
    return 0;
  }
  work->SetChanged();
  return 1;
}

}  // namespace

intptr_t OthersPageProc(Dialog& page, const Msg& m) {
  CSettingWork* work = SettingWorkOf(page);
  if (!work) return 0;
  switch (m.kind) {
    case MsgKind::Init:
      return OthersPageInit(page, work);
    case MsgKind::Command:
      return OthersPageCommand(page, work, m);
    case MsgKind::Destroy:
      // Drops the page object that Init made current, since its dialog is ending.
      work->SetCurrentPage(nullptr);
      return 0;
    default:
      return 0;
  }
}

const DialogTemplate& OthersPageTemplate() {
  // Made on the first call and shared by later ones.
  static const DialogTemplate t = MakePageTemplate(
      kOthersPageTemplateId, kOthersPageLabel,
      {
          {1117, CtlKind::Check, kShowBootDialogLabel, {10, 10, 280, 20}, ctl::TabStop},
          {1123, CtlKind::Check, u"セーブファイルのコメントを入力する", {10, 26, 280, 36}, ctl::TabStop},
          {1122, CtlKind::Check, u"非アクティブ時は動作を停止する", {10, 42, 280, 52}, ctl::TabStop},
      });
  return t;
}
