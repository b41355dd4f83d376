#pragma once
// The start-up task: the program's initialisation finished inside the task
// system, one step per frame, as main procedures of the default root task.
// It prepares the system textures and sound tables, loads the window skins
// and the start-up job on the worker, installs the quit confirmation, and
// after more than a second of frame time hands the root to the logo part.
// The adventure and title parts re-enter it (InitialStepRestart) to start
// play again from a new game or a loaded save.
#include "Common/TaskSystem/TaskInfo.h"
#include "Lib/app/ThreadWorker.h"

class CVTexture;

// The root task's work while the start-up task runs.
class CTWork_Initial : public ITaskWork {
 public:
  CTWork_Initial() = default;
  ~CTWork_Initial() override;

  u32 jobId = 0;      // the awaited background job (0: none)
  u32 startTime = 0;  // the frame timer's total raw ms at InitialTaskStart
  CTaskInfo* child1 = nullptr;  // the logo hand-over waits while it is active
  CTaskInfo* child2 = nullptr;
};

HRESULT GetInitialWork(const CTaskInfo* task, CTWork_Initial** out);

// The start-up job on the worker: sprite buffer, dialog resources, scene
// and sound managers, sound registrations, the game's own job.
class CThreadJob_Initial : public IThreadJob {
 public:
  u32 Run(IThreadJobHandlerInterface* handler) override;
  void Cancel() override { cancelled_ = true; }
  bool IsCancelFlagSet() const { return cancelled_; }

 private:
  bool cancelled_ = false;
};

TaskResult InitialTaskStart(CTaskInfo* task);
TaskResult InitialStepSound(CTaskInfo* task);
TaskResult InitialStepSkinJob(CTaskInfo* task);
TaskResult InitialStepWaitJob(CTaskInfo* task);
TaskResult InitialStepStartJob(CTaskInfo* task);
TaskResult InitialStepStartupCheck(CTaskInfo* task);
TaskResult InitialStepSetQuitHook(CTaskInfo* task);
TaskResult InitialStepGameInit(CTaskInfo* task);
TaskResult InitialStepBeforeLogo(CTaskInfo* task);
TaskResult InitialStepWaitLogo(CTaskInfo* task);
TaskResult InitialStepRestart(CTaskInfo* task);
// The game state made ready for a fresh start, as the restart step and the
// scene replay do it: the game's save data registered, skip and auto off,
// the flags, save state, text history, scene objects, sound objects and
// sound stack and every text-window state cleared, the save data set
// initialised again. The game object's failure is returned.
HRESULT ResetGameStateForStart();
TaskResult InitialStepSaveDataRestore(CTaskInfo* task);
TaskResult InitialStepSaveDataNew(CTaskInfo* task);
TaskResult InitialStepToAdventure(CTaskInfo* task);
TaskResult InitialStepStartAdventure(CTaskInfo* task);

// Work save slots 122..125 after the pending start is applied.
Result WriteWorkSaveSlots();

// 0 when 0 < first <= second, else E_INVALIDARG.
HRESULT ValidateRange(u32 ignored, u32 first, u32 second);

// Set once the start-up reaches the logo wait; cleared by shutdown.
bool IsStartupComplete();
void SetStartupComplete(bool on);

// The two system video textures of the start-up task (released at shutdown).
CVTexture* StartupVideoTexture(u32 which);
void ReleaseStartupVideoTextures();
