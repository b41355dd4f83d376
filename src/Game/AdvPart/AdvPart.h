#pragma once
// The adventure part: the root task's procedures while a story plays. It
// creates the adventure work as its one child, counts play time while that
// runs, and on the work's end report tears it down and hands the root task
// to the procedure the report names: the start-up task's restart (to load a
// save), itself again (restart) or the title.
#include "Common/TaskSystem/TaskInfo.h"

namespace AdvPart {

class CTWork_AdvPart : public ITaskWork {
 public:
  ~CTWork_AdvPart() override;

  CTaskInfo* adventureTask = nullptr;
  TaskProc nextProc = nullptr;  // set by the end report
};

constexpr u32 kAdvPartTaskMode = 4;
constexpr u32 kAdvWorkMovePriority = 100;
constexpr u16 kAdvWorkItemId = 900;

TaskResult AdvPartStart(CTaskInfo* task);
int AdvPartMessage(CTaskInfo* task, u32 message, uintptr_t parameter);
TaskResult AdvPartStepEnd(CTaskInfo* task);
TaskResult AdvPartStepIdle(CTaskInfo* task);

// The other way in: a fresh game state (work save slots written, no pending
// jump), then AdvPartStart.
TaskResult AdvPartStartFresh(CTaskInfo* task);
// Whether an active adventure task's work is busy (false otherwise).
bool IsAdvPartBusy(CTaskInfo* adventureTask);
// Hides the message windows of an active adventure task.
HRESULT HideAdvPartWindows(CTaskInfo* adventureTask);

// Fills start-up's adventure entry with AdvPartStart and the game object's
// cleared-data mark with the adventure's new-game mark (off empties both).
void InstallAdvPart(bool on);

}  // namespace AdvPart
