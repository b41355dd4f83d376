#pragma once
// The adventure task's work: the host of one scenario run. It keeps the
// adventure's own part of the game state ("ADVC", its save data) and the
// cell of the field map it opened; the operations below are what the script
// commands call on it.
#include "Common/DirectGraphics/Texture.h"
#include "Common/Menu/Menu.h"
#include "Common/SaveControl/SaveDataWindow.h"
#include "Common/ScenarioControl/ScenarioThread.h"
#include "Common/TaskSystem/ChildNotice.h"
#include "Common/TaskSystem/TaskInfo.h"
#include "Game/AdvPart/AdvSaveData.h"
#include "Lib/user/PadVibration.h"

class CLocalSceneParamList;
class CTWork_Scenario;
namespace GsUIF {
class CItem;
}

namespace AdvPart {

// The field map is not open, so nothing can be handed back to it.
constexpr HRESULT kHrFieldMapNotOpen = static_cast<HRESULT>(0x8000000Au);

// What kind of run the adventure is: a story from a save or a new game, a
// child run started with a list and a record of its own, a scene replay,
// or an adventure nested in another.
enum AdvKind : u8 { kAdvKindNormal = 0, kAdvKindChild = 1, kAdvKindSceneReplay = 2, kAdvKindNested = 3 };

// The system functions the button row may offer, as a mask.
constexpr u32 kAdvFunctionSave = 1;
constexpr u32 kAdvFunctionLoad = 2;
constexpr u32 kAdvFunctionQuickSave = 4;
constexpr u32 kAdvFunctionQuickLoad = 8;

// The adventure's end reports to its creator (code of the ChildNotice).
constexpr u32 ADV_END_LOAD = 0;     // load the save in `value` (1 to 120)
constexpr u32 ADV_END_RESTART = 1;  // start the adventure part again on the current game state
constexpr u32 ADV_END_TITLE = 2;    // back to the title
constexpr u32 ADV_END_RETURN = 3;   // back to the creator (scene replay, a child run)

// What the field map reports to the adventure (code of its ChildNotice).
constexpr u32 kFieldMapEvent = 0;       // continue at `label` in file `text` (empty: the current file)
constexpr u32 kFieldMapLoad = 1;        // load the save in `value`
constexpr u32 kFieldMapTitle = 2;       // back to the title
constexpr u32 kFieldMapNested = 3;      // play file `valueText` at label `text`, then come back
constexpr u32 kFieldMapSuspend = 4;     // suspend the adventure's UI
constexpr u32 kFieldMapResume = 5;      // lift that suspension
// A suspension taken with the lock refuses the map's suspend and resume.
constexpr HRESULT kHrAdvSuspendLocked = static_cast<HRESULT>(0x80040202u);
// The save the field map chose cannot be read; the player was told.
constexpr HRESULT kHrAdvSaveUnreadable = static_cast<HRESULT>(0x80040205u);

// How a creator other than the adventure part starts the adventure: at a
// file and label, or on the threads recorded in its own list.
struct AdvStartParams {
  const char16_t* file = nullptr;
  const char16_t* label = nullptr;
  u8 spare = 0;
  u8 child = 0;  // a child run: needs both the list and the record
  CLocalSceneParamList* sceneList = nullptr;
  CAdvSaveData* saveData = nullptr;
};

class CTWork_Adventure : public ITaskWork {
 public:
  CTWork_Adventure();
  ~CTWork_Adventure() override;

  // Takes the task, builds the UI root and the scenario task and places the
  // script: on the start parameters' file and label or list, or, without
  // them, by the restore mode of the game state's record (continue, new
  // game, repair at the restore label, start at a label, nested run). The
  // scenario task is left frozen; the opening steps release it.
  Result Start(CTaskInfo* task, const AdvStartParams* params, GsUIF::CItem* uiParent, u16 uiItemId);
  // Task message 7: the run's record, objects and sound into the game
  // state (a child run into its creator's record).
  HRESULT StoreState();
  // The cleared-data save's new-game mark: restore mode 1 held for the saves
  // of the one save window the question leads to; dropping it puts back the
  // mode it replaced, so later saves of the run continue where they are made.
  void HoldNewGameMark();
  void DropNewGameMark();

  // Switches of the step chain, for the commands and the field map.
  void EnterFieldMap();
  void RequestEnd();
  void RequestEnd2();  // the same, for the other end command
  HRESULT LoadFromFieldMap(i32 index);
  void EndFromFieldMap();
  HRESULT EnterNestedAdventure(const char16_t* file, const char16_t* label);
  HRESULT LeaveNestedAdventure();
  // Puts the scene back to the snapshot of work file 124 and restarts at its
  // label: the positions, message window 0, the stored objects, sound and
  // sound stack and the ADVC record come from the snapshot, the variables
  // and everything else stay. A file that cannot be read changes nothing
  // (its error is answered before anything is touched).
  HRESULT ReturnToSnapshot124();
  // Takes the whole game state back to work file 125 and restarts on it; no
  // command reaches it. A file that cannot be read changes nothing.
  HRESULT RollBackToSnapshot125();
  // A notice of the field map (task message 16 from fieldMapTask).
  Result FieldMapNotice(const ChildNotice* notice);

  // Hands control back to the open field map: remembers where the script
  // stood (`file`, the scene list's script name when null or empty, and
  // `label`, each cut to 259 characters) and lets the map take input.
  // kHrFieldMapNotOpen unless the map was opened and its task is active.
  HRESULT SetFieldMapReturn(const char16_t* file, const char16_t* label);

  // The system functions allowed now: by kind (all four for a normal or a
  // child run, none for a replay or a nested run), less saving when
  // permission bit 0 is clear and quick saving when bit 1 is clear; a child
  // run never saves.
  u32 GetSystemFunctionMask() const;

  // ---- services for the script commands and the step chain (AdvWorkServices.cpp) ----
  // Building and releasing the UI.
  HRESULT CreateSystemTray();
  HRESULT CreateWaitIcon();
  Result CreateWindows();
  Result EnsureWindow();
  Result SetWindowSkin(i32 window, const char16_t* name);
  HRESULT ReleaseUi();
  HRESULT ResetChildTasks();
  HRESULT ResetEffects();
  HRESULT ResetSavedStates();
  Result RestoreObjects();
  HRESULT CreateBlackout();
  // Showing, hiding, suspending.
  HRESULT SetTasksVisible(bool visible);
  HRESULT SetUiVisible(bool show);
  HRESULT ShowWindows(bool motion);
  HRESULT HideWindows(bool motion);
  bool IsWindowMotionRunning();
  void FinishWindowMotion();
  HRESULT Suspend(bool locked);
  HRESULT Resume(bool locked);
  void EnableSystemTray();
  void DisableSystemTray();
  HRESULT SetTrayButtons(u32 mask);
  HRESULT RefreshTrayButtons();
  // Message window and text.
  HRESULT SetCurrentWindowIndex(i32 index);
  i32 GetCurrentWindowIndex() const { return currentWindow; }
  CTaskInfo* GetCurrentWindow() const;
  CTaskInfo* GetWindow(i32 index) const;
  HRESULT ResetWindowText(i32 index);
  HRESULT ClearWindowText();
  HRESULT ApplySkipTextMode(bool on);
  HRESULT SetTextPhase(i32 phase);
  void SetClickWait(bool on) { clickWait = on ? 1 : 0; }
  HRESULT SetTextAdvanceMode(u32 mode);
  u32 GetTextAdvanceMode() const { return saveData.textAdvanceMode; }
  u32 GetTextCharCount();
  u32 AutoWaitTime();
  HRESULT ResetWindowState() { return hr::Ok; }
  // Wait icon.
  HRESULT ShowWaitIcon(i32 window, i32 kind, bool showNow);
  HRESULT UpdateWaitIcon(bool autoMode, bool skipMode, bool fastForward);
  // Permissions and others.
  bool IsSaveAllowed() const { return (GetSystemFunctionMask() & kAdvFunctionSave) != 0; }
  HRESULT SetPermission(u32 bit, bool on);
  HRESULT SetPadVibration(u32 motor, u32 strength, i32 timeMs);
  // Kept though nothing calls them.
  CTaskInfo* GetCurrentWindow2() const { return GetCurrentWindow(); }
  CTaskInfo* GetWindow2(i32 index) const { return GetWindow(index); }
  HRESULT ShowCurrentWaitIcon(i32 kind, bool showNow) { return ShowWaitIcon(currentWindow, kind, showNow); }
  bool IsTrayAutoWaitRunning() const;
  bool IsTrayAllowed() const { return trayAllowed != 0; }
  bool HasPermission(u32 bit) const { return saveData.GetPermission(bit); }
  HRESULT ShowSystemTray();
  Result BuildUi();
  HRESULT RefreshTrayPermission();
  Result DebugScenarioJump();

  CTaskInfo* task = nullptr;
  CTaskInfo* scenarioTask = nullptr;
  CTaskInfo* trayTask = nullptr;
  CTaskInfo* popupTask = nullptr;  // nothing creates the popup menu
  CTaskInfo* queryTask = nullptr;
  CTaskInfo* blackoutTask = nullptr;
  GsUIF::CItem* uiRoot = nullptr;
  CTaskInfo* windows[1] = {};
  i32 currentWindow = -1;
  CTaskInfo* waitIconTask = nullptr;
  i32 waitIconWindow = -1;
  i32 waitIconKind = 8;
  i32 textPhase = 0;
  u8 suspended = 0;
  u8 suspendLocked = 0;
  ScenarioStep resumeStep = nullptr;  // the interrupted command's continuation
  u32 resumeStepArg = 0;
  // The thread of the interrupted command, as ids below the root (depth 0:
  // the root): a command of a side thread goes on there, not on the root.
  u16 resumeThreadPath[kSceneIdPathMax] = {};
  u32 resumeThreadDepth = 0;
  i32 dialogResult = 0;
  GsMenu::CMenu menu;
  CVTexture* menuTexture = nullptr;
  CSTexture menuImage;
  u8 busy = 0;  // from the start until the opening fade has ended, and once an end is requested
  u8 clickWait = 0;
  u8 uiHiddenByPlayer = 0;
  u8 savedVisible[4] = {};  // message window 0, the button row, the wait icon, the choice window
  SaveDataWindowRequest saveRequest;
  u8 kind = kAdvKindNormal;
  u8 trayAllowed = 0;
  CTaskInfo* vibrateTask = nullptr;
  CTaskInfo* flashTask = nullptr;
  CTaskInfo* surpriseTask = nullptr;
  CTaskInfo* shakeTask = nullptr;
  CTaskInfo* focusLineTask = nullptr;
  CTaskInfo* smoothTask = nullptr;
  CTaskInfo* transitionTask = nullptr;
  CTaskInfo* fadeTask = nullptr;
  CTaskInfo* choiceTask = nullptr;
  CTaskInfo* fieldMapTask = nullptr;
  CTaskInfo* movieTask = nullptr;
  u8 openedByKey = 0;
  CAdvSaveData saveData;
  bool newGameMarkHeld = false;
  u8 restoreModeBeforeMark = 0;
  CAdvSaveData* sourceSaveData = nullptr;     // the record saveData was taken from
  CLocalSceneParamList* sceneList = nullptr;  // the positions the scenario task runs on
  u8 movieFlag = 0;
  CPadVibration padVibrations[2];
};

// The adventure work whose scenario task this is: the scenario task's work
// holds it as its user value (the work's ITaskWork address). E_FAIL, traced,
// when the task has no scenario work or no adventure work behind it.
HRESULT GetAdventureWork(CTaskInfo* scenarioTask, CTWork_Adventure** out);

// What the field-map commands reach from their scenario task: its scenario
// work, the adventure's task and the cell of the field-map task.
struct FmsAdventureTasks {
  CTWork_Scenario* scenario = nullptr;
  CTaskInfo* adventureTask = nullptr;
  CTaskInfo** fieldMapTask = nullptr;
};
// As GetAdventureWork; `out` is cleared on failure.
HRESULT FmsGetAdventureTasks(CTaskInfo* scenarioTask, FmsAdventureTasks* out);

// Set by the return to snapshot 124 and taken by the next start in restore
// mode 2: that start keeps the stored objects and sound the snapshot brought
// and clears only the saved effect states.
void MarkSnapshotReturn();
bool TakeSnapshotReturn();

// Whether the adventure task is active and its work busy (opening, or
// ending). False for a task that is gone or holds no adventure work.
bool IsAdventureBusy(CTaskInfo* adventureTask);

// The end procedure handed to the scenario task: the adventure ends through
// its own commands, so the scenario's end reports nothing (0).
HRESULT AdvScenarioEnd(i32 a, i32 b, uintptr_t user, i32* out);

// Creates the adventure task in `cell` under `parent` with its work and
// starts it (`params` null for the adventure part; scene replay passes its
// own). A failed start ends the new task again and returns the failure.
Result CreateAdventureTask(CTaskInfo** cell, CTaskInfo* parent, u32 movePriority, const AdvStartParams* params,
                            GsUIF::CItem* uiParent, u16 uiItemId);
// The adventure task's message procedure: 7 store the state, 10 the
// settings changed, 16 a child reports.
int AdvWorkMessage(CTaskInfo* task, u32 message, uintptr_t parameter);

}  // namespace AdvPart
