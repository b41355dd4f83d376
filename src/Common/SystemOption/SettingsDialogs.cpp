#include "Common/SystemOption/SettingsDialogs.h"

#include "Common/ScreenHooks.h"
#include "Common/SystemOption/SettingListPropProc/SettingListProp.h"
#include "Common/SystemOption/SettingListPropProc/SettingPageTable.h"

namespace {

bool RunSettingsDialogHook(void* owner, CSystemInf* record, CKeyAssignInfo* keys, CAnalogKeySettingPack* analog,
                           bool soundNotRunning, bool applyOnClose) {
  return RunSettingsDialogModal(static_cast<plat::ui::Dialog*>(owner), record, keys, analog, soundNotRunning,
                                applyOnClose);
}

plat::ui::Window* SettingsWindowHook() { return GetSettingsDialog(); }

}  // namespace

void InstallSettingsDialogs() {
  SetRunSettingsDialog(&RunSettingsDialogHook);
  SetRegisterSettingsTemplates(&RegisterSettingsDialogTemplates);
  SetGetSettingsDialogWindow(&SettingsWindowHook);
}
