// The SDL main window in a private X server, driven through the X test
// extension as a user would: the window opens and synthetic key, mouse and
// text input arrive as the program's event kinds.
#include <gtest/gtest.h>

#if defined(LW_HAVE_SDL2) && defined(LW_HAVE_XTEST)

#include <signal.h>

#include <SDL2/SDL.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <thread>
#include <utility>
#include <vector>

#include "platform/base/Keyboard.h"
#include "platform/posix/AppQueue.h"
#include "platform/posix/Clock.h"
#include "platform/posix/MainThreadWait.h"
#include "platform/sdl/FakeWindowManager.h"
#include "platform/sdl/SdlCanvas.h"
#include "platform/sdl/FakeXInput.h"
#include "platform/sdl/Xvfb.h"
#include "platform/window/Display.h"
#include "platform/window/Window.h"

namespace {

using namespace plat;

class SdlWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    lwtest::Xvfb* x = lwtest::SharedXvfb();
    ASSERT_NE(x, nullptr) << lwtest::XvfbProblem();
    setenv("DISPLAY", x->Display().c_str(), 1);
    ProgramQueue().Clear();
    WindowDesc d;
    d.title = u"ランタンウェイク";
    d.position = {40, 30};
    d.client = {640, 360};
    d.visible = true;
    d.backgroundColor = 0x00336699;
    if (CreateMainWindow(WindowBackend::Sdl, d, &w_) != hr::Ok) GTEST_FAIL() << "SDL could not open a window";
    ASSERT_TRUE(input_.Open(x->Display())) << "the X server has no test extension";
    ASSERT_TRUE(wm_.Open(x->Display()));
    // Let the window appear before input is sent to it.
    Until([](const Event& e) { return e.kind == EventKind::Expose; }, 2000);
  }
  void TearDown() override {
    w_.reset();
    ProgramQueue().Clear();
    unsetenv("DISPLAY");
  }

  // Polls until an event satisfies `want` or the time runs out.
  bool Until(const std::function<bool(const Event&)>& want, int ms, Event* got = nullptr) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
      Event e;
      while (w_->PollEvent(&e)) {
        if (want(e)) {
          if (got) *got = e;
          return true;
        }
      }
      w_->WaitEvent(20);
    }
    return false;
  }

  // Where the server shows the client area, once it is `want` (X takes
  // its requests in its own time); the last one seen otherwise.
  Rect ShownRectOnceItIs(const Rect& want) {
    Rect r;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    do {
      for (Event e; w_->PollEvent(&e);) {
      }
      int x = 0, y = 0, width = 0, height = 0;
      if (wm_.ShownRect(w_->NativeHandle(), &x, &y, &width, &height)) r = {x, y, x + width, y + height};
      if (r == want) break;
      w_->WaitEvent(10);
    } while (std::chrono::steady_clock::now() < end);
    return r;
  }

  lwtest::FakeXInput input_;
  lwtest::FakeWindowManager wm_;
  std::unique_ptr<plat::Window> w_;
};

TEST_F(SdlWindowTest, OpensAndTakesSyntheticInput) {
  EXPECT_EQ(w_->Backend(), WindowBackend::Sdl);
  EXPECT_NE(w_->NativeHandle(), nullptr);
  EXPECT_TRUE(w_->IsVisible());
  EXPECT_EQ(w_->Title(), u"ランタンウェイク");

  // Mouse: move into the client area, then click.
  const Point target = w_->ClientToScreen({100, 80});
  input_.MoveTo(target.x, target.y);
  Event e;
  ASSERT_TRUE(Until([](const Event& ev) { return ev.kind == EventKind::MouseMove && ev.x == 100 && ev.y == 80; }, 3000));
  input_.Button(1, true);
  input_.Button(1, false);
  ASSERT_TRUE(Until([](const Event& ev) { return ev.kind == EventKind::MouseButtonDown; }, 3000, &e));
  EXPECT_EQ(e.key, vk::kLButton);
  EXPECT_EQ(e.x, 100);
  ASSERT_TRUE(Until([](const Event& ev) { return ev.kind == EventKind::MouseButtonUp; }, 3000, &e));
  // Wheel: X reports it as buttons 4 (away from the user) and 5.
  input_.Button(5, true);
  input_.Button(5, false);
  ASSERT_TRUE(Until([](const Event& ev) { return ev.kind == EventKind::MouseWheel; }, 3000, &e));
  EXPECT_EQ(e.delta, -120);

  // Keys as virtual-key codes, with the keyboard state alongside.
  input_.Key("Shift_L", true);
  ASSERT_TRUE(Until([](const Event& ev) { return ev.kind == EventKind::KeyDown; }, 3000, &e));
  EXPECT_EQ(e.key, vk::kShift);
  input_.Key("a", true);
  ASSERT_TRUE(Until([](const Event& ev) { return ev.kind == EventKind::KeyDown; }, 3000, &e));
  EXPECT_EQ(e.key, static_cast<u32>('A'));
  u8 state[256];
  GetKeyboardSource()->Snapshot(state);
  EXPECT_EQ(state['A'], 0x80);
  EXPECT_EQ(state[vk::kLShift], 0x80);
  EXPECT_EQ(state[vk::kShift], 0x80);
  input_.Key("a", false);
  input_.Key("Shift_L", false);
  ASSERT_TRUE(Until([](const Event& ev) { return ev.kind == EventKind::KeyUp && ev.key == vk::kShift; }, 3000, &e));

  // Text: nothing while the input method is off, the typed text once it is on.
  input_.Type("c");
  ASSERT_TRUE(Until([](const Event& ev) { return ev.kind == EventKind::KeyUp && ev.key == 'C'; }, 3000));
  EXPECT_FALSE(w_->IsImeEnabled());
  w_->EnableIme(true);
  w_->CreateCaret(2, 24);
  w_->SetCaretPos(200, 100);
  input_.Type("b");
  ASSERT_TRUE(Until([](const Event& ev) { return ev.kind == EventKind::TextInput; }, 3000, &e));
  EXPECT_EQ(e.text, u"b");
  w_->EnableIme(false);
  input_.Type("d");
  bool text = false;
  Until(
      [&](const Event& ev) {
        text |= ev.kind == EventKind::TextInput;
        return ev.kind == EventKind::KeyUp && ev.key == 'D';
      },
      3000);
  EXPECT_FALSE(text) << "no text with the input method off";
}

// Where the window shows the picture scaled (as full screen does), a real
// pointer move and click arrive at the picture point under the pointer, and
// the program reads and puts the pointer in picture points, whichever way
// the window shows pictures.
TEST_F(SdlWindowTest, ThePointerIsWhereTheScaledPictureShowsIt) {
  SDL_Window* window = static_cast<SDL_Window*>(w_->NativeHandle());
  sdl::Canvas* c = sdl::WindowCanvas(window);
  ASSERT_NE(c, nullptr);
  if (SDL_Renderer* r = c->Renderer()) SDL_RenderSetLogicalSize(r, 320, 180);
  std::vector<u32> picture(320 * 180, 0xFF204060u);
  const int source = 0;
  ASSERT_TRUE(c->Show(&source, picture.data(), 320, 180, 320 * 4));
  const Point target = w_->ClientToScreen({101, 81});
  input_.MoveTo(target.x, target.y);
  Event e;
  // (Earlier moves may still be queued: the one at the target is waited for.)
  EXPECT_TRUE(Until([](const Event& ev) { return ev.kind == EventKind::MouseMove && ev.x == 50 && ev.y == 40; }, 3000))
      << "the move to client point 101,81 reaches the picture point 50,40";
  input_.Button(1, true);
  input_.Button(1, false);
  ASSERT_TRUE(Until([](const Event& ev) { return ev.kind == EventKind::MouseButtonDown; }, 3000, &e));
  EXPECT_EQ((Point{e.x, e.y}), (Point{50, 40}));
  Point p;
  ASSERT_TRUE(w_->GetPictureCursorPos(&p));
  EXPECT_EQ(p, (Point{50, 40}));
  ASSERT_TRUE(w_->WarpCursorInPicture({10, 20}));
  EXPECT_TRUE(Until([](const Event& ev) { return ev.kind == EventKind::MouseMove && ev.x == 10 && ev.y == 20; }, 3000));
}

// The pointer the program reads each frame is where the last move left it,
// also a move no device made (a remote desktop's, a warp): a pointer put
// onto a button lights that button, and one put off the window is off it.
TEST_F(SdlWindowTest, ThePointerReadIsWhereTheLastMoveLeftIt) {
  const Point inside[] = {{100, 80}, {300, 200}, {20, 340}, {600, 30}};
  for (const bool warp : {false, true}) {
    for (const Point at : inside) {
      const Point target = w_->ClientToScreen(at);
      if (warp) input_.WarpTo(target.x, target.y);
      else input_.MoveTo(target.x, target.y);
      ASSERT_TRUE(Until([&](const Event& ev) { return ev.kind == EventKind::MouseMove && ev.x == at.x && ev.y == at.y; },
                        3000));
      Point p, global;
      ASSERT_TRUE(w_->GetPictureCursorPos(&p));
      EXPECT_EQ(p, at) << (warp ? "warped" : "moved");
      ASSERT_TRUE(w_->GetCursorPos(&global));
      EXPECT_EQ(global, target) << (warp ? "warped" : "moved");
    }
    // Off the window (above and left of it): the read is outside the picture.
    const Point off = w_->ClientToScreen({-30, -20});
    if (warp) input_.WarpTo(off.x, off.y);
    else input_.MoveTo(off.x, off.y);
    ASSERT_TRUE(Until([](const Event& ev) { return ev.kind == EventKind::MouseLeave; }, 3000));
    Point p;
    ASSERT_TRUE(w_->GetPictureCursorPos(&p));
    EXPECT_TRUE(p.x < 0 || p.y < 0) << p.x << "," << p.y << (warp ? " warped" : " moved");
  }
}

// Moved and given another size at once (a manager's move and resize, as
// wmctrl -e asks for), the window takes its own size back where it was put:
// that is its place, which the maximise button (full screen here) keeps as
// the place to come back to, not the one before the move.
TEST_F(SdlWindowTest, APlaceGivenWithAnotherSizeIsTheOneTheMaximiseButtonKeeps) {
  const Rect moved{100, 100, 740, 460};
  ASSERT_TRUE(wm_.MoveResize(w_->NativeHandle(), moved.left, moved.top, 800, 450));
  ASSERT_EQ(ShownRectOnceItIs(moved), moved) << "the size given with the move is taken back";
  EXPECT_EQ(w_->NormalRect(), moved);
  ASSERT_TRUE(wm_.Maximise(w_->NativeHandle()));
  ASSERT_TRUE(Until([](const Event& e) { return e.kind == EventKind::Maximise; }, 3000));
  EXPECT_EQ(w_->NormalRect(), moved) << "the place before the maximise button";
}

// Full screen and back: the window has the game's size again, also where no
// window manager puts it back (these servers run none), so that the picture
// is not scaled for the desktop inside a window of the old size.
TEST_F(SdlWindowTest, FullScreenAndBackGivesTheWindowItsSizeAgain) {
  ASSERT_TRUE(w_->SetFullScreen(true));
  EXPECT_TRUE(w_->IsFullScreen());
  ASSERT_TRUE(w_->SetFullScreen(false));
  EXPECT_FALSE(w_->IsFullScreen());
  // What the switch sent is read first: none of it may undo the size.
  for (Event e; w_->PollEvent(&e);) {
  }
  const Rect r = w_->WindowRect();
  EXPECT_EQ(r.Width(), 640);
  EXPECT_EQ(r.Height(), 360);
  EXPECT_EQ(w_->ClientOrigin(), (Point{40, 30}));
}

// The client size the server shows and the one SDL holds, once both agree
// (a size the window was given, or its own taken back); none (-1 x -1)
// when they have not within five seconds.
Size SettledSize(plat::Window& w, lwtest::FakeWindowManager& wm, Size given) {
  SDL_Window* sdl = static_cast<SDL_Window*>(w.NativeHandle());
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (std::chrono::steady_clock::now() < end) {
    for (Event e; w.PollEvent(&e);) {
    }
    int x = 0, y = 0, width = 0, height = 0, sdlWidth = 0, sdlHeight = 0;
    SDL_GetWindowSize(sdl, &sdlWidth, &sdlHeight);
    if (wm.ShownRect(sdl, &x, &y, &width, &height) && width == sdlWidth && height == sdlHeight &&
        (Size{width, height} == given || Size{width, height} == w.ClientSize()))
      return {width, height};
    w.WaitEvent(10);
  }
  return {-1, -1};
}

// Every size a drag or a manager gives the window is taken back, however
// many come, the same one again too when it comes later; only a manager that
// answers each take-back at once with its own size keeps it, after its
// second answer, and a size given after that is taken back again. (The
// test's clock says what "at once" and "later" are.)
TEST_F(SdlWindowTest, EverySizeGivenIsTakenBackButAnInsistingManagersAfterItsSecondAnswer) {
  FakeClock clock;
  ScopedClock scoped(&clock);
  const Size own{640, 360};
  const Size given[] = {{800, 450}, {700, 400}, {900, 500}, {700, 400}, {1000, 560}};
  for (const Size s : given) {
    clock.Advance(5000);
    ASSERT_TRUE(wm_.Resize(w_->NativeHandle(), s.cx, s.cy));
    EXPECT_EQ(SettledSize(*w_, wm_, s), own) << s.cx << "x" << s.cy << " was kept";
  }

  // The insisting manager: its size, taken back; at once again, taken back;
  // at once again, kept.
  const Size its{960, 540};
  clock.Advance(5000);
  ASSERT_TRUE(wm_.Resize(w_->NativeHandle(), its.cx, its.cy));
  EXPECT_EQ(SettledSize(*w_, wm_, its), own);
  clock.Advance(50);
  ASSERT_TRUE(wm_.Resize(w_->NativeHandle(), its.cx, its.cy));
  EXPECT_EQ(SettledSize(*w_, wm_, its), own) << "taken back only once";
  clock.Advance(50);
  ASSERT_TRUE(wm_.Resize(w_->NativeHandle(), its.cx, its.cy));
  EXPECT_EQ(SettledSize(*w_, wm_, its), its) << "the insisting manager's second answer is taken back";
  EXPECT_EQ(w_->ClientSize(), own);

  // The player drags the window later: taken back as before.
  clock.Advance(5000);
  ASSERT_TRUE(wm_.Resize(w_->NativeHandle(), 720, 420));
  EXPECT_EQ(SettledSize(*w_, wm_, {720, 420}), own);
}

// The window cannot be made smaller than the client, whatever client it is
// placed with: the least size follows the client, down as well as up.
TEST_F(SdlWindowTest, TheLeastSizeFollowsTheClient) {
  SDL_Window* sdl = static_cast<SDL_Window*>(w_->NativeHandle());
  WindowPlacement windowed;
  windowed.topLeft = {40, 30};
  for (const Size client : {Size{320, 180}, Size{800, 450}, Size{480, 270}}) {
    windowed.client = client;
    w_->Place(windowed);
    EXPECT_EQ(ShownRectOnceItIs({40, 30, 40 + client.cx, 30 + client.cy}), (Rect{40, 30, 40 + client.cx, 30 + client.cy}));
    int least = 0, leastHeight = 0;
    SDL_GetWindowMinimumSize(sdl, &least, &leastHeight);
    EXPECT_EQ((Size{least, leastHeight}), client);
  }
}

// Each screen mode's placement as the server shows it, with no window
// manager to do any of it: full screen covers the primary monitor (1600x900
// here) bare and on top; windowed is the client size at the given place,
// framed; hidden is not shown.
TEST_F(SdlWindowTest, EachScreenModesPlacementIsWhatTheServerShows) {
  SDL_Window* sdl = static_cast<SDL_Window*>(w_->NativeHandle());
  WindowPlacement full;
  full.fullScreen = true;
  full.caption = false;
  full.topmost = true;
  w_->Place(full);
  EXPECT_TRUE(w_->IsFullScreen());
  EXPECT_EQ(ShownRectOnceItIs({0, 0, 1600, 900}), (Rect{0, 0, 1600, 900}));
  EXPECT_TRUE(SDL_GetWindowFlags(sdl) & SDL_WINDOW_BORDERLESS);
  EXPECT_TRUE(SDL_GetWindowFlags(sdl) & SDL_WINDOW_ALWAYS_ON_TOP);

  WindowPlacement windowed;
  windowed.topLeft = {200, 100};
  windowed.client = {800, 450};
  w_->Place(windowed);
  EXPECT_FALSE(w_->IsFullScreen());
  EXPECT_EQ(ShownRectOnceItIs({200, 100, 1000, 550}), (Rect{200, 100, 1000, 550}));
  EXPECT_EQ(w_->ClientSize(), (Size{800, 450}));
  EXPECT_FALSE(SDL_GetWindowFlags(sdl) & SDL_WINDOW_BORDERLESS);
  EXPECT_FALSE(SDL_GetWindowFlags(sdl) & SDL_WINDOW_ALWAYS_ON_TOP);

  windowed.show = false;
  w_->Place(windowed);
  EXPECT_FALSE(w_->IsVisible());
}

// The system's wait cursor replaces the window's cursor while it is on, also
// when the shape changes meanwhile; off, the shape's cursor is back. The
// window keeps the background its description gave.
TEST_F(SdlWindowTest, TheWaitCursorStandsInForTheShapeUntilItIsTakenAway) {
  w_->SetCursorShape(CursorShape::Program);
  SDL_Cursor* program = SDL_GetCursor();
  ASSERT_NE(program, nullptr);
  w_->ShowWaitCursor(true);
  EXPECT_TRUE(w_->IsWaitCursorShown());
  SDL_Cursor* wait = SDL_GetCursor();
  EXPECT_NE(wait, program);
  w_->SetCursorShape(CursorShape::Arrow);
  EXPECT_EQ(SDL_GetCursor(), wait);
  w_->ShowWaitCursor(false);
  EXPECT_FALSE(w_->IsWaitCursorShown());
  SDL_Cursor* arrow = SDL_GetCursor();
  EXPECT_NE(arrow, wait);
  EXPECT_NE(arrow, program);
  w_->SetCursorShape(CursorShape::Program);
  EXPECT_EQ(SDL_GetCursor(), program);
  EXPECT_EQ(w_->BackgroundColor(), 0x00336699u);
}

// The start-up reads the desktop before it makes any window; headless
// keeps the fixed one.
TEST(SdlDisplay, TheDesktopIsReadBeforeAnyWindowAndHeadlessKeepsTheFixedOne) {
  lwtest::Xvfb* x = lwtest::SharedXvfb();
  ASSERT_NE(x, nullptr) << lwtest::XvfbProblem();
  setenv("DISPLAY", x->Display().c_str(), 1);
  SetDisplay(nullptr);
  ASSERT_EQ(OpenBackendDisplay(WindowBackend::Headless), hr::Ok);
  EXPECT_EQ(&GetDisplay(), &DefaultDisplay());
  EXPECT_EQ(GetDisplay().PrimaryBounds(), (Rect{0, 0, 1920, 1080}));
  ASSERT_EQ(OpenBackendDisplay(WindowBackend::Sdl), hr::Ok);
  EXPECT_EQ(GetDisplay().PrimaryBounds(), (Rect{0, 0, 1600, 900}));
  EXPECT_EQ(GetDisplay().VirtualScreen(), (Rect{0, 0, 1600, 900}));
  // Closed, the fixed display answers again; one a test installed stays.
  CloseBackendDisplay(WindowBackend::Sdl);
  EXPECT_EQ(&GetDisplay(), &DefaultDisplay());
  FixedDisplay own;
  SetDisplay(&own);
  CloseBackendDisplay(WindowBackend::Sdl);
  EXPECT_EQ(&GetDisplay(), &own);
  SetDisplay(nullptr);
  unsetenv("DISPLAY");
}

// SIGINT's and SIGTERM's handlers as the process started with them, before
// any test started SDL: a launch from a shell's background job ignores
// SIGINT, a test runner's leaves both at their defaults.
struct StartHandlers {
  StartHandlers() {
    sigaction(SIGINT, nullptr, &interrupt);
    sigaction(SIGTERM, nullptr, &terminate);
  }
  struct sigaction interrupt = {};
  struct sigaction terminate = {};
};
const StartHandlers kStartHandlers;

TEST_F(SdlWindowTest, SdlLeavesTheProcessSignalHandlersAlone) {
  // The program ends in order on SIGINT and SIGTERM through its own watcher;
  // a handler of SDL's would turn them into a quit event instead. SDL
  // installs its own only over a default handler, which is what a test
  // runner starts the process with.
  for (const auto& [sig, before] : {std::pair{SIGINT, kStartHandlers.interrupt},
                                    std::pair{SIGTERM, kStartHandlers.terminate}}) {
    struct sigaction now = {};
    ASSERT_EQ(sigaction(sig, nullptr, &now), 0);
    EXPECT_EQ(now.sa_handler, before.sa_handler) << "signal " << sig;
  }
}

TEST_F(SdlWindowTest, ProgramQueueWakesTheWaitAndDisplaysAreListed) {
  std::thread poster([] {
    lwtest::WhenMainThreadSleeps();
    ProgramQueue().Post(appmsg::kJobDone);
  });
  Event e;
  EXPECT_TRUE(Until([](const Event& ev) { return ev.kind == EventKind::ProgramMessage; }, 5000, &e));
  poster.join();
  EXPECT_EQ(e.message, appmsg::kJobDone);

  ASSERT_GE(GetDisplay().MonitorCount(), 1u);
  plat::MonitorInfo m;
  ASSERT_TRUE(GetDisplay().GetMonitor(0, &m));
  EXPECT_TRUE(m.primary);
  EXPECT_EQ(m.bounds, (Rect{0, 0, 1600, 900}));
  EXPECT_GE(GetDisplay().Metrics().colorDepth, 16u);
}

}  // namespace

#endif
