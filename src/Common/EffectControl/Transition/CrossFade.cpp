// Cross-fade and dissolve transitions.
#include "Common/EffectControl/Transition/CrossFade.h"

#include <algorithm>

#include "Common/DirectGraphics/DrawSprite.h"
#include "Lib/app/Trace.h"

u32 ClampTransitionMs(u32 milliseconds, u32 least) { return std::clamp(milliseconds, least, kTransitionMaxMs); }

// ---- cross-fade ----

bool CTWork_Trans_CrossFade::Step(u32 ms) {
  elapsed += ms;
  const bool over = elapsed >= duration;
  if (over) elapsed = duration;
  progress = elapsed * 256 / duration;
  return over;
}

HRESULT CreateTransCrossFadeTask(CTaskInfo** cell, CTaskInfo* parent, u32 milliseconds, u32 drawPriority) {
  CTaskInfo* task = nullptr;
  CTWork_Trans_CrossFade* work = nullptr;
  const HRESULT h =
      BeginTransitionTask(cell, u"CrossFade", &CrossFadeMove, &CrossFadeDraw, drawPriority, &task, &work);
  if (Failed(h)) return h;
  work->progress = 0;
  work->duration = ClampTransitionMs(milliseconds);
  work->elapsed = 0;
  AttachTransition(parent, task);
  return hr::Ok;
}

TaskResult CrossFadeMove(CTaskInfo* task) { return StepTransitionTask<CTWork_Trans_CrossFade>(task); }

TaskResult CrossFadeDraw(CTaskInfo* task) {
  auto* work = TransitionWorkAs<CTWork_Trans_CrossFade>(task);
  if (!work) return TASK_ERROR;
  CGraphics& graphics = TheGraphics();
  if (Failed(graphics.BeginScene())) return TASK_CONTINUE;
  graphics.SetFullViewport();
  graphics.RestoreDefaultStates();
  if (CVTexture* old = work->GetOldScreenTexture())
    DrawScreenSprite(old, 0, 0, static_cast<u16>(256 - work->progress));
  else
    TraceLog(LW_HERE, kTraceError, u"error");
  graphics.EndScene();
  return TASK_CONTINUE;
}

// ---- dissolve ----

bool CTWork_Trans_Dissolve::Step(u32 ms) {
  elapsed += ms;
  const bool over = elapsed >= duration;
  if (over) elapsed = duration;
  firstHalf = elapsed < half ? 1 : 0;
  level = firstHalf ? elapsed * 256 / half : 255 - (elapsed - half) * 255 / (duration - half);
  return over;
}

HRESULT CreateTransDissolveTask(CTaskInfo** cell, CTaskInfo* parent, u32 milliseconds, u32 drawPriority) {
  CTaskInfo* task = nullptr;
  CTWork_Trans_Dissolve* work = nullptr;
  const HRESULT h = BeginTransitionTask(cell, u"Dissolve", &DissolveMove, &DissolveDraw, drawPriority, &task, &work);
  if (Failed(h)) return h;
  work->duration = ClampTransitionMs(milliseconds);
  work->level = 0;
  work->half = work->duration / 2;
  work->elapsed = 0;
  work->firstHalf = 1;
  AttachTransition(parent, task);
  return hr::Ok;
}

TaskResult DissolveMove(CTaskInfo* task) { return StepTransitionTask<CTWork_Trans_Dissolve>(task); }

TaskResult DissolveDraw(CTaskInfo* task) {
  auto* work = TransitionWorkAs<CTWork_Trans_Dissolve>(task);
  if (!work) return TASK_ERROR;
  CGraphics& graphics = TheGraphics();
  if (Failed(graphics.BeginScene())) return TASK_CONTINUE;
  graphics.SetFullViewport();
  graphics.RestoreDefaultStates();
  CVTexture* old = work->GetOldScreenTexture();
  // The first half's sum (old screen, plus the new scene weighted by level)
  // made in place: the new scene weighted by darkening it with black at
  // 255 - level, then the old screen added at full weight. The same bytes
  // where the screen has no alpha of its own, without copying the new scene
  // out and drawing the old screen over it first.
  if (old && work->firstHalf && TransitionPassSaving() && DrawsOnOpaqueTarget()) {
    const HRESULT h = DrawRectSprite(&graphics, nullptr, 0, 0, 1.0f, 1.0f, 0.0f, 0x000000,
                                     static_cast<u16>(255 - work->level), blendslot::Normal);
    if (Succeeded(h)) {
      DrawScreenSprite(old, 0, 0, 255, blendslot::Add);
      graphics.EndScene();
      return TASK_CONTINUE;
    }
    LogHResultError(LW_HERE, h);  // nothing drawn: the steps below as they are
  }
  // The second half draws over the new scene where it lies: its copy is read
  // by nothing.
  CVTexture* scene = work->firstHalf || !TransitionPassSaving() ? CaptureNewScene() : nullptr;
  if (!old) {
    TraceLog(LW_HERE, kTraceError, u"error");
  } else if (work->firstHalf) {
    DrawScreenSprite(old, 0, 0, 255, blendslot::Normal);
    if (scene) DrawScreenSprite(scene, 0, 0, static_cast<u16>(work->level), blendslot::Add);
  } else {
    DrawScreenSprite(old, 0, 0, static_cast<u16>(work->level), blendslot::Add);
  }
  graphics.EndScene();
  return TASK_CONTINUE;
}
