/*
 * Fades a one-colour rectangle over the screen in and out as a task. CreateFlashTask stores the
 * settings, lets Setup build the phase list and then starts the task. In each frame FlashMove
 * hands the frame time to Step, which picks the current phase and has its handler set alpha;
 * FlashDraw draws with that alpha. Setup has to run before Step, because the handler pointers are
 * null until then.
 */
#include "Common/EffectControl/ScreenEffect/Flash.h"

#include "Common/DirectGraphics/DrawSprite.h"
#include "Common/DirectGraphics/Graphics.h"
#include "Common/EffectControl/ScreenEffect/ScreenEffect.h"

void CTaskWork_Flash::Setup(u32 riseMs, u32 holdMs, u32 fallMs) {
  phaseCount = 0;
  const auto append = [this](Phase p, u32 d) {
    phases[phaseCount] = p;
    durations[phaseCount] = d;
    ++phaseCount;
  };
  // Rise and fall are listed only with a duration above 0, which keeps the divisions in their
  // handlers defined. With 0, 0, 0 the list is still one hold of 0 ms, so Step has a phase 0 to
  // run.
  if (riseMs > 0) append(&CTaskWork_Flash::FlashPhaseRise, riseMs);
  if (holdMs > 0 || riseMs == 0) append(&CTaskWork_Flash::FlashPhaseHold, holdMs);
  if (fallMs > 0) append(&CTaskWork_Flash::FlashPhaseFall, fallMs);
  phases[phaseCount] = &CTaskWork_Flash::FlashPhaseEnd;
  durations[phaseCount] = 0;
  time = phase = alpha = repetitionsDone = 0;
  for (bool& v : visited) v = false;
}

bool CTaskWork_Flash::Step(u32 dt) {
  const u32 i = phase, d = durations[i];
  const u32 t = time + dt;
  if (t < d) {
    time = t;
    (this->*phases[i])(t, d);
  } else if (!visited[i]) {
    // A phase passed over in one frame still shows its final value once.
    time = d;
    (this->*phases[i])(d, d);
  } else {
    // Time past the end of a phase is dropped, not carried over: a 100 ms rise at 16 ms a frame
    // reaches 96, and the next frame (112) starts the following phase at 0.
    time = 0;
    if (i + 1 >= phaseCount) {
      if (++repetitionsDone >= repetitions) return false;
      phase = 0;
      for (bool& v : visited) v = false;
    } else {
      phase = i + 1;
    }
    // The phase left behind shows its final value in the frame of the change.
    (this->*phases[i])(d, d);
  }
  visited[i] = true;
  return true;
}

// Multiplying first keeps the integer division useful: maxAlpha 200 over 100 ms gives 100 at 50
// ms, and exactly 200 at the end.
void CTaskWork_Flash::FlashPhaseRise(u32 elapsed, u32 duration) { alpha = maxAlpha * elapsed / duration; }
void CTaskWork_Flash::FlashPhaseHold(u32, u32) { alpha = maxAlpha; }
void CTaskWork_Flash::FlashPhaseFall(u32 elapsed, u32 duration) { alpha = maxAlpha - maxAlpha * elapsed / duration; }
void CTaskWork_Flash::FlashPhaseEnd(u32, u32) {}

HRESULT GetFlashWork(CTaskInfo* task, CTaskWork_Flash** out) { return TaskGetWorkAs(task, out); }

HRESULT CreateFlashTask(CTaskInfo** cell, CTaskInfo* parent, u32 color, u32 maxAlpha, u32 blend, u32 riseMs,
                        u32 holdMs, u32 fallMs, u32 repetitions, u32 movePriority, u32 drawPriority) {
  if (repetitions == 0) return TraceLogHr(hr::InvalidArg, LW_HERE, kTraceError, u"error");
  CTaskInfo* task = nullptr;
  CTaskWork_Flash* work = NewEffectTask<CTaskWork_Flash>(cell, &task);
  if (!work) return hr::Fail;
  work->color = color;
  work->maxAlpha = maxAlpha;
  work->blend = blend;
  work->repetitions = repetitions;
  work->Setup(riseMs, holdMs, fallMs);
  StartEffectTask(task, parent, movePriority, drawPriority, &FlashMove, &FlashDraw);
  return hr::Ok;
}

TaskResult FlashMove(CTaskInfo* task) {
  CTaskWork_Flash* work = EffectWorkInProc<CTaskWork_Flash>(task);
  if (!work) return TASK_ERROR;
  if (!work->Step(EffectFrameTime())) TaskEnd(task);
  return TASK_CONTINUE;
}

TaskResult FlashDraw(CTaskInfo* task) {
  CTaskWork_Flash* work = EffectWorkInProc<CTaskWork_Flash>(task);
  if (!work) return TASK_ERROR;
  // A refused rectangle is no longer drawn, but FlashMove still runs the phases, so the task ends
  // on time.
  if (work->rectDraw.IsRefused()) return TASK_CONTINUE;
  DrawEffectScene(false, [&] {
    const Rect screen{0, 0, EffectScreenWidth(), EffectScreenHeight()};
    work->rectDraw.Note(LW_HERE, DrawRect(TheGraphics().GetDevice(), &screen, 0, 0, 1.0f, 1.0f, 0.0f, work->color,
                                          static_cast<u16>(work->alpha), work->blend));
  });
  return TASK_CONTINUE;
}
