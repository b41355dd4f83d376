/*
 * Carries an adventure run from the creation of its task to its teardown. CreateAdventureTask
 * makes the task and work, and Start sets up the scenario from the caller's parameters or from the
 * game state's stored record, then hands the task to its first step. From then on messages arrive
 * through AdvWorkMessage, which has the state stored or passes a child's report to its handler.
 * Script code finds the same work through the user value that Start gives the scenario task. The
 * work's saveData is the live record in between: a normal run fills it from the game state, and
 * StoreState writes it back.
 */
#include "Game/AdvPart/AdventureWork.h"

#include <algorithm>

#include "Common/AdvObject/AdvObjectId.h"
#include "Common/AdvObject/Manager.h"
#include "Common/EffectControl/Transition/Fade.h"
#include "Common/ExitError.h"
#include "Common/MainWindow.h"
#include "Common/Game.h"
#include "Common/SaveControl/LocalSaveData.h"
#include "Common/SaveControl/LocalSaveUtility.h"
#include "Common/SaveControl/ScenarioSaveVariables.h"
#include "Common/ScenarioControl/ScenarioStdCommands.h"
#include "Common/SoundControl/SoundStack.h"
#include "Common/UserInterface/ScreenItem.h"
#include "Common/WindowControl/AdvWindow.h"
#include "Game/AdvPart/AdvCommandTable.h"
#include "Game/AdvPart/AdvStepChain.h"
#include "Game/AdvPart/AdvSystemFunction.h"
#include "Game/SaveData/LocalSavePrivateData.h"

#include "Common/SaveControl/LocalSceneParam.h"
#include "Common/SoundControl/SndManager.h"
#include "Common/UserInterface/UIFControl.h"
#include "Common/WindowControl/SystemTray.h"
#include "Common/ScenarioControl/ScenarioTask.h"
#include "Common/TaskSystem/TaskUtility.h"
#include "Game/fieldmap/FieldMapTask.h"
#include "Lib/app/Trace.h"

namespace AdvPart {

namespace {

// Copies at most kAdvReturnChars - 1 characters and clears the rest, so the
// saved field holds nothing of an earlier, longer text.
void CopyReturnText(char16_t (&out)[kAdvReturnChars], const char16_t* text) {
  std::fill(std::begin(out), std::end(out), u'\0');
  // A null text leaves the field empty. The last place is never written, so the cleared character
  // there always ends the string, even when a long text is cut.
  for (u32 i = 0; text && text[i] && i < kAdvReturnChars - 1; ++i) out[i] = text[i];
}

}  // namespace

namespace {

constexpr u32 kScenarioMovePriority = 100;
constexpr u32 kScenarioIdBoundary = 0x8000;  // ids below it are global variables
constexpr u32 kOpeningFadeMs = 400;
// Converted to unsigned, -16 becomes 0xFFFFFFF0, a value close to the top of the range.
constexpr u32 kOpeningFadeDrawPriority = static_cast<u32>(-16);

Result Traced(const SourcePos* where, const Result& r) { return LogResultError(where, r); }

}  // namespace

CLocalSavePrivateData& CurrentGameState() { return GetGameLocalSaveData().State(); }

CAdvSaveData* CurrentAdvRecord() {
  ISaveStateMember* m = CurrentGameState().Member(SaveStateSlot::Adventure);
  // An empty slot gives null. Start and StoreState both treat that as a failure.
  return m ? static_cast<CAdvSaveData*>(m->Object()) : nullptr;
}

AdvSound::CSndManager* CurrentSoundRecord() {
  return static_cast<AdvSound::CSndManager*>(CurrentGameState().GetMember(LocalSaveMember::SoundManager));
}

AdvSound::CSoundStack* CurrentSoundStackRecord() {
  return static_cast<AdvSound::CSoundStack*>(CurrentGameState().GetMember(LocalSaveMember::SoundStack));
}

CTWork_Adventure::CTWork_Adventure() {
  saveRequest.mode = 0;
  saveRequest.result = -1;
  // Points into this same object, so a copied work would still refer to the first one's
  // openedByKey.
  saveRequest.mouse = &openedByKey;
}

CTWork_Adventure::~CTWork_Adventure() {
  // The child tasks keep their cells in this work: they go first.
  ResetChildTasks();
  ReleaseUi();
  g_SndManager.DeletePresetObjects();
  g_SndManager.DeleteAllObjects();
  ReleaseSystemTrayImages();
  // The tray and the window were created with this item as their parent, so it is destroyed only
  // after ReleaseUi has let them go.
  if (uiRoot) GsUIF::g_UIFControl.DestroyItem(uiRoot);
  uiRoot = nullptr;
}

Result CTWork_Adventure::Start(CTaskInfo* newTask, const AdvStartParams* params, GsUIF::CItem* uiParent,
                               u16 uiItemId) {
  if (!newTask) return TraceLogHr(hr::InvalidArg, LW_HERE, kTraceError, u"error");
  task = newTask;
  busy = 1;
  HRESULT h = CreateScreenItem(&uiRoot, &GsUIF::g_UIFControl, uiParent, uiItemId, 0, this, &GsUIF::DefaultItemProc);
  if (Failed(h)) return Traced(LW_HERE, h);
  CLocalSavePrivateData& state = CurrentGameState();
  sceneList = &state.SceneParams();
  // Settled before the scenario task is created, because that task is given the list. Only a child
  // run brings its own at this point; otherwise the game state's scene parameters are used.
  if (params && params->child && params->sceneList) sceneList = params->sceneList;
  uiRoot->Enable(false);
  task->SetMessageProc(&AdvWorkMessage);
  // The user value is cast to ITaskWork before it becomes an integer because GetAdventureWork
  // reads it back as that type. Passing the plain this pointer could give a different address if
  // that base does not lie at the start of the object.
  h = CreateScenarioTask(&scenarioTask, task, kScenarioMovePriority, sceneList, GetGlobalScenarioVariables(),
                         &state.Variables(), kScenarioIdBoundary, GetAdvCommandTable(), GetAdvCommandCount(),
                         &ScenarioStdSkip, &AdvScenarioEnd, reinterpret_cast<uintptr_t>(static_cast<ITaskWork*>(this)));
  if (Failed(h)) return Traced(LW_HERE, h);
  TaskSetFrozen(scenarioTask, true);
  suspended = 0;
  movieFlag = 0;
  sourceSaveData = nullptr;
  for (CPadVibration& v : padVibrations) g_PadVibManager.Add(&v);

  bool fadeIn = false;
  if (params) {
    kind = params->child ? kAdvKindChild : kAdvKindSceneReplay;
    // A child run has to bring both: it plays on the given scene list, and StoreState later writes
    // its result into the given save record.
    if (params->child && (!params->sceneList || !params->saveData))
      return TraceLogHr(hr::InvalidArg, LW_HERE, kTraceError, u"error");
    sourceSaveData = params->saveData;
    sceneList = params->sceneList;
    // Both a file and a label are needed to start at a label. With either one missing the threads
    // are restored from the list instead, and with no list nothing is loaded here.
    if (params->file && params->label) {
      if (sceneList && Failed(h = sceneList->SetScriptName(params->file))) return Traced(LW_HERE, h);
      if (const Result r = ScenarioStartFile(scenarioTask, sceneList, params->file, params->label, false); Failed(r)) {
        LogMessageBox(LW_HERE, nullptr, mb::IconError, nullptr, u"ファイル開くの失敗 : %s(%s)", params->file,
                      params->label);
        return r;
      }
    } else if (sceneList) {
      if (const Result r = ScenarioRestoreThreads(scenarioTask, sceneList); Failed(r)) return Traced(LW_HERE, r);
    }
  } else {
    sourceSaveData = CurrentAdvRecord();
    if (!sourceSaveData) return TraceLogHr(hr::Fail, LW_HERE, kTraceError, u"error");
    // The copy comes before the switch because restoreMode is read from the work's record, not
    // from the stored one.
    saveData.CopyFrom(sourceSaveData);
    GetLocalSaveHeader().flagBits &= static_cast<u8>(~0x1u);
    kind = kAdvKindNormal;
    bool atLabel = false;
    // Modes 0 and 1 go on from the stored threads, mode 1 after putting the whole state back to
    // its start. Modes 2, 3 and 4 start the stored script at the stored label. Only 0 and 2 open
    // with a fade.
    switch (saveData.restoreMode) {
      case 0:
        fadeIn = true;
        break;
      case 1:
        if (Failed(h = GetGameLocalSaveData().ResetToStart())) return Traced(LW_HERE, h);
        GetLocalSaveHeader().flagBits &= static_cast<u8>(~0x2u);
        if (Failed(h = ResetEffects()) || Failed(h = ResetSavedStates())) return Traced(LW_HERE, h);
        break;
      case 2:
        TraceLog(LW_HERE, kTraceInfo, u"repair : file=%u, name=\"%s\"", PendingLoadIndex, sceneList->GetLabel());
        // With a snapshot taken, only the effect flags are cleared, so its objects and sounds stay
        // for the return. Otherwise the stored states are emptied in full.
        if (TakeSnapshotReturn()) {
          // The scene the snapshot brought is what the return shows.
          for (auto& e : saveData.effects) e.active = 0;
        } else if (Failed(h = ResetSavedStates())) {
          return Traced(LW_HERE, h);
        }
        fadeIn = true;
        atLabel = true;
        break;
      case 3:
        if (Failed(h = ResetEffects()) || Failed(h = ResetSavedStates())) return Traced(LW_HERE, h);
        atLabel = true;
        break;
      case 4:
        // A nested run resets the effects but not the saved states, so the sounds in play and the
        // permissions carry over into it.
        kind = kAdvKindNested;
        if (Failed(h = ResetEffects())) return Traced(LW_HERE, h);
        atLabel = true;
        break;
      default:
        return TraceLogHr(hr::Fail, LW_HERE, kTraceError, u"error");
    }
    if (atLabel) {
      const Result r =
          ScenarioStartFile(scenarioTask, sceneList, sceneList->GetScriptName(), sceneList->GetLabel(), false);
      if (Failed(r)) {
        TraceLog(LW_HERE, kTraceError, u"ファイル開くの失敗 : %s(%s)", sceneList->GetScriptName(), sceneList->GetLabel());
        return r;
      }
    } else if (const Result r = ScenarioRestoreThreads(scenarioTask, sceneList); Failed(r)) {
      return Traced(LW_HERE, r);
    }
    // A save continued on a scenario file that changed since it was made
    // goes back to the restore point the script set, when there is one.
    const char16_t* restoreLabel = sceneList->GetLabel();
    if (saveData.restoreMode == 0 && restoreLabel && *restoreLabel && ScenarioHasChangedThread(scenarioTask, nullptr)) {
      AppMessageBox(nullptr, mb::IconInformation, kMainWindowTitle,
                    u"シナリオファイルが更新されています。\n\n修正内容を適用する為、セーブデータを復旧点まで戻します。");
      // Ends Start early: the scenario is dropped and the task goes to the rollback step instead
      // of the opening one. The digests are not stored, and restoreMode is not reset on this path.
      TaskKill(scenarioTask);
      task->SetMainProc(&AdvStepRollBack, nullptr);
      return hr::Ok;
    }
    ScenarioStoreAllDigests(scenarioTask);
  }
  // The mode is used up by this start. Cleared here, it is not written back by a later StoreState,
  // unless something such as HoldNewGameMark sets it again.
  saveData.restoreMode = 0;
  if (Failed(h = ScenarioExecuteCurrentAll(scenarioTask))) return Traced(LW_HERE, h);
  trayAllowed = 1;
  task->SetMainProc(&AdvStepOpen, nullptr);
  if (fadeIn) {
    h = CreateFadeTask(&fadeTask, task, kOpeningFadeMs, 0, true, 0, 0, kOpeningFadeDrawPriority);
    if (Failed(h)) return Traced(LW_HERE, h);
    // The fade is created paused, so its 400 ms do not begin to run during the setup.
    SetFadePause(fadeTask, true);
  }
  return hr::Ok;
}

void CTWork_Adventure::HoldNewGameMark() {
  // Only the first hold remembers the old mode. With mode 0, two holds and one drop give 0 again;
  // if the second hold saved too, it would keep 1 and the drop would leave the mark in place.
  if (!newGameMarkHeld) restoreModeBeforeMark = saveData.restoreMode;
  newGameMarkHeld = true;
  saveData.restoreMode = 1;
}

void CTWork_Adventure::DropNewGameMark() {
  if (!newGameMarkHeld) return;
  saveData.restoreMode = restoreModeBeforeMark;
  newGameMarkHeld = false;
}

HRESULT CTWork_Adventure::StoreState() {
  // A child run writes only to the record its caller passed in. The game state's objects and
  // sounds are left untouched.
  if (kind == kAdvKindChild) {
    if (!sourceSaveData) return TraceLogHr(hr::Fail, LW_HERE, kTraceError, u"error");
    return sourceSaveData->CopyFrom(&saveData);
  }
  CAdvSaveData* record = CurrentAdvRecord();
  AdvSound::CSndManager* sound = CurrentSoundRecord();
  AdvSound::CSoundStack* stack = CurrentSoundStackRecord();
  // All three records are checked before the first copy, so a missing one leaves the game state
  // unchanged. Past this point the copies stop at the first failure, and those already made stay.
  if (!record || !sound || !stack) return TraceLogHr(hr::Fail, LW_HERE, kTraceError, u"error");
  HRESULT h = record->CopyFrom(&saveData);
  if (!Failed(h)) h = CurrentGameState().Objects().CopyStateFrom(&AdvObject::g_AdvObjectManager);
  if (!Failed(h)) h = sound->CopyStateFrom(&g_SndManager, nullptr, 0);
  if (!Failed(h)) h = stack->CopyFrom(&g_SoundStack);
  if (Failed(h)) LogHResultError(LW_HERE, h);
  return h;
}

HRESULT CTWork_Adventure::SetFieldMapReturn(const char16_t* file, const char16_t* label) {
  if (!saveData.fieldMapOpen || !IsTaskActive(fieldMapTask))
    return TraceLogHr(kHrFieldMapNotOpen, LW_HERE, kTraceError, u"error");
  // A missing file name means the script now running. The label has no such default: null stores
  // an empty one.
  if (!file || !*file) file = sceneList ? sceneList->GetScriptName() : nullptr;
  CopyReturnText(saveData.returnFile, file);
  CopyReturnText(saveData.returnLabel, label);
  // Input is opened last, so the return file and label are already in place when the player can
  // act on the map.
  const HRESULT h = SetFieldMapInputEnabled(fieldMapTask, true);
  if (Failed(h)) LogHResultError(LW_HERE, h);
  return h;
}

u32 CTWork_Adventure::GetSystemFunctionMask() const {
  u32 mask = 0;
  if (kind == kAdvKindNormal || kind == kAdvKindChild)
    mask = kAdvFunctionSave | kAdvFunctionLoad | kAdvFunctionQuickSave | kAdvFunctionQuickLoad;
  // Permission bit 0 governs save and bit 1 quick save, while loading hangs on no bit here. A
  // child run loses both kinds of save whatever the bits say, which leaves it load and quick load.
  if (!saveData.GetPermission(0)) mask &= ~kAdvFunctionSave;
  if (!saveData.GetPermission(1)) mask &= ~kAdvFunctionQuickSave;
  if (kind == kAdvKindChild) mask &= ~(kAdvFunctionSave | kAdvFunctionQuickSave);
  return mask;
}

HRESULT GetAdventureWork(CTaskInfo* scenarioTask, CTWork_Adventure** out) {
  if (!out) return TraceLogHr(hr::InvalidArg, LW_HERE, kTraceError, u"error");
  *out = nullptr;
  CTWork_Scenario* scenario = nullptr;
  const HRESULT h = GetScenarioWork(scenarioTask, &scenario);
  if (Failed(h)) return TraceLogHr(hr::Fail, LW_HERE, kTraceError, u"error");
  // Scenario tasks carry 0 or a task work as their user value; only the
  // adventure's own work is taken.
  auto* work = dynamic_cast<CTWork_Adventure*>(reinterpret_cast<ITaskWork*>(scenario->UserValue()));
  // A user value of 0 ends here as well, since the cast of a null pointer gives null.
  if (!work) return TraceLogHr(hr::Fail, LW_HERE, kTraceError, u"error");
  *out = work;
  return hr::Ok;
}

HRESULT FmsGetAdventureTasks(CTaskInfo* scenarioTask, FmsAdventureTasks* out) {
  if (!out) return TraceLogHr(hr::InvalidArg, LW_HERE, kTraceError, u"error");
  *out = {};
  CTWork_Adventure* work = nullptr;
  const HRESULT h = GetAdventureWork(scenarioTask, &work);
  if (Failed(h)) return h;
  GetScenarioWork(scenarioTask, &out->scenario);
  out->adventureTask = work->task;
  // The address of the cell is handed out, not the task, so the receiver sees changes to the cell.
  // It is valid only while the work exists.
  out->fieldMapTask = &work->fieldMapTask;
  return hr::Ok;
}

bool IsAdventureBusy(CTaskInfo* adventureTask) {
  // A task that is not active, or that holds another kind of work, counts as not busy and is not
  // reported as an error.
  if (!IsTaskActive(adventureTask)) return false;
  CTWork_Adventure* work = nullptr;
  if (Failed(TaskGetWorkAs(adventureTask, &work))) return false;
  return work->busy != 0;
}

HRESULT AdvScenarioEnd(i32, i32, uintptr_t, i32* out) {
  if (out) *out = 0;
  return hr::Ok;
}

Result CreateAdventureTask(CTaskInfo** cell, CTaskInfo* parent, u32 movePriority, const AdvStartParams* params,
                           GsUIF::CItem* uiParent, u16 uiItemId) {
  CTaskInfo* task = CreateTask(cell, u"");
  CTaskWorkAlloc<CTWork_Adventure> alloc;
  auto* work = task ? dynamic_cast<CTWork_Adventure*>(TaskAllocWork(task, &TaskReleaseWorkProc, alloc)) : nullptr;
  if (!work) {
    TraceLog(LW_HERE, kTraceError, u"error");
    if (task) TaskDelete(task, LW_HERE);
    return hr::Fail;
  }
  // These are placeholders until Start chooses the first step. They have to be set before it, or
  // they would replace the step it installed.
  task->SetMainProc(&TaskProcContinue, nullptr);
  task->SetDrawProc(&TaskProcContinue, nullptr);
  task->SetMovePriority(movePriority);
  task->SetDrawPriority(0);
  TaskAttach(parent, task);
  const Result r = work->Start(task, params, uiParent, uiItemId);
  if (Failed(r)) {
    // The task now owns a work, so it is ended as a whole. Above, where no work was made, the bare
    // task is deleted instead.
    TaskEnd(task);
    return LogResultError(LW_HERE, r);
  }
  return hr::Ok;
}

int AdvWorkMessage(CTaskInfo* task, u32 message, uintptr_t parameter) {
  // Other messages leave before the work is looked up, so they cost no lookup and log no error.
  if (message != TASK_MSG_SAVE && message != TASK_MSG_SETTINGS && message != TASK_MSG_CHILD_RESULT) return 0;
  CTWork_Adventure* work = nullptr;
  HRESULT h = TaskGetWorkAs(task, &work);
  if (Failed(h)) {
    LogHResultError(LW_HERE, h);
    return 0;
  }
  switch (message) {
    case TASK_MSG_SAVE:
      return work->StoreState();
    case TASK_MSG_SETTINGS:
      if (IsTaskActive(work->windows[0])) AdvWindowCompleteText(work->windows[0]);
      return 0;
    default:
      break;
  }
  // Every sender's record starts with the reporting task.
  auto* notice = reinterpret_cast<ChildNotice*>(parameter);
  if (!notice) return TraceLogHr(hr::Fail, LW_HERE, kTraceError, u"error");
  CTaskInfo* from = notice->task;
  if (!from) return 0;
  // The sender decides which record the parameter really is, so it is read as a tray request only
  // after the sender is known.
  if (from == work->trayTask) {
    return TrayCommandNotice(work, reinterpret_cast<SystemTrayRequest*>(parameter));
  }
  if (from == work->choiceTask) {
    auto* ask = reinterpret_cast<SystemTrayRequest*>(parameter);
    // Answers a choice that is moving past its edge without a command: the tray names the button
    // to go to. Direction 0x20 passes false for the edge, and any other non-zero direction passes
    // true.
    if (ask->command == traycmd::None && ask->direction != 0 && IsTaskActive(work->trayTask))
      ask->item = SystemTrayGetEdgeButton(work->trayTask, ask->direction != 0x20);
    return 0;
  }
  if (from == work->fieldMapTask) {
    // The map hears only the code: a jump that could not read its scenario
    // file ends the run here, where its file is known.
    const Result r = work->FieldMapNotice(notice);
    if (Failed(r)) ReportFatalError(LW_HERE, r);
    return r.Code();
  }
  return 0;
}

}  // namespace AdvPart
