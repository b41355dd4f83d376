/*
 * Runs scene transitions and fades for scenario scripts as tasks whose handles sit in the shared
 * adventure work. A transition command starts its effect and lets the script go on; a separate
 * wait command holds the script until that task ends or skipping cuts it short. A fade instead
 * leaves its colour in a work object on the thread and hands over to a wait step, which empties
 * the scene down to a plain background of that colour. While skipping, or with effects off, no
 * effect task is made, but the scene is still cleared.
 */
#include "Game/AdvPart/ScriptHandlers/APS_Transition.h"

#include <algorithm>
#include <numbers>

#include "Common/AdvObject/AdvObjectId.h"
#include "Common/AdvObject/BgAnimationObject.h"
#include "Common/AdvObject/Manager.h"
#include "Common/EffectControl/Transition/CrossFade.h"
#include "Common/EffectControl/Transition/Fade.h"
#include "Common/EffectControl/Transition/MaskFade.h"
#include "Common/EffectControl/Transition/Mosaic.h"
#include "Common/EffectControl/Transition/RollFlip.h"
#include "Common/EffectControl/Transition/Scroll.h"
#include "Common/EffectControl/Transition/Wipe.h"
#include "Common/EffectControl/Transition/Zoom.h"
#include "Common/ScenarioControl/ScenarioSkip.h"
#include "Common/SoundControl/SndManager.h"
#include "Common/TaskSystem/TaskUtility.h"
#include "Game/AdvPart/AdvOpcodes.h"
#include "Game/AdvPart/AdventureWork.h"
#include "Game/AdvPart/ScriptHandlers/ScriptCommandSupport.h"
#include "Lib/app/SourcePos.h"
#include "Lib/app/Trace.h"

using namespace AdvObject;
using namespace AdvPart;

namespace {

constexpr u32 kBlack = 0x000000, kWhite = 0xFFFFFF;
constexpr u32 kFadeDrawPriority = 0x6000000;  // the front layer
// Joined to the zoom kind: effect 6 passes 0x1000, effect 9 passes 0x1003.
constexpr u32 kZoomKindFlag = 0x1000;

HRESULT GetWork(CTaskInfo* task, CTWork_Adventure** work) {
  const HRESULT h = GetAdventureWork(task, work);
  if (h < 0) return PassFailure(LW_HERE, h);
  return hr::Ok;
}

// The fades: a colour and a blend, then a wait and the cleared scene.
HRESULT StartFade(CTaskInfo* task, CScenarioThread* thread, u32 opcode) {
  UpdateScenarioSkip();
  CTWork_Adventure* adv = nullptr;
  HRESULT h = GetWork(task, &adv);
  if (h < 0) return h;
  CQelWork_Fade* fade = nullptr;
  // The wait step casts this work back to find the colour, so it must be attached before the step
  // is set.
  h = AttachThreadWork(LW_HERE, thread, &fade);
  if (h < 0) return h;
  CParamCtrl3 p(&thread->Access());
  h = p.Fetch(2);
  if (h < 0) return PassFailure(LW_HERE, h);
  // The cast comes before the limit, so a negative time counts as a huge one: -1 becomes
  // 4294967295 and is cut to the longest time, not to zero.
  const u32 milliseconds = std::min(static_cast<u32>(p.Value(0)), kTransitionLongestMs);
  const i32 second = p.Value(1);
  u32 blend = 0;
  // The second parameter changes meaning with the opcode. For the fade out it picks white with
  // blend 2 or black with blend 0, for the white fade it picks blend 1 or 0, and for the colour
  // fade it is the colour itself.
  if (opcode == kAdvOpFadeOut) {
    fade->color = second != 0 ? kWhite : kBlack;
    blend = second != 0 ? 2 : 0;
  } else if (opcode == kAdvOpFadeWhite) {
    fade->color = kWhite;
    blend = second != 0 ? 1 : 0;
  } else {
    fade->color = static_cast<u32>(second);
  }
  const bool animate = !IsScenarioSkipping() && milliseconds != 0 && !TransitionEffectsOff();
  if (animate) {
    h = CreateFadeTask(&adv->fadeTask, adv->task, milliseconds, fade->color, false, blend, 0, kFadeDrawPriority);
    if (h < 0) return PassFailure(LW_HERE, h);
  }
  h = adv->HideWindows(animate);
  if (h < 0) return PassFailure(LW_HERE, h);
  // The colour fade leaves the pad vibration as it is; the other two set it to zero.
  if (opcode != kAdvOpFadeColor) {
    adv->SetPadVibration(0, 0, 0);
    adv->SetPadVibration(1, 0, 0);
  }
  thread->SetStep(ApsFadeWaitStep, nullptr);
  return hr::Ok;
}

// A command that is not available: the script is told and goes on.
HRESULT NotAvailable(const SourcePos* where, CScenarioThread* thread, bool* advanced) {
  UpdateScenarioSkip();
  // The position comes from the calling handler, so the trace tells which of the commands was met.
  TraceLog(where, kTraceError, u"error");
  u32 cells = 0;
  // Nothing has fetched this command's parameters, so their count is handed on for the script to
  // step over them.
  GetCurrentParamCount(&thread->Access(), &cells);
  const HRESULT h = ScenarioNextCommand(thread, nullptr, cells);
  if (h < 0) return PassFailure(where, h);
  *advanced = true;
  return hr::Ok;
}

}  // namespace

HRESULT CastToQelWorkFade(CQelWork_Fade** out, CScenarioThread* thread) {
  return CastThreadWork(LW_HERE, thread, out);
}

// The tests run upwards, so each range begins where the one before it ended, and the kind within a
// family is the number less the start of its range: effect 20 is slide-in kind 2. Only the wipes
// and the mask fade use the extra value.
HRESULT CreateTransitionEffect(CTaskInfo** cell, CTaskInfo* parent, u32 effect, u32 extra, u32 milliseconds,
                               u32 drawPriority) {
  constexpr float kDegree = std::numbers::pi_v<float> / 180.0f;
  if (effect == 0) return CreateTransCrossFadeTask(cell, parent, milliseconds, drawPriority);
  if (effect == 1) return CreateTransDissolveTask(cell, parent, milliseconds, drawPriority);
  if (effect <= 5) return CreateTransRollFlipTask(cell, parent, milliseconds, effect - 2, drawPriority);
  if (effect <= 8)
    return CreateTransZoomTask(cell, parent, milliseconds, (effect - 6) | kZoomKindFlag, 50.0f, drawPriority);
  if (effect == 9) return CreateTransZoomTask(cell, parent, milliseconds, 3 | kZoomKindFlag, 2.2f, drawPriority);
  // The number is made signed before the subtraction: effect 10 gives 450 - 540 = -90, which would
  // wrap round if unsigned. Effect 12 gives 0 degrees.
  if (effect <= 17) {
    // -90 to 225 degrees in steps of 45.
    const float angle = static_cast<float>(static_cast<i32>(effect) * 45 - 540) * kDegree;
    return CreateTransWipeTask(cell, parent, milliseconds, angle, extra, drawPriority);
  }
  if (effect <= 25) return CreateTransSlideInTask(cell, parent, milliseconds, effect - 18, drawPriority);
  if (effect <= 33) return CreateTransSlideOutTask(cell, parent, milliseconds, effect - 26, drawPriority);
  if (effect <= 37) return CreateTransScrollTask(cell, parent, milliseconds, effect - 34, 0xFFFFFFFFu, drawPriority);
  if (effect == 38) return CreateTransMosaicTask(cell, parent, milliseconds, drawPriority);
  if (effect == 39) return CreateTransMaskFadeTask(cell, parent, milliseconds, extra, drawPriority);
  return TraceLogHr(hr::InvalidArg, LW_HERE, kTraceError, u"error");
}

LW_SCRIPT_HANDLER(ApsTransition) {
  (void)work, (void)advanced;
  UpdateScenarioSkip();
  CTWork_Adventure* adv = nullptr;
  HRESULT h = GetWork(task, &adv);
  if (h < 0) return h;
  CParamCtrl3 p(&thread->Access());
  h = p.Fetch(5);
  if (h < 0) return PassFailure(LW_HERE, h);
  u32 layer = static_cast<u32>(p.Value(0));
  const u32 priorityBits = static_cast<u32>(p.Value(1));
  u32 effect = static_cast<u32>(p.Value(2));
  const u32 extra = static_cast<u32>(p.Value(3));
  const u32 milliseconds = std::min(static_cast<u32>(p.Value(4)), kTransitionLongestMs);
  // A bad layer or effect is logged and replaced, so the command still runs. Both values are
  // unsigned, so negative script values are caught here too; a bad effect becomes the cross fade.
  if (layer > kLayerTopMost) {
    LogWithLevel(LW_HERE, nullptr, 0, u"", u"レイヤー番号が不正です。");
    layer = kLayerDefault;
  }
  if (effect >= kTransitionEffectCount) {
    LogWithLevel(LW_HERE, nullptr, 0, u"", u"効果番号が不正です。");
    effect = 0;
  }
  // There is one cell for the running transition, so the old one ends before the cell is filled
  // again. This is done even when no new one starts, so a later wait is not held by the old
  // effect.
  TaskKill(adv->transitionTask);
  const u32 drawPriority = priorityBits | GetAdvObjectLayerPriority(layer, kLayerFront);
  // Skipping, or with effects off, the new scene shows at once.
  if (!IsScenarioSkipping() && !TransitionEffectsOff()) {
    h = CreateTransitionEffect(&adv->transitionTask, adv->task, effect, extra, milliseconds, drawPriority);
    if (h < 0) return PassFailure(LW_HERE, h);
  }
  // The script goes on in the next frame, while the transition runs.
  h = ScenarioNextCommand(thread, nullptr, 0);
  if (h < 0) return PassFailure(LW_HERE, h);
  return hr::Ok;
}

LW_SCRIPT_HANDLER(ApsTransitionWait) {
  (void)task, (void)work;
  UpdateScenarioSkip();
  thread->SetStep(ApsTransWaitStep, nullptr);
  *advanced = true;
  return hr::Ok;
}

LW_SCRIPT_HANDLER(ApsTransWaitStep) {
  (void)work, (void)advanced;
  UpdateScenarioSkip();
  CTWork_Adventure* adv = nullptr;
  HRESULT h = GetWork(task, &adv);
  if (h < 0) return h;
  // Returning without moving on keeps this step in place until the task ends. With no active task
  // the script goes on directly.
  if (IsTaskActive(adv->transitionTask)) {
    if (!IsScenarioSkipping()) return hr::Ok;
    TaskKill(adv->transitionTask);
  }
  h = ScenarioNextCommand(thread, nullptr, 0);
  if (h < 0) return PassFailure(LW_HERE, h);
  return hr::Ok;
}

LW_SCRIPT_HANDLER(ApsFadeOut) {
  (void)work, (void)advanced;
  return StartFade(task, thread, kAdvOpFadeOut);
}

LW_SCRIPT_HANDLER(ApsFadeWhite) {
  (void)work, (void)advanced;
  return StartFade(task, thread, kAdvOpFadeWhite);
}

LW_SCRIPT_HANDLER(ApsFadeColor) {
  (void)work, (void)advanced;
  return StartFade(task, thread, kAdvOpFadeColor);
}

LW_SCRIPT_HANDLER(ApsFade135) {
  (void)task, (void)work;
  return NotAvailable(LW_HERE, thread, advanced);
}

LW_SCRIPT_HANDLER(ApsFade137) {
  (void)task, (void)work;
  return NotAvailable(LW_HERE, thread, advanced);
}

LW_SCRIPT_HANDLER(ApsFade139) {
  (void)task, (void)work;
  return NotAvailable(LW_HERE, thread, advanced);
}

LW_SCRIPT_HANDLER(ApsFadeWaitStep) {
  (void)work;
  UpdateScenarioSkip();
  CQelWork_Fade* fade = nullptr;
  HRESULT h = CastToQelWorkFade(&fade, thread);
  if (h < 0) return h;
  CTWork_Adventure* adv = nullptr;
  h = GetWork(task, &adv);
  if (h < 0) return h;
  // Skipping does not wait for the fade to end; the task is killed below in either case.
  if (!IsScenarioSkipping() && IsFadeRunning(adv->fadeTask)) return hr::Ok;
  // The scene is over: nothing of it stays but a plain background.
  const u32 color = fade->color;
  TaskKill(adv->fadeTask);
  // The old objects go before the new background is made, or it would be deleted with them.
  g_AdvObjectManager.DeleteAllObjects();
  g_AdvObjectManager.DeletePresetSets();
  h = adv->ClearWindowText();
  // From here a failed step is only logged, so the rest of the clearing still happens and the
  // script is not stopped.
  if (h < 0) LogHResultError(LW_HERE, h);
  h = adv->ResetEffects();
  if (h < 0) LogHResultError(LW_HERE, h);
  g_SndManager.DeleteAllObjects();
  g_SndManager.DeletePresetObjects();
  h = CreateBgObject(&g_AdvObjectManager, kBgSlotFirst, kLayerBg, 0, kBgColor, color);
  if (h < 0) LogHResultError(LW_HERE, h);
  return AdvanceScriptCommand(LW_HERE, thread, advanced);
}

// Writes all eight entries or, if the table is null or too short, none. The two wait steps are not
// entered here; the handlers reach them through SetStep.
bool InstallTransitionCommands(ScenarioStep* table, u32 rows) {
  if (table == nullptr || rows <= kAdvOpFade139) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return false;
  }
  table[kAdvOpTransition] = ApsTransition;
  table[kAdvOpTransitionWait] = ApsTransitionWait;
  table[kAdvOpFadeOut] = ApsFadeOut;
  table[kAdvOpFade135] = ApsFade135;
  table[kAdvOpFadeWhite] = ApsFadeWhite;
  table[kAdvOpFade137] = ApsFade137;
  table[kAdvOpFadeColor] = ApsFadeColor;
  table[kAdvOpFade139] = ApsFade139;
  return true;
}
