// The settings dialogs as a fresh program first shows them, painted by the
// dialog painter.
#include <gtest/gtest.h>

#include "Common/DirectGraphics/DeviceInfo.h"
#include "Common/SaveControl/SystemFile.h"
#include "Common/SaveControl/SystemFileFolderGuard.h"
#include "Common/SaveControl/SystemInfGuard.h"
#include "Common/SystemOption/BootSettingDialog.h"
#include "Common/SystemOption/SettingListPropProc/SettingListProp.h"
#include "Common/SystemOption/SettingListPropProc/SettingPages.h"
#include "platform/gfx/Device.h"
#include "platform/ui/DialogGolden.h"
#include "platform/ui/HeadlessHost.h"
#include "platform/window/Window.h"

namespace {

using namespace plat::ui;

class SettingsGolden : public ::testing::Test {
 protected:
  void SetUp() override {
    SetCurrentHost(&host);
    RegisterSettingsDialogTemplates();
    ResetAllSystemSettings();
  }
  void TearDown() override { SetCurrentHost(nullptr); }

  // Paints the dialog `id` when it is on top for the `turn`-th time.
  void PaintAt(int id, int turn, const std::string& name) {
    host.SetStepObserver([this, id, turn, name](Dialog& d) {
      if (d.ResourceId() != id || seen++ != turn) return;
      std::string report;
      EXPECT_TRUE(lwtest::MatchesDialogGolden(d, name, &report)) << report;
      painted = true;
    });
  }

  // Runs the start-up dialog on a headless window with the settings as
  // they stand; the painting set up before it checks the golden.
  void ShowStartUpDialog() {
    std::unique_ptr<plat::Window> window;
    ASSERT_EQ(plat::CreateMainWindow(plat::WindowBackend::Headless, {}, &window), hr::Ok);
    plat::gfx::Ref<plat::gfx::System> system = plat::gfx::CreateSoftSystem({});
    BootSettings boot;
    FillBootSettings(&g_SystemInf, &boot);
    CDeviceInfoList devices;
    ASSERT_TRUE(ShowBootSettingDialogOnHost(window.get(), system.Get(), &boot, &devices, nullptr));
    EXPECT_TRUE(painted);
  }

  lwtest::SystemSettingsGuard guard;
  // The settings dialog saves the settings when it closes.
  lwtest::SystemFileFolderGuard systemFile;
  HeadlessHost host;
  int seen = 0;
  bool painted = false;
};

TEST_F(SettingsGolden, StartUpDialog) {
  PaintAt(kBootDialogTemplate, 0, "settings_boot");
  ShowStartUpDialog();
}

// The longest description a shown control has, whole in its box.
TEST_F(SettingsGolden, StartUpDialogDescribingTheFiltering) {
  host.Hover(bootdlg::kFilter, kBootDialogTemplate);
  PaintAt(kBootDialogTemplate, 1, "settings_boot_filtering");
  ShowStartUpDialog();
}

TEST_F(SettingsGolden, SettingsDialogOnItsFirstPage) {
  BindSettingsPages();
  PaintAt(kSettingsDialogTemplate, 0, "settings_first_page");
  ASSERT_TRUE(RunSettingsDialogModal(nullptr, nullptr, nullptr, nullptr, true, true));
  EXPECT_TRUE(painted);
}

TEST_F(SettingsGolden, SettingsDialogOnTheKeyConfigParent) {
  host.Select(kSettingsTreeId, 5, kSettingsDialogTemplate).Hover(kSettingsResetAllId, kSettingsDialogTemplate);
  PaintAt(kSettingsDialogTemplate, 2, "settings_keyconfig");
  ASSERT_TRUE(RunSettingsDialogModal(nullptr, nullptr, nullptr, nullptr, true, true));
  EXPECT_TRUE(painted);
}

}  // namespace
