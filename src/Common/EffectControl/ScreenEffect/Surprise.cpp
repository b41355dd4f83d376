/*
 * Runs a timed pulse that zooms copies of the screen and flashes a colour over them.
 * CreateSurpriseTask fills the work object, SurpriseMove counts the time down through Step, and
 * SurpriseDraw draws from the level and zoom that Step computed. The task ends itself when the
 * time has run out.
 */
#include "Common/EffectControl/ScreenEffect/Surprise.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "Common/DirectGraphics/DrawSprite.h"
#include "Common/DirectGraphics/Graphics.h"
#include "Common/EffectControl/ScreenEffect/ScreenEffect.h"

bool CTaskWork_Surprise::Step(u32 dt) {
  // The 64-bit difference lets a dt larger than the remaining time go below zero and be cut to 0.
  i64 r = static_cast<i64>(remaining) - dt;
  const bool running = r > 0;
  if (!running) r = 0;
  // The remaining share runs from 1 to 0, so the sine rises from about 0 to 1 at half time and
  // falls back to 0.
  const double s = std::sin(static_cast<double>(r) / duration * std::numbers::pi);
  // 16.16 fixed point: a sine of 0.5 with copyAlpha 255 gives 127.
  level = static_cast<i32>((static_cast<i64>(s * 65536.0) * static_cast<i64>(copyAlpha)) >> 16);
  currentZoomX = static_cast<float>(zoomX * s);
  currentZoomY = static_cast<float>(zoomY * s);
  remaining = static_cast<i32>(r);
  return running;
}

HRESULT CTaskWork_Surprise::DrawSurprise() {
  const HRESULT h = CaptureScreenForEffect(texture);
  if (Failed(h)) return h;
  const i32 w = EffectScreenWidth(), hgt = EffectScreenHeight();
  const Rect screen{0, 0, w, hgt};
  const float cx = static_cast<float>(w / 2), cy = static_cast<float>(hgt / 2);
  // With copyAlpha 200 and 4 copies the alphas are 150, 100, 50 and 0. They do not follow the
  // pulse; only the zoom does.
  for (u32 i = 1; i <= copies && !copyDraw.IsRefused(); ++i) {
    // Each copy larger and fainter than the one before; the last is transparent.
    const u32 alpha = copyAlpha - copyAlpha * i / copies;
    copyDraw.Note(LW_HERE, DrawTextureSprite(&TheGraphics(), nullptr, w / 2, hgt / 2, texture, &screen, cx, cy,
                                             1.0f + i * currentZoomX, 1.0f + i * currentZoomY, 0.0f, 0xFFFFFF,
                                             static_cast<u16>(alpha), copyBlend, 0.0f));
  }
  if (flashAlpha != 0 && !flashDraw.IsRefused()) {
    // The level already contains copyAlpha, so that scales the flash too: level 127 with
    // flashAlpha 128 gives 63.
    const u32 alpha = static_cast<u32>(static_cast<i64>(level) * flashAlpha / 255);
    flashDraw.Note(LW_HERE, DrawRect(TheGraphics().GetDevice(), &screen, 0, 0, 1.0f, 1.0f, 0.0f, flashColor,
                                     static_cast<u16>(alpha), flashBlend));
  }
  return hr::Ok;
}

HRESULT GetSurpriseWork(CTaskInfo* task, CTaskWork_Surprise** out) { return TaskGetWorkAs(task, out); }

HRESULT CreateSurpriseTask(CTaskInfo** cell, CTaskInfo* parent, u32 movePriority, u32 drawPriority, u32 durationMs,
                           float zoomX, float zoomY, u32 copyAlpha, u32 copyBlend, u32 copies, u32 flashColor,
                           u32 flashAlpha, u32 flashBlend) {
  CTaskInfo* task = nullptr;
  CTaskWork_Surprise* work = NewEffectTask<CTaskWork_Surprise>(cell, &task);
  if (!work) return hr::Fail;
  // Step divides by the duration, so it must not be 0.
  work->duration = std::clamp<u32>(durationMs, 1, CTaskWork_Surprise::kMaxDuration);
  work->remaining = static_cast<i32>(work->duration);
  work->zoomX = zoomX;
  work->zoomY = zoomY;
  work->copyAlpha = copyAlpha;
  work->copyBlend = copyBlend;
  // The extra one makes up for the last copy, which is drawn with alpha 0.
  work->copies = std::min(copies, CTaskWork_Surprise::kMaxExtraCopies) + 1;
  work->flashColor = flashColor;
  work->flashAlpha = flashAlpha;
  work->flashBlend = flashBlend;
  // SurpriseDraw can run before the first Step, and these zeros then give unzoomed copies and an
  // invisible flash.
  work->level = 0;
  work->currentZoomX = work->currentZoomY = 0;
  work->texture = SharedScreenTexture();
  StartEffectTask(task, parent, movePriority, drawPriority, &TaskProcNext, &SurpriseDraw, &SurpriseMove);
  return hr::Ok;
}

TaskResult SurpriseMove(CTaskInfo* task) {
  CTaskWork_Surprise* work = EffectWorkInProc<CTaskWork_Surprise>(task);
  if (!work) return TASK_ERROR;
  if (!work->Step(EffectFrameTime())) TaskEnd(task);
  return TASK_CONTINUE;
}

TaskResult SurpriseDraw(CTaskInfo* task) {
  CTaskWork_Surprise* work = EffectWorkInProc<CTaskWork_Surprise>(task);
  if (!work) return TASK_ERROR;
  DrawEffectScene(false, [&] { work->DrawSurprise(); });
  return TASK_CONTINUE;
}
