#pragma once
// The two simplest transitions: the cross-fade draws the old screen over the
// new scene with an opacity that falls linearly to zero (256 = 1.0); the
// dissolve adds the new scene onto the old screen with a rising weight in its
// first half, then the old screen onto the new scene with a falling weight,
// so the picture brightens towards the middle.
#include "Common/EffectControl/Transition/TransitionBase.h"

class CTWork_Trans_CrossFade : public CTWork_TransitionBase {
 public:
  // Advances by `ms`; true once the time is over.
  bool Step(u32 ms);

  u32 progress = 0;  // 0..256
  u32 duration = 1;  // 1..30000 ms
  u32 elapsed = 0;
};

class CTWork_Trans_Dissolve : public CTWork_TransitionBase {
 public:
  bool Step(u32 ms);

  u32 duration = 1;
  u32 elapsed = 0;
  u32 level = 0;  // weight of the added picture, 0..256
  u32 half = 0;
  u8 firstHalf = 1;
};

HRESULT CreateTransCrossFadeTask(CTaskInfo** cell, CTaskInfo* parent, u32 milliseconds, u32 drawPriority);
HRESULT CreateTransDissolveTask(CTaskInfo** cell, CTaskInfo* parent, u32 milliseconds, u32 drawPriority);

TaskResult CrossFadeMove(CTaskInfo* task);
TaskResult CrossFadeDraw(CTaskInfo* task);
TaskResult DissolveMove(CTaskInfo* task);
TaskResult DissolveDraw(CTaskInfo* task);

// Durations of the transitions in milliseconds.
constexpr u32 kTransitionMaxMs = 30000;
u32 ClampTransitionMs(u32 milliseconds, u32 least = 1);
