#include "Common/Tasks/InterruptBg.h"

#include "Common/DirectGraphics/DrawSprite.h"
#include "Common/DirectGraphics/Texture.h"
#include "Common/ExitError.h"
#include "Common/TaskSystem/TaskUtility.h"

HRESULT CreateInterruptBgTask(CTaskInfo** cell, CTaskInfo* parent, CVTexture* texture) {
  if (!texture || texture->Size() == 0) return TraceLogHr(hr::InvalidArg, LW_HERE, kTraceError, u"error");
  CTaskInfo* task = CreateTask(cell, u"");
  CTaskWorkAlloc<CTWork_InterruptBg> alloc;
  auto* work = task ? static_cast<CTWork_InterruptBg*>(TaskAllocWork(task, &TaskReleaseWorkProc, alloc)) : nullptr;
  if (!work) {
    TraceLog(LW_HERE, kTraceError, u"error");
    TaskDelete(task, LW_HERE);
    return hr::Fail;
  }
  const auto& params = TheGraphics().GetPresentParams();
  work->width = static_cast<i32>(params.backBufferWidth);
  work->height = static_cast<i32>(params.backBufferHeight);
  work->texture = texture;
  task->SetMovePriority(10);
  task->SetDrawPriority(0);
  task->SetMainProc(&InterruptBgMove, nullptr);
  task->SetDrawProc(&InterruptBgDraw, nullptr);
  task->Show();
  TaskAttach(parent, task);
  return hr::Ok;
}

TaskResult InterruptBgMove(CTaskInfo*) { return TASK_CONTINUE; }

TaskResult InterruptBgDraw(CTaskInfo* task) {
  CTWork_InterruptBg* work = nullptr;
  if (Failed(TaskGetWorkAs(task, &work))) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return TASK_ERROR;
  }
  CGraphics& graphics = TheGraphics();
  graphics.RestoreDefaultStates();
  graphics.SetFullViewport();
  if (Failed(graphics.BeginScene())) return TASK_CONTINUE;
  const Rect source{0, 0, work->width, work->height};
  const HRESULT h = DrawTextureSprite(&graphics, nullptr, work->x, work->y, work->texture, &source, 0, 0, 1, 1, 0,
                                      0xFFFFFF, 255, 0, 0);
  graphics.EndScene();
  if (Failed(h)) {
    ReportFatalError(LW_HERE, h);
    return TASK_ERROR;
  }
  return TASK_CONTINUE;
}
