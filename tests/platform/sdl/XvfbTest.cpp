// The tests' private X server: it stays as it is when its last client
// leaves, so that a connection made just after is taken, and a window test
// that finds SDL's video running elsewhere fails saying so.
#include <gtest/gtest.h>

#if defined(LW_HAVE_SDL2) && defined(LW_HAVE_XTEST)

#include <dirent.h>
#include <poll.h>

#include <SDL2/SDL.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "lwfixture/lib/FreshProcess.h"
#include "platform/sdl/Xvfb.h"

namespace {

// How many files process `pid` holds open: the server's own, and one for
// each client it has not let go yet.
int OpenFiles(pid_t pid) {
  DIR* dir = opendir(("/proc/" + std::to_string(pid) + "/fd").c_str());
  if (!dir) return -1;
  int n = 0;
  while (readdir(dir)) ++n;
  closedir(dir);
  return n;
}

// The last client leaves a mark on the screen's root window; a client that
// comes after it finds the mark there (a reset would have cleared it, and
// dropped a connection made while it ran).
TEST(Xvfb, TheLastClientLeavingLeavesTheServerAsItWas) {
  lwtest::Xvfb x;  // one of its own, which has no other client
  ASSERT_TRUE(x.Start()) << x.Problem();
  const int alone = OpenFiles(x.Pid());
  ASSERT_GT(alone, 0);
  ::Display* first = XOpenDisplay(x.Display().c_str());
  ASSERT_NE(first, nullptr);
  static const unsigned char kMark[] = "kept";
  XChangeProperty(first, DefaultRootWindow(first), XInternAtom(first, "LW_TEST_MARK", False), XA_STRING, 8,
                  PropModeReplace, kMark, 4);
  XSync(first, False);
  XCloseDisplay(first);
  // Until the server has let it go: a server that resets has begun by then.
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (OpenFiles(x.Pid()) > alone && std::chrono::steady_clock::now() < end) poll(nullptr, 0, 5);
  ::Display* next = nullptr;
  while (!(next = XOpenDisplay(x.Display().c_str())) && std::chrono::steady_clock::now() < end) poll(nullptr, 0, 5);
  ASSERT_NE(next, nullptr) << "no connection after the last client left";
  Atom type = 0;
  int format = 0;
  unsigned long items = 0, left = 0;
  unsigned char* data = nullptr;
  XGetWindowProperty(next, DefaultRootWindow(next), XInternAtom(next, "LW_TEST_MARK", False), 0, 16, False,
                     XA_STRING, &type, &format, &items, &left, &data);
  const std::string mark = data ? std::string(reinterpret_cast<const char*>(data), items) : std::string();
  if (data) XFree(data);
  XCloseDisplay(next);
  EXPECT_EQ(mark, "kept") << "the server reset when its last client left";
}

// SDL's video started before there was a server (here on its offscreen
// driver): a window test's server is refused with where the video runs.
TEST(Xvfb, AWindowTestFindingSdlsVideoElsewhereFailsSayingWhere) {
  if (!lwfix::RunningAlone("LW_XVFB_TEST_ALONE")) return;
  unsetenv("DISPLAY");
  setenv("SDL_VIDEODRIVER", "offscreen", 1);  // a server started earlier asked for x11 here
  ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
  EXPECT_EQ(lwtest::SharedXvfb(), nullptr);
  EXPECT_NE(lwtest::XvfbProblem().find("SDL's video runs on its \"offscreen\" driver"), std::string::npos)
      << lwtest::XvfbProblem();
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

}  // namespace

#endif
