#pragma once
// Starts SDL's subsystems for the window, the dialogs, sound and the pads.
#include "platform/base/Types.h"

struct SDL_Window;
struct SDL_Renderer;
union SDL_Event;

namespace plat::sdl {

// Starts the subsystems `flags` (SDL_INIT_* bits) that are not running yet;
// false when SDL cannot. SDL installs no signal handlers of its own: the
// program's watcher thread takes SIGINT and SIGTERM and ends the run in
// order, and a test process keeps the handlers it set.
bool InitSubsystems(u32 flags);

// SDL has one event queue for all windows, and each window's loop (the
// game's, a modal dialog's) reads it. An event of another window is held
// for that window's reader instead of being taken or lost. All on the
// thread that runs SDL.
// The window an event belongs to; 0 for events of no window.
u32 EventWindowId(const SDL_Event& e);
// Keeps `e` for its window's reader. Only the newest events are kept when
// nobody reads a window's for long.
void HoldEvent(const SDL_Event& e);
// The oldest event held for window `windowId`, taken; false when none is.
bool TakeHeldEvent(u32 windowId, SDL_Event* out);
bool HasHeldEvent(u32 windowId);

}  // namespace plat::sdl
