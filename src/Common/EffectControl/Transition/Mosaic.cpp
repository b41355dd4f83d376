// Mosaic transition.
#include "Common/EffectControl/Transition/Mosaic.h"

#include <algorithm>

#include "Common/DirectGraphics/DrawSprite.h"
#include "Common/EffectControl/Transition/CrossFade.h"
#include "Lib/app/Trace.h"

bool CTWork_Trans_Mosaic::Step(u32 ms) {
  u32 e = elapsed + ms;
  const bool over = e >= duration;
  if (over) e = duration;
  const float t = static_cast<float>(e) / static_cast<float>(duration);
  const float f = e < half ? 2.0f * t : 2.0f * (1.0f - t);
  block = std::max<u32>(1, static_cast<u32>(static_cast<float>(largestBlock) * (f * f * f)));
  elapsed = e;
  return over;
}

HRESULT CreateTransMosaicTask(CTaskInfo** cell, CTaskInfo* parent, u32 milliseconds, u32 drawPriority) {
  CTaskInfo* task = nullptr;
  CTWork_Trans_Mosaic* work = nullptr;
  const HRESULT h = BeginTransitionTask(cell, u"Mosaic", &MosaicMove, &MosaicDraw, drawPriority, &task, &work);
  if (Failed(h)) return h;
  work->duration = ClampTransitionMs(milliseconds, 10);
  work->elapsed = 0;
  work->half = work->duration / 2;
  work->largestBlock = CTWork_Trans_Mosaic::kLargestBlock;
  work->block = 1;
  AttachTransition(parent, task);
  return hr::Ok;
}

TaskResult MosaicMove(CTaskInfo* task) { return StepTransitionTask<CTWork_Trans_Mosaic>(task); }

void MosaicDrawScreen(CTWork_Trans_Mosaic* work) {
  CGraphics& graphics = TheGraphics();
  graphics.RestoreDefaultStates();
  graphics.SetFullViewport();
  const i32 w = BackBufferWidth(), h = BackBufferHeight();
  if (work->elapsed < work->half) {
    CVTexture* old = work->GetOldScreenTexture();
    if (!old) {
      TraceLog(LW_HERE, kTraceError, u"error");
      return;
    }
    DrawScreenSprite(old, 0, 0, 255);
  }
  const i32 block = static_cast<i32>(work->block);
  CVTexture* shared = CaptureNewScene();
  if (!shared) return;
  const Rect whole{0, 0, w, h};
  const float down = 1.0f / static_cast<float>(block), up = static_cast<float>(block);
  HRESULT r = DrawTextureSprite(&graphics, nullptr, 0, 0, shared, &whole, 0, 0, down, down, 0, 0xFFFFFF, 255,
                                blendslot::Normal, 0);
  if (Failed(r)) LogHResultError(LW_HERE, r);
  if (!CaptureNewScene()) return;
  const Rect reduced{0, 0, w / block + 1, h / block + 1};
  r = DrawTextureSprite(&graphics, nullptr, 0, 0, shared, &reduced, 0, 0, up, up, 0, 0xFFFFFF, 255, blendslot::Normal,
                        0);
  if (Failed(r)) LogHResultError(LW_HERE, r);
}

TaskResult MosaicDraw(CTaskInfo* task) {
  auto* work = TransitionWorkAs<CTWork_Trans_Mosaic>(task);
  if (!work) return TASK_ERROR;
  CGraphics& graphics = TheGraphics();
  if (Succeeded(graphics.BeginScene())) {
    MosaicDrawScreen(work);
    graphics.EndScene();
  }
  return TASK_CONTINUE;
}
