/*
 * Runs a CFocusLine as a task and saves its parameter block. CreateFocusLineTask applies the block
 * through Init and starts the task; FocusLineMove then updates the lines and counts down the
 * spawning time, while FocusLineDraw draws them. A timed or stopped task first ceases to spawn and
 * ends itself only when the list is empty.
 */
#include "Common/EffectControl/ScreenEffect/FocusLineTask.h"

#include "Common/EffectControl/ScreenEffect/ScreenEffect.h"

HRESULT CTWork_FocusLine::Init(CTaskInfo* owner, const FocusLineParams& p, u32 milliseconds, bool obey) {
  task = owner;
  HRESULT h = lines.SetCapacity(kCapacity);
  // The first refused setting skips the remaining calls and is returned. The setters after the
  // check accept any value, so their results need no test.
  if (Succeeded(h)) h = lines.SetLinesPerSpawn(p.linesPerSpawn);
  if (Succeeded(h)) h = lines.SetSpawnInterval(p.spawnInterval);
  if (Succeeded(h)) h = lines.SetArea(nullptr);
  if (Succeeded(h)) h = lines.SetCenter(p.centerX, p.centerY);
  if (Succeeded(h)) h = lines.SetLife(p.life);
  if (Succeeded(h)) h = lines.SetLengthRange(p.lengthMin, p.lengthMax);
  if (Succeeded(h)) h = lines.SetWidthRange(p.widthMin, p.widthMax);
  if (Failed(h)) return h;
  lines.SetAlpha(p.alpha);
  lines.SetColor(p.color);
  lines.SetBlurStrength(p.blurStrength);
  lines.SetFlags(p.flags);
  // Zero milliseconds means no time limit, so a separate flag is needed to tell that apart from a
  // countdown that has reached 0.
  remaining = milliseconds;
  timed = milliseconds != 0;
  obeySetting = obey;
  return hr::Ok;
}

void CTWork_FocusLine::Stop() {
  // Puts even an untimed task into the expired state, so that FocusLineMove takes its finishing
  // branch and ends the task after the last line.
  timed = true;
  remaining = 0;
  lines.SetSpawning(false);
}

HRESULT GetFocusLineWork(CTaskInfo* task, CTWork_FocusLine** out) { return TaskGetWorkAs(task, out); }

HRESULT CreateFocusLineTask(CTaskInfo** cell, CTaskInfo* parent, u32 milliseconds, const FocusLineParams* params,
                            u32 movePriority, u32 drawPriority, bool obeySetting) {
  if (!params) return TraceLogHr(hr::InvalidArg, LW_HERE, kTraceError, u"error");
  CTaskInfo* task = nullptr;
  CTWork_FocusLine* work = NewEffectTask<CTWork_FocusLine>(cell, &task);
  if (!work) return hr::Fail;
  const HRESULT h = work->Init(task, *params, milliseconds, obeySetting);
  if (Failed(h)) {
    TraceLog(LW_HERE, kTraceError, u"error");
    // The task exists by now but has not been started, so it has to be deleted here.
    TaskDelete(task, LW_HERE);
    return h;
  }
  StartEffectTask(task, parent, movePriority, drawPriority, &FocusLineMove, &FocusLineDraw);
  return hr::Ok;
}

HRESULT StopFocusLine(CTaskInfo* task) {
  CTWork_FocusLine* work = nullptr;
  const HRESULT h = GetFocusLineWork(task, &work);
  if (Failed(h)) return TraceLogHr(h, LW_HERE, kTraceError, u"error");
  work->Stop();
  return hr::Ok;
}

HRESULT SetFocusLineSpawning(CTaskInfo* task, bool on) {
  CTWork_FocusLine* work = nullptr;
  const HRESULT h = GetFocusLineWork(task, &work);
  if (Failed(h)) return TraceLogHr(h, LW_HERE, kTraceError, u"error");
  // Only pauses or resumes: a running countdown goes on, and an untimed task stays alive with no
  // lines. Once the countdown has expired, the next FocusLineMove switches spawning off again.
  return work->lines.SetSpawning(on);
}

TaskResult FocusLineMove(CTaskInfo* task) {
  CTWork_FocusLine* work = EffectWorkInProc<CTWork_FocusLine>(task);
  if (!work) return TASK_ERROR;
  const u32 dt = EffectFrameTime();
  const HRESULT h = work->lines.Update(dt);
  if (Failed(h)) {
    ReportFatalError(LW_HERE, h);
    return TASK_ERROR;
  }
  if (work->timed) {
    // With 40 ms left and 16 ms frames, remaining goes 24, 8, 0. Update has already run, so the
    // third frame still spawns before spawning is switched off.
    if (work->remaining > dt) {
      work->remaining -= dt;
    } else {
      work->remaining = 0;
      work->lines.SetSpawning(false);
      if (work->lines.GetLineCount() == 0) TaskEnd(task);
    }
  }
  return TASK_CONTINUE;
}

TaskResult FocusLineDraw(CTaskInfo* task) {
  CTWork_FocusLine* work = EffectWorkInProc<CTWork_FocusLine>(task);
  if (!work) return TASK_ERROR;
  // The gate hides the effect but does not halt it, since FocusLineMove does not consult it.
  if (IsEffectGatedOff(work->obeySetting)) return TASK_CONTINUE;
  DrawEffectScene(false, [&] { work->lines.Draw(); });
  return TASK_CONTINUE;
}

namespace {
constexpr char kFocusLineTag[] = "FCSL";

// The thirteen fields at their own widths: 46 bytes.
void FocusLineFields(FocusLineParams* p, EffectRecordField (&f)[13]) {
  f[0] = {&p->flags, 4};
  f[1] = {&p->centerX, 4};
  f[2] = {&p->centerY, 4};
  f[3] = {&p->spawnInterval, 4};
  f[4] = {&p->linesPerSpawn, 4};
  f[5] = {&p->life, 4};
  f[6] = {&p->lengthMin, 4};
  f[7] = {&p->lengthMax, 4};
  f[8] = {&p->widthMin, 4};
  f[9] = {&p->widthMax, 4};
  f[10] = {&p->alpha, 1};
  f[11] = {&p->color, 4};
  f[12] = {&p->blurStrength, 1};
}
}  // namespace

HRESULT SaveFocusLineState(IRWFile* file, const FocusLineParams* params) {
  return SaveEffectState(file, params, kFocusLineTag, &FocusLineFields);
}

HRESULT LoadFocusLineState(IRFile* file, FocusLineParams* params) { return LoadEffectState(file, params, kFocusLineTag, &FocusLineFields); }
