#pragma once
// The system functions of the button row beside the message window: save,
// load, quick save, quick load, backlog, settings, hiding the windows and
// the window/full-screen switch, with the auto and skip toggles the row
// reports by message. A waiting command calls HandleSystemCommand once a
// frame with its own continuation; a chosen function freezes the script,
// runs its steps as the adventure task's main procedures, and lets the
// waiting thread continue with that continuation afterwards.
//
//   HRESULT status = 0;
//   if (HandleSystemCommand(work, thread, &status, advanced, false, &MyWaitStep, 0)) return status;  // input taken
#include "Common/ScenarioControl/ScenarioThread.h"
#include "Common/TaskSystem/TaskInfo.h"

struct SystemTrayRequest;

namespace AdvPart {

class CTWork_Adventure;

// Another system screen is being opened this frame.
constexpr HRESULT kHrScreenBusy = static_cast<HRESULT>(0x80040200u);

// True when the frame's input went to the system (the waiting command must
// not advance); the outcome is in `status`. `thread` is the waiting
// command's thread (null: the root), which the continuation resumes.
// `hitTestArg` is the row's keep-modes flag. A non-zero `unsupportedAfter`
// is refused.
bool HandleSystemCommand(CTWork_Adventure* work, CScenarioThread* thread, HRESULT* status, bool* advanced,
                         bool hitTestArg, ScenarioStep continuation, u32 unsupportedAfter);
// Runs the row's input for this frame while it is active; `chosen` tells
// whether it gave a command.
HRESULT HitTestSystemTray(CTWork_Adventure* work, bool* chosen);
// The row's notices (task message 16): the auto and skip toggles, the click
// sound, and the choice window's first item for a navigation request.
int TrayCommandNotice(CTWork_Adventure* work, SystemTrayRequest* request);

// Lets the interrupted command's thread continue with its continuation and
// the main step run again; the button row is enabled. A thread that is gone
// fails with E_FAIL.
HRESULT ResumeAdvScript(CTWork_Adventure* work);

// The functions' steps.
TaskResult AdvStepSaveWindow(CTaskInfo* task);
TaskResult AdvStepLoadWindow(CTaskInfo* task);
TaskResult AdvStepSaveLoadPrepare(CTaskInfo* task);
TaskResult AdvStepSaveLoadOpen(CTaskInfo* task);
TaskResult AdvStepSaveLoadClosed(CTaskInfo* task);
TaskResult AdvStepSaveLoadResult(CTaskInfo* task);
TaskResult AdvStepAfterSystem(CTaskInfo* task);
TaskResult AdvStepQuickSaveAsk(CTaskInfo* task);
TaskResult AdvStepQuickSaveCapture(CTaskInfo* task);
TaskResult AdvStepQuickSave(CTaskInfo* task);
TaskResult AdvStepResumeScript(CTaskInfo* task);
TaskResult AdvStepQuickLoadAsk(CTaskInfo* task);
TaskResult AdvStepQuickLoad(CTaskInfo* task);
TaskResult AdvStepBackLog(CTaskInfo* task);
TaskResult AdvStepBackLogOpen(CTaskInfo* task);
TaskResult AdvStepBackLogClosed(CTaskInfo* task);
TaskResult AdvStepBackLogNext(CTaskInfo* task);
TaskResult AdvStepBackLogResume(CTaskInfo* task);
TaskResult AdvStepSettings(CTaskInfo* task);
TaskResult AdvStepSettingsOpen(CTaskInfo* task);
TaskResult AdvStepSettingsClosed(CTaskInfo* task);
TaskResult AdvStepHideUi(CTaskInfo* task);
TaskResult AdvStepHiddenUi(CTaskInfo* task);
TaskResult AdvStepShowUi(CTaskInfo* task);

}  // namespace AdvPart
