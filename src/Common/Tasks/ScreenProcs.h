#pragma once
// The main and draw procedures of a system screen's work: each frame the
// main procedure runs the work's step with the frame's elapsed time, and the
// draw procedure draws the work inside a device scene of its own. A failure
// of either is a fatal error of the frame and ends the task.
//
//   TaskResult BackLogMainProc(CTaskInfo* t) { return ScreenMainProc<CTWork_Record, &CTWork_Record::RunState>(t); }
#include "Common/DirectGraphics/Graphics.h"
#include "Common/ExitError.h"
#include "Common/TaskSystem/TaskUtility.h"
#include "Lib/app/FrameTimer.h"

template <class Work, auto Step>
TaskResult ScreenMainProc(CTaskInfo* task) {
  Work* w = nullptr;
  Result h = TaskGetWorkAs(task, &w);
  if (Succeeded(h)) h = (w->*Step)(g_FrameTimer.cappedElapsed);
  if (Failed(h)) {
    LogHResultError(LW_HERE, h.Code());
    ReportFatalError(LW_HERE, h);
    task->End();
  }
  return TASK_CONTINUE;
}

template <class Work, auto Paint>
TaskResult ScreenDrawProc(CTaskInfo* task) {
  Work* w = nullptr;
  if (Failed(TaskGetWorkAs(task, &w))) return TASK_CONTINUE;
  CGraphics& g = TheGraphics();
  g.RestoreDefaultStates();
  g.SetFullViewport();
  if (Failed(g.BeginScene())) return TASK_CONTINUE;
  const Result h = (w->*Paint)();
  g.EndScene();
  if (Failed(h)) {
    LogHResultError(LW_HERE, h.Code());
    ReportFatalError(LW_HERE, h);
    task->End();
  }
  return TASK_CONTINUE;
}
