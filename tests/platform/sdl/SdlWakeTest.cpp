// Wake-ups that other threads send the main thread's wait while windows
// come and go. SDL sends the X server a wake-up addressed to a window that
// the main thread waits on, from the posting thread over a display
// connection of its own; a window destroyed meanwhile makes the server
// answer that the window does not exist, and the answer must not end the
// program.
#include <gtest/gtest.h>

#if defined(LW_HAVE_SDL2) && defined(LW_HAVE_XTEST)

#include <SDL2/SDL.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

#include "lwfixture/lib/FreshProcess.h"
#include "platform/posix/AppQueue.h"
#include "platform/sdl/XErrorProbe.h"
#include "platform/sdl/Xvfb.h"
#include "platform/window/Window.h"

namespace {

using namespace plat;

// Set in the fresh process that runs a test of this file alone: an X error
// there ends that process, not the whole test binary, and shows as its exit.
constexpr const char* kAlone = "LW_SDL_WAKE_TEST_ALONE";

// The fresh process uses the server of the process that started it.
bool OnTheSharedServer() {
  if (std::getenv(kAlone)) return std::getenv("DISPLAY") != nullptr;
  lwtest::Xvfb* x = lwtest::SharedXvfb();
  if (!x) return false;
  setenv("DISPLAY", x->Display().c_str(), 1);
  return true;
}

// Once the program's video runs, the server's refusal of a message sent to
// a window gone passes, and every other error reaches the handler that was
// there before (here the test's; Xlib's own ends the program), also after
// the video has ended.
TEST(SdlWake, OnlyTheRefusalOfAMessageToAWindowGonePasses) {
  ASSERT_TRUE(OnTheSharedServer()) << lwtest::XvfbProblem();
  if (!lwfix::RunningAlone(kAlone)) {
    unsetenv("DISPLAY");
    return;
  }
  lwtest::RecordXErrors();
  WindowDesc d;
  d.title = u"lanternwake";
  d.client = {320, 180};
  std::unique_ptr<plat::Window> game;
  ASSERT_EQ(CreateMainWindow(WindowBackend::Sdl, d, &game), hr::Ok);
  lwtest::XErrorProbe probe;
  ASSERT_TRUE(probe.Open(std::getenv("DISPLAY")));
  const lwtest::XErrorSeen mapped{lwtest::kXBadWindow, lwtest::kXMapWindow};
  probe.SendToGoneWindow();
  probe.MapGoneWindow();
  EXPECT_EQ(lwtest::RecordedXErrors(), (std::vector<lwtest::XErrorSeen>{mapped}));

  game.reset();
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
  probe.SendToGoneWindow();
  probe.MapGoneWindow();
  EXPECT_EQ(lwtest::RecordedXErrors(), (std::vector<lwtest::XErrorSeen>{mapped, mapped})) << "after the video ended";
}

// The game's window waits while other windows (a dialog's, say) are made
// and destroyed, and a worker posts to the program queue all the while:
// every post wakes the wait, through SDL, over X. The process ends well.
TEST(SdlWake, PostsFromAnotherThreadWhileWindowsComeAndGo) {
  ASSERT_TRUE(OnTheSharedServer()) << lwtest::XvfbProblem();
  if (!lwfix::RunningAlone(kAlone)) {
    unsetenv("DISPLAY");
    return;
  }
  WindowDesc d;
  d.title = u"lanternwake";
  d.position = {40, 30};
  d.client = {320, 180};
  d.visible = true;
  std::unique_ptr<plat::Window> game;
  ASSERT_EQ(CreateMainWindow(WindowBackend::Sdl, d, &game), hr::Ok);
  ProgramQueue().Clear();

  // The worker posts whenever the queue is empty, so that a post comes
  // while the main thread waits; many of those waits end for another
  // reason (the other window's own events) as the wake-up is on its way.
  std::atomic<bool> stop{false};
  std::thread poster([&] {
    while (!stop.load()) {
      if (ProgramQueue().Pending() == 0) ProgramQueue().Post(appmsg::kJobDone);
      std::this_thread::yield();
    }
  });
  // Each round's other window is the newest, which SDL addresses its wake-ups to.
  constexpr int kRounds = 6000;
  int made = 0;
  for (; made < kRounds; ++made) {
    SDL_Window* other = SDL_CreateWindow("dialog", 0, 0, 32, 32, SDL_WINDOW_SHOWN | SDL_WINDOW_BORDERLESS);
    if (!other) break;
    for (Event e; game->PollEvent(&e);) {
    }
    game->WaitEvent(1);
    SDL_DestroyWindow(other);
  }
  stop = true;
  poster.join();
  EXPECT_EQ(made, kRounds) << SDL_GetError();
  game.reset();
  ProgramQueue().Clear();
  // The server's answers to the wake-ups are read by the time the video's
  // display connections close (Xlib reads a connection's outstanding
  // answers only now and then, and when it closes it).
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

}  // namespace

#endif
