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
#include "platform/sdl/XvfbDialogWindow.h"
#endif
#include "platform/ui/BoxOverDialog.h"
#include "platform/ui/DefaultHost.h"
#include "platform/ui/HeadlessHost.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/Painter.h"
#include "platform/ui/Screen.h"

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
  // The dialogs place themselves on the desktop, not on their window.
  EXPECT_EQ(host->WorkArea(), DesktopWorkArea());
  // Once: a key left in the queue would reach the next test's dialogs.
  bool pressed = false;
  host->SetStepObserver([&pressed](Dialog&) {
    if (pressed) return;
    pressed = true;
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

// The private server's 1600x900 screen as the desktop, with no panels.
std::vector<MonitorInfo> ServerScreen() { return {{{0, 0, 1600, 900}, {0, 0, 1600, 900}, true}}; }

// Where the centre of control `id` of `d` stands on the desktop.
Point OnDesktop(const OverlayHost& host, const Dialog& d, int id) {
  const Rect b = d.Item(id).Bounds();
  const Point p = host.ClientToSurface(d, {(b.left + b.right) / 2, (b.top + b.bottom) / 2});
  const Point o = host.Origin();
  return {p.x + o.x, p.y + o.y};
}

// How many pixels of the screen differ from `before` outside every
// rectangle of `keep`; -1 when unreadable.
long ChangedOutside(const std::string& display, const lwtest::XWindowPixels& before, const std::vector<Rect>& keep) {
  lwtest::XWindowPixels now;
  if (!lwtest::ReadXScreenPixels(display, 0, 0, before.width, before.height, &now)) return -1;
  long changed = 0;
  for (int y = 0; y < now.height; ++y)
    for (int x = 0; x < now.width; ++x) {
      if (std::any_of(keep.begin(), keep.end(),
                      [&](const Rect& k) { return x >= k.left && x < k.right && y >= k.top && y < k.bottom; }))
        continue;
      const size_t i = static_cast<size_t>(y) * static_cast<size_t>(now.width) + static_cast<size_t>(x);
      if (now.argb[i] != before.argb[i]) ++changed;
    }
  return changed;
}

// A dialog in a window of its own is a window of the dialog's size at its
// place on the desktop: the screen around it stays the desktop's, a real
// click on its button presses it, and a box opened over it (taller and
// narrower than the dialog) shows whole, with the desktop in the corners
// of the window that neither covers, takes its click and leaves the window
// as it was once it went. The first click comes with the focus (a window
// manager's click-to-focus): the start-up dialog's window, opened before
// any game window, takes it as a click.
TEST(SdlDialogSurface, AWindowOfItsOwnIsTheDialogAtItsPlaceOnTheDesktop) {
  lwtest::Xvfb* x = nullptr;
  // SDL's hints are the process's: not as an earlier test's game window set them.
  SDL_ResetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH);
  std::unique_ptr<OverlaySurface> surface = OpenOwnWindow(&x);
  if (!surface) return;
  auto* window = static_cast<SDL_Window*>(SdlSurfaceWindow(surface.get()));
  ASSERT_NE(window, nullptr);
  OverlayHost host(surface.get());
  lwtest::FakeXInput input;
  lwtest::FakeWindowManager wm;
  ASSERT_TRUE(input.Open(x->Display()));
  ASSERT_TRUE(wm.Open(x->Display()));
  lwtest::XWindowPixels desktop;
  ASSERT_TRUE(lwtest::ReadXScreenPixels(x->Display(), 0, 0, 1600, 900, &desktop));
  const auto shownRect = [&] {
    int wx = 0, wy = 0, ww = 0, wh = 0;
    return wm.ShownRect(window, &wx, &wy, &ww, &wh) ? Rect{wx, wy, wx + ww, wy + wh} : Rect{};
  };

  enum Stage { Look, AimBox, InBox, AimBoxOk, Back, AimOk, Done } stage = Look;
  // The pointer in the window first, and long enough for SDL to pass the click on.
  lwtest::FocusSettled settled;
  Rect wideAt, boxAt, both;
  Rect shownAlone, shownWithBox, shownAfter, lastSeen;
  long changedAlone = -1, changedWithBox = -1, changedAfter = -1;
  int boxAnswer = 0;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  host.SetStepObserver([&](Dialog& d) {
    if (std::chrono::steady_clock::now() > end) {
      d.End(box::IdCancel);  // stuck: the checks below say where
      return;
    }
    const Rect at = Painter::OuterRect(d);
    lastSeen = shownRect();
    switch (stage) {
      case Look:
        // The window at the dialog's place and size, its pixels on the screen.
        wideAt = at;
        if (shownRect() != at || !lwtest::ScreenShowsFrame(x->Display(), host, at)) return;
        shownAlone = shownRect();
        changedAlone = ChangedOutside(x->Display(), desktop, {at});
        input.MoveTo(OnDesktop(host, d, lwtest::kOpenBoxButton).x, OnDesktop(host, d, lwtest::kOpenBoxButton).y);
        stage = AimBox;
        return;
      case AimBox:
        // The pointer in the window first, so the click lands in it.
        if (!settled(window)) return;
        if (!wm.TakeFocusAndGiveBack(window)) return;
        input.Button(1, true);
        input.Button(1, false);
        stage = InBox;
        return;
      case InBox:
        if (d.ResourceId() != kMessageBoxTemplateId) return;
        both = {std::min(wideAt.left, at.left), std::min(wideAt.top, at.top), std::max(wideAt.right, at.right),
                std::max(wideAt.bottom, at.bottom)};
        if (shownRect() != both || !lwtest::ScreenShowsFrame(x->Display(), host, at)) return;
        shownWithBox = shownRect();
        boxAt = at;
        changedWithBox = ChangedOutside(x->Display(), desktop, {wideAt, boxAt});
        input.MoveTo(OnDesktop(host, d, box::IdOk).x, OnDesktop(host, d, box::IdOk).y);
        stage = AimBoxOk;
        return;
      case AimBoxOk:
        if (!settled(window)) return;
        input.Button(1, true);
        input.Button(1, false);
        stage = Back;
        return;
      case Back:
        if (d.ResourceId() == kMessageBoxTemplateId || shownRect() != wideAt) return;
        shownAfter = shownRect();
        changedAfter = ChangedOutside(x->Display(), desktop, {wideAt});
        input.MoveTo(OnDesktop(host, d, box::IdOk).x, OnDesktop(host, d, box::IdOk).y);
        stage = AimOk;
        return;
      case AimOk:
        if (!settled(window)) return;
        input.Button(1, true);
        input.Button(1, false);
        stage = Done;
        return;
      case Done:
        return;
    }
  });
  SetMonitorSource(&ServerScreen);
  const intptr_t answer = host.RunModal(lwtest::WideDialog(), lwtest::OpenBoxOnClick(host, &boxAnswer));
  host.SetStepObserver(nullptr);
  SetMonitorSource(nullptr);
  EXPECT_EQ(stage, Done) << "stuck at stage " << stage << "; the window stood at " << lastSeen.left << ","
                         << lastSeen.top << " to " << lastSeen.right << "," << lastSeen.bottom;
  EXPECT_EQ(answer, box::IdOk);
  EXPECT_EQ(boxAnswer, box::IdOk);
  // Centred on the desktop.
  EXPECT_EQ(wideAt.left, (1600 - 420) / 2);
  EXPECT_EQ(wideAt.top, (900 - 60) / 2);
  EXPECT_EQ(shownAlone, wideAt);
  EXPECT_EQ(changedAlone, 0) << "the window showed more than the dialog";
  EXPECT_EQ(shownWithBox, both);
  // The box stands out above and below the dialog, which stands out left
  // and right of it: four corners of the window that neither covers.
  EXPECT_LT(boxAt.top, wideAt.top);
  EXPECT_GT(boxAt.left, wideAt.left);
  EXPECT_EQ(changedWithBox, 0) << "the window showed more than the dialog and its box (its corners not the desktop)";
  EXPECT_EQ(shownAfter, wideAt);
  EXPECT_EQ(changedAfter, 0) << "the box left part of the window behind";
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

// A box over the game's window reads that window's events in its own loop:
// a change of the window's focus meanwhile reaches the game once the box is
// answered. Lost, a focus regained under the box left the game paused as
// inactive behind a box already gone.
TEST(SdlDialogSurface, TheFocusTheGameWindowLosesOrGainsUnderABoxReachesTheGame) {
  lwtest::Xvfb* x = lwtest::SharedXvfb();
  ASSERT_NE(x, nullptr) << lwtest::XvfbProblem();
  setenv("DISPLAY", x->Display().c_str(), 1);
  SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
  plat::WindowDesc desc;
  desc.title = u"game";
  desc.position = {40, 30};
  desc.client = {640, 360};
  desc.visible = true;
  std::unique_ptr<plat::Window> game;
  ASSERT_EQ(plat::CreateMainWindow(plat::WindowBackend::Sdl, desc, &game), hr::Ok);
  SDL_Window* sdlGame = static_cast<SDL_Window*>(game->NativeHandle());
  const Uint32 gameId = SDL_GetWindowID(sdlGame);
  // What the window system says of the new window (its focus among it) is
  // read before the box.
  for (const Uint32 end = SDL_GetTicks() + 2000; !SDL_TICKS_PASSED(SDL_GetTicks(), end);) {
    bool focused = false;
    for (plat::Event e; game->PollEvent(&e);) focused = focused || (e.kind == plat::EventKind::Activate && e.active);
    if (focused) break;
    game->WaitEvent(20);
  }
  for (plat::Event e; game->PollEvent(&e);) {
  }
  std::unique_ptr<OverlaySurface> surface = CreateSdlDialogSurface(sdlGame, {}, true);
  ASSERT_NE(surface, nullptr);
  OverlayHost host(surface.get());
  int steps = 0;
  host.SetStepObserver([&](Dialog&) {
    if (++steps != 1) return;
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
    e.window.windowID = gameId;
    SDL_PushEvent(&e);
    e = {};
    e.type = SDL_KEYDOWN;
    e.key.windowID = gameId;
    e.key.keysym.scancode = SDL_SCANCODE_RETURN;
    SDL_PushEvent(&e);
    e.type = SDL_KEYUP;
    SDL_PushEvent(&e);
  });
  EXPECT_EQ(RunMessageBox(host, nullptr, u"WAVEデバイスがありません。", u"ランタンウェイク", box::Ok), box::IdOk);
  bool lost = false;
  for (plat::Event e; game->PollEvent(&e);)
    if (e.kind == plat::EventKind::Activate && !e.active) lost = true;
  EXPECT_TRUE(lost) << "the game did not learn that its window lost the focus under the box";
  surface.reset();
  game.reset();
  unsetenv("DISPLAY");
}

TEST(DefaultHost, HeadlessWithoutAWindow) {
  std::unique_ptr<Host> host = CreateDialogHost(nullptr);
  EXPECT_NE(dynamic_cast<HeadlessHost*>(host.get()), nullptr);
  EXPECT_EQ(host->ShowMessageBox(nullptr, u"t", u"c", box::YesNo), box::IdNo);
}

}  // namespace

#endif  // LW_HAVE_SDL2
