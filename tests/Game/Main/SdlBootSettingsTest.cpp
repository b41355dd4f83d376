// The start-up dialog in a window of its own on a private X server, driven
// by the real mouse through the server's test extension: "環境設定(&E)"
// opens the settings dialog, a switch is clicked, OK closes the settings
// and OK the start-up dialog, and the system file on disk holds the switch.
#include <gtest/gtest.h>

#if defined(LW_HAVE_SDL2) && defined(LW_HAVE_XTEST)

#include <SDL2/SDL.h>

#include <chrono>
#include <memory>

#include "Common/BootSettings.h"
#include "Common/DirectGraphics/DeviceInfo.h"
#include "Common/SaveControl/SystemFile.h"
#include "Common/SaveControl/SystemInfGuard.h"
#include "Common/SystemOption/BootSettingDialog.h"
#include "Common/SystemOption/SettingListPropProc/PageTemplates.h"
#include "Common/SystemOption/SettingListPropProc/SettingListProp.h"
#include "Common/SystemOption/SettingListPropProc/SettingPageTable.h"
#include "Common/SystemOption/SettingListPropProc/SettingPages.h"
#include "lwfixture/lib/TempDir.h"
#include "platform/gfx/Device.h"
#include "platform/sdl/XvfbDialogWindow.h"
#include "platform/window/Window.h"

namespace {

using namespace plat::ui;

constexpr int kSettingsButton = 1289, kBgmSwitch = 1059;

class SdlBootSettings : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(window_.Open("start-up"));
    ResetAllSystemSettings();
    g_SystemInf.SetConfirmEnabled(10, false);  // OK asks nothing: one press each
    BindSettingsPages();
    RegisterSettingsDialogTemplates();
    SetSystemFileFolder(dir_.Path());
  }
  void TearDown() override { SetSystemFileFolder(u""); }
  void ClickAt(Dialog& top, Dialog& d, int id) { window_.ClickAt(top, d, id); }
  static Dialog* SoundPage(Dialog& top) {
    for (Dialog* c : top.Children())
      if (c->ResourceId() == kSoundPageTemplateId) return c;
    return nullptr;
  }

  lwtest::SystemSettingsGuard guard_;
  lwfix::TempDir dir_;
  lwtest::XvfbDialogWindow window_;
};

TEST_F(SdlBootSettings, TheRealMouseOpensTheSettingsChangesASwitchAndPressesOkTwice) {
  std::unique_ptr<plat::Window> owner;
  ASSERT_EQ(plat::CreateMainWindow(plat::WindowBackend::Headless, {}, &owner), hr::Ok);
  plat::gfx::Ref<plat::gfx::System> system = plat::gfx::CreateSoftSystem({});
  BootSettings boot;
  FillBootSettings(&g_SystemInf, &boot);
  CDeviceInfoList devices;
  const bool bgmAtStart = g_SystemInf.IsBgmEnabled();

  // One real input per stage; the next stage waits until the last one showed.
  enum Stage { OpenSettings, FlipSwitch, SettingsOk, BootOk, Done } stage = OpenSettings;
  bool settingsSeen = false;
  lwtest::FocusSettled settled;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  OverlayHost& host = window_.Host();
  host.SetStepObserver([&](Dialog& top) {
    if (std::chrono::steady_clock::now() > end) {
      top.End(answer::Cancel);  // stuck: the checks below say where
      return;
    }
    const bool settings = top.ResourceId() == kSettingsDialogTemplate;
    settingsSeen |= settings;
    Dialog* page = settings ? SoundPage(top) : nullptr;
    switch (stage) {
      case OpenSettings:
        if (top.ResourceId() != kBootDialogTemplate) return;
        // The pointer in the window first, so the click lands in it.
        if (SDL_GetMouseFocus() != window_.Window()) {
          window_.PointerTo({4, 4});
          return;
        }
        if (!settled(window_.Window())) return;
        ClickAt(top, top, kSettingsButton);
        stage = FlipSwitch;
        break;
      case FlipSwitch:
        if (!page) return;
        ClickAt(top, *page, kBgmSwitch);
        stage = SettingsOk;
        break;
      case SettingsOk:
        if (!page || page->Item(kBgmSwitch).Checked() == bgmAtStart) return;
        ClickAt(top, top, answer::Ok);
        stage = BootOk;
        break;
      case BootOk:
        if (top.ResourceId() != kBootDialogTemplate) return;
        ClickAt(top, top, answer::Ok);
        stage = Done;
        break;
      case Done:
        break;
    }
  });
  EXPECT_TRUE(ShowBootSettingDialogOnHost(owner.get(), system.Get(), &boot, &devices, nullptr));
  host.SetStepObserver(nullptr);
  ASSERT_TRUE(settingsSeen) << "the settings dialog never opened";
  ASSERT_EQ(stage, Done);

  CSystemInf file;
  CKeyAssignInfo keys;
  CAnalogKeySettingPack analog;
  ASSERT_EQ(ReadSystemFileAtPath(GetSystemFilePath().c_str(), &file, &keys, &analog, nullptr), hr::Ok);
  EXPECT_EQ(file.IsBgmEnabled(), !bgmAtStart);
  EXPECT_EQ(g_SystemInf.IsBgmEnabled(), !bgmAtStart);
}

}  // namespace

#endif  // LW_HAVE_SDL2 && LW_HAVE_XTEST
