#include "Common/Utilitys/WagReadAhead.h"

#include "Common/Utilitys/Utility.h"
#include "Common/Utilitys/WagLoadJob.h"
#include "Lib/app/Trace.h"

namespace {

HRESULT Traced(const SourcePos* where, HRESULT h) {
  LogHResultError(where, h);
  return h;
}

// The worker's frame allowance: a read that takes longer runs at normal priority.
constexpr u32 kBoostAfterMs = 100;

}  // namespace

void CWagReadAhead::Start(CSTexture* texture, const char16_t* archive, const char16_t* entry, u32 image,
                          bool fitted) {
  Cancel();
  started_ = true;
  if (!texture || !archive || !entry) {
    result_ = Traced(LW_HERE, hr::InvalidArg);
    ended_ = true;
    return;
  }
  CPartialFile file;
  result_ = OpenArchiveEntry(&file, archive, entry, nullptr);
  if (Failed(result_)) {
    LogHResultError(LW_HERE, result_);
    ended_ = true;
    return;
  }
  workerThread_ = g_ThreadWorker.GetThreadId();
  const HRESULT queued = LoadWagToTextureAsync(texture, size_, file.GetHandle(), image, true, 0, 0, 0, entry,
                                               nullptr, 0, &jobId_, kBoostAfterMs, fitted);
  file.Close();
  // Not the picture's fault (no worker, no id, no duplicate handle): the caller loads it.
  if (Failed(queued)) Lose();
}

bool CWagReadAhead::OnTheSameWorker() const { return g_ThreadWorker.GetThreadId() == workerThread_; }

// The job went with its worker, or its id was freed: the id is no longer
// ours to ask about (a new job may hold it), and nothing writes the picture.
void CWagReadAhead::Lose() {
  TraceLog(LW_HERE, kTraceWarning, u"picture read on the worker lost; the caller reads it");
  lost_ = true;
  ended_ = true;
}

bool CWagReadAhead::Done() {
  if (!started_ || ended_) return true;
  if (!OnTheSameWorker()) {
    Lose();
    return true;
  }
  u32 state = kJobPending;
  i32 detail = 0;
  const u32 code = g_ThreadWorker.GetJobState(jobId_, &state, &detail);
  if (code == twr::kNoSuchJob) {
    Lose();
    return true;
  }
  if (code != twr::kOk) {
    result_ = Traced(LW_HERE, ThreadWorkerErrorToHresult(code));
  } else if (state == kJobPending) {
    return false;
  } else if (state != kJobSucceeded) {
    result_ = Failed(detail) ? static_cast<HRESULT>(detail) : hr::Fail;
  }
  ended_ = true;
  return true;
}

HRESULT CWagReadAhead::Take(u32 size[2]) {
  if (!size) return Traced(LW_HERE, hr::InvalidArg);
  if (!started_) return Traced(LW_HERE, hr::NotReady);
  if (!ended_ && OnTheSameWorker() && g_ThreadWorker.HasJob(jobId_)) g_ThreadWorker.WaitJob(jobId_);
  Done();
  const bool lost = lost_;
  const HRESULT result = result_;
  const u32 w = size_[0], h = size_[1];
  // The read is over: Cancel only forgets it.
  Cancel();
  if (lost) return hr::False;
  if (Failed(result)) return result;
  size[0] = w;
  size[1] = h;
  return hr::Ok;
}

void CWagReadAhead::Cancel() {
  // A job still ours stops (a running one is waited for); a cancelled job
  // releases the texture it made, so no half-read picture stays behind.
  if (started_ && !ended_ && OnTheSameWorker() && g_ThreadWorker.HasJob(jobId_)) g_ThreadWorker.CancelJob(jobId_);
  started_ = ended_ = lost_ = false;
  result_ = hr::Ok;
  jobId_ = 0;
  size_[0] = size_[1] = 0;
}
