#pragma once
// The command table the adventure work hands to its scenario task: the
// engine's standard and arithmetic commands, the scene-object commands and
// the adventure's own commands in one opcode space of 239 rows. A row that
// holds no handler is not available: the engine ends the program when a
// script uses it, as it does for an opcode past the table.
#include "Common/ScenarioControl/ScenarioThread.h"
#include "Common/TaskSystem/TaskInfo.h"

namespace AdvPart {

// The table, put together on the first call and unchanged afterwards.
const ScenarioStep* GetAdvCommandTable();
// Its number of rows: 239.
u32 GetAdvCommandCount();

// Kept beside the accessors though nothing calls them: a query that answers
// 0, and four procedures that give a task the empty main and draw
// procedures and answer TASK_CONTINUE.
u32 GetAdvCommandReserved();
TaskResult AdvCommandIdleTask1(CTaskInfo* task);
TaskResult AdvCommandIdleTask2(CTaskInfo* task);
TaskResult AdvCommandIdleTask3(CTaskInfo* task);
TaskResult AdvCommandIdleTask4(CTaskInfo* task);

}  // namespace AdvPart
