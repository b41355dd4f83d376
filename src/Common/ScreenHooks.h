#pragma once
// The calls that start-up, the main window and shutdown make into screens
// built on top of the engine. Each screen fills its setter when it wires
// itself in; an entry left empty traces "not available: <name>" once and
// fails the way the caller fails when that screen cannot start:
//   part entries          the root task records a fatal error (the program ends
//                         through the exit dialog)
//   ShowBootSettingDialog cancelled (the program ends quietly)
//   RunSettingsDialog     no dialog (the system file is still saved)
//   the others            nothing is done
// Setting null empties an entry again (tests).
#include "Common/TaskSystem/TaskInfo.h"
#include "platform/base/Types.h"

struct BootSettings;
class CDeviceInfoList;
class CSystemInf;
class CKeyAssignInfo;
class CAnalogKeySettingPack;
namespace plat::gfx {
class System;
}
namespace plat::ui {
class Window;
}

// ---- entries of the parts (root-task main procedures) ----
TaskResult LogoPartStart(CTaskInfo* task);
TaskResult TitlePartStart(CTaskInfo* task);
TaskResult AdvPartStart(CTaskInfo* task);
void SetLogoPartStart(TaskProc proc);
void SetTitlePartStart(TaskProc proc);
void SetAdvPartStart(TaskProc proc);
// The title's own entry for a part that switches to it later; null (traced
// "not available" once) while the title has not filled it.
TaskProc FilledTitlePartStart();
// The extras part's two ways in from the title: the CG gallery and the
// scene replay. One setter fills both.
TaskResult StartCgGallery(CTaskInfo* task);
TaskResult StartSceneReplay(CTaskInfo* task);
void SetExtrasStarts(TaskProc cgGallery, TaskProc sceneReplay);

// ---- settings dialogs ----
// The start-up settings dialog: true when the player accepted the mode in
// `settings` (also when it accepts the stored mode without showing itself).
using ShowBootSettingDialogProc = bool (*)(void* instance, void* owner, plat::gfx::System* d3d, BootSettings* settings,
                                           CDeviceInfoList* devices, u32* out);
bool ShowBootSettingDialog(void* instance, void* owner, plat::gfx::System* d3d, BootSettings* settings,
                           CDeviceInfoList* devices, u32* out);
void SetShowBootSettingDialog(ShowBootSettingDialogProc proc);

// The settings dialog run modally: true on OK.
using RunSettingsDialogProc = bool (*)(void* owner, CSystemInf* record, CKeyAssignInfo* keys,
                                       CAnalogKeySettingPack* analog, bool soundNotRunning, bool applyOnClose);
bool RunSettingsDialog(void* owner, CSystemInf* record, CKeyAssignInfo* keys, CAnalogKeySettingPack* analog,
                       bool soundNotRunning, bool applyOnClose);
void SetRunSettingsDialog(RunSettingsDialogProc proc);

// Registers the settings dialogs' templates with the dialog layer.
using RegisterSettingsTemplatesProc = void (*)();
void RegisterSettingsTemplates();
void SetRegisterSettingsTemplates(RegisterSettingsTemplatesProc proc);

// The modeless settings dialog's window; null while it is closed.
using GetSettingsDialogWindowProc = plat::ui::Window* (*)();
plat::ui::Window* GetSettingsDialogWindow();
void SetGetSettingsDialogWindow(GetSettingsDialogWindowProc proc);

// Forgets which empty entries have been traced already (tests).
void ResetScreenHookTraces();
