/*
 * Brings the game from process start to the logo as a chain of task steps, and on a return from
 * play resets the game state and leads into the adventure part. A step does its share, installs
 * its successor through Next and returns TASK_CONTINUE, or reports a fatal error and returns
 * TASK_ERROR. The slow part of start-up runs as CThreadJob_Initial on g_ThreadWorker, and the
 * chain polls that job instead of blocking. CTWork_Initial carries the current job id and the
 * start time between steps, from InitialTaskStart until InitialStepWaitLogo releases it.
 */
#include "Game/Main/StartupTask.h"

#include "Common/AdvObject/AdvObjectId.h"
#include "Common/AdvObject/Manager.h"
#include "Common/AdvObject/Module/ModuleFactoryTable.h"
#include "Common/BackLogControl/TextHistory.h"
#include "Common/DirectGraphics/DrawSprite.h"
#include "Common/DirectGraphics/Graphics.h"
#include "Common/DirectGraphics/Texture.h"
#include "Common/EffectControl/Transition/TransitionBase.h"
#include "Common/ExitError.h"
#include "Common/Game.h"
#include "Common/NextPowerOfTwo.h"
#include "Common/SaveControl/LocalSaveUtility.h"
#include "Common/ScenarioControl/ScenarioSkip.h"
#include "Common/ScenarioControl/ScenarioSystem.h"
#include "Common/ScreenHooks.h"
#include "Common/SoundControl/SndManager.h"
#include "Common/SoundControl/SoundStack.h"
#include "Common/SoundControl/SoundTypes.h"
#include "Common/TaskSystem/TaskController.h"
#include "Common/TaskSystem/TaskUtility.h"
#include "Common/Tasks/EndConfirmation.h"
#include "Common/WindowControl/AdvWindowSkinData.h"
#include "Common/WindowControl/MessageDialog.h"
#include "Common/WindowControl/QueryDialog.h"
#include "Lib/app/FrameTimer.h"
#include "Lib/app/Trace.h"

using AdvObject::g_AdvObjectManager;
using AdvObject::InstallModuleFactoryTable;
using AdvSound::RegisterSoundBanks;
using AdvSound::RegisterSoundTypes;
using AdvWindow::StartSkinDatabaseLoad;

namespace {

CTaskWorkAlloc<CTWork_Initial> g_initialAlloc;
// Turns true in InitialStepBeforeLogo, so it is already set while the chain still waits to start
// the logo.
bool g_startupComplete = false;
// Entry 0 is lent out as the shared screen texture and entry 1 as the object manager's composite
// texture; both stay owned here until ReleaseStartupVideoTextures.
CVTexture* g_videoTextures[2] = {};

constexpr u32 kJobBoostAfterMs = 1000;
constexpr u32 kLogoAfterMs = 1000;
// Both ends are included, so WriteWorkSaveSlots writes the four slots 122, 123, 124 and 125.
constexpr u32 kWorkSlotFirst = 122;
constexpr u32 kWorkSlotLast = 125;

// The run ends on the failure, named with the data file it carries.
TaskResult Fail(const SourcePos* where, const Result& failure) {
  ReportFatalError(where, failure);
  return TASK_ERROR;
}

// The step's work, or the fatal error that it is missing.
CTWork_Initial* Work(CTaskInfo* task, const SourcePos* where) {
  // A null return has already been reported as fatal, so callers only return TASK_ERROR and do not
  // report it again.
  CTWork_Initial* work = nullptr;
  const HRESULT h = GetInitialWork(task, &work);
  if (Failed(h)) {
    ReportFatalError(where, h);
    return nullptr;
  }
  return work;
}

// A step given as `queued` waits behind `proc`: InitialStepWaitJob ends with a null proc, which
// lets the queued step take over. That is how one waiting step serves both jobs.
void Next(CTaskInfo* task, TaskProc proc, TaskProc queued = nullptr) { task->SetMainProc(proc, queued); }

// A root that still holds a work cannot run the start-up task.
bool RootHoldsWork(CTaskInfo* task) {
  if (!task->Work()) return false;
  LogMessageBox(LW_HERE, nullptr, mb::IconError, nullptr, u"タスクのワークが設定されたままです。");
  SetFatalError(LW_HERE, exiterr::TaskFailed, exitkind::Plain, 0);
  return true;
}

}  // namespace

// jobId is nonzero only while a job is outstanding, because InitialStepWaitJob clears it on
// success. A finished job is therefore not cancelled here when the work is released before the
// logo.
CTWork_Initial::~CTWork_Initial() {
  // Ending the program during start-up: the job goes, the worker runs on.
  if (jobId) g_ThreadWorker.CancelJob(jobId);
  g_ThreadWorker.Resume();
  jobId = 0;
  TaskReset(child1);
  TaskReset(child2);
  child1 = child2 = nullptr;
}

HRESULT GetInitialWork(const CTaskInfo* task, CTWork_Initial** out) { return TaskGetWorkAs(task, out); }

bool IsStartupComplete() { return g_startupComplete; }
void SetStartupComplete(bool on) { g_startupComplete = on; }

// Gives null for an index of 2 or more, and also before InitialTaskStart has made the textures or
// after they were released.
CVTexture* StartupVideoTexture(u32 which) { return which < 2 ? g_videoTextures[which] : nullptr; }

// Can be called again without harm, since released entries are nulled and skipped. The two
// borrowers set in InitialTaskStart are cleared as well, or they would keep pointers to released
// textures.
void ReleaseStartupVideoTextures() {
  for (CVTexture*& t : g_videoTextures) {
    if (t) TheGraphics().ReleaseVideoTexture(t);
    t = nullptr;
  }
  SetSharedScreenTexture(nullptr);
  g_AdvObjectManager.SetCompositeTexture(nullptr);
}

// The first argument is ignored. The range must start at 1 or above and may hold a single value: 3
// to 3 is Ok, while 0 to 5 and 4 to 3 are InvalidArg.
HRESULT ValidateRange(u32, u32 first, u32 second) { return first > 0 && first <= second ? hr::Ok : hr::InvalidArg; }

// ---- the start-up chain ----

TaskResult InitialTaskStart(CTaskInfo* task) {
  // Mode 1 holds for the whole chain; InitialStepWaitLogo sets it back to 0 when it hands over to
  // the logo.
  TaskSetMode(1);
  if (RootHoldsWork(task)) return TASK_ERROR;
  g_ThreadWorker.Resume();
  if (!TaskAllocWork(task, &TaskReleaseWorkProc, g_initialAlloc)) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return Fail(LW_HERE, hr::OutOfMemory);
  }
  // The screen is 1282 wide with its guard columns.
  const u32 size = NextPowerOfTwo(1282);
  // NextPowerOfTwo(1282) gives 2048, since 1024 would be too small for the screen's width.
  HRESULT h = TheGraphics().CreateVideoTexture(&g_videoTextures[0], size, 1, kFormatBackBuffer, true, u"");
  if (!Failed(h)) h = TheGraphics().CreateVideoTexture(&g_videoTextures[1], size, 1, 0, true, u"");
  if (Failed(h)) return Fail(LW_HERE, h);
  SetSharedScreenTexture(g_videoTextures[0]);
  g_AdvObjectManager.SetCompositeTexture(g_videoTextures[1]);
  if (Failed(h = InitTransitionManager())) return Fail(LW_HERE, h);
  if (CGame* game = GetGameObject(); game && Failed(h = game->OnStartupTask())) return Fail(LW_HERE, h);
  CTWork_Initial* work = Work(task, LW_HERE);
  if (!work) return TASK_ERROR;
  // InitialStepWaitLogo measures the shortest time before the logo from here, so time spent in the
  // jobs counts towards it.
  work->startTime = g_FrameTimer.totalRaw;
  Next(task, &InitialStepSound);
  return TASK_CONTINUE;
}

TaskResult InitialStepSound(CTaskInfo* task) {
  // The sound stack receives the manager before the manager itself is initialized, which happens
  // later in CThreadJob_Initial::Run.
  const Result h = g_SoundStack.Initialize(&g_SndManager);
  if (Failed(h)) return Fail(LW_HERE, h);
  Next(task, &InitialStepSkinJob);
  return TASK_CONTINUE;
}

TaskResult InitialStepSkinJob(CTaskInfo* task) {
  CTWork_Initial* work = Work(task, LW_HERE);
  if (!work) return TASK_ERROR;
  const Result h = StartSkinDatabaseLoad(&work->jobId);
  if (Failed(h)) return Fail(LW_HERE, h);
  // The wait comes first and InitialStepStartJob is queued behind it, so the second job starts
  // only after the skin database has loaded. Both jobs share work->jobId, which must be free again
  // before the second one takes it.
  Next(task, &InitialStepWaitJob, &InitialStepStartJob);
  return TASK_CONTINUE;
}

TaskResult InitialStepStartJob(CTaskInfo* task) {
  CTWork_Initial* work = Work(task, LW_HERE);
  if (!work) return TASK_ERROR;
  auto* job = new (std::nothrow) CThreadJob_Initial();
  if (!job) return Fail(LW_HERE, hr::OutOfMemory);
  // AddJob answers with the worker's own error code, where 0 is success, so it has to be
  // translated before it can be reported as an HRESULT.
  const u32 e = g_ThreadWorker.AddJob(&work->jobId, job, kJobBoostAfterMs);
  if (e != 0) return Fail(LW_HERE, ThreadWorkerErrorToHresult(e));
  Next(task, &InitialStepWaitJob, &InitialStepStartupCheck);
  return TASK_CONTINUE;
}

TaskResult InitialStepWaitJob(CTaskInfo* task) {
  CTWork_Initial* work = Work(task, LW_HERE);
  if (!work) return TASK_ERROR;
  u32 result = 0;
  i32 detail = 0;
  // A failed job hands its failure on with the file it read.
  Result failure;
  // `e` tells whether the query itself worked, `result` how the job stands; both must be checked.
  // A job that ended as cancelled falls to the default case and ends the run as an error.
  const u32 e = g_ThreadWorker.GetJobState(work->jobId, &result, &detail, &failure);
  if (e != 0) return Fail(LW_HERE, ThreadWorkerErrorToHresult(e));
  switch (result) {
    case kJobPending:
      return TASK_CONTINUE;
    case kJobSucceeded:
      // Clearing the id keeps the work's destructor from cancelling a job that is done, and the
      // null proc lets the queued step follow.
      work->jobId = 0;
      Next(task, nullptr);
      return TASK_CONTINUE;
    case kJobFailed:
      return Fail(LW_HERE, failure);
    default:
      return Fail(LW_HERE, ThreadWorkerErrorToHresult(result));
  }
}

TaskResult InitialStepStartupCheck(CTaskInfo* task) {
  CGame* game = GetGameObject();
  const HRESULT h = game ? game->PollStartup() : hr::Ok;
  // Three outcomes: a negative value is a failure, 0 moves on, and a positive value leaves this
  // step installed, so PollStartup is asked again on the next call.
  if (h < 0) return Fail(LW_HERE, h);
  if (h == 0) Next(task, &InitialStepSetQuitHook);
  return TASK_CONTINUE;
}

TaskResult InitialStepSetQuitHook(CTaskInfo* task) {
  // The dialog resources are prepared by InitMessageDialogResources in the start-up job, so this
  // step must stay behind the wait for that job. The quit hook is set only once the upload has
  // succeeded.
  const Result h = UploadMessageDialogResources();
  if (Failed(h)) return Fail(LW_HERE, h);
  if (CTaskController* controller = GetTaskController()) controller->SetQuitHook(&QuitQueryHook);
  Next(task, &InitialStepGameInit);
  return TASK_CONTINUE;
}

TaskResult InitialStepGameInit(CTaskInfo* task) {
  CGame* game = GetGameObject();
  const Result h = game ? game->InitSaveData() : hr::Ok;
  if (Failed(h)) return Fail(LW_HERE, h);
  Next(task, &InitialStepBeforeLogo);
  return TASK_CONTINUE;
}

TaskResult InitialStepBeforeLogo(CTaskInfo* task) {
  g_startupComplete = true;
  Next(task, &InitialStepWaitLogo);
  return TASK_CONTINUE;
}

TaskResult InitialStepWaitLogo(CTaskInfo* task) {
  CTWork_Initial* work = Work(task, LW_HERE);
  if (!work) return TASK_ERROR;
  if (IsTaskActive(work->child1)) return TASK_CONTINUE;
  // The comparison is strict: with a startTime of 500 the logo may start from 1501 on, not yet at
  // 1500.
  if (!(work->startTime + kLogoAfterMs < g_FrameTimer.totalRaw)) return TASK_CONTINUE;
  Next(task, &LogoPartStart);
  // The work must be gone before the next part takes over the task, and `work` must not be used
  // after this call.
  if (!TaskReleaseWork(task)) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return Fail(LW_HERE, hr::Fail);
  }
  TaskSetMode(0);
  return TASK_CONTINUE;
}

// ---- the start-up job ----

u32 CThreadJob_Initial::Run(IThreadJobHandlerInterface* handler) {
  // Cancelling is cooperative: the job looks for a request between its stages, so a stage that has
  // begun runs to its end before the job stops.
  auto cancelled = [&] {
    if (!handler->IsCancelRequested()) return false;
    TraceLog(LW_HERE, kTraceHookOnly, u"cancel");
    return true;
  };
  // The Result stored in the handler is what InitialStepWaitJob gets back from GetJobState and
  // reports as the fatal error.
  auto failed = [&](const SourcePos* where, const Result& r) {
    LogResultError(where, r);
    handler->SetFailure(r);
    return kJobFailed;
  };
  if (cancelled() || cancelled()) return kJobCancelled;
  if (!CreateSpriteVertexBuffer(&TheGraphics())) {
    TraceLog(LW_HERE, kTraceError, u"error");
    handler->SetDetail(hr::Fail);
    return kJobFailed;
  }
  if (cancelled()) return kJobCancelled;
  if (const Result r = InitMessageDialogResources(); Failed(r)) return failed(LW_HERE, r);
  if (cancelled()) return kJobCancelled;
  if (const Result r = InitQueryDialogResources(); Failed(r)) return failed(LW_HERE, r);
  if (cancelled()) return kJobCancelled;
  InstallModuleFactoryTable();
  const plat::gfx::PresentParams& pp = TheGraphics().GetPresentParams();
  HRESULT h = g_AdvObjectManager.Initialize(static_cast<i32>(pp.backBufferWidth), static_cast<i32>(pp.backBufferHeight),
                                     GetTaskController(), &TheGraphics(), 10);
  if (Failed(h)) return failed(LW_HERE, h);
  if (cancelled()) return kJobCancelled;
  if (Failed(h = g_SndManager.Initialize(GetTaskController(), true))) return failed(LW_HERE, h);
  if (cancelled()) return kJobCancelled;
  if (!RegisterSoundTypes(&g_SndManager) || !RegisterSoundBanks(&g_SndManager))
    return failed(LW_HERE, hr::Fail);
  if (cancelled()) return kJobCancelled;
  CGame* game = GetGameObject();
  // The handler is passed on so that the game's own part of the job can watch for cancelling too.
  // Its Cancelled answer is sorted out before the failure check, so it is not logged as an error.
  h = game ? game->StartupJob(handler) : hr::Ok;
  if (h == hr::Cancelled) {
    TraceLog(LW_HERE, kTraceHookOnly, u"cancel");
    return kJobCancelled;
  }
  if (Failed(h)) return failed(LW_HERE, h);
  return kJobSucceeded;
}

// ---- the return from play ----

HRESULT ResetGameStateForStart() {
  // RegisterSaveData comes first, so when it fails the state of the previous play is still
  // untouched. InitSaveData comes last, after the scenario flags, objects and sounds have been
  // cleared.
  CGame* game = GetGameObject();
  HRESULT h = game ? game->RegisterSaveData() : hr::Ok;
  if (Failed(h)) return h;
  SetScenarioSkipMode(false);
  SetScenarioAutoMode(false);
  SetSkipFlag(false);
  ClearScenarioFlag();
  ResetLocalSaveState();
  ClearTextHistory();
  g_AdvObjectManager.DeleteAllObjects();
  g_AdvObjectManager.DeletePresetSets();
  g_SndManager.DeleteAllObjects();
  g_SndManager.DeletePresetObjects();
  g_SoundStack.Clear();
  ResetTextInfoPack(-1);
  if (game && Failed(h = game->InitSaveData())) return h;
  return hr::Ok;
}

TaskResult InitialStepRestart(CTaskInfo* task) {
  TaskSetMode(1);
  if (RootHoldsWork(task)) return TASK_ERROR;
  if (const Result h = ResetGameStateForStart(); Failed(h)) return Fail(LW_HERE, h);
  // Index 0 means a new start and any other value names the save to load. It is read after the
  // reset, so nothing called from ResetGameStateForStart may clear it.
  Next(task, PendingLoadIndex != 0 ? &InitialStepSaveDataRestore : &InitialStepSaveDataNew);
  return TASK_CONTINUE;
}

TaskResult InitialStepSaveDataRestore(CTaskInfo* task) {
  ScenarioEventMark(u"SaveDataRestore");
  Result h = LoadLocalData(PendingLoadIndex);
  CGame* game = GetGameObject();
  // The pending start is applied only on top of data that loaded; a failed load skips it and is
  // reported as a save error.
  if (!Failed(h) && game) h = game->ApplyPendingStart(PendingLoadIndex);
  if (Failed(h)) {
    ReportFatalSaveError(LW_HERE, h);
    return TASK_ERROR;
  }
  Next(task, &InitialStepToAdventure);
  return TASK_CONTINUE;
}

TaskResult InitialStepToAdventure(CTaskInfo* task) {
  Next(task, &InitialStepStartAdventure);
  return TASK_CONTINUE;
}

TaskResult InitialStepSaveDataNew(CTaskInfo* task) {
  ScenarioEventMark(u"SaveDataNew");
  const Result h = WriteWorkSaveSlots();
  if (Failed(h)) return Fail(LW_HERE, h);
  Next(task, &InitialStepStartAdventure);
  return TASK_CONTINUE;
}

TaskResult InitialStepStartAdventure(CTaskInfo* task) {
  TaskSetMode(0);
  // The pending start is dropped only here, after both the restore path and the new-game path have
  // applied it.
  if (CGame* game = GetGameObject()) game->ClearPendingStart();
  Next(task, &AdvPartStart);
  return TASK_CONTINUE;
}

Result WriteWorkSaveSlots() {
  // The debug variable may be missing, which is no error; when present it is zeroed before the
  // slots are written.
  if (i32* debugMode = FindScenarioVariable(u"nDebugMode")) *debugMode = 0;
  CGame* game = GetGameObject();
  // Unlike the steps above, which treat a missing game object as Ok, this needs one and answers
  // NotReady without it.
  if (!game) return TraceLogHr(hr::NotReady, LW_HERE, kTraceError, u"error");
  HRESULT h = game->ApplyPendingStart(PendingLoadIndex);
  if (Failed(h)) {
    ReportFatalSaveError(LW_HERE, h);
    return h;
  }
  // Writing stops at the first failure and nothing is rolled back: if slot 124 fails, 122 and 123
  // have already been written.
  for (u32 n = kWorkSlotFirst; n <= kWorkSlotLast; ++n)
    if (const Result r = game->WriteGameSave(n); Failed(r)) return LogResultError(LW_HERE, r);
  return hr::Ok;
}
