#include "Game/AdvPart/ScriptHandlers/GenericCommands.h"

#include "Common/SaveControl/GlobalSave.h"
#include "Common/SaveControl/LocalSaveUtility.h"
#include "Common/SaveControl/SystemInf.h"
#include "Common/ScenarioControl/ScenarioSkip.h"
#include "Common/ScenarioControl/ScenarioSystem.h"
#include "Common/SoundControl/SndManager.h"
#include "Common/TaskSystem/TaskUtility.h"
#include "Game/AdvPart/AdvOpcodes.h"
#include "Game/AdvPart/AdventureWork.h"
#include "Game/AdvPart/ScriptHandlers/CommandRows.h"
#include "Game/AdvPart/ScriptHandlers/ScriptCommandSupport.h"
#include "Lib/app/SourcePos.h"
#include "Lib/app/Trace.h"

namespace AdvPart {

namespace {

constexpr u32 kConfirmQuestion16 = 16;

StaffRoleStartProc g_staffRoleStart = nullptr;
bool g_staffRoleTraced = false;

// Fetches the command's one cell.
HRESULT FetchOne(CParamCtrl3* p) {
  UpdateScenarioSkip();
  const HRESULT h = p->Fetch(1);
  return h < 0 ? PassFailure(LW_HERE, h) : hr::Ok;
}

// "rv" = value; a scenario without "rv" is a broken run.
HRESULT SetRv(i32 value) {
  i32* rv = FindScenarioVariable(u"rv");
  if (!rv) return TraceLogHr(hr::Fail, LW_HERE, kTraceError, u"error");
  *rv = value;
  return hr::Ok;
}

// The staff roll's scene has closed and the adventure runs again.
HRESULT AfterStaffRoll(CTaskInfo* task, CTWork_Scenario*, CScenarioThread* thread, bool* advanced) {
  CTWork_Adventure* adv = nullptr;
  HRESULT h = GetAdventureWork(task, &adv);
  if (h < 0) return h;
  if ((h = adv->Resume(true)) < 0) return PassFailure(LW_HERE, h);
  if (i32* passed = FindScenarioVariable(u"bStaffRolePassed")) *passed = 1;
  return AdvanceScriptCommand(LW_HERE, thread, advanced);
}

}  // namespace

void SetStaffRoleStart(StaffRoleStartProc proc) { g_staffRoleStart = proc; }

HRESULT CallStaffRoleStart(i32 roll) {
  if (g_staffRoleStart) return g_staffRoleStart(roll);
  if (!g_staffRoleTraced) TraceLog(LW_HERE, kTraceError, u"not available: StartStaffRole");
  g_staffRoleTraced = true;
  return hr::NotImpl;
}

void ResetStaffRoleStartTrace() { g_staffRoleTraced = false; }

HRESULT ParkedThreadStep(CTaskInfo*, CTWork_Scenario*, CScenarioThread*, bool*) { return hr::Ok; }

HRESULT ApsSetScenePosValue(CTaskInfo*, CTWork_Scenario*, CScenarioThread* thread, bool* advanced) {
  CParamCtrl3 p(&thread->Access());
  if (const HRESULT h = FetchOne(&p); h < 0) return h;
  CLocalSceneParam* record = thread->Record();
  if (!record) return TraceLogHr(hr::Fail, LW_HERE, kTraceError, u"error");
  record->SetUserWord(static_cast<u32>(p.Value(0)));
  return AdvanceScriptCommand(LW_HERE, thread, advanced);
}

HRESULT ApsGetSetting(CTaskInfo*, CTWork_Scenario*, CScenarioThread* thread, bool* advanced) {
  CParamCtrl3 p(&thread->Access());
  if (const HRESULT h = FetchOne(&p); h < 0) return h;
  const u32 which = static_cast<u32>(p.Value(0));
  i32 value = 0;
  if (which == 0) {
    value = TransitionEffectsOff() ? 0 : 1;
  } else if (which == 1) {
    value = g_SystemInf.IsConfirmEnabled(kConfirmQuestion16) ? 1 : 0;
  } else {
    LogWithLevel(LW_HERE, nullptr, 0, u"", u"設定番号が不正です。: val=%u", which);
  }
  if (const HRESULT h = SetRv(value); h < 0) return h;
  return AdvanceScriptCommand(LW_HERE, thread, advanced);
}

HRESULT ApsUnlockReplay(CTaskInfo*, CTWork_Scenario*, CScenarioThread* thread, bool* advanced) {
  CParamCtrl3 p(&thread->Access());
  if (const HRESULT h = FetchOne(&p); h < 0) return h;
  const u32 scene = static_cast<u32>(p.Value(0));
  if (scene >= kScriptReplayCount) {
    LogWithLevel(LW_HERE, nullptr, 0, u"", u"シーン番号が不正です。");
  } else {
    UnlockReplay(scene);
  }
  return AdvanceScriptCommand(LW_HERE, thread, advanced);
}

HRESULT ApsIsSubAdventure(CTaskInfo* task, CTWork_Scenario*, CScenarioThread* thread, bool* advanced) {
  UpdateScenarioSkip();
  CTWork_Adventure* adv = nullptr;
  HRESULT h = GetAdventureWork(task, &adv);
  if (h < 0) return h;
  if ((h = SetRv(adv->kind != kAdvKindNormal ? 1 : 0)) < 0) return h;
  return AdvanceScriptCommand(LW_HERE, thread, advanced);
}

HRESULT ApsStaffRoll(CTaskInfo* task, CTWork_Scenario*, CScenarioThread* thread, bool*) {
  UpdateScenarioSkip();
  CTWork_Adventure* adv = nullptr;
  HRESULT h = GetAdventureWork(task, &adv);
  if (h < 0) return h;
  SetSkipFlag(false);
  g_SndManager.DeleteAllObjects();
  if ((h = adv->ResetEffects()) < 0) return PassFailure(LW_HERE, h);
  if ((h = adv->HideWindows(false)) < 0) return PassFailure(LW_HERE, h);
  TaskHide(adv->trayTask);
  CParamCtrl3 p(&thread->Access());
  if ((h = p.Fetch(1)) < 0) return PassFailure(LW_HERE, h);
  if ((h = adv->Suspend(true)) < 0) return PassFailure(LW_HERE, h);
  if ((h = CallStaffRoleStart(p.Value(0))) < 0) return PassFailure(LW_HERE, h);
  // The roll's scene is pushed at the end of this frame; the adventure's
  // next frame comes when it has been popped again.
  thread->SetStep(&AfterStaffRoll, nullptr);
  return hr::Ok;
}

HRESULT ApsEndSubAdventure(CTaskInfo* task, CTWork_Scenario*, CScenarioThread* thread, bool* advanced) {
  UpdateScenarioSkip();
  CTWork_Adventure* adv = nullptr;
  HRESULT h = GetAdventureWork(task, &adv);
  if (h < 0) return h;
  switch (adv->kind) {
    case kAdvKindChild:
    case kAdvKindSceneReplay:
      adv->RequestEnd();
      break;
    case kAdvKindNested:
      if ((h = adv->LeaveNestedAdventure()) < 0) return PassFailure(LW_HERE, h);
      break;
    default:
      return AdvanceScriptCommand(LW_HERE, thread, advanced);
  }
  // The step chain takes over; the script stays on this command.
  thread->SetStep(&ParkedThreadStep, nullptr);
  return hr::Ok;
}

HRESULT ApsEndAdventure(CTaskInfo* task, CTWork_Scenario*, CScenarioThread* thread, bool*) {
  UpdateScenarioSkip();
  CTWork_Adventure* adv = nullptr;
  if (const HRESULT h = GetAdventureWork(task, &adv); h < 0) return h;
  adv->RequestEnd();
  thread->SetStep(&ParkedThreadStep, nullptr);
  return hr::Ok;
}

HRESULT ApsSetCgSeen(CTaskInfo*, CTWork_Scenario*, CScenarioThread* thread, bool* advanced) {
  CParamCtrl3 p(&thread->Access());
  if (const HRESULT h = FetchOne(&p); h < 0) return h;
  const u32 index = static_cast<u32>(p.Value(0));
  if (index < kScriptCgSeenCount) SetCgSeen(index);
  return AdvanceScriptCommand(LW_HERE, thread, advanced);
}

HRESULT ApsSetDifficulty(CTaskInfo*, CTWork_Scenario*, CScenarioThread* thread, bool* advanced) {
  CParamCtrl3 p(&thread->Access());
  if (const HRESULT h = FetchOne(&p); h < 0) return h;
  SetDifficulty(static_cast<u32>(p.Value(0)));
  return AdvanceScriptCommand(LW_HERE, thread, advanced);
}

HRESULT ApsGetDifficulty(CTaskInfo*, CTWork_Scenario*, CScenarioThread* thread, bool* advanced) {
  CParamCtrl3 p(&thread->Access());
  if (const HRESULT h = FetchOne(&p); h < 0) return h;
  i32* target = p.Target(0);
  if (!target) return TraceLogHr(hr::Fail, LW_HERE, kTraceError, u"error");
  *target = static_cast<i32>(GetDifficulty());
  return AdvanceScriptCommand(LW_HERE, thread, advanced);
}

HRESULT ApsUnlockMusic(CTaskInfo*, CTWork_Scenario*, CScenarioThread* thread, bool* advanced) {
  CParamCtrl3 p(&thread->Access());
  if (const HRESULT h = FetchOne(&p); h < 0) return h;
  const i32 track = p.Value(0);
  if (track <= 0) {
    LogWithLevel(LW_HERE, nullptr, 0, u"", u"０以下の値は指定できません。");
  } else {
    UnlockMusic(static_cast<u32>(track));
  }
  return AdvanceScriptCommand(LW_HERE, thread, advanced);
}

namespace {
const ScriptCommandRow kGenericRows[] = {
    {kAdvOpSetScenePosValue, ApsSetScenePosValue}, {kAdvOpGetSetting, ApsGetSetting},
    {kAdvOpUnlockReplay, ApsUnlockReplay},         {kAdvOpIsSubAdventure, ApsIsSubAdventure},
    {kAdvOpStaffRoll, ApsStaffRoll},               {kAdvOpEndSubAdventure, ApsEndSubAdventure},
    {kAdvOpEndAdventure, ApsEndAdventure},
    {kAdvOpSetCgSeen, ApsSetCgSeen},               {kAdvOpSetDifficulty, ApsSetDifficulty},
    {kAdvOpGetDifficulty, ApsGetDifficulty},       {kAdvOpUnlockMusic, ApsUnlockMusic},
};
}  // namespace

bool InstallGenericCommands(ScenarioStep* table, u32 rows) { return InstallCommandRows(table, rows, kGenericRows); }

}  // namespace AdvPart
