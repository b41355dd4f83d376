#include <gtest/gtest.h>

#include "Common/DirectGraphics/DividedTexture.h"
#include "GraphicsTestUtil.h"
#include "SpriteTestUtil.h"

namespace {

using namespace spritetest;

// The program's graphics object on a headless device for the test's time.
class DividedTextureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    system_ = CreateSoftSystem();
    dgtest::g::PresentParams p = dgtest::ShellParams();
    ASSERT_EQ(TheGraphics().CreateDevice(system_.Get(), 0, DeviceType::Hal, dgtest::FakeWindow(), 0x24, &p,
                                         fmt::X8R8G8B8, fmt::X8R8G8B8, 1280, 720, fmt::A8R8G8B8, 1, true, 0, false),
              hr::Ok);
    ASSERT_EQ(CTexture::CreateSystemTexture(&target_, &TheGraphics(), 1024, 0), hr::Ok);
  }
  void TearDown() override {
    target_.Release();
    TheGraphics().Destroy();
  }
  u32 TilePixel(const CDividedTexture& dt, u32 tile, u32 x, u32 y) {
    return dt.TileAt(tile).system.DeviceTexture()->Level(0)->Pixels().Read(x, y);
  }
  Ref<System> system_;
  CSTexture target_;
};

TEST_F(DividedTextureTest, TilesCoverThePictureRowByRow) {
  CDividedTexture dt;
  ASSERT_EQ(dt.Create(1000, 600, &target_, 0), hr::Ok);
  ASSERT_EQ(dt.TileCount(), 12u);
  EXPECT_EQ(dt.GetTiledWidth(), 1024);
  EXPECT_EQ(dt.GetTiledHeight(), 768);
  EXPECT_EQ(dt.TileAt(3).rect, (Rect{768, 0, 1000, 256}));
  EXPECT_EQ(dt.TileAt(11).rect, (Rect{768, 512, 1000, 600}));
  EXPECT_EQ(dt.GetMemorySize(), 12u * 256 * 256 * 4);
  // A second creation replaces the tiles.
  ASSERT_EQ(dt.Create(257, 10, &target_, 256), hr::Ok);
  ASSERT_EQ(dt.TileCount(), 2u);
  EXPECT_EQ(dt.TileAt(1).rect, (Rect{256, 0, 257, 10}));
  TraceRecorder traces;
  EXPECT_EQ(dt.Create(0, 10, &target_, 0), hr::InvalidArg);
  EXPECT_EQ(dt.Create(10, 10, nullptr, 0), hr::InvalidArg);
  EXPECT_EQ(dt.NotImplemented(nullptr), hr::InvalidArg);
  EXPECT_EQ(dt.NotImplemented(&dt), hr::NotImpl);
}

TEST_F(DividedTextureTest, CopiedPixelsLandInTheirTilesAndDrawBack) {
  Ref<Surface> src;
  ASSERT_EQ(TheGraphics().GetDevice()->CreateOffscreenPlainSurface(300, 200, fmt::A8R8G8B8, pool::SystemMem,
                                                                   src.Out()),
            hr::Ok);
  src->Pixels().Write(299, 199, 0xFF112233u);
  src->Pixels().Write(0, 0, 0xFF445566u);
  CDividedTexture dt;
  ASSERT_EQ(dt.Create(300, 200, &target_, 0), hr::Ok);
  ASSERT_EQ(dt.CopyFromD3DSurface(0, 0, src.Get(), nullptr), hr::Ok);
  EXPECT_EQ(TilePixel(dt, 1, 43, 199), 0xFF112233u);
  EXPECT_EQ(TilePixel(dt, 0, 0, 0), 0xFF445566u);
  ASSERT_EQ(dt.UpdateFromSystemTextures(false), hr::Ok);
  // Drawn into a render-target texture by tiles.
  CVTexture* rt = nullptr;
  ASSERT_EQ(TheGraphics().CreateVideoTexture(&rt, 512, 1, fmt::A8R8G8B8, true, u"rt"), hr::Ok);
  ASSERT_EQ(dt.DrawToTexture(rt), hr::Ok);
  const PixelBuffer& out = rt->DeviceTexture()->Level(0)->Pixels();
  EXPECT_EQ(out.Read(299, 199), 0xFF112233u);
  EXPECT_EQ(out.Read(0, 0), 0xFF445566u);
  TheGraphics().ReleaseVideoTexture(rt);
  dt.Release();
  TraceRecorder traces;
  EXPECT_EQ(dt.DrawToTexture(&target_), gerr::Pending);
}

}  // namespace
