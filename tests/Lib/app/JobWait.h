#pragma once
// Waiting for the background worker in a test. The waits block on the
// worker's own wait (no polling, no sleeping), and each is watched by a
// bound: a job that never ends ends the test binary with a message naming
// the wait, instead of leaving it hanging until the runner's time limit
// kills it without a word. The bound is wide, since a sanitized load on a
// loaded machine can take tens of seconds; no test result depends on it.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Lib/app/ThreadWorker.h"

namespace lwtest {

constexpr std::chrono::seconds kJobWaitBound{300};

// While it lives, a thread watches the clock: past the bound it reports
// `what` and aborts the process (the waiting thread cannot be freed).
class WaitWatch {
 public:
  explicit WaitWatch(std::string what, std::chrono::milliseconds bound = kJobWaitBound)
      : what_(std::move(what)), watcher_([this, bound] { Watch(bound); }) {}
  ~WaitWatch() {
    {
      std::lock_guard<std::mutex> g(m_);
      done_ = true;
    }
    cv_.notify_all();
    watcher_.join();
  }
  WaitWatch(const WaitWatch&) = delete;
  WaitWatch& operator=(const WaitWatch&) = delete;

 private:
  void Watch(std::chrono::milliseconds bound) {
    std::unique_lock<std::mutex> g(m_);
    if (cv_.wait_for(g, bound, [this] { return done_; })) return;
    std::fprintf(stderr, "\n%s: still waiting after %lld s; stopping the test binary\n", what_.c_str(),
                 static_cast<long long>(std::chrono::duration_cast<std::chrono::seconds>(bound).count()));
    std::fflush(stderr);
    std::abort();
  }

  std::string what_;
  std::mutex m_;
  std::condition_variable cv_;
  bool done_ = false;
  std::thread watcher_;
};

// Blocks until job `id` has ended and collects it: its result (kJobSucceeded,
// kJobFailed or kJobCancelled) and, when asked, its detail.
// `failure` (optional) gets a failed job's failure with the file it failed on.
inline u32 WaitJobEnd(CThreadWorker& worker, u32 id, i32* detail = nullptr, Result* failure = nullptr) {
  {
    WaitWatch watch("the wait for background job " + std::to_string(id));
    EXPECT_EQ(worker.WaitJob(id), twr::kOk) << "job " << id;
  }
  u32 result = kJobPending;
  i32 d = 0;
  Result f;
  EXPECT_EQ(worker.GetJobState(id, &result, &d, &f), twr::kOk) << "job " << id;
  EXPECT_NE(result, kJobPending) << "job " << id << " still pending after its wait";
  if (detail) *detail = d;
  if (failure) *failure = f;
  return result;
}

// Blocks until every job queued at the call has ended (their owners collect them).
inline void WaitQueuedJobs(CThreadWorker& worker = g_ThreadWorker) {
  WaitWatch watch("the wait for the background jobs");
  EXPECT_EQ(worker.WaitJob(kNoThreadJob), twr::kOk);
}

// Before a frame of a run on a fake clock: the jobs queued on the worker so
// far (pictures, sound data, save information) end before the clock moves
// on, so a load queued in a frame is done by the next one however busy the
// machine is, and the frames' order and the loads' order are one. A
// suspended worker runs nothing and is not waited for; its jobs are waited
// for at the first frame after it resumes. (No watch thread: it runs every
// frame, also in the whole-game runs' processes.)
inline void AwaitQueuedJobs(CThreadWorker& worker = g_ThreadWorker) {
  u32 count = 0;
  if (worker.GetJobCount(&count) != twr::kOk || count == 0 || worker.IsSuspended()) return;
  worker.WaitJob(kNoThreadJob);
}

// Stops the worker and starts a new one, whose first job (run to its end)
// may take an id a job of the stopped worker had: a reader still holding
// such an id must see its job lost, not take the new one for it. `other`:
// the new job's id.
inline void RestartWorkerWithAnotherJob(u32* other, CThreadWorker& worker = g_ThreadWorker) {
  worker.Stop();
  ASSERT_EQ(worker.Start(nullptr, 0), twr::kOk);
  auto* job = new CThreadJob_ForGeneral;
  ASSERT_EQ(job->Set([](IThreadJobHandlerInterface*, u32) { return hr::Ok; }, 0, u"other"), hr::Ok);
  ASSERT_EQ(worker.AddJob(other, job, 0), twr::kOk);
  ASSERT_EQ(worker.WaitJob(*other), twr::kOk);
}

// Frames until `pending()` turns false: before each, the worker's queue is
// waited out, so every frame finds the jobs queued before it ended. A new
// job each frame keeps it going; `what` names the wait in the failure.
// Answers whether it ended within `frames`.
template <class Pending, class Frame>
bool FramesUntilLoaded(const char* what, Pending pending, Frame frame, int frames = 200) {
  for (int i = 0; i < frames && pending(); ++i) {
    WaitQueuedJobs();
    frame();
  }
  if (!pending()) return true;
  ADD_FAILURE() << what << ": still loading after " << frames << " frames";
  return false;
}

// Waits until the worker has started job `id` (kNoThreadJob: every job on
// its queue), so that a cancel meets it running or finished. The worker posts nothing when a
// job starts, so the queue's state is read in a loop that yields the core.
inline bool WaitUntilStarted(CThreadWorker& worker, u32 id) {
  const auto deadline = std::chrono::steady_clock::now() + kJobWaitBound;
  for (;;) {
    WorkerJobInfo jobs[16];
    u32 count = 16;
    if (worker.ListJobs(jobs, &count) != twr::kOk) {
      ADD_FAILURE() << "the worker's jobs cannot be listed";
      return false;
    }
    bool waiting = false;
    for (u32 i = 0; i < count; ++i)
      waiting |= (id == kNoThreadJob || jobs[i].id == id) && jobs[i].state == CThreadJobHandlerInterface::kQueued;
    if (!waiting) return true;
    if (std::chrono::steady_clock::now() > deadline) {
      ADD_FAILURE() << "job " << id << " never started";
      return false;
    }
    std::this_thread::yield();
  }
}

}  // namespace lwtest
