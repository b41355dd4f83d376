#include <gtest/gtest.h>

#ifdef LW_HAVE_SDL2

#include <SDL2/SDL.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "platform/sdl/SdlPresenter.h"

namespace {

using namespace plat::gfx;

// A private X server for the test, or none when it cannot be started.
class Xvfb {
 public:
  bool Start() {
    if (access("/usr/bin/Xvfb", X_OK) != 0) return false;
    for (int n = 90 + static_cast<int>(getpid() % 50); n < 200; ++n) {
      const std::string lock = "/tmp/.X" + std::to_string(n) + "-lock";
      if (access(lock.c_str(), F_OK) == 0) continue;
      display_ = ":" + std::to_string(n);
      pid_ = fork();
      if (pid_ == 0) {
        execl("/usr/bin/Xvfb", "Xvfb", display_.c_str(), "-screen", "0", "1600x900x24", "-nolisten", "tcp",
              static_cast<char*>(nullptr));
        _exit(127);
      }
      if (pid_ < 0) return false;
      // Wait (bounded) until the server takes connections.
      for (int i = 0; i < 100; ++i) {
        if (access(("/tmp/.X11-unix/X" + std::to_string(n)).c_str(), F_OK) == 0) return true;
        int status;
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
          pid_ = -1;
          break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      }
      Stop();
    }
    return false;
  }
  void Stop() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
      pid_ = -1;
    }
  }
  ~Xvfb() { Stop(); }
  const std::string& Display() const { return display_; }

 private:
  pid_t pid_ = -1;
  std::string display_;
};

TEST(SdlPresenter, ShowsTheFrameInARealWindow) {
  Xvfb x;
  if (!x.Start()) GTEST_SKIP() << "no X server could be started";
  setenv("DISPLAY", x.Display().c_str(), 1);
  SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
  Presenter* shown = nullptr;
  SoftOptions o;
  o.presenter = [&](WindowRef w) {
    auto p = CreateSdlPresenter(w);
    shown = p.get();
    return p;
  };
  Ref<System> sys = CreateSoftSystem(o);
  PresentParams p;
  p.backBufferWidth = 1280;
  p.backBufferHeight = 720;
  p.backBufferFormat = fmt::X8R8G8B8;
  p.windowed = true;
  Ref<Device> d;
  ASSERT_EQ(sys->CreateDevice(0, DeviceType::Hal, nullptr, createflag::SoftwareVertexProcessing, &p, d.Out()), hr::Ok);
  if (!shown) {
    unsetenv("DISPLAY");
    GTEST_SKIP() << "SDL could not open a window: " << SDL_GetError();
  }
  SDL_Window* w = SDL_GetWindowFromID(1);
  if (w) {
    int ww = 0, wh = 0;
    SDL_GetWindowSize(w, &ww, &wh);
    EXPECT_EQ(ww, 1280);
    EXPECT_EQ(wh, 720);
  }
  d->Clear(0, nullptr, clearflag::Target, 0xFF2050A0u, 1, 0);
  const Rect corner{0, 0, 100, 100};
  d->Clear(1, &corner, clearflag::Target, 0xFFFFFFFFu, 1, 0);
  ASSERT_EQ(d->Present(nullptr, nullptr, nullptr, nullptr), hr::Ok);
  Argb px = 0;
  ASSERT_TRUE(ReadPresentedPixel(shown, 640, 360, &px));
  EXPECT_EQ(px, 0xFF2050A0u);
  ASSERT_TRUE(ReadPresentedPixel(shown, 10, 10, &px));
  EXPECT_EQ(px, 0xFFFFFFFFu);
  d.Reset();
  sys.Reset();
  unsetenv("DISPLAY");
}

}  // namespace

#endif  // LW_HAVE_SDL2
