#pragma once
// The roll-flip turns one screen picture in perspective about the screen's
// vertical or horizontal centre axis, like a card: the old screen turns away
// from flat to edge-on and uncovers the new scene, or the new scene turns in
// from edge-on to flat over the old screen.
#include "Common/EffectControl/Transition/TransitionBase.h"

class CTWork_Trans_RollFlip : public CTWork_TransitionBase {
 public:
  bool Step(u32 ms);

  u32 duration = 1;
  u32 elapsed = 0;
  u8 verticalAxis = 1;  // 1: about the vertical (y) axis, 0: the horizontal (x) axis
  u8 turnIn = 1;        // 1: the new scene turns in, 0: the old screen turns away
  float angle = 0;      // radians, 0..pi/2
};

// Kinds: 0 new scene in about the vertical axis, 1 in about the horizontal
// axis, 2 old screen away about the vertical axis, 3 away about the
// horizontal axis; above 3 is 0.
HRESULT CreateTransRollFlipTask(CTaskInfo** cell, CTaskInfo* parent, u32 milliseconds, u32 kind, u32 drawPriority);
TaskResult RollFlipMove(CTaskInfo* task);
TaskResult RollFlipDraw(CTaskInfo* task);
