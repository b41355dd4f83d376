#include <gtest/gtest.h>

#include <cstring>

#include "Common/DirectGraphics/Surface.h"
#include "Common/DirectGraphics/SurfaceCopy.h"
#include "Common/DirectGraphics/Texture.h"
#include "GraphicsTestUtil.h"
#include "platform/posix/ProcessMemory.h"
#include "lwfixture/lib/SanitizerHeap.h"

namespace {

using namespace dgtest;

TEST(SurfaceCopy, ConvertsThroughEightBitChannels) {
  const u32 argb = 0x80FF8040u;
  u16 out565 = 0;
  ASSERT_TRUE(CopyPixels(&out565, 2, g::fmt::R5G6B5, &argb, 4, g::fmt::A8R8G8B8, 1, 1));
  EXPECT_EQ(out565, (31u << 11) | (32u << 5) | 8u);
  const u16 red = 0xF800;
  u32 back = 0;
  ASSERT_TRUE(CopyPixels(&back, 4, g::fmt::A8R8G8B8, &red, 2, g::fmt::R5G6B5, 1, 1));
  EXPECT_EQ(back, 0xFFFF0000u);
  u32 x8 = 0xDEADBEEFu;
  ASSERT_TRUE(CopyPixels(&x8, 4, g::fmt::X8R8G8B8, &argb, 4, g::fmt::A8R8G8B8, 1, 1));
  EXPECT_EQ(x8, 0x00FF8040u);
  EXPECT_FALSE(CopyPixels(&x8, 4, g::fmt::A1R5G5B5, &argb, 4, g::fmt::A8R8G8B8, 1, 1));
}

TEST(SurfaceCopy, ClipsBothSidesAndRefusesEmptyRectangles) {
  GraphicsFixture f;
  CSSurface src, dst;
  ASSERT_EQ(src.Create(f.graphics.GetDevice(), 64, 64, g::fmt::A8R8G8B8, g::pool::SystemMem, false, false, 0), hr::Ok);
  ASSERT_EQ(dst.Create(f.graphics.GetDevice(), 32, 32, g::fmt::A8R8G8B8, g::pool::SystemMem, false, false, 0), hr::Ok);
  g::PixelBuffer& sp = src.DeviceSurface()->WritePixels();
  for (u32 y = 0; y < 64; ++y)
    for (u32 x = 0; x < 64; ++x) sp.Write(x, y, 0xFF000000u | y << 8 | x);
  ASSERT_EQ(CopySurfaceRect(dst.DeviceSurface(), -10, 0, src.DeviceSurface(), nullptr), hr::Ok);
  const g::PixelBuffer& dp = dst.DeviceSurface()->Pixels();
  EXPECT_EQ(dp.Read(0, 0), 0xFF00000Au);
  EXPECT_EQ(dp.Read(31, 31), 0xFF001F29u);
  const Rect empty{5, 5, 5, 9};
  EXPECT_EQ(CopySurfaceRect(dst.DeviceSurface(), 0, 0, src.DeviceSurface(), &empty), hr::InvalidArg);
  EXPECT_EQ(CopySurfaceRect(dst.DeviceSurface(), 100, 0, src.DeviceSurface(), nullptr), hr::Ok);
  // A source rectangle reaching outside the source is clipped, not read.
  const Rect outside{60, 60, 70, 70};
  ASSERT_EQ(CopySurfaceRect(dst.DeviceSurface(), 0, 0, src.DeviceSurface(), &outside), hr::Ok);
  EXPECT_EQ(dp.Read(3, 3), 0xFF003F3Fu);
  EXPECT_EQ(dp.Read(4, 4), 0xFF00040Eu);  // left from the first copy
}

// Rows of a fresh surface that nothing ever wrote hold zero: a copy writes
// zero for them without reading them, so the kernel does not back them (an
// empty object's base image, copied into its canvas whole). Written rows
// are copied as they are, in any width and at any place.
TEST(SurfaceCopy, RowsNothingTouchedAreCopiedAsZeroWithoutBeingRead) {
  GraphicsFixture f;
  CSSurface src, dst;
  ASSERT_EQ(src.Create(f.graphics.GetDevice(), 2048, 1024, g::fmt::A8R8G8B8, g::pool::SystemMem, false, false, 0),
            hr::Ok);
  ASSERT_EQ(dst.Create(f.graphics.GetDevice(), 1024, 1024, g::fmt::A8R8G8B8, g::pool::SystemMem, false, false, 0),
            hr::Ok);
  g::PixelBuffer& dp = dst.DeviceSurface()->WritePixels();
  for (u32 y = 0; y < 1024; ++y) std::memset(dp.Row(y), 0x55, 1024 * 4);
  g::PixelBuffer& sp = src.DeviceSurface()->WritePixels();
  for (u32 x = 0; x < 2048; ++x) sp.Write(x, 3, 0xFF000000u | x);  // the first large page's rows
  const Rect from{100, 0, 1100, 1024};
  ASSERT_EQ(CopySurfaceRect(dst.DeviceSurface(), 10, 0, src.DeviceSurface(), &from), hr::Ok);
  EXPECT_EQ(dp.Read(10, 3), 0xFF000064u);
  EXPECT_EQ(dp.Read(1009, 3), 0xFF00044Bu);
  EXPECT_EQ(dp.Read(9, 3), 0x55555555u);
  for (const u32 y : {0u, 2u, 4u, 300u, 700u, 1023u}) {
    EXPECT_EQ(dp.Read(10, y), 0u) << y;
    EXPECT_EQ(dp.Read(1009, y), 0u) << y;
    EXPECT_EQ(dp.Read(1010, y), 0x55555555u) << y;
  }
#ifndef LW_TEST_SANITIZER_HEAP  // the sanitizers' heap clears its blocks whole
  const g::PixelBuffer& read = src.DeviceSurface()->Pixels();
  const size_t half = static_cast<size_t>(read.Pitch()) * 512;
  EXPECT_FALSE(plat::TouchedPages(read.Row(512), half).Any(read.Row(512), half));
#endif
  // Narrow copies read their rows as before.
  const Rect narrow{0, 0, 4, 8};
  ASSERT_EQ(CopySurfaceRect(dst.DeviceSurface(), 0, 0, src.DeviceSurface(), &narrow), hr::Ok);
  EXPECT_EQ(dp.Read(3, 3), 0xFF000003u);
  EXPECT_EQ(dp.Read(3, 2), 0u);
}

TEST(SurfaceCopy, FillsClampToTheSurface) {
  GraphicsFixture f;
  CSSurface s;
  ASSERT_EQ(s.Create(f.graphics.GetDevice(), 16, 16, g::fmt::R5G6B5, g::pool::SystemMem, false, false, 0), hr::Ok);
  const Rect r{-5, -5, 10, 10};
  ASSERT_EQ(FillSurfaceRectARGB(&s, 0xFFFF0000u, &r), hr::Ok);
  EXPECT_EQ(g::LoadPixel(s.DeviceSurface()->Pixels().At(9, 9), 2), 0xF800u);
  EXPECT_EQ(g::LoadPixel(s.DeviceSurface()->Pixels().At(10, 9), 2), 0u);
  const Rect inverted{20, 20, 30, 30};
  EXPECT_EQ(FillSurfaceRect(&s, 0x00FFFFFFu, 0xFF, &inverted), hr::Ok);  // nothing left: nothing done
  EXPECT_EQ(FillSurfaceRect(static_cast<CSurface*>(nullptr), 0, 0, nullptr), hr::InvalidArg);
  u8 bytes[8] = {};
  FillRows8(bytes, 4, 0x1AB, 3, 2);
  EXPECT_EQ(bytes[2], 0xAB);
  EXPECT_EQ(bytes[3], 0);
  EXPECT_EQ(bytes[6], 0xAB);
}

TEST(SurfaceCopy, BackBufferLandsInTheTopLeftOfATexture) {
  CGraphics& gr = TheGraphics();
  g::Ref<g::System> sys = g::CreateSoftSystem();
  g::PresentParams p = ShellParams();
  ASSERT_EQ(gr.CreateDevice(sys.Get(), 0, g::DeviceType::Hal, FakeWindow(), 0x24, &p, 22, 22, 1280, 720, 21, 0, false, 0,
                            false),
            hr::Ok);
  // The program's one graphics object: its clear colour is given back, for
  // the screens drawn after this test.
  u32 clearColour = 0;
  ASSERT_EQ(gr.GetClearColorValue(&clearColour), hr::Ok);
  gr.SetClearColorValue(0xFF0A0B0Cu);
  gr.BeginScene();
  gr.Clear();
  gr.EndScene();
  CSTexture t;
  ASSERT_EQ(CTexture::CreateSystemTexture(&t, &gr, 2048, g::fmt::A4R4G4B4), hr::Ok);
  ASSERT_EQ(CopyBackBufferToTexture(&t, 0, 0, &gr, nullptr), hr::Ok);
  EXPECT_EQ(g::LoadPixel(t.DeviceTexture()->Level(0)->Pixels().At(1279, 719), 2), 0xF000u);
  EXPECT_EQ(g::LoadPixel(t.DeviceTexture()->Level(0)->Pixels().At(1280, 0), 2), 0u);
  t.Release();
  gr.SetClearColorValue(clearColour);
  gr.Destroy();
}

}  // namespace
