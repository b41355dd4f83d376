#include <gtest/gtest.h>

#include <memory>
#include <utility>

#include "Common/MainWindow.h"
#include "Common/SaveControl/SystemInf.h"
#include "Common/SaveControl/SystemInfGuard.h"
#include "Common/SystemOption/SettingListPropProc/SettingCallbacks.h"
#include "Game/Main/GameMain.h"
#include "Lib/app/InputPlus.h"
#include "platform/base/Keyboard.h"
#include "platform/posix/AppQueue.h"
#include "platform/posix/Clock.h"
#include "platform/window/HeadlessWindow.h"

namespace {

// The main window's procedure on a headless window: events are injected as
// the player makes them and dispatched as the loop does.
class WindowProcTest : public ::testing::Test {
 protected:
  void SetUp() override {
    plat::SetClock(&clock_);
    plat::ProgramQueue().Clear();
    auto w = std::make_unique<plat::HeadlessWindow>(plat::WindowDesc{});
    window_ = w.get();
    Startup().window = std::move(w);
    Startup().fullScreenOnly = false;
    OnMainWindowCreated();
    SetMainWindow(window_);
    RunConditions() = runbit::kAll;
    MainWindowActive() = true;
  }
  void TearDown() override {
    SetMainWindow(nullptr);
    Startup().window.reset();
    plat::ProgramQueue().Clear();
    RunConditions() = 0;
    plat::SetClock(nullptr);
  }
  // Dispatches what waits, except the program's own destruction (answered in `destroyPosted`).
  void Dispatch() {
    plat::Event e;
    while (window_->PollEvent(&e)) {
      if (e.kind == plat::EventKind::ProgramMessage && e.message == plat::appmsg::kDestroy) {
        destroyPosted = true;
        continue;
      }
      MainWindowProc(e);
    }
  }
  plat::FakeClock clock_;
  plat::HeadlessWindow* window_ = nullptr;
  lwtest::SystemInfGuard settings_;
  bool destroyPosted = false;
};

TEST_F(WindowProcTest, CtrlAltF4EndsTheProgramAtOnceAndF1GoesNowhere) {
  window_->InjectKey(plat::vk::kLControl, true);
  window_->InjectKey(plat::vk::kLMenu, true);
  window_->InjectKey(plat::vk::kF1 + 3, true);
  Dispatch();
  EXPECT_TRUE(destroyPosted);
  window_->Keyboard().ReleaseAll();
  destroyPosted = false;
  window_->InjectKey(plat::vk::kF1 + 3, true);  // F4 alone is an ordinary key
  window_->InjectKey(plat::vk::kF1, true);
  Dispatch();
  EXPECT_FALSE(destroyPosted);
}

// A key pressed and released before the frame reads the keyboard (a tap
// shorter than a frame) is pressed in that frame, F1 (which the chord table
// names, for a command that does nothing) as each other key that opens a
// screen, and up again in the next.
TEST_F(WindowProcTest, AKeyTappedWithinAFrameIsPressedInIt) {
  // Keys an earlier test left reported or down are read and let go first.
  for (int frame = 0; frame < 2; ++frame) {
    g_InputPlus.Update(true, false, 16, false, false);
    g_InputPlus.ClearFrame();
  }
  for (const u32 f : {1u, 2u, 3u, 8u, 9u}) {
    const u32 key = plat::vk::kF1 + f - 1;
    window_->InjectKey(key, true);
    window_->InjectKey(key, false);
    Dispatch();
    g_InputPlus.Update(true, false, 16, false, false);
    EXPECT_EQ(g_InputPlus.KeyPressed(key), 0x80) << "F" << f << " tapped";
    g_InputPlus.ClearFrame();
    g_InputPlus.Update(true, false, 16, false, false);
    EXPECT_EQ(g_InputPlus.KeyState(key), 0) << "F" << f << " a frame later";
    g_InputPlus.ClearFrame();
  }
}

TEST_F(WindowProcTest, FullScreenOnlyIgnoresAltEnterAndTheMaximiseButton) {
  Startup().fullScreenOnly = true;
  window_->InjectKey(plat::vk::kLMenu, true);
  window_->InjectKey(plat::vk::kReturn, true);
  window_->InjectMaximise();
  Dispatch();
  EXPECT_EQ(RunConditions(), runbit::kAll);
  EXPECT_FALSE(window_->IsFullScreen());
  EXPECT_FALSE(destroyPosted);
}

TEST_F(WindowProcTest, MinimisingAndAnEightBitDesktopStopFramesUntilTheyAreUndone) {
  EXPECT_FALSE(ShouldWaitForEvents());
  window_->Minimise();
  Dispatch();
  EXPECT_EQ(RunConditions() & runbit::kNotMinimised, 0u);
  EXPECT_TRUE(ShouldWaitForEvents());
  window_->Restore();
  Dispatch();
  EXPECT_EQ(RunConditions() & runbit::kNotMinimised, runbit::kNotMinimised);

  g_SystemInf.SetWindowed(true);
  window_->InjectDisplayChange(8);
  Dispatch();
  EXPECT_EQ(RunConditions() & runbit::kColourDepth, 0u);
  EXPECT_TRUE(window_->IsMinimised());
  EXPECT_TRUE(ShouldWaitForEvents());
  window_->InjectDisplayChange(32);
  Dispatch();
  EXPECT_EQ(RunConditions() & runbit::kColourDepth, runbit::kColourDepth);
}

TEST_F(WindowProcTest, AnInactiveWindowPausesFramesOnlyWhenTheSettingsSaySo) {
  g_SystemInf.SetPauseWhenInactive(true);
  window_->InjectFocus(false);
  Dispatch();
  EXPECT_FALSE(MainWindowActive());
  EXPECT_TRUE(ShouldWaitForEvents());
  g_SystemInf.SetPauseWhenInactive(false);
  EXPECT_FALSE(ShouldWaitForEvents());
  window_->InjectFocus(true);
  Dispatch();
  EXPECT_TRUE(MainWindowActive());
}

TEST_F(WindowProcTest, TheCursorHidesAfterTheIdleTimeAndComesBackOnInput) {
  g_SystemInf.SetAutoHideCursor(true);
  g_SystemInf.SetAutoHideCursorTime(2000);
  g_InputPlus.UpdateIdleTime();
  clock_.Advance(1900);
  window_->SetTimer(1, 100);
  clock_.Advance(100);
  Dispatch();
  EXPECT_FALSE(window_->IsCursorShown());
  window_->InjectMouseButton(plat::vk::kLButton, true, 10, 10);
  Dispatch();
  EXPECT_TRUE(window_->IsCursorShown());
  window_->InjectMouseButton(plat::vk::kLButton, false, 10, 10);
  g_SystemInf.SetAutoHideCursor(false);
  clock_.Advance(5000);
  Dispatch();
  EXPECT_TRUE(window_->IsCursorShown());
}

TEST_F(WindowProcTest, TheSettingsApplyGivesTheWindowTheCursorOfTheirShape) {
  BindProgramToSettings();
  void (*apply)(u32) = GetSettingsProgramBinding().applyCursor;
  ASSERT_NE(apply, nullptr);
  // 1 is the program's own cursor; the table's other entries, and shapes past it, are the arrow.
  const std::pair<u32, plat::CursorShape> cases[] = {{1, plat::CursorShape::Program}, {0, plat::CursorShape::Arrow},
                                                     {1, plat::CursorShape::Program}, {3, plat::CursorShape::Arrow},
                                                     {1, plat::CursorShape::Program}, {9, plat::CursorShape::Arrow}};
  for (const auto& [shape, expected] : cases) {
    apply(shape);
    EXPECT_EQ(window_->GetCursorShape(), expected) << "shape " << shape;
  }
  SetSettingsProgramBinding({});
}

TEST_F(WindowProcTest, WheelMessagesOfOneFrameAddUp) {
  SetWheelNotches(0);
  window_->InjectWheel(60);
  window_->InjectWheel(60);
  Dispatch();
  EXPECT_EQ(GetWheelNotches(), 1);
  EndFrameWheel(16);
  window_->InjectWheel(120);
  window_->InjectWheel(120);
  Dispatch();
  EXPECT_EQ(GetWheelNotches(), 2);
  EndFrameWheel(16);
}

}  // namespace
