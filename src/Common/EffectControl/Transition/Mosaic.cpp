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

namespace {

namespace g = plat::gfx;

// The corner of the screen that the blocks are enlarged from: the reduced
// picture (one pixel per block, W / block + 1 across) and the texels that
// filtering takes beside it.
Rect MosaicCorner(i32 w, i32 h, i32 block) {
  return Rect{0, 0, std::min(w, w / block + 3), std::min(h, h / block + 3)};
}

// Copies `part` of the old screen onto the render target.
bool CopyOldScreenPart(CVTexture* old, const Rect& part) {
  g::Device* device = TheGraphics().GetDevice();
  g::Surface* level = nullptr;
  g::Surface* target = nullptr;
  HRESULT h = old->DeviceTexture()->GetSurfaceLevel(0, &level);
  if (Succeeded(h)) h = device->GetRenderTarget(0, &target);
  if (Succeeded(h)) h = device->StretchRect(level, &part, target, &part, g::filter::Point);
  if (target) target->Release();
  if (level) level->Release();
  if (Failed(h)) LogHResultError(LW_HERE, h);
  return Succeeded(h);
}

// In the first half the old screen drawn over the whole screen is itself the
// picture that gets reduced, and the enlarged blocks cover the whole screen:
// only the corner they are enlarged from needs the old screen under the
// reduced copy, and the reduction can read the old-screen texture itself.
// That holds when the two textures map the screen alike and the screen has
// no alpha of its own.
bool ReducesOldScreenDirectly(CVTexture* old, CVTexture* shared) {
  return TransitionPassSaving() && old && shared && old->DeviceTexture() && old->Size() == shared->Size() &&
         DrawsOnOpaqueTarget();
}

}  // namespace

void MosaicDrawScreen(CTWork_Trans_Mosaic* work) {
  CGraphics& graphics = TheGraphics();
  graphics.RestoreDefaultStates();
  graphics.SetFullViewport();
  const i32 w = BackBufferWidth(), h = BackBufferHeight();
  const i32 block = static_cast<i32>(work->block);
  const Rect corner = MosaicCorner(w, h, block);
  CVTexture* shared = SharedScreenTexture();
  CVTexture* reduce = nullptr;  // the picture that is reduced
  if (work->elapsed < work->half) {
    CVTexture* old = work->GetOldScreenTexture();
    if (!old) {
      TraceLog(LW_HERE, kTraceError, u"error");
      return;
    }
    if (ReducesOldScreenDirectly(old, shared) && CopyOldScreenPart(old, corner)) {
      reduce = old;
    } else {
      DrawScreenSprite(old, 0, 0, 255);
    }
  }
  if (!reduce) {
    reduce = CaptureNewScene();
    if (!reduce) return;
  }
  const Rect whole{0, 0, w, h};
  const float down = 1.0f / static_cast<float>(block), up = static_cast<float>(block);
  HRESULT r = DrawTextureSprite(&graphics, nullptr, 0, 0, reduce, &whole, 0, 0, down, down, 0, 0xFFFFFF, 255,
                                blendslot::Normal, 0);
  if (Failed(r)) LogHResultError(LW_HERE, r);
  // The enlargement reads the corner alone; the rest of the texture keeps the
  // first copy, which the reduced drawing did not touch.
  if (!CaptureNewScene(&corner)) return;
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
