/*
 * Runs the settings page for DirectInput vibration: which pad vibrates, a mode and a strength for
 * each of two motors, and buttons that try them out. It also holds two helpers shared with the
 * other controller pages, one listing the pads and one acquiring a pad. Combos and sliders write
 * to work->values.pad and mark the settings changed, while a test button drives the real pad and
 * starts a page timer. When that timer fires, or the page is destroyed during a test, the pads are
 * silenced.
 */
#include "Common/SystemOption/SettingListPropProc/ControllerPages.h"
#include "Common/SystemOption/SettingListPropProc/PageCommon.h"
#include "Common/SystemOption/SettingListPropProc/PageConversions.h"
#include "Common/SystemOption/SettingListPropProc/PageTemplates.h"
#include "Common/SystemOption/SettingListPropProc/SettingPageItem.h"
#include "Common/SystemOption/SettingListPropProc/SettingPages.h"
#include "Common/SystemOption/SettingListPropProc/SettingWork.h"
#include "Lib/app/Trace.h"
#include "platform/base/Format.h"

using namespace plat::ui;

namespace {
constexpr u32 kTab = ctl::TabStop;
constexpr u32 kHidden = ctl::Hidden;
}  // namespace

// The notice, 1395 and 1394, starts hidden; Init shows it when another controller type is chosen.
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

// Item data is the pad's number from 1, but the item's index depends on withNone. With the "なし"
// entry pad 3 sits at index 3, so index and pad number agree; without it pad 3 sits at index 2,
// which is the offset into work->pads. Callers that work with the index must know which form they
// asked for.
void FillPadDeviceList(ComboPart& combo, CSettingWork* work, bool withNone) {
  combo.Clear();
  if (withNone) combo.Add(u"なし", 0);
  for (u32 n = 1; n <= kSettingPadSlots; ++n) {
    const JoyDevicePtr& device = work->pads[n - 1].Device();
    if (!device) {
      combo.Add(plat::FormatString(u"ゲームコントローラ %u", n), n);
      continue;
    }
    const std::u16string name = device->InstanceName();
    combo.Add(plat::FormatString(u"ゲームコントローラ %u - %s", n, name.c_str()), n);
    // The dialog drives the pad itself while it is open.
    device->Unacquire();
  }
}

// No pad counts as success. Only "input lost" is tried again; another error ends the loop at once,
// and the last result is logged if it failed and then returned.
HRESULT AcquirePad(const JoyDevicePtr& device) {
  if (!device) return hr::Ok;
  HRESULT h = device->Acquire();
  // An unplugged pad keeps answering "input lost": give up after a few tries.
  for (u32 tries = 0; h == plat::pads::joyhr::InputLost && tries < kMaxReacquires; ++tries) h = device->Acquire();
  if (Failed(h)) TraceLog(LW_HERE, kTraceError, u"error : hr=0x%08x", static_cast<u32>(h));
  return h;
}

// testRunning is set by StartTest and stays true until neither test timer is left, so that Destroy
// knows whether a pad may still be vibrating.
struct SPage18Work : CSettingPageWork {
  bool testRunning = false;
};

namespace {

// Control numbers hold only within their page: 1180 is the mode of the high motor here but the pad
// list on the key page.
constexpr int kDiVibrationPagePadList = 1182, kHighMode = 1180, kLowMode = 1181;
constexpr int kHighStrength = 1337, kHighText = 1338, kHighTest = 1341;
constexpr int kLowStrength = 1339, kLowText = 1340, kLowTest = 1298;
constexpr int kSliderInput = 1323, kGroup = 1324;
// Each motor's test has its own timer, so the two can be pending at the same time and be told
// apart when they fire.
constexpr int kHighTimer = 100, kLowTimer = 101;

// A strength row needs both a pad and a mode other than 0. With pad 2, optionD4 = 1 and optionD6 =
// 0, both mode combos are live, the high row can be set and tested, and the low row stays grey.
// The pad list is left alone so that a pad can still be picked.
void ApplyEnableRules(Dialog& page, const SettingPadValues& v) {
  const bool pad = v.diVibrationEffect != 0;
  EnableItems(page, {1334, 1335, 1332, 1333, kHighMode, kLowMode}, pad);
  EnableItems(page, {kHighStrength, kHighText, kHighTest}, pad && v.optionD4 != 0);
  EnableItems(page, {kLowStrength, kLowText, kLowTest}, pad && v.optionD6 != 0);
}

void StartTest(Dialog& page, CSettingWork* work, SPage18Work* p, int timer, i32 high, i32 low) {
  page.SetTimer(timer, kVibrationTestMs);
  p->testRunning = true;
  const SettingPadValues& v = work->values.pad;
  const u32 n = v.diVibrationEffect;
  // diVibrationEffect counts pads from 1 and 0 means none, so the range is checked before n - 1 is
  // used as an index.
  if (n == 0 || n > kSettingPadSlots) return;
  CJoyStick& pad = work->pads[n - 1];
  // FillPadDeviceList let the pad go when the page opened, so it has to be acquired again before
  // it can vibrate.
  AcquirePad(pad.Device());
  pad.SetVibrationMode(v.optionD4, v.optionD6);
  pad.SetVibration(high, low);
  pad.UpdateVibration();
}

// Goes over the whole array instead of the chosen pad, because the player can pick another pad in
// the list while a test is still running.
void StopAllPads(CSettingWork* work) {
  for (CJoyStick& pad : work->pads) {
    pad.SetVibration(0, 0);
    pad.UpdateVibration();
  }
}

intptr_t DiPageInit(Dialog& page, CSettingWork* work) {
  auto* p = new SPage18Work;
  work->SetCurrentPage(p);
  p->HookItems(page, work, {1323, 1342, 1182, 1334, 1335, 1332, 1180, 1337, 1338, 1341, 1181, 1339, 1340, 1298});
  const SettingPadValues& v = work->values.pad;
  const bool matches = v.padType == 1;
  SetChecked(page, kSliderInput, v.optionD2);
  FillPadDeviceList(page.Item(kDiVibrationPagePadList).Combo(), work, true);
  // The list was filled with "なし" at index 0, so the stored pad number serves directly as the
  // index.
  page.Item(kDiVibrationPagePadList).Combo().Select(static_cast<int>(v.diVibrationEffect));
  for (int id : {kHighMode, kLowMode}) {
    ComboPart& combo = page.Item(id).Combo();
    combo.Clear();
    // Modes 0, 1 and 2 are added in that order, so index and stored value are the same number;
    // Init selects by it and the command handler saves it.
    combo.Add(u"なし", 0);
    for (u32 mode = 1; mode <= 2; ++mode) combo.Add(GetVibrationModeName(mode), mode);
  }
  page.Item(kHighMode).Combo().Select(static_cast<int>(v.optionD4));
  page.Item(kLowMode).Combo().Select(static_cast<int>(v.optionD6));
  SetTrack(page, kHighStrength, 0, kStrengthSliderMax, StrengthToSliderPos(v.diHighStrength));
  SetTrack(page, kLowStrength, 0, kStrengthSliderMax, StrengthToSliderPos(v.diLowStrength));
  page.Item(kHighText).SetText(StrengthText(v.diHighStrength));
  page.Item(kLowText).SetText(StrengthText(v.diLowStrength));
  if (matches) {
    ApplyEnableRules(page, v);
  } else {
    // Another controller type is chosen: the page stays greyed with its notice.
    EnableItems(page, {1323, 1342, 1182, 1334, 1335, 1332, 1333, 1180, 1337, 1338, 1341, 1181, 1339, 1340, 1298, kGroup},
                false);
    ShowItems(page, {kNoticeIcon, kNoticeText}, true);
  }
  return 1;
}

intptr_t DiPageCommand(Dialog& page, CSettingWork* work, SPage18Work* p, const Msg& m) {
  SettingPadValues& v = work->values.pad;
  switch (m.id) {
    case kDiVibrationPagePadList:
    case kHighMode:
    case kLowMode: {
      if (m.code != cmd::SelChange) return 0;
      // A combo without a selection reports a negative index; it is raised to 0, which means "なし",
      // before the cast to unsigned could turn it into a huge number.
      const u32 sel = static_cast<u32>(std::max(0, page.Item(m.id).Combo().Selection()));
      if (m.id == kDiVibrationPagePadList) v.diVibrationEffect = sel;
      else if (m.id == kHighMode) v.optionD4 = sel;
      else v.optionD6 = sel;
      ApplyEnableRules(page, v);
      break;
    }
    case kSliderInput:
      if (m.code != cmd::Clicked) return 0;
      v.optionD2 = IsChecked(page, kSliderInput);
      break;
    case kHighTest:
      if (m.code == cmd::Clicked) StartTest(page, work, p, kHighTimer, StrengthToEffectForce(v.diHighStrength), 0);
      // A test alters no setting, so this returns before SetChanged.
      return 1;
    case kLowTest:
      if (m.code == cmd::Clicked) StartTest(page, work, p, kLowTimer, 0, StrengthToEffectForce(v.diLowStrength));
      return 1;
    default:
      return 0;
  }
  work->SetChanged();
  return 1;
}

intptr_t DiPageScroll(Dialog& page, CSettingWork* work, const Msg& m) {
  SettingPadValues& v = work->values.pad;
  // The position is converted to the stored unit first, and the text is made from that result, so
  // the field shows the value that will be saved.
  const u32 percent = StrengthFromSliderPos(page.Item(m.id).Track().Pos());
  if (m.id == kHighStrength) {
    v.diHighStrength = percent;
    page.Item(kHighText).SetText(StrengthText(percent));
  } else if (m.id == kLowStrength) {
    v.diLowStrength = percent;
    page.Item(kLowText).SetText(StrengthText(percent));
  } else {
    return 0;
  }
  work->SetChanged();
  return 1;
}

}  // namespace

intptr_t DiVibrationPageProc(Dialog& page, const Msg& m) {
  CSettingWork* work = SettingWorkOf(page);
  if (!work) return 0;
  // Init must come before the cast below, since it creates the SPage18Work that the other messages
  // need.
  if (m.kind == MsgKind::Init) return DiPageInit(page, work);
  auto* p = dynamic_cast<SPage18Work*>(work->CurrentPage());
  if (!p) return 0;
  switch (m.kind) {
    case MsgKind::Command:
      return DiPageCommand(page, work, p, m);
    case MsgKind::Scroll:
      return DiPageScroll(page, work, m);
    case MsgKind::Timer:
      if (m.id != kHighTimer && m.id != kLowTimer) return 0;
      StopAllPads(work);
      page.KillTimer(m.id);
      // The fired timer is killed first, otherwise it would count itself here. The flag then stays
      // true only while the other motor's test is pending.
      p->testRunning = page.HasTimer(kHighTimer) || page.HasTimer(kLowTimer);
      return 1;
    case MsgKind::Destroy:
      // Leaving the page ends a running test: its timer goes with the page.
      if (p->testRunning) StopAllPads(work);
      page.KillTimer(kHighTimer);
      page.KillTimer(kLowTimer);
      work->SetCurrentPage(nullptr);
      return 0;
    default:
      return 0;
  }
}
