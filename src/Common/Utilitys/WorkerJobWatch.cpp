#include "Common/Utilitys/WorkerJobWatch.h"

#include "Lib/app/ThreadWorker.h"
#include "Lib/app/Trace.h"

void CWorkerJobWatch::Begin(const char16_t* whenLost) {
  Cancel();
  started_ = true;
  if (whenLost) whenLost_ = whenLost;
  workerThread_ = g_ThreadWorker.GetThreadId();
}

void CWorkerJobWatch::EndWith(const Result& result) {
  started_ = true;
  result_ = result;
  ended_ = true;
}

// The job went with its worker, or its id was freed: the id is no longer
// ours to ask about (a new job may hold it), and nothing writes the data.
void CWorkerJobWatch::Lose() {
  TraceLog(LW_HERE, kTraceWarning, whenLost_);
  started_ = true;
  lost_ = true;
  ended_ = true;
}

bool CWorkerJobWatch::OnTheSameWorker() const { return g_ThreadWorker.GetThreadId() == workerThread_; }

bool CWorkerJobWatch::StillOurs() const {
  return started_ && !ended_ && OnTheSameWorker() && g_ThreadWorker.HasJob(jobId_);
}

bool CWorkerJobWatch::Done() {
  if (!started_ || ended_) return true;
  if (!OnTheSameWorker()) {
    Lose();
    return true;
  }
  u32 state = kJobPending;
  i32 detail = 0;
  Result failure;
  // A failed job's failure stays with the watch: it is taken by Finish,
  // often in a later frame.
  const u32 code = g_ThreadWorker.GetJobState(jobId_, &state, &detail, &failure);
  if (code == twr::kNoSuchJob) {
    Lose();
    return true;
  }
  if (code != twr::kOk) {
    result_ = ThreadWorkerErrorToHresult(code);
    LogHResultError(LW_HERE, result_.Code());
  } else if (state == kJobPending) {
    return false;
  } else if (state != kJobSucceeded) {
    result_ = Failed(failure) ? failure : Result(hr::Fail);
  }
  ended_ = true;
  return true;
}

void CWorkerJobWatch::Wait() {
  if (StillOurs()) g_ThreadWorker.WaitJob(jobId_);
  Done();
}

Result CWorkerJobWatch::Finish() {
  Wait();
  const Result h = lost_ ? Result(hr::False) : Failed(result_) ? result_ : Result(hr::Ok);
  Cancel();
  return h;
}

void CWorkerJobWatch::Cancel() {
  // A job still ours stops (a running one is waited for) before the reader
  // lets go of what it writes.
  if (StillOurs()) g_ThreadWorker.CancelJob(jobId_);
  started_ = ended_ = lost_ = false;
  result_ = hr::Ok;
  jobId_ = 0;
  workerThread_ = 0;
}
