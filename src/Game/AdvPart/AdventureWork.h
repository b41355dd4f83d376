#pragma once
// The adventure task's work: the host of one scenario run. It keeps the
// adventure's own part of the game state ("ADVC", its save data) and the
// cell of the field map it opened; the operations below are what the script
// commands call on it.
#include "Common/TaskSystem/TaskInfo.h"
#include "Game/AdvPart/AdvSaveData.h"

class CLocalSceneParamList;
class CTWork_Scenario;

namespace AdvPart {

// The field map is not open, so nothing can be handed back to it.
constexpr HRESULT kHrFieldMapNotOpen = static_cast<HRESULT>(0x8000000Au);

// What kind of run the adventure is: a story from a save or a new game, a
// child run started with a list and a record of its own, a scene replay,
// or an adventure nested in another.
enum AdvKind : u8 { kAdvKindNormal = 0, kAdvKindChild = 1, kAdvKindSceneReplay = 2, kAdvKindNested = 3 };

// The system functions the button row may offer, as a mask.
constexpr u32 kAdvFunctionSave = 1;
constexpr u32 kAdvFunctionLoad = 2;
constexpr u32 kAdvFunctionQuickSave = 4;
constexpr u32 kAdvFunctionQuickLoad = 8;

// How a creator other than the adventure part starts the adventure: at a
// file and label, or on the threads recorded in its own list.
struct AdvStartParams {
  const char16_t* file = nullptr;
  const char16_t* label = nullptr;
  u8 spare = 0;
  u8 child = 0;  // a child run: needs both the list and the record
  CLocalSceneParamList* sceneList = nullptr;
  CAdvSaveData* saveData = nullptr;
};

class CTWork_Adventure : public ITaskWork {
 public:
  // Hands control back to the open field map: remembers where the script
  // stood (`file`, the scene list's script name when null or empty, and
  // `label`, each cut to 259 characters) and lets the map take input.
  // kHrFieldMapNotOpen unless the map was opened and its task is active.
  HRESULT SetFieldMapReturn(const char16_t* file, const char16_t* label);

  // The system functions allowed now: by kind (all four for a normal or a
  // child run, none for a replay or a nested run), less saving when
  // permission bit 0 is clear and quick saving when bit 1 is clear; a child
  // run never saves.
  u32 GetSystemFunctionMask() const;

  CTaskInfo* task = nullptr;
  CTaskInfo* scenarioTask = nullptr;
  CTaskInfo* fieldMapTask = nullptr;
  u8 busy = 0;  // from the start until the opening fade has ended, and once an end is requested
  u8 kind = kAdvKindNormal;
  CAdvSaveData saveData;
  CAdvSaveData* sourceSaveData = nullptr;     // the record saveData was taken from
  CLocalSceneParamList* sceneList = nullptr;  // the positions the scenario task runs on
};

// The adventure work whose scenario task this is: the scenario task's work
// holds it as its user value (the work's ITaskWork address). E_FAIL, traced,
// when the task has no scenario work or no adventure work behind it.
HRESULT GetAdventureWork(CTaskInfo* scenarioTask, CTWork_Adventure** out);

// What the field-map commands reach from their scenario task: its scenario
// work, the adventure's task and the cell of the field-map task.
struct FmsAdventureTasks {
  CTWork_Scenario* scenario = nullptr;
  CTaskInfo* adventureTask = nullptr;
  CTaskInfo** fieldMapTask = nullptr;
};
// As GetAdventureWork; `out` is cleared on failure.
HRESULT FmsGetAdventureTasks(CTaskInfo* scenarioTask, FmsAdventureTasks* out);

// Whether the adventure task is active and its work busy (opening, or
// ending). False for a task that is gone or holds no adventure work.
bool IsAdventureBusy(CTaskInfo* adventureTask);

// The end procedure handed to the scenario task: the adventure ends through
// its own commands, so the scenario's end reports nothing (0).
HRESULT AdvScenarioEnd(i32 a, i32 b, uintptr_t user, i32* out);

}  // namespace AdvPart
