/*
 * Routes the engine's calls into its screens through plain function pointers, one per entry, that
 * start null and are filled by setters. A call through a filled entry passes its arguments and
 * result straight on. An empty entry ends in NotAvailable, which traces its name once by means of
 * a shared bit mask until ResetScreenHookTraces clears it; the part entries then also report a
 * fatal error, while the others return false or null or just return. A setter must run before the
 * matching call to have an effect on it.
 */
#include "Common/ScreenHooks.h"

#include <atomic>

#include "Common/ExitError.h"
#include "Lib/app/Trace.h"

namespace {

// Each value is a bit position in g_traced, so the entries must stay within 32.
enum Hook : u32 {
  kLogo,
  kTitle,
  kAdv,
  kCgGallery,
  kSceneReplay,
  kBootDialog,
  kSettingsDialog,
  kTemplates,
  kSettingsWindow,
  kHookCount
};

TaskProc g_logo = nullptr;
TaskProc g_title = nullptr;
TaskProc g_adv = nullptr;
TaskProc g_cgGallery = nullptr;
TaskProc g_sceneReplay = nullptr;
ShowBootSettingDialogProc g_bootDialog = nullptr;
RunSettingsDialogProc g_settingsDialog = nullptr;
RegisterSettingsTemplatesProc g_templates = nullptr;
GetSettingsDialogWindowProc g_settingsWindow = nullptr;

std::atomic<u32> g_traced{0};

// Once per entry: a screen missing from this build is worth one line, not one per frame.
void NotAvailable(const SourcePos* where, Hook hook, const char16_t* name) {
  // With kAdv = 2 the bit is 4: the first fetch_or returns a mask without 4 and the line is
  // traced, later ones return it with 4 set and leave. Setting and testing in one atomic step
  // keeps two threads from both tracing.
  const u32 bit = 1u << hook;
  if (g_traced.fetch_or(bit) & bit) return;
  TraceLog(where, kTraceError, u"not available: %s", name);
}

// The position comes from the calling entry, so the trace and the error report carry that one and
// not this helper's.
TaskResult PartEntry(const SourcePos* where, TaskProc proc, CTaskInfo* task, Hook hook, const char16_t* name) {
  if (proc) return proc(task);
  NotAvailable(where, hook, name);
  ReportFatalError(where, hr::NotImpl);
  return TASK_ERROR;
}

}  // namespace

TaskResult LogoPartStart(CTaskInfo* task) { return PartEntry(LW_HERE, g_logo, task, kLogo, u"LogoPartStart"); }
TaskResult TitlePartStart(CTaskInfo* task) { return PartEntry(LW_HERE, g_title, task, kTitle, u"TitlePartStart"); }
TaskResult AdvPartStart(CTaskInfo* task) { return PartEntry(LW_HERE, g_adv, task, kAdv, u"AdvPartStart"); }
void SetLogoPartStart(TaskProc proc) { g_logo = proc; }
void SetTitlePartStart(TaskProc proc) { g_title = proc; }
// Hands out the pointer without calling it, and shares the kTitle bit with TitlePartStart, so the
// two produce one trace between them.
TaskProc FilledTitlePartStart() {
  if (!g_title) NotAvailable(LW_HERE, kTitle, u"TitlePartStart");
  return g_title;
}
void SetAdvPartStart(TaskProc proc) { g_adv = proc; }
TaskResult StartCgGallery(CTaskInfo* task) {
  return PartEntry(LW_HERE, g_cgGallery, task, kCgGallery, u"StartCgGallery");
}
TaskResult StartSceneReplay(CTaskInfo* task) {
  return PartEntry(LW_HERE, g_sceneReplay, task, kSceneReplay, u"StartSceneReplay");
}
void SetExtrasStarts(TaskProc cgGallery, TaskProc sceneReplay) {
  g_cgGallery = cgGallery;
  g_sceneReplay = sceneReplay;
}

bool ShowBootSettingDialog(void* instance, void* owner, plat::gfx::System* d3d, BootSettings* settings,
                           CDeviceInfoList* devices, u32* out) {
  if (g_bootDialog) return g_bootDialog(instance, owner, d3d, settings, devices, out);
  NotAvailable(LW_HERE, kBootDialog, u"ShowBootSettingDialog");
  return false;
}
void SetShowBootSettingDialog(ShowBootSettingDialogProc proc) { g_bootDialog = proc; }

bool RunSettingsDialog(void* owner, CSystemInf* record, CKeyAssignInfo* keys, CAnalogKeySettingPack* analog,
                       bool soundNotRunning, bool applyOnClose) {
  if (g_settingsDialog) return g_settingsDialog(owner, record, keys, analog, soundNotRunning, applyOnClose);
  NotAvailable(LW_HERE, kSettingsDialog, u"RunSettingsDialog");
  return false;
}
void SetRunSettingsDialog(RunSettingsDialogProc proc) { g_settingsDialog = proc; }

void RegisterSettingsTemplates() {
  if (g_templates) return g_templates();
  NotAvailable(LW_HERE, kTemplates, u"RegisterSettingsTemplates");
}
void SetRegisterSettingsTemplates(RegisterSettingsTemplatesProc proc) { g_templates = proc; }

plat::ui::Window* GetSettingsDialogWindow() {
  if (g_settingsWindow) return g_settingsWindow();
  NotAvailable(LW_HERE, kSettingsWindow, u"GetSettingsDialogWindow");
  return nullptr;
}
void SetGetSettingsDialogWindow(GetSettingsDialogWindowProc proc) { g_settingsWindow = proc; }

void ResetScreenHookTraces() { g_traced = 0; }
