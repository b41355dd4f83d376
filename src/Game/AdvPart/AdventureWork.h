#pragma once
// The adventure task's work: the host of one scenario run. It keeps the
// adventure's own part of the game state ("ADVC", its save data) and the
// cell of the field map it opened; the operations below are what the script
// commands call on it.
#include "Common/TaskSystem/TaskInfo.h"
#include "Game/AdvPart/AdvSaveData.h"

class CLocalSceneParamList;

namespace AdvPart {

// The field map is not open, so nothing can be handed back to it.
constexpr HRESULT kHrFieldMapNotOpen = static_cast<HRESULT>(0x8000000Au);

class CTWork_Adventure : public ITaskWork {
 public:
  // Hands control back to the open field map: remembers where the script
  // stood (`file`, the scene list's script name when null or empty, and
  // `label`, each cut to 259 characters) and lets the map take input.
  // kHrFieldMapNotOpen unless the map was opened and its task is active.
  HRESULT SetFieldMapReturn(const char16_t* file, const char16_t* label);

  CTaskInfo* task = nullptr;
  CTaskInfo* fieldMapTask = nullptr;
  CAdvSaveData saveData;
  CLocalSceneParamList* sceneList = nullptr;  // the positions the scenario task runs on
};

}  // namespace AdvPart
