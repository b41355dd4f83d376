/*
 * Runs one system function as a state machine: Init locks the caller's control and picks the first
 * state, and each move of the task runs the member function that kStates holds for the current
 * state. States open a screen or a question, then evaluate what it left in request or answer. The
 * paths meet in ReportLast, which unlocks the control, sends the final notice and parks the
 * machine in state 0 until the task is destroyed. A state that returns a failure is fatal instead,
 * reported by SystemFunctionsMove.
 */
#include "Common/Tasks/SystemCommonFunctions.h"

#include <iterator>

#include "Common/BackLogControl/BackLog.h"
#include "Common/EffectControl/Transition/Fade.h"
#include "Common/ExitError.h"
#include "Common/SaveControl/LocalSaveDeque.h"
#include "Common/SaveControl/LocalSaveUtility.h"
#include "Common/SaveControl/SaveThumbnail.h"
#include "Common/ScenarioControl/ScenarioSkip.h"
#include "Common/SoundControl/StaticSe.h"
#include "Common/SystemOption/ConfigMode/ConfigMode.h"
#include "Common/TaskSystem/TaskUtility.h"
#include "Common/WindowControl/QueryDialog.h"
#include "Lib/app/FrameTimer.h"
#include "Lib/app/Trace.h"

namespace {

// The first state of each function.
constexpr u32 kFirstState[sysfn::kFunctionCount] = {5, 6, 1, 3, 10, 13, 16, 19};
// The confirmation switches of the two returns.
constexpr u32 kConfirmToTitle = 8, kConfirmToScenes = 12;
// Two buttons; the cancel key answers "キャンセル".
constexpr u32 kReturnQueryFlags = 0x10000001;
constexpr u32 kReturnQueryMovePriority = 10;

// The time spent in an opened screen must not count as one long frame.
void ResetTimer() { FullRedrawRequest = 1; }

}  // namespace

// The index is the state number, and the code names states by number or steps on with ++state, so
// the order here must match kFirstState and those literals. The chains are 1-2 quick save, 3-4
// quick load, 5-7-8 save window, 6-7-8 load window, 10-11-12 backlog, 13-14-15 settings, 16-17-18
// title and 19-20-21 scenes; a load to be carried out goes through 9.
const CTWork_SystemCommonFunctions::StateProc CTWork_SystemCommonFunctions::kStates[22] = {
    &CTWork_SystemCommonFunctions::StateIdle,             &CTWork_SystemCommonFunctions::StateQuickSaveCapture,
    &CTWork_SystemCommonFunctions::StateQuickSave,        &CTWork_SystemCommonFunctions::StateQuickLoadAsk,
    &CTWork_SystemCommonFunctions::StateQuickLoad,        &CTWork_SystemCommonFunctions::StateSaveRequest,
    &CTWork_SystemCommonFunctions::StateLoadRequest,      &CTWork_SystemCommonFunctions::StateOpenSaveWindow,
    &CTWork_SystemCommonFunctions::StateSaveWindowClosed, &CTWork_SystemCommonFunctions::StateLoad,
    &CTWork_SystemCommonFunctions::StateResetTimer,       &CTWork_SystemCommonFunctions::StateOpenBackLog,
    &CTWork_SystemCommonFunctions::StateScreenClosed,     &CTWork_SystemCommonFunctions::StateResetTimer,
    &CTWork_SystemCommonFunctions::StateOpenSettings,     &CTWork_SystemCommonFunctions::StateScreenClosed,
    &CTWork_SystemCommonFunctions::StateAskTitle,         &CTWork_SystemCommonFunctions::StateTitleAnswer,
    &CTWork_SystemCommonFunctions::StateFadeToTitle,      &CTWork_SystemCommonFunctions::StateAskScenes,
    &CTWork_SystemCommonFunctions::StateScenesAnswer,     &CTWork_SystemCommonFunctions::StateFadeToScenes,
};

// Covers a task destroyed halfway through a function. The question goes first because it was given
// the addresses of answer and option in this object; the unlock does nothing if ReportLast has
// already done it.
CTWork_SystemCommonFunctions::~CTWork_SystemCommonFunctions() {
  TaskReset(queryTask);
  TaskReset(fadeTask);
  UnlockInput();
}

HRESULT CTWork_SystemCommonFunctions::Init(CTaskInfo* t, u32 function, u32 creationFlags, u32 movePriority,
                                           u32 drawPriority, u8* optionByte, GsUIF::CControl* c) {
  // Checked before the lock, so a rejected call leaves the control as it was.
  if (!t || function >= sysfn::kFunctionCount || !c) return TraceLogHr(hr::InvalidArg, LW_HERE, kTraceError, u"error");
  control = c;
  control->LockInput(nullptr);
  inputLocked = true;
  task = t;
  t->SetMovePriority(movePriority);
  t->SetDrawPriority(drawPriority);
  t->SetMainProc(&SystemFunctionsMove, nullptr);
  t->SetDrawProc(nullptr, nullptr);
  t->SetMessageProc(&SystemFunctionsOnMessage);
  flags = creationFlags;
  callerOption = optionByte;
  // The screens and questions get the address of this copy, not of the caller's byte; without a
  // caller byte it starts at 0.
  option = optionByte ? *optionByte : 0;
  state = kFirstState[function];
  return hr::Ok;
}

Result CTWork_SystemCommonFunctions::RunState() {
  if (state >= std::size(kStates)) return TraceLogHr(hr::Unexpected, LW_HERE, kTraceError, u"error");
  const StateProc proc = kStates[state];
  return (this->*proc)();
}

void CTWork_SystemCommonFunctions::Notify(u32 code) {
  // The record lives on the stack, so the parent has to take what it needs from it during the
  // message.
  SystemFunctionsNotice notice{task, code, request.result};
  if (task) task->NotifyParent(TASK_MSG_CHILD_RESULT, reinterpret_cast<uintptr_t>(&notice));
}

void CTWork_SystemCommonFunctions::SendOtherNotice() { Notify(sysfn::OtherNotice); }

// The flag makes this run once per lock, so ReportLast and the destructor can both call it without
// unlocking twice.
void CTWork_SystemCommonFunctions::UnlockInput() {
  if (inputLocked && control) control->UnlockInput(nullptr);
  inputLocked = false;
}

// The last notice: the parent's control is given back first.
HRESULT CTWork_SystemCommonFunctions::ReportLast(u32 code) {
  UnlockInput();
  Notify(code);
  // Idle from here on, otherwise the same notice would go out on each further move.
  state = 0;
  return hr::Ok;
}

HRESULT CTWork_SystemCommonFunctions::Finish() { return ReportLast(sysfn::Over); }

// After the save or load window and after a confirmed quick load.
HRESULT CTWork_SystemCommonFunctions::Decide() {
  // Only a load carries a file index; for the other modes it becomes -1, so their notices name no
  // file. A load with result 12 goes to state 9 and reports LoadFile with index 12, while a load
  // with -1, a cancel, ends as Over. Leaving for the title joins the title return at its fade,
  // past the question.
  if (request.mode != savewin::ModeLoad) request.result = -1;
  if (request.mode == savewin::ModeLoad && request.result != -1) {
    state = 9;
    return hr::Ok;
  }
  if (request.mode == savewin::ModeTitle) {
    state = 18;
    return hr::Ok;
  }
  return Finish();
}

// Another system screen is being opened this frame: the request is dropped
// and the parent goes on, as after a cancel.
HRESULT CTWork_SystemCommonFunctions::Refused(const SourcePos* where, HRESULT h) {
  TraceLogHr(h, where, kTraceWarning, u"system screen refused : hr=0x%08x", static_cast<u32>(h));
  return Finish();
}

HRESULT CTWork_SystemCommonFunctions::PrepareRequest(u32 mode) {
  ResetTimer();
  request = SaveDataWindowRequest{};
  // One flag is chosen, in this order: creation flags 3 give NoSave alone, and FadeBlack is set
  // only when neither bit is present. StateSaveWindowClosed therefore starts its fade only for an
  // unrestricted window.
  request.flags = (flags & sysfn::NoSave) ? savewin::NoSave : (flags & sysfn::NoLoad) ? savewin::NoLoad : savewin::FadeBlack;
  request.mouse = &option;
  request.mode = mode;
  state = 7;
  return hr::Ok;
}

// ---- states ----

Result CTWork_SystemCommonFunctions::StateIdle() { return hr::Ok; }

Result CTWork_SystemCommonFunctions::StateQuickSaveCapture() {
  if (HRESULT h = CaptureSaveScreen(); Failed(h)) return TraceLogHr(h, LW_HERE, kTraceError, u"error");
  state = 2;
  return hr::Ok;
}

Result CTWork_SystemCommonFunctions::StateQuickSave() {
  // Thumbnails are optional: without them the save is still written. A failed capture in the state
  // before, however, is fatal.
  if (HRESULT h = MakeSaveThumbnails(nullptr, IsGameMovieFlagSet()); Failed(h)) {
    TraceLogHr(h, LW_HERE, kTraceWarning, u"warning");
  }
  // A failed save has told the player itself: no "done" notice after it.
  if (Succeeded(QuickSave(nullptr))) {
    const HRESULT h = ShowQuickSaveDone(&option);
    // The save is already written by now, so a refusal costs only the "done" notice.
    if (h == hr::Busy) return Refused(LW_HERE, h);
    if (Failed(h)) return TraceLogHr(h, LW_HERE, kTraceError, u"error");
  }
  return Finish();
}

Result CTWork_SystemCommonFunctions::StateQuickLoadAsk() {
  // Nothing to load: asking would only lead to a new game.
  if (GetQuickLoadFileIndex() == 0) {
    TraceLog(LW_HERE, kTraceWarning, u"quick load : no quick save");
    return Finish();
  }
  const HRESULT h = ConfirmQuickLoad(&answer, &option);
  if (h == hr::Busy) return Refused(LW_HERE, h);
  if (Failed(h)) return TraceLogHr(h, LW_HERE, kTraceError, u"error");
  if (h == hr::False) answer = 1;  // the question is switched off
  state = 4;
  return hr::Ok;
}

Result CTWork_SystemCommonFunctions::StateQuickLoad() {
  // Anything but 1 counts as a refusal, including an answer that was not given.
  if (answer != 1) return Finish();
  const u32 index = GetQuickLoadFileIndex();
  // The file is read only after the parent has left its scene: a broken one
  // is told now, and the game goes on.
  if (index == 0 || !CheckSaveBeforeLoad(index)) return Finish();
  // Builds the request that a load window would have left behind, so Decide can send it on to
  // state 9. No window closes on this path, so no fade is started here.
  request = SaveDataWindowRequest{};
  request.mode = savewin::ModeLoad;
  request.result = static_cast<i32>(index);
  request.flags = savewin::FadeBlack;
  request.mouse = &option;
  if (HRESULT h = Decide(); Failed(h)) return h;
  RequestSystemSe(7);
  return hr::Ok;
}

Result CTWork_SystemCommonFunctions::StateSaveRequest() { return PrepareRequest(savewin::ModeSave); }
Result CTWork_SystemCommonFunctions::StateLoadRequest() { return PrepareRequest(savewin::ModeLoad); }

Result CTWork_SystemCommonFunctions::StateOpenSaveWindow() {
  ResetTimer();
  // The window works on this member, not on a copy made here: StateSaveWindowClosed and Decide
  // read the mode and result from it afterwards.
  const Result r = StartSaveDataWindowInter(&request);
  if (r == hr::Busy) return Refused(LW_HERE, r.Code());
  if (Failed(r)) return LogResultError(LW_HERE, r);
  // Sent only after a successful start, so a refused request reaches the parent as Over alone,
  // without an opened or closed notice.
  Notify(sysfn::ScreenOpened);
  state = 8;
  return hr::Ok;
}

Result CTWork_SystemCommonFunctions::StateSaveWindowClosed() {
  ResetTimer();
  // The same two cases in which Decide does not finish with Over. For the title, state 18 waits
  // for this fade; for a load, state 9 reports on its next run without waiting.
  const bool leaving = request.mode == savewin::ModeTitle || (request.mode == savewin::ModeLoad && request.result != -1);
  if ((request.flags & savewin::FadeBlack) && leaving) {
    if (HRESULT h = CreateFadeTaskDefault(&fadeTask, task); Failed(h)) {
      return TraceLogHr(h, LW_HERE, kTraceError, u"error");
    }
  }
  Notify(sysfn::ScreenClosed);
  return Decide();
}

Result CTWork_SystemCommonFunctions::StateLoad() { return ReportLast(sysfn::LoadFile); }

// States 10 and 13.
Result CTWork_SystemCommonFunctions::StateResetTimer() {
  ResetTimer();
  // Relies on the table order: 10 leads to 11 and 13 to 14.
  ++state;
  return hr::Ok;
}

Result CTWork_SystemCommonFunctions::StateOpenBackLog() {
  ResetTimer();
  const Result r = OpenBackLog(nullptr, &option);
  if (r == hr::Busy) return Refused(LW_HERE, r.Code());
  if (Failed(r)) return LogResultError(LW_HERE, r);
  Notify(sysfn::ScreenOpened);
  state = 12;
  return hr::Ok;
}

// States 12 and 15.
Result CTWork_SystemCommonFunctions::StateScreenClosed() {
  ResetTimer();
  Notify(sysfn::ScreenClosed);
  return Finish();
}

Result CTWork_SystemCommonFunctions::StateOpenSettings() {
  ResetTimer();
  const HRESULT h = StartConfigMode(&option);
  if (h == hr::Busy) return Refused(LW_HERE, h);
  if (Failed(h)) return TraceLogHr(h, LW_HERE, kTraceError, u"error");
  Notify(sysfn::ScreenOpened);
  state = 15;
  return hr::Ok;
}

HRESULT CTWork_SystemCommonFunctions::AskReturn(const char16_t* message, u32 confirm) {
  // Cleared before the question opens, so that closing it without a choice reads as a cancel.
  answer = 0;
  const HRESULT h = ShowQueryDialogOx(&queryTask, task, kReturnQueryMovePriority, task->DrawPriority() + 1, &answer,
                                      &option, message, u"はい", u"キャンセル", nullptr, nullptr, kReturnQueryFlags,
                                      nullptr, confirm, 0, nullptr);
  if (Failed(h)) return TraceLogHr(h, LW_HERE, kTraceError, u"error");
  if (h == hr::False) answer = 1;  // the question is switched off
  // Steps from 16 to 17 or from 19 to 20, the state that waits for this question. A switched-off
  // question passes through the same state with answer 1.
  ++state;
  return hr::Ok;
}

HRESULT CTWork_SystemCommonFunctions::WaitReturnAnswer(u32 nextState) {
  // Stays in this state, and is called again on each move, until the question's task is gone; only
  // then is the answer final.
  if (IsTaskActive(queryTask)) return hr::Ok;
  if (answer != 1) return Finish();
  if (HRESULT h = CreateFadeTask(&fadeTask, task, sysfn::kReturnFadeMs, 0x000000, false, 0, 0,
                                 sysfn::kReturnFadeDrawPriority);
      Failed(h)) {
    return TraceLogHr(h, LW_HERE, kTraceError, u"error");
  }
  state = nextState;
  return hr::Ok;
}

HRESULT CTWork_SystemCommonFunctions::FadeOutAndReport(u32 code) {
  // A skip input cuts the fade short. It is tested before the running check, so a fade that has
  // ended by then is reported in this same move.
  if (IsAnySkipInput()) TaskKill(fadeTask);
  if (IsFadeRunning(fadeTask)) return hr::Ok;
  return ReportLast(code);
}

Result CTWork_SystemCommonFunctions::StateAskTitle() {
  return AskReturn(u"タイトルに戻ります。よろしいですか？", kConfirmToTitle);
}
Result CTWork_SystemCommonFunctions::StateTitleAnswer() { return WaitReturnAnswer(18); }
Result CTWork_SystemCommonFunctions::StateFadeToTitle() { return FadeOutAndReport(sysfn::FadedToTitle); }
Result CTWork_SystemCommonFunctions::StateAskScenes() {
  return AskReturn(u"シーン選択に戻ります。よろしいですか？", kConfirmToScenes);
}
Result CTWork_SystemCommonFunctions::StateScenesAnswer() { return WaitReturnAnswer(21); }
Result CTWork_SystemCommonFunctions::StateFadeToScenes() { return FadeOutAndReport(sysfn::FadedToScenes); }

// ---- the task ----

HRESULT CreateSystemCommonFunctionsTask(CTaskInfo** cell, CTaskInfo* parent, u32 function, u32 flags,
                                        u32 movePriority, u32 drawPriority, u8* optionByte, GsUIF::CControl* control) {
  // A function still in the cell is ended before the new one is made, so a cell holds one at a
  // time.
  if (cell && *cell) TaskReset(*cell);
  CTaskInfo* task = CreateTask(cell, u"");
  CTaskWorkAlloc<CTWork_SystemCommonFunctions> alloc;
  auto* w = task ? static_cast<CTWork_SystemCommonFunctions*>(TaskAllocWork(task, &TaskReleaseWorkProc, alloc))
                 : nullptr;
  if (!w) {
    TraceLog(LW_HERE, kTraceError, u"error");
    TaskDelete(task, LW_HERE);
    return hr::Fail;
  }
  // Init comes before the attach, so the parent receives only a task whose state and procedures
  // are set.
  if (HRESULT h = w->Init(task, function, flags, movePriority, drawPriority, optionByte, control); Failed(h)) {
    TraceLogHr(h, LW_HERE, kTraceError, u"error");
    TaskDelete(task, LW_HERE);
    return h;
  }
  // Never shown: it draws nothing.
  TaskAttach(parent, task);
  // NoSave overrules Capture. Functions 0 to 2, the two windows and quick save, take the picture
  // now, before their first state runs; flags 4 with quick load (3) capture nothing. A failure is
  // only a warning here.
  const bool capture = (flags & sysfn::Capture) && !(flags & sysfn::NoSave);
  if (capture && function <= sysfn::QuickSave) {
    if (HRESULT h = CaptureSaveScreen(); Failed(h)) TraceLogHr(h, LW_HERE, kTraceWarning, u"warning");
  }
  return hr::Ok;
}

TaskResult SystemFunctionsMove(CTaskInfo* task) {
  CTWork_SystemCommonFunctions* w = nullptr;
  Result r = GetSystemCommonFunctionsWork(task, &w);
  if (Succeeded(r)) r = w->RunState();
  if (Failed(r)) {
    LogResultError(LW_HERE, r);
    ReportFatalError(LW_HERE, r);
    return TASK_ERROR;
  }
  return TASK_CONTINUE;
}

// Messages have no effect on the state machine: the work is looked up, a failed lookup is logged,
// and the answer is 0 in each case.
int SystemFunctionsOnMessage(CTaskInfo* task, u32, uintptr_t) {
  CTWork_SystemCommonFunctions* w = nullptr;
  if (HRESULT h = GetSystemCommonFunctionsWork(task, &w); Failed(h)) TraceLogHr(h, LW_HERE, kTraceError, u"error");
  return 0;
}

HRESULT GetSystemCommonFunctionsWork(const CTaskInfo* task, CTWork_SystemCommonFunctions** out) {
  return TaskGetWorkAs(task, out);
}
