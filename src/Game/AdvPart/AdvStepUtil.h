#pragma once
// What the adventure task's step procedures share: the fatal way out, the
// move to the next step, and fetching the task's adventure work.
#include "Common/ExitError.h"
#include "Common/TaskSystem/TaskUtility.h"
#include "Game/AdvPart/AdventureWork.h"
#include "Lib/app/SourcePos.h"

namespace AdvPart {

// Ends the program through the fatal path, reported where it happened,
// naming the data file the failure carries.
inline TaskResult Fatal(const SourcePos* where, const Result& h) {
  ReportFatalError(where, h);
  return TASK_ERROR;
}

// Makes `step` the task's next step.
inline TaskResult Next(CTaskInfo* task, TaskProc step, TaskResult result = TASK_CONTINUE) {
  task->SetMainProc(step, nullptr);
  return result;
}

}  // namespace AdvPart

// Every step starts here: the task's adventure work, or the fatal path.
#define ADV_STEP_WORK(task, work)                                       \
  ::AdvPart::CTWork_Adventure* work = nullptr;                          \
  if (HRESULT h_ = TaskGetWorkAs(task, &work); Failed(h_)) return ::AdvPart::Fatal(LW_HERE, h_)
