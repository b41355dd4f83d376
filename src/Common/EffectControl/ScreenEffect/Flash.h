#pragma once
// The flash: a rectangle of one colour over the whole screen whose opacity
// rises, holds and falls, repeated a given number of times. Each phase shows
// its exact final value for at least one frame.
#include "Common/EffectControl/ScreenEffect/ScreenEffect.h"
#include "Common/TaskSystem/TaskInfo.h"

class CTaskWork_Flash : public ITaskWork {
 public:
  using Phase = void (CTaskWork_Flash::*)(u32 elapsed, u32 duration);
  static constexpr u32 kMaxPhases = 3;

  // Builds the phase list: rise (when rise > 0), hold (when hold > 0 or
  // there is no rise, even of 0 ms), fall (when fall > 0).
  void Setup(u32 riseMs, u32 holdMs, u32 fallMs);
  // Advances by dt; false once the last repetition has ended.
  bool Step(u32 dt);

  void FlashPhaseRise(u32 elapsed, u32 duration);
  void FlashPhaseHold(u32 elapsed, u32 duration);
  void FlashPhaseFall(u32 elapsed, u32 duration);
  void FlashPhaseEnd(u32 elapsed, u32 duration);

  u32 color = 0;      // 0x00BBGGRR
  u32 maxAlpha = 0;
  u32 blend = 0;      // blend slot of the rectangle
  u32 repetitions = 0;
  u32 durations[kMaxPhases + 1] = {};
  Phase phases[kMaxPhases + 1] = {};
  bool visited[kMaxPhases] = {};
  u32 time = 0;
  u32 phase = 0;
  u32 phaseCount = 0;
  u32 alpha = 0;
  u32 repetitionsDone = 0;
  CEffectDrawGuard rectDraw;
};

HRESULT GetFlashWork(CTaskInfo* task, CTaskWork_Flash** out);

// repetitions 0 is refused (E_INVALIDARG).
HRESULT CreateFlashTask(CTaskInfo** cell, CTaskInfo* parent, u32 color, u32 maxAlpha, u32 blend, u32 riseMs,
                        u32 holdMs, u32 fallMs, u32 repetitions, u32 movePriority, u32 drawPriority);

TaskResult FlashMove(CTaskInfo* task);
TaskResult FlashDraw(CTaskInfo* task);
