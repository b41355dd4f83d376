#include <gtest/gtest.h>

#include <random>
#include <tuple>

#include "Common/DirectGraphics/DividedTexture.h"
#include "GraphicsTestUtil.h"
#include "platform/gfx/Image.h"
#include "platform/posix/KeptBlocks.h"
#include "platform/posix/LargePages.h"
#include "platform/posix/ProcessMemory.h"
#include "SpriteTestUtil.h"
#include "lwfixture/lib/FreshProcess.h"
#include "lwfixture/lib/UnbackedBlocks.h"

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
  // A 300x200 picture marked at its first and last pixel (0xFF445566 and
  // 0xFF112233), the rest transparent black.
  void MakeCornerMarkedPicture(Ref<Surface>* out) {
    ASSERT_EQ(TheGraphics().GetDevice()->CreateOffscreenPlainSurface(300, 200, fmt::A8R8G8B8, pool::SystemMem,
                                                                     out->Out()),
              hr::Ok);
    (*out)->WritePixels().Write(299, 199, 0xFF112233u);
    (*out)->WritePixels().Write(0, 0, 0xFF445566u);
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
  ASSERT_NO_FATAL_FAILURE(MakeCornerMarkedPicture(&src));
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
  // Or with the picture's corner elsewhere.
  ASSERT_EQ(dt.DrawToTexture(rt, 7, 5), hr::Ok);
  EXPECT_EQ(out.Read(306, 204), 0xFF112233u);
  EXPECT_EQ(out.Read(7, 5), 0xFF445566u);
  TheGraphics().ReleaseVideoTexture(rt);
  dt.Release();
  TraceRecorder traces;
  EXPECT_EQ(dt.DrawToTexture(&target_), gerr::Pending);
}

TEST_F(DividedTextureTest, OnlyTheMarkedPartsGoToVideoMemory) {
  CDividedTexture dt;
  ASSERT_EQ(dt.Create(300, 200, &target_, 0), hr::Ok);
  ASSERT_EQ(dt.UpdateFromSystemTextures(true), hr::Ok);
  auto write = [&](u32 tile, u32 x, u32 y) {
    dt.TileAt(tile).system.DeviceTexture()->Level(0)->WritePixels().Write(x, y, 0xFF00FF00u);
  };
  auto video = [&](u32 tile, u32 x, u32 y) {
    return dt.TileAt(tile).video->DeviceTexture()->Level(0)->Pixels().Read(x, y);
  };
  write(0, 10, 10);   // inside the first mark
  write(0, 100, 100); // outside every mark
  write(1, 2, 5);     // inside the mark that crosses into the second tile
  const Rect corner{0, 0, 20, 20}, across{250, 0, 260, 10};
  dt.AddDirtyRect(&corner);
  dt.AddDirtyRect(&across);
  ASSERT_EQ(dt.UpdateFromSystemTextures(false), hr::Ok);
  EXPECT_EQ(video(0, 10, 10), 0xFF00FF00u);
  EXPECT_EQ(video(1, 2, 5), 0xFF00FF00u);
  EXPECT_EQ(video(0, 100, 100), 0u);
  // Nothing marked: nothing goes; everything marked: all of it goes.
  ASSERT_EQ(dt.UpdateFromSystemTextures(false), hr::Ok);
  EXPECT_EQ(video(0, 100, 100), 0u);
  dt.AddDirtyRect(nullptr);
  ASSERT_EQ(dt.UpdateFromSystemTextures(false), hr::Ok);
  EXPECT_EQ(video(0, 100, 100), 0xFF00FF00u);
}

// The pages of a texture's block that the kernel backs.
size_t BackedPages(const PixelBuffer& p) {
  const plat::TouchedPages touched(p.Block(), p.Bytes());
  size_t n = 0;
  for (size_t at = 0; at < p.Bytes(); at += 4096) n += touched.Any(static_cast<const u8*>(p.Block()) + at, 1);
  return n;
}

// A new canvas holds nothing (transparent black) until a picture is copied
// into it: composing it from an empty base (rows nothing ever wrote) copies
// nothing and uploads nothing, so neither its tiles nor their video textures
// are backed (an animation's canvas before its first picture loads, drawn
// in the frame that makes it). The first picture goes into blocks backed
// ahead, where there are any, and shows in the video textures after the
// upload like any other. Checked in a fresh process of this binary, on
// pixel blocks of the test's own that the kernel backs only where they are
// written: the heap of a sanitizer build clears a block by writing it, or
// hands out one it used before, and the C library's may serve a tile from a
// free chunk a test before left, which would then come backed and take
// nothing of the blocks backed ahead.
TEST_F(DividedTextureTest, ACanvasHoldsNothingUntilAPictureIsCopiedIn) {
  if (!lwfix::RunningAlone("LW_TEST_FRESH_HEAP")) return;
  lwfix::UnbackedBlocks& blocks = lwfix::InstallUnbackedBlocks();
  plat::DropKeptBlocks();
  CSTexture empty;
  ASSERT_EQ(CTexture::CreateSystemTexture(&empty, &TheGraphics(), 1024, 0), hr::Ok);
  const Rect whole{0, 0, 600, 300};
  Ref<Surface> picture;
  ASSERT_NO_FATAL_FAILURE(MakeCornerMarkedPicture(&picture));
  const size_t tile = PixelBuffer::BlockBytes(256, 256, TheGraphics().ResolveTextureFormat(0));

  const size_t before = blocks.Taken();
  CDividedTexture dt;
  ASSERT_EQ(dt.Create(600, 300, &target_, 0), hr::Ok);  // 3 x 2 tiles
  ASSERT_GE(blocks.Taken(), before + 6) << "the tiles are the test's blocks";
  EXPECT_TRUE(dt.HoldsNothing());
  ASSERT_GE(dt.CopyFromTexture(0, 0, &empty, &whole), 0);
  ASSERT_EQ(dt.UpdateFromSystemTextures(true), hr::Ok);
  EXPECT_TRUE(dt.HoldsNothing()) << "zero copied onto zero is left out";
  EXPECT_EQ(plat::KeptBlockBytes(), 0u) << "no tile was freed, nor any backed one";
  plat::BackKeptBlocks(tile, 6);
  ASSERT_EQ(plat::KeptBlockBytes(), 6 * tile);
  ASSERT_EQ(dt.CopyFromD3DSurface(10, 20, picture.Get(), nullptr), hr::Ok);
  EXPECT_FALSE(dt.HoldsNothing());
  EXPECT_EQ(plat::KeptBlockBytes(), 0u) << "the picture went into the blocks backed ahead";
  ASSERT_EQ(dt.UpdateFromSystemTextures(true), hr::Ok);
  auto video = [&](u32 t, u32 x, u32 y) { return dt.TileAt(t).video->DeviceTexture()->Level(0)->Pixels().Read(x, y); };
  EXPECT_EQ(video(0, 10, 20), 0xFF445566u);
  EXPECT_EQ(video(1, 309 - 256, 219), 0xFF112233u);
  for (const auto& [t, x, y] : {std::tuple{0u, 0u, 0u}, {0u, 9u, 20u}, {1u, 54u, 219u}, {2u, 10u, 10u}, {5u, 87u, 43u}})
    EXPECT_EQ(video(t, x, y), 0u) << t << " " << x << "," << y;
  plat::DropKeptBlocks();

  // Composed from the empty base and uploaded: no page of the canvas's
  // blocks is backed.
  CDividedTexture fresh;
  ASSERT_EQ(fresh.Create(600, 300, &target_, 0), hr::Ok);
  ASSERT_GE(fresh.CopyFromTexture(0, 0, &empty, &whole), 0);
  ASSERT_EQ(fresh.UpdateFromSystemTextures(true), hr::Ok);
  ASSERT_TRUE(fresh.HoldsNothing());
  for (u32 t = 0; t < fresh.TileCount(); ++t) {
    EXPECT_EQ(BackedPages(fresh.TileAt(t).system.DeviceTexture()->Level(0)->Pixels()), 0u) << t;
    EXPECT_EQ(BackedPages(fresh.TileAt(t).video->DeviceTexture()->Level(0)->Pixels()), 0u) << t;
  }
// Filled, it holds something.
  CDividedTexture filled;
  ASSERT_EQ(filled.Create(600, 300, &target_, 0), hr::Ok);
  ASSERT_EQ(filled.Fill(0x80FF0000u), hr::Ok);
  EXPECT_FALSE(filled.HoldsNothing());
}

// What an object whose canvas holds nothing leaves out changes no pixel:
// under the blends that drop transparent texels by their alpha test
// (Normal, Add, Sub, Multi), the canvas drawn where it lies or assembled
// and drawn scaled and turned leaves every pixel of the target as it was,
// whatever the object's colour and opacity.
TEST_F(DividedTextureTest, ACanvasHoldingNothingDrawsNothingUnderTheAlphaTestedBlends) {
  CDividedTexture dt;
  ASSERT_EQ(dt.Create(600, 300, &target_, 0), hr::Ok);
  ASSERT_EQ(dt.UpdateFromSystemTextures(true), hr::Ok);
  ASSERT_TRUE(dt.HoldsNothing());
  CVTexture* composite = nullptr;
  ASSERT_EQ(TheGraphics().CreateVideoTexture(&composite, 1024, 1, fmt::A8R8G8B8, true, u"composite"), hr::Ok);
  Device* d = TheGraphics().GetDevice();
  struct Case {
    u32 slot;
    u32 color;
    u16 alpha;
    float scale, angle;
  };
  const Case cases[] = {{0, 0xFFFFFF, 255, 1, 0},     {0, 0x808080, 90, 1.5f, 0.3f}, {1, 0xFFFFFF, 255, 1, 0},
                        {1, 0xC0FFFF, 200, 0.5f, 0}, {2, 0xFFFFFF, 255, 1.25f, 1}, {3, 0xFFFFFF, 255, 1, 0},
                        {3, 0x40FF40, 128, 2, 2.5f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "slot " << c.slot << " scale " << c.scale << " angle " << c.angle);
    FillBackBuffer(d, 0xFF203040u);
    const std::vector<u32> before = ReadBackBuffer(d).pixels;
    const Rect src{0, 0, 600, 300};
    if (c.scale == 1 && c.angle == 0) {
      ASSERT_EQ(dt.DrawUntransformed(d, nullptr, 100, 50, src, c.color, c.alpha, c.slot), hr::Ok);
    } else {
      ASSERT_EQ(dt.DrawToTexture(composite, 1, 1), hr::Ok);
      const Rect placed{1, 1, 601, 301};
      ASSERT_GE(DrawTextureSpriteEx(d, nullptr, 640, 360, composite->DeviceTexture(), &placed, composite->Size(), 300,
                                    150, c.scale, c.scale, c.angle, c.color, c.alpha, c.slot, 0),
                0);
    }
    EXPECT_TRUE(ReadBackBuffer(d).pixels == before);
  }
  TheGraphics().ReleaseVideoTexture(composite);
}

// Drawing the tiles where they lie gives the bytes of assembling them into
// one texture and drawing that, for placements across tile edges, parts of
// the picture, clip viewports and every drawable blend slot.
TEST_F(DividedTextureTest, UntransformedTilesDrawAsTheAssembledPicture) {
  CDividedTexture dt;
  ASSERT_EQ(dt.Create(600, 300, &target_, 0), hr::Ok);
  std::mt19937 rng(25);
  for (u32 t = 0; t < dt.TileCount(); ++t) {
    auto& px = dt.TileAt(t).system.DeviceTexture()->Level(0)->WritePixels();
    for (u32 y = 0; y < 256; ++y)
      for (u32 x = 0; x < 256; ++x) px.Write(x, y, rng());
  }
  ASSERT_EQ(dt.UpdateFromSystemTextures(true), hr::Ok);
  CVTexture* composite = nullptr;
  ASSERT_EQ(TheGraphics().CreateVideoTexture(&composite, 1024, 1, fmt::A8R8G8B8, true, u"composite"), hr::Ok);
  Device* d = TheGraphics().GetDevice();
  const Viewport full{0, 0, 1280, 720, 0.0f, 1.0f};
  struct Case {
    i32 x, y;
    Rect src;
    bool clip;
    u32 color;
    u16 alpha;
    u32 slot;
  };
  const Case cases[] = {
      {0, 0, {0, 0, 600, 300}, false, 0xFFFFFF, 255, 0},   {-37, 411, {0, 0, 600, 300}, false, 0xFFFFFF, 160, 0},
      {901, -20, {1, 1, 599, 299}, false, 0xC0FFFF, 255, 0}, {300, 200, {200, 100, 520, 290}, true, 0x808080, 90, 1},
      {13, 7, {255, 0, 258, 300}, false, 0xFFFFFF, 200, 2},  {640, 360, {0, 250, 600, 262}, true, 0xFFFFFF, 255, 3},
      {5, 5, {10, 10, 590, 290}, false, 0xFFFFFF, 255, 6},
  };
  const Rect viewport{100, 150, 900, 600};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "case at " << c.x << "," << c.y << " slot " << c.slot);
    FillBackBuffer(d, 0xFF203040u);
    d->SetViewport(full);
    ASSERT_EQ(dt.DrawToTexture(composite), hr::Ok);
    ASSERT_GE(DrawTextureSpriteEx(d, c.clip ? &viewport : nullptr, c.x, c.y, composite->DeviceTexture(), &c.src,
                                  composite->Size(), 0, 0, 1, 1, 0, c.color, c.alpha, c.slot, 0),
              0);
    const std::vector<u32> want = ReadBackBuffer(d).pixels;
    FillBackBuffer(d, 0xFF203040u);
    d->SetViewport(full);
    ASSERT_EQ(dt.DrawUntransformed(d, c.clip ? &viewport : nullptr, c.x, c.y, c.src, c.color, c.alpha, c.slot), hr::Ok);
    EXPECT_TRUE(ReadBackBuffer(d).pixels == want);
  }
  TraceRecorder traces;
  EXPECT_LT(dt.DrawUntransformed(d, nullptr, 0, 0, Rect{0, 0, 600, 300}, 0xFFFFFF, 255, 5), 0);
  EXPECT_EQ(traces.Count(), 1u);  // one refusal, not one per tile
  TheGraphics().ReleaseVideoTexture(composite);
}

}  // namespace
