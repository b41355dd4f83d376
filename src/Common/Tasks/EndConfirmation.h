#pragma once
// The quit query: a darkening veil and the question "end the game?" over
// whatever runs. The caller's result cell receives 1 (end) or 0 once the
// task has ended; with the quit confirmation switched off it holds 1 at
// once and no task is made. After "yes" the screen darkens to black.
#include "Common/TaskSystem/TaskInfo.h"
#include "Common/UserInterface/UIFControl.h"

class CTWork_EndConfirmation : public ITaskWork {
 public:
  ~CTWork_EndConfirmation() override { ReleaseDialog(); }
  HRESULT Start(CTaskInfo* task, i32* result, i32 x, i32 y);
  void ReleaseDialog();

  CTaskInfo* task = nullptr;
  CTaskInfo* dialog = nullptr;
  u8 user = 0;
  i32* result = nullptr;
  u16 alpha = 0;
  u32 elapsed = 0;
  i32 x = 0, y = 0;
  GsUIF::LockKey lockKey = nullptr;
};

// The quit confirmation's switch in the settings.
constexpr u32 kConfirmQuit = 9;

HRESULT CreateQuitQueryTask(CTaskInfo** cell, i32* resultCell, CTaskInfo* parent);
// The task controller's quit hook over CreateQuitQueryTask.
HRESULT QuitQueryHook(CTaskInfo** modalCell, u32* quitAnswer);
TaskResult QuitQueryAsk(CTaskInfo* task);
TaskResult QuitQueryWait(CTaskInfo* task);
TaskResult QuitQueryFadeBack(CTaskInfo* task);
TaskResult QuitQueryFadeOut(CTaskInfo* task);
TaskResult QuitQueryDraw(CTaskInfo* task);
// Set when the player answered "yes": frames keep running to the end.
bool IsQuitting();
// Clears that answer for a new run of the program (a new main window).
void ClearQuitting();
