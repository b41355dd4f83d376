#pragma once
// Dialogs in a real window of the private X server, worked by the real
// mouse and keyboard through the server's test extension: the window of a
// test of its own (XvfbDialogWindow), or one the program opened (ClickControl).
#include <gtest/gtest.h>

#if defined(LW_HAVE_SDL2) && defined(LW_HAVE_XTEST)

#include <SDL2/SDL.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include "platform/sdl/FakeXInput.h"
#include "platform/sdl/SdlDialogSurface.h"
#include "platform/sdl/SdlInit.h"
#include "platform/sdl/XWindowPixels.h"
#include "platform/sdl/Xvfb.h"
#include "platform/ui/OverlayHost.h"

namespace lwtest {

// The pointer moved to `p`, a point of `window`'s client area.
inline void PointerTo(FakeXInput& input, SDL_Window* window, Point p) {
  int wx = 0, wy = 0;
  SDL_GetWindowPosition(window, &wx, &wy);
  input.MoveTo(wx + p.x, wy + p.y);
}

// Whether a click sent now reaches `window` as a click. SDL passes on no
// button press that comes within 10 ms (by its clock) of its window gaining
// the focus: the click that focused a window is taken as the window
// manager's. So a test's first click into a window waits until the window
// has held the pointer, and the focus when it has that, for longer. Ask it
// at each turn of a loop; it keeps when it first saw each.
class FocusSettled {
 public:
  bool operator()(SDL_Window* window) {
    const Uint32 now = SDL_GetTicks();
    if (SDL_GetMouseFocus() != window) {
      pointer_.reset();
      return false;
    }
    if (!pointer_) pointer_ = now;
    if (SDL_GetKeyboardFocus() != window) focus_.reset();
    else if (!focus_) focus_ = now;
    const Uint32 since = focus_ ? std::max(*pointer_, *focus_) : *pointer_;
    return now - since > kFocusClickMs;
  }

 private:
  static constexpr Uint32 kFocusClickMs = 10;
  std::optional<Uint32> pointer_, focus_;
};

// A real click at the centre of control `id` of `d` (a page of the top
// dialog `top`, or `top` itself) shown by `host` in `window`.
inline void ClickControl(FakeXInput& input, const plat::ui::OverlayHost& host, SDL_Window* window,
                         plat::ui::Dialog& top, plat::ui::Dialog& d, int id) {
  const plat::ui::Control& c = d.Item(id);
  const Point o = d.OriginInRoot(c);
  PointerTo(input, window, host.ClientToSurface(top, {o.x + c.Bounds().Width() / 2, o.y + c.Bounds().Height() / 2}));
  input.Button(1, true);
  input.Button(1, false);
}

// Whether the screen of `display` shows at `r` (desktop pixels) what `host`
// last painted there: the dialogs whole, none of them cut off by their
// window. Reads the server through XWindowPixels.
inline bool ScreenShowsFrame(const std::string& display, const plat::ui::OverlayHost& host, const Rect& r) {
  const plat::gfx::Image& frame = host.LastFrame();
  const Point o = host.Origin();
  if (r.left < o.x || r.top < o.y || r.right - o.x > static_cast<i32>(frame.width) ||
      r.bottom - o.y > static_cast<i32>(frame.height))
    return false;
  XWindowPixels px;
  if (!ReadXScreenPixels(display, r.left, r.top, r.Width(), r.Height(), &px)) return false;
  for (i32 y = 0; y < r.Height(); ++y)
    for (i32 x = 0; x < r.Width(); ++x)
      if (px.argb[static_cast<size_t>(y * r.Width() + x)] !=
          frame.At(static_cast<u32>(r.left - o.x + x), static_cast<u32>(r.top - o.y + y)))
        return false;
  return true;
}

// A window of the test's own with an overlay host on it, current while it
// is open, and the real input of the server. Open it with
// ASSERT_NO_FATAL_FAILURE in SetUp.
class XvfbDialogWindow {
 public:
  void Open(const char* title) {
    Xvfb* x = SharedXvfb();
    ASSERT_NE(x, nullptr) << lwtest::XvfbProblem();
    setenv("DISPLAY", x->Display().c_str(), 1);
    SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
    // As the program starts the video, so that its windows take clicks as the program's do.
    ASSERT_TRUE(plat::sdl::InitSubsystems(SDL_INIT_VIDEO)) << SDL_GetError();
    window_ = SDL_CreateWindow(title, 40, 40, 800, 600, SDL_WINDOW_SHOWN);
    ASSERT_NE(window_, nullptr) << "SDL could not open a window: " << SDL_GetError();
    surface_ = plat::ui::CreateSdlDialogSurface(window_, {800, 600});
    ASSERT_NE(surface_, nullptr);
    ASSERT_TRUE(input_.Open(x->Display())) << "the X server has no test extension";
    host_ = std::make_unique<plat::ui::OverlayHost>(surface_.get());
    plat::ui::SetCurrentHost(host_.get());
  }
  ~XvfbDialogWindow() {
    if (plat::ui::CurrentHost() == host_.get()) plat::ui::SetCurrentHost(nullptr);
    host_.reset();
    surface_.reset();
    if (window_) SDL_DestroyWindow(window_);
    unsetenv("DISPLAY");
  }

  SDL_Window* Window() const { return window_; }
  plat::ui::OverlayHost& Host() { return *host_; }
  FakeXInput& Input() { return input_; }
  void PointerTo(Point p) { lwtest::PointerTo(input_, window_, p); }
  void ClickAt(plat::ui::Dialog& top, plat::ui::Dialog& d, int id) {
    ClickControl(input_, *host_, window_, top, d, id);
  }

 private:
  SDL_Window* window_ = nullptr;
  std::unique_ptr<plat::ui::OverlaySurface> surface_;
  std::unique_ptr<plat::ui::OverlayHost> host_;
  FakeXInput input_;
};

}  // namespace lwtest

#endif  // LW_HAVE_SDL2 && LW_HAVE_XTEST
