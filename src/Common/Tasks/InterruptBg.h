#pragma once
// The interrupt background: a task that draws one texture (as a rule a copy
// of the game's last picture) over the whole screen, first in its scene, so
// that a dialog pushed as a scene of its own shows the frozen game behind
// it. The caller keeps the texture alive while the task runs.
#include "Common/TaskSystem/TaskInfo.h"

class CVTexture;

class CTWork_InterruptBg : public ITaskWork {
 public:
  i32 x = 0, y = 0;
  i32 width = 0, height = 0;  // the back buffer's
  CVTexture* texture = nullptr;
};

HRESULT CreateInterruptBgTask(CTaskInfo** cell, CTaskInfo* parent, CVTexture* texture);
TaskResult InterruptBgMove(CTaskInfo* task);
TaskResult InterruptBgDraw(CTaskInfo* task);
