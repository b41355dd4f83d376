#include <gtest/gtest.h>

#include <new>
#include <stdexcept>
#include <thread>
#include <vector>

#include "Common/DebugControl/DebugMenu.h"
#include "Common/DirectGraphics/Graphics.h"
#include "Common/ExitError.h"
#include "Common/MainWindow.h"
#include "Common/SaveControl/SystemInf.h"
#include "Common/SaveControl/SystemInfGuard.h"
#include "Common/TaskSystem/TaskController.h"
#include "Common/TaskSystem/TaskFixture.h"
#include "Common/TaskSystem/TaskUtility.h"
#include "Game/Main/GameMain.h"
#include "Lib/app/FrameTimer.h"
#include "platform/base/CaughtFailure.h"
#include "platform/base/Text.h"
#include "platform/gfx/Device.h"
#include "platform/posix/AppQueue.h"
#include "platform/posix/Clock.h"
#include "platform/posix/Thread.h"
#include "platform/window/HeadlessWindow.h"
#include "platform/window/Power.h"

namespace {

namespace g = plat::gfx;

std::vector<u32> g_sleeps;
plat::FakeClock* g_frameClock = nullptr;
// The pacing sleep on the fake clock: time passes, nothing waits.
void FrameFakeSleep(u32 ms) {
  g_sleeps.push_back(ms);
  g_frameClock->Advance(ms);
}

u32 g_work = 0;
TaskResult Busy(CTaskInfo*) {
  g_frameClock->Advance(g_work);
  return TASK_CONTINUE;
}

// Whole frames on a headless device, a task controller with recording
// bridges and a fake clock.
class FrameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    plat::SetClock(&clock_);
    g_frameClock = &clock_;
    g_sleeps.clear();
    SetFrameSleeper(&FrameFakeSleep);
    system_ = g::CreateSoftSystem();
    g::PresentParams p;
    p.backBufferWidth = 1280;
    p.backBufferHeight = 720;
    p.windowed = true;
    p.presentationInterval = g::present::IntervalImmediate;
    static int window;
    ASSERT_EQ(TheGraphics().CreateDevice(system_.Get(), 0, g::DeviceType::Hal, &window, 0x24, &p, g::fmt::X8R8G8B8,
                                         g::fmt::X8R8G8B8, 1280, 720, g::fmt::A8R8G8B8, 1, true, 0, false),
              hr::Ok);
    ASSERT_TRUE(controller_.Initialize(&input_, &graphics_));
    controller_.DefaultRoot()->SetMainProc(&Busy, nullptr);
    SetTaskController(&controller_);
    auto w = std::make_unique<plat::HeadlessWindow>(plat::WindowDesc{});
    Startup().window = std::move(w);
    OnMainWindowCreated();
    SetMainWindow(Startup().window.get());
    RunConditions() = runbit::kAll;
    MainWindowActive() = true;
    g_SystemInf.SetFrameRateIndex(2);
    FrameIntervalOverride = 0;
    g_FrameTimer = FrameTimer{};
    plat::power::ResetRecords();
  }
  void TearDown() override {
    SetTaskController(nullptr);
    SetMainWindow(nullptr);
    Startup().window.reset();
    TheGraphics().Destroy();
    SetFrameSleeper(nullptr);
    plat::SetClock(nullptr);
  }
  // One frame whose tasks take `workMs`; answers its pacing sleep.
  u32 Frame(u32 workMs) {
    g_work = workMs;
    const size_t before = g_sleeps.size();
    EXPECT_TRUE(RunFrame(0));
    return g_sleeps.size() > before ? g_sleeps.back() : 0;
  }

  plat::FakeClock clock_;
  g::Ref<g::System> system_;
  CTaskController controller_;
  lwtest::RecordingGraphics graphics_;
  lwtest::RecordingInput input_;
  lwtest::SystemInfGuard settings_;
};

TEST_F(FrameTest, EachFrameSleepsWhatIsLeftOfItsIntervalButAtLeastFourMs) {
  Frame(0);
  EXPECT_EQ(Frame(20), 4u);
  EXPECT_EQ(Frame(10), 6u);
  EXPECT_EQ(Frame(14), 4u);
  FrameIntervalOverride = 16;
  g_SystemInf.SetFrameRateIndex(0);  // 66 ms, but the override holds
  EXPECT_EQ(Frame(10), 6u);
  FrameIntervalOverride = 0;
  EXPECT_EQ(Frame(10), 56u);
}

TEST_F(FrameTest, AFullRedrawRequestMeasuresZeroAndRunsUnpaced) {
  Frame(0);
  Frame(10);
  FullRedrawRequest = 1;
  EXPECT_EQ(Frame(10), 4u);
  EXPECT_EQ(g_FrameTimer.cappedElapsed, 0u);
  EXPECT_EQ(FullRedrawRequest, 0u);
  EXPECT_EQ(Frame(10), 6u);
  EXPECT_NE(g_FrameTimer.cappedElapsed, 0u);
}

TEST_F(FrameTest, ALostDeviceSkipsWholeFramesAndTheFirstAfterTheResetMeasuresZero) {
  Frame(0);
  Frame(10);
  const size_t moves = graphics_.calls.size();
  TheGraphics().GetDevice()->Testing().LoseDevice();
  EXPECT_TRUE(RunFrame(0));
  EXPECT_TRUE(RunFrame(0));
  EXPECT_EQ(graphics_.calls.size(), moves);  // no task frame ran
  TheGraphics().GetDevice()->Testing().AllowReset();
  clock_.Advance(500);
  Frame(10);
  EXPECT_EQ(g_FrameTimer.cappedElapsed, 0u);
}

TEST_F(FrameTest, NoFramesRunWhileInactiveWithPauseOnOrWhileARunBitIsMissing) {
  g_SystemInf.SetPauseWhenInactive(true);
  MainWindowActive() = false;
  bool ran = true;
  EXPECT_TRUE(PumpAndRunFrame(&ran));
  EXPECT_FALSE(ran);
  g_SystemInf.SetPauseWhenInactive(false);
  EXPECT_TRUE(PumpAndRunFrame(&ran));
  EXPECT_TRUE(ran);
  MainWindowActive() = true;
  RunConditions() &= ~runbit::kNotSwitching;
  EXPECT_TRUE(PumpAndRunFrame(&ran));
  EXPECT_FALSE(ran);
}

std::vector<std::u16string> g_frameExitTexts;
int RecordFrameExitDialog(const ErrorDialogContent& c) {
  g_frameExitTexts.push_back(c.text);
  return mb::IdOk;
}

int g_throwing = 0;  // 1: want of memory, 2: anything else
TaskResult Throwing(CTaskInfo*) {
  if (g_throwing == 1) throw std::bad_alloc();
  throw std::runtime_error("broken");
}

// Nothing thrown in a frame or in a thread of the program (the want of memory
// most of all) passes the main loop: the run ends through the fatal path, with
// the exit dialog naming the code, and the window's destruction is asked for.
TEST_F(FrameTest, WhatAFrameOrAThreadThrowsEndsTheRunWithTheExitDialog) {
  const struct {
    const char* name;
    int throwing;
    bool inThread;
    const char16_t* number;
  } cases[] = {
      {"a frame runs out of memory", 1, false, u"【エラー番号】\r\nhr8007000e\r\n"},
      {"a frame fails otherwise", 2, false, u"【エラー番号】\r\nhr80004005\r\n"},
      {"a thread runs out of memory", 1, true, u"【エラー番号】\r\nhr8007000e\r\n"},
  };
  SetErrorDialogHost(&RecordFrameExitDialog);
  plat::SetFailureSink(&NoteCaughtFailure);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ResetFatalErrorState();
    g_frameExitTexts.clear();
    plat::ProgramQueue().Clear();
    g_throwing = c.throwing;
    if (c.inThread) {
      std::thread t;
      ASSERT_TRUE(plat::StartThread(&t, [] { throw std::bad_alloc(); }));
      t.join();
    } else {
      controller_.DefaultRoot()->SetMainProc(&Throwing, nullptr);
    }
    bool ran = false;
    EXPECT_TRUE(PumpAndRunFrame(&ran));
    ASSERT_EQ(g_frameExitTexts.size(), 1u);
    EXPECT_NE(g_frameExitTexts[0].find(c.number), std::u16string::npos) << plat::Utf16ToUtf8(g_frameExitTexts[0]);
    EXPECT_TRUE(FatalErrorOccurred());
    plat::AppMessage m;
    bool destroy = false;
    while (plat::ProgramQueue().Peek(&m)) destroy = destroy || m.message == plat::appmsg::kDestroy;
    EXPECT_TRUE(destroy);
    controller_.DefaultRoot()->SetMainProc(&Busy, nullptr);
  }
  plat::SetFailureSink(nullptr);
  SetErrorDialogHost(nullptr);
  ResetFatalErrorState();
}

}  // namespace
