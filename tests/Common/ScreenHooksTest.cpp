#include "Common/ScreenHooks.h"

#include <gtest/gtest.h>

#include "Common/BootSettings.h"
#include "Common/ExitError.h"
#include "Common/Game.h"
#include "Common/MainWindow.h"
#include "Common/SaveControl/SystemInf.h"
#include "Common/TraceCapture.h"
#include "Lib/app/FrameTimer.h"
#include "platform/posix/AppQueue.h"
#include "platform/window/Window.h"

namespace {

class ScreenHooksTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetScreenHookTraces();
    ResetFatalErrorState();
  }
  void TearDown() override {
    ResetFatalErrorState();
    ResetScreenHookTraces();
  }
  lwtest::TraceCapture trace_;
};

TEST_F(ScreenHooksTest, EveryEmptyEntryTracesOnceAndFailsAsItsCallerFailsWhenTheScreenCannotStart) {
  BootSettings boot;
  u32 out = 0;
  // Each entry twice: the second call fails the same way, silently.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    EXPECT_EQ(LogoPartStart(nullptr), TASK_ERROR);
    EXPECT_EQ(TitlePartStart(nullptr), TASK_ERROR);
    EXPECT_EQ(AdvPartStart(nullptr), TASK_ERROR);
    EXPECT_FALSE(ShowBootSettingDialog(nullptr, nullptr, nullptr, &boot, nullptr, &out));
    EXPECT_FALSE(RunSettingsDialog(nullptr, nullptr, nullptr, nullptr, true, true));
    RegisterSettingsTemplates();
    EXPECT_EQ(GetSettingsDialogWindow(), nullptr);
  }
  for (const char16_t* name :
       {u"LogoPartStart", u"TitlePartStart", u"AdvPartStart", u"ShowBootSettingDialog",
        u"RunSettingsDialog", u"RegisterSettingsTemplates", u"GetSettingsDialogWindow"}) {
    EXPECT_EQ(trace_.Count(std::u16string(u"not available: ") + name), 1u);
  }
  // A part that cannot start is the root task's fatal error.
  EXPECT_TRUE(HasFatalError());
}

TaskResult g_lastEntry = 0;
CTaskInfo* g_seenTask = nullptr;
TaskResult FakeEntry(CTaskInfo* task) {
  g_seenTask = task;
  return g_lastEntry;
}
bool FakeBoot(void*, void*, plat::gfx::System*, BootSettings* s, CDeviceInfoList*, u32*) {
  s->windowedOnly = 1;
  return true;
}

TEST_F(ScreenHooksTest, FilledEntriesAreCalledWithTheirArgumentsAndTraceNothing) {
  SetLogoPartStart(&FakeEntry);
  SetAdvPartStart(&FakeEntry);
  SetShowBootSettingDialog(&FakeBoot);
  CTaskInfo* task = reinterpret_cast<CTaskInfo*>(&g_lastEntry);
  g_lastEntry = TASK_REPEAT;
  EXPECT_EQ(LogoPartStart(task), TASK_REPEAT);
  EXPECT_EQ(g_seenTask, task);
  EXPECT_EQ(AdvPartStart(nullptr), TASK_REPEAT);
  BootSettings boot;
  EXPECT_TRUE(ShowBootSettingDialog(nullptr, nullptr, nullptr, &boot, nullptr, nullptr));
  EXPECT_EQ(boot.windowedOnly, 1);
  EXPECT_FALSE(trace_.Has(u"not available"));
  EXPECT_FALSE(HasFatalError());
  SetLogoPartStart(nullptr);
  SetAdvPartStart(nullptr);
  SetShowBootSettingDialog(nullptr);
  EXPECT_EQ(LogoPartStart(task), TASK_ERROR);
}

TEST(BootSettings, FillTakesTheBootBlockAndStoreGivesItBack) {
  CSystemInf record{};
  record.adapter = 2;
  record.deviceType = 1;
  record.screenFormat = 22;
  record.textureFormat = 21;
  record.textureFilter = 1;
  record.antialias = 4;
  record.vsync = 1;
  record.mipmap = 1;
  BootSettings s;
  s.pixelShaderLimit = 0;
  ASSERT_TRUE(FillBootSettings(&record, &s));
  EXPECT_EQ(s.adapter, 2u);
  EXPECT_EQ(s.screenFormat, 22u);
  EXPECT_EQ(s.antialias, 4u);
  EXPECT_EQ(s.vsync, 1);
  EXPECT_EQ(s.hardwareTnL, 0);
  EXPECT_EQ(s.pixelShaderLimit, 0xFFFF0200u);
  EXPECT_EQ(s.vertexShaderLimit, 0xFFFE0200u);
  EXPECT_EQ(s.width, 1280u);
  EXPECT_EQ(s.height, 720u);
  EXPECT_FALSE(FillBootSettings(nullptr, &s));

  s.screenFormat = 0;
  s.hardwareTnL = 1;
  record.windowX = 77;
  ASSERT_TRUE(StoreBootSettings(&record, s));
  EXPECT_EQ(record.screenFormat, 0u);
  EXPECT_EQ(record.hardwareTnL, 1);
  EXPECT_EQ(record.windowX, 77);  // outside the block: untouched
  EXPECT_FALSE(StoreBootSettings(nullptr, s));
}

TEST(StartupGlobals, FullRedrawRequestIsTheFrameTimersResetRequest) {
  const FrameTimer saved = g_FrameTimer;
  g_FrameTimer.resetRequest = 0;
  FullRedrawRequest = 1;
  EXPECT_EQ(g_FrameTimer.resetRequest, 1u);
  g_FrameTimer.Tick();
  EXPECT_EQ(FullRedrawRequest, 0u);
  EXPECT_EQ(g_FrameTimer.cappedElapsed, 0u);
  g_FrameTimer = saved;
  EXPECT_EQ(FrameIntervalOverride, 0u);
}

TEST(StartupGlobals, PendingStartStartsEmpty) {
  EXPECT_EQ(PendingLoadIndex, 0u);
  EXPECT_FALSE(PlayTimeCounting);
  EXPECT_TRUE(g_PendingStart.scriptName.empty());
  EXPECT_TRUE(g_PendingStart.label.empty());
  EXPECT_FALSE(g_PendingStart.freshStart);
  EXPECT_FALSE(g_PendingStart.bonusStart);
}

TEST(StartupGlobals, WheelNotchesAndTheFullScreenToggleOfTheMainWindow) {
  SetWheelNotches(-2);
  EXPECT_EQ(GetWheelNotches(), -2);
  SetWheelNotches(0);
  EXPECT_EQ(GetWheelNotches(), 0);

  plat::ProgramQueue().Clear();
  ASSERT_EQ(GetMainWindow(), nullptr);
  EXPECT_FALSE(ToggleFullScreen());
  EXPECT_EQ(plat::ProgramQueue().Pending(), 0u);
  std::unique_ptr<plat::Window> window;
  ASSERT_EQ(plat::CreateMainWindow(plat::WindowBackend::Headless, {}, &window), hr::Ok);
  SetMainWindow(window.get());
  EXPECT_TRUE(ToggleFullScreen());
  plat::Event e;
  ASSERT_TRUE(window->PollEvent(&e));
  EXPECT_EQ(e.kind, plat::EventKind::ToggleFullScreen);
  SetMainWindow(nullptr);
}

}  // namespace
