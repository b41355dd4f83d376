#include <gtest/gtest.h>

#ifdef LW_HAVE_SDL2

#include <SDL2/SDL.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

#include "platform/sdl/SdlDialogSurface.h"
#include "platform/sdl/Xvfb.h"
#include "platform/window/Window.h"
#if defined(LW_HAVE_XTEST)
#include "platform/sdl/FakeWindowManager.h"
#include "platform/sdl/FakeXInput.h"
#include "platform/sdl/XWindowPixels.h"
#endif
#include "platform/ui/DefaultHost.h"
#include "platform/ui/HeadlessHost.h"
#include "platform/ui/MessageBox.h"

namespace {

using namespace plat::ui;

// A 1280x720 window of the dialogs' own, as the start-up dialog's, on the
// private X server (`*server`); null, with the test failed, when there is none.
std::unique_ptr<OverlaySurface> OpenOwnWindow(lwtest::Xvfb** server) {
  lwtest::Xvfb* x = *server = lwtest::SharedXvfb();
  if (!x) {
    ADD_FAILURE() << lwtest::XvfbProblem();
    return nullptr;
  }
  setenv("DISPLAY", x->Display().c_str(), 1);
  SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
  std::unique_ptr<OverlaySurface> surface = CreateSdlDialogSurface(nullptr, {1280, 720});
  if (!surface) {
    unsetenv("DISPLAY");
    ADD_FAILURE() << "SDL could not open a window: " << SDL_GetError();
  }
  return surface;
}

TEST(SdlDialogSurface, AMessageBoxOverTheWindowIsAnsweredByAClick) {
  lwtest::Xvfb* x = nullptr;
  std::unique_ptr<OverlaySurface> surface = OpenOwnWindow(&x);
  if (!surface) return;
  OverlayHost host(surface.get());
  int steps = 0;
  u32 titlePixel = 0;
  host.SetStepObserver([&](Dialog& d) {
    // The first step paints the box; from the second on it is on the screen.
    if (++steps != 2) return;
    // The window stands for the desktop: the dialog's place less the window's is where it shows.
    const Rect w = d.WindowRect();
    const Point o = host.Origin();
    ReadSdlSurfacePixel(surface.get(), w.left - o.x + 40, w.top - o.y + 2, &titlePixel);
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
  // The window stands for the desktop where it stands, centred on the 1600x900 screen.
  EXPECT_EQ(host->WorkArea(), (Rect{480, 210, 1120, 690}));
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

#if defined(LW_HAVE_XTEST)
// True once an event that `want` takes waits in SDL's queue, read from the
// server; nothing is taken from the queue.
bool Queued(const std::function<bool(const SDL_Event&)>& want) {
  const Uint32 end = SDL_GetTicks() + 5000;
  while (!SDL_TICKS_PASSED(SDL_GetTicks(), end)) {
    SDL_PumpEvents();
    std::vector<SDL_Event> queued(256);
    const int n = SDL_PeepEvents(queued.data(), 256, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT);
    for (int i = 0; i < n; ++i)
      if (want(queued[static_cast<size_t>(i)])) return true;
    SDL_WaitEventTimeout(nullptr, 20);
  }
  return false;
}

// A window of the dialogs' own stands in for the desktop: a dialog placed on
// the desktop shows at that place of the screen, not shifted by where the
// window stands, and a real click where the screen shows a button presses it.
TEST(SdlDialogSurface, AWindowOfItsOwnShowsADialogWhereItStandsOnTheDesktop) {
  lwtest::Xvfb* x = nullptr;
  std::unique_ptr<OverlaySurface> surface = OpenOwnWindow(&x);
  if (!surface) return;
  OverlayHost host(surface.get());
  const Rect area = host.WorkArea();
  EXPECT_EQ(area, (Rect{160, 90, 1440, 810}));
  lwtest::FakeXInput input;
  ASSERT_TRUE(input.Open(x->Display()));

  // A place on the desktop well inside the window but away from the
  // window-relative one, where a shifted frame would show the title instead.
  const Point at{300, 200};
  const Point shifted{at.x + area.left, at.y + area.top};
  const auto screenPixel = [&](Point p) {
    lwtest::XWindowPixels px;
    return lwtest::ReadXScreenPixels(x->Display(), p.x, p.y, 1, 1, &px) ? px.argb[0] : 0u;
  };
  enum Stage { Place, Wait, Aim, Done } stage = Place;
  u32 atShifted = 0;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  host.SetStepObserver([&](Dialog& d) {
    if (std::chrono::steady_clock::now() > end) {
      d.End(box::IdCancel);  // stuck: the checks below say where
      return;
    }
    const Rect w = d.WindowRect();
    switch (stage) {
      case Place:
        d.SetWindowRect({at.x, at.y, at.x + w.Width(), at.y + w.Height()});
        stage = Wait;
        break;
      case Wait: {
        if (screenPixel({at.x + 40, at.y + 2}) != colour::Title) return;
        atShifted = screenPixel({shifted.x + 40, shifted.y + 2});
        const Rect b = d.Item(box::IdYes).Bounds();
        const Point p = host.ClientToSurface(d, {(b.left + b.right) / 2, (b.top + b.bottom) / 2});
        input.MoveTo(p.x + area.left, p.y + area.top);
        stage = Aim;
        break;
      }
      case Aim:
        // The pointer in the window first, so the click lands in it.
        if (!SDL_GetMouseFocus()) return;
        input.Button(1, true);
        input.Button(1, false);
        stage = Done;
        break;
      case Done:
        break;
    }
  });
  EXPECT_EQ(RunMessageBox(host, nullptr, u"ゲームを終了しますか？", u"ランタンウェイク", box::YesNo | box::DefButton2),
            box::IdYes);
  host.SetStepObserver(nullptr);
  EXPECT_EQ(stage, Done) << "the title bar never showed at the dialog's place on the screen";
  EXPECT_NE(atShifted, colour::Title) << "the dialog showed shifted by the window's place";
  surface.reset();
  unsetenv("DISPLAY");
}

// SDL has one queue for all windows: a modal dialog in a window of its own
// (the start-up dialog beside the hidden game window) and the game's loop
// each read their own window's events and leave the other's for it.
TEST(SdlDialogSurface, AWindowOfItsOwnAndTheGameWindowKeepEachOthersEvents) {
  lwtest::Xvfb* x = lwtest::SharedXvfb();
  ASSERT_NE(x, nullptr) << lwtest::XvfbProblem();
  setenv("DISPLAY", x->Display().c_str(), 1);
  SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
  plat::WindowDesc desc;
  desc.title = u"game";
  desc.position = {40, 30};
  desc.client = {320, 180};
  desc.visible = true;
  std::unique_ptr<plat::Window> game;
  ASSERT_EQ(plat::CreateMainWindow(plat::WindowBackend::Sdl, desc, &game), hr::Ok);
  SDL_Window* own = SDL_CreateWindow("dialogs", 400, 300, 320, 240, SDL_WINDOW_SHOWN);
  ASSERT_NE(own, nullptr) << SDL_GetError();
  std::unique_ptr<OverlaySurface> surface = CreateSdlDialogSurface(own, {});
  ASSERT_NE(surface, nullptr);
  lwtest::FakeXInput input;
  lwtest::FakeWindowManager wm;
  ASSERT_TRUE(input.Open(x->Display()));
  ASSERT_TRUE(wm.Open(x->Display()));
  const Uint32 gameId = SDL_GetWindowID(static_cast<SDL_Window*>(game->NativeHandle()));
  const Uint32 ownId = SDL_GetWindowID(own);

  // Each loop reads its events as it would, poll after poll, until the one
  // it waits for has come (SDL ends each poll at the end of what it read).
  auto dialogUntil = [&](InputEvent::Kind last, std::vector<InputEvent::Kind>* got) {
    const Uint32 end = SDL_GetTicks() + 5000;
    while (!SDL_TICKS_PASSED(SDL_GetTicks(), end)) {
      for (InputEvent in; surface->NextInput(&in);) {
        got->push_back(in.kind);
        if (in.kind == last) return true;
      }
      surface->WaitInput(20);
    }
    return false;
  };
  auto gameUntil = [&](plat::EventKind last, std::vector<plat::EventKind>* got) {
    const Uint32 end = SDL_GetTicks() + 5000;
    while (!SDL_TICKS_PASSED(SDL_GetTicks(), end)) {
      for (plat::Event e; game->PollEvent(&e);) {
        got->push_back(e.kind);
        if (e.kind == last) return true;
      }
      game->WaitEvent(20);
    }
    return false;
  };

  // The game's close box while the dialog's loop reads, before a click on the dialog.
  ASSERT_TRUE(wm.Close(game->NativeHandle()));
  ASSERT_TRUE(Queued([&](const SDL_Event& e) {
    return e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_CLOSE && e.window.windowID == gameId;
  }));
  input.MoveTo(420, 320);
  input.Button(1, true);
  input.Button(1, false);
  std::vector<InputEvent::Kind> dialog;
  ASSERT_TRUE(dialogUntil(InputEvent::Kind::MouseUp, &dialog));
  EXPECT_EQ(std::count(dialog.begin(), dialog.end(), InputEvent::Kind::Close), 0) << "the game's close box closed the dialog";
  std::vector<plat::EventKind> seen;
  EXPECT_TRUE(gameUntil(plat::EventKind::Close, &seen)) << "the close box was lost";

  // A click on the dialog's window while the game's loop reads, before the close box again.
  input.Button(1, true);
  input.Button(1, false);
  ASSERT_TRUE(Queued([&](const SDL_Event& e) { return e.type == SDL_MOUSEBUTTONUP && e.button.windowID == ownId; }));
  ASSERT_TRUE(wm.Close(game->NativeHandle()));
  seen.clear();
  ASSERT_TRUE(gameUntil(plat::EventKind::Close, &seen));
  EXPECT_EQ(std::count(seen.begin(), seen.end(), plat::EventKind::MouseButtonDown), 0) << "the game took the dialog's click";
  dialog.clear();
  EXPECT_TRUE(dialogUntil(InputEvent::Kind::MouseUp, &dialog)) << "the dialog's click was lost";
  EXPECT_EQ(std::count(dialog.begin(), dialog.end(), InputEvent::Kind::MouseDown), 1);

  surface.reset();
  SDL_DestroyWindow(own);
  game.reset();
  unsetenv("DISPLAY");
}
#endif

TEST(DefaultHost, HeadlessWithoutAWindow) {
  std::unique_ptr<Host> host = CreateDialogHost(nullptr);
  EXPECT_NE(dynamic_cast<HeadlessHost*>(host.get()), nullptr);
  EXPECT_EQ(host->ShowMessageBox(nullptr, u"t", u"c", box::YesNo), box::IdNo);
}

}  // namespace

#endif  // LW_HAVE_SDL2
