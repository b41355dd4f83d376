#pragma once
// The zoom transition magnifies pictures about the screen centre up to
// factor + 1 times: the new scene shrinks into place under the fading old
// screen (kind 0), the old screen swells and fades out (1), the old screen
// swells up to half time and the new scene shrinks back from there (2), or
// the new scene shrinks while the old screen swells and fades out (3). An
// easing flag bends the progress.
#include "Common/EffectControl/Transition/TransitionBase.h"

namespace zoomease {
constexpr u32 FifthPower = 0x1000, FifthRoot = 0x2000, Mask = 0xF000;
}

class CTWork_Trans_Zoom : public CTWork_TransitionBase {
 public:
  // Kinds 0, 1 and 3 (`invert` for 0 and 3, `second` for 3); true once the
  // time is over.
  bool Step(u32 ms, bool invert, bool second);
  bool StepThrough(u32 ms);
  float Ease(float x) const;

  u32 duration = 10;  // 10..30000 ms
  u32 elapsed = 0;
  float factor = 0;   // -50..50
  float scale = 0;    // magnification of the first picture
  i32 alpha = 0;      // 0..255
  float secondScale = 0;
  u32 easing = 0;

 private:
  bool Advance(u32 ms);
};

// kindAndEasing: the kind in the low 12 bits (above 3 is 0), the easing in
// bits 12..15.
HRESULT CreateTransZoomTask(CTaskInfo** cell, CTaskInfo* parent, u32 milliseconds, u32 kindAndEasing, float factor,
                            u32 drawPriority);
// The part of the screen that a magnification s shows, centred.
Rect ZoomSourceRect(float s);

TaskResult ZoomMoveNewIn(CTaskInfo* task);
TaskResult ZoomMoveOldOut(CTaskInfo* task);
TaskResult ZoomMoveThrough(CTaskInfo* task);
TaskResult ZoomMoveCross(CTaskInfo* task);
TaskResult ZoomDrawNewIn(CTaskInfo* task);
TaskResult ZoomDrawOldOut(CTaskInfo* task);
TaskResult ZoomDrawThrough(CTaskInfo* task);
TaskResult ZoomDrawCross(CTaskInfo* task);
