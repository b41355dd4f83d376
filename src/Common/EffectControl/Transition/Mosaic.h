#pragma once
// The mosaic transition: the old screen breaks into ever larger square blocks
// until the middle of the time, then the new scene appears at the coarsest
// block size and refines back to single pixels. The blocks come from drawing
// the screen reduced and enlarged again through the first shared screen
// texture.
#include "Common/EffectControl/Transition/TransitionBase.h"

class CTWork_Trans_Mosaic : public CTWork_TransitionBase {
 public:
  static constexpr u32 kLargestBlock = 100;
  bool Step(u32 ms);

  u32 duration = 10;  // 10..30000 ms
  u32 elapsed = 0;
  u32 half = 5;
  u32 largestBlock = kLargestBlock;
  u32 block = 1;
};

HRESULT CreateTransMosaicTask(CTaskInfo** cell, CTaskInfo* parent, u32 milliseconds, u32 drawPriority);
TaskResult MosaicMove(CTaskInfo* task);
TaskResult MosaicDraw(CTaskInfo* task);
// The blocks of one frame over what has been drawn so far.
void MosaicDrawScreen(CTWork_Trans_Mosaic* work);
