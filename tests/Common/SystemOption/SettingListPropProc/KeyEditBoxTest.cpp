// The key-capture box on a dialog of its own: what a key press, a repeat, a
// modifier, a system key and a pad button leave in the box, and that the box
// passes on what it does not take to the hook it found.
#include "Common/SystemOption/SettingListPropProc/KeyEditBox.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Common/TraceCapture.h"
#include "Lib/dx/JoyStick.h"
#include "platform/pads/Joystick.h"
#include "platform/pads/XPad.h"
#include "platform/ui/HeadlessHost.h"

namespace {

using namespace plat::ui;
namespace xb = plat::pads::xbutton;

constexpr int kEdit = 1153;
// A second tab stop, so that a test can move the focus off the box.
constexpr int kOther = 1120;

DialogTemplate BoxForm() {
  DialogTemplate t;
  t.resourceId = 600;
  t.du = {200, 60};
  t.rows = {
      {kEdit, CtlKind::Edit, u"", {4, 4, 120, 16}, ctl::TabStop | ctl::WantAllKeys},
      {kOther, CtlKind::Button, u"割り当て(&A)", {124, 4, 196, 16}, ctl::TabStop},
  };
  return t;
}

// Hosts one dialog whose edit `box` captures keys. `changes` counts the edit's Change
// notifications, so a test can tell a new capture from a repeated one.
class KeyBox : public ::testing::Test {
 protected:
  void SetUp() override {
    dialog = host.OpenModeless(BoxForm(), [this](Dialog&, const Msg& m) -> intptr_t {
      if (m.kind == MsgKind::Command && m.id == kEdit && m.code == cmd::Change) ++changes;
      // The box reads the pads from its timer, so without this forwarding `host.Advance` would
      // capture no button.
      if (m.kind == MsgKind::Timer) box.OnTimer(m);
      return 0;
    });
    ASSERT_NE(dialog, nullptr);
  }
  void TearDown() override {
    // The dialog's procedure reaches this fixture: it goes first.
    if (host.IsOpen(dialog)) {
      // Skipped when the test body has already closed the dialog, as TheControlsEndLetsGo does.
      dialog->Close();
      host.Pump();
    }
    box.Detach();
    // A fake pad is a local of the test body and is gone by now, so the global source must not
    // keep pointing at it.
    plat::pads::SetXPadSource(nullptr);
  }
  // Flags 0 let no held modifier join a key. The focus matters as well: the timer ignores the
  // XInput pad while another control has it.
  void Attach(CJoyStick* pads = nullptr) {
    ASSERT_TRUE(box.Attach(dialog, kEdit, 0, pads));
    ASSERT_TRUE(dialog->SetFocus(kEdit));
  }
  std::u16string Text() const { return dialog->Item(kEdit).Text(); }
  u32 Code() const { return box.GetKey().code; }

  HeadlessHost host;
  Dialog* dialog = nullptr;
  CKeyEditBox box;
  int changes = 0;
};

TEST_F(KeyBox, KeyboardPresses) {
  struct Case {
    const char* name;
    u32 vk, mods;
    bool captured;
    u32 code;
    std::u16string text;
  };
  // Alt alone and F10, with or without Alt, are captured, while Alt+X is left to the dialog.
  const std::vector<Case> cases = {
      {"letter", 'A', 0, true, 'A', u"A"},
      {"digit", '7', 0, true, '7', u"7"},
      {"named key", 13, 0, true, 13, u"Enter"},
      {"Shift alone", 16, mod::Shift, true, 16, u"Shift"},
      {"left Shift folds to Shift", 0xA0, mod::Shift, true, 16, u"Shift"},
      {"Ctrl alone", 17, mod::Ctrl, true, 17, u"Ctrl"},
      {"Alt alone", 18, mod::Alt, true, 18, u"Alt"},
      {"F10", 121, 0, true, 121, u"F10"},
      {"F10 with Alt held", 121, mod::Alt, true, 121, u"F10"},
      {"Tab is a key too", 9, 0, true, 9, u"Tab"},
      {"Esc is a key too", 27, 0, true, 27, u"Esc"},
      {"unnamed key", 0x5B, 0, false, 0, u""},
      {"repeat", 'B', mod::Repeat, false, 0, u""},
      {"system key with Alt", 'X', mod::Alt, false, 0, u""},
  };
  Attach();
  for (const Case& c : cases) {
    // The rows share one box, and those that capture nothing expect code 0 and no text, so the
    // previous key must be gone: the unnamed key follows Esc and would otherwise still show 27.
    box.SetMode(kKeyEditModeKeyboard, 0);
    dialog->Key(c.vk, c.mods);
    EXPECT_EQ(Code(), c.captured ? c.code : 0u) << c.name;
    EXPECT_EQ(Text(), c.text) << c.name;
    // The three flags are added up so that one check proves them all clear, even for F10 with Alt
    // held.
    EXPECT_EQ(box.GetKey().shift + box.GetKey().ctrl + box.GetKey().alt, 0) << c.name;
    // The box keeps the focus: no key moved it or pressed a button.
    EXPECT_EQ(dialog->Focus(), &dialog->Item(kEdit)) << c.name;
  }
}

TEST_F(KeyBox, HeldModifiersDoNotJoinTheKeyUnlessAllowed) {
  Attach();
  dialog->Key(16, mod::Shift);
  dialog->Key('A', mod::Shift);
  EXPECT_EQ(Code(), u32{'A'});
  EXPECT_EQ(box.GetKey().shift, 0);

  // Attaching again to the same control, with no Detach between, replaces the flags.
  ASSERT_TRUE(box.Attach(dialog, kEdit, kKeyEditAllowShift | kKeyEditAllowCtrl, nullptr));
  dialog->Key(16, mod::Shift);
  dialog->Key(17, mod::Shift | mod::Ctrl);
  dialog->Key('A', mod::Shift | mod::Ctrl);
  EXPECT_EQ(box.GetKey().shift, 1);
  EXPECT_EQ(box.GetKey().ctrl, 1);
  // The text has a fixed order: Ctrl comes first although Shift was pressed first.
  EXPECT_EQ(Text(), u"Ctrl+Shift+A");
  // The second argument is what is still held after the release, here Ctrl alone, so B must lose
  // the Shift that A had.
  dialog->KeyUp(16, mod::Ctrl);
  dialog->Key('B', mod::Ctrl);
  EXPECT_EQ(box.GetKey().shift, 0);
  EXPECT_EQ(box.GetKey().ctrl, 1);
}

TEST_F(KeyBox, TypingAndKeysOutsideKeyboardModeChangeNothing) {
  Attach();
  // A plain edit would insert this character; the box must swallow it.
  dialog->Char(u'a');
  EXPECT_EQ(Text(), u"");
  box.SetMode(kKeyEditModeXInput, 0);
  dialog->Key('A');
  EXPECT_EQ(Code(), 0u);
  EXPECT_EQ(Text(), u"");
}

TEST_F(KeyBox, SetKeyMessageShowsTheKeyAndRefusesNull) {
  Attach();
  KeyAssignKey k;
  // Device 0 is the keyboard, so the whole code equals the key value 'Q'.
  k.code = MakeKeyCode(0, 'Q');
  EXPECT_EQ(CKeyEditBox::SendSetKey(dialog, kEdit, &k), 1);
  EXPECT_EQ(Code(), u32{'Q'});
  EXPECT_EQ(Text(), u"Q");
  EXPECT_GT(changes, 0);
  KeyAssignKey none;
  // A default-made key is the placeholder, so sending it empties the box. Null is refused with an
  // error trace instead.
  CKeyEditBox::SendSetKey(dialog, kEdit, &none);
  EXPECT_TRUE(box.GetKey().IsPlaceholder());
  lwtest::TraceCapture trace;
  CKeyEditBox::SendSetKey(dialog, kEdit, nullptr);
  EXPECT_TRUE(trace.Has(u"error"));
  EXPECT_TRUE(box.GetKey().IsPlaceholder());
}

TEST_F(KeyBox, PassesOnWhatItDoesNotTakeAndGivesTheHookBack) {
  std::vector<MsgKind> seen;
  // Installed before Attach, so this is the hook the box finds and must hand back. Returning false
  // leaves each message unhandled.
  dialog->Hook(kEdit, [&seen](Control&, const Msg& m, intptr_t*) {
    seen.push_back(m.kind);
    return false;
  });
  Attach();
  dialog->Hover(kEdit);
  dialog->Key('A');
  dialog->Hover(0);
  // No KeyDown between the two: the box took 'A' for itself.
  EXPECT_EQ(seen, (std::vector<MsgKind>{MsgKind::MouseMove, MsgKind::MouseLeave}));
  EXPECT_TRUE(dialog->HasTimer(kKeyEditTimerId));
  box.Detach();
  EXPECT_FALSE(dialog->HasTimer(kKeyEditTimerId));
  seen.clear();
  dialog->Key('B');
  EXPECT_EQ(seen, (std::vector<MsgKind>{MsgKind::KeyDown}));
  // Detached, the edit takes keys as an edit does: the captured key stays.
  EXPECT_EQ(Code(), u32{'A'});
  // The hook holds a reference to the local `seen`, and the dialog is closed later in TearDown, so
  // the hook must go before the vector does.
  dialog->Hook(kEdit, nullptr);
}

TEST_F(KeyBox, TheControlsEndLetsGo) {
  Attach();
  dialog->Close();
  // The box is not detached by hand here; the end of its control has to do it.
  host.Pump();
  EXPECT_FALSE(box.IsAttached());
}

TEST_F(KeyBox, XInputButtonsWhileFocused) {
  plat::pads::FakeXPad pad;
  plat::pads::SetXPadSource(&pad);
  Attach();
  box.SetMode(kKeyEditModeXInput, 0);
  // Held before the focus moves away, so the 0 below comes from the missing focus and not from an
  // idle pad.
  pad.Hold(xb::A);
  // Without the focus the pad is not read.
  dialog->SetFocus(kOther);
  host.Advance(kKeyEditTimerMs);
  EXPECT_EQ(Code(), 0u);
  dialog->SetFocus(kEdit);
  host.Advance(kKeyEditTimerMs);
  EXPECT_EQ(Code(), MakeKeyCode(kKeyDeviceFirstXInput, 10));
  EXPECT_EQ(Text(), u"A");
  const int after = changes;
  host.Advance(kKeyEditTimerMs);
  EXPECT_EQ(changes, after);  // the same button again changes nothing
  pad.Hold(xb::DpadUp | xb::B);
  host.Advance(kKeyEditTimerMs);
  EXPECT_EQ(Code(), MakeKeyCode(kKeyDeviceFirstXInput, 0));  // the first pressed of 0..23
  // A trigger pulled past its level counts as its button.
  pad.Hold(0);
  // The buttons are released first, since up at index 0 would win over the trigger's 14.
  pad.SetTriggers(255, 0);
  host.Advance(kKeyEditTimerMs);
  EXPECT_EQ(Code(), MakeKeyCode(kKeyDeviceFirstXInput, 14));
  EXPECT_EQ(Text(), u"LT");
}

TEST_F(KeyBox, DirectInputButtonsOfTheWatchedPad) {
  // Slot 1 stays empty, so the search over any pad has to step past a gap to reach slot 2.
  CJoyStick pads[kKeyEditPadCount];
  auto first = std::make_shared<plat::pads::FakeJoystick>(u"first");
  auto second = std::make_shared<plat::pads::FakeJoystick>(u"second");
  ASSERT_TRUE(pads[0].Attach(first, false, false));
  ASSERT_TRUE(pads[2].Attach(second, false, false));
  Attach(pads);
  plat::pads::JoyState pressed;
  // DirectInput marks a pressed button with the high bit of its byte.
  pressed.buttons[3] = 0x80;
  second->SetState(pressed);

  box.SetMode(kKeyEditModeDirectInput, 0);  // only the first pad
  host.Advance(kKeyEditTimerMs);
  EXPECT_EQ(Code(), 0u);
  box.SetMode(kKeyEditModeDirectInput, -1);  // any pad
  host.Advance(kKeyEditTimerMs);
  // Button 3 of pad 3: the input state's key 32 + 3 of device 3.
  EXPECT_EQ(Code(), MakeKeyCode(3, 35));
  // The label counts from 1, so button index 3 reads as 4.
  EXPECT_EQ(Text(), u"ボタン 4");
  // The pad number is a slot index from 0, while the device in the code is one higher: slot 2
  // gives device 3.
  box.SetMode(kKeyEditModeDirectInput, 2);
  host.Advance(kKeyEditTimerMs);
  EXPECT_EQ(Code(), MakeKeyCode(3, 35));
}

}  // namespace
