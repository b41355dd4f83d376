#pragma once
// One job of the background worker, queued and watched from the main thread
// by a reader that takes its result some frames later (a picture read ahead
// of the screen that shows it). The watch says when the job has ended and how,
// and never mistakes another job for it: a job whose worker was stopped and
// started again, or whose id the worker no longer knows, is lost, and the
// reader then loads its data itself, as it would without the worker.
//
//   watch.Begin(u"... lost; ...");      // before queuing: notes the worker
//   queued ? watch.Watch(id) : watch.Lose();
//   each frame: if (!watch.Done()) wait another frame
//   watch.Wait(); watch.Outcome(), watch.Lost()
//   watch.Cancel();                     // stops a job still ours, forgets
#include "Lib/app/Result.h"
#include "platform/base/Types.h"

class CWorkerJobWatch {
 public:
  CWorkerJobWatch() = default;
  ~CWorkerJobWatch() { Cancel(); }
  CWorkerJobWatch(const CWorkerJobWatch&) = delete;
  CWorkerJobWatch& operator=(const CWorkerJobWatch&) = delete;

  // A reading starts: the worker running now is the one its job goes to;
  // `whenLost` is traced if the job is lost.
  void Begin(const char16_t* whenLost);
  // The job queued, by its id.
  void Watch(u32 jobId) { jobId_ = jobId; }
  // The reading ended before a job was queued, with `result` (its own
  // failure to open what it reads, with the file it failed on).
  void EndWith(const Result& result);
  // The job could not be queued or went with its worker: nothing writes the
  // reader's data.
  void Lose();

  bool Started() const { return started_; }
  bool Lost() const { return lost_; }
  // True once the job has ended (or the reading ended before it, or it was
  // lost). A failed job's failure, with the file it failed on, is kept for
  // Finish.
  bool Done();
  // Waits for a job still ours, then as Done.
  void Wait();
  // S_OK for a job that succeeded, its failure otherwise; meaningful once Done.
  const Result& Outcome() const { return result_; }
  // Ends the reading: waits for a job still ours, then answers S_OK for a
  // job that succeeded, its failure (with the file the reading failed on),
  // or S_FALSE for a lost one, and forgets it. The reader takes what the
  // job wrote only on S_OK.
  Result Finish();
  // Cancels a job still queued or running (waiting for a running one to
  // stop) and forgets the reading.
  void Cancel();

 private:
  // Whether the job is still the one queued: the worker that took it runs.
  bool OnTheSameWorker() const;
  bool StillOurs() const;

  bool started_ = false, ended_ = false, lost_ = false;
  Result result_;
  u32 jobId_ = 0;
  u32 workerThread_ = 0;
  const char16_t* whenLost_ = u"a job on the worker lost";
};
