/*
 * Keeps one picture texture pair shared by the whole module and wraps a task whose work object
 * draws and runs a row of buttons. Callers go through free functions that look up the work from
 * the task, then read or change its state. The picture is loaded separately from the creation of a
 * row. Input runs either from SystemTrayHitTest, which hands the command to the caller, or from
 * the task's main procedure, which drops it; the `processed` flag links the two. Locks are kept in
 * a map from locking task to blocked bits.
 */
#include "Common/WindowControl/SystemTray.h"

#include "Common/DirectGraphics/Texture.h"
#include "Common/ExitError.h"
#include "Common/ScenarioControl/ScenarioSkip.h"
#include "Common/SaveControl/SystemInf.h"
#include "Common/TaskSystem/TaskUtility.h"
#include "Common/Utilitys/Utility.h"
#include "Common/Utilitys/WagUtility.h"
#include "Common/WindowControl/AutoSaveNotify.h"
#include "Common/WindowControl/SystemTrayWork.h"
#include "Lib/app/FrameTimer.h"

using namespace GsUIF;

namespace {

CSTexture g_TraySystem;
// Non-null also serves as the mark that the picture is loaded: loading returns early on it, and
// suspend and resume refuse without it.
CVTexture* g_TrayVideo = nullptr;

HRESULT SystemTrayRefused(const SourcePos* where, HRESULT code) {
  TraceLog(where, kTraceError, u"error");
  return code;
}

// The work of a row task, or null after a traced failure.
CTWork_SystemTray* SystemTrayWorkOf(CTaskInfo* task, HRESULT* result = nullptr) {
  CTWork_SystemTray* w = nullptr;
  const HRESULT h = GetSystemTrayWork(task, &w);
  if (Failed(h)) LogHResultError(LW_HERE, h);
  // Written on success as well, so a caller can return its own variable whenever the work comes
  // back null.
  if (result) *result = h;
  return Succeeded(h) ? w : nullptr;
}

}  // namespace

// ---- the shared picture ----

Result LoadSystemTrayImages() {
  if (g_TrayVideo) return hr::Ok;
  CPartialFile file;
  u32 size[2] = {};
  Result h = OpenArchiveEntry(&file, u"wnd.arc", u"SystemTray.wag", nullptr);
  // Each step runs only if the one before succeeded, so the first failure reaches the check below
  // unchanged. The video texture takes its size from the system texture and therefore has to come
  // after this load.
  if (Succeeded(h)) h = LoadWagToTexture(&g_TraySystem, size, file, 0, true, 0, 0, 0, u"SystemTray.wag", nullptr, 0);
  file.Close();
  if (Succeeded(h)) h = TheGraphics().CreateVideoTexture(&g_TrayVideo, g_TraySystem.Size(), 1, 0, false, u"");
  if (Succeeded(h)) h = g_TrayVideo->AttachSystemTexture(&g_TraySystem);
  if (Succeeded(h)) h = g_TrayVideo->UpdateFromSystemTexture(true);
  if (Failed(h)) {
    LogResultError(LW_HERE, h);
    // A failure can come after the system or video texture already exists. Releasing both also
    // resets g_TrayVideo, so a later call tries the load again instead of taking the early return.
    ReleaseSystemTrayImages();
    return h;
  }
  return hr::Ok;
}

void ReleaseSystemTrayImages() {
  ResetAutoSaveNotify();
  if (g_TrayVideo) TheGraphics().ReleaseVideoTexture(g_TrayVideo);
  g_TrayVideo = nullptr;
  g_TraySystem.Release();
}

void GetSystemTrayTextures(CSTexture** system, CVTexture** video) {
  // Either output may be null. The pointers stay owned here and must not be used after
  // ReleaseSystemTrayImages; the video one is null until a load has succeeded.
  if (system) *system = &g_TraySystem;
  if (video) *video = g_TrayVideo;
}

// ---- the row ----

HRESULT CreateSystemTrayTask(CTaskInfo** cell, CTaskInfo* parent, const SystemTrayCreateParams* p) {
  if (!p || p->rootId == 0) return SystemTrayRefused(LW_HERE, hr::InvalidArg);
  CTaskInfo* task = CreateTask(cell, u"");
  CTaskWorkAlloc<CTWork_SystemTray> alloc;
  auto* w = task ? static_cast<CTWork_SystemTray*>(TaskAllocWork(task, &TaskReleaseWorkProc, alloc)) : nullptr;
  if (!w) {
    TraceLog(LW_HERE, kTraceError, u"error");
    TaskDelete(task, LW_HERE);
    return hr::Fail;
  }
  task->SetMainProc(&SystemTrayMainProc, nullptr);
  task->SetDrawProc(&SystemTrayDrawProc, nullptr);
  task->SetMovePriority(p->movePriority);
  task->SetDrawPriority(p->drawPriority);
  TaskAttach(parent, task);
  w->originX = CTWork_SystemTray::kOriginX;
  w->originY = CTWork_SystemTray::kOriginY;
  // The task already hangs under the parent with its procedures set, so a failed Init has to end
  // it here rather than leave a half-built row running.
  if (HRESULT h = w->Init(task, p->control, p->parentItem, p->rootId, p->permission); Failed(h)) {
    LogHResultError(LW_HERE, h);
    TaskKill(task);
    return h;
  }
  return hr::Ok;
}

HRESULT SystemTraySuspend(CTaskInfo* task) {
  HRESULT h = hr::Ok;
  // The work is fetched only to check that the task is a row. The eviction acts on the shared
  // texture, so it affects everything that draws from this picture.
  if (!SystemTrayWorkOf(task, &h)) return h;
  if (!g_TrayVideo) return SystemTrayRefused(LW_HERE, hr::NotReady);
  h = g_TrayVideo->RequestEvict();
  if (Failed(h)) LogHResultError(LW_HERE, h);
  return h;
}

HRESULT SystemTrayResume(CTaskInfo* task) {
  HRESULT h = hr::Ok;
  if (!SystemTrayWorkOf(task, &h)) return h;
  if (!g_TrayVideo) return SystemTrayRefused(LW_HERE, hr::NotReady);
  h = g_TrayVideo->Restore();
  if (Failed(h)) LogHResultError(LW_HERE, h);
  return h;
}

HRESULT SystemTrayHitTest(CTaskInfo* task, SystemTrayCommand* outCommand, bool keepModes) {
  if (!task) return SystemTrayRefused(LW_HERE, static_cast<HRESULT>(0x80040201u));
  HRESULT h = hr::Ok;
  CTWork_SystemTray* w = SystemTrayWorkOf(task, &h);
  if (!w) return h;
  SystemTrayCommand command = traycmd::None;
  if (h = w->RunFrameInput(keepModes, &command); Failed(h)) return TraceLogHr(h, LW_HERE, kTraceError, u"error");
  if (command != traycmd::None && command != traycmd::Taken && command != traycmd::AutoWaitTick) {
    // A real command ends the running modes if the settings ask for it, except the mode that the
    // command itself controls. With both settings on, QuickSaveByClick (12) ends auto and skip
    // mode, while AutoMode (2) ends only skip mode.
    if (g_SystemInf.IsAutoStopOnClick() && command != traycmd::AutoMode) SetScenarioAutoMode(false);
    if (g_SystemInf.IsSkipStopOnClick() && command != traycmd::SkipMode) SetScenarioSkipMode(false);
  }
  if (outCommand) *outCommand = command;
  return hr::Ok;
}

HRESULT SystemTraySetButtonMask(CTaskInfo* task, u32 milliseconds) {
  if (!task) return hr::False;
  HRESULT h = hr::Ok;
  CTWork_SystemTray* w = SystemTrayWorkOf(task, &h);
  if (!w) return h;
  // Replaces whatever is left of a running countdown. Any nonzero value counts as running for
  // SystemTrayIsAutoWaitRunning.
  w->autoWait = milliseconds;
  return hr::Ok;
}

bool SystemTrayIsAutoWaitRunning(CTaskInfo* task) {
  // An inactive row reports no running wait even if time is left; SystemTrayGetAutoWaitTime still
  // returns that time.
  if (!IsTaskActive(task)) return false;
  CTWork_SystemTray* w = SystemTrayWorkOf(task);
  return w && w->autoWait != 0;
}

u32 SystemTrayGetAutoWaitTime(CTaskInfo* task) {
  if (!task) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return 0;
  }
  CTWork_SystemTray* w = SystemTrayWorkOf(task);
  return w ? w->autoWait : 0;
}

bool SystemTrayIsShown(CTaskInfo* task) { return task && task->IsActive() && task->IsVisible(); }

HRESULT SystemTraySetEnabled(CTaskInfo* task, bool enabled) {
  if (!task) return hr::False;
  HRESULT h = hr::Ok;
  CTWork_SystemTray* w = SystemTrayWorkOf(task, &h);
  if (!w) return h;
  w->disabled = !enabled;
  // Passes the same active-and-visible condition as SystemTrayMessageProc, with the new `disabled`
  // flag already in place.
  w->SetInputActive(task->IsActive() && task->IsVisible());
  return hr::Ok;
}

bool SystemTrayIsDisabled(CTaskInfo* task) {
  if (!task) return false;
  CTWork_SystemTray* w = SystemTrayWorkOf(task);
  return w && w->disabled;
}

i32 SystemTrayTakeClickedButton(CTaskInfo* task) {
  if (!task) return -1;
  CTWork_SystemTray* w = SystemTrayWorkOf(task);
  if (!w) return -1;
  const i32 b = w->decidedButton;
  // Cleared on reading, so one click is handed out once and a second call gets -1.
  w->decidedButton = -1;
  return b;
}

bool SystemTrayHasFocus(CTaskInfo* task) {
  if (!task) return false;
  CTWork_SystemTray* w = SystemTrayWorkOf(task);
  return w && w->focusedButton != -1;
}

HRESULT SystemTraySetSkipEnabled(CTaskInfo* task, bool enabled) {
  if (!task) return hr::False;
  HRESULT h = hr::Ok;
  CTWork_SystemTray* w = SystemTrayWorkOf(task, &h);
  if (!w) return h;
  // The second argument limits the change to the skip bit: enabling passes 0x2 with mask 0x2,
  // disabling passes 0 with mask 0x2.
  w->SetButtons(enabled ? traybit::Skip : 0, traybit::Skip);
  return hr::Ok;
}

bool SystemTrayIsSkipEnabled(CTaskInfo* task) {
  if (!task) return false;
  CTWork_SystemTray* w = SystemTrayWorkOf(task);
  return w && (w->buttonState & traybit::Skip) != 0;
}

GsUIF::CItem* SystemTrayGetEdgeButton(CTaskInfo* task, bool fromLeft) {
  if (!task) return nullptr;
  CTWork_SystemTray* w = SystemTrayWorkOf(task);
  return w ? w->EdgeButton(fromLeft) : nullptr;
}

HRESULT SystemTrayAddLock(CTaskInfo* task, CTaskInfo* locker) {
  HRESULT h = hr::Ok;
  CTWork_SystemTray* w = SystemTrayWorkOf(task, &h);
  if (!w) return h;
  if (!IsTaskActive(locker)) return SystemTrayRefused(LW_HERE, hr::InvalidArg);
  // Adding the same locker again succeeds and keeps the mask it has already set.
  if (w->locks.count(locker)) return hr::Ok;
  try {
    // The stored word holds blocked bits, so 0 blocks nothing and the locks need no update yet. An
    // exception from the map's allocation becomes an error code here.
    w->locks.emplace(locker, 0u);
  } catch (...) {
    return SystemTrayRefused(LW_HERE, hr::Fail);
  }
  return hr::Ok;
}

HRESULT SystemTrayRemoveLock(CTaskInfo* task, CTaskInfo* locker) {
  HRESULT h = hr::Ok;
  CTWork_SystemTray* w = SystemTrayWorkOf(task, &h);
  if (!w) return h;
  // The locker serves only as a key, so unlike when adding, it need not be active any more.
  if (w->locks.erase(locker) == 0) return SystemTrayRefused(LW_HERE, GsUIF::kHrNotFound);
  w->UpdateLocks();
  return hr::Ok;
}

HRESULT SystemTraySetLockMask(CTaskInfo* task, CTaskInfo* locker, u32 allowed) {
  HRESULT h = hr::Ok;
  CTWork_SystemTray* w = SystemTrayWorkOf(task, &h);
  if (!w) return h;
  auto it = w->locks.find(locker);
  if (it == w->locks.end()) return SystemTrayRefused(LW_HERE, GsUIF::kHrNotFound);
  // Stored inverted, as blocked bits: allowing Save and Load (0x18) stores 0xFFFFFFE7.
  it->second = ~allowed;
  w->UpdateLocks();
  return hr::Ok;
}

HRESULT SystemTrayCancelHideDelay(CTaskInfo* task) {
  HRESULT h = hr::Ok;
  if (!SystemTrayWorkOf(task, &h)) return h;
  return hr::Ok;
}

HRESULT SystemTraySetValue(CTaskInfo* task, u32 permission) {
  HRESULT h = hr::Ok;
  CTWork_SystemTray* w = SystemTrayWorkOf(task, &h);
  if (!w) return h;
  w->permission = permission;
  return hr::Ok;
}

HRESULT SystemTraySetButtons(CTaskInfo* task, u32 values) {
  if (!task) return hr::False;
  HRESULT h = hr::Ok;
  CTWork_SystemTray* w = SystemTrayWorkOf(task, &h);
  if (!w) return h;
  w->SetButtons(values, traybit::All);
  return hr::Ok;
}

// ---- procedures ----

TaskResult SystemTrayMainProc(CTaskInfo* task) {
  HRESULT h = hr::Ok;
  CTWork_SystemTray* w = SystemTrayWorkOf(task, &h);
  if (!w) {
    ReportFatalError(LW_HERE, h);
    return TASK_ERROR;
  }
  // If no hit test ran the input this frame, it runs here so that the row still reacts. The
  // resulting command is discarded, and the mode endings in SystemTrayHitTest do not happen.
  if (!w->processed) {
    SystemTrayCommand dropped = traycmd::None;
    if (h = w->RunFrameInput(false, &dropped); Failed(h)) {
      LogHResultError(LW_HERE, h);
      ReportFatalError(LW_HERE, h);
      return TASK_ERROR;
    }
  }
  // Cleared after the check so that the next frame's input can run again.
  w->processed = false;
  return TASK_CONTINUE;
}

TaskResult SystemTrayDrawProc(CTaskInfo* task) {
  CTWork_SystemTray* w = SystemTrayWorkOf(task);
  if (!w) return TASK_CONTINUE;
  CGraphics& g = TheGraphics();
  // Drawing trouble never ends the task: the frame is skipped or the error logged. Once BeginScene
  // has succeeded, EndScene must follow even when DrawButtons fails.
  if (Failed(g.BeginScene())) return TASK_CONTINUE;
  g.SetFullViewport();
  g.RestoreDefaultStates();
  if (HRESULT h = w->DrawButtons(); Failed(h)) LogHResultError(LW_HERE, h);
  g.EndScene();
  return TASK_CONTINUE;
}

int SystemTrayMessageProc(CTaskInfo* task, u32 message, uintptr_t parameter) {
  if (message != TASK_MSG_ACTIVE && message != TASK_MSG_VISIBLE) return 0;
  CTWork_SystemTray* w = nullptr;
  if (Failed(GetSystemTrayWork(task, &w))) return 0;
  // The message carries the new value of one state only, so the other is read from the task.
  // Becoming visible while inactive, for example, leaves the input off.
  const bool other = message == TASK_MSG_ACTIVE ? task->IsVisible() : task->IsActive();
  w->SetInputActive(parameter != 0 && other);
  return 0;
}

i32 SystemTrayRootItemProc(CItem* item, u32 message, void* param, void* userData) {
  // The cast is unchecked, so a non-null userData must be the row's work object; without one the
  // item gets the default handling.
  if (!userData) return DefaultItemProc(item, message, param, userData);
  return static_cast<CTWork_SystemTray*>(userData)->RootItemEvent(item, message, param);
}
