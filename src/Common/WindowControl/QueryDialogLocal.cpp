// The query dialog's front end over the running scene.
#include <string>

#include "Common/DirectGraphics/Texture.h"
#include "Common/ExitError.h"
#include "Common/NextPowerOfTwo.h"
#include "Common/Tasks/InterruptBg.h"
#include "Common/SaveControl/SystemInf.h"
#include "Common/TaskSystem/TaskUtility.h"
#include "Common/WindowControl/QueryDialog.h"
#include "Lib/app/InputPlus.h"

namespace {

class CTWork_QueryDialogOx : public ITaskWork {
 public:
  ~CTWork_QueryDialogOx() override { TaskKill(dialog); }
  CTaskInfo* dialog = nullptr;
  i32* result = nullptr;
  u8* pointerFlag = nullptr;
  u16 rootId = 0;
  u32 tick = 0;
  u32 confirm = 0;
  u32 flags = 0;
  GsUIF::LockKey lockKey = nullptr;
  Point returnPoint;
  u32 drawPriority = 0;
  std::u16string message;
  std::u16string labels[4];
};

CTWork_QueryDialogOx* OxOf(CTaskInfo* task) {
  CTWork_QueryDialogOx* w = nullptr;
  if (HRESULT h = TaskGetWorkAs(task, &w); Failed(h)) {
    ReportFatalError(LW_HERE, h);
    return nullptr;
  }
  return w;
}

TaskResult QueryOxWait(CTaskInfo* task) {
  CTWork_QueryDialogOx* w = OxOf(task);
  if (!w) return TASK_ERROR;
  if (!IsTaskActive(w->dialog)) {
    g_SystemInf.ClearConfirmIfAsked(w->confirm, w->tick != 0);
    task->End();
  }
  return TASK_CONTINUE;
}

TaskResult QueryOxStart(CTaskInfo* task) {
  CTWork_QueryDialogOx* w = OxOf(task);
  if (!w) return TASK_ERROR;
  QueryDialogParams p;
  InitQueryDialogParams(&p);
  p.ownGlyphSize = 256;
  p.anchor = 1;
  p.message = w->message.c_str();
  for (u32 i = 0; i < 4; ++i) p.labels[i] = w->labels[i].c_str();
  p.movePriority = 10;
  p.drawPriority = w->drawPriority;
  p.rootId = w->rootId;
  p.result = w->result;
  p.pointerFlag = w->pointerFlag;
  p.flags = w->flags;
  p.lockKey = w->lockKey;
  p.returnPoint = &w->returnPoint;
  p.checkState = w->confirm < 21 ? &w->tick : nullptr;
  if (HRESULT h = ShowQueryDialog(&w->dialog, task, &p); Failed(h)) {
    LogHResultError(LW_HERE, h);
    ReportFatalError(LW_HERE, h);
    return TASK_ERROR;
  }
  task->SetMainProc(&QueryOxWait, nullptr);
  return TASK_CONTINUE;
}

class CTaskWork_QueryDialogInter : public ITaskWork {
 public:
  ~CTaskWork_QueryDialogInter() override {
    TaskKill(background);
    if (video) {
      RemoveFrameCopyTarget(video);
      TheGraphics().ReleaseVideoTexture(video);
    }
    for (CTextField& f : fields) f.Finalize();
  }
  u32 tick = 0;
  u32 confirm = 0;
  std::u16string message;
  std::u16string labels[4];
  CTextFieldCharTextureBuffer buffer;
  CTextField fields[5];
  CTaskInfo* dialog = nullptr;
  CVTexture* video = nullptr;
  CTaskInfo* background = nullptr;
  i32* result = nullptr;
  u8* pointerFlag = nullptr;
  u32 flags = 0;
  Point returnPoint;
};

CTaskWork_QueryDialogInter* InterOf(CTaskInfo* task) {
  CTaskWork_QueryDialogInter* w = nullptr;
  if (HRESULT h = TaskGetWorkAs(task, &w); Failed(h)) {
    ReportFatalError(LW_HERE, h);
    return nullptr;
  }
  return w;
}

TaskResult Fatal(const SourcePos* where, HRESULT h) {
  LogHResultError(where, h);
  ReportFatalError(where, h);
  return TASK_ERROR;
}

TaskResult QueryInterEnd(CTaskInfo* task) {
  task->End();  // the scene root: its scene is popped at the end of the frame
  return TASK_CONTINUE;
}

TaskResult QueryInterWait(CTaskInfo* task) {
  CTaskWork_QueryDialogInter* w = InterOf(task);
  if (!w) return TASK_ERROR;
  if (!IsTaskActive(w->dialog)) {
    g_SystemInf.ClearConfirmIfAsked(w->confirm, w->tick != 0);
    TaskEnd(w->dialog);
    task->SetMainProc(&TaskProcNext, &QueryInterEnd);
  }
  return TASK_CONTINUE;
}

TaskResult QueryInterStart(CTaskInfo* task) {
  CTaskWork_QueryDialogInter* w = InterOf(task);
  if (!w) return TASK_ERROR;
  const u32 edge = 512;
  HRESULT h = w->buffer.Create(&TheGraphics(), 1, &edge);
  for (CTextField& f : w->fields) {
    if (Succeeded(h)) h = f.Initialize(&TheGraphics(), nullptr, nullptr, 0);
    if (Succeeded(h)) h = w->buffer.Attach(&f);
  }
  if (Failed(h)) return Fatal(LW_HERE, h);
  QueryDialogParams p;
  InitQueryDialogParams(&p);
  p.messageField = &w->fields[0];
  for (u32 i = 0; i < 4; ++i) p.labelFields[i] = &w->fields[i + 1], p.labels[i] = w->labels[i].c_str();
  p.anchor = 1;
  p.message = w->message.c_str();
  p.movePriority = p.drawPriority = 10;
  p.rootId = 120;
  p.result = w->result;
  p.pointerFlag = w->pointerFlag;
  p.flags = w->flags;
  p.returnPoint = &w->returnPoint;
  p.checkState = w->confirm < 21 ? &w->tick : nullptr;
  if (HRESULT e = ShowQueryDialog(&w->dialog, task, &p); Failed(e)) return Fatal(LW_HERE, e);
  task->SetMainProc(&TaskProcNext, &QueryInterWait);
  return TASK_CONTINUE;
}

TaskResult QueryInterCapture(CTaskInfo* task) {
  CTaskWork_QueryDialogInter* w = InterOf(task);
  if (!w) return TASK_ERROR;
  if (!w->video) return Fatal(LW_HERE, hr::NotReady);
  const HRESULT h = CreateInterruptBgTask(&w->background, task, w->video);
  if (Failed(h)) return Fatal(LW_HERE, h);
  task->SetMainProc(&QueryInterStart, nullptr);
  return TASK_CONTINUE;
}

}  // namespace

HRESULT ShowQueryDialogInter(CTaskInfo** /*cell: not filled*/, i32* result, u8* pointerFlag, const char16_t* message,
                             const char16_t* label0, const char16_t* label1, const char16_t* label2,
                             const char16_t* label3, u32 flags, u32 confirm) {
  if (!message) return TraceLogHr(hr::InvalidArg, LW_HERE, kTraceError, u"error");
  if (TaskIsScenePending()) return TraceLogHr(hr::Busy, LW_HERE, kTraceError, u"error");
  if (!g_SystemInf.IsConfirmEnabled(confirm)) return hr::False;
  CTaskInfo* task = CreateTask(nullptr, u"");
  CTaskWorkAlloc<CTaskWork_QueryDialogInter> alloc;
  auto* w = task ? static_cast<CTaskWork_QueryDialogInter*>(TaskAllocWork(task, &TaskReleaseWorkProc, alloc)) : nullptr;
  if (!w) {
    TraceLog(LW_HERE, kTraceError, u"error");
    TaskDelete(task, LW_HERE);
    return hr::Fail;
  }
  w->message = message;
  const char16_t* labels[4] = {label0, label1, label2, label3};
  for (u32 i = 0; i < 4; ++i) w->labels[i] = labels[i] ? labels[i] : GetDefaultButtonLabel(i);
  w->confirm = confirm;
  w->result = result;
  w->pointerFlag = pointerFlag;
  w->flags = flags;
  w->returnPoint = {g_InputPlus.MouseX(), g_InputPlus.MouseY()};
  task->SetMainProc(&QueryInterCapture, nullptr);
  task->SetDrawProc(&TaskProcContinue, nullptr);
  TaskPushScene(task);
  const auto& pp = TheGraphics().GetPresentParams();
  // A render target in the back buffer's format: the device copies the
  // back buffer only into video memory.
  HRESULT h = TheGraphics().CreateVideoTexture(&w->video, NextPowerOfTwo(pp.backBufferWidth, pp.backBufferHeight), 1,
                                               kFormatBackBuffer, true, u"");
  if (Succeeded(h)) h = AddFrameCopyTarget(w->video);
  if (Failed(h)) return TraceLogHr(h, LW_HERE, kTraceError, u"error");
  return hr::Ok;
}

HRESULT ShowQueryDialogOx(CTaskInfo** cell, CTaskInfo* parent, u32 movePriority, u32 drawPriority, i32* result,
                          u8* pointerFlag, const char16_t* message, const char16_t* label0, const char16_t* label1,
                          const char16_t* label2, const char16_t* label3, u32 flags, const Point* returnPoint,
                          u32 confirm, u16 rootId, GsUIF::LockKey lockKey) {
  if (!result) return TraceLogHr(hr::InvalidArg, LW_HERE, kTraceError, u"error");
  if (!g_SystemInf.IsConfirmEnabled(confirm)) return hr::False;
  CTaskInfo* task = CreateTask(cell, u"");
  CTaskWorkAlloc<CTWork_QueryDialogOx> alloc;
  auto* w = task ? static_cast<CTWork_QueryDialogOx*>(TaskAllocWork(task, &TaskReleaseWorkProc, alloc)) : nullptr;
  if (!w) {
    TraceLog(LW_HERE, kTraceError, u"error");
    TaskDelete(task, LW_HERE);
    return hr::Fail;
  }
  w->result = result;
  w->pointerFlag = pointerFlag;
  w->message = message ? message : u"";
  const char16_t* labels[4] = {label0, label1, label2, label3};
  for (u32 i = 0; i < 4; ++i) w->labels[i] = labels[i] ? labels[i] : GetDefaultButtonLabel(i);
  w->flags = flags;
  w->returnPoint = returnPoint ? *returnPoint : Point{g_InputPlus.MouseX(), g_InputPlus.MouseY()};
  w->confirm = confirm;
  w->rootId = rootId;
  w->lockKey = lockKey;
  w->drawPriority = drawPriority;
  task->SetMovePriority(movePriority);
  task->SetDrawPriority(drawPriority);
  task->SetMainProc(&QueryOxStart, nullptr);
  task->SetDrawProc(&TaskProcContinue, nullptr);
  TaskAttach(parent, task);
  return hr::Ok;
}

bool IsQueryDialogOxDecided(CTaskInfo* task) {
  if (!task) return false;
  CTWork_QueryDialogOx* w = nullptr;
  if (Failed(TaskGetWorkAs(task, &w))) return false;
  return IsTaskActive(w->dialog) && IsQueryDialogDecided(w->dialog);
}
