#pragma once
// Starts SDL's subsystems for the window, the dialogs, sound and the pads.
#include "platform/base/Types.h"

namespace plat::sdl {

// Starts the subsystems `flags` (SDL_INIT_* bits) that are not running yet;
// false when SDL cannot. SDL installs no signal handlers of its own: the
// program's watcher thread takes SIGINT and SIGTERM and ends the run in
// order, and a test process keeps the handlers it set.
bool InitSubsystems(u32 flags);

}  // namespace plat::sdl
