/*
 * Runs an animated icon as a task whose work object holds the current cell, the time counted on
 * it, the picture and the position. Creation attaches the task and resets its work; a later setup
 * call supplies record and position, and a record without frames is neither stepped nor drawn. The
 * main procedure adds the elapsed time, and the draw procedure cuts the current cell from the
 * texture. That texture is only pointed to, so it must stay alive while the icon uses it.
 */
#include "Common/WindowControl/WindowWaitIcon.h"

#include "Common/DirectGraphics/Graphics.h"

#include "Common/DirectGraphics/DrawSprite.h"
#include "Common/ExitError.h"
#include "Common/TaskSystem/TaskUtility.h"
#include "Lib/app/FrameTimer.h"

using AdvWindow::CSkinVTextureList;
using AdvWindow::WaitIconRecord;

namespace {

// Traces at the caller's position and hands the code back, so a refusal fits in one return
// statement.
HRESULT WindowWaitIconRefused(const SourcePos* where, HRESULT code = hr::InvalidArg) {
  TraceLog(where, kTraceError, u"error");
  return code;
}

}  // namespace

HRESULT CTWork_WaitIcon::Initialize(CTaskInfo* task, const WaitIconCreateInfo* info) {
  if (!task || !info) return WindowWaitIconRefused(LW_HERE);
  record_ = WaitIconRecord{};
  time_ = frame_ = 0;
  x_ = y_ = 0;
  texture_ = nullptr;
  opacity_ = 256;
  task_ = task;
  return hr::Ok;
}

HRESULT CTWork_WaitIcon::SetRecord(const WaitIconRecord* record, const CSkinVTextureList* textures) {
  if (!record || !textures) return WindowWaitIconRefused(LW_HERE);
  CVTexture* texture = nullptr;
  // The lookup comes before any member changes, so a failure leaves the old record, picture and
  // cell in place.
  if (HRESULT h = textures->GetTexture(static_cast<u32>(record->image), &texture); Failed(h)) {
    LogHResultError(LW_HERE, h);
    return h;
  }
  // The frame display time is not among these: a new speed goes on from the cell shown.
  const WaitIconRecord& r = record_;
  if (r.image != record->image || r.nextCellX != record->nextCellX || r.nextCellY != record->nextCellY ||
      r.cellWidth != record->cellWidth || r.cellHeight != record->cellHeight || r.cellX != record->cellX ||
      r.cellY != record->cellY || r.frameCount != record->frameCount || texture_ != texture) {
    time_ = frame_ = 0;
  }
  record_ = *record;
  texture_ = texture;
  return hr::Ok;
}

void CTWork_WaitIcon::Move(u32 elapsedMs) {
  // A frame count of 0 has to stop here, since it is the divisor of the step below.
  if (!task_ || !task_->IsVisible() || record_.frameCount == 0) return;
  time_ += elapsedMs;
  // With a frame time of 100 and 90 already counted, a call with 250 makes 340: one step is taken
  // and 240 is carried into the next call.
  if (time_ >= record_.frameTime) {
    frame_ = (frame_ + 1) % record_.frameCount;
    time_ -= record_.frameTime;
  }
}

HRESULT CTWork_WaitIcon::Draw() {
  if (record_.frameCount == 0) return hr::Ok;
  const i32 frame = static_cast<i32>(frame_);
  Rect src;
  // The cells may run along either axis or both. With cellX 10 and nextCellX 32, frame 3 starts at
  // 10 + 96 = 106.
  src.left = record_.cellX + record_.nextCellX * frame;
  src.top = record_.cellY + record_.nextCellY * frame;
  src.right = src.left + record_.cellWidth;
  src.bottom = src.top + record_.cellHeight;
  const HRESULT h = DrawTextureSprite(&TheGraphics(), nullptr, x_, y_, texture_, &src, 0, 0, 1.0f, 1.0f, 0, 0xFFFFFF,
                                      static_cast<u16>(opacity_), 0, 0);
  if (Failed(h)) return WindowWaitIconRefused(LW_HERE, h);
  return hr::Ok;
}

HRESULT GetWaitIconWork(const CTaskInfo* task, CTWork_WaitIcon** out) { return TaskGetWorkAs(task, out); }

TaskResult WaitIconMoveProc(CTaskInfo* task) {
  CTWork_WaitIcon* work = nullptr;
  if (HRESULT h = GetWaitIconWork(task, &work); Failed(h)) {
    ReportFatalError(LW_HERE, h);
    return TASK_ERROR;
  }
  work->Move(g_FrameTimer.cappedElapsed);
  return TASK_CONTINUE;
}

TaskResult WaitIconDrawProc(CTaskInfo* task) {
  CTWork_WaitIcon* work = nullptr;
  if (HRESULT h = GetWaitIconWork(task, &work); Failed(h)) {
    ReportFatalError(LW_HERE, h);
    return TASK_ERROR;
  }
  CGraphics& g = TheGraphics();
  // States and viewport are reset first, so the icon does not depend on what an earlier draw left
  // set.
  g.RestoreDefaultStates();
  g.SetFullViewport();
  if (Succeeded(g.BeginScene())) {
    work->Draw();  // a failed draw is traced there and dropped
    g.EndScene();
  }
  return TASK_CONTINUE;
}

HRESULT CreateWaitIconTask(CTaskInfo** cells, CTaskInfo* parent, const WaitIconCreateInfo* info) {
  if (!info) return WindowWaitIconRefused(LW_HERE);
  CTaskInfo* task = CreateTask(cells, u"");
  CTaskWorkAlloc<CTWork_WaitIcon> alloc;
  auto* work = task ? static_cast<CTWork_WaitIcon*>(TaskAllocWork(task, &TaskReleaseWorkProc, alloc)) : nullptr;
  // Reached without a task as well as without its work; nothing is attached to the parent yet.
  if (!work) {
    TraceLog(LW_HERE, kTraceError, u"error");
    TaskDelete(task, LW_HERE);
    return hr::Fail;
  }
  task->SetMovePriority(static_cast<u32>(info->movePriority));
  task->SetDrawPriority(static_cast<u32>(info->drawPriority));
  task->SetMainProc(&WaitIconMoveProc, nullptr);
  task->SetDrawProc(&WaitIconDrawProc, nullptr);
  TaskAttach(parent, task);
  // The task already hangs on its parent here, so a failure ends it with End instead of
  // TaskDelete.
  if (HRESULT h = work->Initialize(task, info); Failed(h)) {
    LogHResultError(LW_HERE, h);
    task->End();
    return h;
  }
  return hr::Ok;
}

HRESULT WaitIconSetup(CTaskInfo* task, const WaitIconRecord* record, const CSkinVTextureList* textures, i32 x, i32 y) {
  CTWork_WaitIcon* work = nullptr;
  HRESULT h = GetWaitIconWork(task, &work);
  if (Succeeded(h)) h = work->SetRecord(record, textures);
  if (Failed(h)) {
    LogHResultError(LW_HERE, h);
    return h;
  }
  // The position changes only once the record has been accepted.
  work->SetPosition(x, y);
  return hr::Ok;
}

HRESULT WaitIconSetPosition(CTaskInfo* task, i32 x, i32 y) {
  CTWork_WaitIcon* work = nullptr;
  if (HRESULT h = GetWaitIconWork(task, &work); Failed(h)) {
    LogHResultError(LW_HERE, h);
    return h;
  }
  work->SetPosition(x, y);
  return hr::Ok;
}
