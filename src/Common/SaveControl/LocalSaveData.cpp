/*
 * Keeps the process-wide pointers to the game's save data and the table of member factories.
 * RegisterLocalSaveData initialises the data, checks its state and then calls
 * PublishLocalSaveState, which caches the state's text window and variables as the current ones.
 * The cached pointers belong to one particular state, so publishing has to run again whenever the
 * registered data makes its members anew. Unregistering releases the data and drops the cached
 * pointers.
 */
#include "Common/SaveControl/LocalSaveData.h"

#include "Common/SaveControl/ScenarioSaveVariables.h"
#include "Lib/app/Trace.h"

namespace {

// Indexed by slot number; null means no maker. Built-in slots stay null because
// RegisterSaveStateMember refuses them.
SaveStateMemberFactory g_factories[kSaveStateSlotCount] = {};
ILocalSaveData* g_registered = nullptr;
CAdvTextInfoPack* g_textPack = nullptr;
IGlobalSaveData* g_globalGameData = nullptr;

bool IsBuiltInSlot(SaveStateSlot slot) {
  switch (slot) {
    case SaveStateSlot::SceneParams:
    case SaveStateSlot::Variables:
    case SaveStateSlot::CallStack:
    case SaveStateSlot::SceneObjects:
    case SaveStateSlot::MovieNumber:
    case SaveStateSlot::MovieMode:
    case SaveStateSlot::Status:
      return true;
    default:
      return false;
  }
}

}  // namespace

HRESULT RegisterSaveStateMember(SaveStateSlot slot, SaveStateMemberFactory factory) {
  const u32 i = static_cast<u32>(slot);
  if (i >= kSaveStateSlotCount || IsBuiltInSlot(slot)) return TraceLogHr(hr::InvalidArg, LW_HERE, kTraceError, u"error");
  g_factories[i] = factory;
  return hr::Ok;
}

SaveStateMemberFactory GetSaveStateMemberFactory(SaveStateSlot slot) {
  const u32 i = static_cast<u32>(slot);
  return i < kSaveStateSlotCount ? g_factories[i] : nullptr;
}

HRESULT RegisterLocalSaveData(ILocalSaveData* data) {
  if (!data) return TraceLogHr(hr::InvalidArg, LW_HERE, kTraceError, u"error");
  HRESULT h = data->Initialize();
  if (Failed(h)) {
    LogHResultError(LW_HERE, h);
    return h;
  }
  // Checked only after Initialize, since the member table answers null before it. A failure here
  // leaves the former registration in place.
  ILocalSavePrivateDataSet* set = data->GetSet();
  ILocalSavePrivateData* state = set ? set->State() : nullptr;
  if (!state || !state->SceneParamList() || !state->TextInfoPack() || !state->ScenarioVariables() ||
      !state->TextHistory())
    return TraceLogHr(hr::InvalidArg, LW_HERE, kTraceError, u"error");
  // Must precede publishing, which finds the state through g_registered.
  g_registered = data;
  if (Failed(h = PublishLocalSaveState())) return h;
  if (Failed(h = data->OnRegistered())) LogHResultError(LW_HERE, h);
  return h;
}

HRESULT PublishLocalSaveState() {
  ILocalSavePrivateData* state = GetCurrentLocalSaveState();
  if (!state || !state->TextInfoPack() || !state->ScenarioVariables()) {
    // An incomplete state clears both current pointers, so nobody goes on using members of an
    // earlier state.
    SetCurrentLocalScenarioVariables(nullptr);
    g_textPack = nullptr;
    return TraceLogHr(hr::InvalidArg, LW_HERE, kTraceError, u"error");
  }
  SetCurrentLocalScenarioVariables(state->ScenarioVariables());
  g_textPack = state->TextInfoPack();
  return hr::Ok;
}

void UnregisterLocalSaveData() {
  if (g_registered) g_registered->Release();
  g_registered = nullptr;
  SetCurrentLocalScenarioVariables(nullptr);
  g_textPack = nullptr;
}

ILocalSaveData* GetRegisteredLocalSaveData() { return g_registered; }

ILocalSavePrivateData* GetCurrentLocalSaveState() {
  ILocalSavePrivateDataSet* set = g_registered ? g_registered->GetSet() : nullptr;
  return set ? set->State() : nullptr;
}

CAdvTextInfoPack* GetCurrentTextInfoPack() { return g_textPack; }

void SetGlobalSaveGameData(IGlobalSaveData* data) { g_globalGameData = data; }
IGlobalSaveData* GetGlobalSaveGameData() { return g_globalGameData; }
