#pragma once
// The mask fade replaces the old screen by the new scene pixel by pixel in
// the order of a grey rule image: dark areas give way first, bright ones
// last, each pixel fading over half of the time. The old screen is drawn on
// the screen plane through the program's one shader effect, which reads the
// rule image as a second texture. Without shader support the transition is
// a plain cross-fade of the old screen.
//
// Rule images: image n - 1 of the image container "mask.wag" in "gd.arc";
// the top-left 640x360 of the rule is stretched over the screen.
#include "Common/DirectGraphics/GsEffect.h"
#include "Common/EffectControl/Geometric/MMPlane.h"
#include "Common/EffectControl/Transition/TransitionBase.h"
#include "Lib/app/Result.h"
#include "Lib/user/ValueTween.h"

class CTWork_Trans_MaskFade : public CTWork_TransitionBase {
 public:
  ~CTWork_Trans_MaskFade() override;
  // Lets go of the effect, the rule textures and the plane's device.
  void ReleaseResources();

  CMMPlane plane;
  CGsEffect effect;
  CSTexture ruleSystem;
  CVTexture* rule = nullptr;
  ValueTween tween;
  u32 imageIndex = 0;
  u32 duration = 1;
};

// Rule image numbers start at 1; a number the container lacks fails the
// creation with the load's error. A rule image set that cannot be read (the
// entry missing, cut short, overwritten or empty) is told once in a run,
// naming it, and the transition fades the old screen out as a whole.
HRESULT CreateTransMaskFadeTask(CTaskInfo** cell, CTaskInfo* parent, u32 milliseconds, u32 ruleImage,
                                u32 drawPriority);
HRESULT MaskFadeInitEffect(CTWork_Trans_MaskFade* work);
// The load's failure names the set where its bytes failed it.
Result LoadMaskRuleImage(CTWork_Trans_MaskFade* work, u32 index);

TaskResult MaskFadeMove(CTaskInfo* task);
TaskResult MaskFadeShaderDraw(CTaskInfo* task);
TaskResult MaskFadePlainDraw(CTaskInfo* task);
TaskResult MaskFadeRelease(CTaskInfo* task);

// Takes the shader effect as unavailable, as on devices without shader model
// 2.0 (for tests of the plain fade).
void SetMaskFadeShaderUnavailable(bool unavailable);
