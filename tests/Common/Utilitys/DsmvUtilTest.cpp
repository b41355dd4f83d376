// Drawing a movie's current frame: the scripted plug-in's frames land on the
// screen at the asked place and size, and the system's own movie object,
// which never opens, draws nothing.
#include <gtest/gtest.h>

#include "../../platform/gfx/GfxTestUtil.h"
#include "ScriptedMovie.h"

namespace {

using lwtest::ScriptedMovie;
namespace g = plat::gfx;

constexpr u32 kBackground = 0xFF102030u;

u32 Pixel(g::Device* d, u32 x, u32 y) { return d->BackBufferRaw()->Pixels().Read(x, y) | 0xFF000000u; }

class DsMovieFrameDraw : public ::testing::Test {
 protected:
  void SetUp() override {
    device_ = gfxtest::MakeDevice();
    ASSERT_TRUE(device_);
    SetDsMovieFactory(&ScriptedMovie::Create);
    ScriptedMovie::NextScript() = {};
    ScriptedMovie::StepMs() = 100;  // one frame per update
  }
  void TearDown() override {
    ScriptedMovie::StepMs() = 16;
    SetDsMovieFactory(nullptr);
  }
  // Clears the screen, draws the movie's frame at (x, y) and answers the
  // draw's result.
  HRESULT DrawAt(IDsMovie* movie, int x, int y) {
    device_->Clear(0, nullptr, g::clearflag::Target, kBackground, 1.0f, 0);
    EXPECT_EQ(device_->BeginScene(), hr::Ok);
    const HRESULT h = DrawDsMovieFrame(device_.Get(), movie, x, y);
    device_->EndScene();
    return h;
  }
  // The picture covers [x, x + w) x [y, y + h) in `color` and nothing beyond.
  void ExpectPicture(int x, int y, u32 w, u32 h, u32 color) {
    const u32 x0 = static_cast<u32>(x), y0 = static_cast<u32>(y);
    for (u32 px : {x0, x0 + w / 2, x0 + w - 1})
      for (u32 py : {y0, y0 + h / 2, y0 + h - 1}) EXPECT_EQ(Pixel(device_.Get(), px, py), color) << px << "," << py;
    EXPECT_EQ(Pixel(device_.Get(), x0 - 1, y0), kBackground);
    EXPECT_EQ(Pixel(device_.Get(), x0 + w, y0), kBackground);
    EXPECT_EQ(Pixel(device_.Get(), x0, y0 - 1), kBackground);
    EXPECT_EQ(Pixel(device_.Get(), x0, y0 + h), kBackground);
  }
  g::Ref<g::Device> device_;
};

TEST_F(DsMovieFrameDraw, DrawsEachFrameOfTheMovieAtItsPlace) {
  IDsMovie* movie = nullptr;
  ASSERT_EQ(CreateDsMovieObject(&movie), hr::Ok);
  ASSERT_EQ(movie->Open(device_.Get(), g::fmt::A8R8G8B8, u"mv0001.dat", 1, false), hr::Ok);
  ASSERT_EQ(movie->Play(), hr::Ok);

  ASSERT_EQ(DrawAt(movie, 100, 50), hr::Ok);
  ExpectPicture(100, 50, 64, 36, ScriptedMovie::FrameColor(0));

  movie->Update();
  movie->Update();
  ASSERT_EQ(DrawAt(movie, 300, 200), hr::Ok);
  ExpectPicture(300, 200, 64, 36, ScriptedMovie::FrameColor(2));

  // Across a device loss the frame goes away and comes back after the reset.
  movie->OnDeviceLost();
  EXPECT_EQ(DrawAt(movie, 0, 0), hr::Fail);
  EXPECT_EQ(Pixel(device_.Get(), 0, 0), kBackground);
  movie->OnDeviceReset();
  movie->Update();
  ASSERT_EQ(DrawAt(movie, 10, 10), hr::Ok);
  ExpectPicture(10, 10, 64, 36, ScriptedMovie::FrameColor(3));
  movie->Destroy();
}

TEST_F(DsMovieFrameDraw, NothingToDrawIsAnErrorAndLeavesTheScreen) {
  // Not opened: no frame yet.
  IDsMovie* movie = nullptr;
  ASSERT_EQ(CreateDsMovieObject(&movie), hr::Ok);
  EXPECT_EQ(DrawAt(movie, 0, 0), hr::Fail);
  EXPECT_EQ(DrawDsMovieFrame(nullptr, movie, 0, 0), hr::InvalidArg);
  EXPECT_EQ(DrawDsMovieFrame(device_.Get(), nullptr, 0, 0), hr::InvalidArg);
  movie->Destroy();

  // The system's own movie object refuses to open and has no frame.
  SetDsMovieFactory(nullptr);
  ASSERT_EQ(LoadMovieLibrary(u"movie"), hr::Ok);
  ASSERT_EQ(CreateDsMovieObject(&movie), hr::Ok);
  EXPECT_EQ(movie->Open(device_.Get(), g::fmt::A8R8G8B8, u"no-such-movie.dat", 1, false), hr::FileNotFound);
  EXPECT_EQ(DrawAt(movie, 0, 0), hr::Fail);
  for (u32 x : {0u, 32u, 639u}) EXPECT_EQ(Pixel(device_.Get(), x, 10), kBackground);
  movie->Destroy();
}

}  // namespace
