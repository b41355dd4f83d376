// The query dialogs' front ends: over the running scene (Ox, Exs) and
// interrupting the game in a scene of their own (Inter, ExInter).
#include <string>

#include "Common/DirectGraphics/Texture.h"
#include "Common/ExitError.h"
#include "Common/NextPowerOfTwo.h"
#include "Common/Tasks/InterruptBg.h"
#include "Common/SaveControl/SystemInf.h"
#include "Common/TaskSystem/TaskUtility.h"
#include "Common/WindowControl/QueryDialog.h"
#include "Common/WindowControl/QueryDialogEx.h"
#include "Lib/app/InputPlus.h"

namespace {

TaskResult QueryDialogLocalFatal(const SourcePos* where, HRESULT h) {
  LogHResultError(where, h);
  ReportFatalError(where, h);
  return TASK_ERROR;
}

// A new front end's task (in the cell, which may be null) and its work;
// null (traced, the task deleted) when either cannot be made.
template <class W>
W* NewFrontEnd(CTaskInfo** cell, CTaskInfo** task) {
  *task = CreateTask(cell, u"");
  CTaskWorkAlloc<W> alloc;
  auto* w = *task ? static_cast<W*>(TaskAllocWork(*task, &TaskReleaseWorkProc, alloc)) : nullptr;
  if (!w) {
    TraceLog(LW_HERE, kTraceError, u"error");
    TaskDelete(*task, LW_HERE);
  }
  return w;
}

// The extended dialog's content as a front end keeps it: the five slots
// with their own copies of the texts, the button layouts and margins.
struct ExContent {
  QueryDialogSlot slots[CTWork_QueryDialogEx::kSlots];
  std::u16string texts[CTWork_QueryDialogEx::kSlots];
  PolyWindowLayout layouts[2];
  Rect margins;

  // A shown slot the dialog would refuse is refused before anything is made.
  static HRESULT Check(const QueryDialogSlot* message, const QueryDialogSlot* const buttons[4], u32 flags) {
    const u32 n = ((flags & queryflag::CountMask) >> queryflag::CountShift) + 1;
    for (u32 i = 0; i <= n; ++i) {
      const QueryDialogSlot* given = i ? buttons[i - 1] : message;
      if (!given) continue;
      if (HRESULT h = CheckQueryDialogSlot(given, i != 0); Failed(h)) return h;
    }
    return hr::Ok;
  }

  // Null slots take their defaults: the message an empty text, a button the
  // default label of its index; null layouts the highlighted set.
  void Take(const QueryDialogSlot* message, const QueryDialogSlot* const buttons[4],
            const PolyWindowLayout* buttonLayouts, const Rect* buttonMargins) {
    for (u32 i = 0; i < CTWork_QueryDialogEx::kSlots; ++i) {
      const QueryDialogSlot* given = i ? buttons[i - 1] : message;
      if (given) {
        slots[i] = *given;
      } else {
        InitQueryDialogTextSlot(&slots[i], i ? GetDefaultButtonLabel(i - 1) : u"", nullptr);
      }
      if (slots[i].kind == queryslot::Text && slots[i].text) {
        texts[i] = slots[i].text;
        slots[i].text = texts[i].c_str();
      }
    }
    const PolyWindowLayout* set = buttonLayouts ? buttonLayouts : QueryButtonLayout;
    layouts[0] = set[0];
    layouts[1] = set[1];
    margins = buttonMargins ? *buttonMargins : QueryButtonMargins;
  }

  // The record with the defaults, this content, and an own glyph texture when
  // a shown slot is a text.
  void Fill(QueryDialogExParams* p, u32 flags) const {
    InitQueryDialogExParams(p);
    p->message = &slots[0];
    p->buttons = &slots[1];
    p->buttonLayouts = layouts;
    p->buttonMargins = &margins;
    const u32 n = ((flags & queryflag::CountMask) >> queryflag::CountShift) + 1;
    for (u32 i = 0; i <= n; ++i) {
      if (slots[i].kind == queryslot::Text) p->ownGlyphSize = 256;
    }
    p->anchor = 1;
  }
};

// What every front end hands its dialog: priorities, root item, the
// caller's answer cells, the flags, the lock key, where the pointer returns
// and, for a real confirmation switch, the check box.
template <class P, class W>
void HandOver(P* p, W* w, u32 drawPriority, u16 rootId, GsUIF::LockKey lockKey) {
  p->movePriority = 10;
  p->drawPriority = drawPriority;
  p->rootId = rootId;
  p->result = w->result;
  p->pointerFlag = w->pointerFlag;
  p->flags = w->flags;
  p->lockKey = lockKey;
  p->returnPoint = &w->returnPoint;
  p->checkState = w->confirm < 21 ? &w->tick : nullptr;
}

// What both query front ends over the running scene share: the caller's
// cells, and the end once the dialog has gone.
class CQueryOxWork : public ITaskWork {
 public:
  ~CQueryOxWork() override { TaskKill(dialog); }
  virtual HRESULT StartDialog(CTaskInfo* task) = 0;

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
};

class CTWork_QueryDialogOx : public CQueryOxWork {
 public:
  HRESULT StartDialog(CTaskInfo* task) override;
  std::u16string message;
  std::u16string labels[4];
};

class CTWork_QueryDialogExs : public CQueryOxWork {
 public:
  HRESULT StartDialog(CTaskInfo* task) override;
  ExContent content;
};

CQueryOxWork* OxOf(CTaskInfo* task) {
  CQueryOxWork* w = nullptr;
  if (HRESULT h = TaskGetWorkAs(task, &w); Failed(h)) {
    ReportFatalError(LW_HERE, h);
    return nullptr;
  }
  return w;
}

TaskResult QueryOxWait(CTaskInfo* task) {
  CQueryOxWork* w = OxOf(task);
  if (!w) return TASK_ERROR;
  if (!IsTaskActive(w->dialog)) {
    g_SystemInf.ClearConfirmIfAsked(w->confirm, w->tick != 0);
    task->End();
  }
  return TASK_CONTINUE;
}

TaskResult QueryOxStart(CTaskInfo* task) {
  CQueryOxWork* w = OxOf(task);
  if (!w) return TASK_ERROR;
  if (HRESULT h = w->StartDialog(task); Failed(h)) return QueryDialogLocalFatal(LW_HERE, h);
  task->SetMainProc(&QueryOxWait, nullptr);
  return TASK_CONTINUE;
}

HRESULT CTWork_QueryDialogOx::StartDialog(CTaskInfo* task) {
  QueryDialogParams p;
  InitQueryDialogParams(&p);
  p.ownGlyphSize = 256;
  p.anchor = 1;
  p.message = message.c_str();
  for (u32 i = 0; i < 4; ++i) p.labels[i] = labels[i].c_str();
  HandOver(&p, this, drawPriority, rootId, lockKey);
  return ShowQueryDialog(&dialog, task, &p);
}

HRESULT CTWork_QueryDialogExs::StartDialog(CTaskInfo* task) {
  QueryDialogExParams p;
  content.Fill(&p, flags);
  HandOver(&p, this, drawPriority, rootId, lockKey);
  return ShowQueryDialogEx(&dialog, task, &p);
}

// Stores what every front end over the scene keeps and sets its task going
// under the parent.
void SetUpOx(CTaskInfo* task, CQueryOxWork* w, CTaskInfo* parent, u32 movePriority, u32 drawPriority, i32* result,
             u8* pointerFlag, u32 flags, const Point* returnPoint, u32 confirm, u16 rootId, GsUIF::LockKey lockKey) {
  w->result = result;
  w->pointerFlag = pointerFlag;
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
}

// What both interrupting query front ends share: the frozen frame behind
// the dialog, the steps of the pushed scene and the caller's answer cells.
class CQueryInterWork : public ITaskWork {
 public:
  ~CQueryInterWork() override {
    TaskKill(background);
    if (video) {
      RemoveFrameCopyTarget(video);
      TheGraphics().ReleaseVideoTexture(video);
    }
  }
  // Starts the dialog under the front end's task.
  virtual HRESULT StartDialog(CTaskInfo* task) = 0;

  u32 tick = 0;
  u32 confirm = 0;
  CTaskInfo* dialog = nullptr;
  CVTexture* video = nullptr;
  CTaskInfo* background = nullptr;
  i32* result = nullptr;
  u8* pointerFlag = nullptr;
  u32 flags = 0;
  Point returnPoint;
};

class CTaskWork_QueryDialogInter : public CQueryInterWork {
 public:
  ~CTaskWork_QueryDialogInter() override {
    for (CTextField& f : fields) f.Finalize();
  }
  HRESULT StartDialog(CTaskInfo* task) override;

  std::u16string message;
  std::u16string labels[4];
  CTextFieldCharTextureBuffer buffer;
  CTextField fields[5];
};

class CTaskWork_QueryDialogExInter : public CQueryInterWork {
 public:
  HRESULT StartDialog(CTaskInfo* task) override;
  ExContent content;
};

CQueryInterWork* InterOf(CTaskInfo* task) {
  CQueryInterWork* w = nullptr;
  if (HRESULT h = TaskGetWorkAs(task, &w); Failed(h)) {
    ReportFatalError(LW_HERE, h);
    return nullptr;
  }
  return w;
}

TaskResult QueryInterEnd(CTaskInfo* task) {
  task->End();  // the scene root: its scene is popped at the end of the frame
  return TASK_CONTINUE;
}

TaskResult QueryInterWait(CTaskInfo* task) {
  CQueryInterWork* w = InterOf(task);
  if (!w) return TASK_ERROR;
  if (!IsTaskActive(w->dialog)) {
    g_SystemInf.ClearConfirmIfAsked(w->confirm, w->tick != 0);
    TaskEnd(w->dialog);
    task->SetMainProc(&TaskProcNext, &QueryInterEnd);
  }
  return TASK_CONTINUE;
}

TaskResult QueryInterStart(CTaskInfo* task) {
  CQueryInterWork* w = InterOf(task);
  if (!w) return TASK_ERROR;
  if (HRESULT h = w->StartDialog(task); Failed(h)) return QueryDialogLocalFatal(LW_HERE, h);
  task->SetMainProc(&TaskProcNext, &QueryInterWait);
  return TASK_CONTINUE;
}

HRESULT CTaskWork_QueryDialogInter::StartDialog(CTaskInfo* task) {
  const u32 edge = 512;
  HRESULT h = buffer.Create(&TheGraphics(), 1, &edge);
  for (CTextField& f : fields) {
    if (Succeeded(h)) h = f.Initialize(&TheGraphics(), nullptr, nullptr, 0);
    if (Succeeded(h)) h = buffer.Attach(&f);
  }
  if (Failed(h)) return h;
  QueryDialogParams p;
  InitQueryDialogParams(&p);
  p.messageField = &fields[0];
  for (u32 i = 0; i < 4; ++i) p.labelFields[i] = &fields[i + 1], p.labels[i] = labels[i].c_str();
  p.anchor = 1;
  p.message = message.c_str();
  HandOver(&p, this, 10, 120, nullptr);
  return ShowQueryDialog(&dialog, task, &p);
}

HRESULT CTaskWork_QueryDialogExInter::StartDialog(CTaskInfo* task) {
  QueryDialogExParams p;
  content.Fill(&p, flags);
  HandOver(&p, this, 10, 120, nullptr);
  return ShowQueryDialogEx(&dialog, task, &p);
}

TaskResult QueryInterCapture(CTaskInfo* task) {
  CQueryInterWork* w = InterOf(task);
  if (!w) return TASK_ERROR;
  if (!w->video) return QueryDialogLocalFatal(LW_HERE, hr::NotReady);
  const HRESULT h = CreateInterruptBgTask(&w->background, task, w->video);
  if (Failed(h)) return QueryDialogLocalFatal(LW_HERE, h);
  task->SetMainProc(&QueryInterStart, nullptr);
  return TASK_CONTINUE;
}

// Pushes the front end's scene and registers the texture that receives the
// game's last picture, drawn at the end of this frame.
HRESULT PushInterScene(CTaskInfo* task, CQueryInterWork* w) {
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

}  // namespace

HRESULT ShowQueryDialogInter(CTaskInfo** /*cell: not filled*/, i32* result, u8* pointerFlag, const char16_t* message,
                             const char16_t* label0, const char16_t* label1, const char16_t* label2,
                             const char16_t* label3, u32 flags, u32 confirm) {
  if (!message) return TraceLogHr(hr::InvalidArg, LW_HERE, kTraceError, u"error");
  if (TaskIsScenePending()) return TraceLogHr(hr::Busy, LW_HERE, kTraceError, u"error");
  if (!g_SystemInf.IsConfirmEnabled(confirm)) return hr::False;
  CTaskInfo* task = nullptr;
  auto* w = NewFrontEnd<CTaskWork_QueryDialogInter>(nullptr, &task);
  if (!w) return hr::Fail;
  w->message = message;
  const char16_t* labels[4] = {label0, label1, label2, label3};
  for (u32 i = 0; i < 4; ++i) w->labels[i] = labels[i] ? labels[i] : GetDefaultButtonLabel(i);
  w->confirm = confirm;
  w->result = result;
  w->pointerFlag = pointerFlag;
  w->flags = flags;
  return PushInterScene(task, w);
}

HRESULT ShowQueryDialogOx(CTaskInfo** cell, CTaskInfo* parent, u32 movePriority, u32 drawPriority, i32* result,
                          u8* pointerFlag, const char16_t* message, const char16_t* label0, const char16_t* label1,
                          const char16_t* label2, const char16_t* label3, u32 flags, const Point* returnPoint,
                          u32 confirm, u16 rootId, GsUIF::LockKey lockKey) {
  if (!result) return TraceLogHr(hr::InvalidArg, LW_HERE, kTraceError, u"error");
  if (!g_SystemInf.IsConfirmEnabled(confirm)) return hr::False;
  CTaskInfo* task = nullptr;
  auto* w = NewFrontEnd<CTWork_QueryDialogOx>(cell, &task);
  if (!w) return hr::Fail;
  w->message = message ? message : u"";
  const char16_t* labels[4] = {label0, label1, label2, label3};
  for (u32 i = 0; i < 4; ++i) w->labels[i] = labels[i] ? labels[i] : GetDefaultButtonLabel(i);
  SetUpOx(task, w, parent, movePriority, drawPriority, result, pointerFlag, flags, returnPoint, confirm, rootId,
          lockKey);
  return hr::Ok;
}

HRESULT ShowQueryDialogExs(CTaskInfo** cell, CTaskInfo* parent, u32 movePriority, u32 drawPriority, i32* result,
                           u8* pointerFlag, const QueryDialogSlot* message, const QueryDialogSlot* button0,
                           const QueryDialogSlot* button1, const QueryDialogSlot* button2,
                           const QueryDialogSlot* button3, u32 flags, const Point* returnPoint, u32 confirm,
                           u16 rootId, GsUIF::LockKey lockKey, const PolyWindowLayout* buttonLayouts,
                           const Rect* buttonMargins) {
  if (!result) return TraceLogHr(hr::InvalidArg, LW_HERE, kTraceError, u"error");
  const QueryDialogSlot* const buttons[4] = {button0, button1, button2, button3};
  if (HRESULT h = ExContent::Check(message, buttons, flags); Failed(h)) return h;
  if (!g_SystemInf.IsConfirmEnabled(confirm)) return hr::False;
  CTaskInfo* task = nullptr;
  auto* w = NewFrontEnd<CTWork_QueryDialogExs>(cell, &task);
  if (!w) return hr::Fail;
  w->content.Take(message, buttons, buttonLayouts, buttonMargins);
  SetUpOx(task, w, parent, movePriority, drawPriority, result, pointerFlag, flags, returnPoint, confirm, rootId,
          lockKey);
  return hr::Ok;
}

HRESULT ShowQueryDialogExInter(CTaskInfo** /*cell: not filled*/, i32* result, u8* pointerFlag,
                               const QueryDialogSlot* message, const QueryDialogSlot* button0,
                               const QueryDialogSlot* button1, const QueryDialogSlot* button2,
                               const QueryDialogSlot* button3, u32 flags, u32 confirm,
                               const PolyWindowLayout* buttonLayouts, const Rect* buttonMargins) {
  // The answer cell is checked here too: without it the dialog could only
  // fail once the game is already parked.
  if (!message || !result) return TraceLogHr(hr::InvalidArg, LW_HERE, kTraceError, u"error");
  const QueryDialogSlot* const buttons[4] = {button0, button1, button2, button3};
  if (HRESULT h = ExContent::Check(message, buttons, flags); Failed(h)) return h;
  if (TaskIsScenePending()) return TraceLogHr(hr::Busy, LW_HERE, kTraceError, u"error");
  if (!g_SystemInf.IsConfirmEnabled(confirm)) return hr::False;
  CTaskInfo* task = nullptr;
  auto* w = NewFrontEnd<CTaskWork_QueryDialogExInter>(nullptr, &task);
  if (!w) return hr::Fail;
  w->content.Take(message, buttons, buttonLayouts, buttonMargins);
  w->confirm = confirm;
  w->result = result;
  w->pointerFlag = pointerFlag;
  w->flags = flags;
  return PushInterScene(task, w);
}

bool IsQueryDialogOxDecided(CTaskInfo* task) {
  if (!task) return false;
  CTWork_QueryDialogOx* w = nullptr;
  if (Failed(TaskGetWorkAs(task, &w))) return false;
  return IsTaskActive(w->dialog) && IsQueryDialogDecided(w->dialog);
}
