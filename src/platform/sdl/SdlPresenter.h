#pragma once
// Shows the device's back buffer in an SDL window through the window's canvas
// (SDL's renderer, or the window's framebuffer where the renderer would draw
// in software), letterboxed into the window.
#include <memory>

#include "platform/gfx/Device.h"

namespace plat::sdl {
class Canvas;
}

namespace plat::gfx {

// `window` is an SDL_Window* owned by the window layer, or null: then the
// presenter opens a window of the back buffer's size itself. Null when no
// window can be made.
std::unique_ptr<Presenter> CreateSdlPresenter(WindowRef window);

// The presenter for this run: SDL unless the window backend rule
// (ChooseWindowBackend) picks headless; then none.
PresenterFactory DefaultPresenterFactory();

// Reads the pixels the window shows (0xAARRGGBB, alpha 255) for tests; false
// when `p` is not an SDL presenter or reading fails.
bool ReadPresentedPixel(Presenter* p, i32 x, i32 y, Argb* out);
// The canvas an SDL presenter shows its frames on, or null (tests).
sdl::Canvas* PresenterCanvas(Presenter* p);

}  // namespace plat::gfx
