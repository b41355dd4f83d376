#pragma once
// Dialogs over an SDL window: the window's events become dialog input and
// frames are shown through the window's renderer.
#include <memory>

#include "platform/ui/OverlayHost.h"

namespace plat::ui {

// `sdlWindow` is an SDL_Window* the caller keeps (the game window), or null:
// then the surface opens a window itself, of `size` until the first dialog
// is painted in it; from then on it follows the dialogs
// (OverlaySurface::FollowsDialogs). Null when SDL cannot.
// `loopReadsInput`: the window's own loop reads its events and hands the
// dialogs theirs (the game window's main loop), so between modal loops the
// surface reads none of them.
std::unique_ptr<OverlaySurface> CreateSdlDialogSurface(void* sdlWindow, Size size, bool loopReadsInput = false);
// The shown pixel at (x, y) as 0xAARRGGBB, for tests; false when unreadable.
bool ReadSdlSurfacePixel(OverlaySurface* surface, i32 x, i32 y, u32* out);
// The SDL_Window the surface shows in, for tests; null for other surfaces.
void* SdlSurfaceWindow(OverlaySurface* surface);
// An SDL event (an SDL_Event*) as dialog input; false for events dialogs do
// not take. Keys are named by their place on the keyboard, as the main
// window names them, with the sided Shift, Ctrl and Alt as 16, 17 and 18.
bool InputFromSdlEvent(const void* sdlEvent, InputEvent* out);

}  // namespace plat::ui

namespace plat::ui {

// A host with a window of its own, for dialogs shown while the game's window
// does not exist (before start-up made it, after it went). Null when no
// window can be made.
std::unique_ptr<Host> CreateSdlWindowHost(Size size);

}  // namespace plat::ui
