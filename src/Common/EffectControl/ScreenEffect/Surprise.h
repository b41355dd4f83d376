#pragma once
// The surprise: one pulse along half a sine wave of zoomed, fading copies of
// the screen around its middle, with a colour flash that swells and shrinks
// with it. The pulse starts in the task's second frame.
#include "Common/EffectControl/ScreenEffect/ScreenEffect.h"
#include "Common/TaskSystem/TaskInfo.h"

class CVTexture;

class CTaskWork_Surprise : public ITaskWork {
 public:
  static constexpr u32 kMaxDuration = 32767;
  static constexpr u32 kMaxExtraCopies = 16;

  // Advances by dt; false once the pulse has run out.
  bool Step(u32 dt);
  // Copies the screen and draws copies and flash (inside the caller's scene).
  HRESULT DrawSurprise();

  i32 remaining = 0;  // ms
  u32 duration = 1;   // ms, 1..32767
  float zoomX = 0, zoomY = 0;  // the first copy's extra scale at the peak
  u32 copyAlpha = 0;
  u32 copyBlend = 0;
  u32 copies = 1;  // 1..17
  u32 flashColor = 0;
  u32 flashAlpha = 0;
  u32 flashBlend = 0;
  i32 level = 0;  // the pulse's strength in alpha units
  float currentZoomX = 0, currentZoomY = 0;
  CVTexture* texture = nullptr;
  CEffectDrawGuard copyDraw, flashDraw;
};

HRESULT GetSurpriseWork(CTaskInfo* task, CTaskWork_Surprise** out);

// Duration 0 runs 1 ms and durations above 32767 run 32767; min(copies, 16) + 1 copies are drawn.
HRESULT CreateSurpriseTask(CTaskInfo** cell, CTaskInfo* parent, u32 movePriority, u32 drawPriority, u32 durationMs,
                           float zoomX, float zoomY, u32 copyAlpha, u32 copyBlend, u32 copies, u32 flashColor,
                           u32 flashAlpha, u32 flashBlend);

TaskResult SurpriseMove(CTaskInfo* task);
TaskResult SurpriseDraw(CTaskInfo* task);
