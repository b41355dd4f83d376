// The main window's screen modes through the whole program, headless: the
// graphics object places the window for each mode (style, place, size,
// visibility), start-up makes the device in the mode the settings hold, and
// coming back from full screen puts the window at the place they hold.
#include <gtest/gtest.h>

#include <cstddef>

#include "Common/DirectGraphics/Graphics.h"
#include "Common/MainWindow.h"
#include "Common/SaveControl/SystemInf.h"
#include "Game/Main/GameMain.h"
#include "Game/Main/ProgramTestUtil.h"
#include "Game/Main/ThisGame.h"
#include "Lib/app/InputPlus.h"
#include "lwfixture/lib/SystemFileFixture.h"
#include "platform/posix/AppQueue.h"
#include "platform/ui/HeadlessHost.h"
#include "platform/window/Display.h"
#include "platform/window/HeadlessWindow.h"

namespace {

TaskResult WindowModeLogoStays(CTaskInfo*) { return TASK_CONTINUE; }

// The start-up dialog's double for a player who keeps what the settings hold.
bool KeepBootSettings(void*, void*, plat::gfx::System*, BootSettings* s, CDeviceInfoList*, u32*) {
  s->deviceType = 1;
  s->textureFormat = 21;
  s->textureFilter = 1;
  return true;
}

class WindowModeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InstallWholeRun(dir_, &clock_, &thisGame_, &host_, &WindowModeLogoStays);
    options_.backend = plat::WindowBackend::Headless;
    options_.logPath = dir_ / u"lanternwake.log";
    options_.documentsFolder = dir_ / u"docs";
    options_.runLoop = false;  // the test runs the frames
  }
  void TearDown() override {
    if (GetMainWindow()) OnMainWindowDestroy();
    ReleaseMainWindowAndHost();
    RemoveWholeRun();
    plat::ProgramQueue().Clear();
  }

  plat::HeadlessWindow* Window() { return static_cast<plat::HeadlessWindow*>(Startup().window.get()); }
  // Alt+Enter as the window procedure gets it, with a frame after it.
  void AltEnter() {
    plat::ProgramQueue().Post(0x8000);
    bool ran = false;
    ASSERT_TRUE(PumpAndRunFrame(&ran));
  }
  bool FullScreen() { return Window()->IsFullScreen() && !g_SystemInf.IsWindowed(); }
  bool Windowed() { return !Window()->IsFullScreen() && g_SystemInf.IsWindowed(); }

  lwfix::TempDir dir_;
  plat::FakeClock clock_;
  CThisGame thisGame_;
  plat::ui::HeadlessHost host_;
  ProgramOptions options_;
};

TEST_F(WindowModeTest, EachModeGivesTheWindowItsStyleAndBackInAWindowItStandsWhereTheSettingsSay) {
  ASSERT_EQ(GameMain(options_), 0);
  ASSERT_NE(Window(), nullptr);
  ASSERT_TRUE(Windowed());
  // A fresh system file: centred on the fixed 1920x1080 desktop, framed, shown.
  plat::WindowPlacement p = Window()->LastPlacement();
  EXPECT_FALSE(p.fullScreen);
  EXPECT_TRUE(p.caption);
  EXPECT_FALSE(p.topmost);
  EXPECT_EQ(p.topLeft, (Point{320, 180}));
  EXPECT_EQ(p.client, (Size{1280, 720}));
  EXPECT_TRUE(p.show);
  EXPECT_TRUE(Window()->IsVisible());

  AltEnter();
  ASSERT_TRUE(FullScreen());
  EXPECT_FALSE(TheGraphics().GetPresentParams().windowed);
  p = Window()->LastPlacement();
  EXPECT_TRUE(p.fullScreen);
  EXPECT_FALSE(p.caption);
  EXPECT_TRUE(p.topmost);
  EXPECT_TRUE(p.show);

  // The place the settings hold is where the window comes back, not where it was.
  g_SystemInf.SetWindowPos(100, 60);
  AltEnter();
  ASSERT_TRUE(Windowed());
  EXPECT_TRUE(TheGraphics().GetPresentParams().windowed);
  EXPECT_EQ(Window()->WindowRect(), (Rect{100, 60, 1380, 780}));
  p = Window()->LastPlacement();
  EXPECT_TRUE(p.caption);
  EXPECT_FALSE(p.topmost);
}

// While the game runs the graphics object reaches the main window for its
// placement, its background (the class's black) and the wait cursor, which
// stands over an Alt+Enter and is gone after it; the shutdown takes all
// three away.
TEST_F(WindowModeTest, TheDeviceReachesTheMainWindowWhileTheGameRunsAndNotAfter) {
  ASSERT_EQ(GameMain(options_), 0);
  ASSERT_NE(Window(), nullptr);
  const GraphicsWindowHooks& hooks = GetGraphicsWindowHooks();
  ASSERT_NE(hooks.applyWindowMode, nullptr);
  ASSERT_NE(hooks.backgroundColor, nullptr);
  ASSERT_NE(hooks.waitCursor, nullptr);
  COLORREF colour = 0x123456;
  // Headless, the device knows the main window by the window object.
  plat::gfx::WindowRef deviceWindow = static_cast<plat::Window*>(Window());
  EXPECT_TRUE(hooks.backgroundColor(deviceWindow, &colour));
  EXPECT_EQ(colour, 0u);
  EXPECT_EQ(Window()->BackgroundColor(), 0u);
  int other = 0;
  EXPECT_FALSE(hooks.backgroundColor(&other, &colour));

  // The device was made without a mode change: no wait cursor yet.
  EXPECT_EQ(Window()->WaitCursorShows(), 0u);
  AltEnter();
  ASSERT_TRUE(FullScreen());
  EXPECT_EQ(Window()->WaitCursorShows(), 1u);
  EXPECT_FALSE(Window()->IsWaitCursorShown());
  AltEnter();
  ASSERT_TRUE(Windowed());
  EXPECT_EQ(Window()->WaitCursorShows(), 2u);
  EXPECT_FALSE(Window()->IsWaitCursorShown());

  // The shutdown as the program's body runs it.
  OnMainWindowDestroy();
  ReleaseMainWindowAndHost();
  EXPECT_EQ(hooks.applyWindowMode, nullptr);
  EXPECT_EQ(hooks.backgroundColor, nullptr);
  EXPECT_EQ(hooks.waitCursor, nullptr);
}

// A game quit in full screen saved its back buffer's format: the next start
// makes the device in full screen, and the first Alt+Enter goes to a window
// at the saved place (no switch to the mode the game is already in).
TEST_F(WindowModeTest, SettingsSavedInFullScreenStartInFullScreen) {
  lwfix::SystemFileImage file = lwfix::SystemFileImage::Defaults();
  file.SetStoredField(offsetof(CSystemInf, screenFormat), 4, plat::gfx::fmt::X8R8G8B8)
      .SetStoredField(offsetof(CSystemInf, windowed), 1, 0)
      .SetStoredField(offsetof(CSystemInf, windowX), 4, 200)
      .SetStoredField(offsetof(CSystemInf, windowY), 4, 100);
  ASSERT_TRUE(plat::CreateDirectory(dir_ / u"game/SaveData"));
  ASSERT_TRUE(file.WriteTo(dir_ / u"game/SaveData/lanternwakeSys.bin"));
  SetShowBootSettingDialog(&KeepBootSettings);

  ASSERT_EQ(GameMain(options_), 0);
  ASSERT_NE(Window(), nullptr);
  EXPECT_TRUE(FullScreen());
  EXPECT_FALSE(TheGraphics().GetPresentParams().windowed);
  EXPECT_EQ(TheGraphics().GetScreenMode(), 1u);
  EXPECT_TRUE(Window()->LastPlacement().fullScreen);

  AltEnter();
  ASSERT_TRUE(Windowed());
  EXPECT_TRUE(TheGraphics().GetPresentParams().windowed);
  EXPECT_EQ(Window()->WindowRect(), (Rect{200, 100, 1480, 820}));
}

// The pointer is read in the picture's own pixels, whatever shows the
// picture: in a window away from the desktop's corner, and in full screen
// on monitors of other sizes, where the picture is scaled and centred. The
// input state (which the screens' items read for moves, clicks, drags and
// the wheel) then has the pixel of the picture under the pointer.
TEST_F(WindowModeTest, ThePointerIsReadInThePicturesPixelsInAWindowAndInFullScreen) {
  ASSERT_EQ(GameMain(options_), 0);
  ASSERT_NE(Window(), nullptr);
  plat::FixedDisplay display;
  plat::SetDisplay(&display);
  const Point points[] = {{0, 0}, {640, 360}, {1279, 719}, {101, 653}};
  const auto pointerReads = [&](const char* where) {
    for (const Point p : points) {
      Window()->InjectMouseMove(p.x, p.y);
      bool ran = false;
      ASSERT_TRUE(PumpAndRunFrame(&ran));
      ASSERT_TRUE(ran);
      EXPECT_EQ((Point{g_InputPlus.MouseX(), g_InputPlus.MouseY()}), p) << where;
    }
  };
  pointerReads("in a window at (320, 180)");
  const Rect monitors[] = {{0, 0, 1920, 1080}, {0, 0, 2560, 1440}, {0, 0, 1280, 1024}};
  for (const Rect& m : monitors) {
    display.SetMonitors({{0, m, m, true}});
    AltEnter();
    ASSERT_TRUE(FullScreen());
    pointerReads(m.Width() == 1920 ? "in full screen at 1920x1080" : m.Width() == 2560 ? "at 2560x1440" : "at 1280x1024");
    AltEnter();
    ASSERT_TRUE(Windowed());
  }
  plat::SetDisplay(nullptr);
}

}  // namespace
