#pragma once
// Pads on SDL: the first game controller as the pad source and every other
// joystick through the joystick provider. SDL delivers pad changes with the
// events the window pumps on the main thread; an event watch latches presses
// there, so a press shorter than a read period is still seen.
#include "platform/base/Types.h"

namespace plat::pads {

// Opens SDL's controller and joystick subsystems and installs both sources.
// False (nothing installed) without SDL, in headless runs, or when SDL fails.
bool InstallSdlPads();
void UninstallSdlPads();
// Whether an attached game controller has this id (vendor low 16 bits,
// product high 16 bits); false while SDL pads are not installed.
bool IsGameControllerProduct(u32 productId);

}  // namespace plat::pads
