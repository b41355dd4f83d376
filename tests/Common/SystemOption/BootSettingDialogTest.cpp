/*
 * Runs the start-up dialog on a headless host with a fake graphics system and checks what it
 * offers, stores and reports. A test sets the fake's modes and checks, queues its input on the
 * host and then calls Show, which returns when the dialog has ended. An observer copies the
 * dialog's contents at each step, since the dialog is gone by the time the assertions run. The
 * settings record is global and decides whether the dialog appears, so the fixture resets it
 * before each test.
 */
#include "Common/SystemOption/BootSettingDialog.h"

#include <gtest/gtest.h>

#include "Common/DirectGraphics/DeviceInfo.h"
#include "Common/DirectGraphics/FakeGfxSystem.h"
#include "Common/SaveControl/SystemFileFolderGuard.h"
#include "Common/SaveControl/SystemInfGuard.h"
#include "Common/SystemOption/SettingListPropProc/PageTemplates.h"
#include "Common/SystemOption/SettingListPropProc/SettingListProp.h"
#include "Common/SystemOption/SettingListPropProc/SettingPageTable.h"
#include "Common/TraceCapture.h"
#include "platform/base/Keyboard.h"
#include "platform/base/Text.h"
#include "platform/ui/HeadlessHost.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/Painter.h"
#include "platform/ui/Screen.h"
#include "platform/window/Window.h"

namespace {

using namespace plat::ui;
namespace g = plat::gfx;
using gfxtest::FakeSystem;

constexpr int kDlg = kBootDialogTemplate;
constexpr const char16_t* kNoDevice =
    u"利用可能な３Ｄデバイスが無いためゲームを起動することができません。\nアプリケーションを終了します。";
constexpr const char16_t* kUnusableMode = u"指定されたモードで起動することはできません。";

// Caps that pass every test of the start-up check.
void GoodCaps(g::Caps* c) {
  c->primitiveMiscCaps = g::caps::PrimitiveMiscBlendOp;
  // Twice the 1024 that the check asks for, so a case has to lower a value on purpose to fail.
  c->maxTextureWidth = c->maxTextureHeight = 2048;
  c->maxStreams = 1;
  c->maxStreamStride = 255;
  c->numSimultaneousRTs = 1;
  c->maxTextureBlendStages = 8;
  c->devCaps2 = g::caps::Dev2CanStretchRectFromTextures;
  // Adds to the filter bits already set, where the lines above replace their values.
  c->textureFilterCaps |= g::caps::FilterMagPoint | g::caps::FilterMinPoint | g::caps::FilterMinLinear;
}

TEST(CheckBootDeviceCaps, FirstSixDecideAndEveryMissTraces) {
  // The name labels the trace, spoil breaks one value of good caps, passes tells whether the
  // device is still accepted, and trace is the exact line the check must write.
  struct Case {
    const char* name;
    void (*spoil)(g::Caps*);
    bool passes;
    const char16_t* trace;
  };
  // The first six entries reject the device. The last two only write a trace and still pass. The
  // height of 1023 and the stride of 127 are one below their limits, so a comparison that is off
  // by one shows up.
  const Case cases[] = {
      {"blend op", [](g::Caps* c) { c->primitiveMiscCaps = 0; }, false, u"no support : D3DPMISCCAPS_BLENDOP"},
      {"width 512", [](g::Caps* c) { c->maxTextureWidth = 512; }, false, u"no support : MaxTextureWidth 1024"},
      {"height", [](g::Caps* c) { c->maxTextureHeight = 1023; }, false, u"no support : MaxTextureHeight 1024"},
      {"streams", [](g::Caps* c) { c->maxStreams = 0; }, false, u"no support : MaxStreams 1"},
      {"stride", [](g::Caps* c) { c->maxStreamStride = 127; }, false, u"no support : MaxStreamStride 128"},
      {"targets", [](g::Caps* c) { c->numSimultaneousRTs = 0; }, false, u"no support : NumSimultaneousRTs 1"},
      {"one blend stage", [](g::Caps* c) { c->maxTextureBlendStages = 1; }, true,
       u"no support : MaxTextureBlendStages 2"},
      {"stretch", [](g::Caps* c) { c->devCaps2 = 0; }, true,
       u"no support : D3DDEVCAPS2_CAN_STRETCHRECT_FROM_TEXTURES"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    lwtest::TraceCapture trace;
    g::Caps caps;
    GoodCaps(&caps);
    // The good caps must pass without a trace first. The single line counted below can then only
    // come from the spoiled value.
    EXPECT_TRUE(CheckBootDeviceCaps(&caps, 0));
    EXPECT_TRUE(trace.Lines().empty());
    c.spoil(&caps);
    EXPECT_EQ(CheckBootDeviceCaps(&caps, 0), c.passes);
    EXPECT_EQ(trace.Count(kTraceError, c.trace), 1u);
  }
}

// Holds copies of the lists and switches, because the dialog's controls no longer exist when a
// test looks at them.
struct Snapshot {
  std::vector<std::u16string> screenModes;
  std::vector<std::u16string> colourDepths;
  std::vector<std::u16string> deviceTypes;
  bool colourEnabled = false;
  bool okEnabled = false;
};

// Holds a host, a window, a fake system and the boot settings, all set so that the dialog can
// start the game in a window. Tests change single values before they call Show.
class BootDialog : public ::testing::Test {
 protected:
  void SetUp() override {
    SetCurrentHost(&host);
    RegisterSettingsDialogTemplates();
    ResetSystemInfDefaults(&g_SystemInf);
    ASSERT_EQ(plat::CreateMainWindow(plat::WindowBackend::Headless, {}, &window), hr::Ok);
    // Both modes have the same size and differ only in format, which gives one 32 bit and one 16
    // bit full-screen entry.
    system.modes = {{1280, 720, 60, g::fmt::X8R8G8B8}, {1280, 720, 60, g::fmt::R5G6B5}};
    system.tweakCaps = &GoodCaps;
    // Type 1 is the hardware device and 2 the REF device: the test that spoils the hardware caps
    // sees this value change to 2.
    boot.deviceType = 1;
    // A screen format of 0 stands for the window; other values are the format of a full-screen
    // mode.
    boot.screenFormat = 0;
    boot.textureFormat = g::fmt::A8R8G8B8;
    boot.textureFilter = 1;
    // The observer is called for other dialogs of this host as well, so it has to check the
    // template before it touches controls that only the start-up dialog has.
    host.SetStepObserver([this](Dialog& d) {
      if (d.ResourceId() != kDlg) return;
      Snapshot s;
      for (const auto& item : d.Item(bootdlg::kScreenMode).Combo().Items()) s.screenModes.push_back(item.text);
      for (const auto& item : d.Item(bootdlg::kColourDepth).Combo().Items()) s.colourDepths.push_back(item.text);
      for (const auto& item : d.Item(bootdlg::kDeviceType).Combo().Items()) s.deviceTypes.push_back(item.text);
      s.colourEnabled = d.Item(bootdlg::kColourDepth).Enabled();
      s.okEnabled = d.Item(answer::Ok).Enabled();
      shown.push_back(s);
    });
  }
  // The host is a member of the fixture and dies with it, so the global pointer must be cleared
  // before that.
  void TearDown() override { SetCurrentHost(nullptr); }

  // Does not return until the dialog has ended. Clicks, selections and observers must therefore be
  // set up on the host beforehand.
  bool Show() { return ShowBootSettingDialogOnHost(window.get(), &system, &boot, &devices, nullptr); }
  std::vector<std::u16string> BoxTexts() const {
    std::vector<std::u16string> out;
    for (const auto& b : host.Boxes()) out.push_back(b.text);
    return out;
  }

  // Members are destroyed in reverse order. Declared first, the two guards go last, after the
  // host, window and devices.
  lwtest::SystemInfGuard guard;
  // The settings dialog the start-up dialog opens saves the settings when it closes.
  lwtest::SystemFileFolderGuard systemFile;
  HeadlessHost host;
  std::unique_ptr<plat::Window> window;
  FakeSystem system;
  BootSettings boot;
  CDeviceInfoList devices;
  std::vector<Snapshot> shown;
};

TEST_F(BootDialog, UnattendedItStartsTheGameWithTheSavedMode) {
  ASSERT_TRUE(Show());  // shown: a fresh record has the dialog switched on
  ASSERT_FALSE(shown.empty());
  // The 16 bit entry comes before the 32 bit one although the fake lists its modes the other way
  // round. Index 2 is thus 32 bit, which a later test uses to select it.
  EXPECT_EQ(shown[0].screenModes, (std::vector<std::u16string>{u"ウィンドウ", u"フルスクリーン 16 bit", u"フルスクリーン 32 bit"}));
  EXPECT_TRUE(shown[0].okEnabled);
  EXPECT_EQ(boot.screenFormat, 0u);
  EXPECT_EQ(boot.textureFormat, static_cast<u32>(g::fmt::A8R8G8B8));
  EXPECT_EQ(devices.GetCount(), 1u);
  ASSERT_EQ(host.Dialogs().size(), 1u);
  EXPECT_EQ(host.Dialogs()[0].result, answer::Ok);
  EXPECT_TRUE(host.Boxes().empty());
}

TEST_F(BootDialog, ADeviceTypeBelowTheCapsIsNotListed) {
  system.tweakCaps = [](g::Caps* c) {
    GoodCaps(c);
    // Only the hardware device drops below the required width of 1024, so REF is the one type
    // left.
    if (c->deviceType == g::DeviceType::Hal) c->maxTextureWidth = 512;
  };
  boot.deviceType = 1;
  ASSERT_TRUE(Show());
  ASSERT_FALSE(shown.empty());
  EXPECT_EQ(shown[0].deviceTypes, (std::vector<std::u16string>{u"REF"}));
  // The saved type 1 is no longer offered, and the choice moves to the remaining type and is
  // written back.
  EXPECT_EQ(boot.deviceType, 2u);
}

TEST_F(BootDialog, NoUsableDeviceEndsWithTheBox) {
  system.tweakCaps = [](g::Caps* c) {
    GoodCaps(c);
    c->primitiveMiscCaps = 0;
  };
  EXPECT_FALSE(Show());
  // No step was observed although the host has a record of the dialog: it ended with Cancel before
  // it could be used.
  EXPECT_TRUE(shown.empty());
  EXPECT_EQ(BoxTexts(), (std::vector<std::u16string>{kNoDevice}));
  EXPECT_EQ(host.Boxes()[0].type, box::SetForeground | box::IconWarning);
  EXPECT_EQ(host.Dialogs().back().result, answer::Cancel);
}

TEST_F(BootDialog, NoTextureFormatMeansNothingToChooseAndNoOk) {
  system.textureFormatsUsable = false;
  EXPECT_FALSE(Show());
  ASSERT_FALSE(shown.empty());
  // The list is not left empty: it shows one placeholder entry, and the control is disabled with
  // it.
  EXPECT_EQ(shown[0].colourDepths, (std::vector<std::u16string>{u"選択不可"}));
  EXPECT_FALSE(shown[0].colourEnabled);
  EXPECT_FALSE(shown[0].okEnabled);
}

TEST_F(BootDialog, FullScreenOnlyOffersNoWindow) {
  boot.fullScreenOnly = 1;
  boot.screenFormat = 0;  // a saved window mode
  ASSERT_TRUE(Show());
  ASSERT_FALSE(shown.empty());
  EXPECT_EQ(shown[0].screenModes, (std::vector<std::u16string>{u"フルスクリーン 16 bit", u"フルスクリーン 32 bit"}));
  // The saved window mode is not on the list, so the first entry, 16 bit full screen, takes its
  // place.
  EXPECT_EQ(boot.screenFormat, static_cast<u32>(g::fmt::R5G6B5));
}

TEST_F(BootDialog, SwitchedOffWithAUsableModeItIsNeverShown) {
  // The saved window mode works here, so there is no reason to ask and Show succeeds straight
  // away.
  g_SystemInf.SetShowBootDialog(false);
  ASSERT_TRUE(Show());
  EXPECT_TRUE(shown.empty());
  EXPECT_TRUE(host.Boxes().empty());
  EXPECT_FALSE(g_SystemInf.IsShowBootDialog());
}

TEST_F(BootDialog, SwitchedOffWithAnUnusableModeItWarnsAndShowsItself) {
  g_SystemInf.SetShowBootDialog(false);
  // The window no longer works; full screen still does.
  system.deviceTypeCheck = [](g::DeviceType, g::Format, g::Format, bool windowed) {
    return windowed ? g::gerr::NotAvailable : hr::Ok;
  };
  EXPECT_FALSE(Show());  // unattended: OK is off, so the dialog is closed
  EXPECT_FALSE(shown.empty());
  EXPECT_EQ(BoxTexts(), (std::vector<std::u16string>{kUnusableMode}));
  // Being forced to appear also turns the setting back on, so the dialog will show at the next
  // start.
  EXPECT_TRUE(g_SystemInf.IsShowBootDialog());
}

// The text of a control as the player reads it: without its key mark "(&W)".
std::u16string Shown(const DialogTemplate& t, int id) {
  for (const ControlRow& row : t.rows) {
    if (row.id != id) continue;
    std::u16string text = row.text;
    // Cuts at the last "(&", so a text ending in "(&W)" loses its mark and other text stays whole.
    if (const size_t mark = text.rfind(u"(&"); mark != std::u16string::npos) text.resize(mark);
    return text;
  }
  // Fails the test but still returns a text, so the caller can finish its comparison instead of
  // working with nothing.
  ADD_FAILURE() << "no control " << id << " in template " << t.resourceId;
  return u"?";
}

// The notice of the ticked box names the box, the settings dialog, its page
// and the check box that switches the dialog on again as each shows itself.
void ExpectNamedAsShown(const std::u16string& notice) {
  // The settings template can only be found once the templates are registered.
  RegisterSettingsDialogTemplates();
  const DialogTemplate* settings = FindTemplate(kSettingsDialogTemplate);
  ASSERT_NE(settings, nullptr);
  // The page name is taken from the table and the other names from their templates. Renaming a
  // control without changing the notice makes this test fail.
  std::u16string page;
  for (const SettingPageRow& row : SettingsPageTable())
    if (row.id == kSettingPageOthers && row.label) page = row.label;
  ASSERT_FALSE(page.empty());
  const std::u16string box = u"「" + Shown(BootSettingDialogTemplate(), bootdlg::kDoNotShow) + u"」";
  const std::u16string path = u"「" + settings->caption + u"」→「" + page + u"」→「" +
                              Shown(OthersPageTemplate(), 1117) + u"」";
  // Position 0 means that the notice must begin with the name of the box. The path to the setting
  // may stand anywhere in it.
  EXPECT_EQ(notice.find(box + u"オプションを有効にしました。"), 0u) << plat::Utf16ToUtf8(notice);
  EXPECT_NE(notice.find(path), std::u16string::npos) << plat::Utf16ToUtf8(notice);
}

// Once the switched-off dialog had to show itself, the player's tick counts.
TEST_F(BootDialog, DoNotShowAgainTellsOnceAndSwitchesOff) {
  struct Case {
    bool startSwitchedOn;
  };
  // One round starts with the dialog switched on, the other with it switched off and the window
  // mode unusable, so that it has to show itself.
  for (const Case c : {Case{true}, Case{false}}) {
    SCOPED_TRACE(c.startSwitchedOn);
    // Both rounds share one host, so the records of the first must be gone before boxes are
    // counted again.
    host.ClearRecords();
    g_SystemInf.SetShowBootDialog(c.startSwitchedOn);
    system.deviceTypeCheck = [](g::DeviceType, g::Format, g::Format, bool windowed) {
      return windowed ? g::gerr::NotAvailable : hr::Ok;
    };
    if (c.startSwitchedOn) system.deviceTypeCheck = nullptr;
    // The first round leaves the 32 bit format here, so the window mode has to be set again for
    // the second.
    boot.screenFormat = 0;
    // The mode is selected before OK is clicked: in the second round OK is disabled while the
    // unusable window mode is selected.
    host.Select(bootdlg::kScreenMode, 2, kDlg).Click(bootdlg::kDoNotShow, kDlg).Click(answer::Ok, kDlg);
    ASSERT_TRUE(Show());
    std::vector<std::u16string> texts = BoxTexts();
    // The warning comes before the notice. It is checked and removed, so both rounds go on with
    // exactly one text.
    if (!c.startSwitchedOn) {
      ASSERT_FALSE(texts.empty());
      EXPECT_EQ(texts.front(), kUnusableMode);
      texts.erase(texts.begin());
    }
    ASSERT_EQ(texts.size(), 1u);
    ExpectNamedAsShown(texts[0]);
    EXPECT_FALSE(g_SystemInf.IsShowBootDialog());
    EXPECT_EQ(boot.screenFormat, static_cast<u32>(g::fmt::X8R8G8B8));

    // The next start takes the saved mode without a word.
    host.ClearRecords();
    shown.clear();
    // The check is lifted so that the second start depends only on the saved settings.
    system.deviceTypeCheck = nullptr;
    ASSERT_TRUE(Show());
    EXPECT_TRUE(shown.empty());
    EXPECT_TRUE(host.Boxes().empty());
  }
}

TEST_F(BootDialog, SettingsButtonRunsTheSettingsDialogOverIt) {
  host.Click(bootdlg::kSettings, kDlg);
  ASSERT_TRUE(Show());
  // Dialogs are recorded as they end. The settings dialog opened later but closed first, so it is
  // at index 0.
  ASSERT_EQ(host.Dialogs().size(), 2u);
  EXPECT_EQ(host.Dialogs()[0].resourceId, kSettingsDialogTemplate);
  EXPECT_EQ(host.Dialogs()[0].result, answer::Ok);
  EXPECT_EQ(host.Dialogs()[1].resourceId, kDlg);
  EXPECT_TRUE(host.Boxes().empty());
}

TEST_F(BootDialog, DescriptionsFollowThePointer) {
  std::vector<std::u16string> texts;
  // Takes the place of the fixture's observer, so shown is not filled in this test.
  host.SetStepObserver([&](Dialog& d) {
    if (d.ResourceId() == kDlg) texts.push_back(d.Item(bootdlg::kDescription).Text());
  });
  // The first text is recorded before any input and each action adds one more. Hovering over 0
  // leaves the button, but its description stays for 499 ms and is gone when the last millisecond
  // makes it 500.
  host.Hover(answer::Ok, kDlg).Hover(0, kDlg).Wait(499).Wait(1);
  ASSERT_TRUE(Show());
  ASSERT_GE(texts.size(), 5u);
  EXPECT_EQ(texts[1], u"ゲームを始めます。");
  EXPECT_EQ(texts[2], u"ゲームを始めます。");
  EXPECT_EQ(texts[3], u"ゲームを始めます。");
  EXPECT_EQ(texts[4], u"");
}

// Every control the dialog shows has its description shown whole: the
// text, wrapped as the box wraps it, is no taller than the box.
TEST_F(BootDialog, EveryShownControlsDescriptionFitsTheBox) {
  // Hides the fixture's member of the same name; these are the ids of the controls to point at.
  const int shown[] = {bootdlg::kMonitor,   bootdlg::kDeviceType, bootdlg::kScreenMode, bootdlg::kColourDepth,
                       bootdlg::kFilter,    bootdlg::kDoNotShow,  answer::Ok,           answer::Cancel,
                       bootdlg::kSettings};
  Painter painter;
  int measured = 0;
  host.SetStepObserver([&](Dialog& d) {
    if (d.ResourceId() != kDlg) return;
    const Control& box = d.Item(bootdlg::kDescription);
    // The box is empty before the first hover, and an empty text would fit without proving
    // anything.
    if (box.Text().empty()) return;
    ++measured;
    EXPECT_LE(painter.TextBlockHeight(box.Text(), box.Bounds().Width(), d.FontPoints(), d.FontFace()),
              box.Bounds().Height())
        << plat::Utf16ToUtf8(box.Text());
  });
  for (int id : shown) host.Hover(id, kDlg);
  ASSERT_TRUE(Show());
  // Guards against passing without a check: at least one text must have been measured for each id
  // in the list.
  EXPECT_GE(measured, static_cast<int>(std::size(shown)));
}

TEST_F(BootDialog, TheTitleBarMenuCentresItOnTheMainMonitorByMouseOrKeys) {
  std::vector<Rect> placed;
  host.SetStepObserver([&](Dialog& d) {
    // The whole sequence runs in the first step of the dialog. A filled list keeps it from running
    // again.
    if (d.ResourceId() != kDlg || !placed.empty()) return;
    ASSERT_EQ(d.SystemMenu().size(), 2u);
    EXPECT_EQ(d.SystemMenu()[0].id, 0);
    EXPECT_EQ(d.SystemMenu()[1].id, 16);
    EXPECT_EQ(d.SystemMenu()[1].text, u"メインモニターの中央に移動(&W)");
    // The dialog is moved away from the centre before each of the two ways, so it can only be
    // there afterwards because the command moved it.
    d.MoveTo(0, 0);
    EXPECT_TRUE(d.ChooseSystemMenu(16));
    EXPECT_FALSE(d.ChooseSystemMenu(17));
    placed.push_back(d.WindowRect());
    d.MoveTo(5, 7);
    // Alt and Space open the menu, and W picks the entry by the key mark in its text, which also
    // closes the menu.
    d.Key(plat::vk::kSpace, mod::Alt);
    EXPECT_TRUE(d.SystemMenuOpen());
    d.Key('W');
    EXPECT_FALSE(d.SystemMenuOpen());
    placed.push_back(d.WindowRect());
    // The help button of the title bar is swallowed.
    EXPECT_EQ(d.Send({MsgKind::SysCommand, syscmd::ContextHelp}), 1);
    // Ends with Cancel, which is why Show answers false below.
    d.End(answer::Cancel);
  });
  EXPECT_FALSE(Show());
  const Rect work = DesktopWorkArea();
  ASSERT_EQ(placed.size(), 2u);
  // Both positions must match the centre of the work area, so mouse and keys lead to the same
  // place.
  for (const Rect& r : placed) {
    EXPECT_EQ(r.left, work.left + (work.Width() - r.Width()) / 2);
    EXPECT_EQ(r.top, work.top + (work.Height() - r.Height()) / 2);
  }
}

TEST_F(BootDialog, NullArgumentsAreRefused) {
  // A missing window or system is refused before a dialog is opened, as the empty record below
  // shows.
  EXPECT_FALSE(ShowBootSettingDialogOnHost(nullptr, &system, &boot, &devices, nullptr));
  EXPECT_FALSE(ShowBootSettingDialogOnHost(window.get(), nullptr, &boot, &devices, nullptr));
  EXPECT_TRUE(host.Dialogs().empty());
}

}  // namespace
