#pragma once
// The game object: the engine's side of the game built on it. The engine
// asks the game through it to take part in start-up, saving, loading and
// shutdown; the game's own class implements every operation. The program
// entry publishes its one game object with SetGameObject before start-up
// and withdraws it (null) when the program ends.
#include <string>

#include "Lib/app/Result.h"
#include "platform/base/Types.h"

class CTaskInfo;
class IThreadJobHandlerInterface;

class ILocalSaveData;
class CGame {
 public:
  virtual ~CGame() = default;
  // After the scenario set-up of start-up.
  virtual HRESULT Initialize() = 0;
  virtual HRESULT OnStartupTask() = 0;
  // Runs on the worker thread inside the start-up job.
  virtual HRESULT StartupJob(IThreadJobHandlerInterface* handler) = 0;
  // 0 once start-up may go on, positive while not yet.
  virtual HRESULT PollStartup() = 0;
  virtual void OnShutdown() = 0;
  // Makes the game's local-save data the registered game save data.
  virtual HRESULT RegisterSaveData() = 0;
  // The game's local-save data, registered or not (the title checks a save
  // before the play that registers it starts); null without one.
  virtual ILocalSaveData* GameLocalSaveData() { return nullptr; }
  virtual HRESULT ReleaseSaveData() = 0;
  // The current game state from or into local save file n (n = 0 is refused on writing).
  virtual HRESULT LoadGameSave(u32 n) = 0;
  virtual Result WriteGameSave(u32 n) = 0;
  // Whether the current game state records a playing movie.
  virtual bool IsMovieFlagSet() = 0;
  virtual HRESULT InitSaveData() = 0;
  virtual HRESULT MarkClearData(CTaskInfo* task) = 0;
  virtual HRESULT ApplyPendingStart(u32 n) = 0;
  virtual HRESULT ClearPendingStart() = 0;
  virtual HRESULT OnAdventureEnd() = 0;
  virtual HRESULT Reserved() { return hr::Ok; }
};

// The program-wide game object (null before the entry publishes it).
CGame* GetGameObject();
void SetGameObject(CGame* game);

// ---- the pending start ----
// What the title and adventure parts leave for the start-up task's restart
// step before they hand the root task back to it.

// Local save the restart loads; 0 starts a new game.
extern u32 PendingLoadIndex;
// While set (the adventure part runs), every frame of the main loop adds its
// milliseconds to the play time of the game state.
extern bool PlayTimeCounting;

// Where a restarted play begins, applied by the game object once the state
// it starts from is loaded (ApplyPendingStart).
struct PendingStart {
  std::u16string scriptName;  // empty: the state's own position
  std::u16string label;
  bool freshStart = false;  // new game or carry-over: the state's cleared-data mark goes
  bool bonusStart = false;
};
extern PendingStart g_PendingStart;
