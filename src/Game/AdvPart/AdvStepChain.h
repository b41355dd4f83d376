#pragma once
// The adventure task's main procedures, one at a time: opening the scene
// after a start (button row, sound, message window, restored picture,
// fade-in), the main step while the script plays, the field map, the end
// with its report to the creator, the load, the roll-back after a changed
// scenario file, the restart and the nested adventure. A step that fails
// records the fatal error and answers TASK_ERROR.
//
// The field map is started, watched and its definition loaded through
// entries the field map fills (SetFieldMapEntries); while they are empty a
// call traces "not available" once and fails, so the step ends the program.
#include "Common/TaskSystem/TaskInfo.h"
#include "Lib/app/Result.h"

class CTWork_Scenario;
struct SystemTrayRequest;

namespace AdvPart {

class CTWork_Adventure;

// Opening.
TaskResult AdvStepOpen(CTaskInfo* task);
TaskResult AdvStepRestoreSound(CTaskInfo* task);
TaskResult AdvStepCreateWindows(CTaskInfo* task);
TaskResult AdvStepFieldMapRestore(CTaskInfo* task);
TaskResult AdvStepFieldMapFadeIn(CTaskInfo* task);
TaskResult AdvStepRestoreScene(CTaskInfo* task);
TaskResult AdvStepReloadSound(CTaskInfo* task);
TaskResult AdvStepFadeIn(CTaskInfo* task);
// While the script plays.
TaskResult AdvStepMain(CTaskInfo* task);
// The field map.
TaskResult AdvStepFieldMapStart(CTaskInfo* task);
TaskResult AdvStepFieldMapWait(CTaskInfo* task);
TaskResult AdvStepFieldMapEnd(CTaskInfo* task);
TaskResult AdvStepFieldMapLeave(CTaskInfo* task);
// Ending, load, roll-back, restart.
TaskResult AdvStepEnd(CTaskInfo* task);
TaskResult AdvStepEndFade(CTaskInfo* task);
TaskResult AdvStepEndWait(CTaskInfo* task);
TaskResult AdvStepLoadFade(CTaskInfo* task);
TaskResult AdvStepRollBack(CTaskInfo* task);
TaskResult AdvStepRestart(CTaskInfo* task);
// The nested adventure.
TaskResult AdvStepNestedEnter(CTaskInfo* task);
TaskResult AdvStepNestedEnterKill(CTaskInfo* task);
TaskResult AdvStepNestedReturn(CTaskInfo* task);
TaskResult AdvStepNestedReturnKill(CTaskInfo* task);

// The fade to black before an end or a load: 200 ms, or 0 with window
// motions off or fast-forward held; none while the black cover shows.
HRESULT StartAdvBlackFade(CTWork_Adventure* work);

// ---- the field map's entries ----
struct FieldMapEntries {
  // Starts the map in `cell` under the adventure task; `openedByKey` is the
  // adventure's mouse-mode byte. Its failure names the file it could not read.
  Result (*start)(CTaskInfo** cell, CTaskInfo* parent, u8* openedByKey) = nullptr;
  // Whether the map has finished (its report is in).
  HRESULT (*isFinished)(CTaskInfo* task, bool* finished) = nullptr;
  // Loads the definition named in the current game state's field-map record;
  // its failure names the definition that could not be read.
  Result (*loadDefinition)() = nullptr;
  // Starts reading what the map opens with on the worker; *ready once it
  // has been read (or its read failed, which the start then reports). None:
  // the start reads it itself.
  HRESULT (*prepare)(bool* ready) = nullptr;
};
// Null empties the entries again (tests).
void SetFieldMapEntries(const FieldMapEntries* entries);
Result StartFieldMap(CTaskInfo** cell, CTaskInfo* parent, u8* openedByKey);
HRESULT IsFieldMapFinished(CTaskInfo* task, bool* finished);
Result LoadFieldMapDefinition();
// Forgets which empty entries have been traced (tests).
void ResetFieldMapEntryTraces();

}  // namespace AdvPart
