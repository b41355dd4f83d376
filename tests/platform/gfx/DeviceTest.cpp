#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <random>
#include <tuple>

#include "platform/posix/KeptBlocks.h"
#include "platform/posix/LargePages.h"
#include "platform/gfx/Image.h"
#include "platform/gfx/PixelFormat.h"
#include "platform/gfx/GfxTestUtil.h"
#include "lwfixture/lib/SanitizerHeap.h"

namespace {

using namespace gfxtest;

// A 32-bit picture in system memory and the video texture it is uploaded
// to, the video one with `videoUsage`.
void MakeUploadPair(Device* d, u32 width, u32 height, Ref<Texture>* sys, Ref<Texture>* vid, u32 videoUsage = 0) {
  ASSERT_EQ(d->CreateTexture(width, height, 1, 0, fmt::A8R8G8B8, pool::SystemMem, sys->Out()), hr::Ok);
  ASSERT_EQ(d->CreateTexture(width, height, 1, videoUsage, fmt::A8R8G8B8, pool::Default, vid->Out()), hr::Ok);
}

TEST(GfxFormat, ChannelCodingRoundTripsAndTruncates) {
  struct Case {
    Format f;
    Argb in;
    u32 encoded;
    Argb decoded;
  };
  const Case cases[] = {
      {fmt::A8R8G8B8, 0x80FF8040u, 0x80FF8040u, 0x80FF8040u},
      {fmt::X8R8G8B8, 0x80112233u, 0x00112233u, 0xFF112233u},
      {fmt::R5G6B5, 0xFF112233u, (2u << 11) | (8u << 5) | 6u, 0xFF102031u},  // 6 * 255 / 31 = 49.4
      {fmt::R5G6B5, 0xFFFFFFFFu, 0xFFFFu, 0xFFFFFFFFu},
      {fmt::X1R5G5B5, 0xFFFF0000u, 0x7C00u, 0xFFFF0000u},
      {fmt::A4R4G4B4, 0x80FF8040u, 0x8F84u, 0x88FF8844u},
      {fmt::X4R4G4B4, 0x00FFFFFFu, 0x0FFFu, 0xFFFFFFFFu},
  };
  for (const Case& c : cases) {
    FormatInfo fi;
    ASSERT_TRUE(DescribeFormat(c.f, &fi));
    EXPECT_EQ(EncodePixel(c.in, fi), c.encoded) << c.f;
    EXPECT_EQ(DecodePixel(c.encoded, fi), c.decoded) << c.f;
  }
  FormatInfo fi;
  EXPECT_FALSE(DescribeFormat(fmt::A1R5G5B5, &fi));
  EXPECT_FALSE(DescribeFormat(fmt::R8G8B8, &fi));
}

// Fills store whole pixels inside the rectangle and nothing else: not the
// row padding, not the pixels around it, whether the rows run on without
// padding or not and whether the pattern's bytes agree or not.
TEST(GfxFormat, FillsStoreThePixelsOfTheRectangleOnly) {
  struct Case {
    Format f;
    u32 width, height;
    Rect r;
    Argb color;  // or the depth value
  };
  const Case cases[] = {
      {fmt::A8R8G8B8, 40, 5, Rect{0, 0, 40, 5}, 0x80FF8040u},  // rows without padding
      {fmt::A8R8G8B8, 37, 5, Rect{0, 0, 37, 5}, 0x80FF8040u},  // padded rows
      {fmt::X8R8G8B8, 40, 6, Rect{3, 1, 39, 5}, 0xFF000000u},  // one byte value
      {fmt::X8R8G8B8, 40, 6, Rect{5, 2, 6, 3}, 0x00123456u},
      {fmt::R5G6B5, 64, 4, Rect{0, 0, 64, 4}, 0xFF112233u},
      {fmt::A4R4G4B4, 21, 4, Rect{1, 1, 20, 3}, 0x80FF8040u},
      {fmt::D16, 64, 3, Rect{0, 0, 64, 3}, 0xABCDu},
      {fmt::D16, 33, 3, Rect{2, 0, 31, 2}, 0xFFFFu},
      {fmt::D16, 33, 3, Rect{2, 1, 2, 3}, 0x1234u},  // empty
  };
  for (const Case& c : cases) {
    PixelBuffer buf, want;
    ASSERT_TRUE(buf.Allocate(c.width, c.height, c.f));
    ASSERT_TRUE(want.Allocate(c.width, c.height, c.f));
    const u32 bytes = buf.Info().bytes;
    const u32 v = c.f == fmt::D16 ? c.color : EncodePixel(c.color, buf.Info());
    for (i32 y = c.r.top; y < c.r.bottom; ++y)
      for (i32 x = c.r.left; x < c.r.right; ++x) StorePixel(want.At(static_cast<u32>(x), static_cast<u32>(y)), bytes, v);
    if (c.f == fmt::D16)
      buf.FillDepth(c.r, static_cast<u16>(c.color));
    else
      buf.FillRect(c.r, c.color);
    EXPECT_EQ(std::memcmp(buf.Row(0), want.Row(0), buf.Bytes()), 0)
        << c.f << " " << c.width << "x" << c.height << " at " << c.r.left << "," << c.r.top;
  }
}

TEST(GfxDevice, CreatesScreenClearsViewportAndPresentsHeadless) {
  Ref<Device> d = MakeDevice();
  ASSERT_TRUE(d);
  Ref<Surface> bb;
  ASSERT_EQ(d->GetBackBuffer(0, 0, 0, bb.Out()), hr::Ok);
  SurfaceDesc desc;
  bb->GetDesc(&desc);
  EXPECT_EQ(desc.width, 1280u);
  EXPECT_EQ(desc.height, 720u);
  EXPECT_EQ(desc.format, fmt::X8R8G8B8);

  ASSERT_EQ(d->Clear(0, nullptr, clearflag::Target | clearflag::ZBuffer, 0xFF102030u, 1.0f, 0), hr::Ok);
  // Without rectangles only the viewport is cleared.
  d->SetViewport(Viewport{10, 20, 30, 40, 0, 1});
  ASSERT_EQ(d->Clear(0, nullptr, clearflag::Target, 0xFFFFFFFFu, 1.0f, 0), hr::Ok);
  const Image img = ReadPixels(bb.Get());
  EXPECT_EQ(img.At(9, 20), 0xFF102030u);
  EXPECT_EQ(img.At(10, 20), 0xFFFFFFFFu);
  EXPECT_EQ(img.At(39, 59), 0xFFFFFFFFu);
  EXPECT_EQ(img.At(40, 59), 0xFF102030u);
  EXPECT_EQ(img.At(39, 60), 0xFF102030u);

  EXPECT_EQ(d->BeginScene(), hr::Ok);
  EXPECT_EQ(d->BeginScene(), gerr::InvalidCall);  // scenes do not nest
  EXPECT_EQ(d->EndScene(), hr::Ok);
  EXPECT_EQ(d->EndScene(), gerr::InvalidCall);
  EXPECT_EQ(d->Present(nullptr, nullptr, nullptr, nullptr), hr::Ok);
  EXPECT_EQ(d->Testing().Stats().presents, 1u);
}

// A surface read into an image kept from read to read gives what the pixel
// decode gives, for the formats copied by rows (whatever the unused byte of
// X8R8G8B8 holds, alpha reads 255) and for one decoded pixel by pixel; the
// kept image takes each new size, and nothing to read leaves it empty.
TEST(GfxImage, AReadIntoAKeptImageGivesThePixelsTheDecodeGives) {
  Ref<Device> d = MakeDevice();
  ASSERT_TRUE(d);
  Image kept;
  for (Format f : {fmt::X8R8G8B8, fmt::A8R8G8B8, fmt::R5G6B5}) {
    for (u32 size : {8u, 4u}) {
      SCOPED_TRACE(testing::Message() << "format " << f << " size " << size);
      Ref<Texture> t;
      ASSERT_EQ(d->CreateTexture(size, size, 1, 0, f, pool::SystemMem, t.Out()), hr::Ok);
      PixelBuffer& p = t->Level(0)->WritePixels();
      for (u32 y = 0; y < size; ++y)
        for (u32 i = 0; i < size * p.Info().bytes; ++i) p.Row(y)[i] = static_cast<u8>(y * 37 + i * 11 + 5);
      ReadPixels(t->Level(0), &kept);
      ASSERT_EQ(kept.width, size);
      ASSERT_EQ(kept.height, size);
      ASSERT_EQ(kept.pixels.size(), size * size);
      for (u32 y = 0; y < size; ++y)
        for (u32 x = 0; x < size; ++x) EXPECT_EQ(kept.At(x, y), p.Read(x, y)) << x << "," << y;
      EXPECT_EQ(kept, ReadPixels(t->Level(0)));
    }
  }
  ReadPixels(nullptr, &kept);
  EXPECT_EQ(kept.width, 0u);
  EXPECT_TRUE(kept.pixels.empty());
}

// A window that cannot be drawn into must not give a device that reports
// every present as shown while the player looks at a black window.
TEST(GfxDevice, IsNotMadeWhenItsPresenterCannotBe) {
  SoftOptions o;
  WindowRef asked = nullptr;
  int window = 0;
  o.presenter = [&](WindowRef w) {
    asked = w;
    return std::unique_ptr<Presenter>();
  };
  Ref<System> sys = CreateSoftSystem(o);
  PresentParams p = ScreenParams();
  Ref<Device> d;
  EXPECT_TRUE(Failed(sys->CreateDevice(0, DeviceType::Hal, &window, createflag::SoftwareVertexProcessing, &p, d.Out())));
  EXPECT_FALSE(d);
  EXPECT_EQ(asked, &window);
}

// A depth clear to the value the buffer already holds may store nothing,
// but only while nothing else could have written it: after each way of
// writing depth, clearing again leaves the value asked for everywhere.
TEST(GfxDevice, DepthClearsLeaveTheirValueAfterEveryWayOfWritingDepth) {
  enum class Write { None, Draw, PartialClear, Surface, OtherSurface };
  for (Write w : {Write::None, Write::Draw, Write::PartialClear, Write::Surface, Write::OtherSurface}) {
    Ref<Device> d = MakeDevice();
    ASSERT_TRUE(d);
    ASSERT_EQ(d->Clear(0, nullptr, clearflag::ZBuffer, 0, 1.0f, 0), hr::Ok);
    ASSERT_EQ(d->Clear(0, nullptr, clearflag::ZBuffer, 0, 1.0f, 0), hr::Ok);
    Ref<Surface> own;
    switch (w) {
      case Write::None: break;
      case Write::Draw:
        ASSERT_EQ(d->BeginScene(), hr::Ok);
        SpriteStates(d.Get());
        d->SetRenderState(RS::ZEnable, zb::True);
        d->SetRenderState(RS::ZWriteEnable, 1);
        DrawQuads(d.Get(), Quad(10, 10, 200, 100, 0xFFFFFFFFu));  // at depth 0
        d->EndScene();
        break;
      case Write::PartialClear: {
        const Rect r{5, 6, 70, 80};
        ASSERT_EQ(d->Clear(1, &r, clearflag::ZBuffer, 0, 0.25f, 0), hr::Ok);
        break;
      }
      case Write::Surface: {
        Ref<Surface> depth;
        ASSERT_EQ(d->GetDepthStencilSurface(depth.Out()), hr::Ok);
        depth->WritePixels().WriteDepth(3, 4, 7);
        break;
      }
      case Write::OtherSurface: {
        // A surface of the caller's own, set, written while set aside, set again.
        Ref<Surface> auto0;
        ASSERT_EQ(d->GetDepthStencilSurface(auto0.Out()), hr::Ok);
        ASSERT_EQ(d->CreateDepthStencilSurface(1280, 720, fmt::D16, 0, 0, false, own.Out()), hr::Ok);
        ASSERT_EQ(d->SetDepthStencilSurface(own.Get()), hr::Ok);
        ASSERT_EQ(d->Clear(0, nullptr, clearflag::ZBuffer, 0, 1.0f, 0), hr::Ok);
        ASSERT_EQ(d->SetDepthStencilSurface(auto0.Get()), hr::Ok);
        own->WritePixels().WriteDepth(3, 4, 7);
        ASSERT_EQ(d->SetDepthStencilSurface(own.Get()), hr::Ok);
        break;
      }
    }
    ASSERT_EQ(d->Clear(0, nullptr, clearflag::ZBuffer, 0, 1.0f, 0), hr::Ok);
    Ref<Surface> depth;
    ASSERT_EQ(d->GetDepthStencilSurface(depth.Out()), hr::Ok);
    const PixelBuffer& p = depth->Pixels();
    size_t wrong = 0;
    for (u32 y = 0; y < p.Height(); ++y)
      for (u32 x = 0; x < p.Width(); ++x) wrong += p.ReadDepth(x, y) != 0xFFFF;
    EXPECT_EQ(wrong, 0u) << "after write " << static_cast<int>(w);
  }
}

// Clearing depth to the value the whole buffer holds stores nothing however
// many hold the surface: a caller may keep a reference, and the frame record
// keeps one while a frame is recorded (the clear of a 1280x720 buffer is
// 1.8 MB written every frame otherwise).
TEST(GfxDevice, ADepthClearToTheValueHeldStoresNothingWhoeverHoldsTheSurface) {
  Ref<Device> d = MakeDevice();
  ASSERT_TRUE(d);
  Ref<Surface> depth;
  ASSERT_EQ(d->GetDepthStencilSurface(depth.Out()), hr::Ok);
  ASSERT_EQ(d->Clear(0, nullptr, clearflag::ZBuffer, 0, 1.0f, 0), hr::Ok);
  const u64 filled = depth->Version();
  ASSERT_EQ(d->Clear(0, nullptr, clearflag::ZBuffer, 0, 1.0f, 0), hr::Ok);
  EXPECT_EQ(depth->Version(), filled) << "filled again while a caller holds it";
  SpriteStates(d.Get());
  for (int frame = 0; frame < 2; ++frame) {
    d->BeginFrameRecord();
    ASSERT_EQ(d->Clear(0, nullptr, clearflag::Target | clearflag::ZBuffer, 0xFF102030u, 1.0f, 0), hr::Ok);
    ASSERT_EQ(d->BeginScene(), hr::Ok);
    DrawQuads(d.Get(), Quad(10.0f + frame, 10, 200, 100, 0xFFFFFFFFu));  // moves: each frame is drawn
    ASSERT_EQ(d->EndScene(), hr::Ok);
    EXPECT_FALSE(d->EndFrameRecord());
    EXPECT_EQ(depth->Version(), filled) << "filled again in recorded frame " << frame;
  }
  // Another value is stored.
  ASSERT_EQ(d->Clear(0, nullptr, clearflag::ZBuffer, 0, 0.0f, 0), hr::Ok);
  EXPECT_NE(depth->Version(), filled);
  EXPECT_EQ(depth->Pixels().ReadDepth(1279, 719), 0u);
}

// What the start-up settings dialog requires of a device: blend operations,
// 1024-pixel textures, a stream of at least 128 bytes, a render target, and
// (only traced when missing) two blend stages and copies from textures.
TEST(GfxDevice, CapabilitiesCarryWhatTheStartUpCheckAsks) {
  Ref<Device> d = MakeDevice();
  Caps c;
  ASSERT_EQ(d->GetDeviceCaps(&c), hr::Ok);
  EXPECT_NE(c.primitiveMiscCaps & caps::PrimitiveMiscBlendOp, 0u);
  EXPECT_GE(c.maxTextureWidth, 1024u);
  EXPECT_GE(c.maxTextureHeight, 1024u);
  EXPECT_GE(c.maxStreams, 1u);
  EXPECT_GE(c.maxStreamStride, 128u);
  EXPECT_GE(c.numSimultaneousRTs, 1u);
  EXPECT_GE(c.maxTextureBlendStages, 2u);
  EXPECT_NE(c.devCaps2 & caps::Dev2CanStretchRectFromTextures, 0u);
}

TEST(GfxDevice, RefusesBadFormatsSizesAndPools) {
  Ref<Device> d = MakeDevice();
  Ref<Texture> t;
  EXPECT_EQ(d->CreateTexture(16, 16, 1, 0, fmt::A1R5G5B5, pool::Default, t.Out()), gerr::InvalidCall);
  EXPECT_EQ(d->CreateTexture(0, 16, 1, 0, fmt::A8R8G8B8, pool::Default, t.Out()), gerr::InvalidCall);
  EXPECT_EQ(d->CreateTexture(16384, 16, 1, 0, fmt::A8R8G8B8, pool::Default, t.Out()), gerr::InvalidCall);
  EXPECT_EQ(d->CreateTexture(16, 16, 1, usage::RenderTarget, fmt::A8R8G8B8, pool::SystemMem, t.Out()), gerr::InvalidCall);
  Ref<Surface> s;
  EXPECT_EQ(d->CreateOffscreenPlainSurface(8, 8, fmt::D16, pool::SystemMem, s.Out()), gerr::InvalidCall);
  EXPECT_FALSE(t);
  EXPECT_FALSE(s);
}

TEST(GfxDevice, LocksHonourPoolsRectanglesAndDirtyRegions) {
  Ref<Device> d = MakeDevice();
  Ref<Texture> sys, vid;
  ASSERT_NO_FATAL_FAILURE(MakeUploadPair(d.Get(), 5, 5, &sys, &vid));
  LockedRect lr;
  EXPECT_EQ(vid->LockRect(0, &lr, nullptr, 0), gerr::InvalidCall);  // default-pool textures are not lockable
  const Rect outside{3, 3, 6, 5};
  EXPECT_EQ(sys->LockRect(0, &lr, &outside, 0), gerr::InvalidCall);

  // First upload copies everything (a new texture is wholly dirty).
  ASSERT_EQ(sys->LockRect(0, &lr, nullptr, 0), hr::Ok);
  EXPECT_EQ(sys->LockRect(0, &lr, nullptr, 0), gerr::InvalidCall);  // no second lock
  EXPECT_EQ(lr.pitch % 16, 0);
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 5; ++x) {
      const u32 v = 0xFF000000u | static_cast<u32>(y * 16 + x);
      std::memcpy(static_cast<u8*>(lr.bits) + y * lr.pitch + x * 4, &v, 4);
    }
  ASSERT_EQ(sys->UnlockRect(0), hr::Ok);
  ASSERT_EQ(d->UpdateTexture(sys.Get(), vid.Get()), hr::Ok);
  EXPECT_EQ(vid->Level(0)->Pixels().Read(4, 4), 0xFF000044u);

  // Then only what a write lock touched.
  sys->Level(0)->WritePixels().Write(0, 0, 0xFFAAAAAAu);  // written behind the device's back: not dirty
  const Rect small{2, 1, 3, 2};
  ASSERT_EQ(sys->LockRect(0, &lr, &small, 0), hr::Ok);
  const u32 v = 0xFF123456u;
  std::memcpy(lr.bits, &v, 4);
  ASSERT_EQ(sys->UnlockRect(0), hr::Ok);
  ASSERT_EQ(d->UpdateTexture(sys.Get(), vid.Get()), hr::Ok);
  EXPECT_EQ(vid->Level(0)->Pixels().Read(2, 1), 0xFF123456u);
  EXPECT_EQ(vid->Level(0)->Pixels().Read(0, 0), 0xFF000000u);
  // Read-only locks do not make anything dirty.
  ASSERT_EQ(sys->LockRect(0, &lr, nullptr, lockflag::ReadOnly), hr::Ok);
  ASSERT_EQ(sys->UnlockRect(0), hr::Ok);
  EXPECT_FALSE(sys->HasDirty());

  Ref<Texture> other;
  ASSERT_EQ(d->CreateTexture(8, 8, 1, 0, fmt::A8R8G8B8, pool::Default, other.Out()), hr::Ok);
  EXPECT_EQ(d->UpdateTexture(sys.Get(), other.Get()), gerr::InvalidCall);
}

// The first upload into a texture writes only where its bytes differ from
// the source's: a texture already drawn into before it must still end up
// with the source's bytes everywhere, zero runs of the source included, on
// rows that cross page boundaries at odd places; later uploads too.
TEST(GfxDevice, FirstUploadGivesTheSourceBytesOverWhatTheTextureHeld) {
  Ref<Device> d = MakeDevice();
  constexpr u32 kW = 1500, kH = 48;  // 6000-byte rows
  Ref<Texture> sys, vid;
  ASSERT_NO_FATAL_FAILURE(MakeUploadPair(d.Get(), kW, kH, &sys, &vid, usage::RenderTarget));
  // The source: bands of pixels between zero runs, and whole zero rows.
  PixelBuffer& src = sys->Level(0)->WritePixels();
  for (u32 y = 0; y < kH; ++y)
    for (u32 x = 0; x < kW; ++x)
      if (y % 5 != 0 && (x / 300 + y) % 3 == 0) src.Write(x, y, 0x80000000u | (y << 12) | x);
  // The target drawn into before its first upload: the left part and a
  // band of rows hold a colour where the source is partly zero.
  Ref<Surface> level;
  ASSERT_EQ(vid->GetSurfaceLevel(0, level.Out()), hr::Ok);
  const Rect left{0, 0, 700, static_cast<i32>(kH)}, band{0, 20, static_cast<i32>(kW), 30};
  ASSERT_EQ(d->ColorFill(level.Get(), &left, 0xFF123456u), hr::Ok);
  ASSERT_EQ(d->ColorFill(level.Get(), &band, 0x00000001u), hr::Ok);
  auto same = [&] {
    const PixelBuffer& dst = vid->Level(0)->Pixels();
    for (u32 y = 0; y < kH; ++y)
      if (std::memcmp(dst.Row(y), src.Row(y), kW * 4) != 0) return testing::AssertionFailure() << "row " << y;
    return testing::AssertionSuccess();
  };
  ASSERT_EQ(d->UpdateTexture(sys.Get(), vid.Get()), hr::Ok);
  EXPECT_TRUE(same());
  // A later upload of a changed part.
  LockedRect lr;
  const Rect part{100, 3, 1400, 9};
  ASSERT_EQ(sys->LockRect(0, &lr, &part, 0), hr::Ok);
  for (i32 y = 0; y < part.bottom - part.top; ++y) std::memset(static_cast<u8*>(lr.bits) + y * lr.pitch, 0, 1300 * 4);
  ASSERT_EQ(sys->UnlockRect(0), hr::Ok);
  ASSERT_EQ(d->UpdateTexture(sys.Get(), vid.Get()), hr::Ok);
  EXPECT_TRUE(same());
}

// The first upload of a whole single-level picture into a texture that is
// not drawn into hands the texture the picture's own pixels: the device
// holds them once. Whatever then writes either side gives it pixels of its
// own first, so the other keeps what it showed; later uploads copy.
TEST(GfxDevice, AWholeUploadHoldsThePictureOnceUntilEitherSideIsWritten) {
  constexpr u32 kW = 1280, kH = 720;
  const Rect spot{1000, 700, 1001, 701};
  struct Case {
    const char* what;
    bool source;  // the write lands in the system-memory picture, else in the texture
    std::function<void(Device*, Texture* sys, Texture* vid, Surface* red)> write;
  };
  const Case cases[] = {
      {"a write lock of the picture", true,
       [&](Device*, Texture* sys, Texture*, Surface*) {
         LockedRect lr;
         ASSERT_EQ(sys->LockRect(0, &lr, &spot, 0), hr::Ok);
         const u32 v = 0xFFFF0000u;
         std::memcpy(lr.bits, &v, 4);
         ASSERT_EQ(sys->UnlockRect(0), hr::Ok);
       }},
      {"a load into the picture", true,
       [&](Device*, Texture* sys, Texture*, Surface* red) {
         ASSERT_EQ(LoadSurfaceFromSurface(sys->Level(0), &spot, red, nullptr, filter::None, 0), hr::Ok);
       }},
      {"a fill of the picture", true,
       [&](Device*, Texture* sys, Texture*, Surface*) { ASSERT_EQ(FillTexture(sys, 1.0f, 0.0f, 0.0f, 1.0f), hr::Ok); }},
      {"a stretch into the texture", false,
       [&](Device* d, Texture*, Texture* vid, Surface* red) {
         ASSERT_EQ(d->StretchRect(red, nullptr, vid->Level(0), &spot, filter::None), hr::Ok);
       }},
      {"a load into the texture", false,
       [&](Device*, Texture*, Texture* vid, Surface* red) {
         ASSERT_EQ(LoadSurfaceFromSurface(vid->Level(0), &spot, red, nullptr, filter::None, 0), hr::Ok);
       }},
  };
  auto equal = [](const PixelBuffer& a, const PixelBuffer& b) {
    for (u32 y = 0; y < a.Height(); ++y)
      if (std::memcmp(a.Row(y), b.Row(y), a.Width() * 4) != 0) return testing::AssertionFailure() << "row " << y;
    return testing::AssertionSuccess();
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Ref<Device> d = MakeDevice();
    Ref<Surface> red;
    ASSERT_EQ(d->CreateRenderTarget(1, 1, fmt::A8R8G8B8, 0, 0, true, red.Out()), hr::Ok);
    ASSERT_EQ(d->ColorFill(red.Get(), nullptr, 0xFFFF0000u), hr::Ok);
    const u64 before = d->Testing().PixelBytesHeld();
    Ref<Texture> sys, vid;
    ASSERT_NO_FATAL_FAILURE(MakeUploadPair(d.Get(), kW, kH, &sys, &vid));
    const u64 one = sys->Level(0)->Pixels().Bytes();
    EXPECT_EQ(d->Testing().PixelBytesHeld(), before + 2 * one);
    LockedRect lr;
    ASSERT_EQ(sys->LockRect(0, &lr, nullptr, 0), hr::Ok);
    for (u32 y = 0; y < kH; y += 3)
      for (u32 x = y % 7; x < kW; x += 5) {
        const u32 v = 0x80000000u | (y << 11) | x;
        std::memcpy(static_cast<u8*>(lr.bits) + y * lr.pitch + x * 4, &v, 4);
      }
    ASSERT_EQ(sys->UnlockRect(0), hr::Ok);
    ASSERT_EQ(d->UpdateTexture(sys.Get(), vid.Get()), hr::Ok);
    EXPECT_EQ(d->Testing().PixelBytesHeld(), before + one);
    EXPECT_TRUE(equal(vid->Level(0)->Pixels(), sys->Level(0)->Pixels()));
    // Reading the picture back keeps them joined.
    ASSERT_EQ(sys->LockRect(0, &lr, nullptr, lockflag::ReadOnly), hr::Ok);
    ASSERT_EQ(sys->UnlockRect(0), hr::Ok);
    EXPECT_EQ(d->Testing().PixelBytesHeld(), before + one);

    const PixelBuffer picture = sys->Level(0)->Pixels();
    c.write(d.Get(), sys.Get(), vid.Get(), red.Get());
    EXPECT_EQ(d->Testing().PixelBytesHeld(), before + 2 * one);
    const PixelBuffer& written = (c.source ? sys : vid)->Level(0)->Pixels();
    EXPECT_EQ(written.Read(static_cast<u32>(spot.left), static_cast<u32>(spot.top)), 0xFFFF0000u);
    EXPECT_TRUE(equal((c.source ? vid : sys)->Level(0)->Pixels(), picture));

    ASSERT_EQ(sys->AddDirtyRect(nullptr), hr::Ok);
    ASSERT_EQ(d->UpdateTexture(sys.Get(), vid.Get()), hr::Ok);
    EXPECT_TRUE(equal(vid->Level(0)->Pixels(), sys->Level(0)->Pixels()));
    EXPECT_EQ(d->Testing().PixelBytesHeld(), before + 2 * one);
  }
}

// A picture still locked for writing when it is uploaded is copied: what its
// writer stores after the upload reaches the texture only with the next one.

#ifndef LW_TEST_SANITIZER_HEAP
// The bytes of a block that memory backs now.
size_t ResidentBytes(const void* start, size_t bytes) {
  const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  const uintptr_t first = reinterpret_cast<uintptr_t>(start) & ~(page - 1);
  const uintptr_t end = (reinterpret_cast<uintptr_t>(start) + bytes + page - 1) & ~(page - 1);
  std::vector<unsigned char> in((end - first) / page);
  if (mincore(reinterpret_cast<void*>(first), end - first, in.data()) != 0) return ~size_t{0};
  size_t pages = 0;
  for (unsigned char c : in) pages += c & 1;
  return pages * page;
}
#endif

// A picture loaded into the top of a larger texture costs the pages its rows
// fill: the 2 MiB page its last rows end inside is not backed whole (on large
// pages a 1280x720 picture in a 1281 texture took 4 MiB for 3.5 MiB of rows).
// The rows below still read as zero.
TEST(GfxDevice, APictureLoadedIntoTheTopOfATextureCostsOnlyItsRows) {
#ifdef LW_TEST_SANITIZER_HEAP
  GTEST_SKIP() << "under the sanitizers pixel blocks come cleared from their heap";
#else
  Ref<Device> d = MakeDevice();
  Ref<Texture> sys;
  ASSERT_EQ(d->CreateTexture(1281, 1281, 1, 0, fmt::A8R8G8B8, pool::SystemMem, sys.Out()), hr::Ok);
  const Rect picture{0, 0, 1280, 720};
  LockedRect lr;
  ASSERT_EQ(sys->LockRect(0, &lr, &picture, 0), hr::Ok);
  for (i32 y = 0; y < 720; ++y) std::memset(static_cast<u8*>(lr.bits) + static_cast<size_t>(y) * lr.pitch, 0x5A, 1280 * 4);
  ASSERT_EQ(sys->UnlockRect(0), hr::Ok);
  const PixelBuffer& px = sys->Level(0)->Pixels();
  const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  const size_t rows = static_cast<size_t>(720) * static_cast<size_t>(px.Pitch());
  EXPECT_LE(ResidentBytes(px.Block(), px.Bytes()), (rows + page - 1) / page * page);
  EXPECT_EQ(px.Read(1279, 719), 0x5A5A5A5Au);
  EXPECT_EQ(px.Read(1280, 719), 0u);
  EXPECT_EQ(px.Read(0, 720), 0u);
  EXPECT_EQ(px.Read(1280, 1280), 0u);
#endif
}

// A picture rewritten into the top of a large texture after its first upload
// (a movie's next picture): the texture that showed the first keeps it, and
// the rewritten one takes a fresh block of its own that costs the pages the
// picture's rows fill, not the whole square (a 2048 square for a 1280x720
// movie is 16 MiB, its rows under 6); the rows below still read as zero.
TEST(GfxDevice, APictureRewrittenAfterItsUploadCostsOnlyItsRowsInItsOwnBlock) {
  Ref<Device> d = MakeDevice();
  Ref<Texture> sys, vid;
  ASSERT_NO_FATAL_FAILURE(MakeUploadPair(d.Get(), 2048, 2048, &sys, &vid));
  const Rect picture{0, 0, 1280, 720};
  auto paint = [&](u8 value) {
    LockedRect lr;
    ASSERT_EQ(sys->LockRect(0, &lr, &picture, 0), hr::Ok);
    for (i32 y = 0; y < 720; ++y)
      std::memset(static_cast<u8*>(lr.bits) + static_cast<size_t>(y) * lr.pitch, value, 1280 * 4);
    ASSERT_EQ(sys->UnlockRect(0), hr::Ok);
  };
  ASSERT_NO_FATAL_FAILURE(paint(0x5A));
  ASSERT_EQ(d->UpdateTexture(sys.Get(), vid.Get()), hr::Ok);
  ASSERT_NO_FATAL_FAILURE(paint(0x3C));
  const PixelBuffer& mine = sys->Level(0)->Pixels();
  const PixelBuffer& shown = vid->Level(0)->Pixels();
  ASSERT_FALSE(mine.SharesBlockWith(shown));
#ifndef LW_TEST_SANITIZER_HEAP  // the sanitizers' heap clears its blocks whole
  const size_t rows = static_cast<size_t>(720) * static_cast<size_t>(mine.Pitch());
  EXPECT_LE(ResidentBytes(mine.Block(), mine.Bytes()), (rows + plat::kLargePageBytes - 1) & ~(plat::kLargePageBytes - 1));
#endif
  EXPECT_EQ(mine.Read(1279, 719), 0x3C3C3C3Cu);
  EXPECT_EQ(mine.Read(1280, 719), 0u);
  EXPECT_EQ(mine.Read(0, 720), 0u);
  EXPECT_EQ(mine.Read(2047, 2047), 0u);
  EXPECT_EQ(shown.Read(1279, 719), 0x5A5A5A5Au);
  EXPECT_EQ(shown.Read(0, 720), 0u);
  ASSERT_EQ(d->UpdateTexture(sys.Get(), vid.Get()), hr::Ok);
  EXPECT_EQ(vid->Level(0)->Pixels().Read(0, 0), 0x3C3C3C3Cu);
}

// Discarded pixels (a capture target between its uses) read as zero, as in a
// new texture, in a fresh block that memory backs only where it is written
// next; a texture that held the same block keeps its picture, and a locked
// texture is refused with its pixels as they were.
TEST(GfxDevice, DiscardedPixelsReadAsZeroAndGiveTheirMemoryBack) {
  Ref<Device> d = MakeDevice();
  Ref<Surface> red;
  ASSERT_EQ(d->CreateRenderTarget(1, 1, fmt::A8R8G8B8, 0, 0, true, red.Out()), hr::Ok);
  ASSERT_EQ(d->ColorFill(red.Get(), nullptr, 0xFFFF0000u), hr::Ok);
  const Rect screen{0, 0, 1280, 720};
  Ref<Texture> target;
  ASSERT_EQ(d->CreateTexture(2048, 2048, 1, usage::RenderTarget, fmt::A8R8G8B8, pool::Default, target.Out()), hr::Ok);
  ASSERT_EQ(d->StretchRect(red.Get(), nullptr, target->Level(0), &screen, filter::None), hr::Ok);
  ASSERT_EQ(target->Level(0)->Pixels().Read(1279, 719), 0xFFFF0000u);
  const u64 held = d->Testing().PixelBytesHeld();

  const void* before = target->Level(0)->Pixels().Block();
  const u64 version = target->Version();
  ASSERT_EQ(target->DiscardPixels(), hr::Ok);
  const PixelBuffer& fresh = target->Level(0)->Pixels();
  EXPECT_NE(fresh.Block(), before);
  EXPECT_NE(target->Version(), version);
  EXPECT_EQ(d->Testing().PixelBytesHeld(), held);
  // Looked at before anything reads it: a read maps the kernel's (large)
  // zero page, which the residency check counts.
#ifndef LW_TEST_SANITIZER_HEAP  // the sanitizers' heap clears its blocks whole
  EXPECT_EQ(ResidentBytes(fresh.Block(), fresh.Bytes()), 0u);
#endif
  for (const auto& [x, y] : {std::pair<u32, u32>{0, 0}, {1279, 719}, {2047, 2047}}) EXPECT_EQ(fresh.Read(x, y), 0u);
  // Drawn into again, it holds what is drawn.
  ASSERT_EQ(d->StretchRect(red.Get(), nullptr, target->Level(0), &screen, filter::None), hr::Ok);
  EXPECT_EQ(target->Level(0)->Pixels().Read(640, 360), 0xFFFF0000u);
  EXPECT_EQ(target->Level(0)->Pixels().Read(1280, 360), 0u);

  // A texture that took its picture's block: the picture stays.
  Ref<Texture> sys, vid;
  ASSERT_NO_FATAL_FAILURE(MakeUploadPair(d.Get(), 256, 256, &sys, &vid));
  ASSERT_EQ(FillTexture(sys.Get(), 0.0f, 1.0f, 0.0f, 1.0f), hr::Ok);
  ASSERT_EQ(d->UpdateTexture(sys.Get(), vid.Get()), hr::Ok);
  ASSERT_TRUE(vid->Level(0)->Pixels().SharesBlockWith(sys->Level(0)->Pixels()));
  ASSERT_EQ(vid->DiscardPixels(), hr::Ok);
  EXPECT_EQ(vid->Level(0)->Pixels().Read(10, 10), 0u);
  EXPECT_EQ(sys->Level(0)->Pixels().Read(10, 10), 0xFF00FF00u);

  LockedRect lr;
  ASSERT_EQ(sys->LockRect(0, &lr, nullptr, lockflag::ReadOnly), hr::Ok);
  EXPECT_EQ(sys->DiscardPixels(), gerr::InvalidCall);
  ASSERT_EQ(sys->UnlockRect(0), hr::Ok);
  EXPECT_EQ(sys->Level(0)->Pixels().Read(10, 10), 0xFF00FF00u);
}

// A glyph atlas: a few strips written at its top, uploaded whole (the
// texture takes the atlas's block), then one more strip written. The atlas
// takes a block of its own holding the strips, zero everywhere else, also
// when that block is a kept one that held other bytes; the copy does not
// read the pages of the shared block that no strip reached, so the kernel
// backs none of them for it.
TEST(GfxDevice, AnAtlasWrittenAfterItsUploadCopiesOnlyThePagesItsStripsReached) {
  constexpr u32 kSide = 512;
  const Rect first{0, 0, 300, 20}, second{300, 0, 340, 20};
  for (const bool keptBlockWaiting : {false, true}) {
    SCOPED_TRACE(keptBlockWaiting);
    plat::DropKeptBlocks();
    Ref<Device> d = MakeDevice();
    Ref<Texture> sys, vid;
    ASSERT_NO_FATAL_FAILURE(MakeUploadPair(d.Get(), kSide, kSide, &sys, &vid));
    const size_t bytes = sys->Level(0)->Pixels().Bytes();
    auto strip = [&](const Rect& r, u8 value) {
      LockedRect lr;
      ASSERT_EQ(sys->LockRect(0, &lr, &r, 0), hr::Ok);
      for (i32 y = 0; y < r.Height(); ++y)
        std::memset(static_cast<u8*>(lr.bits) + static_cast<size_t>(y) * lr.pitch, value, static_cast<size_t>(r.Width()) * 4);
      ASSERT_EQ(sys->UnlockRect(0), hr::Ok);
    };
    ASSERT_NO_FATAL_FAILURE(strip(first, 0x5A));
    ASSERT_EQ(d->UpdateTexture(sys.Get(), vid.Get()), hr::Ok);
    const PixelBuffer& shown = vid->Level(0)->Pixels();
    plat::DropKeptBlocks();
    void* kept = nullptr;
    if (keptBlockWaiting) {
      kept = plat::AllocateLargeBlock(bytes);
      ASSERT_NE(kept, nullptr);
      std::memset(kept, 0xEE, bytes);
      plat::FreeLargeBlock(kept, bytes);
      ASSERT_EQ(plat::KeptBlockBytes(), bytes);
    }
#ifndef LW_TEST_SANITIZER_HEAP  // the sanitizers' heap clears its blocks whole
    const size_t backed = ResidentBytes(shown.Block(), shown.Bytes());
#endif
    ASSERT_NO_FATAL_FAILURE(strip(second, 0x3C));
    const PixelBuffer& mine = sys->Level(0)->Pixels();
    ASSERT_FALSE(mine.SharesBlockWith(shown));
    if (keptBlockWaiting) {
      EXPECT_EQ(mine.Block(), kept);
    }
#ifndef LW_TEST_SANITIZER_HEAP
    EXPECT_EQ(ResidentBytes(shown.Block(), shown.Bytes()), backed);
#endif
    for (const auto& [x, y, mineWant, shownWant] :
         {std::tuple{0u, 0u, 0x5A5A5A5Au, 0x5A5A5A5Au}, std::tuple{299u, 19u, 0x5A5A5A5Au, 0x5A5A5A5Au},
          std::tuple{300u, 0u, 0x3C3C3C3Cu, 0u}, std::tuple{339u, 19u, 0x3C3C3C3Cu, 0u},
          std::tuple{340u, 0u, 0u, 0u}, std::tuple{0u, 20u, 0u, 0u}, std::tuple{511u, 511u, 0u, 0u},
          std::tuple{256u, 300u, 0u, 0u}}) {
      EXPECT_EQ(mine.Read(x, y), mineWant) << x << "," << y;
      EXPECT_EQ(shown.Read(x, y), shownWant) << x << "," << y;
    }
    for (u32 y = 20; y < kSide; y += 7)
      for (u32 x = 0; x < kSide; x += 13) ASSERT_EQ(mine.Read(x, y), 0u) << x << "," << y;
  }
  plat::DropKeptBlocks();
}

TEST(GfxDevice, APictureLockedDuringItsUploadIsCopied) {
  Ref<Device> d = MakeDevice();
  Ref<Texture> sys, vid;
  ASSERT_NO_FATAL_FAILURE(MakeUploadPair(d.Get(), 1024, 1024, &sys, &vid));
  LockedRect lr;
  ASSERT_EQ(sys->LockRect(0, &lr, nullptr, 0), hr::Ok);
  ASSERT_EQ(d->UpdateTexture(sys.Get(), vid.Get()), hr::Ok);
  const u32 v = 0xFF00FF00u;
  std::memcpy(lr.bits, &v, 4);
  ASSERT_EQ(sys->UnlockRect(0), hr::Ok);
  EXPECT_EQ(vid->Level(0)->Pixels().Read(0, 0), 0u);
  ASSERT_EQ(d->UpdateTexture(sys.Get(), vid.Get()), hr::Ok);
  EXPECT_EQ(vid->Level(0)->Pixels().Read(0, 0), 0xFF00FF00u);
}

TEST(GfxDevice, StretchRectHalvesByAveragingAndCopiesExactly) {
  Ref<Device> d = MakeDevice();
  Ref<Surface> src, dst;
  ASSERT_EQ(d->CreateRenderTarget(4, 2, fmt::A8R8G8B8, 0, 0, true, src.Out()), hr::Ok);
  ASSERT_EQ(d->CreateRenderTarget(2, 1, fmt::A8R8G8B8, 0, 0, true, dst.Out()), hr::Ok);
  PixelBuffer& p = src->WritePixels();
  p.Write(0, 0, 0xFF000000u);
  p.Write(1, 0, 0xFF000064u);
  p.Write(0, 1, 0xFF0000C8u);
  p.Write(1, 1, 0xFF0000FFu);
  p.Write(2, 0, 0x10101010u);
  p.Write(3, 0, 0x10101010u);
  p.Write(2, 1, 0x10101010u);
  p.Write(3, 1, 0x10101010u);
  ASSERT_EQ(d->StretchRect(src.Get(), nullptr, dst.Get(), nullptr, filter::Linear), hr::Ok);
  // (0 + 100 + 200 + 255) / 4 = 138.75, rounded.
  EXPECT_EQ(dst->Pixels().Read(0, 0), 0xFF00008Bu);
  EXPECT_EQ(dst->Pixels().Read(1, 0), 0x10101010u);

  const Rect sr{1, 0, 3, 1};
  ASSERT_EQ(d->StretchRect(src.Get(), &sr, dst.Get(), nullptr, filter::None), hr::Ok);
  EXPECT_EQ(dst->Pixels().Read(0, 0), 0xFF000064u);
  EXPECT_EQ(d->StretchRect(src.Get(), nullptr, src.Get(), nullptr, filter::None), gerr::InvalidCall);
}

// The 2:1 linear reduction of a screen into a texture (the dialogs' blurred
// copy) between 32-bit formats with and without alpha, from and to odd
// places, at widths that leave odd pixels beside the pairs: each pixel is
// the bilinear sum of its four source pixels at weights 128, and the
// pixels around the destination rectangle keep theirs.
TEST(GfxDevice, StretchRectHalvesEveryChannelAsTheBilinearSum) {
  Ref<Device> d = MakeDevice();
  std::mt19937 rng(21);
  const Format formats[] = {fmt::A8R8G8B8, fmt::X8R8G8B8};
  for (Format from : formats) {
    for (Format to : formats) {
      for (const i32 w : {1, 2, 3, 17, 40}) {
        Ref<Surface> src, dst;
        ASSERT_EQ(d->CreateRenderTarget(2 * w + 5, 9, from, 0, 0, true, src.Out()), hr::Ok);
        ASSERT_EQ(d->CreateRenderTarget(w + 4, 6, to, 0, 0, true, dst.Out()), hr::Ok);
        PixelBuffer& s = src->WritePixels();
        for (u32 y = 0; y < s.Height(); ++y)
          for (u32 x = 0; x < s.Width(); ++x) s.Write(x, y, static_cast<u32>(rng()));
        PixelBuffer& t = dst->WritePixels();
        for (u32 y = 0; y < t.Height(); ++y)
          for (u32 x = 0; x < t.Width(); ++x) t.Write(x, y, 0x5A5A5A5Au);
        const Rect sr{3, 1, 3 + 2 * w, 9}, dr{1, 1, 1 + w, 5};
        ASSERT_EQ(d->StretchRect(src.Get(), &sr, dst.Get(), &dr, filter::Linear), hr::Ok);
        for (u32 y = 0; y < t.Height(); ++y)
          for (u32 x = 0; x < t.Width(); ++x) {
            Argb want;
            if (static_cast<i32>(x) >= dr.left && static_cast<i32>(x) < dr.right && static_cast<i32>(y) >= dr.top &&
                static_cast<i32>(y) < dr.bottom) {
              const u32 sx = static_cast<u32>(sr.left) + 2 * (x - dr.left), sy = static_cast<u32>(sr.top) + 2 * (y - dr.top);
              want = 0;
              for (int sh = 0; sh < 32; sh += 8) {
                u32 sum = 0;
                for (u32 k = 0; k < 4; ++k) sum += (s.Read(sx + (k & 1), sy + k / 2) >> sh & 0xFF) * 128 * 128;
                want |= ((sum + 32768) >> 16) << sh;
              }
              if (to == fmt::X8R8G8B8) want |= 0xFF000000u;
            } else {
              want = to == fmt::X8R8G8B8 ? 0xFF5A5A5Au : 0x5A5A5A5Au;
            }
            ASSERT_EQ(t.Read(x, y), want) << "at " << x << ", " << y << " width " << w;
          }
      }
    }
  }
}

TEST(GfxDevice, LoadSurfaceFromSurfaceConvertsAndBlanksTheRest) {
  Ref<Device> d = MakeDevice();
  Ref<Surface> src, dst;
  ASSERT_EQ(d->CreateOffscreenPlainSurface(2, 2, fmt::X8R8G8B8, pool::SystemMem, src.Out()), hr::Ok);
  ASSERT_EQ(d->CreateOffscreenPlainSurface(3, 3, fmt::R5G6B5, pool::SystemMem, dst.Out()), hr::Ok);
  dst->WritePixels().FillRect(Rect{0, 0, 3, 3}, 0xFFFFFFFFu);
  src->WritePixels().FillRect(Rect{0, 0, 2, 2}, 0xFFFF0000u);
  ASSERT_EQ(LoadSurfaceFromSurface(dst.Get(), nullptr, src.Get(), nullptr, 1, 0), hr::Ok);
  EXPECT_EQ(LoadPixel(dst->Pixels().At(1, 1), 2), 0xF800u);
  EXPECT_EQ(LoadPixel(dst->Pixels().At(2, 0), 2), 0u);
  EXPECT_EQ(LoadPixel(dst->Pixels().At(0, 2), 2), 0u);
}

TEST(GfxDevice, FillTextureFillsEveryLevel) {
  Ref<Device> d = MakeDevice();
  Ref<Texture> t;
  ASSERT_EQ(d->CreateTexture(8, 8, 0, 0, fmt::A4R4G4B4, pool::SystemMem, t.Out()), hr::Ok);
  EXPECT_EQ(t->GetLevelCount(), 4u);
  ASSERT_EQ(FillTexture(t.Get(), 0, 0, 1, 1), hr::Ok);
  for (u32 i = 0; i < 4; ++i) EXPECT_EQ(LoadPixel(t->Level(i)->Pixels().At(0, 0), 2), 0xF00Fu) << i;
}

// Filling a texture or a whole surface with zero bytes (transparent black,
// or black without alpha) as the targets made again after a reset are: it
// reads zero everywhere, and memory backs none of it (the game's 2048-square
// screen textures each took 16 MiB at every switch to full screen); a
// texture that shared its picture's block leaves the picture as it is, a
// locked level is filled where it is, and other colours and parts of a
// surface are filled as before.
TEST(GfxDevice, AZeroFillBacksNoMemory) {
  Ref<Device> d = MakeDevice();
  for (const Format f : {fmt::A8R8G8B8, fmt::X8R8G8B8}) {
    SCOPED_TRACE(f);
    Ref<Texture> target;
    ASSERT_EQ(d->CreateTexture(2048, 2048, 1, usage::RenderTarget, f, pool::Default, target.Out()), hr::Ok);
    ASSERT_EQ(d->ColorFill(target->Level(0), nullptr, 0xFF336699u), hr::Ok);
    const u64 version = target->Version();
    // X8R8G8B8 drops the alpha: any alpha is zero bytes there.
    ASSERT_EQ(FillTexture(target.Get(), 0.0f, 0.0f, 0.0f, f == fmt::X8R8G8B8 ? 1.0f : 0.0f), hr::Ok);
    const PixelBuffer& px = target->Level(0)->Pixels();
    EXPECT_NE(target->Version(), version);
    EXPECT_TRUE(target->HasDirty());
#ifndef LW_TEST_SANITIZER_HEAP  // the sanitizers' heap clears its blocks whole
    EXPECT_EQ(ResidentBytes(px.Block(), px.Bytes()), 0u);  // before the reads, which map the zero page
#endif
    for (const auto& [x, y] : {std::pair<u32, u32>{0, 0}, {1279, 719}, {2047, 2047}})
      EXPECT_EQ(LoadPixel(px.At(x, y), 4), 0u) << x << "," << y;
  }

  Ref<Surface> surface;
  ASSERT_EQ(d->CreateRenderTarget(1280, 720, fmt::X8R8G8B8, 0, 0, true, surface.Out()), hr::Ok);
  ASSERT_EQ(d->ColorFill(surface.Get(), nullptr, 0xFF336699u), hr::Ok);
  const Rect part{0, 0, 1280, 360};
  ASSERT_EQ(d->ColorFill(surface.Get(), &part, 0xFF000000u), hr::Ok);
  EXPECT_EQ(surface->Pixels().Read(1279, 359), 0xFF000000u);
  EXPECT_EQ(surface->Pixels().Read(0, 360), 0xFF336699u);
  ASSERT_EQ(d->ColorFill(surface.Get(), nullptr, 0xFF000000u), hr::Ok);
#ifndef LW_TEST_SANITIZER_HEAP
  EXPECT_EQ(ResidentBytes(surface->Pixels().Block(), surface->Pixels().Bytes()), 0u);
#endif
  EXPECT_EQ(surface->Pixels().Read(1279, 719), 0xFF000000u);

  Ref<Texture> sys, vid;
  ASSERT_NO_FATAL_FAILURE(MakeUploadPair(d.Get(), 256, 256, &sys, &vid));
  ASSERT_EQ(FillTexture(sys.Get(), 0.0f, 1.0f, 0.0f, 1.0f), hr::Ok);
  EXPECT_EQ(sys->Level(0)->Pixels().Read(255, 255), 0xFF00FF00u);
  ASSERT_EQ(d->UpdateTexture(sys.Get(), vid.Get()), hr::Ok);
  ASSERT_TRUE(vid->Level(0)->Pixels().SharesBlockWith(sys->Level(0)->Pixels()));
  ASSERT_EQ(FillTexture(vid.Get(), 0.0f, 0.0f, 0.0f, 0.0f), hr::Ok);
  EXPECT_EQ(vid->Level(0)->Pixels().Read(10, 10), 0u);
  EXPECT_EQ(sys->Level(0)->Pixels().Read(10, 10), 0xFF00FF00u);

  LockedRect lr;
  ASSERT_EQ(sys->LockRect(0, &lr, nullptr, 0), hr::Ok);
  ASSERT_EQ(FillTexture(sys.Get(), 0.0f, 0.0f, 0.0f, 0.0f), hr::Ok);
  EXPECT_EQ(LoadPixel(static_cast<const u8*>(lr.bits) + 10 * lr.pitch + 40, 4), 0u);
  ASSERT_EQ(sys->UnlockRect(0), hr::Ok);
  EXPECT_EQ(sys->Level(0)->Pixels().Read(10, 10), 0u);
}

TEST(GfxDevice, StateBlocksCaptureAndApplyEverything) {
  Ref<Device> d = MakeDevice();
  Ref<StateBlock> sb;
  ASSERT_EQ(d->CreateStateBlock(StateBlockType::All, sb.Out()), hr::Ok);
  u32 v = 0;
  d->GetRenderState(RS::CullMode, &v);
  EXPECT_EQ(v, cull::Ccw);  // the initial states
  d->GetRenderState(RS::Lighting, &v);
  EXPECT_EQ(v, 1u);
  d->SetRenderState(RS::CullMode, cull::None);
  d->SetTextureStageState(1, TSS::ColorOp, top::Modulate);
  d->SetSamplerState(0, SS::MagFilter, filter::Linear);
  ASSERT_EQ(sb->Apply(), hr::Ok);
  d->GetRenderState(RS::CullMode, &v);
  EXPECT_EQ(v, cull::Ccw);
  d->GetTextureStageState(1, TSS::ColorOp, &v);
  EXPECT_EQ(v, top::Disable);
  d->GetSamplerState(0, SS::MagFilter, &v);
  EXPECT_EQ(v, filter::Point);
}

TEST(GfxDeviceLoss, ResetWaitsForTheHookAndForEveryDefaultPoolObject) {
  Ref<Device> d = MakeDevice();
  Ref<Texture> vid, sys;
  ASSERT_EQ(d->CreateTexture(4, 4, 1, 0, fmt::A8R8G8B8, pool::Default, vid.Out()), hr::Ok);
  ASSERT_EQ(d->CreateTexture(4, 4, 1, 0, fmt::A8R8G8B8, pool::SystemMem, sys.Out()), hr::Ok);
  Ref<StateBlock> sb;
  ASSERT_EQ(d->CreateStateBlock(StateBlockType::All, sb.Out()), hr::Ok);
  d->SetRenderState(RS::CullMode, cull::None);

  d->Testing().LoseDevice();
  EXPECT_EQ(d->TestCooperativeLevel(), gerr::DeviceLost);
  EXPECT_EQ(d->Present(nullptr, nullptr, nullptr, nullptr), gerr::DeviceLost);
  EXPECT_EQ(d->BeginScene(), gerr::DeviceLost);
  EXPECT_EQ(d->Clear(0, nullptr, clearflag::Target, 0, 1, 0), hr::Ok);  // silently nothing
  PresentParams p = ScreenParams();
  EXPECT_EQ(d->Reset(&p), gerr::DeviceLost);
  LockedRect lr;
  EXPECT_EQ(sys->LockRect(0, &lr, nullptr, 0), hr::Ok);  // system memory survives
  sys->UnlockRect(0);

  d->Testing().AllowReset();
  EXPECT_EQ(d->TestCooperativeLevel(), gerr::DeviceNotReset);
  EXPECT_EQ(d->Reset(&p), gerr::InvalidCall);  // a texture and a state block still live
  EXPECT_EQ(d->Testing().LiveDefaultPoolObjects().size(), 2u);
  vid.Reset();
  sb.Reset();
  Ref<Surface> bb;
  d->GetBackBuffer(0, 0, 0, bb.Out());
  EXPECT_EQ(d->Reset(&p), gerr::InvalidCall);  // and a held back buffer
  bb.Reset();
  d->Testing().FailNextResets(2, gerr::DeviceLost);
  EXPECT_EQ(d->Reset(&p), gerr::DeviceLost);
  EXPECT_EQ(d->Reset(&p), gerr::DeviceLost);
  EXPECT_EQ(d->Reset(&p), hr::Ok);
  EXPECT_EQ(d->TestCooperativeLevel(), hr::Ok);
  u32 v = 0;
  d->GetRenderState(RS::CullMode, &v);
  EXPECT_EQ(v, cull::Ccw);  // states are the initial ones again
  EXPECT_EQ(d->Present(nullptr, nullptr, nullptr, nullptr), hr::Ok);
}

TEST(GfxDeviceLoss, AutoAllowAndBudget) {
  Ref<Device> d = MakeDevice();
  d->Testing().LoseDevice();
  d->Testing().SetAutoAllowAfterTests(2);
  EXPECT_EQ(d->TestCooperativeLevel(), gerr::DeviceLost);
  EXPECT_EQ(d->TestCooperativeLevel(), gerr::DeviceLost);
  EXPECT_EQ(d->TestCooperativeLevel(), gerr::DeviceNotReset);

  d->Testing().SetTextureMemoryBudget(1000);
  Ref<Texture> t;
  EXPECT_EQ(d->CreateTexture(32, 32, 1, 0, fmt::A8R8G8B8, pool::Default, t.Out()), gerr::OutOfVideoMemory);
  EXPECT_EQ(d->CreateTexture(32, 32, 1, 0, fmt::A8R8G8B8, pool::SystemMem, t.Out()), hr::Ok);
  EXPECT_EQ(d->GetAvailableTextureMem(), 1000u);
  d->Testing().FailNextCreate(gerr::NotAvailable);
  EXPECT_EQ(d->CreateTexture(4, 4, 1, 0, fmt::A8R8G8B8, pool::Default, t.Out()), gerr::NotAvailable);
}

// The device keeps what it resolved from the states for the next draw: each
// draw must still see every change made since the last one, through any
// call (a state block, a texture, a viewport, blending switched off), and
// a value set again to what it was must leave the result alone. Hand-checked
// values over a grey of 100: the Normal slot with alpha 128 over texels of
// 200 gives rd(200 * 128 + 100 * 127) = 150, with texels of 50 gives 75;
// the Add slot gives 100 + rd(200 * 128) = 200.
TEST(GfxDeviceDraw, EveryDrawSeesTheStateChangesSinceTheLast) {
  Ref<Device> d = MakeDevice();
  ASSERT_TRUE(d);
  const Ref<Texture> light = MakeTexture(d.Get(), 4, fmt::A8R8G8B8, std::vector<u32>(16, 0xFFC8C8C8u));
  const Ref<Texture> dark = MakeTexture(d.Get(), 4, fmt::A8R8G8B8, std::vector<u32>(16, 0xFF323232u));
  ASSERT_EQ(d->Clear(0, nullptr, clearflag::Target, 0xFF646464u, 1, 0), hr::Ok);
  ASSERT_EQ(d->BeginScene(), hr::Ok);
  SpriteStates(d.Get());
  Blend(d.Get(), blend::SrcAlpha, blend::InvSrcAlpha, blendop::Add);
  d->SetTexture(0, light.Get());
  int x = 0;
  auto draw = [&] { DrawQuads(d.Get(), Quad(static_cast<float>(x), 0, static_cast<float>(x + 1), 1, 0x80FFFFFFu)); ++x; };
  draw();  // 0: Normal over 100
  Ref<StateBlock> normal;
  ASSERT_EQ(d->CreateStateBlock(StateBlockType::All, normal.Out()), hr::Ok);
  d->SetRenderState(RS::DestBlend, blend::One);
  draw();  // 1: Add
  ASSERT_EQ(normal->Apply(), hr::Ok);
  draw();  // 2: Normal again, from the block
  d->SetTexture(0, dark.Get());
  draw();  // 3: other texels
  Blend(d.Get(), blend::SrcAlpha, blend::InvSrcAlpha, blendop::Add);  // the values they hold
  d->SetTexture(0, dark.Get());
  draw();  // 4: the same
  d->SetRenderState(RS::AlphaBlendEnable, 0);
  draw();  // 5: written as they are
  d->SetRenderState(RS::AlphaBlendEnable, 1);
  d->SetTexture(0, light.Get());
  d->SetViewport(Viewport{7, 0, 100, 100, 0, 1});
  draw();  // 6: outside the viewport, left alone
  d->SetViewport(Viewport{0, 0, 1280, 720, 0, 1});
  draw();  // 7: Normal with the light texels
  d->EndScene();
  const u32 want[] = {150, 200, 150, 75, 75, 50, 100, 150};
  const PixelBuffer& px = d->BackBufferRaw()->Pixels();
  for (u32 i = 0; i < 8; ++i) EXPECT_EQ(px.Read(i, 0) & 0xFF, want[i]) << "draw " << i;
}

// The clip of a draw is kept with the rest of what the device resolved: a
// draw after any change of viewport or target must be clipped by the new
// one (a target smaller than the last would otherwise be written past its
// end). Each case draws a pixel with the states as they start, makes its
// change and fills 40 x 40 pixels white; the white box must be `want`.
TEST(GfxDeviceDraw, EveryDrawIsClippedByTheViewportAndTargetItFinds) {
  struct Case {
    const char* name;
    std::function<void(Device*)> before;     // ahead of the first draw
    std::function<Surface*(Device*)> change;  // between the draws; the surface to read
    Rect want;
  };
  const Viewport full{0, 0, 1280, 720, 0, 1};
  // What the cases make, held until the devices are gone.
  std::vector<Ref<Surface>> targets;
  std::vector<Ref<StateBlock>> blocks;
  const Case cases[] = {
      {"a narrower viewport", nullptr,
       [](Device* d) {
         d->SetViewport(Viewport{10, 5, 20, 20, 0, 1});
         return d->BackBufferRaw();
       },
       Rect{10, 5, 30, 25}},
      {"the whole viewport after a narrow one", [](Device* d) { d->SetViewport(Viewport{10, 5, 20, 20, 0, 1}); },
       [&](Device* d) {
         d->SetViewport(full);
         return d->BackBufferRaw();
       },
       Rect{0, 0, 40, 40}},
      {"a viewport set to what it holds", nullptr,
       [&](Device* d) {
         d->SetViewport(full);
         return d->BackBufferRaw();
       },
       Rect{0, 0, 40, 40}},
      {"a smaller target", nullptr,
       [&](Device* d) -> Surface* {
         Ref<Surface> small;
         EXPECT_EQ(d->CreateRenderTarget(16, 8, fmt::X8R8G8B8, 0, 0, true, small.Out()), hr::Ok);
         EXPECT_EQ(d->SetRenderTarget(0, small.Get()), hr::Ok);
         targets.push_back(small);
         return small.Get();
       },
       Rect{0, 0, 16, 8}},
      {"a state block holding another viewport",
       [&](Device* d) {
         d->SetViewport(Viewport{3, 3, 10, 10, 0, 1});
         Ref<StateBlock> block;
         EXPECT_EQ(d->CreateStateBlock(StateBlockType::All, block.Out()), hr::Ok);
         d->SetViewport(full);
         blocks.push_back(block);
       },
       [&](Device* d) {
         EXPECT_EQ(blocks.back()->Apply(), hr::Ok);
         return d->BackBufferRaw();
       },
       Rect{3, 3, 13, 13}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Ref<Device> d = MakeDevice();
    ASSERT_TRUE(d);
    ASSERT_EQ(d->Clear(0, nullptr, clearflag::Target, 0xFF000000u, 1, 0), hr::Ok);
    ASSERT_EQ(d->BeginScene(), hr::Ok);
    SpriteStates(d.Get());
    d->SetRenderState(RS::AlphaBlendEnable, 0);
    if (c.before) c.before(d.Get());
    DrawQuads(d.Get(), Quad(50, 50, 51, 51, 0xFF000000u));
    Surface* target = c.change(d.Get());
    DrawQuads(d.Get(), Quad(0, 0, 40, 40, 0xFFFFFFFFu));
    d->EndScene();
    const PixelBuffer& out = target->Pixels();
    Rect box{1 << 30, 1 << 30, 0, 0};
    for (u32 y = 0; y < std::min<u32>(out.Height(), 64); ++y)
      for (u32 x = 0; x < std::min<u32>(out.Width(), 64); ++x)
        if ((out.Read(x, y) & 0xFFFFFF) == 0xFFFFFF) {
          box.left = std::min<i32>(box.left, static_cast<i32>(x));
          box.top = std::min<i32>(box.top, static_cast<i32>(y));
          box.right = std::max<i32>(box.right, static_cast<i32>(x) + 1);
          box.bottom = std::max<i32>(box.bottom, static_cast<i32>(y) + 1);
        }
    EXPECT_EQ(box.left, c.want.left);
    EXPECT_EQ(box.top, c.want.top);
    EXPECT_EQ(box.right, c.want.right);
    EXPECT_EQ(box.bottom, c.want.bottom);
    targets.clear();
    blocks.clear();
  }
}

}  // namespace
