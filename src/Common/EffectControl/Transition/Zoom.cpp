// Zoom transition.
#include "Common/EffectControl/Transition/Zoom.h"

#include <algorithm>
#include <cmath>

#include "Common/DirectGraphics/DrawSprite.h"
#include "Common/EffectControl/Transition/CrossFade.h"
#include "Lib/app/Trace.h"

namespace {

struct KindProcs {
  TaskProc move, draw;
};
constexpr KindProcs kKinds[4] = {{&ZoomMoveNewIn, &ZoomDrawNewIn},
                                 {&ZoomMoveOldOut, &ZoomDrawOldOut},
                                 {&ZoomMoveThrough, &ZoomDrawThrough},
                                 {&ZoomMoveCross, &ZoomDrawCross}};

// Below this a sprite is skipped by the sprite drawing: no rectangle is needed.
constexpr float kLeastScale = 0.0001f;

// The picture centred on the screen, magnified by s.
void DrawZoomed(CVTexture* texture, float s, u16 alpha) {
  const Rect src = ZoomSourceRect(s);
  const HRESULT h = DrawTextureSprite(&TheGraphics(), nullptr, BackBufferWidth() / 2, BackBufferHeight() / 2, texture,
                                      &src, static_cast<float>(src.Width()) * 0.5f,
                                      static_cast<float>(src.Height()) * 0.5f, s, s, 0, 0xFFFFFF, alpha,
                                      blendslot::Normal, 0);
  if (Failed(h)) LogHResultError(LW_HERE, h);
}

// The part of the new scene a zoomed draw at s reads: its source rectangle
// and the texels that filtering takes beside it (the whole screen when the
// rectangle is not an ordinary one, as with a mirroring scale).
Rect ZoomReadRect(float s) {
  const Rect src = ZoomSourceRect(s);
  if (src.left >= src.right || src.top >= src.bottom) return ScreenRect();
  return GrownRect(src, 2);
}

// The new scene in the shared texture, as far as a zoomed draw at s reads it.
CVTexture* CaptureZoomedScene(float s) {
  const Rect part = ZoomReadRect(s);
  return CaptureNewScene(&part);
}

TaskResult ZoomMove(CTaskInfo* task, bool invert, bool second, bool through) {
  auto* work = TransitionWorkAs<CTWork_Trans_Zoom>(task);
  if (!work) return TASK_ERROR;
  const u32 ms = TransitionFrameMs();
  if (through ? work->StepThrough(ms) : work->Step(ms, invert, second)) TaskEnd(task);
  return TASK_CONTINUE;
}

// The frame of every zoom draw; `draw` runs with the old screen present.
template <class Draw>
TaskResult ZoomDraw(CTaskInfo* task, bool resetStates, Draw draw) {
  auto* work = TransitionWorkAs<CTWork_Trans_Zoom>(task);
  if (!work) return TASK_ERROR;
  CGraphics& graphics = TheGraphics();
  if (Failed(graphics.BeginScene())) return TASK_CONTINUE;
  if (resetStates) {
    graphics.SetFullViewport();
    graphics.RestoreDefaultStates();
  }
  graphics.RestoreSamplerFilters(0);
  if (CVTexture* old = work->GetOldScreenTexture())
    draw(work, old);
  else
    TraceLog(LW_HERE, kTraceError, u"error");
  graphics.EndScene();
  return TASK_CONTINUE;
}

}  // namespace

float CTWork_Trans_Zoom::Ease(float x) const {
  if (easing == zoomease::FifthPower) return std::pow(x, 5.0f);
  if (easing == zoomease::FifthRoot) return std::pow(x, 0.2f);
  return x;
}

bool CTWork_Trans_Zoom::Advance(u32 ms) {
  elapsed += ms;
  if (elapsed < duration) return false;
  elapsed = duration;
  return true;
}

bool CTWork_Trans_Zoom::Step(u32 ms, bool invert, bool second) {
  const bool over = Advance(ms);
  const float t = static_cast<float>(elapsed) / static_cast<float>(duration);
  const float b = Ease(invert ? 1.0f - t : t);
  scale = factor * b + 1.0f;
  alpha = static_cast<i32>(b * 255.0f);
  if (second) secondScale = factor * t + 1.0f;
  return over;
}

bool CTWork_Trans_Zoom::StepThrough(u32 ms) {
  const bool over = Advance(ms);
  float c = static_cast<float>(elapsed) / static_cast<float>(duration);
  if (c > 0.5f) {
    alpha = 0;
    c = 1.0f - c;
  } else {
    alpha = 255;
  }
  scale = std::pow(2.0f * c, 5.0f) * factor + 1.0f;
  return over;
}

Rect ZoomSourceRect(float s) {
  const i32 w = BackBufferWidth(), h = BackBufferHeight();
  // A scale this small is not drawn (and would not give a finite rectangle).
  if (!(std::fabs(s) >= kLeastScale)) return Rect{0, 0, w, h};
  const float hx = static_cast<float>(w) * 0.5f, hy = static_cast<float>(h) * 0.5f;
  const float fx = std::ceil(hx / s), fy = std::ceil(hy / s);
  return Rect{static_cast<i32>(hx - fx), static_cast<i32>(hy - fy), static_cast<i32>(hx + fx),
              static_cast<i32>(hy + fy)};
}

HRESULT CreateTransZoomTask(CTaskInfo** cell, CTaskInfo* parent, u32 milliseconds, u32 kindAndEasing, float factor,
                            u32 drawPriority) {
  u32 kind = kindAndEasing & 0xFFF;
  if (kind > 3) kind = 0;
  CTaskInfo* task = nullptr;
  CTWork_Trans_Zoom* work = nullptr;
  const HRESULT h =
      BeginTransitionTask(cell, u"Zoom", kKinds[kind].move, kKinds[kind].draw, drawPriority, &task, &work);
  if (Failed(h)) return h;
  work->duration = ClampTransitionMs(milliseconds, 10);
  work->elapsed = 0;
  work->factor = std::isnan(factor) ? 0.0f : std::clamp(factor, -50.0f, 50.0f);
  work->scale = 0;
  work->alpha = 0;
  work->secondScale = 0;
  work->easing = kindAndEasing & zoomease::Mask;
  // The first drawn frame has the start values.
  if (kind == 2) work->StepThrough(0);
  else work->Step(0, kind == 0 || kind == 3, kind == 3);
  AttachTransition(parent, task);
  return hr::Ok;
}

TaskResult ZoomMoveNewIn(CTaskInfo* task) { return ZoomMove(task, true, false, false); }
TaskResult ZoomMoveOldOut(CTaskInfo* task) { return ZoomMove(task, false, false, false); }
TaskResult ZoomMoveThrough(CTaskInfo* task) { return ZoomMove(task, false, false, true); }
TaskResult ZoomMoveCross(CTaskInfo* task) { return ZoomMove(task, true, true, false); }

TaskResult ZoomDrawNewIn(CTaskInfo* task) {
  return ZoomDraw(task, true, [](CTWork_Trans_Zoom* w, CVTexture* old) {
    if (CVTexture* scene = CaptureZoomedScene(w->scale)) DrawZoomed(scene, w->scale, 255);
    DrawScreenSprite(old, 0, 0, static_cast<u16>(w->alpha));
  });
}

TaskResult ZoomDrawOldOut(CTaskInfo* task) {
  return ZoomDraw(task, false,
                  [](CTWork_Trans_Zoom* w, CVTexture* old) { DrawZoomed(old, w->scale, static_cast<u16>(255 - w->alpha)); });
}

TaskResult ZoomDrawThrough(CTaskInfo* task) {
  return ZoomDraw(task, false, [](CTWork_Trans_Zoom* w, CVTexture* old) {
    // While the old screen is drawn the copy of the new scene is read by
    // nothing.
    if (w->alpha != 0 && TransitionPassSaving()) {
      DrawZoomed(old, w->scale, 255);
      return;
    }
    CVTexture* scene = CaptureZoomedScene(w->scale);
    if (w->alpha != 0) DrawZoomed(old, w->scale, 255);
    else if (scene) DrawZoomed(scene, w->scale, 255);
  });
}

TaskResult ZoomDrawCross(CTaskInfo* task) {
  return ZoomDraw(task, false, [](CTWork_Trans_Zoom* w, CVTexture* old) {
    if (CVTexture* scene = CaptureZoomedScene(w->scale)) DrawZoomed(scene, w->scale, 255);
    DrawZoomed(old, w->secondScale, static_cast<u16>(w->alpha));
  });
}
