/*
 * Clears colours into the software device's back buffer, presents them through an SDL presenter
 * and checks the pixels that come out. One test reads them back from the presenter, the other asks
 * the X server what the window shows. Both name the shared X server in DISPLAY before SDL opens a
 * window, and hand the system a presenter factory through SoftOptions before the device is made.
 */
#include <gtest/gtest.h>

#ifdef LW_HAVE_SDL2

#include <SDL2/SDL.h>

#include <cstdlib>

#include "platform/sdl/SdlDialogSurface.h"
#include "platform/sdl/SdlInit.h"
#include "platform/sdl/SdlPresenter.h"
#include "platform/sdl/Xvfb.h"
#if defined(LW_HAVE_XTEST)
#include "platform/sdl/XWindowPixels.h"
#endif

namespace {

using namespace plat::gfx;
using lwtest::Xvfb;

// A windowed device whose X8R8G8B8 back buffer has the given size.
HRESULT MakeWindowedDevice(System* sys, WindowRef window, u32 width, u32 height, Ref<Device>* d) {
  PresentParams p;
  p.backBufferWidth = width;
  p.backBufferHeight = height;
  p.backBufferFormat = fmt::X8R8G8B8;
  p.windowed = true;
  return sys->CreateDevice(0, DeviceType::Hal, window, createflag::SoftwareVertexProcessing, &p, d->Out());
}

TEST(SdlPresenter, ShowsTheFrameInARealWindow) {
  Xvfb* x = lwtest::SharedXvfb();
  ASSERT_NE(x, nullptr) << lwtest::XvfbProblem();
  setenv("DISPLAY", x->Display().c_str(), 1);
  SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
  Presenter* shown = nullptr;
  SoftOptions o;
  // The factory keeps a plain pointer for the pixel reads and gives the presenter itself away, so
  // `shown` may be used only until the device and system are released. It stays null when no
  // presenter could be made.
  o.presenter = [&](WindowRef w) {
    auto p = CreateSdlPresenter(w);
    shown = p.get();
    return p;
  };
  Ref<System> sys = CreateSoftSystem(o);
  Ref<Device> d;
  ASSERT_EQ(MakeWindowedDevice(sys.Get(), nullptr, 1280, 720, &d), hr::Ok);
  if (!shown) {
    unsetenv("DISPLAY");
    GTEST_FAIL() << "SDL could not open a window: " << SDL_GetError();
  }
  // The size is checked only if a window with id 1 exists; otherwise the pixel reads alone decide.
  SDL_Window* w = SDL_GetWindowFromID(1);
  if (w) {
    int ww = 0, wh = 0;
    SDL_GetWindowSize(w, &ww, &wh);
    EXPECT_EQ(ww, 1280);
    EXPECT_EQ(wh, 720);
  }
  d->Clear(0, nullptr, clearflag::Target, 0xFF2050A0u, 1, 0);
  // The corner covers 0 to 99 both ways, so (10, 10) reads white while (640, 360) keeps the first
  // colour.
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

#if defined(LW_HAVE_XTEST)
// The game opens its dialogs' surface on its window before the device: the
// frames must still reach the window, as the X server shows it, and the
// dialogs drawn over them too.
TEST(SdlPresenter, FramesReachAWindowWhoseDialogSurfaceCameFirst) {
  Xvfb* x = lwtest::SharedXvfb();
  ASSERT_NE(x, nullptr) << lwtest::XvfbProblem();
  setenv("DISPLAY", x->Display().c_str(), 1);
  ASSERT_TRUE(plat::sdl::InitSubsystems(SDL_INIT_VIDEO)) << SDL_GetError();
  SDL_Window* w = SDL_CreateWindow("frames", 20, 20, 320, 180, SDL_WINDOW_SHOWN);
  ASSERT_NE(w, nullptr) << SDL_GetError();
  // Made before the device on purpose: this order is what the test is about.
  std::unique_ptr<plat::ui::OverlaySurface> dialogs = plat::ui::CreateSdlDialogSurface(w, {}, true);
  ASSERT_NE(dialogs, nullptr);
  SoftOptions o;
  o.presenter = [](WindowRef win) { return CreateSdlPresenter(win); };
  Ref<System> sys = CreateSoftSystem(o);
  Ref<Device> d;
  ASSERT_EQ(MakeWindowedDevice(sys.Get(), w, 320, 180, &d), hr::Ok);
  d->Clear(0, nullptr, clearflag::Target, 0xFF2050A0u, 1, 0);
  ASSERT_EQ(d->Present(nullptr, nullptr, nullptr, nullptr), hr::Ok);
  lwtest::XWindowPixels shown;
  ASSERT_TRUE(lwtest::ReadXWindowPixels(x->Display(), w, &shown));
  ASSERT_EQ(shown.width, 320);
  ASSERT_EQ(shown.height, 180);
  EXPECT_EQ(shown.argb[0], 0xFF2050A0u);
  // Pixels lie row by row, so 90 * 320 + 160 = 28960 is the centre of the 320x180 window.
  EXPECT_EQ(shown.argb[90 * 320 + 160], 0xFF2050A0u);

  plat::gfx::Image over;
  over.width = 320;
  over.height = 180;
  // White differs from the frame's colour, so a frame left on the screen would fail the check
  // below.
  over.pixels.assign(320 * 180, 0xFFFFFFFFu);
  dialogs->Present(over);
  ASSERT_TRUE(lwtest::ReadXWindowPixels(x->Display(), w, &shown));
  EXPECT_EQ(shown.argb[90 * 320 + 160], 0xFFFFFFFFu);
  // The device and the dialogs' surface both draw in `w`, so they go before it is destroyed.
  d.Reset();
  sys.Reset();
  dialogs.reset();
  SDL_DestroyWindow(w);
  unsetenv("DISPLAY");
}
#endif

}  // namespace

#endif  // LW_HAVE_SDL2
