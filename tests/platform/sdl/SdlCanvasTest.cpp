#include <gtest/gtest.h>

#ifdef LW_HAVE_SDL2

#include <SDL2/SDL.h>

#include <cstdlib>
#include <vector>

#include "lwfixture/lib/TempDir.h"
#include "platform/base/Text.h"
#include "platform/sdl/SdlCanvas.h"
#include "platform/sdl/SdlInit.h"
#include "platform/sdl/Xvfb.h"
#if defined(LW_HAVE_XTEST)
#include "platform/sdl/XWindowPixels.h"
#endif

namespace {

using plat::sdl::Canvas;

TEST(SdlCanvas, SoftwareOpenGlIsToldFromAGraphicsProcessorByItsRendererString) {
  struct Row {
    const char* renderer;
    bool software;
  };
  const Row rows[] = {
      {"llvmpipe (LLVM 15.0.6, 256 bits)", true},
      {"softpipe", true},
      {"Mesa OffScreen / swrast", true},
      {"Software Rasterizer", true},
      {"SwiftShader Device (Subzero)", true},
      {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false},
      {"NVIDIA GeForce RTX 3060/PCIe/SSE2", false},
      {"AMD Radeon RX 6600 (radeonsi, navi23, LLVM 15.0.7, DRM 3.49)", false},
      {"", false},
  };
  for (const Row& r : rows) EXPECT_EQ(plat::sdl::IsSoftwareGlRenderer(r.renderer), r.software) << r.renderer;
}

TEST(SdlCanvas, AGraphicsProcessorIsOneWithADeviceNode) {
  lwfix::TempDir dir;
  const std::string root = plat::Utf16ToUtf8(dir.Path());
  EXPECT_FALSE(plat::sdl::HasGpuDevice(root.c_str()));
  ASSERT_TRUE(dir.WriteFile(u"dri\\version", ""));
  EXPECT_FALSE(plat::sdl::HasGpuDevice(root.c_str())) << "a folder without device nodes";
  ASSERT_TRUE(dir.WriteFile(u"dri\\renderD128", ""));
  EXPECT_TRUE(plat::sdl::HasGpuDevice(root.c_str()));
  lwfix::TempDir other;
  ASSERT_TRUE(other.WriteFile(u"nvidia0", ""));
  EXPECT_TRUE(plat::sdl::HasGpuDevice(plat::Utf16ToUtf8(other.Path()).c_str()));
}

#if defined(LW_HAVE_XTEST)
// Without a graphics processor the window shows pictures through its
// framebuffer; a picture that changed in one place sends that place only.
TEST(SdlCanvas, WithoutAGraphicsProcessorOnlyWhatChangedReachesTheWindow) {
  if (plat::sdl::HasGpuDevice()) GTEST_SKIP() << "this machine has a graphics processor";
  lwtest::Xvfb* x = lwtest::SharedXvfb();
  ASSERT_NE(x, nullptr) << lwtest::XvfbProblem();
  setenv("DISPLAY", x->Display().c_str(), 1);
  ASSERT_TRUE(plat::sdl::InitSubsystems(SDL_INIT_VIDEO)) << SDL_GetError();
  SDL_Window* w = SDL_CreateWindow("canvas", 30, 30, 320, 180, SDL_WINDOW_SHOWN);
  ASSERT_NE(w, nullptr) << SDL_GetError();
  Canvas* c = plat::sdl::WindowCanvas(w);
  ASSERT_NE(c, nullptr);
  EXPECT_TRUE(c->UsesFramebuffer());
  EXPECT_EQ(c->Renderer(), nullptr);
  std::vector<u32> picture(320 * 180, 0xFF2050A0u);
  const int source = 0;
  ASSERT_TRUE(c->Show(&source, picture.data(), 320, 180, 320 * 4));
  EXPECT_EQ(c->LastSent().Width(), 320);
  // The wait icon's cell: a small square changes.
  for (int y = 100; y < 116; ++y)
    for (int x0 = 200; x0 < 216; ++x0) picture[y * 320 + x0] = 0xFFFFFFFFu;
  ASSERT_TRUE(c->Show(&source, picture.data(), 320, 180, 320 * 4));
  EXPECT_EQ(c->LastSent(), (Rect{200, 100, 216, 116}));
  lwtest::XWindowPixels shown;
  ASSERT_TRUE(lwtest::ReadXWindowPixels(x->Display(), w, &shown));
  EXPECT_EQ(shown.argb[0], 0xFF2050A0u);
  EXPECT_EQ(shown.argb[108 * 320 + 208], 0xFFFFFFFFu);
  // Nothing changed: nothing is sent. After the window lost its picture, all of it is.
  ASSERT_TRUE(c->Show(&source, picture.data(), 320, 180, 320 * 4));
  EXPECT_EQ(c->LastSent().Width(), 0);
  c->Forget();
  ASSERT_TRUE(c->Show(&source, picture.data(), 320, 180, 320 * 4));
  EXPECT_EQ(c->LastSent(), (Rect{0, 0, 320, 180}));
  u32 px = 0;
  ASSERT_TRUE(c->ReadPixel(208, 108, &px));
  EXPECT_EQ(px, 0xFFFFFFFFu);
  // A window of another size (full screen) gets the picture scaled with bands.
  SDL_SetWindowSize(w, 640, 480);
  SDL_PumpEvents();
  ASSERT_TRUE(c->Show(&source, picture.data(), 320, 180, 320 * 4));
  ASSERT_TRUE(c->ReadPixel(320, 240, &px));
  EXPECT_EQ(px, 0xFF2050A0u);
  ASSERT_TRUE(c->ReadPixel(320, 10, &px));
  EXPECT_EQ(px, 0xFF000000u) << "the band above the picture";
  // The pointer is where the scaled picture shows: twice the size, 60 rows down.
  EXPECT_EQ(c->WindowToPicture({320, 240}), (Point{160, 90}));
  EXPECT_EQ(c->WindowToPicture({639, 419}), (Point{319, 179}));
  EXPECT_EQ(c->WindowToPicture({0, 59}), (Point{0, -1})) << "the band is off the picture";
  EXPECT_EQ(c->PictureToWindow({0, 0}), (Point{1, 61}));
  EXPECT_EQ(c->PictureToWindow({208, 108}), (Point{417, 277}));
  ASSERT_TRUE(c->ReadPixel(417, 277, &px));
  EXPECT_EQ(px, 0xFFFFFFFFu) << "the changed square shows where its picture point maps";
  plat::sdl::ReleaseWindowCanvas(w);
  SDL_DestroyWindow(w);
  unsetenv("DISPLAY");
}

// In full screen (or a window of another size) a small change, such as a
// blinking button, is scaled and sent where it shows, not the whole picture
// again, and the window ends up as it would with the whole picture scaled.
TEST(SdlCanvas, AChangeInAScaledPictureIsSentWhereItShows) {
  if (plat::sdl::HasGpuDevice()) GTEST_SKIP() << "this machine has a graphics processor";
  lwtest::Xvfb* x = lwtest::SharedXvfb();
  ASSERT_NE(x, nullptr) << lwtest::XvfbProblem();
  setenv("DISPLAY", x->Display().c_str(), 1);
  ASSERT_TRUE(plat::sdl::InitSubsystems(SDL_INIT_VIDEO)) << SDL_GetError();
  // 320x180 into 480x360: one and a half times, bands of 45 rows.
  SDL_Window* w = SDL_CreateWindow("canvas", 30, 30, 480, 360, SDL_WINDOW_SHOWN);
  ASSERT_NE(w, nullptr) << SDL_GetError();
  Canvas* c = plat::sdl::WindowCanvas(w);
  ASSERT_NE(c, nullptr);
  ASSERT_TRUE(c->UsesFramebuffer());
  std::vector<u32> picture(320 * 180);
  for (u32 i = 0; i < picture.size(); ++i) picture[i] = 0xFF000000u | (i * 2654435761u >> 8);
  const int source = 0;
  ASSERT_TRUE(c->Show(&source, picture.data(), 320, 180, 320 * 4));
  EXPECT_EQ(c->LastWritten(), (Rect{0, 0, 480, 360}));
  struct Change {
    Rect place;
    Rect written;
  };
  const Change changes[] = {
      {{200, 100, 216, 116}, {299, 194, 326, 221}},  // the wait icon's cell
      {{0, 0, 1, 1}, {0, 45, 3, 48}},                // the picture's corner: nothing outside it
      {{319, 179, 320, 180}, {477, 312, 480, 315}},  // the other corner
      {{5, 40, 300, 41}, {6, 104, 452, 108}},        // a long thin line
  };
  for (const Change& ch : changes) {
    for (i32 y = ch.place.top; y < ch.place.bottom; ++y)
      for (i32 x0 = ch.place.left; x0 < ch.place.right; ++x0) picture[y * 320 + x0] ^= 0x00FFFFFFu;
    ASSERT_TRUE(c->Show(&source, picture.data(), 320, 180, 320 * 4));
    EXPECT_EQ(c->LastSent(), ch.place);
    EXPECT_EQ(c->LastWritten(), ch.written);
    lwtest::XWindowPixels part;
    ASSERT_TRUE(lwtest::ReadXWindowPixels(x->Display(), w, &part));
    c->Forget();
    ASSERT_TRUE(c->Show(&source, picture.data(), 320, 180, 320 * 4));
    EXPECT_EQ(c->LastWritten(), (Rect{0, 0, 480, 360}));
    lwtest::XWindowPixels whole;
    ASSERT_TRUE(lwtest::ReadXWindowPixels(x->Display(), w, &whole));
    EXPECT_TRUE(part.argb == whole.argb) << "the window after a change sent alone differs from the whole picture";
  }
  plat::sdl::ReleaseWindowCanvas(w);
  SDL_DestroyWindow(w);
  unsetenv("DISPLAY");
}

// The change is found wherever it falls in a row (rows are compared eight
// pixels at a time), and where the caller says where the picture changed,
// it is looked for there alone.
TEST(SdlCanvas, AChangeIsFoundAnywhereInARowAndLookedForOnlyWhereTheCallerSays) {
  if (plat::sdl::HasGpuDevice()) GTEST_SKIP() << "this machine has a graphics processor";
  lwtest::Xvfb* x = lwtest::SharedXvfb();
  ASSERT_NE(x, nullptr) << lwtest::XvfbProblem();
  setenv("DISPLAY", x->Display().c_str(), 1);
  ASSERT_TRUE(plat::sdl::InitSubsystems(SDL_INIT_VIDEO)) << SDL_GetError();
  SDL_Window* w = SDL_CreateWindow("canvas", 30, 30, 320, 180, SDL_WINDOW_SHOWN);
  ASSERT_NE(w, nullptr) << SDL_GetError();
  Canvas* c = plat::sdl::WindowCanvas(w);
  ASSERT_NE(c, nullptr);
  std::vector<u32> picture(320 * 180, 0xFF2050A0u);
  const int source = 0;
  ASSERT_TRUE(c->Show(&source, picture.data(), 320, 180, 320 * 4));
  for (const i32 at : {0, 1, 7, 8, 9, 15, 16, 311, 312, 318, 319}) {
    picture[50 * 320 + at] ^= 0x00010101u;
    ASSERT_TRUE(c->Show(&source, picture.data(), 320, 180, 320 * 4));
    EXPECT_EQ(c->LastSent(), (Rect{at, 50, at + 1, 51})) << "a change at " << at;
  }
  picture[100 * 320 + 205] = 0xFFFFFFFFu;
  picture[10 * 320 + 10] = 0xFFFFFFFFu;
  const Rect icon{200, 100, 216, 116};
  ASSERT_TRUE(c->Show(&source, picture.data(), 320, 180, 320 * 4, &icon));
  EXPECT_EQ(c->LastSent(), (Rect{205, 100, 206, 101})) << "only the told place is looked at";
  const Rect still{0, 150, 320, 180};
  ASSERT_TRUE(c->Show(&source, picture.data(), 320, 180, 320 * 4, &still));
  EXPECT_EQ(c->LastSent().Width(), 0);
  ASSERT_TRUE(c->Show(&source, picture.data(), 320, 180, 320 * 4));
  EXPECT_EQ(c->LastSent(), (Rect{10, 10, 11, 11})) << "untold, the whole picture is looked at";
  // A place told beyond the picture is cut to it.
  picture[179 * 320 + 319] = 0xFF000000u;
  const Rect beyond{300, 170, 400, 300};
  ASSERT_TRUE(c->Show(&source, picture.data(), 320, 180, 320 * 4, &beyond));
  EXPECT_EQ(c->LastSent(), (Rect{319, 179, 320, 180}));
  // Changes in rows apart, each at its own columns: the window gets the
  // rectangle they fall in, and shows each change and, between them, what
  // it showed before.
  picture[60 * 320 + 20] = 0xFF102030u;
  picture[64 * 320 + 290] = 0xFF405060u;
  ASSERT_TRUE(c->Show(&source, picture.data(), 320, 180, 320 * 4));
  EXPECT_EQ(c->LastSent(), (Rect{20, 60, 291, 65}));
  lwtest::XWindowPixels shown;
  ASSERT_TRUE(lwtest::ReadXWindowPixels(x->Display(), w, &shown));
  EXPECT_EQ(shown.argb[60 * 320 + 20], 0xFF102030u);
  EXPECT_EQ(shown.argb[64 * 320 + 290], 0xFF405060u);
  EXPECT_EQ(shown.argb[62 * 320 + 150], 0xFF2050A0u);
  EXPECT_EQ(shown.argb[100 * 320 + 205], 0xFFFFFFFFu);
  // The window shows no alpha: a change in it alone is not sent.
  picture[70 * 320 + 70] = 0x002050A0u;
  ASSERT_TRUE(c->Show(&source, picture.data(), 320, 180, 320 * 4));
  EXPECT_EQ(c->LastSent().Width(), 0);
  plat::sdl::ReleaseWindowCanvas(w);
  SDL_DestroyWindow(w);
  unsetenv("DISPLAY");
}
#endif

}  // namespace

#endif  // LW_HAVE_SDL2
