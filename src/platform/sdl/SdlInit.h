#pragma once
// Starts SDL's subsystems for the window, the dialogs, sound and the pads.
#include "platform/base/Types.h"

struct SDL_Window;
struct SDL_Renderer;

namespace plat::sdl {

// Starts the subsystems `flags` (SDL_INIT_* bits) that are not running yet;
// false when SDL cannot. SDL installs no signal handlers of its own: the
// program's watcher thread takes SIGINT and SIGTERM and ends the run in
// order, and a test process keeps the handlers it set.
bool InitSubsystems(u32 flags);

// The one renderer of `window`, made on first use (accelerated if SDL can,
// else in software); null when none can be made. SDL allows a single
// renderer per window, so everything that draws into the game's window (its
// frames, the dialogs over them) shares this one. It belongs to the window
// and goes with it: users destroy only their own textures, never it.
SDL_Renderer* WindowRenderer(SDL_Window* window);

}  // namespace plat::sdl
