#include "Common/SystemOption/ConfigMode/ConfigMode.h"

#include "Common/DirectGraphics/Graphics.h"
#include "Common/DirectGraphics/Texture.h"
#include "Common/ExitError.h"
#include "Common/MainWindow.h"
#include "Common/NextPowerOfTwo.h"
#include "Common/SystemOption/SettingListPropProc/SettingListProp.h"
#include "Common/TaskSystem/TaskUtility.h"
#include "Common/Tasks/InterruptBg.h"
#include "Lib/app/FrameTimer.h"
#include "Lib/app/Trace.h"

namespace {

CTaskInfo* g_configTask = nullptr;  // the creator's cell

TaskResult Fatal(const SourcePos* where, HRESULT h) {
  LogHResultError(where, h);
  ReportFatalError(where, h);
  return TASK_ERROR;
}

}  // namespace

CTWork_ConfigInter::~CTWork_ConfigInter() {
  if (screen) RemoveFrameCopyTarget(screen);
  TaskKill(background);
  background = nullptr;
  if (screen) TheGraphics().ReleaseVideoTexture(screen);
  screen = nullptr;
}

HRESULT CTWork_ConfigInter::Init(CTaskInfo* owner) {
  task = owner;
  // The device copies the back buffer only into video memory: the copy is a
  // render target in the back buffer's format.
  const auto& pp = TheGraphics().GetPresentParams();
  const u32 edge = NextPowerOfTwo(pp.backBufferWidth, pp.backBufferHeight);
  HRESULT h = TheGraphics().CreateVideoTexture(&screen, edge, 1, kFormatBackBuffer, true, u"");
  if (Succeeded(h)) h = AddFrameCopyTarget(screen);
  if (Failed(h)) LogHResultError(LW_HERE, h);
  return h;
}

HRESULT StartConfigMode(const u8* callerFlag) {
  CTaskController* controller = GetTaskController();
  if (controller && controller->ModalTask()) return hr::Busy;
  CTaskInfo* task = CreateTask(&g_configTask, u"");
  CTaskWorkAlloc<CTWork_ConfigInter> alloc;
  auto* w = task ? static_cast<CTWork_ConfigInter*>(TaskAllocWork(task, &TaskReleaseWorkProc, alloc)) : nullptr;
  if (!w) {
    TraceLog(LW_HERE, kTraceError, u"error");
    TaskDelete(task, LW_HERE);
    return hr::Fail;
  }
  task->SetMovePriority(0);
  task->SetDrawPriority(0);
  task->SetMainProc(&ConfigModeOpen, nullptr);
  task->SetDrawProc(&TaskProcContinue, nullptr);
  w->callerFlagCopy = callerFlag ? *callerFlag : 0;
  w->callerFlag = callerFlag;
  if (const HRESULT h = w->Init(task); Failed(h)) {
    TaskDelete(task, LW_HERE);
    return h;
  }
  // Time spent in the dialog does not advance the game's fades.
  g_FrameTimer.resetRequest = 1;
  TaskPushScene(task);
  return hr::Ok;
}

TaskResult ConfigModeOpen(CTaskInfo* task) {
  CTWork_ConfigInter* w = nullptr;
  if (const HRESULT h = TaskGetWorkAs(task, &w); Failed(h)) return Fatal(LW_HERE, h);
  if (const HRESULT h = CreateInterruptBgTask(&w->background, task, w->screen); Failed(h)) return Fatal(LW_HERE, h);
  OpenSettingsDialogModeless(nullptr, nullptr, nullptr, false, true);
  w->callerFlagCopy = 1;
  task->SetMainProc(&ConfigModeWait, &ConfigModeEnd);
  return TASK_CONTINUE;
}

TaskResult ConfigModeWait(CTaskInfo* task) {
  CTWork_ConfigInter* w = nullptr;
  if (const HRESULT h = TaskGetWorkAs(task, &w); Failed(h)) return Fatal(LW_HERE, h);
  if (!IsSettingsDialogOpen()) return TaskProcNext(task);
  // The close box's quit question is asked in the game's picture, under the
  // dialog, which takes the window's input: the dialog stands aside, hidden
  // as it is, while the question is up, and is back when the player stays.
  if (plat::ui::Dialog* dialog = GetSettingsDialog()) {
    const bool asking = TaskIsModalActive();
    if (dialog->Visible() == asking) dialog->Show(!asking);
  }
  return TASK_CONTINUE;
}

// The task ends; its scene is popped at the frame's end and the parked game
// scene runs again.
TaskResult ConfigModeEnd(CTaskInfo* task) {
  task->End();
  return TASK_CONTINUE;
}
