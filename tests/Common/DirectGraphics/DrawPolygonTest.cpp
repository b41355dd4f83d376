/*
 * Draws lines and triangles through the DrawPolygon helpers, then checks pixels, device statistics
 * and return codes. The screen test reads the fixture's back buffer straight after each draw, with
 * no present. The 3D test first passes bad arrays, then creates a device on the object from
 * TheGraphics() and compares the triangle count before and after one call. There the fixture only
 * supplies the system.
 */
#include <gtest/gtest.h>

#include "Common/DirectGraphics/DrawPolygon.h"
#include "GraphicsTestUtil.h"
#include "SpriteTestUtil.h"

namespace {

using namespace spritetest;

TEST(DrawPolygon, ScreenCrossCoversItsLastPixels) {
  dgtest::GraphicsFixture f;
  ASSERT_EQ(f.result, hr::Ok);
  Device* d = f.graphics.GetDevice();
  ASSERT_EQ(f.graphics.BeginScene(), hr::Ok);
  FillBackBuffer(d, 0xFF000000u);
  ASSERT_EQ(DrawScreenCross(&f.graphics, 100, 100, 5, 0x0000FF, 255), hr::Ok);
  // Both ends count: 100 with reach 5 lights 95 to 105. The colour is a COLORREF, red in the low
  // byte, so 0x0000FF reads back as 0xFFFF0000.
  for (i32 i = -5; i <= 5; ++i) {
    EXPECT_EQ(Pixel(d, static_cast<u32>(100 + i), 100), 0xFFFF0000u) << i;
    EXPECT_EQ(Pixel(d, 100, static_cast<u32>(100 + i)), 0xFFFF0000u) << i;
  }
  EXPECT_EQ(Pixel(d, 94, 100), 0xFF000000u);
  EXPECT_EQ(Pixel(d, 106, 100), 0xFF000000u);
  EXPECT_EQ(Pixel(d, 100, 106), 0xFF000000u);
  // Half-transparent line blended with the "Normal" states.
  ASSERT_EQ(DrawScreenLine(&f.graphics, 10, 20, 30, 20, 0xFFFFFF, 128), hr::Ok);
  // White at 128 of 255 over black gives 0x80. The line's end point stays unlit: 10 to 30 covers
  // 10 to 29.
  EXPECT_EQ(Pixel(d, 10, 20), 0xFF808080u);
  EXPECT_EQ(Pixel(d, 29, 20), 0xFF808080u);
  EXPECT_EQ(Pixel(d, 30, 20), 0xFF000000u);
  // Starts at 1 so that a query that writes nothing fails the check.
  u32 z = 1;
  d->GetRenderState(RS::ZEnable, &z);
  EXPECT_EQ(z, 0u);
  f.graphics.EndScene();
}

TEST(DrawPolygon, ArraysAreCheckedAndWholeTrianglesDrawn) {
  TraceRecorder traces;
  EXPECT_EQ(DrawLineStrip3D(nullptr, 3, 0, 255, false), hr::InvalidArg);
  EXPECT_EQ(DrawTriangles3D(nullptr, 3, 0, 255, false), hr::InvalidArg);
  EXPECT_EQ(DrawWeightedTriangles3D(nullptr, 3, 0, 255, false), hr::InvalidArg);
  const PolyTexturedPoint tp[3] = {};
  EXPECT_EQ(DrawTexturedTriangles3D(tp, 3, 0, 255, false, nullptr), hr::InvalidArg);
  EXPECT_EQ(traces.Count(), 4u);
  // Too few points: nothing to draw.
  const PolyPoint3 one[1] = {{0, 0, 0}};
  EXPECT_EQ(DrawLineStrip3D(one, 1, 0, 255, false), hr::Ok);
  EXPECT_EQ(DrawTriangles3D(one, 1, 0, 255, false), hr::Ok);

  // On the program's graphics object: seven points draw two triangles.
  dgtest::GraphicsFixture f;  // keeps the system alive
  ASSERT_EQ(f.result, hr::Ok);
  CGraphics& g = TheGraphics();
  dgtest::g::PresentParams p = dgtest::ShellParams();
  ASSERT_EQ(g.CreateDevice(f.system.Get(), 0, DeviceType::Hal, dgtest::FakeWindow(), 0x24, &p, fmt::X8R8G8B8,
                           fmt::X8R8G8B8, 1280, 720, fmt::A8R8G8B8, 1, true, 0, false),
            hr::Ok);
  ASSERT_EQ(g.BeginScene(), hr::Ok);
  const PolyPoint3 seven[7] = {{0, 0, 5}, {1, 0, 5}, {0, 1, 5}, {0, 0, 5}, {-1, 0, 5}, {0, -1, 5}, {9, 9, 9}};
  const u64 before = g.GetDevice()->Testing().Stats().triangles;
  EXPECT_EQ(DrawTriangles3D(seven, 7, 0xFFFFFF, 255, true), hr::Ok);
  // 7 / 3 leaves two whole triangles; the point {9, 9, 9} is dropped.
  EXPECT_EQ(g.GetDevice()->Testing().Stats().triangles - before, 2u);
  u32 z = 0;
  g.GetDevice()->GetRenderState(RS::ZEnable, &z);
  EXPECT_EQ(z, 1u);
  g.EndScene();
  g.Destroy();
}

}  // namespace
