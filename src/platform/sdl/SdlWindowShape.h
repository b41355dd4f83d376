#pragma once
// A window's shape on the X window system: only the given rectangles of the
// window show, and the screen under it shows elsewhere. SDL's own shaped
// windows lose their shape once a renderer is made for them, so the shape
// is set on the window's X window through the shape extension, loaded when
// first used.
#include <vector>

#include "platform/base/Types.h"

struct SDL_Window;

namespace plat::sdl {

// `parts` in the window's own coordinates. False where the window is not an
// X window or the shape extension is missing: the window stays whole.
bool SetWindowShape(SDL_Window* window, const std::vector<Rect>& parts);

}  // namespace plat::sdl
