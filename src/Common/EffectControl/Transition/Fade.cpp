// Colour fades.
#include "Common/EffectControl/Transition/Fade.h"

#include <algorithm>

#include "Common/DirectGraphics/DrawSprite.h"
#include "Common/DirectGraphics/Graphics.h"
#include "Common/ExitError.h"
#include "Lib/app/FrameTimer.h"
#include "Lib/app/Trace.h"

namespace {

constexpr u32 kFadeUnit = 4096;  // progress 1.0

}  // namespace

HRESULT CTWrok_Fade::Start(CTaskInfo* task, u32 milliseconds, u32 color, bool fadeIn, u32 blend, u32 movePriority,
                           u32 drawPriority) {
  if (!task) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return hr::InvalidArg;
  }
  const bool immediate = milliseconds == 0;
  // At least 1, because UpdateAlpha divides by it.
  duration_ = std::clamp<u32>(milliseconds, 1, kMaxDuration);
  task_ = task;
  task->SetMovePriority(movePriority);
  task->SetDrawPriority(drawPriority);
  task->SetMainProc(&FadeMove, nullptr);
  task->SetDrawProc(&FadeDraw, nullptr);
  TaskShow(task);
  startAlpha_ = fadeIn ? 255 : 0;
  delta_ = fadeIn ? -255 : 255;
  color_ = color;
  blend_ = blend;
  // For 0 ms the duration was raised to 1, so starting at 1 makes the fade complete before its
  // first step.
  elapsed_ = immediate ? 1 : 0;
  paused_ = 0;
  // Needs the fields set above, and gives the first draw a valid opacity even if no step has run.
  UpdateAlpha();
  return hr::Ok;
}

void CTWrok_Fade::UpdateAlpha() {
  // The duration limit keeps this in 32 bits: 30000 x 4096 is about 123 million.
  const u32 progress = elapsed_ * kFadeUnit / duration_;
  // The shift by 12 undoes kFadeUnit, so the two must change together. Halfway through a fade-in,
  // 2048 x -255 >> 12 is -128 and the opacity 127; at 4096 it is exactly -255, giving 0. The
  // unsigned sum wraps back into 0..255.
  alpha_ = static_cast<u8>(startAlpha_ + static_cast<u32>((static_cast<i32>(progress) * delta_) >> 12));
}

void CTWrok_Fade::Step(u32 ms) {
  if (paused_) return;
  elapsed_ = std::min(elapsed_ + ms, duration_);
  UpdateAlpha();
}

HRESULT CTWrok_Fade::Draw() {
  CGraphics& graphics = TheGraphics();
  graphics.RestoreDefaultStates();
  graphics.SetFullViewport();
  HRESULT h = graphics.BeginScene();
  // A scene that cannot begin counts as a skipped frame, not as an error.
  if (Failed(h)) return hr::Ok;
  h = DrawRectSprite(&graphics, nullptr, 0, 0, 1.0f, 1.0f, 0.0f, color_, alpha_, blend_);
  if (Failed(h)) LogHResultError(LW_HERE, h);
  // Reached after a failed draw too, since the scene was begun and has to be closed.
  graphics.EndScene();
  return h;
}

HRESULT GetFadeWork(const CTaskInfo* task, CTWrok_Fade** out) { return TaskGetWorkAs(task, out); }

HRESULT CreateFadeTask(CTaskInfo** cell, CTaskInfo* parent, u32 milliseconds, u32 color, bool fadeIn, u32 blend,
                       u32 movePriority, u32 drawPriority) {
  // Checked before the task is created, so a refusal leaves the caller's cell untouched.
  if (blend > 7) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return hr::InvalidArg;
  }
  CTaskInfo* task = CreateTask(cell, u"");
  CTaskWorkAlloc<CTWrok_Fade> alloc;
  auto* work = task ? static_cast<CTWrok_Fade*>(TaskAllocWork(task, &TaskReleaseWorkProc, alloc)) : nullptr;
  if (!work) {
    TraceLog(LW_HERE, kTraceError, u"error");
    TaskDelete(task, LW_HERE);
    return hr::Fail;
  }
  const HRESULT h = work->Start(task, milliseconds, color, fadeIn, blend, movePriority, drawPriority);
  if (Failed(h)) {
    LogHResultError(LW_HERE, h);
    TaskDelete(task, LW_HERE);
    return h;
  }
  // Attached last, so a fade that failed to start never hangs under the parent.
  TaskAttach(parent, task);
  return hr::Ok;
}

HRESULT CreateFadeTaskDefault(CTaskInfo** cell, CTaskInfo* parent) {
  // A fade-out of 0 ms is finished at once: progress is 4096 and the opacity 255. IsFadeRunning is
  // therefore false from the start.
  return CreateFadeTask(cell, parent, 0, 0, false, 0, 0, 0xFFFFFFF0u);
}

bool IsFadeRunning(const CTaskInfo* task) {
  if (!task) return false;
  CTWrok_Fade* work = nullptr;
  if (Failed(GetFadeWork(task, &work))) return false;
  return work->IsRunning();
}

HRESULT SetFadePause(CTaskInfo* task, bool paused) {
  // hr::False is a success code, so a Failed test does not catch a null task.
  if (!task) return hr::False;
  CTWrok_Fade* work = nullptr;
  const HRESULT h = GetFadeWork(task, &work);
  if (Failed(h)) return h;
  work->SetPaused(paused);
  return hr::Ok;
}

bool IsFadePaused(const CTaskInfo* task) {
  if (!task) return false;
  CTWrok_Fade* work = nullptr;
  if (Failed(GetFadeWork(task, &work))) return false;
  return work->IsPaused();
}

TaskResult FadeMove(CTaskInfo* task) {
  CTWrok_Fade* work = nullptr;
  const HRESULT h = GetFadeWork(task, &work);
  // Start installs this procedure on the task it is given, so missing fade work is reported as
  // fatal here, while the queries above just answer false.
  if (Failed(h)) {
    ReportFatalError(LW_HERE, h);
    return TASK_ERROR;
  }
  work->Step(g_FrameTimer.cappedElapsed);
  return TASK_CONTINUE;
}

TaskResult FadeDraw(CTaskInfo* task) {
  CTWrok_Fade* work = nullptr;
  const HRESULT h = GetFadeWork(task, &work);
  if (Failed(h)) {
    ReportFatalError(LW_HERE, h);
    return TASK_ERROR;
  }
  // The result is ignored: Draw has logged any failure, and the next frame tries again.
  work->Draw();
  return TASK_CONTINUE;
}
