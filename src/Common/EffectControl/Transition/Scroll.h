#pragma once
// The moving transitions, with whole-pixel positions in 16.16 fixed point:
// the scroll pushes the old screen out of one edge while the new scene
// follows it in; the slide-in moves the new scene in over the still old
// screen from one of eight directions; the slide-out moves the old screen
// away in one of eight directions and uncovers the new scene.
#include "Common/EffectControl/Transition/TransitionBase.h"

// Scroll directions (the argument's low 2 bits).
namespace scrolldir {
constexpr u32 Up = 0, Right = 1, Down = 2, Left = 3;
}

class CTWork_Trans_Scroll : public CTWork_TransitionBase {
 public:
  bool Step(u32 ms);
  // How far the pictures have moved.
  i32 Advance() const;

  u32 direction = 0;
  u32 distance = 0;  // at most 720 up and down, 1280 right and left
  u32 duration = 1;
  u32 elapsed = 0;
};

// One work type for both slides. Directions (low 3 bits) step clockwise
// from up: 0 up, 1 up-right, 2 right, ... 7 up-left.
class CTWork_Trans_Slide : public CTWork_TransitionBase {
 public:
  bool Step(u32 ms);

  u32 duration = 1;
  u32 elapsed = 0;
  i32 targetX = 0, targetY = 0;
  i32 offsetX = 0, offsetY = 0;
};

HRESULT CreateTransScrollTask(CTaskInfo** cell, CTaskInfo* parent, u32 milliseconds, u32 direction, u32 distance,
                              u32 drawPriority);
HRESULT CreateTransSlideInTask(CTaskInfo** cell, CTaskInfo* parent, u32 milliseconds, u32 direction,
                               u32 drawPriority);
HRESULT CreateTransSlideOutTask(CTaskInfo** cell, CTaskInfo* parent, u32 milliseconds, u32 direction,
                                u32 drawPriority);
// "up", "right", "down", "left", or "invalid" above 3 (of the low byte).
const char16_t* ScrollDirectionName(u32 direction);

TaskResult ScrollMove(CTaskInfo* task);
TaskResult ScrollDraw(CTaskInfo* task);
TaskResult SlideMove(CTaskInfo* task);
TaskResult SlideInDraw(CTaskInfo* task);
TaskResult SlideOutDraw(CTaskInfo* task);
// The scroll's four placements.
void ScrollDrawUp(CTWork_Trans_Scroll* work);
void ScrollDrawRight(CTWork_Trans_Scroll* work);
void ScrollDrawDown(CTWork_Trans_Scroll* work);
void ScrollDrawLeft(CTWork_Trans_Scroll* work);
// The new scene at (nx, ny) and the old screen at (ox, oy).
void ScrollDrawPair(CTWork_Trans_Scroll* work, i32 nx, i32 ny, i32 ox, i32 oy);
