// The button row's system functions: the command dispatch of a waiting
// command, the toggles the row reports by message, and the steps of each
// function until the script goes on, the adventure leaves for a load, or
// it ends.
#include "Game/AdvPart/AdvSystemFunction.h"

#include <algorithm>

#include "Common/BackLogControl/BackLog.h"
#include "Common/EffectControl/Transition/Fade.h"
#include "Common/ExitError.h"
#include "Common/MainWindow.h"
#include "Common/SaveControl/LocalSaveDeque.h"
#include "Common/SaveControl/LocalSaveUtility.h"
#include "Common/SaveControl/SaveDataWindow.h"
#include "Common/SaveControl/SaveThumbnail.h"
#include "Common/SaveControl/SystemInf.h"
#include "Common/ScenarioControl/ScenarioSkip.h"
#include "Common/ScenarioControl/ScenarioTask.h"
#include "Common/SoundControl/StaticSe.h"
#include "Common/SystemOption/ConfigMode/ConfigMode.h"
#include "Common/TaskSystem/TaskUtility.h"
#include "Common/WindowControl/Dest.h"
#include "Common/WindowControl/SystemTray.h"
#include "Game/AdvPart/AdvStepChain.h"
#include "Game/AdvPart/AdvStepUtil.h"
#include "Game/AdvPart/AdventureWork.h"
#include "Lib/app/FrameTimer.h"
#include "Lib/app/Trace.h"

namespace AdvPart {

namespace {

// The cover before a load: 200 ms to black, 0 with window motions off or
// fast-forward held.
constexpr u32 kAdvSystemFunctionBlackFadeMs = 200;
constexpr u32 kAdvSystemFunctionBlackFadeDrawPriority = 0x8fffffffu;
// Any click, decide, cancel or the show/hide key brings hidden windows back.
constexpr u32 kShowUiInput = 0x80010187u;
// The save window is asked to fade to black when it ends in a load or the title.
constexpr u32 kSaveRequestFlags = savewin::FadeBlack;

// None and Taken both start nothing, but they end differently in HandleSystemCommand: None leaves
// the frame to the waiting command unless auto mode holds it, while Taken uses the frame up.
enum class Fn { None, Taken, Toggle, Hide, Save, Load, QuickSave, QuickLoad, Backlog, Settings, FullScreen };

// What a command of the row does (the odd command of a pair comes from a
// key, the even one from a click).
Fn FunctionOf(SystemTrayCommand c) {
  // Both numbers of a pair lead to the same function, so 9 and 10 both give Load;
  // HandleSystemCommand tells key from click by the number itself. A number without a case of its
  // own, such as 23, falls to Taken, so a new command blocks the script's input until it is listed
  // here.
  switch (c) {
    case traycmd::AutoMode:
    case traycmd::SkipMode: return Fn::Toggle;
    case traycmd::ToggleWindows: return Fn::Hide;
    case 7: case 8: return Fn::Save;
    case 9: case 10: return Fn::Load;
    case 11: case 12: return Fn::QuickSave;
    case 13: case 14: return Fn::QuickLoad;
    case 15: case 16: return Fn::Backlog;
    case 19: case 20: return Fn::Settings;
    case 21: case 22: return Fn::FullScreen;
    case traycmd::None:
    case 5:
    case 17:
    case 18: return Fn::None;
    default: return Fn::Taken;  // 1, 6 and everything past 22
  }
}

// A system screen refused because another one is being opened: the request
// is dropped and the script goes on, as if the player had cancelled.
TaskResult DropRefusedScreen(const SourcePos* where, CTWork_Adventure* w, HRESULT h) {
  TraceLogHr(h, where, kTraceWarning, u"system screen refused : hr=0x%08x", static_cast<u32>(h));
  // Save mode with result -1 is neither a load nor a return to the title, so nothing that reads
  // the request later takes it for a reason to leave the adventure.
  w->saveRequest.mode = savewin::ModeSave;
  w->saveRequest.result = -1;
  // On success this also sets the task's next main procedure, which is why no Next follows.
  const HRESULT r = ResumeAdvScript(w);
  w->resumeStep = nullptr;
  w->resumeStepArg = 0;
  return Failed(r) ? Fatal(where, r) : TASK_CONTINUE;
}

// The busy code is itself a failure code, so callers must test for it before Failed(h); the other
// way round, a refused screen would end the program.
bool IsScreenRefused(HRESULT h) { return h == kHrScreenBusy; }

HRESULT StartLoadFade(CTWork_Adventure* w) {
  // A save window that ended in a load has already had its blackout made by AdvStepSaveLoadClosed,
  // so no second cover is laid over it. A quick load comes without that step and normally gets its
  // fade here.
  if (IsTaskActive(w->blackoutTask)) return hr::Ok;
  const bool fast = (GetScenarioFrameInput().held & skipinput::FastForward) != 0;
  const u32 ms = (!g_SystemInf.IsWindowMotionEnabled() || fast) ? 0 : kAdvSystemFunctionBlackFadeMs;
  const HRESULT h = CreateFadeTask(&w->fadeTask, w->task, ms, 0, false, 0, 0, kAdvSystemFunctionBlackFadeDrawPriority);
  if (Failed(h)) LogHResultError(LW_HERE, h);
  return h;
}

// Hands the adventure's steps to a function: the script waits frozen and
// the row is disabled until the function resumes it.
void TakeFunction(CTWork_Adventure* w, CScenarioThread* thread, TaskProc firstStep, ScenarioStep continuation) {
  // The continuation is kept in the work until ResumeAdvScript hands it back to the script; a
  // depth of 0 stands for the root thread.
  w->resumeStep = continuation;
  w->resumeStepArg = 0;
  w->resumeThreadDepth = 0;
  // The thread is remembered by its path of ids and not by pointer, so ResumeAdvScript can look it
  // up again and notice when it no longer exists.
  u16 ids[64];
  int depth = 0;
  // The path starts with the root's own id.
  if (thread && !Failed(thread->GetPath(ids, &depth)) && depth > 1) {
    // The root's id is dropped because the later search starts at the root: a path of root, 4, 2
    // has depth 3 and is stored as 4, 2 with a depth of 2. At most kSceneIdPathMax ids are kept.
    w->resumeThreadDepth = std::min(static_cast<u32>(depth - 1), kSceneIdPathMax);
    std::copy_n(ids + 1, w->resumeThreadDepth, w->resumeThreadPath);
  }
  w->task->SetMainProc(firstStep, nullptr);
  // Freezing the script and disabling the row belong together; ResumeAdvScript undoes both, so
  // each function that stays in the adventure has to end there.
  TaskSetFrozen(w->scenarioTask, true);
  SystemTraySetEnabled(w->trayTask, false);
  StopModesOnInput();
}

}  // namespace

// ---- dispatch ----

bool HandleSystemCommand(CTWork_Adventure* work, CScenarioThread* thread, HRESULT* status, bool* advanced,
                         bool hitTestArg, ScenarioStep continuation, u32 unsupportedAfter) {
  // The status is left unwritten here, since its pointer may be the null one; true still keeps the
  // waiting command from advancing.
  if (!work || !status || !advanced) {
    LogHResultError(LW_HERE, hr::InvalidArg);
    return true;
  }
  if (unsupportedAfter != 0) {
    LogMessageBox(LW_HERE, nullptr, mb::IconError, kMainWindowTitle, u"fnMenuAfter2 を使用する項目はまだ実装してません");
    *status = hr::InvalidArg;
    return true;
  }
  // The hit test below runs even for a hidden row. Its command is dropped afterwards, except for
  // Taken, which uses up the frame whether or not the row is shown.
  const bool rowShown = SystemTrayIsShown(work->trayTask);
  SystemTrayCommand command = traycmd::None;
  if (work->trayTask) {
    if (HRESULT h = SystemTrayHitTest(work->trayTask, &command, hitTestArg); Failed(h)) {
      *status = h;
      return true;
    }
  }
  if (command == traycmd::Taken) {
    *status = hr::Ok;
    return true;
  }
  // Auto mode waits while the row counts down or a voice plays.
  const bool autoHold =
      GetScenarioAutoMode() && (SystemTrayIsAutoWaitRunning(work->trayTask) || IsBackLogVoicePlaying());
  if (!rowShown) command = traycmd::None;
  // The even commands of the pairs are clicks: the screens the function
  // opens start in mouse mode.
  work->openedByKey = (command >= 8 && command <= 22 && command % 2 == 0) ? 1 : 0;
  const Fn fn = FunctionOf(command);
  if (fn == Fn::Taken) {
    *status = hr::Ok;
    return true;
  }
  // In a nested adventure no function of the row is started. This return leaves the status
  // untouched, so the caller has to initialise it; true here means only that auto mode is still
  // waiting.
  if (fn == Fn::None || work->saveData.nestedFlag) return autoHold;

  const u32 mask = work->GetSystemFunctionMask();
  TaskProc first = nullptr;
  u32 needed = 0;
  // Save, load and the two quick functions each need their bit in the mask. The others leave
  // `needed` at 0 and skip that check.
  switch (fn) {
    case Fn::Hide: first = &AdvStepHideUi; break;
    case Fn::Settings: first = &AdvStepSettings; break;
    case Fn::Save: first = &AdvStepSaveWindow, needed = kAdvFunctionSave; break;
    case Fn::Load: first = &AdvStepLoadWindow, needed = kAdvFunctionLoad; break;
    case Fn::QuickSave: first = &AdvStepQuickSaveAsk, needed = kAdvFunctionQuickSave; break;
    case Fn::QuickLoad: first = &AdvStepQuickLoadAsk, needed = kAdvFunctionQuickLoad; break;
    case Fn::Backlog: first = &AdvStepBackLog; break;
    // The switching itself is done in TrayCommandNotice when the row reports the command; here the
    // input only has to be kept from the script.
    case Fn::Toggle:
      *status = hr::Ok;
      return true;
    case Fn::FullScreen:
      ToggleFullScreen();
      *status = hr::Ok;
      return true;
    default: return autoHold;
  }
  // A function that is not allowed at the moment still uses up the input, so a click on its button
  // does not advance the text as well.
  if (needed && !(mask & needed)) {
    StopModesOnInput();
    return true;
  }
  TakeFunction(work, thread, first, continuation);
  *status = hr::Ok;
  return true;
}

// Only reports that the row gave a command and starts no function. Taken counts as chosen too, as
// everything but None does; an inactive row gives false without an error.
HRESULT HitTestSystemTray(CTWork_Adventure* work, bool* chosen) {
  if (!work || !chosen) return TraceLogHr(hr::InvalidArg, LW_HERE, kTraceError, u"error");
  *chosen = false;
  if (!IsTaskActive(work->trayTask)) return hr::Ok;
  SystemTrayCommand command = traycmd::None;
  const HRESULT h = SystemTrayHitTest(work->trayTask, &command, false);
  if (Failed(h)) return TraceLogHr(h, LW_HERE, kTraceError, u"error");
  *chosen = command != traycmd::None;
  return hr::Ok;
}

// Answers 1 only when the row could not be updated, with the error in request->answer; otherwise
// it answers 0, also for commands it does nothing about.
int TrayCommandNotice(CTWork_Adventure* work, SystemTrayRequest* request) {
  if (!work || !request) return 0;
  switch (request->command) {
    case traycmd::AutoMode: {
      const bool on = !GetScenarioAutoMode();
      SetScenarioAutoMode(on);
      // Switching auto on passes the row the current wait time, switching it off passes 0.
      const HRESULT h = SystemTraySetButtonMask(work->trayTask, on ? work->AutoWaitTime() : 0);
      if (Failed(h)) {
        LogHResultError(LW_HERE, h);
        request->answer = h;
        return 1;
      }
      // Auto and skip exclude each other: each toggle clears the other mode, even when it is
      // switching its own mode off.
      SetScenarioSkipMode(false);
      RequestSystemSe(1);
      break;
    }
    case traycmd::SkipMode:
      SetScenarioSkipMode(!GetScenarioSkipMode());
      SetScenarioAutoMode(false);
      RequestSystemSe(1);
      break;
    // The full-screen pair 21 and 22 is not listed, so it makes no click sound here.
    case 4: case 6: case 7: case 8: case 9: case 10: case 11: case 12: case 13: case 14: case 15: case 16:
    case 19: case 20:
      RequestSystemSe(1);
      break;
    case traycmd::Navigate:
      // Without a direction or an active choice window the request's item stays as the sender set
      // it.
      if (request->direction && IsTaskActive(work->choiceTask)) request->item = DestGetChoiceItem(work->choiceTask, true);
      break;
    default: break;
  }
  return 0;
}

// Needs a continuation stored by TakeFunction and clears it on success, so a second call for the
// same function fails. The failure checks come before the script is released: when the thread is
// gone, the script stays frozen and the main procedure unchanged.
HRESULT ResumeAdvScript(CTWork_Adventure* work) {
  if (!work->resumeStep) return TraceLogHr(hr::Fail, LW_HERE, kTraceError, u"error");
  if (work->resumeThreadDepth == 0) {
    ScenarioSetNextStep(work->scenarioTask, &ScenarioStepAdvance, work->resumeStep);
  } else {
    CScenarioThread* root = GetScenarioRootThread(work->scenarioTask);
    // The stored ids are followed down from the root; a thread that ended in the meantime gives
    // null and is reported as a failure.
    CScenarioThread* waiting = root ? root->FindByPath(work->resumeThreadPath, work->resumeThreadDepth) : nullptr;
    if (!waiting) return TraceLogHr(hr::Fail, LW_HERE, kTraceError, u"error");
    waiting->SetStep(&ScenarioStepAdvance, work->resumeStep);
    work->resumeThreadDepth = 0;
  }
  // The adventure task is led back to its main step here, so a step that calls this function
  // returns without choosing a next step of its own.
  work->task->SetMainProc(&TaskProcNext, &AdvStepMain);
  work->resumeStep = nullptr;
  TaskSetFrozen(work->scenarioTask, false);
  SystemTraySetEnabled(work->trayTask, true);
  return hr::Ok;
}

// ---- save and load window ----

namespace {

// Save and load share one window and one chain of steps; only the mode they start with differs.
// The player may change it inside the window, so the later steps read the mode again from the
// request.
TaskResult OpenSaveLoad(CTaskInfo* task, u32 mode) {
  ADV_STEP_WORK(task, w);
  w->saveRequest = SaveDataWindowRequest{};
  w->saveRequest.mode = mode;
  w->saveRequest.result = 0;
  // The flags are set afresh for each opening because AdvStepSaveLoadPrepare only adds NoSave and
  // NoLoad bits.
  w->saveRequest.flags = kSaveRequestFlags;
  w->saveRequest.mouse = &w->openedByKey;
  FullRedrawRequest = 1;
  // The choice cursor comes back in AdvStepAfterSystem, or in AdvStepSaveLoadOpen when the window
  // is refused.
  if (IsTaskActive(w->choiceTask)) DestSetCursorVisible(w->choiceTask, false);
  return Next(task, &AdvStepSaveLoadPrepare);
}

}  // namespace

TaskResult AdvStepSaveWindow(CTaskInfo* task) { return OpenSaveLoad(task, savewin::ModeSave); }
TaskResult AdvStepLoadWindow(CTaskInfo* task) { return OpenSaveLoad(task, savewin::ModeLoad); }

TaskResult AdvStepSaveLoadPrepare(CTaskInfo* task) {
  ADV_STEP_WORK(task, w);
  FullRedrawRequest = 1;
  const u32 mask = w->GetSystemFunctionMask();
  // Both bits are checked whichever mode was asked for: a window opened for loading still gets
  // NoSave while saving is not allowed.
  if (!(mask & kAdvFunctionSave)) w->saveRequest.flags |= savewin::NoSave;
  if (!(mask & kAdvFunctionLoad)) w->saveRequest.flags |= savewin::NoLoad;
  // The picture is needed only if a save can be made, and it is requested one step before the
  // window is started.
  if (!(w->saveRequest.flags & savewin::NoSave)) {
    if (HRESULT h = CaptureSaveScreen(); Failed(h)) return Fatal(LW_HERE, h);
  }
  return Next(task, &AdvStepSaveLoadOpen);
}

TaskResult AdvStepSaveLoadOpen(CTaskInfo* task) {
  ADV_STEP_WORK(task, w);
  FullRedrawRequest = 1;
  HRESULT h = StartSaveDataWindowInter(&w->saveRequest);
  if (IsScreenRefused(h)) {
    // A refusal skips AdvStepAfterSystem, so the cursor hidden in OpenSaveLoad has to be restored
    // here.
    if (IsTaskActive(w->choiceTask)) DestSetCursorVisible(w->choiceTask, true);
    return DropRefusedScreen(LW_HERE, w, h);
  }
  if (Failed(h)) return Fatal(LW_HERE, h);
  // Suspending comes after the window has started, so a refused start leaves nothing to undo.
  // AdvStepSaveLoadClosed makes the matching Resume call.
  if (h = w->Suspend(false); Failed(h)) return Fatal(LW_HERE, h);
  return Next(task, &AdvStepSaveLoadClosed);
}

TaskResult AdvStepSaveLoadClosed(CTaskInfo* task) {
  ADV_STEP_WORK(task, w);
  FullRedrawRequest = 1;
  if (HRESULT h = w->Resume(false); Failed(h)) return Fatal(LW_HERE, h);
  task->Hide();
  const SaveDataWindowRequest& r = w->saveRequest;
  // A load with result 0 or below counts as cancelled and gets no blackout, for the adventure goes
  // on.
  const bool leaving = r.mode == savewin::ModeTitle || (r.mode == savewin::ModeLoad && r.result > 0);
  if ((r.flags & savewin::FadeBlack) && leaving) {
    if (HRESULT h = w->CreateBlackout(); Failed(h)) return Fatal(LW_HERE, h);
  }
  return Next(task, &AdvStepSaveLoadResult);
}

TaskResult AdvStepSaveLoadResult(CTaskInfo* task) {
  ADV_STEP_WORK(task, w);
  // Only a load's result is used as a save index, so the result of any other mode is overwritten
  // with -1. Quick load enters the chain here with its own index.
  if (w->saveRequest.mode != savewin::ModeLoad) w->saveRequest.result = -1;
  return Next(task, &AdvStepAfterSystem, TASK_REPEAT);
}

TaskResult AdvStepAfterSystem(CTaskInfo* task) {
  ADV_STEP_WORK(task, w);
  SaveDataWindowRequest& r = w->saveRequest;
  TaskResult result = TASK_CONTINUE;
  // A load always names a save: index 0 would restart the game unasked.
  if (r.mode == savewin::ModeLoad && r.result > 0) {
    // The fade is started before AdvStepLoadFade becomes the next step; with a blackout already
    // active this call does nothing.
    if (HRESULT h = StartLoadFade(w); Failed(h)) return Fatal(LW_HERE, h);
    task->SetMainProc(&AdvStepLoadFade, nullptr);
  } else if (r.mode == savewin::ModeTitle) {
    w->busy = 1;
    task->SetMainProc(&AdvStepEnd, nullptr);
  } else {
    // Drawn again; its children are told nothing (they were not hidden with it).
    task->SetFlags(task->Flags() | TASK_FLAG_VISIBLE);
    if (HRESULT h = w->SetTasksVisible(true); Failed(h)) return Fatal(LW_HERE, h);
    if (HRESULT h = ResumeAdvScript(w); Failed(h)) return Fatal(LW_HERE, hr::Fail);
    if (IsTaskActive(w->choiceTask)) DestSetCursorVisible(w->choiceTask, true);
  }
  // By now the continuation has either been handed to the script or is no longer wanted because
  // the adventure is leaving. It must not be cleared earlier, since ResumeAdvScript fails without
  // it.
  w->resumeStep = nullptr;
  w->resumeStepArg = 0;
  return result;
}

// ---- quick save ----

TaskResult AdvStepQuickSaveAsk(CTaskInfo* task) {
  ADV_STEP_WORK(task, w);
  w->dialogResult = 0;
  // The dialog gets the address of dialogResult, which the next step reads; only 1 means yes, so
  // the 0 set above counts as no.
  const HRESULT h = ConfirmQuickSave(&w->dialogResult, &w->openedByKey);
  if (IsScreenRefused(h)) return DropRefusedScreen(LW_HERE, w, h);
  if (Failed(h)) return Fatal(LW_HERE, h);
  if (h == hr::False) w->dialogResult = 1;  // the question is switched off
  return Next(task, &AdvStepQuickSaveCapture);
}

TaskResult AdvStepQuickSaveCapture(CTaskInfo* task) {
  ADV_STEP_WORK(task, w);
  if (w->dialogResult != 1) return Next(task, &AdvStepResumeScript);
  // Captured only after a yes, and one step ahead of AdvStepQuickSave, which makes the thumbnails
  // before it writes the save.
  if (HRESULT h = CaptureSaveScreen(); Failed(h)) return Fatal(LW_HERE, h);
  return Next(task, &AdvStepQuickSave);
}

TaskResult AdvStepQuickSave(CTaskInfo* task) {
  ADV_STEP_WORK(task, w);
  if (w->dialogResult == 1) {
    MakeSaveThumbnails(nullptr, IsGameMovieFlagSet());
    // A failed save has shown its own box: no "done" notice after it.
    if (Succeeded(QuickSave(nullptr))) {
      const HRESULT h = ShowQuickSaveDone(&w->openedByKey);
      // The save is already written at this point, so a notice that cannot be shown is only traced
      // and the script goes on.
      if (Failed(h)) TraceLogHr(h, LW_HERE, kTraceWarning, u"warning");
    }
  }
  return Next(task, &AdvStepResumeScript, TASK_REPEAT);
}

TaskResult AdvStepResumeScript(CTaskInfo* task) {
  ADV_STEP_WORK(task, w);
  if (HRESULT h = ResumeAdvScript(w); Failed(h)) return Fatal(LW_HERE, h);
  return TASK_REPEAT;
}

// ---- quick load ----

TaskResult AdvStepQuickLoadAsk(CTaskInfo* task) {
  ADV_STEP_WORK(task, w);
  w->dialogResult = 0;
  // Nothing to load: asking would only lead to a new game.
  if (GetQuickLoadFileIndex() == 0) {
    TraceLog(LW_HERE, kTraceWarning, u"quick load : no quick save");
    return Next(task, &AdvStepResumeScript, TASK_REPEAT);
  }
  const HRESULT h = ConfirmQuickLoad(&w->dialogResult, &w->openedByKey);
  if (IsScreenRefused(h)) return DropRefusedScreen(LW_HERE, w, h);
  if (Failed(h)) return Fatal(LW_HERE, h);
  // With the question switched off nobody fills in the result, so it is set to yes and the next
  // step treats both cases alike.
  if (h == hr::False) w->dialogResult = 1;
  return Next(task, &AdvStepQuickLoad);
}

TaskResult AdvStepQuickLoad(CTaskInfo* task) {
  ADV_STEP_WORK(task, w);
  if (w->dialogResult == 1) {
    // The index is looked up again after the question instead of being carried over, so a quick
    // save that is gone by now ends in a trace and a resumed script.
    const u32 index = GetQuickLoadFileIndex();
    if (index == 0) {
      TraceLog(LW_HERE, kTraceWarning, u"quick load : no quick save");
    } else if (CheckSaveBeforeLoad(index)) {
      RequestSystemSe(7);
      // The request is filled in as if the load window had returned this save: index 5 becomes
      // load mode with result 5, which AdvStepSaveLoadResult keeps and AdvStepAfterSystem turns
      // into the fade and the load.
      w->saveRequest.mode = savewin::ModeLoad;
      w->saveRequest.result = static_cast<i32>(index);
      return Next(task, &AdvStepSaveLoadResult);
    }
  }
  // Reached after a no, a missing quick save or a failed check; the script goes on in each case.
  return Next(task, &AdvStepResumeScript);
}

// ---- backlog ----

TaskResult AdvStepBackLog(CTaskInfo* task) {
  FullRedrawRequest = 1;
  return Next(task, &AdvStepBackLogOpen);
}

TaskResult AdvStepBackLogOpen(CTaskInfo* task) {
  ADV_STEP_WORK(task, w);
  FullRedrawRequest = 1;
  HRESULT h = OpenBackLog(nullptr, &w->openedByKey);
  if (IsScreenRefused(h)) return DropRefusedScreen(LW_HERE, w, h);
  if (Failed(h)) return Fatal(LW_HERE, h);
  // Paired with the Resume call in AdvStepBackLogClosed; a refused backlog returns above and never
  // suspends.
  if (h = w->Suspend(false); Failed(h)) return Fatal(LW_HERE, h);
  return Next(task, &AdvStepBackLogClosed);
}

TaskResult AdvStepBackLogClosed(CTaskInfo* task) {
  ADV_STEP_WORK(task, w);
  FullRedrawRequest = 1;
  if (HRESULT h = w->Resume(false); Failed(h)) return Fatal(LW_HERE, h);
  return Next(task, &AdvStepBackLogNext);
}

TaskResult AdvStepBackLogNext(CTaskInfo* task) { return Next(task, &AdvStepBackLogResume, TASK_REPEAT); }

// Shares the last step of quick save, which unfreezes the script and leads back to the main step.
TaskResult AdvStepBackLogResume(CTaskInfo* task) { return AdvStepResumeScript(task); }

// ---- settings ----

TaskResult AdvStepSettings(CTaskInfo* task) {
  FullRedrawRequest = 1;
  return Next(task, &AdvStepSettingsOpen);
}

TaskResult AdvStepSettingsOpen(CTaskInfo* task) {
  ADV_STEP_WORK(task, w);
  FullRedrawRequest = 1;
  HRESULT h = StartConfigMode(&w->openedByKey);
  if (IsScreenRefused(h)) return DropRefusedScreen(LW_HERE, w, h);
  if (Failed(h)) return Fatal(LW_HERE, h);
  if (h = w->Suspend(false); Failed(h)) return Fatal(LW_HERE, h);
  return Next(task, &AdvStepSettingsClosed);
}

TaskResult AdvStepSettingsClosed(CTaskInfo* task) {
  ADV_STEP_WORK(task, w);
  FullRedrawRequest = 1;
  if (HRESULT h = w->Resume(false); Failed(h)) return Fatal(LW_HERE, h);
  // The adventure's work is resumed first and the script released after it, both in this one step,
  // unlike the backlog, which takes further steps in between.
  if (HRESULT h = ResumeAdvScript(w); Failed(h)) return Fatal(LW_HERE, h);
  return TASK_CONTINUE;
}

// ---- hiding the windows ----

TaskResult AdvStepHideUi(CTaskInfo* task) {
  ADV_STEP_WORK(task, w);
  // The script stays frozen from TakeFunction on while the windows are hidden, so it cannot
  // advance unseen.
  if (HRESULT h = w->SetUiVisible(false); Failed(h)) return Fatal(LW_HERE, h);
  return Next(task, &AdvStepHiddenUi);
}

TaskResult AdvStepHiddenUi(CTaskInfo* task) {
  ADV_STEP_WORK(task, w);
  // The step repeats without a time limit until one of the inputs is newly pressed. A press made
  // while a modal window is active does not count.
  if (TaskIsModalActive() || !(GetScenarioFrameInput().pressed & kShowUiInput)) return TASK_CONTINUE;
  if (HRESULT h = w->SetUiVisible(true); Failed(h)) return Fatal(LW_HERE, h);
  return Next(task, &AdvStepShowUi);
}

TaskResult AdvStepShowUi(CTaskInfo* task) {
  ADV_STEP_WORK(task, w);
  // ResumeAdvScript sets the same two states again on success, so doing it here first changes
  // nothing in the result.
  TaskSetFrozen(w->scenarioTask, false);
  SystemTraySetEnabled(w->trayTask, true);
  if (HRESULT h = ResumeAdvScript(w); Failed(h)) return Fatal(LW_HERE, h);
  return TASK_CONTINUE;
}

}  // namespace AdvPart
