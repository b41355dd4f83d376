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
  watch_.Begin(u"picture read on the worker lost; the caller reads it");
  size_[0] = size_[1] = 0;
  shownAs_.clear();
  if (!texture || !archive || !entry) {
    watch_.EndWith(Traced(LW_HERE, hr::InvalidArg));
    return;
  }
  CPartialFile file;
  if (const Result r = OpenArchiveEntry(&file, archive, entry, nullptr); Failed(r)) {
    LogHResultError(LW_HERE, r.Code());
    watch_.EndWith(r);
    return;
  }
  shownAs_ = file.ShownAs();
  u32 jobId = 0;
  const Result queued =
      LoadWagToTextureAsync(texture, size_, file, image, true, 0, 0, 0, entry, nullptr, 0, &jobId, kBoostAfterMs, fitted);
  file.Close();
  if (Failed(queued) && queued.Fault()) {
    // The entry holds nothing: it is the picture's failure.
    watch_.EndWith(queued);
  } else if (Failed(queued)) {
    // Not the picture's fault (no worker, no id, no duplicate handle): the caller loads it.
    watch_.Lose();
  } else {
    watch_.Watch(jobId);
  }
}

Result CWagReadAhead::Take(u32 size[2]) {
  if (!size) return Traced(LW_HERE, hr::InvalidArg);
  if (!watch_.Started()) return Traced(LW_HERE, hr::NotReady);
  const Result h = watch_.Finish();
  if (h == hr::Ok) {
    size[0] = size_[0];
    size[1] = size_[1];
  }
  size_[0] = size_[1] = 0;
  return h;
}

void CWagReadAhead::Cancel() {
  // A job still ours stops (a running one is waited for); a cancelled job
  // releases the texture it made, so no half-read picture stays behind.
  watch_.Cancel();
  size_[0] = size_[1] = 0;
}
