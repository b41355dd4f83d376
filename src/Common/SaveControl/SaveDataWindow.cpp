/*
 * Pushes a root task as a new scene and drives it in two steps: the first builds the backdrop and
 * the window task, the second waits until the window is gone and then ends the root. The root's
 * work object holds what the steps share: the screen texture, both child tasks and the caller's
 * request pointer. Its destructor takes down the children and the texture. A message handler hides
 * the backdrop when the window announces certain closings. The quick-save and quick-load functions
 * at the end need none of this scene; they wrap single dialog calls.
 */
#include "Common/SaveControl/SaveDataWindow.h"

#include "Common/DirectGraphics/Texture.h"
#include "Common/ExitError.h"
#include "Common/NextPowerOfTwo.h"
#include "Common/SaveControl/SaveDataWindowWork.h"
#include "Common/SaveControl/SaveThumbnail.h"
#include "Common/SaveControl/SystemInf.h"
#include "Common/SoundControl/StaticSe.h"
#include "Common/TaskSystem/TaskUtility.h"
#include "Common/Tasks/InterruptBg.h"
#include "Common/WindowControl/MessageDialog.h"
#include "Common/WindowControl/QueryDialog.h"
#include "Lib/app/FrameTimer.h"

namespace {

constexpr u32 kWindowPriority = 1000;

// Gives the steps one way out on failure: it logs, reports, ends the task when there is one, and
// returns TASK_CONTINUE so that a step can return the result directly.
TaskResult Fatal(CTaskInfo* task, const SourcePos* where, const Result& h) {
  LogResultError(where, h);
  ReportFatalError(where, h);
  if (task) task->End();
  return TASK_CONTINUE;
}

HRESULT AskQuick(i32* result, u8* pointerFlag, const char16_t* message, u32 confirm) {
  u32 flags = 0x10000101;
  if (g_SystemInf.IsAlwaysTrue()) flags |= 0x20;
  const HRESULT h =
      ShowQueryDialogInter(nullptr, result, pointerFlag, message, u"はい", u"キャンセル", nullptr, nullptr, flags, confirm);
  if (Failed(h)) return TraceLogHr(h, LW_HERE, kTraceError, u"error");
  return h;
}

}  // namespace

// The children go first because the backdrop was created on the screen texture. The texture then
// leaves the frame copy list before it is released, so that no later frame is copied into it.
CTWork_SaveDataWindowInter::~CTWork_SaveDataWindowInter() {
  TaskKill(window);
  TaskKill(background);
  if (screen) {
    RemoveFrameCopyTarget(screen);
    TheGraphics().ReleaseVideoTexture(screen);
  }
  screen = nullptr;
}

HRESULT GetSaveDataWindowInterWork(CTaskInfo* task, CTWork_SaveDataWindowInter** out) {
  return TaskGetWorkAs(task, out);
}

HRESULT StartSaveDataWindowInter(SaveDataWindowRequest* request) {
  if (!request) return TraceLogHr(hr::InvalidArg, LW_HERE, kTraceError, u"error");
  // Tested before anything is created, so a busy return leaves nothing to undo.
  if (TaskIsScenePending()) return hr::Busy;
  CTaskInfo* task = CreateTask(nullptr, u"");
  CTaskWorkAlloc<CTWork_SaveDataWindowInter> alloc;
  auto* w = task ? static_cast<CTWork_SaveDataWindowInter*>(TaskAllocWork(task, &TaskReleaseWorkProc, alloc)) : nullptr;
  if (!w) {
    // Reached both when the task itself could not be made, with task null, and when only its work
    // object failed.
    TaskDelete(task, LW_HERE);
    return TraceLogHr(hr::Fail, LW_HERE, kTraceError, u"error");
  }
  task->SetMovePriority(0);
  task->SetDrawPriority(0);
  task->SetMainProc(&SaveDataWindowInterEntryStep, nullptr);
  task->SetDrawProc(&TaskProcContinue, nullptr);
  task->SetMessageProc(&SaveDataWindowInterMessage);
  // The frame drawn at the end of this frame, the running scene's last
  // picture, is copied into this texture.
  const auto& pp = TheGraphics().GetPresentParams();
  // A 1280x720 back buffer gives an edge of 2048.
  const u32 edge = NextPowerOfTwo(pp.backBufferWidth, pp.backBufferHeight);
  HRESULT h = TheGraphics().CreateVideoTexture(&w->screen, edge, 1, kFormatBackBuffer, true, u"");
  if (Succeeded(h)) h = AddFrameCopyTarget(w->screen);
  if (Failed(h)) {
    TaskDelete(task, LW_HERE);
    return TraceLogHr(h, LW_HERE, kTraceError, u"error");
  }
  TaskPushScene(task);
  FullRedrawRequest = 1;
  w->task = task;
  // The entry step hands this pointer to the window, so it must be set before that step first
  // runs.
  w->request = request;
  if ((request->flags & savewin::Capture) && !(request->flags & savewin::NoSave)) {
    if (h = CaptureSaveScreen(); Failed(h)) return TraceLogHr(h, LW_HERE, kTraceError, u"error");
  }
  return hr::Ok;
}

// Runs to its end once, because the last thing it does is to install the wait step. The backdrop
// needs the screen texture, hence the check before it. A failure on the way ends the root task
// through Fatal.
TaskResult SaveDataWindowInterEntryStep(CTaskInfo* task) {
  CTWork_SaveDataWindowInter* w = nullptr;
  if (HRESULT h = GetSaveDataWindowInterWork(task, &w); Failed(h)) return Fatal(task, LW_HERE, h);
  if (!w->screen) return Fatal(task, LW_HERE, hr::NotReady);
  if (HRESULT h = CreateInterruptBgTask(&w->background, task, w->screen); Failed(h)) return Fatal(task, LW_HERE, h);
  if (const Result r = CreateSaveDataWindowTask(&w->window, task, kWindowPriority, kWindowPriority, w->request);
      Failed(r)) {
    return Fatal(task, LW_HERE, r);
  }
  task->SetMainProc(&SaveDataWindowInterWaitStep, nullptr);
  return TASK_CONTINUE;
}

TaskResult SaveDataWindowInterWaitStep(CTaskInfo* task) {
  CTWork_SaveDataWindowInter* w = nullptr;
  if (HRESULT h = GetSaveDataWindowInterWork(task, &w); Failed(h)) return Fatal(task, LW_HERE, h);
  // The scene root ends with its window; the scene is popped at the frame's end.
  if (!IsTaskActive(w->window)) task->End();
  return TASK_CONTINUE;
}

// Returns 0 in every case and acts only on a child result. The parameter is then read as a pointer
// to a SaveDataWindowNotice, which may be null, and notices from tasks other than the window are
// ignored.
int SaveDataWindowInterMessage(CTaskInfo* task, u32 message, uintptr_t parameter) {
  if (message != TASK_MSG_CHILD_RESULT) return 0;
  CTWork_SaveDataWindowInter* w = nullptr;
  if (Failed(GetSaveDataWindowInterWork(task, &w))) return 0;
  const auto* n = reinterpret_cast<const SaveDataWindowNotice*>(parameter);
  // Closing with a fade or after a load: the scene behind shows through.
  if (n && n->task == w->window && n->kind <= 1) TaskHide(w->background);
  return 0;
}

HRESULT ConfirmQuickLoad(i32* result, u8* pointerFlag) {
  return AskQuick(result, pointerFlag, u"クイックロードします。よろしいですか？", 5);
}

HRESULT ConfirmQuickSave(i32* result, u8* pointerFlag) {
  return AskQuick(result, pointerFlag, u"クイックセーブします。よろしいですか？", 3);
}

HRESULT ShowQuickSaveDone(u8* clicked) {
  // Requested before the dialog is opened, so the sound does not depend on the dialog's success.
  RequestSystemSe(6);
  const HRESULT h = ShowMessageDialogInter(nullptr, clicked, u"クイックセーブ完了", 4, 0);
  if (Failed(h)) return TraceLogHr(h, LW_HERE, kTraceError, u"error");
  return h;
}
