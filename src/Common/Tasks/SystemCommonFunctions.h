#pragma once
// The system functions a game part runs on a small invisible task: the save
// window, the load window, quick save, quick load, the backlog, the settings
// dialog and the returns to the title and to scene selection. The task locks
// the caller's item control while it works, opens the screens of other
// parts, fades out where the function leaves the scene, and tells its parent
// by message 16 what happened; it never ends itself.
//
//   CreateSystemCommonFunctionsTask(&cell, parentTask, sysfn::QuickLoad, 0, 0, draw, &mouse, &GsUIF::g_UIFControl);
//   ... the parent's message procedure reads SystemFunctionsNotice records;
//   after code 3, 4, 5 or 6 it resets the cell.
#include "Lib/app/Result.h"
#include "Common/SaveControl/SaveDataWindow.h"
#include "Common/TaskSystem/TaskInfo.h"
#include "Common/UserInterface/UIFControl.h"

namespace sysfn {
// The functions.
constexpr u32 SaveWindow = 0, LoadWindow = 1, QuickSave = 2, QuickLoad = 3, BackLog = 4, Settings = 5, ToTitle = 6,
              ToSceneSelect = 7, kFunctionCount = 8;
// Creation flags: bits 0 and 1 choose the save window's request flags, bit 2
// captures the screen first (not with bit 0).
constexpr u32 NoSave = 0x1, NoLoad = 0x2, Capture = 0x4;
// Codes of the notice to the parent.
constexpr u32 ScreenOpened = 0;   // a save or load window, the backlog or the settings opened
constexpr u32 ScreenClosed = 1;   // that screen has closed
constexpr u32 OtherNotice = 2;    // sent by no state
constexpr u32 Over = 3;           // nothing further to do
constexpr u32 LoadFile = 4;       // load the save file of the notice's index
constexpr u32 FadedToTitle = 5;   // faded out for the return to the title
constexpr u32 FadedToScenes = 6;  // faded out for the return to scene selection
// The time of the fade before a return.
constexpr u32 kReturnFadeMs = 200;
constexpr u32 kReturnFadeDrawPriority = 0xFFFFFFF0u;
}  // namespace sysfn

// The record message 16 points to.
struct SystemFunctionsNotice {
  CTaskInfo* task;
  u32 code;
  i32 fileIndex;
};

class CTWork_SystemCommonFunctions : public ITaskWork {
 public:
  CTWork_SystemCommonFunctions() = default;
  // Resets the tasks of both cells and gives the control's input back.
  ~CTWork_SystemCommonFunctions() override;

  // E_INVALIDARG for a null task, a function past 7 or a null control.
  HRESULT Init(CTaskInfo* task, u32 function, u32 flags, u32 movePriority, u32 drawPriority, u8* optionByte,
               GsUIF::CControl* control);
  // Runs the current state once; a failure is the caller's fatal error.
  // A state's failure, with the file it read where it read one.
  Result RunState();
  // The one sender of code 2; nothing calls it.
  void SendOtherNotice();

  CTaskInfo* task = nullptr;
  CTaskInfo* queryTask = nullptr;
  CTaskInfo* fadeTask = nullptr;
  u32 state = 0;
  u32 flags = 0;
  u8 option = 0;
  u8* callerOption = nullptr;
  i32 answer = 0;
  SaveDataWindowRequest request;
  bool inputLocked = false;
  GsUIF::CControl* control = nullptr;

 private:
  void Notify(u32 code);
  void UnlockInput();
  HRESULT ReportLast(u32 code);
  HRESULT Finish();
  HRESULT Decide();
  HRESULT Refused(const SourcePos* where, HRESULT h);
  HRESULT PrepareRequest(u32 mode);
  HRESULT AskReturn(const char16_t* message, u32 confirm);
  HRESULT WaitReturnAnswer(u32 nextState);
  HRESULT FadeOutAndReport(u32 code);

  Result StateIdle();
  Result StateQuickSaveCapture();
  Result StateQuickSave();
  Result StateQuickLoadAsk();
  Result StateQuickLoad();
  Result StateSaveRequest();
  Result StateLoadRequest();
  Result StateOpenSaveWindow();
  Result StateSaveWindowClosed();
  Result StateLoad();
  Result StateResetTimer();
  Result StateOpenBackLog();
  Result StateScreenClosed();
  Result StateOpenSettings();
  Result StateAskTitle();
  Result StateTitleAnswer();
  Result StateFadeToTitle();
  Result StateAskScenes();
  Result StateScenesAnswer();
  Result StateFadeToScenes();

  using StateProc = Result (CTWork_SystemCommonFunctions::*)();
  static const StateProc kStates[22];
};

HRESULT CreateSystemCommonFunctionsTask(CTaskInfo** cell, CTaskInfo* parent, u32 function, u32 flags,
                                        u32 movePriority, u32 drawPriority, u8* optionByte, GsUIF::CControl* control);
TaskResult SystemFunctionsMove(CTaskInfo* task);
int SystemFunctionsOnMessage(CTaskInfo* task, u32 message, uintptr_t parameter);
HRESULT GetSystemCommonFunctionsWork(const CTaskInfo* task, CTWork_SystemCommonFunctions** out);
