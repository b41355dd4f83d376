/*
 * Lays out and runs a settings page on which each analogue axis has two sliders, one for the
 * threshold on its negative side and one for the positive side. The same sliders also carry a band
 * that follows the live input. One procedure serves two kinds of page, told apart by the parameter
 * of the page row that arrives with Init; the kind decides the slider range, the visible rows and
 * where input is read. Init must come first, because it creates the page work that the other
 * messages look up. Scroll and Command then edit the thresholds held in the shared setting work,
 * and a timer redraws the bands until Destroy.
 */
#include <memory>

#include "Common/SystemOption/SettingListPropProc/ControllerPages.h"
#include "Common/SystemOption/SettingListPropProc/PageCommon.h"
#include "Common/SystemOption/SettingListPropProc/PageConversions.h"
#include "Common/SystemOption/SettingListPropProc/PageTemplates.h"
#include "Common/SystemOption/SettingListPropProc/SettingListProp.h"
#include "Common/SystemOption/SettingListPropProc/SettingPageItem.h"
#include "Common/SystemOption/SettingListPropProc/SettingPageTable.h"
#include "Common/SystemOption/SettingListPropProc/SettingPages.h"
#include "Common/SystemOption/SettingListPropProc/SettingWork.h"
#include "Lib/dx/360Controller.h"

using namespace plat::ui;

namespace {

// One row: its label, the left (negative) slider and the right (positive) one.
void AddRow(std::vector<ControlRow>* rows, int label, const char16_t* text, int right, int left, i32 top) {
  // The caption is 10 units high and the sliders 16, so the offset of 3 centres it: with top 32
  // the text spans 35 to 45 and the sliders 32 to 48.
  rows->push_back({label, CtlKind::Static, text, {4, top + 3, 74, top + 13}, 0});
  rows->push_back({left, CtlKind::TrackBar, u"", {76, top, 178, top + 16}, ctl::TabStop});
  rows->push_back({right, CtlKind::TrackBar, u"", {180, top, 282, top + 16}, ctl::TabStop});
}

}  // namespace

// Built on the first call and kept; later calls return the same object.
const DialogTemplate& AnalogPageTemplate() {
  static const DialogTemplate t = [] {
    std::vector<ControlRow> rows = {
        {1180, CtlKind::Combo, u"", {4, 4, 200, 16}, ctl::TabStop},
        {-1, CtlKind::Static, u"最大", {76, 20, 100, 30}, 0},
        {-1, CtlKind::Static, u"中心", {166, 20, 192, 30}, ctl::Centre},
        {-1, CtlKind::Static, u"最大", {258, 20, 282, 30}, ctl::RightAlign},
    };
    // The right slider's id is passed before the left one's, the same order as in kRows; the two
    // lists must agree or a slider would edit the wrong side.
    AddRow(&rows, 1360, u"X軸(&X) :", 1344, 1345, 32);
    AddRow(&rows, 1361, u"Y軸(&Y) :", 1346, 1347, 50);
    AddRow(&rows, 1362, u"Z軸(&Z) :", 1348, 1349, 68);
    AddRow(&rows, 1363, u"X回転(&A) :", 1350, 1351, 86);
    AddRow(&rows, 1364, u"Y回転(&B) :", 1352, 1353, 104);
    AddRow(&rows, 1365, u"Z回転(&C) :", 1354, 1355, 122);
    rows.push_back({1368, CtlKind::Static, u"最大", {76, 142, 100, 152}, 0});
    rows.push_back({1369, CtlKind::Static, u"中心", {166, 142, 192, 152}, ctl::Centre});
    rows.push_back({-1, CtlKind::Static, u"最大", {258, 142, 282, 152}, ctl::RightAlign});
    AddRow(&rows, 1366, u"トリガー１(&1) :", 1356, 1357, 154);
    AddRow(&rows, 1367, u"トリガー２(&2) :", 1358, 1359, 172);
    rows.push_back({1370, CtlKind::Static, u"デバッグ用入力値", {4, 200, 150, 210}, 0});
    rows.push_back({1289, CtlKind::Button, u"現在のコントローラをリセット(&R)", {158, 198, 282, 212}, ctl::TabStop});
    // The icon and the notice start hidden and overlap control 1370, which Init hides.
    rows.push_back({1395, CtlKind::Icon, u"", {4, 190, 20, 206}, ctl::Hidden});
    // Two lines: the reset button takes the rest of the row.
    rows.push_back({1394, CtlKind::Static, u"このゲームコントローラは無効になっています。", {22, 186, 156, 206}, ctl::Hidden});
    return MakePageTemplate(kAnalogPageTemplateId, u"アナログ", std::move(rows));
  }();
  return t;
}

// The state of one open page. The pad and setting pointers refer into the setting work's own
// arrays and move when another device is selected.
struct CPage20Work : CSettingPageWork {
  u32 kind = 0;
  CJoyStick* pad = nullptr;
  // Both the slider range and the scale for converting positions and drawing bands, so it has to
  // be set before either is done.
  i32 maximum = kAnalogMaxXInput;
  C360Controller reader;
  CAnalogKeySetting* setting = nullptr;
};

namespace {

constexpr u32 kKindDirectInput = 1, kKindXInput = 2;
constexpr int kPadList = 1180, kReset = 1289, kValueText = 1370;
constexpr int kLiveTimer = 102;
constexpr u32 kLiveMs = 10;

// Ties a slider pair to its axis number, which indexes both the stored thresholds and the live
// values array.
struct AnalogRow {
  int right, left;
  u32 axis;
};
constexpr AnalogRow kRows[] = {{1344, 1345, 0}, {1346, 1347, 1}, {1348, 1349, 2}, {1350, 1351, 3},
                               {1352, 1353, 4}, {1354, 1355, 5}, {1356, 1357, 6}, {1358, 1359, 7}};

// Writes the side only when the slider is found; on null the caller's flag is unchanged.
const AnalogRow* FindRow(int slider, bool* right) {
  for (const AnalogRow& r : kRows) {
    if (r.right == slider || r.left == slider) {
      *right = r.right == slider;
      return &r;
    }
  }
  return nullptr;
}

// The left slider is mirrored: its centre end is at the maximum position, not at 0, so its
// conversion needs the maximum as well.
void ShowThresholds(Dialog& page, const CPage20Work* p) {
  if (!p->setting) return;
  for (const AnalogRow& r : kRows) {
    page.Item(r.right).Track().SetPos(AnalogRightSliderPos(p->setting->GetThreshold(r.axis, true)));
    page.Item(r.left).Track().SetPos(AnalogLeftSliderPos(p->setting->GetThreshold(r.axis, false), p->maximum));
  }
}

// The band is the track's selection range, so the live input moves without touching the thumb,
// which stays on the threshold.
void ShowBand(Dialog& page, const AnalogRow& r, i32 v, i32 maximum) {
  const AnalogBand right = AnalogRightBand(v, maximum), left = AnalogLeftBand(v, maximum);
  page.Item(r.right).Track().SetSelection(right.start, right.end);
  page.Item(r.left).Track().SetSelection(left.start, left.end);
}

// Gathers the input into eight values in axis order, whichever reader supplies them, so that one
// loop can draw every row.
void ShowLiveInput(Dialog& page, CSettingWork* work, CPage20Work* p) {
  // Only while the player looks at the dialog: the bands stay as last drawn otherwise.
  if (!work->dialog || !work->dialog->IsActive()) return;
  i32 values[8] = {};
  if (p->kind == kKindDirectInput) {
    if (!p->pad || !p->pad->IsOpen()) return;
    plat::pads::JoyState s;
    p->pad->ReadState(&s);
    const i32 read[8] = {s.x, s.y, s.z, s.rx, s.ry, s.rz, s.slider[0], s.slider[1]};
    std::copy(read, read + 8, values);
  } else if (p->kind == kKindXInput) {
    p->reader.Update(0, false);
    const C360Controller::Analog a = p->reader.GetAnalog();
    // The six values are spread over eight axes: the right stick goes to axes 3 and 4 and the
    // triggers to 6 and 7. Axes 2 and 5 stay 0, and Init hides their rows.
    values[0] = a.v[0];
    values[1] = a.v[1];
    values[3] = a.v[2];
    values[4] = a.v[3];
    values[6] = a.v[4];
    values[7] = a.v[5];
  } else {
    return;
  }
  for (const AnalogRow& r : kRows) ShowBand(page, r, values[r.axis], p->maximum);
}

// Prepares the page for its kind. A null page row gives kind 0, which takes the XInput layout
// below but gets no live input.
intptr_t AnalogPageInit(Dialog& page, CSettingWork* work, const Msg& m) {
  auto* p = new CPage20Work;
  work->SetCurrentPage(p);
  p->HookItems(page, work, {1360, 1344, 1345, 1361, 1346, 1347, 1362, 1348, 1349, 1363, 1350, 1351, 1364, 1352,
                            1353, 1365, 1354, 1355, 1366, 1356, 1357, 1367, 1358, 1359, 1180, 1289});
  const auto* row = reinterpret_cast<const SettingPageRow*>(m.param);
  p->kind = row ? static_cast<u32>(row->parameter) : 0;
  const u32 type = work->values.pad.padType;
  // Disables the controls when no pad type is chosen or the other kind is: type 2 disables the
  // DirectInput page, type 1 the XInput page.
  if (type == 0 || (p->kind == kKindDirectInput && type == 2) || (p->kind == kKindXInput && type == 1))
    EnableItems(page, {1360, 1344, 1345, 1361, 1346, 1347, 1362, 1348, 1349, 1363, 1350, 1351, 1364, 1352, 1353, 1365,
                       1354, 1355, 1366, 1356, 1357, 1367, 1358, 1359, 1180, 1289},
                false);
  if (p->kind == kKindDirectInput) {
    FillPadDeviceList(page.Item(kPadList).Combo(), work, false);
    page.Item(kPadList).Combo().Select(0);
    p->pad = &work->pads[0];
    p->setting = &work->analog.At(0);
    p->maximum = kAnalogMaxDirectInput;
  } else {
    page.Item(kPadList).Show(false);
    p->maximum = kAnalogMaxXInput;
    // This kind has a single set of thresholds, stored after those of the DirectInput pads, so the
    // device list is not needed.
    p->setting = &work->analog.At(kAnalogDirectInputPads);
    page.Item(1360).SetText(u"左スティックＸ軸(&X) :");
    page.Item(1361).SetText(u"左スティックＹ軸(&Y) :");
    page.Item(1363).SetText(u"右スティックＸ軸(&A) :");
    page.Item(1364).SetText(u"右スティックＹ軸(&B) :");
    page.Item(1366).SetText(u"LT(&1) :");
    page.Item(1367).SetText(u"RT(&2) :");
    // Besides the two unused axes this hides the triggers' left sliders and their headings, as a
    // trigger moves only one way from rest.
    ShowItems(page, {1362, 1348, 1349, 1365, 1354, 1355, 1357, 1359, 1369, 1368}, false);
  }
  if (type != (p->kind == kKindDirectInput ? 1u : 2u)) ShowItems(page, {kNoticeIcon, kNoticeText}, true);
  // Ranges come before ShowThresholds, which sets positions only. Until then both thumbs of a pair
  // rest at the centre: 0 on the right, the maximum on the left.
  for (const AnalogRow& r : kRows) {
    SetTrack(page, r.right, 0, p->maximum, 0);
    SetTrack(page, r.left, 0, p->maximum, p->maximum);
  }
  ShowThresholds(page, p);
  page.Item(kValueText).Show(false);
  page.SetTimer(kLiveTimer, kLiveMs);
  return 1;
}

// Stores the moved slider's threshold at once in the selected set and marks the settings as
// changed.
intptr_t AnalogPageScroll(Dialog& page, CSettingWork* work, CPage20Work* p, const Msg& m) {
  bool right = false;
  const AnalogRow* r = FindRow(m.id, &right);
  if (!r || !p->setting) return 0;
  const int pos = page.Item(m.id).Track().Pos();
  const i32 value = right ? AnalogThresholdFromRightPos(pos) : AnalogThresholdFromLeftPos(pos, p->maximum);
  p->setting->SetThreshold(r->axis, right, value);
  page.Item(kValueText).SetText(AnalogValueText(value, p->maximum));
  work->SetChanged();
  return 1;
}

intptr_t AnalogPageCommand(Dialog& page, CSettingWork* work, CPage20Work* p, const Msg& m) {
  if (m.id == kPadList) {
    const int sel = page.Item(kPadList).Combo().Selection();
    // The selection indexes the pad and threshold arrays, so an empty selection (-1) or one past
    // the last slot is refused.
    if (m.code != cmd::SelChange || p->kind != kKindDirectInput || sel < 0 || sel >= static_cast<int>(kSettingPadSlots))
      return 0;
    // Switching devices changes only what is shown, so the settings are not marked as changed.
    p->pad = &work->pads[sel];
    p->setting = &work->analog.At(static_cast<u32>(sel));
    ShowThresholds(page, p);
    return 1;
  }
  // Resets only the set now shown, then moves the thumbs to the restored values.
  if (m.id == kReset && m.code == cmd::Clicked && p->setting) {
    p->setting->Reset();
    ShowThresholds(page, p);
    work->SetChanged();
    return 1;
  }
  return 0;
}

}  // namespace

// Init is handled before the lookup because the page work does not exist yet. Afterwards the cast
// yields null if the current work belongs to another page, and the message is ignored.
intptr_t AnalogPageProc(Dialog& page, const Msg& m) {
  CSettingWork* work = SettingWorkOf(page);
  if (!work) return 0;
  if (m.kind == MsgKind::Init) return AnalogPageInit(page, work, m);
  auto* p = dynamic_cast<CPage20Work*>(work->CurrentPage());
  if (!p) return 0;
  switch (m.kind) {
    case MsgKind::Scroll:
      return AnalogPageScroll(page, work, p, m);
    case MsgKind::Command:
      return AnalogPageCommand(page, work, p, m);
    case MsgKind::Timer:
      if (m.id != kLiveTimer) return 0;
      ShowLiveInput(page, work, p);
      return 1;
    case MsgKind::Destroy:
      // The timer is stopped before the page work is detached; p must not be used after that.
      page.KillTimer(kLiveTimer);
      work->SetCurrentPage(nullptr);
      return 0;
    default:
      return 0;
  }
}
