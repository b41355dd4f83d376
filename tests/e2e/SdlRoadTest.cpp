// The start of the road in the game's real window on a private X server,
// played with the real mouse and keyboard through the server's test
// extension: the start-up dialog clicked in its own window, the logo cut
// short by a key, the title's first frame as the server shows it equal to
// the headless run's golden, Alt+Enter to full screen and back, and the
// window's close box asking before the game ends in order. On a desktop
// larger than the window the start-up dialog stands where the player looks
// for it, in a window of its size with the desktop around it; the settings
// opened from it show whole over it, and a click on its default button
// starts the game.
#include <gtest/gtest.h>

#if defined(LW_HAVE_SDL2) && defined(LW_HAVE_XTEST)

#include <SDL2/SDL.h>
#include <pthread.h>
#include <signal.h>
#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Common/DebugControl/DebugMenu.h"
#include "Common/DirectGraphics/Graphics.h"
#include "Common/MainWindow.h"
#include "Common/SaveControl/SystemInf.h"
#include "Common/SystemOption/BootSettingDialog.h"
#include "Common/SystemOption/SettingListPropProc/SettingPageTable.h"
#include "e2e/ExtrasScripts.h"
#include "e2e/GameRun.h"
#include "e2e/RoadScripts.h"
#include "e2e/Scripts.h"
#include "platform/audio/AudioSink.h"
#include "platform/base/Keyboard.h"
#include "platform/gfx/Image.h"
#include "platform/posix/FileSystem.h"
#include "platform/posix/Thread.h"
#include "platform/sdl/FakeWindowManager.h"
#include "platform/sdl/XWindowPixels.h"
#include "platform/sdl/XvfbDialogWindow.h"
#include "platform/ui/Host.h"
#include "platform/ui/Painter.h"
#include "platform/window/Window.h"

namespace e2e {
namespace {

using plat::ui::Dialog;
using plat::ui::OverlayHost;

// ---- in the game's process ----

// The player's hands: the server's test extension and, since the private
// server runs no window manager, the manager's part.
struct Player {
  std::string display;
  lwtest::FakeXInput input;
  lwtest::FakeWindowManager wm;
  std::atomic<bool> bootAnswered{false};
  // When the start-up dialog's window took the pointer and the focus.
  lwtest::FocusSettled dialogSettled;
  // The manager's focus policy, on a connection and a thread of its own: a
  // window that lost the focus (a window unmapped over it gives it back to
  // the root) runs no frames, and a script waiting for one would wait on.
  lwtest::FakeWindowManager focusKeeper;
  std::atomic<unsigned long> gameXWindow{0};
  std::atomic<bool> keepFocus{true};
  std::thread hands;
};
Player *g_player = nullptr;

// The window the start-up dialog shows in: the only one before the game's.
SDL_Window *DialogWindow() {
  for (Uint32 id = 1; id < 64; ++id)
    if (SDL_Window *w = SDL_GetWindowFromID(id))
      return w;
  return nullptr;
}

// At every turn of the start-up dialog's modal loop: the pointer into its
// window first, so that the click lands there, then "OK" clicked once.
void WorkStartupDialog(Dialog &top) {
  auto *host = dynamic_cast<OverlayHost *>(plat::ui::CurrentHost());
  SDL_Window *w = DialogWindow();
  if (top.ResourceId() != kBootDialogTemplate || !host || !w || g_player->bootAnswered)
    return;
  if (SDL_GetMouseFocus() != w) {
    lwtest::PointerTo(g_player->input, w, {4, 4});
    return;
  }
  if (!g_player->dialogSettled(w))
    return;
  lwtest::ClickControl(g_player->input, *host, w, top, top, plat::ui::answer::Ok);
  g_player->bootAnswered = true;
  g_player->bootAnswered.notify_all();
}

SDL_Window *GameWindow() {
  plat::Window *w = GetMainWindow();
  return w && w->Backend() == plat::WindowBackend::Sdl ? static_cast<SDL_Window *>(w->NativeHandle()) : nullptr;
}

// ---- the start-up dialog on a desktop larger than the window ----

constexpr i32 kLargeWidth = 2560, kLargeHeight = 1440;

// Where the start-up dialog stands on that desktop: centred on the game's
// window, still hidden, which a fresh start centres in the work area (the
// whole screen: the private server has no panels, and SDL's windows there
// no frames).
Rect CentredStartupDialog(const Dialog &top) {
  const Rect w = top.WindowRect();
  const Rect game{(kLargeWidth - 1280) / 2, (kLargeHeight - 720) / 2, (kLargeWidth + 1280) / 2,
                  (kLargeHeight + 720) / 2};
  const i32 x = game.left + (game.Width() - w.Width()) / 2, y = game.top + (game.Height() - w.Height()) / 2;
  return {x, y, x + w.Width(), y + w.Height()};
}

std::string RectText(const Rect &r) {
  return std::to_string(r.left) + "," + std::to_string(r.top) + " to " + std::to_string(r.right) + "," +
         std::to_string(r.bottom);
}

// Whether the screen shows a dialog's frame and title bar with its corner
// at `at`: the frame's corner pixel, the title bar's first and last pixel
// inside it, and no title bar just left of it.
bool ScreenShowsTitleBarAt(const Rect &at) {
  lwtest::XWindowPixels px;
  if (!lwtest::ReadXScreenPixels(g_player->display, at.left - 1, at.top, at.Width() + 1, 2, &px))
    FailRun("the screen could not be read from the X server");
  const auto pixel = [&](i32 x, i32 y) { return px.argb[static_cast<size_t>(y * px.width + x - (at.left - 1))]; };
  namespace colour = plat::ui::colour;
  return pixel(at.left, 0) == colour::Frame && pixel(at.left + 1, 1) == colour::Title &&
         pixel(at.right - 2, 1) == colour::Title && pixel(at.left - 1, 1) != colour::Title;
}

// Where the dialogs' own window stands on the screen, as the server has it;
// empty while it is not shown.
Rect DialogWindowOnScreen() {
  int x = 0, y = 0, w = 0, h = 0;
  if (!g_player->wm.ShownRect(DialogWindow(), &x, &y, &w, &h))
    return {};
  return {x, y, x + w, y + h};
}

// The first pixel in a band `kBand` wide around `r` that is not the
// desktop's (its top-left pixel, far from any window), as text; empty when
// the band is all desktop.
constexpr i32 kBand = 48;
std::string NotDesktopAround(const Rect &r) {
  lwtest::XWindowPixels corner, band;
  const Rect b{r.left - kBand, r.top - kBand, r.right + kBand, r.bottom + kBand};
  if (!lwtest::ReadXScreenPixels(g_player->display, 0, 0, 1, 1, &corner) ||
      !lwtest::ReadXScreenPixels(g_player->display, b.left, b.top, b.Width(), b.Height(), &band))
    FailRun("the screen could not be read from the X server");
  for (i32 y = 0; y < b.Height(); ++y)
    for (i32 x = 0; x < b.Width(); ++x) {
      const i32 sx = b.left + x, sy = b.top + y;
      if (sx >= r.left && sx < r.right && sy >= r.top && sy < r.bottom)
        continue;
      if (band.argb[static_cast<size_t>(y * b.Width() + x)] != corner.argb[0])
        return std::to_string(sx) + "," + std::to_string(sy);
    }
  return "";
}

// The first pixel of `r` outside every rectangle of `shown` that is not
// the desktop's, as text; empty when the desktop shows there.
std::string NotDesktopBeside(const Rect &r, const std::vector<Rect> &shown) {
  lwtest::XWindowPixels corner, area;
  if (!lwtest::ReadXScreenPixels(g_player->display, 0, 0, 1, 1, &corner) ||
      !lwtest::ReadXScreenPixels(g_player->display, r.left, r.top, r.Width(), r.Height(), &area))
    FailRun("the screen could not be read from the X server");
  for (i32 y = 0; y < r.Height(); ++y)
    for (i32 x = 0; x < r.Width(); ++x) {
      const i32 sx = r.left + x, sy = r.top + y;
      if (std::any_of(shown.begin(), shown.end(),
                      [&](const Rect &s) { return sx >= s.left && sx < s.right && sy >= s.top && sy < s.bottom; }))
        continue;
      if (area.argb[static_cast<size_t>(y * r.Width() + x)] != corner.argb[0])
        return std::to_string(sx) + "," + std::to_string(sy);
    }
  return "";
}

// A real click at the centre of control `id` of `top` where it stands on the desktop.
void PointAt(const Dialog &top, int id) {
  const plat::ui::Control &c = top.Item(id);
  const Point o = top.OriginInRoot(c);
  const Rect at = top.WindowRect();
  using plat::ui::Painter;
  g_player->input.MoveTo(at.left + Painter::kBorder + o.x + c.Bounds().Width() / 2,
                         at.top + Painter::kBorder + Painter::kTitleHeight + o.y + c.Bounds().Height() / 2);
}

// At every turn of the start-up dialog's modal loop and of the settings'
// opened from it. Once the screen shows the start-up dialog's title bar
// where it should stand, and its window is the dialog alone with the
// desktop around it, the pointer goes to "環境設定(&E)" and clicks there once
// in the dialog's window. The settings dialog, over it, shows whole in the
// window grown to hold both; its Cancel, clicked where it shows, closes it,
// the window is the start-up dialog alone again, and a click on its default
// button starts the game. A dialog elsewhere, or a click that ends nothing,
// fails the run with where it stood.
void ClickCentredStartupDialog(Dialog &top) {
  enum Stage { Look, AimSettings, InSettings, AimCancel, Back, AimOk, Clicked };
  static Stage stage = Look;
  // The pointer in the dialog's window, long enough for SDL to pass the click on.
  static lwtest::FocusSettled settled;
  static std::chrono::steady_clock::time_point end;
  static Rect bootAt, both;
  static std::string around;
  const bool boot = top.ResourceId() == kBootDialogTemplate;
  // Later loops on the same host are the game's own.
  if (stage == Clicked && !boot)
    return;
  const auto *host = dynamic_cast<OverlayHost *>(plat::ui::CurrentHost());
  const auto now = std::chrono::steady_clock::now();
  if (end == std::chrono::steady_clock::time_point{})
    end = now + std::chrono::seconds(30);
  if (now > end) {
    const Rect shown = DialogWindowOnScreen();
    FailRun(std::string(stage == Look        ? "the screen never showed the start-up dialog alone at its place"
                        : stage == InSettings ? "the screen never showed the settings dialog whole over it, the desktop in the corners"
                        : stage == Back       ? "the window never came back to the start-up dialog alone"
                        : stage == Clicked    ? "the click on the start-up dialog's default button ended nothing"
                                              : "the pointer never reached the dialogs' window") +
            " at " + RectText(CentredStartupDialog(top)) + "; the dialog stands at " + RectText(top.WindowRect()) +
            ", its window at " + RectText(shown) + (around.empty() ? "" : ", not the desktop at " + around));
  }
  if (!host)
    FailRun("the dialogs are not shown in a window");
  switch (stage) {
  case Look: {
    if (!boot)
      return;
    // The dialog's rectangle is its client's size at its frame's corner.
    const Rect centred = CentredStartupDialog(top);
    const Rect outer = plat::ui::Painter::OuterRect(top);
    bootAt = {centred.left, centred.top, centred.left + outer.Width(), centred.top + outer.Height()};
    if (!ScreenShowsTitleBarAt(centred) || DialogWindowOnScreen() != bootAt)
      return;
    around = NotDesktopAround(bootAt);
    if (!around.empty())
      return;
    PointAt(top, bootdlg::kSettings);
    stage = AimSettings;
    return;
  }
  case AimSettings:
    if (!settled(DialogWindow()))
      return;
    g_player->input.Button(1, true);
    g_player->input.Button(1, false);
    stage = InSettings;
    return;
  case InSettings: {
    if (top.ResourceId() != kSettingsDialogTemplate)
      return;
    const Rect at = plat::ui::Painter::OuterRect(top);
    both = {std::min(bootAt.left, at.left), std::min(bootAt.top, at.top), std::max(bootAt.right, at.right),
            std::max(bootAt.bottom, at.bottom)};
    if (DialogWindowOnScreen() != both || !lwtest::ScreenShowsFrame(g_player->display, *host, at))
      return;
    around = NotDesktopAround(both);
    if (!around.empty())
      return;
    // Where the window's corners hold neither dialog, the desktop shows.
    around = NotDesktopBeside(both, {bootAt, at});
    if (!around.empty())
      return;
    PointAt(top, plat::ui::answer::Cancel);
    stage = AimCancel;
    return;
  }
  case AimCancel:
    if (!settled(DialogWindow()))
      return;
    g_player->input.Button(1, true);
    g_player->input.Button(1, false);
    stage = Back;
    return;
  case Back:
    if (!boot || DialogWindowOnScreen() != bootAt || !lwtest::ScreenShowsFrame(g_player->display, *host, bootAt))
      return;
    PointAt(top, plat::ui::answer::Ok);
    stage = AimOk;
    return;
  case AimOk:
    if (!settled(DialogWindow()))
      return;
    g_player->input.Button(1, true);
    g_player->input.Button(1, false);
    stage = Clicked;
    g_player->bootAnswered = true;
    g_player->bootAnswered.notify_all();
    return;
  case Clicked:
    return;
  }
}

// A window manager focuses the window it maps; the pointer comes to rest in
// it, away from the title's buttons. False while the game's window is not
// shown (it is made hidden before the start-up dialog).
bool FocusGameWindow() {
  SDL_Window *w = GameWindow();
  if (!w || !(SDL_GetWindowFlags(w) & SDL_WINDOW_SHOWN) || !g_player->wm.Focus(w))
    return false;
  g_player->gameXWindow = lwtest::FakeWindowManager::XWindowOf(w);
  lwtest::PointerTo(g_player->input, w, {1200, 680});
  return true;
}

// The window is about to go: the manager's thread lets go of it first.
void StopKeepingFocus() {
  g_player->keepFocus = false;
  if (g_player->hands.joinable())
    g_player->hands.join();
}

// The dialogs before the game's window are shown in modal loops, and an
// inactive game window runs no frames: neither calls a script step. A
// thread of the player's asks the main thread, through the program's own
// requests, to watch the start-up dialog and later to focus the window,
// which it then keeps focused as a window manager would. `workDialog` works
// the start-up dialog and, once it answered it, sets bootAnswered.
void StartPlayer(void (*workDialog)(Dialog &)) {
  g_player = new Player;
  g_player->display = getenv("DISPLAY");
  if (!g_player->input.Open(g_player->display) || !g_player->wm.Open(g_player->display) ||
      !g_player->focusKeeper.Open(g_player->display))
    FailRun("the X server could not be reached");
  // Frames are slow in this build: a key held across one must not repeat.
  g_player->input.SetAutoRepeat(false);
  // No sound card: with one chosen for the window, start-up would ask about
  // it in a box that nobody answers.
  plat::audio::SetConfiguredSink(plat::audio::MakeNullSink());
  // The program's signals stay its signal watcher's.
  sigset_t block, old;
  sigemptyset(&block);
  sigaddset(&block, SIGINT);
  sigaddset(&block, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &block, &old);
  // This is the thread the game records as its main thread as it starts;
  // recorded now, the player's first request waits in the queue for the
  // main thread's first turn instead of the player waiting for the record.
  plat::SetMainThreadId(plat::CurrentThreadId());
  g_player->hands = std::thread([workDialog] {
    plat::ui::AskOnMainThread([workDialog] {
      plat::ui::CurrentHost()->SetStepObserver(workDialog);
      return 0;
    });
    g_player->bootAnswered.wait(false);
    // Nothing tells another thread that the game's window is shown, and the
    // private server runs no window manager whose events could: like a
    // manager without events, the player looks again at intervals (each look
    // a request the main thread serves), and then keeps the focus on it.
    const auto pause = std::chrono::milliseconds(10);
    while (!plat::ui::AskOnMainThread([] { return FocusGameWindow() ? 1 : 0; }))
      std::this_thread::sleep_for(pause);
    while (g_player->keepFocus) {
      g_player->focusKeeper.KeepFocus(g_player->gameXWindow);
      std::this_thread::sleep_for(pause);
    }
  });
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
}

bool KeyIsDown(u32 vk) {
  u8 state[256] = {};
  if (plat::KeyboardSource *k = plat::GetKeyboardSource())
    k->Snapshot(state);
  return (state[vk] & 0x80) != 0;
}

// A key pressed and released, each half seen by the game, in frames of their own.
std::vector<Step> Press(const char *keysym, u32 vk) {
  const std::string name = keysym;
  return {
      WaitFrames(0, [keysym] { g_player->input.Key(keysym, true); }),
      {name + " down", [vk] { return KeyIsDown(vk); }, [keysym] { g_player->input.Key(keysym, false); }},
      {name + " up", [vk] { return !KeyIsDown(vk); }, {}},
  };
}

std::vector<Step> AltEnter() {
  std::vector<Step> steps = {
      WaitFrames(0, [] { g_player->input.Key("Alt_L", true); }),
      {"Alt down", [] { return KeyIsDown(plat::vk::kLMenu); }, {}},
  };
  for (Step &s : Press("Return", plat::vk::kReturn))
    steps.push_back(std::move(s));
  steps.push_back(WaitFrames(0, [] { g_player->input.Key("Alt_L", false); }));
  steps.push_back({"Alt up", [] { return !KeyIsDown(plat::vk::kLMenu); }, {}});
  return steps;
}


// The window shows the back buffer pixel for pixel: its client area is the
// game's screen, and what the server shows there is the golden `name`.
void ScreenIs(const std::string &name) {
  SDL_Window *w = GameWindow();
  int width = 0, height = 0;
  SDL_GetWindowSize(w, &width, &height);
  const auto &p = TheGraphics().GetPresentParams();
  if (width != 1280 || height != 720 || p.backBufferWidth != 1280 || p.backBufferHeight != 720)
    FailRun("the window is " + std::to_string(width) + "x" + std::to_string(height) + " for a back buffer of " +
            std::to_string(p.backBufferWidth) + "x" + std::to_string(p.backBufferHeight));
  lwtest::XWindowPixels shown;
  if (!lwtest::ReadXWindowPixels(g_player->display, w, &shown))
    FailRun("the window's pixels could not be read from the X server");
  plat::gfx::Image image;
  image.width = static_cast<u32>(shown.width);
  image.height = static_cast<u32>(shown.height);
  image.pixels.assign(shown.argb.begin(), shown.argb.end());
  Screenshot(image, name);
}

// A real click on the first button of the question waiting, every ten
// frames (a button takes a click once it has seen the button up again).
Step AnswerYes() {
  auto last = std::make_shared<u32>(0);
  return {"the quit question answered", [last] {
            CTWork_QueryDialog *q = Question();
            if (!q)
              return true;
            if (Frame() - *last >= 10) {
              *last = Frame();
              const Rect r = q->Button(0).item->ScreenRect();
              lwtest::PointerTo(g_player->input, GameWindow(), {(r.left + r.right) / 2, (r.top + r.bottom) / 2});
              g_player->input.Button(1, true);
              g_player->input.Button(1, false);
            }
            return false;
          },
          {}};
}

// The logo cut short from its second frame, and the title's first frame as
// the server shows it.
std::vector<Step> ToTheTitle() {
  std::vector<Step> script = {WaitLogo(), WaitFrames(1)};
  for (Step &s : Press("Return", plat::vk::kReturn))
    script.push_back(std::move(s));
  script.push_back({"the title's first frame", &AtTitleMenu, [] { ScreenIs("title"); }});
  return script;
}

// The window's close box, and the quit question answered Yes.
std::vector<Step> OutThroughTheCloseBox() {
  return {{"the close box", [] { return true; },
           [] {
             StopKeepingFocus();
             g_player->wm.Close(GameWindow());
           }},
          {"the quit question", [] { return Question() != nullptr; }, {}},
          AnswerYes()};
}

std::vector<Step> Script() {
  std::vector<Step> script = ToTheTitle();
  for (Step &s : AltEnter())
    script.push_back(std::move(s));
  script.push_back({"full screen", &FullScreen, [] {
                      if (TheGraphics().GetPresentParams().windowed)
                        FailRun("the device stayed windowed in full screen");
                    }});
  for (Step &s : AltEnter())
    script.push_back(std::move(s));
  script.push_back({"the window again", &Windowed, {}});
  // The frame after the switch back, the title unchanged, again pixel for pixel.
  script.push_back(WaitFrames(2, [] { ScreenIs("title"); }));
  for (Step &s : OutThroughTheCloseBox())
    script.push_back(std::move(s));
  return script;
}

// ---- in the test's process ----

TEST(SdlRoad, FromAFreshInstallToTheTitleInARealWindowAndOutThroughTheCloseBox) {
  lwtest::Xvfb *x = lwtest::SharedXvfb();
  ASSERT_NE(x, nullptr) << lwtest::XvfbProblem();
  setenv("DISPLAY", x->Display().c_str(), 1);
  Install install;
  install.UseWindow(plat::WindowBackend::Sdl, [] { StartPlayer(&WorkStartupDialog); });
  const Outcome o = install.Play(Script());
  unsetenv("DISPLAY");
  ASSERT_EQ(o.failure, "") << o.output << o.TraceTail();
  EXPECT_EQ(o.exitCode, 0) << o.output;
  EXPECT_EQ(o.Count(u"not available"), 0u);
  EXPECT_TRUE(o.Traced(u"Main window destruction - complete"));
  EXPECT_TRUE(o.Traced(u"GameMain leave"));
  EXPECT_TRUE(plat::FileExists(install.SaveFolder() + u"/lanternwakeSys.bin"));
  EXPECT_TRUE(plat::FileExists(install.SaveFolder() + u"/lanternwake000.bin"));
}

// A real click at the window point `at` every ten frames until `done`.
Step ClickInWindowUntil(std::string what, Point at, std::function<bool()> done) {
  auto last = std::make_shared<u32>(0);
  return {std::move(what), [=] {
            if (done())
              return true;
            if (Frame() - *last >= 10) {
              *last = Frame();
              lwtest::PointerTo(g_player->input, GameWindow(), at);
              g_player->input.Button(1, true);
              g_player->input.Button(1, false);
            }
            return false;
          },
          {}};
}

road::StoryPlace g_altEnterPage;

// At the first page's click wait, Alt+Enter on the server's keyboard, Enter
// held across frames as a hand holds it, switches to full screen and back
// and does nothing else: the page stays, the scenario at the same command.
// Enter alone reads on afterwards.
TEST(SdlRoad, AltEnterTwiceAtAClickWaitKeepsThePage) {
  lwtest::Xvfb *x = lwtest::SharedXvfb();
  ASSERT_NE(x, nullptr) << lwtest::XvfbProblem();
  setenv("DISPLAY", x->Display().c_str(), 1);
  Install install;
  install.UseWindow(plat::WindowBackend::Sdl, [] { StartPlayer(&WorkStartupDialog); });
  std::vector<Step> script = {WaitLogo(), WaitFrames(1)};
  Append(script, Press("Return", plat::vk::kReturn));
  const auto &b = TitleLayout::kButtons[kTitleNewGame];
  script.push_back({"the title's menu", &AtTitleMenu, {}});
  script.push_back(ClickInWindowUntil("a new game by a click on its button",
                                      {b.x + TitleLayout::kButtonWidth / 2, b.y + TitleLayout::kButtonHeight / 2},
                                      [] { return Adventure() != nullptr; }));
  script.push_back({"the first page waiting for its click", &AtPageEnd, [] { g_altEnterPage = road::StoryPlaceNow(); }});
  Append(script, AltEnter());
  script.push_back({"full screen", &FullScreen, {}});
  script.push_back(road::StillOnThePage("the first Alt+Enter", &g_altEnterPage));
  Append(script, AltEnter());
  script.push_back({"the window again", &Windowed, {}});
  script.push_back(road::StillOnThePage("the second Alt+Enter", &g_altEnterPage));
  Append(script, Press("Return", plat::vk::kReturn));
  script.push_back({"the page read on by Enter", [] { return !(road::StoryPlaceNow() == g_altEnterPage); }, {}});
  Append(script, OutThroughTheCloseBox());
  const Outcome o = install.Play(script);
  unsetenv("DISPLAY");
  ASSERT_EQ(o.failure, "") << o.output << o.TraceTail();
  EXPECT_EQ(o.exitCode, 0) << o.output;
}

// On a desktop larger than the window, where centring on a screen of the
// window's own size would put it off the middle, the start-up dialog stands
// centred on the still hidden game window in a window of its own size, the
// settings opened from it show whole and close again, and a real click
// where the screen shows its default button starts the game.
TEST(SdlRoad, OnALargerDesktopTheStartupDialogStandsCentredAndAClickThereStartsTheGame) {
  lwtest::Xvfb x(kLargeWidth, kLargeHeight);
  ASSERT_TRUE(x.Start()) << x.Problem();
  setenv("DISPLAY", x.Display().c_str(), 1);
  Install install;
  install.UseWindow(plat::WindowBackend::Sdl, [] { StartPlayer(&ClickCentredStartupDialog); });
  std::vector<Step> script = ToTheTitle();
  for (Step &s : OutThroughTheCloseBox())
    script.push_back(std::move(s));
  const Outcome o = install.Play(script);
  unsetenv("DISPLAY");
  ASSERT_EQ(o.failure, "") << o.output << o.TraceTail();
  EXPECT_EQ(o.exitCode, 0) << o.output;
  EXPECT_TRUE(o.Traced(u"GameMain leave"));
}

// The display going away while the game runs: the X library ends the
// program through exit(), which ends it there with the library's code after
// a trace, instead of running the destructors of the game's window, scene
// and graphics against a connection that is gone. What the library itself
// prints is left alone: it words a lost connection after the error it met
// ("X connection to :N broken", "XIO:  fatal IO error ..."), which the
// moment of the server's end decides.
TEST(SdlRoad, TheDisplayGoingAwayEndsTheProgramThereWithoutACrash) {
  lwtest::Xvfb x;  // a server of its own, since it is ended
  ASSERT_TRUE(x.Start()) << x.Problem();
  setenv("DISPLAY", x.Display().c_str(), 1);
  Install install;
  install.UseWindow(plat::WindowBackend::Sdl, [] { StartPlayer(&WorkStartupDialog); });
  const pid_t server = x.Pid();
  std::vector<Step> script = {WaitLogo(), WaitFrames(1)};
  for (Step &s : Press("Return", plat::vk::kReturn))
    script.push_back(std::move(s));
  script.push_back({"the title", &AtTitleMenu, [server] {
                      StopKeepingFocus();
                      kill(server, SIGKILL);
                    }});
  script.push_back({"the display's end", [] { return false; }, {}});
  const Outcome o = install.Play(script);
  unsetenv("DISPLAY");
  EXPECT_EQ(o.exitCode, 1) << o.output;
  EXPECT_EQ(o.failure, "the program ended through exit() waiting for: the display's end") << o.output << o.TraceTail();
  EXPECT_TRUE(o.Traced(u"the program ends through exit() while it runs : code=1")) << o.TraceTail();
  for (const char *report : {"runtime error", "Sanitizer"})
    EXPECT_EQ(o.output.find(report), std::string::npos) << o.output;
}

// ---- an error before the game's window, on a larger desktop ----

// The exit dialog of a start that fails before the game's window exists
// stands centred on the desktop it shows on, not on a built-in screen of
// another size: checked where it stands, then answered.
void CheckCentredErrorDialog(Dialog &top) {
  if (top.ResourceId() != kErrorDialogId || g_player->bootAnswered)
    return;
  const Rect w = top.WindowRect();
  const Size s = top.ClientSize();
  const Point centred{(kLargeWidth - s.cx) / 2, (kLargeHeight - s.cy) / 2};
  if (w.left != centred.x || w.top != centred.y)
    FailRun("the exit dialog stands at " + RectText(w) + ", not centred on the desktop at " +
            std::to_string(centred.x) + "," + std::to_string(centred.y));
  top.End(plat::ui::answer::Ok);
  g_player->bootAnswered = true;
  g_player->bootAnswered.notify_all();
}

TEST(SdlRoad, AnErrorBeforeTheWindowShowsCentredOnALargerDesktop) {
  lwtest::Xvfb x(kLargeWidth, kLargeHeight);
  ASSERT_TRUE(x.Start()) << x.Problem();
  setenv("DISPLAY", x.Display().c_str(), 1);
  Install install;
  install.DropInstallKey();
  install.UseWindow(plat::WindowBackend::Sdl, [] { StartPlayer(&CheckCentredErrorDialog); });
  const Outcome o = install.Play({});
  unsetenv("DISPLAY");
  EXPECT_EQ(o.failure, "") << o.output;
  EXPECT_EQ(o.exitCode, 1) << o.output;
  EXPECT_NE(o.output.find("LANTERNWAKE_INSTALL"), std::string::npos) << o.output;
}

// ---- full screen on larger desktops ----

// Where a pixel of the picture shows in full screen on a desktop of
// `screen`: the picture scaled as large as it fits and centred, the
// middle of the screen pixels the picture pixel covers.
Point PictureOnScreen(Point p, Size screen) {
  const double scale = std::min(screen.cx / 1280.0, screen.cy / 720.0);
  const double left = (screen.cx - 1280 * scale) / 2, top = (screen.cy - 720 * scale) / 2;
  return {static_cast<i32>(left + (p.x + 0.5) * scale), static_cast<i32>(top + (p.y + 0.5) * scale)};
}

Size g_fullScreen{};

// A real pointer move to a point of the picture, full screen.
void PointToPicture(Point p) {
  const Point at = PictureOnScreen(p, g_fullScreen);
  g_player->input.MoveTo(at.x, at.y);
}

// A real click at the middle of a rectangle of the picture, every ten
// frames until `done` (a button takes a click once it saw the button up).
Step ClickInPictureUntil(std::string what, std::function<Rect()> where, std::function<bool()> done) {
  auto last = std::make_shared<u32>(0);
  return {std::move(what), [=] {
            if (done())
              return true;
            if (Frame() - *last >= 10) {
              *last = Frame();
              const Rect r = where();
              PointToPicture({(r.left + r.right) / 2, (r.top + r.bottom) / 2});
              g_player->input.Button(1, true);
              g_player->input.Button(1, false);
            }
            return false;
          },
          {}};
}

// The player reading on with real clicks: every thirty frames a question
// gets a click on its drawn first button, anything else a click high in
// the picture, above where a choice's bars stand. The step ends once `done`
// holds.
Step ReadOnInPicture(std::string what, std::function<bool()> done) {
  auto last = std::make_shared<u32>(0);
  return {std::move(what), [=] {
            if (done())
              return true;
            if (Frame() - *last < 30)
              return false;
            *last = Frame();
            const Rect r = Question() ? Question()->Button(0).item->ScreenRect() : Rect{600, 130, 680, 170};
            PointToPicture({(r.left + r.right) / 2, (r.top + r.bottom) / 2});
            g_player->input.Button(1, true);
            g_player->input.Button(1, false);
            return false;
          },
          {}};
}

Rect TitleButtonRect(u32 button) {
  const auto &b = TitleLayout::kButtons[button];
  return {b.x, b.y, b.x + TitleLayout::kButtonWidth, b.y + TitleLayout::kButtonHeight};
}

bool TitleButtonLit(u32 button) {
  return FindWorkOf<TitlePart::CTWork_Title>([button](TitlePart::CTWork_Title *t) {
           return t->State() == 11 && t->ButtonAt(button).look == TitlePart::CTWork_Title::Highlighted;
         }) != nullptr;
}

// In full screen the pointer is where the picture shows it: a real move
// over the drawn title button lights it, a real click there opens the CG
// gallery, a right click closes it again; a click on the drawn new-game
// button starts the story, whose question is answered by clicks on its drawn
// "はい"; at the choice the pointer over the drawn second bar lights it and a
// click there takes it (the story goes on at the page of "いいえ", which the
// keys' first focus would not reach); and the quit question is answered by
// a real click on its drawn "はい".
std::vector<Step> FullScreenClicks() {
  std::vector<Step> script = ToTheTitle();
  for (Step &s : AltEnter())
    script.push_back(std::move(s));
  script.push_back({"full screen", &FullScreen, [] {
                      const Rect r = TitleButtonRect(kTitleCgGallery);
                      PointToPicture({(r.left + r.right) / 2, (r.top + r.bottom) / 2});
                    }});
  script.push_back({"the gallery button lit by the pointer", [] { return TitleButtonLit(kTitleCgGallery); }, {}});
  script.push_back(ClickInPictureUntil("the CG gallery opened by a click on its drawn button",
                                       [] { return TitleButtonRect(kTitleCgGallery); },
                                       [] { return IdleGallery() != nullptr; }));
  script.push_back(road::Every("the gallery closed by a right click", 10, [] { return AtTitleMenu(); }, [] {
    g_player->input.Button(3, true);
    g_player->input.Button(3, false);
  }));
  script.push_back(ClickInPictureUntil("a new game by a click on its drawn button",
                                       [] { return TitleButtonRect(kTitleNewGame); },
                                       [] { return Adventure() != nullptr; }));
  script.push_back(ReadOnInPicture("the choice", [] { return Choice() != nullptr; }));
  script.push_back({"the choice taking input", &road::ChoiceTakesInput, [] {
                      const Rect r = Choice()->EntryAt(1).item->ScreenRect();
                      PointToPicture({(r.left + r.right) / 2, (r.top + r.bottom) / 2});
                    }});
  script.push_back(
      {"the second bar lit by the pointer", [] { return Choice() && Choice()->EntryAt(1).status == 1; }, {}});
  script.push_back(ClickInPictureUntil("\"いいえ\" taken by a click on its drawn bar",
                                       [] { return Choice()->EntryAt(1).item->ScreenRect(); },
                                       [] { return Choice() == nullptr; }));
  script.push_back(ReadOnInPicture("the page the choice leads to", [] { return road::TextRead(2) || road::TextRead(3); }));
  script.push_back({"the page of \"いいえ\"", [] { return true; }, [] {
                      if (!road::TextRead(2) || road::TextRead(3))
                        FailRun("the choice went on at the page of \"はい\", not of the bar clicked");
                    }});
  script.push_back({"the close box", [] { return true; },
                    [] {
                      StopKeepingFocus();
                      g_player->wm.Close(GameWindow());
                    }});
  script.push_back({"the quit question", [] { return Question() != nullptr; }, {}});
  script.push_back(ClickInPictureUntil("the quit question answered by a click on its drawn \"はい\"",
                                       [] { return Question() ? Question()->Button(0).item->ScreenRect() : Rect{}; },
                                       [] { return Question() == nullptr; }));
  return script;
}

class SdlFullScreen : public ::testing::TestWithParam<Size> {};

TEST_P(SdlFullScreen, RealClicksAtTheDrawnPlacesReachTheTitleTheGalleryTheQuestionsAndTheChoice) {
  g_fullScreen = GetParam();
  lwtest::Xvfb x(g_fullScreen.cx, g_fullScreen.cy);
  ASSERT_TRUE(x.Start()) << x.Problem();
  setenv("DISPLAY", x.Display().c_str(), 1);
  Install install;
  install.UseWindow(plat::WindowBackend::Sdl, [] { StartPlayer(&WorkStartupDialog); });
  const Outcome o = install.Play(FullScreenClicks());
  unsetenv("DISPLAY");
  ASSERT_EQ(o.failure, "") << o.output << o.TraceTail();
  EXPECT_EQ(o.exitCode, 0) << o.output;
  EXPECT_TRUE(o.Traced(u"GameMain leave"));
}

INSTANTIATE_TEST_SUITE_P(Desktops, SdlFullScreen, ::testing::Values(Size{1920, 1080}, Size{2560, 1440}),
                         [](const ::testing::TestParamInfo<Size> &i) {
                           return std::to_string(i.param.cx) + "x" + std::to_string(i.param.cy);
                         });

}  // namespace
}  // namespace e2e

#endif  // LW_HAVE_SDL2 && LW_HAVE_XTEST
