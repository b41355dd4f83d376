#include <gtest/gtest.h>
#include <errno.h>
#include <sys/wait.h>
#include <unistd.h>

#include <memory>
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
#include "Game/Main/StarvedHeap.h"
#include "Lib/app/FrameTimer.h"
#include "platform/base/CaughtFailure.h"
#include "platform/base/Text.h"
#include "platform/gfx/Device.h"
#include "platform/posix/AppQueue.h"
#include "platform/posix/ChildExit.h"
#include "platform/posix/Clock.h"
#include "platform/posix/MemoryReserve.h"
#include "platform/posix/Thread.h"
#include "platform/posix/ThreadLimit.h"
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

// A task whose frame wants memory: it takes blocks until none is given
// (with a starved heap, the heap runs dry as the task starts).
std::vector<std::unique_ptr<char[]>>* g_taken = nullptr;
lwtest::StarvedHeap* g_starved = nullptr;
TaskResult TakingMemory(CTaskInfo*) {
  if (g_starved) g_starved->Start();
  for (;;) g_taken->push_back(std::make_unique<char[]>(size_t{64} << 10));
}

// A frame whose task finds the heap empty ends the run through the fatal
// path, as a frame that runs out does: the memory held back for the run's
// end is given back at the frame's edge before anything there is made, so
// that neither the record, nor its trace, nor the exit dialog throws again
// (on a heap that, from the task on, refuses every allocation while that
// memory is held).
TEST_F(FrameTest, AFrameOnAnEmptyHeapEndsTheRunWithTheExitDialogSayingMemory) {
  // In a child process: the frame cut off by the want of memory leaves the
  // scene as it was cut, which the run would only shut down.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    SetErrorDialogHost(&RecordFrameExitDialog);
    plat::SetFailureSink(&NoteCaughtFailure);
    ResetFatalErrorState();
    g_frameExitTexts.clear();
    plat::ProgramQueue().Clear();
    std::vector<std::unique_ptr<char[]>> taken;
    g_taken = &taken;
    controller_.DefaultRoot()->SetMainProc(&TakingMemory, nullptr);
    if (!plat::HoldMemoryReserve(size_t{1} << 20)) ::_exit(2);
    bool ran = false, goesOn = false;
    unsigned refused = 0;
    {
      lwtest::StarvedHeap starved(false);
      g_starved = &starved;
      try {
        goesOn = PumpAndRunFrame(&ran);
      } catch (const std::bad_alloc&) {
        ::_exit(3);
      }
      g_starved = nullptr;
      refused = starved.Refused();
    }
    if (refused == 0) ::_exit(4);
    if (plat::MemoryReserveBytes() != 0) ::_exit(5);
    if (!goesOn || !FatalErrorOccurred() || g_frameExitTexts.size() != 1) ::_exit(6);
    if (g_frameExitTexts[0].find(u"【エラー番号】\r\nhr8007000e\r\n") == std::u16string::npos) ::_exit(7);
    if (g_frameExitTexts[0].find(u"【原因】\r\nメモリが足りません。") == std::u16string::npos) ::_exit(8);
    ::_exit(0);
  }
  EXPECT_TRUE(lwtest::ChildPassed(child, {{2, "the memory was not held back"},
                                           {3, "the want of memory left the frame"},
                                           {4, "the heap refused nothing"},
                                           {5, "the memory held back was not given back"},
                                           {6, "no exit dialog, or the run went on"},
                                           {7, "the dialog does not name the want of memory's code"},
                                           {8, "the dialog does not say memory ran short"}}));
}

// The same under a real limit on the process's memory (in a child process
// whose address space is full but for the memory held back, as the program
// holds it): the frame's task runs the heap dry, and the run ends with the
// exit dialog's text (here sent to the parent) and the exit code 1.
TEST_F(FrameTest, AFrameThatRunsOutUnderALimitEndsWithExitCodeOneAndTheExitText) {
  if (lwtest::SanitizerHeap()) GTEST_SKIP() << "a sanitizer's heap ends the process when the system refuses it memory";
  int pipe[2];
  ASSERT_EQ(::pipe(pipe), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(pipe[0]);
    SetErrorDialogHost(&RecordFrameExitDialog);
    plat::SetFailureSink(&NoteCaughtFailure);
    ResetFatalErrorState();
    g_frameExitTexts.clear();
    plat::ProgramQueue().Clear();
    g_taken = new std::vector<std::unique_ptr<char[]>>;
    g_taken->reserve(1 << 16);
    controller_.DefaultRoot()->SetMainProc(&TakingMemory, nullptr);
    if (!plat::HoldMemoryReserve(size_t{32} << 20)) ::_exit(2);
    if (!lwtest::LimitAddressSpace()) ::_exit(3);
    bool ran = false;
    try {
      PumpAndRunFrame(&ran);
    } catch (...) {
      ::_exit(4);
    }
    // What the dialog said goes to the parent; the run's code is the program's.
    const std::string text = g_frameExitTexts.size() == 1 ? plat::Utf16ToUtf8(g_frameExitTexts[0]) : std::string();
    if (!text.empty() && ::write(pipe[1], text.data(), text.size()) != static_cast<ssize_t>(text.size())) ::_exit(5);
    ::close(pipe[1]);
    ::_exit(FatalErrorOccurred() ? 1 : 0);
  }
  ::close(pipe[1]);
  std::string said;
  char buffer[4096];
  for (ssize_t n; (n = ::read(pipe[0], buffer, sizeof buffer)) != 0;) {
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) break;
    said.append(buffer, static_cast<size_t>(n));
  }
  ::close(pipe[0]);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << "the child ended by signal " << WTERMSIG(status);
  const int code = WEXITSTATUS(status);
  EXPECT_NE(code, 2) << "the memory was not held back";
  EXPECT_NE(code, 3) << "the limit could not be set";
  EXPECT_NE(code, 4) << "the want of memory left the frame";
  EXPECT_EQ(code, 1);
  EXPECT_NE(said.find("エラーが発生したため、アプリケーションを終了します。"), std::string::npos) << said;
  EXPECT_NE(said.find("【エラー番号】\r\nhr8007000e\r\n"), std::string::npos) << said;
  EXPECT_NE(said.find("【原因】\r\nメモリが足りません。"), std::string::npos) << said;
}

}  // namespace
