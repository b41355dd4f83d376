#pragma once
// Dialogs over an SDL window: the window's events become dialog input and
// frames are shown through the window's renderer.
#include <memory>

#include "platform/ui/OverlayHost.h"

namespace plat::ui {

// `sdlWindow` is an SDL_Window* the caller keeps (the game window), or null:
// then the surface opens a window of `size` itself. Null when SDL cannot.
std::unique_ptr<OverlaySurface> CreateSdlDialogSurface(void* sdlWindow, Size size);
// The shown pixel at (x, y) as 0xAARRGGBB, for tests; false when unreadable.
bool ReadSdlSurfacePixel(OverlaySurface* surface, i32 x, i32 y, u32* out);
// The virtual-key code of an SDL key code (0 when the program has none for it).
u32 VirtualKeyOfSdlKey(i32 sdlKey);

}  // namespace plat::ui

namespace plat::ui {

// A host with a window of its own, for dialogs shown while the game's window
// does not exist (before start-up made it, after it went). Null when no
// window can be made.
std::unique_ptr<Host> CreateSdlWindowHost(Size size);

}  // namespace plat::ui
