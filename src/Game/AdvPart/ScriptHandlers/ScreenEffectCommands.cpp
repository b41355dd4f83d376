/*
 * Runs the script commands that start and stop effects over the whole picture. A start command
 * fetches its cells through Begin, turns them into effect values and creates a task in the cell
 * that CTWork_Adventure keeps for that kind of effect. From there the path splits: a finite effect
 * leaves a wait step on the script thread until its task is gone, while an endless one is written
 * to the save data and the script goes on at once. The stop commands clear that saved entry, so
 * the task cell and the entry have to be kept in step. The table at the end ties the opcodes to
 * the handlers.
 */
#include "Game/AdvPart/ScriptHandlers/ScreenEffectCommands.h"

#include <algorithm>

#include "Common/AdvObject/AdvObjectId.h"
#include "Common/EffectControl/ScreenEffect/Flash.h"
#include "Common/EffectControl/ScreenEffect/FocusLineTask.h"
#include "Common/EffectControl/ScreenEffect/Shake.h"
#include "Common/EffectControl/ScreenEffect/Smooth.h"
#include "Common/EffectControl/ScreenEffect/Surprise.h"
#include "Common/EffectControl/ScreenEffect/Vibrate.h"
#include "Common/SaveControl/SystemInf.h"
#include "Common/ScenarioControl/ScenarioSkip.h"
#include "Common/TaskSystem/TaskUtility.h"
#include "Game/AdvPart/AdvEffectRecords.h"
#include "Game/AdvPart/AdvOpcodes.h"
#include "Game/AdvPart/AdventureWork.h"
#include "Game/AdvPart/ScriptHandlers/CommandRows.h"
#include "Game/AdvPart/ScriptHandlers/ScriptCommandSupport.h"
#include "Lib/app/SourcePos.h"
#include "Lib/app/Trace.h"

namespace AdvPart {


// Three groups of three: the zoom and the echo count grow within a group, and the overlay changes
// from group to group. The index is therefore group * 3 + strength; preset 4 is group 1, strength
// 1: zoom 0.05, 4 echoes and overlay 0x8080FF at alpha 255. The first group has overlay alpha 0.
// Scripts name presets by index, so reordering the rows changes what existing scripts show.
const SurprisePreset kSurprisePresets[kSurprisePresetCount] = {
    {0.02f, 0.02f, 100, 0, 3, 0xFFFFFF, 0, 0},   {0.05f, 0.05f, 100, 0, 4, 0xFFFFFF, 0, 0},
    {0.1f, 0.1f, 100, 0, 5, 0xFFFFFF, 0, 0},     {0.02f, 0.02f, 100, 0, 3, 0x8080FF, 255, 3},
    {0.05f, 0.05f, 100, 0, 4, 0x8080FF, 255, 3}, {0.1f, 0.1f, 100, 0, 5, 0x8080FF, 255, 3},
    {0.02f, 0.02f, 100, 0, 3, 0x808080, 255, 1}, {0.05f, 0.05f, 100, 0, 4, 0x808080, 255, 1},
    {0.1f, 0.1f, 100, 0, 5, 0x808080, 255, 1},
};

namespace {

// Layer kinds run from 0 to 4.
constexpr u32 kLayerKindMax = 4;
// Serves both as the limit in the range checks and as the bit mask in EffectDrawPriority, so it
// must stay a run of low one bits.
constexpr u32 kPriorityMax = 0xFFFFFF;
constexpr u32 kSmoothTimeMax = 30000;

// A finite effect starts only with transition effects on and nothing being
// skipped; a flash also not while the fast-forward key is held.
bool FiniteEffectMayStart(bool flash) {
  if (TransitionEffectsOff() || IsScenarioSkipping()) return false;
  return !flash || (GetScenarioFrameInput().held & skipinput::FastForward) == 0;
}

// The enum value is the index into the saved effects; no range check is made here.
CAdvSaveData::Effect& Saved(CTWork_Adventure* adv, AdvEffect e) {
  return adv->saveData.effects[static_cast<u32>(e)];
}

// The type of the parameter record picks the saved entry through AdvEffectOf, so passing another
// effect's record type would overwrite that effect's entry. Call it only once the task has been
// created; otherwise a loaded game would show an effect that never ran.
template <class P>
void RecordEndless(CTWork_Adventure* adv, u32 drawPriority, const P& params) {
  CAdvSaveData::Effect& saved = Saved(adv, AdvEffectOf<P>::value);
  saved.active = 1;
  // Holds the complete draw priority, layer bits included, and not the script's layer kind.
  saved.layers = drawPriority;
  SetAdvEffectState(&adv->saveData, params);
}

// Clears the parameters along with the active mark, so nothing of the old effect stays in the save
// data. It leaves the task alone; the stop commands deal with that separately.
void Forget(CTWork_Adventure* adv, AdvEffect e) {
  CAdvSaveData::Effect& saved = Saved(adv, e);
  saved.active = 0;
  saved.layers = 0;
  saved.state.clear();
}

// The command moves on in the same frame, or, without the flag, in the next.
HRESULT MoveOn(const SourcePos* where, CScenarioThread* thread, bool* advanced, bool sameFrame) {
  // Both ways leave the current command. Only AdvanceScriptCommand gets the advanced flag;
  // ScenarioNextCommand works without it, and its success codes are all returned as plain Ok.
  if (sameFrame) return AdvanceScriptCommand(where, thread, advanced);
  const HRESULT h = ScenarioNextCommand(thread, nullptr, 0);
  return h < 0 ? PassFailure(where, h) : hr::Ok;
}

// Traces values beyond their ranges; the command goes on with them.
void CheckLayer(u32 kind, u32 priority) {
  if (kind > kLayerKindMax) TraceLog(LW_HERE, kTraceError, u"error");
  if (priority > kPriorityMax) TraceLog(LW_HERE, kTraceError, u"error");
}

// Each effect's wait: a skip input or skipping ends the effect (a flash by
// stopping its task), the input also sets the key-skip flag; the command
// moves on once the effect's task is gone.
enum class EndBy { End, Deactivate };
// A scenario step has a fixed signature with no room for the effect's cell, so the cell and the
// way of ending are template arguments and every effect gets its own step function.
template <CTaskInfo* CTWork_Adventure::*Cell, EndBy kEnd, bool kSameFrame>
Result EffectWait(CTaskInfo* task, CTWork_Scenario*, CScenarioThread* thread, bool* advanced) {
  UpdateScenarioSkip();
  CTWork_Adventure* adv = nullptr;
  const HRESULT h = GetAdventureWork(task, &adv);
  if (h < 0) return h;
  // Read once and kept, because the same answer decides both whether the effect ends and whether
  // the key-skip flag is set. Skipping that is already running ends the effect without touching
  // the flag.
  const bool request = IsSkipRequested();
  if (request || IsScenarioSkipping()) {
    if (kEnd == EndBy::End) {
      TaskEnd(adv->*Cell);
    } else {
      TaskSetActive(adv->*Cell, false);
    }
    if (request) SetSkipFlag(true);
  }
  // Tested after the ending above, so a task that is gone by then lets the script move on in this
  // same call. Otherwise Ok is returned with the step unchanged, and the wait is tried again the
  // next time the thread runs.
  if (IsTaskActive(adv->*Cell)) return hr::Ok;
  return MoveOn(LW_HERE, thread, advanced, kSameFrame);
}

// Vibration is the only effect whose wait moves on within the same frame, and the flash the only
// one that is deactivated instead of ended.
constexpr ScenarioStep VibrateWait = &EffectWait<&CTWork_Adventure::vibrateTask, EndBy::End, true>;
constexpr ScenarioStep FlashWait = &EffectWait<&CTWork_Adventure::flashTask, EndBy::Deactivate, false>;
constexpr ScenarioStep SurpriseWait = &EffectWait<&CTWork_Adventure::surpriseTask, EndBy::End, false>;
constexpr ScenarioStep ShakeWait = &EffectWait<&CTWork_Adventure::shakeTask, EndBy::End, false>;
constexpr ScenarioStep FocusLineWait = &EffectWait<&CTWork_Adventure::focusLineTask, EndBy::End, false>;

// Replaces the thread's current step, so the command's handler does not run again while its effect
// plays. Only the stops of vibration and focus lines pass thisFrame; the other callers leave
// advanced as it was.
HRESULT Wait(CScenarioThread* thread, bool* advanced, ScenarioStep step, bool thisFrame) {
  thread->SetStep(step, nullptr);
  if (thisFrame) *advanced = true;
  return hr::Ok;
}

// Fetches the cells and the adventure work.
struct Command {
  // Must be tested before adv or the fetched cells are used; on failure neither can be relied on.
  HRESULT result;
  CTWork_Adventure* adv = nullptr;
};
Command Begin(CTaskInfo* task, CParamCtrl3* p, u32 cells) {
  // Comes first so that the later test in FiniteEffectMayStart sees the current skip state.
  UpdateScenarioSkip();
  Command c{hr::Ok};
  c.result = GetAdventureWork(task, &c.adv);
  if (c.result < 0) return c;
  c.result = p->Fetch(cells);
  if (c.result < 0) LogHResultError(LW_HERE, c.result);
  return c;
}

// The checked flag decides what a failed creation does. ApsVibrateEx passes true and returns the
// error; ApsVibrate passes false, so the failure is only logged and the script carries on.
HRESULT StartVibration(CTWork_Adventure* adv, CScenarioThread* thread, bool* advanced, const VibrateWaveParams& rec,
                       u32 drawPriority, bool checked) {
  const HRESULT h = CreateVibrateBTask(&adv->vibrateTask, adv->task, &rec, 10, drawPriority, true);
  if (h < 0) {
    LogHResultError(LW_HERE, h);
    if (checked) return h;
  }
  if (rec.duration == 0) {
    // Only a vibration that runs is remembered.
    if (h >= 0) RecordEndless(adv, drawPriority, rec);
    return AdvanceScriptCommand(LW_HERE, thread, advanced);
  }
  // Also reached after an unchecked failure; the wait then ends as soon as it finds no active task
  // in the cell.
  return Wait(thread, advanced, VibrateWait, false);
}

HRESULT StartShake(const char16_t* command, CTWork_Adventure* adv, CScenarioThread* thread, bool* advanced, i32 x,
                   i32 y, u32 period, i32 swings, bool extra, bool decay, u32 drawPriority) {
  // -1 and 0 mean the same number of full swings: none.
  if (swings == -1) swings = 0;
  ShakeParams rec{};
  rec.amplitudeX = x;
  rec.amplitudeY = y;
  rec.period = period;
  // Counts half swings: two for each full swing plus one for the extra half. 3 swings with the
  // extra flag give 3 * 2 | 1 = 7; 0 swings with it give 1, a single half swing. Only 0 swings
  // without the flag give 0, which stands for an endless shake.
  rec.swingCount = static_cast<u32>(swings) * 2 | (extra ? 1u : 0u);
  rec.waveform = kShakeSine;
  rec.decay = decay ? 1 : 0;
  const bool endless = rec.swingCount == 0;
  // An endless shake passes this test by, so it starts and is recorded even while the script is
  // being skipped.
  if (!endless && !FiniteEffectMayStart(false)) return MoveOn(LW_HERE, thread, advanced, false);
  const HRESULT h = CreateShakeTask(&adv->shakeTask, adv->task, &rec, 0, drawPriority, true);
  if (h < 0) {
    return TraceLogHr(h, LW_HERE, kTraceError, u"%s : no shake of %d x %d over a %u ms period was started", command, x,
                      y, period);
  }
  if (endless) {
    RecordEndless(adv, drawPriority, rec);
    return AdvanceScriptCommand(LW_HERE, thread, advanced);
  }
  return Wait(thread, advanced, ShakeWait, false);
}

// Shared end of both focus line commands. Duration 0 means endless: it ignores skipping, is
// recorded and does not hold the script. Any other duration is refused during a skip and otherwise
// waited for.
HRESULT StartFocusLines(const char16_t* command, CTWork_Adventure* adv, CScenarioThread* thread, bool* advanced,
                        u32 duration, const FocusLineParams& rec, u32 drawPriority) {
  if (duration != 0 && !FiniteEffectMayStart(false)) return MoveOn(LW_HERE, thread, advanced, false);
  const HRESULT h = CreateFocusLineTask(&adv->focusLineTask, adv->task, duration, &rec, 0, drawPriority, true);
  if (h < 0) return TraceLogHr(h, LW_HERE, kTraceError, u"%s : the focus lines were not started", command);
  if (duration == 0) {
    RecordEndless(adv, drawPriority, rec);
    return AdvanceScriptCommand(LW_HERE, thread, advanced);
  }
  return Wait(thread, advanced, FocusLineWait, false);
}

// A flash has no endless form here, so nothing is recorded for saving and the script waits for
// every flash that starts.
HRESULT StartFlash(CTWork_Adventure* adv, CScenarioThread* thread, bool* advanced, u32 color, u32 alpha, u32 blend,
                   u32 rise, u32 hold, u32 fall, u32 count, u32 drawPriority) {
  if (!FiniteEffectMayStart(true)) return MoveOn(LW_HERE, thread, advanced, false);
  const HRESULT h =
      CreateFlashTask(&adv->flashTask, adv->task, color, alpha, blend, rise, hold, fall, count, 10, drawPriority);
  if (h < 0) return PassFailure(LW_HERE, h);
  return Wait(thread, advanced, FlashWait, false);
}

// The smoothing's checks; false when it may not start.
bool CheckSmoothing(u32 kind, u32 priority, u32* time) {
  // Collects the result instead of returning early, so one call logs every bad value. A wrong
  // layer or priority rejects the command; a time that is too long is only cut to the limit and
  // does not.
  bool ok = true;
  if (kind > kLayerKindMax) {
    LogWithLevel(LW_HERE, nullptr, 0, u"", u"レイヤー指定が不正です。");
    ok = false;
  }
  if (priority > kPriorityMax) {
    LogWithLevel(LW_HERE, nullptr, 0, u"", u"優先度指定が不正です。");
    ok = false;
  }
  if (*time > kSmoothTimeMax) {
    LogWithLevel(LW_HERE, nullptr, 0, u"", u"時間指定が不正です。時間は 30000 msec 以内で指定してください。");
    *time = kSmoothTimeMax;
  }
  return ok;
}

// Accepts levels 1 to 10 and radii 0 to 100. Nothing is clamped: a value outside rejects the
// command. Negative script values arrive as large unsigned numbers and fail the upper limits.
bool CheckSmoothLevelAndRadius(u32 level, u32 radius) {
  bool ok = true;
  if (level == 0 || level > 10) {
    LogWithLevel(LW_HERE, nullptr, 0, u"", u"ステップ数が不正です。");
    ok = false;
  }
  if (radius > 100) {
    LogWithLevel(LW_HERE, nullptr, 0, u"", u"半径が不正です。");
    ok = false;
  }
  return ok;
}

// Smoothing is always treated as endless: there is no skip test and no wait step, and the entry
// stays in the save data until ApsSmoothStop clears it.
HRESULT StartSmoothing(CTWork_Adventure* adv, CScenarioThread* thread, bool* advanced, u32 kind, u32 priority,
                       const SmoothParams& values) {
  const u32 drawPriority = EffectDrawPriority(kind, priority);
  const HRESULT h = CreateSmoothTask(&adv->smoothTask, adv->task, 0, drawPriority, &values);
  if (h < 0) return PassFailure(LW_HERE, h);
  RecordEndless(adv, drawPriority, values);
  return AdvanceScriptCommand(LW_HERE, thread, advanced);
}

}  // namespace

u32 EffectDrawPriority(u32 layerKind, u32 priority) {
  // The mask keeps the priority out of the layer bits above it. Priority 0x1000005 becomes 5, so a
  // value too large for its range changes the order within the layer but never the layer itself.
  return AdvObject::GetAdvObjectLayerPriority(layerKind, AdvObject::kLayerFront) | (priority & kPriorityMax);
}

VibrateWaveParams BuildVibrationRecord(u32 duration, u32 speed, i32 x, i32 y, i32 xScale, i32 yScale,
                                       i32 rotation) {
  // The floor of 50 applies to speeds below 200: speed 100 gives 25 and is raised to 50, speed 400
  // gives 100. Like the other values of the record it is in 16.16 fixed point, hence the factor
  // 65536.
  const u32 decay = std::max(speed / 4, 50u) * 65536u;
  VibrateWaveParams p{};
  // The cast comes before the multiplication so that negative amplitudes wrap in a defined way: -3
  // becomes 0xFFFD0000, which is -3 in signed 16.16.
  p.amplitudeX = static_cast<u32>(x) * 65536u;
  p.amplitudeYDecay = decay;
  p.amplitudeY = static_cast<u32>(y) * 65536u;
  p.amplitudeXDecay = decay;
  // Percent to 16.16: 150 gives 98304, or 1.5. The 64-bit product is needed because scales above
  // 32767 would overflow 32 bits before the division.
  p.scaleX = static_cast<u32>(static_cast<i64>(xScale) * 65536 / 100);
  p.scaleXDecay = decay;
  p.scaleY = static_cast<u32>(static_cast<i64>(yScale) * 65536 / 100);
  p.scaleYDecay = decay;
  // Here 65536 is one full turn, which is 3600 tenths of a degree; a quarter turn of 900 gives
  // 16384.
  p.rotation = static_cast<u32>(static_cast<i64>(rotation) * 65536 / 3600);
  p.rotationDecay = decay;
  p.keyRate = speed * 65536u;
  p.duration = duration;
  p.keyCount = 4;
  return p;
}

Result ApsVibrate(CTaskInfo* task, CTWork_Scenario*, CScenarioThread* thread, bool* advanced) {
  CParamCtrl3 p(&thread->Access());
  const Command c = Begin(task, &p, 4);
  if (c.result < 0) return c.result;
  const u32 duration = static_cast<u32>(p.Value(0));
  // Duration 0 is endless and goes past this test. A refused vibration moves on in the same frame,
  // unlike the other effects, which go through MoveOn and wait for the next one.
  if (duration != 0 && !FiniteEffectMayStart(false)) return AdvanceScriptCommand(LW_HERE, thread, advanced);
  const VibrateWaveParams rec =
      BuildVibrationRecord(duration, static_cast<u32>(p.Value(1)), p.Value(2), p.Value(3), 0, 0, 0);
  return StartVibration(c.adv, thread, advanced, rec, kEffectDefaultDrawPriority, false);
}

Result ApsVibrateEx(CTaskInfo* task, CTWork_Scenario*, CScenarioThread* thread, bool* advanced) {
  CParamCtrl3 p(&thread->Access());
  const Command c = Begin(task, &p, 9);
  if (c.result < 0) return c.result;
  const u32 kind = static_cast<u32>(p.Value(0)), priority = static_cast<u32>(p.Value(1));
  // Comes before the skip test, so bad layer values are traced even when the vibration is not
  // started.
  CheckLayer(kind, priority);
  const u32 duration = static_cast<u32>(p.Value(2));
  if (duration != 0 && !FiniteEffectMayStart(false)) return AdvanceScriptCommand(LW_HERE, thread, advanced);
  const VibrateWaveParams rec = BuildVibrationRecord(duration, static_cast<u32>(p.Value(3)), p.Value(4), p.Value(5),
                                                     p.Value(6), p.Value(7), p.Value(8));
  return StartVibration(c.adv, thread, advanced, rec, EffectDrawPriority(kind, priority), true);
}

Result ApsVibrateStop(CTaskInfo* task, CTWork_Scenario*, CScenarioThread* thread, bool* advanced) {
  CParamCtrl3 p(&thread->Access());
  const Command c = Begin(task, &p, 0);
  if (c.result < 0) return c.result;
  // With no vibration running there is nothing to end, but the saved entry is still cleared below.
  // If ending fails, the command returns before that and the entry stays.
  if (IsTaskActive(c.adv->vibrateTask)) {
    const HRESULT h = EndVibrate(c.adv->vibrateTask);
    if (h < 0) return PassFailure(LW_HERE, h);
  }
  // Cleared before the wait, so a save made while the vibration dies down no longer holds it.
  Forget(c.adv, AdvEffect::Vibrate);
  return Wait(thread, advanced, VibrateWait, true);
}

Result ApsFlash(CTaskInfo* task, CTWork_Scenario*, CScenarioThread* thread, bool* advanced) {
  CParamCtrl3 p(&thread->Access());
  const Command c = Begin(task, &p, 1);
  if (c.result < 0) return c.result;
  // The short form fixes everything but the colour: alpha 128, blend 1, no rise, a hold of 100, no
  // fall, one flash.
  return StartFlash(c.adv, thread, advanced, static_cast<u32>(p.Value(0)), 128, 1, 0, 100, 0, 1,
                    kEffectDefaultDrawPriority);
}

Result ApsFlashEx(CTaskInfo* task, CTWork_Scenario*, CScenarioThread* thread, bool* advanced) {
  CParamCtrl3 p(&thread->Access());
  const Command c = Begin(task, &p, 9);
  if (c.result < 0) return c.result;
  // Limited as unsigned numbers, so a negative script value ends up as 255 and not 0.
  const u32 count = std::min(static_cast<u32>(p.Value(5)), 255u);
  const u32 alpha = std::min(static_cast<u32>(p.Value(7)), 255u);
  return StartFlash(c.adv, thread, advanced, static_cast<u32>(p.Value(8)), alpha, static_cast<u32>(p.Value(6)),
                    static_cast<u32>(p.Value(2)), static_cast<u32>(p.Value(3)), static_cast<u32>(p.Value(4)), count,
                    EffectDrawPriority(static_cast<u32>(p.Value(0)), static_cast<u32>(p.Value(1))));
}

Result ApsSurprise(CTaskInfo* task, CTWork_Scenario*, CScenarioThread* thread, bool* advanced) {
  CParamCtrl3 p(&thread->Access());
  const Command c = Begin(task, &p, 2);
  if (c.result < 0) return c.result;
  u32 preset = static_cast<u32>(p.Value(1));
  // A bad preset falls back to the first one and the command goes on. The check comes before the
  // skip test, so the mistake is logged even while skipping.
  if (preset >= kSurprisePresetCount) {
    TraceLog(LW_HERE, kTraceWarning, u"warning");
    LogWithLevel(LW_HERE, nullptr, 0, u"", u"プリセット値が範囲外です。0 ～%u の値で指定してください。\nvalue=%u",
                 kSurprisePresetCount, preset);
    preset = 0;
  }
  if (!FiniteEffectMayStart(false)) return MoveOn(LW_HERE, thread, advanced, false);
  const SurprisePreset& s = kSurprisePresets[preset];
  const HRESULT h = CreateSurpriseTask(&c.adv->surpriseTask, c.adv->task, 0, EffectDrawPriority(0, 0),
                                       static_cast<u32>(p.Value(0)), s.zoomX, s.zoomY, s.echoAlpha, s.echoBlend,
                                       s.echoes, s.overlayColor, s.overlayAlpha, s.overlayBlend);
  if (h < 0) return PassFailure(LW_HERE, h);
  return Wait(thread, advanced, SurpriseWait, false);
}

Result ApsShake(CTaskInfo* task, CTWork_Scenario*, CScenarioThread* thread, bool* advanced) {
  CParamCtrl3 p(&thread->Access());
  const Command c = Begin(task, &p, 6);
  if (c.result < 0) return c.result;
  return StartShake(u"ApsShake", c.adv, thread, advanced, p.Value(0), p.Value(1), static_cast<u32>(p.Value(2)),
                    p.Value(3), p.Value(4) != 0, p.Value(5) != 0, kEffectDefaultDrawPriority);
}

Result ApsShakeEx(CTaskInfo* task, CTWork_Scenario*, CScenarioThread* thread, bool* advanced) {
  CParamCtrl3 p(&thread->Access());
  const Command c = Begin(task, &p, 8);
  if (c.result < 0) return c.result;
  u32 kind = static_cast<u32>(p.Value(0));
  // Unlike CheckLayer, which only traces, this replaces a bad kind with 0. The priority is not
  // checked, only masked in EffectDrawPriority.
  if (kind > kLayerKindMax) {
    TraceLog(LW_HERE, kTraceWarning, u"warning");
    kind = 0;
  }
  return StartShake(u"ApsShakeEx", c.adv, thread, advanced, p.Value(2), p.Value(3), static_cast<u32>(p.Value(4)),
                    p.Value(5), p.Value(6) != 0, p.Value(7) != 0,
                    EffectDrawPriority(kind, static_cast<u32>(p.Value(1))));
}

Result ApsShakeStop(CTaskInfo* task, CTWork_Scenario*, CScenarioThread* thread, bool* advanced) {
  CParamCtrl3 p(&thread->Access());
  const Command c = Begin(task, &p, 1);
  if (c.result < 0) return c.result;
  if (IsTaskActive(c.adv->shakeTask)) {
    // The limit counts from the current half swing; an endless shake keeps
    // its count at 0 or 1, so this is its count from the start within one
    // half swing.
    const HRESULT h = SetShakeSwingCount(c.adv->shakeTask, static_cast<u32>(p.Value(0)));
    if (h < 0) return PassFailure(LW_HERE, h);
  }
  // The entry goes at once even though the shake may still finish the swings it was allowed; the
  // wait step holds the script until then.
  Forget(c.adv, AdvEffect::Shake);
  return Wait(thread, advanced, ShakeWait, false);
}

Result ApsFocusLine(CTaskInfo* task, CTWork_Scenario*, CScenarioThread* thread, bool* advanced) {
  CParamCtrl3 p(&thread->Access());
  const Command c = Begin(task, &p, 7);
  if (c.result < 0) return c.result;
  u32 preset = static_cast<u32>(p.Value(1));
  // Replaced before SetFocusLinePreset sees it, so that call always gets an index within the
  // preset count.
  if (preset >= kFocusLinePresetCount) {
    LogWithLevel(LW_HERE, nullptr, 0, u"", u"プリセット番号が不正です。");
    preset = 0;
  }
  const Point centre{p.Value(2), p.Value(3)};
  FocusLineParams rec{};
  HRESULT h = SetFocusLinePreset(&rec, preset, &centre, static_cast<u32>(p.Value(4)), p.Value(5) != 0,
                                 p.Value(6) != 0);
  if (h < 0) return PassFailure(LW_HERE, h);
  return StartFocusLines(u"ApsFocusLine", c.adv, thread, advanced, static_cast<u32>(p.Value(0)), rec,
                         kEffectDefaultDrawPriority);
}

Result ApsFocusLineEx(CTaskInfo* task, CTWork_Scenario*, CScenarioThread* thread, bool* advanced) {
  CParamCtrl3 p(&thread->Access());
  const Command c = Begin(task, &p, 16);
  if (c.result < 0) return c.result;
  const u32 kind = static_cast<u32>(p.Value(0)), priority = static_cast<u32>(p.Value(1));
  CheckLayer(kind, priority);
  FocusLineParams rec{};
  // Blur is always on in this form; only blinking is up to the script.
  rec.flags = kFocusLineBlur | (p.Value(15) != 0 ? kFocusLineBlink : 0);
  rec.centerX = p.Value(3);
  rec.centerY = p.Value(4);
  rec.spawnInterval = static_cast<u32>(p.Value(5));
  rec.linesPerSpawn = static_cast<u32>(p.Value(6));
  rec.life = static_cast<u32>(p.Value(7));
  // Lengths come as percent and are stored as fractions: 150 becomes 1.5.
  rec.lengthMin = static_cast<float>(static_cast<u32>(p.Value(8))) * 0.01f;
  rec.lengthMax = static_cast<float>(static_cast<u32>(p.Value(9))) * 0.01f;
  rec.widthMin = p.Value(10);
  rec.widthMax = p.Value(11);
  // Keeps the low 8 bits rather than limiting the value as ApsFlashEx does, so 255 stays 255 but
  // 256 becomes 0. The blur strength below behaves the same way.
  rec.alpha = static_cast<u8>(p.Value(12));
  rec.color = static_cast<u32>(p.Value(13));
  rec.blurStrength = static_cast<u8>(p.Value(14));
  return StartFocusLines(u"ApsFocusLineEx", c.adv, thread, advanced, static_cast<u32>(p.Value(2)), rec,
                         EffectDrawPriority(kind, priority));
}

Result ApsFocusLineStop(CTaskInfo* task, CTWork_Scenario*, CScenarioThread* thread, bool* advanced) {
  CParamCtrl3 p(&thread->Access());
  const Command c = Begin(task, &p, 0);
  if (c.result < 0) return c.result;
  // Works like ApsVibrateStop: end the task if it runs, clear the saved entry in either case, then
  // wait until the lines are gone.
  if (IsTaskActive(c.adv->focusLineTask)) {
    const HRESULT h = StopFocusLine(c.adv->focusLineTask);
    if (h < 0) return PassFailure(LW_HERE, h);
  }
  Forget(c.adv, AdvEffect::FocusLine);
  return Wait(thread, advanced, FocusLineWait, true);
}

Result ApsSmooth(CTaskInfo* task, CTWork_Scenario*, CScenarioThread* thread, bool* advanced) {
  CParamCtrl3 p(&thread->Access());
  const Command c = Begin(task, &p, 3);
  if (c.result < 0) return c.result;
  const u32 kind = static_cast<u32>(p.Value(0)), priority = static_cast<u32>(p.Value(1));
  u32 time = static_cast<u32>(p.Value(2));
  // Rejected values leave any running smoothing as it is, and the script simply goes on.
  if (!CheckSmoothing(kind, priority, &time)) return AdvanceScriptCommand(LW_HERE, thread, advanced);
  return StartSmoothing(c.adv, thread, advanced, kind, priority, SmoothParams{5, 1, 255});
}

Result ApsSmoothEx(CTaskInfo* task, CTWork_Scenario*, CScenarioThread* thread, bool* advanced) {
  CParamCtrl3 p(&thread->Access());
  const Command c = Begin(task, &p, 6);
  if (c.result < 0) return c.result;
  const u32 kind = static_cast<u32>(p.Value(0)), priority = static_cast<u32>(p.Value(1));
  u32 time = static_cast<u32>(p.Value(2));
  const SmoothParams values{static_cast<u32>(p.Value(3)), static_cast<u32>(p.Value(4)), static_cast<u32>(p.Value(5))};
  // Stored first so that both checks always run; calling it on the right of the || would hide its
  // messages whenever the level or radius was already wrong.
  const bool placed = CheckSmoothing(kind, priority, &time);
  if (!CheckSmoothLevelAndRadius(values.level, values.step) || !placed) {
    return AdvanceScriptCommand(LW_HERE, thread, advanced);
  }
  return StartSmoothing(c.adv, thread, advanced, kind, priority, values);
}

Result ApsSmoothChange(CTaskInfo* task, CTWork_Scenario*, CScenarioThread* thread, bool* advanced) {
  CParamCtrl3 p(&thread->Access());
  const Command c = Begin(task, &p, 3);
  if (c.result < 0) return c.result;
  if (static_cast<u32>(p.Value(0)) > kSmoothTimeMax) {
    LogWithLevel(LW_HERE, nullptr, 0, u"", u"時間指定が不正です。時間は 30000 msec 以内で指定してください。");
  }
  if (static_cast<u32>(p.Value(1)) > 100) LogWithLevel(LW_HERE, nullptr, 0, u"", u"半径が不正です。");
  return AdvanceScriptCommand(LW_HERE, thread, advanced);
}

Result ApsSmoothStop(CTaskInfo* task, CTWork_Scenario*, CScenarioThread* thread, bool* advanced) {
  CParamCtrl3 p(&thread->Access());
  const Command c = Begin(task, &p, 1);
  if (c.result < 0) return c.result;
  if (static_cast<u32>(p.Value(0)) > kSmoothTimeMax) {
    LogWithLevel(LW_HERE, nullptr, 0, u"", u"時間指定が不正です。時間は 30000 msec 以内で指定してください。");
  }
  // The task is killed outright, so this stop needs no wait step and the script moves on in the
  // same frame.
  TaskKill(c.adv->smoothTask);
  Forget(c.adv, AdvEffect::Smooth);
  return AdvanceScriptCommand(LW_HERE, thread, advanced);
}

Result ApsVibrateWaitPlain(CTaskInfo* task, CTWork_Scenario*, CScenarioThread* thread, bool* advanced) {
  CTWork_Adventure* adv = nullptr;
  const HRESULT h = GetAdventureWork(task, &adv);
  if (h < 0) return h;
  if (IsTaskActive(adv->vibrateTask)) return hr::Ok;
  return AdvanceScriptCommand(LW_HERE, thread, advanced);
}

HRESULT ApsScreenEffectNotImplemented() { return ScenarioFeatureNotImplemented(); }

namespace {
// A handler can be reached from a script only through a row here, so a new command needs its
// opcode paired with it in this table.
const ScriptCommandRow kScreenEffectRows[] = {
    {kAdvOpVibrate, ApsVibrate},       {kAdvOpVibrateEx, ApsVibrateEx},
    {kAdvOpVibrateStop, ApsVibrateStop}, {kAdvOpFlash, ApsFlash},
    {kAdvOpFlashEx, ApsFlashEx},       {kAdvOpSurprise, ApsSurprise},
    {kAdvOpShake, ApsShake},           {kAdvOpShakeEx, ApsShakeEx},
    {kAdvOpShakeStop, ApsShakeStop},   {kAdvOpFocusLine, ApsFocusLine},
    {kAdvOpFocusLineEx, ApsFocusLineEx}, {kAdvOpFocusLineStop, ApsFocusLineStop},
    {kAdvOpSmooth, ApsSmooth},         {kAdvOpSmoothEx, ApsSmoothEx},
    {kAdvOpSmoothChange, ApsSmoothChange}, {kAdvOpSmoothStop, ApsSmoothStop},
};
}  // namespace

// Enters the handlers into the caller's step table, which has the given number of rows, and passes
// on the result of InstallCommandRows unchanged.
bool InstallScreenEffectCommands(ScenarioStep* table, u32 rows) {
  return InstallCommandRows(table, rows, kScreenEffectRows);
}

}  // namespace AdvPart
