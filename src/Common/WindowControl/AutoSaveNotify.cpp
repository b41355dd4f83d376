/*
 * Fades one part of the system row's picture in, holds it and fades it out again, as a task that
 * runs itself. ShowAutoSaveNotify fills the global cell, sets the work up if its task is not
 * active, and calls Start. From then on the main procedure feeds Step the frame times, and the
 * draw procedure paints with the opacity Step left in alpha. The texture is borrowed from the row,
 * so the task has to be reset before that texture goes.
 */
#include "Common/WindowControl/AutoSaveNotify.h"

#include "Common/DirectGraphics/Texture.h"
#include "Common/ExitError.h"
#include "Common/TaskSystem/TaskUtility.h"
#include "Common/Utilitys/WinUtil.h"
#include "Common/WindowControl/SystemTray.h"
#include "Common/WindowControl/SystemTrayImage.h"
#include "Lib/app/FrameTimer.h"

namespace {

CTaskInfo* g_NoticeCell = nullptr;

CTWork_AutoSaveNotify* WorkOf(CTaskInfo* task) {
  CTWork_AutoSaveNotify* w = nullptr;
  if (HRESULT h = TaskGetWorkAs(task, &w); Failed(h)) {
    LogHResultError(LW_HERE, h);
    return nullptr;
  }
  return w;
}

}  // namespace

HRESULT ShowAutoSaveNotify() {
  CTaskInfo* task = CreateTask(&g_NoticeCell, u"");
  CTaskWorkAlloc<CTWork_AutoSaveNotify> alloc;
  auto* w = task ? static_cast<CTWork_AutoSaveNotify*>(TaskAllocWork(task, &TaskReleaseWorkProc, alloc)) : nullptr;
  if (!w) {
    TraceLog(LW_HERE, kTraceError, u"error");
    TaskDelete(task, LW_HERE);
    return hr::Fail;
  }
  // An active task keeps its setup and place, and Start alone takes it back to the fade-in. Init
  // is needed when the task is new or End has ended it.
  if (!task->IsActive()) {
    CVTexture* video = nullptr;
    GetSystemTrayTextures(nullptr, &video);
    if (HRESULT h = w->Init(task, video); Failed(h)) {
      LogHResultError(LW_HERE, h);
      TaskDelete(task, LW_HERE);
      return h;
    }
    TaskAttach(nullptr, task);
  }
  w->Start();
  return hr::Ok;
}

void ResetAutoSaveNotify() { TaskReset(g_NoticeCell); }

CTaskInfo* GetAutoSaveNotifyTask() { return g_NoticeCell; }

HRESULT CTWork_AutoSaveNotify::Init(CTaskInfo* t, CVTexture* tex) {
  if (!t || !tex) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return hr::InvalidArg;
  }
  task = t;
  texture = tex;
  task->Hide();
  task->SetMovePriority(kPriority);
  task->SetDrawPriority(kPriority);
  task->SetMainProc(&AutoSaveNotifyMainProc, nullptr);
  task->SetDrawProc(&AutoSaveNotifyDrawProc, nullptr);
  task->SetFlags(task->Flags() | TASK_FLAG_PERSISTENT);
  step = AutoSaveNotifyIdle;
  return hr::Ok;
}

void CTWork_AutoSaveNotify::Start() {
  time = 0;
  alpha = 0;
  task->Show();
  step = AutoSaveNotifyFadeIn;
}

void CTWork_AutoSaveNotify::End() {
  time = 0;
  alpha = 0;
  task->Hide();
  task->End();
  step = AutoSaveNotifyIdle;
}

void CTWork_AutoSaveNotify::Step(u32 t) {
  switch (step) {
    case AutoSaveNotifyFadeIn:
      time += t;
      if (time < kFadeInMs) {
        // Integer share of full opacity: 100 ms of the 200 gives 100 * 255 / 200 = 127. Time
        // beyond a phase's end is dropped, as each phase counts from 0.
        alpha = time * 255 / kFadeInMs;
      } else {
        alpha = 255;
        time = 0;
        step = AutoSaveNotifyHold;
      }
      break;
    case AutoSaveNotifyHold:
      time += t;
      if (time >= kHoldMs) {
        time = 0;
        step = AutoSaveNotifyFadeOut;
      }
      break;
    case AutoSaveNotifyFadeOut:
      time += t;
      if (time < kFadeOutMs) {
        // The mirror of the fade-in: after 500 ms of the 1000, 255 - 127 = 128 is left.
        alpha = 255 - time * 255 / kFadeOutMs;
      } else {
        End();
      }
      break;
    default:
      break;
  }
}

HRESULT CTWork_AutoSaveNotify::Draw() {
  // An evicted texture skips the frame without an error, while the phases go on counting.
  if (!texture || texture->IsEvicted()) return hr::Ok;
  const Rect src{trayimage::kNoticeX, trayimage::kNoticeY, trayimage::kNoticeX + trayimage::kNoticeWidth,
                 trayimage::kNoticeY + trayimage::kNoticeHeight};
  return DrawTextureSimple(&TheGraphics(), kScreenX, kScreenY, texture, &src, static_cast<int>(alpha), 0);
}

TaskResult AutoSaveNotifyMainProc(CTaskInfo* task) {
  CTWork_AutoSaveNotify* w = WorkOf(task);
  if (!w) return TASK_CONTINUE;
  w->Step(g_FrameTimer.cappedElapsed);
  return TASK_CONTINUE;
}

TaskResult AutoSaveNotifyDrawProc(CTaskInfo* task) {
  CTWork_AutoSaveNotify* w = WorkOf(task);
  if (!w) return TASK_CONTINUE;
  CGraphics& g = TheGraphics();
  g.RestoreDefaultStates();
  g.SetDefaultProjection();
  g.SetFullViewport();
  if (Failed(g.BeginScene())) return TASK_CONTINUE;
  // A failed draw is logged and not returned early, so that EndScene still closes the scene begun
  // above.
  if (HRESULT h = w->Draw(); Failed(h)) LogHResultError(LW_HERE, h);
  g.EndScene();
  return TASK_CONTINUE;
}
