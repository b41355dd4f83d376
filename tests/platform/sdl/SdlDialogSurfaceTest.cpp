#include <gtest/gtest.h>

#ifdef LW_HAVE_SDL2

#include <SDL2/SDL.h>

#include <cstdlib>

#include "platform/sdl/SdlDialogSurface.h"
#include "platform/sdl/Xvfb.h"
#include "platform/ui/DefaultHost.h"
#include "platform/ui/HeadlessHost.h"
#include "platform/ui/MessageBox.h"

namespace {

using namespace plat::ui;

TEST(SdlDialogSurface, AMessageBoxOverTheWindowIsAnsweredByAClick) {
  lwtest::Xvfb* x = lwtest::SharedXvfb();
  ASSERT_NE(x, nullptr) << lwtest::XvfbProblem();
  setenv("DISPLAY", x->Display().c_str(), 1);
  SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
  std::unique_ptr<OverlaySurface> surface = CreateSdlDialogSurface(nullptr, {1280, 720});
  if (!surface) {
    unsetenv("DISPLAY");
    GTEST_FAIL() << "SDL could not open a window: " << SDL_GetError();
  }
  OverlayHost host(surface.get());
  int steps = 0;
  u32 titlePixel = 0;
  host.SetStepObserver([&](Dialog& d) {
    // The first step paints the box; from the second on it is on the screen.
    if (++steps != 2) return;
    const Rect w = d.WindowRect();
    ReadSdlSurfacePixel(surface.get(), w.left + 40, w.top + 2, &titlePixel);
    const Rect yes = d.Item(box::IdYes).Bounds();
    const Point p = host.ClientToSurface(d, {(yes.left + yes.right) / 2, (yes.top + yes.bottom) / 2});
    // A synthetic click, as the window system would deliver it.
    SDL_Event e{};
    e.type = SDL_MOUSEBUTTONDOWN;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.state = SDL_PRESSED;
    e.button.x = p.x;
    e.button.y = p.y;
    SDL_PushEvent(&e);
    e.type = SDL_MOUSEBUTTONUP;
    e.button.state = SDL_RELEASED;
    SDL_PushEvent(&e);
  });
  EXPECT_EQ(RunMessageBox(host, nullptr, u"ゲームを終了しますか？", u"ランタンウェイク", box::YesNo | box::DefButton2),
            box::IdYes);
  EXPECT_EQ(titlePixel, colour::Title);
  surface.reset();
  unsetenv("DISPLAY");
}

TEST(SdlDialogSurface, AWindowOfItsOwnTakesKeys) {
  lwtest::Xvfb* x = lwtest::SharedXvfb();
  ASSERT_NE(x, nullptr) << lwtest::XvfbProblem();
  setenv("DISPLAY", x->Display().c_str(), 1);
  SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
  std::unique_ptr<Host> host = CreateSdlWindowHost({640, 480});
  if (!host) {
    unsetenv("DISPLAY");
    GTEST_FAIL() << "SDL could not open a window: " << SDL_GetError();
  }
  EXPECT_EQ(host->WorkArea(), (Rect{0, 0, 640, 480}));
  host->SetStepObserver([](Dialog&) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.scancode = SDL_SCANCODE_ESCAPE;  // keys are read by their place
    SDL_PushEvent(&e);
  });
  EXPECT_EQ(RunMessageBox(*host, nullptr, u"t", u"c", box::OkCancel | box::IconWarning), box::IdCancel);
  host.reset();
  unsetenv("DISPLAY");
}

TEST(DefaultHost, HeadlessWithoutAWindow) {
  std::unique_ptr<Host> host = CreateDialogHost(nullptr);
  EXPECT_NE(dynamic_cast<HeadlessHost*>(host.get()), nullptr);
  EXPECT_EQ(host->ShowMessageBox(nullptr, u"t", u"c", box::YesNo), box::IdNo);
}

}  // namespace

#endif  // LW_HAVE_SDL2
