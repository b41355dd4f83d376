#include "Game/AdvPart/AdventureWork.h"

#include <algorithm>

#include "Common/SaveControl/LocalSceneParam.h"
#include "Common/SoundControl/SndManager.h"
#include "Common/UserInterface/UIFControl.h"
#include "Common/WindowControl/SystemTray.h"
#include "Common/ScenarioControl/ScenarioTask.h"
#include "Common/TaskSystem/TaskUtility.h"
#include "Game/fieldmap/FieldMapTask.h"
#include "Lib/app/Trace.h"

namespace AdvPart {

namespace {

// Copies at most kAdvReturnChars - 1 characters and clears the rest, so the
// saved field holds nothing of an earlier, longer text.
void CopyReturnText(char16_t (&out)[kAdvReturnChars], const char16_t* text) {
  std::fill(std::begin(out), std::end(out), u'\0');
  for (u32 i = 0; text && text[i] && i < kAdvReturnChars - 1; ++i) out[i] = text[i];
}

}  // namespace

CTWork_Adventure::CTWork_Adventure() {
  saveRequest.mode = 0;
  saveRequest.result = -1;
  saveRequest.mouse = &openedByKey;
}

CTWork_Adventure::~CTWork_Adventure() {
  g_SndManager.DeletePresetObjects();
  g_SndManager.DeleteAllObjects();
  ReleaseSystemTrayImages();
  if (uiRoot) GsUIF::g_UIFControl.DestroyItem(uiRoot);
  uiRoot = nullptr;
}

HRESULT CTWork_Adventure::SetFieldMapReturn(const char16_t* file, const char16_t* label) {
  if (!saveData.fieldMapOpen || !IsTaskActive(fieldMapTask))
    return TraceLogHr(kHrFieldMapNotOpen, LW_HERE, kTraceError, u"error");
  if (!file || !*file) file = sceneList ? sceneList->GetScriptName() : nullptr;
  CopyReturnText(saveData.returnFile, file);
  CopyReturnText(saveData.returnLabel, label);
  const HRESULT h = SetFieldMapInputEnabled(fieldMapTask, true);
  if (Failed(h)) LogHResultError(LW_HERE, h);
  return h;
}

u32 CTWork_Adventure::GetSystemFunctionMask() const {
  u32 mask = 0;
  if (kind == kAdvKindNormal || kind == kAdvKindChild)
    mask = kAdvFunctionSave | kAdvFunctionLoad | kAdvFunctionQuickSave | kAdvFunctionQuickLoad;
  if (!saveData.GetPermission(0)) mask &= ~kAdvFunctionSave;
  if (!saveData.GetPermission(1)) mask &= ~kAdvFunctionQuickSave;
  if (kind == kAdvKindChild) mask &= ~(kAdvFunctionSave | kAdvFunctionQuickSave);
  return mask;
}

HRESULT GetAdventureWork(CTaskInfo* scenarioTask, CTWork_Adventure** out) {
  if (!out) return TraceLogHr(hr::InvalidArg, LW_HERE, kTraceError, u"error");
  *out = nullptr;
  CTWork_Scenario* scenario = nullptr;
  const HRESULT h = GetScenarioWork(scenarioTask, &scenario);
  if (Failed(h)) return TraceLogHr(hr::Fail, LW_HERE, kTraceError, u"error");
  // Scenario tasks carry 0 or a task work as their user value; only the
  // adventure's own work is taken.
  auto* work = dynamic_cast<CTWork_Adventure*>(reinterpret_cast<ITaskWork*>(scenario->UserValue()));
  if (!work) return TraceLogHr(hr::Fail, LW_HERE, kTraceError, u"error");
  *out = work;
  return hr::Ok;
}

HRESULT FmsGetAdventureTasks(CTaskInfo* scenarioTask, FmsAdventureTasks* out) {
  if (!out) return TraceLogHr(hr::InvalidArg, LW_HERE, kTraceError, u"error");
  *out = {};
  CTWork_Adventure* work = nullptr;
  const HRESULT h = GetAdventureWork(scenarioTask, &work);
  if (Failed(h)) return h;
  GetScenarioWork(scenarioTask, &out->scenario);
  out->adventureTask = work->task;
  out->fieldMapTask = &work->fieldMapTask;
  return hr::Ok;
}

bool IsAdventureBusy(CTaskInfo* adventureTask) {
  if (!IsTaskActive(adventureTask)) return false;
  CTWork_Adventure* work = nullptr;
  if (Failed(TaskGetWorkAs(adventureTask, &work))) return false;
  return work->busy != 0;
}

HRESULT AdvScenarioEnd(i32, i32, uintptr_t, i32* out) {
  if (out) *out = 0;
  return hr::Ok;
}

}  // namespace AdvPart
