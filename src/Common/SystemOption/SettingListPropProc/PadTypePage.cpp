/*
 * Builds the settings page that chooses between no controller, DirectInput and XInput, and runs
 * its messages. Init copies the pad values of the shared CSettingWork into the controls, clicks
 * write straight back into those values, and Destroy detaches the page's work object. Nothing here
 * touches the stored settings record; the page only edits the work and marks it changed.
 */
#include "Common/SystemOption/SettingListPropProc/PageCommon.h"
#include "Common/SystemOption/SettingListPropProc/PageTemplates.h"
#include "Common/SystemOption/SettingListPropProc/SettingPageItem.h"
#include "Common/SystemOption/SettingListPropProc/SettingPages.h"
#include "Common/SystemOption/SettingListPropProc/SettingWork.h"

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

struct SPage16Work : CSettingPageWork {};

intptr_t PadTypePageProc(Dialog& page, const Msg& m) {
  CSettingWork* work = SettingWorkOf(page);
  if (!work) return 0;
  SettingPadValues& v = work->values.pad;
  switch (m.kind) {
    case MsgKind::Init: {
      auto* p = new SPage16Work;
      work->SetCurrentPage(p);
      p->HookItems(page, work, {1318, 1319, 1320, 1188});
      CheckRadio(page, {1318, 1319, 1320}, v.padType);
      SetChecked(page, 1188, v.vibrateOnFocus);
      return 1;
    }
    case MsgKind::Command:
      // The three radio ids are consecutive, so one range test separates them from the check box
      // 1188. Other ids return 0 before the work is marked changed.
      if (m.id < 1318 || m.id > 1320) {
        if (m.id != 1188) return 0;
        if (m.code == cmd::Clicked) v.vibrateOnFocus = IsChecked(page, 1188);
      } else if (m.code == cmd::Clicked) {
        // The offset from 1318 is the stored type and must match the order CheckRadio gets at
        // Init: 1320 stores 2.
        v.padType = static_cast<u32>(m.id - 1318);
      }
      work->SetChanged();
      return 1;
    case MsgKind::Destroy:
      work->SetCurrentPage(nullptr);
      return 0;
    default:
      return 0;
  }
}
