/*
 * Connects the program's dialog hooks to the settings dialogs. InstallSettingsDialogs stores the
 * host factory, binds the pages and registers the hooks, which turn untyped owner pointers back
 * into their types and pass the call on.
 */
#include "Common/SystemOption/SettingsDialogs.h"

#include "Common/ScreenHooks.h"
#include "Common/SystemOption/BootSettingDialog.h"
#include "Common/SystemOption/SettingListPropProc/SettingListProp.h"
#include "Common/SystemOption/SettingListPropProc/SettingPageTable.h"
#include "Common/SystemOption/SettingListPropProc/SettingPages.h"
#include "platform/ui/Host.h"

namespace {

SettingsDialogHostFactory g_ownHost = nullptr;

bool BootDialogHook(void*, void* owner, plat::gfx::System* d3d, BootSettings* settings, CDeviceInfoList* devices,
                    u32*) {
  std::unique_ptr<plat::ui::Host> own;
  // A host is made only when none is current, so an existing one is left in place.
  if (!plat::ui::CurrentHost() && g_ownHost && (own = g_ownHost())) plat::ui::SetCurrentHost(own.get());
  const bool ok = ShowBootSettingDialogOnHost(static_cast<plat::Window*>(owner), d3d, settings, devices, nullptr);
  // Clears the current host before `own` is destroyed on return, which would otherwise leave a
  // dangling pointer. Null is also what was current before.
  if (own) plat::ui::SetCurrentHost(nullptr);
  return ok;
}

bool RunSettingsDialogHook(void* owner, CSystemInf* record, CKeyAssignInfo* keys, CAnalogKeySettingPack* analog,
                           bool soundNotRunning, bool applyOnClose) {
  // The caller's `owner` must have been a plat::ui::Dialog*, whereas the start-up hook expects a
  // plat::Window*.
  return RunSettingsDialogModal(static_cast<plat::ui::Dialog*>(owner), record, keys, analog, soundNotRunning,
                                applyOnClose);
}

plat::ui::Window* SettingsWindowHook() { return GetSettingsDialog(); }

}  // namespace

void InstallSettingsDialogs(SettingsDialogHostFactory ownHost) {
  g_ownHost = ownHost;
  BindSettingsPages();
  SetShowBootSettingDialog(&BootDialogHook);
  SetRunSettingsDialog(&RunSettingsDialogHook);
  SetRegisterSettingsTemplates(&RegisterSettingsDialogTemplates);
  SetGetSettingsDialogWindow(&SettingsWindowHook);
}
