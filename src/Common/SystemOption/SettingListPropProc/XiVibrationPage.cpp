/*
 * Runs the XInput page of the settings dialog, where vibration is switched on or off, its strength
 * is set and a short test can be felt. Changes go into the work's pad values, and the controls are
 * usable only while the chosen pad type is 2. The test button starts the motors and a timer
 * together; the timer's message, or the closing of the page, stops them again.
 */
#include "Common/SystemOption/SettingListPropProc/ControllerPages.h"
#include "Common/SystemOption/SettingListPropProc/PageCommon.h"
#include "Common/SystemOption/SettingListPropProc/PageConversions.h"
#include "Common/SystemOption/SettingListPropProc/PageTemplates.h"
#include "Common/SystemOption/SettingListPropProc/SettingPageItem.h"
#include "Common/SystemOption/SettingListPropProc/SettingPages.h"
#include "Common/SystemOption/SettingListPropProc/SettingWork.h"
#include "Lib/dx/Uxi.h"

using namespace plat::ui;

// The icon and the notice text start hidden; Init shows such a notice when another controller type
// is chosen.
const DialogTemplate& XiVibrationPageTemplate() {
  static const DialogTemplate t = MakePageTemplate(
      kXiVibrationPageTemplateId, u"XInput",
      {
          {1322, CtlKind::GroupBox, u"振動（バイブレーションフィードバック）", {4, 4, 283, 56}, 0},
          {1321, CtlKind::Check, u"振動(&V)", {10, 18, 200, 28}, ctl::TabStop},
          {1336, CtlKind::Static, u"強さ:", {20, 36, 50, 46}, 0},
          {1343, CtlKind::TrackBar, u"", {52, 32, 180, 48}, ctl::TabStop},
          {1344, CtlKind::Edit, u"", {184, 34, 220, 46}, ctl::ReadOnly},
          {1289, CtlKind::Button, u"テスト", {234, 34, 278, 46}, ctl::TabStop},
          {1395, CtlKind::Icon, u"", {4, 196, 20, 212}, ctl::Hidden},
          {1394, CtlKind::Static, u"このゲームコントローラは無効になっています。", {22, 200, 280, 210}, ctl::Hidden},
      });
  return t;
}

struct SPage19Work : CSettingPageWork {};

namespace {

constexpr int kVibration = 1321, kStrength = 1343, kStrengthText = 1344, kTest = 1289;
constexpr int kTestTimer = 102;

// The strength controls, test button included, depend on the vibration box, which itself is not in
// this list.
void EnableStrength(Dialog& page, bool on) { EnableItems(page, {1336, kStrength, kStrengthText, kTest}, on); }

// Drives both motors at the same speed, always on controller 0. XInput keeps motors running until
// a new speed is set, so each start needs a later call with 0.
void SetMotors(u16 speed) {
  XINPUT_VIBRATION v;
  v.leftSpeed = speed;
  v.rightSpeed = speed;
  UxiSetState(0, &v);
}

intptr_t XiPageInit(Dialog& page, CSettingWork* work) {
  auto* p = new SPage19Work;
  work->SetCurrentPage(p);
  p->HookItems(page, work, {kVibration, kTest, 1336, kStrength, kStrengthText});
  const SettingPadValues& v = work->values.pad;
  SetChecked(page, kVibration, v.xiVibration);
  SetTrack(page, kStrength, 0, kStrengthSliderMax, StrengthToSliderPos(v.xiStrength));
  page.Item(kStrengthText).SetText(StrengthText(v.xiStrength));
  // With the right pad type the vibration box stays usable and just the strength controls follow
  // the saved switch.
  if (v.padType == 2) {
    EnableStrength(page, v.xiVibration);
  } else {
    // Another controller type is chosen: the page stays greyed with its notice.
    EnableItems(page, {kVibration, kTest, 1336, kStrength, kStrengthText}, false);
    ShowItems(page, {kNoticeIcon, kNoticeText}, true);
  }
  return 1;
}

}  // namespace

intptr_t XiVibrationPageProc(Dialog& page, const Msg& m) {
  CSettingWork* work = SettingWorkOf(page);
  if (!work) return 0;
  SettingPadValues& v = work->values.pad;
  switch (m.kind) {
    case MsgKind::Init:
      return XiPageInit(page, work);
    case MsgKind::Command:
      if (m.code != cmd::Clicked) return 0;
      if (m.id == kVibration) {
        v.xiVibration = IsChecked(page, kVibration);
        EnableStrength(page, v.xiVibration);
        work->SetChanged();
      } else if (m.id == kTest) {
        page.SetTimer(kTestTimer, kVibrationTestMs);
        // The test uses the strength stored at the moment of the click; moving the slider during
        // the test changes the value but not the running motors.
        SetMotors(StrengthToMotorSpeed(v.xiStrength));
      } else {
        return 0;
      }
      return 1;
    case MsgKind::Scroll:
      if (m.id != kStrength) return 0;
      v.xiStrength = StrengthFromSliderPos(page.Item(kStrength).Track().Pos());
      page.Item(kStrengthText).SetText(StrengthText(v.xiStrength));
      work->SetChanged();
      return 1;
    case MsgKind::Timer:
      if (m.id != kTestTimer) return 0;
      SetMotors(0);
      // Killing the timer on its first tick makes the test a single pulse.
      page.KillTimer(kTestTimer);
      return 1;
    case MsgKind::Destroy:
      // The page may close in the middle of a test. Its timer is about to go, so nothing else here
      // would stop the motors.
      SetMotors(0);
      page.KillTimer(kTestTimer);
      work->SetCurrentPage(nullptr);
      return 0;
    default:
      return 0;
  }
}
