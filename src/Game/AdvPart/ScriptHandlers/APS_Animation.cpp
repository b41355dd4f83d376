// The picture-animation commands; their rows are installed with the
// background rows (APS_Bg.cpp).
#include "Common/AdvObject/AdvObjectId.h"
#include "Common/AdvObject/BgAnimationObject.h"
#include "Common/AdvObject/Manager.h"
#include "Common/AdvObject/Module.h"
#include "Common/SaveControl/SystemInf.h"
#include "Common/ScenarioControl/ScenarioSkip.h"
#include "Game/AdvPart/ScriptHandlers/APS_Bg.h"
#include "Game/AdvPart/ScriptHandlers/ScriptCommandSupport.h"
#include "Lib/app/SourcePos.h"
#include "Lib/app/Trace.h"

using namespace AdvObject;

namespace {

// Null covers both a number without an object and an object without a module in that slot, so
// callers handle the two alike as "no animation".
CModule* FindAnimationModule(u32 number, u32 slot) {
  CObject* object = g_AdvObjectManager.FindObject(number);
  return object != nullptr ? object->FindModule(slot) : nullptr;
}

// 163 and 164: the same eight cells; 163 loads every frame first and stays
// still, 164 runs at once and loads its frames as it goes.
HRESULT CreateAnimation(CScenarioThread* thread, bool start, u32* number) {
  CParamCtrl3 p(&thread->Access());
  HRESULT h = p.Fetch(8);
  if (h < 0) return PassFailure(LW_HERE, h);
  *number = static_cast<u32>(p.Value(0));
  // The string is kept in a local so that the pointer from c_str() stays valid for the whole
  // creation call. Cell 3 is the one text cell; cell 0, read just before, is set even if creation
  // fails, and the trace below prints it.
  const std::u16string name = p.WideString(3);
  h = CreateAnimationObject(&g_AdvObjectManager, *number, static_cast<u32>(p.Value(1)), static_cast<u32>(p.Value(2)),
                            name.c_str(), static_cast<u32>(p.Value(4)), static_cast<u32>(p.Value(5)),
                            static_cast<u32>(p.Value(6)), p.Value(7) != 0, start, start);
  if (h < 0) {
    return TraceLogHr(h, LW_HERE, kTraceError, u"%s : animation %u was not made",
                      start ? u"ApsAnimationStart" : u"ApsAnimationLoad", *number);
  }
  return hr::Ok;
}

// 166 to 168: one cell, the animation's number.
HRESULT FetchNumber(CScenarioThread* thread, u32* number) {
  CParamCtrl3 p(&thread->Access());
  const HRESULT h = p.Fetch(1);
  if (h < 0) return PassFailure(LW_HERE, h);
  *number = static_cast<u32>(p.Value(0));
  return hr::Ok;
}

// Shared body of play and pause. A number without an animation still lets the script advance,
// while a failed parameter fetch or a failed switch returns before the advance.
HRESULT SetPlaying(CScenarioThread* thread, bool* advanced, bool playing) {
  UpdateScenarioSkip();
  u32 number = 0;
  HRESULT h = FetchNumber(thread, &number);
  if (h < 0) return h;
  // Nothing to do for a number without an animation.
  if (FindAnimationModule(number, kAnimationSlot) != nullptr) {
    h = SetAnimationObjectPlaying(&g_AdvObjectManager, number, playing);
    if (h < 0) return PassFailure(LW_HERE, h);
  }
  return AdvanceScriptCommand(LW_HERE, thread, advanced);
}

}  // namespace

// Runs in two stages: creation here, then ApsAnimationLoadWaitStep polls until the frames are in.
// The number goes into the thread's work because the later step does not read the command's cells
// again.
LW_SCRIPT_HANDLER(ApsAnimationLoad) {
  (void)task, (void)work, (void)advanced;
  UpdateScenarioSkip();
  u32 number = 0;
  HRESULT h = CreateAnimation(thread, false, &number);
  if (h < 0) return h;
  CQelWork_Animation_LoadWait* wait = nullptr;
  h = AttachThreadWork(LW_HERE, thread, &wait);
  if (h < 0) return h;
  wait->number = number;
  wait->moduleSlot = kAnimationSlot;
  // The first test comes in the next frame.
  thread->SetStep(ApsAnimationLoadWaitStep, nullptr);
  return hr::Ok;
}

LW_SCRIPT_HANDLER(ApsAnimationLoadWaitStep) {
  (void)task, (void)work;
  CQelWork_Animation_LoadWait* wait = nullptr;
  const HRESULT h = CastThreadWork(LW_HERE, thread, &wait);
  if (h < 0) return h;
  // Returning success without advancing leaves this step in place, so the same test is made again
  // on the next call.
  if (IsAnimationObjectLoading(&g_AdvObjectManager, wait->number)) return hr::Ok;
  return AdvanceScriptCommand(LW_HERE, thread, advanced);
}

// Unlike ApsAnimationLoad it attaches no work and sets no waiting step; the script moves on while
// frames may still be loading.
LW_SCRIPT_HANDLER(ApsAnimationStart) {
  (void)task, (void)work;
  UpdateScenarioSkip();
  u32 number = 0;
  const HRESULT h = CreateAnimation(thread, true, &number);
  if (h < 0) return h;
  return AdvanceScriptCommand(LW_HERE, thread, advanced);
}

LW_SCRIPT_HANDLER(ApsAnimationWait) {
  (void)task, (void)work;
  UpdateScenarioSkip();
  CParamCtrl3 p(&thread->Access());
  HRESULT h = p.Fetch(2);
  if (h < 0) return PassFailure(LW_HERE, h);
  const u32 number = static_cast<u32>(p.Value(0));
  const bool skippable = p.Value(1) != 0;
  // Tested before any work is attached: with no animation to wait for, the command is over at
  // once.
  if (FindAnimationModule(number, kAnimationSlot) == nullptr) return AdvanceScriptCommand(LW_HERE, thread, advanced);
  CQelWork_AnimationWait* wait = nullptr;
  h = AttachThreadWork(LW_HERE, thread, &wait);
  if (h < 0) return h;
  wait->number = number;
  wait->moduleSlot = kAnimationSlot;
  wait->skippable = skippable;
  thread->SetStep(ApsAnimationWaitStep, nullptr);
  // Cut short at once while skipping or without effects: the continuation
  // then ends it in this same frame.
  *advanced = IsScenarioSkipping() || TransitionEffectsOff();
  return hr::Ok;
}

LW_SCRIPT_HANDLER(ApsAnimationWaitStep) {
  (void)task, (void)work;
  CQelWork_AnimationWait* wait = nullptr;
  const HRESULT h = CastThreadWork(LW_HERE, thread, &wait);
  if (h < 0) return h;
  CModule* module = FindAnimationModule(wait->number, wait->moduleSlot);
  // These two conditions cut the wait even when the command's second cell is 0. A skip request and
  // scenario skipping count only when that cell is nonzero.
  bool cut = GetSkipFlag() || TransitionEffectsOff();
  if (wait->skippable) {
    // Asked once and kept, so that the cut and the flag below rest on the same answer.
    const bool request = IsSkipRequested();
    cut = cut || request || IsScenarioSkipping();
    // The flag is read at the top of this step, so while it stays set it also cuts a wait that is
    // not skippable.
    if (request) SetSkipFlag(true);
  }
  // A missing module counts as finished, so an animation deleted during the wait cannot hold the
  // script here.
  if (module != nullptr && module->IsRunning() && !cut) return hr::Ok;
  // A one-shot animation jumps to its last frame; a looping one stays.
  if (module != nullptr) module->Finish();
  // Waiting also removes the animation: a later play or pause with this number finds nothing and
  // just advances. Finish has to come first, since the module was reached through this object.
  g_AdvObjectManager.DeleteObject(wait->number);
  return AdvanceScriptCommand(LW_HERE, thread, advanced);
}

LW_SCRIPT_HANDLER(ApsAnimationDelete) {
  (void)task, (void)work;
  UpdateScenarioSkip();
  u32 number = 0;
  const HRESULT h = FetchNumber(thread, &number);
  if (h < 0) return h;
  g_AdvObjectManager.DeleteObject(number);
  return AdvanceScriptCommand(LW_HERE, thread, advanced);
}

LW_SCRIPT_HANDLER(ApsAnimationPlay) {
  (void)task, (void)work;
  return SetPlaying(thread, advanced, true);
}

// The object stays in the manager, so ApsAnimationPlay can find the same number again; after
// ApsAnimationDelete it could not.
LW_SCRIPT_HANDLER(ApsAnimationPause) {
  (void)task, (void)work;
  return SetPlaying(thread, advanced, false);
}
