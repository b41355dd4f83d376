/*
 * Runs the title screen as a child of the root task and passes the player's choice on to whatever
 * runs next. TitlePartStart sets up the work, the message procedure and the child, then leaves
 * TitlePartEnd to watch the child. A result message makes TitlePartResult fill the pending start
 * through Decide, store the next procedure in the work and move the task to TitlePartSwitch.
 */
#include "Game/title/TitlePart.h"

#include "Common/ExitError.h"
#include "Common/Game.h"
#include "Common/ScreenHooks.h"
#include "Common/UserInterface/UIFControl.h"
#include "Game/Main/StartupTask.h"
#include "Game/PartTask.h"
#include "Game/title/Title.h"
#include "Lib/app/Trace.h"

namespace TitlePart {

namespace {

constexpr u32 kTitleMovePriority = 100;
constexpr u32 kTitleDrawPriority = 1000;
// The task mode while the title runs.
constexpr u32 kTitleMode = 2;

TaskResult Fatal(const SourcePos* where, HRESULT h) {
  ReportFatalError(where, h);
  return TASK_ERROR;
}

// What the restart step is to do; script and label stay as they are when
// not given.
void Pend(u32 saveNumber, bool freshStart, const char16_t* script = nullptr, const char16_t* label = nullptr) {
  PendingLoadIndex = saveNumber;
  // Only ever set here: passing false leaves the flag as it was, while the load index is
  // overwritten on each call.
  if (freshStart) g_PendingStart.freshStart = true;
  if (script) {
    g_PendingStart.scriptName = script;
    g_PendingStart.label = label;
  }
}

// The next procedure for a result, after filling the pending start; null
// for results that change nothing.
TaskProc Decide(const TitleResult& r) {
  // Zero and negative numbers become 0, so the cast cannot wrap: 12 stays 12, -1 gives 0.
  const u32 save = r.saveNumber > 0 ? static_cast<u32>(r.saveNumber) : 0;
  switch (r.result) {
    case result::NewGame:
      Pend(0, true);
      return &InitialStepRestart;
    case result::Load:
      TaskHide(r.sender);
      Pend(save, false);
      return &InitialStepRestart;
    case result::Quit:
      return &TitlePartQuit;
    case result::CgGallery:
      return &StartCgGallery;
    case result::SceneReplay:
      return &StartSceneReplay;
    case result::CarryOver:
      // Combines a save with a fresh start: save 12 sets PendingLoadIndex to 12, raises freshStart
      // and names the script and label.
      Pend(save, true, u"main2", u"_begin");
      return &InitialStepRestart;
    case result::Bonus:
      Pend(save, false, u"main", u"root.おまけダンジョン");
      g_PendingStart.bonusStart = true;
      return &InitialStepRestart;
    default:
      return nullptr;
  }
}

}  // namespace

CTWork_TitlePart::~CTWork_TitlePart() { TaskKill(titleTask); }

TaskResult TitlePartStart(CTaskInfo* task) {
  CTaskWorkAlloc<CTWork_TitlePart> alloc;
  // Must be tested before BeginPart, since the task holds this part's work afterwards.
  if (!task->Work()) {
    if (GsUIF::CItem* root = GsUIF::g_UIFControl.GetRootItem()) root->Enable(true);
  }
  auto* work = static_cast<CTWork_TitlePart*>(BeginPart(task, kTitleMode, alloc));
  if (!work) return TASK_ERROR;
  task->SetMessageProc(&TitlePartResult);
  if (HRESULT h = CreateTitleTask(&work->titleTask, task, kTitleMovePriority, kTitleDrawPriority); Failed(h)) {
    return Fatal(LW_HERE, h);
  }
  task->SetMainProc(&TitlePartEnd, nullptr);
  return TASK_CONTINUE;
}

TaskResult TitlePartEnd(CTaskInfo* task) {
  CTWork_TitlePart* work = nullptr;
  if (HRESULT h = TaskGetWorkAs(task, &work); Failed(h)) return Fatal(LW_HERE, h);
  // A child that ends without a result also leads to the switch, with nextProc still null.
  if (!work->titleTask || !(work->titleTask->Flags() & TASK_FLAG_ACTIVE)) task->SetMainProc(&TitlePartSwitch, nullptr);
  return TASK_CONTINUE;
}

int TitlePartResult(CTaskInfo* task, u32 message, uintptr_t parameter) {
  if (message != TASK_MSG_CHILD_RESULT || !parameter) return 0;
  auto* work = dynamic_cast<CTWork_TitlePart*>(task->Work());
  const auto* r = reinterpret_cast<const TitleResult*>(parameter);
  // Results from any sender but the current title task are dropped before they can touch the
  // pending start.
  if (!work || !work->titleTask || r->sender != work->titleTask) return 0;
  // An unlisted result such as 2 gives null, and the title carries on.
  if (TaskProc next = Decide(*r)) {
    work->nextProc = next;
    task->SetMainProc(&TitlePartSwitch, nullptr);
  }
  return 0;
}

TaskResult TitlePartSwitch(CTaskInfo* task) { return SwitchPart(task, &CTWork_TitlePart::nextProc); }

TaskResult TitlePartQuit(CTaskInfo* task) {
  TaskEnd(task);
  return TASK_CONTINUE;
}

}  // namespace TitlePart
