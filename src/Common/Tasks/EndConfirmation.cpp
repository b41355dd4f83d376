#include "Common/Tasks/EndConfirmation.h"

#include <algorithm>

#include "Common/DirectGraphics/DrawSprite.h"
#include "Common/DirectGraphics/Graphics.h"
#include "Common/ExitError.h"
#include "Common/SaveControl/SystemInf.h"
#include "Common/TaskSystem/TaskUtility.h"
#include "Common/WindowControl/QueryDialog.h"
#include "Lib/app/FrameTimer.h"
#include "Lib/app/InputPlus.h"

namespace {

bool g_Quitting = false;

CTWork_EndConfirmation* WorkOf(CTaskInfo* task) {
  CTWork_EndConfirmation* w = nullptr;
  if (HRESULT h = TaskGetWorkAs(task, &w); Failed(h)) {
    ReportFatalError(LW_HERE, h);
    return nullptr;
  }
  return w;
}

}  // namespace

bool IsQuitting() { return g_Quitting; }
void ClearQuitting() { g_Quitting = false; }

void CTWork_EndConfirmation::ReleaseDialog() {
  TaskKill(dialog);
  dialog = nullptr;
  if (lockKey) GsUIF::g_UIFControl.ReleaseLockKey(lockKey);
  lockKey = nullptr;
}

HRESULT CTWork_EndConfirmation::Start(CTaskInfo* t, i32* resultCell, i32 px, i32 py) {
  ReleaseDialog();
  if (HRESULT h = GsUIF::g_UIFControl.CreateLockKey(&lockKey); Failed(h)) {
    lockKey = nullptr;
    return TraceLogHr(h, LW_HERE, kTraceError, u"error");
  }
  result = resultCell;
  alpha = 0;
  elapsed = 0;
  task = t;
  user = 0;
  x = px, y = py;
  t->SetMainProc(&QuitQueryAsk, nullptr);
  t->SetDrawProc(&QuitQueryDraw, nullptr);
  t->Show();
  return hr::Ok;
}

HRESULT CreateQuitQueryTask(CTaskInfo** cell, i32* resultCell, CTaskInfo* parent) {
  if (!resultCell) return TraceLogHr(hr::InvalidArg, LW_HERE, kTraceError, u"error");
  if (!g_SystemInf.IsConfirmEnabled(kConfirmQuit)) {
    *resultCell = 1;
    return hr::Ok;
  }
  CTaskInfo* task = CreateTask(cell, u"");
  CTaskWorkAlloc<CTWork_EndConfirmation> alloc;
  auto* w = task ? static_cast<CTWork_EndConfirmation*>(TaskAllocWork(task, &TaskReleaseWorkProc, alloc)) : nullptr;
  if (!w) {
    TraceLog(LW_HERE, kTraceError, u"error");
    TaskDelete(task, LW_HERE);
    return hr::Fail;
  }
  task->SetMovePriority(1);
  task->SetDrawPriority(0xFFFFFFFEu);
  if (HRESULT h = w->Start(task, resultCell, g_InputPlus.MouseX(), g_InputPlus.MouseY()); Failed(h)) {
    TaskDelete(task, LW_HERE);
    return h;
  }
  TaskAttach(parent, task);
  return hr::Ok;
}

HRESULT QuitQueryHook(CTaskInfo** modalCell, u32* quitAnswer) {
  // The close box while a screen's own quit question is open (the title's):
  // the player is being asked already, and a second question could not take
  // the input lock that question holds.
  if (GsUIF::g_UIFControl.HasLockKey()) {
    TraceLog(LW_HERE, kTraceInfo, u"the quit question is open already");
    return hr::False;
  }
  return CreateQuitQueryTask(modalCell, reinterpret_cast<i32*>(quitAnswer), nullptr);
}

TaskResult QuitQueryAsk(CTaskInfo* task) {
  CTWork_EndConfirmation* w = WorkOf(task);
  if (!w) return TASK_ERROR;
  const Point at{w->x, w->y};
  const HRESULT h = ShowQueryDialogOx(&w->dialog, task, 10, 0xFFFFFFFFu, w->result, &w->user,
                                      u"ゲームを終了します。よろしいですか？", u"はい", u"キャンセル", nullptr, nullptr,
                                      0x10000021, &at, kConfirmQuit, 0, w->lockKey);
  if (Failed(h)) {
    ReportFatalError(LW_HERE, h);
    return TASK_ERROR;
  }
  w->alpha = 0;
  w->elapsed = 0;
  task->SetMainProc(&QuitQueryWait, nullptr);
  return TASK_CONTINUE;
}

TaskResult QuitQueryWait(CTaskInfo* task) {
  CTWork_EndConfirmation* w = WorkOf(task);
  if (!w) return TASK_ERROR;
  w->elapsed = std::min<u32>(w->elapsed + g_FrameTimer.cappedElapsed, 200);
  w->alpha = static_cast<u16>(w->elapsed * 128 / 200);
  if (!IsTaskActive(w->dialog)) {
    w->alpha = 128;
    w->elapsed = 0;
    const bool yes = *w->result == 1;
    *w->result = yes ? 1 : 0;
    if (yes) g_Quitting = true;
    task->SetMainProc(yes ? &QuitQueryFadeOut : &QuitQueryFadeBack, nullptr);
  }
  return TASK_CONTINUE;
}

TaskResult QuitQueryFadeBack(CTaskInfo* task) {
  CTWork_EndConfirmation* w = WorkOf(task);
  if (!w) return TASK_ERROR;
  w->elapsed += g_FrameTimer.cappedElapsed;
  if (w->elapsed > 200) {
    w->elapsed = 200;
    task->End();
  }
  w->alpha = static_cast<u16>(128 - w->elapsed * 128 / 200);
  return TASK_CONTINUE;
}

TaskResult QuitQueryFadeOut(CTaskInfo* task) {
  CTWork_EndConfirmation* w = WorkOf(task);
  if (!w) return TASK_ERROR;
  w->elapsed += g_FrameTimer.cappedElapsed;
  if (w->elapsed > 500) {
    w->elapsed = 500;
    task->End();
  }
  w->alpha = static_cast<u16>(w->elapsed * 127 / 500 + 128);
  return TASK_CONTINUE;
}

TaskResult QuitQueryDraw(CTaskInfo* task) {
  CTWork_EndConfirmation* w = WorkOf(task);
  if (!w) return TASK_ERROR;
  CGraphics& g = TheGraphics();
  if (Failed(g.BeginScene())) return TASK_CONTINUE;
  const Rect all{0, 0, 1280, 720};
  DrawRectSprite(&g, &all, 0, 0, 1, 1, 0, 0x000000, w->alpha, 0);
  g.EndScene();
  return TASK_CONTINUE;
}
