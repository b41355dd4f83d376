/*
 * Ties each module type number to the MakeModule instance that creates and deletes its class, and
 * hands the rows to CManager.
 */
#include "Common/AdvObject/Module/ModuleFactoryTable.h"

#include "Common/AdvObject/Module/FilterModules.h"
#include "Common/AdvObject/Module/KeyFrameMotionModule.h"
#include "Common/AdvObject/Module/ModuleSupport.h"
#include "Common/AdvObject/Module/NullModule.h"
#include "Common/AdvObject/Module/PictAnimModule.h"
#include "Common/AdvObject/Module/PresetModule.h"
#include "Common/AdvObject/Module/ShakeModule.h"
#include "Common/AdvObject/Module/VibrateModule.h"

namespace AdvObject {

// The row with the null factory closes the list: the header declares the array without a length,
// so a new type's row goes above it.
const ModuleFactoryRow kModuleFactoryTable[] = {
    {kModuleNull, &MakeModule<CModule_Null>},
    {kModulePreset, &MakeModule<CModule_Preset>},
    {kModuleFilterColor, &MakeModule<CModule_Filter_Color>},
    {kModuleKeyFrameMotion, &MakeModule<CModule_Animation_KeyFrameMotion>},
    {kModulePictAnim, &MakeModule<CModule_Animation_PictAnim>},
    {kModuleVibrate, &MakeModule<CModule_TempMotion_Vibrate>},
    {kModuleShake, &MakeModule<CModule_TempMotion_Shake>},
    {0, nullptr},
};

void InstallModuleFactoryTable() { CManager::SetFactoryTable(kModuleFactoryTable); }

}  // namespace AdvObject
