#pragma once
// Configuration mode: during play the settings dialog runs modeless over a
// still copy of the last game frame. The task is pushed as a scene of its
// own, so the game's tasks do not run while the dialog is open; it ends
// when the dialog has closed, which brings the game scene back.
#include "Common/TaskSystem/TaskInfo.h"

class CVTexture;

class CTWork_ConfigInter : public ITaskWork {
 public:
  ~CTWork_ConfigInter() override;
  // Creates the frame copy (a square of the smallest power of two that holds
  // the back buffer) and registers it as a frame-copy target.
  HRESULT Init(CTaskInfo* task);

  CTaskInfo* task = nullptr;
  u8 callerFlagCopy = 0;  // the caller's first flag byte; 1 once the dialog is open
  const u8* callerFlag = nullptr;  // kept, never written
  CVTexture* screen = nullptr;  // the game's last frame
  CTaskInfo* background = nullptr;
};

// Pushes configuration mode as the next scene: 0x80040200 while a modal task
// runs; E_FAIL or the code of the failed step when it cannot be created.
HRESULT StartConfigMode(const u8* callerFlag);
TaskResult ConfigModeOpen(CTaskInfo* task);
TaskResult ConfigModeWait(CTaskInfo* task);
TaskResult ConfigModeEnd(CTaskInfo* task);
