#pragma once
// The auto-save notice: a small picture at the top right of the screen for
// a few seconds after an automatic save (200 ms fade-in, 3 s hold, 1 s
// fade-out). One notice exists at a time, in one global task cell; the task
// is persistent, so it stays on screen while scenes change behind it, and
// it is reused by the next request. It draws from the system button row's
// picture, so the row's images must be loaded first.
#include "Common/TaskSystem/TaskInfo.h"

class CVTexture;

// Shows the notice, or starts a showing notice again from its fade-in.
// E_INVALIDARG (and no task) while the row's images are not loaded.
HRESULT ShowAutoSaveNotify();
// Ends and releases the notice task (the row's image release calls it).
void ResetAutoSaveNotify();
// The notice's task, or null.
CTaskInfo* GetAutoSaveNotifyTask();

enum AutoSaveNotifyStep : u32 {
  AutoSaveNotifyIdle = 0,
  AutoSaveNotifyFadeIn = 1,
  AutoSaveNotifyHold = 2,
  AutoSaveNotifyFadeOut = 3,
};

class CTWork_AutoSaveNotify : public ITaskWork {
 public:
  static constexpr i32 kScreenX = 1092, kScreenY = 0;
  static constexpr u32 kFadeInMs = 200, kHoldMs = 3000, kFadeOutMs = 1000;
  static constexpr u32 kPriority = 0xFF00C79Cu;

  HRESULT Init(CTaskInfo* task, CVTexture* texture);
  void Start();
  void End();
  void Step(u32 elapsedMs);
  HRESULT Draw();

  CTaskInfo* task = nullptr;
  CVTexture* texture = nullptr;
  u32 step = AutoSaveNotifyIdle;
  u32 time = 0;
  u32 alpha = 0;
};

TaskResult AutoSaveNotifyMainProc(CTaskInfo* task);
TaskResult AutoSaveNotifyDrawProc(CTaskInfo* task);
