#pragma once
// The dialog host for a run: over the game window when there is a real one,
// else headless (no display, LANTERNWAKE_HEADLESS, or no SDL in this build).
#include <memory>

#include "platform/ui/Host.h"

namespace plat::ui {

// `sdlWindow` is the game window's SDL_Window* (null: headless). The caller
// keeps the host and installs it with SetCurrentHost.
std::unique_ptr<Host> CreateDialogHost(void* sdlWindow);

}  // namespace plat::ui
