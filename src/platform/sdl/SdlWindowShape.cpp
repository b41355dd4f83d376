/*
 * Restricts an X11 window to a set of rectangles through the X shape extension. The library calls
 * are looked up once, on first use, and kept for the process. SetWindowShape asks SDL for the X
 * display and window, converts the rectangles to X's 16-bit form and sends them as the new
 * bounding shape.
 */
#include "platform/sdl/SdlWindowShape.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>
#include <dlfcn.h>

#include <algorithm>
#include <climits>

namespace plat::sdl {
namespace {

// The shape extension's call and the display's flush, found in the
// libraries SDL's X11 driver loaded (or loads) itself.
using CombineRectanglesFn = void (*)(::Display*, ::Window, int, int, int, XRectangle*, int, int, int);
using FlushFn = int (*)(::Display*);

struct ShapeCalls {
  CombineRectanglesFn combine = nullptr;
  FlushFn flush = nullptr;
};

// The libraries are not closed again, so the pointers stay valid; one that was not found stays
// null.
const ShapeCalls& Calls() {
  static const ShapeCalls calls = [] {
    ShapeCalls c;
    if (void* xext = dlopen("libXext.so.6", RTLD_NOW | RTLD_LOCAL))
      c.combine = reinterpret_cast<CombineRectanglesFn>(dlsym(xext, "XShapeCombineRectangles"));
    if (void* x11 = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL)) c.flush = reinterpret_cast<FlushFn>(dlsym(x11, "XFlush"));
    return c;
  }();
  return calls;
}

// The extension's numbers: the bounding shape, replaced, rectangles in no order.
constexpr int kShapeBounding = 0, kShapeSet = 0, kUnsorted = 0;

short Clamp16(i32 v) { return static_cast<short>(std::clamp<i32>(v, SHRT_MIN, SHRT_MAX)); }

}  // namespace

bool SetWindowShape(SDL_Window* window, const std::vector<Rect>& parts) {
  if (!window) return false;
  SDL_SysWMinfo info;
  // SDL reads this version to know the layout of the struct, so it must be set before the call.
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return false;
  const ShapeCalls& calls = Calls();
  if (!calls.combine) return false;
  std::vector<XRectangle> rects;
  // A negative width would turn into a huge unsigned one, so empty and inverted rectangles are
  // dropped.
  for (const Rect& r : parts)
    if (r.Width() > 0 && r.Height() > 0)
      rects.push_back({Clamp16(r.left), Clamp16(r.top), static_cast<unsigned short>(std::min(r.Width(), USHRT_MAX)),
                       static_cast<unsigned short>(std::min(r.Height(), USHRT_MAX))});
  calls.combine(info.info.x11.display, info.info.x11.window, kShapeBounding, 0, 0, rects.data(),
                static_cast<int>(rects.size()), kShapeSet, kUnsorted);
  // Xlib buffers requests; without the flush the shape could wait for later traffic.
  if (calls.flush) calls.flush(info.info.x11.display);
  return true;
}

}  // namespace plat::sdl
