/*
 * Drives the root task's start-up steps by hand, one procedure call per simulated frame, and
 * checks where each path ends: the adventure part, the logo part or a fatal error. The fixture
 * replaces the entries of both parts with recorders, so a run stops at the hand-over and leaves
 * behind the frame number it happened in. Steps pass control on by changing the root's main
 * procedure, which the tests read back or call again. The job tests run a real worker thread and
 * tie it to the root through the job id in the root's work.
 */
#include "Game/Main/StartupTask.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "Common/ExitError.h"
#include "Common/ScreenHooks.h"
#include "Common/TaskSystem/TaskUtility.h"
#include "Common/TraceCapture.h"
#include "Game/Main/ThisGame.h"
#include "Game/SaveData/SaveTestEnv.h"
#include "Lib/app/CRC.h"
#include "Lib/app/FrameTimer.h"
#include "platform/base/Text.h"
#include "platform/posix/AppQueue.h"
#include "platform/posix/FileSystem.h"

namespace {

// The root task's procedures run one per frame, as the task controller runs them.
class StartupTaskTest : public savetest::SaveEnv {
 protected:
  void SetUp() override {
    SaveEnv::SetUp();
    SetGameObject(&game_);
    g_PendingStart = PendingStart{};
    PendingLoadIndex = 0;
    SetAdvPartStart(&AdventureEntry);
    SetLogoPartStart(&LogoEntry);
    // The list is a function-local static and outlives each fixture, so entries of an earlier test
    // would otherwise end RunUntilEntry before its first frame.
    entries().clear();
  }
  void TearDown() override {
    SetAdvPartStart(nullptr);
    SetLogoPartStart(nullptr);
    // A test may end with a work still on the root, for instance when an ASSERT stops it early.
    TaskReleaseWork(&root_);
    SaveEnv::TearDown();
  }
  struct Entry {
    int frame;
    bool workFilesThere;
  };
  // Static because the part entries are plain function pointers and get no fixture to store into.
  static std::vector<Entry>& entries() {
    static std::vector<Entry> e;
    return e;
  }
  static int& frame() {
    static int f = 0;
    return f;
  }
  // Looks for work files 122 to 125 at the moment of entry, since a check after the run could not
  // tell whether they were written in time.
  static TaskResult AdventureEntry(CTaskInfo*) {
    bool all = true;
    for (u32 n = 122; n <= 125; ++n) all = all && plat::FileExists(LocalSavePath(n));
    entries().push_back({frame(), all});
    return TASK_CONTINUE;
  }
  // The flag is always false here: the logo path does not look at the work files.
  static TaskResult LogoEntry(CTaskInfo*) {
    entries().push_back({frame(), false});
    return TASK_CONTINUE;
  }
  // Frames until the adventure part's entry ran (at most `limit`).
  void RunUntilEntry(int limit) {
    // The procedure is fetched anew each frame because a step may have replaced it. A failed
    // ASSERT leaves only this helper, not the test, which is why callers check the number of
    // entries afterwards.
    for (frame() = 1; frame() <= limit && entries().empty(); ++frame()) {
      TaskProc proc = root_.MainProc();
      ASSERT_NE(proc, nullptr);
      ASSERT_EQ(proc(&root_), TASK_CONTINUE) << frame();
    }
  }

  CThisGame game_;
  CTaskInfo root_;
  lwtest::TraceCapture trace_;
};

TEST_F(StartupTaskTest, ANewGameWritesTheWorkFilesBeforeTheAdventureStarts) {
  g_PendingStart.freshStart = true;
  root_.SetMainProc(&InitialStepRestart, nullptr);
  RunUntilEntry(10);
  ASSERT_EQ(entries().size(), 1u);
  EXPECT_TRUE(entries()[0].workFilesThere);
  EXPECT_EQ(entries()[0].frame, 4);  // restart, new save data, start, the adventure
  EXPECT_FALSE(g_PendingStart.freshStart);
}

TEST_F(StartupTaskTest, LoadingSave3StartsTheAdventureOneFrameLater) {
  ASSERT_EQ(game_.InitSaveData(), hr::Ok);
  WriteSnapshots();
  ASSERT_EQ(SaveLocalSlot(3, nullptr), hr::Ok);
  PendingLoadIndex = 3;
  root_.SetMainProc(&InitialStepRestart, nullptr);
  RunUntilEntry(10);
  ASSERT_EQ(entries().size(), 1u);
  // One more than the four frames of a new game.
  EXPECT_EQ(entries()[0].frame, 5);
}

TEST_F(StartupTaskTest, ARootThatStillHoldsAWorkEndsTheProgram) {
  CTaskWorkAlloc<CTWork_Initial> alloc;
  ASSERT_NE(TaskAllocWork(&root_, &TaskReleaseWorkProc, alloc), nullptr);
  EXPECT_EQ(InitialStepRestart(&root_), TASK_ERROR);
  EXPECT_TRUE(trace_.Has(u"タスクのワークが設定されたままです。"));
  EXPECT_EQ(GetFatalError().number, exiterr::TaskFailed);
}

TEST_F(StartupTaskTest, TheLogoStartsInTheFirstFrameAfterMoreThanASecond) {
  CTaskWorkAlloc<CTWork_Initial> alloc;
  ASSERT_NE(TaskAllocWork(&root_, &TaskReleaseWorkProc, alloc), nullptr);
  CTWork_Initial* work = nullptr;
  ASSERT_EQ(GetInitialWork(&root_, &work), hr::Ok);
  // The timer is global, so it is put back at the end; only EXPECTs follow, so a failed check
  // cannot skip that.
  const FrameTimer saved = g_FrameTimer;
  // Start and current time are both 500, so 1500 gives a difference of exactly 1000 and 1501 the
  // first one above it.
  work->startTime = g_FrameTimer.totalRaw = 500;
  root_.SetMainProc(&InitialStepWaitLogo, nullptr);
  // A frame of exactly 1000 ms more is not enough.
  g_FrameTimer.totalRaw = 1500;
  EXPECT_EQ(root_.MainProc()(&root_), TASK_CONTINUE);
  EXPECT_EQ(root_.MainProc(), &InitialStepWaitLogo);
  g_FrameTimer.totalRaw = 1501;
  EXPECT_EQ(root_.MainProc()(&root_), TASK_CONTINUE);
  // The step only installs the logo's procedure; it would run in the next frame.
  EXPECT_EQ(root_.MainProc(), &LogoPartStart);
  EXPECT_EQ(root_.Work(), nullptr);  // released at the hand-over
  g_FrameTimer = saved;
}

// A job that runs until it is told to stop.
class WaitingJob : public IThreadJob {
 public:
  explicit WaitingJob(std::atomic<int>* state) : state_(state) {}
  // The state goes from 0 (not started) to 1 (running) to 2, which is reached only after a cancel
  // request was seen.
  u32 Run(IThreadJobHandlerInterface* handler) override {
    *state_ = 1;
    while (!handler->IsCancelRequested()) std::this_thread::yield();
    *state_ = 2;
    return kJobCancelled;
  }

 private:
  // Belongs to the test, and must outlive the job.
  std::atomic<int>* state_;
};

TEST_F(StartupTaskTest, ClosingDuringStartUpCancelsTheAwaitedJob) {
  plat::AppQueue queue;
  // The worker is given the address of a local queue, so it has to be stopped before the test
  // returns.
  ASSERT_EQ(g_ThreadWorker.Start(&queue, 0), 0u);
  std::atomic<int> state{0};
  CTaskWorkAlloc<CTWork_Initial> alloc;
  ASSERT_NE(TaskAllocWork(&root_, &TaskReleaseWorkProc, alloc), nullptr);
  CTWork_Initial* work = nullptr;
  ASSERT_EQ(GetInitialWork(&root_, &work), hr::Ok);
  ASSERT_EQ(g_ThreadWorker.AddJob(&work->jobId, new WaitingJob(&state), 1000), 0u);
  while (state == 0) std::this_thread::yield();
  // The root's work goes with the program's end.
  ASSERT_TRUE(TaskReleaseWork(&root_));
  while (state == 1) std::this_thread::yield();
  // Reaching 2 shows that releasing the work cancelled the job, as nothing else here asks it to
  // stop.
  EXPECT_EQ(state, 2);
  g_ThreadWorker.Stop();
}

// A job that fails with the failure it was given.
class FailingJob : public IThreadJob {
 public:
  explicit FailingJob(Result failure) : failure_(std::move(failure)) {}
  u32 Run(IThreadJobHandlerInterface* handler) override {
    handler->SetFailure(failure_);
    return kJobFailed;
  }

 private:
  Result failure_;
};

// A start-up job's failure ends the run with the file that failure read
// (handed over from the worker with it), or none when it read no file.
TEST_F(StartupTaskTest, AFailedJobEndsTheRunNamingTheFileItFailedOn) {
  const struct {
    const char* what;
    Result failure;
    const char16_t* named;
  } cases[] = {
      {"a file it failed on", Result(kHrBrokenData, DataFault{u"/data/skin.dtax", DataFaultKind::Broken}),
       u"【ファイル】\n/data/skin.dtax\nファイルが壊れています。"},
      {"no file", Result(hr::OutOfMemory), nullptr},
  };
  plat::AppQueue queue;
  ASSERT_EQ(g_ThreadWorker.Start(&queue, 0), 0u);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Without this the file named by the first case could still show in the second, which expects
    // none.
    ResetFatalErrorState();
    CTaskWorkAlloc<CTWork_Initial> alloc;
    ASSERT_NE(TaskAllocWork(&root_, &TaskReleaseWorkProc, alloc), nullptr);
    CTWork_Initial* work = nullptr;
    ASSERT_EQ(GetInitialWork(&root_, &work), hr::Ok);
    ASSERT_EQ(g_ThreadWorker.AddJob(&work->jobId, new FailingJob(c.failure), 1000), 0u);
    // With the job finished beforehand, a single call of the waiting step must already report the
    // failure.
    ASSERT_EQ(g_ThreadWorker.WaitJob(work->jobId), 0u);
    root_.SetMainProc(&InitialStepWaitJob, nullptr);
    EXPECT_EQ(root_.MainProc()(&root_), TASK_ERROR);
    EXPECT_EQ(GetFatalError().code, static_cast<u32>(c.failure.Code()));
    // The file heading must appear exactly when the case names a file, so this also catches a
    // heading shown without one.
    EXPECT_EQ(ExitDialogText().find(u"【ファイル】") != std::u16string::npos, c.named != nullptr)
        << plat::Utf16ToUtf8(ExitDialogText());
    if (c.named) {
      EXPECT_NE(ExitDialogText().find(c.named), std::u16string::npos) << plat::Utf16ToUtf8(ExitDialogText());
    }
    // The job has ended; its id is cleared so that the release below has no job left to cancel.
    work->jobId = 0;
    ASSERT_TRUE(TaskReleaseWork(&root_));
  }
  g_ThreadWorker.Stop();
  ResetFatalErrorState();
}

TEST(StartupTaskUtilities, ValidateRangeWantsAnOrderedPositiveRange) {
  // The first argument does not decide the result in these cases: equal bounds pass, while a lower
  // bound of 0 or one above the upper (6 over 5) is refused.
  EXPECT_EQ(ValidateRange(99, 1, 1), hr::Ok);
  EXPECT_EQ(ValidateRange(0, 1, 5), hr::Ok);
  EXPECT_EQ(ValidateRange(0, 0, 5), hr::InvalidArg);
  EXPECT_EQ(ValidateRange(0, 6, 5), hr::InvalidArg);
  CThreadJob_Initial job;
  EXPECT_FALSE(job.IsCancelFlagSet());
  job.Cancel();
  EXPECT_TRUE(job.IsCancelFlagSet());
}

}  // namespace
