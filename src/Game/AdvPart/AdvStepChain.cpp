/*
 * Drives the adventure task through a chain of main procedures: a step does its part and names its
 * successor through Next, or returns TASK_CONTINUE to be called again while it waits. Opening
 * leads through tray, sound, windows, scene and fade to AdvStepMain; the field map leaves from
 * there and comes back. The ending, load, rollback and nested routes finish with a report to the
 * creator and leave the task on an idle procedure. The steps share the adventure work and the
 * current game state, while a second game state keeps the outer story during a nested adventure.
 */
#include "Game/AdvPart/AdvStepChain.h"

#include "Common/AdvObject/AdvObjectId.h"
#include "Common/AdvObject/Manager.h"
#include "Common/EffectControl/ScreenEffect/FocusLineTask.h"
#include "Common/EffectControl/ScreenEffect/Shake.h"
#include "Common/EffectControl/ScreenEffect/Smooth.h"
#include "Common/EffectControl/ScreenEffect/Vibrate.h"
#include "Common/EffectControl/Transition/Fade.h"
#include "Common/ExitError.h"
#include "Common/Game.h"
#include "Common/SaveControl/LocalSaveUtility.h"
#include "Common/SaveControl/SystemInf.h"
#include "Common/ScenarioControl/ScenarioJump.h"
#include "Common/ScenarioControl/ScenarioSkip.h"
#include "Common/ScenarioControl/ScenarioTask.h"
#include "Common/SoundControl/SndManager.h"
#include "Common/SoundControl/SoundStack.h"
#include "Common/TaskSystem/TaskController.h"
#include "Common/TaskSystem/TaskUtility.h"
#include "Common/Tasks/Movie2Task.h"
#include "Common/TextControl/AdvTextInfoPack.h"
#include "Common/UserInterface/UIFItem.h"
#include "Common/WindowControl/AdvWindow.h"
#include "Common/WindowControl/SystemTray.h"
#include "Game/AdvPart/AdvEffectRecords.h"
#include "Game/AdvPart/AdvStepUtil.h"
#include "Game/AdvPart/AdvSystemFunction.h"
#include "Game/AdvPart/AdventureWork.h"
#include "Game/SaveData/LocalSavePrivateData.h"
#include "Lib/app/Trace.h"

namespace AdvPart {

CLocalSavePrivateData& CurrentGameState();
CAdvSaveData* CurrentAdvRecord();

namespace {

constexpr u32 kBlackFadeMs = 200;
constexpr u32 kBlackFadeDrawPriority = 0x8fffffffu;
constexpr u32 kRestoredEffectValue = 10;  // the move priority of restored effects
constexpr u32 kRollBackSave = 123;

// A call whose failure ends the run, reported with the file it failed on.
#define ADV_STEP_CALL(expr)                                               \
  do {                                                                    \
    if (const Result r_ = (expr); Failed(r_)) return Fatal(LW_HERE, r_); \
  } while (0)

// The end report to the creator. Its answer is not the adventure's concern.
void Report(CTWork_Adventure* work, u32 code, i32 value) {
  // The notice lives on this stack frame, so the receiver has to take what it needs during the
  // call, as AdvPartMessage does with code and value.
  ChildNotice n;
  n.task = work->task;
  n.code = code;
  n.value = value;
  work->task->NotifyParent(TASK_MSG_CHILD_RESULT, reinterpret_cast<uintptr_t>(&n));
}

// The second game state: what the adventure left when it entered a nested one.
CLocalSavePrivateData& SideGameState() {
  // Static because it must outlast the adventure work: entering a nested adventure ends in a
  // restart, and LeaveNestedAdventure reads this state in a later work.
  static CLocalSavePrivateData side;
  return side;
}

// A restored effect needs its saved parameter block.
template <class P>
bool RestoredParams(const CAdvSaveData& data, P* params) {
  // An effect that is off, or whose state does not decode into P, gives false. RestoreEffects then
  // leaves that effect out and goes on with the others.
  return data.effects[static_cast<u32>(AdvEffectOf<P>::value)].active && !Failed(GetAdvEffectState(data, params));
}

HRESULT RestoreEffects(CTWork_Adventure* w) {
  const CAdvSaveData& d = w->saveData;
  HRESULT h = hr::Ok;
  VibrateWaveParams vibrate{};
  if (RestoredParams(d, &vibrate))
    h = CreateVibrateBTask(&w->vibrateTask, w->task, &vibrate, kRestoredEffectValue,
                           d.effects[static_cast<u32>(AdvEffect::Vibrate)].layers, true);
  ShakeParams shake{};
  if (!Failed(h) && RestoredParams(d, &shake))
    h = CreateShakeTask(&w->shakeTask, w->task, &shake, kRestoredEffectValue,
                        d.effects[static_cast<u32>(AdvEffect::Shake)].layers, true);
  FocusLineParams focus{};
  if (!Failed(h) && RestoredParams(d, &focus))
    h = CreateFocusLineTask(&w->focusLineTask, w->task, 0, &focus, kRestoredEffectValue,
                            d.effects[static_cast<u32>(AdvEffect::FocusLine)].layers, true);
  SmoothParams smooth{};
  if (!Failed(h) && RestoredParams(d, &smooth))
    h = CreateSmoothTask(&w->smoothTask, w->task, kRestoredEffectValue,
                         d.effects[static_cast<u32>(AdvEffect::Smooth)].layers, &smooth);
  if (Failed(h)) LogHResultError(LW_HERE, h);
  return h;
}

// The message window shows the text the game state kept, complete, with
// its faces.
Result RestoreMessage(CTWork_Adventure* w) {
  CTaskInfo* window = w->windows[0];
  CAdvTextInfoPack* pack = CurrentGameState().TextInfoPack();
  // No window or no text pack is a normal case with nothing to restore. The faces are applied
  // before the check for lines, so they come back even when the page is empty.
  if (!window || !pack) return hr::Ok;
  if (const Result r = AdvWindowApplyFaceCommands(window, nullptr); Failed(r)) return r;
  HRESULT h;
  const u32 lines = pack->text.LineCount() & 0xFF;
  if (!pack->text.Data() || lines == 0) return hr::Ok;
  // The cached last line is emptied first and worked out anew by CacheLastLineInfo once the text
  // is in the window.
  pack->lastLineIndex = 0;
  pack->lastLineLength = 0;
  CTextRubyInfoBuffer ruby;
  // Both ruby lists are joined in a local buffer, A first, so the pack's own lists stay as they
  // were saved.
  if (Failed(h = ruby.CopyFrom(&pack->rubyA)) || Failed(h = ruby.AppendFrom(&pack->rubyB, 0, 0))) return h;
  // The page's flags say whether its first line is the speaker's name (the
  // text that began the page put it there); the text mode does not.
  h = AdvWindowSetMessage(window, pack->textNumber, 0, 0, pack->PageBeginsWithName(), lines,
                          pack->text.Data() + 4, &pack->fontA, &ruby, &pack->linkA, &pack->indent,
                          &pack->defaultColour, pack->GetDisplayMode());
  // The page goes on where the saved text ended: the commands that add to
  // the page (line break, ruby) read its last line from the pack.
  if (!Failed(h)) h = pack->CacheLastLineInfo();
  if (!Failed(h)) h = AdvWindowClearText(window);
  if (!Failed(h)) h = AdvWindowShow(window, true);
  if (!Failed(h)) h = AdvWindowStartFaceMotions(window);
  return h;
}

bool FastForwardHeld() { return (GetScenarioFrameInput().held & skipinput::FastForward) != 0; }

// ---- the field map's entries ----
FieldMapEntries g_fieldMap;
bool g_tracedStart = false, g_tracedFinished = false, g_tracedLoad = false;

// Logs the first call for each missing entry only, as IsFieldMapFinished is polled and would fill
// the log. ResetFieldMapEntryTraces arms the messages again.
HRESULT NotAvailable(bool* traced, const char16_t* name) {
  if (!*traced) TraceLog(LW_HERE, kTraceError, u"not available: %s", name);
  *traced = true;
  return hr::NotImpl;
}

}  // namespace

// The entries are copied, so the caller's struct need not live on. Null empties the table, after
// which the three wrappers below return NotImpl.
void SetFieldMapEntries(const FieldMapEntries* entries) { g_fieldMap = entries ? *entries : FieldMapEntries{}; }

void ResetFieldMapEntryTraces() { g_tracedStart = g_tracedFinished = g_tracedLoad = false; }

Result StartFieldMap(CTaskInfo** cell, CTaskInfo* parent, u8* openedByKey) {
  if (!g_fieldMap.start) return NotAvailable(&g_tracedStart, u"StartFieldMap");
  return g_fieldMap.start(cell, parent, openedByKey);
}

HRESULT IsFieldMapFinished(CTaskInfo* task, bool* finished) {
  if (!g_fieldMap.isFinished) return NotAvailable(&g_tracedFinished, u"IsFieldMapFinished");
  return g_fieldMap.isFinished(task, finished);
}

Result LoadFieldMapDefinition() {
  if (!g_fieldMap.loadDefinition) return NotAvailable(&g_tracedLoad, u"LoadFieldMapDefinition");
  return g_fieldMap.loadDefinition();
}

HRESULT StartAdvBlackFade(CTWork_Adventure* work) {
  // With blackoutTask active no fade is created and the call still succeeds; the caller then waits
  // on whatever fadeTask holds.
  if (IsTaskActive(work->blackoutTask)) return hr::Ok;
  // The fade takes 200 ms, or 0 when window motions are switched off or fast-forward is held.
  const u32 ms = (!g_SystemInf.IsWindowMotionEnabled() || FastForwardHeld()) ? 0 : kBlackFadeMs;
  const HRESULT h = CreateFadeTask(&work->fadeTask, work->task, ms, 0, false, 0, 0, kBlackFadeDrawPriority);
  if (Failed(h)) LogHResultError(LW_HERE, h);
  return h;
}

// ---- opening ----

TaskResult AdvStepOpen(CTaskInfo* task) {
  ADV_STEP_WORK(task, w);
  w->busy = 1;
  ADV_STEP_CALL(LoadSystemTrayImages());
  ADV_STEP_CALL(w->CreateSystemTray());
  return Next(task, &AdvStepRestoreSound);
}

TaskResult AdvStepRestoreSound(CTaskInfo* task) {
  ADV_STEP_WORK(task, w);
  // A child adventure does not load the stored sound state; the sound manager goes on with what it
  // has. AdvStepReloadSound makes the same exception, and the two have to agree.
  if (w->kind != kAdvKindChild) {
    auto* stored = static_cast<AdvSound::CSndManager*>(CurrentGameState().GetMember(LocalSaveMember::SoundManager));
    if (!stored) return Fatal(LW_HERE, hr::Fail);
    ADV_STEP_CALL(g_SndManager.CopyStateFrom(stored, nullptr, 0));
  }
  return Next(task, &AdvStepCreateWindows);
}

TaskResult AdvStepCreateWindows(CTaskInfo* task) {
  ADV_STEP_WORK(task, w);
  ADV_STEP_CALL(w->CreateWaitIcon());
  ADV_STEP_CALL(w->CreateWindows());
  SystemTrayTakeClickedButton(w->trayTask);
  // A state saved with the map open skips the message, effects and movie: AdvStepFieldMapStart
  // resets the message window and the effects and restores the objects itself.
  return Next(task, w->saveData.fieldMapOpen ? &AdvStepFieldMapRestore : &AdvStepRestoreScene);
}

TaskResult AdvStepRestoreScene(CTaskInfo* task) {
  ADV_STEP_WORK(task, w);
  ADV_STEP_CALL(RestoreMessage(w));
  ADV_STEP_CALL(w->RestoreObjects());
  ADV_STEP_CALL(RestoreEffects(w));
  CLocalSavePrivateData& state = CurrentGameState();
  // Movie number 0 means that none was playing. Mode 1 sets the first flag and mode 2 the second;
  // another mode sets neither.
  if (const u32 movie = state.GetMovieNumber()) {
    const u32 mode = state.GetMovieMode();
    ADV_STEP_CALL(CreateMovie2Task(&w->movieTask, task, movie, mode == 1, mode == 2));
  }
  return Next(task, &AdvStepReloadSound);
}

TaskResult AdvStepReloadSound(CTaskInfo* task) {
  ADV_STEP_WORK(task, w);
  if (w->kind != kAdvKindChild) ADV_STEP_CALL(g_SndManager.ReloadAllObjects());
  // The fade is let go only now, with windows, objects and sounds restored, so the loading does
  // not show. With nestedFlag set, the fade is left alone here and in AdvStepFadeIn.
  if (!w->saveData.nestedFlag && IsTaskActive(w->fadeTask)) SetFadePause(w->fadeTask, false);
  return Next(task, &AdvStepFadeIn);
}

TaskResult AdvStepFadeIn(CTaskInfo* task) {
  ADV_STEP_WORK(task, w);
  if (!w->saveData.nestedFlag) {
    if (IsFadeRunning(w->fadeTask)) return TASK_CONTINUE;
    TaskKill(w->fadeTask);
  }
  // The script is thawed after the fade has ended, so its commands do not run during the fade-in.
  // With nestedFlag set, the tray is shown but not enabled.
  TaskSetFrozen(w->scenarioTask, false);
  if (!w->saveData.nestedFlag) SystemTraySetEnabled(w->trayTask, true);
  TaskShow(w->trayTask);
  w->busy = 0;
  if (w->uiRoot) w->uiRoot->Enable(true);
  return Next(task, &AdvStepMain);
}

// Takes the place of the scene and sound steps when the map was open. It does not thaw the script,
// since AdvStepFieldMapStart freezes it first anyway.
TaskResult AdvStepFieldMapRestore(CTaskInfo* task) {
  ADV_STEP_WORK(task, w);
  if (Result r = LoadFieldMapDefinition(); Failed(r)) return Fatal(LW_HERE, r);
  ADV_STEP_CALL(g_SndManager.ReloadAllObjects());
  if (IsTaskActive(w->fadeTask)) SetFadePause(w->fadeTask, false);
  return Next(task, &AdvStepFieldMapFadeIn);
}

TaskResult AdvStepFieldMapFadeIn(CTaskInfo* task) {
  ADV_STEP_WORK(task, w);
  if (IsFadeRunning(w->fadeTask)) return TASK_CONTINUE;
  TaskKill(w->fadeTask);
  if (w->uiRoot) w->uiRoot->Enable(true);
  w->busy = 0;
  return Next(task, &AdvStepFieldMapStart);
}

// ---- while the script plays ----

TaskResult AdvStepMain(CTaskInfo* task) {
  ADV_STEP_WORK(task, w);
  // A suspended adventure resumes by itself once the lock is gone. Suspends asked for by the field
  // map last because this step does not run while the map is open.
  if (w->suspended && !w->suspendLocked) ADV_STEP_CALL(w->Resume(false));
  return TASK_CONTINUE;
}

// ---- the field map ----

TaskResult AdvStepFieldMapStart(CTaskInfo* task) {
  // This step runs again from the top until prepare reports ready, so whatever stands before that
  // check must bear being repeated; what follows it is done once.
  ADV_STEP_WORK(task, w);
  SystemTraySetEnabled(w->trayTask, false);
  TaskHide(w->trayTask);
  // The map's pictures are read on the worker first, the frames going on meanwhile.
  TaskSetFrozen(w->scenarioTask, true);
  // prepare is optional. Without it the map starts at once.
  if (g_fieldMap.prepare) {
    bool ready = true;
    ADV_STEP_CALL(g_fieldMap.prepare(&ready));
    if (!ready) return TASK_CONTINUE;
  }
  ADV_STEP_CALL(w->UpdateWaitIcon(false, false, false));
  TaskReset(w->waitIconTask);
  TaskReset(w->windows[0]);
  // Auto and skip mode are ended here so that they are not still on when the script goes on after
  // the map.
  ResetAutoSkipModes();
  SetSkipFlag(false);
  TaskSetFrozen(w->scenarioTask, true);
  ADV_STEP_CALL(w->ResetEffects());
  ADV_STEP_CALL(w->RestoreObjects());
  if (Result r = StartFieldMap(&w->fieldMapTask, task, &w->openedByKey); Failed(r)) return Fatal(LW_HERE, r);
  return Next(task, &AdvStepFieldMapWait);
}

TaskResult AdvStepFieldMapWait(CTaskInfo* task) {
  ADV_STEP_WORK(task, w);
  bool finished = false;
  ADV_STEP_CALL(IsFieldMapFinished(w->fieldMapTask, &finished));
  return finished ? Next(task, &AdvStepFieldMapEnd) : TASK_CONTINUE;
}

TaskResult AdvStepFieldMapEnd(CTaskInfo* task) {
  ADV_STEP_WORK(task, w);
  TaskSetFrozen(w->scenarioTask, false);
  return Next(task, &AdvStepFieldMapLeave);
}

TaskResult AdvStepFieldMapLeave(CTaskInfo* task) {
  ADV_STEP_WORK(task, w);
  // The map's task must be gone before the objects are deleted, as it may still be using them.
  if (IsTaskActive(w->fieldMapTask)) return TASK_CONTINUE;
  // The flag has been 1 since EnterFieldMap. A state that carries 1 is sent back to the map by
  // AdvStepCreateWindows, so it is cleared only when the map is really left.
  w->saveData.fieldMapOpen = 0;
  // What the map put on the screen is dropped before the story's own objects are restored. The
  // wait icon and the windows are created anew because AdvStepFieldMapStart reset them.
  AdvObject::g_AdvObjectManager.DeleteAllObjects();
  AdvObject::g_AdvObjectManager.DeletePresetSets();
  ADV_STEP_CALL(w->RestoreObjects());
  ADV_STEP_CALL(w->CreateWaitIcon());
  ADV_STEP_CALL(w->CreateWindows());
  TaskSetFrozen(w->scenarioTask, false);
  TaskShow(w->trayTask);
  SystemTraySetEnabled(w->trayTask, true);
  return Next(task, &AdvStepMain);
}

Result CTWork_Adventure::FieldMapNotice(const ChildNotice* notice) {
  switch (notice->code) {
    case kFieldMapEvent: {
      CScenarioThread* root = GetScenarioRootThread(scenarioTask);
      if (!root) return TraceLogHr(hr::Fail, LW_HERE, kTraceError, u"error");
      // A null or empty text becomes a null file name, and the label is passed along in both
      // cases.
      const char16_t* file = notice->text && *notice->text ? notice->text : nullptr;
      Result r = ScenarioJumpToLabel(root, root->Record(), file, notice->label);
      // The script task is frozen while the map is open, so the code at the label is run by hand.
      // The freeze is set again afterwards, on failure too, or the script would go on behind the
      // map.
      if (!Failed(r)) r = ScenarioExecuteCurrent(root);
      TaskSetFrozen(scenarioTask, true);
      return Failed(r) ? LogResultError(LW_HERE, r) : r;
    }
    case kFieldMapLoad:
    case kFieldMapTitle: {
      // EndFromFieldMap returns nothing, so the comma supplies hr::Ok. When the load is refused,
      // the function returns before the tasks are hidden and the map stays visible.
      const HRESULT h = notice->code == kFieldMapLoad ? LoadFromFieldMap(notice->value) : (EndFromFieldMap(), hr::Ok);
      if (Failed(h)) return h;
      return SetTasksVisible(false);
    }
    case kFieldMapNested:
      // Here valueText is the script file and text the label, whereas kFieldMapEvent has the file
      // in text.
      return EnterNestedAdventure(notice->valueText, notice->text);
    case kFieldMapSuspend:
    case kFieldMapResume:
      if (suspendLocked) return TraceLogHr(kHrAdvSuspendLocked, LW_HERE, kTraceError, u"error");
      return notice->code == kFieldMapSuspend ? Suspend(false) : Resume(false);
    default:
      return hr::Ok;
  }
}

// ---- switches of the chain ----

void CTWork_Adventure::EnterFieldMap() {
  // Set before the switch, so the flag already stands during the preparation, while the map's task
  // does not exist yet.
  saveData.fieldMapOpen = 1;
  task->SetMainProc(&AdvStepFieldMapStart, nullptr);
}

void CTWork_Adventure::RequestEnd() {
  busy = 1;
  task->SetMainProc(&AdvStepEnd, nullptr);
}

void CTWork_Adventure::RequestEnd2() { RequestEnd(); }

HRESULT CTWork_Adventure::LoadFromFieldMap(i32 index) {
  // -1 stands for no save chosen. Another index, say 7, is kept in saveRequest.result, goes out
  // with AdvStepLoadFade's report and reaches PendingLoadIndex in AdvPartMessage.
  if (index == -1) return TraceLogHr(hr::InvalidArg, LW_HERE, kTraceError, u"error");
  // A save that cannot be read is told before anything fades, and the
  // adventure stays where it is.
  if (!CheckSaveBeforeLoad(static_cast<u32>(index))) return kHrAdvSaveUnreadable;
  saveRequest.result = index;
  saveRequest.mode = 1;
  task->SetMainProc(&AdvStepAfterSystem, nullptr);
  return hr::Ok;
}

void CTWork_Adventure::EndFromFieldMap() { task->SetMainProc(&AdvStepEnd, nullptr); }

// ---- ending ----

TaskResult AdvStepEnd(CTaskInfo* task) {
  ADV_STEP_WORK(task, w);
  ScenarioEventMark(w->kind == kAdvKindSceneReplay ? u"ToSceneSelect"
                    : w->kind == kAdvKindChild     ? u"EndChildAdv"
                                                   : u"ToTitle");
  TaskSetFrozen(w->scenarioTask, true);
  SystemTraySetEnabled(w->trayTask, false);
  return Next(task, &AdvStepEndFade);
}

TaskResult AdvStepEndFade(CTaskInfo* task) {
  ADV_STEP_WORK(task, w);
  if (w->uiRoot) w->uiRoot->Enable(false);
  ADV_STEP_CALL(StartAdvBlackFade(w));
  return Next(task, &AdvStepEndWait);
}

TaskResult AdvStepEndWait(CTaskInfo* task) {
  ADV_STEP_WORK(task, w);
  const ScenarioFrameInput in = GetScenarioFrameInput();
  constexpr u32 kCut = skipinput::LeftClick | skipinput::RightClick | skipinput::Decide | skipinput::Cancel;
  // Fast-forward cuts the fade for as long as it is held, while clicks and the decide and cancel
  // keys count only when newly pressed.
  if ((in.held & skipinput::FastForward) || (in.pressed & kCut)) TaskEnd(w->fadeTask);
  if (IsFadeRunning(w->fadeTask)) return TASK_CONTINUE;
  TaskKill(w->fadeTask);
  ADV_STEP_CALL(w->ReleaseUi());
  ADV_STEP_CALL(CurrentGameState().Objects().ClearStoredState());
  ADV_STEP_CALL(w->ResetChildTasks());
  const bool toCreator = w->kind == kAdvKindChild || w->kind == kAdvKindSceneReplay;
  // Set before the report, so this step cannot run a second time and report twice. The same order
  // is kept in the other reporting steps.
  task->SetMainProc(&TaskProcContinue, nullptr);
  Report(w, toCreator ? ADV_END_RETURN : ADV_END_TITLE, 0);
  return TASK_CONTINUE;
}

TaskResult AdvStepLoadFade(CTaskInfo* task) {
  ADV_STEP_WORK(task, w);
  if (IsSkipRequested()) TaskEnd(w->fadeTask);
  if (IsFadeRunning(w->fadeTask)) return TASK_CONTINUE;
  ADV_STEP_CALL(w->ReleaseUi());
  task->SetMainProc(&TaskProcContinue, nullptr);
  Report(w, ADV_END_LOAD, w->saveRequest.result);
  // The work is still used after the report. That holds because AdvPartMessage only schedules the
  // teardown; a creator that destroyed the adventure inside the call would break this step.
  TaskSetFrozen(w->scenarioTask, true);
  SystemTraySetEnabled(w->trayTask, false);
  return TASK_CONTINUE;
}

TaskResult AdvStepRollBack(CTaskInfo* task) {
  ADV_STEP_WORK(task, w);
  // The children are reset before the load replaces the game state they work with.
  ADV_STEP_CALL(w->ResetChildTasks());
  CGame* game = GetGameObject();
  if (!game) return Fatal(LW_HERE, hr::Fail);
  ADV_STEP_CALL(game->LoadGameSave(kRollBackSave));
  CAdvSaveData* record = CurrentAdvRecord();
  if (!record) return Fatal(LW_HERE, hr::Fail);
  // Written after the load, which would otherwise overwrite the record. Both copies get mode 2,
  // the work's and the game state's, so they agree whichever is read next.
  w->saveData.restoreMode = 2;
  record->restoreMode = 2;
  task->SetMainProc(&TaskProcContinue, nullptr);
  Report(w, ADV_END_RESTART, 0);
  return TASK_CONTINUE;
}

// Leaves the game state as the steps before have prepared it: the adventure created after this
// report starts from that state.
TaskResult AdvStepRestart(CTaskInfo* task) {
  ADV_STEP_WORK(task, w);
  task->SetMainProc(&TaskProcContinue, nullptr);
  Report(w, ADV_END_RESTART, 0);
  return TASK_CONTINUE;
}

// ---- the nested adventure ----

HRESULT CTWork_Adventure::EnterNestedAdventure(const char16_t* file, const char16_t* label) {
  if (!file || !*file || !label || !*label) return TraceLogHr(hr::InvalidArg, LW_HERE, kTraceError, u"error");
  CLocalSavePrivateData& state = CurrentGameState();
  CLocalSavePrivateData& side = SideGameState();
  TaskSetFrozen(scenarioTask, true);
  SystemTraySetEnabled(trayTask, false);
  saveData.nestedFlag = 1;
  HRESULT h = side.Initialize();
  CTaskController* controller = GetTaskController();
  // NotifySave has to come before the copy, so that what the tasks store in answer to it is part
  // of the side state.
  if (!Failed(h) && controller) h = controller->NotifySave();
  if (!Failed(h)) h = side.CopyFrom(&state);
  // The side copy gives up its page text, so the story does not return with the page that was
  // showing when it was left.
  if (!Failed(h) && side.TextInfoPack()) h = side.TextInfoPack()->Reset();
  if (!Failed(h)) h = ReleaseUi();
  if (!Failed(h)) h = state.Reset();
  CAdvSaveData* record = CurrentAdvRecord();
  if (!Failed(h) && !record) h = hr::Fail;
  if (Failed(h)) return TraceLogHr(h, LW_HERE, kTraceError, u"error");
  // Reset has just emptied the record, so the mode and the script position are written after it.
  // Mode 4 tells the next start that it is a nested one.
  record->restoreMode = 4;
  if (Failed(h = state.SceneParams().SetScriptName(file))) return TraceLogHr(h, LW_HERE, kTraceError, u"error");
  state.SceneParams().SetScriptOffset(0);
  if (Failed(h = state.SceneParams().SetLabel(label))) return TraceLogHr(h, LW_HERE, kTraceError, u"error");
  // The variables are brought back from the side copy because the reset removed them; the nested
  // script thus sees the values of the story that called it.
  if (Failed(h = state.Variables().CopyFrom(&side.Variables()))) return TraceLogHr(h, LW_HERE, kTraceError, u"error");
  task->SetMainProc(&AdvStepNestedEnter, nullptr);
  return hr::Ok;
}

// Sounds and effects of the outer story go first. The script task, only frozen so far, is killed
// in the following step, outside the call that asked for the nested adventure.
TaskResult AdvStepNestedEnter(CTaskInfo* task) {
  ADV_STEP_WORK(task, w);
  ADV_STEP_CALL(w->ResetEffects());
  g_SndManager.DeletePresetObjects();
  g_SndManager.DeleteAllObjects();
  g_SoundStack.Clear();
  return Next(task, &AdvStepNestedEnterKill);
}

TaskResult AdvStepNestedEnterKill(CTaskInfo* task) {
  ADV_STEP_WORK(task, w);
  TaskKill(w->scenarioTask);
  return Next(task, &AdvStepRestart);
}

// Counterpart of EnterNestedAdventure, which must have filled the side state before.
HRESULT CTWork_Adventure::LeaveNestedAdventure() {
  TaskSetFrozen(scenarioTask, true);
  SystemTraySetEnabled(trayTask, false);
  HRESULT h = ReleaseUi();
  g_SndManager.DeleteAllObjects();
  g_SoundStack.Clear();
  // The current state is replaced, not merged: variables changed by the nested script give way to
  // those in the side state. If ReleaseUi fails, the copy is skipped.
  if (!Failed(h)) h = CurrentGameState().CopyFrom(&SideGameState());
  if (Failed(h)) return TraceLogHr(h, LW_HERE, kTraceError, u"error");
  task->SetMainProc(&AdvStepNestedReturn, nullptr);
  return hr::Ok;
}

TaskResult AdvStepNestedReturn(CTaskInfo* task) {
  ADV_STEP_WORK(task, w);
  static_cast<void>(w);
  return Next(task, &AdvStepNestedReturnKill);
}

TaskResult AdvStepNestedReturnKill(CTaskInfo* task) {
  ADV_STEP_WORK(task, w);
  // The nested script's task is gone before the restart is reported, so the next adventure creates
  // its own for the returned state.
  TaskKill(w->scenarioTask);
  return Next(task, &AdvStepRestart);
}

}  // namespace AdvPart
