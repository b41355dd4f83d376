#pragma once
// The wipe: a straight front sweeps across the screen at any angle. Behind
// the front the new scene shows, ahead of it the old screen stays, and a band
// of adjustable width just ahead of the front fades from transparent to
// opaque. The old screen is drawn as six pre-transformed vertices whose
// alpha makes the band.
#include "Common/EffectControl/Transition/TransitionBase.h"

class CTWork_Trans_Wipe : public CTWork_TransitionBase {
 public:
  static constexpr u32 kMaxSoftWidth = 1000;

  // The geometry for an angle in radians (screen coordinates: 0 sweeps from
  // left to right, pi/2 from top to bottom) and a band width in pixels.
  void Setup(float angle, float softWidth);
  bool Step(u32 ms);

  float front = 0;  // distance of the front from the start line
  float angle = 0;
  float startX = 0, startY = 0;
  float dirX = 1, dirY = 0;    // unit vector of the sweep
  float bandX = 0, bandY = 0;  // the start line's length and orientation
  float travel = 0;            // the front's whole distance
  float softWidth = 0;
  u32 duration = 1;
  u32 elapsed = 0;
};

HRESULT CreateTransWipeTask(CTaskInfo** cell, CTaskInfo* parent, u32 milliseconds, float angle, u32 softWidth,
                            u32 drawPriority);
TaskResult WipeMove(CTaskInfo* task);
TaskResult WipeDraw(CTaskInfo* task);
