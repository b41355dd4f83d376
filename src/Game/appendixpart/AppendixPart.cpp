/*
 * Runs the extras as two nested tasks: the part on the root task, and under it an extras task that
 * hosts one screen at a time. A start function begins the part with a mode; the extras task then
 * goes through restart, open and wait, and a screen's Done notice sends it round again with the
 * next mode. Mode 3 ends the extras task instead, which the part polls for before it switches to
 * the title. The screens get a pointer to the pictures held in the extras task's work, so that
 * work must outlive them.
 */
#include "Game/appendixpart/AppendixPart.h"

#include "Common/EffectControl/Transition/CrossFade.h"
#include "Common/ExitError.h"
#include "Common/SaveControl/SystemInf.h"
#include "Common/ScreenHooks.h"
#include "Common/SoundControl/SoundCommand.h"
#include "Game/PartTask.h"
#include "Game/appendixpart/cg/CgGallery.h"
#include "Game/appendixpart/rm/SceneReplay.h"
#include "Lib/app/FrameTimer.h"
#include "Lib/app/Trace.h"

namespace AppendixPart {

namespace {

// The task mode while the extras run.
constexpr u32 kExtrasTaskMode = 3;
constexpr i32 kExtrasMusic = 1;
constexpr u32 kExtrasMovePriority = 10;
constexpr u32 kScreenPriority = 10;

TaskResult Fatal(const SourcePos* where, const Result& r) {
  ReportFatalError(where, r);
  return TASK_ERROR;
}

TaskResult StartMode(CTaskInfo* task, i32 mode) {
  if (Result r = AppendixPartStart(task, mode); Failed(r)) return Fatal(LW_HERE, r);
  return TASK_CONTINUE;
}

// Null when the work can't be fetched as this type; the main procs that call this turn null into a
// fatal error.
CTWork_Appendix* ExtrasWork(CTaskInfo* task) {
  CTWork_Appendix* work = nullptr;
  return Succeeded(TaskGetWorkAs(task, &work)) ? work : nullptr;
}

void RequestFrameReset() { g_FrameTimer.resetRequest = 1; }

}  // namespace

// ---- the part ----

CTWork_AppendixPart::~CTWork_AppendixPart() { TaskKill(extrasTask); }

TaskResult StartCgGallery(CTaskInfo* task) { return StartMode(task, mode::CgGallery); }
TaskResult StartSceneReplay(CTaskInfo* task) { return StartMode(task, mode::SceneReplay); }
TaskResult StartNamedReplayList(CTaskInfo* task) { return StartMode(task, mode::NamedReplay); }
TaskResult StartAppendixDefault(CTaskInfo* task) { return StartMode(task, mode::Default); }

Result AppendixPartStart(CTaskInfo* task, i32 mode) {
  CTaskWorkAlloc<CTWork_AppendixPart> alloc;
  // Tested before the music command, so a start refused because the task still has work leaves the
  // music as it was.
  if (task->Work()) {
    // BeginPart logs the refusal.
    BeginPart(task, kExtrasTaskMode, alloc);
    return hr::Fail;
  }
  // The named list starts without a music command, so whatever was playing is left alone.
  if (mode != mode::NamedReplay) {
    // Missing music mutes itself for the session; the extras go on.
    if (HRESULT h = AdvSound::BgmCommand(AdvSound::kSoundOpPlay, kExtrasMusic, true, 0, 256); Failed(h)) {
      LogHResultError(LW_HERE, h);
    }
  }
  auto* work = static_cast<CTWork_AppendixPart*>(BeginPart(task, kExtrasTaskMode, alloc));
  // Existing work was ruled out above, so null is reported here as a failed allocation.
  if (!work) return hr::OutOfMemory;
  task->SetMessageProc(&AppendixPartMessage);
  if (Result r = CreateAppendixTask(&work->extrasTask, task, mode); Failed(r)) return LogResultError(LW_HERE, r);
  task->SetMainProc(&AppendixPartEnd, nullptr);
  return hr::Ok;
}

TaskResult AppendixPartEnd(CTaskInfo* task) {
  CTWork_AppendixPart* work = nullptr;
  if (HRESULT h = TaskGetWorkAs(task, &work); Failed(h)) return Fatal(LW_HERE, h);
  // Polls the child task: the extras task ending itself is the signal to go back to the title.
  if (!IsTaskActive(work->extrasTask)) task->SetMainProc(&AppendixPartLeave, nullptr);
  return TASK_CONTINUE;
}

TaskResult AppendixPartLeave(CTaskInfo* task) {
  // The root task lives on into the title part, so this part's handler is taken off before the
  // switch.
  task->SetMessageProc(nullptr);
  return SwitchPartTo(task, &::TitlePartStart);
}

int AppendixPartMessage(CTaskInfo*, u32, uintptr_t) { return 0; }

// ---- the extras task ----

Result CreateAppendixTask(CTaskInfo** cell, CTaskInfo* parent, i32 mode) {
  CTaskWorkAlloc<CTWork_Appendix> alloc;
  CTaskInfo* task = nullptr;
  auto* work = static_cast<CTWork_Appendix*>(NewPartScreenTask(cell, parent, kExtrasMovePriority, 0, alloc, &task));
  if (!work) return hr::Fail;
  return FinishPartScreenTask(task, work->Init(task, mode));
}

// The screen goes first, while the pictures it was given are still alive; members are destroyed
// only after this body.
CTWork_Appendix::~CTWork_Appendix() {
  TaskReset(screenTask);
  TaskKill(transitionTask);
}

Result CTWork_Appendix::Init(CTaskInfo* t, i32 m) {
  // Leave (3) is refused as a starting mode although a screen may ask for it later; NamedReplay
  // (4) is the reverse, accepted here but not among the modes a Done notice may name.
  if (m != mode::CgGallery && m != mode::SceneReplay && m != mode::NamedReplay) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return hr::InvalidArg;
  }
  task = t;
  t->SetMainProc(&AppendixTaskRestart, nullptr);
  t->SetDrawProc(&AppendixTaskDraw, nullptr);
  t->SetMessageProc(&AppendixTaskMessage);
  mode = m;
  if (Result r = pictures.Load(); Failed(r)) return r;
  if (HRESULT h = StartCrossFade(); Failed(h)) return h;
  return hr::Ok;
}

HRESULT CTWork_Appendix::StartCrossFade() {
  // With window motion off no task is created and transitionTask stays as it is, so a screen
  // asking MayAppear has no new fade to wait for.
  if (g_SystemInf.IsWindowMotionEnabled()) {
    if (HRESULT h = CreateTransCrossFadeTask(&transitionTask, task, kCrossFadeMs, kCrossFadeDrawPriority); Failed(h)) {
      LogHResultError(LW_HERE, h);
      return h;
    }
  }
  RequestFrameReset();
  return hr::Ok;
}

TaskResult AppendixTaskRestart(CTaskInfo* task) {
  CTWork_Appendix* work = ExtrasWork(task);
  if (!work) return Fatal(LW_HERE, hr::Fail);
  RequestFrameReset();
  // The old screen is taken down before the next opens, as both use the same screenTask cell.
  TaskReset(work->screenTask);
  task->SetMainProc(&AppendixTaskOpen, nullptr);
  return TASK_REPEAT;
}

TaskResult AppendixTaskOpen(CTaskInfo* task) {
  CTWork_Appendix* work = ExtrasWork(task);
  if (!work) return Fatal(LW_HERE, hr::Fail);
  RequestFrameReset();
  Result h = hr::Ok;
  switch (work->mode) {
    case mode::CgGallery:
      h = CreateCgGalleryTask(&work->screenTask, task, &work->pictures);
      break;
    case mode::SceneReplay:
      h = CreateSceneReplayTask(&work->screenTask, task, &work->pictures, nullptr);
      break;
    case mode::NamedReplay:
      h = CreateSceneReplayTask(&work->screenTask, task, &work->pictures, kNamedReplayLabel);
      break;
    case mode::Leave:
      // No screen is opened for Leave: the task is hidden but kept until the cross-fade has
      // finished.
      TaskHide(task);
      task->SetMainProc(&AppendixTaskLeave, nullptr);
      return TASK_CONTINUE;
    default:
      TraceLog(LW_HERE, kTraceError, u"error");
      h = hr::InvalidArg;
      break;
  }
  if (Failed(h)) return Fatal(LW_HERE, h);
  task->SetMainProc(&AppendixTaskWait, nullptr);
  return TASK_CONTINUE;
}

TaskResult AppendixTaskWait(CTaskInfo*) { return TASK_CONTINUE; }

TaskResult AppendixTaskLeave(CTaskInfo* task) {
  CTWork_Appendix* work = ExtrasWork(task);
  if (!work) return Fatal(LW_HERE, hr::Fail);
  // Ending only after the fade matters because the work's destructor kills the transition task,
  // which would cut the fade short.
  if (!IsTaskActive(work->transitionTask)) TaskEnd(task);
  return TASK_CONTINUE;
}

TaskResult AppendixTaskDraw(CTaskInfo*) { return TASK_CONTINUE; }

// Unlike the main procs, a message that finds no matching work is answered with 0 and is no fatal
// error.
int AppendixTaskMessage(CTaskInfo* task, u32 message, uintptr_t parameter) {
  CTWork_Appendix* work = dynamic_cast<CTWork_Appendix*>(task->Work());
  return work ? work->Message(message, parameter) : 0;
}

int CTWork_Appendix::Message(u32 message, uintptr_t parameter) {
  if (message != TASK_MSG_CHILD_RESULT || !parameter) return 0;
  const auto* n = reinterpret_cast<const AppendixNotice*>(parameter);
  // Only the current screen is heard; a notice from any other task is ignored.
  if (!n->sender || n->sender != screenTask) return 0;
  switch (n->type) {
    case apxnotice::Done:
      if ((n->parameter != mode::CgGallery && n->parameter != mode::SceneReplay && n->parameter != mode::Leave) ||
          task->MainProc() != &AppendixTaskWait) {
        TraceLog(LW_HERE, kTraceError, u"error");
      }
      // Only the mode and the next proc are set here, so the sending screen isn't destroyed inside
      // its own call. For example, parameter 1 from the gallery stores mode 1; the restart then
      // removes the gallery and the open step creates the scene replay without a label.
      mode = n->parameter;
      task->SetMainProc(&AppendixTaskRestart, nullptr);
      return 0;
    case apxnotice::Changing:
      // A failed fade is already logged inside, and the screen still gets 0, so its change goes
      // ahead without one.
      StartCrossFade();
      return 0;
    case apxnotice::MayAppear:
      return IsTaskActive(transitionTask) ? 1 : 0;
    default:
      return 0;
  }
}

// Both title entries are set in one call, so the title has either both starts or neither.
void InstallAppendixPart(bool on) {
  SetExtrasStarts(on ? &StartCgGallery : nullptr, on ? &StartSceneReplay : nullptr);
}

}  // namespace AppendixPart
