#pragma once
// What an X server shows in a window, read back from the server itself: the
// pixels a player sees, after everything the program and SDL did to them.
// Kept apart so that the X headers' macros never meet the program's headers.
#include <cstdint>
#include <string>
#include <vector>

namespace lwtest {

struct XWindowPixels {
  int width = 0, height = 0;
  std::vector<uint32_t> argb;  // 0xFFRRGGBB, rows top-down
};

// The client area of `sdlWindow` (an SDL_Window) on `display`; false when
// the window or the server cannot be reached.
bool ReadXWindowPixels(const std::string& display, void* sdlWindow, XWindowPixels* out);
// The screen's rectangle at (x, y) of `width` x `height` on `display`, as the
// player sees it with every window over it; false when unreadable.
bool ReadXScreenPixels(const std::string& display, int x, int y, int width, int height, XWindowPixels* out);

}  // namespace lwtest
