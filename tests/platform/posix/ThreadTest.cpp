#include "platform/posix/Thread.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <new>
#include <string>

#include "platform/base/CaughtFailure.h"
#include "platform/base/LastError.h"
#include "platform/posix/Sync.h"
#include "platform/posix/ChildExit.h"
#include "platform/posix/ThreadLimit.h"

namespace {

u32 KernelId() { return static_cast<u32>(::syscall(SYS_gettid)); }

TEST(ThreadIdentity, EachThreadKeepsItsOwnKernelId) {
  const u32 mine = plat::CurrentThreadId();
  EXPECT_EQ(mine, KernelId());
  EXPECT_EQ(plat::CurrentThreadId(), mine);
  const u32 savedMain = plat::MainThreadId();
  plat::SetMainThreadId(mine);
  u32 other = 0, otherKernel = 0;
  bool otherIsMain = true;
  plat::Thread t;
  ASSERT_TRUE(t.Start([&] {
    other = plat::CurrentThreadId();
    otherKernel = KernelId();
    otherIsMain = plat::IsMainThread();
  }));
  t.Join();
  EXPECT_EQ(other, otherKernel);
  EXPECT_EQ(t.Id(), other);
  EXPECT_NE(other, mine);
  EXPECT_FALSE(otherIsMain);
  EXPECT_TRUE(plat::IsMainThread());
  plat::SetMainThreadId(savedMain);
}

// The id is remembered per thread; a forked child is a new thread with an
// id of its own and must not answer with its parent's.
TEST(ThreadIdentity, AForkedChildAnswersWithItsOwnId) {
  const u32 parent = plat::CurrentThreadId();
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const u32 id = plat::CurrentThreadId();
    ::_exit(id == KernelId() && id != parent ? 0 : 1);
  }
  EXPECT_TRUE(lwtest::ChildPassed(child, {{1, "the child answered with another id"}}));
}

// A thread's lowest level reaches the scheduler as a niceness, unless the
// process turned that off (a test run waiting for the thread each frame):
// the level is still recorded either way.
TEST(ThreadPriority, TheLowestLevelReachesTheSchedulerUnlessTurnedOff) {
  const int base = ::getpriority(PRIO_PROCESS, 0);
  if (base >= 10) GTEST_SKIP() << "the process runs at niceness " << base << " already";
  for (bool applied : {true, false}) {
    SCOPED_TRACE(applied);
    plat::SetSchedulerPriorities(applied);
    plat::ManualResetEvent lowered;
    int nice = -100;
    plat::Thread t;
    ASSERT_TRUE(t.Start([&] {
      lowered.Wait();
      nice = ::getpriority(PRIO_PROCESS, 0);  // the calling thread's own
    }));
    t.SetPriority(plat::ThreadPriority::Lowest);
    lowered.Set();
    t.Join();
    EXPECT_EQ(t.GetPriority(), plat::ThreadPriority::Lowest);
    EXPECT_EQ(nice, applied ? 10 : base);
  }
  plat::SetSchedulerPriorities(true);
}

// A thread the system refuses to make (here past the process limit, in a
// child process) is a failure with the last error set, never an exception
// that ends the program.
TEST(ThreadStart, ARefusedThreadIsAFailureWithTheLastErrorSet) {
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (!lwtest::LimitThreads(0)) ::_exit(2);
    bool ran = false;
    plat::SetLastError(0);
    plat::Thread t;
    const bool started = t.Start([&] { ran = true; });
    const u32 error = plat::GetLastError();
    std::thread s;
    plat::SetLastError(0);
    const bool made = plat::StartThread(&s, [&] { ran = true; });
    const bool ok = !started && !made && !ran && !t.Joinable() && !s.joinable() &&
                    error == win32err::NotEnoughMemory && plat::GetLastError() == win32err::NotEnoughMemory;
    ::_exit(ok ? 0 : 1);
  }
  EXPECT_TRUE(lwtest::ChildPassed(child, {{2, "the limit could not be set"}}));
}

// What a thread's body throws (the want of memory most of all) does not end
// the program: the program hears of it with its code, and the thread ends
// (in a child process, which a throw would end).
TEST(ThreadStart, WhatABodyThrowsIsReportedAndEndsOnlyTheThread) {
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    static HRESULT caught = 0;
    static std::string where;
    plat::SetFailureSink([](const char* file, u32, HRESULT code, const char*) {
      caught = code;
      where = file;
    });
    std::thread t;
    if (!plat::StartThread(&t, [] { throw std::bad_alloc(); })) ::_exit(2);
    t.join();
    plat::SetFailureSink(nullptr);
    ::_exit(caught == hr::OutOfMemory && where.ends_with("platform/posix/Thread.cpp") ? 0 : 1);
  }
  EXPECT_TRUE(lwtest::ChildPassed(child, {{2, "the thread was not started"}, {1, "the throw was not reported as want of memory"}}));
}

// The system refuses a thread with one error whether the thread's stack
// could not be had or a limit on threads was reached: the refusal is counted
// as what it was, so that what follows can name the true cause (in child
// processes: one allowed no new thread, one whose address space is full).
TEST(ThreadStart, ARefusedThreadIsCountedAsWhatRefusedIt) {
  const struct {
    const char* name;
    bool (*limit)();
    u32 forMemory, forThreads;
  } cases[] = {
      {"no thread allowed", [] { return lwtest::LimitThreads(0); }, 0, 1},
      {"no room for a stack", [] { return lwtest::LimitAddressSpace(); }, 1, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      const u32 memoryBefore = plat::ThreadsRefusedForMemory(), threadsBefore = plat::RefusedThreadCount();
      if (!c.limit()) ::_exit(2);
      std::thread t;
      plat::SetLastError(0);
      if (plat::StartThread(&t, [] {})) ::_exit(3);
      const bool ok = plat::ThreadsRefusedForMemory() - memoryBefore == c.forMemory &&
                      plat::RefusedThreadCount() - threadsBefore == c.forThreads &&
                      plat::GetLastError() == win32err::NotEnoughMemory;
      ::_exit(ok ? 0 : 1);
    }
    EXPECT_TRUE(lwtest::ChildPassed(child, {{2, "the limit could not be set"}, {3, "the thread was made"}}));
  }
}

}  // namespace
