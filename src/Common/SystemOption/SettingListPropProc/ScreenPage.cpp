/*
 * Builds the page for screen effects and the frame rate limit, and runs its messages. Init fills
 * the controls from the screen values in the shared CSettingWork, and a click writes the one field
 * it belongs to and marks the work changed. ScreenSwitch ties check box ids to fields for both
 * directions, while the radios go by their position in the list.
 */
#include "Common/SystemOption/SettingListPropProc/PageCommon.h"
#include "Common/SystemOption/SettingListPropProc/PageTemplates.h"
#include "Common/SystemOption/SettingListPropProc/SettingPageItem.h"
#include "Common/SystemOption/SettingListPropProc/SettingPages.h"
#include "Common/SystemOption/SettingListPropProc/SettingWork.h"

using namespace plat::ui;

const DialogTemplate& ScreenPageTemplate() {
  static const DialogTemplate t = MakePageTemplate(
      kScreenPageTemplateId, u"画面",
      {
          {1044, CtlKind::Check, u"トランジションエフェクトを使用する(&E)", {10, 8, 280, 18}, ctl::TabStop},
          {1304, CtlKind::GroupBox, u"フレームレート制限", {4, 24, 283, 84}, 0},
          {1117, CtlKind::Radio, u"15 fps", {14, 36, 120, 46}, ctl::TabStop | ctl::GroupStart},
          {1118, CtlKind::Radio, u"30 fps", {14, 48, 120, 58}, ctl::TabStop},
          {1119, CtlKind::Radio, u"60 fps", {14, 60, 120, 70}, ctl::TabStop},
          {1120, CtlKind::Radio, u"制限無し", {14, 72, 120, 82}, ctl::TabStop},
          {1188, CtlKind::Check, u"フルスクリーン時アスペクト比を保持しない", {10, 92, 280, 102},
           ctl::TabStop | ctl::GroupStart},
      });
  return t;
}

// Pairs control ids with the help text shown for them. The row without ids and with a null text
// closes the table, so new rows go above it.
const SettingDescriptionRow kScreenPageDescriptions[] = {
    {{1044}, u"トランジションやフラッシュ等の画面エフェクトを使用するかどうかを設定します。\n※一部対応していないものがあります。"},
    {{1045}, u"ボカシ等の処理の負荷が高い画像エフェクトを使用するかどうかを設定します。\n※一部対応していないものがあります。"},
    {{1094}, u"効果アニメーションを使用するかどうかを設定します。\n※一部対応していないものがあります。"},
    {{1053}, u"ゲームのインターフェースをアニメーションさせます。"},
    {{1304}, u"フレームレートを調整します。\n※垂直同期が有効になっている場合は無視されます。"},
    {{1117},
     u"フレームレートを 15 fps に制限します。\nCPU の負荷を軽減したい場合に有効です。\n※垂直同期が有効になっている場合は無視され"
     u"ます。"},
    {{1118}, u"フレームレートを 30 fps に制限します。\n※垂直同期が有効になっている場合は無視されます。"},
    {{1119}, u"フレームレートを 60 fps に制限します。（推奨）\n※垂直同期が有効になっている場合は無視されます。"},
    {{1120}, u"フレームレートを制限せず、フルパワーで動作します。\n※垂直同期が有効になっている場合は無視されます。"},
    {{}, nullptr},
};

struct SPage13Work : CSettingPageWork {};

namespace {

constexpr int kTransitions = 1044, kEffectOption = 1094;
constexpr int kFrameRates[] = {1117, 1118, 1119, 1120};

// Returns the address of the field inside the work's values, so a caller can read or write through
// it. Null means the id is no check box, and ScreenPageCommand then tries the radios. Init
// dereferences the result without a test, so each id in its loop needs a case here.
bool* ScreenSwitch(SettingScreenValues& v, int id) {
  switch (id) {
    case 1044: return &v.transitions;
    case 1045: return &v.screenEffects;
    case 1094: return &v.effectOption2;
    case 1053: return &v.windowMotion;
    case 1188: return &v.keepAspectOff;
    default: return nullptr;
  }
}

intptr_t ScreenPageInit(Dialog& page, CSettingWork* work) {
  auto* p = new SPage13Work;
  work->SetCurrentPage(p);
  p->HookItems(page, work, {1044, 1045, 1053, 1304, 1117, 1118, 1119, 1120, 1188});
  SettingScreenValues& v = work->values.screen;
  for (int id : {1044, 1045, 1094, 1053, 1188}) SetChecked(page, id, *ScreenSwitch(v, id));
  // Option 1094 can only be used while transitions are on; ScreenPageCommand repeats this on each
  // click of 1044.
  page.Item(kEffectOption).Enable(v.transitions);
  // An index above 3 (the record accepts 4) ticks no radio and stays until one is clicked.
  CheckRadio(page, {1117, 1118, 1119, 1120}, v.frameRateIndex);
  return 1;
}

intptr_t ScreenPageCommand(Dialog& page, CSettingWork* work, const Msg& m) {
  // Other notifications leave before SetChanged, so moving the focus alone does not count as a
  // change.
  if (m.code != cmd::Clicked) return 0;
  SettingScreenValues& v = work->values.screen;
  if (bool* field = ScreenSwitch(v, m.id)) {
    *field = IsChecked(page, m.id);
    if (m.id == kTransitions) page.Item(kEffectOption).Enable(*field);
  } else {
    // The position in kFrameRates is the stored index, so it must keep the order given to
    // CheckRadio: 1119 stores 2. An id found in neither place returns 0 and changes nothing.
    int index = -1;
    for (int i = 0; i < 4; ++i)
      if (kFrameRates[i] == m.id) index = i;
    if (index < 0) return 0;
    v.frameRateIndex = static_cast<u8>(index);
  }
  work->SetChanged();
  return 1;
}

}  // namespace

intptr_t ScreenPageProc(Dialog& page, const Msg& m) {
  CSettingWork* work = SettingWorkOf(page);
  if (!work) return 0;
  switch (m.kind) {
    case MsgKind::Init:
      return ScreenPageInit(page, work);
    case MsgKind::Command:
      return ScreenPageCommand(page, work, m);
    case MsgKind::Destroy:
      work->SetCurrentPage(nullptr);
      return 0;
    default:
      return 0;
  }
}
