#pragma once
// The module types a scene-object manager can make: null, preset, colour
// filter, key-frame motion, picture animation, vibrate and shake. The
// negative and brightness filters have factories but no row, so no module
// of theirs is made or read back.
#include "Common/AdvObject/Manager.h"

namespace AdvObject {

extern const ModuleFactoryRow kModuleFactoryTable[];

// Makes the table the one every manager registers at Initialize (start-up
// calls it before binding the live manager).
void InstallModuleFactoryTable();

}  // namespace AdvObject
