// The controller pages inside the settings dialog, over the program's pads
// as start-up binds them (a fake DirectInput pad and a fake XInput pad): the
// vibration tests run for a second at the strength set, leaving the page ends
// its test, and the analog page's live bands follow the sticks while the
// dialog is active and stay while a question box is in front of it.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "Common/SystemOption/SettingListPropProc/ControllerPages.h"
#include "Common/SystemOption/SettingListPropProc/PageConversions.h"
#include "Common/SystemOption/SettingListPropProc/PageDialogFixture.h"
#include "Common/SystemOption/SettingListPropProc/PageTemplates.h"
#include "Common/SystemOption/SettingListPropProc/SettingCallbacks.h"
#include "Lib/dx/JoyStick.h"
#include "platform/pads/Joystick.h"
#include "platform/pads/XPad.h"
#include "platform/ui/MessageBox.h"

namespace {

using namespace pagetest;
using plat::pads::FakeJoystick;

constexpr int kDi = kDiVibrationPageTemplateId, kXi = kXiVibrationPageTemplateId, kAnalog = kAnalogPageTemplateId;

class ControllerPages : public PageDialog {
 protected:
  void SetUp() override {
    PageDialog::SetUp();
    provider.Add(pad);
    plat::pads::SetJoyProvider(&provider);
    plat::pads::SetXPadSource(&xpad);
    ASSERT_EQ(directInput.Init(false), hr::Ok);
    ASSERT_TRUE(programPads[0].Attach(directInput.GetDevice(0), false, false));
    SettingsProgramBinding b;
    b.directInput = &directInput;
    b.pads = programPads;
    SetSettingsProgramBinding(b);
    observe = [this](Dialog& top) {
      if (top.ResourceId() == kDlg) settings = &top;
      turns.push_back({pad->Effects(), xpad.Rumbles(), BandsNow()});
    };
  }
  void TearDown() override {
    SetSettingsProgramBinding({});
    for (CJoyStick& p : programPads) p.Close();
    directInput.Term();
    plat::pads::SetXPadSource(nullptr);
    plat::pads::SetJoyProvider(nullptr);
    PageDialog::TearDown();
  }
  size_t Mark() const { return host.PendingActions(); }

  // The selection bands of the analog page's first two rows (right, left).
  struct Bands {
    int xRight[2] = {}, xLeft[2] = {}, yRight[2] = {}, yLeft[2] = {};
  };
  Bands BandsNow() {
    Bands b;
    if (!settings) return b;
    Dialog* page = PageIn(*settings, kAnalog);
    if (!page) return b;
    auto band = [page](int id, int* out) {
      out[0] = page->Item(id).Track().SelStart();
      out[1] = page->Item(id).Track().SelEnd();
    };
    band(1344, b.xRight);
    band(1345, b.xLeft);
    band(1346, b.yRight);
    band(1347, b.yLeft);
    return b;
  }
  struct Turn {
    std::vector<FakeJoystick::EffectCall> effects;
    std::vector<plat::pads::XPadVibration> rumbles;
    Bands bands;
  };
  // The last magnitude the pad's effect was set to before a turn (-1: never).
  int LastMagnitude(size_t turn) const {
    for (auto it = turns[turn].effects.rbegin(); it != turns[turn].effects.rend(); ++it)
      if (it->kind == FakeJoystick::EffectCall::Set) return static_cast<int>(it->magnitude);
    return -1;
  }

  std::shared_ptr<FakeJoystick> pad = std::make_shared<FakeJoystick>(u"stick");
  plat::pads::FakeJoyProvider provider;
  plat::pads::FakeXPad xpad;
  CDI directInput;
  CJoyStick programPads[kSettingPadSlots];
  Dialog* settings = nullptr;
  std::vector<Turn> turns;
};

TEST_F(ControllerPages, TheDirectInputTestVibratesForOneSecondAtTheStrengthSet) {
  g_SystemInf.SetPadType(1);
  host.Select(1182, 1, kDi).Select(1180, 1, kDi).Scroll(1337, scroll::ThumbTrack, 6, kDi).Click(1341, kDi);
  const size_t started = Mark();
  host.Wait(kVibrationTestMs - 1);
  const size_t nearlyASecond = Mark();
  host.Wait(1);
  const size_t aSecond = Mark();
  host.Click(answer::Ok, kDlg);
  ASSERT_TRUE(RunRows({Row(kSettingPageDirectInput, kDi, u"DirectInput")}));
  ASSERT_GT(turns.size(), aSecond);
  // The dialog's own pad drives the force: constant X at 60 percent.
  EXPECT_EQ(LastMagnitude(started), 6000);
  EXPECT_EQ(turns[started].effects.back().x, 6000);
  EXPECT_EQ(turns[nearlyASecond].effects.size(), turns[started].effects.size());
  EXPECT_EQ(LastMagnitude(aSecond), 0);
  // OK keeps the page's values.
  EXPECT_EQ(g_SystemInf.GetDiVibrationEffect(), 1u);
  EXPECT_EQ(g_SystemInf.GetOptionD4(), 1u);
  EXPECT_EQ(g_SystemInf.GetDiHighFreqStrength(), 60);
  FileContents f;
  ReadBack(&f);
  EXPECT_EQ(f.record.GetDiHighFreqStrength(), 60);
}

TEST_F(ControllerPages, LeavingTheDirectInputPageEndsItsTest) {
  g_SystemInf.SetPadType(1);
  g_SystemInf.SetDiVibrationEffect(1);
  g_SystemInf.SetOptionD6(2);
  host.Click(1298, kDi);
  const size_t started = Mark();
  host.Select(kSettingsTreeId, 2, kDlg);
  const size_t left = Mark();
  host.Click(answer::Cancel, kDlg);
  EXPECT_FALSE(RunRows({Row(kSettingPageDirectInput, kDi, u"DirectInput"), Row(kSettingPageXInput, kXi, u"XInput")}));
  ASSERT_GT(turns.size(), left);
  EXPECT_GT(LastMagnitude(started), 0);
  EXPECT_EQ(LastMagnitude(left), 0);
}

TEST_F(ControllerPages, AnUnpluggedPadsTestGivesUpItsAcquire) {
  g_SystemInf.SetPadType(1);
  g_SystemInf.SetDiVibrationEffect(1);
  std::vector<u32> acquires;  // before each turn
  host.Click(1341, kDi).Click(answer::Cancel, kDlg);
  observe = [&](Dialog&) {
    if (acquires.empty()) pad->LoseFor(1000);  // pulled out before the click
    acquires.push_back(pad->Acquires());
  };
  EXPECT_FALSE(RunRows({Row(kSettingPageDirectInput, kDi, u"DirectInput")}));
  ASSERT_GE(acquires.size(), 2u);
  EXPECT_EQ(acquires[1] - acquires[0], 1 + kMaxReacquires);
  EXPECT_TRUE(trace.Has(u"error : hr=0x8007001e"));
}

TEST_F(ControllerPages, TheXInputTestDrivesBothMotorsForOneSecond) {
  g_SystemInf.SetPadType(2);
  if (!g_SystemInf.IsXiVibrationEnabled()) host.Click(1321, kXi);
  host.Scroll(1343, scroll::ThumbTrack, 10, kXi).Click(1289, kXi);
  const size_t started = Mark();
  host.Wait(kVibrationTestMs - 1);
  const size_t nearlyASecond = Mark();
  host.Wait(1);
  const size_t aSecond = Mark();
  host.Click(answer::Ok, kDlg);
  ASSERT_TRUE(RunRows({Row(kSettingPageXInput, kXi, u"XInput")}));
  ASSERT_GT(turns.size(), aSecond);
  ASSERT_FALSE(turns[started].rumbles.empty());
  EXPECT_EQ(turns[started].rumbles.back().leftSpeed, 65535);
  EXPECT_EQ(turns[started].rumbles.back().rightSpeed, 65535);
  EXPECT_EQ(turns[nearlyASecond].rumbles.size(), turns[started].rumbles.size());
  EXPECT_EQ(turns[aSecond].rumbles.back().leftSpeed, 0);
  EXPECT_EQ(turns[aSecond].rumbles.back().rightSpeed, 0);
  EXPECT_TRUE(g_SystemInf.IsXiVibrationEnabled());
  EXPECT_EQ(g_SystemInf.GetXiVibrationStrength(), 100);
}

TEST_F(ControllerPages, TheXInputAnalogBandsFollowTheStickAndStayWhileTheDialogIsInactive) {
  g_SystemInf.SetPadType(2);
  xpad.SetSticks(16000, -32768, 0, 0);
  host.Wait(10);
  const size_t followed = Mark();
  // "全て初期化" asks first: while its box is in front, the stick moves unseen.
  host.Click(kSettingsResetAllId, kDlg);
  host.Wait(1);
  const size_t moveAt = Mark();  // in the box: the stick moves
  host.Wait(50);
  const size_t inactive = Mark();
  host.Answer(box::IdNo);
  host.Wait(10);
  const size_t again = Mark();
  host.Click(answer::Cancel, kDlg);
  auto base = observe;
  observe = [this, base, moveAt](Dialog& top) {
    base(top);
    if (turns.size() == moveAt + 1) xpad.SetSticks(-8000, 0, 0, 0);
  };
  EXPECT_FALSE(RunRows({Row(kSettingPageXiAnalog, kAnalog, u"XInput analog", 2)}));
  ASSERT_GT(turns.size(), again);
  const Bands& f = turns[followed].bands;
  EXPECT_EQ(f.xRight[0], 0);
  EXPECT_EQ(f.xRight[1], 16000);
  EXPECT_EQ(f.xLeft[0], f.xLeft[1]);  // no band on the negative side
  // -32768 fills the whole negative band.
  EXPECT_EQ(f.yLeft[0], 0);
  EXPECT_EQ(f.yLeft[1], kAnalogMaxXInput);
  const Bands& i = turns[inactive].bands;
  EXPECT_EQ(i.xRight[1], 16000);
  const Bands& a = turns[again].bands;
  EXPECT_EQ(a.xRight[0], a.xRight[1]);
  EXPECT_EQ(a.xLeft[0], kAnalogMaxXInput - 8000);
  EXPECT_EQ(a.xLeft[1], kAnalogMaxXInput);
}

TEST_F(ControllerPages, TheDirectInputAnalogBandsShowTheChosenPad) {
  g_SystemInf.SetPadType(1);
  plat::pads::JoyState s;
  s.x = 2048;
  s.y = -4096;
  pad->SetState(s);
  host.Wait(10);
  const size_t shown = Mark();
  host.Scroll(1345, scroll::Top, 0, kAnalog);  // the left X slider at its left end
  host.Click(answer::Ok, kDlg);
  ASSERT_TRUE(RunRows({Row(kSettingPageAnalog, kAnalog, u"DirectInput analog", 1)}));
  ASSERT_GT(turns.size(), shown);
  const Bands& b = turns[shown].bands;
  EXPECT_EQ(b.xRight[1], 2048);
  EXPECT_EQ(b.yLeft[0], 0);
  EXPECT_EQ(b.yLeft[1], kAnalogMaxDirectInput);
  EXPECT_EQ(g_AnalogKeySettingPack.At(0).GetThreshold(0, false), kAnalogMaxDirectInput);
}

}  // namespace
