/*
 * Drives a job worker through its public calls and checks which jobs ran, in what order, when they
 * were deleted and what each left behind. Job objects write to a journal shared with the test, and
 * gated jobs signal their start and then block, so a test can act while one is known to be
 * running. A job handed over with AddJob belongs to the worker; a refused one stays with the
 * caller. The later tests cover the HRESULT wrappers, the function job, the plain thread class,
 * and message boxes asked for on a worker while the main thread waits for it.
 */
#include "Lib/app/ThreadWorker.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <new>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "Lib/app/DataFault.h"
#include "Lib/app/JobWait.h"
#include "Lib/app/Trace.h"
#include "platform/posix/Thread.h"
#include "platform/ui/HeadlessHost.h"
#include "platform/ui/MessageBox.h"

namespace {

// What the jobs of one test did, in order.
struct Journal {
  // Guards `events` only. The counters are atomics, so a test can read them while the worker is
  // running.
  std::mutex m;
  std::vector<std::string> events;
  std::atomic<int> running{0};
  std::atomic<int> maxRunning{0};
  // Raised by the job's destructor, so a test can tell that the worker gave up the object, whether
  // or not it ever ran.
  std::atomic<int> deleted{0};
  void Add(const std::string& e) {
    std::lock_guard<std::mutex> g(m);
    events.push_back(e);
  }
  // Hands out a copy made under the lock, because the worker may still be appending while the test
  // compares.
  std::vector<std::string> Events() {
    std::lock_guard<std::mutex> g(m);
    return events;
  }
};

// A job that records its run; it can be held at its start until released,
// and gives up when cancelled.
class CThreadJob_Test : public IThreadJob {
 public:
  // A `detail` of 0 means that Run never calls SetDetail, so such a case shows what the worker
  // reports by itself.
  CThreadJob_Test(Journal& j, std::string name, u32 result = kJobSucceeded, i32 detail = 0, bool gated = false)
      : j_(j), name_(std::move(name)), result_(result), detail_(detail), gated_(gated) {}
  ~CThreadJob_Test() override { j_.deleted++; }
  u32 Run(IThreadJobHandlerInterface* entry) override {
    const int now = ++j_.running;
    int seen = j_.maxRunning.load();
    // Raises the maximum without a lock. A failed exchange reloads `seen`, so the loop ends once
    // the stored value is at least `now`: with `now` 2 and a stored 1 it writes 2, with a stored 3
    // it leaves it.
    while (now > seen && !j_.maxRunning.compare_exchange_weak(seen, now)) {
    }
    j_.Add("begin " + name_);
    // Set after the "begin" entry, so a test that has waited for `started` finds that entry in the
    // journal.
    started.Set();
    u32 r = result_;
    if (gated_) {
      // Only a gated job looks at `cancelled`. Cancel sets the flag before it releases the gate,
      // so a job woken by a cancel sees it and returns kJobCancelled instead of its configured
      // result.
      release.Wait();
      if (cancelled.load()) r = kJobCancelled;
    }
    if (detail_ != 0) entry->SetDetail(detail_);
    j_.Add("end " + name_);
    --j_.running;
    returned = true;
    return r;
  }
  // Called on another thread while Run is blocked. The journal entry comes before the release,
  // which is why "cancel gate" stands before "end gate" in the expected events.
  void Cancel() override {
    cancelled = true;
    j_.Add("cancel " + name_);
    release.Set();
  }
  plat::ManualResetEvent started;
  plat::ManualResetEvent release;
  std::atomic<bool> cancelled{false};
  std::atomic<bool> returned{false};

 private:
  // The destructor writes here too, so the journal has to outlive every job, including those that
  // are deleted without having run.
  Journal& j_;
  std::string name_;
  u32 result_;
  i32 detail_;
  bool gated_;
};

// Captures trace lines while it lives.
struct TraceCapture {
  // Static because the callback is a plain function pointer without an object. Lines can arrive
  // from the worker thread while the test counts, hence the mutex.
  static std::mutex m;
  static std::vector<std::u16string> lines;
  static int Hook(u32, const char16_t* text, uintptr_t) {
    std::lock_guard<std::mutex> g(m);
    lines.emplace_back(text);
    return 0;
  }
  TraceCapture() {
    std::lock_guard<std::mutex> g(m);
    // Drops what an earlier capture left in the static list, so that counts start from zero in
    // each test.
    lines.clear();
    SetTraceCallback(&Hook, 0);
  }
  ~TraceCapture() { SetTraceCallback(nullptr, 0); }
  // Counts lines that contain `part`, not occurrences: a line holding it twice adds 1.
  int Count(const std::u16string& part) {
    std::lock_guard<std::mutex> g(m);
    int n = 0;
    for (const auto& l : lines) n += l.find(part) != std::u16string::npos;
    return n;
  }
};
std::mutex TraceCapture::m;
std::vector<std::u16string> TraceCapture::lines;

class ThreadWorkerTest : public ::testing::Test {
 protected:
  // A fatal failure here makes the framework skip the test body, so no test runs against a worker
  // that did not start.
  void SetUp() override { ASSERT_EQ(worker.Start(&notices, plat::appmsg::kJobDone), twr::kOk); }
  // Has to come before the members are destroyed: `j` is declared last and so goes first, while
  // jobs still held by the worker would write to it from their destructors.
  void TearDown() override { worker.Stop(); }

  // Uses EXPECT because ASSERT needs a function returning void; after a refusal the returned id
  // may still be 0. `boost` is the run time a job may use up before the thread's priority is
  // raised.
  u32 Add(CThreadJob_Test* job, u32 boost = 1000) {
    u32 id = 0;
    EXPECT_EQ(worker.AddJob(&id, job, boost), twr::kOk);
    return id;
  }
  // Empties the queue, so a second call returns only newer notices. Each notice carries the job id
  // in lParam and 0 in wParam.
  std::vector<intptr_t> NoticeIds() {
    std::vector<intptr_t> ids;
    plat::AppMessage m;
    while (notices.Peek(&m)) {
      EXPECT_EQ(m.message, plat::appmsg::kJobDone);
      EXPECT_EQ(m.wParam, 0u);
      ids.push_back(m.lParam);
    }
    return ids;
  }

  plat::AppQueue notices;
  CThreadWorker worker;
  Journal j;
};

TEST_F(ThreadWorkerTest, RunsJobsInOrderOneAtATimeAndReportsEachOnce) {
  std::vector<u32> ids;
  for (int i = 0; i < 6; ++i) ids.push_back(Add(new CThreadJob_Test(j, std::to_string(i))));
  // kNoThreadJob in place of an id waits until all the queued jobs have ended.
  ASSERT_EQ(worker.WaitJob(kNoThreadJob), twr::kOk);
  std::vector<std::string> want;
  for (int i = 0; i < 6; ++i) {
    want.push_back("begin " + std::to_string(i));
    want.push_back("end " + std::to_string(i));
  }
  EXPECT_EQ(j.Events(), want);
  EXPECT_EQ(j.maxRunning.load(), 1);
  EXPECT_EQ(j.deleted.load(), 6);  // deleted after running, before collection
  for (u32 id : ids) {
    // Starts at 99, which no job here returns, so a call that reports success without writing its
    // outputs is noticed.
    u32 result = 99;
    i32 detail = 99;
    EXPECT_EQ(worker.GetJobState(id, &result, &detail), twr::kOk);
    EXPECT_EQ(result, kJobSucceeded);
    EXPECT_EQ(detail, 0);
    // The first successful query of a finished job takes its entry out, so the same id is unknown
    // the second time.
    EXPECT_EQ(worker.GetJobState(id, &result, &detail), twr::kNoSuchJob);
  }
  std::vector<intptr_t> want_ids(ids.begin(), ids.end());
  // One notice for each job in the order they were added, although all the results have been
  // collected by now.
  EXPECT_EQ(NoticeIds(), want_ids);
  u32 count = 9;
  EXPECT_EQ(worker.GetJobCount(&count), twr::kOk);
  EXPECT_EQ(count, 0u);
}

TEST_F(ThreadWorkerTest, PendingJobKeepsItsEntry) {
  auto* gate = new CThreadJob_Test(j, "gate", kJobSucceeded, 0, true);
  const u32 a = Add(gate);
  const u32 b = Add(new CThreadJob_Test(j, "b"));
  gate->started.Wait();
  u32 result = 0;
  EXPECT_EQ(worker.GetJobState(a, &result, nullptr), twr::kOk);
  EXPECT_EQ(result, kJobPending);
  // A queued job and a running one both read as kJobPending; only ListJobs below tells them apart,
  // with state 0 for queued and 1 for running.
  EXPECT_EQ(worker.GetJobState(b, &result, nullptr), twr::kOk);
  EXPECT_EQ(result, kJobPending);
  EXPECT_TRUE(worker.HasJob(a));
  EXPECT_TRUE(worker.IsBusy());
  WorkerJobInfo infos[4];
  // Goes in as the capacity of the array and comes back as the number of entries written, here 2
  // of 4.
  u32 n = 4;
  ASSERT_EQ(worker.ListJobs(infos, &n), twr::kOk);
  ASSERT_EQ(n, 2u);
  EXPECT_EQ(infos[0].id, a);
  EXPECT_EQ(infos[0].state, 1u);
  EXPECT_EQ(infos[1].state, 0u);
  EXPECT_NE(std::u16string(infos[0].typeName).find(u"CThreadJob_Test"), std::u16string::npos);
  gate->release.Set();
  // Waiting for `b` covers `a` as well, since jobs run in the order they were added. The earlier
  // pending queries must not have removed the entry of `a`.
  EXPECT_EQ(worker.WaitJob(b), twr::kOk);
  EXPECT_EQ(worker.GetJobState(a, &result, nullptr), twr::kOk);
  EXPECT_EQ(result, kJobSucceeded);
}

TEST_F(ThreadWorkerTest, CancelAQueuedJobDeletesItWithoutRunningOrNotice) {
  auto* gate = new CThreadJob_Test(j, "gate", kJobSucceeded, 0, true);
  const u32 a = Add(gate);
  const u32 b = Add(new CThreadJob_Test(j, "b"));
  // With the gate held, the single worker thread cannot reach `b`, so the cancel is certain to
  // meet it while it is still queued.
  gate->started.Wait();
  EXPECT_EQ(worker.CancelJob(b), twr::kOk);
  // The job object is already deleted when CancelJob returns, while the gate is still running.
  EXPECT_EQ(j.deleted.load(), 1);
  EXPECT_FALSE(worker.HasJob(b));
  gate->release.Set();
  EXPECT_EQ(worker.WaitJob(a), twr::kOk);
  EXPECT_EQ(j.Events(), (std::vector<std::string>{"begin gate", "end gate"}));
  EXPECT_EQ(NoticeIds(), (std::vector<intptr_t>{static_cast<intptr_t>(a)}));
}

TEST_F(ThreadWorkerTest, CancelTheRunningJobReturnsAfterItsRunReturned) {
  auto* gate = new CThreadJob_Test(j, "gate", kJobSucceeded, 0, true);
  const u32 a = Add(gate);
  const u32 b = Add(new CThreadJob_Test(j, "b"));
  gate->started.Wait();
  EXPECT_EQ(worker.CancelJob(a), twr::kOk);
  // Run has returned and the job object is gone by now.
  const auto events = j.Events();
  // At least 3 and not exactly 3, because the worker may already have gone on to `b` by the time
  // the events are copied. The first three are fixed: begin, cancel, end. The deletion count is a
  // lower bound for the same reason.
  ASSERT_GE(events.size(), 3u);
  EXPECT_EQ(events[2], "end gate");
  EXPECT_GE(j.deleted.load(), 1);
  EXPECT_FALSE(worker.HasJob(a));
  u32 result = 0;
  EXPECT_EQ(worker.GetJobState(a, &result, nullptr), twr::kNoSuchJob);
  ASSERT_EQ(worker.WaitJob(b), twr::kOk);
  EXPECT_EQ(j.Events(), (std::vector<std::string>{"begin gate", "cancel gate", "end gate", "begin b", "end b"}));
  // The worker still announces the cancelled job's end.
  EXPECT_EQ(NoticeIds(), (std::vector<intptr_t>{static_cast<intptr_t>(a), static_cast<intptr_t>(b)}));
}

TEST_F(ThreadWorkerTest, CancelOfFinishedSpecialAndUnknownIds) {
  const u32 a = Add(new CThreadJob_Test(j, "a"));
  ASSERT_EQ(worker.WaitJob(a), twr::kOk);
  EXPECT_EQ(worker.CancelJob(a), twr::kOk);  // drops the uncollected result
  u32 result = 0;
  EXPECT_EQ(worker.GetJobState(a, &result, nullptr), twr::kNoSuchJob);
  // 0 and kNoThreadJob are accepted as a cancel of nothing, unlike an id that was never given out.
  EXPECT_EQ(worker.CancelJob(0), twr::kOk);
  EXPECT_EQ(worker.CancelJob(kNoThreadJob), twr::kOk);
  EXPECT_EQ(worker.CancelJob(0x5001), twr::kNoSuchJob);
  EXPECT_EQ(worker.WaitJob(0x5001), twr::kNoSuchJob);
  // The pointer is checked before the id is looked up: `a` is gone by now, yet the answer is
  // kBadPointer and not kNoSuchJob.
  EXPECT_EQ(worker.GetJobState(a, nullptr, nullptr), twr::kBadPointer);
}

TEST_F(ThreadWorkerTest, FailedJobsWriteOneErrorLineAndTheWorkerGoesOn) {
  TraceCapture traces;
  struct Case {
    u32 result;
    i32 detail;
    bool errorLine;
  };
  // Success and cancellation are quiet; every other result writes a line, even kJobPending or the
  // undefined 3. That makes three error lines for these five jobs.
  const Case cases[] = {{kJobSucceeded, 0, false}, {kJobCancelled, 0, false}, {kJobFailed, static_cast<i32>(hr::Fail), true},
                        {kJobPending, 0, true},    {3, 0, true}};
  std::vector<u32> ids;
  for (const Case& c : cases) ids.push_back(Add(new CThreadJob_Test(j, "x", c.result, c.detail)));
  ASSERT_EQ(worker.WaitJob(kNoThreadJob), twr::kOk);
  int lines = 0;
  for (size_t i = 0; i < ids.size(); ++i) {
    u32 result = 99;
    i32 detail = 0;
    // Results come back unchanged, so a finished job that returned 3 or kJobPending is reported
    // with exactly that value.
    ASSERT_EQ(worker.GetJobState(ids[i], &result, &detail), twr::kOk);
    EXPECT_EQ(result, cases[i].result);
    EXPECT_EQ(detail, cases[i].detail);
    lines += cases[i].errorLine;
  }
  EXPECT_EQ(traces.Count(u"job error. : id="), lines);
  EXPECT_EQ(traces.Count(u"r1=13()"), 1);
}

TEST_F(ThreadWorkerTest, SuspendedWorkerQueuesButStartsNothingUntilResume) {
  ASSERT_EQ(worker.Suspend(), twr::kOk);
  EXPECT_TRUE(worker.IsSuspended());
  auto* job = new CThreadJob_Test(j, "a");
  const u32 a = Add(job);
  std::atomic<bool> waited{false};
  // Needs a thread of its own, because WaitJob on a suspended worker blocks until somebody else
  // resumes it.
  std::thread waiter([&] {
    EXPECT_EQ(worker.WaitJob(a), twr::kOk);
    EXPECT_EQ(j.Events().size(), 2u);  // the job ran before the wait ended
    waited = true;
  });
  // Not a timing requirement: a correct worker never starts the job here.
  EXPECT_FALSE(job->started.Wait(30));
  EXPECT_FALSE(waited.load());
  ASSERT_EQ(worker.Resume(), twr::kOk);
  // Joined before the locals `waited` and `a` go out of scope, since the waiter holds references
  // to them.
  waiter.join();
  EXPECT_TRUE(waited.load());
  EXPECT_FALSE(worker.IsSuspended());
}

TEST_F(ThreadWorkerTest, SuspendLetsTheRunningJobFinish) {
  auto* gate = new CThreadJob_Test(j, "gate", kJobSucceeded, 0, true);
  const u32 a = Add(gate);
  auto* next = new CThreadJob_Test(j, "next");
  const u32 b = Add(next);
  gate->started.Wait();
  // Returns while the gate is still held, so suspending does not wait for the running job to end;
  // it only keeps the next one from starting.
  worker.Suspend();
  gate->release.Set();
  ASSERT_EQ(worker.WaitJob(a), twr::kOk);
  EXPECT_FALSE(next->started.Wait(30));
  worker.Resume();
  ASSERT_EQ(worker.WaitJob(b), twr::kOk);
}

TEST_F(ThreadWorkerTest, PriorityRisesAfterTheAllowanceAndFallsInAFrameWithoutJob) {
  EXPECT_EQ(worker.GetThreadPriority(), kPriorityLowest);
  auto* gate = new CThreadJob_Test(j, "gate", kJobSucceeded, 0, true);
  const u32 a = Add(gate, 100);
  auto* second = new CThreadJob_Test(j, "second", kJobSucceeded, 0, true);
  // The allowance is far above the run time added first, so a raised priority seen during this job
  // can only have been carried over from the one before.
  const u32 b = Add(second, 100000);
  gate->started.Wait();
  EXPECT_EQ(worker.AddRunTime(60), twr::kOk);
  EXPECT_EQ(worker.GetThreadPriority(), kPriorityLowest);
  // 60 + 40 = 100 reaches the gate's allowance of 100 exactly, and reaching it is enough to raise
  // the priority; 60 alone was not.
  EXPECT_EQ(worker.AddRunTime(40), twr::kOk);
  EXPECT_EQ(worker.GetThreadPriority(), kPriorityNormal);
  gate->release.Set();
  second->started.Wait();
  // The next job inherits the raised priority.
  EXPECT_EQ(worker.AddRunTime(1), twr::kOk);
  EXPECT_EQ(worker.GetThreadPriority(), kPriorityNormal);
  // Run time saturates instead of wrapping.
  worker.AddRunTime(0xFFFFFFF0u);
  // The job stands at 1 + 0xFFFFFFF0 = 0xFFFFFFF1 before this call. Plain 32-bit addition would
  // wrap to 0xFFFFFFE1, so the sum has to stop at 0xFFFFFFFF.
  worker.AddRunTime(0xFFFFFFF0u);
  WorkerJobInfo infos[2];
  u32 n = 2;
  worker.ListJobs(infos, &n);
  // The finished gate still counts because its result has not been collected, which puts `second`
  // at index 1.
  ASSERT_EQ(n, 2u);
  EXPECT_EQ(infos[1].runTime, 0xFFFFFFFFu);
  second->release.Set();
  ASSERT_EQ(worker.WaitJob(b), twr::kOk);
  EXPECT_EQ(worker.AddRunTime(16), twr::kOk);  // a frame in which no job runs
  EXPECT_EQ(worker.GetThreadPriority(), kPriorityLowest);
  u32 r;
  worker.GetJobState(a, &r, nullptr);
}

TEST_F(ThreadWorkerTest, WaitJobRaisesThePriorityForTheWait) {
  auto* gate = new CThreadJob_Test(j, "gate", kJobSucceeded, 0, true);
  const u32 a = Add(gate);
  gate->started.Wait();
  std::thread waiter([&] { worker.WaitJob(a); });
  // The waiter raises the thread while it waits; release once that shows.
  while (worker.GetThreadPriority() != kPriorityNormal) std::this_thread::yield();
  gate->release.Set();
  waiter.join();
  EXPECT_EQ(worker.GetThreadPriority(), kPriorityLowest);
}

TEST_F(ThreadWorkerTest, AJobLeftHoldingTheLockIsReleasedOnceWithAWarning) {
  TraceCapture traces;
  struct CThreadJob_Locker : IThreadJob {
    u32 Run(IThreadJobHandlerInterface* e) override {
      // Taken twice and never given back. The same thread can take the lock again, and the worker
      // counts the depth, which shows as count=2 in the single warning.
      e->Lock();
      e->Lock();
      return kJobSucceeded;
    }
  };
  u32 id = 0;
  ASSERT_EQ(worker.AddJob(&id, new CThreadJob_Locker, 1000), twr::kOk);
  ASSERT_EQ(worker.WaitJob(id), twr::kOk);
  u32 result = 9;
  // Would block for good if the lock were still held by the worker thread.
  EXPECT_EQ(worker.GetJobState(id, &result, nullptr), twr::kOk);
  EXPECT_EQ(traces.Count(u"count=2"), 1);
}

TEST_F(ThreadWorkerTest, CallsFromTheWorkerThreadItselfAreRefused) {
  struct CThreadJob_Reentrant : IThreadJob {
    CThreadWorker* w = nullptr;
    // Points to a vector owned by the test, because the job object is deleted before the test
    // reads the codes.
    std::vector<u32>* codes = nullptr;
    u32 Run(IThreadJobHandlerInterface*) override {
      u32 id = 0, r = 0;
      auto* inner = new CThreadJob_Reentrant;
      *codes = {w->AddJob(&id, inner, 0), w->GetJobState(1, &r, nullptr), w->CancelJob(1), w->WaitJob(1),
                w->Suspend(), w->Resume(), w->AddRunTime(1)};
      // AddJob refused it, so it still belongs to this function; nobody else would delete it.
      delete inner;
      w->Stop();       // traced, does nothing
      w->CancelAll();  // traced, does nothing
      return kJobSucceeded;
    }
  };
  std::vector<u32> codes;
  auto* job = new CThreadJob_Reentrant;
  // Both pointers are set before AddJob, since the worker may start the job before that call
  // returns.
  job->w = &worker;
  job->codes = &codes;
  u32 id = 0;
  ASSERT_EQ(worker.AddJob(&id, job, 0), twr::kOk);
  ASSERT_EQ(worker.WaitJob(id), twr::kOk);
  // All seven calls give the same code, so the check for the calling thread comes before ids are
  // looked up: id 1 need not exist.
  EXPECT_EQ(codes, std::vector<u32>(7, twr::kOnWorkerThread));
  u32 r = 0;
  EXPECT_EQ(worker.GetJobState(id, &r, nullptr), twr::kOk);
  EXPECT_EQ(r, kJobSucceeded);
  // The worker still runs jobs after those attempts.
  const u32 b = Add(new CThreadJob_Test(j, "b"));
  EXPECT_EQ(worker.WaitJob(b), twr::kOk);
}

// A job that throws has failed with the code of what it threw (the want of
// memory as such), and the worker goes on with the next job.
TEST_F(ThreadWorkerTest, AJobThatThrowsFailsWithItsCodeAndTheWorkerGoesOn) {
  struct CThreadJob_Thrower : IThreadJob {
    explicit CThreadJob_Thrower(bool memory) : memory_(memory) {}
    u32 Run(IThreadJobHandlerInterface*) override {
      if (memory_) throw std::bad_alloc();
      throw std::runtime_error("broken");
    }
    bool memory_;
  };
  const struct {
    const char* name;
    bool memory;
    HRESULT detail;
  } cases[] = {
      {"something broken", false, hr::Fail},
      {"no memory", true, hr::OutOfMemory},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    u32 id = 0;
    ASSERT_EQ(worker.AddJob(&id, new CThreadJob_Thrower(c.memory), 0), twr::kOk);
    const u32 next = Add(new CThreadJob_Test(j, "next"));
    // The later job can end only after the thrower has ended, so this wait shows both that the
    // failure is settled and that the thread survived the exception.
    ASSERT_EQ(worker.WaitJob(next), twr::kOk);
    u32 result = 0;
    i32 detail = 0;
    ASSERT_EQ(worker.GetJobState(id, &result, &detail), twr::kOk);
    EXPECT_EQ(result, kJobFailed);
    EXPECT_EQ(detail, static_cast<i32>(c.detail));
  }
}

// A job that meets a missing data file on the worker thread and ends as
// asked: with that failure (`onIt`), or with a detail of its own.
class CThreadJob_Faulting : public IThreadJob {
 public:
  CThreadJob_Faulting(std::u16string file, u32 result, i32 detail, bool onIt)
      : file_(std::move(file)), result_(result), detail_(detail), onIt_(onIt) {}
  u32 Run(IThreadJobHandlerInterface* entry) override {
    // The failure is created in every case, even when the job does not report it, so that the
    // cases with `onIt_` false check that meeting a missing file is not enough to hand it on.
    const Result missing = DataFailure(file_, DataFaultKind::Missing, hr::FileNotFound);
    // SetFailure goes first: with `onIt_` true the value in `detail_` is ignored.
    if (onIt_) entry->SetFailure(missing);
    else if (detail_ != 0) entry->SetDetail(detail_);
    return result_;
  }

 private:
  std::u16string file_;
  u32 result_;
  i32 detail_;
  bool onIt_;
};

// A job's failure reaches the thread that collects it with the file it
// failed on, and only then: a job that lived through the file and failed
// for another cause with the same code, or succeeded, hands no file, and
// neither does a job after one that failed on it.
TEST_F(ThreadWorkerTest, AJobsFailureCarriesTheFileItFailedOnOnly) {
  const HRESULT missing = hr::FileNotFound;
  const struct {
    const char* what;
    u32 result;
    i32 detail;
    bool onIt;
    // Whether a file is expected with the result. It follows `onIt` and not the result code: a job
    // that returns kJobSucceeded but set the failure still hands over the file.
    bool named;
  } cases[] = {
      {"lived through", kJobSucceeded, 0, false, false},
      {"failed on it", kJobFailed, 0, true, true},
      {"succeeded with its failure", kJobSucceeded, 0, true, true},
      {"failed for another cause with the same code", kJobFailed, missing, false, false},
      {"cancelled", kJobCancelled, 0, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    u32 id = 0;
    ASSERT_EQ(worker.AddJob(&id, new CThreadJob_Faulting(u"/data/bg0000.wag", c.result, c.detail, c.onIt), 0),
              twr::kOk);
    Result failure;
    lwtest::WaitJobEnd(worker, id, nullptr, &failure);
    // Fault() is null when no file came along. The code alone cannot show this, since one case
    // fails with the same hr::FileNotFound without a file.
    EXPECT_EQ(failure.Fault() != nullptr, c.named) << testing::PrintToString(failure);
    if (c.named) {
      EXPECT_EQ(failure.Code(), missing);
      EXPECT_EQ(failure.Fault()->file, u"/data/bg0000.wag");
    }
  }
  u32 first = 0, second = 0;
  ASSERT_EQ(worker.AddJob(&first, new CThreadJob_Faulting(u"/data/bg0000.wag", kJobFailed, 0, true), 0), twr::kOk);
  // Fails with the same code as the job before it but sets no failure, so a file found in its
  // result could only have been left over from the first job.
  auto* quiet = new CThreadJob_Test(j, "quiet", kJobFailed, missing);
  ASSERT_EQ(worker.AddJob(&second, quiet, 0), twr::kOk);
  Result failure;
  lwtest::WaitJobEnd(worker, first);
  lwtest::WaitJobEnd(worker, second, nullptr, &failure);
  EXPECT_EQ(failure.Code(), missing);
  EXPECT_EQ(failure.Fault(), nullptr) << testing::PrintToString(failure);
}

TEST(ThreadWorker, NotStartedAndBadArguments) {
  CThreadWorker w;
  Journal j;
  auto* job = new CThreadJob_Test(j, "x");
  u32 id = 0, r = 0, n = 5;
  EXPECT_EQ(w.AddJob(&id, job, 0), twr::kNotStarted);  // the caller keeps the job
  EXPECT_EQ(j.deleted.load(), 0);
  // The arguments are checked before the started state: a null id pointer or a null job gives
  // kBadJob even on a worker that was never started.
  EXPECT_EQ(w.AddJob(nullptr, job, 0), twr::kBadJob);
  EXPECT_EQ(w.AddJob(&id, nullptr, 0), twr::kBadJob);
  EXPECT_EQ(w.GetJobState(1, &r, nullptr), twr::kNotStarted);
  EXPECT_EQ(w.CancelJob(1), twr::kNotStarted);
  EXPECT_EQ(w.WaitJob(1), twr::kNotStarted);
  EXPECT_EQ(w.Suspend(), twr::kNotStarted);
  EXPECT_EQ(w.Resume(), twr::kNotStarted);
  EXPECT_EQ(w.AddRunTime(1), twr::kNotStarted);
  EXPECT_EQ(w.GetJobCount(&n), twr::kNotStarted);
  // The count is written even when the call fails, so the 5 from above becomes 0.
  EXPECT_EQ(n, 0u);
  EXPECT_EQ(w.GetJobCount(nullptr), twr::kBadPointer);
  EXPECT_FALSE(w.IsSuspended());
  EXPECT_FALSE(w.HasJob(1));
  w.CancelAll();
  w.Stop();
  // Every AddJob was refused, so the test still owns the job.
  delete job;
}

TEST(ThreadWorker, StartTwiceAndAFailingStartHook) {
  CThreadWorker w;
  plat::AppQueue q;
  EXPECT_EQ(w.Start(&q, 0), twr::kOk);
  const u32 tid = w.GetThreadId();
  // Starting a running worker succeeds and keeps the thread it has, as the unchanged thread id
  // shows.
  EXPECT_EQ(w.Start(&q, 0), twr::kOk);
  EXPECT_EQ(w.GetThreadId(), tid);
  w.Stop();
  EXPECT_EQ(w.GetThreadId(), 0xFFFFFFFFu);
  // A stopped worker starts again.
  EXPECT_EQ(w.Start(&q, 0), twr::kOk);
  w.Stop();

  struct Refusing : CThreadWorker {
    // Stops in the derived destructor, so the thread has ended before the part that overrides
    // OnThreadStart is destroyed.
    ~Refusing() override { Stop(); }
    u32 OnThreadStart() override { return 9; }
  } refusing;
  // A nonzero value from the hook comes back from Start as it is, and the worker then counts as
  // not started.
  EXPECT_EQ(refusing.Start(&q, 0), 9u);
  u32 id;
  Journal j;
  // May live on the stack because the refused AddJob does not take it over; an accepted job would
  // be deleted by the worker.
  CThreadJob_Test job(j, "x");
  EXPECT_EQ(refusing.AddJob(&id, &job, 0), twr::kNotStarted);
}

TEST(ThreadWorker, StoppingWithJobsQueuedNeitherLeaksNorHangs) {
  Journal j;
  plat::AppQueue q;
  {
    CThreadWorker w;
    ASSERT_EQ(w.Start(&q, plat::appmsg::kJobDone), twr::kOk);
    auto* gate = new CThreadJob_Test(j, "gate", kJobSucceeded, 0, true);
    u32 id;
    ASSERT_EQ(w.AddJob(&id, gate, 0), twr::kOk);
    for (int i = 0; i < 20; ++i) ASSERT_EQ(w.AddJob(&id, new CThreadJob_Test(j, "q"), 0), twr::kOk);
    gate->started.Wait();
    // Nobody releases the gate, so Stop can finish only by cancelling the running job. The 20
    // queued jobs are deleted without a run, which with the gate makes 21.
    w.Stop();
    EXPECT_EQ(j.deleted.load(), 21);
    EXPECT_EQ(j.Events(), (std::vector<std::string>{"begin gate", "cancel gate", "end gate"}));
    // Queued but never started, and the destructor after Stop finds nothing to do.
  }
  {
    CThreadWorker w;  // destroyed while started, with a finished job uncollected
    ASSERT_EQ(w.Start(&q, 0), twr::kOk);
    u32 id;
    ASSERT_EQ(w.AddJob(&id, new CThreadJob_Test(j, "late"), 0), twr::kOk);
    w.WaitJob(id);
  }
  // 21 from the first block and one finished job from the second. The journal stands outside both
  // blocks so that it outlives the workers.
  EXPECT_EQ(j.deleted.load(), 22);
}

TEST(ThreadWorker, A4096thEntryIsRefusedAndTheCallerKeepsItsJob) {
  Journal j;
  plat::AppQueue q;
  CThreadWorker w;
  ASSERT_EQ(w.Start(&q, 0), twr::kOk);
  // Keeps the worker from starting any of the jobs, so every entry is still queued when the ids
  // run out.
  ASSERT_EQ(w.Suspend(), twr::kOk);
  u32 id = 0;
  for (u32 i = 0; i < CThreadWorker::kIdSlots; ++i) ASSERT_EQ(w.AddJob(&id, new CThreadJob_Test(j, "q"), 0), twr::kOk);
  CThreadJob_Test extra(j, "extra");
  EXPECT_EQ(w.AddJob(&id, &extra, 0), twr::kNoFreeId);
  u32 count = 0;
  w.GetJobCount(&count);
  EXPECT_EQ(count, CThreadWorker::kIdSlots);
  // Works on a suspended worker too: the queued jobs are deleted without having run, and their ids
  // can be given out again.
  w.CancelAll();
  EXPECT_EQ(j.deleted.load(), static_cast<int>(CThreadWorker::kIdSlots));
  // Ids are free again.
  auto* again = new CThreadJob_Test(j, "again");
  EXPECT_EQ(w.AddJob(&id, again, 0), twr::kOk);
  w.Stop();
}

TEST(ThreadJobApi, QueryReportsEachOutcomeOnce) {
  plat::AppQueue q;
  // The free functions tested here take no worker; they go through this global one, so it is
  // started and stopped inside the test.
  ASSERT_EQ(g_ThreadWorker.Start(&q, plat::appmsg::kJobDone), twr::kOk);
  Journal j;
  struct Case {
    u32 result;
    i32 detail;
    HRESULT query;
  };
  // A detail is an HRESULT: after a success it counts only if it is a failure code, so
  // hr::OutOfMemory comes through while 5 still gives hr::Ok. Without a detail, a result such as
  // 12 is translated as a worker error code, here to kHrWorkerNoFreeId.
  const Case cases[] = {
      {kJobSucceeded, 0, hr::Ok},
      {kJobSucceeded, static_cast<i32>(hr::OutOfMemory), hr::OutOfMemory},
      {kJobSucceeded, 5, hr::Ok},
      {kJobCancelled, 0, hr::Cancelled},
      {kJobFailed, static_cast<i32>(hr::AccessDenied), hr::AccessDenied},
      {kJobFailed, 0, hr::Fail},  // a failure without a code is still a failure
      {3, 0, hr::Fail},
      {12, 0, kHrWorkerNoFreeId},
  };
  for (const Case& c : cases) {
    auto* gate = new CThreadJob_Test(j, "g", c.result, c.detail, true);
    u32 id = 0;
    ASSERT_EQ(AddThreadJob(&id, gate, 1000), hr::Ok);
    gate->started.Wait();
    // The gate makes sure that the first query meets a running job, which reads as hr::False and
    // keeps the entry. The query after the wait collects the outcome, and a third finds no such
    // id.
    EXPECT_EQ(QueryThreadJob(id), hr::False);
    gate->release.Set();
    ASSERT_EQ(WaitThreadJob(id), hr::Ok);
    EXPECT_EQ(QueryThreadJob(id), c.query) << c.result << " " << c.detail;
    EXPECT_EQ(QueryThreadJob(id), hr::Handle);
  }
  EXPECT_EQ(CancelThreadJob(0x7001), hr::Handle);
  EXPECT_EQ(AddThreadJob(nullptr, nullptr, 0), hr::InvalidArg);
  g_ThreadWorker.Stop();
  u32 id;
  CThreadJob_Test job(j, "x");
  // A stopped worker shows through this wrapper as kHrWorkerPending, not as a code of its own.
  EXPECT_EQ(AddThreadJob(&id, &job, 0), kHrWorkerPending);
}

TEST(ThreadJobApi, ErrorCodeTable) {
  const std::pair<u32, HRESULT> table[] = {
      {0, hr::Ok},          {1, hr::False},         {2, hr::Cancelled},         {3, hr::Fail},
      {4, hr::NotImpl},     {5, hr::InvalidArg},    {6, hr::InvalidArg},        {7, hr::Handle},
      {8, hr::Fail},        {9, hr::Fail},          {10, kHrWorkerNotFound},    {11, kHrWorkerPending},
      {12, kHrWorkerNoFreeId}, {13, hr::Fail},      {14, kHrWorkerPending},     {15, hr::Fail},
      {1000, hr::Fail},
  };
  // Several codes share one HRESULT, and a code outside the known ones, such as 1000, falls back
  // to hr::Fail.
  for (auto [code, h] : table) EXPECT_EQ(ThreadWorkerErrorToHresult(code), h) << code;
  EXPECT_EQ(std::u16string(ThreadPriorityName(-2)), u"Lowest");
  EXPECT_EQ(std::u16string(ThreadPriorityName(15)), u"TimeCritical");
  EXPECT_EQ(std::u16string(ThreadPriorityName(kPriorityErrorReturn)), u"error");
  EXPECT_EQ(std::u16string(ThreadPriorityName(7)), u"unknown");
  EXPECT_FALSE(ReturnFalse(nullptr));
  EXPECT_TRUE(GetThreadWorkerSwitch());
  SetThreadWorkerSwitch(false);
  EXPECT_FALSE(GetThreadWorkerSwitch());
  // The switch is shared by the whole process and starts on, so it is put back for the tests that
  // run later.
  SetThreadWorkerSwitch(true);
}

// Succeeds for 7 only, which shows that the value given to Set reaches the function.
HRESULT GeneralOk(IThreadJobHandlerInterface*, u32 v) { return v == 7 ? hr::Ok : hr::Fail; }
HRESULT GeneralCancel(IThreadJobHandlerInterface*, u32) { return hr::Cancelled; }

TEST(ThreadJobForGeneral, RunsTheCallersFunction) {
  plat::AppQueue q;
  CThreadWorker w;
  ASSERT_EQ(w.Start(&q, 0), twr::kOk);
  struct Case {
    CThreadJob_ForGeneral::Function f;
    u32 value;
    u32 result;
    i32 detail;
  };
  // Covers how the function's HRESULT becomes a job result: success and cancellation leave the
  // detail at 0, a failure puts its code there. Without a function the job can still be queued,
  // and fails with hr::InvalidArg.
  const Case cases[] = {{&GeneralOk, 7, kJobSucceeded, 0},
                        {&GeneralOk, 8, kJobFailed, static_cast<i32>(hr::Fail)},
                        {&GeneralCancel, 0, kJobCancelled, 0},
                        {nullptr, 0, kJobFailed, static_cast<i32>(hr::InvalidArg)}};
  for (const Case& c : cases) {
    auto* job = new CThreadJob_ForGeneral;
    if (c.f != nullptr) {
      ASSERT_EQ(job->Set(c.f, c.value, u"general"), hr::Ok);
      EXPECT_EQ(std::u16string(job->GetName()), u"general");
    } else {
      EXPECT_EQ(job->Set(nullptr, 0, nullptr), hr::InvalidArg);
    }
    u32 id = 0, result = 0;
    i32 detail = 0;
    ASSERT_EQ(w.AddJob(&id, job, 0), twr::kOk);
    ASSERT_EQ(w.WaitJob(id), twr::kOk);
    ASSERT_EQ(w.GetJobState(id, &result, &detail), twr::kOk);
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(detail, c.detail);
  }
  char16_t info[16];
  CThreadJob_ForGeneral g;
  // A job on which Set was never called still answers, with a fixed text. A null buffer or a size
  // of 0 is refused instead.
  EXPECT_EQ(g.GetInfo(info, 16), hr::Ok);
  EXPECT_EQ(std::u16string(info), u"no data");
  EXPECT_EQ(g.GetInfo(nullptr, 16), hr::InvalidArg);
  EXPECT_EQ(g.GetInfo(info, 0), hr::InvalidArg);
}

TEST(OxThread, RunsOnceAndStops) {
  struct Counter : COxThread {
    // The thread calls the overridden Run and counts in `runs`, so it must have ended before this
    // derived part is destroyed.
    ~Counter() override { Stop(); }
    std::atomic<int> runs{0};
    HRESULT Run() override {
      ++runs;
      return hr::Ok;
    }
  };
  Counter c;
  // Join gives 1 when there is no thread to wait for and 0 once a started one has ended.
  EXPECT_EQ(c.Join(), 1u);
  EXPECT_FALSE(c.IsRunning());
  ASSERT_EQ(c.Start(), hr::Ok);
  EXPECT_EQ(c.Join(), 0u);
  EXPECT_FALSE(c.IsRunning());
  EXPECT_EQ(c.runs.load(), 1);
  c.Stop();

  COxThread plain;
  EXPECT_FALSE(plain.IsStopRequested());
  plain.RequestStop();
  EXPECT_TRUE(plain.IsStopRequested());
  // Stop also clears the request, so the object is ready for another start.
  plain.Stop();
  EXPECT_FALSE(plain.IsStopRequested());
  // Marks the object as running without starting a thread; from then on RequestStop leaves the
  // flag unset.
  plain.MarkStarted();
  plain.RequestStop();
  EXPECT_FALSE(plain.IsStopRequested());  // attached: never asked to stop
}

// A job that asks a box, which only the main thread shows, while the main
// thread waits for it in one of its ways: every such wait serves the box, so
// neither waits for the other for ever.
class CThreadJob_AsksABox : public IThreadJob {
 public:
  explicit CThreadJob_AsksABox(std::atomic<int>& answer) : answer_(answer) {}
  // Blocks inside the box call until the main thread has shown the box and an answer is there.
  u32 Run(IThreadJobHandlerInterface*) override {
    answer_ = plat::ui::MessageBoxOnHost(nullptr, u"asked by a job", u"job", plat::ui::box::YesNo);
    return kJobSucceeded;
  }
  // Does nothing, so a cancel cannot cut the job short: it ends only when its box is answered,
  // which forces the cancelling thread to serve it.
  void Cancel() override {}

 private:
  std::atomic<int>& answer_;
};

class BoxFromAJob : public ::testing::Test {
 protected:
  void SetUp() override {
    // Makes the test's own thread the main one, so the calls under test run on the very thread
    // that has to show the box.
    plat::SetMainThreadId(plat::CurrentThreadId());
    plat::ui::SetCurrentHost(&host_);
    // Prepared before any job can ask, since no user is there to press a button.
    host_.Answer(plat::ui::box::IdYes);
    ASSERT_EQ(worker_.Start(&notices_, 0), twr::kOk);
  }
  void TearDown() override {
    // The worker stops while the host is still set, because stopping may itself have to show a box
    // for a running job.
    worker_.Stop();
    plat::ui::SetCurrentHost(nullptr);
    plat::SetMainThreadId(0);
  }
  // Queues the job and returns once it is waiting for its box.
  u32 AddAskingJob() {
    u32 id = 0;
    EXPECT_EQ(worker_.AddJob(&id, new CThreadJob_AsksABox(answer_), 1000), twr::kOk);
    while (plat::ui::PendingMainThreadRequests() == 0) std::this_thread::yield();
    return id;
  }
  void ExpectTheBoxWasShownOnTheMainThread() {
    EXPECT_EQ(answer_.load(), plat::ui::box::IdYes);
    // Exactly one box, so the request was neither lost nor served twice; being fatal, the check
    // also protects the index below.
    ASSERT_EQ(host_.Boxes().size(), 1u);
    EXPECT_EQ(host_.Boxes()[0].text, u"asked by a job");
    EXPECT_EQ(host_.Boxes()[0].thread, plat::CurrentThreadId());
  }

  plat::ui::HeadlessHost host_;
  plat::AppQueue notices_;
  CThreadWorker worker_;
  std::atomic<int> answer_{0};
};

TEST_F(BoxFromAJob, DuringACancel) {
  // The job is already waiting for its box here, so CancelJob would never return if it merely
  // waited for Run to end.
  EXPECT_EQ(worker_.CancelJob(AddAskingJob()), twr::kOk);
  ExpectTheBoxWasShownOnTheMainThread();
}

TEST_F(BoxFromAJob, DuringAWait) {
  const u32 id = AddAskingJob();
  EXPECT_EQ(worker_.WaitJob(id), twr::kOk);
  ExpectTheBoxWasShownOnTheMainThread();
  // With no job left, waiting for all of them returns at once.
  EXPECT_EQ(worker_.WaitJob(kNoThreadJob), twr::kOk);
}

TEST_F(BoxFromAJob, DuringASuspend) {
  // As the save window does: suspend, cancel its jobs, resume.
  const u32 id = AddAskingJob();
  EXPECT_EQ(worker_.Suspend(), twr::kOk);
  // The box may be served by the suspend or by this cancel; either way it has been answered when
  // this returns, since the job cannot end without it.
  EXPECT_EQ(worker_.CancelJob(id), twr::kOk);
  EXPECT_EQ(worker_.Resume(), twr::kOk);
  ExpectTheBoxWasShownOnTheMainThread();
}

TEST_F(BoxFromAJob, DuringTheStopAtShutdown) {
  AddAskingJob();
  worker_.Stop();
  ExpectTheBoxWasShownOnTheMainThread();
}

TEST_F(BoxFromAJob, DuringTheStopOfAPlainThread) {
  struct Asker : COxThread {
    // Needed for the same reason as in any thread class with its own Run: the thread uses
    // `answer`, which goes with this derived part.
    ~Asker() override { Stop(); }
    std::atomic<int> answer{0};
    HRESULT Run() override {
      answer = plat::ui::MessageBoxOnHost(nullptr, u"asked by a job", u"job", plat::ui::box::YesNo);
      return hr::Ok;
    }
  } thread;
  ASSERT_EQ(thread.Start(), hr::Ok);
  while (plat::ui::PendingMainThreadRequests() == 0) std::this_thread::yield();
  // Stop of a plain thread has to serve the box as well, since Run is blocked in it and cannot end
  // otherwise.
  thread.Stop();
  EXPECT_EQ(thread.answer.load(), plat::ui::box::IdYes);
  // Checked directly, because the fixture's helper reads `answer_`, while this thread keeps the
  // answer in its own member.
  ASSERT_EQ(host_.Boxes().size(), 1u);
}

}  // namespace
