#if defined(LW_HAVE_XTEST) && defined(LW_HAVE_SDL2)

#include "platform/sdl/XWindowPixels.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace lwtest {

namespace {

// One colour channel of a pixel, by its mask, scaled to eight bits.
uint32_t Channel(unsigned long pixel, unsigned long mask) {
  if (!mask) return 0;
  int shift = 0;
  while (!((mask >> shift) & 1)) ++shift;
  const unsigned long max = mask >> shift;
  return static_cast<uint32_t>(((pixel & mask) >> shift) * 255 / max);
}

// The pixels of `image` (`width` x `height`) into `out`.
void Convert(XImage* image, int width, int height, XWindowPixels* out) {
  out->width = width;
  out->height = height;
  out->argb.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const unsigned long p = XGetPixel(image, x, y);
      out->argb[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)] =
          0xFF000000u | Channel(p, image->red_mask) << 16 | Channel(p, image->green_mask) << 8 |
          Channel(p, image->blue_mask);
    }
}

}  // namespace

bool ReadXWindowPixels(const std::string& display, void* sdlWindow, XWindowPixels* out) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!sdlWindow || !SDL_GetWindowWMInfo(static_cast<SDL_Window*>(sdlWindow), &info) ||
      info.subsystem != SDL_SYSWM_X11)
    return false;
  ::Display* d = XOpenDisplay(display.c_str());
  if (!d) return false;
  bool ok = false;
  XWindowAttributes a;
  // Only a window on the screen has pixels to read (the server fails the request otherwise).
  if (XGetWindowAttributes(d, info.info.x11.window, &a) && a.map_state == IsViewable) {
    if (XImage* image = XGetImage(d, info.info.x11.window, 0, 0, static_cast<unsigned>(a.width),
                                  static_cast<unsigned>(a.height), AllPlanes, ZPixmap)) {
      Convert(image, a.width, a.height, out);
      XDestroyImage(image);
      ok = true;
    }
  }
  XCloseDisplay(d);
  return ok;
}

bool ReadXScreenPixels(const std::string& display, int x, int y, int width, int height, XWindowPixels* out) {
  if (width <= 0 || height <= 0) return false;
  ::Display* d = XOpenDisplay(display.c_str());
  if (!d) return false;
  bool ok = false;
  // The root window's image holds what its mapped windows show over it.
  if (XImage* image = XGetImage(d, DefaultRootWindow(d), x, y, static_cast<unsigned>(width),
                                static_cast<unsigned>(height), AllPlanes, ZPixmap)) {
    Convert(image, width, height, out);
    XDestroyImage(image);
    ok = true;
  }
  XCloseDisplay(d);
  return ok;
}

}  // namespace lwtest

#endif
